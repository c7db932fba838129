// The ISO 18000-6B page offscreen, against the simulated reader's 6B tags
// on loopback TCP: inventories and the identifier list, read and write,
// lock and its check, refusals and the enabling rule.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

#include "RQ71_C.h"
#include "reader/iso6b_page.h"
#include "support/console_page_fixture.h"

namespace rq71::console {
namespace {

using namespace testing;
using namespace pagetest;
using platform::BoxButtons;
using platform::BoxIcon;

// Drives the console's ISO 18000-6B page offscreen against a simulated reader. Tests click the
// page's buttons, freeze its two loop timers and fire them by hand, so each tick sends one reader
// command. They then compare the log line, the identifier list and combo box, the data memo,
// message boxes and the requests the simulator recorded per command code. Read, write and lock act
// on the identifier in ComboBox_ID1_6B, so most tests list a tag with an inventory first. Tests
// that swap a simulator handler restore the standard ones with addIso6bCommands before going on.
constexpr std::uint8_t kInventory = 0x50;
constexpr std::uint8_t kInventory2 = 0x51;
constexpr std::uint8_t kRead = 0x52;
constexpr std::uint8_t kWrite = 0x53;
constexpr std::uint8_t kCheckLock = 0x54;
constexpr std::uint8_t kLock = 0x55;

// kA and kB begin E0 04 and differ only in their last byte (01, 02), while kC begins 11; the
// conditional cases rely on this, e.g. at byte 7 only kB and kC exceed 01, and at byte 0 only kC
// is below 20.
const Bytes kA{0xE0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
const Bytes kB{0xE0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
const Bytes kC{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// Helpers shared by every test here: tag setup, a refreshed view of the simulator's tags, and
// start-tick-stop sequences for the inventory loop and the read/write loop.
class Console6B : public pagetest::ConsolePageTest {
protected:
    void SetUp() override {
        ConsolePageTest::SetUp();
        // Every test starts on the 6B tab; the page's enabling rule and its loops are tied to that
        // tab being shown, as the last two tests check.
        openOn(control<QWidget>(w, "TabSheet_6B"));
    }

    // Builds a 6B tag with the given identifier and copies data into its memory from byte at, e.g.
    // addTag(kA, 10, {0x55}) puts 55 at byte 10; at plus data.size() must stay inside the tag's
    // memory. The returned id is what removeTag takes.
    sim::TagId addTag(const Bytes& uid, std::size_t at = 0, const Bytes& data = {}) {
        sim::Iso6bTag t = sim::Iso6bTag::make(uid);
        std::copy(data.begin(), data.end(), t.memory.begin() + static_cast<std::ptrdiff_t>(at));
        return reader->sim().addTag(t);
    }
    const sim::Iso6bTag& tagNow(std::size_t index) {
        // Re-reads the simulator on each call; the returned reference points into field, so it is
        // only good until the next tagNow call, and at() throws on an index past the 6B tags.
        field = reader->sim().tags();
        return field.iso6bTags().at(index);
    }
    void freeze() {
        // Both loop timers are set to kFrozen, and the ticks these tests count are fired by hand
        // through fireTimer.
        control<QTimer>(w, "Timer_Test_6B")->setInterval(kFrozen);
        control<QTimer>(w, "Timer_6B_ReadWrite")->setInterval(kFrozen);
    }
    void chooseConditional() {
        // Switching to conditional inventory, then idling so the enabling rule turns on the
        // condition controls before they are typed into.
        click(control<QRadioButton>(w, "Bycondition_6B"));
        idle(w);
    }
    // Starts the inventory, runs ticks as the timer would, stops it.
    void inventory(int ticks = 1) {
        // The first click starts the loop (its timer must be active), each fired tick sends one
        // inventory request, the second click stops it; idle lets the enabling rule react to the
        // stop.
        freeze();
        click(control<QToolButton>(w, "SpeedButton_Query_6B"));
        ASSERT_TRUE(control<QTimer>(w, "Timer_Test_6B")->isActive());
        for (int i = 0; i < ticks; ++i) fireTimer(w, "Timer_Test_6B");
        click(control<QToolButton>(w, "SpeedButton_Query_6B"));
        idle(w);
    }
    // Lists the tags singly, one tick per tag in the field at the time.
    void listTag() {
        inventory();
        // A non-empty combo means a target exists, which read, write and lock need.
        ASSERT_FALSE(control<QComboBox>(w, "ComboBox_ID1_6B")->currentText().isEmpty());
    }
    // Same start-tick-stop sequence for the read or write button, whose loops share
    // Timer_6B_ReadWrite.
    void ticksOf(QToolButton* b, int ticks = 1) {
        freeze();
        click(b);
        ASSERT_TRUE(control<QTimer>(w, "Timer_6B_ReadWrite")->isActive());
        for (int i = 0; i < ticks; ++i) fireTimer(w, "Timer_6B_ReadWrite");
        click(b);
        idle(w);
    }

    // Snapshot of the simulated tag field that tagNow hands out references into.
    sim::TagField field;
};

TEST_F(Console6B, ControlsStartAsDesigned) {
    struct EditCase {
        const char* name;
        const char* text;
        int maxLength;
    };
    const EditCase edits[] = {
        {"Edit_Query_StartAddress_6B", "0", 3}, {"Edit_ConditionContent_6B", "00", 16},
        {"Edit_StartAddress_6B", "00", 2},      {"Edit_Len_6B", "12", 2},
        {"Edit_WriteData_6B", "0000", 32767},
    };
    // A listed identifier and the conditional mode make the enabling rule enable every edit below,
    // so each can be typed into.
    control<QComboBox>(w, "ComboBox_ID1_6B")->addItem(hexOf(kA));
    chooseConditional();
    for (const EditCase& e : edits) {
        SCOPED_TRACE(e.name);
        auto* edit = find<QLineEdit>(e.name);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QString::fromLatin1(e.text));
        EXPECT_EQ(edit->maxLength(), e.maxLength);
        ASSERT_TRUE(edit->isEnabled());
        // Clearing first, then typing "g1b-", shows the filter: g and - are dropped and b is
        // upper-cased, leaving 1B.
        retype(edit, QString());
        typeKeys(edit, QStringLiteral("g1b-"));
        EXPECT_EQ(edit->text(), QStringLiteral("1B"));
    }
    auto* list = find<QTreeWidget>("ListView_ID_6B");
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("序号"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("UID号"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("次数"));
    EXPECT_EQ(list->columnWidth(1), 500);
    EXPECT_EQ(find<QGroupBox>("GroupBox13")->title(), QStringLiteral("读写数据/字节块永久写保护"));
    EXPECT_EQ(find<QGroupBox>("GroupBox14")->title(), QStringLiteral("查询条件"));
    EXPECT_EQ(find<QPushButton>("Button14")->text(), QStringLiteral("永久写保护"));
    EXPECT_EQ(find<QPushButton>("Button15")->text(), QStringLiteral("检测字节块永久写保护"));
    EXPECT_EQ(find<QPushButton>("Button22")->text(), QStringLiteral("清除显示"));
    // Designed intervals: 50 ms for the inventory loop and 200 ms for the read/write loop.
    EXPECT_EQ(find<QTimer>("Timer_Test_6B")->interval(), 50);
    EXPECT_EQ(find<QTimer>("Timer_6B_ReadWrite")->interval(), 200);
    // Different_6B is the comparison picked on startup.
    EXPECT_TRUE(find<QRadioButton>("Different_6B")->isChecked());
}

TEST_F(Console6B, IntervalFollowsTheChoiceFromHundredMilliseconds) {
    EXPECT_EQ(control<QTimer>(w, "Timer_Test_6B")->interval(), 50);
    // Before any choice the inventory timer keeps its designed 50 ms; expectIntervalChoice then
    // drives the combo and checks the timer after each choice.
    expectIntervalChoice(control<QComboBox>(w, "ComboBox_IntervalTime_6B"), control<QTimer>(w, "Timer_Test_6B"));
}

TEST_F(Console6B, SingleTagInventoryListsAndCountsWhatItSees) {
    freeze();
    click(control<QToolButton>(w, "SpeedButton_Query_6B"));
    // With no tag in the field the first tick logs 0xFB and lists nothing.
    fireTimer(w, "Timer_Test_6B");
    EXPECT_EQ(line(w), QStringLiteral(" “查询标签”指令返回=0xFB(无电子标签可操作)"));
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItemCount(), 0);
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_ID1_6B")->count(), 0);

    const sim::TagId a = addTag(kA);
    // Three ticks on the same tag give one row whose count column reads 3.
    for (int i = 0; i < 3; ++i) fireTimer(w, "Timer_Test_6B");
    EXPECT_EQ(line(w), QStringLiteral(" “查询标签”指令返回=0x00(找到一张电子标签)"));
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_ID_6B")), QStringList{QStringLiteral("1|E004000000000001|3")});
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_ID1_6B")), QStringList{hexOf(kA)});

    // A second tag: a new row and entry; the selection stays on entry 0.
    reader->sim().removeTag(a);
    addTag(kB);
    // kA's row keeps its count of 3 while kB gets row 2 with count 1.
    fireTimer(w, "Timer_Test_6B");
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_ID_6B")),
              (QStringList{QStringLiteral("1|E004000000000001|3"), QStringLiteral("2|E004000000000002|1")}));
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_ID1_6B")), (QStringList{hexOf(kA), hexOf(kB)}));
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_ID1_6B")->currentIndex(), 0);

    // A count at 99999 wraps to 1.
    control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItem(1)->setText(2, QStringLiteral("99999"));
    fireTimer(w, "Timer_Test_6B");
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItem(1)->text(2), QStringLiteral("1"));
    // Six inventory requests: 1 on the empty field, 3 for kA, 1 for kB and 1 after the wrap.
    EXPECT_EQ(reader->requests(kInventory).size(), 6u);

    // Stopping logs a success and keeps the lists; starting empties them.
    click(control<QToolButton>(w, "SpeedButton_Query_6B"));
    EXPECT_EQ(line(w), QStringLiteral(" “退出查询” : 执行成功"));
    EXPECT_FALSE(control<QTimer>(w, "Timer_Test_6B")->isActive());
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItemCount(), 2);
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_ID1_6B")->count(), 2);
    idle(w);
    // Restarting clears the list and combo before the first tick, so only kB, still in the field,
    // comes back with count 1.
    click(control<QToolButton>(w, "SpeedButton_Query_6B"));
    EXPECT_TRUE(control<QTimer>(w, "Timer_Test_6B")->isActive());
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItemCount(), 0);
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_ID1_6B")->count(), 0);
    fireTimer(w, "Timer_Test_6B");
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_ID_6B")), QStringList{QStringLiteral("1|E004000000000002|1")});
    EXPECT_TRUE(boxes().boxes.empty());
}

