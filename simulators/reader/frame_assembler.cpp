/*
 * Keeps fed bytes in one buffer and hands out frames from its front. frontReady discards short Len
 * bytes and whole frames with a bad CRC, next copies out a checked frame, and dropStale clears an
 * unfinished remainder. Only discarded bytes count towards droppedTotal, not frames handed out.
 */
#include "frame_assembler.h"

namespace rq71::sim {

void FrameAssembler::feed(std::span<const std::uint8_t> bytes) { buf_.insert(buf_.end(), bytes.begin(), bytes.end()); }

void FrameAssembler::dropFront(std::size_t n) {
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
    dropped_ += n;
}

bool FrameAssembler::frontReady() {
    while (!buf_.empty()) {
        const std::size_t len = buf_[0];
        if (len < kMinCommandLen) {
            dropFront(1);
            continue;
        }
        // A frame is Len + 1 bytes; with Len 4 it waits for 5 bytes.
        if (buf_.size() < len + 1) return false;
        if (frameCrcOk(buf_.data(), len + 1)) return true;
        dropFront(len + 1);
    }
    return false;
}

std::optional<Frame> FrameAssembler::next() {
    if (!frontReady()) return std::nullopt;
    const std::size_t n = buf_[0] + 1u;
    Frame f(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
    return f;
}

std::size_t FrameAssembler::dropStale() {
    // A complete good frame is not stale and stays for next.
    if (frontReady()) return 0;
    const std::size_t n = buf_.size();
    dropFront(n);
    return n;
}

}  // namespace rq71::sim
