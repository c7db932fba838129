// The console's main window offscreen, with the simulated reader on loopback
// TCP: frame and start-up, idle enabling, page switch, command log, reader
// parameter page and the network link.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "RQ71_C.h"
#include "platform/cursor_guard.h"
#include "reader/analysis_page.h"
#include "testing/console_harness.h"

namespace rq71::console {
namespace {

using namespace testing;
using platform::BoxIcon;

// Checks the main window offscreen. Covers the frame and its dialogs at start-up, the initial
// contents of every list, option states and the link record, the hex key filter, the idle enabling
// rule, page switches, the command log line and its error box, and the parameter page.
// ConsoleFrame, ConsoleCommandLog and ConsoleParameters need only the window the harness builds.
// ConsoleNetwork also starts a simulated reader on loopback TCP and opens it through the network
// controls. items flattens a combo box for whole-list comparison, and expectTimedLine checks a log
// line's "hh:mm:ss" stamp against a time taken before the action, then compares the rest of the
// line.
QStringList items(const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// "hh:mm:ss" then the rest, with a time taken during the test.
void expectTimedLine(const QString& line, const QString& rest, const QTime& before) {
    // Static, so the pattern is built once for all calls.
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d"));
    ASSERT_TRUE(time.match(line).hasMatch()) << line.toStdString();
    const QTime at = QTime::fromString(line.left(8), QStringLiteral("hh:mm:ss"));
    // Subtracting before.msec() truncates the start time to its whole second, and the extra 1000
    // ms allows a second of slack. For a start of 10:00:05.700, any stamp from 10:00:04 onward
    // passes.
    EXPECT_GE(at.msecsSinceStartOfDay() + 1000, before.msecsSinceStartOfDay() - before.msec()) << line.toStdString();
    // The text after the eight-character stamp starts with a space.
    EXPECT_EQ(line.mid(8), rest);
}

class ConsoleFrame : public ConsoleTest {};

TEST_F(ConsoleFrame, WindowPagesStatusBarAndCreationOrder) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("RQ71-C Demo Software v2.6"));
    EXPECT_EQ(w->size(), QSize(794, 671));
    // Equal minimum and maximum sizes fix the window at 794 × 671.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);

    const QStringList pages{"TabSheet_CMD", "TabSheet_EPCC1G2", "TabSheet_6B", "TabSheet1", "TabSheet2"};
    const QStringList captions{"读写器参数设置", "EPCC1-G2 Test", "18000-6B Test", "标签频点分析", "TCPIP配置"};
    auto* pc = find<QTabWidget>("PageControl1");
    ASSERT_EQ(pc->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pc->widget(i)->objectName(), pages[i]);
        EXPECT_EQ(pc->tabText(i), captions[i]);
    }
    EXPECT_EQ(pc->currentWidget()->objectName(), QStringLiteral("TabSheet_CMD"));

    // The status bar has three panels, and the command log appears in panel 0 while the link state
    // appears in panel 1.
    const int widths[3] = {600, 56, 200};
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "StatusBar1_Panel" + QByteArray::number(i);
        auto* panel = find<QWidget>(name.constData());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->width(), widths[i]);
        EXPECT_EQ(panel->parentWidget(), find<QWidget>("StatusBar1"));
    }
    EXPECT_EQ(w->panelText(0), QString());
    EXPECT_EQ(w->panelText(1), QStringLiteral("通讯关闭"));
    EXPECT_EQ(w->panelText(2), QString());

    // The top-level windows are created in a fixed order with the main window first. All of them
    // start hidden.
    EXPECT_EQ(windows->creationOrder, (QStringList{"frmRQ71_Cdemomain", "frmProgress", "locateForm", "ChangeIPdlg",
                                                   "fSetdlg", "fNhSetDlg", "fPhSetDlg"}));
    EXPECT_EQ(windows->locate->windowTitle(), QStringLiteral("搜索指定设备"));
    EXPECT_EQ(windows->changeIp->windowTitle(), QStringLiteral("修改IP地址"));
    EXPECT_EQ(windows->properties->windowTitle(), QStringLiteral("属性设置"));
    EXPECT_EQ(windows->networkOptions->windowTitle(), QStringLiteral("网络高级选项设置"));
    EXPECT_EQ(windows->serialOptions->windowTitle(), QStringLiteral("串口高级选项设置"));
    for (QWidget* other : std::initializer_list<QWidget*>{windows->progress.get(), windows->locate.get(),
                                                          windows->changeIp.get(), windows->properties.get(),
                                                          windows->networkOptions.get(), windows->serialOptions.get()})
        EXPECT_FALSE(other->isVisible()) << other->objectName().toStdString();
    auto* bar = control<QProgressBar>(windows->progress.get(), "ProgressBar1");
    ASSERT_NE(bar, nullptr);
    // The progress dialog's bar runs to 120, the value a finished parameter write leaves it at.
    EXPECT_EQ(bar->maximum(), 120);
    EXPECT_EQ(windows->progress->size(), QSize(303, 43));
    EXPECT_TRUE(windows->progress->windowFlags() & Qt::FramelessWindowHint);
}

// Expected start-up state of one combo box: its entry count, first and last texts, and the
// selected index with its text.
struct ListAtStart {
    const char* name;
    int count;
    const char* first;
    const char* last;
    int selected;
    const char* selectedText;
};

