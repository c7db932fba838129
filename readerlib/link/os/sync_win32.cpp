// Windows locks: critical sections and a condition variable over them.
#include <windows.h>

#include "link/os/sync.h"
#include "link/os/system.h"

namespace rq71::os {
namespace {

// Treats the byte storage inside Mutex and RecursiveMutex as the CRITICAL_SECTION itself.
CRITICAL_SECTION* cs(unsigned char* storage) noexcept { return reinterpret_cast<CRITICAL_SECTION*>(storage); }

}  // namespace

// These checks make the build fail if the header's fixed storage sizes ever differ from the real
// structures.
static_assert(sizeof(CRITICAL_SECTION) == (sizeof(void*) == 8 ? 40 : 24), "storage of Mutex");
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*), "storage of CondVar");

std::int64_t waitClockMs() noexcept { return monotonicMs(); }

Mutex::Mutex() noexcept { InitializeCriticalSection(cs(cs_)); }
Mutex::~Mutex() { DeleteCriticalSection(cs(cs_)); }
void Mutex::lock() noexcept { EnterCriticalSection(cs(cs_)); }
void Mutex::unlock() noexcept { LeaveCriticalSection(cs(cs_)); }

// A critical section can already be re-entered by its owning thread, so RecursiveMutex uses the
// same calls as Mutex.
RecursiveMutex::RecursiveMutex() noexcept { InitializeCriticalSection(cs(cs_)); }
RecursiveMutex::~RecursiveMutex() { DeleteCriticalSection(cs(cs_)); }
void RecursiveMutex::lock() noexcept { EnterCriticalSection(cs(cs_)); }
void RecursiveMutex::unlock() noexcept { LeaveCriticalSection(cs(cs_)); }

// A zero cv_ is the initial state of a CONDITION_VARIABLE, so no setup call is needed.
void CondVar::notifyAll() noexcept { WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&cv_)); }

void CondVar::waitUntil(Mutex& m, std::int64_t deadlineMs) noexcept {
    // The absolute deadline becomes a relative DWORD wait. If it has passed, the call returns at
    // once without releasing m. Callers must re-check their condition after any return.
    const std::int64_t left = deadlineMs - waitClockMs();
    if (left <= 0) return;
    SleepConditionVariableCS(reinterpret_cast<CONDITION_VARIABLE*>(&cv_), cs(m.cs_), static_cast<DWORD>(left));
}

}  // namespace rq71::os
