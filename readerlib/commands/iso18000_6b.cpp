// ISO 18000-6B: inventories, byte read and write, byte lock and its check.
#include <algorithm>
#include <cstring>

#include "RQ71_C.h"
#include "commands/command_frame.h"
#include "commands/command_support.h"
#include "commands/tag_access.h"

using namespace rq71;

namespace {

constexpr std::size_t kIdLength = 8;

// Byte address first, then the tag's identifier.
void putTagByte(CommandFrame& frame, int startAddress, const unsigned char* id) noexcept {
    frame.put(static_cast<std::uint8_t>(startAddress)).put(id, kIdLength);
}

}  // namespace

RQ71_API int RQ71_CALL Inventory_6B(unsigned char* ComAdr, unsigned char* ID_6B, int PortHandle) {
    CommandFrame frame(ComAdr, 0x50);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    // Only a reply of exactly one identifier counts.
    if (frame.status() == 0x00 && frame.reply()[0] == 5 + kIdLength)
        std::memcpy(ID_6B, frame.data(), kIdLength);
    return frame.status();
}

RQ71_API int RQ71_CALL inventory2_6B(unsigned char* ComAdr, int Condition, int StartAddress, int Mask,
                                     unsigned char* ConditionContent, unsigned char* ID_6B, int* CardNum,
                                     int PortHandle) {
    CommandFrame frame(ComAdr, 0x51);
    frame.put(static_cast<std::uint8_t>(Condition))
        .put(static_cast<std::uint8_t>(StartAddress))
        .put(static_cast<std::uint8_t>(Mask))
        .put(ConditionContent, kIdLength);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    // Every inventory status (0x15 to 0x18, 0xFB) may carry identifiers.
    if (frame.dataLength() > 0) {
        // A count above what the frame holds would hand out bytes never sent.
        const int carried = (frame.dataLength() - 1) / static_cast<int>(kIdLength);
        const int count = std::min<int>(frame.data()[0], carried);
        *CardNum = count;
        if (count > 0) std::memcpy(ID_6B, frame.data() + 1, static_cast<std::size_t>(count) * kIdLength);
    }
    return frame.status();
}

RQ71_API int RQ71_CALL ReadCard_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress, int ByteCount,
                                   unsigned char* Data, int* ErrorCode, int PortHandle) {
    const auto count = static_cast<std::uint8_t>(ByteCount);
    CommandFrame frame(ComAdr, 0x52);
    putTagByte(frame, StartAddress, ID_6B);
    frame.put(count);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    if (frame.status() == 0x00 && frame.dataLength() > 0) {
        // Always ByteCount bytes; any the reply fell short of read as 0.
        const int copied = copyReplyData(frame, Data, count);
        std::memset(Data + copied, 0, static_cast<std::size_t>(count - copied));
    }
    return tagOutcome(frame, ErrorCode);
}

RQ71_API int RQ71_CALL WriteCard_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress,
                                    unsigned char* WriteData, int WriteLength, unsigned char* WrittenBytes,
                                    int* ErrorCode, int PortHandle) {
    // Len counts six bytes behind the data; they go out as zeros. Beyond 236
    // data bytes the frame no longer fits and is refused before sending.
    static constexpr unsigned char kTrailer[6] = {};
    const auto length = static_cast<std::uint8_t>(WriteLength);
    CommandFrame frame(ComAdr, 0x53);
    putTagByte(frame, StartAddress, ID_6B);
    frame.put(WriteData, length).put(kTrailer, sizeof kTrailer);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    // The reader does not report a count; success means all of it.
    if (frame.status() == 0x00) *WrittenBytes = length;
    return tagOutcome(frame, ErrorCode);
}

RQ71_API int RQ71_CALL LockByte_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress, int* ErrorCode,
                                   int PortHandle) {
    CommandFrame frame(ComAdr, 0x55);
    putTagByte(frame, StartAddress, ID_6B);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    return tagOutcome(frame, ErrorCode);
}

RQ71_API int RQ71_CALL CheckLock_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress,
                                    unsigned char* LockState, int* ErrorCode, int PortHandle) {
    CommandFrame frame(ComAdr, 0x54);
    putTagByte(frame, StartAddress, ID_6B);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    if (frame.status() == 0x00) *LockState = replyDataByte(frame, 0);
    return tagOutcome(frame, ErrorCode);
}
