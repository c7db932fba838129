/*
 * Creates the pseudo-terminal pair that stands in for the reader's serial line. The master is set
 * non-blocking for the simulator to read and write. A second descriptor stays open on the slave,
 * and open uses it to put the line into raw 8N1 at 57600 before the host ever opens the slave.
 * close releases both descriptors and forgets the path, and open calls it first, so reopening
 * always gives a fresh pair. The bit rate is read through the master and changed through the kept
 * slave descriptor.
 */
#include "pty_port.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "tty_rate.h"

namespace rq71::sim {

namespace {
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }
}  // namespace

void PtyPort::open() {
    close();
    // A failure at any step closes whatever was already opened and rethrows, so a failed open
    // leaves the port closed with an empty path.
    try {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0) fail("posix_openpt");
        if (::grantpt(master_) != 0) fail("grantpt");
        if (::unlockpt(master_) != 0) fail("unlockpt");
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0) fail("ptsname");
        slavePath_ = name;
        const int fl = ::fcntl(master_, F_GETFL);
        if (fl < 0 || ::fcntl(master_, F_SETFL, fl | O_NONBLOCK) != 0) fail("fcntl(pty master)");

        slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slaveKeeper_ < 0) fail("open(pty slave)");
        termios t{};
        if (::tcgetattr(slaveKeeper_, &t) != 0) fail("tcgetattr(pty slave)");
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB);
        ::cfsetispeed(&t, B57600);
        ::cfsetospeed(&t, B57600);
        // With VMIN 1 and VTIME 0, a blocking read on the slave returns as soon as one byte has
        // arrived.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (::tcsetattr(slaveKeeper_, TCSANOW, &t) != 0) fail("tcsetattr(pty slave)");
    } catch (...) {
        close();
        throw;
    }
}

void PtyPort::close() {
    if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
    if (master_ >= 0) ::close(master_);
    slaveKeeper_ = master_ = -1;
    slavePath_.clear();
}

bool PtyPort::lineSettings(termios& out) const { return master_ >= 0 && ::tcgetattr(master_, &out) == 0; }

int PtyPort::bitRate() const { return master_ >= 0 ? ttyBitRate(master_) : 0; }

bool PtyPort::setBitRate(int rate) { return slaveKeeper_ >= 0 && setTtyBitRate(slaveKeeper_, rate); }

}  // namespace rq71::sim
