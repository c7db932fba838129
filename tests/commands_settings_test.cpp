// Reader settings and work-mode commands against a scripted reader: exact
// request frames, results and outputs; the bit-rate change and the
// collection of active-mode data on serial and TCP links.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "RQ71_C.h"
#include "support/link_helpers.h"
#include "support/command_cases.h"

namespace {

using rq71link::eventually;
using rq71link::Stopwatch;
using rq71link::TtyView;
using namespace rq71test;

// One handle number serves both the scripted peer's binding and every library call; kCom + 1 is
// never opened, which the handle test uses.
constexpr int kCom = 120;


// Every output any command row can write lives here, and each field starts at a known value. A
// fresh Outputs then equals an untouched one, so a row that declares no expected change also
// proves that the command wrote nothing there.
struct Outputs {
    std::uint8_t comAdr = kAdr;
    // The longest reply tested carries 250 data bytes. The last six bytes stay kFill in both the
    // actual and the expected buffer, so a write past the reply's data, within these 256 bytes,
    // shows up as a mismatch.
    Bytes workMode = Bytes(256, kFill);  // 250 documented
    std::uint8_t fhss = kFill;
    std::uint8_t trigger = 0xFF;  // also the input: 255 asks for the current time
};

// Each row's request is the frame sent without its CRC.
using Case = CommandCase<Outputs>;

// SetUp binds the scripted pty peer to kCom and then opens that handle through the library.
// TearDown closes it, so each test starts with a fresh port.
class PtyReader : public ::testing::Test {
protected:
    void SetUp() override {
        peer_.bindCom(kCom);
        ASSERT_EQ(OpenCom(kCom, 5), RQ71_OK);
    }
    void TearDown() override { CloseSpecComPort(kCom); }
    // The script ignores the request and answers every request with the same frame. An empty reply
    // maps to Reply{}, which leaves the reader silent; the silence test relies on this.
    void answerWith(Bytes reply) {
        peer_.setScript([reply](const Bytes&) { return reply.empty() ? Reply{} : Reply{{reply}}; });
    }
    ScriptedPeer peer_{ScriptedPeer::Kind::Pty};
};

// Each parameter row supplies the call, the request it must send, the reply to play back, the
// expected result and the expected outputs.
class SettingCommand : public PtyReader, public ::testing::WithParamInterface<Case> {};

// The peer must log exactly one frame, the row's request with its CRC appended. All four outputs
// are compared, so a stray write to any field fails the row.
TEST_P(SettingCommand, SendsFrameAndDecodesReply) {
    const Case& c = GetParam();
    answerWith(c.reply);
    Outputs out;
    EXPECT_EQ(c.call(out), c.result);
    EXPECT_EQ(peer_.requests(), std::vector<Bytes>{frameWithCrc(c.request)});
    Outputs want;
    c.expect(want);
    EXPECT_EQ(out.comAdr, want.comAdr);
    EXPECT_EQ(out.workMode, want.workMode);
    EXPECT_EQ(out.fhss, want.fhss);
    EXPECT_EQ(out.trigger, want.trigger);
}

// Settings answer with a status only; none hands back the reader's address.
const Case kSettingCases[] = {
    {"WritedfreEuBandChannels0To14",
     [](Outputs& o) {
         // The two bytes go into the frame in argument order, maximum first, as the row's request
         // shows.
         unsigned char dmax = 0x4E, dmin = 0x00;
         return Writedfre(&o.comAdr, &dmax, &dmin, kCom);
     },
     {kAdr, 0x22, 0x4E, 0x00}, replyFrame(kReplyAdr, 0x22, 0x00), 0x00},
    {"WritedfreUsBandChannels0To49",
     [](Outputs& o) {
         // The reader's status 0xFF comes back unchanged as the call's result; statuses are passed
         // through, not mapped.
         unsigned char dmax = 0x31, dmin = 0x80;
         return Writedfre(&o.comAdr, &dmax, &dmin, kCom);
     },
     {kAdr, 0x22, 0x31, 0x80}, replyFrame(kReplyAdr, 0x22, 0xFF), 0xFF},
    {"WriteComAdrSavedUntilPowerOff",
     [](Outputs& o) {
         // The reply arrives from the new address 0x09 and carries status 0x13, which is returned.
         // Because the row has no expect step, comAdr must still hold kAdr afterwards.
         unsigned char next = 0x09;
         return WriteComAdr(&o.comAdr, &next, kCom);
     },
     {kAdr, 0x24, 0x09}, replyFrame(0x09, 0x24, 0x13), 0x13},
    {"WriteScanTime",
     [](Outputs& o) {
         // The scan-time byte is copied into the frame after the command byte without any change.
         unsigned char scan = 0x0A;
         return WriteScanTime(&o.comAdr, &scan, kCom);
     },
     {kAdr, 0x25, 0x0A}, replyFrame(kReplyAdr, 0x25, 0x00), 0x00},
    {"SetPowerDbmSendsLowByteIgnoresEcho", [](Outputs& o) { return SetPowerDbm(&o.comAdr, 300, kCom); },
     {kAdr, 0x2F, 0x2C}, replyFrame(kReplyAdr, 0x21, 0x00), 0x00},
    {"BuzzerAndLedPassesLowBytesInOrder",
     [](Outputs& o) { return BuzzerAndLEDControl(&o.comAdr, 0x101, 2, 3, kCom); }, {kAdr, 0x33, 0x01, 0x02, 0x03},
     replyFrame(kReplyAdr, 0x33, 0x00), 0x00},
    {"SetRelayBoth", [](Outputs& o) { return SetRelay(&o.comAdr, 3, kCom); }, {kAdr, 0x3C, 0x03},
     replyFrame(kReplyAdr, 0x3C, 0x00), 0x00},
    {"SetRelayBadCrc", [](Outputs& o) { return SetRelay(&o.comAdr, 2, kCom); }, {kAdr, 0x3C, 0x02},
     corrupted(replyFrame(kReplyAdr, 0x3C, 0x00)), RQ71_CRC_ERROR},
    {"SetWgParameterWiegand34LowByteFirst",
     [](Outputs& o) { return SetWGParameter(&o.comAdr, 3, 30, 10, 15, kCom); }, {kAdr, 0x34, 0x03, 0x1E, 0x0A, 0x0F},
     replyFrame(kReplyAdr, 0x34, 0x00), 0x00},
    {"SetWorkModeActiveXylor",
     [](Outputs& o) {
         // All six block bytes follow command 0x35 in the same order.
         unsigned char block[6] = {0x01, 0x12, 0x01, 0x02, 0x01, 0x00};
         return SetWorkMode(&o.comAdr, block, kCom);
     },
     {kAdr, 0x35, 0x01, 0x12, 0x01, 0x02, 0x01, 0x00}, replyFrame(kReplyAdr, 0x35, 0x00), 0x00},
    {"SetAccuracy", [](Outputs& o) { return SetAccuracy(&o.comAdr, 8, kCom); }, {kAdr, 0x37, 0x08},
     replyFrame(kReplyAdr, 0x37, 0x00), 0x00},
    {"SetOffsetTime", [](Outputs& o) { return SetOffsetTime(&o.comAdr, 100, kCom); }, {kAdr, 0x38, 0x64},
     replyFrame(kReplyAdr, 0x38, 0x00), 0x00},
    {"SetFhssModeAdaptive", [](Outputs& o) { return SetFhssMode(&o.comAdr, 0x101, kCom); }, {kAdr, 0x39, 0x01},
     replyFrame(kReplyAdr, 0x39, 0x00), 0x00},
};
// Some rows pass values wider than a byte and check that only the low byte is sent. For example,
// SetPowerDbm(300) sends 0x2C because 300 is 0x12C, and 0x101 becomes 0x01. The SetPowerDbm row
// also shows that an echo of 0x21 instead of 0x2F is still accepted.
INSTANTIATE_TEST_SUITE_P(commands_settings, SettingCommand, ::testing::ValuesIn(kSettingCases), caseName<Outputs>);

// These twelve bytes are both the reply's data and what must land at the front of workMode.
const Bytes kWorkModeData{0x03, 0x1E, 0x0A, 0x0F, 0x01, 0x12, 0x01, 0x02, 0x01, 0x00, 0x04, 0x32};

// The helpers let several rows share one call. getWorkMode passes the whole 256-byte buffer.
int getWorkMode(Outputs& o) { return GetWorkModeParameter(&o.comAdr, o.workMode.data(), kCom); }
int getFhss(Outputs& o) { return GetFhssMode(&o.comAdr, &o.fhss, kCom); }
// The frame carries o.trigger's current value, which is 0xFF from the Outputs default unless a row
// sets it, and the reply's time byte overwrites that same field.
int setTrigger(Outputs& o) { return SetTriggerTime(&o.comAdr, &o.trigger, kCom); }

const Case kQueryCases[] = {
    {"GetWorkModeCopiesEveryDataByte", getWorkMode,
     {kAdr, 0x36}, replyFrame(kReplyAdr, 0x36, 0x00, kWorkModeData), 0x00,
     [](Outputs& o) { place(o.workMode, kWorkModeData); }},
    {"GetWorkModeLongestReply", getWorkMode,
     {kAdr, 0x36}, replyFrame(kReplyAdr, 0x36, 0x00, counting(250, 0x00)), 0x00,
     [](Outputs& o) { place(o.workMode, counting(250, 0x00)); }},
    {"GetWorkModeEchoMismatch", getWorkMode,
     {kAdr, 0x36}, replyFrame(kReplyAdr, 0x35, 0x00, kWorkModeData), RQ71_REPLY_COMMAND_ERROR},
    {"GetWorkModeRefused", getWorkMode,
     {kAdr, 0x36}, replyFrame(kReplyAdr, 0x36, 0xFE, kWorkModeData), 0xFE},
    {"GetFhssMode", getFhss, {kAdr, 0x3A},
     replyFrame(kReplyAdr, 0x3A, 0x00, {0x01}), 0x00, [](Outputs& o) { o.fhss = 1; }},
    {"GetFhssModeEchoMismatchLeavesOutput", getFhss,
     {kAdr, 0x3A}, replyFrame(kReplyAdr, 0x39, 0x00, {0x01}), RQ71_REPLY_COMMAND_ERROR},
    {"GetFhssModeBadCrc", getFhss, {kAdr, 0x3A},
     corrupted(replyFrame(kReplyAdr, 0x3A, 0x00, {0x01})), RQ71_CRC_ERROR},
    {"SetTriggerTime255ReadsCurrent", setTrigger,
     {kAdr, 0x3B, 0xFF}, replyFrame(kReplyAdr, 0x3B, 0x00, {0x0A}), 0x00, [](Outputs& o) { o.trigger = 0x0A; }},
    {"SetTriggerTimeStoresWhateverStatus",
     [](Outputs& o) {
         // With 0x20 set first, the frame carries 0x20. Although the status is 0xFF, the reply's
         // 0x05 is still stored and 0xFF is returned.
         o.trigger = 0x20;
         return SetTriggerTime(&o.comAdr, &o.trigger, kCom);
     },
     {kAdr, 0x3B, 0x20}, replyFrame(kReplyAdr, 0x3B, 0xFF, {0x05}), 0xFF, [](Outputs& o) { o.trigger = 0x05; }},
    {"SetTriggerTimeReplyWithoutTimeReadsZero", setTrigger,
     {kAdr, 0x3B, 0xFF}, replyFrame(kReplyAdr, 0x3B, 0x00), 0x00, [](Outputs& o) { o.trigger = 0x00; }},
    {"SetTriggerTimeBadCrc", setTrigger,
     {kAdr, 0x3B, 0xFF}, corrupted(replyFrame(kReplyAdr, 0x3B, 0x00, {0x0A})), RQ71_CRC_ERROR},
};
// The same fixture runs the query rows. An echo mismatch yields RQ71_REPLY_COMMAND_ERROR and
// leaves the outputs at their defaults. A refused status of 0xFE is returned and workMode is not
// written. A reply with no time byte stores zero.
INSTANTIATE_TEST_SUITE_P(commands_work_mode, SettingCommand, ::testing::ValuesIn(kQueryCases), caseName<Outputs>);

// ---- Bit-rate change --------------------------------------------------

class commands_Writebaud : public PtyReader {
protected:
    // view_ is created with the fixture, so it opens the device before PtyReader::SetUp runs
    // OpenCom. The link must start at 57600 for the later rate checks to mean anything.
    void SetUp() override {
        ASSERT_TRUE(view_.ok());  // opened before the library's exclusive open
        PtyReader::SetUp();
        ASSERT_EQ(view_.outputRate(), 57600u);
    }
    // The library takes pointers, so the address and code are copied into locals.
    int writebaud(std::uint8_t code) {
        unsigned char adr = kAdr, baud = code;
        return Writebaud(&adr, &baud, kCom);
    }
    // A command after the change still reaches the reader.
    void expectLinkWorks() {
        // SetRelay returning RQ71_OK shows that the port is still open and in step with the peer
        // at whatever rate now applies.
        answerWith(replyFrame(kReplyAdr, 0x3C, 0x00));
        unsigned char adr = kAdr;
        EXPECT_EQ(SetRelay(&adr, 0, kCom), RQ71_OK);
    }
    // peer_ belongs to the base class and is constructed first, so devicePath() is available here.
    TtyView view_{peer_.devicePath()};
};

// Code 6 goes out as 0x06 in the request. Afterwards both directions run at 115200 with 8 data
// bits, no parity and 1 stop bit, and the link still carries a command.
TEST_F(commands_Writebaud, RetunesAfterTheReplyAndKeepsTheLink) {
    answerWith(replyFrame(kReplyAdr, 0x28, 0x00));
    EXPECT_EQ(writebaud(6), RQ71_OK);
    EXPECT_EQ(peer_.requests(), std::vector<Bytes>{frameWithCrc({kAdr, 0x28, 0x06})});
    EXPECT_EQ(view_.outputRate(), 115200u);
    EXPECT_EQ(view_.inputRate(), 115200u);
    EXPECT_TRUE(view_.eightNoneOne());
    expectLinkWorks();
}

// The retune happens even on a refusal: code 1 with status 0xFF returns 0xFF and still leaves the
// port at 19200.
TEST_F(commands_Writebaud, RetunesEvenWhenTheReaderRefuses) {
    answerWith(replyFrame(kReplyAdr, 0x28, 0xFF));
    EXPECT_EQ(writebaud(1), 0xFF);
    EXPECT_EQ(view_.outputRate(), 19200u);
}

// Code 3 fails with RQ71_COMMUNICATION_ERROR even though the reply's status is 0x00. The port
// keeps 57600 and stays usable.
TEST_F(commands_Writebaud, UnsupportedCodeKeepsOldRateAndPort) {
    answerWith(replyFrame(kReplyAdr, 0x28, 0x00));
    EXPECT_EQ(writebaud(3), RQ71_COMMUNICATION_ERROR);
    EXPECT_EQ(view_.outputRate(), 57600u);
    expectLinkWorks();
}

// Code 7 is reported as RQ71_OK, yet no rate change follows.
TEST_F(commands_Writebaud, CodeAboveSixKeepsRate) {
    answerWith(replyFrame(kReplyAdr, 0x28, 0x00));
    EXPECT_EQ(writebaud(7), RQ71_OK);
    EXPECT_EQ(view_.outputRate(), 57600u);
}

// A reply that fails its CRC stops the call before any retune.
TEST_F(commands_Writebaud, BadCrcChangesNothing) {
    answerWith(corrupted(replyFrame(kReplyAdr, 0x28, 0x00)));
    EXPECT_EQ(writebaud(6), RQ71_CRC_ERROR);
    EXPECT_EQ(view_.outputRate(), 57600u);
}

// Only the longer read time-outs after the change can make a silent reader
// take this long; a slow machine makes it longer, never shorter.
TEST_F(commands_Writebaud, SilenceAfterwardsWaitsAboutASecond) {
    answerWith(replyFrame(kReplyAdr, 0x28, 0x00));
    ASSERT_EQ(writebaud(5), RQ71_OK);
    // From here on the peer never answers, so SetRelay can only end by timing out.
    answerWith({});
    unsigned char adr = kAdr;
    const Stopwatch w;
    EXPECT_EQ(SetRelay(&adr, 0, kCom), RQ71_COMMUNICATION_ERROR);
    EXPECT_GE(w.ms(), 900);
}

// ---- Active-mode data -------------------------------------------------

using commands_ActiveModeSerial = PtyReader;

// The read starts only after all 1500 bytes are queued on the tty, so one call faces the whole
// backlog. The buffer has 16 spare bytes past 1000, and those must keep kFill. The second read
// finds nothing, which shows that the remaining 500 bytes were discarded, not kept for later.
TEST_F(commands_ActiveModeSerial, TakesAtMost1000BytesAndDropsTheRest) {
    TtyView view(peer_.devicePath());
    const Bytes sent = counting(1500, 0x00);
    peer_.sendRaw(sent);
    ASSERT_TRUE(eventually([&] { return view.queued() == 1500; }));

    Bytes data(1000 + 16, kFill);
    int length = -1;
    EXPECT_EQ(ReadActiveModeData(data.data(), &length, kCom), RQ71_OK);
    ASSERT_EQ(length, 1000);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 1000), Bytes(sent.begin(), sent.begin() + 1000));
    EXPECT_EQ(Bytes(data.begin() + 1000, data.end()), Bytes(16, kFill));

    EXPECT_EQ(ReadActiveModeData(data.data(), &length, kCom), RQ71_REPLY_COMMAND_ERROR);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(peer_.requests().empty());  // nothing is ever sent
}

