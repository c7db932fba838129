// Fault injection through the simulated reader, over the pty and loopback
// TCP: each fault gives its documented result within its documented time,
// writes no output where none may be written, and the link (or a fresh one
// where the fault killed it) works for the next command.
//
// Time bounds: lower ones a little under the documented limits, upper ones
// loose, because the test machines are shared and noisy.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RQ71_C.h"
#include "sim_reader.h"
#include "support/link_helpers.h"

namespace {

using namespace rq71::sim;
using namespace std::chrono_literals;
using rq71link::ReaderInfo;
using rq71link::Stopwatch;

enum class Via { Pty, Tcp };
enum class Command { Info, Inventory };

// How a fault is brought about, beyond the simulator's reply faults.
enum class Action {
    ReplyFault,       // Faults applied to the next reply
    HalfFrameClose,   // a reply's first bytes, then the pty or connection goes away
    ClosedBefore,     // the pty or connection goes away between two commands
    Burst,            // more than 5000 bytes between commands
};

struct Case {
    const char* name;
    std::vector<Via> via;
    Command command;
    Action action;
    Faults faults;
    int result;
    long long minMs, maxMs;
    bool outputsUntouched;
};

// Each of the 25 tags gets its own EPC from epcOf(0..24) in openLink, so an Inventory that returns
// 0x01 must list exactly this many records.
constexpr int kEpcCount = 25;  // two inventory frames
// The upper time bound of every row in the table, and of the refused connect; the lower bounds in
// the table differ per fault.
constexpr long long kLoose = 4000;

// The EPCs differ only in the last byte, so n from 0 to 24 gives 25 distinct tags.
Bytes epcOf(std::uint8_t n) { return {0xE2, 0x00, 0x51, 0x07, 0, 0, 0, 0, 0, 0, 0, n}; }

// The reader never answers, so the library runs to its timeout; the table expects 0x30 no sooner
// than 450 ms, or 950 ms for a serial inventory.
Faults silent() { Faults f; f.silent = true; return f; }
// The reply comes in small chunks with 40 ms pauses, which the library must put together; these
// rows expect success, so outputs may be written.
Faults inPieces() { Faults f; f.pieces = {1, 1, 2, 3, 5}; f.pauseMs = 40; return f; }
// The table expects 0x31 for a reply with a bad CRC, on both commands.
Faults wrongCrc() { Faults f; f.corruptCrc = true; return f; }
// The reply echoes command 0x22 instead of the one sent; the table expects 0xEE.
Faults wrongEcho() { Faults f; f.echoCmd = 0x22; return f; }
// A frame header announcing more than comes: the gathered bytes never end a frame.
Faults extra() { Faults f; f.extraBytes = {0x05, 0x00, 0x01}; return f; }
// The table expects 0x30 after at least 900 ms for 40 garbage bytes.
Faults garbage() { Faults f; f.garbageBytes = 40; return f; }
Faults overlong() { Faults f; f.extraBytes = Bytes(6000, 0x7E); return f; }

// A function-local static, so the table is built once and params() and the test-name generator
// index the same vector; a Param index stays valid for the whole run.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"Silent", {Via::Pty, Via::Tcp}, Command::Info, Action::ReplyFault, silent(), 0x30, 450, kLoose, true},
        {"SilentInventoryPty", {Via::Pty}, Command::Inventory, Action::ReplyFault, silent(), 0x30, 950, kLoose, true},
        {"SilentInventoryTcp", {Via::Tcp}, Command::Inventory, Action::ReplyFault, silent(), 0x30, 450, kLoose, true},
        {"ManyPieces", {Via::Pty, Via::Tcp}, Command::Info, Action::ReplyFault, inPieces(), 0x00, 0, kLoose, false},
        {"ManyPiecesInventory", {Via::Pty, Via::Tcp}, Command::Inventory, Action::ReplyFault, inPieces(), 0x01, 0,
         kLoose, false},
        {"WrongCrc", {Via::Pty, Via::Tcp}, Command::Info, Action::ReplyFault, wrongCrc(), 0x31, 0, kLoose, true},
        {"WrongCrcInventory", {Via::Pty, Via::Tcp}, Command::Inventory, Action::ReplyFault, wrongCrc(), 0x31, 0,
         kLoose, true},
        {"WrongEcho", {Via::Pty, Via::Tcp}, Command::Info, Action::ReplyFault, wrongEcho(), 0xEE, 0, kLoose, true},
        {"ExtraBytes", {Via::Pty, Via::Tcp}, Command::Info, Action::ReplyFault, extra(), 0x30, 900, kLoose, true},
        {"ExtraBytesInventory", {Via::Pty, Via::Tcp}, Command::Inventory, Action::ReplyFault, extra(), 0x30, 900,
         kLoose, true},
        {"Garbage", {Via::Pty, Via::Tcp}, Command::Info, Action::ReplyFault, garbage(), 0x30, 900, kLoose, true},
        {"GarbageInventory", {Via::Pty, Via::Tcp}, Command::Inventory, Action::ReplyFault, garbage(), 0x30, 900,
         kLoose, true},
        // Serial gathering gives up once the buffer is full; TCP drops the excess.
        {"LongerThanAnyBuffer", {Via::Pty, Via::Tcp}, Command::Info, Action::ReplyFault, overlong(), 0x30, 0,
         kLoose, true},
        {"LongerThanAnyBufferInventory", {Via::Pty, Via::Tcp}, Command::Inventory, Action::ReplyFault, overlong(),
         0x30, 0, kLoose, true},
        {"BurstBetweenCommands", {Via::Pty, Via::Tcp}, Command::Info, Action::Burst, {}, 0x00, 0, kLoose, false},
        {"ClosedMidFrame", {Via::Pty, Via::Tcp}, Command::Info, Action::HalfFrameClose, {}, 0x30, 900, kLoose,
         true},
        {"ClosedBetweenCommands", {Via::Pty, Via::Tcp}, Command::Info, Action::ClosedBefore, {}, 0x30, 450, kLoose,
         true},
    };
    return all;
}