TEST_F(ConsoleFrame, EveryListFilledAndSelectedAtStart) {
    const ListAtStart lists[] = {
        {"ComboBox_COM", 13, " AUTO", " COM12", 0, " AUTO"},
        {"ComboBox_baud2", 5, "9600bps", "115200bps", 3, "57600bps"},
        {"ComboBox_dminfre", 63, "902.6 MHz", "927.4 MHz", 0, "902.6 MHz"},
        {"ComboBox_dmaxfre", 63, "902.6 MHz", "927.4 MHz", 62, "927.4 MHz"},
        {"ComboBox_scantime", 253, "3*100ms", "255*100ms", 7, "10*100ms"},
        {"ComboBox_PowerDbm", 31, "0", "30", 30, "30"},
        {"ComboBox_baud", 5, "9600bps", "115200bps", 3, "57600bps"},
        {"ComboBox9", 2, "释放", "吸合", 0, "释放"},
        {"ComboBox10", 2, "释放", "吸合", 0, "释放"},
        {"ComboBox_IntervalTime", 27, "40ms", "300ms", 1, "50ms"},
        {"ComboBox_IntervalTime_6B", 27, "40ms", "300ms", 1, "50ms"},
        {"ComboBox_BlockNum", 7, "0和1", "12和13", 0, "0和1"},
        {"ComboBox1", 256, "0*10ms", "255*10ms", 30, "30*10ms"},
        {"ComboBox2", 255, "1*10us", "255*10us", 9, "10*10us"},
        {"ComboBox3", 255, "1*100us", "255*100us", 14, "15*100us"},
        {"ComboBox4", 4, "应答模式", "触发模式（高电平）", 0, "应答模式"},
        {"ComboBox5", 32, "1", "32", 0, "1"},
        {"ComboBox6", 256, "0*1s", "255*1s", 0, "0*1s"},
        {"ComboBox7", 9, "0", "8", 8, "8"},
        {"ComboBox_tigTime", 255, "0*1s", "254*1s", 0, "0*1s"},
        {"ComboBox_offertime", 101, "0*1ms", "100*1ms", 5, "5*1ms"},
        {"ComboBox8", 2, "随机跳频", "自适应跳频", 0, "随机跳频"},
    };
    // The counts are asserted before the last entry is read, so a short list stops that case
    // instead of reading a missing item.
    for (const ListAtStart& l : lists) {
        SCOPED_TRACE(l.name);
        auto* c = find<QComboBox>(l.name);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->count(), l.count);
        EXPECT_EQ(c->itemText(0), QString::fromUtf8(l.first));
        EXPECT_EQ(c->itemText(l.count - 1), QString::fromUtf8(l.last));
        EXPECT_EQ(c->currentIndex(), l.selected);
        EXPECT_EQ(c->currentText(), QString::fromUtf8(l.selectedText));
    }
    // Channel n is 902.6 + 0.4 n in its shortest form.
    auto* minList = find<QComboBox>("ComboBox_dminfre");
    // n = 31 gives 902.6 + 12.4 = 915, shown without a decimal. n = 32 gives 915.4.
    EXPECT_EQ(minList->itemText(1), QStringLiteral("903 MHz"));
    EXPECT_EQ(minList->itemText(31), QStringLiteral("915 MHz"));
    EXPECT_EQ(minList->itemText(32), QStringLiteral("915.4 MHz"));
    EXPECT_EQ(items(find<QComboBox>("ComboBox_AlreadyOpenCOM")), QStringList());
}

TEST_F(ConsoleFrame, OptionsStatesAndLinkStateAtStart) {
    for (const char* on : {"RadioButton_band1", "RadioButton1", "RadioButton4", "RadioButton5", "RadioButton7",
                           "RadioButton10", "RadioButton14", "RadioButton16", "RD_Port", "C_EPC", "P_EPC",
                           "DestroyCode", "NoProect", "NoProect2", "NoAlarm_G2", "Byone_6B", "Different_6B"})
        EXPECT_TRUE(find<QRadioButton>(on)->isChecked()) << on;
    for (const char* off : {"RD_Net", "RadioButton_band5", "RadioButton2", "Alarm_G2", "Bycondition_6B"})
        EXPECT_FALSE(find<QRadioButton>(off)->isChecked()) << off;

    for (const char* disabled : {"Button6", "Button7", "Button8", "Button9", "SpeedButton2", "ComboBox5", "ComboBox6",
                                 "Edit1", "opnet", "closenet", "Button10", "Button20", "Button21", "Button23"})
        EXPECT_FALSE(find<QWidget>(disabled)->isEnabled()) << disabled;
    // RadioButton5 to RadioButton20 all start disabled, even the ones checked above.
    for (int i = 5; i <= 20; ++i) {
        const QByteArray name = "RadioButton" + QByteArray::number(i);
        EXPECT_FALSE(find<QWidget>(name.constData())->isEnabled()) << name.constData();
    }
    for (const char* enabled : {"Button2", "Button4", "Button_relay", "ComboBox4"})
        EXPECT_TRUE(find<QWidget>(enabled)->isEnabled()) << enabled;
    EXPECT_FALSE(find<QLabel>("Label_Alarm")->isVisibleTo(w));
    for (const char* t : {"Timer_Test_", "Timer_G2_Alarm", "Timer_G2_Read", "Timer_Test_6B", "Timer_6B_ReadWrite",
                          "Timer1"})
        EXPECT_FALSE(find<QTimer>(t)->isActive()) << t;

    // No link: handles are -1, the address is 0, rate code 5 is the 57600 default, and no error
    // code is set.
    EXPECT_EQ(w->link().CurrentPortHandle, -1);
    EXPECT_FALSE(w->link().LinkOpen);
    EXPECT_EQ(w->link().OpenedHandle, -1);
    EXPECT_EQ(w->link().ComAdr, 0);
    EXPECT_EQ(w->link().BaudCode, 5);
    EXPECT_EQ(w->link().LastErrorCode, -1);
    EXPECT_EQ(find<QLineEdit>("Edit6")->text(), QStringLiteral("6000"));
    EXPECT_EQ(find<QLineEdit>("Edit8")->text(), QStringLiteral("FF"));
    EXPECT_EQ(find<QLineEdit>("Edit_CmdComAddr")->text(), QStringLiteral("FF"));
    EXPECT_EQ(find<QLineEdit>("Edit_NewComAdr")->text(), QStringLiteral("00"));
    EXPECT_TRUE(boxes().boxes.empty());
}