// Conditional parameters are eleven bytes: the comparison code, the start address, a mask with one
// high-order bit per whole pattern byte, then the pattern padded with zeros to eight bytes.
TEST_F(Console6B, ConditionalInventorySendsConditionMaskAndPaddedPattern) {
    // Only kA holds 55 at byte 10, for the case that checks the decimal start address.
    addTag(kA, 10, {0x55});
    addTag(kB);
    addTag(kC);
    struct Case {
        const char* option;
        const char* start;
        const char* pattern;  // typed
        Bytes params;
        std::vector<Bytes> listed;
    };
    // Masks follow the whole bytes typed: "00" gives one (0x80), "ABCDE" gives two (0xC0) with the
    // leftover digit kept as E0, sixteen digits give eight (0xFF), and "1" gives none (0x00) but
    // still sends 0x10.
    const Case cases[] = {
        {"Different_6B", "0", "00", {0x01, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}, {kA, kB, kC}},
        {"Different_6B", "0", "ABCDE", {0x01, 0x00, 0xC0, 0xAB, 0xCD, 0xE0, 0, 0, 0, 0, 0}, {kA, kB, kC}},
        {"Same_6B", "0", "e004", {0x00, 0x00, 0xC0, 0xE0, 0x04, 0, 0, 0, 0, 0, 0}, {kA, kB}},
        // Decimal: byte 10, where only the first tag holds 55.
        {"Same_6B", "10", "55", {0x00, 10, 0x80, 0x55, 0, 0, 0, 0, 0, 0, 0}, {kA}},
        {"Greater_6B", "7", "01", {0x02, 0x07, 0x80, 0x01, 0, 0, 0, 0, 0, 0, 0}, {kB, kC}},
        {"Less_6B", "0", "2000000000000000", {0x03, 0x00, 0xFF, 0x20, 0, 0, 0, 0, 0, 0, 0}, {kC}},
        // One digit: no whole byte, so no byte compared; every tag is equal.
        {"Same_6B", "0", "1", {0x00, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0}, {kA, kB, kC}},
    };
    chooseConditional();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.start + " " + c.pattern);
        click(find<QRadioButton>(c.option));
        retype(control<QLineEdit>(w, "Edit_Query_StartAddress_6B"), QString::fromLatin1(c.start));
        retype(control<QLineEdit>(w, "Edit_ConditionContent_6B"), QString::fromLatin1(c.pattern));
        // Cleared so params holds only this case's request, one per tick.
        reader->sim().clearRequests();
        inventory();
        EXPECT_EQ(reader->params(kInventory2), std::vector<Bytes>{c.params});
        QStringList expected;
        for (const Bytes& uid : c.listed) expected << hexOf(uid);
        EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_ID1_6B")), expected);
        // Each start empties the lists, so the selection lands on the first entry found.
        EXPECT_EQ(control<QComboBox>(w, "ComboBox_ID1_6B")->currentIndex(), 0);
        EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItemCount(), expected.size());
    }
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(Console6B, ConditionalCountsOverTicksAndLogsTheReaderStatus) {
    addTag(kA);
    addTag(kB);
    chooseConditional();
    freeze();
    click(control<QToolButton>(w, "SpeedButton_Query_6B"));
    // The conditional reply counts each matching tag per tick, so three ticks leave both rows at
    // 3.
    for (int i = 0; i < 3; ++i) fireTimer(w, "Timer_Test_6B");
    EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_ID_6B")),
              (QStringList{QStringLiteral("1|E004000000000001|3"), QStringLiteral("2|E004000000000002|3")}));
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_ID1_6B")), (QStringList{hexOf(kA), hexOf(kB)}));
    // 0x15 is the reader's "done" for a conditional inventory.
    EXPECT_EQ(line(w), QStringLiteral(" “查询标签” 指令返回=0x15(询查时间结束前返回)"));

    // No tag that meets the condition: 0xFB, and the list stays.
    click(control<QToolButton>(w, "SpeedButton_Query_6B"));
    idle(w);
    click(control<QRadioButton>(w, "Same_6B"));
    retype(control<QLineEdit>(w, "Edit_ConditionContent_6B"), QStringLiteral("FF"));
    click(control<QToolButton>(w, "SpeedButton_Query_6B"));
    fireTimer(w, "Timer_Test_6B");
    EXPECT_EQ(line(w), QStringLiteral(" “查询标签” 指令返回=0xFB(无电子标签可操作)"));
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItemCount(), 0);

    // A crowd larger than one reply: the first 31 are listed, status 0x18.
    for (std::uint8_t n = 0; n < 40; ++n) addTag({0xFF, 0, 0, 0, 0, 0, 0, n});
    fireTimer(w, "Timer_Test_6B");
    EXPECT_EQ(line(w), QStringLiteral(" “查询标签” 指令返回=0x18(读写模块存储空间已满)"));
    ASSERT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItemCount(), 31);
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItem(30)->text(0), QStringLiteral("31"));
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItem(30)->text(1), QStringLiteral("FF0000000000001E"));
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(Console6B, InventoryFailuresShowTheirLines) {
    addTag(kA);
    struct Case {
        bool conditional;
        // Silent cases make the reader drop one request, which the page logs as 0x30; the others
        // replace both inventory handlers to answer 0xEE.
        bool silent;  // else the reader answers status 0xEE
        const char* rest;
    };
    const Case cases[] = {
        {false, false, " “查询标签”指令返回=0xee(返回指令错误)"},
        {true, false, " “查询标签”指令返回=0xee(返回指令错误)"},
        {false, true, " “查询标签” 指令返回=0x30(通讯错误)"},
        {true, true, " “查询标签” 指令返回=0x30(通讯错误)"},
    };
    freeze();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        // The mode radio is clicked only when the case needs the other mode.
        if (c.conditional != control<QRadioButton>(w, "Bycondition_6B")->isChecked())
            click(c.conditional ? control<QRadioButton>(w, "Bycondition_6B") : control<QRadioButton>(w, "Byone_6B"));
        if (c.silent) {
            // One silent request, enough for the single tick below.
            reader->sim().setFaults(silence(), 1);
        } else {
            reader->sim().withModel([](sim::ReaderModel& m) {
                for (const std::uint8_t code : {kInventory, kInventory2})
                    m.setHandler(code, [](sim::ReaderModel& model, const sim::Request& req) {
                        return std::vector<sim::Frame>{model.reply(req, 0xEE)};
                    });
            });
        }
        click(control<QToolButton>(w, "SpeedButton_Query_6B"));
        fireTimer(w, "Timer_Test_6B");
        EXPECT_EQ(line(w), QString::fromUtf8(c.rest));
        EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItemCount(), 0);
        // The busy flag must be clear after a failed tick, or later ticks would be skipped.
        EXPECT_FALSE(page<Iso6BPage>(w)->Inventory6BBusy);
        click(control<QToolButton>(w, "SpeedButton_Query_6B"));
        // Restoring the standard 6B handlers so the 0xEE override does not leak into the next
        // case.
        reader->sim().withModel([](sim::ReaderModel& m) { sim::addIso6bCommands(m); });
    }
    // With the timer stopped a tick reports nothing.
    w->AddCmdLog(QStringLiteral("x"), 0, -1);
    const QString before = w->panelText(0);
    fireTimer(w, "Timer_Test_6B");
    EXPECT_EQ(w->link().LastReturnCode, 0x15);
    EXPECT_EQ(w->panelText(0), before);
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(Console6B, StartsAreRefusedWithTheirMessages) {
    addTag(kA);
    // The listed rows are kept to show that refused starts leave the list alone.
    listTag();
    const QStringList listed = rows(control<QTreeWidget>(w, "ListView_ID_6B"));
    struct Case {
        const char* button;
        const char* start;
        const char* length;
        const char* data;
        const char* message;
    };
    const char* const hex = "请输入以字节为单位的16进制数！\r\n例如：12、1234";
    const char* const empty = "起始地址或长度为空！请输入！";
    // "123" is an odd digit count and empty data has no bytes, so both give the hex message; an
    // empty start or length gives the empty-field message, for write as well as read.
    const Case cases[] = {
        {"SpeedButton_Write_6B", "00", "12", "123", hex},   {"SpeedButton_Write_6B", "00", "12", "", hex},
        {"SpeedButton_Write_6B", "", "12", "1234", empty},  {"SpeedButton_Write_6B", "00", "", "1234", empty},
        {"SpeedButton_Read_6B", "", "12", "0000", empty},   {"SpeedButton_Read_6B", "00", "", "0000", empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " [" + c.start + "][" + c.length + "][" + c.data + "]");
        boxes().clear();
        retype(control<QLineEdit>(w, "Edit_StartAddress_6B"), QString::fromLatin1(c.start));
        retype(control<QLineEdit>(w, "Edit_Len_6B"), QString::fromLatin1(c.length));
        retype(control<QLineEdit>(w, "Edit_WriteData_6B"), QString::fromLatin1(c.data));
        click(find<QToolButton>(c.button));
        ASSERT_EQ(boxes().boxes.size(), 1u);
        EXPECT_EQ(boxes().boxes[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("信息提示"));
        EXPECT_EQ(boxes().boxes[0].icon, BoxIcon::Information);
        // A refused start leaves both buttons unchecked and the shared timer idle.
        EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Read_6B")->isChecked());
        EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Write_6B")->isChecked());
        EXPECT_FALSE(control<QTimer>(w, "Timer_6B_ReadWrite")->isActive());
        idle(w);
    }

    // The conditional inventory needs both its texts; a refused start keeps
    // the list.
    chooseConditional();
    // Both texts are reset each round, then one is emptied, so each refusal is caused by that text
    // alone.
    for (const char* which : {"Edit_Query_StartAddress_6B", "Edit_ConditionContent_6B"}) {
        SCOPED_TRACE(which);
        boxes().clear();
        retype(control<QLineEdit>(w, "Edit_Query_StartAddress_6B"), QStringLiteral("0"));
        retype(control<QLineEdit>(w, "Edit_ConditionContent_6B"), QStringLiteral("00"));
        retype(find<QLineEdit>(which), QString());
        click(control<QToolButton>(w, "SpeedButton_Query_6B"));
        EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("起始地址或条件为空！请输入！")});
        EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("信息提示"));
        EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Query_6B")->isChecked());
        EXPECT_FALSE(control<QTimer>(w, "Timer_Test_6B")->isActive());
        EXPECT_EQ(rows(control<QTreeWidget>(w, "ListView_ID_6B")), listed);
    }
    // No refusal, neither read, write nor conditional inventory, sent anything to the reader.
    EXPECT_TRUE(reader->requests(kInventory2).empty());
    EXPECT_TRUE(reader->requests(kRead).empty());
    EXPECT_TRUE(reader->requests(kWrite).empty());
}

