// CRC-16 of the reader frames: reflected polynomial 0x8408, preset 0xFFFF,
// no final XOR. A frame followed by its CRC (low byte first) sums to 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rq71 {

namespace detail {
// One step of the register per byte value, so a byte costs one lookup.
constexpr auto kCrc16Table = [] {
    struct Table {
        std::uint16_t v[256];
    } t{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint16_t reg = static_cast<std::uint16_t>(b);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1u) ? static_cast<std::uint16_t>((reg >> 1) ^ 0x8408u) : static_cast<std::uint16_t>(reg >> 1);
        t.v[b] = reg;
    }
    return t;
}();
}  // namespace detail

constexpr std::uint16_t crc16(const std::uint8_t* data, std::size_t n) noexcept {
    std::uint16_t reg = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i)
        reg = static_cast<std::uint16_t>((reg >> 8) ^ detail::kCrc16Table.v[(reg ^ data[i]) & 0xFF]);
    return reg;
}

// Stores the CRC of the first n bytes at positions n and n + 1.
constexpr void appendCrc16(std::uint8_t* frame, std::size_t n) noexcept {
    const std::uint16_t c = crc16(frame, n);
    frame[n] = static_cast<std::uint8_t>(c & 0xFF);
    frame[n + 1] = static_cast<std::uint8_t>(c >> 8);
}

// True when a whole frame, CRC included, checks. Writes nothing.
constexpr bool frameCrcOk(const std::uint8_t* frame, std::size_t n) noexcept {
    return crc16(frame, n) == 0;
}

}  // namespace rq71