// Hex edits turn hex digits to uppercase and drop any other key. Edit8 and Edit6 take keys
// unfiltered.
TEST_F(ConsoleFrame, HexKeyFilterOnHexEditsOnly) {
    struct Case {
        const char* edit;
        const char* keys;
        const char* result;
    };
    const Case cases[] = {
        {"Edit_CmdComAddr", "g", ""},   {"Edit_CmdComAddr", "b", "B"},  {"Edit_CmdComAddr", "a9", "A9"},
        {"Edit_NewComAdr", "z-F", "F"}, {"Edit1", "e ", "E"},           {"Edit8", "g", "g"},
        {"Edit6", "x1", "x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " <- " + c.keys);
        auto* e = find<QLineEdit>(c.edit);
        // Edit1 starts disabled, and a disabled edit ignores keys, so every edit is enabled first.
        e->setEnabled(true);
        retype(e, QString());
        typeKeys(e, QString::fromLatin1(c.keys));
        EXPECT_EQ(e->text(), QString::fromLatin1(c.result));
    }
    // Backspace passes the filter.
    auto* e = find<QLineEdit>("Edit_CmdComAddr");
    retype(e, QStringLiteral("AB"));
    // Backspace has to pass the filter, or a wrong digit could not be erased.
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), QStringLiteral("A"));
}

TEST_F(ConsoleFrame, IdleRuleFollowsLinkOnTheFirstPageOnly) {
    const char* ruled[] = {"Button3", "Button5",  "Button1",  "Button10", "Button_TiggerTime", "Button_offertime",
                           "Button_GetTiggerTime", "Button6", "Button7", "Button8", "Button19", "Button21", "Button23"};
    // Button_relay is disabled first to show that the idle rule enables it even without a link.
    find<QWidget>("Button_relay")->setEnabled(false);
    idle(w);
    for (const char* b : ruled) EXPECT_FALSE(find<QWidget>(b)->isEnabled()) << b;
    EXPECT_TRUE(find<QWidget>("Button_relay")->isEnabled());

    // LinkOpen is set directly, so only the rule's reaction is tested, with no real link.
    w->link().LinkOpen = true;
    idle(w);
    for (const char* b : ruled) EXPECT_TRUE(find<QWidget>(b)->isEnabled()) << b;

    // Away from the first page the rule does not run.
    pickPage(w, control<QWidget>(w, "TabSheet_EPCC1G2"));
    w->link().LinkOpen = false;
    idle(w);
    // Button3 keeps the state from the last time the rule ran on the first page.
    EXPECT_TRUE(find<QWidget>("Button3")->isEnabled());
    pickPage(w, control<QWidget>(w, "TabSheet_CMD"));
    idle(w);
    EXPECT_FALSE(find<QWidget>("Button3")->isEnabled());
}

TEST_F(ConsoleFrame, PageSwitchStopsTheOtherPagesTimersAndAnalysis) {
    // Starting the first-page timers and checking their buttons on one page, then switching away,
    // shows that the switch stops each of them.
    pickPage(w, control<QWidget>(w, "TabSheet_EPCC1G2"));
    control<QToolButton>(w, "SpeedButton_Read_G2")->setChecked(true);
    control<QTimer>(w, "Timer_G2_Read")->start();
    control<QTimer>(w, "Timer_Test_")->start();
    control<QToolButton>(w, "SpeedButton_Query")->setChecked(true);
    pickPage(w, control<QWidget>(w, "TabSheet_6B"));
    EXPECT_FALSE(control<QTimer>(w, "Timer_G2_Read")->isActive());
    EXPECT_FALSE(control<QTimer>(w, "Timer_Test_")->isActive());
    EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Read_G2")->isChecked());
    EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Query")->isChecked());
    // Leaving the tag pages also asks the analysis page to stop.
    EXPECT_TRUE(page<AnalysisPage>(w)->StopAnalysis);

    control<QToolButton>(w, "SpeedButton_Read_6B")->setChecked(true);
    control<QTimer>(w, "Timer_6B_ReadWrite")->start();
    control<QTimer>(w, "Timer_Test_6B")->start();
    pickPage(w, control<QWidget>(w, "TabSheet_EPCC1G2"));
    EXPECT_FALSE(control<QTimer>(w, "Timer_6B_ReadWrite")->isActive());
    EXPECT_FALSE(control<QTimer>(w, "Timer_Test_6B")->isActive());
    EXPECT_FALSE(control<QToolButton>(w, "SpeedButton_Read_6B")->isChecked());

    // On the analysis page nothing ends it; leaving ends it and the analyse
    // button follows the link again.
    w->link().LinkOpen = true;
    pickPage(w, control<QWidget>(w, "TabSheet1"));
    // Entering the analysis page clears the stop flag.
    EXPECT_FALSE(page<AnalysisPage>(w)->StopAnalysis);
    control<QPushButton>(w, "Button19")->setEnabled(false);
    control<QPushButton>(w, "Button20")->setEnabled(true);
    pickPage(w, control<QWidget>(w, "TabSheet_6B"));
    EXPECT_TRUE(page<AnalysisPage>(w)->StopAnalysis);
    EXPECT_TRUE(control<QPushButton>(w, "Button19")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "Button20")->isEnabled());
}

TEST_F(ConsoleFrame, CloseSetsTheFlagsAndClosesTheDialogs) {
    windows->locate->show();
    windows->serialOptions->show();
    // close() returns true, so the close was accepted and then sets the flags checked below.
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(w->CloseRequested);
    EXPECT_TRUE(page<AnalysisPage>(w)->StopAnalysis);
    EXPECT_FALSE(windows->locate->isVisible());
    EXPECT_FALSE(windows->serialOptions->isVisible());
}

class ConsoleCommandLog : public ConsoleTest {};

