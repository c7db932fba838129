// Soak: many commands of mixed kinds against the in-process simulated reader,
// alternating between a pty link and a loopback TCP link. Prints throughput,
// failures and the resident memory at start, after warm-up and at the end.
// Exits 1 if any command failed or memory grew after warm-up.
//
//   scripts/soak.sh [commands]        (default 100000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "RQ71_C.h"
#include "sim_reader.h"

namespace {

using namespace rq71::sim;

constexpr int kCom = 88;
// Growth from warm-up to end up to this many kB still passes.
constexpr long kGrowthAllowanceKb = 256;  // allocator noise, not a leak

// The second field of /proc/self/statm is resident pages; with 4096-byte pages, 1000 pages give
// 4000 kB. An unreadable file leaves both at 0 and gives 0.
long rssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Twelve-byte EPC that differs only in its last byte.
Bytes epcOf(std::uint8_t n) { return {0xE2, 0x00, 0x50, 0xA5, 0, 0, 0, 0, 0, 0, 0, n}; }

struct Link {
    const char* name;
    int handle;
    unsigned char adr;
    // Per-link tallies, printed and summed at the end.
    long commands = 0, failures = 0;
};

// One command of the kind k; true when it gave its expected result.
bool runOne(int k, Link& l) {
    unsigned char adr = l.adr;
    // k % 7 picks the kind, and k also varies the tag read and the power set.
    switch (k % 7) {
        case 0: {
            unsigned char version[2], type, flags[2], mx, mn, power, scan;
            return GetReaderInformation(&adr, version, &type, flags, &mx, &mn, &power, &scan, l.handle) == 0 &&
                   scan == 10;
        }
        case 1: {
            static std::vector<unsigned char> list(RQ71_REPLY_CAPACITY);
            int total = 0, count = 0;
            // 20 tags, each a length byte plus 12 EPC bytes, give 13 x 20 = 260 bytes of records.
            return Inventory_G2(&adr, 0, 0, 0, list.data(), &total, &count, l.handle) == 0x01 && total == 13 * 20;
        }
        case 2: {
            Bytes epc = epcOf(static_cast<std::uint8_t>(k % 20));
            unsigned char pwd[4] = {}, data[250];
            int err = 0;
            return ReadCard_G2(&adr, epc.data(), 3, 0, 4, pwd, 0, 0, 0, data, 12, &err, l.handle) == 0 &&
                   err == -1;
        }
        case 3:
            // Power cycles through 20..29 dBm.
            return SetPowerDbm(&adr, 20 + k % 10, l.handle) == 0;
        case 4: {
            unsigned char reply[250];
            return GetWorkModeParameter(&adr, reply, l.handle) == 0;
        }
        case 5: {
            unsigned char mode = 0;
            return GetFhssMode(&adr, &mode, l.handle) == 0;
        }
        default: {
            unsigned char id[8];
            return Inventory_6B(&adr, id, l.handle) == 0;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long total = argc > 1 ? std::atol(argv[1]) : 100000;
    // 100000 commands give 2000 warm-up commands, 5000 give 500, and fewer than 10 give 0.
    const long warmup = std::min(total / 10, 2000L);
    // Taken before the simulator exists, as a baseline only; the pass test uses the warm-up
    // figure.
    const long rssStart = rssKb();

    SimConfig cfg;
    cfg.pty = true;
    cfg.tcpPorts = {0};
    cfg.radio.tagReadMs = 0;
    SimReader sim(std::move(cfg));
    // The 20 G2 tags match the 260-byte total and the k % 20 EPC chosen by runOne.
    for (std::uint8_t i = 0; i < 20; ++i) sim.addTag(G2Tag::make(epcOf(i)));
    Iso6bTag b = Iso6bTag::make({0xE0, 0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    sim.addTag(b);
    sim.start();
    ::setenv(("RQ71_C_COM" + std::to_string(kCom)).c_str(), sim.ptyPath().c_str(), 1);

    Link pty{"pty", 0, 0xFF}, tcp{"tcp", 0, 0xFF};
    char ip[] = "127.0.0.1";
    if (OpenComPort(kCom, &pty.adr, 5, &pty.handle) != 0 ||
        OpenNetPort(sim.tcpPorts().at(0), ip, &tcp.adr, &tcp.handle) != 0) {
        std::fprintf(stderr, "soak: cannot open the links\n");
        return 2;
    }
    // The TCP link is current for good: no other link opens during the run.
    long rssWarm = 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto tWarm = t0;
    for (long i = 0; i < total; ++i) {
        if (i == warmup) {
            rssWarm = rssKb();
            tWarm = std::chrono::steady_clock::now();
        }
        // The link switches every 7 commands: i 0..6 use pty, 7..13 use tcp. Since the kind is i %
        // 7, each block sends all seven kinds over one link.
        Link& l = (i / 7) % 2 == 0 ? pty : tcp;
        ++l.commands;
        if (!runOne(static_cast<int>(i), l)) ++l.failures;
        // Keeps the simulator's request log from growing and showing up as resident memory.
        if ((i + 1) % 500 == 0) sim.clearRequests();  // the simulator's own record, not ours
        if ((i + 1) % 10000 == 0) std::fprintf(stderr, "soak: %ld commands, rss %ld kB\n", i + 1, rssKb());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const long rssEnd = rssKb();
    // Falls back to the end figure when the loop never reached the warm-up index, so growth reads
    // 0.
    if (rssWarm == 0) rssWarm = rssEnd;
    CloseSpecComPort(pty.handle);
    CloseNetPort(tcp.handle);
    sim.stop();

    const double secs = std::chrono::duration<double>(t1 - t0).count();
    const double steady = std::chrono::duration<double>(t1 - tWarm).count();
    std::printf("commands      %ld (pty %ld, tcp %ld)\n", total, pty.commands, tcp.commands);
    std::printf("elapsed       %.1f s, %.0f commands/s (%.0f after warm-up)\n", secs, static_cast<double>(total) / secs,
                static_cast<double>(total - warmup) / (steady > 0 ? steady : 1));
    std::printf("failures      %ld (pty %ld, tcp %ld)\n", pty.failures + tcp.failures, pty.failures, tcp.failures);
    std::printf("rss kB        start %ld, after %ld warm-up commands %ld, end %ld (growth %ld)\n", rssStart,
                warmup, rssWarm, rssEnd, rssEnd - rssWarm);
    // Passes only with no failures on either link and growth within the allowance.
    const bool ok = pty.failures + tcp.failures == 0 && rssEnd - rssWarm <= kGrowthAllowanceKb;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
