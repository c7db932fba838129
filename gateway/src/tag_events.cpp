/*
 * Wraps a common::TagTally keyed by EPC to turn each inventory round into event texts. addRound
 * must be called before events for the same round. It first sets aside the tags whose stay has
 * ended; events then reports those departures and forgets their TIDs before reporting the round's
 * reads.
 */
#include "tag_events.h"

namespace rq71::gateway {

TagEvents::TagEvents(const ReaderConfig& reader) : reader_(reader), tally_(reader.name, common::TagTally::Key::Epc) {}

std::vector<common::TagRecord> TagEvents::addRound(const std::vector<common::Bytes>& ids, common::SystemTime now) {
    gone_ = tally_.takeNotSeenSince(now - std::chrono::milliseconds(reader_.departureMs));
    return tally_.addRound(ids, now);
}

std::string TagEvents::eventText(const char* kind, common::TagRecord r) const {
    // The record is taken by value, so the stored TID can be filled in without touching the
    // caller's copy.
    if (const auto it = tids_.find(r.epc); it != tids_.end()) r.tid = it->second;
    nlohmann::ordered_json j;
    j["event"] = kind;
    const auto fields = common::toJson(r);
    for (const auto& [k, v] : fields.items()) j[k] = v;
    return j.dump();
}

std::vector<std::string> TagEvents::events(const std::vector<common::TagRecord>& seen) {
    std::vector<std::string> out;
    const bool presence = reader_.events == EventMode::Presence;
    if (presence)
        for (const auto& r : gone_) out.push_back(eventText("departed", r));
    // Stale TIDs are erased in both modes, so a returning tag has its TID read again.
    for (const auto& r : gone_) tids_.erase(r.epc);
    gone_.clear();
    for (const auto& r : seen) {
        if (!presence)
            out.push_back(eventText("read", r));
        else if (r.count == 1)
            out.push_back(eventText("arrived", r));
    }
    return out;
}

}  // namespace rq71::gateway
