// The connection panel's serial side, offscreen, against the simulated
// reader on pseudo-terminals. This executable maps every port the panel
// offers (COM1 to COM12): unused ones to devices that do not exist.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "RQ71_C.h"
#include "platform/cursor_guard.h"
#include "testing/console_harness.h"

namespace rq71::console {
namespace {

using namespace testing;

// Checks the serial half of the connection panel against simulated readers reached over
// pseudo-terminals. SetUp points all twelve COM numbers at paths that do not exist, and readerOn
// then remaps chosen numbers to a live reader's pty. Each test drives the panel through the
// harness helpers (pick, click, retype) and checks three things: the message boxes captured by
// boxes(), the widget states, and the link record from w->link(). The readers vector owns every
// simulated reader for the whole test, so the pty paths stay valid. items flattens a combo box
// into a QStringList so that a whole list compares in one assertion.
QStringList items(const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

class ConsoleSerial : public ConsoleTest {
protected:
    // The mapping runs before ConsoleTest::SetUp builds the window, so the panel sees every port
    // mapped from the start. Any COM number not later given a reader fails to open, because its
    // path does not exist.
    void SetUp() override {
        for (int n = 1; n <= 12; ++n) mapCom(n, "/nonexistent/rq71-console-test-com" + std::to_string(n));
        ConsoleTest::SetUp();
    }
    // A reader on COM com that listens at the rate of baudCode.
    Reader& readerOn(int com, std::uint8_t baudCode = 5) {
        sim::ReaderState state;
        state.bitRateCode = baudCode;
        // The reader is owned through unique_ptr. The reference returned below stays valid when
        // later calls grow the vector, because a reallocation moves only the pointers.
        readers.push_back(std::make_unique<Reader>(Reader::Options{true, false, state}));
        // This overrides the nonexistent path that SetUp gave this COM number. A second readerOn
        // for the same number would replace it again.
        mapCom(com, readers.back()->ptyPath());
        return *readers.back();
    }
    // Chooses the port in the panel and presses "打开端口".
    void openCom(int com) {
        // ComboBox_COM holds " AUTO" at index 0 and " COM1" to " COM12" after it, so index n is
        // COMn and openCom(0) chooses AUTO.
        pick(control<QComboBox>(w, "ComboBox_COM"), com);
        click(control<QPushButton>(w, "Button2"));
    }
    // Keeps every reader alive until the fixture is destroyed, so ports opened by the console keep
    // a live peer.
    std::vector<std::unique_ptr<Reader>> readers;
};

TEST_F(ConsoleSerial, SinglePortOpenListsThePortAndReadsTheReader) {
    readerOn(5);
    // Choosing a single port cuts the rate list to the one entry "Auto", which is checked next.
    pick(control<QComboBox>(w, "ComboBox_COM"), 5);
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_baud2")), QStringList{QStringLiteral("Auto")});
    // The address edit is emptied before the open, and the open fills it back with "FF" as checked
    // after the click.
    retype(control<QLineEdit>(w, "Edit_CmdComAddr"), QString());
    click(control<QPushButton>(w, "Button2"));
    // The streamed text joins any box texts with '|', so a failure shows what the console said.
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
    EXPECT_EQ(control<QLineEdit>(w, "Edit_CmdComAddr")->text(), QStringLiteral("FF"));
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), QStringList{QStringLiteral("COM5")});
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")->currentIndex(), 0);
    EXPECT_TRUE(w->link().LinkOpen);
    // For serial links the handle equals the COM number, here 5 for COM5.
    EXPECT_EQ(w->link().CurrentPortHandle, 5);
    EXPECT_EQ(w->link().OpenedHandle, 5);
    // 115200 first, then the reader's 57600.
    EXPECT_EQ(w->link().BaudCode, 5);
    // Rate code 5 is list index 3 (indexFromBaudCode), which is "57600bps".
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_baud")->currentText(), QStringLiteral("57600bps"));
    EXPECT_EQ(control<QLineEdit>(w, "Edit_Type")->text(), QStringLiteral("RQ71-C"));
    // The link panel shows the port with a leading space.
    EXPECT_EQ(w->panelText(1), QStringLiteral(" COM5"));
    // The indicator refresh after the read empties the command line.
    EXPECT_EQ(w->panelText(0), QString());
    EXPECT_FALSE(platform::hourglassShowing());
    // The idle rule enables the first page's buttons only while LinkOpen is true, so Button3 can
    // be pressed afterwards.
    idle(w);
    EXPECT_TRUE(control<QPushButton>(w, "Button3")->isEnabled());
    // Button3 runs an information read over the open link, and return code 0 means the reader
    // answered.
    click(control<QPushButton>(w, "Button3"));
    EXPECT_EQ(w->link().LastReturnCode, 0);

