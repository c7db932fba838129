/*
 * Runs the simulated reader on one service thread that polls a pty and loopback TCP listeners. It
 * assembles request frames from each input, hands them one at a time to a ReaderModel, and queues
 * the replies as timed chunks, optionally spoiled by test-set faults, which are written out once
 * due. Test code on other threads reaches the model, the faults, the recorded requests and
 * unsolicited output through separate mutexes, then pokes an eventfd so poll wakes and recomputes
 * its timeout. start opens every endpoint before the thread runs, and stop joins the thread before
 * closing the descriptors it owns. While replies are pending on any input, the next command waits,
 * as on a single processor.
 */
#include "sim_reader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "frame_assembler.h"
#include "pty_port.h"

namespace rq71::sim {

namespace {

// Past this, stop reading from a client until the reader catches up.
constexpr std::size_t kInputCap = 64 * 1024;
// Unsolicited data for a pty nobody reads must not grow for ever.
constexpr std::size_t kOutputCap = 1024 * 1024;

// Builds the error from errno as it stands at the call, so callers that close a descriptor first
// save and restore errno.
[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Xorshift32 with shifts 13, 17 and 5, keeping the top byte of each state; n of 0 gives no bytes.
// It serves the garbage-bytes fault and the unsolicited data a pty hears at the wrong bit rate.
Bytes garbage(int n) {
    // Fixed seed: the same bytes every time, so a failing test can be replayed.
    std::uint32_t x = 0x2545F491u;
    Bytes out(static_cast<std::size_t>(n));
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

// A piece of reply due at a set time. A close chunk, which schedule builds with no bytes, ends the
// connection once it is released.
struct Chunk {
    Clock::time_point due;
    Bytes bytes;
    bool close = false;
};

// One served input, either the pty or one TCP connection. Bytes go from in (framed requests)
// through the model to scheduled, then to out when due, then to the fd.
struct Endpoint {
    bool isPty = false;
    int fd = -1;
    std::string name;
    FrameAssembler in;
    Clock::time_point lastInput{};
    Bytes out;                   // handed to the fd as soon as it takes it
    std::deque<Chunk> scheduled;  // reply bytes not due yet
    bool eof = false;            // peer sent FIN: serve what came, then close
    bool closing = false;        // close once out is written
    // Set on a read or write error or a hang-up; reap then removes the endpoint even if output is
    // still pending.
    bool dead = false;
};

// port is the one actually bound, read back after bind, so a configured 0 reports the kernel's
// choice.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
};

}  // namespace

struct SimReader::Impl {
    explicit Impl(SimConfig c) : config(std::move(c)), model(config.state, config.tags, config.radio) {
        // The sink only appends under outMu and wakes the thread; the bytes reach endpoints later,
        // in takeUnsolicited.
        model.setUnsolicitedSink([this](std::span<const std::uint8_t> b) { queueUnsolicited(b); });
    }

    SimConfig config;

    mutable std::mutex modelMu;
    ReaderModel model;

    std::mutex faultMu;
    std::optional<Faults> faults;
    // Counts reply frames, not requests: a request answered by two frames uses up two.
    int faultsLeft = 0;  // < 0: until cleared

    mutable std::mutex recMu;
    mutable std::condition_variable recCv;
    std::vector<Frame> requests;
    // Open TCP connections, not counting the pty; waitForConnections waits on it through recCv.
    std::size_t connections = 0;

    std::mutex outMu;
    Bytes unsolicited;
    bool acceptUnsolicited = false;

    // Owned by the service thread while it runs.
    int wakeFd = -1;
    PtyPort pty;
    std::vector<Listener> listeners;
    std::vector<std::unique_ptr<Endpoint>> eps;
    // Round-robin cursor into eps for serveOne. It may equal eps.size(), which the modulo wraps to
    // 0.
    std::size_t nextServe = 0;
    unsigned nextConnId = 1;

    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> isRunning{false};
    // Never cleared, so a SimReader starts only once, even after stop.
    bool started = false;
    std::string bind;

    void log(const std::string& line) const {
        if (config.log) config.log(line);
    }

