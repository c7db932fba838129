#include "netconfig/send_and_wait.h"

#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace rq71::console::netconfig {

namespace {

// Processes events, sleeping between them, until an admitted accepted reply
// arrives or the wait is over. Each arrival is checked as it comes, so a
// datagram from another sender handled in the same round cannot hide it.
std::optional<Reply> waitForReply(UdpEndpoint& endpoint, const ReplySender& from) {
    std::optional<Reply> accepted;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto arrival = QObject::connect(
        &endpoint, &UdpEndpoint::datagramArrived, &loop,
        [&](const std::string& bytes, const std::string& senderIp) {
            if (accepted || !from.admits(senderIp) || !IsAcceptedReply(bytes)) return;
            accepted = Reply{bytes, senderIp};
            loop.quit();
        });
    timer.start(kAttemptWait);
    loop.exec();
    QObject::disconnect(arrival);
    return accepted;
}

}  // namespace

std::optional<Reply> SendAndWait(UdpEndpoint& endpoint, ReplyFields& fields, std::string_view request,
                                 std::chrono::milliseconds pause, const ReplySender& from) {
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        endpoint.send(request);
        fields.LastReply.clear();
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        if (auto reply = waitForReply(endpoint, from)) {
            // Another datagram handled after it in the same round may have
            // overwritten the fields; the caller reads the accepted one.
            fields.store(reply->text, reply->senderIp);
            return reply;
        }
    }
    return std::nullopt;
}

}  // namespace rq71::console::netconfig
