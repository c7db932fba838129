// The simulated reader, driven the way the host library drives a reader:
// through the slave side of its pty and through raw TCP connections.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "crc16.h"
#include "frame_assembler.h"
#include "sim_reader.h"

// Passed to posix_spawn so the simulator runs with the test's own environment.
extern char** environ;

namespace {

using namespace rq71::sim;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a test waits for bytes that must come. Only a broken simulator
// gets near it.
constexpr auto kPatience = 10s;

// Len 0x04 counts the bytes after it: broadcast address 0xFF, command 0x21 and two CRC bytes.
const Bytes kInfoRequest{0x04, 0xFF, 0x21, 0x19, 0x95};
// Len 0x0D, address 0x00, command 0x21, status 0x00, eight data bytes, then CRC. Data bytes 8 and
// 9 carry the frequency fields. Byte 10 is the power, which reads 0x11 once powerDbm is set to 17
// in GetReaderInformationReplyBytes.
const Bytes kInfoReply{0x0D, 0x00, 0x21, 0x00, 0x03, 0x01, 0x09, 0x03, 0x4E, 0x00, 0x1E, 0x0A, 0xE8, 0xA0};

// A frame the reader answers with 0xFE; sent after a request that must stay
// unanswered, so a wrong answer would show up first, without timing.
Frame marker(std::uint8_t addr = 0xFF) { return makeCommand(addr, 0x7A); }

// Owns one descriptor, pty or socket, and closes it once. Copying is deleted so two objects never
// close the same fd.
class RawClient {
public:
    explicit RawClient(int fd) : fd_(fd) {}
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // write may take fewer bytes than offered, so it loops until all are out. A failed ASSERT
    // returns from send early.
    void send(const Bytes& b) {
        std::size_t done = 0;
        while (done < b.size()) {
            const ssize_t n = ::write(fd_, b.data() + done, b.size() - done);
            ASSERT_GT(n, 0) << std::strerror(errno);
            done += static_cast<std::size_t>(n);
        }
    }

    // One read of whatever is there; empty on time-out or end of stream.
    Bytes readSome(std::chrono::milliseconds timeout = kPatience) {
        pollfd p{fd_, POLLIN, 0};
        // Timeout and poll errors both return empty without setting eof_.
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return {};
        std::uint8_t buf[512];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        // A zero or failed read marks end of stream, which stops read() and waitEof().
        if (n <= 0) {
            eof_ = true;
            return {};
        }
        return Bytes(buf, buf + n);
    }

    // Exactly n bytes, or fewer if they do not come in time.
    Bytes read(std::size_t n, std::chrono::milliseconds timeout = kPatience) {
        Bytes out;
        const auto end = Clock::now() + timeout;
        while (out.size() < n && Clock::now() < end && !eof_) {
            pollfd p{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            // The remaining time can go negative between the loop check and this line, and poll
            // treats a negative timeout as waiting forever. The floor of 1 ms prevents that. A
            // timed-out poll just loops back to the deadline check.
            if (::poll(&p, 1, static_cast<int>(std::max(left.count(), 1L))) <= 0) continue;
            std::uint8_t buf[512];
            const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) {
                eof_ = true;
                break;
            }
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

    // The reply size must be known in advance; extra bytes stay queued for the next read.
    Bytes exchange(const Bytes& request, std::size_t replySize) {
        send(request);
        return read(replySize);
    }

    // True once the peer has closed (no more bytes pending).
    bool waitEof() {
        while (!eof_) {
            if (readSome().empty() && !eof_) return false;
        }
        return true;
    }

    int fd() const { return fd_; }

private:
    int fd_;
    bool eof_ = false;
};

// Raw mode stops the tty layer from echoing or translating bytes such as 0x0D. O_NOCTTY keeps the
// pty from becoming the test's controlling terminal. The final flush drops anything queued before
// this open.
std::unique_ptr<RawClient> openPty(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return nullptr;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B57600);
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcflush(fd, TCIOFLUSH);
    return std::make_unique<RawClient>(fd);
}

// TCP_NODELAY sends each small frame at once instead of letting Nagle's algorithm hold it back.
// Returns null if the connect to loopback fails.
std::unique_ptr<RawClient> openTcp(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<RawClient>(fd);
}

// a is taken by value, so callers' vectors are untouched.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The 6-byte reply to an unknown command: Len 0x05, address, the echoed command, status
// kIllegalCommand, CRC.
Frame illegal(std::uint8_t readerAddr, std::uint8_t cmd) { return makeReply(readerAddr, cmd, status::kIllegalCommand); }

// ---- Frames and the model, without transport --------------------------------

TEST(SimFrames, KnownBytesAndCrc) {
    EXPECT_EQ(makeCommand(0xFF, command::kGetReaderInformation), kInfoRequest);
    ReaderModel model;
    const auto replies = model.handle(kInfoRequest);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], kInfoReply);
    // With the default address 0x00, the marker gets 05 00 7A FE and its CRC.
    EXPECT_EQ(model.handle(marker()), std::vector<Frame>{(Bytes{0x05, 0x00, 0x7A, 0xFE, 0x33, 0x7E})});
}