    // Adds 1 to the eventfd counter so poll returns. Callers other than stop hold outMu, and
    // closeAll closes the fd under outMu, so the fd cannot be closed between the check and the
    // write. stop calls this before the join, while the fd is still open.
    void wake() const {
        const std::uint64_t one = 1;
        if (wakeFd >= 0) {
            [[maybe_unused]] const auto r = ::write(wakeFd, &one, sizeof one);
        }
    }

    // Makes the service thread look at the model again (a new tick time).
    void poke() {
        std::lock_guard lk(outMu);
        wake();
    }

    // The host's rate on the pty is the reader's (or one of them is unknown).
    bool ptyRateMatches() const {
        // A rate of 0 means unknown, and an unknown side counts as a match. This locks modelMu, so
        // it must not be called while modelMu is held.
        int reader = 0;
        {
            std::lock_guard lk(modelMu);
            reader = model.state().bitRate();
        }
        const int host = pty.bitRate();
        return reader == 0 || host == 0 || reader == host;
    }

    void queueUnsolicited(std::span<const std::uint8_t> b) {
        // Under the lock, so stop() cannot close the wake fd in between.
        std::lock_guard lk(outMu);
        // Before start and after stop the flag is false, so the bytes are dropped.
        if (!acceptUnsolicited) return;
        unsolicited.insert(unsolicited.end(), b.begin(), b.end());
        wake();
    }

    void openEndpoints() {
        // Nonblocking, so draining it in run never stalls.
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0) fail("eventfd");
        if (config.pty) {
            pty.open();
            int rate = 0;
            {
                std::lock_guard lk(modelMu);
                rate = model.state().bitRate();
            }
            // The host side starts at the reader's configured rate; a code without a rate leaves
            // the pty as it opened.
            if (rate > 0) pty.setBitRate(rate);
            auto ep = std::make_unique<Endpoint>();
            ep->isPty = true;
            // The fd belongs to pty, so closeAll and reap close it through pty.close rather than
            // ::close.
            ep->fd = pty.masterFd();
            ep->name = "pty " + pty.slavePath();
            eps.push_back(std::move(ep));
        }
        for (std::uint16_t port : config.tcpPorts) listeners.push_back(openListener(port));
    }

    Listener openListener(std::uint16_t port) {
        Listener l;
        l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (l.fd < 0) fail("socket");
        const int on = 1;
        ::setsockopt(l.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, bind.c_str(), &a.sin_addr);
        const std::string where = bind + ":" + std::to_string(port);
        if (::bind(l.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            const int e = errno;
            ::close(l.fd);
            errno = e;
            fail("bind " + where);
        }
        if (::listen(l.fd, 16) != 0) {
            const int e = errno;
            ::close(l.fd);
            errno = e;
            fail("listen " + where);
        }
        // Reads back the bound port, which differs from the requested one when that was 0.
        socklen_t len = sizeof a;
        ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&a), &len);
        l.port = ntohs(a.sin_port);
        return l;
    }

    // Runs only while no service thread is using the descriptors: after the join in stop, or when
    // start fails before the thread exists.
    void closeAll() {
        for (auto& ep : eps)
            if (!ep->isPty && ep->fd >= 0) ::close(ep->fd);
        eps.clear();
        pty.close();
        for (auto& l : listeners) ::close(l.fd);
        listeners.clear();
        {
            std::lock_guard lk(outMu);
            if (wakeFd >= 0) ::close(wakeFd);
            wakeFd = -1;
        }
        std::lock_guard lk(recMu);
        connections = 0;
    }

    // Counts TCP endpoints only and wakes waiters in waitForConnections. It runs after each accept
    // and after removals.
    void setConnectionCount() {
        const auto n = static_cast<std::size_t>(
            std::count_if(eps.begin(), eps.end(), [](const auto& e) { return !e->isPty; }));
        {
            std::lock_guard lk(recMu);
            connections = n;
        }
        recCv.notify_all();
    }

