// Turns inventory rounds into tag events.
//
// reads:    one "read" event per tag and round;
// presence: "arrived" when a tag is first read, "departed" once it has not
//           been read for departure_ms.
// Each event is the tag's record with "event" in front:
//   {"event":"read","reader":"dock1","epc":"E200...","tid":null,"length":12,
//    "count":3,"first_seen":"...Z","last_seen":"...Z","round":7}
// count, first_seen and last_seen cover the tag's stay: a tag gone for
// departure_ms starts again from a count of 1 (reads mode keeps no more).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config.h"
#include "rq71_common/tag_records.h"

namespace rq71::gateway {

class TagEvents {
public:
    explicit TagEvents(const ReaderConfig& reader);

    // Ends the stays of the tags not read for departure_ms, then counts one
    // round; returns the records read in it, in the order read.
    std::vector<common::TagRecord> addRound(const std::vector<common::Bytes>& ids, common::SystemTime now);
    // The events of the round just added (JSON text): departures first.
    std::vector<std::string> events(const std::vector<common::TagRecord>& seen);

    // TIDs, read once per EPC.
    bool hasTid(const std::string& epc) const { return tids_.count(epc) > 0; }
    void setTid(const std::string& epc, std::string tid) { tids_[epc] = std::move(tid); }

    std::uint64_t rounds() const { return tally_.rounds(); }

private:
    std::string eventText(const char* kind, common::TagRecord r) const;

    const ReaderConfig& reader_;
    common::TagTally tally_;
    std::map<std::string, std::string> tids_;
    std::vector<common::TagRecord> gone_;
};

}  // namespace rq71::gateway
