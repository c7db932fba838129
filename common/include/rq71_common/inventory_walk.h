// The records of an EPC C1G2 inventory's list (Inventory_G2's EPCList):
// each a length byte and that many bytes.
#pragma once

#include <cstdint>

namespace rq71::common {

// Walks at most cardNum records within totalLen bytes, calling f(bytes,
// length) for each complete one; a record that runs past the end ends the
// walk (every later one would too). Returns the number of records passed
// to f.
template <typename F>
int forEachInventoryRecord(const std::uint8_t* list, int totalLen, int cardNum, F&& f) {
    int walked = 0;
    for (int p = 0; walked < cardNum && p < totalLen; ++walked) {
        const int n = list[p];
        if (p + 1 + n > totalLen) break;
        f(list + p + 1, n);
        p += n + 1;
    }
    return walked;
}

}  // namespace rq71::common