    void acceptAll(const Listener& l) {
        for (;;) {
            // The listener is nonblocking, so accepting goes on until the backlog is empty. Other
            // errors are logged, and the remaining connections wait for the next poll.
            const int fd = ::accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) log("accept: " + std::string(std::strerror(errno)));
                break;
            }
            // Pieces of a reply must leave as pieces.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            auto ep = std::make_unique<Endpoint>();
            ep->fd = fd;
            // Connection numbers keep rising across all listeners and are never reused, so log
            // lines stay apart.
            ep->name = "tcp " + bind + ":" + std::to_string(l.port) + " #" + std::to_string(nextConnId++);
            log(ep->name + " connected");
            eps.push_back(std::move(ep));
            setConnectionCount();
        }
    }

    // Reads until the fd has no more data, the input cap is reached, or the endpoint ends. While
    // the pty host runs at a bit rate other than the reader's, its bytes are counted and discarded
    // as unheard, then logged once after the loop.
    void readFrom(Endpoint& ep, Clock::time_point now) {
        std::uint8_t buf[4096];
        std::size_t misheard = 0;
        while (!ep.dead && !ep.eof && ep.in.buffered() < kInputCap) {
            const ssize_t n = ::read(ep.fd, buf, sizeof buf);
            if (n > 0 && ep.isPty && !ptyRateMatches()) {
                misheard += static_cast<std::size_t>(n);
                continue;
            }
            if (n > 0) {
                ep.in.feed({buf, static_cast<std::size_t>(n)});
                ep.lastInput = now;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // End of file on a socket is the peer's FIN. An unfinished frame is dropped, but
            // complete frames stay to be served, and reap closes the connection once they are
            // answered. On the pty, end of file or any other error ends the endpoint.
            if (n == 0 && !ep.isPty) {
                ep.eof = true;
                if (const auto d = ep.in.dropStale()) log(ep.name + " dropped " + std::to_string(d) + " bytes");
            } else {
                log(ep.name + " read: " + (n == 0 ? std::string("end of file") : std::strerror(errno)));
                ep.dead = true;
            }
        }
        if (misheard > 0)
            log(ep.name + " dropped " + std::to_string(misheard) + " bytes sent at " + std::to_string(pty.bitRate()) +
                " bit/s");
    }

    void flush(Endpoint& ep) {
        while (!ep.dead && !ep.out.empty()) {
            // Sockets use send with MSG_NOSIGNAL, so a vanished peer shows up as an error here
            // rather than as SIGPIPE. A partial write removes only what was taken, and EAGAIN
            // leaves the rest for POLLOUT.
            const ssize_t n = ep.isPty ? ::write(ep.fd, ep.out.data(), ep.out.size())
                                       : ::send(ep.fd, ep.out.data(), ep.out.size(), MSG_NOSIGNAL);
            if (n > 0) {
                ep.out.erase(ep.out.begin(), ep.out.begin() + n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            log(ep.name + " write: " + std::strerror(errno));
            ep.dead = true;
        }
    }

    void releaseDue(Endpoint& ep, Clock::time_point now) {
        // Moves every due chunk, in queue order, into the output. A close chunk sets closing and
        // drops everything queued after it, since nothing more goes out on that connection.
        while (!ep.scheduled.empty() && ep.scheduled.front().due <= now) {
            Chunk& c = ep.scheduled.front();
            ep.out.insert(ep.out.end(), c.bytes.begin(), c.bytes.end());
            if (c.close) {
                ep.closing = true;
                ep.scheduled.clear();
                break;
            }
            ep.scheduled.pop_front();
        }
    }

    void reap() {
        bool removed = false;
        for (std::size_t i = 0; i < eps.size();) {
            Endpoint& ep = *eps[i];
            // Dead endpoints go at once. Others go only when they are closing, or at end of input
            // with no complete frame left, and have nothing left to write or schedule.
            const bool done = ep.dead || ((ep.closing || (ep.eof && !ep.in.hasFrame())) && ep.out.empty() &&
                                          ep.scheduled.empty());
            if (!done) {
                ++i;
                continue;
            }
            if (ep.isPty) {
                // Only an unexpected error gets here; the pty is not reopened.
                pty.close();
            } else {
                ::close(ep.fd);
                log(ep.name + " closed");
            }
            eps.erase(eps.begin() + static_cast<std::ptrdiff_t>(i));
            // Keeps the cursor on the same next endpoint: with eps A, B, C and nextServe 2 (C),
            // removing A makes it 1, which is still C.
            if (nextServe > i) --nextServe;
            removed = true;
        }
        if (removed) setConnectionCount();
    }

    void dropStaleInput(Clock::time_point now) {
        if (config.staleInputMs <= 0) return;
        const auto limit = std::chrono::milliseconds(config.staleInputMs);
        for (auto& ep : eps) {
            // Input left unfinished for staleInputMs after its last byte is dropped, so it cannot
            // prefix the next request. A complete frame waiting to be served is kept. A limit of 0
            // or less turns this off.
            if (ep->in.buffered() == 0 || ep->in.hasFrame() || now - ep->lastInput < limit) continue;
            if (const auto d = ep->in.dropStale()) log(ep->name + " dropped " + std::to_string(d) + " stale bytes");
        }
    }

    // True while any endpoint still holds reply chunks not yet due; pump then serves no new
    // command on any input.
    bool busy() const {
        return std::any_of(eps.begin(), eps.end(), [](const auto& e) { return !e->scheduled.empty(); });
    }

    // Hands out a copy of the current faults. A limited count is decremented here and clears the
    // faults when it reaches zero.
    std::optional<Faults> takeFault() {
        std::lock_guard lk(faultMu);
        if (!faults) return std::nullopt;
        std::optional<Faults> f = faults;
        if (faultsLeft > 0 && --faultsLeft == 0) faults.reset();
        return f;
    }

    // Queues one reply frame, spoiled as asked; returns when it ends.
    Clock::time_point schedule(Endpoint& ep, Frame bytes, const std::optional<Faults>& f, Clock::time_point at) {
        if (!f) {
            log(ep.name + " < " + toHex(bytes));
            ep.scheduled.push_back({at, std::move(bytes), false});
            return at;
        }
        // The spoilings apply in this order. echoCmd puts its byte at position 2 and rewrites the
        // CRC over everything before the last two bytes. corruptCrc flips the last byte.
        // garbageBytes replaces the whole frame, so the earlier steps are lost. Then extraBytes
        // are appended, and silent empties it all.
        if (f->echoCmd) {
            bytes[2] = *f->echoCmd;
            appendCrc16(bytes.data(), bytes.size() - 2);
        }
        if (f->corruptCrc) bytes.back() ^= 0xFF;
        if (f->garbageBytes > 0) bytes = garbage(f->garbageBytes);
        bytes.insert(bytes.end(), f->extraBytes.begin(), f->extraBytes.end());
        if (f->silent) bytes.clear();
        log(ep.name + (bytes.empty() ? std::string(" < (silent)") : " < " + toHex(bytes)));

        std::vector<Bytes> parts;
        std::size_t pos = 0;
        // Cuts the bytes into pieces of the listed sizes in order, skipping sizes of 0 or less and
        // any after the bytes run out; what is left forms a last part. An 8-byte frame with pieces
        // {3, 0, 10} gives 3 and 5; with {2, 2} it gives 2, 2 and 4.
        for (int p : f->pieces) {
            if (p <= 0 || pos >= bytes.size()) continue;
            const std::size_t n = std::min(static_cast<std::size_t>(p), bytes.size() - pos);
            parts.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                               bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
            pos += n;
        }
        if (pos < bytes.size()) parts.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());

        // The first part leaves delayMs after at, and each later part pauseMs after the one
        // before; negative values count as 0. The close chunk shares the last part's time and
        // follows it in the queue. The returned time lets the next reply to the same request start
        // there.
        Clock::time_point t = at + std::chrono::milliseconds(std::max(0, f->delayMs));
        const auto pause = std::chrono::milliseconds(std::max(0, f->pauseMs));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) t += pause;
            ep.scheduled.push_back({t, std::move(parts[i]), false});
        }
        if (f->closeConnection && !ep.isPty) ep.scheduled.push_back({t, {}, true});
        return t;
    }

    void handleRequest(Endpoint& ep, const Frame& frame, Clock::time_point now) {
        {
            std::lock_guard lk(recMu);
            // The request is recorded and announced before the model runs, so waitForRequests may
            // return before the reply is queued.
            requests.push_back(frame);
        }
        recCv.notify_all();
        log(ep.name + " > " + toHex(frame));
        std::vector<Frame> replies;
        {
            std::lock_guard lk(modelMu);
            replies = model.handle(frame);
        }
        if (replies.empty()) log(ep.name + " (no reply)");
        Clock::time_point at = now;
        // takeFault is asked once per reply, and each reply is timed from where the previous one
        // ended.
        for (auto& r : replies) at = schedule(ep, std::move(r), takeFault(), at);
    }

    // One command at a time across all inputs, as the reader has one CPU;
    // inputs take turns.
    bool serveOne(Clock::time_point now) {
        // Starts after the endpoint served last, so one busy input cannot starve the others; at
        // most one command is served per call.
        for (std::size_t k = 0; k < eps.size(); ++k) {
            const std::size_t i = (nextServe + k) % eps.size();
            Endpoint& ep = *eps[i];
            if (ep.dead || ep.closing) continue;
            if (auto f = ep.in.next()) {
                nextServe = i + 1;
                handleRequest(ep, *f, now);
                return true;
            }
        }
        return false;
    }

    // Alternates between moving due output and serving one command. It stops when a reply waits
    // for a later time or no input holds a frame. A reply due at once is therefore released and
    // flushed in the next round of the same call.
    void pump() {
        for (;;) {
            const auto now = Clock::now();
            for (auto& ep : eps) {
                releaseDue(*ep, now);
                flush(*ep);
            }
            reap();
            dropStaleInput(now);
            if (busy() || !serveOne(now)) break;
        }
    }

    // Takes the earliest of the model's next tick, each endpoint's front chunk and each
    // stale-input deadline; -1 lets poll wait for an fd or the wake fd when there is none.
    // Rounding up keeps poll from waking a millisecond early and spinning: 2.3 ms left gives 3.
    // Past times give 0, and the wait is capped at 60 s.
    int pollTimeout() {
        std::optional<Clock::time_point> next;
        auto consider = [&](Clock::time_point t) {
            if (!next || t < *next) next = t;
        };
        {
            std::lock_guard lk(modelMu);
            if (const auto t = model.nextTick()) consider(*t);
        }
        for (auto& ep : eps) {
            if (!ep->scheduled.empty()) consider(ep->scheduled.front().due);
            if (config.staleInputMs > 0 && ep->in.buffered() > 0 && !ep->in.hasFrame())
                consider(ep->lastInput + std::chrono::milliseconds(config.staleInputMs));
        }
        if (!next) return -1;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
    }

    // Swaps the buffer out under outMu, so endpoints are filled without holding it. Each live
    // endpoint gets the whole batch, or none of it if that would pass kOutputCap. A pty at a
    // mismatched rate gets the same number of garbage bytes instead.
    void takeUnsolicited() {
        Bytes b;
        {
            std::lock_guard lk(outMu);
            b.swap(unsolicited);
        }
        if (b.empty()) return;
        log("unsolicited " + toHex(b));
        for (auto& ep : eps) {
            if (ep->dead || ep->closing) continue;
            if (ep->out.size() + b.size() > kOutputCap) {
                log(ep->name + " output full, unsolicited bytes dropped");
                continue;
            }
            const Bytes sent = ep->isPty && !ptyRateMatches() ? garbage(static_cast<int>(b.size())) : b;
            ep->out.insert(ep->out.end(), sent.begin(), sent.end());
        }
    }

    // The reader's own work (active mode), when due.
    void runTick(Clock::time_point now) {
        {
            std::lock_guard lk(modelMu);
            model.tick(now);
        }
        // Called after modelMu is released, because ptyRateMatches inside takeUnsolicited locks it
        // again and std::mutex is not recursive.
        takeUnsolicited();
    }

    void run() {
        std::vector<pollfd> pfds;
        std::vector<Endpoint*> owners;  // nullptr for the wake fd and listeners
        while (!stopping.load()) {
            pump();
            pfds.clear();
            owners.clear();
            // Slot 0 is always the wake fd and slots 1 to listeners.size() are the listeners; the
            // event loops below rely on this layout.
            pfds.push_back({wakeFd, POLLIN, 0});
            owners.push_back(nullptr);
            for (auto& l : listeners) {
                pfds.push_back({l.fd, POLLIN, 0});
                owners.push_back(nullptr);
            }
            for (auto& ep : eps) {
                short ev = 0;
                if (!ep->eof && !ep->closing && ep->in.buffered() < kInputCap) ev |= POLLIN;
                if (!ep->out.empty()) ev |= POLLOUT;
                // No events asked: leave the fd out, or a hang-up would spin poll.
                if (ev == 0) continue;
                pfds.push_back({ep->fd, ev, 0});
                owners.push_back(ep.get());
            }
            const int r = ::poll(pfds.data(), pfds.size(), pollTimeout());
            if (r < 0) {
                // A signal retries the loop; any other poll error ends the service loop, and the
                // thread returns.
                if (errno == EINTR) continue;
                log(std::string("poll: ") + std::strerror(errno));
                break;
            }
            const auto now = Clock::now();
            // Runs on every pass, whatever woke poll, so due model work is not missed when an fd
            // event came first.
            runTick(now);
            if (pfds[0].revents) {
                std::uint64_t v;
                // Reading resets the eventfd counter, so it stops signalling until the next wake.
                [[maybe_unused]] auto n = ::read(wakeFd, &v, sizeof v);
                takeUnsolicited();
            }
            for (std::size_t i = 0; i < listeners.size(); ++i)
                if (pfds[1 + i].revents) acceptAll(listeners[i]);
            // Endpoints accepted in this pass are not in pfds and wait for the next poll. owners
            // holds raw pointers that stay valid across acceptAll's push_back, because endpoints
            // live in unique_ptrs and are removed only in pump.
            for (std::size_t i = 1 + listeners.size(); i < pfds.size(); ++i) {
                Endpoint& ep = *owners[i];
                const short rev = pfds[i].revents;
                if (rev & (POLLIN | POLLHUP | POLLERR)) {
                    // When input was asked for, readFrom learns of a hang-up or error from read's
                    // result. An endpoint polled only for output is marked dead on a hang-up or
                    // error.
                    if (pfds[i].events & POLLIN)
                        readFrom(ep, now);
                    else if (rev & (POLLHUP | POLLERR))
                        ep.dead = true;
                }
                if (rev & POLLOUT) flush(ep);
            }
        }
    }
};

