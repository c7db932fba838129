/*
 * Formats frames as lines of hex bytes and appends them to a log file named by the minute. Each
 * link has its own switch. writeFrameLog builds one record, logFrame writes it only when the
 * link's switch is on, and evaluateLogSwitch sets that switch from whether the switch file can be
 * read.
 */
#include "link/frame_log.h"

#include <cstdio>

#include "link/link_state.h"
#include "link/os/system.h"

namespace rq71 {
namespace {
constexpr const char* kSwitchFile = "writelog.txt";
constexpr char kHex[] = "0123456789ABCDEF";
}  // namespace

void writeFrameLog(int n, const char* marker, const std::uint8_t* bytes) noexcept {
    if (!bytes || !marker || n < 0) return;
    const os::LocalTime t = os::localNow();
    char name[32];
    // The name follows YYMMDDHHMM.log, so all records of one minute share a file.
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d.log", t.year % 100, t.month, t.day, t.hour,
                  t.minute);

    // The line is built on the stack; a record longer than the buffer
    // (only a caller's oversized direct send) goes out in pieces.
    char line[16384];
    // Marker "W;" prints "; W ; ". With an empty marker a space is printed instead of reading past
    // its terminator.
    int pos = std::snprintf(line, sizeof line, "[%02d:%02d:%02d %03d]; %c %c ", t.hour, t.minute, t.second,
                            t.millisecond, marker[0], marker[0] ? marker[1] : ' ');
    for (int i = 0; i < n; ++i) {
        // Flushes before a three-character hex pair would overflow the buffer. A failed append
        // drops the rest of the record.
        if (pos + 3 > static_cast<int>(sizeof line)) {
            if (!os::appendTextToPrivateFile(name, line, static_cast<std::size_t>(pos))) return;
            pos = 0;
        }
        line[pos++] = kHex[bytes[i] >> 4];
        line[pos++] = kHex[bytes[i] & 0x0F];
        line[pos++] = ' ';
    }
    if (pos + 3 > static_cast<int>(sizeof line)) {
        if (!os::appendTextToPrivateFile(name, line, static_cast<std::size_t>(pos))) return;
        pos = 0;
    }
    line[pos++] = ';';
    line[pos++] = ' ';
    line[pos++] = '\n';
    os::appendTextToPrivateFile(name, line, static_cast<std::size_t>(pos));
}

void logFrame(int portHandle, const char* marker, const std::uint8_t* bytes, int n) noexcept {
    // The range check keeps the index inside logEnabled.
    if (portHandle >= 1 && portHandle <= kLastNet && linkState().logEnabled[portHandle] == 1)
        writeFrameLog(n, marker, bytes);
}

void evaluateLogSwitch(int portHandle) noexcept {
    linkState().logEnabled[portHandle] = os::fileReadable(kSwitchFile) ? 1 : 0;
}

}  // namespace rq71
