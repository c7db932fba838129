// The gateway between twenty simulated readers and a real Mosquitto broker,
// watched by a real MQTT client: readers over TCP, over pseudo-terminals (by
// device path and as COM ports) and behind simulated network modules, one a
// separate simulator program that is killed and started again. Then the
// broker stopped and started again under a gateway with a small queue, and
// the gateway's own death.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "sim_netmodule.h"
#include "sim_reader.h"
#include "support/child_process.h"
#include "support/mqtt_parts.h"

namespace {

using namespace rq71::gateway::test;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using rq71::sim::Bytes;

// Uppercase hex, two characters per byte, high nibble first; {0xE2, 0x05} gives "E205", the form
// in which events and expectations compare EPCs.
std::string hex(const Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (auto c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// A 12-byte EPC whose last two bytes are the reader number and tag index, so epcOf(3, 1) ends in
// 0301 and no two readers share a tag.
Bytes epcOf(int reader, int tag) {
    return {0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(reader), static_cast<std::uint8_t>(tag)};
}

// The worker of each reader, from the gateway's children.
std::map<std::string, pid_t> workersOf(pid_t gateway) {
    // A child's /proc cmdline holds its arguments, each ended by a NUL byte; a worker is
    // recognised by "--worker" as its first argument, and the reader name after it becomes the map
    // key.
    std::map<std::string, pid_t> out;
    for (pid_t p : childrenOf(gateway)) {
        std::ifstream in("/proc/" + std::to_string(p) + "/cmdline");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        std::size_t start = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == '\0') {
                args.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        if (args.size() >= 3 && args[1] == "--worker") out[args[2]] = p;
    }
    return out;
}

// What the watching client has seen, kept as it arrives.
class Seen {
public:
    explicit Seen(std::string prefix) : prefix_(std::move(prefix)) {}

    void add(const Message& m) {
        std::lock_guard lk(mu_);
        const auto j = Json::parse(m.payload, nullptr, false);
        // Topics are made relative to the prefix: with "sys", "sys/tcp01/tags" gives reader
        // "tcp01" and kind "tags", while "sys/tcp01/status" has kind "status" and is kept whole.
        const std::string rel = m.topic.starts_with(prefix_ + "/") ? m.topic.substr(prefix_.size() + 1) : m.topic;
        const auto slash = rel.find('/');
        const std::string reader = rel.substr(0, slash);
        const std::string kind = slash == std::string::npos ? "" : rel.substr(slash + 1);
        // Only tag events with an object payload are filed per reader; statuses, replies and
        // anything else are kept as raw messages in last_ and all_.
        if (kind == "tags" && j.is_object()) {
            auto& r = readers_[reader];
            r.epcs.insert(j.value("epc", ""));
            ++r.events;
            r.last = j;
            // Presence mode's non-read events are collected in order, while read events only
            // update the counters and last.
            if (j["event"] != "read") r.presence.push_back(j);
            // Grouping EPCs by their round number (0 when absent) gives the set delivered in each
            // round, which the outage test uses to count what was lost.
            r.byRound[j.value("round", 0)].insert(j.value("epc", ""));
        } else {
            last_[m.topic] = m;
            all_.push_back(m);
        }
        // Notified while the lock is still held, so every until() waiter rechecks its predicate on
        // each arrival.
        cv_.notify_all();
    }

    struct Reader {
        std::set<std::string> epcs;
        std::size_t events = 0;
        Json last;
        std::vector<Json> presence;
        std::map<int, std::set<std::string>> byRound;
    };

    // Waits until f holds; f runs under the lock.
    bool until(const std::function<bool()>& f, std::chrono::milliseconds timeout) {
        std::unique_lock lk(mu_);
        // wait_for with a predicate returns the predicate's last value, so false means the timeout
        // passed without f holding.
        return cv_.wait_for(lk, timeout, f);
    }
    // operator[] creates an empty record for an unseen name, so asking about a reader with no
    // events yet gives empty sets.
    Reader& reader(const std::string& name) { return readers_[name]; }  // under the lock (in until) or after
    // The copy is taken under the lock and can be inspected afterwards while messages keep
    // arriving.
    Reader copy(const std::string& name) {
        std::lock_guard lk(mu_);
        return readers_[name];
    }
    // Takes no lock, so it is used inside until() predicates, which already hold it; lastOf is the
    // locking form.
    std::optional<Json> lastJson(const std::string& topic) {
        const auto it = last_.find(topic);
        if (it == last_.end()) return std::nullopt;
        return Json::parse(it->second.payload, nullptr, false);
    }
    std::optional<Json> lastOf(const std::string& topic) {
        std::lock_guard lk(mu_);
        return lastJson(topic);
    }
    // Returns the first match in arrival order without locking, so callers run it inside until().
    std::optional<Message> find(const std::function<bool(const Message&)>& f) {
        for (const auto& m : all_)
            if (f(m)) return m;
        return std::nullopt;
    }
    std::vector<Message> others() {
        std::lock_guard lk(mu_);
        return all_;
    }

private:
    std::string prefix_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<std::string, Reader> readers_;
    std::map<std::string, Message> last_;
    std::vector<Message> all_;
};

// One configured reader as the tests know it: name and link go into the gateway's TOML, sim is its
// in-process simulator (null for proc19, a separate program), and epcs are the tags it should
// report.
struct ReaderPart {
    std::string name;
    std::string link;
    std::string extra;  // more TOML keys
    rq71::sim::SimReader* sim = nullptr;
    std::vector<Bytes> epcs;
};

// Scenario text for the separate simulator program: a radio line, then one g2 line per tag with
// the same EPCs epcOf gives the in-process readers.
std::string scenarioFor(int reader, int tags) {
    std::string s = "radio tag-read-ms=1\n";
    for (int t = 0; t < tags; ++t) s += "g2 epc=" + hex(epcOf(reader, t)) + "\n";
    return s;
}

class GatewaySystem : public ::testing::Test {
protected:
    static constexpr int kTags = 4;

    // One broker, watching client, twenty simulated readers and gateway serve every test in the
    // suite, so later tests see what earlier ones left: the proc19 simulator restarted, tcp02's
    // worker replaced. The stopping test, defined last, ends the gateway.
    static void SetUpTestSuite() {
        folder = tempFolder("gw-system");
        broker = std::make_unique<Broker>(folder);
        broker->start();
        watch = std::make_unique<Client>(broker->port(), "watch");
        seen = std::make_unique<Seen>("sys");
        watch->keepMessages(false);
        watch->onMessage([](const Message& m) { seen->add(m); });
        ASSERT_TRUE(watch->subscribe("sys/#"));
        ASSERT_TRUE(watch->subscribe("app/#"));

        std::vector<std::string> env;
        // A TCP simulator is configured with port 0 in tcpPorts; the port it really listens on is
        // read back through tcpPorts() after start.
        auto addSim = [&](int i, bool pty) {
            rq71::sim::SimConfig sc;
            sc.pty = pty;
            if (!pty) sc.tcpPorts = {0};
            sc.radio.tagReadMs = 1;
            ReaderPart p;
            for (int t = 0; t < kTags; ++t) {
                p.epcs.push_back(epcOf(i, t));
                sc.tags.add(rq71::sim::G2Tag::make(epcOf(i, t)));
            }
            sims.push_back(std::make_unique<rq71::sim::SimReader>(sc));
            sims.back()->start();
            p.sim = sims.back().get();
            return p;
        };
        char name[32];
        // Readers 1-8 are TCP (1 and 2 also read TIDs), 9-12 pseudo-terminals by path, 13-14
        // pseudo-terminals as COM ports, 15-17 behind network modules, 18 presence mode, 19 a
        // separate program, 20 commands; names are like tcp03 or net16.
        for (int i = 1; i <= 20; ++i) {
            ReaderPart p;
            if (i <= 8) {
                p = addSim(i, false);
                std::snprintf(name, sizeof name, "tcp%02d", i);
                p.link = "tcp://127.0.0.1:" + std::to_string(p.sim->tcpPorts().at(0));
                if (i <= 2) p.extra = "tid = true\n";
            } else if (i <= 12) {
                p = addSim(i, true);
                std::snprintf(name, sizeof name, "pty%02d", i);
                p.link = "device:" + p.sim->ptyPath();
            } else if (i <= 14) {
                p = addSim(i, true);
                std::snprintf(name, sizeof name, "com%02d", i);
                // The COM number is 20 plus the reader number, so reader 13 is com:33, and the
                // gateway gets RQ71_C_COM33 set to that simulator's pseudo-terminal path.
                p.link = "com:" + std::to_string(20 + i);
                env.push_back("RQ71_C_COM" + std::to_string(20 + i) + "=" + p.sim->ptyPath());
            } else if (i <= 17) {
                p = addSim(i, false);
                std::snprintf(name, sizeof name, "net%02d", i);
                const std::string address = "127.0.0." + std::to_string(60 + i);
                const auto pn = freePort(address.c_str());
                rq71::sim::netmodule::NetModuleConfig mc;
                mc.address = address;
                mc.port = freePort(address.c_str());  // its UDP side, out of the other tests' way
                mc.settings = {{"PN", std::to_string(pn)}};
                mc.dataPort = {true, "127.0.0.1", p.sim->tcpPorts().at(0)};
                modules.push_back(std::make_unique<rq71::sim::netmodule::NetModule>(mc));
                modules.back()->start();
                p.link = "tcp://" + address + ":" + std::to_string(pn);
            } else if (i == 18) {
                p = addSim(i, false);
                std::snprintf(name, sizeof name, "presence%02d", i);
                p.link = "tcp://127.0.0.1:" + std::to_string(p.sim->tcpPorts().at(0));
                // This reader's own interval_ms overrides the common 200 (see dedupe); the
                // presence test later waits 800 ms, longer than this departure_ms, before counting
                // departures.
                p.extra = "events = \"presence\"\ndeparture_ms = 600\ninterval_ms = 50\n";
            } else if (i == 19) {
                std::snprintf(name, sizeof name, "proc%02d", i);
                procPort = freePort();
                scenario = folder + "/proc19.scn";
                std::ofstream(scenario) << scenarioFor(i, kTags);
                for (int t = 0; t < kTags; ++t) p.epcs.push_back(epcOf(i, t));
                startProgramSim();
                p.link = "tcp://127.0.0.1:" + std::to_string(procPort);
                // A short retry back-off of 100 to 400 ms, so that proc19 comes back soon after
                // the killed simulator is started again.
                p.extra = "interval_ms = 100\nretry_min_ms = 100\nretry_max_ms = 400\n";
            } else {
                p = addSim(i, false);
                std::snprintf(name, sizeof name, "cmd%02d", i);
                p.link = "tcp://127.0.0.1:" + std::to_string(p.sim->tcpPorts().at(0));
                p.extra = "commands = true\n";
            }
            p.name = name;
            readers.push_back(p);
        }
        // Every reader table first gets interval_ms = 200, so readers whose extra sets their own
        // interval end up with the key twice, which dedupe resolves.
        std::string toml = "[broker]\nhost = \"127.0.0.1\"\nport = " + std::to_string(broker->port()) +
                           "\ntopic_prefix = \"sys\"\nclient_id = \"gw-system\"\n\n";
        for (const auto& r : readers)
            toml += "[[reader]]\nname = \"" + r.name + "\"\nlink = \"" + r.link + "\"\ninterval_ms = 200\n" + r.extra + "\n";
        configFile = folder + "/gateway.toml";
        std::ofstream(configFile) << dedupe(toml);
        // Started with the COM environment entries, so com13 and com14 reach their
        // pseudo-terminals.
        gateway = std::make_unique<rq71::test::ChildProcess>(
            std::vector<std::string>{RQ71_GATEWAY_BIN, "--config", configFile}, env, false);
    }

    // interval_ms given twice in a table: keep the reader's own.
    static std::string dedupe(const std::string& toml) {
        // Works one table at a time: lines are gathered until the next line starting with "[",
        // then a table with more than one interval_ms drops the first (the common 200), keeping
        // the reader's own value given later in extra.
        std::string out;
        std::istringstream in(toml);
        std::string line;
        std::vector<std::string> table;
        auto flush = [&] {
            int intervals = 0;
            for (const auto& l : table) intervals += l.starts_with("interval_ms");
            bool skipped = false;
            for (const auto& l : table) {
                if (intervals > 1 && !skipped && l.starts_with("interval_ms")) {
                    skipped = true;
                    continue;
                }
                out += l + "\n";
            }
            table.clear();
        };
        while (std::getline(in, line)) {
            if (line.starts_with("[")) flush();
            table.push_back(line);
        }
        flush();
        return out;
    }

    // The program prints a line starting with "tcp " once it listens, so the gateway can connect
    // as soon as this returns.
    static void startProgramSim() {
        procSim = std::make_unique<rq71::test::ChildProcess>(std::vector<std::string>{
            RQ71_SIM_READER_BIN, "--tcp", std::to_string(procPort), "--scenario", scenario});
        const auto line = procSim->readLine(10s);
        ASSERT_TRUE(line && line->starts_with("tcp ")) << "the simulator did not start";
    }

    // The gateway is stopped before the simulators and broker it talks to, and the watching client
    // before the broker.
    static void TearDownTestSuite() {
        gateway.reset();
        procSim.reset();
        watch.reset();
        modules.clear();
        sims.clear();
        broker.reset();
        std::filesystem::remove_all(folder);
    }

    // Throws logic_error naming the reader when no configured reader matches.
    static const ReaderPart& part(const std::string& name) {
        for (const auto& r : readers)
            if (r.name == name) return r;
        throw std::logic_error(name);
    }
    static std::optional<Json> status(const std::string& name) { return seen->lastOf("sys/" + name + "/status"); }
    // Reads the last status under until()'s lock, and gives false if the reader never reached
    // state within t.
    static bool waitState(const std::string& name, const std::string& state, std::chrono::milliseconds t = 20s) {
        return seen->until(
            [&] {
                const auto s = seen->lastJson("sys/" + name + "/status");
                return s && s->value("state", "") == state;
            },
            t);
    }
    // Reply on `topic` with this correlation data.
    static std::optional<Json> replyOn(const std::string& topic, const std::string& correlation,
                                       std::chrono::milliseconds t = 10s) {
        // An empty correlation matches any message on the topic; out holds the first match's
        // payload (a discarded value if it is not JSON), or stays empty after the timeout.
        std::optional<Json> out;
        seen->until(
            [&] {
                const auto m = seen->find([&](const Message& x) {
                    return x.topic == topic && (correlation.empty() || x.correlationData == correlation);
                });
                if (m) out = Json::parse(m->payload, nullptr, false);
                return m.has_value();
            },
            t);
        return out;
    }

    static inline std::string folder, configFile, scenario;
    static inline std::unique_ptr<Broker> broker;
    static inline std::unique_ptr<Client> watch;
    static inline std::unique_ptr<Seen> seen;
    static inline std::vector<std::unique_ptr<rq71::sim::SimReader>> sims;
    static inline std::vector<std::unique_ptr<rq71::sim::netmodule::NetModule>> modules;
    static inline std::unique_ptr<rq71::test::ChildProcess> procSim;
    static inline std::uint16_t procPort = 0;
    static inline std::vector<ReaderPart> readers;
    static inline std::unique_ptr<rq71::test::ChildProcess> gateway;
};

TEST_F(GatewaySystem, EveryTagOfEveryReaderReachesTheBroker) {
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name + " " + r.link);
        std::set<std::string> want;
        for (const auto& e : r.epcs) want.insert(hex(e));
        // Each reader must deliver exactly its own four EPCs, so an EPC from another reader would
        // also make the sets differ.
        EXPECT_TRUE(seen->until([&] { return seen->reader(r.name).epcs == want; }, 30s))
            << "seen " << seen->copy(r.name).epcs.size() << " of " << want.size();
        const auto s = status(r.name);
        ASSERT_TRUE(s);
        EXPECT_EQ((*s)["state"], "online");
        EXPECT_EQ((*s)["reader"], r.name);
        EXPECT_EQ((*s)["link"], r.link);
        EXPECT_EQ((*s)["gateway"], "gw-system");
        EXPECT_EQ((*s)["info"]["model"], "RQ71-C");
        EXPECT_EQ((*s)["dropped"], 0);
    }
    // A read event, field by field, with the TID the reader holds.
    const Json e = seen->copy("tcp01").last;
    EXPECT_EQ(e["event"], "read");
    EXPECT_EQ(e["reader"], "tcp01");
    EXPECT_EQ(e["length"], 12);
    EXPECT_GE(e["count"].get<int>(), 1);
    EXPECT_GE(e["round"].get<int>(), 1);
    EXPECT_LE(e["first_seen"].get<std::string>(), e["last_seen"].get<std::string>());
    const auto field = part("tcp01").sim->tags();
    bool tidMatches = false;
    for (const auto& t : field.g2Tags())
        if (hex(t.epc()) == e["epc"]) tidMatches = e["tid"] == hex(t.tid);
    EXPECT_TRUE(tidMatches) << e.dump();
    EXPECT_TRUE(seen->copy("tcp03").last["tid"].is_null()) << "no TID unless the reader asks for it";

    // The statuses are retained: a client that comes later gets them all.
    Client late(broker->port(), "late");
    std::mutex mu;
    std::map<std::string, Json> got;
    late.keepMessages(false);
    late.onMessage([&](const Message& m) {
        std::lock_guard lk(mu);
        if (m.retained) got[m.topic] = Json::parse(m.payload);
    });
    ASSERT_TRUE(late.subscribe("sys/+/status"));
    ASSERT_TRUE(late.subscribe("sys/gateways/+/status"));
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard lk(mu);
            // One retained status per reader plus the gateway's own under sys/gateways/, 21 in
            // all, polled every 50 ms for up to 5 s.
            if (got.size() == readers.size() + 1) break;
        }
        std::this_thread::sleep_for(50ms);
    }
    std::lock_guard lk(mu);
    EXPECT_EQ(got.size(), readers.size() + 1);
    EXPECT_EQ(got["sys/gateways/gw-system/status"]["state"], "online");
    EXPECT_EQ(got["sys/net15/status"]["state"], "online");
}

