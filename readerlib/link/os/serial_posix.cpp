// POSIX serial backend: termios2 (for arbitrary rates such as 56000),
// poll() for the read and write time-outs, flock() for the exclusive open.
// <asm/termbits.h> clashes with <termios.h>, so this file uses only the former.
#include "link/os/serial_port.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "link/os/deadline.h"
#include "link/os/system.h"

namespace rq71::os {
namespace {

// Waits for fd to become ready for `events` by the deadline; true when it is.
bool waitReady(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, deadline.leftMs(monotonicMs()));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

bool SerialPort::open(int comNumber) noexcept {
    if (fd_ >= 0) return false;
    char var[32];
    std::snprintf(var, sizeof var, "RQ71_C_COM%d", comNumber);
    char path[256];
    const char* named = std::getenv(var);
    if (named && *named)
        std::snprintf(path, sizeof path, "%s", named);
    else
        std::snprintf(path, sizeof path, "/dev/ttyS%d", comNumber - 1);

    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // flock covers every opener, root included; TIOCEXCL keeps other
    // programs that do not lock from opening the device meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return false;
    }
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) {  // not a terminal
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool SerialPort::close() noexcept {
    if (fd_ < 0) return true;
    ::ioctl(fd_, TIOCNXCL);
    if (::close(fd_) != 0 && errno != EINTR) return false;
    fd_ = -1;
    timeouts_ = {};
    return true;
}

bool SerialPort::configure(int bitRate) noexcept {
    termios2 t{};
    if (fd_ < 0 || ::ioctl(fd_, TCGETS2, &t) != 0) return false;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    if (bitRate > 0) {
        t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
        t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        t.c_ispeed = static_cast<speed_t>(bitRate);
        t.c_ospeed = static_cast<speed_t>(bitRate);
    }
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ::ioctl(fd_, TCSETS2, &t) == 0;
}

bool SerialPort::setTimeouts(const SerialTimeouts& t) noexcept {
    if (fd_ < 0) return false;
    timeouts_ = t;
    return true;
}

void SerialPort::purge() noexcept {
    if (fd_ >= 0) ::ioctl(fd_, TCFLSH, TCIOFLUSH);
}

int SerialPort::read(std::uint8_t* buf, int max, int capMs) noexcept {
    if (fd_ < 0 || max <= 0) return -1;
    int wait = timeouts_.readPerByteMs * max + timeouts_.readConstantMs;
    if (capMs >= 0 && capMs < wait) wait = capMs;
    const Deadline deadline(monotonicMs(), wait);
    if (!waitReady(fd_, POLLIN, deadline)) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buf, static_cast<size_t>(max));
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        break;
    }
    // A port that fails at once (device gone) still takes its time-out, so
    // that callers retrying until their deadline do not spin.
    sleepMs(deadline.leftMs(monotonicMs()));
    return -1;
}

int SerialPort::queued() noexcept {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return n;
}

int SerialPort::write(const std::uint8_t* buf, int n) noexcept {
    if (fd_ < 0) return -1;
    const Deadline deadline(monotonicMs(), timeouts_.writePerByteMs * n + timeouts_.writeConstantMs);
    int done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, buf + done, static_cast<size_t>(n - done));
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) break;
        if (deadline.leftMs(monotonicMs()) <= 0 || !waitReady(fd_, POLLOUT, deadline)) break;
    }
    return done;
}

}  // namespace rq71::os
