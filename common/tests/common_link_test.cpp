// Opening and closing links through the library against the simulated
// reader, over a pseudo-terminal and loopback TCP, with and without a trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "RQ71_C.h"
#include "rq71_common/link.h"
#include "rq71_common/reader_ops.h"
#include "sim_reader.h"

namespace {

using namespace rq71::common;

// The one tag given to the simulator; the inventory checks expect exactly these bytes back as its
// EPC.
const Bytes kEpc{0xE2, 0x00, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0x01};

struct Traced {
    // Both the sink and take lock mu, and take returns a copy, so a test reads a snapshot while
    // the sink may still be called.
    std::mutex mu;
    std::vector<TraceFrame> frames;
    TraceSink sink() {
        return [this](const TraceFrame& f) {
            std::lock_guard lk(mu);
            frames.push_back(f);
        };
    }
    std::vector<TraceFrame> take() {
        std::lock_guard lk(mu);
        return frames;
    }
};

class LinkOpen : public ::testing::Test {
protected:
    void SetUp() override {
        rq71::sim::SimConfig cfg;
        cfg.pty = true;
        // Port 0 is asked for; tcp() reads back the port the simulator reports at index 0.
        cfg.tcpPorts = {0};
        // Replies should carry 0x05, while commands keep going to the target's address 0xFF.
        cfg.state.address = 0x05;
        cfg.tags.add(rq71::sim::G2Tag::make(kEpc));
        sim = std::make_unique<rq71::sim::SimReader>(cfg);
        sim->start();
    }
    void TearDown() override { sim->stop(); }

    LinkTarget tcp() { return *parseTcpTarget("127.0.0.1:" + std::to_string(sim->tcpPorts().at(0))); }

    // A command that proves the link carries frames.
    static int information(ReaderLink& link) {
        ReaderInfo info;
        return readReaderInfo(link, info);
    }

