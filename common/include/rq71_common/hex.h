// Hexadecimal text and bytes, as operators type them: upper or lower case,
// two digits a byte, no separators. Odd or non-hex text is refused, never
// cut short.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rq71_common/parsed.h"

namespace rq71::common {

using Bytes = std::vector<std::uint8_t>;

// Upper-case hex, two digits a byte, no separators ("E2003412").
std::string toHex(std::span<const std::uint8_t> bytes);
// With a blank between bytes ("04 FF 21 19 95").
std::string toSpacedHex(std::span<const std::uint8_t> bytes);

// Even count of hex digits; an optional "0x" in front. Empty text gives no
// bytes. maxBytes bounds the result (0: no bound).
Parsed<Bytes> parseHex(std::string_view text, std::size_t maxBytes = 0);
// Exactly `count` bytes (passwords: 4, ISO 18000-6B identifiers: 8).
Parsed<Bytes> parseHexExact(std::string_view text, std::size_t count);
// Whole 16-bit words: a multiple of four digits, at least one word.
Parsed<Bytes> parseHexWords(std::string_view text, std::size_t maxWords = 0);
// One byte as one or two hex digits ("FF", "0x05", "5").
Parsed<std::uint8_t> parseHexByte(std::string_view text);

// A whole number in [lo, hi]: decimal, or hex with "0x" in front.
Parsed<long> parseNumber(std::string_view text, long lo, long hi);

}  // namespace rq71::common
