// Cost of taking the records out of a full inventory reply: the frames of
// a reply that fills the receive buffer, walked as Inventory_G2 walks them
// (vetted once, then copied).
//
//   build/bench/rq71_decode_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "commands/inventory_walk.h"
#include "link/crc16.h"
#include "link/link_state.h"

namespace {

constexpr int kEpcBytes = 12;
constexpr int kRecord = 1 + kEpcBytes;
constexpr int kFrameOverhead = 7;  // Len, address, command, status, count, CRC

// Frames of 19 records (254 bytes) while they fit, then one smaller frame.
std::vector<std::uint8_t> fullReply() {
    std::vector<std::uint8_t> reply;
    int tag = 0;
    for (;;) {
        const int room = rq71::kReceiveCapacity - static_cast<int>(reply.size()) - kFrameOverhead;
        const int records = std::min(19, room / kRecord);
        if (records <= 0) break;
        const bool last = records < 19 || room - 19 * kRecord < kFrameOverhead + kRecord;
        std::vector<std::uint8_t> f{0, 0x00, 0x01, static_cast<std::uint8_t>(last ? 0x01 : 0x03),
                                    static_cast<std::uint8_t>(records)};
        for (int r = 0; r < records; ++r, ++tag) {
            f.push_back(kEpcBytes);
            for (int b = 0; b < kEpcBytes; ++b) f.push_back(static_cast<std::uint8_t>(tag * 7 + b));
        }
        f[0] = static_cast<std::uint8_t>(f.size() + 1);
        f.resize(f.size() + 2);
        rq71::appendCrc16(f.data(), f.size() - 2);
        reply.insert(reply.end(), f.begin(), f.end());
        if (last) break;
    }
    return reply;
}

void walkFullReply(benchmark::State& state) {
    const std::vector<std::uint8_t> reply = fullReply();
    std::vector<unsigned char> list(rq71::kReceiveCapacity);
    const int length = static_cast<int>(reply.size());
    rq71::InventoryWalk w;
    for (auto _ : state) {
        w = rq71::walkInventory(reply.data(), length, nullptr);
        if (!w.failed) rq71::walkInventory(reply.data(), length, list.data());
        benchmark::DoNotOptimize(list.data());
    }
    if (w.failed || w.result != 0x01) state.SkipWithError("reply did not decode");
    state.counters["reply_bytes"] = length;
    state.counters["records"] = w.records;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}
BENCHMARK(walkFullReply)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
