// Cuts command frames out of a byte stream (serial line or TCP connection).
//
// Garbage handling, as the reader takes the Len byte at face value: a Len
// below 4 cannot start a frame and that one byte is skipped; a complete frame
// whose CRC fails is discarded whole (Len + 1 bytes), so a corrupted command
// does not hold up the good one sent after it. A partial frame waits for the
// rest, unless the line goes quiet (see dropStale).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "frame.h"

namespace rq71::sim {

class FrameAssembler {
public:
    void feed(std::span<const std::uint8_t> bytes);

    // The next whole frame with a good CRC, or nothing while none is complete.
    std::optional<Frame> next();
    // True when next() would return a frame.
    bool hasFrame() { return frontReady(); }

    // For a partial frame that will never be completed (the sender went
    // quiet or hung up): discards it. Returns the number of bytes dropped.
    std::size_t dropStale();

    std::size_t buffered() const { return buf_.size(); }
    std::size_t droppedTotal() const { return dropped_; }

private:
    // Skips garbage at the front; true when a whole good frame is there.
    bool frontReady();
    void dropFront(std::size_t n);

    Bytes buf_;
    std::size_t dropped_ = 0;
};

}  // namespace rq71::sim