// An open port with nothing received reports RQ71_REPLY_COMMAND_ERROR with length 0. A handle that
// was never opened yields RQ71_INVALID_HANDLE. Handle 300 yields RQ71_REPLY_COMMAND_ERROR, and in
// both of these cases length is left at -1.
TEST_F(commands_ActiveModeSerial, NothingReceivedAndUnusableHandles) {
    unsigned char data[16];
    int length = -1;
    EXPECT_EQ(ReadActiveModeData(data, &length, kCom), RQ71_REPLY_COMMAND_ERROR);
    EXPECT_EQ(length, 0);

    length = -1;
    EXPECT_EQ(ReadActiveModeData(data, &length, kCom + 1), RQ71_INVALID_HANDLE);  // never opened
    EXPECT_EQ(ReadActiveModeData(data, &length, 300), RQ71_REPLY_COMMAND_ERROR);
    EXPECT_EQ(length, -1);
}

// The peer listens on a loopback port, and that port number then serves as the library's handle.
// OpenNet takes a non-const char*, hence the cast.
class commands_TcpLink : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = peer_.tcpPort();
        ASSERT_EQ(OpenNet(port_, const_cast<char*>("127.0.0.1")), RQ71_OK);
    }
    void TearDown() override { CloseNetPort(port_); }
    ScriptedPeer peer_{ScriptedPeer::Kind::Tcp};
    int port_ = 0;
};

