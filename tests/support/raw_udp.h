// A plain UDP socket for tests: send from a chosen address, receive with a
// time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rq71::test {

// A dotted IPv4 address and port as a socket address.
inline sockaddr_in ipv4Address(const std::string& ip, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

struct Datagram {
    std::string bytes;
    std::string fromIp;
    std::uint16_t fromPort = 0;
};

class RawUdp {
public:
    // Bound to ip:port; without `reuse` no other socket may share the port.
    explicit RawUdp(const std::string& ip, std::uint16_t port = 0, bool reuse = false) {
        // Failures of socket and bind are not thrown: bound() reports whether the bind worked.
        // With port 0 the kernel chooses the port, which port() can then read.
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // SO_REUSEADDR has to be set before bind, because bind is where it decides which sockets
        // may share ip:port.
        if (reuse) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const auto a = address(ip, port);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawUdp() { ::close(fd_); }
    RawUdp(const RawUdp&) = delete;
    RawUdp& operator=(const RawUdp&) = delete;

    bool bound() const { return bound_; }
    // It asks the kernel on each call, so after a bind to port 0 it returns the port that was
    // chosen.
    std::uint16_t port() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    void sendTo(const std::string& bytes, const std::string& ip, std::uint16_t port) const {
        const auto a = address(ip, port);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    std::optional<Datagram> receive(std::chrono::milliseconds timeout) const {
        pollfd p{fd_, POLLIN, 0};
        // poll returns 0 on timeout and -1 on error; both give nullopt, and so does a failed
        // recvfrom.
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        // 65536 bytes is enough for any UDP payload, so no datagram is cut short.
        char buf[65536];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const auto n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return std::nullopt;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        // fromIp and fromPort let a test check which address a reply came from.
        return Datagram{std::string(buf, static_cast<std::size_t>(n)), ip, ntohs(from.sin_port)};
    }
    std::optional<Datagram> exchange(const std::string& request, const std::string& ip, std::uint16_t port,
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const {
        // The result is the first datagram that arrives within the timeout, from any sender, not
        // necessarily from ip:port.
        sendTo(request, ip, port);
        return receive(timeout);
    }

private:
    static sockaddr_in address(const std::string& ip, std::uint16_t port) { return ipv4Address(ip, port); }
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace rq71::test
