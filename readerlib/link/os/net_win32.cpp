// Windows Sockets backend: one WSAStartup per successful open, one
// WSACleanup per close; receive threads from CreateThread.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <new>

#include "link/os/net.h"

namespace rq71::os {
namespace {

// Socket values cross the OS-layer interface as Socket and are cast back to the Winsock SOCKET for
// each call.
SOCKET sock(Socket s) noexcept { return static_cast<SOCKET>(s); }

// A heap record that carries the function and its argument through CreateThread, which passes only
// one pointer to the new thread.
struct ThreadStart {
    void (*fn)(void*);
    void* arg;
};

DWORD WINAPI threadMain(LPVOID p) {
    // The record is copied and freed before fn runs, so it is released even when fn never returns.
    const ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    start.fn(start.arg);
    return 0;
}

}  // namespace

bool netStartup() noexcept {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void netCleanup() noexcept { WSACleanup(); }

Socket tcpConnect(const char* dottedIp, int port, int timeoutMs) noexcept {
    if (!dottedIp) return kNoSocket;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = inet_addr(dottedIp);
    // inet_addr gives INADDR_NONE for text it cannot parse, which ends the connect before any
    // socket exists.
    if (addr.sin_addr.s_addr == INADDR_NONE) return kNoSocket;

    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kNoSocket;
    // Non-blocking for the connect only, so that its wait has our bound.
    u_long nonBlocking = 1;
    bool ok = ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
    if (ok && ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // WSAEWOULDBLOCK means the connect is under way; any other error fails at once.
        ok = WSAGetLastError() == WSAEWOULDBLOCK;
        if (ok) {
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            // The time-out is split into seconds and microseconds, e.g. 2500 ms gives 2 s and
            // 500000 µs.
            timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
            int err = 0;
            int len = sizeof err;
            // Winsock ignores select's first argument. A connect counts only when the socket is
            // writable and SO_ERROR reads 0.
            ok = ::select(0, nullptr, &writable, &failed, &tv) > 0 && FD_ISSET(s, &writable) &&
                 getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 && err == 0;
        }
    }
    nonBlocking = 0;
    // The socket goes back to blocking mode, so later sends and receives block. If that step
    // fails, the socket is closed like a failed connect.
    if (!ok || ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    const BOOL one = TRUE;
    // TCP_NODELAY sends small frames at once instead of holding them back. Its result is not
    // checked.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return static_cast<Socket>(s);
}

int tcpSend(Socket s, const std::uint8_t* buf, int n) noexcept {
    const int r = ::send(sock(s), reinterpret_cast<const char*>(buf), n, 0);
    return r == SOCKET_ERROR ? -1 : r;
}

int tcpReceive(Socket s, std::uint8_t* buf, int max) noexcept {
    const int r = ::recv(sock(s), reinterpret_cast<char*>(buf), max, 0);
    // SOCKET_ERROR becomes -1. A 0 from recv means the peer has closed its side.
    return r == SOCKET_ERROR ? -1 : r;
}

Socket tcpDuplicate(Socket s) noexcept {
    WSAPROTOCOL_INFOW info{};
    // Duplicating into this same process gives a second handle to the same connection, which can
    // be closed on its own.
    if (WSADuplicateSocketW(sock(s), GetCurrentProcessId(), &info) != 0) return kNoSocket;
    const SOCKET d = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
    return d == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(d);
}

// Stops both directions but keeps the handle; tcpClose releases it.
void tcpShutdown(Socket s) noexcept { ::shutdown(sock(s), SD_BOTH); }

void tcpClose(Socket s) noexcept { closesocket(sock(s)); }

bool startDetachedThread(void (*fn)(void*), void* arg) noexcept {
    // nothrow new lets an allocation failure return false rather than throw out of a noexcept
    // function.
    ThreadStart* start = new (std::nothrow) ThreadStart{fn, arg};
    if (!start) return false;
    const HANDLE t = CreateThread(nullptr, 0, threadMain, start, 0, nullptr);
    if (!t) {
        // CreateThread failed, so the record never reached threadMain and is freed here.
        delete start;
        return false;
    }
    CloseHandle(t);  // detached: nobody waits for it
    return true;
}

}  // namespace rq71::os