// rc stays -1 until a command runs; records counts the length-prefixed entries an inventory
// returned.
struct Outcome {
    int rc = -1;
    long long ms = 0;
    bool untouched = false;
    int records = 0;
};

// Each test builds its own simulator and link; TearDown closes whatever is still open, so a failed
// ASSERT partway through leaves no link behind.
class FaultLink : public ::testing::Test {
protected:
    void TearDown() override { closeLink(); }

    // The pty path reaches the library through the RQ71_C_COM<kCom> environment variable, set
    // before OpenComPort; TCP uses a port the simulator picked (tcpPorts {0}) and reads it back.
    void openLink(Via via) {
        via_ = via;
        SimConfig cfg;
        if (via == Via::Pty) cfg.pty = true; else cfg.tcpPorts = {0};
        sim_ = std::make_unique<SimReader>(std::move(cfg));
        for (std::uint8_t i = 0; i < kEpcCount; ++i) sim_->addTag(G2Tag::make(epcOf(i)));
        sim_->start();
        adr_ = 0xFF;
        if (via == Via::Pty) {
            ::setenv(("RQ71_C_COM" + std::to_string(kCom)).c_str(), sim_->ptyPath().c_str(), 1);
            // An ASSERT here returns only from openLink, so each caller checks HasFatalFailure
            // after it.
            ASSERT_EQ(OpenComPort(kCom, &adr_, 5, &handle_), 0);
        } else {
            char ip[] = "127.0.0.1";
            ASSERT_EQ(OpenNetPort(sim_->tcpPorts().at(0), ip, &adr_, &handle_), 0);
        }
    }
    void closeLink() {
        // handle_ > 0 skips the close when the open failed or the link is already closed; a pty
        // link closes with CloseSpecComPort, a TCP link with CloseNetPort.
        if (handle_ > 0) via_ == Via::Pty ? CloseSpecComPort(handle_) : CloseNetPort(handle_);
        handle_ = 0;
        sim_.reset();
    }