TEST_F(Console6B, WriteThenReadRoundTrip) {
    addTag(kA);
    listTag();
    // This start address is hex: "20" is byte 0x20.
    retype(control<QLineEdit>(w, "Edit_StartAddress_6B"), QStringLiteral("20"));
    retype(control<QLineEdit>(w, "Edit_WriteData_6B"), QStringLiteral("1234"));
    reader->sim().clearRequests();
    freeze();
    click(control<QToolButton>(w, "SpeedButton_Write_6B"));
    fireTimer(w, "Timer_6B_ReadWrite");
    // Write parameters: the start byte, the eight-byte identifier, then the two data bytes
    // followed by six zero bytes.
    EXPECT_EQ(reader->params(kWrite), std::vector<Bytes>{join({{0x20}, kA, {0x12, 0x34}, Bytes(6, 0)})});
    EXPECT_EQ(line(w), QStringLiteral(" “写数据” : 执行成功"));
    EXPECT_EQ(tagNow(0).memory[0x20], 0x12);
    EXPECT_EQ(tagNow(0).memory[0x21], 0x34);
    // The second click stops the loop and logs the end line instead of a result.
    click(control<QToolButton>(w, "SpeedButton_Write_6B"));
    EXPECT_EQ(line(w), QStringLiteral(" “写数据”结束"));
    EXPECT_FALSE(control<QTimer>(w, "Timer_6B_ReadWrite")->isActive());

    idle(w);
    // Length 2 reads the two bytes just written, so the memo's first line is 1234; ticksOf's stop
    // click logs the end line.
    retype(control<QLineEdit>(w, "Edit_Len_6B"), QStringLiteral("2"));
    ticksOf(control<QToolButton>(w, "SpeedButton_Read_6B"));
    EXPECT_EQ(line(w), QStringLiteral(" “读数据”结束"));
    // This length is decimal: "12" asks for twelve bytes.
    retype(control<QLineEdit>(w, "Edit_Len_6B"), QStringLiteral("12"));
    freeze();
    click(control<QToolButton>(w, "SpeedButton_Read_6B"));
    fireTimer(w, "Timer_6B_ReadWrite");
    EXPECT_EQ(line(w), QStringLiteral(" “读数据” : 执行成功"));
    click(control<QToolButton>(w, "SpeedButton_Read_6B"));
    // Decimal 12 bytes: 24 digits.
    EXPECT_EQ(reader->params(kRead),
              (std::vector<Bytes>{join({{0x20}, kA, {2}}), join({{0x20}, kA, {12}})}));
    // Each read appends a line: 1234, then 12 bytes of which only the first two are non-zero.
    EXPECT_EQ(control<QPlainTextEdit>(w, "Memo_DataShow_6B")->toPlainText(), QStringLiteral("1234\n123400000000000000000000"));

    idle(w);
    // Button22 empties the memo.
    click(control<QPushButton>(w, "Button22"));
    EXPECT_EQ(control<QPlainTextEdit>(w, "Memo_DataShow_6B")->toPlainText(), QString());
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(Console6B, FailedReadsAndWritesLogWithoutTheTagErrorBox) {
    addTag(kA);
    listTag();
    struct Case {
        const char* button;
        const char* start;
        const char* rest;
    };
    const Case cases[] = {
        // The first 18 bytes come locked.
        {"SpeedButton_Write_6B", "00", " “写数据” 指令返回=0x10(有字节空间被锁定，写入失败)"},
        // Past the tag's 234 bytes: the tag's error, shown as the return code only.
        {"SpeedButton_Read_6B", "E9", " “读数据” 指令返回=0xFC(电子标签返回错误代码)"},
        {"SpeedButton_Write_6B", "E9", " “写数据” 指令返回=0xFC(电子标签返回错误代码)"},
    };
    // Each case fires two ticks to show that the loop goes on after a failure; the memo must not
    // change, since a failed read adds no line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        retype(control<QLineEdit>(w, "Edit_StartAddress_6B"), QString::fromLatin1(c.start));
        const QString memo = control<QPlainTextEdit>(w, "Memo_DataShow_6B")->toPlainText();
        freeze();
        click(find<QToolButton>(c.button));
        fireTimer(w, "Timer_6B_ReadWrite");
        fireTimer(w, "Timer_6B_ReadWrite");
        EXPECT_EQ(line(w), QString::fromUtf8(c.rest));
        // LastErrorCode stays -1, and no message box appears for any case.
        EXPECT_EQ(w->link().LastErrorCode, -1);
        EXPECT_EQ(control<QPlainTextEdit>(w, "Memo_DataShow_6B")->toPlainText(), memo);
        // A failing loop keeps running.
        EXPECT_TRUE(control<QTimer>(w, "Timer_6B_ReadWrite")->isActive());
        click(find<QToolButton>(c.button));
        idle(w);
    }
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(Console6B, WriteLengthsTheLibraryCannotSendAreRefusedUnsent) {
    addTag(kA);
    listTag();
    struct Case {
        int bytes;
        int rc;
    };
    // 32 bytes fit; 240 overflow a frame; 300 would wrap to 44 in one byte.
    for (const Case c : {Case{32, 0}, Case{240, RQ71_FRAME_TOO_LONG}, Case{300, RQ71_FRAME_TOO_LONG}}) {
        SCOPED_TRACE(c.bytes);
        retype(control<QLineEdit>(w, "Edit_StartAddress_6B"), QStringLiteral("40"));
        QString text;
        // Writes bytes 0, 1, 2, ... as two hex digits each, so 32 bytes make 64 digits; setText
        // skips typing every key, and toUpper gives what the key filter would.
        for (int i = 0; i < c.bytes; ++i) text += QStringLiteral("%1").arg(i & 0xFF, 2, 16, QLatin1Char('0'));
        control<QLineEdit>(w, "Edit_WriteData_6B")->setText(text.toUpper());
        reader->sim().clearRequests();
        ticksOf(control<QToolButton>(w, "SpeedButton_Write_6B"));
        // 240 and 300 bytes both end with RQ71_FRAME_TOO_LONG, and no write request reaches the
        // simulator.
        EXPECT_EQ(w->link().LastReturnCode, c.rc);
        if (c.rc == 0) {
            ASSERT_EQ(reader->params(kWrite).size(), 1u);
            // From 0x40 the tag now holds the bytes 0 to 31 in order.
            for (int i = 0; i < c.bytes; ++i) EXPECT_EQ(tagNow(0).memory[0x40 + i], i) << i;
        } else {
            EXPECT_TRUE(reader->requests(kWrite).empty());
        }
    }
}

TEST_F(Console6B, LockAsksFirstAndCheckLockTellsTheState) {
    const sim::TagId a = addTag(kA);
    listTag();
    retype(control<QLineEdit>(w, "Edit_StartAddress_6B"), QStringLiteral("20"));
    click(control<QPushButton>(w, "Button15"));
    EXPECT_EQ(line(w), QStringLiteral(" “检测锁定”指令返回=0x00(该字节未被锁定)"));
    // Check-lock parameters are the start byte followed by the identifier.
    EXPECT_EQ(reader->params(kCheckLock), std::vector<Bytes>{join({{0x20}, kA})});

    // Cancel sends nothing.
    boxes().answers = {false};
    const QString before = w->panelText(0);
    click(control<QPushButton>(w, "Button14"));
    ASSERT_EQ(boxes().boxes.size(), 1u);
    EXPECT_EQ(boxes().boxes[0].text, QStringLiteral("确定要永久锁定该地址吗？"));
    EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("信息提示"));
    EXPECT_EQ(boxes().boxes[0].buttons, BoxButtons::OkCancelSafe);
    EXPECT_TRUE(reader->requests(kLock).empty());
    EXPECT_EQ(w->panelText(0), before);
    // Cancel leaves the log and the tag as they were.
    EXPECT_FALSE(tagNow(0).locked[0x20]);

    struct Step {
        QPushButton* button;
        const char* rest;
    };
    // The accepted lock succeeds, the check then reports 0x01, and a second lock is refused by the
    // tag with 0x12.
    const Step steps[] = {
        {control<QPushButton>(w, "Button14"), " “锁定” : 执行成功"},
        {control<QPushButton>(w, "Button15"), " “检测锁定”指令返回=0x01(该字节已经被锁定)"},
        {control<QPushButton>(w, "Button14"), " “锁定” 指令返回=0x12(已经锁定，不能再次锁定)"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.rest);
        click(s.button);
        EXPECT_EQ(line(w), QString::fromUtf8(s.rest));
    }
    // Two lock requests went out, one per accepted question, both for 0x20 on kA.
    EXPECT_EQ(reader->params(kLock), (std::vector<Bytes>{join({{0x20}, kA}), join({{0x20}, kA})}));
    EXPECT_TRUE(tagNow(0).locked[0x20]);
    // Only the byte at 0x20 is locked; its neighbour stays free.
    EXPECT_FALSE(tagNow(0).locked[0x21]);

    // A state other than 0 or 1 leaves the log line.
    reader->sim().withModel([](sim::ReaderModel& m) {
        // A reply with state 2 is neither unlocked nor locked, and the page logs a plain success.
        m.setHandler(kCheckLock, [](sim::ReaderModel& model, const sim::Request& req) {
            const std::uint8_t state[1] = {2};
            return std::vector<sim::Frame>{model.reply(req, 0, state)};
        });
    });
    click(control<QPushButton>(w, "Button15"));
    EXPECT_EQ(line(w), QStringLiteral(" “检测锁定” : 执行成功"));
    // Standard handlers back before the tag is removed.
    reader->sim().withModel([](sim::ReaderModel& m) { sim::addIso6bCommands(m); });

    reader->sim().removeTag(a);
    click(control<QPushButton>(w, "Button15"));
    EXPECT_EQ(line(w), QStringLiteral(" “检测锁定” 指令返回=0xFB(无电子标签可操作)"));
    // Three lock questions in all: the cancelled one and the two accepted.
    EXPECT_EQ(boxes().texts(), (QStringList(3, QStringLiteral("确定要永久锁定该地址吗？"))));
}

