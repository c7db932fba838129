// The security groups of the EPC C1G2 page offscreen against the simulated
// reader: protection with its questions, kill, read protection, the EAS
// alarm with its lamp, and the user-block lock.
#include <QTest>

#include "console_epc_fixture.h"

namespace rq71::console {
namespace {

using namespace epctest;

// Notice expected whenever an access-password field holds fewer than eight characters; the seven-,
// four- and one-character entries below all raise it before any command is sent.
const QString kShortPassword = QStringLiteral("访问密码小于8位！请重新输入！");

// Starts each test with two listed tags: the first has an access and a kill password, the second
// has neither.
class ConsoleEpcSecurity : public ConsoleEpc {
protected:
    void SetUp() override {
        ConsoleEpc::SetUp();
        // The first tag gets both passwords, so the success paths below can send kPassword and the
        // kill password.
        tag = addTag(kA, [](sim::G2Tag& t) {
            t.setAccessPassword(kPassword);
            t.setKillPassword({0xCA, 0xFE, 0xBE, 0xEF});
        });
        other = addTag(kB);
        inventory();
        // Both rows must be listed, because the tests pick index 0 of the EPC combos to address
        // the first tag.
        ASSERT_EQ(control<QTreeWidget>(w, "ListView_EPC")->topLevelItemCount(), 2);
        // Fills the access-password fields of the protection, read-protection, EAS and block-lock
        // groups with the text that the sent frames are then expected to carry as kPassword.
        for (QLineEdit* e : {control<QLineEdit>(w, "Edit_AccessCode1"), control<QLineEdit>(w, "Edit_AccessCode4"), control<QLineEdit>(w, "Edit_AccessCode5"), control<QLineEdit>(w, "Edit_AccessCode6")})
            retype(e, QStringLiteral("11223344"));
        // Drops the inventory traffic so that request counts in the tests see only their own
        // commands.
        reader->sim().clearRequests();
    }
    // Id of the tag that has passwords; tagNow and editTag take it.
    sim::TagId tag = 0;
    // Id of the tag without passwords; the kill test uses it to get the all-zero refusal.
    sim::TagId other = 0;
};

TEST_F(ConsoleEpcSecurity, ProtectionSendsTargetAndActionAfterItsQuestion) {
    struct Case {
        const char* target;
        // Only the reserved-area cases choose between kill and access password; the other cases
        // keep the earlier choice.
        const char* password;  // nullptr: DestroyCode stays as it is
        const char* action;
        const char* question;  // nullptr: none
        bool ok;
        // select is the area byte: kill password 0, access password 1, EPC 2, TID 3, User 4.
        int select;  // -1: nothing sent
        // setProtect is the level byte: NoProect 0, Always 1, Proect 2, AlwaysNot 3.
        int setProtect;
    };
    // The rows run in order and build up the tag's lock state; the refused rows must leave no
    // trace.
    const Case cases[] = {
        {"P_TID", nullptr, "Always2", "确定要设置为永远可写吗？", true, 3, 1},
        {"P_Reserve", "AccessCode", "Proect", nullptr, true, 1, 2},
        {"P_Reserve", "DestroyCode", "NoProect", nullptr, true, 0, 0},
        {"P_Reserve", "DestroyCode", "Always", "确定要设置为永远可读可写吗？", true, 0, 1},
        {"P_Reserve", "AccessCode", "AlwaysNot", "确定要设置为永远不可读不可写吗？", false, -1, 0},
        {"P_EPC", nullptr, "AlwaysNot2", "确定要设置为永远不可写吗？", false, -1, 0},
        {"P_EPC", nullptr, "Proect2", nullptr, true, 2, 2},
        {"P_User", nullptr, "NoProect2", nullptr, true, 4, 0},
        {"P_User", nullptr, "AlwaysNot2", "确定要设置为永远不可写吗？", true, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.action);
        click(find<QRadioButton>(c.target));
        // Lets pending events run after the target changes, before the action radio is clicked.
        idle(w);
        if (c.password) click(find<QRadioButton>(c.password));
        click(find<QRadioButton>(c.action));
        // Clearing here makes the size-1 check below count only this row's request.
        reader->sim().clearRequests();
        boxes().clear();
        // The queued answer goes to the permanent-change question when there is one.
        boxes().answers = {c.ok};
        // A marker line gives the refused rows a fixed panel text to compare against.
        w->AddCmdLog(QStringLiteral("x"), 0, -1);
        const QString before = w->panelText(0);
        click(control<QPushButton>(w, "Button_SetProtectState"));
        if (c.question) {
            ASSERT_FALSE(boxes().boxes.empty());
            EXPECT_EQ(boxes().boxes[0].text, QString::fromUtf8(c.question));
            // Permanent: Cancel is the default.
            EXPECT_EQ(boxes().boxes[0].buttons, BoxButtons::OkCancelSafe);
            EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("信息提示"));
        } else {
            EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
        }
        // A refused question must send nothing and log nothing.
        if (c.select < 0) {
            EXPECT_TRUE(reader->requests(code::kProtect).empty());
            EXPECT_EQ(w->panelText(0), before);
            continue;
        }
        const auto sent = reader->params(code::kProtect);
        ASSERT_EQ(sent.size(), 1u);
        // Frame: the byte 6, the EPC, area, level, then the password. For P_EPC with Proect2 this
        // is {6}, kA, {2, 2}, kPassword.
        EXPECT_EQ(sent[0], join({{6}, kA, {static_cast<std::uint8_t>(c.select), static_cast<std::uint8_t>(c.setProtect)},
                                 kPassword}));
    }
    // What the tag now holds.
    EXPECT_EQ(line(w), QStringLiteral(" “设置保护” : 执行成功"));
    // Traced through the rows: the kill password ended as (0,1), the access password as (1,2), EPC
    // as (2,2) because AlwaysNot2 was refused, and User as (4,3).
    const sim::G2Tag now = tagNow(tag);
    EXPECT_EQ(now.locks[sim::g2::kKillPassword], sim::g2::kPermanentlyOpen);
    EXPECT_EQ(now.locks[sim::g2::kAccessPassword], sim::g2::kProtected);
    EXPECT_EQ(now.locks[sim::g2::kEpcBank], sim::g2::kProtected);
    EXPECT_EQ(now.locks[sim::g2::kUserBank], sim::g2::kPermanentlyLocked);

