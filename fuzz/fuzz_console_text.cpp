// The console's byte/text conversions and its inventory record walk, on any
// reply bytes and any typed text: no read or write outside a buffer, and the
// round trips hold.
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/conversion.h"
#include "reader/text_helpers.h"
#include "rq71_common/inventory_walk.h"

using namespace rq71::console;

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

}  // namespace

// Input: a control byte (capacity for getCharStr, record count), then bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int capacity = data[0] & 0x3F;
    const int cardNum = data[0];
    // A heap copy of exactly the reply's bytes, so a read past them shows.
    const int n = static_cast<int>(size - 1);
    const auto bytes = std::make_unique<unsigned char[]>(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) bytes[static_cast<std::size_t>(i)] = data[i + 1];

    // Bytes -> text -> hex -> bytes gives the bytes back, cut at the capacity.
    const QString hex = getHexStr(getStr(bytes.get(), n));
    require(hex.size() == 2 * n, "two hex digits per byte");
    const auto back = std::make_unique<unsigned char[]>(static_cast<std::size_t>(capacity) + 1);
    const int got = getCharStr(hex, back.get(), capacity);
    require(got == std::min(n, capacity), "every byte back, within the capacity");
    for (int i = 0; i < got; ++i) require(back[static_cast<std::size_t>(i)] == bytes[static_cast<std::size_t>(i)], "same bytes back");
    require(spacedHex(bytes.get(), n).size() == 3 * n, "three characters per byte");

    // The same bytes as typed text (Latin-1): hex parsing stays in the buffer.
    const QString typed = QString::fromLatin1(reinterpret_cast<const char*>(data + 1), n);
    require(getCharStr(typed, back.get(), capacity) <= capacity, "typed hex within the capacity");
    try {
        (void)platform::hexToInt(typed);
    } catch (const platform::ConversionError&) {
    }
    try {
        (void)platform::strToInt(typed);
    } catch (const platform::ConversionError&) {
    }

    // The record walk hands over only complete records inside the reply.
    int end = 0;
    const int walked = rq71::common::forEachInventoryRecord(bytes.get(), n, cardNum, [&](const unsigned char* epc, int len) {
        const auto at = static_cast<int>(epc - bytes.get());
        require(at == end + 1 && at + len <= n, "a record inside the reply, after the previous one");
        end = at + len;
    });
    require(walked <= cardNum, "no more records than announced");
    return 0;
}
