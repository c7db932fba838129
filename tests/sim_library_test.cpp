// The host library against the simulated reader, end to end: over the pty
// (COM 231 to 250, mapped by RQ71_C_COM<n>) and over loopback TCP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "RQ71_C.h"
#include "frame_assembler.h"
#include "sim_reader.h"

namespace {

using namespace rq71::sim;
using namespace std::chrono_literals;

// Runs the host library's API end to end against a simulated reader over a pseudo-terminal or
// loopback TCP, so library framing, reply gathering and error paths meet the same reader model the
// direct tests use. The fixture starts a simulator preloaded with 25 G2 tags and opens the library
// link to it. On teardown it closes the link before stopping the simulator. Tests call library
// functions, change tags through the simulator and compare what the library hands back. epcOf
// builds 12-byte EPCs that differ only in their last byte.
Bytes epcOf(std::uint8_t n) { return {0xE2, 0x00, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, n}; }

// Not const, because the library takes plain unsigned char pointers.
unsigned char kZero[4] = {0, 0, 0, 0};

class SimThroughLibrary : public ::testing::Test {
protected:
    // A reader on a pty, opened as COM com at 57600 bit/s.
    void openPty(int com, SimConfig cfg = {}) {
        cfg.pty = true;
        start(cfg);
        ::setenv(("RQ71_C_COM" + std::to_string(com)).c_str(), sim->ptyPath().c_str(), 1);
        ASSERT_EQ(OpenComPort(com, &adr, 5, &handle), 0);
        com_ = com;
    }
    void openTcp(SimConfig cfg = {}) {
        // Port 0 lets the simulator take a free port, which is read back below.
        cfg.tcpPorts = {0};
        start(cfg);
        char ip[] = "127.0.0.1";
        ASSERT_EQ(OpenNetPort(sim->tcpPorts().at(0), ip, &adr, &handle), 0);
        tcp_ = true;
    }
    void TearDown() override { closeLink(); }
    void closeLink() {
        // Closes the library side before stopping the simulator and clears the flags, so when a
        // test closed the link itself, the later TearDown call only resets.
        if (com_) CloseSpecComPort(com_);
        if (tcp_) CloseNetPort(handle);
        if (sim) sim->stop();
        com_ = 0;
        tcp_ = false;
        sim.reset();
    }

    // The EPCs the library lists, as the console walks them.
    std::vector<Bytes> inventory(int* result) {
        unsigned char list[RQ71_REPLY_CAPACITY];
        int total = 0, count = 0;
        *result = Inventory_G2(&adr, 0, 0, 0, list, &total, &count, handle);
        std::vector<Bytes> out;
        // Records are a length byte and then the EPC; the walk stops at the reported count or at
        // the total byte length, whichever comes first.
        for (int at = 0, i = 0; i < count && at < total; ++i) {
            out.emplace_back(list + at + 1, list + at + 1 + list[at]);
            at += 1 + list[at];
        }
        return out;
    }