TEST_F(ConsoleCommandLog, LinesBoxesAndErrorCodeReset) {
    struct Case {
        int rc;
        int ec;
        const char* rest;
        bool box;
    };
    // AddCmdLog shows only the low byte of the return code, so 0x1FB logs as 0xFB. A code with no
    // text shows empty brackets, as 0x06 does. The error code is shown, and a box raised, only for
    // 0xFC. Code 0 ignores it.
    const Case cases[] = {
        {0, -1, " “获取读写器信息” : 执行成功", false},
        {0, 5, " “获取读写器信息” : 执行成功", false},
        {0x30, -1, " “获取读写器信息” 指令返回=0x30(通讯错误)", false},
        {0x06, -1, " “获取读写器信息” 指令返回=0x06()", false},
        {0x15, -1, " “获取读写器信息” 指令返回=0x15(询查时间结束前返回)", false},
        {0x1FB, -1, " “获取读写器信息” 指令返回=0xFB(无电子标签可操作)", false},
        {0xFC, 0x0B,
         " “获取读写器信息” 指令返回=0xFC(电子标签返回错误代码)\r\nErrorCode=0x0B(电源不足 "
         "标签电源不足，无法执行存储写入操作)",
         true},
        {0xFC, 0x07, " “获取读写器信息” 指令返回=0xFC(电子标签返回错误代码)\r\nErrorCode=0x07()", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        boxes().clear();
        // Presetting 0x22 shows that each log call resets LastErrorCode to -1, whatever code it
        // was given.
        w->link().LastErrorCode = 0x22;
        const QTime before = QTime::currentTime();
        w->AddCmdLog(QStringLiteral("获取读写器信息"), c.rc, c.ec);
        expectTimedLine(w->panelText(0), QString::fromUtf8(c.rest), before);
        EXPECT_EQ(w->link().LastErrorCode, -1);
        if (c.box) {
            ASSERT_EQ(boxes().boxes.size(), 1u);
            EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("错误提示"));
            EXPECT_EQ(boxes().boxes[0].icon, BoxIcon::Information);
            // The box repeats the log line without its time stamp.
            EXPECT_EQ(boxes().boxes[0].text, QString::fromUtf8(c.rest));
        } else {
            EXPECT_TRUE(boxes().boxes.empty());
        }
    }
}

class ConsoleParameters : public ConsoleTest {};

TEST_F(ConsoleParameters, BandOptionsRebuildTheChannelLists) {
    struct Case {
        const char* option;
        int channels;
        const char* first;
        const char* last;
        bool keepsSingle;
    };
    // Each band option rebuilds both channel lists with its own step: 920.125 + 0.25 n, 902.75 +
    // 0.5 n, 917.1 + 0.2 n, 865.1 + 0.2 n or 902.6 + 0.4 n. Each selects the whole range. Only
    // band 5 leaves the single-frequency box checked.
    const Case cases[] = {
        {"RadioButton_band2", 20, "920.125 MHz", "924.875 MHz", false},
        {"RadioButton_band3", 50, "902.75 MHz", "927.25 MHz", false},
        {"RadioButton_band4", 32, "917.1 MHz", "923.3 MHz", false},
        {"RadioButton_band5", 15, "865.1 MHz", "867.9 MHz", true},
        {"RadioButton_band1", 63, "902.6 MHz", "927.4 MHz", false},
    };
    auto* minList = find<QComboBox>("ComboBox_dminfre");
    auto* maxList = find<QComboBox>("ComboBox_dmaxfre");
    auto* single = find<QCheckBox>("CheckBox_SameFre");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // The box is checked before each band change, so every case can show whether the change
        // clears it.
        click(single);
        ASSERT_TRUE(single->isChecked());
        click(find<QRadioButton>(c.option));
        ASSERT_EQ(minList->count(), c.channels);
        EXPECT_EQ(items(minList), items(maxList));
        EXPECT_EQ(minList->itemText(0), QString::fromUtf8(c.first));
        EXPECT_EQ(minList->itemText(c.channels - 1), QString::fromUtf8(c.last));
        EXPECT_EQ(minList->currentIndex(), 0);
        EXPECT_EQ(maxList->currentIndex(), c.channels - 1);
        EXPECT_EQ(single->isChecked(), c.keepsSingle);
        // Unchecked again so that the next case's click checks it.
        if (single->isChecked()) click(single);
    }
}

TEST_F(ConsoleParameters, ChannelChoiceKeepsTheRangeInOrder) {
    auto* minList = find<QComboBox>("ComboBox_dminfre");
    auto* maxList = find<QComboBox>("ComboBox_dmaxfre");
    pick(maxList, 5);
    EXPECT_TRUE(boxes().boxes.empty());
    // A minimum above the maximum is pulled back down to the maximum, 10 to 5, and one box
    // explains why.
    pick(minList, 10);
    EXPECT_EQ(minList->currentIndex(), 5);
    EXPECT_EQ(maxList->currentIndex(), 5);
    ASSERT_EQ(boxes().boxes.size(), 1u);
    EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("错误提示"));
    EXPECT_EQ(boxes().boxes[0].text, QStringLiteral("最低频率应小于或等于最高频率"));

    boxes().clear();
    pick(minList, 3);
    // A maximum below the minimum is pulled up to the minimum, 1 to 3.
    pick(maxList, 1);
    EXPECT_EQ(maxList->currentIndex(), 3);
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("最低频率应小于或等于最高频率")});

    // Single frequency: checking it pulls the maximum to the minimum, and
    // either list then moves both.
    boxes().clear();
    pick(maxList, 20);
    // Checking single frequency pulls the maximum down to the minimum of 3. From then on, either
    // list moves the other, and no boxes appear.
    click(find<QCheckBox>("CheckBox_SameFre"));
    EXPECT_EQ(maxList->currentIndex(), 3);
    pick(minList, 7);
    EXPECT_EQ(maxList->currentIndex(), 7);
    pick(maxList, 9);
    EXPECT_EQ(minList->currentIndex(), 9);
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(ConsoleParameters, RelayButtonWorksWithoutALinkAndReportsTheResult) {
    ASSERT_TRUE(control<QPushButton>(w, "Button_relay")->isEnabled());
    click(control<QPushButton>(w, "Button_relay"));
    // Without a link, the relay command still runs and fails with the invalid-handle code 0x37,
    // which is logged rather than blocked.
    EXPECT_EQ(w->link().LastReturnCode, RQ71_INVALID_HANDLE);
    EXPECT_EQ(w->panelText(0).mid(8), QStringLiteral(" “设置” 指令返回=0x37(无效句柄)"));
}

