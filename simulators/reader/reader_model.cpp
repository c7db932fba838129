/*
 * Holds the reader's state, tag field and radio model, and fills the 256-entry command table from
 * the command groups when constructed. handle checks a frame and routes it to its handler. The
 * inventory functions combine the tag field with the radio model's answers and the scan-time
 * limit. nextTick, tick, restartActive and setTrigger share active_ to schedule the rounds of
 * reports in active and trigger mode.
 */
#include "reader_model.h"

namespace rq71::sim {

ReaderModel::ReaderModel(ReaderState initial, TagField tags, RadioSettings radio)
    : state_(initial), tags_(std::move(tags)), radio_(std::move(radio)) {
    addInformationCommands(*this);
    addSettingsCommands(*this);
    addWorkModeCommands(*this);
    addEpcCommands(*this);
    addEpcSecurityCommands(*this);
    addIso6bCommands(*this);
}

std::vector<Frame> ReaderModel::handle(std::span<const std::uint8_t> frame) {
    // frame[0] is Len, which counts every byte after itself, so a well-formed frame is Len + 1
    // bytes long. Anything shorter than the minimum command is dropped without an answer.
    if (frame.size() < kMinCommandLen + 1 || frame[0] + 1u != frame.size()) return {};
    if (!frameCrcOk(frame.data(), frame.size())) return {};
    // Params skip Len, address and command at the front and the two CRC bytes at the end; a 7-byte
    // frame therefore has 2 parameter bytes.
    const Request req{frame[1], frame[2], frame.subspan(3, frame.size() - 5), frame};
    if (req.address != state_.address && req.address != kBroadcastAddress) return {};
    const Handler& h = handlers_[req.cmd];
    // The reply carries this reader's own address even when the request was broadcast.
    if (!h) return {reply(req, status::kIllegalCommand)};
    return h(*this, req);
}

void ReaderModel::setHandler(std::uint8_t cmd, Handler h) { handlers_[cmd] = std::move(h); }

void ReaderModel::removeHandler(std::uint8_t cmd) { handlers_[cmd] = nullptr; }

bool ReaderModel::hasHandler(std::uint8_t cmd) const { return static_cast<bool>(handlers_[cmd]); }

Frame ReaderModel::reply(const Request& req, std::uint8_t st, std::span<const std::uint8_t> data) const {
    return makeReply(state_.address, req.cmd, st, data);
}

std::uint8_t ReaderModel::savedStatus() const {
    return state_.saveFails ? status::kSaveFailed : status::kSuccess;
}

void ReaderModel::sendUnsolicited(std::span<const std::uint8_t> bytes) {
    if (sink_) sink_(bytes);
}

InventoryRound ReaderModel::inventoryG2(const std::function<bool(const G2Tag&)>& filter) {
    InventoryRound r;
    const std::uint32_t round = radio_.beginRound(state_);
    const std::size_t room = radio_.tagsWithinScanTime(state_.scanTime);
    for (const G2Tag& t : tags_.g2Tags()) {
        // A tag is skipped before the room check, so ranOut is set only when one more answering
        // tag finds no room. With room 0, the first answering tag sets it.
        if (!t.visible() || (filter && !filter(t)) || !radio_.answers(state_, t.id, round)) continue;
        if (r.tags.size() == room) {
            r.ranOut = true;
            break;
        }
        r.tags.push_back(t.id);
    }
    return r;
}

InventoryRound ReaderModel::inventory6B(const std::function<bool(const Iso6bTag&)>& filter) {
    InventoryRound r;
    const std::uint32_t round = radio_.beginRound(state_);
    const std::size_t room = radio_.tagsWithinScanTime(state_.scanTime);
    for (const Iso6bTag& t : tags_.iso6bTags()) {
        // Unlike the G2 round, there is no visibility check: every 6B tag that passes the filter
        // and the radio is considered.
        if ((filter && !filter(t)) || !radio_.answers(state_, t.id, round)) continue;
        if (r.tags.size() == room) {
            r.ranOut = true;
            break;
        }
        r.tags.push_back(t.id);
    }
    return r;
}

namespace {
bool triggerMode(std::uint8_t mode) { return mode == 2 || mode == 3; }
}  // namespace

std::optional<Clock::time_point> ReaderModel::nextTick() {
    const std::uint8_t mode = state_.mode();
    // Only modes 1 to 3 act on their own; any other mode drops the pending round.
    if (mode == 0 || mode > 3) {
        active_.next.reset();
        return std::nullopt;
    }
    // In a trigger mode with the input released and no hold time left, there is nothing to
    // schedule, so the service loop just waits.
    if (triggerMode(mode) && !active_.triggerAsserted && !active_.triggerUntil) return std::nullopt;
    // A mode set without SetWorkMode (a preset state) starts from here.
    if (!active_.next) active_.next = Clock::now() + std::chrono::milliseconds(radio_.settings().reportPeriodMs);
    return active_.next;
}

void ReaderModel::tick(Clock::time_point now) {
    const auto when = nextTick();
    if (!when || now < *when) return;
    const std::uint8_t mode = state_.mode();
    // Once the hold after release has passed, it is cleared. Unless the trigger is held again,
    // this round sends nothing and the run goes idle.
    if (triggerMode(mode) && active_.triggerUntil && now >= *active_.triggerUntil) active_.triggerUntil.reset();
    const bool on = !triggerMode(mode) || active_.triggerAsserted || active_.triggerUntil;
    if (on) sendActiveReports(*this, now);
    // A late tick does not make up for lost rounds.
    const auto period = std::chrono::milliseconds(std::max(radio_.settings().reportPeriodMs, 1));
    active_.next = *when + period;
    // Example with period 200: a round due at 1000 that runs at 1500 would next be due at 1200,
    // which is already past, so it moves to 1700.
    if (*active_.next <= now) active_.next = now + period;
    if (!on) active_.next.reset();
}

void ReaderModel::restartActive(Clock::time_point now) {
    active_.lastReported.clear();
    active_.next.reset();
    if (state_.mode() >= 1 && state_.mode() <= 3)
        active_.next = now + std::chrono::milliseconds(radio_.settings().reportPeriodMs);
}

void ReaderModel::setTrigger(bool asserted, Clock::time_point now) {
    if (asserted == active_.triggerAsserted) return;
    active_.triggerAsserted = asserted;
    if (asserted) {
        // The reader starts reading at the edge.
        active_.triggerUntil.reset();
        // Setting next to now makes the very next tick run a round without waiting a period.
        active_.next = now;
    } else if (state_.triggerTime > 0) {
        active_.triggerUntil = now + std::chrono::seconds(state_.triggerTime);
    } else {
        active_.triggerUntil.reset();
    }
}

}  // namespace rq71::sim
