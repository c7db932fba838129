// Round trip of GetReaderInformation over a pseudo-terminal and loopback TCP
// against the in-process simulated reader, and the CPU the caller burns
// while a reply wait sees nothing.
//
//   build/bench/rq71_link_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "RQ71_C.h"
#include "sim_reader.h"

namespace {

// COM number whose RQ71_C_COM77 variable is set to the simulator's pty path.
constexpr int kBenchCom = 77;

// Process CPU time counts every thread of the process, so whatever the in-process simulator runs
// counts as well.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Upper middle value; an empty sample list gives 0 instead of indexing out of range.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Opens a link to a fresh simulator; PortHandle or -1.
struct Link {
    // Declared first, so the simulator is built before the open in the constructor and destroyed
    // after the destructor body has closed the handle.
    rq71::sim::SimReader sim;
    int handle = -1;
    unsigned char adr = 0xFF;

    // Open results are not checked here; handle stays -1 when the open fails and callers test it.
    explicit Link(bool tcp) : sim(config(tcp)) {
        sim.start();
        if (tcp) {
            std::string ip = "127.0.0.1";
            OpenNetPort(sim.tcpPorts().at(0), ip.data(), &adr, &handle);
        } else {
            setenv(("RQ71_C_COM" + std::to_string(kBenchCom)).c_str(), sim.ptyPath().c_str(), 1);
            OpenComPort(kBenchCom, &adr, 5, &handle);
        }
    }
    ~Link() {
        // A handle equal to kBenchCom is closed as the serial port, any other positive one as a
        // network port; -1 closes nothing.
        if (handle == kBenchCom) CloseSpecComPort(handle);
        else if (handle > 0) CloseNetPort(handle);
    }
    // No tags and no radio timing set; the commands here need none.
    static rq71::sim::SimConfig config(bool tcp) {
        rq71::sim::SimConfig c;
        c.pty = !tcp;
        if (tcp) c.tcpPorts = {0};
        return c;
    }
};

void roundTrip(benchmark::State& state, bool tcp) {
    Link link(tcp);
    // Skips the benchmark rather than timing calls on a closed handle.
    if (link.handle < 0) {
        state.SkipWithError("link did not open");
        return;
    }
    unsigned char v[2], type, flags[2], dmax, dmin, power, scan;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Manual time covers only this call, not the loop overhead or the sample bookkeeping.
        const int rc = GetReaderInformation(&link.adr, v, &type, flags, &dmax, &dmin, &power, &scan, link.handle);
        const auto t1 = std::chrono::steady_clock::now();
        if (rc != 0) {
            state.SkipWithError("command failed");
            return;
        }
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        samples.push_back(s * 1e6);
    }
    // Reported in microseconds, alongside the framework's own mean.
    state.counters["median_us"] = median(samples);
}

// One silent wait per iteration: the reader stays silent, the caller waits
// out its time-out. Reports the share of one core the process burnt.
void silentWait(benchmark::State& state, bool tcp) {
    Link link(tcp);
    if (link.handle < 0) {
        state.SkipWithError("link did not open");
        return;
    }
    rq71::sim::Faults silent;
    silent.silent = true;
    // From here on the simulator does not answer, so every wait below runs to its time-out.
    link.sim.setFaults(silent, 0);
    double cpu = 0, wall = 0;
    unsigned char buf[RQ71_REPLY_CAPACITY];
    // The frame's content does not matter; no reply will come.
    unsigned char request[] = {0x04, 0xFF, 0x21, 0x19, 0x95};
    for (auto _ : state) {
        const double c0 = processCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        int count = 0;
        // The send drops what is left of earlier replies; the wait then
        // sees nothing until its time-out.
        SendDataToPort(request, sizeof request, link.handle);
        // The result is discarded; only the time and the CPU spent are of interest.
        const int rc = GetQueryDataFromPort(buf, &count, link.handle);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rc);
        cpu += processCpuSeconds() - c0;
        wall += std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["wait_ms"] = wall * 1e3 / static_cast<double>(state.iterations());
    // Share of one core: 0.05 s of CPU over 5 s of waiting gives 1 percent; guarded against a zero
    // wall time.
    state.counters["cpu_percent_of_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
}

// An inventory of 200 tags over loopback TCP: the simulator spends no air
// time, so the figure is the library's and the link's own.
void inventory200(benchmark::State& state) {
    rq71::sim::SimConfig c;
    c.tcpPorts = {0};
    c.radio.tagReadMs = 0;
    for (int i = 0; i < 200; ++i) {
        rq71::sim::Bytes epc(12);
        // EPC bytes are i * 13 + b truncated to a byte, giving varied EPCs across the 200 tags.
        for (int b = 0; b < 12; ++b) epc[b] = static_cast<std::uint8_t>(i * 13 + b);
        c.tags.add(rq71::sim::G2Tag::make(epc));
    }
    rq71::sim::SimReader sim(c);
    sim.start();
    std::string ip = "127.0.0.1";
    unsigned char adr = 0xFF;
    int handle = -1;
    if (OpenNetPort(sim.tcpPorts().at(0), ip.data(), &adr, &handle) != 0) {
        state.SkipWithError("link did not open");
        return;
    }
    // Static, so the reply-sized buffer stays off the stack.
    static unsigned char list[RQ71_REPLY_CAPACITY];
    int total = 0, cards = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = Inventory_G2(&adr, 0, 0, 0, list, &total, &cards, handle);
        const auto t1 = std::chrono::steady_clock::now();
        // Breaks rather than returns so the port is still closed below.
        if (rc != 0x01 || cards != 200) {
            state.SkipWithError("inventory did not list the 200 tags");
            break;
        }
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        samples.push_back(s * 1e6);
    }
    CloseNetPort(handle);
    state.counters["median_us"] = median(samples);
    // Reply length of the last iteration only.
    state.counters["reply_bytes"] = total;
}

BENCHMARK(inventory200)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK_CAPTURE(roundTrip, pty, false)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK_CAPTURE(roundTrip, tcp, true)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
// Few iterations, since each one waits out a full time-out.
BENCHMARK_CAPTURE(silentWait, pty, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(silentWait, tcp, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
