// Work mode, Wiegand output, EAS accuracy, offset and trigger times,
// frequency hopping, and the bytes a reader sends on its own.
#include "RQ71_C.h"
#include "commands/command_frame.h"
#include "commands/command_support.h"
#include "link/link_state.h"
#include "link/transport.h"

using namespace rq71;

RQ71_API int RQ71_CALL SetWGParameter(unsigned char* ComAdr, int WiegandFormat, int DataInterval,
                                      int PulseWidth, int PulseInterval, int PortHandle) {
    // Each int goes out as its low byte only, in this order, so a PulseWidth of 300 is sent as 44.
    return runStatusCommand(ComAdr, 0x34,
                            {static_cast<std::uint8_t>(WiegandFormat), static_cast<std::uint8_t>(DataInterval),
                             static_cast<std::uint8_t>(PulseWidth), static_cast<std::uint8_t>(PulseInterval)},
                            PortHandle);
}

// Sends exactly six bytes from the caller's block. Unlike the getters in this file, the reply's
// command code is not compared here.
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
    // The command echo is checked before the status, so a reply to another command writes nothing,
    // even one with status 0.
    if (frame.replyCommand() != kCmd) return RQ71_REPLY_COMMAND_ERROR;
    // Copies the reply's data bytes, capped at kFrameDataCapacity, so WorkModeReply must hold that
    // many whatever the reader sends.
    if (frame.status() == 0x00) copyReplyData(frame, WorkModeReply, kFrameDataCapacity);
    return frame.status();
}

// As in the two setters below, only the low byte is sent: an Accuracy of 264 goes out as 8.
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
    // replyDataByte takes data byte 0 of the reply.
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
    // The lock stays held for the whole drain, so no exchange on another thread can take or drop
    // these bytes meanwhile.
    LinkGuard guard(linkState().linkLock);
    const Transport* t = transportFor(PortHandle);
    // No transport means PortHandle is outside both ranges. This reports the same code as "nothing
    // received" and leaves both outputs untouched.
    if (!t) return RQ71_REPLY_COMMAND_ERROR;
    int n = 0;
    // A failed drain returns its code before ActiveLength is written.
    if (const int rc = t->drain(PortHandle, ActiveData, &n)) return rc;
    *ActiveLength = n;
    // Nothing received is the usual answer while no tag is about.
    return n > 0 ? RQ71_OK : RQ71_REPLY_COMMAND_ERROR;
}
