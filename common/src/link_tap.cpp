// <asm/termbits.h> (termios2, for rates such as 56000) clashes with
// <termios.h>, so this file uses only the former, as the library does.
#include "link_tap.h"

#include <arpa/inet.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace rq71::common {
namespace {

using Clock = std::chrono::steady_clock;
// Bytes that have not made a whole frame by then are reported as they are.
constexpr auto kStaleAfter = std::chrono::milliseconds(300);

// Cuts one direction's bytes into frames by their length byte.
class FrameSplitter {
public:
    // sent is true for bytes going from the library to the reader and false for the replies. The
    // sink is held by reference, so the TraceSink must be built before the splitter and outlive
    // it.
    FrameSplitter(bool sent, const TraceSink& sink) : sent_(sent), sink_(sink) {}

    void add(const std::uint8_t* p, std::size_t n) {
        pending_.insert(pending_.end(), p, p + n);
        last_ = Clock::now();
        // A frame is its first byte, the count of bytes that follow, plus those bytes: a leading
        // 0x04 needs 5 bytes in all. Each complete frame is emitted and erased; a partial tail
        // waits for more bytes.
        while (!pending_.empty() && pending_.size() >= std::size_t{pending_[0]} + 1u) {
            const std::size_t len = std::size_t{pending_[0]} + 1u;
            emit(Bytes(pending_.begin(), pending_.begin() + static_cast<long>(len)), true);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(len));
        }
    }
    // Bytes left over with nothing new for 300 ms are emitted as an incomplete frame, so a wrong
    // length byte cannot hold the rest of the trace back.
    void flushStale() {
        if (!pending_.empty() && Clock::now() - last_ >= kStaleAfter) flush();
    }
    void flush() {
        if (pending_.empty()) return;
        // The buffer is cleared after the move, so it is left empty in a known state.
        emit(std::move(pending_), false);
        pending_.clear();
    }

private:
    void emit(Bytes b, bool complete) {
        // Frames are stamped with the wall clock when emitted, so a stale frame carries the time
        // of the flush, not the time its bytes arrived.
        if (sink_) sink_(TraceFrame{sent_, std::chrono::system_clock::now(), std::move(b), complete});
    }
    bool sent_;
    const TraceSink& sink_;
    Bytes pending_;
    Clock::time_point last_{};
};

