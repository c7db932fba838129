// Scripted serial port of the fake OS backend (see fake_wire.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "link/os/deadline.h"
#include "link/os/fake_wire.h"
#include "link/os/serial_port.h"
#include "link/os/system.h"

namespace rq71::os {
namespace {

// A scripted piece: gapMs is its delay after the previous piece (or after the arm time), arrival
// is its absolute clock time once armed, and taken counts the bytes already read.
struct Piece {
    std::int64_t gapMs;
    std::int64_t arrival;
    std::vector<std::uint8_t> bytes;
    std::size_t taken;
};

struct Wire {
    std::vector<Piece> pieces;
    std::size_t next = 0;  // first piece not wholly read
    bool armed = false;
    std::size_t written = 0;

    // Arrival times add up: gaps 0, 40 and 7 armed at 1000 give 1000, 1040 and 1047.
    void arm() {
        std::int64_t t = monotonicMs();
        for (Piece& p : pieces) p.arrival = t += p.gapMs;
        armed = true;
    }
};

Wire g_wire;

constexpr std::int64_t kGaps[4] = {0, 7, 40, 700};

}  // namespace

namespace fake {

void scriptReply(const std::uint8_t* data, std::size_t n) noexcept {
    // Starting over also clears the write count and disarms the wire.
    g_wire = Wire{};
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = data[i++];
        // Control byte 0x82 gives gap index 2 (40 ms) and 3 bytes. A piece cut short by the end
        // keeps what remains, and a control byte with nothing after it ends the script.
        const std::size_t len = std::min<std::size_t>((c & 0x3F) + 1u, n - i);
        if (len == 0) break;
        g_wire.pieces.push_back({kGaps[c >> 6], 0, std::vector<std::uint8_t>(data + i, data + i + len), 0});
        i += len;
    }
}

void arriveNow() noexcept { g_wire.arm(); }
std::size_t written() noexcept { return g_wire.written; }

}  // namespace fake

bool SerialPort::open(int comNumber) noexcept {
    if (fd_ >= 0 || comNumber < 1) return false;
    fd_ = comNumber;
    return true;
}

bool SerialPort::close() noexcept {
    fd_ = -1;
    timeouts_ = {};
    return true;
}

bool SerialPort::configure(int) noexcept { return fd_ >= 0; }

bool SerialPort::setTimeouts(const SerialTimeouts& t) noexcept {
    if (fd_ < 0) return false;
    timeouts_ = t;
    return true;
}

void SerialPort::purge() noexcept {}

int SerialPort::read(std::uint8_t* buf, int max, int capMs) noexcept {
    if (fd_ < 0 || max <= 0) return -1;
    // The wait follows the set time-outs and is shortened by a non-negative capMs.
    int wait = timeouts_.readPerByteMs * max + timeouts_.readConstantMs;
    if (capMs >= 0 && capMs < wait) wait = capMs;
    const Deadline deadline(monotonicMs(), wait);
    Wire& w = g_wire;
    // When the next piece does not arrive within the wait, the whole wait passes on the virtual
    // clock and nothing is read.
    if (!w.armed || w.next >= w.pieces.size() || w.pieces[w.next].arrival > deadline.endMs()) {
        sleepMs(wait);
        return 0;
    }
    Piece& p = w.pieces[w.next];
    if (p.arrival > monotonicMs()) sleepMs(static_cast<int>(p.arrival - monotonicMs()));
    // A read never crosses into the next piece, even when that piece has already arrived.
    const std::size_t n = std::min(static_cast<std::size_t>(max), p.bytes.size() - p.taken);
    std::memcpy(buf, p.bytes.data() + p.taken, n);
    p.taken += n;
    if (p.taken == p.bytes.size()) ++w.next;
    return static_cast<int>(n);
}

int SerialPort::queued() noexcept {
    const Wire& w = g_wire;
    if (fd_ < 0 || !w.armed) return 0;
    std::size_t n = 0;
    // Counts only the pieces that have already arrived, stopping at the first one still on its
    // way.
    for (std::size_t i = w.next; i < w.pieces.size() && w.pieces[i].arrival <= monotonicMs(); ++i)
        n += w.pieces[i].bytes.size() - w.pieces[i].taken;
    return static_cast<int>(n);
}

int SerialPort::write(const std::uint8_t*, int n) noexcept {
    if (fd_ < 0) return -1;
    g_wire.written += static_cast<std::size_t>(n);
    // Only the first write arms the script, so later writes do not move arrival times.
    if (!g_wire.armed) g_wire.arm();
    return n;
}

}  // namespace rq71::os
