// Clock, sleep and the frame log's file access of the OS layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rq71::os {

std::int64_t monotonicMs() noexcept;
void sleepMs(int ms) noexcept;

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime localNow() noexcept;

// True when the file can be opened for reading (its content is not read).
bool fileReadable(const char* name) noexcept;
// Appends n bytes to the file, creating it readable by its owner only.
// Returns false if the file cannot be opened or written.
bool appendToPrivateFile(const char* name, const char* data, std::size_t n) noexcept;

}  // namespace rq71::os
