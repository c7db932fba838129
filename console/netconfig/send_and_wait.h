// The request-and-wait step of the configuration sequences: send, pause,
// then wait up to one second for an accepted reply, three attempts in all.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "netconfig/udp_endpoint.h"

namespace rq71::console::netconfig {

// The main window's record of the latest datagram on either of its two
// endpoints. Its arrival handlers call store(); SendAndWait clears LastReply
// before each wait.
struct ReplyFields {
    std::string LastReply;
    std::string LastPeerIp;

    void store(const std::string& bytes, const std::string& senderIp) {
        LastReply = bytes;
        LastPeerIp = senderIp;
    }
};

// Who may end a wait. A request sent to one module's address is answered by
// that module alone: a datagram from any other sender must neither end the
// wait nor fill a setting. Broadcast exchanges take any module's reply.
class ReplySender {
public:
    static ReplySender Address(std::string ip) { return ReplySender(std::move(ip)); }
    static ReplySender AnyModule() { return ReplySender(std::nullopt); }

    bool admits(std::string_view senderIp) const { return !ip_ || *ip_ == senderIp; }

private:
    explicit ReplySender(std::optional<std::string> ip) : ip_(std::move(ip)) {}
    std::optional<std::string> ip_;
};

struct Reply {
    std::string text;
    std::string senderIp;
};

inline constexpr int kSendAttempts = 3;
inline constexpr std::chrono::milliseconds kAttemptWait{1000};

// Each attempt sends the request from the endpoint to its destination, clears
// fields.LastReply, sleeps `pause` with the thread blocked (no datagram is
// handled then), then processes events for up to kAttemptWait until a
// datagram that begins with "A" arrives on this endpoint from a sender that
// `from` admits. Returns that reply at once, also left in `fields`; nothing
// after three failed attempts. Replies that arrived during the pause are
// handled at the start of the wait. Must run on the endpoint's thread.
std::optional<Reply> SendAndWait(UdpEndpoint& endpoint, ReplyFields& fields, std::string_view request,
                                 std::chrono::milliseconds pause, const ReplySender& from);

}  // namespace rq71::console::netconfig