TEST_F(GatewaySystem, PresenceReportsArrivalsAndDepartures) {
    const ReaderPart& p = part("presence18");
    ASSERT_TRUE(seen->until([&] { return seen->reader(p.name).presence.size() >= kTags; }, 30s));
    std::this_thread::sleep_for(300ms);  // a few rounds into the stay
    const auto field = p.sim->tags();
    // The field's second tag is taken away and a new one with tag index 99 is added, so one
    // departure and one arrival are expected.
    const auto& gone = field.g2Tags().at(1);
    ASSERT_TRUE(p.sim->removeTag(gone.id));
    const Bytes fresh = epcOf(18, 99);
    p.sim->addTag(rq71::sim::G2Tag::make(fresh));
    auto has = [&](const char* kind, const std::string& epc) {
        for (const auto& e : seen->reader(p.name).presence)
            if (e["event"] == kind && e["epc"] == epc) return true;
        return false;
    };
    EXPECT_TRUE(seen->until([&] { return has("departed", hex(gone.epc())) && has("arrived", hex(fresh)); }, 20s));
    std::this_thread::sleep_for(800ms);  // longer than departure_ms: any wrong departure would be out
    const auto r = seen->copy(p.name);
    std::map<std::string, int> arrived, departed;
    for (const auto& e : r.presence) {
        ASSERT_NE(e["event"], "read") << "presence mode sends no read events";
        (e["event"] == "arrived" ? arrived : departed)[e["epc"]]++;
    }
    // Every original tag arrived exactly once, although it stayed in the field across many rounds.
    for (const auto& e : p.epcs) EXPECT_EQ(arrived[hex(e)], 1) << hex(e);
    EXPECT_EQ(arrived[hex(fresh)], 1);
    EXPECT_EQ(departed, (std::map<std::string, int>{{hex(gone.epc()), 1}})) << "only the removed tag departed";
    for (const auto& e : r.presence) {
        if (e["event"] == "departed") {
            EXPECT_GT(e["count"].get<int>(), 1) << "the stay's reads";
        }
    }
}

