// The library's process-wide state: the one lock, the per-port tables and
// the shared frame buffers. Nothing here is allocated after load.
#pragma once

#include <cstdint>

#include "link/os/net.h"
#include "link/os/serial_port.h"
#include "link/os/sync.h"

namespace rq71 {

constexpr int kSendCapacity = 256;       // one frame: Len at most 255
constexpr int kReceiveCapacity = 5000;   // gathered reply, all frames
constexpr int kNetCapacity = 5000;       // bytes of the current TCP link
constexpr int kCrcSpare = 2;             // room the CRC check writes behind a frame

constexpr int kFirstSerial = 1, kLastSerial = 255;
constexpr int kFirstNet = 1024, kLastNet = 65535;

constexpr bool isSerialHandle(int h) noexcept { return h >= kFirstSerial && h <= kLastSerial; }
constexpr bool isNetHandle(int h) noexcept { return h >= kFirstNet && h <= kLastNet; }

// Bytes the current TCP link has received, filled by its receive thread.
struct NetInput {
    os::Mutex lock;
    os::CondVar arrived;  // signalled on every append
    std::uint8_t buffer[kNetCapacity];
    int length = 0;
    // Identifies the current link; a receive thread appends only while its
    // own generation is current, so a closed or older link adds nothing.
    std::uint64_t currentGeneration = 0;

    void clearLocked() noexcept;
};

struct LinkState {
    os::RecursiveMutex linkLock;

    std::uint8_t sendBuffer[kSendCapacity];
    std::uint8_t receiveBuffer[kReceiveCapacity + kCrcSpare];
    int receiveLength = 0;

    std::uint8_t scanTime = 0;  // inventory reply limit, units of 100 ms
    int queryMode = 0;

    std::uint8_t portOpen[kLastNet + 1] = {};
    std::uint8_t logEnabled[kLastNet + 1] = {};
    os::SerialPort comPort[kLastSerial + 1];
    os::Socket netSocket[kLastNet + 1];
    int currentNetPort = 0;

    NetInput net;

    LinkState() noexcept;
};

LinkState& linkState() noexcept;

using LinkGuard = os::Lock<os::RecursiveMutex>;
using NetGuard = os::Lock<os::Mutex>;

// Longest time one reply wait may take.
int replyTimeoutMs() noexcept;

void clearReceiveBuffer() noexcept;

}  // namespace rq71
