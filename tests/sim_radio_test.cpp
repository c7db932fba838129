// Read success per channel: what a frequency analysis (one channel at a
// time, 30 inventories each) sees of the simulated reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "model_client.h"
#include "reader_model.h"

namespace {

using namespace rq71::sim;

// Writedfre's two bytes for one channel of a band.
Bytes pinned(int band, int channel) {
    // Packs the band's two high bits into the top of the first byte and its two low bits into the
    // top of the second, with the channel in the low six bits of both. The first byte is the
    // maximum and the second the minimum, so putting the same channel in both pins the reader to
    // it. Band 4, channel 3 gives 0x43 and 0x03. Channels must fit in six bits and bands in four.
    return {static_cast<std::uint8_t>((band >> 2) << 6 | channel), static_cast<std::uint8_t>((band & 3) << 6 | channel)};
}

// Inventories out of 30 that found tags.
int successes(ModelClient& host) {
    int k = 0;
    for (int i = 0; i < 30; ++i) {
        const auto frames = host.sendParsed(command::kInventoryG2);
        // A round counts only when at least one frame came back and the last one carries a status
        // from 0x01 to 0x04. An empty reply counts as a miss.
        if (!frames.empty() && frames.back().status >= 0x01 && frames.back().status <= 0x04) ++k;
    }
    return k;
}

// For three seeds and bands 0 to 4, every rate must be a percentage and must repeat for the same
// seed. Each band needs at least one poor channel (below 30) and a strict majority of good ones
// (85 or more).
TEST(SimRadio, SeededRatesLookLikeARealBand) {
    for (std::uint32_t seed : {1u, 2u, 20240611u}) {
        const RadioModel radio({.seed = seed});
        const RadioModel same({.seed = seed});
        for (int band = 0; band < 5; ++band) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " band " << band);
            const int n = channelsInBand(band);
            int poor = 0, good = 0;
            for (int c = 0; c < n; ++c) {
                const int p = radio.successPercent(band, c);
                ASSERT_GE(p, 0);
                ASSERT_LE(p, 100);
                EXPECT_EQ(p, same.successPercent(band, c));
                // The comparisons add 0 or 1, so these count channels.
                poor += p < 30;
                good += p >= 85;
            }
            EXPECT_GE(poor, 1);
            // Strictly more than half: with n = 63, good must reach 32.
            EXPECT_GT(2 * good, n);
        }
    }
    const RadioModel one({.seed = 1}), two({.seed = 2});
    int differ = 0;
    // Seeds 1 and 2 must give a different rate on at least one of the first 63 channels of band 0.
    for (int c = 0; c < 63; ++c) differ += one.successPercent(0, c) != two.successPercent(0, c);
    EXPECT_GT(differ, 0);
}

TEST(SimRadio, FrequencyAnalysisSeesEachChannelsRate) {
    ReaderModel model({}, {}, {.seed = 20240611u});
    model.tags().add(G2Tag::make({0xE2, 0x00, 0x00, 0x01}));
    ModelClient host(model);
    int lowest = 30, highest = 0;
    for (int c = 0; c < channelsInBand(4); ++c) {
        SCOPED_TRACE(c);
        // Pins the reader to channel c of band 4 before its 30 rounds.
        ASSERT_EQ(host.ask(command::kWriteDfre, pinned(4, c)).status, status::kSuccess);
        const int k = successes(host);
        // N attempts read the tag N * P / 100 times, rounded either way.
        const int p = model.radio().successPercent(4, c);
        // Floor and ceiling of 30 * p / 100. For p = 45, 1350 / 100 = 13 and (1350 + 99) / 100 =
        // 14, so k must be 13 or 14.
        EXPECT_GE(k, 30 * p / 100);
        EXPECT_LE(k, (30 * p + 99) / 100);
        lowest = std::min(lowest, k);
        highest = std::max(highest, k);
    }
    // Across the band, the worst channel must stay at or below 9 of 30 and the best must reach 25.
    EXPECT_LE(lowest, 9);
    EXPECT_GE(highest, 25);

    // Hopping over the band, the reader finds the tag every time.
    ASSERT_EQ(host.ask(command::kWriteDfre, Bytes{0x4E, 0x00}).status, status::kSuccess);
    // 0x4E, 0x00 opens band 4 from channel 0 (0x00) to 14 (0x40 | 14), so every round can hop away
    // from poor channels.
    EXPECT_EQ(successes(host), 30);
}

TEST(SimRadio, SetRatesAndRepeatability) {
    struct Case {
        int percent, successes;
    };
    // Each percent set on band 4, channel 3 maps to an exact count out of 30: 50 gives 15 and 10
    // gives 3. No rounding slack is allowed here.
    for (const Case& c : {Case{0, 0}, Case{100, 30}, Case{50, 15}, Case{10, 3}}) {
        SCOPED_TRACE(c.percent);
        RadioSettings rs;
        // Only this one channel gets a fixed rate; the others keep whatever the settings give
        // them.
        rs.channelPercent[{4, 3}] = c.percent;
        ReaderModel model({}, {}, rs);
        model.tags().add(G2Tag::make({0xE2, 0x00, 0x00, 0x01}));
        model.tags().add(Iso6bTag::make({0xE0, 4, 0, 0, 0, 0, 0, 1}));
        ModelClient host(model);
        host.ask(command::kWriteDfre, pinned(4, 3));
        EXPECT_EQ(successes(host), c.successes);
        int found6b = 0;
        // A 6B round counts only on status::kSuccess, unlike the G2 status range in successes().
        for (int i = 0; i < 30; ++i) found6b += host.ask(command::kInventory6B).status == status::kSuccess;
        EXPECT_EQ(found6b, c.successes) << "6B inventories see the same channel";
    }

    // Two readers with the same seed and field see the same sequence.
    auto sequence = [](std::uint32_t seed) {
        // Four G2 tags, then 5 inventories on each of channels 0 to 14 of band 4. That records 75
        // payloads, taken from the last frame of each reply.
        ReaderModel model({}, {}, {.seed = seed});
        for (std::uint8_t i = 0; i < 4; ++i) model.tags().add(G2Tag::make({0xE2, 0x00, 0x00, i}));
        ModelClient host(model);
        std::vector<Bytes> seen;
        for (int c = 0; c < 15; ++c) {
            host.ask(command::kWriteDfre, pinned(4, c));
            for (int i = 0; i < 5; ++i) {
                const auto frames = host.sendParsed(command::kInventoryG2);
                seen.push_back(frames.back().data);
            }
        }
        return seen;
    };
    // Two separate models built from seed 7 must produce identical payload sequences.
    EXPECT_EQ(sequence(7), sequence(7));
}

}  // namespace