// With the simulated reader on a loopback TCP port.
class ConsoleNetwork : public ConsoleTest {
protected:
    // Version 3.01 readers offer 0 to 18 dBm.
    static sim::ReaderState lowPower() {
        sim::ReaderState s;
        s.powerDbm = 18;
        return s;
    }
    // Starts a reader reachable over TCP, switches the panel to network and opens it. The idle
    // pass then applies the enabling rule for the open link.
    void open(const sim::ReaderState& state = lowPower()) {
        reader = std::make_unique<Reader>(Reader::Options{false, true, state});
        click(find<QRadioButton>("RD_Net"));
        openNetwork(w, reader->tcpPort());
        idle(w);
    }
    // Null until open() runs. FactoryRestoreWritesTheFactoryValues uses that to open only once.
    std::unique_ptr<Reader> reader;
};

TEST_F(ConsoleNetwork, OpenReadsTheReaderAndEnablesTheCommands) {
    const QTime before = QTime::currentTime();
    open();
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
    EXPECT_FALSE(platform::hourglassShowing());
    EXPECT_TRUE(w->link().LinkOpen);
    // For network links, the handle recorded is the TCP port.
    EXPECT_EQ(w->link().CurrentPortHandle, reader->tcpPort());
    EXPECT_EQ(w->link().OpenedHandle, reader->tcpPort());
    EXPECT_EQ(w->link().ComAdr, 0x00);
    EXPECT_EQ(find<QLineEdit>("Edit_Type")->text(), QStringLiteral("RQ71-C"));
    EXPECT_EQ(find<QLineEdit>("Edit_Version")->text(), QStringLiteral("03.01"));
    EXPECT_EQ(find<QLineEdit>("Edit_ComAdr")->text(), QStringLiteral("00"));
    EXPECT_EQ(find<QLineEdit>("Edit_NewComAdr")->text(), QStringLiteral("00"));
    EXPECT_EQ(find<QLineEdit>("Edit_powerdBm")->text(), QStringLiteral("18"));
    EXPECT_EQ(find<QComboBox>("ComboBox_PowerDbm")->currentText(), QStringLiteral("18"));
    EXPECT_EQ(find<QLineEdit>("Edit_scantime")->text(), QStringLiteral("10*100ms"));
    // The default reader state reports band 5, so the lists hold 15 channels, with 865.1 to 867.9
    // selected.
    EXPECT_EQ(find<QLineEdit>("Edit_dminfre")->text(), QStringLiteral("865.1MHz"));
    EXPECT_EQ(find<QLineEdit>("Edit_dmaxfre")->text(), QStringLiteral("867.9MHz"));
    EXPECT_TRUE(find<QRadioButton>("RadioButton_band5")->isChecked());
    EXPECT_EQ(find<QComboBox>("ComboBox_dminfre")->count(), 15);
    EXPECT_EQ(find<QComboBox>("ComboBox_dmaxfre")->currentIndex(), 14);
    EXPECT_TRUE(find<QCheckBox>("ISO180006B")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("EPCC1G2")->isChecked());
    expectTimedLine(w->panelText(0), QStringLiteral(" “获取读写器信息” : 执行成功"), before);
    // The serial link panel keeps "通讯关闭" while only a network link is open.
    EXPECT_EQ(w->panelText(1), QStringLiteral("通讯关闭"));
    EXPECT_TRUE(find<QWidget>("Button10")->isEnabled());
    EXPECT_TRUE(find<QWidget>("Button3")->isEnabled());
    // Serial open is unavailable on the network side.
    EXPECT_FALSE(find<QWidget>("Button2")->isEnabled());

    click(find<QPushButton>("closenet"));
    EXPECT_FALSE(w->link().LinkOpen);
    EXPECT_EQ(w->link().CurrentPortHandle, -1);
    EXPECT_EQ(w->link().OpenedHandle, -1);
    EXPECT_EQ(find<QLineEdit>("Edit_Type")->text(), QString());
    EXPECT_EQ(find<QLineEdit>("Edit_ComAdr")->text(), QString());
    EXPECT_FALSE(find<QCheckBox>("EPCC1G2")->isChecked());
    // Closing the network link also clears the command log panel.
    EXPECT_EQ(w->panelText(0), QString());
    idle(w);
    EXPECT_FALSE(find<QWidget>("Button3")->isEnabled());
    // The link is closed in the library too: it can be opened again.
    openNetwork(w, reader->tcpPort());
    EXPECT_TRUE(w->link().LinkOpen);
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(ConsoleNetwork, FailedEmptyAndMistypedOpens) {
    click(find<QRadioButton>("RD_Net"));
    // The open fails with a box and leaves no link and no hourglass.
    openNetwork(w, unusedLoopbackPort());
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("网口通讯错误")});
    EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("信息提示"));
    EXPECT_FALSE(w->link().LinkOpen);
    EXPECT_FALSE(platform::hourglassShowing());

    // An empty edit: nothing at all.
    boxes().clear();
    // An empty address edit makes opnet do nothing at all, with no box and no open.
    retype(control<QLineEdit>(w, "Edit8"), QString());
    click(control<QPushButton>(w, "opnet"));
    EXPECT_TRUE(boxes().boxes.empty());

    // A port that is no number ends the open with the conversion error.
    retype(control<QLineEdit>(w, "Edit8"), QStringLiteral("FF"));
    retype(control<QLineEdit>(w, "Edit6"), QStringLiteral("60x0"));
    click(control<QPushButton>(w, "opnet"));
    ASSERT_EQ(boxes().boxes.size(), 1u);
    // Parse errors use the error icon, while communication failures use the information icon.
    EXPECT_EQ(boxes().boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(boxes().boxes[0].text, QStringLiteral("'60x0' 不是有效的整数值"));
    EXPECT_FALSE(platform::hourglassShowing());
    EXPECT_FALSE(w->link().LinkOpen);
}

