// Frame log: a line per record in a file per minute, in the current directory.
#pragma once

#include <cstdint>

namespace rq71 {

// Writes one record; marker is "W;" or "R;". A null bytes pointer writes nothing.
void writeFrameLog(int n, const char* marker, const std::uint8_t* bytes) noexcept;
// Writes the record when the link's log is on.
void logFrame(int portHandle, const char* marker, const std::uint8_t* bytes, int n) noexcept;
// Sets the link's log switch from the presence of the switch file.
void evaluateLogSwitch(int portHandle) noexcept;

}  // namespace rq71
