/*
 * Serves one ModuleModel over UDP on a service thread and, when the data port is on, joins one TCP
 * host connection to a TCP reader connection on the same thread. start() checks every address,
 * binds the unicast, broadcast and eventfd descriptors and the data listener, then runs run(),
 * which polls them all. Each datagram passes through onRequest: it is recorded, answered by the
 * model, spoiled by the matching faults and sent at once or queued in `pending` for sendDue(). The
 * mutex guards the records, the model, the address, the faults and `pending`; the bridge
 * descriptors and buffers belong to the service thread alone.
 */
#include "sim_netmodule.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace rq71::sim::netmodule {

namespace {

using Clock = std::chrono::steady_clock;

// Captures errno at construction, so it must be built before any call that could overwrite errno,
// such as close().
std::system_error socketError(const std::string& what) { return {errno, std::generic_category(), what}; }

// Port 0 makes this a pure format check, which checkAddress, IsLoopbackAddress and ParseFault use;
// only inet_pton's result 1 (valid dotted text) yields an address.
std::optional<sockaddr_in> parseAddress(std::string_view ip, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    const std::string text(ip);
    if (inet_pton(AF_INET, text.c_str(), &a.sin_addr) != 1) return std::nullopt;
    return a;
}

std::string addressText(const sockaddr_in& a) {
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return buf;
}

// Both checks throw std::invalid_argument, which lets start() and setFaults() refuse a bad address
// before any socket is created.
void checkAddress(std::string_view what, std::string_view ip, bool allowAny) {
    if (!parseAddress(ip, 0))
        throw std::invalid_argument(std::string(what) + " '" + std::string(ip) + "' is not dotted IPv4 text");
    if (!allowAny && !IsLoopbackAddress(ip))
        throw std::invalid_argument(std::string(what) + " '" + std::string(ip) +
                                    "' is outside 127.0.0.0/8 (allowed only with --allow-any-address, "
                                    "inside a test network namespace)");
}

// A bound UDP socket; shared sockets (the broadcast listener) set SO_REUSEADDR
// so that every module of the machine can hear the same broadcast.
int bindUdp(std::string_view ip, std::uint16_t port, bool shared) {
    // Unlike connectTcp, a bad address throws here, because the callers want the failure reported
    // to start() or logged by rogueSocket and moveTo.
    const auto addr = parseAddress(ip, port);
    if (!addr) throw std::invalid_argument("'" + std::string(ip) + "' is not dotted IPv4 text");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw socketError("socket");
    const int on = 1;
    if (shared) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
        // The error is built before close() so that it carries bind's errno, not close's.
        const auto e = socketError("bind " + std::string(ip) + ":" + std::to_string(port));
        ::close(fd);
        throw e;
    }
    return fd;
}

// The data port's listener. SO_REUSEADDR lets a module take its PN back
// while an earlier connection on it is still in TIME_WAIT.
int listenTcp(const std::string& ip, std::uint16_t port) {
    const auto addr = parseAddress(ip, port);
    if (!addr) throw std::invalid_argument("'" + ip + "' is not dotted IPv4 text");
    // Non-blocking, so that acceptHost's accept4 returns at once when a pending connection has
    // already gone.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw socketError("socket");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const std::string where = ip + ":" + std::to_string(port);
    // A backlog of 4 is enough, since acceptHost keeps at most one connection and refuses the
    // rest.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd, 4) != 0) {
        const auto e = socketError("data port " + where);
        ::close(fd);
        throw e;
    }
    return fd;
}