TEST_F(ConsoleNetwork, InformationReadDecodesWhatTheReaderReports) {
    open();
    struct Case {
        std::uint8_t major, minor, type, protocol, maxByte, minByte, power, scan;
        const char* version;
        int powerEntries;
        const char* band;
        const char* low;
        const char* high;
        int minIndex, maxIndex, scanIndex, powerIndex;
        const char* typeText;
        bool protocols;
    };
    // Case one: maximum byte 0x13 and minimum byte 0x40 decode to band 1 (RadioButton_band2) with
    // channels 0 to 19, and scan time 3 is index 0 of a list starting at 3. Version 3.30 offers 31
    // power entries where the others offer 19. Scan time 2 and power 25 have no entry and select
    // -1. Minor version 100 shows as "03.100".
    const Case cases[] = {
        {3, 29, 9, 0x03, 0x13, 0x40, 12, 3, "03.29", 19, "RadioButton_band2", "920.125MHz", "924.875MHz", 0, 19, 0,
         12, "RQ71-C", true},
        {3, 30, 8, 0x01, 0x3E, 0x00, 30, 2, "03.30", 31, "RadioButton_band1", "902.6MHz", "927.4MHz", 0, 62, -1, 30,
         "", false},
        {3, 100, 9, 0x02, 0x45, 0x40, 25, 255, "03.100", 19, "RadioButton_band1", "902.6MHz", "927.4MHz", 0, 5, 252,
         -1, "RQ71-C", true},
    };
    // The last case reports band 5, which keeps the band and the last
    // frequencies shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        sim::ReaderState s;
        s.versionMajor = c.major;
        s.versionMinor = c.minor;
        s.readerType = c.type;
        s.protocolFlags = c.protocol;
        s.dmaxfre = c.maxByte;
        s.dminfre = c.minByte;
        s.powerDbm = c.power;
        s.scanTime = c.scan;
        // The new state takes effect on the next information read, which Button3 triggers.
        reader->sim().setState(s);
        click(find<QPushButton>("Button3"));
        EXPECT_EQ(w->link().LastReturnCode, 0);
        EXPECT_EQ(find<QLineEdit>("Edit_Version")->text(), QString::fromLatin1(c.version));
        EXPECT_EQ(find<QComboBox>("ComboBox_PowerDbm")->count(), c.powerEntries);
        EXPECT_EQ(find<QComboBox>("ComboBox_PowerDbm")->currentIndex(), c.powerIndex);
        EXPECT_TRUE(find<QRadioButton>(c.band)->isChecked());
        EXPECT_EQ(find<QLineEdit>("Edit_dminfre")->text(), QString::fromLatin1(c.low));
        EXPECT_EQ(find<QLineEdit>("Edit_dmaxfre")->text(), QString::fromLatin1(c.high));
        EXPECT_EQ(find<QComboBox>("ComboBox_dminfre")->currentIndex(), c.minIndex);
        EXPECT_EQ(find<QComboBox>("ComboBox_dmaxfre")->currentIndex(), c.maxIndex);
        EXPECT_EQ(find<QComboBox>("ComboBox_scantime")->currentIndex(), c.scanIndex);
        EXPECT_EQ(find<QLineEdit>("Edit_scantime")->text(), QString::number(c.scan) + QStringLiteral("*100ms"));
        EXPECT_EQ(find<QLineEdit>("Edit_powerdBm")->text(), QString::number(c.power));
        EXPECT_EQ(find<QLineEdit>("Edit_Type")->text(), QString::fromUtf8(c.typeText));
        EXPECT_EQ(find<QCheckBox>("ISO180006B")->isChecked(), c.protocols);
        EXPECT_EQ(find<QCheckBox>("EPCC1G2")->isChecked(), c.protocols);
    }
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(ConsoleNetwork, FailedInformationReadShowsZerosAndLogsTheCode) {
    open();
    // The next request goes unanswered, so the read fails with a communication error.
    reader->sim().setFaults(silence(), 1);
    click(find<QPushButton>("Button3"));
    EXPECT_EQ(w->link().LastReturnCode, RQ71_COMMUNICATION_ERROR);
    // A failed read shows zeros: version "00.00", power 0 and no scan time. Both frequency bytes
    // read as 0, so band 0 channel 0 appears as both limits.
    EXPECT_EQ(find<QLineEdit>("Edit_Version")->text(), QStringLiteral("00.00"));
    EXPECT_EQ(find<QLineEdit>("Edit_powerdBm")->text(), QStringLiteral("0"));
    EXPECT_EQ(find<QComboBox>("ComboBox_scantime")->currentIndex(), -1);
    EXPECT_TRUE(find<QRadioButton>("RadioButton_band1")->isChecked());
    EXPECT_EQ(find<QLineEdit>("Edit_dminfre")->text(), QStringLiteral("902.6MHz"));
    EXPECT_EQ(find<QLineEdit>("Edit_dmaxfre")->text(), QStringLiteral("902.6MHz"));
    EXPECT_EQ(w->panelText(0).mid(8), QStringLiteral(" “获取读写器信息” 指令返回=0x30(通讯错误)"));
    // Only the log line reports the failure. Return codes other than 0xFC raise no box.
    EXPECT_TRUE(boxes().boxes.empty());
}

