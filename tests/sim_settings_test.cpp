// The simulated reader's settings and work-mode commands by raw frames, and
// its bit rate on the pty after Writebaud.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "model_client.h"
#include "reader_model.h"
#include "sim_reader.h"
#include "tty_rate.h"

namespace {

using namespace rq71::sim;
using namespace std::chrono_literals;

// Data of the reader-information reply. Its last four bytes are the two frequency bytes as
// written, then power and scan time, as the check at the end of the next test shows.
Bytes info(ModelClient& host) { return host.ask(command::kGetReaderInformation).data; }

// Each case sends one settings command to a fresh model. It expects success from address 0, the
// given reply data and a state that satisfies the case's predicate.
TEST(SimSettings, CommandsStoreTheirValues) {
    struct Case {
        const char* name;
        std::uint8_t cmd;
        Bytes params;
        // Checks only the fields the command should set.
        std::function<bool(const ReaderState&)> applied;
        // Every row except trigger time leaves this empty; trigger time must echo the stored
        // value.
        Bytes data = {};  // reply data
    };
    // The three frequency rows show one two-byte parameter setting band, lowest and highest
    // channel at once, e.g. 0x1F 0xDF must give band 3 with the single channel 31.
    const Case cases[] = {
        {"US band 0-49", command::kWriteDfre, {0x31, 0x80},
         [](const ReaderState& s) { return s.band() == 2 && s.minChannel() == 0 && s.maxChannel() == 49; }},
        {"factory frequencies", command::kWriteDfre, {0x3E, 0x00},
         [](const ReaderState& s) { return s.band() == 0 && s.maxChannel() == 62; }},
        {"one Korean channel", command::kWriteDfre, {0x1F, 0xDF},
         [](const ReaderState& s) { return s.band() == 3 && s.singleChannel() && s.minChannel() == 31; }},
        {"address", command::kWriteComAdr, {0x0A}, [](const ReaderState& s) { return s.address == 0x0A; }},
        {"scan time", command::kWriteScanTime, {30}, [](const ReaderState& s) { return s.scanTime == 30; }},
        {"bit rate", command::kWriteBaud, {6}, [](const ReaderState& s) { return s.bitRate() == 115200; }},
        {"power", command::kSetPowerDbm, {17}, [](const ReaderState& s) { return s.powerDbm == 17; }},
        {"buzzer and LED", command::kBuzzerAndLed, {1, 2, 3},
         [](const ReaderState& s) { return s.buzzerLed == std::array<std::uint8_t, 3>{1, 2, 3}; }},
        {"relay 2 only", command::kSetRelay, {2}, [](const ReaderState& s) { return s.relays == 2; }},
        {"Wiegand", command::kSetWgParameter, {3, 30, 10, 15},
         [](const ReaderState& s) { return s.wiegand == std::array<std::uint8_t, 4>{3, 30, 10, 15}; }},
        {"work mode", command::kSetWorkMode, {0x01, 0x12, 0x01, 0x02, 0x01, 0x00},
         [](const ReaderState& s) {
             return s.workMode == std::array<std::uint8_t, 6>{0x01, 0x12, 0x01, 0x02, 0x01, 0x00};
         }},
        {"accuracy", command::kSetAccuracy, {4}, [](const ReaderState& s) { return s.accuracy == 4; }},
        {"offset time", command::kSetOffsetTime, {100}, [](const ReaderState& s) { return s.offsetTime == 100; }},
        {"adaptive hopping", command::kSetFhssMode, {1}, [](const ReaderState& s) { return s.fhssMode == 1; }},
        {"trigger time", command::kSetTriggerTime, {30}, [](const ReaderState& s) { return s.triggerTime == 30; },
         {30}},
    };
    // A new model for each row, so no row sees the settings of an earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderModel model;
        ModelClient host(model);
        const Reply r = host.ask(c.cmd, c.params);
        EXPECT_EQ(r.status, status::kSuccess);
        EXPECT_EQ(r.address, 0x00) << "the reply comes from the address the request reached";
        EXPECT_EQ(r.data, c.data);
        EXPECT_TRUE(c.applied(model.state()));
    }

