// Drives a ReaderModel by raw frames, as a host on a perfect line would:
// builds command frames, hands them to the model and splits the replies.
// For tests and tools that need the reader without a transport.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "reader_model.h"

namespace rq71::sim {

struct Reply {
    std::uint8_t address = 0;
    std::uint8_t cmd = 0;
    std::uint8_t status = 0;
    Bytes data;
};

// Throws std::runtime_error for a frame that is not a well-formed reply.
inline Reply parseReply(const Frame& f) {
    if (f.size() < 6 || f[0] + 1u != f.size() || !frameCrcOk(f.data(), f.size()))
        throw std::runtime_error("not a reply frame");
    return {f[1], f[2], f[3], Bytes(f.begin() + 4, f.end() - 2)};
}

// EPC word count, EPC, the command's own bytes, then MaskAdr and MaskLen.
struct Mask {
    std::uint8_t adr, len;
};
inline Bytes epcParams(const Bytes& epc, const Bytes& body, std::optional<Mask> mask = std::nullopt) {
    Bytes p{static_cast<std::uint8_t>(epc.size() / 2)};
    p.insert(p.end(), epc.begin(), epc.end());
    p.insert(p.end(), body.begin(), body.end());
    if (mask) {
        p.push_back(mask->adr);
        p.push_back(mask->len);
    }
    return p;
}

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class ModelClient {
public:
    explicit ModelClient(ReaderModel& model, std::uint8_t address = kBroadcastAddress)
        : model_(model), address_(address) {}

    std::vector<Frame> send(std::uint8_t cmd, std::span<const std::uint8_t> params = {}) {
        return model_.handle(makeCommand(address_, cmd, params));
    }
    std::vector<Reply> sendParsed(std::uint8_t cmd, std::span<const std::uint8_t> params = {}) {
        std::vector<Reply> out;
        for (const Frame& f : send(cmd, params)) out.push_back(parseReply(f));
        return out;
    }
    // Exactly one reply frame is due.
    Reply ask(std::uint8_t cmd, std::span<const std::uint8_t> params = {}) {
        const auto frames = send(cmd, params);
        if (frames.size() != 1) throw std::runtime_error("expected one reply frame, got " + std::to_string(frames.size()));
        return parseReply(frames[0]);
    }

private:
    ReaderModel& model_;
    std::uint8_t address_;
};

}  // namespace rq71::sim
