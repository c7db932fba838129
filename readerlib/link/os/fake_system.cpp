// Virtual clock and file access of the fake OS backend (see fake_wire.h).
#include "link/os/fake_wire.h"
#include "link/os/system.h"

namespace rq71::os {
namespace {
std::int64_t g_now = 1'000'000;
}  // namespace

namespace fake {
std::int64_t now() noexcept { return g_now; }
}  // namespace fake

std::int64_t monotonicMs() noexcept { return g_now; }

void sleepMs(int ms) noexcept {
    if (ms > 0) g_now += ms;
}

LocalTime localNow() noexcept { return {2024, 1, 2, 3, 4, 5, 6}; }

// No log switch file, and the log goes nowhere.
bool fileReadable(const char*) noexcept { return false; }
bool appendTextToPrivateFile(const char*, const char*, std::size_t) noexcept { return true; }

}  // namespace rq71::os
