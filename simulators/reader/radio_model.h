// How well the simulated reader reaches its tags, and how long it takes.
//
// Each channel of each band has a read success rate in percent, a fixed
// function of the seed, band and channel (most channels good, some middling,
// at least one per band poor), unless set explicitly. The rate applies while
// the reader is pinned to one channel (lowest == highest channel); hopping
// over a range, the reader finds the good channels and reads every tag.
//
// On a pinned channel the outcomes are deterministic and evenly spread: the
// n-th attempt on a channel reads a tag when floor(((n+1)·P + φ) / 100)
// exceeds floor((n·P + φ) / 100), with P the rate and φ in 0..99 a per-tag
// phase from the seed. So any N attempts in a row read a tag N·P/100 times,
// rounded down or up, and different tags miss on different attempts.
//
// An inventory spends tagReadMs per tag read; what does not fit into the
// reader's scan time is not read and the inventory ends with "scan time
// ran out".
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "reader_state.h"
#include "tag_field.h"

namespace rq71::sim {

struct RadioSettings {
    std::uint32_t seed = 1;
    int tagReadMs = 10;          // air time of one tag in an inventory; 0 = no limit
    int reportPeriodMs = 200;    // active and trigger mode: one round of reports each period
    std::map<std::pair<int, int>, int> channelPercent = {};  // (band, channel) -> 0..100, overrides the seeded rate
};

class RadioModel {
public:
    explicit RadioModel(RadioSettings s = {}) : settings_(std::move(s)) {}

    RadioSettings& settings() { return settings_; }
    const RadioSettings& settings() const { return settings_; }

    int successPercent(int band, int channel) const;

    // Starts an inventory round under the reader's current frequency; each
    // pinned round counts as one attempt on that channel.
    std::uint32_t beginRound(const ReaderState& s);
    // Whether the tag answers in the round beginRound returned.
    bool answers(const ReaderState& s, TagId tag, std::uint32_t round) const;

    // How many tags fit into scanTime (units of 100 ms); SIZE_MAX without a limit.
    std::size_t tagsWithinScanTime(int scanTime) const;

private:
    RadioSettings settings_;
    std::map<std::pair<int, int>, std::uint32_t> attempts_;
};

}  // namespace rq71::sim
