// rq71_gateway_bench [--readers N] [--tags N] [--seconds S] [--tag-read-ms MS] [--interval-ms MS]
//
// Twenty simulated readers (in this process, over loopback TCP) with two
// hundred tags each, in continuous rounds (or one every --interval-ms); the gateway in reads mode; a real
// Mosquitto broker; a subscriber here. Prints the events per second that
// reach the subscriber, the delay from the reply's arrival at the worker
// (the event's last_seen) to the subscriber (median, 99th percentile), and
// the CPU the gateway and its workers burn per reader. Checks that no event
// is lost and that each reader's rounds arrive in order.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_reader.h"
#include "support/child_process.h"
#include "support/mqtt_parts.h"

namespace {

using namespace rq71::gateway::test;
using namespace std::chrono_literals;

// "2024-06-11T10:02:07.123Z" to milliseconds since the epoch.
long long isoMillis(const std::string& s) {
    // Text that does not match all seven fields gives 0.
    std::tm tm{};
    int ms = 0;
    if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec, &ms) != 7)
        return 0;
    // struct tm counts years from 1900 and months from 0, so a year Y is stored as Y - 1900 and a
    // month M as M - 1.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC, which matches the trailing Z. The seconds become
    // milliseconds, and the number parsed after the dot is added as it stands.
    return static_cast<long long>(::timegm(&tm)) * 1000 + ms;
}

// user + system time of a process, in seconds.
double cpuSeconds(pid_t pid) {
    // The command name in the stat line sits in parentheses and may contain spaces, so parsing
    // starts after the last ')'. An unreadable file, such as one for a process that has exited,
    // gives 0.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    const auto close = line.rfind(')');
    // close + 2 skips ") ", so the first token read is field 3. The loop numbers the fields from
    // 3: utime is field 14 and stime is field 15, both in clock ticks, and dividing by _SC_CLK_TCK
    // gives seconds.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Only the first field of /proc/loadavg is returned, as text: the one-minute load average.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

// lastRound and outOfOrder are updated for every event, including those before and after the
// measuring window. rounds is filled only while measuring, and its sets count each distinct EPC
// once.
struct PerReader {
    int lastRound = 0;
    std::map<int, std::set<std::string>> rounds;  // round -> EPCs, while measuring
    bool outOfOrder = false;
};

}  // namespace