void setNoDelay(int fd) {
    // Bytes go on as they come, so a reply the reader sends in pieces stays in pieces.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A non-blocking connection to the reader, or -1. The connect itself blocks,
// for at most two seconds; on loopback it ends at once.
int connectTcp(const std::string& ip, std::uint16_t port) {
    const auto addr = parseAddress(ip, port);
    if (!addr) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // SO_SNDTIMEO bounds the blocking connect below; the descriptor turns non-blocking only after
    // the connect succeeds, so the bridge's send and recv never wait.
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        // errno is saved across close() because acceptHost logs it after this returns -1.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    setNoDelay(fd);
    return fd;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Adds one to the number after the last '|': "A5|12" becomes "A5|13". A reply without '|' is
// returned as it is; a tag that is not a number parses as 0, so "A5|x" becomes "A5|1".
std::string withWrongTag(const std::string& reply) {
    const auto bar = reply.rfind('|');
    if (bar == std::string::npos) return reply;
    int tag = 0;
    const auto* first = reply.data() + bar + 1;
    std::from_chars(first, reply.data() + reply.size(), tag);
    return reply.substr(0, bar + 1) + std::to_string(tag + 1);
}

// Called only for replies the model gave, so the request is never empty. A get keeps the genuine
// tag: "A7|3" becomes "Arogue|3"; an identity request gets an identity with "rogue" names;
// anything else gets a bare "A".
std::string rogueReply(std::string_view request, const std::string& genuine) {
    if (request.front() == 'G') {
        const auto bar = genuine.rfind('|');
        return "Arogue" + (bar == std::string::npos ? std::string{} : genuine.substr(bar));
    }
    if (request == "X" || request == "B") return "Arogue/0.0.0.0/0*" + std::string(kModelText) + "rogue/rogue";
    return "A";
}

}  // namespace

bool IsLoopbackAddress(std::string_view ip) {
    const auto a = parseAddress(ip, 0);
    return a && (ntohl(a->sin_addr.s_addr) >> 24) == 127;
}

// Splits at the first '@' first, so "late=1500@G" gives match "G" and body "late=1500"; the
// argument is whatever follows the first '=' in the body. A fault with no '@' keeps an empty
// match, which startsWith lets through for every request.
Fault ParseFault(std::string_view text) {
    Fault f;
    std::string_view body = text;
    if (const auto at = text.find('@'); at != std::string_view::npos) {
        f.match = std::string(text.substr(at + 1));
        body = text.substr(0, at);
    }
    const auto eq = body.find('=');
    const auto name = body.substr(0, eq);
    const auto arg = eq == std::string_view::npos ? std::string_view{} : body.substr(eq + 1);
    const auto bad = [&](const char* why) {
        return std::invalid_argument("fault '" + std::string(text) + "': " + why);
    };
    if (name == "late") {
        // Requiring `p` at the end rejects trailing text such as "15x", which from_chars alone
        // would accept as 15.
        const auto [p, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), f.lateMs);
        if (arg.empty() || ec != std::errc() || p != arg.data() + arg.size() || f.lateMs < 0)
            throw bad("late needs a number of milliseconds, e.g. late=1500");
        f.kind = Fault::Kind::Late;
    } else if (name == "status") {
        if (arg.size() != 1 || std::string_view("CRDF").find(arg.front()) == std::string_view::npos)
            throw bad("status needs one of C, R, D, F, e.g. status=R");
        f.kind = Fault::Kind::Status;
        f.status = arg.front();
    } else if (name == "wrong-tag" && arg.empty()) {
        f.kind = Fault::Kind::WrongTag;
    } else if (name == "silent" && arg.empty()) {
        f.kind = Fault::Kind::Silent;
    } else if (name == "rogue") {
        if (!parseAddress(arg, 0)) throw bad("rogue needs an IPv4 address, e.g. rogue=127.0.0.3");
        f.kind = Fault::Kind::Rogue;
        f.rogueAddress = std::string(arg);
    } else {
        throw bad("expected late=MS, status=C|R|D|F, wrong-tag, silent or rogue=ADDR, optionally @PREFIX");
    }
    return f;
}

struct NetModule::Impl {
    NetModuleConfig config;
    ModuleModel model;

    // Mutable so that the const accessors and pollTimeoutMs can lock it.
    mutable std::mutex mutex;
    mutable std::condition_variable requestArrived;
    std::vector<ReceivedRequest> requests;
    std::vector<SentReply> replies;
    // Starts as config.address and changes only in moveTo, so it, not the config, is where the
    // module listens now.
    std::string address;

