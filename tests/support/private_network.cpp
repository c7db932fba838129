/*
 * Moves the process into a new network namespace and brings up its loopback interface. When
 * unshare is refused, it prints a note and the process stays on the machine's network.
 */
#include "support/private_network.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/own_netns.h"

namespace rq71::test {

namespace {

bool bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that setting IFF_UP keeps the others; in a new namespace
    // lo starts down.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

void EnterPrivateLoopbackNetwork() {
    // A test re-run inside its own namespace keeps the network made for it.
    if (ReexecutedInNamespace()) return;
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "note: tests use the machine's loopback (no private network namespace: %s)\n",
                     std::strerror(errno));
        return;
    }
    if (!bringLoopbackUp()) {
        std::fprintf(stderr, "error: cannot bring up loopback in the private network namespace: %s\n",
                     std::strerror(errno));
        // In a fresh namespace without loopback nothing can reach the simulated modules, so the
        // process ends instead of running the tests.
        std::_Exit(1);
    }
}

}  // namespace rq71::test
