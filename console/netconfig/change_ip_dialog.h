// The change-IP dialog.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

namespace rq71::console::netconfig {

class DeviceListPage;
class UdpEndpoint;

class TChangeIPdlg : public QDialog {
    Q_OBJECT
public:
    explicit TChangeIPdlg(QWidget* parent = nullptr);
    void attach(DeviceListPage* page) { page_ = page; }

    void MaskEdit1Change();
    void Button1Click();
    void Button2Click();
    void IdUDPServer1UDPRead(const std::string& bytes, const std::string& senderIp);

    QLineEdit* MaskEdit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    UdpEndpoint* IdUDPServer1 = nullptr;
    // The last datagram on the change-IP endpoint and its sender; nothing reads them.
    std::string LastReply;
    std::string LastPeerIp;

private:
    DeviceListPage* page_ = nullptr;
};

}  // namespace rq71::console::netconfig
