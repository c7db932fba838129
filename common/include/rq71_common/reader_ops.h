// Reader operations every program makes alike, over an open ReaderLink:
// the reader's information and one inventory round.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "rq71_common/hex.h"
#include "rq71_common/link.h"
#include "rq71_common/reader_values.h"

namespace rq71::common {

// GetReaderInformation; `out` is filled on result 0.
int readReaderInfo(ReaderLink& link, ReaderInfo& out);
// {"link", "model", "version", "address", "protocols", "band", "band_name",
//  "min_channel", "max_channel", "min_mhz", "max_mhz", "power_dbm",
//  "scan_time", "baud" (null on TCP)}
nlohmann::ordered_json readerInfoJson(const ReaderInfo& info, const ReaderLink& link);

// A TID inventory reads these words of each tag's TID bank.
struct TidWindow {
    std::uint8_t wordAddress = 0;
    std::uint8_t words = 0;
};

struct InventoryRound {
    int result = 0;
    // The records: EPCs, or the TID words asked for. Empty unless answered().
    std::vector<Bytes> ids;
    // 0x01-0x04 or 0xFB: an answer, with or without tags; else a failure.
    bool answered() const;
};

// One Inventory_G2.
InventoryRound inventoryRound(ReaderLink& link, std::optional<TidWindow> tid = std::nullopt);

}  // namespace rq71::common
