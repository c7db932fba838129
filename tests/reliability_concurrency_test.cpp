// Several threads on the library at once, meant for the ThreadSanitizer
// build: commands on two serial links and a TCP link, other TCP links
// opening and closing (receive threads starting and ending), a reader in
// active mode sending on its own, and unsolicited TCP bytes between
// commands. Each reader has its own address and tags, so a reply handed
// to the wrong caller shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RQ71_C.h"
#include "sim_reader.h"

namespace {

using namespace rq71::sim;
using namespace std::chrono_literals;

Bytes epcOf(std::uint8_t reader, std::uint8_t n) { return {0xE2, reader, 0, 0, 0, 0, 0, 0, 0, 0, 0, n}; }

std::unique_ptr<SimReader> startReader(std::uint8_t address, bool pty, int tags, bool active = false) {
    SimConfig cfg;
    cfg.state.address = address;
    if (active) cfg.state.workMode = {1, work_mode::kSerialOutput, work_mode::kMultiTag, 0, 0, 0};
    if (pty) cfg.pty = true; else cfg.tcpPorts = {0};
    auto sim = std::make_unique<SimReader>(std::move(cfg));
    for (int i = 0; i < tags; ++i) sim->addTag(G2Tag::make(epcOf(address, static_cast<std::uint8_t>(i))));
    sim->start();
    return sim;
}

struct Info {
    int rc;
    unsigned char adr;
};
Info info(int handle) {
    unsigned char adr = 0xFF, version[2], type, flags[2], mx, mn, power, scan;
    const int rc = GetReaderInformation(&adr, version, &type, flags, &mx, &mn, &power, &scan, handle);
    return {rc, adr};
}

// The EPCs an inventory lists; rc is its result.
std::vector<Bytes> inventory(unsigned char adr, int handle, int* rc) {
    std::vector<unsigned char> list(RQ71_REPLY_CAPACITY);
    int total = 0, count = 0;
    *rc = Inventory_G2(&adr, 0, 0, 0, list.data(), &total, &count, handle);
    std::vector<Bytes> out;
    for (int at = 0; at < total; at += 1 + list[at]) out.emplace_back(&list[at + 1], &list[at + 1 + list[at]]);
    return out;
}

std::vector<Bytes> epcs(std::uint8_t reader, int n) {
    std::vector<Bytes> out;
    for (int i = 0; i < n; ++i) out.push_back(epcOf(reader, static_cast<std::uint8_t>(i)));
    return out;
}

bool strayBytes(int rc) { return rc == 0xEE || rc == 0x31; }

// Collects failures from every thread; gtest assertions stay on the main one.
class Problems {
public:
    void add(const std::string& what) {
        std::lock_guard lk(mu_);
        if (list_.size() < 20) list_.push_back(what);
    }
    std::vector<std::string> list() {
        std::lock_guard lk(mu_);
        return list_;
    }

private:
    std::mutex mu_;
    std::vector<std::string> list_;
};

TEST(Concurrency, CommandsOnSerialAndTcpLinksWhileLinksComeAndGo) {
    constexpr std::uint8_t kSerialAdr = 0x11, kActiveAdr = 0x22, kTcpAdr = 0x33, kChurnAdr = 0x44;
    constexpr int kCom = 211, kActiveCom = 212;
    auto serial = startReader(kSerialAdr, true, 5);
    auto active = startReader(kActiveAdr, true, 2, true);
    auto tcp = startReader(kTcpAdr, false, 3);
    auto churn = startReader(kChurnAdr, false, 1);
    ::setenv(("RQ71_C_COM" + std::to_string(kCom)).c_str(), serial->ptyPath().c_str(), 1);
    ::setenv(("RQ71_C_COM" + std::to_string(kActiveCom)).c_str(), active->ptyPath().c_str(), 1);
    char ip[] = "127.0.0.1";
    const int tcpPort = tcp->tcpPorts().at(0), churnPort = churn->tcpPorts().at(0);

    unsigned char adr = 0;
    int handle = 0;
    ASSERT_EQ(OpenComPort(kCom, &adr, 5, &handle), 0);
    ASSERT_EQ(adr, kSerialAdr);
    ASSERT_EQ(OpenCom(kActiveCom, 5), 0) << "raw open: the active reader talks over any probe";
    ASSERT_EQ(OpenNetPort(tcpPort, ip, &adr, &handle), 0);
    ASSERT_EQ(adr, kTcpAdr);

    // A well-formed frame, as a reader in active mode would send.
    Bytes unsolicited{0x07, kTcpAdr, 0xEE, 0x00, 0x12, 0x34, 0, 0};
    rq71::appendCrc16(unsolicited.data(), unsolicited.size() - 2);

    Problems problems;
    std::atomic<int> tcpOk{0}, churnOk{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;

    // Serial commands must all succeed, with this reader's data.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                const Info r = info(kCom);
                if (r.rc != 0 || r.adr != kSerialAdr)
                    problems.add("serial info " + std::to_string(r.rc) + " adr " + std::to_string(r.adr));
                int rc = 0;
                if (inventory(kSerialAdr, kCom, &rc) != epcs(kSerialAdr, 5) || rc != 0x01)
                    problems.add("serial inventory thread " + std::to_string(t) + " rc " + std::to_string(rc));
            }
        });
    }

    // TCP commands succeed with this reader's data, or fail as documented:
    // 0x30 while another link is the current one (then the link reopens);
    // 0xEE or 0x31 when the wait took stray bytes of the current link (an
    // unsolicited frame, or a reply that came after its own wait ended).
    threads.emplace_back([&] {
        for (int i = 0; i < 30; ++i) {
            const Info r = info(tcpPort);
            if (r.rc == 0 && r.adr == kTcpAdr) {
                ++tcpOk;
            } else if (r.rc == 0x30) {
                CloseNetPort(tcpPort);
                unsigned char a = 0;
                int h = 0;
                const int rc = OpenNetPort(tcpPort, ip, &a, &h);
                if (rc != 0 && rc != 0x30) problems.add("tcp reopen " + std::to_string(rc));
                continue;
            } else if (!strayBytes(r.rc)) {
                problems.add("tcp info " + std::to_string(r.rc) + " adr " + std::to_string(r.adr));
            }
            // Bytes the module sends between commands: dropped by the next send.
            tcp->sendUnsolicited(unsolicited);
            std::this_thread::sleep_for(50ms);
            int rc = 0;
            const auto got = inventory(kTcpAdr, tcpPort, &rc);
            if (rc == 0x01 && got != epcs(kTcpAdr, 3)) problems.add("tcp inventory with wrong records");
            // 0x00: the status of an unsolicited frame taken as the reply; no records.
            if (rc != 0x01 && !((rc == 0x30 || rc == 0x00 || strayBytes(rc)) && got.empty()))
                problems.add("tcp inventory " + std::to_string(rc));
        }
    });

    // Other TCP links open, answer and close.
    threads.emplace_back([&] {
        for (int i = 0; i < 6; ++i) {
            unsigned char a = 0;
            int h = 0;
            const int rc = OpenNetPort(churnPort, ip, &a, &h);
            if (rc == 0) {
                if (a != kChurnAdr) problems.add("churn open adr " + std::to_string(a));
                const Info r = info(churnPort);
                if (r.rc == 0 && r.adr == kChurnAdr) ++churnOk;
                else if (r.rc != 0x30 && !strayBytes(r.rc)) problems.add("churn info " + std::to_string(r.rc));
            } else if (rc != 0x30) {
                problems.add("churn open " + std::to_string(rc));
            }
            CloseNetPort(churnPort);
            std::this_thread::sleep_for(100ms);
        }
    });

    // The reader in active mode: its reports, read between everyone's commands.
    Bytes reports;
    std::thread reader([&] {
        std::vector<unsigned char> buf(1000 + 64, 0xA5);
        while (!done) {
            int n = -1;
            const int rc = ReadActiveModeData(buf.data(), &n, kActiveCom);
            if (rc == 0 && n > 0 && n <= 1000) reports.insert(reports.end(), buf.begin(), buf.begin() + n);
            else if (rc != 0xEE) problems.add("active read " + std::to_string(rc) + " n " + std::to_string(n));
            if (buf[1000] != 0xA5) problems.add("active read past 1000 bytes");
            std::this_thread::sleep_for(30ms);
        }
    });

    for (auto& t : threads) t.join();
    done = true;
    reader.join();

    for (const auto& p : problems.list()) ADD_FAILURE() << p;
    EXPECT_GT(tcpOk.load(), 0);
    EXPECT_GT(churnOk.load(), 0);
    const Bytes epc = epcOf(kActiveAdr, 0);
    EXPECT_NE(std::search(reports.begin(), reports.end(), epc.begin(), epc.end()), reports.end())
        << "the active reader's reports came through";

    const Info last = info(kCom);
    EXPECT_EQ(last.rc, 0);
    CloseSpecComPort(kCom);
    CloseSpecComPort(kActiveCom);
    CloseNetPort(tcpPort);
    CloseNetPort(churnPort);
}

}  // namespace
