// Sending frames and gathering replies on serial and TCP links.
#include "link/exchange.h"

#include <algorithm>
#include <cstring>

#include "RQ71_C.h"
#include "link/frame_log.h"
#include "link/link_state.h"
#include "link/os/system.h"

namespace rq71 {
namespace {

constexpr int kSerialChunk = 100;
constexpr int kSilentLimitMs = 500;        // no byte at all
constexpr int kQuerySilentLimitMs = 1000;  // no byte at all, serial inventory wait

// Wait of the next serial read: the port's own time-out while nothing has
// come, else no longer than just past the overall deadline.
int nextReadCap(int count, std::int64_t elapsed, int timeoutMs) noexcept {
    if (count == 0) return -1;
    return static_cast<int>(std::max<std::int64_t>(0, timeoutMs - elapsed)) + 1;
}

bool serialFrameComplete(const std::uint8_t* buf, int count) noexcept {
    return buf[0] > 3 && buf[0] + 1 == count;
}

bool isQueryStatus(std::uint8_t s) noexcept { return (s >= 0x01 && s <= 0x04) || s == 0xFB; }

// Serial inventory walk: complete when the last frame gathered ends the
// sequence. A frame too short to carry a status byte never does.
bool queryComplete(const std::uint8_t* buf, int count) noexcept {
    int pos = 0, remaining = count;
    while (remaining > 0) {
        const int frameLen = buf[pos] + 1;
        if (remaining < frameLen || frameLen < 4) return false;
        const std::uint8_t status = buf[pos + 3];
        if (!isQueryStatus(status)) return false;
        if (remaining == frameLen) return status != 0x03 && status != 0x04;
        remaining -= frameLen;
        pos += frameLen;
    }
    return false;
}

// TCP inventory walk: frames by their lengths alone fill the bytes exactly.
bool framesFillExactly(const std::uint8_t* buf, int count) noexcept {
    int pos = 0;
    while (pos < count) pos += buf[pos] + 1;
    return count > 0 && pos == count;
}

// Waits on the current TCP link's input until `complete` holds for its bytes
// or a time rule ends the wait. Copies the bytes out on completion.
template <class Complete>
int gatherNet(std::uint8_t* buffer, int* count, Complete complete, bool logReply) {
    LinkState& s = linkState();
    const int timeoutMs = replyTimeoutMs();
    const std::int64_t start = os::waitClockMs();
    int n = 0;
    {
        NetGuard lk(s.net.lock);
        for (;;) {
            *count = s.net.length;
            if (complete(s.net.buffer, s.net.length)) {
                n = s.net.length;
                std::memcpy(buffer, s.net.buffer, static_cast<std::size_t>(n));
                break;
            }
            // A full buffer drops what follows, so the reply can never complete.
            if (*count >= kNetCapacity) return RQ71_COMMUNICATION_ERROR;
            const std::int64_t elapsed = os::waitClockMs() - start;
            if (*count == 0 && elapsed > kSilentLimitMs) return RQ71_COMMUNICATION_ERROR;
            if (elapsed > timeoutMs) return RQ71_COMMUNICATION_ERROR;
            const int limit = *count == 0 ? std::min(kSilentLimitMs, timeoutMs) : timeoutMs;
            s.net.arrived.waitUntil(s.net.lock, start + limit + 1);
        }
    }
    if (logReply) logFrame(s.currentNetPort, "R;", buffer, n);
    return RQ71_OK;
}

}  // namespace

int bitRateOf(std::uint8_t baudCode) noexcept {
    switch (baudCode) {
        case 0: return 9600;
        case 1: return 19200;
        case 2: return 38400;
        case 3: return -1;
        case 4: return 56000;
        case 5: return 57600;
        case 6: return 115200;
        default: return 0;
    }
}

Retune retuneSerial(os::SerialPort& port, std::uint8_t baudCode, const os::SerialTimeouts& t) noexcept {
    const int rate = bitRateOf(baudCode);
    if (rate < 0) return Retune::UnsupportedRate;
    if (!port.configure(rate) || !port.setTimeouts(t)) return Retune::Failed;
    return Retune::Ok;
}

}  // namespace rq71

using namespace rq71;

RQ71_API int RQ71_CALL OpenCom(int Port, int BaudCode) {
    if (!isSerialHandle(Port)) return RQ71_INVALID_HANDLE;
    os::SerialPort& port = linkState().comPort[Port];
    // The library holds this port already: a second exclusive open would
    // fail, and the handle it holds stays in its slot rather than leak.
    if (port.isOpen() || !port.open(Port)) return RQ71_INVALID_HANDLE;
    if (retuneSerial(port, static_cast<std::uint8_t>(BaudCode), kOpenTimeouts) != Retune::Ok) {
        port.close();
        return RQ71_COMMUNICATION_ERROR;
    }
    port.purge();
    return RQ71_OK;
}

