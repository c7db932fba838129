/*
 * Sends a new IP address, typed into the shared masked entry, to the module selected in the device
 * list through the dialog's own UDP endpoint. The click handler checks the selection and the
 * address and opens the endpoint. It then sends two fixed request sequences with sleeps between
 * them, clears the device list and closes. Incoming datagrams are only stored.
 */
#include "netconfig/change_ip_dialog.h"

#include <chrono>
#include <thread>

#include "netconfig/device_list_page.h"
#include "netconfig/ip_entry.h"
#include "netconfig/udp_endpoint.h"
#include "platform/message_boxes.h"
#include "widgets/controls.h"

namespace rq71::console::netconfig {

namespace {
// Blocks the calling thread; the pauses in Button1Click add up to 100+50+10+200+100+50+100 = 610
// ms.
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

TChangeIPdlg::TChangeIPdlg(QWidget* parent)
    : IpEntryDialog(parent, "ChangeIPdlg", QStringLiteral("修改IP地址"), QString()) {
    IdUDPServer1 = ui::named(new UdpEndpoint(this), "IdUDPServer1");
    connect(IdUDPServer1, &UdpEndpoint::datagramArrived, this, &TChangeIPdlg::IdUDPServer1UDPRead);
}

void TChangeIPdlg::IdUDPServer1UDPRead(const std::string& bytes, const std::string& senderIp) {
    keepDatagram(bytes, senderIp);
}

// The new address goes out twice: to the listed address, then by broadcast
// to the module's MAC. Nothing is awaited.
void TChangeIPdlg::Button1Click() {
    // Without an attached page there is neither a selection nor a network to address.
    if (!page_) return;
    const auto module = page_->selectedModule(this);
    if (!module) return;
    const auto address = ReadIpEntry(IpEntryText(MaskEdit1));
    if (!address) {
        platform::warning(this, kBadIpNotice);
        return;
    }
    const auto opened = IdUDPServer1->open();
    if (!opened) {
        platform::information(this, TextFromWire(opened.notice));
        return;
    }
    // Built once and sent in both passes.
    const std::string request = ChangeIpRequest(WireFromText(*address));

    IdUDPServer1->setDestination(page_->network().module(module->ip));
    IdUDPServer1->send(SearchRequest());
    pause(100);
    IdUDPServer1->send(BeginRequest());
    pause(50);
    IdUDPServer1->send(request);
    pause(10);
    IdUDPServer1->send(EndChangeIpRequest());
    pause(200);

    // The second pass goes to the broadcast address and picks the module by the MAC bytes from its
    // row, not by its IP.
    IdUDPServer1->setDestination(page_->network().broadcast());
    IdUDPServer1->allowBroadcast();
    IdUDPServer1->send(SelectRequest(module->mac));
    pause(100);
    IdUDPServer1->send(BeginRequest());
    pause(50);
    IdUDPServer1->send(request);
    pause(100);
    IdUDPServer1->send(EndChangeIpRequest());

    // Rows that show the old address are dropped; a new search fills the list again.
    page_->clearList();
    close();
}

}  // namespace rq71::console::netconfig