    // A reply held back by a Late fault: its text, its destination and when it is due.
    struct Pending {
        Clock::time_point due;
        std::string text;
        sockaddr_in to;
    };
    std::vector<Pending> pending;  // late replies of the module's own socket

    int unicastFd = -1;
    int broadcastFd = -1;
    int wakeFd = -1;
    // Maps an address to its socket, or to -1 when binding failed, so a failing rogue address is
    // tried and logged once only.
    std::map<std::string, int> rogueFds;  // service thread only
    std::thread thread;
    bool stopping = false;

    // The data port. The fds and buffers belong to the service thread;
    // dataListenPort is also read under the mutex.
    int dataListenFd = -1;
    std::uint16_t dataListenPort = 0;
    std::string dataListenAddress;
    int hostFd = -1;    // the host's connection, at most one
    int readerFd = -1;  // the serial side; -1 with no reader behind the module
    std::string hostPeer;
    // Each buffer is filled by reading one side and emptied by flushing to the other; run() stops
    // polling a side for input once the buffer it feeds reaches kBridgeCap.
    std::string toHost, toReader;  // bytes read, not yet taken by the other side
    bool readerGone = false;       // the reader closed: the host follows once toHost is out
    bool hostGone = false;         // the host closed: the reader follows once toReader is out
    static constexpr std::size_t kBridgeCap = 64 * 1024;  // stop reading a side beyond this

    // The model takes its address from config before `address` is set; both start as
    // config.address.
    explicit Impl(NetModuleConfig c)
        : config(std::move(c)),
          model(config.address, config.mac.empty() ? MacForAddress(config.address) : config.mac, config.settings),
          address(config.address) {}

    void log(const std::string& line) const {
        if (config.log) config.log(line);
    }

    std::string self() const { return address + ":" + std::to_string(config.port); }

    // Holding the mutex. `fromIp` is the module's address or a rogue's.
    void sendFrom(int fd, const std::string& fromIp, const std::string& text, const sockaddr_in& to) {
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // Every datagram handed to sendto is recorded, including rogue replies, whatever sendto
        // returned.
        replies.push_back({text, fromIp, addressText(to), ntohs(to.sin_port), Clock::now()});
        const std::string from = fd == unicastFd ? self() : "rogue " + fromIp;
        log(from + " > " + text + "  (to " + addressText(to) + ":" + std::to_string(ntohs(to.sin_port)) + ")");
    }

    int rogueSocket(const std::string& ip) {
        if (auto it = rogueFds.find(ip); it != rogueFds.end()) return it->second;
        int fd = -1;
        try {
            fd = bindUdp(ip, 0, false);
        } catch (const std::exception& e) {
            log(std::string("rogue: ") + e.what());
        }
        // A failed bind stores -1 as well, and onRequest then skips the Rogue fault for this
        // address.
        rogueFds[ip] = fd;
        return fd;
    }

    // Holding the mutex.
    void moveTo(const std::string& ip) {
        if (ip == address) return;
        // An address that is not dotted text, or is not loopback without allowAnyAddress, is kept
        // as a setting only; the module stays where it is.
        if (!parseAddress(ip, 0) || (!config.allowAnyAddress && !IsLoopbackAddress(ip))) {
            log(self() + " records the new IP " + ip + " without moving");
            return;
        }
        try {
            // The new socket is bound before the old one is closed, so a failed bind leaves the
            // module serving on its current address.
            const int fd = bindUdp(ip, config.port, false);
            ::close(unicastFd);
            unicastFd = fd;
            address = ip;
            log("module moved to " + self());
        } catch (const std::exception& e) {
            log(self() + " records the new IP " + ip + ", cannot move: " + e.what());
        }
    }