RQ71_API int RQ71_CALL SendDataToPort(unsigned char* Frame, unsigned int Length, int PortHandle) {
    LinkState& s = linkState();
    if (isSerialHandle(PortHandle)) {
        os::SerialPort& port = s.comPort[PortHandle];
        if (!port.isOpen()) return RQ71_INVALID_HANDLE;
        port.purge();
        const int n = static_cast<int>(Length);
        if (port.write(Frame, n) != n) return RQ71_COMMUNICATION_ERROR;
        logFrame(PortHandle, "W;", Frame, n);
        return RQ71_OK;
    }
    if (isNetHandle(PortHandle)) {
        clearReceiveBuffer();
        {
            NetGuard lk(s.net.lock);
            s.net.clearLocked();
        }
        unsigned int sent = 0;
        while (sent < Length) {
            const int took = os::tcpSend(s.netSocket[PortHandle], Frame + sent, static_cast<int>(Length - sent));
            if (took < 0) return RQ71_COMMUNICATION_ERROR;
            logFrame(PortHandle, "W;", Frame + sent, took);
            sent += static_cast<unsigned int>(took);
        }
        return RQ71_OK;
    }
    return RQ71_INVALID_HANDLE;
}

RQ71_API int RQ71_CALL GetDataFromPort(unsigned char* Buffer, int* Count, int PortHandle) {
    *Count = 0;
    if (isSerialHandle(PortHandle)) {
        os::SerialPort& port = linkState().comPort[PortHandle];
        if (!port.isOpen()) return RQ71_INVALID_HANDLE;
        const int timeoutMs = replyTimeoutMs();
        const std::int64_t start = os::monotonicMs();
        for (;;) {
            const int room = kReceiveCapacity - *Count;
            if (room <= 0) return RQ71_COMMUNICATION_ERROR;  // can never complete
            const int n = port.read(Buffer + *Count, std::min(kSerialChunk, room),
                                    nextReadCap(*Count, os::monotonicMs() - start, timeoutMs));
            if (n > 0) {
                logFrame(PortHandle, "R;", Buffer + *Count, n);
                *Count += n;
            }
            if (n >= 0 && serialFrameComplete(Buffer, *Count)) return RQ71_OK;
            const std::int64_t elapsed = os::monotonicMs() - start;
            if (elapsed > kSilentLimitMs && *Count == 0) return RQ71_COMMUNICATION_ERROR;
            if (elapsed > timeoutMs) return RQ71_COMMUNICATION_ERROR;
        }
    }
    if (isNetHandle(PortHandle)) {
        return gatherNet(
            Buffer, Count, [](const std::uint8_t* b, int n) { return n > 0 && b[0] + 1 == n; }, true);
    }
    return RQ71_INVALID_HANDLE;
}

RQ71_API int RQ71_CALL GetQueryDataFromPort(unsigned char* Buffer, int* Count, int PortHandle) {
    *Count = 0;
    if (isSerialHandle(PortHandle)) {
        LinkState& s = linkState();
        os::SerialPort& port = s.comPort[PortHandle];
        if (!port.isOpen()) return RQ71_INVALID_HANDLE;
        std::uint8_t* gathered = s.receiveBuffer;
        const int timeoutMs = replyTimeoutMs();
        const std::int64_t start = os::monotonicMs();
        for (;;) {
            const int room = kReceiveCapacity - *Count;
            if (room <= 0) return RQ71_COMMUNICATION_ERROR;  // more than any reply may hold
            const int n = port.read(gathered + *Count, std::min(kSerialChunk, room),
                                    nextReadCap(*Count, os::monotonicMs() - start, timeoutMs));
            if (n > 0) {
                logFrame(PortHandle, "R;", gathered + *Count, n);
                *Count += n;
            }
            if (n >= 0 && queryComplete(gathered, *Count)) {
                if (Buffer != gathered) std::memmove(Buffer, gathered, static_cast<std::size_t>(*Count));
                return RQ71_OK;
            }
            const std::int64_t elapsed = os::monotonicMs() - start;
            if (elapsed > kQuerySilentLimitMs && *Count == 0) return RQ71_COMMUNICATION_ERROR;
            if (elapsed > timeoutMs) return RQ71_COMMUNICATION_ERROR;
        }
    }
    if (isNetHandle(PortHandle)) return gatherNet(Buffer, Count, framesFillExactly, false);
    return RQ71_INVALID_HANDLE;
}
