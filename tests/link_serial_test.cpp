// Opening and closing serial links on ptys: raw open and line settings,
// exclusive use, the reader probe, and both close functions.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "RQ71_C.h"
#include "support/link_helpers.h"
#include "support/scripted_peer.h"

namespace {

using namespace rq71link;
using rq71test::replyFrame;
using rq71test::Reply;
using rq71test::ScriptedPeer;
using Kind = ScriptedPeer::Kind;

char kLoopback[] = "127.0.0.1";

// A reply wait that stayed empty ends after about 510 ms; two probes twice that.
constexpr long long kTwoProbesMinMs = 900;
// Upper bound on any open, so that a hang shows up as a failure.
constexpr long long kCeilingMs = 5000;

// Sets RQ71_C_COM<n> to the path, replacing any earlier value. This lets two COM numbers share a
// device, or point one at a missing or non-terminal file.
void pointComAt(int com, const std::string& path) {
    ::setenv(("RQ71_C_COM" + std::to_string(com)).c_str(), path.c_str(), 1);
}

// Something to exchange on a raw-open port: true when the peer answered.
bool linkAnswers(int handle) {
    ReaderInfo o;
    return o.get(handle) == 0;
}

TEST(linkSerialOpenCom, RejectsComNumbersOutsideTheRange) {
    // OpenCom refuses COM numbers above 255 and below 1 with RQ71_INVALID_HANDLE.
    for (int port : {256, 0, -1, 1000}) EXPECT_EQ(OpenCom(port, 0), RQ71_INVALID_HANDLE) << port;
}

TEST(linkSerialOpenCom, UnsupportedBaudCodeOpensNothingLasting) {
    constexpr int kCom = 160;
    ScriptedPeer peer(Kind::Pty);
    peer.setScript(answeringReader(0x00));
    peer.bindCom(kCom);
    for (int code : {3, 0x103}) {  // only the low byte counts
        SCOPED_TRACE(code);
        // A failed OpenCom must leave neither a handle in the slot nor the device held.
        EXPECT_EQ(OpenCom(kCom, code), RQ71_COMMUNICATION_ERROR);
        unsigned char buf[RQ71_REPLY_CAPACITY];
        int count = 0;
        EXPECT_EQ(GetDataFromPort(buf, &count, kCom), RQ71_INVALID_HANDLE) << "the slot kept a handle";
        ASSERT_EQ(OpenCom(kCom, 5), 0) << "the port stayed busy";
        EXPECT_TRUE(linkAnswers(kCom));
        EXPECT_EQ(CloseSpecComPort(kCom), 0);
    }

    unsigned char adr = 0x55;
    int handle = 1234;
    // OpenComPort fails on the baud code before any probe. The handle becomes -1 and adr keeps its
    // value.
    EXPECT_EQ(OpenComPort(kCom, &adr, 3, &handle), RQ71_COMMUNICATION_ERROR);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(adr, 0x55);
    // The two requests are the two linkAnswers exchanges in the loop; neither failed open reached
    // the reader.
    EXPECT_EQ(peer.requests().size(), 2u) << "only the two exchanges above reach the reader";
    EXPECT_EQ(OpenComPort(kCom, &adr, 5, &handle), 0);
    EXPECT_EQ(CloseSpecComPort(kCom), 0);
}

TEST(linkSerialOpenCom, EveryBaudCodeSetsItsRateAndEightNoneOne) {
    constexpr int kCom = 161;
    ScriptedPeer peer(Kind::Pty);
    peer.setScript(answeringReader(0x00));
    peer.bindCom(kCom);
    // Reads the pty's line settings from its device path, independently of the link.
    TtyView view(peer.devicePath());
    ASSERT_TRUE(view.ok());
    struct Case {
        int code;
        unsigned rate;
    };
    // In order on one port: codes above 6 keep whatever rate the port has.
    const Case cases[] = {{0, 9600},     {1, 19200},  {2, 38400},   {9, 38400},  {4, 56000},
                          {5, 57600},    {6, 115200}, {255, 115200}, {0x100, 9600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        unsigned char adr = 0x55;
        int handle = 0;
        ASSERT_EQ(OpenComPort(kCom, &adr, c.code, &handle), 0);
        // The handle of a serial link is its COM number.
        EXPECT_EQ(handle, kCom);
        EXPECT_EQ(view.outputRate(), c.rate);
        EXPECT_EQ(view.inputRate(), c.rate);
        EXPECT_TRUE(view.eightNoneOne());
        EXPECT_EQ(CloseSpecComPort(kCom), 0);
    }
}

TEST(linkSerialOpenCom, DeviceIsUsedExclusively) {
    constexpr int kCom = 162, kSameDevice = 163;
    ScriptedPeer peer(Kind::Pty);
    peer.setScript(answeringReader(0x00));
    peer.bindCom(kCom);
    // A second COM number now names the very same pty.
    pointComAt(kSameDevice, peer.devicePath());

    ASSERT_EQ(OpenCom(kCom, 5), 0);
    // While kCom holds the device, neither a raw nor a probing open of the same device through the
    // other number succeeds.
    EXPECT_EQ(OpenCom(kSameDevice, 5), RQ71_INVALID_HANDLE);
    unsigned char adr = 0x55;
    int handle = 1234;
    EXPECT_EQ(OpenComPort(kSameDevice, &adr, 5, &handle), RQ71_COMMUNICATION_ERROR);
    EXPECT_EQ(handle, -1);
    EXPECT_TRUE(linkAnswers(kCom)) << "the first holder lost its port";

    EXPECT_EQ(CloseSpecComPort(kCom), 0);
    // Once kCom is closed, the other number opens the device and gets its own COM number as
    // handle.
    ASSERT_EQ(OpenComPort(kSameDevice, &adr, 5, &handle), 0) << "released on close";
    EXPECT_EQ(handle, kSameDevice);
    EXPECT_EQ(CloseSpecComPort(kSameDevice), 0);
}

TEST(linkSerialOpenComPort, NoDeviceOrNotATerminalFails) {
    constexpr int kCom = 164;
    // One path does not exist; /dev/null exists but is not a terminal.
    const char* paths[] = {"/nonexistent/rq71-tty", "/dev/null"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        pointComAt(kCom, path);
        EXPECT_EQ(OpenCom(kCom, 5), RQ71_INVALID_HANDLE);
        unsigned char adr = 0x55;
        int handle = 1234;
        EXPECT_EQ(OpenComPort(kCom, &adr, 5, &handle), RQ71_COMMUNICATION_ERROR);
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(adr, 0x55);
    }
    // OpenComPort answers out-of-range numbers with a communication error, whereas OpenCom gives
    // RQ71_INVALID_HANDLE.
    for (int port : {0, 256}) {
        unsigned char adr = 0x55;
        int handle = 1234;
        EXPECT_EQ(OpenComPort(port, &adr, 5, &handle), RQ71_COMMUNICATION_ERROR) << port;
        EXPECT_EQ(handle, -1);
    }
}

// Each test gets a pty on COM165 whose reader answers with address 0x09. TearDown closes the port,
// which returns 0 even if it was never opened.
class linkSerial : public ::testing::Test {
protected:
    static constexpr int kCom = 165;
    void SetUp() override {
        peer_.setScript(answeringReader(0x09));
        peer_.bindCom(kCom);
    }
    void TearDown() override { CloseSpecComPort(kCom); }

    ScriptedPeer peer_{Kind::Pty};
};

TEST_F(linkSerial, OpenComPortProbesAnyReaderAndHandsBackItsAddress) {
    unsigned char adr = 0x55;  // the probe asks any reader, not this one
    int handle = 0;
    ASSERT_EQ(OpenComPort(kCom, &adr, 5, &handle), 0);
    EXPECT_EQ(handle, kCom);
    EXPECT_EQ(adr, 0x09);
    // The open sent exactly one request: the probe addressed to any reader.
    EXPECT_EQ(peer_.requests(), std::vector<Bytes>{kInfoRequestAny});
    EXPECT_TRUE(linkAnswers(handle));
}

TEST_F(linkSerial, SecondOpenIsRefusedAndTheLinkKeepsWorking) {
    unsigned char adr = 0x55;
    int handle = 0;
    ASSERT_EQ(OpenComPort(kCom, &adr, 5, &handle), 0);

    unsigned char adr2 = 0x66;
    int handle2 = 4321;
    // A second open of an open port is refused and leaves both outputs as they were.
    EXPECT_EQ(OpenComPort(kCom, &adr2, 5, &handle2), RQ71_PORT_ALREADY_OPEN);
    EXPECT_EQ(adr2, 0x66);
    EXPECT_EQ(handle2, 4321);
    EXPECT_EQ(peer_.requests().size(), 1u) << "the refused open talked to the reader";
    EXPECT_TRUE(linkAnswers(kCom));
}

TEST_F(linkSerial, ProbeIsRepeatedOnce) {
    int calls = 0;
    // The first request gets no reply, the second gets a reply with address 0x04. The open
    // succeeds only through its repeated probe.
    peer_.setScript([&calls](const Bytes&) {
        Reply r;
        if (++calls == 2) r.pieces.push_back(infoReply(0x04));
        return r;
    });
    unsigned char adr = 0x55;
    int handle = 0;
    EXPECT_EQ(OpenComPort(kCom, &adr, 5, &handle), 0);
    EXPECT_EQ(handle, kCom);
    EXPECT_EQ(adr, 0x04);
    EXPECT_EQ(peer_.requests().size(), 2u);
}

TEST_F(linkSerial, NoReaderAnsweringFailsAfterTwoProbesAndFreesThePort) {
    Bytes badCrc = infoReply(0x00);
    // Flipping one bit of the final byte spoils the frame.
    badCrc.back() ^= 0x01;
    struct Case {
        const char* name;
        std::vector<Bytes> reply;
        long long minMs;
    };
    // Whatever the probes' result codes, two failures end the open.
    const Case cases[] = {
        {"silent", {}, kTwoProbesMinMs},
        {"wrong CRC", {badCrc}, 0},
        {"reader status", {replyFrame(0x00, 0x21, 0xFE, {})}, 0},
        {"other command echoed", {replyFrame(0x00, 0x22, 0x00, kInfoData)}, 0},
    };
    // Running total of requests, so that each case can check it added exactly two.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c is captured by reference; it stays alive for the whole open in this iteration.
        peer_.setScript([&c](const Bytes&) { return Reply{c.reply, 0, 0}; });
        unsigned char adr = 0x55;
        int handle = 1234;
        Stopwatch w;
        EXPECT_EQ(OpenComPort(kCom, &adr, 5, &handle), RQ71_COMMUNICATION_ERROR);
        const long long ms = w.ms();
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(adr, 0x55);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LT(ms, kCeilingMs);
        EXPECT_EQ(peer_.requests().size(), sent + 2);
        sent = peer_.requests().size();

        unsigned char buf[RQ71_REPLY_CAPACITY];
        int count = 0;
        // The failed open left no handle behind.
        EXPECT_EQ(GetDataFromPort(buf, &count, kCom), RQ71_INVALID_HANDLE) << "the port was left open";
    }
    peer_.setScript(answeringReader(0x00));
    unsigned char adr = 0x55;
    int handle = 1234;
    EXPECT_EQ(OpenComPort(kCom, &adr, 5, &handle), 0) << "the port is free again";
    EXPECT_EQ(handle, kCom);
}

TEST_F(linkSerial, ClosedPortRefusesCommandsAndOpensAgain) {
    unsigned char adr = 0x55;
    int handle = 0;
    ASSERT_EQ(OpenComPort(kCom, &adr, 5, &handle), 0);
    EXPECT_EQ(CloseSpecComPort(kCom), 0);

    // A command on the closed port is refused with RQ71_INVALID_HANDLE and must leave the
    // ReaderInfo unchanged.
    ReaderInfo o;
    const ReaderInfo before = o;
    EXPECT_EQ(o.get(kCom), RQ71_INVALID_HANDLE);
    EXPECT_TRUE(o == before);
    Bytes req = kInfoRequestAny;
    EXPECT_EQ(SendDataToPort(req.data(), 5, kCom), RQ71_INVALID_HANDLE);
    // Only the open's probe ever reached the reader.
    EXPECT_EQ(peer_.requests().size(), 1u);

    EXPECT_EQ(CloseSpecComPort(kCom), 0) << "closing twice";
    EXPECT_EQ(OpenComPort(kCom, &adr, 5, &handle), 0) << "the close left the port marked open";
}

TEST(linkSerialClose, PortsNeverOpenedOrOutOfRangeCloseWithZero) {
    // CloseSpecComPort returns 0 for ports never opened and for numbers outside 1..255 alike.
    for (int port : {170, 255, 1, 0, 256, -5}) EXPECT_EQ(CloseSpecComPort(port), 0) << port;
    EXPECT_EQ(CloseComPort(), 0);
}

// CloseComPort must close links opened with OpenComPort and with OpenCom alike, while the TCP link
// keeps answering.
TEST(linkSerialClose, CloseComPortClosesEverySerialLinkButNoTcpLink) {
    constexpr int kComA = 171, kComB = 172, kComRaw = 173;
    ScriptedPeer a(Kind::Pty), b(Kind::Pty), raw(Kind::Pty), tcp(Kind::Tcp);
    for (ScriptedPeer* p : {&a, &b, &raw, &tcp}) p->setScript(answeringReader(0x00));
    a.bindCom(kComA);
    b.bindCom(kComB);
    raw.bindCom(kComRaw);
    unsigned char adr = 0xFF;
    int handle = 0, tcpHandle = 0;
    ASSERT_EQ(OpenComPort(kComA, &adr, 5, &handle), 0);
    ASSERT_EQ(OpenComPort(kComB, &adr, 5, &handle), 0);
    ASSERT_EQ(OpenCom(kComRaw, 5), 0);
    ASSERT_EQ(OpenNetPort(tcp.tcpPort(), kLoopback, &adr, &tcpHandle), 0);

    EXPECT_EQ(CloseComPort(), 0);
    for (int com : {kComA, kComB, kComRaw}) {
        ReaderInfo o;
        EXPECT_EQ(o.get(com), RQ71_INVALID_HANDLE) << com;
    }
    EXPECT_TRUE(linkAnswers(tcpHandle));
    EXPECT_EQ(OpenComPort(kComA, &adr, 5, &handle), 0) << "still marked open";
    EXPECT_EQ(CloseComPort(), 0);
    EXPECT_EQ(CloseNetPort(tcpHandle), 0);
}

// PortOpen is one table for serial and TCP handles, and OpenComPort looks
// at it before anything else, whatever the number.
TEST(linkSerialOpenComPort, NumberOfAnOpenTcpLinkIsAlreadyOpen) {
    ScriptedPeer tcp(Kind::Tcp);
    tcp.setScript(answeringReader(0x00));
    unsigned char adr = 0xFF;
    int tcpHandle = 0;
    ASSERT_EQ(OpenNetPort(tcp.tcpPort(), kLoopback, &adr, &tcpHandle), 0);
    unsigned char adr2 = 0x55;
    int handle = 1234;
    // The TCP handle is refused as an open port, and the outputs are untouched.
    EXPECT_EQ(OpenComPort(tcpHandle, &adr2, 5, &handle), RQ71_PORT_ALREADY_OPEN);
    EXPECT_EQ(handle, 1234);
    EXPECT_EQ(adr2, 0x55);
    EXPECT_EQ(CloseNetPort(tcpHandle), 0);
}

}  // namespace