TEST_F(GatewaySystem, AKilledReaderGoesOfflineAndComesBack) {
    // The workers' pids are taken now, to show afterwards that proc19's worker was neither
    // replaced nor joined by another.
    const auto before = workersOf(gateway->pid());
    ASSERT_EQ(before.size(), readers.size()) << "one worker per reader";
    // Killing the simulator program drops proc19's link, and the worker must then report offline
    // with a last_error carrying the code it saw.
    procSim->signal(SIGKILL);
    procSim->wait();
    ASSERT_TRUE(waitState("proc19", "offline"));
    const auto off = *status("proc19");
    EXPECT_FALSE(off["last_error"].is_null()) << off.dump();
    EXPECT_EQ(off["last_error"]["code"], 0x30) << off.dump();
    startProgramSim();
    ASSERT_TRUE(waitState("proc19", "online"));
    const std::size_t events = seen->copy("proc19").events;
    EXPECT_TRUE(seen->until([&] { return seen->reader("proc19").events > events; }, 10s)) << "events again";
    EXPECT_EQ(workersOf(gateway->pid()), before) << "the same workers: the reader's own retried, none left behind";
}

TEST_F(GatewaySystem, ADeadWorkerIsRestarted) {
    const auto before = workersOf(gateway->pid());
    const pid_t old = before.at("tcp02");
    ::kill(old, SIGKILL);
    ASSERT_TRUE(waitState("tcp02", "offline"));
    EXPECT_EQ((*status("tcp02"))["last_error"]["message"], "worker ended: killed by signal 9");
    ASSERT_TRUE(waitState("tcp02", "online"));
    const std::size_t events = seen->copy("tcp02").events;
    EXPECT_TRUE(seen->until([&] { return seen->reader("tcp02").events > events; }, 10s));
    const auto after = workersOf(gateway->pid());
    EXPECT_EQ(after.size(), readers.size());
    EXPECT_NE(after.at("tcp02"), old);
    EXPECT_FALSE(processExists(old));
    for (const auto& [name, pid] : before) {
        if (name != "tcp02") {
            EXPECT_EQ(after.at(name), pid) << name << ": the others run on";
        }
    }
}

