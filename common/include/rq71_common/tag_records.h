// Tags seen by inventories, counted over rounds, and their output records:
// one JSON object per tag with stable field names, or CSV rows.
//
// JSON, EPC C1G2 (times ISO 8601 UTC, milliseconds; null when not known):
//   {"reader":"tcp://127.0.0.1:6000","epc":"E200...","tid":null,"length":12,
//    "count":3,"first_seen":"2024-06-11T10:02:07.123Z",
//    "last_seen":"2024-06-11T10:02:09.456Z","round":7}
// JSON, ISO 18000-6B: reader, uid, count, first_seen, last_seen, round.
// CSV: the same fields in the same order, with a header line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rq71_common/hex.h"

namespace rq71::common {

using SystemTime = std::chrono::system_clock::time_point;

enum class TagProtocol { C1G2, Iso6B };

struct TagRecord {
    TagProtocol protocol = TagProtocol::C1G2;
    std::string reader;  // the link's URL, or the reader's configured name
    std::string epc;     // hex; empty when not known (a TID inventory)
    std::string tid;     // hex; empty when not read
    std::string uid;     // ISO 18000-6B identifier, hex
    int length = 0;      // bytes of the record the reader sent (C1G2)
    std::uint64_t count = 0;
    SystemTime firstSeen{};
    SystemTime lastSeen{};
    std::uint64_t round = 0;  // the round it was last seen in, from 1
};

// "2024-06-11T10:02:07.123Z"
std::string isoTime(SystemTime t);

// Fields in the documented order.
nlohmann::ordered_json toJson(const TagRecord& r);
// One line of JSON, without the line end.
std::string toJsonLine(const TagRecord& r);
std::string csvHeader(TagProtocol p);
std::string toCsv(const TagRecord& r);

// The records of Inventory_G2's list: at most cardNum records, each a length
// byte and that many bytes, within totalLen bytes; a record that runs past
// the end ends the walk.
std::vector<Bytes> inventoryRecords(const std::uint8_t* list, int totalLen, int cardNum);

// Per-tag counts with first and last seen, over inventory rounds.
class TagTally {
public:
    // What the records are: EPCs, TIDs (a TID inventory) or 6B identifiers.
    enum class Key { Epc, Tid, Uid };
    TagTally(std::string reader, Key key);

    // Counts one round; returns the records of the tags read in it, in the
    // order read, each once per read.
    std::vector<TagRecord> addRound(const std::vector<Bytes>& ids, SystemTime now);
    // Every tag so far, in the order first seen.
    const std::vector<TagRecord>& tags() const { return tags_; }
    std::uint64_t rounds() const { return rounds_; }
    std::uint64_t reads() const { return reads_; }
    // Removes and returns the tags last seen before `t` (departures).
    std::vector<TagRecord> takeNotSeenSince(SystemTime t);

private:
    std::string reader_;
    Key key_;
    std::vector<TagRecord> tags_;
    std::uint64_t rounds_ = 0;
    std::uint64_t reads_ = 0;
};

}  // namespace rq71::common