// Over TCP, a reply with a broken CRC and status 0xFF still gives RQ71_OK, while the request is
// still exactly the 0x28 frame with code 0x06.
TEST_F(commands_TcpLink, WritebaudTakesAnyCompleteReply) {
    peer_.setScript([](const Bytes&) { return Reply{{corrupted(replyFrame(kReplyAdr, 0x28, 0xFF))}}; });
    unsigned char adr = kAdr, baud = 6;
    EXPECT_EQ(Writebaud(&adr, &baud, port_), RQ71_OK);
    EXPECT_EQ(peer_.requests(), std::vector<Bytes>{frameWithCrc({kAdr, 0x28, 0x06})});
}

// Each frame is shorter than address, echo and status together, and each must fail. A final full
// reply must then succeed, which proves that the short frames did not leave the connection
// unusable.
TEST_F(commands_TcpLink, AFrameTooShortForItsStatusIsNoSuccess) {
    // Complete and with a good CRC, but no address, echo or status in it.
    for (const Bytes& reply : {frameWithCrc({}), frameWithCrc({kReplyAdr}), frameWithCrc({kReplyAdr, 0x3C})}) {
        peer_.setScript([reply](const Bytes&) { return Reply{{reply}}; });
        unsigned char adr = kAdr;
        EXPECT_EQ(SetRelay(&adr, 1, port_), RQ71_COMMUNICATION_ERROR) << reply.size() << " bytes";
    }
    peer_.setScript([](const Bytes&) { return Reply{{replyFrame(kReplyAdr, 0x3C, 0x00)}}; });
    unsigned char adr = kAdr;
    EXPECT_EQ(SetRelay(&adr, 1, port_), RQ71_OK);
}