    // The information reply shows what was set.
    ReaderModel model;
    // Three commands to one model in turn; the information reply must then carry the frequency
    // bytes exactly as written (0x13 0x40), power 12 and scan time 3.
    ModelClient host(model);
    host.ask(command::kWriteDfre, Bytes{0x13, 0x40});
    host.ask(command::kSetPowerDbm, Bytes{12});
    host.ask(command::kWriteScanTime, Bytes{3});
    EXPECT_EQ(info(host), (Bytes{3, 1, 0x09, 0x03, 0x13, 0x40, 12, 3}));
}

// Each bad parameter must get the given status: 0xFF for a value out of range, 0xFD for the wrong
// number of parameter bytes. It must also leave the whole state equal to a default ReaderState.
TEST(SimSettings, RefusedValuesChangeNothing) {
    struct Case {
        const char* name;
        std::uint8_t cmd;
        Bytes params;
        std::uint8_t st;
    };
    const Case cases[] = {
        {"band 5", command::kWriteDfre, {0x40, 0x40}, 0xFF},
        {"EU channel 15", command::kWriteDfre, {0x4F, 0x00}, 0xFF},
        {"Chinese channel 20", command::kWriteDfre, {0x14, 0x40}, 0xFF},
        {"lowest above highest", command::kWriteDfre, {0x42, 0x05}, 0xFF},
        {"one frequency byte", command::kWriteDfre, {0x4E}, 0xFD},
        {"broadcast address", command::kWriteComAdr, {0xFF}, 0xFF},
        {"scan time 2", command::kWriteScanTime, {2}, 0xFF},
        {"bit rate code 3", command::kWriteBaud, {3}, 0xFF},
        {"bit rate code 7", command::kWriteBaud, {7}, 0xFF},
        {"power 31", command::kSetPowerDbm, {31}, 0xFF},
        {"power in two bytes", command::kSetPowerDbm, {10, 0}, 0xFD},
        {"relay bit 2", command::kSetRelay, {4}, 0xFF},
        {"buzzer two bytes", command::kBuzzerAndLed, {1, 2}, 0xFD},
        {"Wiegand format 4", command::kSetWgParameter, {4, 30, 10, 15}, 0xFF},
        {"pulse width 0", command::kSetWgParameter, {0, 30, 0, 15}, 0xFF},
        {"pulse interval 0", command::kSetWgParameter, {0, 30, 10, 0}, 0xFF},
        {"mode 4", command::kSetWorkMode, {4, 0, 1, 2, 1, 0}, 0xFF},
        {"ModeState bit 5", command::kSetWorkMode, {1, 0x20, 1, 2, 1, 0}, 0xFF},
        {"memory area 7", command::kSetWorkMode, {1, 0, 7, 2, 1, 0}, 0xFF},
        {"no words", command::kSetWorkMode, {1, 0, 1, 2, 0, 0}, 0xFF},
        {"33 words", command::kSetWorkMode, {1, 0, 1, 2, 33, 0}, 0xFF},
        {"block of 5", command::kSetWorkMode, {1, 0, 1, 2, 1}, 0xFD},
        {"accuracy 9", command::kSetAccuracy, {9}, 0xFF},
        {"offset 101", command::kSetOffsetTime, {101}, 0xFF},
        {"hopping 2", command::kSetFhssMode, {2}, 0xFF},
        {"trigger time in two bytes", command::kSetTriggerTime, {1, 2}, 0xFD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderModel model;
        ModelClient host(model);
        const Reply r = host.ask(c.cmd, c.params);
        EXPECT_EQ(r.status, c.st);
        // The whole state is compared, so a refused command that changed any field at all fails
        // the case.
        EXPECT_EQ(model.state(), ReaderState{});
    }
}

// Three clients share one model: one built without an address, one at the old address 0 and one at
// the new 0x2A. The WriteComAdr reply still comes from 0. After it, requests to 0 go unanswered,
// and 0x2A and the addressless client are both answered from 0x2A.
TEST(SimSettings, NewAddressTakesOverAfterTheReply) {
    ReaderModel model;
    ModelClient broadcast(model);
    ModelClient oldAdr(model, 0x00), newAdr(model, 0x2A);
    EXPECT_EQ(oldAdr.send(command::kWriteComAdr, Bytes{0x2A}),
              std::vector<Frame>{makeReply(0x00, command::kWriteComAdr, 0x00)});
    EXPECT_TRUE(oldAdr.send(command::kGetReaderInformation).empty());
    EXPECT_EQ(newAdr.ask(command::kGetReaderInformation).address, 0x2A);
    EXPECT_EQ(broadcast.ask(command::kGetReaderInformation).address, 0x2A);
}

// With saveFails set, each stored setting replies kSaveFailed, yet its new value is already in the
// state.
TEST(SimSettings, FailedSaveStillApplies) {
    ReaderModel model;
    model.state().saveFails = true;
    ModelClient host(model);
    EXPECT_EQ(host.ask(command::kSetPowerDbm, Bytes{20}).status, status::kSaveFailed);
    EXPECT_EQ(model.state().powerDbm, 20);
    EXPECT_EQ(host.ask(command::kWriteComAdr, Bytes{0x05}).status, status::kSaveFailed);
    EXPECT_EQ(model.state().address, 0x05);
    EXPECT_EQ(host.ask(command::kSetTriggerTime, Bytes{9}).status, status::kSaveFailed);
    // Asking saves nothing, relays are no stored setting.
    EXPECT_EQ(host.ask(command::kSetTriggerTime, Bytes{0xFF}).status, status::kSuccess);
    EXPECT_EQ(host.ask(command::kSetRelay, Bytes{3}).status, status::kSuccess);
    // A refused value reports a parameter error, not the failed save, even with saveFails set.
    EXPECT_EQ(host.ask(command::kSetPowerDbm, Bytes{40}).status, status::kParameterError);
}

// The read-back holds twelve bytes: four Wiegand bytes, six work-mode bytes, then accuracy and
// offset time. The first read shows the defaults in that layout, and the second read shows each
// value set, in the same order.
TEST(SimSettings, WorkModeParametersReadBack) {
    ReaderModel model;
    ModelClient host(model);
    EXPECT_EQ(host.send(command::kGetWorkModeParameter),
              std::vector<Frame>{makeReply(0x00, 0x36, 0x00, Bytes{0x00, 0x1E, 0x0A, 0x0F, 0x00, 0x00, 0x01, 0x02,
                                                                   0x01, 0x00, 0x08, 0x05})});
    host.ask(command::kSetWgParameter, Bytes{2, 50, 3, 4});
    host.ask(command::kSetWorkMode, Bytes{0x02, 0x0F, 0x03, 0x10, 0x04, 0x07});
    host.ask(command::kSetAccuracy, Bytes{0});
    host.ask(command::kSetOffsetTime, Bytes{77});
    const Reply r = host.ask(command::kGetWorkModeParameter);
    EXPECT_EQ(r.cmd, 0x36);
    EXPECT_EQ(r.data, (Bytes{2, 50, 3, 4, 0x02, 0x0F, 0x03, 0x10, 0x04, 0x07, 0, 77}));

    EXPECT_EQ(host.ask(command::kGetFhssMode).data, Bytes{0});
    host.ask(command::kSetFhssMode, Bytes{1});
    EXPECT_EQ(host.ask(command::kGetFhssMode).data, Bytes{1});

    // 0xFF asks for the trigger time without storing it: it reads 0 by default. Once 254 is
    // stored, a query returns 254, so 254 is a value and not a query.
    EXPECT_EQ(host.ask(command::kSetTriggerTime, Bytes{0xFF}).data, Bytes{0});
    EXPECT_EQ(host.ask(command::kSetTriggerTime, Bytes{254}).data, Bytes{254});
    EXPECT_EQ(host.ask(command::kSetTriggerTime, Bytes{0xFF}).data, Bytes{254});
    EXPECT_EQ(model.state().triggerTime, 254);
}

// ---- Bit rate on the pty ----------------------------------------------------------

class HostLine {
public:
    // Opens the pty as a host would. Raw mode stops the line discipline from changing bytes or
    // waiting for whole lines, and O_NOCTTY keeps the pty from becoming the test's controlling
    // terminal. The host starts at 57600 bit/s.
    explicit HostLine(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
        rate(57600);
    }
    ~HostLine() { ::close(fd_); }
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    // An ASSERT in a void member ends only this call; the test goes on with a failure recorded.
    void rate(int bitRate) { ASSERT_TRUE(setTtyBitRate(fd_, bitRate)); }
    void send(const Bytes& b) { ASSERT_EQ(::write(fd_, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
    // Collects up to n bytes, polling in 100 ms steps for at most 10 s in all. It returns fewer
    // bytes on timeout or end of input, so the caller's EXPECT_EQ shows the short reply. Each read
    // asks only for the bytes still missing, so later bytes stay for the next call.
    Bytes read(std::size_t n) {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (out.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            std::uint8_t buf[256];
            const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    Bytes exchange(const Bytes& request, std::size_t n) {
        send(request);
        return read(n);
    }

private:
    int fd_;
};

// Runs the whole SimReader on a pty alone, with no TCP ports. Its log callback counts lines that
// contain both "dropped" and "bit/s", and the test waits on that count before changing its own
// rate.
TEST(SimBitRate, WritebaudRepliesAtTheOldRateThenListensAtTheNew) {
    std::mutex mu;
    std::condition_variable cv;
    int dropped = 0;
    SimConfig cfg;
    cfg.pty = true;
    cfg.tcpPorts = {};
    cfg.log = [&](const std::string& line) {
        if (line.find("dropped") == std::string::npos || line.find("bit/s") == std::string::npos) return;
        // The count is shared with the test thread waiting below, hence the mutex and the notify.
        std::lock_guard lk(mu);
        ++dropped;
        cv.notify_all();
    };
    SimReader sim(cfg);
    sim.start();
    HostLine host(sim.ptyPath());
    const Frame infoRequest = makeCommand(0xFF, command::kGetReaderInformation);
    // The reply for a default state: power 30 and scan time 10 in the last two bytes.
    const Frame infoReply = makeReply(0x00, 0x21, 0x00, Bytes{3, 1, 0x09, 0x03, 0x4E, 0x00, 30, 10});
    EXPECT_EQ(host.exchange(infoRequest, infoReply.size()), infoReply);

    const Frame ok = makeReply(0x00, command::kWriteBaud, 0x00);
    // The Writebaud reply must still arrive whole at 57600, while the state already holds code 6.
    EXPECT_EQ(host.exchange(makeCommand(0xFF, command::kWriteBaud, Bytes{6}), ok.size()), ok);
    EXPECT_EQ(sim.state().bitRateCode, 6);

    // Still at 57600: the reader hears noise, and answers nothing.
    host.send(infoRequest);
    {
        std::unique_lock lk(mu);
        // Waiting until the drop is logged makes sure the garbled request is used up before the
        // host changes rate, so the next read sees only the new reply.
        ASSERT_TRUE(cv.wait_for(lk, 10s, [&] { return dropped > 0; }));
    }
    // Code 6 means 115200, as the settings table shows.
    host.rate(115200);
    EXPECT_EQ(host.exchange(infoRequest, infoReply.size()), infoReply) << "nothing else came before the reply";

    // 56000 has no termios constant; the reader follows it all the same.
    EXPECT_EQ(host.exchange(makeCommand(0xFF, command::kWriteBaud, Bytes{4}), ok.size()), ok);
    host.rate(56000);
    EXPECT_EQ(host.exchange(infoRequest, infoReply.size()), infoReply);
    // Refused codes leave the rate alone.
    const Frame refused = makeReply(0x00, command::kWriteBaud, 0xFF);
    // Code 3 is refused with 0xFF, and the next exchange at 56000 shows that the rate stayed.
    EXPECT_EQ(host.exchange(makeCommand(0xFF, command::kWriteBaud, Bytes{3}), refused.size()), refused);
    EXPECT_EQ(host.exchange(infoRequest, infoReply.size()), infoReply);
}

// Code 0 in the starting state must open the pty at 9600 bit/s, before any Writebaud.
TEST(SimBitRate, PtyStartsAtTheReadersRate) {
    SimConfig cfg;
    cfg.pty = true;
    cfg.state.bitRateCode = 0;
    SimReader sim(cfg);
    sim.start();
    const int fd = ::open(sim.ptyPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ttyBitRate(fd), 9600);
    ::close(fd);
}

}  // namespace
