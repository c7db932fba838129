// The EPC C1G2 page offscreen against the simulated reader on loopback TCP:
// the controls as designed, the interval choice, the inventory with its
// counts, the TID inventory, the record walk and the page enabling rule.
#include <QGroupBox>
#include <QHeaderView>
#include <QTest>

#include <array>

#include "console_epc_fixture.h"
#include "reader/epc_page.h"

namespace rq71::console {
namespace {

using namespace epctest;

// Each edit is checked for its starting text, maximum length, password masking and key filter. The
// filter is probed by typing "g1b-" into an emptied edit: a hex edit keeps "1B", so the lowercase
// b comes back in upper case; a digit edit keeps "1"; an unfiltered edit keeps all four keys. The
// result is then cut to the edit's maximum length.
TEST_F(ConsoleEpc, ControlsStartAsDesigned) {
    // Which of the typed keys the edit's filter lets through.
    enum class Keys { Hex, Digits, Any };
    struct EditCase {
        const char* name;
        const char* text;
        int maxLength;
        bool masked;
        Keys keys;
    };
    // One row per edit: object name, starting text, maxLength, whether input is masked, and the
    // filter kind.
    const EditCase edits[] = {
        {"Edit4", "00", 2, false, Keys::Hex},
        {"Edit5", "00", 2, false, Keys::Hex},
        {"Edit2", "00", 2, false, Keys::Hex},
        {"Edit3", "00", 2, false, Keys::Hex},
        {"Edit_WordPtr", "00", 2, false, Keys::Hex},
        {"Edit_Len", "4", 3, false, Keys::Digits},
        {"Edit_WriteData", "0000", 32767, false, Keys::Hex},
        {"Edit_PC", "0800", 32767, false, Keys::Any},
        {"Edit_WriteEPC", "0000", 60, false, Keys::Hex},
        {"Edit_AccessCode1", "00000000", 8, true, Keys::Hex},
        {"Edit_AccessCode2", "00000000", 8, true, Keys::Hex},
        {"Edit_AccessCode3", "00000000", 8, true, Keys::Hex},
        {"Edit_AccessCode4", "00000000", 8, true, Keys::Hex},
        {"Edit_AccessCode5", "00000000", 8, true, Keys::Hex},
        {"Edit_AccessCode6", "00000000", 8, true, Keys::Hex},
        {"Edit_DestroyCode", "00000000", 8, true, Keys::Hex},
    };
    // The TID edits start disabled; TID unchecked.
    EXPECT_FALSE(control<QLineEdit>(w, "Edit4")->isEnabled());
    // Edit5 follows Edit4: both stay off until CheckBox_TID is checked, although their group box
    // itself is enabled.
    EXPECT_FALSE(control<QLineEdit>(w, "Edit5")->isEnabled());
    EXPECT_TRUE(control<QGroupBox>(w, "GroupBox31")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(w, "CheckBox_TID")->isChecked());
    // The loop retypes every edit, so it runs after the starting-state checks above, which it
    // would otherwise spoil.
    for (const EditCase& e : edits) {
        SCOPED_TRACE(e.name);
        auto* edit = find<QLineEdit>(e.name);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QString::fromLatin1(e.text));
        EXPECT_EQ(edit->maxLength(), e.maxLength);
        EXPECT_EQ(edit->echoMode() == QLineEdit::Password, e.masked);
        // Each parent is enabled as well so typed keys reach edits that start disabled, such as
        // Edit4 and Edit5; a widget is only enabled while all of its ancestors are.
        for (QWidget* p = edit; p != nullptr; p = p->parentWidget()) p->setEnabled(true);
        retype(edit, QString());
        typeKeys(edit, QStringLiteral("g1b-"));
        // Worked example: Edit_Len (Digits, maxLength 3) expects "1"; Edit4 (Hex, maxLength 2)
        // expects "1B"; Edit_PC (Any, 32767) expects "g1b-" unchanged.
        const char* typed = e.keys == Keys::Hex ? "1B" : e.keys == Keys::Digits ? "1" : "g1b-";
        EXPECT_EQ(edit->text(), QString::fromLatin1(typed).left(e.maxLength));
    }

