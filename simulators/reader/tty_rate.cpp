/*
 * Reads and sets a line's bit rate by number through the kernel's termios2 ioctls.
 */
#include "tty_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace rq71::sim {

int ttyBitRate(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return 0;
    return static_cast<int>(t.c_ospeed);
}

bool setTtyBitRate(int fd, int rate) {
    termios2 t{};
    if (rate <= 0 || ::ioctl(fd, TCGETS2, &t) != 0) return false;
    // Clearing both speed codes and setting BOTHER makes the kernel use c_ispeed and c_ospeed.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(rate);
    t.c_ospeed = static_cast<speed_t>(rate);
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace rq71::sim
