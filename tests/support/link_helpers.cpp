#include "support/link_helpers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "RQ71_C.h"

namespace rq71link {
namespace {
// The scripted peer writes replies with write(), which raises SIGPIPE when
// the library has closed the connection before the last piece went out.
const bool kSigpipeIgnored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
}  // namespace

// Command 0x21 is the information command that a request carries in its third byte, and status
// 0x00 goes with it; replyFrame adds Len and the CRC.
Bytes infoReply(std::uint8_t adr, const Bytes& data) { return rq71test::replyFrame(adr, 0x21, 0x00, data); }

rq71test::Script answeringReader(std::uint8_t adr, const Bytes& data) {
    return [adr, data](const Bytes& req) {
        rq71test::Reply r;
        // req[2] is the command byte after Len and adr, so shorter frames or other commands get an
        // empty Reply and the peer sends nothing.
        if (req.size() >= 3 && req[2] == 0x21) r.pieces.push_back(infoReply(adr, data));
        return r;
    };
}

rq71test::Script silentReader() {
    return [](const Bytes&) { return rq71test::Reply{}; };
}

Bytes concat(const std::vector<Bytes>& pieces) {
    Bytes all;
    for (const Bytes& p : pieces) all.insert(all.end(), p.begin(), p.end());
    return all;
}

int ReaderInfo::get(int portHandle) {
    return GetReaderInformation(&adr, version, &type, flags, &dmax, &dmin, &power, &scan, portHandle);
}

LoopbackListener::LoopbackListener(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof a;
    // With port 0 the kernel picks a free port, and getsockname reads it back so that port()
    // reports the real one. Any failure closes the socket and leaves ok() false.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close();
        return;
    }
    port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int LoopbackListener::accept(int timeoutMs) {
    if (fd_ < 0) return -1;
    pollfd p{fd_, POLLIN, 0};
    // On a timeout or a poll error it returns -1 without blocking in accept4.
    if (::poll(&p, 1, timeoutMs) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

Drained drainUntilClosed(int fd, int timeoutMs) {
    Drained d;
    Stopwatch w;
    for (;;) {
        // The remaining time is worked out again on each pass, so EINTR or a wakeup with no data
        // does not stretch the total wait.
        const long long left = timeoutMs - w.ms();
        if (left <= 0) return d;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        std::uint8_t buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // n == 0 is end of stream, and any other read error is also reported as closed.
        if (n <= 0) {
            d.closed = true;
            return d;
        }
        d.bytes.insert(d.bytes.end(), buf, buf + n);
    }
}

ScopedTempCwd::ScopedTempCwd() {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd");
    old_ = cwd;
    std::string tmpl = "/tmp/rq71-link-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    if (::chdir(dir_.c_str()) != 0) throw std::runtime_error("chdir");
}

ScopedTempCwd::~ScopedTempCwd() {
    (void)!::chdir(old_.c_str());
    if (DIR* d = ::opendir(dir_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") ::unlink((dir_ + "/" + n).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(dir_.c_str());
}

std::vector<std::string> ScopedTempCwd::filesEndingWith(const std::string& suffix) const {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(n);
        }
        ::closedir(d);
    }
    return out;
}

void ScopedTempCwd::touch(const std::string& name) const { std::ofstream(dir_ + "/" + name) << "on\n"; }

void ScopedTempCwd::remove(const std::string& name) const { ::unlink((dir_ + "/" + name).c_str()); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string logNameNow() {
    const time_t now = ::time(nullptr);
    tm t{};
    ::localtime_r(&now, &t);
    char name[32];
    ::strftime(name, sizeof name, "%y%m%d%H%M.log", &t);
    return name;
}

}  // namespace rq71link