// cmd20 is the only reader with commands = true; the three ways a reply finds its topic are
// exercised on it.
TEST_F(GatewaySystem, RequestsAreRunAndAnswered) {
    const ReaderPart& p = part("cmd20");
    const std::string epc = hex(p.epcs[0]);
    // MQTT 5: response topic and correlation data.
    ASSERT_TRUE(watch->publish("sys/cmd20/cmd/write",
                               R"({"epc":")" + epc + R"(","bank":"user","address":2,"data":"CAFE0042"})",
                               "app/replies/1", "corr-1"));
    auto w = replyOn("app/replies/1", "corr-1");
    ASSERT_TRUE(w);
    EXPECT_EQ((*w)["ok"], true) << w->dump();
    EXPECT_EQ((*w)["operation"], "write");
    bool written = false;
    const auto field = p.sim->tags();
    for (const auto& t : field.g2Tags())
        if (t.epc() == p.epcs[0]) written = Bytes(t.user.begin() + 4, t.user.begin() + 8) == Bytes{0xCA, 0xFE, 0x00, 0x42};
    EXPECT_TRUE(written) << "the tag's user memory holds the words";

    // MQTT 3.1.1 style: the id and the reply topic in the request.
    ASSERT_TRUE(watch->publish("sys/cmd20/cmd/read",
                               R"({"id":"r-2","reply_to":"app/replies/2","epc":")" + epc +
                                   R"(","bank":"user","address":2,"count":2})"));
    auto r = replyOn("app/replies/2", "");
    ASSERT_TRUE(r);
    // The whole reply is compared, so no field beyond id, operation, ok and result may appear.
    EXPECT_EQ(*r, Json::parse(R"({"id":"r-2","operation":"read","ok":true,"result":{"data":"CAFE0042"}})"));

    // Neither: the reader's own reply topic.
    ASSERT_TRUE(watch->publish("sys/cmd20/cmd/info", R"({"id":7})"));
    auto i = replyOn("sys/cmd20/reply", "");
    ASSERT_TRUE(i);
    EXPECT_EQ((*i)["id"], 7);
    EXPECT_EQ((*i)["result"]["model"], "RQ71-C");
}