    // Going back to AUTO restores the full five-rate list.
    pick(control<QComboBox>(w, "ComboBox_COM"), 0);
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_baud2")).size(), 5);
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_baud2")->currentText(), QStringLiteral("57600bps"));
}

TEST_F(ConsoleSerial, RatesAreTriedFastestFirst) {
    // 115200 and 57600 go unheard; 56000 shows as 38400 in the rate list.
    readerOn(6, 4);
    // The opening probe tries rates fastest first. With the reader at code 4, the two faster tries
    // go unanswered before the console settles on code 4.
    openCom(6);
    EXPECT_TRUE(boxes().boxes.empty());
    EXPECT_EQ(w->link().BaudCode, 4);
    // indexFromBaudCode(4) is 2, so code 4 shows as the "38400bps" entry because it has no entry
    // of its own.
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_baud")->currentText(), QStringLiteral("38400bps"));
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), QStringList{QStringLiteral("COM6")});
}

TEST_F(ConsoleSerial, FailuresAreToldAndNothingIsListed) {
    struct Case {
        int com;
        const char* message;
    };
    // COM2 is opened first so that each failing case below can show that the already listed port
    // survives the failure.
    readerOn(2);
    openCom(2);
    ASSERT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), QStringList{QStringLiteral("COM2")});
    // COM7 has no reader, COM2 is already open, and 0 picks AUTO while the only reader is already
    // taken, so each case must end in exactly the message it carries.
    for (const Case c : {Case{7, "串口通讯错误"}, Case{2, "串口已打开"}, Case{0, "串口通讯错误"}}) {
        SCOPED_TRACE(c.message);
        // Clearing the boxes lets each case see only the box its own open produced.
        boxes().clear();
        openCom(c.com);
        EXPECT_EQ(boxes().texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(boxes().boxes[0].title, QStringLiteral("信息提示"));
        EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), QStringList{QStringLiteral("COM2")});
        // The listed port stays the current link.
        EXPECT_EQ(w->link().CurrentPortHandle, 2);
        EXPECT_FALSE(platform::hourglassShowing());
    }
}

TEST_F(ConsoleSerial, ReaderThatStopsAnsweringAfterTheOpenIsClosedAgain) {
    Reader& r = readerOn(4);
    // The open's probe answers; the console's own read then gets nothing.
    auto answered = std::make_shared<int>(0);
    r.sim().withModel([answered](sim::ReaderModel& m) {
        m.setHandler(cmd::kInformation, [answered](sim::ReaderModel& model,
                                                   const sim::Request& req) -> std::vector<sim::Frame> {
            // The post-increment reads 0 on the first request only. That request, the open's
            // probe, gets an answer, and every later information request gets no reply.
            if ((*answered)++ > 0) return {};
            const std::uint8_t data[8] = {3, 1, 9, 3, 0x4E, 0, 30, 10};
            return {model.reply(req, 0, data)};
        });
    });
    openCom(4);
    // A port that opens but fails the console's own read gives one box, and it is not listed.
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("串口通讯错误或被占用")});
    // Nothing is listed, so the console also dropped the port it had opened.
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), QStringList());
    EXPECT_FALSE(platform::hourglassShowing());
    // Closed in the library: the port opens again at once.
    r.sim().withModel([](sim::ReaderModel& m) { sim::addInformationCommands(m); });
    int handle = 0;
    unsigned char address = 0xFF;
    // Opening COM4 straight through the library returns 0 only if the console closed it. A port
    // that is still open gives RQ71_PORT_ALREADY_OPEN, as TwoPortsClosePickAndLinkTypeSwitch shows
    // for COM5.
    EXPECT_EQ(OpenComPort(4, &address, 5, &handle), 0);
}

TEST_F(ConsoleSerial, AutoFindsTheFirstPortWithAReader) {
    readerOn(4, 6);
    // ComboBox_COM still shows AUTO from start-up, so the rate list has five entries, and index 4
    // is code 6 (baudCodeFromIndex(4) == 6), which matches the reader.
    pick(control<QComboBox>(w, "ComboBox_baud2"), 4);
    click(control<QPushButton>(w, "Button2"));
    EXPECT_TRUE(boxes().boxes.empty());
    // COM1 to COM3 lead to paths that do not exist, so the search passes them and stops at COM4.
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), QStringList{QStringLiteral("COM4")});
    EXPECT_EQ(w->link().CurrentPortHandle, 4);
    EXPECT_EQ(w->link().BaudCode, 6);
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_baud")->currentText(), QStringLiteral("115200bps"));
    EXPECT_EQ(w->panelText(1), QStringLiteral(" COM4"));
}

