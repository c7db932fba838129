// The connection panel of the parameter page: serial and network open and
// close, the open-port list, the link type and the link indicator.
#include <QToolButton>
#include <QTimer>

#include <optional>

#include "RQ71_C.h"
#include "platform/conversion.h"
#include "platform/cursor_guard.h"
#include "platform/message_boxes.h"
#include "reader/parameter_page.h"
#include "reader/text_helpers.h"
#include "widgets/controls.h"
#include "widgets/widgets.h"

namespace rq71::console {

namespace {

constexpr int kCommunicationError = RQ71_COMMUNICATION_ERROR;
constexpr int kPortAlreadyOpen = RQ71_PORT_ALREADY_OPEN;

const QString kAuto = QStringLiteral(" AUTO");

}  // namespace

// Fills the port choice with the automatic entry and ports 1 to 12, selects the automatic entry,
// and redraws the status panels so they match the port list as it stands.
void ParameterPage::InitComList() {
    ComboBox_COM->clear();
    ComboBox_COM->addItem(kAuto);
    // Each entry keeps a leading blank, like kAuto, so the open handler can take the number with
    // mid(4): " COM12".mid(4) gives "12".
    for (int n = 1; n <= 12; ++n) ComboBox_COM->addItem(QStringLiteral(" COM%1").arg(n));
    ComboBox_COM->setCurrentIndex(0);
    RefreshStatus();
}

// Panel 1 shows the current handle as a port name whenever the open-port list has any entry, and
// the closed text otherwise; panels 0 and 2 are cleared on every call.
void ParameterPage::RefreshStatus() {
    setPanelText(1, ComboBox_AlreadyOpenCOM->count() > 0 ? QStringLiteral(" COM%1").arg(link_.CurrentPortHandle)
                                                        : QStringLiteral("通讯关闭"));
    setPanelText(0, QString());
    setPanelText(2, QString());
}

// Wipes what the last reader-information query filled in and returns the window to its first page;
// the close and port-switch handlers call it first, so no value from the earlier reader stays on
// screen.
void ParameterPage::ClearLastInfo() {
    ComboBox_AlreadyOpenCOM->update();
    RefreshStatus();
    for (QLineEdit* e : {Edit_Type, Edit_Version, Edit_ComAdr, Edit_powerdBm, Edit_scantime, Edit_dminfre,
                         Edit_dmaxfre})
        e->clear();
    ISO180006B->setChecked(false);
    EPCC1G2->setChecked(false);
    host_.showFirstPage();
}

// Entries of the open-port list and link_'s record of open ports are added and removed at the same
// index, so a list index also selects the record.
int ParameterPage::entryPort(int index) const { return link_.openPort(index).port; }

unsigned char ParameterPage::entryBaudCode(int index) const { return link_.openPort(index).baudCode; }

// Opens a serial port, either found automatically or chosen by number, queries the reader on it,
// and lists it as open; at the end the link is pointed back at whichever listed port is selected.
void ParameterPage::Action_OpenCOMExecute() {
    platform::runHandler(this, [this] {
        // The busy cursor lives in an optional so that notice can end it before a message box
        // appears; the later reset on the normal path does nothing if notice already ended it.
        std::optional<platform::CursorGuard> hourglass(std::in_place);
        // Messages wait for the normal cursor.
        auto notice = [this, &hourglass](const QString& text) {
            hourglass.reset();
            platform::information(this, text);
        };

        if (Edit_CmdComAddr->text().isEmpty()) Edit_CmdComAddr->setText(QStringLiteral("FF"));
        link_.ComAdr = static_cast<unsigned char>(platform::hexToInt(Edit_CmdComAddr->text()));
        int r = 0;
        // Automatic open: the baud code comes from the second rate list, and AutoOpenComPort looks
        // for the port itself and fills in the handle.
        if (ComboBox_COM->currentText() == kAuto) {
            link_.BaudCode = static_cast<unsigned char>(baudCodeFromIndex(ComboBox_baud2->currentIndex()));
            int port = 0;
            r = AutoOpenComPort(&port, &link_.ComAdr, link_.BaudCode, &link_.CurrentPortHandle);
            link_.OpenedHandle = link_.CurrentPortHandle;
            // On success the rate list shows the code the open used and the reader is queried; if
            // that query reports the port busy or a communication error, the port is closed again
            // and the handler returns before it is listed.
            if (r == 0) {
                ComboBox_baud->setCurrentIndex(indexFromBaudCode(link_.BaudCode));
                Action_GetReaderInformationExecute();
                if (link_.LastReturnCode == kPortAlreadyOpen || link_.LastReturnCode == kCommunicationError) {
                    notice(QStringLiteral("串口通讯错误或被占用"));
                    CloseSpecComPort(link_.CurrentPortHandle);
                    return;
                }
            }
        } else {
            const int port = platform::strToInt(ComboBox_COM->currentText().mid(4));
            // The baud codes are tried in this order until an open succeeds or reports the port
            // already open; any other failure moves on to the next code, so r keeps the last
            // attempt's result when none succeeds.
            for (const int code : {6, 5, 4, 2, 1, 0}) {
                link_.BaudCode = static_cast<unsigned char>(code);
                r = OpenComPort(port, &link_.ComAdr, link_.BaudCode, &link_.CurrentPortHandle);
                link_.OpenedHandle = link_.CurrentPortHandle;
                // An already open port is told once and the loop ends; the test below keeps such a
                // port from being listed twice.
                if (r == kPortAlreadyOpen) {
                    notice(QStringLiteral("串口已打开"));
                    break;
                }
                if (r == 0) {
                    ComboBox_baud->setCurrentIndex(indexFromBaudCode(link_.BaudCode));
                    Action_GetReaderInformationExecute();
                    if (link_.LastReturnCode == kPortAlreadyOpen || link_.LastReturnCode == kCommunicationError) {
                        notice(QStringLiteral("串口通讯错误或被占用"));
                        CloseSpecComPort(link_.CurrentPortHandle);
                        return;
                    }
                    break;
                }
            }
        }
        // The normal cursor comes back before the list changes and any later message.
        hourglass.reset();

        // A port is listed only with a handle other than -1 and a result that is neither
        // already-open nor a communication error; the new entry is selected and the link marked as
        // an open serial link.
        if (link_.OpenedHandle != -1 && r != kPortAlreadyOpen && r != kCommunicationError) {
            link_.addOpenPort(link_.OpenedHandle, link_.BaudCode);
            ComboBox_AlreadyOpenCOM->addItem(QStringLiteral("COM%1").arg(link_.OpenedHandle));
            ComboBox_AlreadyOpenCOM->setCurrentIndex(ComboBox_AlreadyOpenCOM->count() - 1);
            link_.opened(LinkState::Kind::Serial);
        }
        if (link_.OpenedHandle == -1 && r == kCommunicationError) platform::information(this, QStringLiteral("串口通讯错误"));
        // Whatever the open did, the link goes back to the selected entry of the list, so later
        // commands use a listed port with its own baud code rather than the last attempt's values.
        const int selected = ComboBox_AlreadyOpenCOM->currentIndex();
        if (ComboBox_AlreadyOpenCOM->count() > 0 && selected >= 0) {
            // The display is empty after a network close; the broadcast
            // address reaches the listed reader all the same.
            const QString shown = Edit_ComAdr->text();
            link_.ComAdr = shown.isEmpty() ? 0xFF : static_cast<unsigned char>(platform::hexToInt(shown));
            link_.CurrentPortHandle = entryPort(selected);
            link_.BaudCode = entryBaudCode(selected);
        }
        RefreshStatus();
    });
}

// Closes and reopens the port of list entry index with its recorded baud code and the broadcast
// address FF, leaving the new handle in both CurrentPortHandle and OpenedHandle; returns the
// open's result.
int ParameterPage::reopenEntry(int index) {
    const int port = entryPort(index);
    link_.BaudCode = entryBaudCode(index);
    CloseSpecComPort(port);
    link_.ComAdr = 0xFF;
    const int r = OpenComPort(port, &link_.ComAdr, link_.BaudCode, &link_.CurrentPortHandle);
    link_.OpenedHandle = link_.CurrentPortHandle;
    return r;
}

// Closes the selected listed port; ClearLastInfo runs first, so the shown reader data goes even
// when nothing is selected or the close fails.
void ParameterPage::Action_CloseCOMExecute() {
    platform::runHandler(this, [this] {
        ClearLastInfo();
        const int selected = ComboBox_AlreadyOpenCOM->currentIndex();
        if (selected < 0) {
            platform::information(this, QStringLiteral("请选择要关闭的端口"));
            return;
        }
        const int port = entryPort(selected);
        // A failed close leaves the entry listed and LinkOpen as it was.
        if (CloseSpecComPort(port) != 0) {
            platform::information(this, QStringLiteral("串口通讯错误"));
            return;
        }
        link_.LinkOpen = false;
        link_.removeOpenPort(selected);
        ComboBox_AlreadyOpenCOM->removeItem(selected);
        // With ports still listed, the first one is reopened and queried and becomes the selected
        // one; with none left, the serial link is marked closed and both the record and the list
        // are emptied.
        if (ComboBox_AlreadyOpenCOM->count() > 0) {
            link_.LinkOpen = true;
            reopenEntry(0);
            RefreshStatus();
            Action_GetReaderInformationExecute();
            ComboBox_AlreadyOpenCOM->setCurrentIndex(0);
        } else {
            link_.OpenedHandle = -1;
            link_.closed(LinkState::Kind::Serial);
            link_.clearOpenPorts();
            ComboBox_AlreadyOpenCOM->clear();
            ComboBox_AlreadyOpenCOM->update();
            RefreshStatus();
        }
    });
}

// Switching to another listed port: the chosen entry is reopened, and only when that succeeds is
// the old reader data cleared and the new reader queried.
void ParameterPage::ComboBox_AlreadyOpenCOMCloseUp() {
    platform::runHandler(this, [this] {
        const int selected = ComboBox_AlreadyOpenCOM->currentIndex();
        if (ComboBox_AlreadyOpenCOM->count() == 0 || selected < 0) return;
        if (reopenEntry(selected) != 0) {
            platform::information(this, QStringLiteral("串口通讯错误"));
            return;
        }
        ClearLastInfo();
        RefreshStatus();
        Action_GetReaderInformationExecute();
    });
}

// The automatic port choice offers the rate entries, with index 3 selected; a fixed port offers
// only "Auto", because the open handler tries each baud code itself.
void ParameterPage::ComboBox_COMChange() {
    ComboBox_baud2->clear();
    if (ComboBox_COM->currentText() == kAuto) {
        ComboBox_baud2->addItems(rateEntries());
        ComboBox_baud2->setCurrentIndex(3);
    } else {
        ComboBox_baud2->addItem(QStringLiteral("Auto"));
        ComboBox_baud2->setCurrentIndex(0);
    }
}

// Opens a network link: the reader address from Edit8 as hex, the port from Edit6 as decimal, the
// host address from Edit7 trimmed; if any of the three is empty the handler returns without a
// message.
void ParameterPage::opnetClick() {
    platform::runHandler(this, [this] {
        int r = 0;
        {
            // The cursor guard's scope ends before the error message below, so that message
            // appears with the normal cursor.
            const platform::CursorGuard hourglass;
            if (Edit6->text().isEmpty() || Edit7->text().isEmpty() || Edit8->text().isEmpty()) return;
            link_.ComAdr = static_cast<unsigned char>(platform::hexToInt(Edit8->text()));
            const int port = platform::strToInt(Edit6->text());
            // The Latin-1 bytes are kept in a named array so the pointer passed to OpenNetPort
            // stays valid for the whole call.
            QByteArray address = Edit7->text().trimmed().toLatin1();
            r = OpenNetPort(port, address.data(), &link_.ComAdr, &link_.CurrentPortHandle);
            link_.OpenedHandle = link_.CurrentPortHandle;
            if (r == 0) {
                Action_GetReaderInformationExecute();
                link_.opened(LinkState::Kind::Network);
            }
        }
        // Any failed open is told, also one that left an earlier handle in place.
        if (link_.OpenedHandle == -1 || r != 0) platform::information(this, QStringLiteral("网口通讯错误"));
    });
}

// Closes the network link through the handle read from the port edit; the result goes to
// LastReturnCode, and only on success are both handles set to -1 and the network link marked
// closed.
void ParameterPage::closenetClick() {
    platform::runHandler(this, [this] {
        ClearLastInfo();
        link_.CurrentPortHandle = platform::strToInt(Edit6->text());
        const int r = CloseNetPort(link_.CurrentPortHandle);
        link_.LastReturnCode = r;
        if (r != 0) return;
        link_.CurrentPortHandle = -1;
        link_.OpenedHandle = -1;
        link_.closed(LinkState::Kind::Network);
    });
}

// Selecting serial mode enables the serial buttons, disables the network ones and closes the
// network link.
void ParameterPage::RD_PortClick() {
    Button2->setEnabled(true);
    Button4->setEnabled(true);
    opnet->setEnabled(false);
    closenet->setEnabled(false);
    closenetClick();
}

// Selecting network mode first closes the selected serial port if any is listed, then swaps which
// buttons are enabled.
void ParameterPage::RD_NetClick() {
    if (ComboBox_AlreadyOpenCOM->count() > 0) Action_CloseCOMExecute();
    Button2->setEnabled(false);
    Button4->setEnabled(false);
    opnet->setEnabled(true);
    closenet->setEnabled(true);
}

}  // namespace rq71::console
