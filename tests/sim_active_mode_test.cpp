// Active and trigger mode: the reports the reader sends on its own. The
// model runs on the times it is given, so most tests step time themselves.
#include <gtest/gtest.h>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "frame_assembler.h"
#include "model_client.h"
#include "reader_model.h"
#include "sim_reader.h"

namespace {

using namespace rq71::sim;
using namespace std::chrono_literals;

// kEpcA starts 12 34 56 78; the memory-area and Wiegand cases read these bytes from word 2 of the
// EPC bank.
const Bytes kEpcA{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A};
const Bytes kEpcB{0xE2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B};

// The frame an active report must equal: address 0x00, kActiveReport, status 0x00, and the area's
// data.
Frame report(const Bytes& data) { return makeReply(0x00, command::kActiveReport, 0x00, data); }

// The model is driven directly at chosen times; every frame it sends on its own lands in sent
// through the sink.
class SimActive : public ::testing::Test {
protected:
    void SetUp() override {
        model.setUnsolicitedSink([this](std::span<const std::uint8_t> b) { sent.emplace_back(b.begin(), b.end()); });
        G2Tag a = G2Tag::make(kEpcA);
        a.user = {0x11, 0x22, 0x33, 0x44, 0, 0};
        G2Tag b = G2Tag::make(kEpcB);
        b.user = {0x55, 0x66, 0x77, 0x88, 0, 0};
        // With tag b's kill password permanently locked, a reserved-bank round reports only tag a.
        b.locks[g2::kKillPassword] = g2::kPermanentlyLocked;
        model.tags().add(a);
        model.tags().add(b);
    }

    // Sets the block as SetWorkMode would at t0, and runs the first round.
    std::vector<Frame> firstRound(const std::array<std::uint8_t, 6>& block) {
        // The first round is due one period after the restart, so it runs at t0 + 200 ms.
        model.state().workMode = block;
        model.restartActive(t0);
        return roundAt(t0 + period);
    }
    std::vector<Frame> roundAt(Clock::time_point t) {
        // Cleared first, so the result holds only the frames of this tick.
        sent.clear();
        model.tick(t);
        return sent;
    }