// A pick reopens the port; when its reader no longer answers, the operator
// is told and no link is left current.
TEST_F(ConsoleSerial, PickingAPortWhoseReaderIsGoneTellsIt) {
    Reader& com3 = readerOn(3, 5);
    readerOn(5, 5);
    openCom(3);
    openCom(5);
    ASSERT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
    // COM3's reader goes silent. The count of 1000 is large enough that the reopen a pick makes
    // gets no answer at all.
    com3.sim().setFaults(silence(), 1000);
    // Index 0 of the opened-port list is COM3, the first one opened.
    pick(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM"), 0);
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("串口通讯错误")});
    // The failed reopen leaves no link current, not even COM5, which is still listed.
    EXPECT_EQ(w->link().CurrentPortHandle, -1);
    EXPECT_EQ(w->link().OpenedHandle, -1);
}

TEST_F(ConsoleSerial, TwoPortsClosePickAndLinkTypeSwitch) {
    // The two readers run at different rates (codes 5 and 6), so the rate each reopen uses can be
    // checked.
    Reader& com3 = readerOn(3, 5);
    Reader& com5 = readerOn(5, 6);
    openCom(3);
    openCom(5);
    ASSERT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
    // Opened ports are listed in open order, and the newest becomes current.
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), (QStringList{"COM3", "COM5"}));
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")->currentText(), QStringLiteral("COM5"));
    EXPECT_EQ(w->link().CurrentPortHandle, 5);
    EXPECT_EQ(w->panelText(1), QStringLiteral(" COM5"));

    // Picking COM3 reopens it at its own rate with the broadcast address.
    com3.sim().clearRequests();
    pick(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM"), 0);
    EXPECT_TRUE(boxes().boxes.empty()) << boxes().texts().join(u'|').toStdString();
    EXPECT_EQ(w->link().CurrentPortHandle, 3);
    EXPECT_EQ(w->link().BaudCode, 5);
    EXPECT_EQ(w->link().LastReturnCode, 0);
    ASSERT_GE(com3.requests(cmd::kInformation).size(), 2u);
    // Byte 1 of a request frame is the reader address and byte 2 is the command, as
    // ParameterWriteSendsTheChosenValuesInOrder reads them. So the first information request went
    // to address 0xFF.
    EXPECT_EQ(com3.requests(cmd::kInformation).front()[1], 0xFF);
    // mid(8) drops the leading "hh:mm:ss" stamp and keeps the text after it.
    EXPECT_EQ(w->panelText(0).mid(8), QStringLiteral(" “获取读写器信息” : 执行成功"));
    EXPECT_EQ(w->panelText(1), QStringLiteral(" COM3"));

    // Closing the selected COM3 makes COM5 current again, at 115200.
    com5.sim().clearRequests();
    // Button4 closes the port selected in the opened-port list, which is COM3 after the pick.
    click(control<QPushButton>(w, "Button4"));
    EXPECT_TRUE(boxes().boxes.empty());
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), QStringList{QStringLiteral("COM5")});
    EXPECT_EQ(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")->currentIndex(), 0);
    EXPECT_EQ(w->link().CurrentPortHandle, 5);
    // Code 6 is COM5's own rate, so the fallback reopens COM5 at the rate it was found with.
    EXPECT_EQ(w->link().BaudCode, 6);
    EXPECT_EQ(w->link().LastReturnCode, 0);
    EXPECT_TRUE(w->link().LinkOpen);
    EXPECT_EQ(control<QLineEdit>(w, "Edit_Type")->text(), QStringLiteral("RQ71-C"));
    EXPECT_GE(com5.requests(cmd::kInformation).size(), 2u);
    EXPECT_EQ(w->panelText(0).mid(8), QStringLiteral(" “获取读写器信息” : 执行成功"));
    unsigned char a = 0xFF;
    int h = 0;
    // A direct library open of COM3 succeeds only if the console really closed it.
    // CloseSpecComPort releases it again so the console can open COM3 below.
    EXPECT_EQ(OpenComPort(3, &a, 5, &h), 0) << "COM3 was not closed";
    CloseSpecComPort(3);

    // "网口" with COM5 and COM3 listed closes only the selected one.
    openCom(3);
    ASSERT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), (QStringList{"COM5", "COM3"}));
    // Switching the link type to network closes only the selected serial port.
    click(find<QRadioButton>("RD_Net"));
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), QStringList{QStringLiteral("COM5")});
    EXPECT_EQ(w->link().CurrentPortHandle, 5);
    EXPECT_TRUE(w->link().LinkOpen);
    // Serial open and close are disabled on the network side, and the network buttons become
    // usable.
    EXPECT_FALSE(control<QPushButton>(w, "Button2")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "Button4")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(w, "opnet")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(w, "closenet")->isEnabled());
    // COM5 is still open in the library, so a second open is refused.
    EXPECT_EQ(OpenComPort(5, &a, 6, &h), RQ71_PORT_ALREADY_OPEN);
    EXPECT_EQ(OpenComPort(3, &a, 5, &h), 0) << "COM3 was not closed";
    // Released so that no port stays held once the test ends.
    CloseSpecComPort(3);
}