TEST(SimFrames, ModelIgnoresMalformedFrames) {
    ReaderModel model;
    Bytes badCrc = kInfoRequest;
    // A single bit flip in the CRC. lenMismatch carries one byte more than Len 4 claims. Len 3
    // leaves no room for address, command and a two-byte CRC.
    badCrc[4] ^= 0x01;
    Bytes lenMismatch = cat(kInfoRequest, {0x00});
    for (const Bytes& f : {badCrc, lenMismatch, Bytes{0x03, 0xFF, 0x21, 0x00}, Bytes{}})
        EXPECT_TRUE(model.handle(f).empty()) << toHex(f);
}

TEST(SimFrames, FrequencyFieldsCarryBandAndChannels) {
    struct Case {
        int band, lo, hi;
        std::uint8_t dmaxfre, dminfre;
    };
    // Band 1 with channels 2..60 gives 0x3C (0 << 6 | 60) and 0x42 (1 << 6 | 2). Band 8 with 5..10
    // gives 0x8A and 0x05. Band 15 at channel 63 gives 0xFF in both bytes.
    for (const Case& c : {Case{4, 0, 14, 0x4E, 0x00}, Case{1, 2, 60, 0x3C, 0x42}, Case{8, 5, 10, 0x8A, 0x05},
                          Case{15, 63, 63, 0xFF, 0xFF}, Case{0, 0, 0, 0x00, 0x00}}) {
        ReaderState s;
        s.setFrequency(c.band, c.lo, c.hi);
        EXPECT_EQ(s.band(), c.band);
        EXPECT_EQ(s.minChannel(), c.lo);
        EXPECT_EQ(s.maxChannel(), c.hi);
        ReaderModel model(s);
        const auto r = model.handle(kInfoRequest);
        ASSERT_EQ(r.size(), 1u);
        // Reply bytes 8 and 9 hold the maximum and the minimum, the same layout pinned() builds in
        // the radio test.
        EXPECT_EQ(r[0][8], c.dmaxfre) << "band " << c.band;
        EXPECT_EQ(r[0][9], c.dminfre) << "band " << c.band;
    }
}

// Covers joined, split and byte-by-byte input, Len bytes too small to start a frame, and a bad-CRC
// frame. The bad frame goes whole so its inner bytes are never read as a new frame. A tail of
// 0x05, 0xFF is left buffered as 2 bytes.
TEST(SimFrames, AssemblerCutsStreams) {
    const Bytes unk = marker();
    Bytes badCrc = kInfoRequest;
    badCrc[3] ^= 0x40;
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<Frame> frames;
        std::size_t left;  // bytes still waiting after the last frame
    };
    const Case cases[] = {
        {"one frame", {kInfoRequest}, {kInfoRequest}, 0},
        {"two frames in one chunk", {cat(unk, kInfoRequest)}, {unk, kInfoRequest}, 0},
        {"byte by byte", {{0x04}, {0xFF}, {0x21}, {0x19}, {0x95}}, {kInfoRequest}, 0},
        {"short Len bytes skipped", {cat({0x00, 0x01, 0x03}, kInfoRequest)}, {kInfoRequest}, 0},
        {"bad CRC frame dropped whole", {cat(badCrc, kInfoRequest)}, {kInfoRequest}, 0},
        {"partial frame waits", {cat(kInfoRequest, {0x05, 0xFF})}, {kInfoRequest}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameAssembler a;
        std::vector<Frame> got;
        for (const Bytes& ch : c.chunks) {
            a.feed(ch);
            while (auto f = a.next()) got.push_back(*f);
        }
        EXPECT_EQ(got, c.frames);
        EXPECT_EQ(a.buffered(), c.left);
    }
}