    // Runs on the service thread and holds the mutex throughout, so the model, the faults and the
    // records change together per request.
    void onRequest(const std::string& text, const sockaddr_in& from, bool viaBroadcast) {
        std::lock_guard lock(mutex);
        requests.push_back({text, addressText(from), ntohs(from.sin_port), viaBroadcast, Clock::now()});
        // Notified before the reply is made, so a waitForRequests caller can wake while the reply
        // is still on its way.
        requestArrived.notify_all();
        log(self() + " < " + text + "  (from " + addressText(from) + ":" + std::to_string(ntohs(from.sin_port)) +
            (viaBroadcast ? ", broadcast)" : ")"));

        // A request the model leaves unanswered (a set, an empty datagram) gets no reply and no
        // fault, but it is still recorded above.
        const auto outcome = model.handle(text, viaBroadcast);
        if (!outcome.reply) return;

        std::string reply = *outcome.reply;
        bool silent = false;
        int lateMs = 0;
        // Faults apply in list order to the same reply: Late delays add up, a later Status
        // overwrites an earlier one, and a Rogue reply goes out at once, even when a Silent fault
        // keeps the genuine reply back.
        for (const auto& f : config.faults) {
            if (!startsWith(text, f.match)) continue;
            switch (f.kind) {
                case Fault::Kind::Late: lateMs += f.lateMs; break;
                case Fault::Kind::Status: reply.front() = f.status; break;
                case Fault::Kind::WrongTag:
                    // WrongTag touches only get replies, which are the ones that carry a tag.
                    if (text.front() == 'G') reply = withWrongTag(reply);
                    break;
                case Fault::Kind::Silent: silent = true; break;
                case Fault::Kind::Rogue:
                    if (const int fd = rogueSocket(f.rogueAddress); fd >= 0)
                        sendFrom(fd, f.rogueAddress, rogueReply(text, *outcome.reply), from);
                    break;
            }
        }
        if (!silent) {
            // Two late=500 faults on one request queue the reply for 1000 ms; sendDue sends it.
            if (lateMs > 0)
                pending.push_back({Clock::now() + std::chrono::milliseconds(lateMs), reply, from});
            else
                sendFrom(unicastFd, address, reply, from);
        }
        // The move comes before updateDataListener, which compares `address` with the listener's
        // address and so rebinds the data port at the new IP.
        if (outcome.applied && config.moveOnIpChange) moveTo(model.value("IP"));
        if (outcome.applied) updateDataListener(false);
    }

    // Holding the mutex, or before the thread starts. Rebinds the data
    // listener when the address or the settings call for another one; only
    // `strict` (at start) lets a bind failure through.
    void updateDataListener(bool strict) {
        if (!config.dataPort.enabled) return;
        std::string why;
        const auto port = DataListenPort(model.settings(), &why);
        // Nothing changes while the listener is open on the same port and address, so an end that
        // leaves PN, TP, RM and the IP alone keeps the host's connection.
        if (dataListenFd >= 0 && port == dataListenPort && address == dataListenAddress) return;
        if (dataListenFd >= 0) {
            endBridge("the data port moves");
            ::close(std::exchange(dataListenFd, -1));
            log("data port " + dataListenAddress + ":" + std::to_string(dataListenPort) + " closed");
            // Cleared at once, so dataPort() reports 0 while the port is off or the new bind
            // fails.
            dataListenPort = 0;
        }
        if (!port) {
            log(self() + " data port off: " + why);
            return;
        }
        try {
            dataListenFd = listenTcp(address, *port);
        } catch (const std::system_error& e) {
            // At start the failure reaches start(), which closes everything and rethrows; later a
            // failed rebind only leaves the data port off.
            if (strict) throw;
            log(self() + " data port off: " + e.what());
            return;
        }
        dataListenPort = *port;
        dataListenAddress = address;
        log("data port listening on " + address + ":" + std::to_string(*port));
    }

    void endBridge(const std::string& why) {
        // Without a host there is no bridge, and the reader descriptor exists only alongside a
        // host, so nothing is left open.
        if (hostFd < 0) return;
        ::close(std::exchange(hostFd, -1));
        if (readerFd >= 0) ::close(std::exchange(readerFd, -1));
        toHost.clear();
        toReader.clear();
        // The flags are reset for the next host connection, which the listener may accept right
        // after.
        readerGone = false;
        hostGone = false;
        log("data connection from " + hostPeer + " closed: " + why);
    }