    // Serial number, EPC, EPC length in hex bytes, and sighting count.
    ASSERT_EQ(control<QTreeWidget>(w, "ListView_EPC")->columnCount(), 4);
    const QStringList headers{"序号", "EPC号", "EPC长度", "次数"};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(control<QTreeWidget>(w, "ListView_EPC")->headerItem()->text(c), headers[c]);
    // The columns are as wide as their contents (console_operator_test).
    for (int n = 1; n <= 6; ++n) {
        // The six EPC lists share one naming scheme, ComboBox_EPC1 to ComboBox_EPC6, and all start
        // empty and not editable.
        auto* list = find<QComboBox>(("ComboBox_EPC" + std::to_string(n)).c_str());
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->isEditable());
        EXPECT_EQ(list->count(), 0);
    }
    struct Timer {
        const char* name;
        int interval;
    };
    // Intervals as created, before the fixture froze them.
    auto fresh = createConsoleWindows();
    // The inventory tick is 50 ms; the repeated read and the alarm check tick every 200 ms, and no
    // timer runs before its button is pressed.
    for (const Timer t : {Timer{"Timer_Test_", 50}, Timer{"Timer_G2_Read", 200}, Timer{"Timer_G2_Alarm", 200}}) {
        auto* timer = control<QTimer>(fresh->main.get(), t.name);
        ASSERT_NE(timer, nullptr) << t.name;
        EXPECT_EQ(timer->interval(), t.interval) << t.name;
        EXPECT_FALSE(timer->isActive()) << t.name;
    }
    // The default choices of each radio group, one checked button per group.
    for (const char* checked : {"C_EPC", "P_EPC", "DestroyCode", "NoProect", "NoProect2", "NoAlarm_G2"})
        EXPECT_TRUE(find<QRadioButton>(checked)->isChecked()) << checked;
    EXPECT_EQ(find<QLabel>("Label_Alarm")->text(), QStringLiteral("●"));
    // The alarm label holds its dot from the start but stays hidden until an alarm is shown.
    EXPECT_FALSE(control<QLabel>(w, "Label_Alarm")->isVisibleTo(w));
    EXPECT_EQ(find<QToolButton>("SpeedButton_Query")->text(), QStringLiteral("查询标签"));
    EXPECT_EQ(find<QCheckBox>("CheckBox2")->text(), QStringLiteral("自动计算并添加PC"));
    EXPECT_EQ(find<QGroupBox>("GroupBox31")->title(), QStringLiteral("TID寻查条件"));
    EXPECT_EQ(find<QGroupBox>("GroupBox23")->title(), QStringLiteral("写EPC号（只改写天线范围内某一张标签）"));
    EXPECT_EQ(find<QPushButton>("Button_CheckReadProtected_G2")->text(),
              QStringLiteral("检测单张被读保护（不需要访问密码）       "));
}

// The designed 50 ms of a fresh window is checked before the shared expectIntervalChoice helper
// maps the interval choice of w onto Timer_Test_.
TEST_F(ConsoleEpc, IntervalFollowsTheChoiceFromHundredMilliseconds) {
    auto fresh = createConsoleWindows();
    EXPECT_EQ(control<QTimer>(fresh->main.get(), "Timer_Test_")->interval(), 50);
    expectIntervalChoice(control<QComboBox>(w, "ComboBox_IntervalTime"), control<QTimer>(w, "Timer_Test_"));
}

