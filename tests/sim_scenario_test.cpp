// Start-up scenarios: the file format, its errors, the committed example,
// and the program started with --scenario.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model_client.h"
#include "scenario.h"

// The test's own environment, handed to the spawned reader program by posix_spawn.
extern char** environ;

namespace {

using namespace rq71::sim;
using namespace std::chrono_literals;

// The example scenario file in the directory given by the RQ71_SIM_SCENARIOS_DIR macro; the later
// tests load it both in-process and through the program.
const std::string kExample = std::string(RQ71_SIM_SCENARIOS_DIR) + "/mixed_field.scn";

// Turns hex digit pairs into bytes, so "E2001234" gives E2 00 12 34; the loop needs two characters
// left, so a trailing odd digit is dropped.
Bytes hex(const std::string& s) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// One text holds every kind of line (reader, radio, channel, g2, 6b) plus a comment line, a
// trailing comment and blank lines; each value must land in the reader state, the radio settings
// or the tag lists.
TEST(SimScenario, ParsesEveryKindOfLine) {
    const Scenario s = parseScenario(R"(
# settings
reader address=0A power=17 scan-time=30 band=1 min-channel=2 max-channel=19 baud=6 relays=3 fhss=1
reader accuracy=4 offset-time=50 trigger-time=9 wiegand=011E0A0F work-mode=010204000100 save-fails=1
reader buzzer-led=010203 version=3.30 type=0B protocols=02
radio seed=99 tag-read-ms=5 report-ms=50   # trailing comment
channel band=1 channel=4 percent=0
g2 epc=E2001234 pc=2400 tid=E2801160 user=CAFE user-words=4 epc-words=2 kill=11223344 access=55667788
g2 epc=30000000000000000000000B lock-kill=2 lock-access=3 lock-epc=1 lock-tid=0 lock-user=2 user-blocks=0,2 eas=1 protected=1 killed=1
6b uid=E004010012345678 size=64 data=0102 locked=0-7,20
)");
    ReaderState want;
    want.address = 0x0A;
    want.powerDbm = 17;
    want.scanTime = 30;
    // band, min-channel and max-channel go through one setter, so the expected state is built as
    // the parser would set it.
    want.setFrequency(1, 2, 19);
    want.bitRateCode = 6;
    want.relays = 3;
    want.fhssMode = 1;
    want.accuracy = 4;
    want.offsetTime = 50;
    want.triggerTime = 9;
    want.wiegand = {0x01, 0x1E, 0x0A, 0x0F};
    want.workMode = {0x01, 0x02, 0x04, 0x00, 0x01, 0x00};
    want.saveFails = true;
    want.buzzerLed = {1, 2, 3};
    want.versionMajor = 3;
    want.versionMinor = 30;
    want.readerType = 0x0B;
    want.protocolFlags = 0x02;
    EXPECT_EQ(s.state, want);
    EXPECT_EQ(s.radio.seed, 99u);
    EXPECT_EQ(s.radio.tagReadMs, 5);
    EXPECT_EQ(s.radio.reportPeriodMs, 50);
    // Channel percentages are keyed by (band, channel), so "band=1 channel=4 percent=0" gives the
    // single entry {1,4} -> 0.
    EXPECT_EQ(s.radio.channelPercent, (std::map<std::pair<int, int>, int>{{{1, 4}, 0}}));

    ASSERT_EQ(s.tags.g2Tags().size(), 2u);
    const G2Tag& a = s.tags.g2Tags()[0];
    EXPECT_EQ(a.pc(), 0x2400);
    EXPECT_EQ(a.epc(), hex("E2001234"));
    // Two EPC words take eight bytes: two CRC bytes, then the PC and the EPC. The next check
    // requires the first two to be the CRC-16 over the six after them.
    EXPECT_EQ(a.epcBank.size(), 8u);
    EXPECT_EQ(a.epcBank[0] << 8 | a.epcBank[1], gen2Crc16(std::span(a.epcBank).subspan(2, 6)));
    EXPECT_EQ(a.tid, hex("E2801160"));
    // user=CAFE with user-words=4 is zero-padded to four words, that is 8 bytes.
    EXPECT_EQ(a.user, hex("CAFE000000000000"));
    EXPECT_EQ(a.killPassword(), hex("11223344"));
    EXPECT_EQ(a.accessPassword(), hex("55667788"));
    // The five lock entries follow lock-kill, lock-access, lock-epc, lock-tid, lock-user in that
    // order, as the second tag shows; the first tag names no lock key yet must show 3 in the tid
    // slot.
    EXPECT_EQ(a.locks, (std::array<std::uint8_t, 5>{0, 0, 0, 3, 0}));
    const G2Tag& b = s.tags.g2Tags()[1];
    EXPECT_EQ(b.locks, (std::array<std::uint8_t, 5>{2, 3, 1, 0, 2}));
    EXPECT_EQ(b.lockedUserBlocks, (std::set<std::size_t>{0, 2}));
    EXPECT_TRUE(b.eas && b.readProtected && b.killed);

    ASSERT_EQ(s.tags.iso6bTags().size(), 1u);
    const Iso6bTag& t = s.tags.iso6bTags()[0];
    // size=64 sets the memory length, and the uid fills its first 8 bytes.
    EXPECT_EQ(t.memory.size(), 64u);
    EXPECT_EQ(t.uid(), hex("E004010012345678"));
    // data=0102 is written straight after the uid, at offset 8, and byte 10 stays zero.
    EXPECT_EQ(Bytes(t.memory.begin() + 8, t.memory.begin() + 11), hex("010200"));
    // locked=0-7,20 mixes a range with a single byte: bytes 0 to 7 and byte 20 must be locked,
    // every other byte free.
    for (std::size_t i = 0; i < t.memory.size(); ++i) EXPECT_EQ(t.locked[i], i < 8 || i == 20) << i;
}

TEST(SimScenario, MistakesNameTheirLine) {
    struct Case {
        std::string text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"reader power=31", 1, "power"},
        {"\n\nreader bogus=1", 3, "bogus"},
        {"tags epc=00", 1, "unknown line"},
        {"g2 tid=E280", 1, "epc="},
        {"g2 epc=E20", 1, "pairs"},
        {"g2 epc=E2XX", 1, "hex"},
        {"g2 epc=E2", 1, "whole words"},
        {"g2 epc=E200 user-words=2 user-blocks=1", 1, "user-blocks"},
        {"g2 epc=E200 lock-epc=4", 1, "lock-epc"},
        {"g2 epc=E200 kill=1122", 1, "kill"},
        {"6b uid=E004", 1, "uid"},
        {"6b uid=E004010012345678 size=10 data=010203", 1, "data"},
        {"reader band=4 min-channel=9 max-channel=3", 1, "above"},
        {"reader baud=3", 1, "baud"},
        {"reader address", 1, "key=value"},
        {"channel band=4 percent=5", 1, "channel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseScenario(c.text);
            // Reached only when parsing succeeded, which no case may do.
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A file that cannot be opened raises the same error type as a bad line.
    EXPECT_THROW(loadScenario("/nonexistent/field.scn"), ScenarioError);
}

// Loads the example, applies it onto a default SimConfig and drives a ReaderModel directly through
// ModelClient, with no process and no socket in between.
TEST(SimScenario, ExampleFieldAnswersAsDescribed) {
    const Scenario s = loadScenario(kExample);
    SimConfig cfg;
    applyScenario(s, cfg);
    ReaderModel model(cfg.state, cfg.tags, cfg.radio);
    ModelClient host(model);
    const auto inv = host.sendParsed(command::kInventoryG2);
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_EQ(inv[0].status, status::kInventoryDone);
    EXPECT_EQ(inv[0].data[0], 3) << "the read-protected tag stays hidden";
    EXPECT_EQ(host.ask(command::kCheckEasAlarmG2).status, status::kSuccess);
    // The eleven parameter bytes go to the 6B inventory command unchanged; the first byte of the
    // reply data must be 2.
    const Reply six = host.ask(command::kInventory2_6B, Bytes{1, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(six.status, status::kInventory6bDone);
    EXPECT_EQ(six.data[0], 2);
    // Channel 7 of the EU band is the poor one.
    EXPECT_EQ(model.radio().successPercent(4, 7), 10);
}

// ---- The program ---------------------------------------------------------------

struct Program {
    // Pid of the spawned program; wait() sets it to -1 after reaping, so the destructor then kills
    // nothing.
    pid_t pid = -1;
    // Read ends of the two pipes carrying the program's stdout and stderr.
    int out = -1, err = -1;
    // Stdout bytes already read that do not yet end in a newline.
    std::string outText;

    // The pipes are O_CLOEXEC, so the child keeps only the dup2 copies on descriptors 1 and 2. The
    // parent then closes its write ends, so its reads see end of file once the program exits.
    explicit Program(std::vector<std::string> args) {
        int o[2], e[2];
        EXPECT_EQ(::pipe2(o, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(e, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
        posix_spawn_file_actions_adddup2(&fa, e[1], 2);
        // argv[0] is the program path itself, as exec expects.
        args.insert(args.begin(), RQ71_SIM_READER_BIN);
        std::vector<char*> argv;
        // The char pointers point into args, which outlives the posix_spawn call.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, RQ71_SIM_READER_BIN, &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(o[1]);
        ::close(e[1]);
        out = o[0];
        err = e[0];
    }
    ~Program() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(out);
        ::close(err);
    }
    // Returns the next stdout line without its newline, trying at most 100 polls of 100 ms. It
    // gives an empty string on timeout or end of output, which the caller's assertion then shows.
    std::string line() {
        for (int i = 0; i < 100; ++i) {
            if (const auto nl = outText.find('\n'); nl != std::string::npos) {
                std::string l = outText.substr(0, nl);
                outText.erase(0, nl + 1);
                return l;
            }
            pollfd p{out, POLLIN, 0};
            // A poll timeout only uses up one of the 100 tries.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) break;
            outText.append(buf, static_cast<std::size_t>(n));
        }
        return {};
    }
    // Drains stderr to end of file, which comes when the program exits, then reaps the program. It
    // returns the exit code, or -1 when a signal ended it.
    int wait(std::string* errText) {
        char buf[1024];
        ssize_t n;
        while ((n = ::read(err, buf, sizeof buf)) > 0) errText->append(buf, static_cast<std::size_t>(n));
        int st = 0;
        ::waitpid(pid, &st, 0);
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};

// Sends one request frame over loopback TCP and reads until the reply is whole. The loop takes the
// reply's first byte as the count of bytes after it, so it stops once got.size() reaches got[0] +
// 1. It also stops after 100 polls of 100 ms or when the peer closes. The result is empty if
// connect or write failed.
Bytes tcpExchange(std::uint16_t port, const Frame& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Bytes got;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
        ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        for (int i = 0; i < 100 && (got.empty() || got.size() < got[0] + 1u); ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            std::uint8_t buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
    }
    ::close(fd);
    return got;
}

TEST(SimScenario, ProgramStartsWithTheScenarioAndOptionsOverride) {
    Program p({"--tcp", "0", "--scenario", kExample, "--power", "17"});
    const std::string l = p.line();
    ASSERT_EQ(l.rfind("tcp 127.0.0.1:", 0), 0u) << l;
    const auto port = static_cast<std::uint16_t>(std::stoi(l.substr(l.rfind(':') + 1)));
    const Bytes info = tcpExchange(port, makeCommand(0xFF, command::kGetReaderInformation));
    // The last four data bytes are the two frequency bytes, the power (17, from the option) and
    // the scan time.
    EXPECT_EQ(info, makeReply(0x00, 0x21, 0x00, Bytes{3, 1, 0x09, 0x03, 0x4E, 0x00, 17, 10}));
    const Bytes inv = tcpExchange(port, makeCommand(0xFF, command::kInventoryG2));
    ASSERT_GT(inv.size(), 5u);
    // In the raw reply, byte 3 is the status and byte 4 the first data byte; the 3 matches the
    // count the in-process test expects.
    EXPECT_EQ(inv[3], status::kInventoryDone);
    EXPECT_EQ(inv[4], 3);
}

TEST(SimScenario, ProgramRefusesABadScenario) {
    const std::string path = ::testing::TempDir() + "sim_bad_scenario.scn";
    // The temporary stream is flushed and closed at the end of the statement, before the program
    // starts.
    std::ofstream(path) << "# fine\nreader power=99\n";
    Program p({"--tcp", "0", "--scenario", path});
    std::string err;
    EXPECT_EQ(p.wait(&err), 2);
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    std::remove(path.c_str());
}

}  // namespace
