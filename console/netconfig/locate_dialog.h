// The search-by-address dialog.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

namespace rq71::console::netconfig {

class DeviceListPage;
class UdpEndpoint;

class TlocateForm : public QDialog {
    Q_OBJECT
public:
    explicit TlocateForm(QWidget* parent = nullptr);
    void attach(DeviceListPage* page) { page_ = page; }

    void MaskEdit1Change();
    void Button1Click();
    void Button2Click();
    void IdUDPServer2UDPRead(const std::string& bytes, const std::string& senderIp);

    QLineEdit* MaskEdit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    UdpEndpoint* IdUDPServer2 = nullptr;
    // The last datagram on the locate endpoint and its sender.
    std::string LastReply;
    std::string LastPeerIp;

private:
    DeviceListPage* page_ = nullptr;
};

}  // namespace rq71::console::netconfig
