// TCP links over loopback: opening with the reader probe, the receive
// thread and the current link, stale bytes, closes from either side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "RQ71_C.h"
#include "support/link_helpers.h"
#include "support/scripted_peer.h"

namespace {

using namespace rq71link;
using rq71test::Reply;
using rq71test::ScriptedPeer;
using Kind = ScriptedPeer::Kind;

char kLoopback[] = "127.0.0.1";
// Upper bound on any open, so that a hang shows up as a failure.
constexpr long long kCeilingMs = 5000;

bool linkAnswers(int handle) {
    ReaderInfo o;
    return o.get(handle) == 0;
}

struct OpenResult {
    int rc = -1;
    unsigned char adr = 0x55;  // sentinels: untouched outputs stay so
    int handle = 1234;
};

// Defaults to the loopback address; the sentinels in OpenResult reveal outputs left unset.
OpenResult openNet(int port, char* address = kLoopback) {
    OpenResult r;
    r.rc = OpenNetPort(port, address, &r.adr, &r.handle);
    return r;
}

TEST(linkTcpOpen, ProbesAnyReaderAndHandsBackItsAddress) {
    ScriptedPeer peer(Kind::Tcp);
    peer.setScript(answeringReader(0x00));
    const OpenResult r = openNet(peer.tcpPort());
    ASSERT_EQ(r.rc, 0);
    // The handle of a TCP link is its port number.
    EXPECT_EQ(r.handle, peer.tcpPort());
    EXPECT_EQ(r.adr, 0x00);
    EXPECT_EQ(peer.requests(), std::vector<Bytes>{kInfoRequestAny});
    EXPECT_TRUE(linkAnswers(r.handle));
    EXPECT_EQ(CloseNetPort(r.handle), 0);
}

TEST(linkTcpOpen, PortOutsideTheRangeIsRefusedWithoutConnecting) {
    // Where a listener on port 80 can be had, it must see no connection.
    LoopbackListener http(80);
    // Ports below 1024 and above 65535 are refused with RQ71_INVALID_HANDLE by both OpenNetPort
    // and OpenNet, and no outputs are written.
    for (int port : {80, 0, 1023, 65536, -1}) {
        SCOPED_TRACE(port);
        const OpenResult r = openNet(port);
        EXPECT_EQ(r.rc, RQ71_INVALID_HANDLE);
        EXPECT_EQ(r.adr, 0x55);
        EXPECT_EQ(r.handle, 1234);
        EXPECT_EQ(OpenNet(port, kLoopback), RQ71_INVALID_HANDLE);
    }
    // The listener on 80 may not be obtainable; only when it is can the test check that no
    // connection was queued.
    if (http.ok()) {
        const int fd = http.accept(200);
        EXPECT_LT(fd, 0) << "a connection was made";
        if (fd >= 0) ::close(fd);
    }
}

TEST(linkTcpOpen, SecondOpenIsRefusedAndTheFirstLinkKeepsWorking) {
    ScriptedPeer peer(Kind::Tcp);
    peer.setScript(answeringReader(0x00));
    const OpenResult first = openNet(peer.tcpPort());
    ASSERT_EQ(first.rc, 0);
    const OpenResult second = openNet(peer.tcpPort());
    EXPECT_EQ(second.rc, RQ71_PORT_ALREADY_OPEN);
    EXPECT_EQ(second.adr, 0x55);
    EXPECT_EQ(second.handle, 1234);
    EXPECT_EQ(peer.requests().size(), 1u);
    EXPECT_TRUE(linkAnswers(first.handle));
    EXPECT_EQ(CloseNetPort(first.handle), 0);
}

TEST(linkTcpOpen, ModuleWithoutReaderIsProbedTwiceThenDisconnected) {
    // The listener never answers. The connection waits in its queue until accept is called after
    // the open has returned.
    LoopbackListener module;
    ASSERT_TRUE(module.ok());
    Stopwatch w;
    const OpenResult r = openNet(module.port());
    const long long ms = w.ms();
    EXPECT_EQ(r.rc, RQ71_COMMUNICATION_ERROR);
    EXPECT_EQ(r.handle, -1);
    EXPECT_EQ(r.adr, 0x55);
    EXPECT_GE(ms, 900) << "two probes of about 500 ms each";
    EXPECT_LT(ms, kCeilingMs);

    const int conn = module.accept(1000);
    ASSERT_GE(conn, 0);
    // Everything the link sent before it closed must be exactly two probes, and the close must be
    // seen.
    const Drained d = drainUntilClosed(conn, 3000);
    ::close(conn);
    EXPECT_EQ(d.bytes, concat({kInfoRequestAny, kInfoRequestAny}));
    EXPECT_TRUE(d.closed) << "the connection was left open";
    EXPECT_LT(module.accept(100), 0) << "more than one connection";
}

TEST(linkTcpOpen, FailedProbeLeavesThePortFreeForTheNextOpen) {
    Bytes badCrc = infoReply(0x00);
    badCrc.back() ^= 0x01;
    ScriptedPeer peer(Kind::Tcp);
    peer.setScript([badCrc](const Bytes&) { return Reply{{badCrc}, 0, 0}; });
    // Both probes get the corrupted reply, so the open fails after two requests.
    EXPECT_EQ(openNet(peer.tcpPort()).rc, RQ71_COMMUNICATION_ERROR);
    EXPECT_EQ(peer.requests().size(), 2u);

    // The same port then opens normally with a good reader, showing the failure freed it.
    peer.setScript(answeringReader(0x02));
    const OpenResult r = openNet(peer.tcpPort());
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.adr, 0x02);
    EXPECT_EQ(CloseNetPort(r.handle), 0);
}

