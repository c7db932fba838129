// The simulated reader: a ReaderModel served on a pseudo-terminal and on TCP
// ports of 127.0.0.1 by one service thread, with fault injection and a
// record of the requests for tests.
//
// The service thread sleeps in poll() until input, a due reply piece or the
// model's next active-mode round (ReaderModel::nextTick), whichever is first.
//
// Bit rate on the pty: the reader listens at the rate of its BaudCode. While
// the rate the host has set on the slave differs, bytes from the host are
// dropped unread (a UART at the wrong rate sees no frame) and bytes the
// reader sends on its own arrive garbled. Writebaud's reply still goes at
// the old rate; the host must then re-tune to be heard. TCP carries frames
// whatever the rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame.h"
#include "reader_model.h"
#include "reader_state.h"

namespace rq71::sim {

// Ways to spoil a reply frame. Applied in this order: echoCmd, corruptCrc,
// garbageBytes, extraBytes, then pieces/delay/close on what is left.
struct Faults {
    bool silent = false;                // send nothing (closeConnection still applies)
    bool corruptCrc = false;            // flip the CRC high byte
    std::optional<std::uint8_t> echoCmd;  // reply carries this command code, CRC redone
    std::vector<int> pieces;            // send in pieces of these sizes; the rest goes last
    int pauseMs = 0;                    // between pieces
    std::vector<std::uint8_t> extraBytes;  // appended after the reply
    int garbageBytes = 0;               // this many fixed pseudo-random bytes instead of the reply
    bool closeConnection = false;       // TCP: close that connection after sending; pty: ignored
    int delayMs = 0;                    // before the first byte
};

struct SimConfig {
    ReaderState state{};
    bool pty = false;
    std::vector<std::uint16_t> tcpPorts;  // 0 = ephemeral
    std::string bindAddress = "127.0.0.1";  // must be in 127.0.0.0/8
    // A partial request with no new byte for this long is dropped as
    // garbage (a reader's inter-byte time-out); 0 = wait for ever.
    int staleInputMs = 1000;
    // Called from the service thread with one line per request, reply and event.
    std::function<void(const std::string&)> log;
    // The tags in the field at start, and how the radio behaves.
    TagField tags = {};
    RadioSettings radio = {};
};

class SimReader {
public:
    explicit SimReader(SimConfig config = {});
    ~SimReader();
    SimReader(const SimReader&) = delete;
    SimReader& operator=(const SimReader&) = delete;

    // Opens every endpoint and starts serving. Throws std::system_error when
    // an endpoint cannot be opened, std::invalid_argument for a bind address
    // outside 127.0.0.0/8, std::logic_error when called twice.
    void start();
    // Ends the service thread and closes everything. Safe to call again.
    void stop();
    bool running() const;

    // Valid after start().
    std::string ptyPath() const;                // empty without a pty
    std::vector<std::uint16_t> tcpPorts() const;  // actual ports, in config order
    std::string bindAddress() const;

    ReaderState state() const;
    void setState(const ReaderState& s);
    // Runs f on the model under its lock (add handlers, edit state, tags or
    // radio). f must not call back into this SimReader except sendUnsolicited.
    void withModel(const std::function<void(ReaderModel&)>& f);

    // The tag field, under the model's lock. tags() is a copy: memory, locks
    // and flags as they are now.
    TagId addTag(const G2Tag& tag);
    TagId addTag(const Iso6bTag& tag);
    bool removeTag(TagId id);
    void clearTags();
    TagField tags() const;

    // Trigger modes: the trigger input reaches or leaves its active level.
    void setTrigger(bool asserted);

    // Applies f to the next count reply frames; count <= 0 means until
    // cleared. A later call replaces an earlier one.
    void setFaults(const Faults& f, int count = 1);
    void clearFaults();

    // Every CRC-good frame taken from any input, whoever it was addressed to.
    std::vector<Frame> requests() const;
    void clearRequests();
    // True once at least n requests are on record.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
    // True once at least n TCP connections are being served.
    bool waitForConnections(std::size_t n, std::chrono::milliseconds timeout) const;

    // Bytes sent on the reader's own account to the pty and every connection.
    void sendUnsolicited(std::span<const std::uint8_t> bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True for dotted IPv4 text in 127.0.0.0/8, and for "localhost".
bool isLoopbackAddress(const std::string& addr);

// "04 FF 21 19 95"
std::string toHex(std::span<const std::uint8_t> bytes);

}  // namespace rq71::sim
