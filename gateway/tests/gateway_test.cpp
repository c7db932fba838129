// The gateway's configuration file, its tag events, and the program without
// a broker: errors that name file and line, the defaults, presence and read
// events from rounds, --check, and events on standard output.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "config.h"
#include "sim_reader.h"
#include "support/child_process.h"
#include "tag_events.h"

namespace {

using namespace rq71::gateway;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// Writes the text to a file in the system temp directory and returns its path. The process id in
// the name keeps test processes that run at the same time apart, and a file of the same name is
// overwritten. Callers remove the file themselves when they are done.
std::string tempFile(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("rq71-gw-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path) << text;
    return path.string();
}


TEST(GatewayConfig, TheSmallestFileWorksWithDefaults) {
    // The smallest file, as the example ships it.
    const auto c = loadConfig(std::string(RQ71_GATEWAY_EXAMPLES) + "/one-reader.toml");
    ASSERT_TRUE(c.broker.enabled);
    EXPECT_EQ(c.broker.host, "127.0.0.1");
    EXPECT_EQ(c.broker.port, 1883);
    EXPECT_EQ(c.broker.topicPrefix, "rq71");
    EXPECT_EQ(c.broker.protocol, 5);
    EXPECT_EQ(c.broker.keepAliveS, 30);
    // Only the prefix is fixed here, and the message prints the whole id when the check fails.
    EXPECT_TRUE(c.broker.clientId.starts_with("rq71-gateway-")) << c.broker.clientId;
    EXPECT_EQ(c.queueLimit, 10000u);
    ASSERT_EQ(c.readers.size(), 1u);
    const auto& r = c.readers[0];
    EXPECT_EQ(r.name, "dock1");
    EXPECT_EQ(r.link.kind, rq71::common::LinkKind::Tcp);
    EXPECT_EQ(r.link.port, 6000);
    EXPECT_EQ(r.link.address, 0xFF);
    EXPECT_EQ(r.intervalMs, 200);
    EXPECT_EQ(r.events, EventMode::Reads);
    EXPECT_FALSE(r.commands) << "commands are off unless asked for";
    EXPECT_TRUE(r.allow.empty());
    EXPECT_FALSE(r.tid);
    // A scan time of 0 is the default and means the reader's own setting is not changed.
    EXPECT_EQ(r.scanTime, 0) << "the reader's scan time is left alone";

    // Without [broker] the events go to standard output.
    const auto local = parseConfig("[[reader]]\nname = \"a\"\nlink = \"com:3\"\n", "gw.toml");
    EXPECT_FALSE(local.broker.enabled);
    EXPECT_EQ(local.readers[0].link.com, 3);
}

TEST(GatewayConfig, TheExamplesParse) {
    // SCOPED_TRACE labels any failure inside the loop with the example's file name.
    for (const char* f : {"one-reader.toml", "site.toml"}) {
        SCOPED_TRACE(f);
        const auto c = loadConfig(std::string(RQ71_GATEWAY_EXAMPLES) + "/" + f);
        EXPECT_FALSE(c.readers.empty());
    }
}

TEST(GatewayConfig, ErrorsNameTheFileTheLineAndTheProblem) {
    const std::string reader = "[[reader]]\nname = \"a\"\nlink = \"tcp://127.0.0.1:6000\"\n";
    const struct {
        std::string text;
        int line;
        const char* problem;
    } cases[] = {
        {"[broker]\nhost = \"h\"\nport = \"x\n" + reader, 3, ""},  // TOML syntax
        {"[broker]\nhost = \"h\"\nprot = 1883\n" + reader, 3, "unknown key 'prot' in [broker]"},
        {"[broker]\nhost = \"h\"\nport = 70000\n" + reader, 3, "[broker].port is 70000, outside 1 to 65535"},
        {"[broker]\nhost = \"h\"\npassword = \"secret\"\n" + reader, 3, "password_file"},
        {"[broker]\nhost = \"h\"\ntopic_prefix = \"a/#\"\n" + reader, 3, "topic_prefix"},
        {"[broker]\nport = 1883\n" + reader, 1, "[broker] needs host"},
        {"[[reader]]\nname = \"a/b\"\nlink = \"com:1\"\n", 2, "one topic level"},
        {"[[reader]]\nname = \"a\"\nlink = \"tcp://127.0.0.1\"\n", 3, "HOST:PORT"},
        {"[[reader]]\nname = \"a\"\nlink = \"usb:1\"\n", 3, "is not a link"},
        {"[[reader]]\nname = \"a\"\n", 1, "needs link"},
        {reader + "interval_ms = -5\n", 4, "interval_ms is -5"},
        {reader + "events = \"sometimes\"\n", 4, "use \"reads\" or \"presence\""},
        {reader + "allow = [\"format\"]\n", 4, "'format' is not one of kill, permanent-lock, lock-block"},
        {reader + "baud = 12345\n", 4, "is not one of 9600"},
        {reader + "address = \"1FF\"\n", 4, "address"},
        {reader + "comands = true\n", 4, "unknown key 'comands' in [[reader]]"},
        {reader + "\n" + reader, 5, "a second reader named 'a' (the first is on line 1)"},
        {reader + "[[reader]]\nname = \"b\"\nlink = \"tcp://127.0.0.1:6000\"\n", 4, "uses the link"},
        {"[output]\nevents = \"reads\"\n", 0, "no [[reader]]"},
        {"[output]\nqueue_limit = 0\n" + reader, 2, "queue_limit is 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseConfig(c.text, "site/gw.toml");
            // This is reached only when parseConfig returned without throwing.
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            const std::string what = e.what();
            const std::string where = c.line ? "site/gw.toml:" + std::to_string(c.line) + ": " : "site/gw.toml: ";
            EXPECT_TRUE(what.starts_with(where)) << what;
            EXPECT_NE(what.find(c.problem), std::string::npos) << what;
        }
    }
}

TEST(GatewayConfig, PasswordComesFromAFileOrTheEnvironment) {
    const std::string pwFile = tempFile("pw", "s3cret\n");
    const auto fromFile = parseConfig("[broker]\nhost = \"h\"\nusername = \"u\"\npassword_file = \"" + pwFile +
                                          "\"\n[[reader]]\nname = \"a\"\nlink = \"com:1\"\n",
                                      "gw.toml");
    // The trailing newline in the file does not reach the password.
    EXPECT_EQ(brokerPassword(fromFile), "s3cret");
    ::setenv("RQ71_GW_TEST_PW", "from-env", 1);
    const auto fromEnv = parseConfig(
        "[broker]\nhost = \"h\"\nusername = \"u\"\npassword_env = \"RQ71_GW_TEST_PW\"\n[[reader]]\nname = \"a\"\nlink = "
        "\"com:1\"\n",
        "gw.toml");
    EXPECT_EQ(brokerPassword(fromEnv), "from-env");
    ::unsetenv("RQ71_GW_TEST_PW");
    // The configuration parsed earlier now fails. This shows that password_env is looked up when
    // brokerPassword is called, not when the file is parsed.
    try {
        brokerPassword(fromEnv);
        ADD_FAILURE() << "a missing variable was accepted";
    } catch (const ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find("RQ71_GW_TEST_PW is not set"), std::string::npos) << e.what();
    }
    std::filesystem::remove(pwFile);
}

// Rounds at given times through the event rules.
struct Rounds {
    ReaderConfig reader;
    std::unique_ptr<TagEvents> events;
    rq71::common::SystemTime t0 = std::chrono::system_clock::now();