TEST(linkTcpOpen, NothingToConnectToFailsQuickly) {
    int closedPort;
    {
        // Once the listener is destroyed, its port has nothing listening, so connections to it are
        // refused.
        LoopbackListener gone;
        ASSERT_TRUE(gone.ok());
        closedPort = gone.port();
    }
    char hostName[] = "localhost";  // names are not resolved
    char badAddress[] = "999.1.1.1";
    struct Case {
        const char* name;
        int port;
        char* address;
    };
    for (const Case& c : {Case{"refused", closedPort, kLoopback}, Case{"host name", closedPort, hostName},
                          Case{"bad address", closedPort, badAddress}}) {
        SCOPED_TRACE(c.name);
        Stopwatch w;
        const OpenResult r = openNet(c.port, c.address);
        EXPECT_EQ(r.rc, RQ71_COMMUNICATION_ERROR);
        EXPECT_EQ(r.handle, -1);
        EXPECT_LT(w.ms(), kCeilingMs);
        // The bare OpenNet fails the same way for each case.
        EXPECT_EQ(OpenNet(c.port, c.address), RQ71_COMMUNICATION_ERROR);
    }
}

TEST(linkTcpClose, PortsNeverOpenedCloseWithZero) {
    LoopbackListener unused;
    // CloseNetPort returns 0 for ports never opened, including numbers outside the range
    // OpenNetPort accepts.
    for (int port : {unused.port(), 80, 0, 70000}) EXPECT_EQ(CloseNetPort(port), 0) << port;
}

TEST(linkTcpClose, BareConnectionIsNotClosedByCloseNetPort) {
    ScriptedPeer peer(Kind::Tcp);
    peer.setScript(answeringReader(0x00));
    ASSERT_EQ(OpenNet(peer.tcpPort(), kLoopback), 0);
    // OpenNet connects without sending a probe; exchanges on its link still work.
    EXPECT_TRUE(peer.requests().empty()) << "a bare connection probes nothing";
    EXPECT_TRUE(linkAnswers(peer.tcpPort()));
    EXPECT_EQ(CloseNetPort(peer.tcpPort()), 0);
    // CloseNetPort leaves a link alone unless an OpenNetPort marked it open.
    EXPECT_TRUE(linkAnswers(peer.tcpPort())) << "closed a link that was never marked open";

    const OpenResult r = openNet(peer.tcpPort());
    ASSERT_EQ(r.rc, 0) << "a bare connection does not mark the port open";
    EXPECT_TRUE(linkAnswers(r.handle));
    EXPECT_EQ(CloseNetPort(r.handle), 0);
}

TEST(linkTcp, OnlyTheNewestLinkReceives) {
    ScriptedPeer older(Kind::Tcp), newer(Kind::Tcp);
    older.setScript(answeringReader(0x01));
    newer.setScript(answeringReader(0x02));
    const OpenResult a = openNet(older.tcpPort());
    const OpenResult b = openNet(newer.tcpPort());
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(b.rc, 0);

    // The newest link receives replies, so ReaderInfo gets address 0x02.
    ReaderInfo viaNewer;
    EXPECT_EQ(viaNewer.get(b.handle), 0);
    EXPECT_EQ(viaNewer.adr, 0x02);

    ReaderInfo viaOlder;
    const ReaderInfo before = viaOlder;
    // The older link's command times out with a communication error and leaves its ReaderInfo
    // unchanged.
    EXPECT_EQ(viaOlder.get(a.handle), RQ71_COMMUNICATION_ERROR);
    EXPECT_TRUE(viaOlder == before);
    // The two requests are the older link's open probe and this command's request.
    EXPECT_TRUE(older.waitRequests(2)) << "the older link still sends";

    EXPECT_TRUE(linkAnswers(b.handle));
    EXPECT_EQ(CloseNetPort(a.handle), 0);
    EXPECT_EQ(CloseNetPort(b.handle), 0);
}

