// Bit rates of a terminal as numbers, any rate included (56000 has no B
// constant, so <termios.h> cannot carry it). Kept apart because the kernel's
// termios2 header clashes with <termios.h>.
#pragma once

namespace rq71::sim {

// The output rate set on fd's line; 0 when it cannot be read. On a pty
// master this is the slave's, as the host set it.
int ttyBitRate(int fd);
// Sets both rates, leaving the other settings; false on failure.
bool setTtyBitRate(int fd, int rate);

}  // namespace rq71::sim
