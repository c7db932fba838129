// Walking the frames of a C1G2 inventory reply and taking their records.
#pragma once

#include <cstdint>

namespace rq71 {

struct InventoryWalk {
    bool failed = false;  // result is the library's code, no output may be written
    int result = 0;
    bool listed = false;  // some frame carried inventory results
    int records = 0;
    int bytes = 0;
};

// Walks the frames from the front as long as they report inventory results,
// taking their records into `list`; a null `list` only vets and counts.
InventoryWalk walkInventory(const std::uint8_t* buf, int length, unsigned char* list) noexcept;

}  // namespace rq71
