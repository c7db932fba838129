// The multi-frame inventory walk on its own: any bytes as the gathered
// reply. The records it takes must fit the list and come from the reply.
#include <cstdint>
#include <vector>

#include "commands/inventory_walk.h"
#include "fuzz_support.h"

using namespace rq71;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(kReceiveCapacity)) return 0;
    // Exactly the reply's size, so a read past it shows.
    std::vector<std::uint8_t> reply(data, data + size);
    std::vector<unsigned char> list(RQ71_REPLY_CAPACITY);
    const int n = static_cast<int>(size);
    const InventoryWalk vetted = walkInventory(reply.data(), n, nullptr);
    const InventoryWalk taken = walkInventory(reply.data(), n, list.data());
    rq71fuzz::require(vetted.bytes == taken.bytes && vetted.records == taken.records &&
                          vetted.failed == taken.failed && vetted.result == taken.result,
                      "vetting and taking agree");
    rq71fuzz::require(taken.bytes >= 0 && taken.bytes <= n, "records come from the reply");
    rq71fuzz::require(taken.records <= taken.bytes, "each record has its length byte");
    int at = 0;
    for (int i = 0; i < taken.records; ++i) at += 1 + list[at];
    rq71fuzz::require(at == taken.bytes, "the list walks record by record");
    return 0;
}
