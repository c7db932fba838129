// The exchange engine and the information command, over a pty and over
// loopback TCP: request bytes, reply decoding, completion and time rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RQ71_C.h"
#include "support/link_helpers.h"
#include "support/scripted_peer.h"

namespace {

using namespace rq71link;
using rq71test::frameWithCrc;
using rq71test::replyFrame;
using rq71test::Reply;
using rq71test::ScriptedPeer;
using Kind = ScriptedPeer::Kind;

// ~Link compares the handle with kCom, so a serial open is expected to return the COM number
// itself as its handle.
constexpr int kCom = 150;
// No case in this file binds or opens this COM number. It reaches the exchange calls as a handle
// with nothing open behind it.
constexpr int kNeverOpenedCom = 159;
// Kept as a mutable array because OpenNetPort takes a non-const char pointer.
char kLoopback[] = "127.0.0.1";

// A reply wait that completes must end well before the 1000 ms time-out.
constexpr long long kPromptMs = 900;
// Loose ceiling for waits that must end at all.
constexpr long long kCeilingMs = 3000;

// rc is the expected return. minMs is checked only for failing waits, and count is compared with
// what the call stores in its count output.
struct Expect {
    int rc;
    long long minMs;  // a wait that must run out takes at least this
    int count = -1;   // bytes gathered; -1: every byte the peer sent
};

// One link to a fresh peer: COM kCom on a pty, or a loopback TCP link.
class Link {
public:
    // The peer's script is set before the open. The link counts as opened only once the peer has
    // seen a request, which waitRequests(1) waits for. Every early return leaves opened false, so
    // SetUp fails.
    explicit Link(Kind kind) : peer(kind) {
        peer.setScript(answeringReader(0x00));
        unsigned char adr = 0xFF;
        if (kind == Kind::Pty) {
            peer.bindCom(kCom);
            view = std::make_unique<TtyView>(peer.devicePath());
            // Returning here leaves handle at -1, so the destructor closes nothing.
            if (!view->ok()) return;
            if (OpenComPort(kCom, &adr, 5, &handle) != 0) return;
        } else if (OpenNetPort(peer.tcpPort(), kLoopback, &adr, &handle) != 0) {
            return;
        }
        opened = peer.waitRequests(1);
    }
    // A handle equal to kCom is the serial link, and any other positive handle is a TCP link. The
    // initial -1 means no open succeeded.
    ~Link() {
        if (handle == kCom) CloseSpecComPort(kCom);
        else if (handle > 0) CloseNetPort(handle);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    ScriptedPeer peer;
    std::unique_ptr<TtyView> view;  // serial only
    int handle = -1;
    bool opened = false;
};

// Each TEST_P below runs twice, once over the pty and once over loopback TCP.
class linkExchange : public ::testing::TestWithParam<Kind> {
protected:
    // A case whose link did not open stops here instead of failing in confusing ways later.
    void SetUp() override { ASSERT_TRUE(fresh()); }

    // Replaces the link, so that late pieces of an earlier reply cannot
    // reach the next case.
    bool fresh() {
        // Resetting first runs the old Link's destructor before the new Link is built. The old
        // port is therefore closed before kCom is opened again.
        link_.reset();
        link_ = std::make_unique<Link>(GetParam());
        handle_ = link_->handle;
        return link_->opened;
    }

    bool serial() const { return GetParam() == Kind::Pty; }
    // Returns the serial expectation on the pty run and the TCP one otherwise.
    const Expect& pick(const Expect& s, const Expect& t) const { return serial() ? s : t; }

    void replyWith(std::vector<Bytes> pieces, int pauseMs = 0) {
        // The lambda copies the pieces and pause, so the script outlives this call. Every later
        // request gets this same reply, whatever its bytes.
        link_->peer.setScript([pieces, pauseMs](const Bytes&) { return Reply{pieces, pauseMs, 0}; });
    }

    // The most recent request the peer recorded, or an empty Bytes if it has seen none.
    Bytes lastRequest() {
        const auto r = link_->peer.requests();
        return r.empty() ? Bytes{} : r.back();
    }

