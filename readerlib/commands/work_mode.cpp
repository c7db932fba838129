// Work mode, Wiegand output, EAS accuracy, offset and trigger times,
// frequency hopping, and the bytes a reader sends on its own.
#include <algorithm>
#include <cstring>

#include "RQ71_C.h"
#include "commands/command_frame.h"
#include "commands/command_support.h"
#include "link/link_state.h"

using namespace rq71;

namespace {

constexpr int kActiveSerialMax = 1000;  // the caller's buffer on a serial link

}  // namespace

RQ71_API int RQ71_CALL SetWGParameter(unsigned char* ComAdr, int WiegandFormat, int DataInterval,
                                      int PulseWidth, int PulseInterval, int PortHandle) {
    return runStatusCommand(ComAdr, 0x34,
                            {static_cast<std::uint8_t>(WiegandFormat), static_cast<std::uint8_t>(DataInterval),
                             static_cast<std::uint8_t>(PulseWidth), static_cast<std::uint8_t>(PulseInterval)},
                            PortHandle);
}

RQ71_API int RQ71_CALL SetWorkMode(unsigned char* ComAdr, unsigned char* WorkModeBlock, int PortHandle) {
    CommandFrame frame(ComAdr, 0x35);
    frame.put(WorkModeBlock, 6);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    return frame.status();
}

RQ71_API int RQ71_CALL GetWorkModeParameter(unsigned char* ComAdr, unsigned char* WorkModeReply, int PortHandle) {
    constexpr std::uint8_t kCmd = 0x36;
    CommandFrame frame(ComAdr, kCmd);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    if (frame.replyCommand() != kCmd) return RQ71_REPLY_COMMAND_ERROR;
    if (frame.status() == 0x00) copyReplyData(frame, WorkModeReply, kFrameDataCapacity);
    return frame.status();
}

RQ71_API int RQ71_CALL SetAccuracy(unsigned char* ComAdr, int Accuracy, int PortHandle) {
    return runStatusCommand(ComAdr, 0x37, {static_cast<std::uint8_t>(Accuracy)}, PortHandle);
}

RQ71_API int RQ71_CALL SetOffsetTime(unsigned char* ComAdr, int OffsetTime, int PortHandle) {
    return runStatusCommand(ComAdr, 0x38, {static_cast<std::uint8_t>(OffsetTime)}, PortHandle);
}

RQ71_API int RQ71_CALL SetFhssMode(unsigned char* ComAdr, int FhssMode, int PortHandle) {
    return runStatusCommand(ComAdr, 0x39, {static_cast<std::uint8_t>(FhssMode)}, PortHandle);
}

RQ71_API int RQ71_CALL GetFhssMode(unsigned char* ComAdr, unsigned char* FhssMode, int PortHandle) {
    constexpr std::uint8_t kCmd = 0x3A;
    CommandFrame frame(ComAdr, kCmd);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    if (frame.replyCommand() != kCmd) return RQ71_REPLY_COMMAND_ERROR;
    if (frame.status() == 0x00) *FhssMode = replyDataByte(frame, 0);
    return frame.status();
}

RQ71_API int RQ71_CALL SetTriggerTime(unsigned char* ComAdr, unsigned char* TriggerTime, int PortHandle) {
    CommandFrame frame(ComAdr, 0x3B);
    frame.put(*TriggerTime);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    // The reader reports the time in force whatever the status (255 only asks).
    *TriggerTime = replyDataByte(frame, 0);
    return frame.status();
}

RQ71_API int RQ71_CALL ReadActiveModeData(unsigned char* ActiveData, int* ActiveLength, int PortHandle) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    int n = 0;
    if (isSerialHandle(PortHandle)) {
        os::SerialPort& port = s.comPort[PortHandle];
        if (!port.isOpen()) return RQ71_INVALID_HANDLE;
        clearReceiveBuffer();
        const int waiting = std::min(port.queued(), kActiveSerialMax);
        while (n < waiting) {
            const int got = port.read(s.receiveBuffer + n, waiting - n, 0);
            if (got <= 0) break;
            n += got;
        }
        // What did not fit is stale by the next poll; the reader keeps sending.
        port.purge();
        if (n > 0) std::memcpy(ActiveData, s.receiveBuffer, static_cast<std::size_t>(n));
    } else if (isNetHandle(PortHandle)) {
        NetGuard lk(s.net.lock);
        n = std::min(s.net.length, kNetCapacity);
        if (n > 0) std::memcpy(ActiveData, s.net.buffer, static_cast<std::size_t>(n));
        s.net.clearLocked();
    } else {
        return RQ71_REPLY_COMMAND_ERROR;
    }
    *ActiveLength = n;
    // Nothing received is the usual answer while no tag is about.
    return n > 0 ? RQ71_OK : RQ71_REPLY_COMMAND_ERROR;
}
