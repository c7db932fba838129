// rq71 as a user runs it: the real program against the simulated reader over
// a pseudo-terminal and loopback TCP, its output parsed and its exit status
// checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_reader.h"

namespace {

using namespace rq71::sim;
using namespace std::chrono_literals;
using nlohmann::json;

// EPC of the first G2 tag SetUp adds, with no passwords or locks.
const std::string kFresh = "E20034120000000000000001";
const std::string kGuarded = "E20034120000000000000002";  // passwords, EPC bank needs the access password
// UID of the single ISO 18000-6B tag SetUp adds.
const std::string kUid = "E004010012345678";

// Takes the string two hex digits at a time, so "11223344" gives 11 22 33 44; a trailing odd digit
// is dropped and a non-hex pair makes stoi throw.
Bytes bytesOf(const std::string& hex) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// Removes the spaces toHex may put between bytes, so the result compares directly with the
// unspaced hex that rq71 prints.
std::string hexOf(const Bytes& b) {
    std::string s = toHex(b);
    std::erase(s, ' ');
    return s;
}

// Blank lines are dropped, so output ending in a newline gives no empty last entry and the sizes
// the tests check count only real lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

// rq71 started with its own stdout and stderr pipes, stdin from /dev/null.
class Rq71Process {
public:
    // The program path becomes argv[0]. Both pipes are close-on-exec; dup2 clears that flag on
    // descriptors 1 and 2, so the child keeps only its stdio. A failed exec exits with 127.
    explicit Rq71Process(std::vector<std::string> args, const char* bin = RQ71_BIN) {
        args.insert(args.begin(), bin);
        int o[2], e[2];
        if (::pipe2(o, O_CLOEXEC) != 0 || ::pipe2(e, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(o[1], 1);
            ::dup2(e[1], 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(o[1]);
        ::close(e[1]);
        out_ = o[0];
        err_ = e[0];
    }
    // A child still running when the object goes out of scope is killed and reaped, so a failed
    // assertion leaves no process behind.
    ~Rq71Process() {
        if (!done_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    // Reads until stdout holds a line or the time is up.
    bool waitForLine(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) pump(50);
        return out.find('\n') != std::string::npos;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    // Both pipes are drained until closed before waitpid, so a child blocked on a full pipe cannot
    // stall the test. A signal death maps to 128 plus its number, e.g. SIGKILL gives 137.
    int wait() {
        while (out_ >= 0 || err_ >= 0) pump(1000);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        done_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    std::string out, err;

private:
    // Reads at most 4096 bytes from each ready pipe per call. A read of zero or an error closes
    // that pipe and stores -1, which poll then ignores.
    void pump(int ms) {
        pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(p, 2, ms) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            int& fd = i ? err_ : out_;
            if (fd < 0 || !p[i].revents) continue;
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fd);
                fd = -1;
            } else {
                (i ? err : out).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    pid_t pid_ = -1;
    // -1 once a pipe has been closed; wait() loops until both are.
    int out_ = -1, err_ = -1;
    bool done_ = false;
};

struct Result {
    int status;
    std::string out, err;
};

// Runs rq71 to completion and collects its exit status and both outputs.
Result rq71(std::vector<std::string> args, const char* bin = RQ71_BIN) {
    Rq71Process r(std::move(args), bin);
    const int st = r.wait();
    return {st, r.out, r.err};
}

class Rq71 : public ::testing::Test {
protected:
    // The simulator is reachable over a pseudo-terminal and one TCP port. Its tags are two G2 tags
    // and one ISO 18000-6B tag.
    void SetUp() override {
        SimConfig cfg;
        cfg.pty = true;
        cfg.tcpPorts = {0};
        cfg.tags.add(G2Tag::make(bytesOf(kFresh)));
        G2Tag guarded = G2Tag::make(bytesOf(kGuarded));
        guarded.setKillPassword(bytesOf("11223344"));
        guarded.setAccessPassword(bytesOf("55667788"));
        // The protected EPC bank and locked user block 0 are what the refusal cases in
        // FailuresNameTheCodeAndEndWithTheirStatus run into.
        guarded.locks[rq71::sim::g2::kEpcBank] = rq71::sim::g2::kProtected;
        guarded.lockedUserBlocks = {0};
        cfg.tags.add(guarded);
        cfg.tags.add(Iso6bTag::make(bytesOf(kUid)));
        sim = std::make_unique<SimReader>(cfg);
        sim->start();
        // The TCP port is read back from the started simulator. The tests rely on links[0] being
        // TCP and links[1] the device path.
        links = {{"--tcp", "127.0.0.1:" + std::to_string(sim->tcpPorts().at(0))}, {"--device", sim->ptyPath()}};
    }
    void TearDown() override { sim->stop(); }

    // Link options go after the subcommand's own arguments.
    std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& link) {
        args.insert(args.end(), link.begin(), link.end());
        return args;
    }
    // Only visible tags are listed. The snapshot is stored in field, which simTag also reuses.
    std::set<std::string> simEpcs() {
        std::set<std::string> out;
        field = sim->tags();
        for (const auto& t : field.g2Tags())
            if (t.visible()) out.insert(hexOf(t.epc()));
        return out;
    }
    // The returned pointer points into field, so it is valid only until the next call to simTag or
    // simEpcs.
    const G2Tag* simTag(const std::string& epc) {
        field = sim->tags();
        for (const auto& t : field.g2Tags())
            if (hexOf(t.epc()) == epc) return &t;
        return nullptr;
    }

    std::unique_ptr<SimReader> sim;
    std::vector<std::vector<std::string>> links;
    TagField field;
};

// Each command runs over both links, with JSON output giving one object per line. A length of 12
// bytes is the 24 hex digits of kFresh and kGuarded.
TEST_F(Rq71, InventoryOutputParsesBackToTheSimulatorsTags) {
    for (const auto& link : links) {
        SCOPED_TRACE(link[0]);
        const auto j = rq71(with({"inventory", "--format", "json"}, link));
        ASSERT_EQ(j.status, 0) << j.err;
        std::set<std::string> epcs;
        for (const auto& l : lines(j.out)) {
            const json o = json::parse(l);
            epcs.insert(o.at("epc").get<std::string>());
            EXPECT_TRUE(o.at("tid").is_null());
            EXPECT_EQ(o.at("count"), 1);
            EXPECT_EQ(o.at("round"), 1);
            EXPECT_EQ(o.at("length"), 12);
            EXPECT_EQ(o.at("first_seen").get<std::string>().size(), 24u) << "ISO 8601 with milliseconds";
            EXPECT_EQ(o.at("reader").get<std::string>().substr(0, 4), link[0] == "--tcp" ? "tcp:" : "devi");
        }
        // The ISO 18000-6B tag is not among g2Tags, so only the two G2 EPCs are expected.
        EXPECT_EQ(epcs, simEpcs());

        const auto c = rq71(with({"inventory", "--format", "csv"}, link));
        ASSERT_EQ(c.status, 0) << c.err;
        const auto rows = lines(c.out);
        // The header plus one row for each of the two G2 tags.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], "reader,epc,tid,length,count,first_seen,last_seen,round");
        std::set<std::string> fromCsv;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            std::vector<std::string> f;
            std::istringstream in(rows[i]);
            for (std::string x; std::getline(in, x, ',');) f.push_back(x);
            ASSERT_EQ(f.size(), 8u) << rows[i];
            fromCsv.insert(f[1]);
        }
        EXPECT_EQ(fromCsv, simEpcs());
    }
    // A TID inventory lists the TIDs, keyed by them.
    const auto t = rq71(with({"inventory", "--tid", "0:6", "--format", "json"}, links[0]));
    ASSERT_EQ(t.status, 0) << t.err;
    ASSERT_EQ(lines(t.out).size(), 2u);
    const json first = json::parse(lines(t.out)[0]);
    EXPECT_TRUE(first.at("epc").is_null());
    EXPECT_EQ(first.at("tid"), hexOf(simTag(kFresh)->tid));
}

TEST_F(Rq71, WriteAndReadRoundTripUserMemory) {
    for (const auto& link : links) {
        SCOPED_TRACE(link[0]);
        // Each link writes different data, so the second link's read cannot pass on the first
        // link's leftover write.
        const std::string data = link[0] == "--tcp" ? "CAFE1234" : "0BADF00D";
        const auto w = rq71(with({"write", "user", "2", data, "--epc", kFresh}, link));
        ASSERT_EQ(w.status, 0) << w.err;
        const auto r = rq71(with({"read", "user", "2", "2", "--epc", kFresh}, link));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, data + "\n");
        const G2Tag* tag = simTag(kFresh);
        // Word address 2 is byte offset 4, and two words are four bytes, so the data lies at bytes
        // 4 to 8 of the simulated user bank.
        EXPECT_EQ(hexOf(Bytes(tag->user.begin() + 4, tag->user.begin() + 8)), data);
    }
    // Without --epc the one tag there is taken; with two, the tool asks which.
    const auto two = rq71(with({"read", "user", "0", "1"}, links[0]));
    EXPECT_EQ(two.status, 2);
    EXPECT_NE(two.err.find("2 tags answer; pick one with --epc: " + kFresh + " " + kGuarded), std::string::npos)
        << two.err;
}

// Statuses expected here: 5 when the tag refuses, 4 when the reader refuses, 3 when no reader
// answers. Each error is a single stderr line, and stdout stays empty.
TEST_F(Rq71, FailuresNameTheCodeAndEndWithTheirStatus) {
    const auto& tcp = links[0];
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> says;
    };
    const std::vector<Case> cases = {
        // The tag refuses: its error code and meaning, in both languages.
        {{"write", "user", "0", "1111", "--epc", kGuarded, "--password", "55667788"},
         5,
         {"write: result 0xFC the tag returned an error code (电子标签返回错误代码)", "tag error 0x04 memory locked",
          "存储器锁定", "; try: "}},
        // The reader refuses: no such tag.
        {{"read", "user", "0", "1", "--epc", "E200341200000000000000FF"},
         4,
         {"read: result 0xFB no tag to operate on (无电子标签可操作); try: put the tag in the field"}},
        // Wrong access password.
        {{"write", "epc", "2", "1111", "--epc", kGuarded, "--password", "00000001"}, 4, {"0x05 wrong access password (访问密码错误)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto r = rq71(with(c.args, tcp));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << "one line: " << r.err;
        for (const auto& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << s << " in " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }

    // A silent reader: the link fails, over either link.
    Faults silent;
    silent.silent = true;
    sim->setFaults(silent, 0);
    // Over the device link the message names the device path and the baud given.
    const auto p = rq71(with({"info", "--baud", "57600"}, links[1]));
    EXPECT_EQ(p.status, 3) << p.err;
    EXPECT_NE(p.err.find("no reader answered on " + sim->ptyPath() + " at 57600"), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("result 0x30 communication error (通讯错误); try: check the link"), std::string::npos) << p.err;
    const auto t = rq71(with({"info"}, tcp));
    EXPECT_EQ(t.status, 3) << t.err;
    EXPECT_NE(t.err.find("no reader answered at 127.0.0.1:"), std::string::npos) << t.err;
}

// Every case must fail with status 2. The check after the loop shows that none of them, nor the
// link checks, sent a request.
TEST_F(Rq71, BadInputIsRefusedBeforeAnythingIsSent) {
    const auto& tcp = links[0];
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"write", "user", "0", "ABC", "--epc", kFresh}, "'ABC' has an odd number of hex digits"},
        {{"write", "user", "0", "123456", "--epc", kFresh}, "not whole 16-bit words"},
        {{"read", "flash", "0", "1", "--epc", kFresh}, "BANK: 'flash' is not reserved, epc, tid or user"},
        {{"read", "user", "0", "1", "--epc", kFresh, "--password", "1234"}, "--password: '1234' must be exactly 8 hex digits"},
        {{"read", "user", "0", "1", "--epc", "E2G0"}, "--epc: 'E2G0' is not hexadecimal"},
        {{"read", "user", "0", "1", "--address", "100"}, "--address: '100' is not a byte in hex"},
        {{"read", "user", "300", "1"}, "ADDR: '300' is outside 0 to 255"},
        {{"erase", "epc", "0", "1", "--epc", kFresh}, "word 0 is its CRC"},
        {{"config", "set", "--power", "31"}, "--power: '31' is outside 0 to 30"},
        {{"config", "set", "--band", "4", "--channels", "0-20"}, "the EU band has channels 0 to 14"},
        {{"6b", "read", "E004", "0", "1"}, "UID: 'E004' must be exactly 16 hex digits"},
        {{"inventory", "--format", "xml"}, "'xml' is not table, csv or json"},
        {{"mode", "set", "--mode", "sleepy"}, "--mode: 'sleepy' is not answer, active"},
    };
    for (const auto& c : cases) {
        const auto r = rq71(with(c.args, tcp));
        EXPECT_EQ(r.status, 2) << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << " in " << r.err;
    }
    const auto none = rq71({"info"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("give --com N, --device PATH, --tcp HOST:PORT"), std::string::npos) << none.err;
    // Giving two links at once is refused as well.
    EXPECT_EQ(rq71({"info", "--tcp", "127.0.0.1:6000", "--com", "3"}).status, 2);
    EXPECT_EQ(rq71({"frobnicate"}).status, 2);
    EXPECT_TRUE(sim->requests().empty()) << "not even a link was opened";
}

TEST_F(Rq71, WatchEndedByInterruptPrintsItsSummary) {
    // The test waits for the first line before SIGINT, so at least one round is printed before the
    // interrupt.
    Rq71Process w(with({"inventory", "--watch", "--interval", "20", "--format", "json"}, links[0]));
    ASSERT_TRUE(w.waitForLine(5s)) << w.err;
    w.signal(SIGINT);
    EXPECT_EQ(w.wait(), 0) << w.err;
    const auto reads = lines(w.out);
    ASSERT_GE(reads.size(), 2u);
    std::uint64_t lastRound = 0;
    for (const auto& l : reads) lastRound = std::max(lastRound, json::parse(l).at("round").get<std::uint64_t>());
    // Two G2 tags answer each round, so a complete run has exactly twice as many lines as its
    // highest round number; a round cut short would break this.
    EXPECT_EQ(reads.size(), lastRound * 2) << "one line per read, two tags a round, no round cut short";
    EXPECT_NE(w.err.find(std::to_string(lastRound) + " rounds in "), std::string::npos) << w.err;
    EXPECT_NE(w.err.find("2 tags, " + std::to_string(reads.size()) + " reads, 0 failed rounds"), std::string::npos)
        << w.err;
    EXPECT_NE(w.err.find(kFresh), std::string::npos) << "the summary table lists the tags";
}

// Stdin is /dev/null and not a terminal, so the tool cannot ask. Without --yes the kill is refused
// before anything is sent.
TEST_F(Rq71, IrreversibleOperationsNeedYesWithoutATerminal) {
    const auto& tcp = links[0];
    const auto asked = rq71(with({"kill", "--kill-password", "11223344", "--epc", kGuarded}, tcp));
    EXPECT_EQ(asked.status, 2);
    EXPECT_NE(asked.err.find("add --yes"), std::string::npos) << asked.err;
    EXPECT_FALSE(simTag(kGuarded)->killed);
    EXPECT_TRUE(sim->requests().empty());

    const auto killed = rq71(with({"kill", "--kill-password", "11223344", "--epc", kGuarded, "--yes"}, tcp));
    EXPECT_EQ(killed.status, 0) << killed.err;
    EXPECT_TRUE(simTag(kGuarded)->killed);

    // lock-block is refused the same way without --yes, and the simulated tag's block 2 stays
    // unlocked.
    const auto locked = rq71(with({"lock-block", "2", "--epc", kFresh}, tcp));
    EXPECT_EQ(locked.status, 2) << locked.err;
    EXPECT_EQ(simTag(kFresh)->lockedUserBlocks.count(2), 0u);
}

// Settings are written over the device link and then checked against the simulator's state
// directly.
TEST_F(Rq71, SettingsAreWrittenAndReadBack) {
    const auto& pty = links[1];
    const auto set = rq71(with({"config", "set", "--power", "20", "--scan-time", "5", "--channels", "3-9", "--relay2", "on"}, pty));
    ASSERT_EQ(set.status, 0) << set.err;
    ReaderState st = sim->state();
    EXPECT_EQ(st.powerDbm, 20);
    EXPECT_EQ(st.scanTime, 5);
    EXPECT_EQ(st.band(), 4) << "--channels alone keeps the band";
    EXPECT_EQ(st.minChannel(), 3);
    EXPECT_EQ(st.maxChannel(), 9);
    EXPECT_EQ(st.relays, 2);

    const auto show = rq71(with({"config", "show", "--format", "json"}, pty));
    ASSERT_EQ(show.status, 0) << show.err;
    const json j = json::parse(show.out);
    EXPECT_EQ(j.at("power_dbm"), 20);
    // Band 4 at channel 3: 865.1 MHz plus 3 steps of 0.2 MHz.
    EXPECT_EQ(j.at("min_mhz"), 865.7);
    EXPECT_EQ(j.at("baud"), 57600);

    // The console's factory values; firmware 3.01 gets 18 dBm.
    const auto factory = rq71(with({"config", "factory"}, pty));
    ASSERT_EQ(factory.status, 0) << factory.err;
    st = sim->state();
    EXPECT_EQ(st.address, 0x00);
    EXPECT_EQ(st.band(), 0);
    EXPECT_EQ(st.minChannel(), 0);
    EXPECT_EQ(st.maxChannel(), 62);
    EXPECT_EQ(st.powerDbm, 18);
    EXPECT_EQ(st.scanTime, 10);
    EXPECT_EQ(st.bitRateCode, 5);

    // A reader that cannot save: each setting is reported, none stops the others, and the status is the refusal's.
    st.saveFails = true;
    sim->setState(st);
    const auto partly = rq71(with({"config", "set", "--power", "25", "--scan-time", "7"}, links[0]));
    EXPECT_EQ(partly.status, 4) << partly.err;
    const auto errors = lines(partly.err);
    ASSERT_EQ(errors.size(), 3u) << partly.err;
    EXPECT_NE(errors[0].find("config power: result 0x13"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("(参数保存失败,但设置的值在读写模块断电前有效)"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("config scan-time: result 0x13"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[2], "rq71 config: 2 of 2 settings failed (see above)");
    EXPECT_EQ(sim->state().powerDbm, 25) << "in force until the reader is powered off";
    EXPECT_EQ(sim->state().scanTime, 7);
}

// Sets active mode over TCP, checks the raw work-mode bytes in the simulator, reads the mode back
// as JSON, then listens for active-mode data.
TEST_F(Rq71, WorkModeAndActiveModeData) {
    const auto& tcp = links[0];
    const auto set = rq71(with({"mode", "set", "--mode", "active", "--output", "serial", "--area", "multi", "--hopping", "adaptive"}, tcp));
    ASSERT_EQ(set.status, 0) << set.err;
    const ReaderState st = sim->state();
    EXPECT_EQ(st.workMode[0], 1);
    EXPECT_EQ(st.workMode[1], 0x02) << "serial output, C1G2, buzzer on, word addresses";
    EXPECT_EQ(st.workMode[2], 4);
    EXPECT_EQ(st.workMode[3], 0x02) << "fields not named keep their values";
    EXPECT_EQ(st.fhssMode, 1);

    const auto show = rq71(with({"mode", "show", "--format", "json"}, tcp));
    ASSERT_EQ(show.status, 0) << show.err;
    const json j = json::parse(show.out);
    EXPECT_EQ(j.at("mode"), "active");
    EXPECT_EQ(j.at("output"), "serial");
    EXPECT_EQ(j.at("area"), "multi");
    EXPECT_EQ(j.at("hopping"), "adaptive");
    // The interval was not named in mode set, so the simulator's existing value is expected.
    EXPECT_EQ(j.at("interval"), 30);

    const auto listen = rq71(with({"listen", "--duration", "900"}, tcp));
    ASSERT_EQ(listen.status, 0) << listen.err;
    EXPECT_NE(listen.out.find("EE 00"), std::string::npos) << listen.out;
    EXPECT_NE(listen.out.find("epc " + kFresh), std::string::npos) << listen.out;
}

// The --pattern E004 matches the start of kUid, so the CSV has a header and one row.
TEST_F(Rq71, Iso6bCommands) {
    for (const auto& link : links) {
        SCOPED_TRACE(link[0]);
        const auto inv = rq71(with({"6b", "inventory", "--format", "json"}, link));
        ASSERT_EQ(inv.status, 0) << inv.err;
        EXPECT_EQ(json::parse(inv.out).at("uid"), kUid);
        const auto cond = rq71(with({"6b", "inventory", "--condition", "equal", "--pattern", "E004", "--format", "csv"}, link));
        ASSERT_EQ(cond.status, 0) << cond.err;
        EXPECT_EQ(lines(cond.out).size(), 2u) << cond.out;
        EXPECT_NE(cond.out.find(kUid), std::string::npos);
    }
    const auto& tcp = links[0];
    ASSERT_EQ(rq71(with({"6b", "write", kUid, "20", "CAFE"}, tcp)).status, 0);
    const auto r = rq71(with({"6b", "read", kUid, "20", "2"}, tcp));
    EXPECT_EQ(r.out, "CAFE\n") << r.err;
    // Byte 0 of the tag is expected to be locked, so the later write to it must fail with status
    // 4.
    EXPECT_EQ(rq71(with({"6b", "check-lock", kUid, "0"}, tcp)).out, "byte 0 is locked\n");
    const auto locked = rq71(with({"6b", "write", kUid, "0", "00"}, tcp));
    EXPECT_EQ(locked.status, 4) << locked.err;
    EXPECT_NE(locked.err.find("0x10 some bytes are locked"), std::string::npos) << locked.err;
}

// The request frame in the trace ends in 19 95, the CRC that GetCRC gives for 04 FF 21.
TEST_F(Rq71, TraceAndTheFormerName) {
    for (const auto& link : links) {
        const auto r = rq71(with({"info", "--trace"}, link));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(" > 04 FF 21 19 95\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" < 0D 00 21 00 03 01 09 03 4E 00 1E 0A"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("model           RQ71-C"), std::string::npos);
    }
    // The former-name binary gets only the link options; its main inserts "info" itself.
    const auto old = rq71(with({}, links[0]), RQ71_INFO_BIN);
    EXPECT_EQ(old.status, 0) << old.err;
    EXPECT_NE(old.out.find("version         03.01"), std::string::npos) << old.out;
}

}  // namespace