// While the inventory runs, the TID options are locked so the query conditions cannot change
// between ticks.
TEST_F(ConsoleEpc, InventoryCountsSightingsOverTicks) {
    click(control<QToolButton>(w, "SpeedButton_Query"));
    EXPECT_FALSE(control<QLineEdit>(w, "Edit4")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(w, "CheckBox_TID")->isEnabled());
    // No tag: 0xFB with no record changes nothing but the line.
    fireTimer(w, "Timer_Test_");
    // The line reports the return code and its meaning; 0xFB with no records adds no row.
    EXPECT_EQ(line(w), QStringLiteral(" “查询标签” 指令返回=0xFB(无电子标签可操作)"));
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_EPC")->topLevelItemCount(), 0);

    // Three ticks with one tag in the field give one row counted 3, with length 0C because kA is
    // twelve bytes.
    const sim::TagId a = addTag(kA);
    for (int i = 0; i < 3; ++i) fireTimer(w, "Timer_Test_");
    EXPECT_EQ(line(w), QStringLiteral(" “查询标签” 指令返回=0x01(询查时间结束前返回)"));
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_EPC")), QStringList{"1|" + hexOf(kA) + "|0C|3"});
    // Nothing is written past the four columns.
    EXPECT_TRUE(control<QTreeWidget>(w, "ListView_EPC")->topLevelItem(0)->text(4).isEmpty());

    // A second EPC: caption 2, count 1, an entry in every EPC list, and
    // every list back on its first entry.
    addTag(kB);
    // Clearing one list's selection shows that a newly listed EPC moves every list back to index
    // 0, not only those that still had a selection.
    control<QComboBox>(w, "ComboBox_EPC3")->setCurrentIndex(-1);
    fireTimer(w, "Timer_Test_");
    // kA is seen a fourth time, so its count goes from 3 to 4; kB gets the next serial, 2, and a
    // count of 1.
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_EPC")), (QStringList{"1|" + hexOf(kA) + "|0C|4", "2|" + hexOf(kB) + "|0C|1"}));
    for (QComboBox* c : {control<QComboBox>(w, "ComboBox_EPC1"), control<QComboBox>(w, "ComboBox_EPC2"), control<QComboBox>(w, "ComboBox_EPC3"), control<QComboBox>(w, "ComboBox_EPC4"), control<QComboBox>(w, "ComboBox_EPC5"),
                         control<QComboBox>(w, "ComboBox_EPC6")}) {
        EXPECT_EQ(items(c), (QStringList{hexOf(kA), hexOf(kB)})) << c->objectName().toStdString();
        EXPECT_EQ(c->currentIndex(), 0) << c->objectName().toStdString();
    }

    // A count at 99999 wraps to 1; a tag gone from the field keeps its row.
    control<QTreeWidget>(w, "ListView_EPC")->topLevelItem(1)->setText(3, QStringLiteral("99999"));
    // With kB's count set to 99999 beforehand, its next sighting shows 1 instead of 100000; kA,
    // removed here, is not seen, so its row stays at 4.
    reader->sim().removeTag(a);
    fireTimer(w, "Timer_Test_");
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_EPC")), (QStringList{"1|" + hexOf(kA) + "|0C|4", "2|" + hexOf(kB) + "|0C|1"}));
    // Ticks so far: one with no tag, three with kA, one with both tags, and this one, giving six
    // inventory requests.
    EXPECT_EQ(reader->requests(code::kInventory).size(), 6u);

    // Stopping logs a success, frees the TID options and keeps the lists.
    click(control<QToolButton>(w, "SpeedButton_Query"));
    // The stop is logged as a command of its own, separate from the last tick's return code.
    EXPECT_EQ(line(w), QStringLiteral(" “退出查询” : 执行成功"));
    EXPECT_FALSE(control<QTimer>(w, "Timer_Test_")->isActive());
    for (QWidget* c : std::initializer_list<QWidget*>{control<QLineEdit>(w, "Edit4"), control<QLineEdit>(w, "Edit5"), control<QCheckBox>(w, "CheckBox_TID")})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_EPC")->topLevelItemCount(), 2);
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_EPC6")->count(), 2);

    // Starting empties the lists and turns the mask off.
    idle(w);
    // CheckBox1 is the EPC mask option; it is checked here so the test can show that starting an
    // inventory clears it.
    click(control<QCheckBox>(w, "CheckBox1"));
    ASSERT_TRUE(control<QCheckBox>(w, "CheckBox1")->isChecked());
    // Starting empties the tree and every EPC list, so rows and serials start from 1 again.
    click(control<QToolButton>(w, "SpeedButton_Query"));
    EXPECT_FALSE(control<QCheckBox>(w, "CheckBox1")->isChecked());
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_EPC")->topLevelItemCount(), 0);
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_EPC1")->count(), 0);
    // Only kB remains in the field, so the first tick after the restart lists it alone as row 1
    // with count 1.
    fireTimer(w, "Timer_Test_");
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_EPC")), QStringList{"1|" + hexOf(kB) + "|0C|1"});
    // The tick is over: the next one goes out.
    const auto sent = reader->requests(code::kInventory).size();
    fireTimer(w, "Timer_Test_");
    EXPECT_EQ(reader->requests(code::kInventory).size(), sent + 1);
    EXPECT_TRUE(boxes().boxes.empty());

    // With the timer stopped a tick logs nothing.
    click(control<QToolButton>(w, "SpeedButton_Query"));
    // The panel text is taken after the stop, so the tick that follows must leave it as it is.
    const QString before = w->panelText(0);
    reader->sim().clearTags();
    fireTimer(w, "Timer_Test_");
    // The link's last return code reads 0xFB after this tick, while the panel keeps its text.
    EXPECT_EQ(w->link().LastReturnCode, 0xFB);
    EXPECT_EQ(w->panelText(0), before);
}

