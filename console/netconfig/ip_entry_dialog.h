// What the search-by-address and change-IP dialogs share: an optional hint
// line, one group box with the prompt, the masked entry and OK / Cancel, the
// entry's range warning, and the last datagram of the dialog's endpoint.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

namespace rq71::console::netconfig {

class DeviceListPage;
class UdpEndpoint;

class IpEntryDialog : public QDialog {
    Q_OBJECT
public:
    void attach(DeviceListPage* page) { page_ = page; }

    void MaskEdit1Change();
    virtual void Button1Click() = 0;
    void Button2Click();

    QLineEdit* MaskEdit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    // The last datagram on the dialog's endpoint and its sender.
    std::string LastReply;
    std::string LastPeerIp;

protected:
    // hint: the line above the group box; empty for none.
    IpEntryDialog(QWidget* parent, const char* objectName, const QString& title, const QString& hint);
    void keepDatagram(const std::string& bytes, const std::string& senderIp);

    DeviceListPage* page_ = nullptr;
};

}  // namespace rq71::console::netconfig