// dropStale discards only an incomplete tail and returns how many bytes it dropped. A complete
// frame waiting in the buffer is never dropped.
TEST(SimFrames, StaleDropKeepsCompleteFrames) {
    FrameAssembler a;
    a.feed(kInfoRequest);
    EXPECT_EQ(a.dropStale(), 0u);
    EXPECT_EQ(a.next(), kInfoRequest);
    // Len 0x0A promises 11 bytes but only 3 arrive, so next() has nothing to return.
    a.feed(Bytes{0x0A, 0x00, 0x21});
    EXPECT_FALSE(a.next());
    EXPECT_EQ(a.dropStale(), 3u);
    a.feed(kInfoRequest);
    EXPECT_EQ(a.next(), kInfoRequest);
}

// ---- Through a transport -----------------------------------------------------

enum class Transport { Pty, Tcp };

// Each test runs once over the pty and once over TCP. Port 0 lets the system choose, and
// tcpPorts() reports the port actually bound.
class SimOverTransport : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        SimConfig cfg;
        cfg.pty = true;
        cfg.tcpPorts = {0};
        sim = std::make_unique<SimReader>(cfg);
        sim->start();
        client = connect();
        ASSERT_TRUE(client);
    }

    std::unique_ptr<RawClient> connect() {
        return GetParam() == Transport::Pty ? openPty(sim->ptyPath()) : openTcp(sim->tcpPorts().at(0));
    }

    // The marker's 0xFE reply comes next, and nothing before it.
    void expectMarkerAnsweredNext() {
        client->send(marker());
        // The reply carries the reader's current address from state(), not the broadcast address
        // the marker was sent to.
        const Frame want = illegal(sim->state().address, 0x7A);
        EXPECT_EQ(client->read(want.size()), want);
    }

    std::unique_ptr<SimReader> sim;
    std::unique_ptr<RawClient> client;
};

INSTANTIATE_TEST_SUITE_P(Both, SimOverTransport, ::testing::Values(Transport::Pty, Transport::Tcp),
                         [](const auto& p) { return p.param == Transport::Pty ? "Pty" : "Tcp"; });

TEST_P(SimOverTransport, GetReaderInformationReplyBytes) {
    EXPECT_EQ(client->exchange(kInfoRequest, kInfoReply.size()), kInfoReply);

    // setState takes a modified copy of the state. The new address 0x0A and power 0x11 appear at
    // reply bytes 1 and 10, and the CRC changes with them.
    ReaderState s = sim->state();
    s.address = 0x0A;
    s.powerDbm = 17;
    sim->setState(s);
    const Bytes expected{0x0D, 0x0A, 0x21, 0x00, 0x03, 0x01, 0x09, 0x03, 0x4E, 0x00, 0x11, 0x0A, 0xA8, 0x34};
    EXPECT_EQ(client->exchange(makeCommand(0x0A, 0x21), expected.size()), expected);
}

TEST_P(SimOverTransport, AnswersOwnAndBroadcastAddressOnly) {
    ReaderState s = sim->state();
    s.address = 0x05;
    sim->setState(s);
    struct Case {
        std::uint8_t to;
        bool answered;
    };
    // Only the own address 0x05 and broadcast 0xFF get answers. 0x00, the default address, is no
    // longer this reader's.
    for (const Case& c : {Case{0x05, true}, Case{0xFF, true}, Case{0x00, false}, Case{0x06, false}, Case{0xFE, false}}) {
        SCOPED_TRACE(static_cast<int>(c.to));
        client->send(makeCommand(c.to, 0x21));
        if (c.answered) {
            const Bytes r = client->read(14);
            ASSERT_EQ(r.size(), 14u);
            EXPECT_EQ(r[1], 0x05);  // the reader's own address, whatever was asked
            EXPECT_EQ(r[2], 0x21);
            EXPECT_EQ(r[3], 0x00);
            EXPECT_TRUE(rq71::frameCrcOk(r.data(), r.size()));
        }
        // If an unaddressed request had been answered, its 14 bytes would arrive ahead of the
        // marker's reply and fail this check without any wait.
        expectMarkerAnsweredNext();
    }
}