TEST_F(ConsoleEpc, ManyTagsAreEachCountedInTheirOwnRow) {
    // With no read time per tag in the simulated radio, all 300 tags fit in each tick.
    reader->sim().withModel([](sim::ReaderModel& m) { m.radio().settings().tagReadMs = 0; });
    constexpr int kTags = 300;
    // The last two EPC bytes hold n in big-endian order, so each tag's EPC is different.
    for (int n = 0; n < kTags; ++n)
        addTag({0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(n >> 8),
                static_cast<std::uint8_t>(n)});
    // Two ticks, so every row should show a count of 2.
    inventory(2);
    ASSERT_EQ(control<QTreeWidget>(w, "ListView_EPC")->topLevelItemCount(), kTags);
    for (int n = 0; n < kTags; ++n) {
        const QTreeWidgetItem* item = control<QTreeWidget>(w, "ListView_EPC")->topLevelItem(n);
        // Rows follow the order in which the tags were added: tag n sits in row n and carries
        // serial n + 1.
        ASSERT_EQ(item->text(0), QString::number(n + 1));
        // Worked example: n = 299 gives the four hex digits 012B, so its EPC reads
        // 30000000000000000000012B.
        ASSERT_EQ(item->text(1), QStringLiteral("30000000000000000000%1").arg(n, 4, 16, QLatin1Char('0')).toUpper());
        ASSERT_EQ(item->text(3), QStringLiteral("2"));
    }
    // Every EPC list gets an entry for every tag, not only the first ones.
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_EPC4")->count(), kTags);
}

// The TID holds ten bytes; only the words selected by Edit4 and Edit5 are listed.
TEST_F(ConsoleEpc, TidInventoryListsTidsButNotTheEpcLists) {
    addTag(kA, [](sim::G2Tag& t) { t.tid = {0xE2, 0x80, 0x11, 0x05, 0x20, 0x00, 0x41, 0x01, 0xAA, 0xBB}; });
    // Checking the TID option enables the TID group and both of its edits.
    click(control<QCheckBox>(w, "CheckBox_TID"));
    for (QWidget* c : std::initializer_list<QWidget*>{control<QGroupBox>(w, "GroupBox31"), control<QLineEdit>(w, "Edit4"), control<QLineEdit>(w, "Edit5")})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();

    // The start needs two digits in both edits.
    for (const char* text : {"5", "", "G1"}) {
        SCOPED_TRACE(text);
        control<QLineEdit>(w, "Edit5")->setText(QString::fromLatin1(text));
        click(control<QToolButton>(w, "SpeedButton_Query"));
        EXPECT_EQ(w->panelText(0), QStringLiteral("TID询查参数错误！"));
        EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Query")->isChecked());
        EXPECT_FALSE(control<QTimer>(w, "Timer_Test_")->isActive());
    }
    // No refused start sends an inventory request.
    EXPECT_TRUE(reader->requests(code::kInventory).empty());

    // Start word 0x01 and three words select TID bytes 2 through 7, which is 11 05 20 00 41 01,
    // six bytes long and hence length 06.
    retype(control<QLineEdit>(w, "Edit4"), QStringLiteral("01"));
    retype(control<QLineEdit>(w, "Edit5"), QStringLiteral("03"));
    inventory(2);
    // Each of the two ticks sends the start word and the word count as its parameters.
    EXPECT_EQ(reader->params(code::kInventory), (std::vector<Bytes>{{0x01, 0x03}, {0x01, 0x03}}));
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_EPC")), QStringList{QStringLiteral("1|110520004101|06|2")});
    // TIDs are shown in the tree only; the EPC lists stay empty, so no tag command can be aimed at
    // a TID.
    for (QComboBox* c : {control<QComboBox>(w, "ComboBox_EPC1"), control<QComboBox>(w, "ComboBox_EPC2"), control<QComboBox>(w, "ComboBox_EPC3"), control<QComboBox>(w, "ComboBox_EPC4"), control<QComboBox>(w, "ComboBox_EPC5"),
                         control<QComboBox>(w, "ComboBox_EPC6")})
        EXPECT_EQ(c->count(), 0) << c->objectName().toStdString();

    // Unchecked, the TID edits are off again and the inventory is of EPCs.
    click(control<QCheckBox>(w, "CheckBox_TID"));
    for (QWidget* c : std::initializer_list<QWidget*>{control<QGroupBox>(w, "GroupBox31"), control<QLineEdit>(w, "Edit4"), control<QLineEdit>(w, "Edit5")})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    // Requests are cleared so the EPC inventory's parameters are checked alone.
    reader->sim().clearRequests();
    inventory();
    // An EPC inventory sends a request with no parameters.
    EXPECT_EQ(reader->params(code::kInventory), std::vector<Bytes>{Bytes{}});
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_EPC2")), QStringList{hexOf(kA)});
}

