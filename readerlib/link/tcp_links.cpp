// TCP links to the reader's network module: connection, receive thread, close.
#include <algorithm>
#include <new>

#include "RQ71_C.h"
#include "link/exchange.h"
#include "link/frame_log.h"
#include "link/link_state.h"

namespace rq71 {
namespace {

constexpr int kOpenAttempts = 5;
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

}  // namespace

void closeNetLink(int port) noexcept {
    LinkState& s = linkState();
    os::Socket& sock = s.netSocket[port];
    if (sock == os::kNoSocket) return;
    os::tcpShutdown(sock);  // wakes the receive thread's pending receive
    os::tcpClose(sock);
    sock = os::kNoSocket;
    os::netCleanup();
}

}  // namespace rq71

using namespace rq71;

RQ71_API int RQ71_CALL OpenNet(int Port, char* IPAddress) {
    if (!isNetHandle(Port)) return RQ71_INVALID_HANDLE;
    if (!os::netStartup()) return RQ71_COMMUNICATION_ERROR;
    const os::Socket sock = os::tcpConnect(IPAddress, Port, os::kConnectTimeoutMs);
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
    closeNetLink(Port);  // a connection left in the slot would be unreachable
    s.netSocket[Port] = sock;
    {
        NetGuard lk(s.net.lock);
        receiver->generation = ++g_lastGeneration;
        s.net.currentGeneration = receiver->generation;
    }
    s.currentNetPort = Port;
    if (!os::startDetachedThread(receiveLoop, receiver)) {
        delete receiver;
        os::tcpClose(own);
        closeNetLink(Port);
        return RQ71_COMMUNICATION_ERROR;
    }
    return RQ71_OK;
}

RQ71_API int RQ71_CALL OpenNetPort(int Port, char* IPAddress, unsigned char* ComAdr, int* PortHandle) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    if (!isNetHandle(Port)) return RQ71_INVALID_HANDLE;
    if (s.portOpen[Port] == 1) return RQ71_PORT_ALREADY_OPEN;

    int rc = RQ71_COMMUNICATION_ERROR;
    for (int i = 0; i < kOpenAttempts && rc != RQ71_OK; ++i) rc = OpenNet(Port, IPAddress);
    if (rc != RQ71_OK) {
        *PortHandle = -1;
        return RQ71_COMMUNICATION_ERROR;
    }
    *PortHandle = Port;
    unsigned char adr = 0xFF;
    if (probeReader(Port, &adr) != RQ71_OK) {
        closeNetLink(Port);
        *PortHandle = -1;
        return RQ71_COMMUNICATION_ERROR;
    }
    *ComAdr = adr;
    s.portOpen[Port] = 1;
    evaluateLogSwitch(Port);
    return RQ71_OK;
}

RQ71_API int RQ71_CALL CloseNetPort(int Port) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    if (isNetHandle(Port) && s.portOpen[Port] == 1) {
        closeNetLink(Port);
        s.portOpen[Port] = 0;
    }
    return RQ71_OK;
}
