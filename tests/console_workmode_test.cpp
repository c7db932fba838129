// The work mode group of the first page, offscreen, against the simulated
// reader over loopback TCP (opened from the panel) and over a pty on COM60.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "RQ71_C.h"
#include "reader/text_helpers.h"
#include "testing/console_harness.h"

namespace rq71::console {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// Exercises the work-mode group of the console's first page against a simulated reader, opened
// either from the panel over loopback TCP or directly on a pty mapped to COM60. Each test drives
// the page's radio buttons, lists and buttons, then checks the parameter bytes the simulator
// received for the named command codes, the state it stored, and the text of the newest panel
// line. The fixture connects a fresh reader per test and can take a Snapshot of every control, so
// that a read-back or a failed read can be compared against an earlier state. The command
// constants name the codes whose requests the tests inspect.
constexpr std::uint8_t kSetWiegand = 0x34, kSetWorkMode = 0x35, kGetWorkMode = 0x36, kSetAccuracy = 0x37,
                       kSetOffset = 0x38, kTriggerTime = 0x3B;
// Port number handed to mapCom, OpenComPort and CloseSpecComPort in the pty case; the same number
// is used for all three.
constexpr int kCom = 60;

// Builds the tail that a successful command leaves on the panel line; callers compare it with
// panelText(0) after dropping its first eight characters.
QString success(const char* text) { return QStringLiteral(" “%1” : 执行成功").arg(QString::fromUtf8(text)); }

QStringList memoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    // Splitting an empty text would give one empty string, so an empty memo is returned as an
    // empty list; the isEmpty checks below rely on that.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// Everything of the group an operator sees, to compare before and after.
struct Snapshot {
    // checked holds one flag per radio button 1 to 20; enabled holds those 20 flags, then one per
    // list, then Edit1, Button9 and SpeedButton2.
    std::vector<bool> checked, enabled;
    // Two entries per list, current index then count, so a refilled list with the same index still
    // compares as different.
    std::vector<int> lists;
    QStringList texts;
    // The defaulted comparison covers all four fields; ReadBackReproducesWhatWasSet compares only
    // checked and lists because enabling may differ after a read.
    bool operator==(const Snapshot&) const = default;
};

// Fixture built on ConsoleTest's window w; each test that needs a link calls connectReader first,
// and the reader lives as long as the fixture unless replaced.
class ConsoleWorkMode : public ConsoleTest {
protected:
    // Looks up the radio button named "RadioButton" plus n; the tests refer to every option by
    // this number.
    QRadioButton* rb(int n) { return control<QRadioButton>(w, ("RadioButton" + std::to_string(n)).c_str()); }

    // A reader on loopback TCP, opened from the panel; idle, so that the
    // page's buttons follow the link.
    Reader& connectReader(const sim::ReaderState& state = {}) {
        // Assigning a new reader destroys any previous one, so calling this again, as the two-link
        // test does, leaves a single live simulator.
        reader = std::make_unique<Reader>(Reader::Options{false, true, state});
        // Clicked only when not already chosen, so the network handler runs at most once and the
        // page is not switched needlessly.
        if (!control<QRadioButton>(w, "RD_Net")->isChecked()) click(control<QRadioButton>(w, "RD_Net"));
        openNetwork(w, reader->tcpPort());
        EXPECT_TRUE(w->link().LinkOpen);
        // Waits until the page settles, so that the enabling of the buttons reflects the open link
        // before the test reads it.
        idle(w);
        return *reader;
    }

    Snapshot snapshot() {
        Snapshot s;
        for (int i = 1; i <= 20; ++i) {
            s.checked.push_back(rb(i)->isChecked());
            s.enabled.push_back(rb(i)->isEnabled());
        }
        // The order of the lists here fixes the layout of lists and of the middle of enabled; it
        // must match between the two snapshots being compared.
        for (QComboBox* c : {control<QComboBox>(w, "ComboBox1"), control<QComboBox>(w, "ComboBox2"), control<QComboBox>(w, "ComboBox3"), control<QComboBox>(w, "ComboBox4"), control<QComboBox>(w, "ComboBox5"), control<QComboBox>(w, "ComboBox6"),
                             control<QComboBox>(w, "ComboBox7"), control<QComboBox>(w, "ComboBox_tigTime"), control<QComboBox>(w, "ComboBox_offertime")}) {
            s.lists.push_back(c->currentIndex());
            s.lists.push_back(c->count());
            s.enabled.push_back(c->isEnabled());
        }
        for (QWidget* x : std::initializer_list<QWidget*>{control<QLineEdit>(w, "Edit1"), control<QPushButton>(w, "Button9"), control<QToolButton>(w, "SpeedButton2")})
            s.enabled.push_back(x->isEnabled());
        // Both label captions and the start address text, the three strings the option handlers
        // and the read-back rewrite.
        s.texts << control<QLabel>(w, "Label40")->text() << control<QLabel>(w, "Label41")->text() << control<QLineEdit>(w, "Edit1")->text();
        return s;
    }