TEST_F(ConsoleNetwork, ParameterWriteSendsTheChosenValuesInOrder) {
    open();
    // The text is set directly, bypassing the key filter, so lowercase reaches hexToInt, which
    // takes it.
    retype(control<QLineEdit>(w, "Edit_NewComAdr"), QStringLiteral("5a"));
    pick(find<QComboBox>("ComboBox_PowerDbm"), 15);
    click(find<QRadioButton>("RadioButton_band3"));
    pick(find<QComboBox>("ComboBox_dminfre"), 3);
    pick(find<QComboBox>("ComboBox_dmaxfre"), 40);
    // Index 4 is rate code 6, and index 2 of the scan-time list is 5, since the list starts at 3.
    pick(find<QComboBox>("ComboBox_baud"), 4);
    pick(find<QComboBox>("ComboBox_scantime"), 2);
    reader->sim().clearRequests();
    const QTime before = QTime::currentTime();
    click(find<QPushButton>("Button5"));

    EXPECT_EQ(reader->params(cmd::kAddress), (std::vector<std::vector<std::uint8_t>>{{0x5A}}));
    EXPECT_EQ(reader->params(cmd::kPower), (std::vector<std::vector<std::uint8_t>>{{15}}));
    // US band (2): minimum (2 & 3) << 6 | 3, maximum (2 & 12) << 4 | 40.
    EXPECT_EQ(reader->params(cmd::kFrequency), (std::vector<std::vector<std::uint8_t>>{{40, 0x83}}));
    EXPECT_EQ(reader->params(cmd::kBaud), (std::vector<std::vector<std::uint8_t>>{{6}}));
    EXPECT_EQ(reader->params(cmd::kScanTime), (std::vector<std::vector<std::uint8_t>>{{5}}));
    // Order on the wire, and the new address used from the second write on.
    std::vector<std::uint8_t> order, addresses;
    for (const sim::Frame& f : reader->sim().requests()) {
        order.push_back(f[2]);
        addresses.push_back(f[1]);
    }
    EXPECT_EQ(order, (std::vector<std::uint8_t>{cmd::kAddress, cmd::kPower, cmd::kFrequency, cmd::kBaud,
                                                 cmd::kScanTime, cmd::kInformation}));
    // The address write is sent to the old address 0x00, and each later frame uses the new 0x5A.
    EXPECT_EQ(addresses, (std::vector<std::uint8_t>{0x00, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}));

    EXPECT_EQ(w->link().ComAdr, 0x5A);
    EXPECT_EQ(w->link().BaudCode, 6);
    expectTimedLine(w->panelText(0),
                    QStringLiteral(" 写读写器地址成功 写功率成功 写频率成功 写波特率成功 写询查时间成功"), before);
    EXPECT_TRUE(boxes().boxes.empty());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(windows->progress->isVisible());
    // The bar finishes at its maximum of 120 and the dialog is hidden again.
    EXPECT_EQ(control<QProgressBar>(windows->progress.get(), "ProgressBar1")->value(), 120);
    // The closing information read shows what the reader now holds.
    EXPECT_EQ(find<QLineEdit>("Edit_ComAdr")->text(), QStringLiteral("5A"));
    // Band 2, channel 3 is 902.75 + 0.5 × 3 = 904.25, and channel 40 is 902.75 + 20 = 922.75.
    EXPECT_EQ(find<QLineEdit>("Edit_dminfre")->text(), QStringLiteral("904.25MHz"));
    EXPECT_EQ(find<QLineEdit>("Edit_dmaxfre")->text(), QStringLiteral("922.75MHz"));
}

TEST_F(ConsoleNetwork, FactoryRestoreWritesTheFactoryValues) {
    struct Case {
        std::uint8_t minor;
        std::uint8_t power;
    };
    // The factory power depends on the reader's version: minor 29 gets 18 and minor 30 gets 30.
    for (const Case c : {Case{29, 18}, Case{30, 30}}) {
        SCOPED_TRACE(c.minor);
        sim::ReaderState s = lowPower();
        s.versionMinor = c.minor;
        s.address = 0x07;
        // The first case opens the link. The second changes the reader's state in place.
        if (!reader) {
            open(s);
        } else {
            reader->sim().setState(s);
            // setState changed the reader's address back to 0x07 while the console still holds
            // 0x00, so the re-read uses the broadcast 0xFF to reach it.
            w->link().ComAdr = 0xFF;
            click(find<QPushButton>("Button3"));
        }
        // A different rate is chosen first, to show that the restore puts the list back at 57600.
        pick(find<QComboBox>("ComboBox_baud"), 0);
        reader->sim().clearRequests();
        click(find<QPushButton>("Button1"));
        EXPECT_EQ(reader->params(cmd::kAddress), (std::vector<std::vector<std::uint8_t>>{{0x00}}));
        EXPECT_EQ(reader->params(cmd::kPower), (std::vector<std::vector<std::uint8_t>>{{c.power}}));
        // The factory frequency is band 0 with channels 0 to 62: maximum byte 0x3E, minimum byte
        // 0x00.
        EXPECT_EQ(reader->params(cmd::kFrequency), (std::vector<std::vector<std::uint8_t>>{{0x3E, 0x00}}));
        EXPECT_EQ(reader->params(cmd::kBaud), (std::vector<std::vector<std::uint8_t>>{{5}}));
        EXPECT_EQ(reader->params(cmd::kScanTime), (std::vector<std::vector<std::uint8_t>>{{10}}));
        EXPECT_EQ(find<QComboBox>("ComboBox_baud")->currentText(), QStringLiteral("57600bps"));
        EXPECT_EQ(w->panelText(0).mid(8),
                  QStringLiteral(" 恢复读写器地址成功 恢复功率成功 恢复频率成功 恢复波特率成功 恢复询查时间成功"));
        EXPECT_EQ(w->link().ComAdr, 0x00);
        EXPECT_TRUE(boxes().boxes.empty());
    }
}

