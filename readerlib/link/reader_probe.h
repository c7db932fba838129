// The reader probe of the open functions: the one place where the link
// layer uses a reader command (the information command, which defines it).
#pragma once

namespace rq71 {

// Asks any reader on the link for its information, twice at most; on
// success gives the answering address and 0, else the last result.
int probeReader(int portHandle, unsigned char* answeringAdr) noexcept;

}  // namespace rq71
