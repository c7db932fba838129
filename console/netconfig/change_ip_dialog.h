// The change-IP dialog.
#pragma once

#include <string>

#include "netconfig/ip_entry_dialog.h"

namespace rq71::console::netconfig {

class UdpEndpoint;

// The change-IP dialog: the new address goes to the selected module.
class TChangeIPdlg : public IpEntryDialog {
    Q_OBJECT
public:
    explicit TChangeIPdlg(QWidget* parent = nullptr);

    void Button1Click() override;
    // Keeps the last datagram; nothing reads it.
    void IdUDPServer1UDPRead(const std::string& bytes, const std::string& senderIp);

    UdpEndpoint* IdUDPServer1 = nullptr;
};

}  // namespace rq71::console::netconfig