TEST(linkTcp, UnsolicitedBytesStayUntilTheNextSend) {
    ScriptedPeer peer(Kind::Tcp);
    peer.setScript(answeringReader(0x00));
    const OpenResult r = openNet(peer.tcpPort());
    ASSERT_EQ(r.rc, 0);
    unsigned char buf[RQ71_REPLY_CAPACITY];
    int count = 0;

    // A whole frame sent on its own is there for a wait without a send.
    Bytes req = kInfoRequestAny;
    // Length 0 sends no bytes, but it clears the receive buffer before the unsolicited frame
    // arrives.
    ASSERT_EQ(SendDataToPort(req.data(), 0, r.handle), 0) << "a send of nothing drops what came before";
    const Bytes own = rq71test::replyFrame(0x00, 0x01, 0xFB, {});
    peer.sendRaw(own);
    EXPECT_EQ(GetDataFromPort(buf, &count, r.handle), 0);
    EXPECT_EQ(Bytes(buf, buf + count), own);
    // After 300 ms without a send, a query read must still return the same frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(GetQueryDataFromPort(buf, &count, r.handle), 0) << "the frame did not stay";
    EXPECT_EQ(Bytes(buf, buf + count), own);

    // The next command's send drops them, and its reply completes alone.
    ReaderInfo o;
    EXPECT_EQ(o.get(r.handle), 0);
    // The scan field comes from this reply's data, not from the leftover frame.
    EXPECT_EQ(o.scan, kInfoData[7]);
    EXPECT_EQ(CloseNetPort(r.handle), 0);
}

TEST(linkTcp, ModuleClosingTheConnectionEndsTheLink) {
    ScriptedPeer peer(Kind::Tcp);
    peer.setScript(answeringReader(0x00));
    const OpenResult r = openNet(peer.tcpPort());
    ASSERT_EQ(r.rc, 0);
    // The module closes its side while the link stays marked open.
    peer.dropConnection();
    // Both commands fail with a communication error and leave the ReaderInfo unchanged; a second
    // attempt after the close does not recover.
    for (int i = 0; i < 2; ++i) {
        ReaderInfo o;
        const ReaderInfo before = o;
        EXPECT_EQ(o.get(r.handle), RQ71_COMMUNICATION_ERROR) << "command " << i;
        EXPECT_TRUE(o == before);
    }
    EXPECT_EQ(openNet(peer.tcpPort()).rc, RQ71_PORT_ALREADY_OPEN) << "the link stays marked open";
    // Only CloseNetPort clears the mark, after which the port opens afresh.
    EXPECT_EQ(CloseNetPort(r.handle), 0);
    const OpenResult again = openNet(peer.tcpPort());
    ASSERT_EQ(again.rc, 0);
    EXPECT_TRUE(linkAnswers(again.handle));
    EXPECT_EQ(CloseNetPort(again.handle), 0);
}

TEST(linkTcp, CloseAndOpenOnAnotherPortManyTimes) {
    // The module of the closed link stays connected and sends once the next
    // link is open: a receive thread that outlived its close would wake and
    // then read the descriptor number the new connection reuses, taking
    // that link's replies. The modules are made first, so that nothing but
    // the next link takes the freed number.
    constexpr int kCycles = 50;
    std::vector<std::unique_ptr<ScriptedPeer>> modules;
    for (int i = 0; i < kCycles; ++i) {
        auto& peer = modules.emplace_back(std::make_unique<ScriptedPeer>(Kind::Tcp));
        Bytes data = kInfoData;
        // Data byte 0 is set to the cycle number. The test expects it in version[0], so every
        // reply shows which module sent it.
        data[0] = static_cast<std::uint8_t>(i);
        peer->setScript(answeringReader(0x00, data));
    }
    for (int i = 0; i < kCycles; ++i) {
        SCOPED_TRACE(i);
        const OpenResult r = openNet(modules[i]->tcpPort());
        ASSERT_EQ(r.rc, 0);
        if (i > 0) {
            // The closed link's module sends an unsolicited reply now that the next link is open.
            // The short sleep lets it arrive before the commands.
            modules[i - 1]->sendRaw(infoReply(0x00));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Each of the three commands must get its answer from the current cycle's module.
        for (int k = 0; k < 3; ++k) {
            ReaderInfo o;
            ASSERT_EQ(o.get(r.handle), 0);
            EXPECT_EQ(o.version[0], i);
        }
        ASSERT_EQ(CloseNetPort(r.handle), 0);
    }
}

}  // namespace