TEST_F(Console6B, NumbersThatAreNoneEndTheLoopOnceWithTheirMessage) {
    addTag(kA);
    listTag();
    struct Case {
        const char* name;
        QToolButton* button;
        QLineEdit* edit;
        const char* text;
        const char* message;
        const char* rest;  // the line of the stop
    };
    // Lengths and start addresses are decimal, so 1A and A are no numbers.
    const Case cases[] = {
        {"read", control<QToolButton>(w, "SpeedButton_Read_6B"), control<QLineEdit>(w, "Edit_Len_6B"), "1A", "'1A' 不是有效的整数值", " “读数据”结束"},
        {"inventory", control<QToolButton>(w, "SpeedButton_Query_6B"), control<QLineEdit>(w, "Edit_Query_StartAddress_6B"), "A", "'A' 不是有效的整数值",
         " “退出查询” : 执行成功"},
    };
    freeze();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inventory case needs the conditional mode, where the start address is used at all.
        const bool inventory = c.button == control<QToolButton>(w, "SpeedButton_Query_6B");
        if (inventory) chooseConditional();
        retype(c.edit, QString::fromLatin1(c.text));
        boxes().clear();
        bool stoppedWhileShown = false;
        // While the error box is up, the loop must already be stopped and its button unchecked; a
        // tick fired then must send nothing, which the empty request list checks below.
        boxes().whileShown = [&](const Box&) {
            stoppedWhileShown = !c.button->isChecked() && !control<QTimer>(w, "Timer_Test_6B")->isActive() &&
                                !control<QTimer>(w, "Timer_6B_ReadWrite")->isActive();
            // A tick while the box is up does nothing.
            inventory ? fireTimer(w, "Timer_Test_6B") : fireTimer(w, "Timer_6B_ReadWrite");
        };
        reader->sim().clearRequests();
        click(c.button);
        // This first tick parses the text, shows the error box and stops the loop before sending
        // anything.
        inventory ? fireTimer(w, "Timer_Test_6B") : fireTimer(w, "Timer_6B_ReadWrite");
        ASSERT_EQ(boxes().boxes.size(), 1u);
        EXPECT_EQ(boxes().boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(boxes().boxes[0].text, QString::fromUtf8(c.message));
        EXPECT_TRUE(stoppedWhileShown);
        EXPECT_EQ(line(w), QString::fromUtf8(c.rest));
        EXPECT_FALSE(page<Iso6BPage>(w)->Inventory6BBusy);
        EXPECT_FALSE(page<Iso6BPage>(w)->ReadWrite6BBusy);
        // Neither the tick that failed nor the tick during the box sent a request.
        EXPECT_TRUE(reader->sim().requests().empty());
        idle(w);
    }
    // The next run works (the inventory's start emptied the list).
    boxes().clear();
    click(control<QRadioButton>(w, "Byone_6B"));
    listTag();
    // Three decimal bytes from start 00 read E0 04 00 of kA, shown as E00400.
    retype(control<QLineEdit>(w, "Edit_Len_6B"), QStringLiteral("3"));
    ticksOf(control<QToolButton>(w, "SpeedButton_Read_6B"));
    EXPECT_EQ(control<QPlainTextEdit>(w, "Memo_DataShow_6B")->toPlainText(), QStringLiteral("E00400"));

    // Lock: an empty address ends it before the question.
    retype(control<QLineEdit>(w, "Edit_StartAddress_6B"), QString());
    // An empty lock address fails as an integer before the lock question is asked.
    click(control<QPushButton>(w, "Button14"));
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("'' 不是有效的整数值")});
    EXPECT_TRUE(reader->requests(kLock).empty());
}

