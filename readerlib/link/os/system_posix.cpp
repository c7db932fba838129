/*
 * POSIX versions of the OS layer's clock, sleep, local time and log-file access. monotonicMs reads
 * CLOCK_MONOTONIC, and sleepMs resumes after signals with the time left. appendTextToPrivateFile
 * turns each line end into CR LF in a stack buffer and writes whenever the buffer fills.
 */
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "link/os/system.h"

namespace rq71::os {

std::int64_t monotonicMs() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Truncates to whole ms, e.g. 12 s plus 345678901 ns gives 12345.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(int ms) noexcept {
    if (ms <= 0) return;
    // For example, 1500 ms becomes 1 s and 500000000 ns.
    timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep stores the remainder in req, so an interrupted sleep goes on with what is left.
    while (::nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

LocalTime localNow() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    ::localtime_r(&ts.tv_sec, &t);
    // tm counts years from 1900 and months from 0.
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
            static_cast<int>(ts.tv_nsec / 1000000)};
}

bool fileReadable(const char* name) noexcept {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

namespace {

bool writeAll(int fd, const char* data, std::size_t n) noexcept {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, which keeps the loop from spinning.
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

bool appendTextToPrivateFile(const char* name, const char* text, std::size_t n) noexcept {
    // Mode 0600 applies only when the file is created here. An existing file keeps its
    // permissions.
    const int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Line ends become CR LF on the way, as a Windows text-mode write does;
    // a record line fits one buffer and so goes out in one write.
    char out[4096];
    std::size_t len = 0;
    bool ok = true;
    for (std::size_t i = 0; i < n && ok; ++i) {
        // The buffer is flushed while at least two bytes are still free, since a '\n' adds two
        // bytes.
        if (len + 2 > sizeof out) {
            ok = writeAll(fd, out, len);
            len = 0;
        }
        if (text[i] == '\n') out[len++] = '\r';
        out[len++] = text[i];
    }
    ok = ok && writeAll(fd, out, len);
    // close is checked too, so a failure it reports also makes the append fail.
    return ::close(fd) == 0 && ok;
}

}  // namespace rq71::os