    std::unique_ptr<Reader> reader;
};

// Checks that the Wiegand set sends four bytes, that the simulator stores them, and that the panel
// reports success.
TEST_F(ConsoleWorkMode, WiegandSetSendsFormatAndTimings) {
    struct Case {
        int bits, order, interval, width, pulseInterval;
        Bytes sent;
    };
    // Byte 0 comes from the two radio pairs: option 2 adds 1 and option 3 adds 2, so 2 and 3 give
    // 0x03 and 1 and 4 give 0x00. The interval index is sent as is (30 gives 0x1E), while width
    // and pulse interval are sent as index plus one (9 gives 0x0A, 254 gives 0xFF, 0 gives 0x01).
    const Case cases[] = {
        // Wiegand 34, low byte first, 30*10ms, 10*10us, 15*100us.
        {2, 3, 30, 9, 14, {0x03, 0x1E, 0x0A, 0x0F}},
        {1, 4, 30, 9, 14, {0x00, 0x1E, 0x0A, 0x0F}},
        {2, 4, 0, 0, 254, {0x01, 0x00, 0x01, 0xFF}},
        {1, 3, 255, 254, 0, {0x02, 0xFF, 0xFF, 0x01}},
    };
    Reader& r = connectReader();
    for (const Case& c : cases) {
        // The first sent byte differs in every case, so it tells the failing row.
        SCOPED_TRACE(c.sent[0]);
        click(rb(c.bits));
        click(rb(c.order));
        // The lists are set directly rather than picked, since only the value read by Button6
        // matters here.
        control<QComboBox>(w, "ComboBox1")->setCurrentIndex(c.interval);
        control<QComboBox>(w, "ComboBox2")->setCurrentIndex(c.width);
        control<QComboBox>(w, "ComboBox3")->setCurrentIndex(c.pulseInterval);
        click(control<QPushButton>(w, "Button6"));
        ASSERT_FALSE(r.params(kSetWiegand).empty());
        EXPECT_EQ(r.params(kSetWiegand).back(), c.sent);
        const auto stored = r.sim().state().wiegand;
        EXPECT_EQ(Bytes(stored.begin(), stored.end()), c.sent);
        EXPECT_EQ(w->panelText(0).mid(8), success("韦根设置"));
    }
}

// Sets the work mode through Button7 with various options and checks the six-byte block, its
// storage in the simulator, and which buttons the chosen mode enables.
TEST_F(ConsoleWorkMode, ModeSetSendsTheBlockOfTheOptions) {
    struct Case {
        int mode, address, area, buzzer, output, protocol;
        const char* start;
        int filter, length;  // -1: as the window leaves it
        std::array<std::uint8_t, 6> block;
    };
    // Traced from these rows: byte 0 is the mode index; byte 2 follows the area (10 gives 1, 11
    // gives 2, 13 gives 4); byte 3 is the hex start address; byte 4 is the length index plus one
    // (7 gives 8); byte 5 is the filter index. Output 20 adds 0x10 to byte 1 (0x0F becomes 0x1F)
    // and, with its list of 1 to 4 left at "4", gives byte 4 = 4. Rows without a filter keep the 3
    // left by the row before.
    const Case cases[] = {
        // Active, ISO 18000-6B, serial output, buzzer off, byte address.
        {1, 17, 10, 15, 8, 6, "02", -1, -1, {0x01, 0x0F, 0x01, 0x02, 0x01, 0x00}},
        // The same with the XYLOR output, which offers 1 to 4 bytes.
        {1, 17, 10, 15, 20, 6, "02", -1, -1, {0x01, 0x1F, 0x01, 0x02, 0x04, 0x00}},
        {3, 16, 11, 14, 7, 5, "0A", 3, -1, {0x03, 0x00, 0x02, 0x0A, 0x01, 0x03}},
        // Multi-tag inventory has no filter time; the list keeps its entry.
        {2, 16, 13, 14, 8, 5, "1f", -1, 7, {0x02, 0x02, 0x04, 0x1F, 0x08, 0x03}},
        {0, 16, 10, 14, 7, 5, "02", -1, -1, {0x00, 0x00, 0x01, 0x02, 0x01, 0x03}},
    };
    Reader& r = connectReader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Active mode first, so that every option can be clicked.
        pick(control<QComboBox>(w, "ComboBox4"), 1);
        // Options 5 and 7 are clicked first to undo the previous row, whose byte address or XYLOR
        // output would otherwise leave some of the options that follow disabled.
        for (int option : {5, 7, c.address, c.area, c.buzzer, c.output, c.protocol}) {
            ASSERT_TRUE(rb(option)->isEnabled()) << option;
            click(rb(option));
        }
        retype(control<QLineEdit>(w, "Edit1"), QString::fromLatin1(c.start));
        // The filter is picked before the length because a new filter time resets the length to
        // its first entry.
        if (c.filter >= 0) pick(control<QComboBox>(w, "ComboBox6"), c.filter);
        // The mode is changed only after all options are set, since doing it earlier could disable
        // the options still to be clicked.
        if (c.mode != 1) pick(control<QComboBox>(w, "ComboBox4"), c.mode);
        if (c.length >= 0) pick(control<QComboBox>(w, "ComboBox5"), c.length);
        click(control<QPushButton>(w, "Button7"));
        ASSERT_FALSE(r.params(kSetWorkMode).empty());
        EXPECT_EQ(r.params(kSetWorkMode).back(), Bytes(c.block.begin(), c.block.end()));
        EXPECT_EQ(r.sim().state().workMode, c.block);
        EXPECT_EQ(w->panelText(0).mid(8), success("模式设置"));
        const bool autonomous = c.mode != 0;
        EXPECT_EQ(control<QPushButton>(w, "Button9")->isEnabled(), autonomous);
        EXPECT_EQ(control<QToolButton>(w, "SpeedButton2")->isEnabled(), autonomous);
        // With protocol option 6 or output option 20, options 13 and 19 must be greyed out in any
        // mode but 0.
        if (autonomous && (c.protocol == 6 || c.output == 20)) {
            EXPECT_FALSE(rb(13)->isEnabled());
            EXPECT_FALSE(rb(19)->isEnabled());
        }
    }
}