TEST_F(Console6B, BusyTicksAreSkippedAndACloseRequestClosesTheWindow) {
    addTag(kA);
    listTag();
    reader->sim().clearRequests();
    // Busy flags set by hand make both loops skip their tick; the empty request list proves no
    // command went out.
    page<Iso6BPage>(w)->Inventory6BBusy = true;
    fireTimer(w, "Timer_Test_6B");
    page<Iso6BPage>(w)->Inventory6BBusy = false;
    freeze();
    click(control<QToolButton>(w, "SpeedButton_Read_6B"));
    page<Iso6BPage>(w)->ReadWrite6BBusy = true;
    fireTimer(w, "Timer_6B_ReadWrite");
    page<Iso6BPage>(w)->ReadWrite6BBusy = false;
    EXPECT_TRUE(reader->sim().requests().empty());

    ASSERT_TRUE(w->isVisible());
    // With a close requested, the read tick still sends its read (one request) and then the window
    // closes.
    w->CloseRequested = true;
    fireTimer(w, "Timer_6B_ReadWrite");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(reader->requests(kRead).size(), 1u);

    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // This click stops the read loop still running from above.
    click(control<QToolButton>(w, "SpeedButton_Read_6B"));
    w->CloseRequested = true;
    // Even with no inventory loop running, the fired tick sends one inventory request before the
    // window closes again.
    fireTimer(w, "Timer_Test_6B");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(reader->requests(kInventory).size(), 1u);
}

