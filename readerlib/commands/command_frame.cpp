#include "commands/command_frame.h"

#include <algorithm>
#include <cstring>

#include "RQ71_C.h"
#include "link/crc16.h"
#include "link/os/system.h"

namespace rq71 {

namespace {
constexpr int kShortestReply = 6;  // Len, Adr, reCmd, Status, CRC-16
}  // namespace

CommandFrame::CommandFrame(const unsigned char* comAdr, std::uint8_t cmd) noexcept
    : state_(linkState()), guard_(state_.linkLock) {
    state_.sendBuffer[1] = *comAdr;
    state_.sendBuffer[2] = cmd;
}

CommandFrame& CommandFrame::put(std::uint8_t b) noexcept { return put(&b, 1); }

CommandFrame& CommandFrame::put(const unsigned char* bytes, std::size_t n) noexcept {
    // The frame plus its two CRC bytes must fit the send buffer.
    if (tooLong_ || n > static_cast<std::size_t>(kSendCapacity - 2 - length_)) {
        tooLong_ = true;
        return *this;
    }
    if (n) std::memcpy(state_.sendBuffer + length_, bytes, n);
    length_ += static_cast<int>(n);
    return *this;
}

int CommandFrame::exchange(int portHandle, const ExchangeOptions& options) noexcept {
    if (tooLong_) return RQ71_FRAME_TOO_LONG;
    std::uint8_t* frame = state_.sendBuffer;
    frame[0] = static_cast<std::uint8_t>(length_ + 1);
    GetCRC(frame, length_);
    state_.queryMode = options.inventory ? 1 : 0;
    clearReceiveBuffer();
    SendDataToPort(frame, static_cast<unsigned int>(length_ + 2), portHandle);
    if (options.pauseAfterSendMs > 0) os::sleepMs(options.pauseAfterSendMs);
    const int rc = options.inventory
                       ? GetQueryDataFromPort(state_.receiveBuffer, &state_.receiveLength, portHandle)
                       : GetDataFromPort(state_.receiveBuffer, &state_.receiveLength, portHandle);
    state_.queryMode = 0;
    if (rc != RQ71_OK) return rc;
    if (!options.checkCrc) return RQ71_OK;
    if (!replyCrcOk()) return RQ71_CRC_ERROR;
    // A frame that checks but is too short to hold its status byte would
    // otherwise read as success from the cleared buffer.
    if (state_.receiveLength < kShortestReply) return RQ71_COMMUNICATION_ERROR;
    return RQ71_OK;
}

int CommandFrame::dataLength() const noexcept {
    return std::clamp(state_.receiveLength - 6, 0, kReceiveCapacity - 4);
}

bool CommandFrame::replyCrcOk() const noexcept {
    return frameCrcOk(state_.receiveBuffer, static_cast<std::size_t>(state_.receiveLength));
}

}  // namespace rq71
