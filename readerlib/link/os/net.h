// TCP sockets, detached threads and the socket library's start/stop count
// of the OS layer.
#pragma once

#include <cstdint>

namespace rq71::os {

#if defined(_WIN32)
using Socket = std::uintptr_t;  // SOCKET
constexpr Socket kNoSocket = ~Socket{0};  // INVALID_SOCKET
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
#endif

// Every connection attempt is bounded by this, whatever the OS's own limit.
constexpr int kConnectTimeoutMs = 3000;

bool netStartup() noexcept;   // one start per successful open
void netCleanup() noexcept;   // one stop per close

// Connects to a dotted-decimal IPv4 address; kNoSocket on any failure.
Socket tcpConnect(const char* dottedIp, int port, int timeoutMs) noexcept;
// Sends what the OS takes of n bytes; returns that count, or -1.
int tcpSend(Socket s, const std::uint8_t* buf, int n) noexcept;
// Blocks until bytes arrive; returns the count, 0 when the peer closed, -1 on failure.
int tcpReceive(Socket s, std::uint8_t* buf, int max) noexcept;
// A second descriptor of the same connection, owned by whoever asks.
Socket tcpDuplicate(Socket s) noexcept;
// Ends the connection for every descriptor of it, waking blocked receives.
void tcpShutdown(Socket s) noexcept;
void tcpClose(Socket s) noexcept;

// Starts fn(arg) on a detached thread; false if no thread could start.
bool startDetachedThread(void (*fn)(void*), void* arg) noexcept;

}  // namespace rq71::os
