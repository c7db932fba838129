// The "TCPIP配置" page: the device list, its five buttons and help lines,
// the search by broadcast, and the operations on the selected module that
// run from the main window (settings read, flash). It owns the main
// window's two endpoints and its ModuleProperties.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "netconfig/protocol.h"
#include "netconfig/send_and_wait.h"
#include "netconfig/udp_endpoint.h"

class QGroupBox;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace rq71::console::netconfig {

class TChangeIPdlg;
class TfNhSetDlg;
class TfPhSetDlg;
class TfSetdlg;
class TlocateForm;

// The selected row: the MAC bytes its module sent, and its IP cell.
struct SelectedModule {
    std::string mac;
    std::string ip;
};

class DeviceListPage : public QObject {
    Q_OBJECT
public:
    // Builds the page's controls into `page`. `window` is the main window:
    // disabled while the property dialog is open. `stop` tells a running
    // sequence that the window is closing.
    DeviceListPage(QWidget* page, QWidget* window, ReplyFields& fields, std::function<bool()> stop);
    ~DeviceListPage() override;

    // The addresses a console starts with: the shipped ones unless the program
    // set others at start (before creating its windows).
    static void setDefaultNetwork(ModuleNetwork network);
    static const ModuleNetwork& defaultNetwork();

    // A network whose broadcast address is on loopback (tests, the demo)
    // keeps every request of the page and its dialogs on loopback.
    void setNetwork(ModuleNetwork network);
    const ModuleNetwork& network() const { return network_; }

    void attachDialogs(TlocateForm* locate, TChangeIPdlg* changeIp, TfSetdlg* properties, TfNhSetDlg* networkOptions,
                       TfPhSetDlg* serialOptions);

    // Handlers.
    void Button13Click();
    void Button17Click();
    void Button24Click();
    void Button25Click();
    void Button26Click();
    void IdUDPServer1UDPRead(const std::string& bytes, const std::string& senderIp);
    void IdUDPServer2UDPRead(const std::string& bytes, const std::string& senderIp);

    // The list, for the dialogs.
    void clearList();
    // Appends a row for an identity reply (no duplicate test).
    void appendRow(const IdentityReply& identity, const std::string& senderIp);
    // The selected row; nothing, after the "没有选择设备！" warning over
    // `parent`, when none is selected; nothing, silently, when its MAC cell
    // is empty.
    std::optional<SelectedModule> selectedModule(QWidget* parent);

    ModuleProperties Properties;
    UdpEndpoint* IdUDPServer1 = nullptr;  // property endpoint
    UdpEndpoint* IdUDPServer2 = nullptr;  // search endpoint
    bool stopRequested() const { return stop_ && stop_(); }
    QWidget* window() const { return window_; }

    // Controls, named as in the window design.
    QGroupBox* GroupBox_Devices = nullptr;
    QGroupBox* GroupBox_Notes = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* Button13 = nullptr;
    QPushButton* Button17 = nullptr;
    QPushButton* Button24 = nullptr;
    QPushButton* Button25 = nullptr;
    QPushButton* Button26 = nullptr;

private:
    // Keeps the four endpoints on loopback when the network is.
    void applyNetwork();
    // Opens an endpoint; false, after the port-conflict notice, when it cannot.
    bool openEndpoint(UdpEndpoint& endpoint);
    // One exchange of the read with the module at ip; false when the window
    // is closing.
    std::optional<Reply> exchange(std::string_view request, int pauseMs, const std::string& ip);

    QWidget* window_;
    ReplyFields& fields_;
    std::function<bool()> stop_;
    ModuleNetwork network_;
    TlocateForm* locate_ = nullptr;
    TChangeIPdlg* changeIp_ = nullptr;
    TfSetdlg* properties_ = nullptr;
    TfNhSetDlg* networkOptions_ = nullptr;
    TfPhSetDlg* serialOptions_ = nullptr;
};

}  // namespace rq71::console::netconfig
