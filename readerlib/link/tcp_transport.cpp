// The TCP transport: a receive thread per connection appends to the one
// shared input, and the reply waits block on its arrival signal.
#include "link/tcp_transport.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "RQ71_C.h"
#include "link/frame_log.h"
#include "link/link_state.h"
#include "link/os/deadline.h"
#include "link/os/net.h"
#include "link/os/sync.h"

namespace rq71 {
namespace {

constexpr int kReceiveChunk = 99;

std::uint64_t g_lastGeneration = 0;  // under the net input lock

// The thread owns a descriptor of its own for the connection, so a close of
// the link's descriptor (and the reuse of its number) never reaches it.
struct Receiver {
    os::Socket socket;
    std::uint64_t generation;
};

void receiveLoop(void* arg) {
    const Receiver self = *static_cast<Receiver*>(arg);
    delete static_cast<Receiver*>(arg);
    NetInput& in = linkState().net;
    std::uint8_t chunk[kReceiveChunk];
    for (;;) {
        const int n = os::tcpReceive(self.socket, chunk, kReceiveChunk);
        if (n <= 0) break;
        NetGuard lk(in.lock);
        if (self.generation != in.currentGeneration) continue;
        // Bytes beyond the buffer's capacity are dropped.
        const int take = std::min(n, kNetCapacity - in.length);
        std::copy(chunk, chunk + take, in.buffer + in.length);
        in.length += take;
        in.arrived.notifyAll();
    }
    os::tcpClose(self.socket);
}

bool frameComplete(const std::uint8_t* b, int n) noexcept { return n > 0 && b[0] + 1 == n; }

// Frames by their lengths alone fill the bytes exactly.
bool framesFillExactly(const std::uint8_t* buf, int count) noexcept {
    int pos = 0;
    while (pos < count) pos += buf[pos] + 1;
    return count > 0 && pos == count;
}

// Waits on the current link's input until `complete` holds for its bytes
// or a time rule ends the wait; copies the bytes out on completion.
template <class Complete>
int gather(std::uint8_t* buffer, int* count, Complete complete, bool logReply) noexcept {
    LinkState& s = linkState();
    // Condition variable waits run on real time, also under a virtual clock.
    const os::Deadline deadline(os::waitClockMs(), replyTimeoutMs(), kSilentLimitMs);
    int n = 0;
    {
        NetGuard lk(s.net.lock);
        for (;;) {
            *count = s.net.length;
            if (complete(s.net.buffer, s.net.length)) {
                n = s.net.length;
                std::memcpy(buffer, s.net.buffer, static_cast<std::size_t>(n));
                break;
            }
            // A full buffer drops what follows, so the reply can never complete.
            if (*count >= kNetCapacity) return RQ71_COMMUNICATION_ERROR;
            const bool received = *count > 0;
            if (deadline.passed(os::waitClockMs(), received)) return RQ71_COMMUNICATION_ERROR;
            s.net.arrived.waitUntil(s.net.lock, deadline.endMs(received) + 1);
        }
    }
    if (logReply) logFrame(s.currentNetPort, "R;", buffer, n);
    return RQ71_OK;
}

class NetTransport final : public Transport {
public:
    // Stale bytes of an earlier reply are dropped first. Each send call that
    // takes bytes is one log record.
    int send(int handle, const std::uint8_t* frame, unsigned length) const noexcept override {
        LinkState& s = linkState();
        clearReceiveBuffer();
        {
            NetGuard lk(s.net.lock);
            s.net.clearLocked();
        }
        unsigned int sent = 0;
        while (sent < length) {
            const int took = os::tcpSend(s.netSocket[handle], frame + sent, static_cast<int>(length - sent));
            if (took < 0) return RQ71_COMMUNICATION_ERROR;
            logFrame(handle, "W;", frame + sent, took);
            sent += static_cast<unsigned int>(took);
        }
        return RQ71_OK;
    }

    // The current link's input, whatever the handle: one record when whole.
    int gatherFrame(int, std::uint8_t* buffer, int* count) const noexcept override {
        return gather(buffer, count, frameComplete, true);
    }

    // Statuses are not looked at, and nothing is logged.
    int gatherInventory(int, std::uint8_t* buffer, int* count) const noexcept override {
        return gather(buffer, count, framesFillExactly, false);
    }

    int drain(int, std::uint8_t* out, int* length) const noexcept override {
        NetInput& in = linkState().net;
        NetGuard lk(in.lock);
        const int n = std::min(in.length, kNetCapacity);
        if (n > 0) std::memcpy(out, in.buffer, static_cast<std::size_t>(n));
        in.clearLocked();
        *length = n;
        return RQ71_OK;
    }

    bool close(int handle) const noexcept override {
        closeNetLink(handle);
        return true;
    }
};

const NetTransport g_net;

}  // namespace

const Transport& netTransport() noexcept { return g_net; }

void closeNetLink(int port) noexcept {
    os::Socket& sock = linkState().netSocket[port];
    if (sock == os::kNoSocket) return;
    os::tcpShutdown(sock);  // wakes the receive thread's pending receive
    os::tcpClose(sock);
    sock = os::kNoSocket;
    os::netCleanup();
}

int connectNetLink(int port, const char* ip) noexcept {
    if (!isNetHandle(port)) return RQ71_INVALID_HANDLE;
    if (!os::netStartup()) return RQ71_COMMUNICATION_ERROR;
    const os::Socket sock = os::tcpConnect(ip, port, os::kConnectTimeoutMs);
    if (sock == os::kNoSocket) {
        os::netCleanup();
        return RQ71_COMMUNICATION_ERROR;
    }
    const os::Socket own = os::tcpDuplicate(sock);
    Receiver* receiver = own == os::kNoSocket ? nullptr : new (std::nothrow) Receiver{own, 0};
    if (!receiver) {
        if (own != os::kNoSocket) os::tcpClose(own);
        os::tcpClose(sock);
        os::netCleanup();
        return RQ71_COMMUNICATION_ERROR;
    }
    LinkState& s = linkState();
    closeNetLink(port);  // a connection left in the slot would be unreachable
    s.netSocket[port] = sock;
    {
        NetGuard lk(s.net.lock);
        receiver->generation = ++g_lastGeneration;
        s.net.currentGeneration = receiver->generation;
    }
    s.currentNetPort = port;
    if (!os::startDetachedThread(receiveLoop, receiver)) {
        delete receiver;
        os::tcpClose(own);
        closeNetLink(port);
        return RQ71_COMMUNICATION_ERROR;
    }
    return RQ71_OK;
}

}  // namespace rq71
