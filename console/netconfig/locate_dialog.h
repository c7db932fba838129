// The search-by-address dialog.
#pragma once

#include <string>

#include "netconfig/ip_entry_dialog.h"

namespace rq71::console::netconfig {

class UdpEndpoint;

// The search-by-address dialog.
class TlocateForm : public IpEntryDialog {
    Q_OBJECT
public:
    // Sets up the shared IP dialog with a hint and creates IdUDPServer2, whose datagrams reach
    // IdUDPServer2UDPRead.
    explicit TlocateForm(QWidget* parent = nullptr);

    // Waits at most one second for the typed address to answer.
    void Button1Click() override;
    void IdUDPServer2UDPRead(const std::string& bytes, const std::string& senderIp);

    UdpEndpoint* IdUDPServer2 = nullptr;
};

}  // namespace rq71::console::netconfig
