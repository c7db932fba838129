// A UDP endpoint of the configuration page: one socket bound to an
// operating-system-chosen port on all IPv4 addresses, kept until its owner
// goes. Datagrams are std::string (one char per byte) and addresses dotted
// text, as in the protocol code; Qt types stay inside this class.
#pragma once

#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <cstdint>
#include <string>
#include <string_view>

#include "netconfig/protocol.h"

namespace rq71::console::netconfig {

// The notice an operation shows, in an information box, when its endpoint
// cannot be opened; the operation is then abandoned.
inline constexpr std::string_view kPortConflictNotice = "服务端口冲突！";

struct OpenResult {
    bool ok = true;
    std::string notice;  // kPortConflictNotice when !ok

    explicit operator bool() const { return ok; }
};

class UdpEndpoint : public QObject {
    Q_OBJECT
public:
    static constexpr int kReadBufferSize = 8192;

    // localPort is 0 in the console: the operating system picks the port.
    explicit UdpEndpoint(QObject* parent = nullptr, std::uint16_t localPort = 0);
    ~UdpEndpoint() override;

    // Binds and starts receiving; changes nothing when already open.
    OpenResult open();
    bool isOpen() const;
    std::uint16_t localPort() const;  // 0 while closed

    // Permits sending to a broadcast address (SO_BROADCAST).
    bool allowBroadcast();
    bool broadcastAllowed() const;

    void setDestination(Destination d) { destination_ = std::move(d); }
    const Destination& destination() const { return destination_; }

    // An endpoint kept on loopback sends nothing outside 127.0.0.0/8.
    void keepOnLoopback(bool on) { loopbackOnly_ = on; }
    // Whether a datagram to ip may leave this endpoint: a dotted IPv4 address,
    // on loopback when the endpoint is kept there. Addresses are read as
    // inet_aton reads them: "127.000.000.002" reaches 127.0.0.2 (whose
    // replies then carry "127.0.0.2"), "010.0.0.1" is 8.0.0.1.
    bool reaches(const std::string& ip) const;

    // Sends one datagram to the destination. False when the endpoint is
    // closed, the address is not one it reaches, or the send fails.
    bool send(std::string_view bytes);
    bool sendTo(std::string_view bytes, const Destination& to);

signals:
    // One per datagram, on the thread that owns the endpoint (the user
    // interface thread), with the datagram's bytes (at most kReadBufferSize)
    // and the sender's IPv4 address as dotted text.
    void datagramArrived(const std::string& bytes, const std::string& senderIp);

private:
    void readPending();

    QUdpSocket socket_;
    std::uint16_t requestedPort_;
    Destination destination_;
    bool loopbackOnly_ = false;
};

// True for an IPv4 address in 127.0.0.0/8, read as UdpEndpoint reads it.
bool IsLoopbackAddress(const std::string& ip);

// Names travel as the bytes the operator typed; the console's code page is UTF-8.
QString TextFromWire(std::string_view bytes);
std::string WireFromText(const QString& text);

}  // namespace rq71::console::netconfig