int main(int argc, char** argv) {
    int readers = 20, tags = 200, seconds = 10, tagReadMs = 1, intervalMs = 0;
    // Arguments are read in flag/value pairs, and a lone trailing argument is ignored. atoi turns
    // a value that is not a number into 0, and an unknown flag prints the usage and exits with 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (a == "--readers") readers = v;
        else if (a == "--tags") tags = v;
        else if (a == "--seconds") seconds = v;
        else if (a == "--tag-read-ms") tagReadMs = v;
        else if (a == "--interval-ms") intervalMs = v;
        else {
            std::fprintf(stderr, "usage: rq71_gateway_bench [--readers N] [--tags N] [--seconds S] [--tag-read-ms MS] [--interval-ms MS]\n");
            return 2;
        }
    }
    // The broker starts first because its port goes into the gateway's configuration.
    const std::string folder = tempFolder("gw-bench");
    Broker broker(folder);
    broker.start();

    std::vector<std::unique_ptr<rq71::sim::SimReader>> sims;
    std::string toml = "[broker]\nhost = \"127.0.0.1\"\nport = " + std::to_string(broker.port()) +
                       "\ntopic_prefix = \"bench\"\nclient_id = \"gw-bench\"\n[output]\nlog_level = \"warn\"\n";
    for (int r = 0; r < readers; ++r) {
        rq71::sim::SimConfig sc;
        // Port 0 lets the simulator pick a free port, which tcpPorts() reports back when the
        // reader entry is written below.
        sc.tcpPorts = {0};
        sc.radio.tagReadMs = tagReadMs;
        sc.state.scanTime = 50;  // room for every tag of a round
        // Each EPC is 12 bytes: 0xE2, eight zeros, the reader index, then the tag index high byte
        // first. This keeps EPCs distinct for up to 256 readers and 65536 tags; for example,
        // reader 3, tag 300 ends in 03 01 2C.
        for (int t = 0; t < tags; ++t)
            sc.tags.add(rq71::sim::G2Tag::make({0xE2, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(r),
                                                static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t)}));
        sims.push_back(std::make_unique<rq71::sim::SimReader>(sc));
        sims.back()->start();
        toml += "[[reader]]\nname = \"r" + std::to_string(r) + "\"\nlink = \"tcp://127.0.0.1:" +
                std::to_string(sims.back()->tcpPorts().at(0)) + "\"\ninterval_ms = " + std::to_string(intervalMs) + "\n";
    }
    const std::string file = folder + "/gateway.toml";
    std::ofstream(file) << toml;

    // mu guards per, delays and events, which the subscriber's callback fills while main reads
    // them at the end.
    std::mutex mu;
    std::atomic<bool> measuring{false};
    std::vector<PerReader> per(static_cast<std::size_t>(readers));
    std::vector<double> delays;
    std::size_t events = 0;
    Client sub(broker.port(), "bench-sub");
    sub.keepMessages(false);
    sub.onMessage([&](const Message& m) {
        // slash is unused. The reader index is read by atoi from character 7, just after
        // "bench/r", and atoi stops at the next '/', so "bench/r12/tags" gives 12.
        const auto slash = m.topic.find('/', 6);
        const int r = std::atoi(m.topic.c_str() + 7);  // "bench/rN/tags"
        (void)slash;
        const auto j = nlohmann::json::parse(m.payload, nullptr, false);
        // Payloads that are not JSON objects, and reader indexes outside the configured range, are
        // dropped.
        if (!j.is_object() || r < 0 || r >= readers) return;
        const int round = j.value("round", 0);
        std::lock_guard lk(mu);
        auto& p = per[static_cast<std::size_t>(r)];
        // Events of one round carry the same round number, so only a decrease marks the reader as
        // out of order.
        if (round < p.lastRound) p.outOfOrder = true;
        p.lastRound = round;
        if (!measuring) return;
        ++events;
        p.rounds[round].insert(j.value("epc", ""));
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(m.arrived.time_since_epoch()).count();
        // The delay is the subscriber's arrival time minus the event's last_seen, both in
        // milliseconds since the epoch.
        delays.push_back(static_cast<double>(now - isoMillis(j.value("last_seen", ""))));
    });
    if (!sub.subscribe("bench/+/tags")) {
        std::fprintf(stderr, "cannot subscribe\n");
        return 1;
    }
    rq71::test::ChildProcess gw({RQ71_GATEWAY_BIN, "--config", file}, {}, false);
    std::this_thread::sleep_for(3s);  // every worker online and in its rounds

    // Each snapshot covers the gateway itself, the sum over its current children (the workers),
    // the broker, and this process, which runs the simulators and the subscriber.
    auto cpuNow = [&] {
        double gwCpu = cpuSeconds(gw.pid()), workers = 0;
        for (pid_t c : childrenOf(gw.pid())) workers += cpuSeconds(c);
        return std::tuple{gwCpu, workers, cpuSeconds(broker.pid()), cpuSeconds(::getpid())};
    };
    const auto workersBefore = childrenOf(gw.pid());
    const auto [gw0, w0, b0, s0] = cpuNow();
    // Events are counted only between the two CPU snapshots, so the counts and the CPU figures
    // cover the same window.
    measuring = true;
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto [gw1, w1, b1, s1] = cpuNow();
    measuring = false;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto workersAfter = childrenOf(gw.pid());
    std::this_thread::sleep_for(1s);  // the last rounds' events in
    gw.signal(SIGTERM);
    gw.wait();

    // Taking the lock here keeps any late callback from changing the results while they are read.
    std::lock_guard lk(mu);
    int lostRounds = 0, lostEvents = 0, outOfOrder = 0, rounds = 0;
    for (const auto& p : per) {
        outOfOrder += p.outOfOrder;
        // A reader needs at least three rounds. The check runs from the second key to one less
        // than the last key; for example, keys 4 to 9 check rounds 5 to 8, and a round with no
        // events in that span counts as fully lost.
        if (p.rounds.size() < 3) continue;
        // The first and last rounds of the window are cut by it.
        auto first = std::next(p.rounds.begin())->first, last = std::prev(p.rounds.end())->first - 1;
        for (int r = first; r <= last; ++r) {
            ++rounds;
            const auto it = p.rounds.find(r);
            const int got = it == p.rounds.end() ? 0 : static_cast<int>(it->second.size());
            // A round is lost when fewer distinct EPCs arrived than each reader has tags, and the
            // missing count adds to the lost events.
            if (got < tags) {
                ++lostRounds;
                lostEvents += tags - got;
            }
        }
    }
    std::sort(delays.begin(), delays.end());
    // The percentile takes the element at index floor(q × (n − 1)) of the sorted delays; for
    // example, 101 delays with q = 0.99 give index 99. With no delays it returns 0.
    const auto pct = [&](double q) { return delays.empty() ? 0.0 : delays[static_cast<std::size_t>(q * static_cast<double>(delays.size() - 1))]; };
    // CPU seconds used over the window divided by wall time, times 100, gives the percent of one
    // core.
    const double gwCpu = (gw1 - gw0) / wall * 100, wCpu = (w1 - w0) / wall * 100;
    std::printf("readers %d, tags per reader %d, tag air time %d ms, interval %d ms, measured %.1f s\n", readers, tags,
                tagReadMs, intervalMs, wall);
    std::printf("events_per_second %.0f (through the broker to the subscriber)\n", static_cast<double>(events) / wall);
    // Only the interior rounds checked above are counted here.
    std::printf("rounds_per_second_per_reader %.2f\n", rounds / wall / readers);
    std::printf("delay_ms median %.0f p99 %.0f (reply at the worker to delivery; 1 ms resolution)\n", pct(0.5), pct(0.99));
    std::printf("cpu_percent_of_core gateway %.1f, workers %.1f, per_reader %.2f\n", gwCpu, wCpu, (gwCpu + wCpu) / readers);
    std::printf("broker_cpu_percent_of_core %.1f, simulators_and_subscriber %.1f, load average %s\n",
                (b1 - b0) / wall * 100, (s1 - s0) / wall * 100, loadAverage().c_str());
    std::printf("lost_events %d in %d of %d rounds, out_of_order_readers %d, workers %zu before / %zu after\n", lostEvents,
                lostRounds, rounds, outOfOrder, workersBefore.size(), workersAfter.size());
    sims.clear();
    broker.stop();
    std::filesystem::remove_all(folder);
    // The run passes only with no lost events, no reader out of order, at least one event, and the
    // same list of worker processes before and after the window.
    const bool ok = lostEvents == 0 && outOfOrder == 0 && events > 0 && workersBefore == workersAfter;
    if (!ok) std::printf("FAILED: events went missing, out of order, or workers changed\n");
    return ok ? 0 : 1;
}