    // The frame size is passed as unsigned, matching the length parameter of SendDataToPort.
    int send(Bytes frame) { return SendDataToPort(frame.data(), static_cast<unsigned>(frame.size()), handle_); }

    std::unique_ptr<Link> link_;
    int handle_ = -1;
};

// Both the 0xFF address and address 0x00 are asked. The reply comes from 0x07, and o.adr must
// change to that answering address.
TEST_P(linkExchange, InformationRequestBytesAndEveryOutputDecoded) {
    const Bytes data{0x05, 0x11, 0x0C, 0x02, 0x8F, 0x41, 0x1A, 0x1E};
    replyWith({infoReply(0x07, data)});
    struct Case {
        unsigned char ask;
        Bytes request;
    };
    // The 0x00 request must carry the CRC bytes D9 6A, the same ones GetCRC produces for this head
    // in the codec test.
    for (const Case& c : {Case{0xFF, kInfoRequestAny}, Case{0x00, {0x04, 0x00, 0x21, 0xD9, 0x6A}}}) {
        SCOPED_TRACE(int(c.ask));
        ReaderInfo o;
        o.adr = c.ask;
        ASSERT_EQ(o.get(handle_), 0);
        EXPECT_EQ(lastRequest(), c.request);
        EXPECT_EQ(o.adr, 0x07) << "the answering address";
        EXPECT_EQ(o.version[0], 0x05);
        EXPECT_EQ(o.version[1], 0x11);
        EXPECT_EQ(o.type, 0x0C);
        EXPECT_EQ(o.flags[0], 0x02);
        // Data byte 4 (0x8F) shows up in both flags[1] and dmax.
        EXPECT_EQ(o.flags[1], 0x8F) << "second flag byte is a copy of dmaxfre";
        EXPECT_EQ(o.dmax, 0x8F);
        EXPECT_EQ(o.dmin, 0x41);
        EXPECT_EQ(o.power, 0x1A);
        EXPECT_EQ(o.scan, 0x1E);
    }
}

// The first call fills the buffers with nonzero data. If the second call leaked any of it, the
// zero checks below would catch it.
TEST_P(linkExchange, ShortSuccessReplyYieldsZerosNotStaleData) {
    replyWith({infoReply(0x00, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88})});
    ReaderInfo first;
    ASSERT_EQ(first.get(handle_), 0);

