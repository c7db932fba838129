// The reader itself, without any transport: a request frame in, the reply
// frames out. Each command lives in a handler in the dispatch table, so new
// command groups register themselves without touching the dispatcher.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "frame.h"
#include "reader_state.h"

namespace rq71::sim {

// A checked request, split into its fields. params and frame point into the
// caller's frame and live only for the handler call.
struct Request {
    std::uint8_t address;
    std::uint8_t cmd;
    std::span<const std::uint8_t> params;
    std::span<const std::uint8_t> frame;
};

class ReaderModel {
public:
    // Returns the reply frames in order; none means the reader stays silent.
    using Handler = std::function<std::vector<Frame>(ReaderModel&, const Request&)>;
    using UnsolicitedSink = std::function<void(std::span<const std::uint8_t>)>;

    explicit ReaderModel(ReaderState initial = {});

    // Frames with a bad Len, a bad CRC or another reader's address get no
    // answer; commands without a handler get Status 0xFE.
    std::vector<Frame> handle(std::span<const std::uint8_t> frame);

    void setHandler(std::uint8_t cmd, Handler h);
    void removeHandler(std::uint8_t cmd);
    bool hasHandler(std::uint8_t cmd) const;

    ReaderState& state() { return state_; }
    const ReaderState& state() const { return state_; }

    // A reply from this reader to req with the given status and data.
    Frame reply(const Request& req, std::uint8_t st, std::span<const std::uint8_t> data = {}) const;

    // Bytes the reader sends on its own (active mode). Without a sink they
    // are dropped, as nobody is listening.
    void setUnsolicitedSink(UnsolicitedSink sink) { sink_ = std::move(sink); }
    void sendUnsolicited(std::span<const std::uint8_t> bytes);

private:
    ReaderState state_;
    std::array<Handler, 256> handlers_;
    UnsolicitedSink sink_;
};

// Command groups; each adds its handlers to the table.
void addInformationCommands(ReaderModel& model);

}  // namespace rq71::sim