// Retries on EINTR, and on EAGAIN waits up to one second for the descriptor to become writable; a
// timeout, a zero-byte write or any other error gives false.
bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd pf{fd, POLLOUT, 0};
            if (::poll(&pf, 1, 1000) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Raw mode: no CR/LF translation, no software or hardware flow control, no parity, 8 data bits and
// one stop bit, modem lines ignored. VMIN 1 with VTIME 0 makes a read return as soon as one byte
// is there.
void makeRaw(termios2& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// The relay thread's loop and its wake-up pipe.
class Relay {
public:
    // The read end is polled by the relay loops; stop() writes one byte to the other end to wake
    // them.
    Relay() {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    }
    ~Relay() {
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }
    // Derived destructors call this first: Relay's own destructor runs only after the derived
    // members are destroyed, and the thread uses those members until it is joined.
    void stop() {
        if (thread_.joinable()) {
            const char c = 0;
            [[maybe_unused]] auto r = ::write(wake_[1], &c, 1);
            thread_.join();
        }
    }

protected:
    // Called last in each derived constructor body, once every member the loop uses has been
    // built.
    template <typename F>
    void run(F&& f) { thread_ = std::thread(std::forward<F>(f)); }
    int wakeFd() const { return wake_[0]; }

private:
    int wake_[2]{-1, -1};
    std::thread thread_;
};

// Relays bytes between the pseudo-terminal master, whose slave path the library opens, and the
// real device, splitting each direction into traced frames.
class SerialTap final : public LinkTap, Relay {
public:
    SerialTap(int device, int master, int slave, std::string path, TraceSink sink)
        : device_(device), master_(master), slave_(slave), path_(std::move(path)), sink_(std::move(sink)),
          up_(true, sink_), down_(false, sink_) {
        run([this] { loop(); });
    }
    // The thread is stopped before the splitters are flushed, so no other thread touches them;
    // TIOCNXCL releases the exclusive mode set in serial().
    ~SerialTap() override {
        stop();
        up_.flush();
        down_.flush();
        ::ioctl(device_, TIOCNXCL);
        ::close(device_);
        ::close(slave_);
        ::close(master_);
    }
    std::string ptyPath() const override { return path_; }

private:
    // The library sets the rate on the pseudo-terminal; the device follows
    // before the bytes sent at that rate reach it.
    void followRate() {
        // When the library changes the pseudo-terminal's output speed, the device gets the same
        // speed through BOTHER, which takes any value, such as 56000.
        termios2 host{};
        if (::ioctl(master_, TCGETS2, &host) != 0) return;
        // rate_ starts at 0, so the first bytes always set the device's rate; a failed set leaves
        // rate_ as it was, so the next read tries again.
        if (host.c_ospeed == rate_) return;
        termios2 dev{};
        if (::ioctl(device_, TCGETS2, &dev) != 0) return;
        dev.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
        dev.c_cflag |= BOTHER;
        dev.c_ispeed = dev.c_ospeed = host.c_ospeed;
        if (::ioctl(device_, TCSETS2, &dev) == 0) rate_ = host.c_ospeed;
    }

    void loop() {
        std::uint8_t buf[512];
        for (;;) {
            // The 100 ms timeout lets stale partial frames be flushed even when neither side sends
            // anything.
            pollfd p[3] = {{wakeFd(), POLLIN, 0}, {master_, POLLIN, 0}, {device_, POLLIN, 0}};
            const int r = ::poll(p, 3, 100);
            if (r < 0 && errno != EINTR) return;
            // Any event on the wake pipe ends the loop.
            if (p[0].revents) return;
            if (p[1].revents & POLLIN) {
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0) {
                    // The rate is matched before these bytes are written, since the library set it
                    // before sending them.
                    followRate();
                    up_.add(buf, static_cast<std::size_t>(n));
                    writeAll(device_, buf, static_cast<std::size_t>(n));
                }
            }
            if (p[2].revents & POLLIN) {
                const ssize_t n = ::read(device_, buf, sizeof buf);
                if (n > 0) {
                    down_.add(buf, static_cast<std::size_t>(n));
                    writeAll(master_, buf, static_cast<std::size_t>(n));
                }
            }
            // A hang-up or error on the device with no data to read ends the relay.
            if ((p[2].revents & (POLLHUP | POLLERR)) && !(p[2].revents & POLLIN)) return;  // device gone
            up_.flushStale();
            down_.flushStale();
        }
    }

    int device_, master_, slave_;
    std::string path_;
    TraceSink sink_;
    FrameSplitter up_, down_;
    // 0 until a rate has been applied to the device.
    unsigned rate_ = 0;
};

// Accepts the library's connections on a loopback listener and, for each, opens a new connection
// to the reader and relays between the two until either side closes; one connection is served at a
// time, then the next is accepted.
class TcpTap final : public LinkTap, Relay {
public:
    TcpTap(int listener, int localPort, sockaddr_in upstream, TraceSink sink)
        : listener_(listener), localPort_(localPort), upstream_(upstream), sink_(std::move(sink)) {
        run([this] { loop(); });
    }
    ~TcpTap() override {
        stop();
        ::close(listener_);
    }
    int localPort() const override { return localPort_; }

private:
    void loop() {
        for (;;) {
            pollfd p[2] = {{wakeFd(), POLLIN, 0}, {listener_, POLLIN, 0}};
            // No timeout: only the wake pipe or a new connection ends the wait.
            if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
            if (p[0].revents) return;
            if (!(p[1].revents & POLLIN)) continue;
            const int host = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is left behind and the loop polls again.
            if (host < 0) continue;
            const int reader = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool connected =
                reader >= 0 && ::connect(reader, reinterpret_cast<const sockaddr*>(&upstream_), sizeof upstream_) == 0;
            // If the reader cannot be reached, the library's connection is closed at once and the
            // next one is awaited.
            const bool stopped = connected && relay(host, reader);
            if (reader >= 0) ::close(reader);
            ::close(host);
            if (stopped) return;
        }
    }

    // True when asked to stop.
    bool relay(int host, int reader) {
        // New splitters for each connection, so a partial frame from one connection is never
        // joined to bytes of the next.
        FrameSplitter up(true, sink_), down(false, sink_);
        std::uint8_t buf[512];
        for (;;) {
            pollfd p[3] = {{wakeFd(), POLLIN, 0}, {host, POLLIN, 0}, {reader, POLLIN, 0}};
            if (::poll(p, 3, 100) < 0 && errno != EINTR) return false;
            if (p[0].revents) {
                up.flush();
                down.flush();
                return true;
            }
            // Hang-up and error events are read too, so a closed or failed peer shows as a recv of
            // zero or less and ends the connection.
            for (int side = 1; side <= 2; ++side) {
                if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const int from = side == 1 ? host : reader, to = side == 1 ? reader : host;
                const ssize_t n = ::recv(from, buf, sizeof buf, 0);
                // stopped stays false here, so loop() goes on to accept the next connection.
                if (n <= 0) {
                    up.flush();
                    down.flush();
                    return false;  // one side closed: end this connection
                }
                (side == 1 ? up : down).add(buf, static_cast<std::size_t>(n));
                writeAll(to, buf, static_cast<std::size_t>(n));
            }
            up.flushStale();
            down.flushStale();
        }
    }

    int listener_;
    int localPort_;
    sockaddr_in upstream_;
    TraceSink sink_;
};

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// Opens the device non-blocking, makes it exclusive with flock and TIOCEXCL, sets raw mode, then
// creates a pseudo-terminal for the library. On any failure error is filled, every descriptor
// opened so far is closed and nullptr is returned.
std::unique_ptr<LinkTap> LinkTap::serial(const std::string& devicePath, TraceSink sink, std::string& error) {
    const int dev = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (dev < 0) {
        error = errnoText(devicePath);
        return nullptr;
    }
    termios2 t{};
    // LOCK_NB makes flock fail at once when another process holds the lock, instead of waiting.
    if (::flock(dev, LOCK_EX | LOCK_NB) != 0 || ::ioctl(dev, TIOCEXCL) != 0 || ::ioctl(dev, TCGETS2, &t) != 0) {
        error = errnoText(devicePath);
        ::close(dev);
        return nullptr;
    }
    // The result of setting the device's attributes is not checked.
    makeRaw(t);
    ::ioctl(dev, TCSETS2, &t);
    // The master becomes non-blocking only after the slave is set up, so the relay's reads on it
    // never block.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        error = errnoText("pseudo-terminal for the trace");
        if (master >= 0) ::close(master);
        ::close(dev);
        return nullptr;
    }
    // Held open so that the master sees no hang-up between the library's opens.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios2 s{};
    if (slave < 0 || ::ioctl(slave, TCGETS2, &s) != 0) {
        error = errnoText(name);
        if (slave >= 0) ::close(slave);
        ::close(master);
        ::close(dev);
        return nullptr;
    }
    // The slave is put in raw mode too, so the library's bytes reach the master unchanged.
    makeRaw(s);
    ::ioctl(slave, TCSETS2, &s);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The tap's ptyPath() is the slave's name, which openSerial puts into the COM variable.
    return std::make_unique<SerialTap>(dev, master, slave, name, std::move(sink));
}

std::unique_ptr<LinkTap> LinkTap::tcp(const std::string& host, int port, TraceSink sink, std::string& error) {
    sockaddr_in up{};
    up.sin_family = AF_INET;
    up.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &up.sin_addr) != 1) {
        error = "'" + host + "' is not an IPv4 address";
        return nullptr;
    }
    // A failed socket call leaves l negative, which the check below turns into an error.
    const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof local;
    if (l < 0 || ::bind(l, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(l, 4) != 0 ||
        ::getsockname(l, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        error = errnoText("loopback port for the trace");
        if (l >= 0) ::close(l);
        return nullptr;
    }
    return std::make_unique<TcpTap>(l, ntohs(local.sin_port), up, std::move(sink));
}

}  // namespace rq71::common