    std::unique_ptr<rq71::sim::SimReader> sim;
};

TEST_F(LinkOpen, EveryFormReachesTheReader) {
    ::setenv("RQ71_C_COM7", sim->ptyPath().c_str(), 1);
    LinkTarget com;
    com.kind = LinkKind::Com;
    com.com = 7;
    LinkTarget device = *parseLinkUrl("device:" + sim->ptyPath());
    // All three forms run the same checks, and each closes its link before the next one opens.
    for (const LinkTarget& target : {com, device, tcp()}) {
        SCOPED_TRACE(linkUrl(target));
        ReaderLink link;
        ASSERT_EQ(link.open(target), 0) << link.detail();
        EXPECT_EQ(link.answeredAddress(), 0x05);
        EXPECT_EQ(*link.address(), 0xFF) << "commands go to the target's address";
        // Serial forms report code 5, which rateForBaudCode maps to 57600; TCP has no rate and
        // reports -1.
        EXPECT_EQ(link.baudCode(), target.kind == LinkKind::Tcp ? -1 : 5);
        ReaderInfo info;
        ASSERT_EQ(readReaderInfo(link, info), 0);
        EXPECT_EQ(info.address, 0x05);
        EXPECT_EQ(info.modelName(), "RQ71-C");
        EXPECT_EQ(readerInfoJson(info, link).at("baud"),
                  target.kind == LinkKind::Tcp ? nlohmann::ordered_json() : nlohmann::ordered_json(57600));

        const InventoryRound epcs = inventoryRound(link);
        EXPECT_TRUE(epcs.answered());
        EXPECT_EQ(epcs.ids, std::vector<Bytes>{kEpc});
        // A window of two words from word 0 comes back as four bytes per tag.
        const InventoryRound tids = inventoryRound(link, TidWindow{0, 2});
        ASSERT_EQ(tids.ids.size(), 1u);
        EXPECT_EQ(tids.ids[0].size(), 4u) << "two TID words";
        link.close();
        EXPECT_FALSE(link.isOpen());
    }
    // Closed means closed: the pty opens again at once.
    ReaderLink again;
    EXPECT_EQ(again.open(device), 0) << again.detail();
}

TEST_F(LinkOpen, ReaderInfoIsWhatTheReaderReports) {
    auto st = sim->state();
    st.powerDbm = 17;
    st.scanTime = 7;
    sim->setState(st);
    ReaderLink link;
    ASSERT_EQ(link.open(tcp()), 0) << link.detail();
    ReaderInfo info;
    ASSERT_EQ(readReaderInfo(link, info), 0);
    EXPECT_EQ(info.address, 0x05) << "the answering reader's address";
    EXPECT_EQ(info.powerDbm, 17);
    EXPECT_EQ(info.scanTime, 7);
    EXPECT_EQ(info.modelName(), "RQ71-C");
    EXPECT_EQ(info.version(), "03.01");
    EXPECT_EQ(info.frequency.max, st.dmaxfre);
    link.close();
    EXPECT_EQ(readReaderInfo(link, info), RQ71_INVALID_HANDLE) << "a closed link answers nothing";
}

TEST_F(LinkOpen, TraceSeesEveryFrameBothWays) {
    for (const LinkTarget& target : {*parseLinkUrl("device:" + sim->ptyPath()), tcp()}) {
        SCOPED_TRACE(linkUrl(target));
        Traced traced;
        ReaderLink link;
        // Opening with a sink routes the link through a relay that reports each frame to it.
        ASSERT_EQ(link.open(target, {traced.sink()}), 0) << link.detail();
        EXPECT_EQ(information(link), 0);
        link.close();  // the relay reports what it has before it ends
        const auto frames = traced.take();
        // The first frame is the probe that open sends and the second is its reply; only these two
        // are checked byte by byte.
        ASSERT_GE(frames.size(), 4u) << "probe and command, each sent and answered";
        const Bytes probe{0x04, 0xFF, 0x21, 0x19, 0x95};
        EXPECT_TRUE(frames[0].sent);
        EXPECT_EQ(frames[0].bytes, probe);
        EXPECT_FALSE(frames[1].sent);
        EXPECT_EQ(frames[1].bytes.size(), 14u) << "the whole information reply as one frame";
        // Byte 1 of the reply is compared with the simulator's address 0x05.
        EXPECT_EQ(frames[1].bytes[1], 0x05);
        for (const auto& f : frames) EXPECT_TRUE(f.complete);
    }
}

TEST_F(LinkOpen, FailuresSayWhatWentWrong) {
    ReaderLink link;
    EXPECT_EQ(link.open(*parseLinkUrl("device:/dev/rq71-no-such-device")), RQ71_COMMUNICATION_ERROR);
    EXPECT_NE(link.detail().find("no device /dev/rq71-no-such-device"), std::string::npos) << link.detail();

    // A silent reader on the pty at one rate: the probe fails.
    rq71::sim::Faults silent;
    silent.silent = true;
    sim->setFaults(silent, 0);
    LinkTarget slow = *parseLinkUrl("device:" + sim->ptyPath());
    // Code 5 is set on the target so the failure text names 57600.
    slow.baudCode = 5;
    EXPECT_EQ(link.open(slow), RQ71_COMMUNICATION_ERROR);
    EXPECT_NE(link.detail().find("no reader answered on " + sim->ptyPath() + " at 57600"), std::string::npos)
        << link.detail();
    EXPECT_FALSE(link.isOpen());
    sim->clearFaults();

    // The port the simulator listened on, now closed: nothing listens there.
    const LinkTarget gone = tcp();
    sim->stop();
    EXPECT_EQ(link.open(gone), RQ71_COMMUNICATION_ERROR);
    EXPECT_NE(link.detail().find("no reader answered at 127.0.0.1:"), std::string::npos) << link.detail();

    // Names under .invalid never resolve, so this fails at name lookup rather than at connect.
    EXPECT_EQ(link.open(*parseLinkUrl("tcp://rq71-no-such-host.invalid:6000")), RQ71_COMMUNICATION_ERROR);
    EXPECT_NE(link.detail().find("cannot resolve"), std::string::npos) << link.detail();
}

}  // namespace
