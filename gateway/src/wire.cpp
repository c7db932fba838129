/*
 * Moves bytes over the gateway–worker socket. writeAll pushes a whole buffer through send,
 * retrying on interrupts and waiting in poll while the socket is full. LineReader keeps one
 * growing buffer and a read offset: fill appends raw reads, next hands out newline-ended lines,
 * and take hands out fixed-size blocks. split cuts a line at its first space into views into that
 * same line.
 */
#include "wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace rq71::gateway::wire {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        return false;
    }
    return true;
}

bool LineReader::fill(int fd) {
    // The buffer is reclaimed only when fully consumed, or once more than 64 KiB of it has been
    // consumed, so the erase stays rare.
    if (pos_ > 0 && pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    } else if (pos_ > 65536) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    char chunk[65536];
    for (;;) {
        const auto n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            buf_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

bool LineReader::next(std::string& line) {
    const auto end = buf_.find('\n', pos_);
    if (end == std::string::npos) return false;
    line.assign(buf_, pos_, end - pos_);
    pos_ = end + 1;
    return true;
}

bool LineReader::take(int fd, std::size_t n, std::string& out) {
    while (buf_.size() - pos_ < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
        const auto before = buf_.size();
        // A fill that adds nothing while poll reported hangup or error counts as the end, so take
        // does not keep polling a dead descriptor.
        if (!fill(fd) || (buf_.size() == before && (p.revents & (POLLHUP | POLLERR)))) return false;
    }
    out.assign(buf_, pos_, n);
    pos_ += n;
    return true;
}

Line split(std::string_view line) {
    const auto sp = line.find(' ');
    if (sp == std::string_view::npos) return {line, {}};
    return {line.substr(0, sp), line.substr(sp + 1)};
}

}  // namespace rq71::gateway::wire