    void acceptHost() {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const int fd = ::accept4(dataListenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const std::string peer = addressText(from) + ":" + std::to_string(ntohs(from.sin_port));
        // The newcomer is accepted only to be closed, so it sees its connection end rather than
        // wait in the backlog.
        if (hostFd >= 0) {
            ::close(fd);
            log("data connection from " + peer + " refused: " + hostPeer + " has the data port");
            return;
        }
        setNoDelay(fd);
        hostFd = fd;
        hostPeer = peer;
        const auto& d = config.dataPort;
        if (d.readerAddress.empty()) {
            log("data connection from " + peer + ", no reader behind the module");
            return;
        }
        const std::string reader = d.readerAddress + ":" + std::to_string(d.readerPort);
        // connectTcp can block the service thread for up to two seconds; a failure leaves the host
        // connected with readerFd -1, and its bytes are then dropped.
        readerFd = connectTcp(d.readerAddress, d.readerPort);
        if (readerFd < 0)
            log("data connection from " + peer + ", reader " + reader + " unreachable: " +
                std::generic_category().message(errno));
        else
            log("data connection from " + peer + " to reader " + reader);
    }

    // Sends what `out` holds as far as `fd` takes it; false when fd failed.
    static bool flush(int fd, std::string& out) {
        while (!out.empty()) {
            const auto n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full socket buffer is no failure: the unsent rest stays in `out` and run() asks
            // for POLLOUT until it is gone.
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            out.erase(0, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads what `fd` has into `into` (or drops it when `into` is null), up
    // to kBridgeCap unless the peer hung up; false at the end of the stream
    // or an error.
    static bool drain(int fd, std::string* into, short revents) {
        const bool hungUp = revents & (POLLHUP | POLLERR);
        std::array<char, 4096> buf;
        for (;;) {
            // At the cap the rest is left in the kernel for later, except after a hang-up, when
            // everything still readable is collected before the side is given up.
            if (into && into->size() >= kBridgeCap && !hungUp) return true;
            const auto n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n > 0) {
                if (into) into->append(buf.data(), static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // recv returning 0 is the end of the stream and gives false; only "no more data now"
            // gives true.
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

    // A side that ends has its bytes still in hand delivered to the other
    // before the bridge closes.
    void onHostEvents(short revents) {
        if (revents & POLLOUT && !flush(hostFd, toHost)) return endBridge("the host's side failed");
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            // With no reader the host's bytes are read and dropped; an end of stream only marks
            // the host gone, so the bytes already in toReader can still reach the reader.
            if (!drain(hostFd, readerFd >= 0 ? &toReader : nullptr, revents)) hostGone = true;
            if (readerFd >= 0 && !flush(readerFd, toReader)) return endBridge("the reader's side failed");
        }
        endBridgeOnceDelivered();
    }

    void onReaderEvents(short revents) {
        if (revents & POLLOUT && !flush(readerFd, toReader)) return endBridge("the reader's side failed");
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            // The reader closes at once and its unsent input is dropped, while what it sent stays
            // in toHost for the host.
            if (!drain(readerFd, &toHost, revents)) {
                ::close(std::exchange(readerFd, -1));
                toReader.clear();
                readerGone = true;
            }
            // After the host has gone there is nobody to flush toHost to.
            if (!hostGone && !flush(hostFd, toHost)) return endBridge("the host's side failed");
        }
        endBridgeOnceDelivered();
    }

    void endBridgeOnceDelivered() {
        // With no reader behind the module, the host's hang-up ends the bridge at once.
        if (hostGone && (readerFd < 0 || toReader.empty())) return endBridge("the host closed it");
        if (readerGone && toHost.empty()) endBridge("the reader closed its side");
    }

    void sendDue() {
        std::lock_guard lock(mutex);
        const auto now = Clock::now();
        // A stable sort keeps replies due at the same moment in arrival order, and the due ones
        // form a prefix that is sent and then erased.
        std::stable_sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.due < b.due; });
        auto it = pending.begin();
        for (; it != pending.end() && it->due <= now; ++it) sendFrom(unicastFd, address, it->text, it->to);
        pending.erase(pending.begin(), it);
    }

    int pollTimeoutMs() const {
        std::lock_guard lock(mutex);
        if (pending.empty()) return -1;
        auto due = pending.front().due;
        for (const auto& p : pending) due = std::min(due, p.due);
        // Rounding up keeps poll from waking just before the due time: 0.3 ms left waits 1 ms. An
        // overdue reply gives 0, and nothing pending waits without limit.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
        return static_cast<int>(std::max<decltype(left)>(left, 0));
    }

    void receive(int fd, bool viaBroadcast) {
        // 65536 bytes hold any UDP datagram, so none is cut short; a failed receive is dropped
        // without a record.
        std::array<char, 65536> buf;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const auto n = ::recvfrom(fd, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        onRequest(std::string(buf.data(), static_cast<std::size_t>(n)), from, viaBroadcast);
    }

    void run() {
        for (;;) {
            int uni = 0;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                // Read under the mutex because moveTo may replace it during receive.
                uni = unicastFd;
            }
            // The data sockets come before the listener, so that a host that
            // closes and connects again is let go before its new connection
            // is looked at.
            std::vector<pollfd> fds{{wakeFd, POLLIN, 0}, {uni, POLLIN, 0}};
            // Indices 0 and 1 are fixed; the broadcast socket, when present, is always at 2, which
            // the broadcast check after poll relies on.
            if (broadcastFd >= 0) fds.push_back({broadcastFd, POLLIN, 0});
            const auto hostAt = fds.size();
            if (hostFd >= 0) {
                // A host that has gone is left out (poll skips a negative fd): it would only report its hang-up.
                const bool room = readerFd < 0 || toReader.size() < kBridgeCap;
                // Input is not asked for while the reader's buffer is full, so a host faster than
                // the reader is held back by TCP rather than by memory.
                fds.push_back({hostGone ? -1 : hostFd,
                               static_cast<short>((room ? POLLIN : 0) | (toHost.empty() ? 0 : POLLOUT)), 0});
            }
            const auto readerAt = fds.size();
            if (readerFd >= 0)
                fds.push_back({readerFd,
                               static_cast<short>((toHost.size() < kBridgeCap ? POLLIN : 0) |
                                                  (toReader.empty() ? 0 : POLLOUT)),
                               0});
            const auto listenAt = fds.size();
            if (dataListenFd >= 0) fds.push_back({dataListenFd, POLLIN, 0});

            const int r = ::poll(fds.data(), fds.size(), pollTimeoutMs());
            // Any poll error except an interrupt ends the thread.
            if (r < 0 && errno != EINTR) break;
            if (r < 0) continue;
            if (fds[0].revents & POLLIN) {
                std::uint64_t v = 0;
                // Reading resets the eventfd's counter, so a stop() wake-up does not keep poll
                // returning.
                [[maybe_unused]] const auto ignored = ::read(wakeFd, &v, sizeof v);
            }
            // The host descriptor before the host's events, so the reader's handling can tell that
            // they ended the bridge.
            const int bridged = hostFd;
            if (hostAt < readerAt && fds[hostAt].revents) onHostEvents(fds[hostAt].revents);
            // Unless the host's events just ended the bridge.
            if (readerAt < listenAt && fds[readerAt].revents && hostFd == bridged && readerFd >= 0)
                onReaderEvents(fds[readerAt].revents);
            if (listenAt < fds.size() && (fds[listenAt].revents & POLLIN)) acceptHost();
            // Configuration last: an end may close or move the data sockets.
            if (fds[1].revents & POLLIN) receive(uni, false);
            if (broadcastFd >= 0 && (fds[2].revents & POLLIN)) receive(broadcastFd, true);
            // Runs each pass, after any request a Late fault may just have queued.
            sendDue();
        }
    }

    void closeAll() {
        // Runs before the descriptors are closed, so a host connection and its reader are closed
        // and logged too.
        endBridge("the module stops");
        for (int* fd : {&unicastFd, &broadcastFd, &wakeFd, &dataListenFd})
            if (*fd >= 0) ::close(std::exchange(*fd, -1));
        for (auto& [ip, fd] : rogueFds)
            if (fd >= 0) ::close(fd);
        rogueFds.clear();
        // Reset so that dataPort() reports 0 once the module has stopped.
        dataListenPort = 0;
    }
};

NetModule::NetModule(NetModuleConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

NetModule::~NetModule() { stop(); }

void NetModule::start() {
    auto& d = *impl_;
    // A joinable thread means start() already succeeded, whether or not stop() has run since.
    if (d.thread.joinable()) throw std::logic_error("NetModule started twice");
    const auto& c = d.config;
    // Every address is checked before anything is bound, so a refused address throws
    // std::invalid_argument with no socket opened.
    checkAddress("module address", c.address, c.allowAnyAddress);
    if (!c.broadcastAddress.empty()) checkAddress("broadcast address", c.broadcastAddress, c.allowAnyAddress);
    for (const auto& f : c.faults)
        if (f.kind == Fault::Kind::Rogue) checkAddress("rogue address", f.rogueAddress, c.allowAnyAddress);
    if (c.dataPort.enabled && !c.dataPort.readerAddress.empty())
        checkAddress("reader address", c.dataPort.readerAddress, c.allowAnyAddress);
    try {
        d.unicastFd = bindUdp(c.address, c.port, false);
        if (!c.broadcastAddress.empty()) d.broadcastFd = bindUdp(c.broadcastAddress, c.port, true);
        d.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (d.wakeFd < 0) throw socketError("eventfd");
        d.updateDataListener(true);
    } catch (...) {
        // Closes whatever was bound before the failure, leaving the module as before start().
        d.closeAll();
        throw;
    }
    d.stopping = false;
    // The lambda holds a reference to the Impl, which the unique_ptr keeps alive until after the
    // destructor's stop() has joined the thread.
    d.thread = std::thread([&d] { d.run(); });
}

void NetModule::stop() {
    auto& d = *impl_;
    if (!d.thread.joinable()) return;
    {
        std::lock_guard lock(d.mutex);
        // Set under the mutex, which run() checks before each poll; the eventfd write then ends a
        // poll that would otherwise wait.
        d.stopping = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(d.wakeFd, &one, sizeof one);
    d.thread.join();
    std::lock_guard lock(d.mutex);
    // After the join nothing else touches the Impl; queued late replies are dropped, not sent.
    d.pending.clear();
    d.closeAll();
}

std::string NetModule::address() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->address;
}

// No lock: only the faults are written into the config after construction.
std::uint16_t NetModule::port() const { return impl_->config.port; }

std::string NetModule::mac() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.mac();
}

std::uint16_t NetModule::dataPort() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->dataListenPort;
}

std::vector<ReceivedRequest> NetModule::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<SentReply> NetModule::replies() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->replies;
}

void NetModule::clearRecords() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
    impl_->replies.clear();
}

bool NetModule::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // The predicate form survives spurious wake-ups; false means the time ran out with fewer than
    // n requests.
    return impl_->requestArrived.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

std::map<std::string, std::string, std::less<>> NetModule::settings() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.settings();
}

std::string NetModule::setting(std::string_view code) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.value(code);
}

int NetModule::flashCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.flashCount();
}

void NetModule::setFaults(std::vector<Fault> faults) {
    // Checked before locking, so a refused rogue address throws and leaves the current faults in
    // place.
    for (const auto& f : faults)
        if (f.kind == Fault::Kind::Rogue) checkAddress("rogue address", f.rogueAddress, impl_->config.allowAnyAddress);
    std::lock_guard lock(impl_->mutex);
    impl_->config.faults = std::move(faults);
}

}  // namespace rq71::sim::netmodule