    // Len 5: no data; positions 4 and 5 hold its CRC, the rest was zeroed.
    const Bytes shortReply = replyFrame(0x00, 0x21, 0x00, {});
    ASSERT_EQ(shortReply.size(), 6u);
    replyWith({shortReply});
    ReaderInfo o;
    ASSERT_EQ(o.get(handle_), 0);
    EXPECT_EQ(o.version[0], shortReply[4]);
    EXPECT_EQ(o.version[1], shortReply[5]);
    for (unsigned char b : {o.type, o.flags[0], o.flags[1], o.dmax, o.dmin, o.power, o.scan}) EXPECT_EQ(b, 0);
}

// Sending the reply in pieces checks that completion waits for the frame's last byte rather than
// returning on the first bytes read.
TEST_P(linkExchange, ReplyInThreePiecesCompletesWithTheLastByte) {
    const Bytes frame = infoReply(0x00);
    ASSERT_EQ(frame.size(), 14u);
    const std::vector<Bytes> pieces{Bytes(frame.begin(), frame.begin() + 2),
                                    Bytes(frame.begin() + 2, frame.begin() + 7), Bytes(frame.begin() + 7, frame.end())};
    // The peer pauses 100 ms between the three pieces, so the last one comes about 200 ms after
    // the first. The 150 ms lower bound leaves slack for timer jitter.
    replyWith(pieces, 100);

    ReaderInfo o;
    EXPECT_EQ(o.get(handle_), 0);
    EXPECT_EQ(o.scan, kInfoData[7]);

    // This repeats the exchange through the raw send and wait calls, to time the wait alone and
    // see exactly which bytes it stored.
    ASSERT_EQ(send(kInfoRequestAny), 0);
    unsigned char buf[RQ71_REPLY_CAPACITY] = {};
    int count = -1;
    Stopwatch w;
    EXPECT_EQ(GetDataFromPort(buf, &count, handle_), 0);
    const long long ms = w.ms();
    EXPECT_EQ(count, 14);
    EXPECT_EQ(Bytes(buf, buf + 14), frame);
    EXPECT_GE(ms, 150) << "returned before the last piece was sent";
    EXPECT_LT(ms, kPromptMs);
}

// A failed exchange must leave every output as it was. The silent case needs only 450 ms, while a
// partial or overlong frame holds the wait to at least 900 ms. A nonzero reader status comes back
// as the return code.
TEST_P(linkExchange, FailedInformationLeavesOutputsUntouched) {
    const Bytes frame = infoReply(0x00);
    Bytes badCrc = frame;
    badCrc.back() ^= 0x01;
    Bytes withExtra = frame;
    withExtra.push_back(0x00);
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        int rc;
        long long minMs;
    };
    const Case cases[] = {
        {"silent reader", {}, RQ71_COMMUNICATION_ERROR, 450},
        {"partial reply", {Bytes(frame.begin(), frame.begin() + 6)}, RQ71_COMMUNICATION_ERROR, 900},
        {"extra byte behind the frame", {withExtra}, RQ71_COMMUNICATION_ERROR, 900},
        {"wrong CRC", {badCrc}, RQ71_CRC_ERROR, 0},
        {"other command echoed", {replyFrame(0x00, 0x22, 0x00, kInfoData)}, RQ71_REPLY_COMMAND_ERROR, 0},
        {"reader status", {replyFrame(0x00, 0x21, 0xFE, {})}, 0xFE, 0},
        {"reader status with data", {replyFrame(0x05, 0x21, 0x13, kInfoData)}, 0x13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replyWith(c.pieces);
        ReaderInfo o;
        // The copy is taken before the call, so ReaderInfo::operator== can show that no field
        // changed.
        const ReaderInfo before = o;
        Stopwatch w;
        EXPECT_EQ(o.get(handle_), c.rc);
        const long long ms = w.ms();
        EXPECT_TRUE(o == before) << "an output was written";
        EXPECT_GE(ms, c.minMs);
        EXPECT_LT(ms, kCeilingMs);
    }
}

TEST_P(linkExchange, SingleFrameWait) {
    const Bytes frame = infoReply(0x00);
    Bytes withExtra = frame;
    withExtra.push_back(0x0D);
    const Expect ok{0, 0};
    // The full-limit failure: bytes came in but never formed an acceptable reply.
    const Expect runsOut{RQ71_COMMUNICATION_ERROR, 900};
    // The shorter lower bound for a wait in which nothing was received at all.
    const Expect silent{RQ71_COMMUNICATION_ERROR, 450};
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        Expect serial, tcp;
    };
    const Case cases[] = {
        {"whole frame", {frame}, ok, ok},
        {"Len 4 frame", {{0x04, 0x00, 0x21, 0x00, 0x00}}, ok, ok},
        // Serial needs Len > 3; TCP takes any frame whose length fits.
        {"Len 3 frame", {{0x03, 0x00, 0x21, 0x00}}, runsOut, ok},
        {"frame and the start of another in one piece", {withExtra}, runsOut, runsOut},
        {"partial frame", {Bytes(frame.begin(), frame.begin() + 6)}, runsOut, runsOut},
        {"silent", {}, silent, silent},
        // More than the buffer holds: the excess is dropped or the wait ends
        // early, and nothing lands behind the caller's 5000 bytes.
        {"flood", {Bytes(6000, 0xFF)}, {RQ71_COMMUNICATION_ERROR, 0, 5000}, {RQ71_COMMUNICATION_ERROR, 0, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh link per case, so that bytes left over from the previous case cannot complete or
        // spoil this one.
        ASSERT_TRUE(fresh());
        const Expect& e = pick(c.serial, c.tcp);
        const Bytes all = concat(c.pieces);
        replyWith(c.pieces);
        ASSERT_EQ(send(kInfoRequestAny), 0);
        // The heap buffer has exactly RQ71_REPLY_CAPACITY bytes, so the address sanitizer reports
        // any write past it.
        std::vector<unsigned char> buf(RQ71_REPLY_CAPACITY);  // exact size, for the address sanitizer
        int count = -1;
        Stopwatch w;
        EXPECT_EQ(GetDataFromPort(buf.data(), &count, handle_), e.rc);
        const long long ms = w.ms();
        // On a flood, the count must stop at 5000 rather than reach the 6000 bytes sent.
        EXPECT_EQ(count, e.count < 0 ? static_cast<int>(all.size()) : e.count);
        if (e.rc == 0) {
            EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<long>(all.size())), all);
            EXPECT_LT(ms, kPromptMs);
        } else {
            EXPECT_GE(ms, e.minMs);
            EXPECT_LT(ms, kCeilingMs);
        }
    }
}