    // The password is checked only after the question; a wrong one is the
    // reader's to refuse.
    click(control<QRadioButton>(w, "P_TID"));
    click(control<QRadioButton>(w, "AlwaysNot2"));
    // Seven characters: the question is shown first, and the length notice follows as the second
    // box.
    retype(control<QLineEdit>(w, "Edit_AccessCode1"), QStringLiteral("1122334"));
    boxes().clear();
    click(control<QPushButton>(w, "Button_SetProtectState"));
    ASSERT_EQ(boxes().boxes.size(), 2u);
    EXPECT_EQ(boxes().boxes[1].text, kShortPassword);
    EXPECT_EQ(boxes().boxes[1].buttons, BoxButtons::Ok);
    // Right length but one digit off kPassword, so it reaches the reader, which answers 0x05.
    retype(control<QLineEdit>(w, "Edit_AccessCode1"), QStringLiteral("11223345"));
    click(control<QRadioButton>(w, "P_EPC"));
    click(control<QRadioButton>(w, "NoProect2"));
    click(control<QPushButton>(w, "Button_SetProtectState"));
    EXPECT_EQ(line(w), QStringLiteral(" “设置保护” 指令返回=0x05(访问密码错误)"));
}

TEST_F(ConsoleEpcSecurity, KillAsksFirstAndTheTagLeavesTheInventory) {
    control<QComboBox>(w, "ComboBox_EPC3")->setCurrentIndex(0);
    retype(control<QLineEdit>(w, "Edit_DestroyCode"), QStringLiteral("CAFEBEE"));
    // Refusing the question stops before the password length is looked at, so only one box
    // appears.
    boxes().answers = {false};
    click(control<QPushButton>(w, "Button_DestroyCard"));
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("确定要销毁这张标签吗？")});
    EXPECT_EQ(boxes().boxes[0].buttons, BoxButtons::OkCancelSafe);
    boxes().clear();
    // With the answers cleared the second click gets past the question, and the seven-character
    // kill password is then refused.
    click(control<QPushButton>(w, "Button_DestroyCard"));
    EXPECT_EQ(boxes().texts(),
              (QStringList{QStringLiteral("确定要销毁这张标签吗？"), QStringLiteral("销毁密码小于8位！请重新输入！")}));
    // Neither attempt reached the tag.
    EXPECT_EQ(tagCommandsSent(), 0u);

    boxes().clear();
    // Eight characters matching the kill password set in SetUp.
    retype(control<QLineEdit>(w, "Edit_DestroyCode"), QStringLiteral("CAFEBEEF"));
    click(control<QPushButton>(w, "Button_DestroyCard"));
    EXPECT_EQ(line(w), QStringLiteral(" “销毁标签”指令返回=0x00(销毁成功)"));
    // Kill frame: the byte 6, the EPC, then the four kill-password bytes typed above.
    EXPECT_EQ(reader->params(code::kKill), std::vector<Bytes>{join({{6}, kA, {0xCA, 0xFE, 0xBE, 0xEF}})});
    EXPECT_TRUE(tagNow(tag).killed);
    // A fresh inventory drops the killed tag from both the list and the EPC combo.
    inventory();
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_EPC")), QStringList{"1|" + hexOf(kB) + "|0C|1"});
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_EPC3")), QStringList{hexOf(kB)});

    // The other tag has no kill password; the reader refuses an all-zero one.
    retype(control<QLineEdit>(w, "Edit_DestroyCode"), QStringLiteral("00000000"));
    click(control<QPushButton>(w, "Button_DestroyCard"));
    EXPECT_EQ(line(w), QStringLiteral(" “销毁标签” 指令返回=0x0A(销毁密码不能为全0)"));
    EXPECT_FALSE(tagNow(other).killed);
}

