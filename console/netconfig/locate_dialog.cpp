#include "netconfig/locate_dialog.h"

#include <QEventLoop>
#include <QTimer>

#include "netconfig/device_list_page.h"
#include "netconfig/ip_entry.h"
#include "netconfig/udp_endpoint.h"
#include "platform/message_boxes.h"
#include "widgets/controls.h"

namespace rq71::console::netconfig {

TlocateForm::TlocateForm(QWidget* parent)
    : IpEntryDialog(parent, "locateForm", QStringLiteral("搜索指定设备"),
                    QStringLiteral("提示：指定搜索功能多数被用于查找跨网段设备")) {
    IdUDPServer2 = ui::named(new UdpEndpoint(this), "IdUDPServer2");
    connect(IdUDPServer2, &UdpEndpoint::datagramArrived, this, &TlocateForm::IdUDPServer2UDPRead);
}

void TlocateForm::IdUDPServer2UDPRead(const std::string& bytes, const std::string& senderIp) {
    keepDatagram(bytes, senderIp);
}

// Sends "X" once to the typed address and waits a second for that address's
// answer; other senders do not end the wait.
void TlocateForm::Button1Click() {
    if (!page_) return;
    const auto address = ReadIpEntry(IpEntryText(MaskEdit1));
    if (!address) {
        platform::warning(this, kBadIpNotice);
        return;
    }
    const std::string ip = address->toStdString();
    page_->clearList();
    const auto opened = IdUDPServer2->open();
    if (!opened) {
        platform::information(this, TextFromWire(opened.notice));
        return;
    }
    IdUDPServer2->setDestination(page_->network().module(ip));
    IdUDPServer2->allowBroadcast();
    // A loopback console sends nowhere else (the endpoint refuses); the wait
    // then runs out as for a silent address.
    IdUDPServer2->send(SearchRequest());

    LastReply.clear();
    bool answered = false;
    {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(IdUDPServer2, &UdpEndpoint::datagramArrived, &loop, [&] {
            if (!LastReply.empty() && LastPeerIp == ip) {
                answered = true;
                loop.quit();
            }
        });
        timer.start(1000);
        loop.exec();
    }
    if (!answered) {
        close();
        return;
    }
    if (!IsAcceptedReply(LastReply)) return;
    page_->appendRow(ParseIdentityReply(LastReply), LastPeerIp);
    close();
}

}  // namespace rq71::console::netconfig