TEST_F(GatewaySystem, MalformedAndRefusedRequestsChangeNothing) {
    const ReaderPart& p = part("cmd20");
    const std::string epc = hex(p.epcs[1]);
    // userBefore and clearRequests mark the starting point, so the end can show that nothing was
    // written and no other request reached the simulator.
    const auto userBefore = p.sim->tags().g2Tags().at(1).user;
    p.sim->clearRequests();
    const std::string e = R"("epc":")" + epc + R"(")";
    const struct {
        const char* op;
        std::string payload;
        const char* kind;
        const char* says;
    } cases[] = {
        {"write", "not json", "bad-request", "JSON object"},
        {"write", "{" + e + R"(,"bank":"user","address":0})", "bad-request", "\"data\" is missing"},
        {"write", "{" + e + R"(,"bank":"user","address":0,"data":"ABC"})", "bad-request", "\"data\""},
        {"write", "{" + e + R"(,"bank":"user","address":0,"data":"ABCD","colour":"red"})", "bad-request",
         "\"colour\" is not a field"},
        {"write", "{" + e + R"(,"bank":"flash","address":0,"data":"ABCD"})", "bad-request", "\"bank\""},
        {"write", R"({"epc":"E2XX","bank":"user","address":0,"data":"ABCD"})", "bad-request", "\"epc\""},
        {"read", "{" + e + R"(,"bank":"user","address":300,"count":1})", "bad-request", "outside 0 to 255"},
        {"read", "{" + e + R"(,"bank":"user","address":0,"count":"2"})", "bad-request", "whole number"},
        {"format", "{}", "bad-request", "'format' is not an operation"},
        {"kill", "{" + e + R"(,"kill_password":"00000001"})", "refused", "add \"kill\" to allow"},
        {"lock", "{" + e + R"(,"target":"user","action":"permanently-locked"})", "refused", "permanent-lock"},
        {"lock-block", "{" + e + R"(,"block":0})", "refused", "lock-block"},
        {"write", "{" + e + R"(,"reply_to":"sys/cmd20/status","bank":"user","address":0,"data":"ABCD"})",
         "bad-request", "reply topic 'sys/cmd20/status' is refused"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.payload);
        // A distinct correlation per case keeps a late reply to one case from matching the next.
        const std::string corr = "bad-" + std::to_string(++n);
        ASSERT_TRUE(watch->publish(std::string("sys/cmd20/cmd/") + c.op, c.payload,
                                   c.payload.find("reply_to") != std::string::npos ? "" : "app/bad", corr));
        const auto reply = replyOn(c.payload.find("reply_to") != std::string::npos ? "sys/cmd20/reply" : "app/bad", corr);
        ASSERT_TRUE(reply) << "no reply";
        EXPECT_EQ((*reply)["ok"], false);
        EXPECT_EQ((*reply)["operation"], c.op);
        EXPECT_EQ((*reply)["error"]["kind"], c.kind) << reply->dump();
        // The message only has to contain the phrase, such as "whole number" for a count given as
        // the string "2".
        EXPECT_NE((*reply)["error"]["message"].get<std::string>().find(c.says), std::string::npos) << reply->dump();
    }
    // Covers every frame the simulator received since clearRequests, so one write, read, kill or
    // lock that got through fails here.
    for (const auto& f : p.sim->requests()) EXPECT_EQ(f.at(2), 0x01) << "only inventories reached the reader";
    EXPECT_EQ(p.sim->tags().g2Tags().at(1).user, userBefore);
    EXPECT_EQ((*status("cmd20"))["state"], "online") << "the status topic kept the status";

    // A reader without commands does not listen.
    ASSERT_TRUE(watch->publish("sys/tcp01/cmd/info", "{}", "app/none", "none"));
    // tcp01 has no commands, so nothing answers, and 1.5 s of silence counts as no reply.
    EXPECT_FALSE(replyOn("app/none", "none", 1500ms));
}

