// Small pieces shared by the command groups: status-only settings and safe
// access to the data bytes of a single reply frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "commands/command_frame.h"

namespace rq71 {

// Data bytes one reply frame can carry: 256 less Len, address, command,
// status and the two CRC bytes.
constexpr int kFrameDataCapacity = 250;

// A command whose reply matters only for its status.
inline int runStatusCommand(const unsigned char* comAdr, std::uint8_t cmd,
                            std::initializer_list<std::uint8_t> params, int portHandle) noexcept {
    CommandFrame frame(comAdr, cmd);
    for (const std::uint8_t b : params) frame.put(b);
    if (const int rc = frame.exchange(portHandle)) return rc;
    return frame.status();
}

// Data byte k of the reply. A byte the reply does not carry reads as 0, as
// the zeroed buffer would give, rather than as the CRC sitting there.
inline std::uint8_t replyDataByte(const CommandFrame& frame, int k) noexcept {
    return k < frame.dataLength() ? frame.data()[k] : std::uint8_t{0};
}

// Copies the reply's data bytes, at most `capacity`; returns how many.
inline int copyReplyData(const CommandFrame& frame, unsigned char* out, int capacity) noexcept {
    const int n = std::min(frame.dataLength(), capacity);
    if (n > 0) std::memcpy(out, frame.data(), static_cast<std::size_t>(n));
    return n;
}

}  // namespace rq71