TEST_F(Console6B, LoopsRunOnTheirTimers) {
    addTag(kA);
    // No freeze here: the page's own 50 ms timer runs the inventory.
    click(control<QToolButton>(w, "SpeedButton_Query_6B"));
    // The guard only keeps a broken timer from hanging the test.
    const auto seenThrice = [&] {
        const QTreeWidgetItem* item = control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItem(0);
        return item != nullptr && item->text(2).toInt() >= 3;
    };
    EXPECT_TRUE(QTest::qWaitFor(seenThrice, 30000));
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItemCount(), 1);
    click(control<QToolButton>(w, "SpeedButton_Query_6B"));
    idle(w);

    retype(control<QLineEdit>(w, "Edit_StartAddress_6B"), QStringLiteral("30"));
    retype(control<QLineEdit>(w, "Edit_WriteData_6B"), QStringLiteral("1234"));
    reader->sim().clearRequests();
    click(control<QToolButton>(w, "SpeedButton_Write_6B"));
    // Left on its own timer, the write loop sends at least three identical requests before the
    // stop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader->requests(kWrite).size() >= 3; }, 30000));
    click(control<QToolButton>(w, "SpeedButton_Write_6B"));
    const auto writes = reader->params(kWrite);
    for (const Bytes& p : writes) EXPECT_EQ(p, join({{0x30}, kA, {0x12, 0x34}, Bytes(6, 0)}));
    EXPECT_EQ(w->link().LastReturnCode, 0);
}