SimReader::SimReader(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

SimReader::~SimReader() { stop(); }

void SimReader::start() {
    Impl& m = *impl_;
    // started is never cleared, so a second start throws even after stop.
    if (m.started) throw std::logic_error("SimReader already started");
    // Only loopback addresses are served, and this is checked before anything is opened.
    if (!isLoopbackAddress(m.config.bindAddress))
        throw std::invalid_argument("bind address " + m.config.bindAddress + " is not a loopback address");
    m.bind = m.config.bindAddress == "localhost" ? "127.0.0.1" : m.config.bindAddress;
    m.started = true;
    try {
        m.openEndpoints();
    } catch (...) {
        // Closes whatever had opened before the failure; started stays set.
        m.closeAll();
        throw;
    }
    {
        std::lock_guard lk(m.outMu);
        // Unsolicited bytes are taken from here on; any sent before start were dropped.
        m.acceptUnsolicited = true;
    }
    m.isRunning = true;
    // The thread holds the Impl by reference. It stays alive because the destructor calls stop,
    // which joins first.
    m.thread = std::thread([&m] { m.run(); });
}

// Unsolicited output is turned off and discarded first, so nothing queues while stopping. The
// thread is joined before closeAll because it owns the descriptors. Without a running thread, only
// closeAll runs.
void SimReader::stop() {
    Impl& m = *impl_;
    {
        std::lock_guard lk(m.outMu);
        m.acceptUnsolicited = false;
        m.unsolicited.clear();
    }
    if (m.thread.joinable()) {
        m.stopping = true;
        m.wake();
        m.thread.join();
    }
    m.closeAll();
    m.isRunning = false;
}

bool SimReader::running() const { return impl_->isRunning.load(); }

std::string SimReader::ptyPath() const { return impl_->pty.slavePath(); }

// Ports as bound, so a configured 0 shows the port the kernel picked.
std::vector<std::uint16_t> SimReader::tcpPorts() const {
    std::vector<std::uint16_t> ports;
    for (const auto& l : impl_->listeners) ports.push_back(l.port);
    return ports;
}

std::string SimReader::bindAddress() const { return impl_->bind; }

ReaderState SimReader::state() const {
    std::lock_guard lk(impl_->modelMu);
    return impl_->model.state();
}

// The poke after unlocking makes the service thread recompute its poll timeout, since the new
// state may change when the model next ticks.
void SimReader::setState(const ReaderState& s) {
    {
        std::lock_guard lk(impl_->modelMu);
        impl_->model.state() = s;
    }
    impl_->poke();
}

// f runs under modelMu, so it must not call SimReader methods that lock it again. The poke
// afterwards lets changed tags, trigger or settings take effect in the timing.
void SimReader::withModel(const std::function<void(ReaderModel&)>& f) {
    {
        std::lock_guard lk(impl_->modelMu);
        f(impl_->model);
    }
    impl_->poke();
}

TagId SimReader::addTag(const G2Tag& tag) {
    TagId id = 0;
    withModel([&](ReaderModel& m) { id = m.tags().add(tag); });
    return id;
}

TagId SimReader::addTag(const Iso6bTag& tag) {
    TagId id = 0;
    withModel([&](ReaderModel& m) { id = m.tags().add(tag); });
    return id;
}

bool SimReader::removeTag(TagId id) {
    bool removed = false;
    withModel([&](ReaderModel& m) { removed = m.tags().remove(id); });
    return removed;
}

void SimReader::clearTags() {
    withModel([](ReaderModel& m) { m.tags().clear(); });
}

// Returns a copy taken under the lock.
TagField SimReader::tags() const {
    std::lock_guard lk(impl_->modelMu);
    return impl_->model.tags();
}

void SimReader::setTrigger(bool asserted) {
    withModel([asserted](ReaderModel& m) { m.setTrigger(asserted); });
}

void SimReader::setFaults(const Faults& f, int count) {
    std::lock_guard lk(impl_->faultMu);
    impl_->faults = f;
    // A count of 0 or less keeps the faults until clearFaults; otherwise they spoil that many
    // reply frames.
    impl_->faultsLeft = count > 0 ? count : -1;
}

void SimReader::clearFaults() {
    std::lock_guard lk(impl_->faultMu);
    impl_->faults.reset();
    impl_->faultsLeft = 0;
}

std::vector<Frame> SimReader::requests() const {
    std::lock_guard lk(impl_->recMu);
    return impl_->requests;
}

void SimReader::clearRequests() {
    std::lock_guard lk(impl_->recMu);
    impl_->requests.clear();
}

bool SimReader::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lk(impl_->recMu);
    // Wakes on each recorded request and returns false if fewer than n have arrived when the
    // timeout ends.
    return impl_->recCv.wait_for(lk, timeout, [&] { return impl_->requests.size() >= n; });
}

bool SimReader::waitForConnections(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lk(impl_->recMu);
    return impl_->recCv.wait_for(lk, timeout, [&] { return impl_->connections >= n; });
}

// Dropped unless the reader is running.
void SimReader::sendUnsolicited(std::span<const std::uint8_t> bytes) { impl_->queueUnsolicited(bytes); }

bool isLoopbackAddress(const std::string& addr) {
    if (addr == "localhost") return true;
    in_addr a{};
    if (::inet_pton(AF_INET, addr.c_str(), &a) != 1) return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

// Writes uppercase digit pairs joined by single spaces: {0x0A, 0xFF} gives "0A FF", and no bytes
// give an empty string.
std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}

}  // namespace rq71::sim
