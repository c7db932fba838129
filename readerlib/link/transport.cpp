/*
 * Picks a PortHandle's transport: the serial one for serial handles, the TCP one for TCP handles,
 * else null.
 */
#include "link/transport.h"

#include "link/link_state.h"
#include "link/serial_transport.h"
#include "link/tcp_transport.h"

namespace rq71 {

const Transport* transportFor(int portHandle) noexcept {
    if (isSerialHandle(portHandle)) return &serialTransport();
    if (isNetHandle(portHandle)) return &netTransport();
    return nullptr;
}

}  // namespace rq71