TEST_F(Console6B, EnablingRuleFollowsLinkTargetAndRunningLoops) {
    struct Case {
        const char* name;
        // link, target and conditional set the page's state; q, r and wr say which loop button is
        // checked; enabled lists the only controls expected on.
        bool link, target, conditional, q, r, wr;
        QStringList enabled;
    };
    const QStringList conditionControls{"GroupBox14",     "Label34",   "Label28",     "Edit_Query_StartAddress_6B",
                                        "Edit_ConditionContent_6B", "Same_6B", "Different_6B", "Greater_6B",
                                        "Less_6B"};
    const QStringList targetControls{"Label29",     "Label30",    "Label31",          "ComboBox_ID1_6B",
                                     "Edit_WriteData_6B", "Edit_StartAddress_6B", "Edit_Len_6B", "Button14",
                                     "Button15"};
    const QStringList groupControls{"GroupBox13", "Memo_DataShow_6B", "Button22"};
    const QStringList all = QStringList{"SpeedButton_Query_6B", "ComboBox_IntervalTime_6B", "SpeedButton_Read_6B",
                                        "SpeedButton_Write_6B"} +
                            conditionControls + targetControls + groupControls;
    const QStringList free{"SpeedButton_Query_6B", "ComboBox_IntervalTime_6B"};
    const QStringList readWrite = QStringList{"SpeedButton_Read_6B", "SpeedButton_Write_6B"} + groupControls;
    // Without a target only the query button and interval are on, plus the condition controls in
    // conditional mode; a running loop leaves on only its own button and, for read or write, the
    // data group; single mode with a target turns on all but the condition controls.
    const Case cases[] = {
        {"no link", false, true, true, false, false, false, {}},
        {"no target", true, false, false, false, false, false, free},
        {"no target, conditional", true, false, true, false, false, false, free + conditionControls},
        {"all free", true, true, true, false, false, false, all},
        {"querying", true, true, true, true, false, false, {"SpeedButton_Query_6B"}},
        {"reading", true, true, false, false, true, false,
         QStringList{"SpeedButton_Read_6B"} + groupControls},
        {"writing", true, true, false, false, false, true,
         QStringList{"SpeedButton_Write_6B"} + groupControls},
        {"single, free", true, true, false, false, false, false, free + readWrite + targetControls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The link state and buttons are set directly, and setChecked starts no loop; idle then
        // lets the enabling rule run.
        w->link().LinkOpen = c.link;
        control<QComboBox>(w, "ComboBox_ID1_6B")->clear();
        if (c.target) control<QComboBox>(w, "ComboBox_ID1_6B")->addItem(hexOf(kA));
        (c.conditional ? control<QRadioButton>(w, "Bycondition_6B") : control<QRadioButton>(w, "Byone_6B"))->setChecked(true);
        control<QToolButton>(w, "SpeedButton_Query_6B")->setChecked(c.q);
        control<QToolButton>(w, "SpeedButton_Read_6B")->setChecked(c.r);
        control<QToolButton>(w, "SpeedButton_Write_6B")->setChecked(c.wr);
        idle(w);
        for (const QString& name : all) {
            const QByteArray n = name.toLatin1();
            EXPECT_EQ(find<QWidget>(n.constData())->isEnabled(), c.enabled.contains(name)) << n.constData();
        }
        // The query button's text follows the mode.
        EXPECT_EQ(control<QToolButton>(w, "SpeedButton_Query_6B")->text(),
                  c.conditional ? QStringLiteral("条件查询") : QStringLiteral("单张查询"));
    }
    // Away from the page the rule does not run.
    ASSERT_TRUE(control<QPushButton>(w, "Button14")->isEnabled());
    pickPage(w, control<QWidget>(w, "TabSheet_CMD"));
    w->link().LinkOpen = false;
    idle(w);
    EXPECT_TRUE(control<QPushButton>(w, "Button14")->isEnabled());
    pickPage(w, control<QWidget>(w, "TabSheet_6B"));
    idle(w);
    EXPECT_FALSE(control<QPushButton>(w, "Button14")->isEnabled());
}

TEST_F(Console6B, LeavingThePageStopsItsLoopsSilently) {
    addTag(kA);
    listTag();
    freeze();
    click(control<QToolButton>(w, "SpeedButton_Write_6B"));
    // The write loop disables the query button, so the inventory loop is started by hand to have
    // both running at once.
    control<QToolButton>(w, "SpeedButton_Query_6B")->setChecked(true);
    control<QTimer>(w, "Timer_Test_6B")->start();
    const QString before = w->panelText(0);
    // Leaving the tab stops both timers, unchecks all three buttons, logs nothing and keeps the
    // list.
    pickPage(w, control<QWidget>(w, "TabSheet1"));
    EXPECT_FALSE(control<QTimer>(w, "Timer_Test_6B")->isActive());
    EXPECT_FALSE(control<QTimer>(w, "Timer_6B_ReadWrite")->isActive());
    for (QToolButton* b : {control<QToolButton>(w, "SpeedButton_Query_6B"), control<QToolButton>(w, "SpeedButton_Read_6B"), control<QToolButton>(w, "SpeedButton_Write_6B")})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_EQ(w->panelText(0), before);
    EXPECT_EQ(control<QTreeWidget>(w, "ListView_ID_6B")->topLevelItemCount(), 1);

    // Coming back starts nothing; a loop started on the page survives a
    // switch to the page itself.
    pickPage(w, control<QWidget>(w, "TabSheet_6B"));
    EXPECT_FALSE(control<QTimer>(w, "Timer_Test_6B")->isActive());
    idle(w);
    click(control<QToolButton>(w, "SpeedButton_Read_6B"));
    // Calling the tab-change handler with the 6B tab's own index leaves the running read loop and
    // its button as they were.
    w->PageControl1Change(control<QTabWidget>(w, "PageControl1")->indexOf(control<QWidget>(w, "TabSheet_6B")));
    EXPECT_TRUE(control<QTimer>(w, "Timer_6B_ReadWrite")->isActive());
    EXPECT_TRUE(control<QToolButton>(w, "SpeedButton_Read_6B")->isChecked());
}

}  // namespace
}  // namespace rq71::console
