// Frame bytes as they travel on the wire, and builders for both directions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <vector>

#include "crc16.h"

namespace rq71::sim {

using Bytes = std::vector<std::uint8_t>;
// A whole frame: Len byte, body, CRC low, CRC high.
using Frame = std::vector<std::uint8_t>;

namespace status {
// Every handler puts one of these in the reply's Status byte; kSuccess is used for plain success
// replies.
constexpr std::uint8_t kSuccess = 0x00;
constexpr std::uint8_t kInventoryDone = 0x01;     // all tags taken before the scan time ran out
constexpr std::uint8_t kScanTimeRanOut = 0x02;
// Sent on each EPC inventory frame except the last, whose status then tells whether the scan time
// ran out.
constexpr std::uint8_t kMoreFrames = 0x03;
constexpr std::uint8_t kWrongPassword = 0x05;
constexpr std::uint8_t kWrongKillPassword = 0x09;
constexpr std::uint8_t kZeroKillPassword = 0x0A;
constexpr std::uint8_t kZeroAccessPassword = 0x0C;
constexpr std::uint8_t kAlreadyProtected = 0x0D;
constexpr std::uint8_t kNotProtected = 0x0E;
// A 6B write returns this at the first locked byte, after writing the bytes before it.
constexpr std::uint8_t kBytesLocked = 0x10;
constexpr std::uint8_t kCannotLock = 0x11;
constexpr std::uint8_t kAlreadyLocked = 0x12;
constexpr std::uint8_t kSaveFailed = 0x13;
constexpr std::uint8_t kInventory6bDone = 0x15;
constexpr std::uint8_t kScanTimeRanOut6b = 0x16;
// The 6B conditional inventory uses this when more identifiers answered than one reply frame can
// hold.
constexpr std::uint8_t kResultsFull6b = 0x18;
// Also the answer when no live tag has the EAS alarm set.
constexpr std::uint8_t kNoTag = 0xFB;
// Carries the tag's own error code as the single data byte.
constexpr std::uint8_t kTagError = 0xFC;
// Returned before any range check when the parameter byte count fits no layout of the command.
constexpr std::uint8_t kLengthError = 0xFD;
constexpr std::uint8_t kIllegalCommand = 0xFE;
constexpr std::uint8_t kParameterError = 0xFF;
}  // namespace status

namespace command {
// Goes in the Cmd byte; a reply repeats its request's code.
constexpr std::uint8_t kInventoryG2 = 0x01;
constexpr std::uint8_t kReadCardG2 = 0x02;
constexpr std::uint8_t kWriteCardG2 = 0x03;
constexpr std::uint8_t kWriteEpcG2 = 0x04;
constexpr std::uint8_t kDestroyCardG2 = 0x05;
constexpr std::uint8_t kSetCardProtectG2 = 0x06;
constexpr std::uint8_t kEraseCardG2 = 0x07;
constexpr std::uint8_t kSetReadProtectG2 = 0x08;
constexpr std::uint8_t kSetMultiReadProtectG2 = 0x09;
constexpr std::uint8_t kRemoveReadProtectG2 = 0x0A;
constexpr std::uint8_t kCheckReadProtectedG2 = 0x0B;
constexpr std::uint8_t kSetEasAlarmG2 = 0x0C;
constexpr std::uint8_t kCheckEasAlarmG2 = 0x0D;
constexpr std::uint8_t kLockUserBlockG2 = 0x0E;
constexpr std::uint8_t kWriteBlockG2 = 0x10;
constexpr std::uint8_t kGetReaderInformation = 0x21;
constexpr std::uint8_t kWriteDfre = 0x22;
constexpr std::uint8_t kWriteComAdr = 0x24;
constexpr std::uint8_t kWriteScanTime = 0x25;
constexpr std::uint8_t kWriteBaud = 0x28;
constexpr std::uint8_t kSetPowerDbm = 0x2F;
constexpr std::uint8_t kBuzzerAndLed = 0x33;
constexpr std::uint8_t kSetWgParameter = 0x34;
constexpr std::uint8_t kSetWorkMode = 0x35;
constexpr std::uint8_t kGetWorkModeParameter = 0x36;
constexpr std::uint8_t kSetAccuracy = 0x37;
constexpr std::uint8_t kSetOffsetTime = 0x38;
constexpr std::uint8_t kSetFhssMode = 0x39;
constexpr std::uint8_t kGetFhssMode = 0x3A;
constexpr std::uint8_t kSetTriggerTime = 0x3B;
constexpr std::uint8_t kSetRelay = 0x3C;
constexpr std::uint8_t kInventory6B = 0x50;
constexpr std::uint8_t kInventory2_6B = 0x51;
constexpr std::uint8_t kReadCard6B = 0x52;
constexpr std::uint8_t kWriteCard6B = 0x53;
constexpr std::uint8_t kCheckLock6B = 0x54;
constexpr std::uint8_t kLockByte6B = 0x55;
// Code of the frames the reader sends on its own in active and trigger mode.
constexpr std::uint8_t kActiveReport = 0xEE;
}  // namespace command

constexpr std::uint8_t kBroadcastAddress = 0xFF;
// Smallest Len value that can start a frame, since Len counts ComAdr, Cmd and both CRC bytes but
// not itself.
constexpr std::size_t kMinCommandLen = 4;  // ComAdr, Cmd, CRC x2
// Counts the whole frame including the Len byte, so Len is at most 255.
constexpr std::size_t kMaxFrameSize = 256;

namespace detail {
inline Frame buildFrame(std::initializer_list<std::uint8_t> head, std::span<const std::uint8_t> tail) {
    // Len byte, head, tail, two CRC bytes; a reply with 8 data bytes gives 1 + 3 + 8 + 2 = 14.
    const std::size_t total = 1 + head.size() + tail.size() + 2;
    // More than 256 bytes would need a Len above 255, which one byte cannot hold.
    if (total > kMaxFrameSize) throw std::length_error("frame longer than 255 bytes after Len");
    Frame f;
    f.reserve(total);
    // Len excludes itself, so the 14-byte example carries Len 13.
    f.push_back(static_cast<std::uint8_t>(total - 1));
    f.insert(f.end(), head);
    f.insert(f.end(), tail.begin(), tail.end());
    // Adds room for the two CRC bytes; appendCrc16 is given the length of everything before them.
    f.resize(total);
    appendCrc16(f.data(), total - 2);
    return f;
}
}  // namespace detail

// Host-to-reader frame: Len ComAdr Cmd params CRC.
inline Frame makeCommand(std::uint8_t address, std::uint8_t cmd, std::span<const std::uint8_t> params = {}) {
    // With no parameters this gives a 5-byte frame whose Len is exactly kMinCommandLen.
    return detail::buildFrame({address, cmd}, params);
}

// Reader-to-host frame: Len ComAdr Cmd Status data CRC.
inline Frame makeReply(std::uint8_t address, std::uint8_t cmd, std::uint8_t st,
                       std::span<const std::uint8_t> data = {}) {
    // The extra Status byte makes the shortest reply 6 bytes, Len 5.
    return detail::buildFrame({address, cmd, st}, data);
}

}  // namespace rq71::sim
