// The serial transport: frames out in one write, replies gathered by one
// read loop under the completion and time rules of each wait.
#include "link/serial_transport.h"

#include <algorithm>
#include <cstring>

#include "RQ71_C.h"
#include "link/frame_log.h"
#include "link/link_state.h"
#include "link/os/deadline.h"
#include "link/os/serial_port.h"
#include "link/os/system.h"

namespace rq71 {
namespace {

constexpr int kSerialChunk = 100;
constexpr int kInventorySilentLimitMs = 1000;  // no byte at all, inventory wait
constexpr int kDrainCapacity = 1000;           // the caller's buffer for unasked bytes

// Port time-outs after the raw open, and after a bit-rate change.
constexpr os::SerialTimeouts kOpenTimeouts{10, 5, 10, 20, 20};
constexpr os::SerialTimeouts kRetunedTimeouts{15, 10, 10, 20, 20};

// Bit rate of a BaudCode: 0 keeps the port's rate, -1 is unsupported.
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

enum class Retune { Ok, UnsupportedRate, Failed };

// Sets the rate of baudCode, 8N1, and the time-outs.
Retune retune(os::SerialPort& port, std::uint8_t baudCode, const os::SerialTimeouts& t) noexcept {
    const int rate = bitRateOf(baudCode);
    if (rate < 0) return Retune::UnsupportedRate;
    if (!port.configure(rate) || !port.setTimeouts(t)) return Retune::Failed;
    return Retune::Ok;
}

os::SerialPort& portOf(int handle) noexcept { return linkState().comPort[handle]; }

bool frameComplete(const std::uint8_t* buf, int count) noexcept { return buf[0] > 3 && buf[0] + 1 == count; }

bool isInventoryStatus(std::uint8_t s) noexcept { return (s >= 0x01 && s <= 0x04) || s == 0xFB; }

// Complete when the last frame gathered ends the sequence. A frame too
// short to carry a status byte never does.
bool inventoryComplete(const std::uint8_t* buf, int count) noexcept {
    int pos = 0, remaining = count;
    while (remaining > 0) {
        const int frameLen = buf[pos] + 1;
        if (remaining < frameLen || frameLen < 4) return false;
        const std::uint8_t status = buf[pos + 3];
        if (!isInventoryStatus(status)) return false;
        if (remaining == frameLen) return status != 0x03 && status != 0x04;
        remaining -= frameLen;
        pos += frameLen;
    }
    return false;
}

// The serial gather loop of both waits: reads chunks into `gathered` until
// `complete` holds for them or a time rule ends the wait. A read blocks for
// the port's own time-out while nothing has come, else no longer than just
// past the deadline. Every read that delivers is one log record.
template <class Complete>
int gather(int handle, std::uint8_t* gathered, int* count, int silentLimitMs, Complete complete) noexcept {
    os::SerialPort& port = portOf(handle);
    if (!port.isOpen()) return RQ71_INVALID_HANDLE;
    const os::Deadline deadline(os::monotonicMs(), replyTimeoutMs(), silentLimitMs);
    for (;;) {
        const int room = kReceiveCapacity - *count;
        if (room <= 0) return RQ71_COMMUNICATION_ERROR;  // a full buffer can never complete
        const int cap = *count == 0 ? -1 : deadline.leftMs(os::monotonicMs()) + 1;
        const int n = port.read(gathered + *count, std::min(kSerialChunk, room), cap);
        if (n > 0) {
            logFrame(handle, "R;", gathered + *count, n);
            *count += n;
        }
        if (n >= 0 && complete(gathered, *count)) return RQ71_OK;
        if (deadline.passed(os::monotonicMs(), *count > 0)) return RQ71_COMMUNICATION_ERROR;
    }
}

class SerialTransport final : public Transport {
public:
    int send(int handle, const std::uint8_t* frame, unsigned length) const noexcept override {
        os::SerialPort& port = portOf(handle);
        if (!port.isOpen()) return RQ71_INVALID_HANDLE;
        port.purge();
        const int n = static_cast<int>(length);
        if (port.write(frame, n) != n) return RQ71_COMMUNICATION_ERROR;
        logFrame(handle, "W;", frame, n);
        return RQ71_OK;
    }

    int gatherFrame(int handle, std::uint8_t* buffer, int* count) const noexcept override {
        return gather(handle, buffer, count, kSilentLimitMs, frameComplete);
    }

    // Gathers into the shared receive buffer, then hands the frames over.
    int gatherInventory(int handle, std::uint8_t* buffer, int* count) const noexcept override {
        std::uint8_t* gathered = linkState().receiveBuffer;
        const int rc = gather(handle, gathered, count, kInventorySilentLimitMs, inventoryComplete);
        if (rc == RQ71_OK && buffer != gathered) std::memmove(buffer, gathered, static_cast<std::size_t>(*count));
        return rc;
    }

    // What is queued now, without waiting; what did not fit is stale by the
    // next poll, as the reader keeps sending.
    int drain(int handle, std::uint8_t* out, int* length) const noexcept override {
        os::SerialPort& port = portOf(handle);
        if (!port.isOpen()) return RQ71_INVALID_HANDLE;
        const int waiting = std::min(port.queued(), kDrainCapacity);
        int n = 0;
        while (n < waiting) {
            const int got = port.read(out + n, waiting - n, 0);
            if (got <= 0) break;
            n += got;
        }
        port.purge();
        *length = n;
        return RQ71_OK;
    }

    bool close(int handle) const noexcept override { return portOf(handle).close(); }
};

const SerialTransport g_serial;

}  // namespace

const Transport& serialTransport() noexcept { return g_serial; }

int openSerialLink(int port, std::uint8_t baudCode) noexcept {
    if (!isSerialHandle(port)) return RQ71_INVALID_HANDLE;
    os::SerialPort& p = portOf(port);
    // The library holds this port already: a second exclusive open would
    // fail, and the handle it holds stays in its slot rather than leak.
    if (p.isOpen() || !p.open(port)) return RQ71_INVALID_HANDLE;
    if (retune(p, baudCode, kOpenTimeouts) != Retune::Ok) {
        p.close();
        return RQ71_COMMUNICATION_ERROR;
    }
    p.purge();
    return RQ71_OK;
}

int retuneSerialLink(int port, std::uint8_t baudCode) noexcept {
    os::SerialPort& p = portOf(port);
    switch (retune(p, baudCode, kRetunedTimeouts)) {
        case Retune::Ok:
            return RQ71_OK;
        case Retune::UnsupportedRate:
            return RQ71_COMMUNICATION_ERROR;
        case Retune::Failed:
            break;
    }
    // A half-configured port is no use to anyone.
    p.close();
    linkState().portOpen[port] = 0;
    return RQ71_COMMUNICATION_ERROR;
}

bool serialLinkHeld(int port) noexcept { return isSerialHandle(port) && portOf(port).isOpen(); }

}  // namespace rq71
