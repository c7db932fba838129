// POSIX sockets backend. There is no socket library to start on POSIX, but
// the start/stop count is kept so the open/close pairing stays observable.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "link/os/deadline.h"
#include "link/os/net.h"
#include "link/os/sync.h"

namespace rq71::os {
namespace {
std::atomic<int> g_netStarts{0};
}

bool netStartup() noexcept {
    g_netStarts.fetch_add(1);
    return true;
}

void netCleanup() noexcept {
    int n = g_netStarts.load();
    // A failed exchange reloads n, so the loop retries with the current count and never takes it
    // below zero.
    while (n > 0 && !g_netStarts.compare_exchange_weak(n, n - 1)) {
    }
}

Socket tcpConnect(const char* dottedIp, int port, int timeoutMs) noexcept {
    if (!dottedIp) return kNoSocket;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_aton(dottedIp, &addr.sin_addr) == 0) return kNoSocket;

    // The socket is non-blocking so the connect can be bounded by timeoutMs rather than by the
    // OS's own limit.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return kNoSocket;
    int ok = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok && errno == EINPROGRESS) {
        const Deadline deadline(waitClockMs(), timeoutMs);
        pollfd p{s, POLLOUT, 0};
        int r;
        // The time left is taken afresh after each interrupted poll, so interruptions do not
        // stretch the total wait.
        do r = ::poll(&p, 1, deadline.leftMs(waitClockMs()));
        while (r < 0 && errno == EINTR);
        int err = 0;
        socklen_t len = sizeof err;
        // A poll timeout (r == 0) fails. Otherwise SO_ERROR holds the outcome of the connect.
        ok = r > 0 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    if (!ok) {
        ::close(s);
        return kNoSocket;
    }
    const int flags = ::fcntl(s, F_GETFL);
    ::fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

int tcpSend(Socket s, const std::uint8_t* buf, int n) noexcept {
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into -1 instead of SIGPIPE. The count may be less than
        // n.
        const ssize_t r = ::send(s, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (r >= 0) return static_cast<int>(r);
        if (errno != EINTR) return -1;
    }
}

int tcpReceive(Socket s, std::uint8_t* buf, int max) noexcept {
    for (;;) {
        const ssize_t r = ::recv(s, buf, static_cast<size_t>(max), 0);
        if (r >= 0) return static_cast<int>(r);
        if (errno != EINTR) return -1;
    }
}

// The new descriptor refers to the same connection. On failure it is -1, which equals kNoSocket.
Socket tcpDuplicate(Socket s) noexcept { return ::fcntl(s, F_DUPFD_CLOEXEC, 0); }

// Unlike close, this ends the connection for every descriptor, waking a receive blocked on a
// duplicate.
void tcpShutdown(Socket s) noexcept { ::shutdown(s, SHUT_RDWR); }

void tcpClose(Socket s) noexcept { ::close(s); }

bool startDetachedThread(void (*fn)(void*), void* arg) noexcept {
    try {
        // std::thread throws when it cannot start a thread, and that becomes false.
        std::thread(fn, arg).detach();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace rq71::os
