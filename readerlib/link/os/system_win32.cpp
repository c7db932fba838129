// Windows clock, sleep and the frame log's file access.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "link/os/system.h"

namespace rq71::os {

std::int64_t monotonicMs() noexcept {
    // GetTickCount wraps after 49.7 days; the wraps seen so far are kept in
    // the high half, the last tick in the low half. A reading a little older
    // than one another thread stored is not a wrap.
    static std::atomic<std::uint64_t> state{0};
    std::uint64_t seen = state.load();
    for (;;) {
        const std::uint32_t tick = GetTickCount();
        const std::uint32_t last = static_cast<std::uint32_t>(seen);
        std::uint64_t wraps = seen >> 32;
        if (tick < last && last - tick >= 0x80000000u) ++wraps;
        else if (tick < last) return static_cast<std::int64_t>(seen);
        const std::uint64_t next = (wraps << 32) | tick;
        if (next == seen || state.compare_exchange_weak(seen, next)) return static_cast<std::int64_t>(next);
    }
}

void sleepMs(int ms) noexcept {
    if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

LocalTime localNow() noexcept {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

bool fileReadable(const char* name) noexcept {
    const HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool appendTextToPrivateFile(const char* name, const char* text, std::size_t n) noexcept {
    // Text mode: the C runtime writes each '\n' as CR LF.
    std::FILE* f = std::fopen(name, "a");
    if (!f) return false;
    const bool written = std::fwrite(text, 1, n, f) == n;
    const bool flushed = std::fflush(f) == 0;
    return std::fclose(f) == 0 && written && flushed;
}

}  // namespace rq71::os
