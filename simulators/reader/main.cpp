// rq71-sim-reader: a simulated reader on a pseudo-terminal and/or TCP ports.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>

#include "scenario.h"
#include "sim_reader.h"

namespace {

using rq71::sim::ReaderState;

// Printed to stdout unchanged by --help, which then exits with status 0.
constexpr const char* kUsage = R"(Usage: rq71-sim-reader [OPTION]...
A simulated RQ71-C reader. Answers the reader's frame protocol on a
pseudo-terminal and/or on TCP ports of the loopback interface until it gets
SIGINT or SIGTERM. On start it prints one line per endpoint:
  pty /dev/pts/N          (point the host at it with RQ71_C_COM<n>=/dev/pts/N)
  tcp 127.0.0.1:PORT

Endpoints (at least one):
  --pty               create a pseudo-terminal
  --tcp PORT          listen on PORT, 0 for any free port; may be repeated
  --bind ADDR         address to listen on (default 127.0.0.1); must be in
                      127.0.0.0/8 or "localhost"

Scenario:
  --scenario FILE     start with the reader settings, radio and tags of FILE;
                      the options below override its reader settings
  --seed N            seed of the per-channel read success rates (default 1)

Scenario files: one item per line, "keyword key=value ...", # starts a
comment, bytes in hex without separators, other numbers decimal:
  reader  address=00 power=30 scan-time=10 band=4 min-channel=0
          max-channel=14 baud=5 relays=0 fhss=0 accuracy=8 offset-time=5
          trigger-time=0 wiegand=001E0A0F work-mode=000001020100
          buzzer-led=000000 version=3.1 type=09 protocols=03 save-fails=0
  radio   seed=1 tag-read-ms=10 report-ms=200
  channel band=4 channel=3 percent=20        (overrides a channel's rate)
  g2      epc=HEX [pc=HEX] [tid=HEX] [user=HEX] [user-words=32]
          [epc-words=8] [kill=8 HEX] [access=8 HEX] [lock-kill=0..3]
          [lock-access=] [lock-epc=] [lock-tid=3] [lock-user=]
          [user-blocks=0,2] [eas=0|1] [protected=0|1] [killed=0|1]
  6b      uid=16 HEX [size=234] [data=HEX from byte 8] [locked=0-17]
Lock values: 0 open, 1 permanently open, 2 access password needed,
3 permanently locked. See simulators/reader/README.md and the example in
simulators/reader/scenarios/.

Reader settings:
  --address HEX       reader address, 00..FE (default 00)
  --power N           RF power in dBm, 0..30 (default 30)
  --scan-time N       inventory scan time in units of 100 ms, 1..255 (default 10)
  --band N            frequency band code, 0..15 (default 4)
  --min-channel N     lowest channel of the band, 0..63 (default 0)
  --max-channel N     highest channel of the band, 0..63 (default 14)
Other defaults: version 3.1, reader type 0x09, protocol flags 0x03,
bit-rate code 5 (57600 bit/s).

Faults (on every reply, for a host's error paths):
  --fault KIND        silent: answer nothing; bad-crc: spoil each reply's CRC

Other:
  --verbose           print every request (>) and reply (<) as hex
  --help              show this text and exit

Exit status: 0 after a signal, 1 when an endpoint cannot be opened, 2 for
bad options.
)";

// Deliberately not derived from std::exception: main catches it by its own type, prints the
// message with a hint and exits with status 2.
struct UsageError {
    std::string message;
};

// Succeeds only when the whole text is a number in the given base, so "12a" in base 10 stops at
// 'a' and gives nullopt. In base 16 one "0x" or "0X" prefix is dropped first, so "0x1F" gives 31.
// The empty check comes after that removal, so a bare "0x" also fails.
std::optional<long> parseNumber(std::string_view s, int base) {
    if (base == 16 && (s.starts_with("0x") || s.starts_with("0X"))) s.remove_prefix(2);
    long v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Both bounds are inclusive. For base 16 the range in the message is shown as two hex digits, so
// --address FF fails with "00..FE (hex)".
long numberIn(std::string_view opt, std::string_view text, long lo, long hi, int base = 10) {
    const auto v = parseNumber(text, base);
    if (!v || *v < lo || *v > hi) {
        const bool hex = base == 16;
        char range[64];
        std::snprintf(range, sizeof range, hex ? "%02lX..%02lX (hex)" : "%ld..%ld", lo, hi);
        throw UsageError{std::string(opt) + ": '" + std::string(text) + "' is not a number in " + range};
    }
    return *v;
}

// faults stays empty unless --fault is given, and main calls setFaults only then. Each --fault
// builds a fresh Faults, so after "--fault silent --fault bad-crc" only corruptCrc is set.
struct Options {
    rq71::sim::SimConfig config;
    std::optional<rq71::sim::Faults> faults;
    bool verbose = false;
    bool help = false;
};

// The scenario goes first, wherever it stands, so that options override it.
void loadScenarioOption(int argc, char** argv, Options& o) {
    // Accepts both "--scenario FILE" and "--scenario=FILE" (11 is the length of "--scenario=").
    // Only the first occurrence is loaded; the return stops the search. A ScenarioError is
    // rethrown as a UsageError, so a bad file exits with status 2.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string path;
        if (arg == "--scenario") {
            if (i + 1 >= argc) throw UsageError{"--scenario needs a value"};
            path = argv[i + 1];
        } else if (arg.starts_with("--scenario=")) {
            path = std::string(arg.substr(11));
        } else {
            continue;
        }
        try {
            rq71::sim::applyScenario(rq71::sim::loadScenario(path), o.config);
        } catch (const rq71::sim::ScenarioError& e) {
            throw UsageError{"--scenario " + path + ": " + e.what()};
        }
        return;
    }
}

// Makes two passes over argv. The first only looks for --help, so that asking for help never loads
// a scenario file. The second validates every option even when help is set, so an unknown option
// still fails. Band and channel values are kept apart and applied only after the loop, merged with
// the scenario's or the default values.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") o.help = true;
    if (!o.help) loadScenarioOption(argc, argv, o);
    std::optional<long> band, minCh, maxCh;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        // Only arguments starting with "--" are split at '='. Something like "-h=x" is therefore
        // an unknown option, not -h with a value.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        auto value = [&]() -> std::string_view {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= argc) throw UsageError{std::string(name) + " needs a value"};
            // Consumes the next argument by advancing i, so the main loop skips over it.
            return argv[++i];
        };
        auto noValue = [&] {
            if (inlineValue) throw UsageError{std::string(name) + " takes no value"};
        };
        ReaderState& st = o.config.state;
        if (name == "--help" || name == "-h") {
            noValue();
            o.help = true;
        } else if (name == "--pty") {
            noValue();
            o.config.pty = true;
        } else if (name == "--verbose" || name == "-v") {
            noValue();
            o.verbose = true;
        } else if (name == "--tcp") {
            o.config.tcpPorts.push_back(static_cast<std::uint16_t>(numberIn(name, value(), 0, 65535)));
        } else if (name == "--bind") {
            const std::string addr(value());
            if (!rq71::sim::isLoopbackAddress(addr))
                throw UsageError{"--bind: '" + addr +
                                 "' is not a loopback address; the simulator only listens on 127.0.0.0/8"};
            o.config.bindAddress = addr;
        } else if (name == "--scenario") {
            // The value is still taken here, so the file path is not read as an option in its own
            // right.
            value();  // loaded before the loop
        } else if (name == "--fault") {
            const std::string_view kind = value();
            rq71::sim::Faults f;
            if (kind == "silent")
                f.silent = true;
            else if (kind == "bad-crc")
                f.corruptCrc = true;
            else
                throw UsageError{"--fault: '" + std::string(kind) + "' is not silent or bad-crc"};
            o.faults = f;
        } else if (name == "--seed") {
            o.config.radio.seed = static_cast<std::uint32_t>(numberIn(name, value(), 0, 0xFFFFFFFFL));
        } else if (name == "--address") {
            st.address = static_cast<std::uint8_t>(numberIn(name, value(), 0x00, 0xFE, 16));
        } else if (name == "--power") {
            st.powerDbm = static_cast<std::uint8_t>(numberIn(name, value(), 0, 30));
        } else if (name == "--scan-time") {
            st.scanTime = static_cast<std::uint8_t>(numberIn(name, value(), 1, 255));
        } else if (name == "--band") {
            band = numberIn(name, value(), 0, 15);
        } else if (name == "--min-channel") {
            minCh = numberIn(name, value(), 0, 63);
        } else if (name == "--max-channel") {
            maxCh = numberIn(name, value(), 0, 63);
        } else {
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
        }
    }
    // Help returns before the channel and endpoint checks, so "--help" on its own succeeds.
    if (o.help) return o;
    ReaderState& st = o.config.state;
    // Each missing option falls back to the current state. For example, a scenario with channels
    // 0..14 plus --min-channel 20 gives lo 20 and hi 14, which is rejected.
    const long b = band.value_or(st.band());
    const long lo = minCh.value_or(st.minChannel());
    const long hi = maxCh.value_or(st.maxChannel());
    if (lo > hi)
        throw UsageError{"--min-channel " + std::to_string(lo) + " is above --max-channel " + std::to_string(hi)};
    st.setFrequency(static_cast<int>(b), static_cast<int>(lo), static_cast<int>(hi));
    if (!o.config.pty && o.config.tcpPorts.empty()) throw UsageError{"nothing to serve: give --pty and/or --tcp PORT"};
    return o;
}

}  // namespace