    Outcome run(Command c) {
        Outcome o;
        Stopwatch w;
        if (c == Command::Info) {
            ReaderInfo info;
            info.adr = adr_;
            // untouched compares the whole ReaderInfo with this copy, so any field written on a
            // failed call shows.
            const ReaderInfo before = info;
            o.rc = info.get(handle_);
            o.ms = w.ms();
            o.untouched = info == before;
            if (o.rc == 0) {
                // A successful reply must carry the simulated reader's defaults: address 0x00 and
                // scan 10.
                EXPECT_EQ(info.adr, 0x00);
                EXPECT_EQ(info.scan, 10);
            }
            return o;
        }
        // The list has 16 bytes past RQ71_REPLY_CAPACITY, and everything starts as 0xA5 or -7;
        // untouched holds only if none of it changed, adr included.
        std::vector<unsigned char> list(RQ71_REPLY_CAPACITY + 16, 0xA5);
        int total = -7, count = -7;
        unsigned char adr = adr_;
        o.rc = Inventory_G2(&adr, 0, 0, 0, list.data(), &total, &count, handle_);
        o.ms = w.ms();
        o.untouched = total == -7 && count == -7 && adr == adr_ &&
                      std::all_of(list.begin(), list.end(), [](unsigned char b) { return b == 0xA5; });
        // Each record is a length byte and then that many EPC bytes; 25 twelve-byte EPCs give
        // total 325, walked in 25 steps of 13; after a failure total stays -7 and nothing is
        // counted.
        for (int at = 0; at < total; at += 1 + list[at]) ++o.records;
        return o;
    }

    // Reads what the reader sent on its own until nothing more comes.
    void settle() {
        std::vector<unsigned char> buf(RQ71_REPLY_CAPACITY);
        int quiet = 0;
        // It stops after two 0xEE results in a row, 50 ms apart, and any other result restarts the
        // count; 200 tries cap the wait at about 10 s.
        for (int i = 0; i < 200 && quiet < 2; ++i) {
            int n = 0;
            quiet = ReadActiveModeData(buf.data(), &n, handle_) == 0xEE ? quiet + 1 : 0;
            std::this_thread::sleep_for(50ms);
        }
    }

    // Sends a reply's first bytes once the request is in, then ends the pty
    // or the connection while the library waits for the rest.
    std::thread halfFrameThenClose() {
        // Clearing first means waitForRequests(1) counts only the request of the command about to
        // run.
        sim_->clearRequests();
        Faults f;
        f.silent = true;
        f.delayMs = 200;
        f.closeConnection = true;  // TCP; the pty is stopped below
        sim_->setFaults(f);
        return std::thread([this] {
            if (!sim_->waitForRequests(1, 3000ms)) return;
            // Following the length-first framing that nextFrame reads, 0x11 announces 17 more
            // bytes and only 4 follow, so the library is still waiting when the link ends.
            const Bytes head = Bytes{0x11, 0x00, 0x21, 0x00, 0x03};
            sim_->sendUnsolicited(head);
            if (via_ == Via::Pty) {
                // Stopping 100 ms after the head gives those bytes time to reach the library
                // before the pty goes away.
                std::this_thread::sleep_for(100ms);
                sim_->stop();
            }
        });
    }

    void burst() {
        Bytes bytes(6000);
        // A repeating pattern (1, 8, 15, ...) so the bytes read back can be checked for order
        // against the start of the burst.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        sim_->sendUnsolicited(bytes);
        // A pty read returns at most 1000 bytes and a TCP read up to RQ71_REPLY_CAPACITY; the
        // 6100-byte buffer shows any write beyond that.
        const int cap = via_ == Via::Pty ? 1000 : RQ71_REPLY_CAPACITY;
        std::vector<unsigned char> buf(6100, 0xA5);
        int n = 0, rc = 0xEE;
        // It polls up to 100 times, 20 ms apart, until the library has something other than 0xEE
        // to give.
        for (int i = 0; i < 100 && rc == 0xEE; ++i) {
            std::this_thread::sleep_for(20ms);
            rc = ReadActiveModeData(buf.data(), &n, handle_);
        }
        ASSERT_EQ(rc, 0);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, cap);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, bytes.begin())) << "the start of the burst, in order";
        EXPECT_TRUE(std::all_of(buf.begin() + cap, buf.end(), [](unsigned char b) { return b == 0xA5; }))
            << "nothing past the caller's documented buffer";
    }

    static constexpr int kCom = 201;
    std::unique_ptr<SimReader> sim_;
    Via via_ = Via::Pty;
    unsigned char adr_ = 0xFF;
    int handle_ = 0;
};

const char* nameOf(Via v) { return v == Via::Pty ? "pty" : "tcp"; }

// One test instance: a row of cases() and one transport from that row's list.
struct Param {
    std::size_t index;
    Via via;
};