// An empty start address makes Button7 show one message box and stop; no request reaches the
// reader, the panel keeps its text, and SpeedButton2 stays disabled.
TEST_F(ConsoleWorkMode, EmptyStartAddressIsRefusedBeforeAnyCall) {
    Reader& r = connectReader();
    pick(control<QComboBox>(w, "ComboBox4"), 1);
    retype(control<QLineEdit>(w, "Edit1"), QString());
    const QString before = w->panelText(0);
    click(control<QPushButton>(w, "Button7"));
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("起始地址不能为空！")});
    EXPECT_EQ(boxes().boxes.at(0).title, QStringLiteral("信息提示"));
    EXPECT_TRUE(r.requests(kSetWorkMode).empty());
    EXPECT_EQ(w->panelText(0), before);
    EXPECT_FALSE(control<QToolButton>(w, "SpeedButton2")->isEnabled());
}

// Loads chosen values into the simulated reader, presses Button8, and checks that each reported
// value selects the matching option, list entry, caption and enabling.
TEST_F(ConsoleWorkMode, ReadBackSelectsTheReportedOptions) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> wiegand;
        std::array<std::uint8_t, 6> block;
        std::uint8_t accuracy, offset;
        std::vector<int> checked, enabled, disabled;
        const char* label40;
        const char* label41;
        int lengths;  // entries of the length list
    };
    // Per row: the Wiegand bytes and work block the model reports, the accuracy and offset, the
    // options that must end checked, enabled and disabled, both captions, and the count of the
    // length list.
    const Case cases[] = {
        // Made while the serial output was chosen: 0x12 means XYLOR, so the
        // length list is refilled with 1 to 4 before the reported 3 is chosen.
        {"xylor",
         {3, 40, 20, 25},
         {1, 0x12, 1, 0x04, 3, 0},
         2,
         7,
         {2, 3, 5, 20, 14, 16, 10},
         {5, 6, 7, 8, 9, 12, 18},
         {13, 19},
         "起始字节地址(Hex):",
         "读取字节数:",
         4},
        {"iso6b wiegand",
         {0, 5, 1, 1},
         {2, 0x0D, 5, 0x20, 2, 9},
         0,
         100,
         {1, 4, 6, 7, 15, 17, 18},
         {5, 6, 7, 8, 14, 15},
         {9, 13, 16, 17, 19},
         "起始字节地址(Hex):",
         "读取字节数:",
         4},
        {"answer mode",
         {1, 0, 1, 255},
         {0, 0x00, 2, 0x02, 1, 0},
         8,
         5,
         {2, 4, 5, 7, 14, 16, 11},
         {},
         {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         "起始字地址(Hex):",
         "读取字节数:",
         4},
    };
    Reader& r = connectReader();
    pick(control<QComboBox>(w, "ComboBox4"), 1);
    // Option 8 is chosen once before the loop, so the first row is decoded with that output
    // selected, as its comment describes.
    click(rb(8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is changed inside the model, so only the read-back can bring it to the page.
        r.sim().withModel([&c](sim::ReaderModel& m) {
            m.state().wiegand = c.wiegand;
            m.state().workMode = c.block;
            m.state().accuracy = c.accuracy;
            m.state().offsetTime = c.offset;
        });
        click(control<QPushButton>(w, "Button8"));
        EXPECT_EQ(w->panelText(0).mid(8), success("获取工作模式参数"));
        for (int n : c.checked) EXPECT_TRUE(rb(n)->isChecked()) << n;
        for (int n : c.enabled) EXPECT_TRUE(rb(n)->isEnabled()) << n;
        for (int n : c.disabled) EXPECT_FALSE(rb(n)->isEnabled()) << n;
        // The interval is shown as the reported value, while width and pulse interval are shown as
        // value minus one: a reported 20 selects index 19.
        EXPECT_EQ(control<QComboBox>(w, "ComboBox1")->currentIndex(), c.wiegand[1]);
        EXPECT_EQ(control<QComboBox>(w, "ComboBox2")->currentIndex(), c.wiegand[2] - 1);
        EXPECT_EQ(control<QComboBox>(w, "ComboBox3")->currentIndex(), c.wiegand[3] - 1);
        EXPECT_EQ(control<QComboBox>(w, "ComboBox4")->currentIndex(), c.block[0]);
        EXPECT_EQ(control<QLineEdit>(w, "Edit1")->text(), hex2(c.block[3]));
        EXPECT_EQ(control<QComboBox>(w, "ComboBox5")->count(), c.lengths);
        // The length is also value minus one: the XYLOR row reports 3 and selects index 2 of its
        // four entries.
        EXPECT_EQ(control<QComboBox>(w, "ComboBox5")->currentIndex(), c.block[4] - 1);
        EXPECT_EQ(control<QComboBox>(w, "ComboBox6")->currentIndex(), c.block[5]);
        EXPECT_EQ(control<QComboBox>(w, "ComboBox7")->currentIndex(), c.accuracy);
        EXPECT_EQ(control<QComboBox>(w, "ComboBox_offertime")->currentIndex(), c.offset);
        EXPECT_EQ(control<QLabel>(w, "Label40")->text(), QString::fromUtf8(c.label40));
        EXPECT_EQ(control<QLabel>(w, "Label41")->text(), QString::fromUtf8(c.label41));
        const bool autonomous = c.block[0] != 0;
        EXPECT_EQ(control<QPushButton>(w, "Button9")->isEnabled(), autonomous);
        EXPECT_EQ(control<QToolButton>(w, "SpeedButton2")->isEnabled(), autonomous);
        // Edit1, Button9 and SpeedButton2 all follow the mode: usable for any mode but 0.
        EXPECT_EQ(control<QLineEdit>(w, "Edit1")->isEnabled(), autonomous);
    }
}

// Sets every part of the group, changes the controls again without sending, then checks that one
// read-back restores the radio choices and every list.
TEST_F(ConsoleWorkMode, ReadBackReproducesWhatWasSet) {
    Reader& r = connectReader();
    pick(control<QComboBox>(w, "ComboBox4"), 1);
    for (int option : {17, 12, 15, 8}) click(rb(option));
    retype(control<QLineEdit>(w, "Edit1"), QStringLiteral("3C"));
    pick(control<QComboBox>(w, "ComboBox6"), 4);
    pick(control<QComboBox>(w, "ComboBox4"), 2);
    pick(control<QComboBox>(w, "ComboBox5"), 11);
    click(rb(2));
    control<QComboBox>(w, "ComboBox1")->setCurrentIndex(100);
    click(control<QPushButton>(w, "Button6"));
    pick(control<QComboBox>(w, "ComboBox7"), 6);
    click(control<QPushButton>(w, "Button10"));
    pick(control<QComboBox>(w, "ComboBox_offertime"), 42);
    click(control<QPushButton>(w, "Button_offertime"));
    click(control<QPushButton>(w, "Button7"));
    ASSERT_EQ(w->link().LastReturnCode, 0);
    // Mode 2, area option 12 giving 3, start 0x3C, length index 11 giving 0x0C, filter 4; this
    // checks the set went through before anything is compared.
    ASSERT_EQ(r.sim().state().workMode, (std::array<std::uint8_t, 6>{0x02, 0x0E, 0x03, 0x3C, 0x0C, 0x04}));
    // Captured only after all four set commands, so the snapshot holds what the reader now stores.
    const Snapshot set = snapshot();

    // Other choices, not sent; the read-back puts the reader's back.
    pick(control<QComboBox>(w, "ComboBox4"), 1);
    for (int option : {7, 16, 9, 14, 1}) click(rb(option));
    retype(control<QLineEdit>(w, "Edit1"), QStringLiteral("00"));
    for (QComboBox* c : {control<QComboBox>(w, "ComboBox1"), control<QComboBox>(w, "ComboBox7"), control<QComboBox>(w, "ComboBox_offertime")}) c->setCurrentIndex(0);
    // Guards the test itself: if the new choices matched the old ones the read-back would prove
    // nothing.
    ASSERT_FALSE(snapshot() == set);
    click(control<QPushButton>(w, "Button8"));
    const Snapshot back = snapshot();
    EXPECT_EQ(back.checked, set.checked);
    EXPECT_EQ(back.lists, set.lists);
    EXPECT_EQ(control<QLineEdit>(w, "Edit1")->text(), QStringLiteral("3C"));
    EXPECT_EQ(control<QLabel>(w, "Label40")->text(), QStringLiteral("起始字节地址(Hex):"));
    // The word-count caption stays because output option 8 keeps the word list while address
    // option 17 makes the start a byte address.
    EXPECT_EQ(control<QLabel>(w, "Label41")->text(), QStringLiteral("读取字数:"));
}

// With the reader silenced the read returns 0x30, the panel shows the communication error, no
// control changes and no box appears.
TEST_F(ConsoleWorkMode, FailedReadBackChangesNoControl) {
    Reader& r = connectReader();
    pick(control<QComboBox>(w, "ComboBox4"), 3);
    click(rb(8));
    const Snapshot before = snapshot();
    r.sim().setFaults(silence());
    click(control<QPushButton>(w, "Button8"));
    EXPECT_EQ(w->link().LastReturnCode, 0x30);
    EXPECT_EQ(w->panelText(0).mid(8), QStringLiteral(" “获取工作模式参数” 指令返回=0x30(通讯错误)"));
    EXPECT_TRUE(snapshot() == before);
    EXPECT_TRUE(boxes().boxes.empty());
}

// Checks that accuracy, offset and trigger time are each sent as their list index in a single byte
// and stored by the simulator, then reads the trigger time back.
TEST_F(ConsoleWorkMode, AccuracyOffsetAndTriggerTime) {
    struct Case {
        QPushButton* button;
        QComboBox* list;
        int index;
        std::uint8_t cmd;
        const char* log;
    };
    Reader& r = connectReader();
    // The cases take the controls from w, so they are built only after connectReader has the page
    // in its connected state.
    const Case cases[] = {
        {control<QPushButton>(w, "Button10"), control<QComboBox>(w, "ComboBox7"), 3, kSetAccuracy, "设置EAS测试精度"},
        {control<QPushButton>(w, "Button_offertime"), control<QComboBox>(w, "ComboBox_offertime"), 100, kSetOffset, "设置"},
        {control<QPushButton>(w, "Button_TiggerTime"), control<QComboBox>(w, "ComboBox_tigTime"), 254, kTriggerTime, "设置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        ASSERT_TRUE(c.button->isEnabled());
        pick(c.list, c.index);
        click(c.button);
        ASSERT_FALSE(r.params(c.cmd).empty());
        EXPECT_EQ(r.params(c.cmd).back(), Bytes{static_cast<std::uint8_t>(c.index)});
        EXPECT_EQ(w->panelText(0).mid(8), success(c.log));
    }
    const sim::ReaderState s = r.sim().state();
    EXPECT_EQ(s.accuracy, 3);
    EXPECT_EQ(s.offsetTime, 100);
    EXPECT_EQ(s.triggerTime, 254);

    // The read asks with 255 and shows what comes back.
    r.sim().withModel([](sim::ReaderModel& m) { m.state().triggerTime = 42; });
    click(control<QPushButton>(w, "Button_GetTiggerTime"));
    // The read sends 255 as its parameter and sets the list from the reply, so a model value of 42
    // selects index 42.
    EXPECT_EQ(r.params(kTriggerTime).back(), Bytes{0xFF});
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_tigTime")->currentIndex(), 42);
    EXPECT_EQ(w->panelText(0).mid(8), success("读取"));
    EXPECT_EQ(r.sim().state().triggerTime, 42);
    // Without a reply the 255 stays, which has no entry.
    r.sim().setFaults(silence());
    click(control<QPushButton>(w, "Button_GetTiggerTime"));
    // With no reply the list is set to 255, which it has no entry for, so Qt leaves no current
    // index.
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_tigTime")->currentIndex(), -1);
    EXPECT_EQ(w->panelText(0).mid(8), QStringLiteral(" “读取” 指令返回=0x30(通讯错误)"));
}

// Works through the option handlers without a reader and checks the captions, the list contents
// and which options each choice enables or disables.
TEST_F(ConsoleWorkMode, OptionHandlersSetLabelsListsAndEnabling) {
    auto expectEnabled = [this](std::initializer_list<int> options, bool on) {
        for (int n : options) EXPECT_EQ(rb(n)->isEnabled(), on) << n;
    };
    const QString word = QStringLiteral("起始字地址(Hex):");
    const QString wordNoColon = QStringLiteral("起始字地址(Hex)");
    const QString byte = QStringLiteral("起始字节地址(Hex):");
    const QString words = QStringLiteral("读取字数:");
    const QString bytes = QStringLiteral("读取字节数:");
    EXPECT_EQ(control<QLabel>(w, "Label40")->text(), word);
    EXPECT_EQ(control<QLabel>(w, "Label41")->text(), words);

    pick(control<QComboBox>(w, "ComboBox4"), 1);
    // Mode 1 opens every option from 5 to 20, the address edit and the filter list.
    expectEnabled({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, true);
    EXPECT_TRUE(control<QLineEdit>(w, "Edit1")->isEnabled());
    EXPECT_FALSE(control<QComboBox>(w, "ComboBox5")->isEnabled());  // Wiegand output: no length
    EXPECT_TRUE(control<QComboBox>(w, "ComboBox6")->isEnabled());

    // Option 6 switches to a byte address and disables options 9 to 13 and 16 to 19; option 5
    // switches back, restoring the word caption, but without its colon.
    click(rb(6));
    expectEnabled({9, 10, 11, 12, 13, 16, 17, 18, 19}, false);
    EXPECT_EQ(control<QLabel>(w, "Label40")->text(), byte);
    click(rb(5));
    EXPECT_EQ(control<QLabel>(w, "Label40")->text(), wordNoColon);
    expectEnabled({9, 10, 11, 12, 13, 16, 17, 18, 19}, true);

    click(rb(17));
    EXPECT_EQ(control<QLabel>(w, "Label40")->text(), byte);
    click(rb(16));
    EXPECT_EQ(control<QLabel>(w, "Label40")->text(), word);

    struct Area {
        int option;
        bool filter;
    };
    // Options 11, 18 and 9 keep the filter list usable; options 13 and 19 disable it.
    for (const Area a : {Area{13, false}, Area{11, true}, Area{19, false}, Area{18, true}, Area{9, true}}) {
        click(rb(a.option));
        EXPECT_EQ(control<QComboBox>(w, "ComboBox6")->isEnabled(), a.filter) << a.option;
    }

    // Output option 8 fills the length list with 32 entries, starting at its first, and disables
    // 16 and 17 while leaving 13 and 19 enabled.
    click(rb(8));
    EXPECT_TRUE(control<QComboBox>(w, "ComboBox5")->isEnabled());
    EXPECT_EQ(control<QComboBox>(w, "ComboBox5")->count(), 32);
    EXPECT_EQ(control<QComboBox>(w, "ComboBox5")->currentIndex(), 0);
    EXPECT_EQ(control<QLabel>(w, "Label40")->text(), word);
    EXPECT_EQ(control<QLabel>(w, "Label41")->text(), words);
    expectEnabled({16, 17}, false);
    expectEnabled({13, 19}, true);
    // A new filter time resets the length to 1.
    pick(control<QComboBox>(w, "ComboBox5"), 5);
    pick(control<QComboBox>(w, "ComboBox6"), 2);
    EXPECT_EQ(control<QComboBox>(w, "ComboBox5")->currentIndex(), 0);

    // Output option 20 refills the length list with 1 to 4, selects "4", switches both captions to
    // bytes and disables 13 and 19.
    click(rb(20));
    EXPECT_EQ(control<QComboBox>(w, "ComboBox5")->count(), 4);
    EXPECT_EQ(control<QComboBox>(w, "ComboBox5")->currentText(), QStringLiteral("4"));
    EXPECT_TRUE(control<QComboBox>(w, "ComboBox5")->isEnabled());
    EXPECT_EQ(control<QLabel>(w, "Label40")->text(), byte);
    EXPECT_EQ(control<QLabel>(w, "Label41")->text(), bytes);
    expectEnabled({13, 19}, false);

    click(rb(7));
    EXPECT_FALSE(control<QComboBox>(w, "ComboBox5")->isEnabled());
    EXPECT_EQ(control<QLabel>(w, "Label40")->text(), word);
    EXPECT_EQ(control<QLabel>(w, "Label41")->text(), words);
    expectEnabled({13, 16, 17, 19}, true);

    // Mode 0 turns the whole group off again, the edit and both lists included.
    pick(control<QComboBox>(w, "ComboBox4"), 0);
    expectEnabled({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, false);
    EXPECT_FALSE(control<QLineEdit>(w, "Edit1")->isEnabled());
    EXPECT_FALSE(control<QComboBox>(w, "ComboBox5")->isEnabled());
    EXPECT_FALSE(control<QComboBox>(w, "ComboBox6")->isEnabled());
}

// Active mode from the page: the reader's own reports fill the memo.
TEST_F(ConsoleWorkMode, ActiveModeFillsTheMemoWithHexLines) {
    // One tag with a fixed EPC and a 50 ms report period give the reader something to send on its
    // own once in active mode.
    Reader& r = connectReader();
    const sim::Bytes epc{0xE2, 0x00, 0x34, 0x12, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    r.sim().addTag(sim::G2Tag::make(epc));
    r.sim().withModel([](sim::ReaderModel& m) { m.radio().settings().reportPeriodMs = 50; });
    pick(control<QComboBox>(w, "ComboBox4"), 1);
    click(rb(8));
    click(rb(13));
    click(control<QPushButton>(w, "Button7"));
    ASSERT_EQ(w->link().LastReturnCode, 0);
    ASSERT_TRUE(control<QToolButton>(w, "SpeedButton2")->isEnabled());
    // Placed so the test can see that starting the poll clears the memo.
    control<QPlainTextEdit>(w, "Memo1")->setPlainText(QStringLiteral("old"));

    // Starting the poll relabels the button, starts Timer1 at 20 ms and empties the memo.
    click(control<QToolButton>(w, "SpeedButton2"));
    EXPECT_EQ(control<QToolButton>(w, "SpeedButton2")->text(), QStringLiteral("停止"));
    EXPECT_TRUE(control<QTimer>(w, "Timer1")->isActive());
    EXPECT_EQ(control<QTimer>(w, "Timer1")->interval(), 20);
    EXPECT_TRUE(memoLines(control<QPlainTextEdit>(w, "Memo1")).isEmpty());
    // On TCP the first read also hands over the mode set's reply, which the
    // library keeps until the next send; "清除" puts it away.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !memoLines(control<QPlainTextEdit>(w, "Memo1")).isEmpty(); }, 20000));
    // Button9 clears the memo, removing the line that may hold that earlier reply.
    click(control<QPushButton>(w, "Button9"));
    // Only a guard against a reader that never reports.
    EXPECT_TRUE(QTest::qWaitFor([this] { return memoLines(control<QPlainTextEdit>(w, "Memo1")).size() >= 3; }, 20000));

    // Each line holds whole report frames, two hex digits and a blank a byte.
    QString frame;
    // The expected text of one report frame for this reader's address and EPC, written with the
    // same two-digit-and-blank layout as the memo.
    for (std::uint8_t b : sim::makeReply(r.sim().state().address, sim::command::kActiveReport, 0, epc))
        frame += hex2(b) + u' ';
    for (const QString& line : memoLines(control<QPlainTextEdit>(w, "Memo1"))) {
        EXPECT_FALSE(line.isEmpty());
        // A line must be a whole number of frames; the next check makes sure each of them is that
        // same frame.
        EXPECT_EQ(line.size() % frame.size(), 0) << line.toStdString();
        EXPECT_EQ(frame.repeated(line.size() / frame.size()), line);
    }

    // Stopping restores the button text and halts Timer1; Button9 then leaves the memo empty, and
    // no message box was raised along the way.
    click(control<QToolButton>(w, "SpeedButton2"));
    EXPECT_EQ(control<QToolButton>(w, "SpeedButton2")->text(), QStringLiteral("获取"));
    EXPECT_FALSE(control<QTimer>(w, "Timer1")->isActive());
    click(control<QPushButton>(w, "Button9"));
    EXPECT_TRUE(memoLines(control<QPlainTextEdit>(w, "Memo1")).isEmpty());
    EXPECT_TRUE(boxes().boxes.empty());
}

// Closes COM60 in the library whatever the test's outcome.
struct ComLink {
    // Closing in the destructor runs on ASSERT returns too; declared after own, it is destroyed
    // first, so the port is closed while the simulator still exists.
    ~ComLink() { CloseSpecComPort(kCom); }
};

// Runs the same check over a pty and over TCP: a poll that finds nothing adds no line, and two
// unsolicited bytes appear as "01 AB " repeated on one line.
TEST_F(ConsoleWorkMode, MemoLineOfTwoBytesOnEitherLink) {
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pty");
        std::unique_ptr<Reader> own;
        ComLink com;
        Reader* r = nullptr;
        if (tcp) {
            r = &connectReader();
        } else {
            // The pty case opens COM60 directly in the library, so the page's link fields are
            // filled in by hand from the address and handle it returns.
            own = std::make_unique<Reader>();
            r = own.get();
            mapCom(kCom, r->ptyPath());
            unsigned char address = 0xFF;
            int handle = 0;
            ASSERT_EQ(OpenComPort(kCom, &address, 5, &handle), 0);
            w->link().ComAdr = address;
            w->link().CurrentPortHandle = handle;
            w->link().LinkOpen = true;
            idle(w);
        }
        // Active mode with no tag in the field: the reader itself sends nothing.
        pick(control<QComboBox>(w, "ComboBox4"), 1);
        click(control<QPushButton>(w, "Button7"));
        ASSERT_EQ(w->link().LastReturnCode, 0);
        click(control<QToolButton>(w, "SpeedButton2"));
        ASSERT_TRUE(control<QTimer>(w, "Timer1")->isActive());
        // A read that finds nothing adds no line and tells nothing. (On TCP
        // the first read hands over the mode set's reply, still buffered.)
        EXPECT_TRUE(QTest::qWaitFor([this] { return w->link().LastReturnCode == 0xEE; }, 10000));
        // On TCP at most one line, the buffered reply, may be present; on the pty none may.
        EXPECT_LE(memoLines(control<QPlainTextEdit>(w, "Memo1")).size(), tcp ? 1 : 0);
        click(control<QPushButton>(w, "Button9"));
        // A short wait lets any poll already running finish before the memo is checked for
        // emptiness.
        QTest::qWait(100);
        EXPECT_TRUE(memoLines(control<QPlainTextEdit>(w, "Memo1")).isEmpty());

        // Each poll of a serial link discards what arrives while it reads, as
        // a reader in active mode sends again; so does this one, until seen.
        const std::uint8_t bytes[] = {0x01, 0xAB};
        QElapsedTimer sent;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (!memoLines(control<QPlainTextEdit>(w, "Memo1")).isEmpty()) return true;
                // The bytes are sent again every 300 ms until a line shows, since a poll may
                // discard what arrives during its read.
                if (!sent.isValid() || sent.elapsed() > 300) {
                    r->sim().sendUnsolicited(bytes);
                    sent.start();
                }
                return false;
            },
            20000));
        const QStringList got = memoLines(control<QPlainTextEdit>(w, "Memo1"));
        ASSERT_FALSE(got.isEmpty());
        const QString line = QStringLiteral("01 AB ");
        // The line may hold the two bytes more than once, but only whole copies of them.
        EXPECT_EQ(got[0], line.repeated(got[0].size() / line.size()));
        EXPECT_FALSE(got[0].isEmpty());
        EXPECT_TRUE(boxes().boxes.empty());
        // The poll is stopped before the next pass, which connects a different link.
        click(control<QToolButton>(w, "SpeedButton2"));
        EXPECT_FALSE(control<QTimer>(w, "Timer1")->isActive());
    }
}

}  // namespace
}  // namespace rq71::console