TEST_F(ConsoleEpcSecurity, ReadProtectionSetCheckAndRemove) {
    // With one tag in the field, the EPC-less check and the single-tag set address the first tag.
    reader->sim().removeTag(other);
    click(control<QPushButton>(w, "Button_CheckReadProtected_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “检测读保护”指令返回=0x00(电子标签没有被设置为读保护)"));

    control<QComboBox>(w, "ComboBox_EPC4")->setCurrentIndex(0);
    click(control<QPushButton>(w, "Button_SetReadProtect_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “设置读保护”指令返回=0x00(设置读保护成功)"));
    // The EPC-addressed set sends the byte 6, the EPC and the password.
    EXPECT_EQ(reader->params(code::kReadProtect), std::vector<Bytes>{join({{6}, kA, kPassword})});
    EXPECT_TRUE(tagNow(tag).readProtected);
    click(control<QPushButton>(w, "Button_CheckReadProtected_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “检测读保护”指令返回=0x01(电子标签被设置读保护锁定)"));

    click(control<QPushButton>(w, "Button_RemoveReadProtect_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “解锁读保护”指令返回=0x00(解锁读保护成功)"));
    EXPECT_FALSE(tagNow(tag).readProtected);
    // The single-tag variant sends only the password, as does removal.
    click(control<QPushButton>(w, "Button_SetMultiReadProtect_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “设置单张读保护（不需EPC号）”指令返回=0x00(设置单张读保护（不需EPC号）成功)"));
    EXPECT_EQ(reader->params(code::kMultiReadProtect), std::vector<Bytes>{kPassword});
    EXPECT_EQ(reader->params(code::kRemoveReadProtect), std::vector<Bytes>{kPassword});
    EXPECT_TRUE(tagNow(tag).readProtected);
    // None of the success paths above raised a box.
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();

    // Short passwords stop all three before the call.
    retype(control<QLineEdit>(w, "Edit_AccessCode4"), QStringLiteral("1122"));
    reader->sim().clearRequests();
    for (QPushButton* b : {control<QPushButton>(w, "Button_SetReadProtect_G2"), control<QPushButton>(w, "Button_SetMultiReadProtect_G2"),
                           control<QPushButton>(w, "Button_RemoveReadProtect_G2")}) {
        boxes().clear();
        click(b);
        expectNotice(kShortPassword);
    }
    EXPECT_EQ(tagCommandsSent(), 0u);

    // With no tag the check only logs: it never raises the tag-error box.
    reader->sim().clearTags();
    boxes().clear();
    click(control<QPushButton>(w, "Button_CheckReadProtected_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “检测读保护” 指令返回=0xFB(无电子标签可操作)"));
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(ConsoleEpcSecurity, EasAlarmLightsTheLampWhileATagAlarms) {
    control<QComboBox>(w, "ComboBox_EPC5")->setCurrentIndex(0);
    click(control<QRadioButton>(w, "Alarm_G2"));
    // Preset to 0xFF so the check below can show what the set call leaves in ComAdr: it reads 0x00
    // afterwards.
    w->link().ComAdr = 0xFF;
    click(control<QPushButton>(w, "Button_SetEASAlarm_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “报警设置”指令返回=0x00(设置EAS报警成功)"));
    // Frame: the byte 6, the EPC, the password, then 1 for Alarm_G2.
    EXPECT_EQ(reader->params(code::kSetEas), std::vector<Bytes>{join({{6}, kA, kPassword, {1}})});
    EXPECT_TRUE(tagNow(tag).eas);
    EXPECT_EQ(w->link().ComAdr, 0x00);
    idle(w);

    // The tool button toggles the alarm timer; ticks are then driven by fireTimer.
    click(control<QToolButton>(w, "SpeedButton_CheckAlarm_G2"));
    ASSERT_TRUE(control<QTimer>(w, "Timer_G2_Alarm")->isActive());
    idle(w);
    // The other running modes and every EPC-addressed group are off.
    EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Query")->isEnabled());
    EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Read_G2")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "Button_SetEASAlarm_G2")->isEnabled());
    // Each fireTimer runs one tick; kCheckEas is counted after four of them.
    fireTimer(w, "Timer_G2_Alarm");
    EXPECT_TRUE(control<QLabel>(w, "Label_Alarm")->isVisible());
    EXPECT_EQ(line(w), QStringLiteral(" “检测EAS报警”指令返回=0x00(检测到EAS报警)"));
    fireTimer(w, "Timer_G2_Alarm");
    EXPECT_TRUE(control<QLabel>(w, "Label_Alarm")->isVisible());

    // The alarm bit cleared: the next check finds none and the lamp goes out.
    editTag(tag, [](sim::G2Tag& t) { t.eas = false; });
    fireTimer(w, "Timer_G2_Alarm");
    EXPECT_FALSE(control<QLabel>(w, "Label_Alarm")->isVisible());
    EXPECT_EQ(line(w), QStringLiteral(" “检测EAS报警” 指令返回=0xFB(无电子标签可操作)"));
    // A tick that finds no alarm only turns the lamp off; checking keeps running.
    EXPECT_TRUE(control<QTimer>(w, "Timer_G2_Alarm")->isActive());
    editTag(tag, [](sim::G2Tag& t) { t.eas = true; });
    fireTimer(w, "Timer_G2_Alarm");
    EXPECT_TRUE(control<QLabel>(w, "Label_Alarm")->isVisible());
    // Stopping turns the lamp off even though the tag still alarms, and logs the end line.
    click(control<QToolButton>(w, "SpeedButton_CheckAlarm_G2"));
    EXPECT_FALSE(control<QTimer>(w, "Timer_G2_Alarm")->isActive());
    EXPECT_FALSE(control<QLabel>(w, "Label_Alarm")->isVisible());
    EXPECT_EQ(line(w), QStringLiteral(" “检测EAS报警”结束"));
    EXPECT_EQ(reader->requests(code::kCheckEas).size(), 4u);
    // The last tick is over: a check started again goes out.
    click(control<QToolButton>(w, "SpeedButton_CheckAlarm_G2"));
    fireTimer(w, "Timer_G2_Alarm");
    EXPECT_EQ(reader->requests(code::kCheckEas).size(), 5u);
    // Stopped again so that the set button, disabled while checking, can be used.
    click(control<QToolButton>(w, "SpeedButton_CheckAlarm_G2"));

    // Clearing through the console.
    idle(w);
    click(control<QRadioButton>(w, "NoAlarm_G2"));
    click(control<QPushButton>(w, "Button_SetEASAlarm_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “报警设置”指令返回=0x00(清除EAS报警成功)"));
    EXPECT_FALSE(tagNow(tag).eas);
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();

    // A wrong password is the reader's status; a short one is refused here.
    retype(control<QLineEdit>(w, "Edit_AccessCode5"), QStringLiteral("99999999"));
    click(control<QPushButton>(w, "Button_SetEASAlarm_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “报警设置” 指令返回=0x05(访问密码错误)"));
    retype(control<QLineEdit>(w, "Edit_AccessCode5"), QStringLiteral("9"));
    click(control<QPushButton>(w, "Button_SetEASAlarm_G2"));
    expectNotice(kShortPassword);
}

TEST_F(ConsoleEpcSecurity, UserBlockLockSendsTheChosenBlock) {
    control<QComboBox>(w, "ComboBox_EPC6")->setCurrentIndex(0);
    // The entry at index 3 sends block 6.
    pick(control<QComboBox>(w, "ComboBox_BlockNum"), 3);
    click(control<QPushButton>(w, "Button_LockUserBlock_G2"));
    EXPECT_EQ(line(w), QStringLiteral(" “用户区数据块锁定”指令返回=0x00(锁定成功)"));
    EXPECT_EQ(reader->params(code::kLockBlock), std::vector<Bytes>{join({{6}, kA, kPassword, {6}})});
    EXPECT_EQ(tagNow(tag).lockedUserBlocks, (std::set<std::size_t>{6}));

    // Locked for good: a write to word 7 is refused by the tag.
    click(control<QRadioButton>(w, "C_User"));
    retype(control<QLineEdit>(w, "Edit_WordPtr"), QStringLiteral("07"));
    retype(control<QLineEdit>(w, "Edit_AccessCode2"), QStringLiteral("11223344"));
    control<QComboBox>(w, "ComboBox_EPC2")->setCurrentIndex(0);
    click(control<QPushButton>(w, "Button_DataWrite"));
    ASSERT_EQ(boxes().boxes.size(), 1u);
    EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("错误提示"));
    boxes().clear();

    // A typed block is one of the entries, or refused before the call.
    QLineEdit* typed = control<QComboBox>(w, "ComboBox_BlockNum")->lineEdit();
    // Typed or pasted: the text alone changes.
    typed->setText(QStringLiteral("4和5"));
    click(control<QPushButton>(w, "Button_LockUserBlock_G2"));
    EXPECT_EQ(reader->params(code::kLockBlock).back(), join({{6}, kA, kPassword, {4}}));
    reader->sim().clearRequests();
    // An out-of-list number, an empty text and a partial entry are each refused with the same
    // notice.
    for (const char* text : {"13", "", "6和"}) {
        SCOPED_TRACE(text);
        boxes().clear();
        typed->setText(QString::fromUtf8(text));
        click(control<QPushButton>(w, "Button_LockUserBlock_G2"));
        expectNotice(QStringLiteral("数据块字地址无效！请从列表中选择数据块。"));
    }
    // Typed texts add no entries to the list.
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_BlockNum")->count(), 7);
    retype(control<QLineEdit>(w, "Edit_AccessCode6"), QStringLiteral("1"));
    boxes().clear();
    click(control<QPushButton>(w, "Button_LockUserBlock_G2"));
    expectNotice(kShortPassword);
    // Counted since the clear above: none of the refused texts nor the short password sent a
    // command.
    EXPECT_EQ(tagCommandsSent(), 0u);
}

}  // namespace
}  // namespace rq71::console
