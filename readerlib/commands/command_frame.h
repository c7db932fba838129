// The common exchange every reader command runs: build the frame in the
// shared send buffer under the link lock, send it, gather the reply, check
// its CRC. The command then decodes the reply in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/link_state.h"

namespace rq71 {

struct ExchangeOptions {
    bool inventory = false;     // multi-frame reply, scan-time limit
    int pauseAfterSendMs = 0;   // writes give the tag time before the reply wait
    bool checkCrc = true;
};

class CommandFrame {
public:
    // Enters the link lock (held until destruction) and starts the frame.
    CommandFrame(const unsigned char* comAdr, std::uint8_t cmd) noexcept;
    CommandFrame(const CommandFrame&) = delete;
    CommandFrame& operator=(const CommandFrame&) = delete;

    CommandFrame& put(std::uint8_t b) noexcept;
    CommandFrame& put(const unsigned char* bytes, std::size_t n) noexcept;

    // Sends and gathers. 0 when a reply (CRC checked unless asked not to)
    // is in the receive buffer; otherwise the code to return. A frame that
    // outgrew 255 bytes after Len is refused before anything is sent.
    int exchange(int portHandle, const ExchangeOptions& options = {}) noexcept;

    const std::uint8_t* reply() const noexcept { return state_.receiveBuffer; }
    int replyLength() const noexcept { return state_.receiveLength; }
    std::uint8_t replyAddress() const noexcept { return reply()[1]; }
    std::uint8_t replyCommand() const noexcept { return reply()[2]; }
    std::uint8_t status() const noexcept { return reply()[3]; }
    const std::uint8_t* data() const noexcept { return reply() + 4; }
    // Data bytes of a single reply frame, never more than the receive buffer holds.
    int dataLength() const noexcept;
    bool replyCrcOk() const noexcept;

private:
    LinkState& state_;
    LinkGuard guard_;
    int length_ = 3;  // bytes built so far: Len, ComAdr, Cmd, parameters
    bool tooLong_ = false;
};

}  // namespace rq71
