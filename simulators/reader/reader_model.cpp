#include "reader_model.h"

namespace rq71::sim {

ReaderModel::ReaderModel(ReaderState initial) : state_(initial) {
    addInformationCommands(*this);
}

std::vector<Frame> ReaderModel::handle(std::span<const std::uint8_t> frame) {
    if (frame.size() < kMinCommandLen + 1 || frame[0] + 1u != frame.size()) return {};
    if (!frameCrcOk(frame.data(), frame.size())) return {};
    const Request req{frame[1], frame[2], frame.subspan(3, frame.size() - 5), frame};
    if (req.address != state_.address && req.address != kBroadcastAddress) return {};
    const Handler& h = handlers_[req.cmd];
    if (!h) return {reply(req, status::kIllegalCommand)};
    return h(*this, req);
}

void ReaderModel::setHandler(std::uint8_t cmd, Handler h) { handlers_[cmd] = std::move(h); }

void ReaderModel::removeHandler(std::uint8_t cmd) { handlers_[cmd] = nullptr; }

bool ReaderModel::hasHandler(std::uint8_t cmd) const { return static_cast<bool>(handlers_[cmd]); }

Frame ReaderModel::reply(const Request& req, std::uint8_t st, std::span<const std::uint8_t> data) const {
    return makeReply(state_.address, req.cmd, st, data);
}

void ReaderModel::sendUnsolicited(std::span<const std::uint8_t> bytes) {
    if (sink_) sink_(bytes);
}

}  // namespace rq71::sim