TEST_F(ConsoleSerial, ClosingTheLastPortEndsTheLink) {
    readerOn(8);
    openCom(8);
    // The idle rule enables Button6 while the link is open. Closing must then disable it.
    idle(w);
    ASSERT_TRUE(control<QPushButton>(w, "Button6")->isEnabled());
    // These four lines fake a running "获取" loop: the speed button is enabled, checked and labelled
    // "停止", and Timer1 runs. The close must undo each of these.
    control<QToolButton>(w, "SpeedButton2")->setEnabled(true);
    control<QToolButton>(w, "SpeedButton2")->setChecked(true);
    control<QToolButton>(w, "SpeedButton2")->setText(QStringLiteral("停止"));
    control<QTimer>(w, "Timer1")->start();
    click(control<QPushButton>(w, "Button4"));
    EXPECT_TRUE(boxes().boxes.empty());
    EXPECT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), QStringList());
    EXPECT_FALSE(w->link().LinkOpen);
    EXPECT_EQ(w->link().OpenedHandle, -1);
    // The panel returns to the text it shows at start-up.
    EXPECT_EQ(w->panelText(1), QStringLiteral("通讯关闭"));
    EXPECT_EQ(control<QLineEdit>(w, "Edit_Type")->text(), QString());
    EXPECT_EQ(control<QLineEdit>(w, "Edit_ComAdr")->text(), QString());
    // Each command button tied to the link must end up disabled, and the streamed object name
    // tells which one failed.
    for (QWidget* b : std::initializer_list<QWidget*>{control<QPushButton>(w, "Button6"), control<QPushButton>(w, "Button7"), control<QPushButton>(w, "Button8"), control<QPushButton>(w, "Button9"), control<QToolButton>(w, "SpeedButton2")})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(control<QToolButton>(w, "SpeedButton2")->isChecked());
    EXPECT_EQ(control<QToolButton>(w, "SpeedButton2")->text(), QStringLiteral("获取"));
    EXPECT_FALSE(control<QTimer>(w, "Timer1")->isActive());
    // With LinkOpen false, the idle rule now disables Button3.
    idle(w);
    EXPECT_FALSE(control<QPushButton>(w, "Button3")->isEnabled());

    // A second close with an empty list only asks which port to close.
    click(control<QPushButton>(w, "Button4"));
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("请选择要关闭的端口")});
}

TEST_F(ConsoleSerial, FailedOpenWithTheAddressDisplayEmptyKeepsTheListedPortCurrent) {
    Reader& com3 = readerOn(3);
    readerOn(5);
    openCom(3);
    openCom(5);
    // "网口" closes COM5; then "关闭" of the network side clears the display.
    click(find<QRadioButton>("RD_Net"));
    // Closing the network side also clears the address display checked below.
    click(control<QPushButton>(w, "closenet"));
    click(find<QRadioButton>("RD_Port"));
    ASSERT_EQ(items(control<QComboBox>(w, "ComboBox_AlreadyOpenCOM")), QStringList{QStringLiteral("COM3")});
    ASSERT_EQ(control<QLineEdit>(w, "Edit_ComAdr")->text(), QString());
    // COM3 is still listed, but no link is current after the network close.
    ASSERT_EQ(w->link().CurrentPortHandle, -1);
    boxes().clear();
    // COM9 leads to a path that does not exist, so the open fails.
    openCom(9);
    EXPECT_EQ(boxes().texts(), QStringList{QStringLiteral("串口通讯错误")});
    // After the failure, the listed COM3 becomes current again. The empty address display gives
    // way to the broadcast address 0xFF.
    EXPECT_EQ(w->link().CurrentPortHandle, 3);
    EXPECT_EQ(w->link().ComAdr, 0xFF);
    EXPECT_EQ(w->panelText(1), QStringLiteral(" COM3"));
    com3.sim().clearRequests();
    // The relay command goes out over COM3 with that address, and exactly one relay request
    // arrives.
    click(control<QPushButton>(w, "Button_relay"));
    EXPECT_EQ(w->link().LastReturnCode, 0);
    EXPECT_EQ(com3.params(cmd::kRelay).size(), 1u);
}

}  // namespace
}  // namespace rq71::console
