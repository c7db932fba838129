// The deadline of a wait, on a millisecond clock the caller reads: every
// wait of the library (reply waits, port reads and writes, connects) asks
// it whether its time is up and how long it may still block.
//
// A wait may have a shorter limit while nothing has arrived yet (a reply
// wait gives up on a silent reader sooner than on a slow one).
#pragma once

#include <algorithm>
#include <cstdint>

namespace rq71::os {

class Deadline {
public:
    constexpr Deadline(std::int64_t startMs, std::int64_t limitMs) noexcept
        : Deadline(startMs, limitMs, limitMs) {}
    constexpr Deadline(std::int64_t startMs, std::int64_t limitMs, std::int64_t idleLimitMs) noexcept
        : start_(startMs), limit_(limitMs), idle_(std::min(idleLimitMs, limitMs)) {}

    // The moment the wait ends, with or without something received.
    constexpr std::int64_t endMs(bool received = true) const noexcept {
        return start_ + (received ? limit_ : idle_);
    }
    // True once more than the limit has passed.
    constexpr bool passed(std::int64_t nowMs, bool received = true) const noexcept {
        return nowMs - start_ > (received ? limit_ : idle_);
    }
    // Time left until the end, never below 0.
    constexpr int leftMs(std::int64_t nowMs, bool received = true) const noexcept {
        return static_cast<int>(std::max<std::int64_t>(0, endMs(received) - nowMs));
    }

private:
    std::int64_t start_, limit_, idle_;
};

}  // namespace rq71::os
