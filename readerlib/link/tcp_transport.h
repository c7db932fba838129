// TCP links: the transport over a connection to the reader's network
// module, with the receive thread that fills the shared input.
#pragma once

#include "link/transport.h"

namespace rq71 {

const Transport& netTransport() noexcept;

// Connects to the module at ip, TCP port `port`, makes it the current TCP
// link and starts its receive thread; 0, InvalidHandle (port out of range)
// or CommunicationError.
int connectNetLink(int port, const char* ip) noexcept;
// Closes the link's connection whatever its PortOpen state.
void closeNetLink(int port) noexcept;

}  // namespace rq71