TEST_P(SimOverTransport, UnknownCommandGetsIllegalCommandStatus) {
    for (std::uint8_t cmd : std::array<std::uint8_t, 4>{0x00, 0x23, 0x7A, 0xFE}) {
        // Each answer is the bare 6-byte illegal reply from address 0x00, even though the request
        // carried two data bytes.
        EXPECT_EQ(client->exchange(makeCommand(0xFF, cmd, Bytes{0x01, 0x02}), 6), illegal(0x00, cmd));
    }
}

TEST_P(SimOverTransport, StreamGarbageIsSkipped) {
    Bytes badCrc = kInfoRequest;
    badCrc[4] ^= 0x80;
    // Bad CRC and junk before a good frame; the good one is answered at once.
    client->send(cat(cat(badCrc, {0x00, 0x02, 0x03}), kInfoRequest));
    EXPECT_EQ(client->read(kInfoReply.size()), kInfoReply);
    // Two frames in one write: both answered, in order.
    client->send(cat(marker(), kInfoRequest));
    // 6 is the length of the marker's illegal-command reply.
    EXPECT_EQ(client->read(6 + kInfoReply.size()), cat(illegal(0x00, 0x7A), kInfoReply));
    // A frame in two writes.
    client->send({0x04, 0xFF});
    // The pause makes the two halves likely to arrive in separate reads, so the simulator has to
    // join them.
    std::this_thread::sleep_for(50ms);
    client->send({0x21, 0x19, 0x95});
    EXPECT_EQ(client->read(kInfoReply.size()), kInfoReply);
    expectMarkerAnsweredNext();
}