// The script's relay reply counts as received data too. That is why the peer sends only what
// follows its first 6 bytes, and why got must still equal the whole of sent.
TEST_F(commands_TcpLink, ActiveModeDataHandsOverWhatArrivedAndEmpties) {
    // An exchange first, so that the connection is surely accepted.
    peer_.setScript([](const Bytes&) { return Reply{{replyFrame(kReplyAdr, 0x3C, 0x00)}}; });
    unsigned char adr = kAdr;
    ASSERT_EQ(SetRelay(&adr, 1, port_), RQ71_OK);

    // Everything since the last send counts, the reply to it included.
    const Bytes sent = cat({replyFrame(kReplyAdr, 0x3C, 0x00), replyFrame(kReplyAdr, 0xEE, 0x00, counting(12, 0x30)),
                            counting(2100, 0x00)});
    peer_.sendRaw(Bytes(sent.begin() + 6, sent.end()));
    // Reads are repeated until at least everything sent has arrived. The equality check then shows
    // that, unlike the serial link's 1000-byte cut, over 2100 bytes across several reads arrive
    // complete and in order. One more read afterwards finds the buffer empty.
    Bytes got, data(RQ71_REPLY_CAPACITY, kFill);
    ASSERT_TRUE(eventually([&] {
        int length = 0;
        if (ReadActiveModeData(data.data(), &length, port_) == RQ71_OK)
            got.insert(got.end(), data.begin(), data.begin() + length);
        return got.size() >= sent.size();
    }));
    EXPECT_EQ(got, sent);

    int length = -1;
    EXPECT_EQ(ReadActiveModeData(data.data(), &length, port_), RQ71_REPLY_COMMAND_ERROR);
    EXPECT_EQ(length, 0);
}

}  // namespace
