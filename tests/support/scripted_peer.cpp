/*
 * Runs a fake reader on a background thread. The thread reads request frames from a pty master or
 * an accepted loopback TCP connection, records each one and writes back the script's reply. The
 * destructor sets stop_ and writes to a wake pipe so that the thread's poll returns, joins the
 * thread, and only then closes the descriptors. The mutex guards the script, the recorded
 * requests, stop_ and the connection descriptor, and the condition variable tells waitRequests
 * about each new request.
 */
#include "support/scripted_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "crc16.h"

namespace rq71test {
namespace {
// send() on sockets so a peer that hung up cannot raise SIGPIPE.
void writeAll(int fd, const Bytes& b) {
    // On a pty descriptor send fails with ENOTSOCK, so the bytes are sent with write instead.
    if (::send(fd, b.data(), b.size(), MSG_NOSIGNAL) < 0 && errno == ENOTSOCK)
        (void)!::write(fd, b.data(), b.size());
}
}  // namespace

Bytes frameWithCrc(Bytes body) {
    Bytes f(body.size() + 3);
    // Len counts the body and the two CRC bytes but not itself: the body FF 21 gives Len 4 in a
    // five-byte frame. appendCrc16 is given the length without the two bytes kept for the CRC.
    f[0] = static_cast<std::uint8_t>(body.size() + 2);
    std::copy(body.begin(), body.end(), f.begin() + 1);
    rq71::appendCrc16(f.data(), f.size() - 2);
    return f;
}

Bytes replyFrame(std::uint8_t adr, std::uint8_t cmd, std::uint8_t status, const Bytes& data) {
    Bytes body{adr, cmd, status};
    body.insert(body.end(), data.begin(), data.end());
    return frameWithCrc(body);
}

ScriptedPeer::ScriptedPeer(Kind kind) : kind_(kind) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (kind == Kind::Pty) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("pty");
        path_ = ::ptsname(master_);
        // Keeping the slave open holds the pty alive and lets it be set raw before the library
        // opens it, so the line discipline does not change the bytes.
        slaveKeep_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ::tcgetattr(slaveKeep_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slaveKeep_, TCSANOW, &t);
    } else {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
            throw std::runtime_error("listen");
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    // Until setScript is called, every request gets an empty reply.
    script_ = [](const Bytes&) { return Reply{}; };
    thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() {
    {
        std::lock_guard<std::mutex> lk(m_);
        stop_ = true;
    }
    const char c = 0;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
    for (int fd : {master_, slaveKeep_, listen_, conn_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

void ScriptedPeer::setScript(Script s) {
    std::lock_guard<std::mutex> lk(m_);
    script_ = std::move(s);
}

void ScriptedPeer::bindCom(int n) const {
    ::setenv(("RQ71_C_COM" + std::to_string(n)).c_str(), path_.c_str(), 1);
}

void ScriptedPeer::sendRaw(const Bytes& b) {
    std::lock_guard<std::mutex> lk(m_);
    const int fd = kind_ == Kind::Pty ? master_ : conn_;
    if (fd >= 0) writeAll(fd, b);
}

void ScriptedPeer::dropConnection() {
    std::lock_guard<std::mutex> lk(m_);
    if (conn_ >= 0) ::shutdown(conn_, SHUT_RDWR);
}

std::vector<Bytes> ScriptedPeer::requests() {
    std::lock_guard<std::mutex> lk(m_);
    return requests_;
}

bool ScriptedPeer::waitRequests(std::size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

void ScriptedPeer::run() {
    Bytes pending;
    for (;;) {
        int dataFd;
        {
            std::lock_guard<std::mutex> lk(m_);
            if (stop_) return;
            dataFd = kind_ == Kind::Pty ? master_ : conn_;
        }
        // While there is no TCP connection, the second slot polls the listener, so readiness there
        // means a client is waiting to be accepted.
        pollfd p[2] = {{wake_[0], POLLIN, 0}, {dataFd >= 0 ? dataFd : listen_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        // Any activity on the wake pipe ends the thread; only the destructor writes to it.
        if (p[0].revents) return;
        if (dataFd < 0) {
            const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard<std::mutex> lk(m_);
            conn_ = c;
            pending.clear();
            continue;
        }
        std::uint8_t buf[512];
        const ssize_t n = ::read(dataFd, buf, sizeof buf);
        // On TCP, end of stream or an error closes the connection, and the next pass accepts a new
        // one. On the pty the loop just polls again.
        if (n <= 0) {
            if (kind_ == Kind::Tcp) {
                std::lock_guard<std::mutex> lk(m_);
                ::close(conn_);
                conn_ = -1;
            }
            continue;
        }
        pending.insert(pending.end(), buf, buf + n);
        // pending[0] is Len, the number of bytes after it, so a frame is complete once Len + 1
        // bytes have arrived. Several frames from one read are handled in turn, and a partial
        // frame waits for the next read.
        while (!pending.empty() && pending.size() >= static_cast<std::size_t>(pending[0]) + 1) {
            const Bytes request(pending.begin(), pending.begin() + pending[0] + 1);
            pending.erase(pending.begin(), pending.begin() + pending[0] + 1);
            Script script;
            {
                std::lock_guard<std::mutex> lk(m_);
                requests_.push_back(request);
                // The script is copied so that it runs without the lock, and setScript and
                // requests are not blocked while it runs or during its delays.
                script = script_;
            }
            cv_.notify_all();
            const Reply r = script(request);
            if (r.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
            for (std::size_t i = 0; i < r.pieces.size(); ++i) {
                if (i && r.pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.pauseMs));
                writeAll(dataFd, r.pieces[i]);
            }
        }
    }
}

}  // namespace rq71test
