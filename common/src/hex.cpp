/*
 * Converts bytes to uppercase hexadecimal text and parses hex strings, single bytes and bounded
 * numbers. Each parse returns a Parsed that holds either the value or a message quoting the
 * refused text as given, prefix included. parseHex carries the common rules (an optional 0x or 0X
 * prefix, hex digits only, two digits a byte, an optional byte limit), and parseHexExact and
 * parseHexWords call it and then add their own length rules.
 */
#include "rq71_common/hex.h"

#include <charconv>

namespace rq71::common {
namespace {

// Returns -1 for a character that is not a hex digit; every caller checks for that before using a
// digit in arithmetic.
int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only a leading 0x or 0X is removed, so "0x" alone becomes empty text.
std::string_view without0x(std::string_view t) {
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
    return t;
}

std::string quoted(std::string_view t) { return "'" + std::string(t) + "'"; }

}  // namespace

std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        s += kDigits[b >> 4];
        s += kDigits[b & 0x0F];
    }
    return s;
}

// Two digits a byte with one space between, e.g. {0x01, 0xAB} gives "01 AB"; an empty span gives
// an empty string.
std::string toSpacedHex(std::span<const std::uint8_t> bytes) {
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s += ' ';
        s += toHex(bytes.subspan(i, 1));
    }
    return s;
}

Parsed<Bytes> parseHex(std::string_view text, std::size_t maxBytes) {
    const std::string_view t = without0x(text);
    // The position reported counts from the first digit after any prefix, so "0x1G" reports
    // character 2. Empty text, or a bare "0x", passes every check here and yields zero bytes.
    for (std::size_t i = 0; i < t.size(); ++i)
        if (digit(t[i]) < 0)
            return Parsed<Bytes>::fail(quoted(text) + " is not hexadecimal (character " + std::to_string(i + 1) +
                                       " of the digits)");
    if (t.size() % 2)
        return Parsed<Bytes>::fail(quoted(text) + " has an odd number of hex digits (two digits a byte)");
    // A maxBytes of 0 means no limit.
    if (maxBytes && t.size() / 2 > maxBytes)
        return Parsed<Bytes>::fail(quoted(text) + " is " + std::to_string(t.size() / 2) + " bytes, at most " +
                                   std::to_string(maxBytes) + " fit");
    Bytes out;
    out.reserve(t.size() / 2);
    for (std::size_t i = 0; i < t.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(digit(t[i]) * 16 + digit(t[i + 1])));
    return Parsed<Bytes>::ok(std::move(out));
}

Parsed<Bytes> parseHexExact(std::string_view text, std::size_t count) {
    // A failure from parseHex is returned unchanged; only a good parse of another size is refused,
    // e.g. count 4 wants exactly 8 digits.
    auto p = parseHex(text);
    if (p && p->size() != count)
        return Parsed<Bytes>::fail(quoted(text) + " must be exactly " + std::to_string(count * 2) +
                                   " hex digits (" + std::to_string(count) + " bytes)");
    return p;
}

Parsed<Bytes> parseHexWords(std::string_view text, std::size_t maxWords) {
    auto p = parseHex(text);
    if (!p) return p;
    // A word is two bytes, so "123456" (three bytes) and empty text are refused; maxWords 0 means
    // no limit.
    if (p->empty() || p->size() % 2)
        return Parsed<Bytes>::fail(quoted(text) + " is not whole 16-bit words (four hex digits a word, e.g. 1234 or "
                                                  "12345678)");
    if (maxWords && p->size() / 2 > maxWords)
        return Parsed<Bytes>::fail(quoted(text) + " is " + std::to_string(p->size() / 2) + " words, at most " +
                                   std::to_string(maxWords) + " fit");
    return p;
}

Parsed<std::uint8_t> parseHexByte(std::string_view text) {
    const std::string_view t = without0x(text);
    // One or two digits after an optional prefix: "F" and "0x0f" both give 15; empty text, a bare
    // "0x" and three digits are refused.
    if (t.empty() || t.size() > 2 || digit(t[0]) < 0 || (t.size() == 2 && digit(t[1]) < 0))
        return Parsed<std::uint8_t>::fail(quoted(text) + " is not a byte in hex (00 to FF)");
    int v = 0;
    for (char c : t) v = v * 16 + digit(c);
    return Parsed<std::uint8_t>::ok(static_cast<std::uint8_t>(v));
}

Parsed<long> parseNumber(std::string_view text, long lo, long hi) {
    std::string_view t = text;
    int base = 10;
    // Only a 0x or 0X prefix selects base 16, so "010" is ten and "0x10" is sixteen.
    if (without0x(t).size() != t.size()) {
        t = without0x(t);
        base = 16;
    }
    long v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    // The whole text must be consumed and must fit a long, so "12a" and an out-of-range value are
    // both refused as not a number.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return Parsed<long>::fail(quoted(text) + " is not a number");
    // Both bounds are inclusive.
    if (v < lo || v > hi)
        return Parsed<long>::fail(quoted(text) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
    return Parsed<long>::ok(v);
}

}  // namespace rq71::common
