/*
 * Wraps the library calls that read a reader's settings and run one inventory round, and turns
 * those settings into JSON. readReaderInfo fills a ReaderInfo from GetReaderInformation,
 * readerInfoJson combines it with the link's URL and rate into an ordered object, and
 * inventoryRound runs Inventory_G2 and splits the reply list into one byte vector per tag.
 */
#include "rq71_common/reader_ops.h"

#include <array>
#include <cstdio>

#include "RQ71_C.h"
#include "rq71_common/result_texts.h"
#include "rq71_common/tag_records.h"

namespace rq71::common {

int readReaderInfo(ReaderLink& link, ReaderInfo& out) {
    ReaderInfo i;
    unsigned char version[2] = {}, flags[2] = {};
    // The address starts as the link's target address and is passed by pointer, so the reply can
    // replace it with the answering reader's address, which the link tests expect.
    i.address = *link.address();
    const int rc = GetReaderInformation(&i.address, version, &i.readerType, flags, &i.frequency.max, &i.frequency.min,
                                        &i.powerDbm, &i.scanTime, link.handle());
    // On failure out is left untouched, because the fields are gathered in the local i first.
    if (rc != 0) return rc;
    i.versionMajor = version[0];
    i.versionMinor = version[1];
    i.protocolFlags = flags[0];
    out = i;
    return 0;
}

nlohmann::ordered_json readerInfoJson(const ReaderInfo& i, const ReaderLink& link) {
    using nlohmann::ordered_json;
    const int bandCode = decodeBand(i.frequency);
    const Band* band = bandByCode(bandCode);
    char address[4];
    std::snprintf(address, sizeof address, "%02X", i.address);
    ordered_json j;
    j["link"] = link.url();
    j["model"] = i.modelName();
    j["version"] = i.version();
    j["address"] = address;
    j["protocols"] = i.supports6B() ? ordered_json::array({"c1g2", "6b"}) : ordered_json::array({"c1g2"});
    j["band"] = bandCode;
    j["band_name"] = band ? ordered_json(std::string(band->name)) : ordered_json();
    j["min_channel"] = minChannel(i.frequency);
    j["max_channel"] = maxChannel(i.frequency);
    j["min_mhz"] = band ? ordered_json(channelMHz(*band, minChannel(i.frequency))) : ordered_json();
    j["max_mhz"] = band ? ordered_json(channelMHz(*band, maxChannel(i.frequency))) : ordered_json();
    j["power_dbm"] = i.powerDbm;
    j["scan_time"] = i.scanTime;
    j["baud"] = link.isSerial() ? ordered_json(rateForBaudCode(link.baudCode())) : ordered_json();
    return j;
}

bool InventoryRound::answered() const { return isInventoryAnswer(result); }

InventoryRound inventoryRound(ReaderLink& link, std::optional<TidWindow> tid) {
    // One reply buffer per thread, reused by every round; the ids are copied out before returning,
    // so a later round cannot change them.
    thread_local std::array<unsigned char, RQ71_REPLY_CAPACITY> list;
    int total = 0, count = 0;
    InventoryRound r;
    // With a TID window the call gets its word address, its word count and a flag of 1; without
    // one all three are 0.
    r.result = Inventory_G2(link.address(), tid ? tid->wordAddress : 0, tid ? tid->words : 0, tid ? 1 : 0,
                            list.data(), &total, &count, link.handle());
    // Statuses that end a round normally, the no-tag status among them, still parse the list; any
    // other result leaves ids empty.
    if (r.answered()) r.ids = inventoryRecords(list.data(), total, count);
    return r;
}

}  // namespace rq71::common
