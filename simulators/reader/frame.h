// Frame bytes as they travel on the wire, and builders for both directions.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "crc16.h"

namespace rq71::sim {

using Bytes = std::vector<std::uint8_t>;
// A whole frame: Len byte, body, CRC low, CRC high.
using Frame = std::vector<std::uint8_t>;

namespace status {
constexpr std::uint8_t kSuccess = 0x00;
constexpr std::uint8_t kIllegalCommand = 0xFE;
}  // namespace status

namespace command {
constexpr std::uint8_t kGetReaderInformation = 0x21;
}  // namespace command

constexpr std::uint8_t kBroadcastAddress = 0xFF;
constexpr std::size_t kMinCommandLen = 4;  // ComAdr, Cmd, CRC x2
constexpr std::size_t kMaxFrameSize = 256;

namespace detail {
inline Frame buildFrame(std::initializer_list<std::uint8_t> head, std::span<const std::uint8_t> tail) {
    const std::size_t total = 1 + head.size() + tail.size() + 2;
    if (total > kMaxFrameSize) throw std::length_error("frame longer than 255 bytes after Len");
    Frame f;
    f.reserve(total);
    f.push_back(static_cast<std::uint8_t>(total - 1));
    f.insert(f.end(), head);
    f.insert(f.end(), tail.begin(), tail.end());
    f.resize(total);
    appendCrc16(f.data(), total - 2);
    return f;
}
}  // namespace detail

// Host-to-reader frame: Len ComAdr Cmd params CRC.
inline Frame makeCommand(std::uint8_t address, std::uint8_t cmd, std::span<const std::uint8_t> params = {}) {
    return detail::buildFrame({address, cmd}, params);
}

// Reader-to-host frame: Len ComAdr Cmd Status data CRC.
inline Frame makeReply(std::uint8_t address, std::uint8_t cmd, std::uint8_t st,
                       std::span<const std::uint8_t> data = {}) {
    return detail::buildFrame({address, cmd, st}, data);
}

}  // namespace rq71::sim