    std::unique_ptr<SimReader> sim;
    unsigned char adr = 0xFF;
    int handle = 0;

private:
    void start(SimConfig cfg) {
        sim = std::make_unique<SimReader>(std::move(cfg));
        // 25 twelve-byte EPCs make 13-byte records, 325 bytes in all, more than one frame holds.
        for (std::uint8_t i = 0; i < 25; ++i) sim->addTag(G2Tag::make(epcOf(i)));
        sim->start();
    }
    int com_ = 0;
    bool tcp_ = false;
};

TEST_F(SimThroughLibrary, G2TagsOverThePty) {
    openPty(231);
    int rc = 0;
    std::vector<Bytes> want;
    for (std::uint8_t i = 0; i < 25; ++i) want.push_back(epcOf(i));
    EXPECT_EQ(inventory(&rc), want) << "two frames' records, in field order";
    EXPECT_EQ(rc, 0x01);

    Bytes epc = epcOf(4);
    unsigned char data[250] = {};
    unsigned char words[4] = {0xCA, 0xFE, 0xBE, 0xEF};
    int err = 0;
    EXPECT_EQ(WriteCard_G2(&adr, epc.data(), 3, 2, 4, words, kZero, 0, 0, 0, 0, 12, &err, handle), 0);
    // The library sets err to -1 when the tag reports no error.
    EXPECT_EQ(err, -1);
    EXPECT_EQ(ReadCard_G2(&adr, epc.data(), 3, 1, 3, kZero, 0, 0, 0, data, 12, &err, handle), 0);
    // User words 1 to 3: word 1 was never written, and words 2 and 3 hold the four bytes just
    // written.
    EXPECT_EQ(Bytes(data, data + 6), (Bytes{0, 0, 0xCA, 0xFE, 0xBE, 0xEF}));
    // Words 10 to 13 lie past the TID, which gives 0xFC with the tag's error byte in err.
    EXPECT_EQ(ReadCard_G2(&adr, epc.data(), 2, 10, 4, kZero, 0, 0, 0, data, 12, &err, handle), 0xFC);
    EXPECT_EQ(err, 0x03);

    unsigned char kill[4] = {0x01, 0x02, 0x03, 0x04};
    // The kill password is set straight in the model; index 4 is epcOf(4) in the order the tags
    // were added.
    sim->withModel([&](ReaderModel& m) { m.tags().g2Tags()[4].setKillPassword(Bytes(kill, kill + 4)); });
    // A zero kill password gets 0x0A; the right one kills the tag, and it drops from the list.
    EXPECT_EQ(DestroyCard_G2(&adr, epc.data(), kZero, 0, 0, 0, 12, &err, handle), 0x0A);
    EXPECT_EQ(DestroyCard_G2(&adr, epc.data(), kill, 0, 0, 0, 12, &err, handle), 0);
    want.erase(want.begin() + 4);
    EXPECT_EQ(inventory(&rc), want);
    EXPECT_TRUE(sim->tags().g2Tags()[4].killed);
}

TEST_F(SimThroughLibrary, BitRateChangeOverThePty) {
    openPty(232);
    unsigned char code = 6;
    // Code 6 switches the reader to 115200 bit/s, which the next call must already use.
    EXPECT_EQ(Writebaud(&adr, &code, handle), 0);
    unsigned char version[2], type, flags[2], mx, mn, power, scan;
    EXPECT_EQ(GetReaderInformation(&adr, version, &type, flags, &mx, &mn, &power, &scan, handle), 0)
        << "the library follows the reader to 115200 bit/s";
    EXPECT_EQ(sim->state().bitRate(), 115200);
}

TEST_F(SimThroughLibrary, FrequencyAnalysisOverThePty) {
    openPty(233);
    sim->clearTags();
    sim->addTag(G2Tag::make(epcOf(1)));
    RadioModel radio;
    // A copy of the radio model gives the expected success rate for each channel setting.
    sim->withModel([&](ReaderModel& m) { radio = m.radio(); });
    for (unsigned char c = 0; c < 15; ++c) {
        SCOPED_TRACE(static_cast<int>(c));
        unsigned char mx = static_cast<unsigned char>(0x40 | c), mn = c;
        ASSERT_EQ(Writedfre(&adr, &mx, &mn, handle), 0);
        int k = 0;
        for (int i = 0; i < 30; ++i) {
            int rc = 0;
            inventory(&rc);
            // A status from 1 to 4 counts as a successful inventory; over 30 tries the count must
            // be 30 * p / 100 rounded down or up, so p = 33 allows 9 or 10.
            k += rc >= 1 && rc <= 4;
        }
        const int p = radio.successPercent(4, c);
        EXPECT_GE(k, 30 * p / 100);
        EXPECT_LE(k, (30 * p + 99) / 100);
    }
}

TEST_F(SimThroughLibrary, Iso6bAndActiveModeOverTcp) {
    openTcp();
    Iso6bTag t = Iso6bTag::make({0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78});
    sim->addTag(t);
    unsigned char pattern[8] = {0xE0, 0x04};
    unsigned char ids[2040];
    int count = -1;
    // Condition 0 with mask 0xC0 compares the first two identifier bytes with E0 04.
    EXPECT_EQ(inventory2_6B(&adr, 0, 0, 0xC0, pattern, ids, &count, handle), 0x15);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(Bytes(ids, ids + 8), t.uid());

    unsigned char bytes[4] = {9, 8, 7, 6}, written = 0, data[32] = {};
    int err = 0;
    EXPECT_EQ(WriteCard_6B(&adr, ids, 30, bytes, 4, &written, &err, handle), 0);
    EXPECT_EQ(ReadCard_6B(&adr, ids, 29, 6, data, &err, handle), 0);
    // Byte 29 stays 0, and the four bytes land from byte 30 on.
    EXPECT_EQ(Bytes(data, data + 6), (Bytes{0, 9, 8, 7, 6, 0}));
    // Byte 0 lies in the factory-locked identifier.
    EXPECT_EQ(WriteCard_6B(&adr, ids, 0, bytes, 1, &written, &err, handle), 0x10);

    // Active mode: the reports the library collects raw are reply frames
    // (after the SetWorkMode reply, which the link still holds).
    sim->clearTags();
    sim->addTag(G2Tag::make(epcOf(7)));
    unsigned char block[6] = {0x01, 0x02, 0x04, 0x00, 0x01, 0x00};
    EXPECT_EQ(SetWorkMode(&adr, block, handle), 0);
    FrameAssembler frames;
    std::optional<Frame> first;
    // Polls up to 500 times, 20 ms apart. Raw bytes go into a frame assembler, and frames whose
    // command byte is not the active report, such as the SetWorkMode reply, are skipped.
    for (int i = 0; i < 500 && !first; ++i) {
        unsigned char raw[RQ71_REPLY_CAPACITY];
        int n = 0;
        if (ReadActiveModeData(raw, &n, handle) == 0) frames.feed({raw, static_cast<std::size_t>(n)});
        while ((first = frames.next()) && (*first)[2] != command::kActiveReport) {
        }
        if (!first) std::this_thread::sleep_for(20ms);  // as the console's timer polls
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, makeReply(0x00, command::kActiveReport, 0x00, epcOf(7)));
}

// About 360 tags with 12-byte EPCs fill the 5000-byte receive buffer; with
// more, the reply can never be gathered whole. The wait must give up the
// moment the buffer is full, not at the end of the scan time (10 s here),
// and leave the outputs alone.
TEST_F(SimThroughLibrary, InventoryLargerThanTheBufferFailsAtOnceOnBothLinks) {
    constexpr long long kScanMs = 10'000;
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pty");
        SimConfig cfg;
        // Scan time counts in 100 ms units, so 100 units make the 10 s scan.
        cfg.state.scanTime = kScanMs / 100;
        cfg.radio.tagReadMs = 0;  // every tag answers within the scan time
        tcp ? openTcp(cfg) : openPty(234, cfg);
        for (std::uint8_t i = 25; i < 200; ++i) sim->addTag(G2Tag::make(epcOf(i)));
        // With the 25 preloaded tags, 175 more plus 200 with byte 10 set to 0x77 make 400 distinct
        // tags: 400 * 13 = 5200 bytes of records.
        for (std::uint8_t i = 0; i < 200; ++i) {
            Bytes epc = epcOf(i);
            epc[10] = 0x77;
            sim->addTag(G2Tag::make(epc));
        }

        unsigned char list[RQ71_REPLY_CAPACITY];
        // The outputs start at -7, so any write to them would show.
        int total = -7, count = -7;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Inventory_G2(&adr, 0, 0, 0, list, &total, &count, handle), RQ71_COMMUNICATION_ERROR);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(kScanMs / 2)) << "waited for the scan time";
        EXPECT_EQ(total, -7);
        EXPECT_EQ(count, -7);

        // The link stays usable once the rest of the oversized reply is gone.
        sim->clearTags();
        sim->addTag(G2Tag::make(epcOf(1)));
        // Gives the simulator time to finish sending the oversized reply before the next command.
        std::this_thread::sleep_for(300ms);
        int rc = 0;
        EXPECT_EQ(inventory(&rc), std::vector<Bytes>{epcOf(1)});
        EXPECT_EQ(rc, 0x01);
        // Each pass closes its own link so that the next pass starts a fresh simulator; TearDown
        // then finds nothing open.
        closeLink();
    }
}

}  // namespace
