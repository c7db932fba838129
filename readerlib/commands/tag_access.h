// Addressing one tag by its EPC, with an optional EPC mask, and the outputs
// every tag command writes from the reply status.
#pragma once

#include <cstdint>

#include "commands/command_frame.h"
#include "commands/command_support.h"

namespace rq71 {

struct TagSelector {
    const unsigned char* epc;
    std::uint8_t epcLength;  // bytes; the frame carries the word count as well
    std::uint8_t maskFlag;   // exactly 1 adds the mask
    std::uint8_t maskAdr;
    std::uint8_t maskLen;

    // EPC word count, then every EPC byte (an odd length still sends all).
    void putEpc(CommandFrame& frame) const noexcept {
        frame.put(static_cast<std::uint8_t>(epcLength / 2)).put(epc, epcLength);
    }
    void putMask(CommandFrame& frame) const noexcept {
        if (maskFlag == 1) frame.put(maskAdr).put(maskLen);
    }
};

// Status 0x00: ErrorCode -1 (and the answering address when asked for);
// 0xFC: the tag's error code; anything else leaves the outputs alone.
inline int tagOutcome(const CommandFrame& frame, int* errorCode, unsigned char* answeringAdr = nullptr) noexcept {
    const std::uint8_t status = frame.status();
    if (status == 0x00) {
        *errorCode = -1;
        if (answeringAdr) *answeringAdr = frame.replyAddress();
    } else if (status == 0xFC) {
        *errorCode = replyDataByte(frame, 0);
    }
    return status;
}

}  // namespace rq71
