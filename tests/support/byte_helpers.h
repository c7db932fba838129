// Small byte-string helpers shared by the table tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace rq71test {

using Bytes = std::vector<std::uint8_t>;  // as in scripted_peer.h

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The same frame with its CRC spoilt.
inline Bytes corrupted(Bytes frame) {
    frame.back() ^= 0x40;
    return frame;
}

// n bytes counting up from first.
inline Bytes counting(std::size_t n, std::uint8_t first) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

inline void place(Bytes& dst, const Bytes& src) { std::copy(src.begin(), src.end(), dst.begin()); }

}  // namespace rq71test
