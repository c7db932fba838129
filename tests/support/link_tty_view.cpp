// TtyView lives apart: <asm/termbits.h> (needed for arbitrary rates such as
// 56000) clashes with <termios.h>.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/link_helpers.h"

namespace rq71link {

TtyView::TtyView(const std::string& path) { fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

TtyView::~TtyView() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {
// Errors are ignored. A failed TCGETS2, for instance on fd -1, leaves t zeroed, so both rates read
// as 0 and eightNoneOne returns false.
termios2 settingsOf(int fd) {
    termios2 t{};
    ::ioctl(fd, TCGETS2, &t);
    return t;
}
}  // namespace

unsigned TtyView::outputRate() const { return settingsOf(fd_).c_ospeed; }

unsigned TtyView::inputRate() const { return settingsOf(fd_).c_ispeed; }

bool TtyView::eightNoneOne() const {
    const termios2 t = settingsOf(fd_);
    return (t.c_cflag & CSIZE) == CS8 && !(t.c_cflag & PARENB) && !(t.c_cflag & CSTOPB);
}

int TtyView::queued() const {
    int n = 0;
    // FIONREAD gives the number of bytes in the input queue; -1 marks a failed ioctl, which is
    // different from an empty queue.
    return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
}

}  // namespace rq71link
