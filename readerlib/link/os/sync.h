// Locks and the arrival signal of the OS layer. POSIX builds use the
// standard library's; Windows builds use critical sections and condition
// variables, so the DLL needs no threading runtime beside the system's.
#pragma once

#include <cstdint>

#if !defined(_WIN32)
#include <chrono>
#include <condition_variable>
#include <mutex>
#endif

namespace rq71::os {

// The clock of CondVar waits, in ms: real time, also where monotonicMs()
// is a test's virtual clock.
std::int64_t waitClockMs() noexcept;

#if defined(_WIN32)

class CondVar;

class Mutex {
public:
    Mutex() noexcept;
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock() noexcept;
    void unlock() noexcept;

private:
    friend class CondVar;
    alignas(void*) unsigned char cs_[sizeof(void*) == 8 ? 40 : 24];  // CRITICAL_SECTION
};

// May be entered again by the thread that holds it.
class RecursiveMutex {
public:
    RecursiveMutex() noexcept;
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;
    void lock() noexcept;
    void unlock() noexcept;

private:
    alignas(void*) unsigned char cs_[sizeof(void*) == 8 ? 40 : 24];  // CRITICAL_SECTION
};

class CondVar {
public:
    CondVar() noexcept = default;
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;
    void notifyAll() noexcept;
    // Releases m (held once by the caller) until a notification or until
    // waitClockMs() reaches deadlineMs, and holds it again on return.
    void waitUntil(Mutex& m, std::int64_t deadlineMs) noexcept;

private:
    void* cv_ = nullptr;  // CONDITION_VARIABLE
};

#else

using Mutex = std::mutex;
using RecursiveMutex = std::recursive_mutex;

class CondVar {
public:
    void notifyAll() noexcept { cv_.notify_all(); }
    void waitUntil(Mutex& m, std::int64_t deadlineMs) noexcept {
        std::unique_lock<std::mutex> lk(m, std::adopt_lock);
        cv_.wait_until(lk, std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs)));
        lk.release();
    }

private:
    std::condition_variable cv_;
};

inline std::int64_t waitClockMs() noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#endif

// Holds a lock for the enclosing scope.
template <class M>
class Lock {
public:
    explicit Lock(M& m) noexcept : m_(m) { m_.lock(); }
    ~Lock() { m_.unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    M& m_;
};

}  // namespace rq71::os