// Each record is one length byte followed by that many EPC bytes. The walk stops after cardNum
// records, or at the first record that would end beyond totalLen. Worked example: in {2, AB, CD,
// 3, 1, 2, 3} with totalLen 6, the first record takes bytes 0 to 2, but the second needs bytes 3
// to 6, which overruns 6, so it is dropped.
TEST_F(ConsoleEpc, RecordWalkTakesWholeRecordsOnly) {
    struct Case {
        const char* what;
        Bytes buffer;
        int totalLen;
        int cardNum;
        QStringList rows;
    };
    // Cases: a record count below or far above the records present, a short totalLen, a
    // zero-length record, an empty buffer, and a record longer than the data.
    const Case cases[] = {
        {"two records", {2, 0xAB, 0xCD, 3, 1, 2, 3}, 7, 2, {"1|ABCD|02|1", "2|010203|03|1"}},
        {"count short of the records", {2, 0xAB, 0xCD, 3, 1, 2, 3}, 7, 1, {"1|ABCD|02|1"}},
        {"second record runs past TotalLen", {2, 0xAB, 0xCD, 3, 1, 2, 3}, 6, 2, {"1|ABCD|02|1"}},
        {"count beyond the records", {2, 0xAB, 0xCD}, 3, 1000000, {"1|ABCD|02|1"}},
        {"empty record", {0, 1, 0x7F}, 3, 2, {"1||00|1", "2|7F|01|1"}},
        {"nothing", {}, 0, 0, {}},
        {"no whole record", {9, 1, 2}, 3, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting the inventory empties the tree, so each case sees only its own rows; the second
        // click at the end of the loop stops it again.
        click(control<QToolButton>(w, "SpeedButton_Query"));
        // A zero-filled buffer of the full reply capacity stands in for the reply, so reading past
        // a case's bytes stays inside the buffer.
        std::array<unsigned char, RQ71_REPLY_CAPACITY> buffer{};
        std::copy(c.buffer.begin(), c.buffer.end(), buffer.begin());
        // The walk is called directly, with no reader involved, so the buffer, the length and the
        // count can disagree on purpose.
        page<EpcPage>(w)->listInventoryRecords(buffer.data(), c.totalLen, c.cardNum);
        EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_EPC")), c.rows);
        click(control<QToolButton>(w, "SpeedButton_Query"));
    }
}

// Each row gives a control's expected enabled state in six modes: no tag listed, idle with a tag,
// inventory running, read running, alarm check running, and link closed.
TEST_F(ConsoleEpc, EnablingRuleFollowsLinkListAndRunningMode) {
    // The order here must match the order of the booleans in every rule row.
    enum Mode { NoTag, Idle, Query, Read, Alarm, Closed };
    struct Rule {
        const char* control;
        std::array<bool, 6> on;  // in the order of Mode
    };
    const Rule rules[] = {
        {"SpeedButton_Query", {true, true, true, false, false, false}},
        {"ComboBox_IntervalTime", {true, true, false, false, false, false}},
        {"Button_SetProtectState", {false, true, false, false, false, false}},
        {"ComboBox_EPC1", {false, true, false, false, false, false}},
        {"Button_DestroyCard", {false, true, false, false, false, false}},
        {"SpeedButton_Read_G2", {false, true, false, true, false, false}},
        {"Memo_DataShow", {false, true, false, true, false, false}},
        {"Button_DataWrite", {false, true, false, false, false, false}},
        {"Button_writeblock", {false, true, false, false, false, false}},
        {"Edit_WordPtr", {false, true, false, false, false, false}},
        {"C_User", {false, true, false, false, false, false}},
        {"CheckBox1", {false, true, false, false, false, false}},
        {"Button_WriteEPC_G2", {true, true, false, false, false, false}},
        {"Edit_AccessCode3", {true, true, false, false, false, false}},
        {"Button_SetReadProtect_G2", {false, true, false, false, false, false}},
        {"Button_SetMultiReadProtect_G2", {true, true, false, false, false, false}},
        {"Button_CheckReadProtected_G2", {true, true, false, false, false, false}},
        {"Button_SetEASAlarm_G2", {false, true, false, false, false, false}},
        {"Alarm_G2", {false, true, false, false, false, false}},
        {"SpeedButton_CheckAlarm_G2", {true, true, false, false, true, false}},
        {"Button_LockUserBlock_G2", {false, true, false, false, false, false}},
        {"ComboBox_BlockNum", {false, true, false, false, false, false}},
        // P_EPC is checked: the bank types are on, the password types off.
        {"NoProect2", {false, true, false, false, false, false}},
        {"NoProect", {false, false, false, false, false, false}},
    };
    // The tag is in the field but not listed yet, so the first check sees the no-tag mode.
    addTag(kA);
    // The lambda runs idle(w) before comparing states, as each mode change below is followed by a
    // check.
    auto check = [&](Mode mode) {
        idle(w);
        for (const Rule& r : rules)
            EXPECT_EQ(find<QWidget>(r.control)->isEnabled(), r.on[mode]) << r.control << " in mode " << mode;
    };
    // With no EPC listed, the commands that name a tag are off; the query, write EPC, multi-tag
    // read protection, single-tag protection check and alarm check stay on.
    check(NoTag);
    inventory();
    check(Idle);
    // The start empties the list, and the tick that follows lists the tag again.
    click(control<QToolButton>(w, "SpeedButton_Query"));
    // A start empties the list; a tick fills it again.
    fireTimer(w, "Timer_Test_");
    check(Query);
    click(control<QToolButton>(w, "SpeedButton_Query"));
    idle(w);
    click(control<QToolButton>(w, "SpeedButton_Read_G2"));
    check(Read);
    click(control<QToolButton>(w, "SpeedButton_Read_G2"));
    idle(w);
    click(control<QToolButton>(w, "SpeedButton_CheckAlarm_G2"));
    check(Alarm);
    click(control<QToolButton>(w, "SpeedButton_CheckAlarm_G2"));
    // With the link marked closed every control in the table is off, whatever is listed.
    w->link().LinkOpen = false;
    check(Closed);
    w->link().LinkOpen = true;

    // The reserved bank swaps the two protection-type groups.
    idle(w);
    // Choosing the reserved bank switches on the password-type group and switches off the
    // bank-type group.
    click(control<QRadioButton>(w, "P_Reserve"));
    idle(w);
    EXPECT_TRUE(control<QRadioButton>(w, "NoProect")->isEnabled());
    EXPECT_TRUE(control<QRadioButton>(w, "AccessCode")->isEnabled());
    EXPECT_FALSE(control<QRadioButton>(w, "AlwaysNot2")->isEnabled());

    // The mask edits follow the mask option and stop with a running read.
    EXPECT_FALSE(control<QLineEdit>(w, "Edit2")->isEnabled());
    // Checking the mask option enables both mask edits.
    click(control<QCheckBox>(w, "CheckBox1"));
    idle(w);
    EXPECT_TRUE(control<QLineEdit>(w, "Edit2")->isEnabled());
    EXPECT_TRUE(control<QLineEdit>(w, "Edit3")->isEnabled());
    // A running read disables the mask edits even with the mask option checked.
    click(control<QToolButton>(w, "SpeedButton_Read_G2"));
    idle(w);
    EXPECT_FALSE(control<QLineEdit>(w, "Edit2")->isEnabled());
    click(control<QToolButton>(w, "SpeedButton_Read_G2"));
    // Without a link the mask edits still follow the option alone.
    w->link().LinkOpen = false;
    idle(w);
    EXPECT_TRUE(control<QLineEdit>(w, "Edit3")->isEnabled());
}

}  // namespace
}  // namespace rq71::console
