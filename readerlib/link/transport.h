// The one seam between the exchange engine and the links: a serial link
// and a TCP link each implement this interface, and every exchange goes
// through the transport of its PortHandle.
//
// Results are the library's codes: 0, CommunicationError or InvalidHandle.
// Gathering writes at most kReceiveCapacity bytes and keeps *count up to
// date as bytes come, so a failed wait leaves what it gathered.
#pragma once

#include <cstdint>

namespace rq71 {

// A reply wait gives up this soon when no byte comes at all.
constexpr int kSilentLimitMs = 500;

class Transport {
public:
    // Sends the frame on the link.
    virtual int send(int handle, const std::uint8_t* frame, unsigned length) const noexcept = 0;
    // Gathers one reply frame.
    virtual int gatherFrame(int handle, std::uint8_t* buffer, int* count) const noexcept = 0;
    // Gathers an inventory reply: frames until the reader's sequence ends.
    virtual int gatherInventory(int handle, std::uint8_t* buffer, int* count) const noexcept = 0;
    // Takes what the link received unasked, at most the link's capacity
    // (1000 bytes serial, 5000 TCP), and drops the rest; *length is the
    // count taken.
    virtual int drain(int handle, std::uint8_t* out, int* length) const noexcept = 0;
    // Closes the link's port or connection; false if the OS refused and the
    // link stays as it was.
    virtual bool close(int handle) const noexcept = 0;

protected:
    ~Transport() = default;
};

// The transport of a PortHandle; null outside the serial and TCP ranges.
const Transport* transportFor(int portHandle) noexcept;

}  // namespace rq71
