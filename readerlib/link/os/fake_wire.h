// Fake OS backend for the fuzz targets: a serial port that delivers scripted
// pieces of bytes, and a virtual clock that moves only when the library
// waits, so time-outs cost no real time. Replaces serial_posix.cpp and
// system_posix.cpp; never part of the shipped library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rq71::os::fake {

// Script of what the port receives, one piece after another: a control
// byte c (piece length (c & 0x3F) + 1; gap before it 0, 7, 40 or 700 ms by
// c >> 6), then the piece's bytes. The pieces start arriving at the next
// write to the port, or at once after arriveNow().
void scriptReply(const std::uint8_t* data, std::size_t n) noexcept;
void arriveNow() noexcept;
// Bytes the port has written since the last script.
std::size_t written() noexcept;

std::int64_t now() noexcept;

}  // namespace rq71::os::fake
