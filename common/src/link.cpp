/*
 * Turns link URLs into LinkTarget values and back, and opens and closes the reader library's
 * connection for each kind of target: TCP, a numbered COM port, a device path, or a search over
 * COM ports. When tracing is on, a LinkTap relay sits between the library and the reader: for
 * serial links the COM environment variable is pointed at the tap's pseudo-terminal, and for TCP
 * the library connects to the tap's loopback port. open always closes the previous connection
 * first, and on failure leaves the reason in detail_ beside the returned result code.
 */
#include "rq71_common/link.h"

#include <netdb.h>
#include <arpa/inet.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include "RQ71_C.h"
#include "link_tap.h"
#include "rq71_common/reader_values.h"

namespace rq71::common {
namespace {

// The reader's factory rate first, then the console's order.
constexpr std::array<int, 6> kRateOrder{5, 6, 4, 2, 1, 0};
// The COM number a device path is opened as.
constexpr int kDeviceCom = 255;

// E.g. COM 3 gives "RQ71_C_COM3".
std::string comVariable(int com) { return "RQ71_C_COM" + std::to_string(com); }

// The device the library opens for COM n.
std::string comDevicePath(int com) {
    // A set, non-empty variable overrides the default, which maps COM n to /dev/ttyS(n-1), e.g.
    // COM 1 to /dev/ttyS0.
    const char* named = std::getenv(comVariable(com).c_str());
    if (named && *named) return named;
    return "/dev/ttyS" + std::to_string(com - 1);
}

Parsed<std::string> resolveIPv4(const std::string& host) {
    in_addr a{};
    // A dotted IPv4 literal is returned as given with no lookup; any other name goes through
    // getaddrinfo restricted to IPv4, and the first address it returns is used.
    if (::inet_pton(AF_INET, host.c_str(), &a) == 1) return Parsed<std::string>::ok(host);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int r = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (r != 0 || !res) return Parsed<std::string>::fail("cannot resolve '" + host + "': " + ::gai_strerror(r));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(res);
    return Parsed<std::string>::ok(text);
}

}  // namespace

Parsed<LinkTarget> parseTcpTarget(std::string_view hostPort) {
    // rfind takes the last colon, so the port is whatever follows it; a colon in the first
    // position means an empty host and is refused.
    const auto colon = hostPort.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return Parsed<LinkTarget>::fail("'" + std::string(hostPort) + "' is not HOST:PORT (e.g. 127.0.0.1:6000)");
    const auto port = parseNumber(hostPort.substr(colon + 1), 1024, 65535);
    if (!port)
        return Parsed<LinkTarget>::fail("'" + std::string(hostPort) + "': the TCP port must be a number from 1024 to 65535");
    LinkTarget s;
    s.kind = LinkKind::Tcp;
    s.host = std::string(hostPort.substr(0, colon));
    s.port = static_cast<int>(*port);
    return Parsed<LinkTarget>::ok(std::move(s));
}

Parsed<LinkTarget> parseLinkUrl(std::string_view url) {
    const std::string u(url);
    // The prefixes are matched case-sensitively and in this order.
    if (url.starts_with("tcp://")) return parseTcpTarget(url.substr(6));
    if (url.starts_with("device:")) {
        // Only an empty path is refused here; whether the path exists is checked at open.
        if (url.size() == 7) return Parsed<LinkTarget>::fail("'" + u + "': the device path is missing");
        LinkTarget s;
        s.kind = LinkKind::Device;
        s.device = std::string(url.substr(7));
        return Parsed<LinkTarget>::ok(std::move(s));
    }
    if (url.starts_with("com:")) {
        LinkTarget s;
        // Only the exact text "auto" starts a search; anything else must be a COM number from 1 to
        // 255.
        if (url.substr(4) == "auto") {
            s.kind = LinkKind::AutoCom;
            return Parsed<LinkTarget>::ok(std::move(s));
        }
        const auto n = parseNumber(url.substr(4), 1, 255);
        if (!n) return Parsed<LinkTarget>::fail("'" + u + "': the COM number must be 1 to 255");
        s.kind = LinkKind::Com;
        s.com = static_cast<int>(*n);
        return Parsed<LinkTarget>::ok(std::move(s));
    }
    return Parsed<LinkTarget>::fail("'" + u + "' is not a link: use tcp://HOST:PORT, com:N, com:auto or device:PATH");
}

// The inverse of parseLinkUrl for the kind, port and path; a baud code or address in the target is
// not written into the URL.
std::string linkUrl(const LinkTarget& s) {
    switch (s.kind) {
    case LinkKind::Com: return "com:" + std::to_string(s.com);
    case LinkKind::Device: return "device:" + s.device;
    case LinkKind::Tcp: return "tcp://" + s.host + ":" + std::to_string(s.port);
    case LinkKind::AutoCom: return "com:auto";
    }
    // Reached only for a kind value outside the enum, giving an empty URL.
    return {};
}

ReaderLink::ReaderLink() = default;
ReaderLink::~ReaderLink() { close(); }

std::string ReaderLink::url() const {
    // After a successful COM search, the URL names the port found, e.g. "com:3", instead of
    // "com:auto".
    if (target_.kind == LinkKind::AutoCom && foundCom_ > 0) return "com:" + std::to_string(foundCom_);
    return linkUrl(target_);
}

int ReaderLink::open(const LinkTarget& target, const LinkOptions& options) {
    // Closing first releases any earlier handle and tap; foundCom_ is cleared so url() cannot
    // report a port from an earlier search.
    close();
    target_ = target;
    options_ = options;
    detail_.clear();
    foundCom_ = 0;
    switch (target.kind) {
    case LinkKind::Tcp: return openTcp();
    case LinkKind::Com: return openSerial(target.com, comDevicePath(target.com));
    case LinkKind::Device: {
        struct stat st{};
        // The path must exist before any port is opened; otherwise this returns a communication
        // error with the missing path in detail_.
        if (::stat(target.device.c_str(), &st) != 0) {
            detail_ = "no device " + target.device;
            return RQ71_COMMUNICATION_ERROR;
        }
        ::setenv(comVariable(kDeviceCom).c_str(), target.device.c_str(), 1);
        return openSerial(kDeviceCom, target.device);
    }
    case LinkKind::AutoCom: {
        int port = -1, handle = -1;
        unsigned char adr = 0xFF;
        // The search tries a single rate: the target's baud code if given, else code 5 (57600),
        // unlike openSerial, which can try every rate.
        const int code = target.baudCode.value_or(kRateOrder[0]);
        const int r = AutoOpenComPort(&port, &adr, code, &handle);
        if (r != 0) {
            detail_ = "no reader answered on COM1 to COM12";
            return r;
        }
        foundCom_ = port;
        // Without a trace the handle from the search is kept as it is.
        if (!options_.trace) {
            handle_ = handle;
            baudCode_ = code;
            answered_ = adr;
            address_ = target.address;
            return 0;
        }
        // With a trace, the found port is closed and reopened through openSerial; target_ is first
        // given the rate just found, so openSerial tries only that code, and the AutoCom kind
        // keeps url() reporting the found port.
        CloseSpecComPort(port);  // opened again through the trace relay
        LinkTarget found = target;
        found.baudCode = code;
        target_ = found;
        const int again = openSerial(port, comDevicePath(port));
        target_.kind = LinkKind::AutoCom;
        return again;
    }
    }
    // Reached only for a kind value outside the enum.
    return RQ71_COMMUNICATION_ERROR;
}

int ReaderLink::openSerial(int com, const std::string& path) {
    // The tap opens the real device itself, and the COM variable is pointed at its
    // pseudo-terminal, so the OpenComPort call below goes through the relay.
    if (options_.trace) {
        tap_ = LinkTap::serial(path, options_.trace, detail_);
        if (!tap_) return RQ71_COMMUNICATION_ERROR;
        ::setenv(comVariable(com).c_str(), tap_->ptyPath().c_str(), 1);
    }
    // A pinned baud code makes a one-element list; otherwise every code in kRateOrder is tried in
    // turn until one opens.
    std::array<int, 1> one{target_.baudCode.value_or(0)};
    const std::span<const int> codes = target_.baudCode ? std::span<const int>(one) : std::span<const int>(kRateOrder);
    int r = RQ71_COMMUNICATION_ERROR;
    for (int code : codes) {
        unsigned char adr = 0xFF;
        int handle = -1;
        r = OpenComPort(com, &adr, code, &handle);
        if (r == 0) {
            handle_ = handle;
            baudCode_ = code;
            answered_ = adr;
            address_ = target_.address;
            return 0;
        }
        // A port that is already open stops the loop, since trying other rates cannot change that
        // result.
        if (r == RQ71_PORT_ALREADY_OPEN) break;
    }
    // Any failure drops the tap. The detail reads e.g. "no reader answered on /dev/ttyS0 at
    // 57600", or "at any rate" when no code was pinned.
    tap_.reset();
    if (r == RQ71_PORT_ALREADY_OPEN)
        detail_ = "COM" + std::to_string(com) + " is already open";
    else
        detail_ = "no reader answered on " + path +
                  (target_.baudCode ? " at " + std::to_string(rateForBaudCode(*target_.baudCode)) : std::string(" at any rate"));
    return r;
}

int ReaderLink::openTcp() {
    // The name is resolved before the tap is made, because LinkTap::tcp accepts only a numeric
    // IPv4 address.
    const auto ip = resolveIPv4(target_.host);
    if (!ip) {
        detail_ = ip.error;
        return RQ71_COMMUNICATION_ERROR;
    }
    std::string connectTo = *ip;
    int port = target_.port;
    if (options_.trace) {
        tap_ = LinkTap::tcp(*ip, target_.port, options_.trace, detail_);
        if (!tap_) return RQ71_COMMUNICATION_ERROR;
        // The library connects to the tap's loopback listener, which relays to the reader; a
        // failure message still names the reader's host and port.
        connectTo = "127.0.0.1";
        port = tap_->localPort();
    }
    unsigned char adr = 0xFF;
    int handle = -1;
    const int r = OpenNetPort(port, connectTo.data(), &adr, &handle);
    if (r != 0) {
        tap_.reset();
        detail_ = "no reader answered at " + target_.host + ":" + std::to_string(target_.port);
        return r;
    }
    handle_ = handle;
    // -1 marks a network link, which has no baud code.
    baudCode_ = -1;
    answered_ = adr;
    address_ = target_.address;
    return 0;
}

void ReaderLink::close() {
    // Handles from 1 to 255 are closed as serial ports and larger ones as network connections; -1
    // or 0 closes nothing. The tap is dropped after the library has closed its side.
    if (handle_ > 0) {
        if (handle_ <= 255)
            CloseSpecComPort(handle_);
        else
            CloseNetPort(handle_);
    }
    handle_ = -1;
    tap_.reset();
}

}  // namespace rq71::common
