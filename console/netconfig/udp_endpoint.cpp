#include "netconfig/udp_endpoint.h"

#include <QHostAddress>
#include <QNetworkProxy>

#include <array>
#include <optional>

#include <sys/socket.h>

namespace rq71::console::netconfig {

UdpEndpoint::UdpEndpoint(QObject* parent, std::uint16_t localPort)
    : QObject(parent), socket_(this), requestedPort_(localPort) {
    // Datagrams go straight to the local network; no proxy look-up either.
    socket_.setProxy(QNetworkProxy::NoProxy);
    connect(&socket_, &QUdpSocket::readyRead, this, &UdpEndpoint::readPending);
}

UdpEndpoint::~UdpEndpoint() = default;

OpenResult UdpEndpoint::open() {
    // A second call on a bound socket reports success and keeps the port it already has.
    if (isOpen()) return {};
    if (!socket_.bind(QHostAddress::AnyIPv4, requestedPort_, QAbstractSocket::DontShareAddress)) {
        socket_.abort();
        return {false, std::string(kPortConflictNotice)};
    }
    return {};
}

bool UdpEndpoint::isOpen() const { return socket_.state() == QAbstractSocket::BoundState; }

// The socket's own port, not requestedPort_: with 0 requested, this is the one the operating
// system picked.
std::uint16_t UdpEndpoint::localPort() const { return isOpen() ? socket_.localPort() : 0; }

// QAbstractSocket has no option for SO_BROADCAST, so it goes on the descriptor.
bool UdpEndpoint::allowBroadcast() {
    if (!isOpen()) return false;
    const int on = 1;
    // The descriptor exists only while bound, hence the isOpen check above. A failing setsockopt
    // is reported as false.
    return ::setsockopt(static_cast<int>(socket_.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on,
                        sizeof on) == 0;
}

bool UdpEndpoint::broadcastAllowed() const {
    if (!isOpen()) return false;
    int on = 0;
    socklen_t len = sizeof on;
    if (::getsockopt(static_cast<int>(socket_.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, &len) != 0)
        return false;
    return on != 0;
}

bool UdpEndpoint::send(std::string_view bytes) { return sendTo(bytes, destination_); }

namespace {

// setAddress also accepts IPv6 text, so the protocol check is what makes "::1" come back empty.
std::optional<QHostAddress> ipv4(const std::string& ip) {
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(ip)) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return address;
}

}  // namespace

bool IsLoopbackAddress(const std::string& ip) {
    const auto address = ipv4(ip);
    return address && address->isLoopback();
}

bool UdpEndpoint::reaches(const std::string& ip) const {
    return loopbackOnly_ ? IsLoopbackAddress(ip) : ipv4(ip).has_value();
}

bool UdpEndpoint::sendTo(std::string_view bytes, const Destination& to) {
    if (!isOpen() || !reaches(to.ip)) return false;
    // reaches has already parsed to.ip, so ipv4 yields a value here.
    const QHostAddress address = *ipv4(to.ip);
    const auto sent = socket_.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), address, to.port);
    // A short write or -1 counts as a failed send.
    return sent == static_cast<qint64>(bytes.size());
}

void UdpEndpoint::readPending() {
    // A datagram longer than the buffer is cut to kReadBufferSize bytes; QUdpSocket discards the
    // rest.
    std::array<char, kReadBufferSize> buffer{};
    while (socket_.hasPendingDatagrams()) {
        QHostAddress sender;
        const qint64 n = socket_.readDatagram(buffer.data(), buffer.size(), &sender);
        // A read error ends the loop.
        if (n < 0) break;
        bool v4 = false;
        // An IPv4-mapped sender becomes plain dotted text, so ReplySender's string comparison
        // matches the address that was sent to.
        const quint32 ip = sender.toIPv4Address(&v4);
        const QString senderText = v4 ? QHostAddress(ip).toString() : sender.toString();
        emit datagramArrived(std::string(buffer.data(), static_cast<std::size_t>(n)), senderText.toStdString());
    }
}

QString TextFromWire(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string WireFromText(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace rq71::console::netconfig
