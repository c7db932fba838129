// Serial links: the transport over a COM port, and the port work that only
// a serial link has (the raw open and set-up, the bit-rate change).
#pragma once

#include <cstdint>

#include "link/transport.h"

namespace rq71 {

const Transport& serialTransport() noexcept;

// Opens COM `port` and sets it up at baudCode, 8N1, with the reply-wait
// time-outs; 0, InvalidHandle (no such port, or held already) or
// CommunicationError (the set-up failed; the port is closed again).
int openSerialLink(int port, std::uint8_t baudCode) noexcept;
// After the reader switched to baudCode: re-tunes the open port. 0, or
// CommunicationError, when the rate is not supported or the port cannot be
// re-tuned (then it is closed and no longer open).
int retuneSerialLink(int port, std::uint8_t baudCode) noexcept;
// True while the COM port's slot holds an open port.
bool serialLinkHeld(int port) noexcept;

}  // namespace rq71