// An inventory reply (command 0x01) that varies only in its status byte and one data byte, so
// frames can be told apart.
Bytes inventoryFrame(std::uint8_t status, std::uint8_t tag) {
    return replyFrame(0x00, 0x01, status, {0x01, 0x04, 0xE2, 0x00, tag, 0x5A});
}

// 81 bytes: three of them span several 100-byte serial reads and 99-byte
// TCP receives, with no frame ending on a chunk boundary.
Bytes longFrame(std::uint8_t status) { return replyFrame(0x00, 0x01, status, Bytes(75, status)); }

// The multi-frame wait for GetQueryDataFromPort. On serial, statuses 0x01, 0x02 and 0xFB end it,
// and 0x03, 0x04 and 0x00 keep it waiting for more. TCP completes on whole frames alone.
TEST_P(linkExchange, MultiFrameWait) {
    const Bytes last = inventoryFrame(0x01, 3);
    const Expect ok{0, 0};
    const Expect runsOut{RQ71_COMMUNICATION_ERROR, 900};
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        int pauseMs;
        Expect serial, tcp;
    };
    const Case cases[] = {
        // TCP walks frames by their lengths alone and never looks at Status,
        // so it is done as soon as the first frame is in.
        {"more, more, ended", {inventoryFrame(0x03, 1), inventoryFrame(0x03, 2), last}, 150, ok, {0, 0, 12}},
        {"two frames in one piece", {concat({inventoryFrame(0x03, 1), last})}, 0, ok, ok},
        {"long frames read in several chunks", {concat({longFrame(0x03), longFrame(0x03), longFrame(0x01)})}, 0, ok, ok},
        {"no tag", {replyFrame(0x00, 0x01, 0xFB, {})}, 0, ok, ok},
        {"scan time ran out", {inventoryFrame(0x02, 1)}, 0, ok, ok},
        {"more, then nothing", {inventoryFrame(0x03, 1)}, 0, runsOut, ok},
        {"memory full, then nothing", {inventoryFrame(0x04, 1)}, 0, runsOut, ok},
        {"status outside the set", {inventoryFrame(0x00, 1)}, 0, runsOut, ok},
        {"more, then a partial frame", {concat({inventoryFrame(0x03, 1), Bytes(last.begin(), last.begin() + 4)})}, 0,
         runsOut, runsOut},
        // The serial inventory wait allows 1000 ms without any byte.
        {"silent", {}, 0, {RQ71_COMMUNICATION_ERROR, 900}, {RQ71_COMMUNICATION_ERROR, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fresh());
        const Expect& e = pick(c.serial, c.tcp);
        const Bytes all = concat(c.pieces);
        // A count of -1 expects every byte sent. TCP's first case expects 12, the length of the
        // first frame only.
        const int expectCount = e.count < 0 ? static_cast<int>(all.size()) : e.count;
        replyWith(c.pieces, c.pauseMs);
        // The query request is the two bytes 0xFF 0x01 with their CRC appended.
        ASSERT_EQ(send(frameWithCrc({0xFF, 0x01})), 0);
        unsigned char buf[RQ71_REPLY_CAPACITY] = {};
        int count = -1;
        Stopwatch w;
        EXPECT_EQ(GetQueryDataFromPort(buf, &count, handle_), e.rc);
        const long long ms = w.ms();
        EXPECT_EQ(count, expectCount);
        if (e.rc == 0) {
            EXPECT_EQ(Bytes(buf, buf + expectCount), Bytes(all.begin(), all.begin() + expectCount));
            if (expectCount == static_cast<int>(all.size())) {
                // With pieces pauseMs apart, the last one comes (pieces - 1) * pauseMs after the
                // first. For example, 3 pieces at 150 ms give 300 ms, and the 5/6 factor lowers
                // the bound to 250 ms for jitter. This applies only when the whole reply was
                // expected.
                EXPECT_GE(ms, (static_cast<long long>(c.pieces.size()) - 1) * c.pauseMs * 5 / 6)
                    << "returned before the last frame was sent";
            }
            EXPECT_LT(ms, kPromptMs);
        } else {
            EXPECT_GE(ms, e.minMs);
            EXPECT_LT(ms, kCeilingMs);
        }
    }
}