TEST_F(ConsoleNetwork, FailedWritesAreCollectedAndShownOnce) {
    open();
    // Each command is given its own failing return code.
    reader->answerWith(cmd::kAddress, 0x13);
    reader->answerWith(cmd::kPower, 0xEE);
    reader->answerWith(cmd::kFrequency, 0xFF);
    retype(control<QLineEdit>(w, "Edit_NewComAdr"), QStringLiteral("09"));
    bool enabledWhileShown = false;
    bool progressWhileShown = true;
    // This hook runs while the box is up, to record whether the window was usable and the progress
    // dialog hidden by then.
    boxes().whileShown = [&](const Box&) {
        enabledWhileShown = w->isEnabled();
        progressWhileShown = windows->progress->isVisible();
    };
    click(find<QPushButton>("Button5"));
    ASSERT_EQ(boxes().boxes.size(), 1u);
    EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("信息提示"));
    // Failures are gathered into one box, one per line. The 0xEE answer to the power write is only
    // logged, as "返回指令错误", and is left out of the box.
    EXPECT_EQ(boxes().boxes[0].text,
              QStringLiteral(" 写读写器地址失败指令返回=0x13(参数保存失败,但设置的值在读写模块断电前有效)"
                             "\r\n 写频率失败指令返回=0xFF(参数错误)"));
    EXPECT_EQ(w->panelText(0).mid(8),
              QStringLiteral(" 写读写器地址失败 写功率返回指令错误 写频率失败 写波特率成功 写询查时间成功"));
    // 0x13: the address holds until power-off, so the console uses it.
    EXPECT_EQ(w->link().ComAdr, 0x09);
    EXPECT_TRUE(enabledWhileShown);
    EXPECT_FALSE(progressWhileShown);
}

TEST_F(ConsoleNetwork, RefusedAddressKeepsTheOldOneAndAFirstStepFailureStartsTheText) {
    open();
    // A refused address write leaves every later frame on the old address 0x00.
    reader->answerWith(cmd::kAddress, 0xFF);
    reader->answerWith(cmd::kScanTime, 0xFD);
    retype(control<QLineEdit>(w, "Edit_NewComAdr"), QStringLiteral("33"));
    reader->sim().clearRequests();
    click(find<QPushButton>("Button5"));
    for (const sim::Frame& f : reader->sim().requests()) EXPECT_EQ(f[1], 0x00);
    EXPECT_EQ(w->link().ComAdr, 0x00);
    // The separator "\r\n" goes only between entries, so a failure of the first step begins the
    // text with no blank line.
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral(" 写读写器地址失败指令返回=0xFF(参数错误)\r\n"
                                                          " 写询查时间失败指令返回=0xFD(命令长度错误)")});
}

TEST_F(ConsoleNetwork, EmptyNewAddressLeavesTheWindowUsable) {
    open();
    retype(control<QLineEdit>(w, "Edit_NewComAdr"), QString());
    bool enabledWhileShown = false;
    bool progressWhileShown = true;
    boxes().whileShown = [&](const Box&) {
        enabledWhileShown = w->isEnabled();
        progressWhileShown = windows->progress->isVisible();
    };
    reader->sim().clearRequests();
    click(find<QPushButton>("Button5"));
    ASSERT_EQ(boxes().boxes.size(), 1u);
    EXPECT_EQ(boxes().boxes[0].icon, BoxIcon::Error);
    // The empty address fails to parse before anything is sent, and the quoted text in the message
    // is empty.
    EXPECT_EQ(boxes().boxes[0].text, QStringLiteral("'' 不是有效的整数值"));
    EXPECT_TRUE(enabledWhileShown);
    EXPECT_FALSE(progressWhileShown);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(windows->progress->isVisible());
    // No frame reached the reader, so the parse failure stopped the write before its first
    // command.
    EXPECT_TRUE(reader->sim().requests().empty());
    // The window still answers the operator.
    click(find<QPushButton>("Button3"));
    EXPECT_EQ(w->link().LastReturnCode, 0);
}

TEST_F(ConsoleNetwork, RelayByteFromTheTwoLists) {
    open();
    struct Case {
        int relay1, relay2;
        std::uint8_t byte;
    };
    // ComboBox9's index sets bit 0 and ComboBox10's sets bit 1 of the relay byte: (1,1) gives 3
    // and (0,1) gives 2.
    for (const Case c : {Case{1, 0, 1}, Case{1, 1, 3}, Case{0, 1, 2}, Case{0, 0, 0}}) {
        reader->sim().clearRequests();
        pick(find<QComboBox>("ComboBox9"), c.relay1);
        pick(find<QComboBox>("ComboBox10"), c.relay2);
        click(find<QPushButton>("Button_relay"));
        EXPECT_EQ(reader->params(cmd::kRelay), (std::vector<std::vector<std::uint8_t>>{{c.byte}}));
        EXPECT_EQ(w->panelText(0).mid(8), QStringLiteral(" “设置” : 执行成功"));
    }
}

TEST_F(ConsoleNetwork, ChoosingSerialClosesTheNetworkLink) {
    open();
    // Choosing serial closes the network link and switches which open buttons are enabled.
    click(find<QRadioButton>("RD_Port"));
    EXPECT_FALSE(w->link().LinkOpen);
    EXPECT_EQ(w->link().CurrentPortHandle, -1);
    EXPECT_TRUE(control<QPushButton>(w, "Button2")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "opnet")->isEnabled());
    // Closed in the library: a new open of the same port succeeds.
    int handle = 0;
    unsigned char address = 0xFF;
    // OpenNetPort takes a mutable char pointer, so the address is held in a QByteArray.
    QByteArray ip("127.0.0.1");
    EXPECT_EQ(OpenNetPort(reader->tcpPort(), ip.data(), &address, &handle), 0);
}

}  // namespace
}  // namespace rq71::console
