// Exchange engine: sending a frame on a link and gathering the reply
// under the completion and time-out rules, plus the serial port set-up
// shared by the raw open and the bit-rate change.
#pragma once

#include <cstdint>

#include "link/os/serial_port.h"

namespace rq71 {

// Port time-outs after the raw open, and after a bit-rate change.
constexpr os::SerialTimeouts kOpenTimeouts{10, 5, 10, 20, 20};
constexpr os::SerialTimeouts kRetunedTimeouts{15, 10, 10, 20, 20};

// Bit rate of a BaudCode: 0 keeps the port's rate, -1 is unsupported.
int bitRateOf(std::uint8_t baudCode) noexcept;

enum class Retune { Ok, UnsupportedRate, Failed };
// Sets the rate of baudCode, 8N1, and the time-outs, then drops both queues.
Retune retuneSerial(os::SerialPort& port, std::uint8_t baudCode, const os::SerialTimeouts& t) noexcept;

// Closes a TCP link's connection whatever its PortOpen state.
void closeNetLink(int port) noexcept;

// Reader probe of the open functions: asks any reader on the link for its
// information, twice at most; on success gives the answering address.
int probeReader(int portHandle, unsigned char* answeringAdr) noexcept;

}  // namespace rq71