// Bytes the peer sends unasked must be discarded by the next send, or they would be read as the
// start of the information reply.
TEST_P(linkExchange, SendDropsBytesThatCameBetweenCommands) {
    // Without a send, a TCP wait only looks at what has come in: the last
    // reply, which stays until the next send, and then the stale bytes.
    auto tcpHolds = [&] {
        unsigned char buf[RQ71_REPLY_CAPACITY];
        int count = 0;
        GetDataFromPort(buf, &count, handle_);
        return count;
    };
    // On TCP, a wait without a send reports what is already buffered, including the previous
    // reply. The baseline count is taken before the stray bytes arrive.
    const int before = serial() ? 0 : tcpHolds();
    link_->peer.sendRaw({0x0D, 0x00, 0x21});
    if (serial()) {
        // On serial, the test waits until the pty shows the three stray bytes queued, so they are
        // present before the send.
        ASSERT_TRUE(eventually([&] { return link_->view->queued() == 3; }));
    } else {
        ASSERT_TRUE(eventually([&] { return tcpHolds() == before + 3; }));
    }
    ReaderInfo o;
    EXPECT_EQ(o.get(handle_), 0);
    EXPECT_EQ(o.scan, kInfoData[7]);
}

// The suffixes name the two runs "Serial" and "Tcp".
INSTANTIATE_TEST_SUITE_P(, linkExchange, ::testing::Values(Kind::Pty, Kind::Tcp),
                         [](const auto& p) { return p.param == Kind::Pty ? "Serial" : "Tcp"; });

// These handles are either outside both handle ranges or belong to a serial port never opened.
// Every call refuses them, and the waits reset count to 0 even on that failure.
TEST(linkExchangeHandles, InvalidHandleOrSerialPortWithoutHandle) {
    for (int h : {300, 0, -1, 256, 1023, 65536, kNeverOpenedCom}) {
        SCOPED_TRACE(h);
        ReaderInfo o;
        const ReaderInfo before = o;
        EXPECT_EQ(o.get(h), RQ71_INVALID_HANDLE);
        EXPECT_TRUE(o == before);

        Bytes req = kInfoRequestAny;
        EXPECT_EQ(SendDataToPort(req.data(), 5, h), RQ71_INVALID_HANDLE);
        unsigned char buf[RQ71_REPLY_CAPACITY];
        int count = 77;
        EXPECT_EQ(GetDataFromPort(buf, &count, h), RQ71_INVALID_HANDLE);
        // The count is set to 77 beforehand, so this shows the refusal still writes 0.
        EXPECT_EQ(count, 0);
        count = 77;
        EXPECT_EQ(GetQueryDataFromPort(buf, &count, h), RQ71_INVALID_HANDLE);
        EXPECT_EQ(count, 0);
    }
}

// A number in the TCP range with no link behind it is not refused as invalid but fails as a
// communication error, and the outputs stay untouched.
TEST(linkExchangeHandles, TcpHandleNeverOpenedFailsToCommunicate) {
    LoopbackListener unused;  // reserves a port number nobody has a link on
    ASSERT_TRUE(unused.ok());
    Bytes req = kInfoRequestAny;
    EXPECT_EQ(SendDataToPort(req.data(), 5, unused.port()), RQ71_COMMUNICATION_ERROR);
    ReaderInfo o;
    const ReaderInfo before = o;
    EXPECT_EQ(o.get(unused.port()), RQ71_COMMUNICATION_ERROR);
    EXPECT_TRUE(o == before);
}

}  // namespace