// Each case maps the correct reply to the bytes its fault should produce. All faults are armed for
// one reply frame.
TEST_P(SimOverTransport, FaultsSpoilTheReply) {
    struct Case {
        const char* name;
        Faults faults;
        std::function<Bytes(Bytes)> expected;
    };
    Faults silent;
    silent.silent = true;
    Faults corrupt;
    corrupt.corruptCrc = true;
    Faults echo;
    echo.echoCmd = 0x22;
    Faults extra;
    extra.extraBytes = {0xAA, 0xBB, 0xCC};
    const Case cases[] = {
        {"silent", silent, [](Bytes) { return Bytes{}; }},
        {"corrupt CRC", corrupt,
         [](Bytes b) {
             // Flips every bit of the last CRC byte, so the check fails.
             b.back() ^= 0xFF;
             return b;
         }},
        {"echo other code", echo,
         [](Bytes b) {
             // The command byte is changed and the CRC recomputed over the first size-2 bytes, so
             // the frame is valid but answers another command.
             b[2] = 0x22;
             rq71::appendCrc16(b.data(), b.size() - 2);
             return b;
         }},
        {"extra bytes", extra, [](Bytes b) { return cat(b, {0xAA, 0xBB, 0xCC}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->setFaults(c.faults, 1);
        const Bytes want = c.expected(kInfoReply);
        client->send(kInfoRequest);
        EXPECT_EQ(client->read(want.size()), want);
        // The fault was for one reply only.
        expectMarkerAnsweredNext();
    }
    // Confirms the corrupt-CRC expectation really fails the CRC check rather than landing on a
    // valid value.
    EXPECT_FALSE(rq71::frameCrcOk(cases[1].expected(kInfoReply).data(), kInfoReply.size()));
}

TEST_P(SimOverTransport, GarbageReplacesTheReply) {
    Faults f;
    f.garbageBytes = 9;
    sim->setFaults(f, 1);
    const Bytes first = client->exchange(kInfoRequest, 9);
    ASSERT_EQ(first.size(), 9u);
    // The 9 garbage bytes must not start like the real reply (Len, address, command).
    EXPECT_NE(Bytes(first.begin(), first.begin() + 3), Bytes(kInfoReply.begin(), kInfoReply.begin() + 3));
    expectMarkerAnsweredNext();
    sim->setFaults(f, 1);
    EXPECT_EQ(client->exchange(kInfoRequest, 9), first) << "garbage is the same every time";
    expectMarkerAnsweredNext();
}

// The first readSome gets only the 3-byte first piece, because the 400 ms pause holds the rest
// back. The lower bound counts the 200 ms delay once plus two pauses.
TEST_P(SimOverTransport, PiecesAndDelayArriveLate) {
    Faults f;
    f.pieces = {3, 4};
    f.pauseMs = 400;
    f.delayMs = 200;
    sim->setFaults(f, 1);
    const auto t0 = Clock::now();
    client->send(kInfoRequest);
    const Bytes firstPiece = client->readSome();
    EXPECT_EQ(firstPiece, Bytes(kInfoReply.begin(), kInfoReply.begin() + 3));
    const Bytes rest = client->read(kInfoReply.size() - firstPiece.size());
    // The simulator never sends early, so these lower bounds hold on any machine.
    EXPECT_GE(Clock::now() - t0, 200ms + 2 * 400ms);
    EXPECT_EQ(cat(firstPiece, rest), kInfoReply);
    expectMarkerAnsweredNext();
}

TEST_P(SimOverTransport, RequestsAreRecorded) {
    // Recorded even though it is addressed elsewhere. Recording can lag the reply, hence the wait.
    client->send(makeCommand(0x33, 0x21));  // another reader's: recorded, not answered
    client->send(kInfoRequest);
    EXPECT_EQ(client->read(kInfoReply.size()), kInfoReply);
    ASSERT_TRUE(sim->waitForRequests(2, kPatience));
    EXPECT_EQ(sim->requests(), (std::vector<Frame>{makeCommand(0x33, 0x21), kInfoRequest}));
    sim->clearRequests();
    EXPECT_TRUE(sim->requests().empty());
    // After clearing, no new request comes, so the 50 ms wait fails.
    EXPECT_FALSE(sim->waitForRequests(1, 50ms));
}

// ---- Fault counting and model extension ------------------------------------

class SimTcp : public ::testing::Test {
protected:
    // Two listeners on system-chosen ports; the client uses the first and the second is left for
    // other connections.
    void SetUp() override {
        SimConfig cfg;
        cfg.tcpPorts = {0, 0};
        sim = std::make_unique<SimReader>(cfg);
        sim->start();
        client = openTcp(sim->tcpPorts().at(0));
        ASSERT_TRUE(client);
    }
    std::unique_ptr<SimReader> sim;
    std::unique_ptr<RawClient> client;
};

// setFaults(f, n) spoils the next n reply frames, and n = 0 keeps the fault until clearFaults.
TEST_F(SimTcp, FaultCountIsInReplyFrames) {
    Faults corrupt;
    corrupt.corruptCrc = true;
    auto crcOk = [&] {
        const Bytes r = client->exchange(kInfoRequest, kInfoReply.size());
        EXPECT_EQ(r.size(), kInfoReply.size());
        return rq71::frameCrcOk(r.data(), r.size());
    };
    sim->setFaults(corrupt, 2);
    EXPECT_FALSE(crcOk());
    EXPECT_FALSE(crcOk());
    EXPECT_TRUE(crcOk());

    sim->setFaults(corrupt, 0);  // until cleared
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(crcOk());
    sim->clearFaults();
    EXPECT_TRUE(crcOk());

    // A command answered by two frames uses one count per frame.
    sim->withModel([](ReaderModel& m) {
        // Replaces command 0x01's handler with one that answers with two 7-byte frames (statuses
        // 0x03 and 0x01). A count of 1 then spoils only the first.
        m.setHandler(0x01, [](ReaderModel& mm, const Request& req) {
            return std::vector<Frame>{mm.reply(req, 0x03, Bytes{0x11}), mm.reply(req, 0x01, Bytes{0x22})};
        });
    });
    sim->setFaults(corrupt, 1);
    const Bytes both = client->exchange(makeCommand(0xFF, 0x01), 14);
    ASSERT_EQ(both.size(), 14u);
    EXPECT_EQ(both[3], 0x03);
    EXPECT_FALSE(rq71::frameCrcOk(both.data(), 7));
    EXPECT_EQ(Bytes(both.begin() + 7, both.end()), makeReply(0x00, 0x01, 0x01, Bytes{0x22}));
}

// closeConnection lets the reply out, then closes.
TEST_F(SimTcp, CloseConnectionAfterReply) {
    Faults f;
    f.closeConnection = true;
    sim->setFaults(f, 1);
    EXPECT_EQ(client->exchange(kInfoRequest, kInfoReply.size()), kInfoReply);
    EXPECT_TRUE(client->waitEof());

    // Silent and close: the connection goes without a byte.
    f.silent = true;
    sim->setFaults(f, 1);
    // With silent also set, the connection closes without a byte. A new connection is needed
    // because the first one was closed.
    auto second = openTcp(sim->tcpPorts().at(0));
    ASSERT_TRUE(second);
    second->send(kInfoRequest);
    EXPECT_TRUE(second->read(1).empty());
    EXPECT_TRUE(second->waitEof());

    // The listener goes on serving.
    auto third = openTcp(sim->tcpPorts().at(0));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->exchange(kInfoRequest, kInfoReply.size()), kInfoReply);
}

// A reply goes only to the connection that asked, while unsolicited bytes go to every open
// connection.
TEST_F(SimTcp, RepliesGoToTheAskerUnsolicitedToAll) {
    const auto ports = sim->tcpPorts();
    ASSERT_EQ(ports.size(), 2u);
    ASSERT_NE(ports[0], ports[1]);
    auto other = openTcp(ports[1]);
    ASSERT_TRUE(other);
    // Both connections must be registered before sendUnsolicited, or one of them could miss the
    // bytes.
    ASSERT_TRUE(sim->waitForConnections(2, kPatience));

    other->send(marker());
    client->send(kInfoRequest);
    EXPECT_EQ(client->read(kInfoReply.size()), kInfoReply);
    EXPECT_EQ(other->read(6), illegal(0x00, 0x7A));

    const Bytes active{0x07, 0x00, 0xEE, 0x00, 0x12, 0x34, 0x56, 0x78};
    sim->sendUnsolicited(active);
    EXPECT_EQ(client->read(active.size()), active);
    EXPECT_EQ(other->read(active.size()), active);

    // From inside a handler too, as active mode will do.
    sim->withModel([](ReaderModel& m) {
        m.setHandler(0x50, [](ReaderModel& mm, const Request& req) {
            mm.sendUnsolicited(Bytes{0xAB});
            return std::vector<Frame>{mm.reply(req, 0x00)};
        });
    });
    client->send(makeCommand(0xFF, 0x50));
    EXPECT_EQ(other->read(1), Bytes{0xAB});
    const Bytes reply = makeReply(0x00, 0x50, 0x00);
    const Bytes mine = client->read(reply.size() + 1);
    // The handler's unsolicited byte and the reply reach the asker in either order.
    EXPECT_TRUE(mine == cat(reply, {0xAB}) || mine == cat({0xAB}, reply)) << toHex(mine);
}

// A non-loopback bind address is refused when start() runs, not when the object is built. A second
// start throws, stop() closes open connections, and a second stop() is allowed.
TEST(SimReaderLife, RefusesNonLoopbackAndStopsPromptly) {
    SimConfig bad;
    bad.tcpPorts = {0};
    bad.bindAddress = "0.0.0.0";
    SimReader refused(bad);
    EXPECT_THROW(refused.start(), std::invalid_argument);

    SimConfig cfg;
    cfg.pty = true;
    cfg.tcpPorts = {0};
    SimReader sim(cfg);
    sim.start();
    EXPECT_THROW(sim.start(), std::logic_error);
    auto c = openTcp(sim.tcpPorts().at(0));
    ASSERT_TRUE(c);
    ASSERT_TRUE(sim.waitForConnections(1, kPatience));
    sim.stop();
    EXPECT_FALSE(sim.running());
    EXPECT_TRUE(c->waitEof());
    sim.stop();
}

TEST(SimReaderLife, PtySurvivesHostReopening) {
    SimConfig cfg;
    cfg.pty = true;
    SimReader sim(cfg);
    sim.start();
    // The pty path must begin with /dev/pts/.
    ASSERT_EQ(sim.ptyPath().rfind("/dev/pts/", 0), 0u) << sim.ptyPath();
    for (int round = 0; round < 3; ++round) {
        auto c = openPty(sim.ptyPath());
        ASSERT_TRUE(c);
        EXPECT_EQ(c->exchange(kInfoRequest, kInfoReply.size()), kInfoReply) << "round " << round;
    }
    // Unsolicited bytes with the host away are no error. Some of them may
    // still reach it, depending on when its flush on open runs.
    sim.sendUnsolicited(Bytes(100, 0x55));
    auto c = openPty(sim.ptyPath());
    ASSERT_TRUE(c);
    c->send(kInfoRequest);
    Bytes got = c->read(kInfoReply.size());
    // Reads one byte at a time until the tail matches the reply or 100 + 14 bytes have come in.
    // The leading unsolicited 0x55 bytes may number anywhere from none to 100.
    while (got.size() >= kInfoReply.size() && got.size() < 100 + kInfoReply.size() &&
           !std::equal(kInfoReply.begin(), kInfoReply.end(), got.end() - static_cast<long>(kInfoReply.size())))
        got = cat(got, c->read(1));
    ASSERT_GE(got.size(), kInfoReply.size());
    EXPECT_EQ(Bytes(got.end() - static_cast<long>(kInfoReply.size()), got.end()), kInfoReply);
    // Every byte ahead of the reply must be a 0x55 left over from the unsolicited burst.
    EXPECT_EQ(Bytes(got.begin(), got.end() - static_cast<long>(kInfoReply.size())),
              Bytes(got.size() - kInfoReply.size(), 0x55));
}

TEST(SimReaderLife, QuietPartialFrameIsDropped) {
    SimConfig cfg;
    cfg.tcpPorts = {0};
    // After 100 ms of quiet, a partial frame is dropped. Otherwise the 5-byte request would be
    // read as the rest of the 11-byte frame and go unanswered.
    cfg.staleInputMs = 100;
    SimReader sim(cfg);
    sim.start();
    auto c = openTcp(sim.tcpPorts().at(0));
    ASSERT_TRUE(c);
    c->send({0x0A, 0x00, 0x21});  // promises 11 bytes, never sends them
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(c->exchange(kInfoRequest, kInfoReply.size()), kInfoReply);
}

// ---- The program -------------------------------------------------------------

class Program {
public:
    // Runs the simulator binary with stdout and stderr on pipes. O_CLOEXEC keeps the raw pipe ends
    // out of the child; only the dup2 copies on fds 1 and 2 stay. The parent closes the write ends
    // so its reads see end of stream once the child exits.
    explicit Program(const std::vector<std::string>& args) {
        int out[2], err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        std::vector<std::string> all{RQ71_SIM_READER_BIN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, RQ71_SIM_READER_BIN, &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    // Kills and reaps the child if wait() was never called.
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // Returns one line from buffered stdout, or nullopt on deadline, poll error or end of stream.
    // The 100 ms polls let the deadline be checked. POLLHUP is accepted so end of stream is read
    // and reported.
    std::optional<std::string> readLine() {
        const auto end = Clock::now() + kPatience;
        for (;;) {
            if (const auto nl = outBuf_.find('\n'); nl != std::string::npos) {
                std::string line = outBuf_.substr(0, nl);
                outBuf_.erase(0, nl + 1);
                return line;
            }
            pollfd p{out_, POLLIN, 0};
            if (Clock::now() >= end || ::poll(&p, 1, 100) < 0) return std::nullopt;
            if (!(p.revents & (POLLIN | POLLHUP))) continue;
            char buf[256];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            outBuf_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Runs to the end; returns the exit code, stdout and stderr.
    int wait(std::string* out = nullptr, std::string* err = nullptr) {
        std::string o = outBuf_, e;
        drain(out_, o);
        drain(err_, e);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        pid_ = -1;
        if (out) *out = o;
        if (err) *err = e;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

    void signal(int sig) { ::kill(pid_, sig); }

private:
    // Blocking reads until end of stream or an error.
    static void drain(int fd, std::string& into) {
        char buf[1024];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string outBuf_;
};

// --help must exit 0 and mention every option and RQ71_C_COM.
TEST(SimProgram, HelpExplainsEveryOption) {
    Program p({"--help"});
    std::string out;
    EXPECT_EQ(p.wait(&out), 0);
    for (const char* opt : {"--pty", "--tcp", "--bind", "--address", "--scan-time", "--power", "--band",
                            "--min-channel", "--max-channel", "--verbose", "--help", "RQ71_C_COM"})
        EXPECT_NE(out.find(opt), std::string::npos) << opt;
}

// Each bad command line must exit with status 2 and name the problem on stderr. The cases include
// address FF, port 70000, power 31, band 16, a minimum above the maximum, and a missing value.
TEST(SimProgram, BadOptionsAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--pty", "--frobnicate"}, "unknown option"},
        {{}, "nothing to serve"},
        {{"--tcp", "0", "--bind", "192.168.1.5"}, "not a loopback"},
        {{"--tcp", "70000"}, "--tcp"},
        {{"--pty", "--address", "FF"}, "--address"},
        {{"--pty", "--address", "zz"}, "--address"},
        {{"--pty", "--power", "31"}, "--power"},
        {{"--pty", "--band", "16"}, "--band"},
        {{"--pty", "--min-channel", "9", "--max-channel", "3"}, "above"},
        {{"--pty", "--scan-time"}, "needs a value"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        Program p(c.args);
        std::string err;
        EXPECT_EQ(p.wait(nullptr, &err), 2);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST(SimProgram, ServesTheEndpointsItPrints) {
    // The settings must show up in the reply: address 0x0A, power 17, and band 1 channels 2..60,
    // which give 0x3C, 0x42. The broadcast request is answered from 0x0A.
    Program p({"--pty", "--tcp", "0", "--address", "0A", "--power", "17", "--band", "1", "--min-channel", "2",
               "--max-channel", "60"});
    const auto ptyLine = p.readLine();
    const auto tcpLine = p.readLine();
    ASSERT_TRUE(ptyLine && tcpLine);
    ASSERT_EQ(ptyLine->rfind("pty /dev/pts/", 0), 0u) << *ptyLine;
    const std::string prefix = "tcp 127.0.0.1:";
    ASSERT_EQ(tcpLine->rfind(prefix, 0), 0u) << *tcpLine;
    const int port = std::stoi(tcpLine->substr(prefix.size()));
    ASSERT_GT(port, 0);

    const Bytes expected = makeReply(0x0A, 0x21, 0x00, Bytes{0x03, 0x01, 0x09, 0x03, 0x3C, 0x42, 17, 10});
    auto tcp = openTcp(static_cast<std::uint16_t>(port));
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->exchange(kInfoRequest, expected.size()), expected);
    // substr(4) strips the "pty " prefix, leaving the device path.
    auto pty = openPty(ptyLine->substr(4));
    ASSERT_TRUE(pty);
    EXPECT_EQ(pty->exchange(makeCommand(0x0A, 0x21), expected.size()), expected);

    p.signal(SIGTERM);
    // SIGTERM ends the program with status 0.
    EXPECT_EQ(p.wait(), 0);
}

TEST(SimProgram, VerbosePrintsTraffic) {
    Program p({"--tcp", "0", "--verbose"});
    const auto tcpLine = p.readLine();
    ASSERT_TRUE(tcpLine);
    auto tcp = openTcp(static_cast<std::uint16_t>(std::stoi(tcpLine->substr(tcpLine->rfind(':') + 1))));
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->exchange(kInfoRequest, kInfoReply.size()), kInfoReply);
    bool sawRequest = false, sawReply = false;
    while (!(sawRequest && sawReply)) {
        const auto line = p.readLine();
        ASSERT_TRUE(line);
        // With --verbose, each request is printed in hex after "> " and each reply after "< ".
        sawRequest |= line->find("> 04 FF 21 19 95") != std::string::npos;
        sawReply |= line->find("< 0D 00 21 00 03 01 09 03 4E 00 1E 0A E8 A0") != std::string::npos;
    }
    p.signal(SIGINT);
    // SIGINT also ends the program with status 0.
    EXPECT_EQ(p.wait(), 0);
}

}  // namespace