    explicit Rounds(EventMode mode) {
        reader.name = "door";
        reader.events = mode;
        // All the timings in the tests below are measured against this 500 ms.
        reader.departureMs = 500;
        // TagEvents keeps per-tag state between rounds, so one instance is used for a whole test.
        events = std::make_unique<TagEvents>(reader);
    }
    // (event, epc, count) of each event of a round at t0 + ms.
    std::vector<std::tuple<std::string, std::string, int>> round(int ms, const std::vector<std::uint8_t>& tags) {
        std::vector<rq71::common::Bytes> ids;
        // Each tag number t becomes the 4-byte id E2 00 t 01, so tag 1 is reported as "E2000101".
        for (auto t : tags) ids.push_back({0xE2, 0x00, t, 0x01});
        const auto now = t0 + std::chrono::milliseconds(ms);
        const auto seen = events->addRound(ids, now);
        std::vector<std::tuple<std::string, std::string, int>> out;
        // addRound records the round, and events() turns what it returned into JSON strings, one
        // per event.
        for (const auto& e : events->events(seen)) {
            const auto j = Json::parse(e);
            EXPECT_EQ(j["reader"], "door");
            out.emplace_back(j["event"], j["epc"], j["count"]);
        }
        return out;
    }
};

TEST(GatewayTagEvents, PresenceReportsArrivalsAndDeparturesOnce) {
    Rounds r(EventMode::Presence);
    using E = std::vector<std::tuple<std::string, std::string, int>>;
    EXPECT_EQ(r.round(0, {1, 2}), (E{{"arrived", "E2000101", 1}, {"arrived", "E2000201", 1}}));
    EXPECT_EQ(r.round(100, {1, 2}), E{}) << "tags that stay are not reported again";
    // The gap is 550 - 100 = 450 ms, which is under departure_ms, so the stay goes on.
    EXPECT_EQ(r.round(550, {1}), E{}) << "tag 2 was seen 450 ms ago: not gone yet";
    // Tag 2 was last seen at 100, and 700 - 100 = 600 ms is past 500. Its stay covered the rounds
    // at 0 and 100, which gives the count of 2.
    EXPECT_EQ(r.round(700, {1, 3}), (E{{"departed", "E2000201", 2}, {"arrived", "E2000301", 1}}))
        << "the departure carries the stay's count";
    EXPECT_EQ(r.round(800, {1, 2}), (E{{"arrived", "E2000201", 1}})) << "a tag that comes back arrives again";
    // Rounds further apart than departure_ms (the link was down): the stay
    // ended, whatever the tag did meanwhile.
    EXPECT_EQ(r.round(1400, {1, 3}), (E{{"departed", "E2000101", 5}, {"departed", "E2000301", 1},
                                        {"departed", "E2000201", 1}, {"arrived", "E2000101", 1}, {"arrived", "E2000301", 1}}));
    // An empty round after a long gap only ends the stays that are still open.
    EXPECT_EQ(r.round(5000, {}), (E{{"departed", "E2000101", 1}, {"departed", "E2000301", 1}}));
}

TEST(GatewayTagEvents, ReadsReportEveryTagEveryRound) {
    Rounds r(EventMode::Reads);
    using E = std::vector<std::tuple<std::string, std::string, int>>;
    EXPECT_EQ(r.round(0, {1, 2}), (E{{"read", "E2000101", 1}, {"read", "E2000201", 1}}));
    // The count is the number of rounds in the current stay.
    EXPECT_EQ(r.round(100, {2, 1}), (E{{"read", "E2000201", 2}, {"read", "E2000101", 2}})) << "in the order read";
    // 2000 - 100 = 1900 ms is past departure_ms, so the count starts again at 1.
    EXPECT_EQ(r.round(2000, {1}), (E{{"read", "E2000101", 1}})) << "a stay ends after departure_ms in reads mode too";
    EXPECT_EQ(r.round(2100, {1}), (E{{"read", "E2000101", 2}}));
}

// These are 12-byte EPCs that differ only in the last byte, which is why the program test expects
// a length of 12.
rq71::sim::Bytes epc(std::uint8_t n) { return {0xE2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47, n}; }

std::unique_ptr<rq71::sim::SimReader> simWithTags(int tags) {
    rq71::sim::SimConfig sc;
    // Port 0 is asked for here, and the port actually used is read back through tcpPorts().
    sc.tcpPorts = {0};
    sc.radio.tagReadMs = 1;
    for (int i = 0; i < tags; ++i) sc.tags.add(rq71::sim::G2Tag::make(epc(static_cast<std::uint8_t>(i))));
    auto s = std::make_unique<rq71::sim::SimReader>(sc);
    // The simulator is started before it is returned, so callers can connect right away.
    s->start();
    return s;
}

TEST(GatewayProgram, ABadFileStopsItBeforeAnythingStarts) {
    const std::string bad = tempFile("bad.toml", "[[reader]]\nname = \"a\"\nlink = \"tcp://127.0.0.1:6000\"\nevents = 3\n");
    rq71::test::ChildProcess gw({RQ71_GATEWAY_BIN, "--config", bad});
    const std::string out = gw.readAll(10s);
    // Exit code 2 stands for a configuration that could not be loaded.
    EXPECT_EQ(gw.wait(), 2);
    EXPECT_NE(out.find(bad + ":4: [[reader]].events must be a string"), std::string::npos) << out;
    // The absence of "worker" in the output shows the file was rejected before any worker began.
    EXPECT_EQ(out.find("worker"), std::string::npos) << "no worker was started: " << out;

    rq71::test::ChildProcess missing({RQ71_GATEWAY_BIN, "--config", "/nonexistent/gw.toml"});
    EXPECT_NE(missing.readAll(10s).find("/nonexistent/gw.toml: cannot be read"), std::string::npos);
    EXPECT_EQ(missing.wait(), 2);
    std::filesystem::remove(bad);
}

TEST(GatewayProgram, CheckOpensEachLinkOnce) {
    auto sim = simWithTags(0);
    const auto port = sim->tcpPorts().at(0);
    // The port was just in use and now has no listener, which gives a link that does not answer.
    sim->stop();  // a port where nothing answers now
    auto live = simWithTags(0);
    const std::string file = tempFile("check.toml", "[[reader]]\nname = \"up\"\nlink = \"tcp://127.0.0.1:" +
                                                        std::to_string(live->tcpPorts().at(0)) +
                                                        "\"\n[[reader]]\nname = \"down\"\nlink = \"tcp://127.0.0.1:" +
                                                        std::to_string(port) + "\"\n");
    rq71::test::ChildProcess gw({RQ71_GATEWAY_BIN, "--config", file, "--check"});
    const std::string out = gw.readAll(20s);
    // Exit code 3 is what --check gives when the file is valid but at least one link did not
    // answer.
    EXPECT_EQ(gw.wait(), 3) << out;
    EXPECT_NE(out.find("up tcp://127.0.0.1:" + std::to_string(live->tcpPorts().at(0)) + ": ok, RQ71-C 03.01"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("down tcp://127.0.0.1:" + std::to_string(port) + ": no reader answered"), std::string::npos) << out;
    EXPECT_NE(out.find("configuration ok, 2 readers, some links did not answer"), std::string::npos) << out;
    std::filesystem::remove(file);
}

TEST(GatewayProgram, WithoutABrokerEventsAreJsonLinesOnStandardOutput) {
    auto sim = simWithTags(3);
    const std::string file = tempFile("local.toml", "[[reader]]\nname = \"bench\"\nlink = \"tcp://127.0.0.1:" +
                                                        std::to_string(sim->tcpPorts().at(0)) +
                                                        "\"\ninterval_ms = 50\ntid = true\n");
    rq71::test::ChildProcess gw({RQ71_GATEWAY_BIN, "--config", file});
    std::set<std::string> epcs;
    bool online = false;
    std::map<std::string, std::string> tids;
    // Lines are read until all three EPCs have been seen and at least one online status has
    // arrived. A timeout ends the test through the ASSERT.
    while (epcs.size() < 3 || !online) {
        const auto line = gw.readLine(10s);
        ASSERT_TRUE(line) << "no more output";
        // Lines that are not JSON objects are skipped, so log lines can mix with the events.
        if (!line->starts_with("{")) continue;  // a log line
        const auto j = Json::parse(*line);
        if (j["event"] == "status") {
            EXPECT_EQ(j["reader"], "bench");
            online = online || j["state"] == "online";
            continue;
        }
        ASSERT_EQ(j["event"], "read") << *line;
        for (const char* k : {"reader", "epc", "tid", "length", "count", "first_seen", "last_seen", "round"})
            EXPECT_TRUE(j.contains(k)) << k << " missing in " << *line;
        EXPECT_EQ(j["reader"], "bench");
        EXPECT_EQ(j["length"], 12);
        // Only the length of the timestamp is compared with the sample, which fixes the format of
        // millisecond precision with a Z suffix.
        EXPECT_EQ(j["last_seen"].get<std::string>().size(), std::string("2024-06-11T10:02:07.123Z").size());
        epcs.insert(j["epc"].get<std::string>());
        // The latest tid for each EPC is kept, or an empty string when tid is not a string.
        tids[j["epc"]] = j["tid"].is_string() ? j["tid"].get<std::string>() : "";
    }
    std::set<std::string> want;
    const auto field = sim->tags();
    for (const auto& t : field.g2Tags()) want.insert(rq71::common::toHex(t.epc()));
    EXPECT_EQ(epcs, want);
    for (const auto& t : field.g2Tags())
        EXPECT_EQ(tids[rq71::common::toHex(t.epc())], rq71::common::toHex(t.tid)) << "the TID read once per tag";
    const auto workers = gw.pid();
    // SIGTERM should lead to a clean exit with 0, and the last thing written should be an offline
    // status.
    gw.signal(SIGTERM);
    const std::string rest = gw.readAll(10s);
    EXPECT_EQ(gw.wait(), 0) << rest;
    EXPECT_NE(rest.find("\"state\":\"offline\""), std::string::npos) << "the last status says offline: " << rest;
    (void)workers;
    std::filesystem::remove(file);
}

}  // namespace