// For example, Silent lists both links and adds {0, Pty} and {0, Tcp}, while SilentInventoryPty
// adds one entry.
std::vector<Param> params() {
    std::vector<Param> out;
    for (std::size_t i = 0; i < cases().size(); ++i)
        for (const Via v : cases()[i].via) out.push_back({i, v});
    return out;
}

class FaultMatrix : public FaultLink, public ::testing::WithParamInterface<Param> {};

TEST_P(FaultMatrix, GivesItsResultInTimeAndTheNextCommandWorks) {
    const Case& c = cases()[GetParam().index];
    const Via via = GetParam().via;
    openLink(via);
    // openLink's ASSERTs return only from openLink, so a failed open has to stop the test here.
    ASSERT_FALSE(HasFatalFailure());
    Outcome o;
    bool relink = false;
    switch (c.action) {
        case Action::ReplyFault:
            sim_->setFaults(c.faults, 0);  // every frame of the reply
            o = run(c.command);
            // Cleared so the follow-up commands below get clean replies.
            sim_->clearFaults();
            break;
        case Action::HalfFrameClose: {
            std::thread t = halfFrameThenClose();
            o = run(c.command);
            t.join();
            // The fault ended the link, so a fresh simulator and link are needed before the
            // follow-up commands.
            relink = true;
            break;
        }
        case Action::ClosedBefore:
            if (via == Via::Pty) {
                // With the pty stopped before the command, the request goes to a link with no
                // reader behind it.
                sim_->stop();
            } else {
                Faults f;
                f.closeConnection = true;
                // closeConnection makes the simulator drop the connection after its next reply, so
                // one Info must still succeed; the 100 ms let the close reach the library.
                sim_->setFaults(f);
                ASSERT_EQ(run(Command::Info).rc, 0) << "the reply before the close";
                std::this_thread::sleep_for(100ms);
            }
            o = run(c.command);
            relink = true;
            break;
        case Action::Burst:
            settle();  // a TCP link keeps the last reply until read or sent over
            burst();
            // Drains what is left of the 6000 bytes after burst() read its share, so the measured
            // command starts on a quiet link.
            settle();
            o = run(c.command);
            break;
    }
    EXPECT_EQ(o.rc, c.result);
    EXPECT_GE(o.ms, c.minMs);
    EXPECT_LE(o.ms, c.maxMs);
    if (c.outputsUntouched) {
        EXPECT_TRUE(o.untouched) << "no output written on failure";
    }
    // Only a successful inventory is checked for a full list; failures have no records to count.
    if (c.command == Command::Inventory && o.rc == 0x01) {
        EXPECT_EQ(o.records, kEpcCount);
    }

    if (relink) {
        closeLink();
        openLink(via);
        ASSERT_FALSE(HasFatalFailure());
    } else {
        settle();  // what is left of the fault's bytes
    }
    EXPECT_EQ(run(Command::Info).rc, 0) << "the next command on a healthy link";
    EXPECT_EQ(run(Command::Inventory).rc, 0x01);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& p) {
                             // Names such as Silent_pty or Garbage_tcp.
                             return std::string(cases()[p.param.index].name) + "_" + nameOf(p.param.via);
                         });

// A loopback port with nothing listening: every connect is refused at once.
int refusingPort() {
    // Binding to port 0 on loopback lets the system pick a free port; closing the socket leaves
    // nothing listening, so connects to it are refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        // -1 on failure, which the ASSERT_GE(port, 1024) in the caller catches.
        return -1;
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST_F(FaultLink, ModuleRefusingConnectionsFailsTheOpenAndLeavesTheAddress) {
    const int port = refusingPort();
    ASSERT_GE(port, 1024);
    char ip[] = "127.0.0.1";
    unsigned char adr = 0x42;
    int handle = 77;
    Stopwatch w;
    // A refused connect must give 0x30 within kLoose, set the handle to -1 and leave the address
    // byte as the caller set it.
    EXPECT_EQ(OpenNetPort(port, ip, &adr, &handle), 0x30);
    EXPECT_LE(w.ms(), kLoose);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(adr, 0x42);
    // Closing a port that never opened still returns 0.
    EXPECT_EQ(CloseNetPort(port), 0);

    openLink(Via::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(run(Command::Info).rc, 0) << "a healthy module right after";
}

}  // namespace
