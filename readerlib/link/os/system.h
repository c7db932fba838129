// Clock, sleep and the frame log's file access of the OS layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rq71::os {

// A steady clock that never wraps, in whole ms of a finer count: the wait
// rules have 10 ms margins. sleepMs ends no earlier than ms later on it.
std::int64_t monotonicMs() noexcept;
void sleepMs(int ms) noexcept;

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime localNow() noexcept;

// True when the file can be opened for reading (its content is not read).
bool fileReadable(const char* name) noexcept;
// Appends n bytes of text to the file, creating it if needed (POSIX: mode
// 0600; Windows: the folder's default access). Each '\n' is written as CR LF,
// the Windows text-mode line end, on every platform. Returns false if the
// file cannot be opened or written.
bool appendTextToPrivateFile(const char* name, const char* text, std::size_t n) noexcept;

}  // namespace rq71::os
