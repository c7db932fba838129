/*
 * Builds per-tag output records from inventory rounds and writes them as JSON or CSV. TagTally
 * keeps one TagRecord per distinct id, keyed by EPC, TID or 6B UID as hex, and each addRound
 * updates the count, last-seen time and round number of the tags it names; takeNotSeenSince
 * removes and returns tags that have gone quiet. Times are written as UTC with milliseconds.
 */
#include "rq71_common/tag_records.h"

#include "rq71_common/inventory_walk.h"

#include <ctime>
#include <cstdio>

namespace rq71::common {
namespace {

nlohmann::ordered_json hexOrNull(const std::string& s) {
    // An empty id, such as a TID that was not read, is written as JSON null.
    return s.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(s);
}

std::string& idOf(TagRecord& r, TagTally::Key key) {
    switch (key) {
    case TagTally::Key::Epc: return r.epc;
    case TagTally::Key::Tid: return r.tid;
    // Uid leaves the switch, so the function returns a reference on every path.
    case TagTally::Key::Uid: break;
    }
    return r.uid;
}

}  // namespace

std::string isoTime(SystemTime t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Floor division for times before the epoch: -1 ms gives second -1 and 999 ms.
    const std::time_t secs = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    const int milli = static_cast<int>(((ms % 1000) + 1000) % 1000);
    std::tm tm{};
    ::gmtime_r(&secs, &tm);
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, milli);
    return b;
}

nlohmann::ordered_json toJson(const TagRecord& r) {
    nlohmann::ordered_json j;
    j["reader"] = r.reader;
    if (r.protocol == TagProtocol::C1G2) {
        j["epc"] = hexOrNull(r.epc);
        j["tid"] = hexOrNull(r.tid);
        j["length"] = r.length;
    } else {
        j["uid"] = r.uid;
    }
    j["count"] = r.count;
    j["first_seen"] = isoTime(r.firstSeen);
    j["last_seen"] = isoTime(r.lastSeen);
    j["round"] = r.round;
    return j;
}

std::string toJsonLine(const TagRecord& r) { return toJson(r).dump(); }

std::string csvHeader(TagProtocol p) {
    return p == TagProtocol::C1G2 ? "reader,epc,tid,length,count,first_seen,last_seen,round"
                                  : "reader,uid,count,first_seen,last_seen,round";
}

std::string toCsv(const TagRecord& r) {
    // Only the reader field can hold a comma or a quote (a device path).
    std::string reader = r.reader;
    // Quoting as CSV requires: wrap in quotes and double each quote, so a,"b" becomes "a,""b""".
    if (reader.find_first_of(",\"\n") != std::string::npos) {
        std::string q = "\"";
        for (char c : reader) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        reader = q + "\"";
    }
    std::string s = reader + ",";
    if (r.protocol == TagProtocol::C1G2)
        s += r.epc + "," + r.tid + "," + std::to_string(r.length) + ",";
    else
        s += r.uid + ",";
    s += std::to_string(r.count) + "," + isoTime(r.firstSeen) + "," + isoTime(r.lastSeen) + "," +
         std::to_string(r.round);
    return s;
}

std::vector<Bytes> inventoryRecords(const std::uint8_t* list, int totalLen, int cardNum) {
    std::vector<Bytes> out;
    forEachInventoryRecord(list, totalLen, cardNum,
                           [&](const std::uint8_t* record, int n) { out.emplace_back(record, record + n); });
    return out;
}

TagTally::TagTally(std::string reader, Key key) : reader_(std::move(reader)), key_(key) {}

std::vector<TagRecord> TagTally::addRound(const std::vector<Bytes>& ids, SystemTime now) {
    // Counted before the loop, so the first round is 1 and an empty round still counts.
    ++rounds_;
    std::vector<TagRecord> seen;
    for (const auto& id : ids) {
        const std::string hex = toHex(id);
        TagRecord* t = nullptr;
        // A linear scan over every known tag for each id, comparing ids as upper-case hex text.
        for (auto& r : tags_)
            if (idOf(r, key_) == hex) t = &r;
        if (!t) {
            TagRecord r;
            r.protocol = key_ == Key::Uid ? TagProtocol::Iso6B : TagProtocol::C1G2;
            r.reader = reader_;
            idOf(r, key_) = hex;
            // The length is the id's byte count, for example 4 for E2000001.
            r.length = static_cast<int>(id.size());
            r.firstSeen = now;
            tags_.push_back(std::move(r));
            t = &tags_.back();
        }
        ++t->count;
        ++reads_;
        t->lastSeen = now;
        t->round = rounds_;
        // Pushes copies, so the returned records do not change with later rounds; an id repeated
        // within one round is counted twice.
        seen.push_back(*t);
    }
    return seen;
}

std::vector<TagRecord> TagTally::takeNotSeenSince(SystemTime t) {
    std::vector<TagRecord> gone;
    std::erase_if(tags_, [&](const TagRecord& r) {
        // Only tags last seen strictly before t are removed, and the survivors keep their order.
        if (r.lastSeen >= t) return false;
        gone.push_back(r);
        return true;
    });
    return gone;
}

}  // namespace rq71::common