    ReaderModel model;
    ModelClient host{model};
    std::vector<Frame> sent;
    const Clock::time_point t0 = Clock::now();
    const std::chrono::milliseconds period{200};
};

TEST_F(SimActive, ReportsEveryPeriodUntilAnswerMode) {
    // There is no tick before active mode is set.
    EXPECT_FALSE(model.nextTick());
    const auto before = Clock::now();
    EXPECT_EQ(host.ask(command::kSetWorkMode, Bytes{0x01, 0x02, 0x04, 0x00, 0x01, 0x00}).status, 0x00);
    const auto after = Clock::now();
    const auto first = model.nextTick();
    ASSERT_TRUE(first);
    // The first tick is one period after the moment SetWorkMode ran, which lies between before and
    // after.
    EXPECT_GE(*first, before + period);
    EXPECT_LE(*first, after + period);

    // One millisecond early, the round does not run.
    EXPECT_TRUE(roundAt(*first - 1ms).empty());
    EXPECT_EQ(roundAt(*first), (std::vector<Frame>{report(kEpcA), report(kEpcB)}));
    EXPECT_EQ(model.nextTick(), *first + period);
    EXPECT_EQ(roundAt(*first + period).size(), 2u);
    // A late tick gives one round, not the ones missed.
    const auto late = *first + 10s;
    EXPECT_EQ(roundAt(late).size(), 2u);
    EXPECT_EQ(model.nextTick(), late + period);

    // A first byte of 0 returns to answer mode: no next tick, and nothing even an hour later.
    EXPECT_EQ(host.ask(command::kSetWorkMode, Bytes{0x00, 0x02, 0x04, 0x00, 0x01, 0x00}).status, 0x00);
    EXPECT_FALSE(model.nextTick());
    EXPECT_TRUE(roundAt(late + 1h).empty());
}

TEST_F(SimActive, ReportDataFollowTheMemoryArea) {
    using namespace work_mode;
    const Bytes tidA = model.tags().g2Tags()[0].tid;
    const Bytes tidB = model.tags().g2Tags()[1].tid;
    struct Case {
        const char* name;
        std::array<std::uint8_t, 6> block;
        std::vector<Bytes> data;
    };
    const Case cases[] = {
        {"EPC bank from word 2", {1, kSerialOutput, 1, 2, 2, 0}, {{0x12, 0x34, 0x56, 0x78}, {0xE2, 0, 0, 0}}},
        {"EPC bank from byte 5", {1, kSerialOutput | kByteAddress, 1, 5, 1, 0}, {{0x34, 0x56}, {0x00, 0x00}}},
        {"user bank", {1, kSerialOutput, 3, 0, 2, 0}, {{0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x88}}},
        {"past the user bank", {1, kSerialOutput, 3, 2, 2, 0}, {}},
        {"TID", {1, kSerialOutput, 2, 0, 6, 0}, {tidA, tidB}},
        {"reserved bank, one kill password locked", {1, kSerialOutput, 0, 0, 2, 0}, {{0, 0, 0, 0}}},
        {"multi-tag inventory", {1, kSerialOutput, 4, 0, 1, 0}, {kEpcA, kEpcB}},
        {"XYLOR output is serial too", {1, kSerialOutput | kXylor, 4, 0, 1, 0}, {kEpcA, kEpcB}},
        {"single-tag inventory", {1, kSerialOutput, 5, 0, 1, 0}, {kEpcA}},
        {"EAS without alarm", {1, kSerialOutput, 6, 0, 1, 0}, {}},
        {"6B tags: there are none", {1, kSerialOutput | kIso6b, 4, 0, 1, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> want;
        for (const Bytes& d : c.data) want.push_back(report(d));
        EXPECT_EQ(firstRound(c.block), want);
    }

    // With tag b raising EAS, the EAS round sends one report with no data; read protection also
    // hides b from the multi-tag round below.
    model.tags().g2Tags()[1].eas = true;
    model.tags().g2Tags()[1].readProtected = true;
    EXPECT_EQ(firstRound({1, kSerialOutput, 6, 0, 1, 0}), std::vector<Frame>{report({})});
    EXPECT_EQ(firstRound({1, kSerialOutput, 4, 0, 1, 0}), std::vector<Frame>{report(kEpcA)})
        << "read protection hides the tag";

    // In byte addressing, start 7 with length 1 gives the last UID byte 0x09 and then memory[8],
    // 0xAB.
    Iso6bTag t = Iso6bTag::make({0xE0, 4, 0, 0, 0, 0, 0, 9});
    t.memory[8] = 0xAB;
    model.tags().add(t);
    EXPECT_EQ(firstRound({1, kSerialOutput | kIso6b, 5, 0, 1, 0}), std::vector<Frame>{report(t.uid())});
    EXPECT_EQ(firstRound({1, kSerialOutput | kIso6b | kByteAddress, 1, 7, 1, 0}),
              std::vector<Frame>{report({0x09, 0xAB})});
}

TEST_F(SimActive, FilterTimeHoldsBackRepeats) {
    using namespace work_mode;
    // Block byte 5 of 2 sets the filter time: after the first round at t0 + 1 period, a tag
    // repeats only at k = 11, 2 s later at 200 ms per period.
    EXPECT_EQ(firstRound({1, kSerialOutput, 1, 2, 1, 2}).size(), 2u);
    // Two seconds after the first round, the tags come again.
    for (int k = 2; k <= 12; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(roundAt(t0 + k * period).size(), k == 11 ? 2u : 0u);
    }
    // Multi-tag inventory ignores the filter time.
    EXPECT_EQ(firstRound({1, kSerialOutput, 4, 0, 1, 2}).size(), 2u);
    EXPECT_EQ(roundAt(t0 + 2 * period).size(), 2u);
}

TEST_F(SimActive, WiegandOutputCarriesParity) {
    struct Case {
        std::uint8_t format;
        WiegandWord word;
    };
    // EPC bank from word 2: 12 34 56 78 ...
    for (const Case& c : {Case{0, {26, 0x2468AC}}, Case{1, {34, 0x22468ACF1}}, Case{3, {34, 0xF0AC6824}},
                          Case{2, {26, 0xAC6824}}}) {
        SCOPED_TRACE(static_cast<int>(c.format));
        model.state().wiegand[0] = c.format;
        model.wiegandOutput().clear();
        // Output byte 0x00 sends no report to the port; each of the two tags gives one Wiegand
        // word instead, of the width and value the case lists.
        EXPECT_TRUE(firstRound({1, 0x00, 1, 2, 2, 0}).empty()) << "nothing goes to the port";
        ASSERT_EQ(model.wiegandOutput().size(), 2u);
        EXPECT_EQ(model.wiegandOutput()[0], c.word);
    }
}

TEST_F(SimActive, TriggerModeReportsWhileTriggeredAndAfter) {
    model.state().triggerTime = 1;
    // Mode 3 sends nothing until triggered, and no tick is scheduled.
    model.state().workMode = {3, work_mode::kSerialOutput, 5, 0, 1, 0};
    model.restartActive(t0);
    EXPECT_TRUE(roundAt(t0 + 10 * period).empty());
    EXPECT_FALSE(model.nextTick());

    model.setTrigger(true, t0);
    // Triggering schedules a round at once.
    EXPECT_EQ(model.nextTick(), t0);
    EXPECT_EQ(roundAt(t0).size(), 1u);
    EXPECT_EQ(roundAt(t0 + period).size(), 1u);
    // The release comes at t0 + 250 ms; with triggerTime 1, rounds run through t0 + 1.25 s, that
    // is k up to 6 (1.2 s), and none at 1.4 s.
    model.setTrigger(false, t0 + period + 50ms);
    // One second of trigger time after the release: rounds up to t0 + 1.25 s.
    for (int k = 2; k <= 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(roundAt(t0 + k * period).size(), k <= 6 ? 1u : 0u);
    }
    EXPECT_FALSE(model.nextTick());

    // With triggerTime 0, releasing the trigger ends the rounds at once.
    model.state().triggerTime = 0;
    model.setTrigger(true, t0 + 10s);
    EXPECT_EQ(roundAt(t0 + 10s).size(), 1u);
    model.setTrigger(false, t0 + 10s + 1ms);
    EXPECT_TRUE(roundAt(t0 + 10s + period).empty());
    EXPECT_FALSE(model.nextTick());
}

// ---- In real time, through the service thread -----------------------------------

int openTcp(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        // -1 when nothing accepts the connection; the tests check for it.
        return -1;
    }
    return fd;
}

// The next frame on the connection; empty if none comes in good time.
Bytes nextFrame(int fd, Bytes& pending) {
    const auto end = Clock::now() + 10s;
    for (;;) {
        // The first byte counts the bytes after it, so 0x05 at the front makes a frame of 6; bytes
        // past that frame stay in pending for the next call.
        if (!pending.empty() && pending.size() >= pending[0] + 1u) {
            Bytes f(pending.begin(), pending.begin() + pending[0] + 1);
            pending.erase(pending.begin(), pending.begin() + pending[0] + 1);
            return f;
        }
        if (Clock::now() >= end) return {};
        pollfd p{fd, POLLIN, 0};
        // The 100 ms poll lets the 10 s deadline be checked even when nothing arrives.
        if (::poll(&p, 1, 100) <= 0) continue;
        std::uint8_t buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // End of stream or a read error ends the wait with an empty frame.
        if (n <= 0) return {};
        pending.insert(pending.end(), buf, buf + n);
    }
}

TEST(SimActiveLive, ReportsReachTheHostUntilAnswerMode) {
    SimConfig cfg;
    cfg.tcpPorts = {0};
    // Reports every 50 ms, so the rounds below come quickly in real time.
    cfg.radio.reportPeriodMs = 50;
    SimReader sim(cfg);
    sim.addTag(G2Tag::make(kEpcA));
    sim.start();
    const int fd = openTcp(sim.tcpPorts().at(0));
    ASSERT_GE(fd, 0);
    Bytes pending;
    const Frame on = makeCommand(0xFF, command::kSetWorkMode, Bytes{0x01, 0x02, 0x04, 0x00, 0x01, 0x00});
    ASSERT_EQ(::write(fd, on.data(), on.size()), static_cast<ssize_t>(on.size()));
    // The reply to SetWorkMode comes before the first report.
    EXPECT_EQ(nextFrame(fd, pending), makeReply(0x00, command::kSetWorkMode, 0x00));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(nextFrame(fd, pending), report(kEpcA)) << i;

    // A tag added while running shows up in later rounds.
    const TagId b = sim.addTag(G2Tag::make(kEpcB));
    Bytes f;
    // Reports of tag a may come first; frames are skipped until b's report, or until none comes
    // within 10 s.
    do f = nextFrame(fd, pending);
    while (!f.empty() && f != report(kEpcB));
    EXPECT_EQ(f, report(kEpcB));
    EXPECT_TRUE(sim.removeTag(b));

    const Frame off = makeCommand(0xFF, command::kSetWorkMode, Bytes{0x00, 0x02, 0x04, 0x00, 0x01, 0x00});
    ASSERT_EQ(::write(fd, off.data(), off.size()), static_cast<ssize_t>(off.size()));
    const Frame offReply = makeReply(0x00, command::kSetWorkMode, 0x00);
    // Reports sent before the switch may still be queued ahead of the reply, so frames are skipped
    // until it arrives.
    do f = nextFrame(fd, pending);
    while (!f.empty() && f != offReply);
    EXPECT_EQ(f, offReply);
    bool idle = false;
    // The model is checked through withModel: after answer mode it must have no next tick.
    sim.withModel([&](ReaderModel& m) { idle = !m.nextTick(); });
    EXPECT_TRUE(idle);
    ::close(fd);
}

}  // namespace
