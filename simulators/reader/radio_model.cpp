/*
 * Gives every channel of every band a read success rate and decides, round by round, which tags
 * answer on a pinned channel. The rates and the per-tag phases are hashed from the seed, band,
 * channel and tag through mix, so one seed always gives the same picture. The only state that
 * changes is attempts_, which beginRound advances by one for each pinned round on a channel.
 */
#include "radio_model.h"

#include <algorithm>
#include <cstdint>

namespace rq71::sim {

namespace {

// splitmix64: a well-mixed value from a few small inputs.
std::uint64_t mix(std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0) {
    std::uint64_t z = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^
                      (c + 0x2545F4914F6CDD1Dull) * 0x94D049BB133111EBull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

int RadioModel::successPercent(int band, int channel) const {
    if (const auto it = settings_.channelPercent.find({band, channel}); it != settings_.channelPercent.end())
        return std::clamp(it->second, 0, 100);
    const std::uint64_t seed = settings_.seed;
    const int count = std::max(channelsInBand(band), 1);
    // One channel of every band is poor whatever the dice say, so each
    // band's picture shows one.
    const auto poorOne = static_cast<int>(mix(seed, static_cast<std::uint64_t>(band), 0xBAD) % count);
    const auto h = static_cast<int>(mix(seed, static_cast<std::uint64_t>(band), static_cast<std::uint64_t>(channel)) %
                                    1000);
    // Examples: h 57 gives 57 % 30 = 27; h 250 gives 40 + 250 % 45 = 65; h 700 gives 85 + 700 % 16
    // = 97.
    if (channel == poorOne || h < 100) return h % 30;  // 0..29
    if (h < 300) return 40 + h % 45;                    // 40..84
    return 85 + h % 16;                                 // 85..100
}

std::uint32_t RadioModel::beginRound(const ReaderState& s) {
    if (!s.singleChannel()) return 0;
    return attempts_[{s.band(), s.minChannel()}]++;
}

bool RadioModel::answers(const ReaderState& s, TagId tag, std::uint32_t round) const {
    if (!s.singleChannel()) return true;
    const int band = s.band(), channel = s.minChannel();
    const std::uint64_t p = static_cast<std::uint64_t>(successPercent(band, channel));
    const std::uint64_t phase =
        mix(settings_.seed ^ 0x7A6, tag, static_cast<std::uint64_t>(band) << 8 | static_cast<std::uint64_t>(channel)) %
        100;
    const std::uint64_t n = round;
    // Example with P 50 and phase 30: in round 0, 80/100 = 0 is not above 30/100 = 0, so the tag
    // misses; in round 1, 130/100 = 1 is above 0, so it answers.
    return ((n + 1) * p + phase) / 100 > (n * p + phase) / 100;
}

std::size_t RadioModel::tagsWithinScanTime(int scanTime) const {
    if (settings_.tagReadMs <= 0) return SIZE_MAX;
    // Example: a scan time of 10 (1 s) at 10 ms per tag fits 100 tags. A negative scan time fits
    // none.
    return static_cast<std::size_t>(std::max(scanTime, 0) * 100 / settings_.tagReadMs);
}

}  // namespace rq71::sim