// Runs in this order: parse the options, block the signals, set up the log, start the endpoints,
// apply the faults, print the endpoints, then wait for a signal and stop.
int main(int argc, char** argv) {
    Options opts;
    try {
        opts = parse(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "rq71-sim-reader: " << e.message << "\nTry 'rq71-sim-reader --help'.\n";
        return 2;
    }
    if (opts.help) {
        std::cout << kUsage;
        return 0;
    }

    // Block the signals before any thread starts so only sigwait sees them.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    // Serializes the verbose log lines and the endpoint lines so that they never interleave on
    // stdout. sim is declared after outMu, so it is destroyed first and the lambda it calls never
    // outlives the mutex.
    std::mutex outMu;
    if (opts.verbose) {
        opts.config.log = [&outMu](const std::string& line) {
            std::lock_guard lk(outMu);
            std::fputs(line.c_str(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
    }

    rq71::sim::SimReader sim(opts.config);
    try {
        sim.start();
    } catch (const std::exception& e) {
        std::cerr << "rq71-sim-reader: " << e.what() << '\n';
        return 1;
    }
    if (opts.faults) sim.setFaults(*opts.faults, 0);  // until the end
    {
        std::lock_guard lk(outMu);
        // An empty path means no pseudo-terminal was requested.
        if (!sim.ptyPath().empty()) std::printf("pty %s\n", sim.ptyPath().c_str());
        for (auto port : sim.tcpPorts()) std::printf("tcp %s:%u\n", sim.bindAddress().c_str(), unsigned{port});
        std::fflush(stdout);
    }

    int sig = 0;
    // sigwait returns 0 once SIGINT or SIGTERM is pending and an error number otherwise; the loop
    // retries until a signal arrives, then stops the simulator and exits with 0.
    while (sigwait(&sigs, &sig) != 0) {
    }
    sim.stop();
    return 0;
}