TEST_F(GatewaySystem, StoppingTheGatewayStopsEveryWorker) {
    // Taken before the signal, while the gateway's children can still be listed.
    const auto workers = workersOf(gateway->pid());
    ASSERT_EQ(workers.size(), readers.size());
    gateway->signal(SIGTERM);
    EXPECT_EQ(gateway->wait(), 0);
    for (const auto& [name, pid] : workers) EXPECT_FALSE(processExists(pid)) << name << " left behind";
    for (const auto& r : readers) EXPECT_TRUE(waitState(r.name, "offline", 5s)) << r.name;
    EXPECT_TRUE(seen->until(
        [&] {
            const auto g = seen->lastJson("sys/gateways/gw-system/status");
            return g && (*g)["state"] == "offline" && (*g)["reason"] == "stopped";
        },
        5s));
}

// ---- The broker away, and the gateway's death (over MQTT 3.1.1) ----

class GatewayBrokerOutage : public ::testing::Test {
protected:
    // kQueue is the gateway's queue_limit, counted in events; at kTags events per round it holds
    // ten rounds.
    static constexpr int kTags = 4;
    static constexpr int kQueue = 40;

    // A fresh broker, reader simulator and gateway for each test; SetUp returns only after ten
    // rounds have arrived, so the gateway is already publishing when a test begins.
    void SetUp() override {
        folder = tempFolder("gw-outage");
        broker = std::make_unique<Broker>(folder);
        broker->start();
        rq71::sim::SimConfig sc;
        sc.tcpPorts = {0};
        sc.radio.tagReadMs = 1;
        for (int t = 0; t < kTags; ++t) sc.tags.add(rq71::sim::G2Tag::make(epcOf(50, t)));
        sim = std::make_unique<rq71::sim::SimReader>(sc);
        sim->start();
        // A session the broker keeps across its restart, as a consumer would have.
        watch = std::make_unique<Client>(broker->port(), "outage-watch", true);
        seen = std::make_unique<Seen>("out");
        watch->keepMessages(false);
        watch->onMessage([this](const Message& m) { seen->add(m); });
        ASSERT_TRUE(watch->subscribe("out/#"));
        const std::string file = folder + "/gateway.toml";
        std::ofstream(file) << "[broker]\nhost = \"127.0.0.1\"\nport = " << broker->port()
                            << "\ntopic_prefix = \"out\"\nclient_id = \"gw-outage\"\nkeep_alive_s = 5\n"
                            // The other protocol version than the suite above.
                            << "protocol = \"3.1.1\"\n"
                            << "[output]\nqueue_limit = " << kQueue << "\n"
                            << "[[reader]]\nname = \"door\"\nlink = \"tcp://127.0.0.1:" << sim->tcpPorts().at(0)
                            << "\"\ninterval_ms = 25\n";
        gateway = std::make_unique<rq71::test::ChildProcess>(std::vector<std::string>{RQ71_GATEWAY_BIN, "--config", file},
                                                             std::vector<std::string>{}, false);
        ASSERT_TRUE(seen->until([&] { return seen->reader("door").byRound.size() >= 10; }, 20s));
    }
    void TearDown() override {
        gateway.reset();
        watch.reset();
        sim.reset();
        broker.reset();
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::unique_ptr<Broker> broker;
    std::unique_ptr<rq71::sim::SimReader> sim;
    std::unique_ptr<Client> watch;
    std::unique_ptr<Seen> seen;
    std::unique_ptr<rq71::test::ChildProcess> gateway;
};

TEST_F(GatewayBrokerOutage, QueuedEventsArriveLaterAndDropsAreCounted) {
    broker->stop();
    std::this_thread::sleep_for(2s);  // about 80 rounds of 4 events: well past the queue's 40
    broker->start();
    // The status after the gap says how many went.
    ASSERT_TRUE(seen->until(
        [&] {
            const auto s = seen->lastJson("out/door/status");
            // A dropped count above zero in a status shows that the gateway counted the events its
            // queue could not keep.
            return s && (*s)["dropped"].get<int>() > 0;
        },
        30s));
    // Thirty rounds more than so far: the queued ones are then well behind
    // the newest, and counted.
    const std::size_t rounds = seen->copy("door").byRound.size();
    ASSERT_TRUE(seen->until([&] { return seen->reader("door").byRound.size() >= rounds + 30; }, 20s));
    const auto door = seen->copy("door");
    // The newest ten rounds are left out because their events may still be on the way; with rounds
    // up to 150 seen, rounds 1 to 140 are checked.
    const int upTo = door.byRound.rbegin()->first - 10;  // rounds still on their way left out
    std::vector<int> missing;  // events missing per round
    int missingTotal = 0;
    // Rounds are numbered from 1, and a round absent from byRound lost all kTags events, so each
    // entry of missing is between 0 and 4.
    for (int r = 1; r <= upTo; ++r) {
        const auto it = door.byRound.find(r);
        const int got = it == door.byRound.end() ? 0 : static_cast<int>(it->second.size());
        missing.push_back(kTags - got);
        missingTotal += kTags - got;
    }
    const int dropped = (*seen->lastOf("out/door/status"))["dropped"];
    EXPECT_EQ(missingTotal, dropped) << "every event not delivered was counted as dropped";
    EXPECT_GT(dropped, 0);
    // The oldest went: the missing events are one run of rounds, and the
    // rounds after it, queued while the broker was away, all arrived.
    std::size_t first = 0;
    while (first < missing.size() && missing[first] == 0) ++first;
    std::size_t last = first;
    while (last < missing.size() && missing[last] > 0) ++last;
    for (std::size_t k = last; k < missing.size(); ++k) EXPECT_EQ(missing[k], 0) << "round " << k + 1;
    // At least kQueue / kTags - 1 = 9 complete rounds must follow the gap, one less than the ten
    // rounds the queue holds.
    EXPECT_GE(static_cast<int>(missing.size() - last), kQueue / kTags - 1) << "the queue's rounds were delivered";
}

// SIGKILL leaves the gateway no chance to publish, so the offline status with reason "connection
// lost" must come from the broker as its last will; the worker must end through its parent-death
// signal within about 5 s.
TEST_F(GatewayBrokerOutage, TheGatewaysDeathFiresItsLastWillAndEndsItsWorkers) {
    const auto workers = childrenOf(gateway->pid());
    ASSERT_EQ(workers.size(), 1u);
    gateway->signal(SIGKILL);
    gateway->wait();
    EXPECT_TRUE(seen->until(
        [&] {
            const auto g = seen->lastJson("out/gateways/gw-outage/status");
            return g && (*g)["state"] == "offline" && (*g)["reason"] == "connection lost";
        },
        15s));
    for (int i = 0; i < 100 && processExists(workers[0]); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(processExists(workers[0])) << "the worker outlived the gateway";
}

// ---- A broker that wants a password ----

// Whether the gateway reports itself online on its status topic: within
// 10 s where it should get in, 2 s (time enough to be refused) where not.
bool comesOnline(const Client& watch, const std::string& statusTopic, bool expected) {
    // Looks for any message on the status topic whose payload contains "online"; where refusal is
    // expected, its absence for 2 s is the passing result.
    return watch.waitFor(
        [&](const std::vector<Message>& ms) {
            for (const auto& m : ms)
                if (m.topic == statusTopic && m.payload.find("\"online\"") != std::string::npos) return true;
            return false;
        },
        expected ? 10s : 2s);
}

TEST(GatewayBrokerLogin, ThePasswordLogsInAndIsNeverLogged) {
    const std::string folder = tempFolder("gw-login");
    const std::string passwd = folder + "/passwd";
    // -c creates the password file with the gateway's user and -b takes the password from the
    // command line; the second call adds the watching client's user.
    ASSERT_EQ(rq71::test::RunProgram({"mosquitto_passwd", "-c", "-b", passwd, "gw", "Pa55-word-xyz"}), 0);
    ASSERT_EQ(rq71::test::RunProgram({"mosquitto_passwd", "-b", passwd, "watch", "w"}), 0);
    Broker broker(folder, 0, passwd);
    broker.start();
    Client watch(broker.port(), "login-watch", false, "watch", "w");
    ASSERT_TRUE(watch.subscribe("login/#"));
    const std::string file = folder + "/gateway.toml";
    std::ofstream(file) << "[broker]\nhost = \"127.0.0.1\"\nport = " << broker.port()
                        << "\ntopic_prefix = \"login\"\nclient_id = \"gw-login\"\nusername = \"gw\"\n"
                        << "password_env = \"RQ71_GW_BROKER_PW\"\n"
                        << "[[reader]]\nname = \"door\"\nlink = \"tcp://127.0.0.1:" << freePort() << "\"\n";
    auto run = [&](const std::string& password, bool getsIn) {
        SCOPED_TRACE(password);
        watch.clear();
        // The password reaches the gateway only through the variable named by password_env, and
        // debug logging gives the most output to search for it.
        rq71::test::ChildProcess gw({RQ71_GATEWAY_BIN, "--config", file, "--log-level", "debug"},
                                    {"RQ71_GW_BROKER_PW=" + password});
        EXPECT_EQ(comesOnline(watch, "login/gateways/gw-login/status", getsIn), getsIn);
        gw.signal(SIGTERM);
        // The output gathered after SIGTERM must contain neither the right nor the wrong password,
        // and a refused login must say so.
        const std::string out = gw.readAll(10s);
        EXPECT_EQ(gw.wait(), 0);
        EXPECT_EQ(out.find(password), std::string::npos) << "the password is in the log:\n" << out;
        if (!getsIn) {
            EXPECT_NE(out.find("refused the connection"), std::string::npos) << out;
        }
    };
    run("Pa55-word-xyz", true);
    run("wrong-secret-123", false);
    broker.stop();
    std::filesystem::remove_all(folder);
}

// ---- A broker behind TLS ----

namespace {

// A certificate authority, the broker's certificate for 127.0.0.1 and a
// client certificate, all signed by it, and a second authority that signed
// nothing here. Made with openssl in folder.
bool makeCertificates(const std::string& folder) {
    // Each step runs one openssl command, and the chain stops at the first that exits nonzero.
    const auto run = [](const std::vector<std::string>& argv) { return rq71::test::RunProgram(argv) == 0; };
    const auto key = [&](const std::string& name) {
        return run({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                    folder + "/" + name + ".key"});
    };
    // An authority is a P-256 key with a self-signed certificate valid for two days.
    const auto authority = [&](const std::string& name) {
        return key(name) && run({"openssl", "req", "-x509", "-new", "-key", folder + "/" + name + ".key", "-days", "2",
                                 "-subj", "/CN=" + name, "-out", folder + "/" + name + ".pem"});
    };
    // A leaf is a key, a signing request and a certificate signed by ca, with its extensions read
    // from a .ext file; -CAcreateserial makes the serial file on first use.
    const auto signedBy = [&](const std::string& name, const std::string& extensions) {
        std::ofstream(folder + "/" + name + ".ext") << extensions << "\n";
        return key(name) &&
               run({"openssl", "req", "-new", "-key", folder + "/" + name + ".key", "-subj", "/CN=" + name, "-out",
                    folder + "/" + name + ".csr"}) &&
               run({"openssl", "x509", "-req", "-in", folder + "/" + name + ".csr", "-CA", folder + "/ca.pem",
                    "-CAkey", folder + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile",
                    folder + "/" + name + ".ext", "-out", folder + "/" + name + ".pem"});
    };
    return authority("ca") && authority("other-ca") && signedBy("broker", "subjectAltName=IP:127.0.0.1") &&
           signedBy("gateway", "extendedKeyUsage=clientAuth");
}

}  // namespace

TEST(GatewayBrokerTls, TheBrokerIsVerifiedAndAClientCertificateIsGiven) {
    const std::string folder = tempFolder("gw-tls");
    ASSERT_TRUE(makeCertificates(folder));
    const std::uint16_t tlsPort = freePort(), mutualPort = freePort();
    const std::string tlsFiles = "cafile " + folder + "/ca.pem\ncertfile " + folder + "/broker.pem\nkeyfile " + folder +
                                 "/broker.key\n";
    // The plain listener is the watching client's; the gateway uses one of
    // the TLS ones, the second of which wants a client certificate.
    Broker broker(folder, 0, {},
                  "listener " + std::to_string(tlsPort) + " 127.0.0.1\n" + tlsFiles + "listener " +
                      std::to_string(mutualPort) + " 127.0.0.1\n" + tlsFiles + "require_certificate true\n");
    broker.start();
    Client watch(broker.port(), "tls-watch");
    ASSERT_TRUE(watch.subscribe("tls/#"));

    struct Case {
        const char* name;
        std::uint16_t port;
        std::string ca;
        bool clientCertificate;
        bool getsIn;
    };
    // Two cases get in; the other two must be refused, one for a broker certificate from an
    // authority not trusted, one for a missing client certificate where one is wanted.
    const Case cases[] = {
        {"broker verified", tlsPort, "ca", false, true},
        {"broker signed by another authority", tlsPort, "other-ca", false, false},
        {"client certificate given", mutualPort, "ca", true, true},
        {"client certificate wanted, none given", mutualPort, "ca", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder + "/gateway.toml";
        // One gateway.toml is rewritten for each case, and close() flushes it before the gateway
        // reads it.
        std::ofstream toml(file);
        toml << "[broker]\nhost = \"127.0.0.1\"\nport = " << c.port
             << "\ntopic_prefix = \"tls\"\nclient_id = \"gw-tls\"\ntls_ca_file = \"" << folder << "/" << c.ca << ".pem\"\n";
        if (c.clientCertificate)
            toml << "tls_cert_file = \"" << folder << "/gateway.pem\"\ntls_key_file = \"" << folder << "/gateway.key\"\n";
        toml << "[[reader]]\nname = \"door\"\nlink = \"tcp://127.0.0.1:" << freePort() << "\"\n";
        toml.close();
        watch.clear();
        rq71::test::ChildProcess gw({RQ71_GATEWAY_BIN, "--config", file});
        EXPECT_EQ(comesOnline(watch, "tls/gateways/gw-tls/status", c.getsIn), c.getsIn);
        gw.signal(SIGTERM);
        const std::string out = gw.readAll(10s);
        // A refused connection must still end with exit code 0 on SIGTERM.
        EXPECT_EQ(gw.wait(), 0) << out;
    }
    broker.stop();
    std::filesystem::remove_all(folder);
}

}  // namespace
