#include "commands/inventory_walk.h"

#include <cstring>

#include "RQ71_C.h"
#include "link/crc16.h"

namespace rq71 {
namespace {

bool isInventoryStatus(std::uint8_t s) noexcept { return s >= 0x01 && s <= 0x04; }

InventoryWalk failedWith(InventoryWalk w, int code) noexcept {
    w.failed = true;
    w.result = code;
    return w;
}

}  // namespace

// Each frame is laid out as Len, address, command, status, tag count,
// records, CRC. The tag count is not used: whether the reader counts per
// frame or running is unknown, so the records placed are counted instead.
// A record that would run past its frame's record area is not taken.
// A frame of Len 5 has a status but no records and takes part as such;
// a frame of Len below 5 has no status byte at all, so nothing in the reply
// can be trusted and the walk ends with a communication error.
InventoryWalk walkInventory(const std::uint8_t* buf, int length, unsigned char* list) noexcept {
    InventoryWalk w;
    int pos = 0;
    while (pos < length) {
        const std::uint8_t* f = buf + pos;
        const int frameLen = f[0] + 1;
        // The gatherers hand over whole frames only; this just keeps the walk
        // inside them whatever they become.
        if (frameLen > length - pos) return failedWith(w, RQ71_COMMUNICATION_ERROR);
        if (!frameCrcOk(f, static_cast<std::size_t>(frameLen))) return failedWith(w, RQ71_CRC_ERROR);
        if (frameLen < 6) return failedWith(w, RQ71_COMMUNICATION_ERROR);
        w.result = f[3];
        if (!isInventoryStatus(f[3])) break;  // later frames are not looked at
        w.listed = true;
        const int areaEnd = frameLen - 2;  // records sit in bytes 5 .. Len - 2
        for (int at = 5; at < areaEnd;) {
            const int recordLen = 1 + f[at];
            if (recordLen > areaEnd - at) break;
            if (list) std::memcpy(list + w.bytes, f + at, static_cast<std::size_t>(recordLen));
            w.bytes += recordLen;
            ++w.records;
            at += recordLen;
        }
        pos += frameLen;
    }
    return w;
}

}  // namespace rq71
