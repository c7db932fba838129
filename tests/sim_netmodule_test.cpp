// The simulated network module: its answers and sessions, its faults, its
// address rules, moving on an IP change, and the program.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "module_model.h"
#include "sim_netmodule.h"
#include "support/child_process.h"
#include "support/raw_udp.h"

namespace nm = rq71::sim::netmodule;
using namespace std::chrono_literals;
using rq71::test::RawUdp;

namespace {

const std::string kMac = "02-00-7F-00-00-02";

// ON and DN override the defaults, so the identity replies show "north" and "dock".
nm::ModuleModel model() { return nm::ModuleModel("127.0.0.2", kMac, {{"ON", "north"}, {"DN", "dock"}}); }

TEST(SimNetmoduleModel, AnswersEachRequestOnItsOwn) {
    // The identity is "A", the MAC, "/", the IP, "/", then 6000, "*RQ71-NM", the ON value, "/" and
    // the DN value.
    const std::string identity = "A" + kMac + "/127.0.0.2/6000*RQ71-NMnorth/dock";
    const struct {
        const char* request;
        bool viaBroadcast;
        std::optional<std::string> reply;
    } cases[] = {
        {"X", true, identity},
        {"B", true, identity},
        {"W02-00-7F-00-00-02", true, "A"},
        {"W02-00-7F-00-00-03", true, std::nullopt},
        {"W", false, std::nullopt},
        {"L", false, "A"},
        {"L", true, std::nullopt},  // a broadcast begin is for the selected module only
        {"L02-00-7F-00-00-02", true, "A"},
        {"L02-00-7F-00-00-03", false, std::nullopt},
        {"GON|1", false, "Anorth|1"},
        {"GFE|3", false, "A" + kMac + "|3"},
        {"GIP|4", true, "A127.0.0.2|4"},
        {"GXX|9", false, "C|9"},
        {"GON", false, "C"},
        {"SONsouth|18", false, std::nullopt},
        {"E", false, std::nullopt},  // no session open
        {"E|35", false, std::nullopt},
        {"Q", false, "C"},
        {"XY", false, "C"},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Each request goes to a fresh model, so no selection or session carries over from another
        // row.
        auto m = model();
        EXPECT_EQ(m.handle(c.request, c.viaBroadcast).reply, c.reply);
    }
    auto m = model();
    // "B" flashes the module, and flashCount counts each flash.
    EXPECT_TRUE(m.handle("B", true).flashed);
    EXPECT_EQ(m.flashCount(), 1);
}

TEST(SimNetmoduleModel, SetsTakeEffectAtTheEndOfASession) {
    auto m = model();
    // A set outside a session is dropped.
    m.handle("SONignored|18", false);  // outside a session
    EXPECT_EQ(m.handle("L", false).reply, "A");
    m.handle("SONsouth|18", false);
    m.handle("SDNa|b|19", false);  // the value runs up to the last "|"
    m.handle("SFE00-00-00-00-00-00|3", false);  // read only
    m.handle("SBR-1|25", false);
    m.handle("SON|18", false);
    EXPECT_EQ(m.value("ON"), "north");  // nothing applied yet
    // There are five sets in the session, but FE is read only, so four are pending: ON twice, DN
    // and BR.
    EXPECT_EQ(m.pendingSets().size(), 4u);

    const auto end = m.handle("E", false);
    EXPECT_TRUE(end.applied);
    EXPECT_EQ(end.reply, "A");
    // The later ON set, with its empty value, wins over "south".
    EXPECT_EQ(m.value("ON"), "");  // the later set of the same code wins
    EXPECT_EQ(m.value("DN"), "a|b");
    EXPECT_EQ(m.value("BR"), "-1");
    EXPECT_EQ(m.value("FE"), kMac);
    EXPECT_FALSE(m.sessionOpen());
    // A second "E" finds no session and applies nothing.
    EXPECT_FALSE(m.handle("E", false).applied);
}

TEST(SimNetmoduleModel, ABroadcastSessionNeedsTheModulesMac) {
    auto m = model();
    // Another module's pass: this one keeps out of it.
    m.handle("W02-00-7F-00-00-09", true);
    EXPECT_FALSE(m.handle("L", true).reply);
    m.handle("SIP127.0.0.9|34", true);
    EXPECT_FALSE(m.handle("E|35", true).applied);
    EXPECT_EQ(m.value("IP"), "127.0.0.2");

    // Its own pass, as change IP sends it.
    EXPECT_EQ(m.handle("W" + kMac, true).reply, "A");
    EXPECT_EQ(m.handle("L", true).reply, "A");
    m.handle("SIP127.0.0.6|34", true);
    EXPECT_TRUE(m.handle("E|35", true).applied);
    EXPECT_EQ(m.value("IP"), "127.0.0.6");
    // The selection lasts one session and is cleared once it is applied.
    EXPECT_FALSE(m.selected());

    // The property write's pass names the MAC in its begin.
    EXPECT_EQ(m.handle("L" + kMac, true).reply, "A");
    m.handle("SONeast|18", true);
    m.handle("E", true);
    EXPECT_EQ(m.value("ON"), "east");
}

TEST(SimNetmoduleModel, MacAndDefaults) {
    EXPECT_EQ(nm::MacForAddress("127.0.0.2"), "02-00-7F-00-00-02");
    EXPECT_EQ(nm::MacForAddress("10.0.0.255"), "02-00-0A-00-00-FF");
    const auto d = nm::DefaultSettings("127.0.0.2", kMac);
    // The defaults hold exactly one entry for each setting code.
    EXPECT_EQ(d.size(), nm::kSettingCodes.size());
    for (const auto code : nm::kSettingCodes) EXPECT_TRUE(d.contains(code)) << code;
}

TEST(SimNetmoduleFaults, ParseFault) {
    using K = nm::Fault::Kind;
    const struct {
        const char* text;
        K kind;
        const char* match;
    } good[] = {
        {"late=1500", K::Late, ""},      {"late=0@GDN", K::Late, "GDN"}, {"status=R", K::Status, ""},
        {"wrong-tag@G", K::WrongTag, "G"}, {"silent", K::Silent, ""},    {"rogue=127.0.0.3@X", K::Rogue, "X"},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.text);
        const auto f = nm::ParseFault(g.text);
        EXPECT_EQ(f.kind, g.kind);
        EXPECT_EQ(f.match, g.match);
    }
    EXPECT_EQ(nm::ParseFault("late=1500").lateMs, 1500);
    EXPECT_EQ(nm::ParseFault("status=F").status, 'F');
    EXPECT_EQ(nm::ParseFault("rogue=127.0.0.3").rogueAddress, "127.0.0.3");
    // Rejected inputs include a missing or non-numeric argument, a negative delay, status "A" or
    // two letters, an argument on silent, a host name for rogue, and an unknown kind.
    for (const char* bad : {"", "late", "late=x", "late=-5", "status=A", "status=CR", "silent=1", "rogue=host",
                            "loud"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(nm::ParseFault(bad), std::invalid_argument);
    }
}

TEST(SimNetmodule, RefusesAddressesOutsideLoopback) {
    const struct {
        const char* address;
        const char* broadcast;
        const char* fault;
    } cases[] = {
        {"10.1.2.3", "", ""},
        {"127.0.0.2", "255.255.255.255", ""},
        {"127.0.0.2", "", "rogue=192.168.0.3"},
        {"localhost", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + std::string(" ") + c.broadcast + " " + c.fault);
        nm::NetModuleConfig config;
        config.address = c.address;
        config.broadcastAddress = c.broadcast;
        if (*c.fault != '\0') config.faults.push_back(nm::ParseFault(c.fault));
        nm::NetModule m(config);
        EXPECT_THROW(m.start(), std::invalid_argument);
    }
}

TEST(SimNetmodule, MovesToANewLoopbackAddressAtTheEndOfAChangeIp) {
    nm::NetModuleConfig config;
    config.address = "127.0.0.2";
    nm::NetModule m(config);
    m.start();
    RawUdp console("127.0.0.1");
    ASSERT_EQ(console.exchange("L", "127.0.0.2", 65535).value_or(rq71::test::Datagram{}).bytes, "A");
    console.sendTo("SIP127.0.0.6|34", "127.0.0.2", 65535);
    const auto end = console.exchange("E|35", "127.0.0.2", 65535);
    ASSERT_TRUE(end);
    // The "E|35" reply comes from the old address, and the module moves only after sending it.
    EXPECT_EQ(end->fromIp, "127.0.0.2");  // answered before the move
    EXPECT_EQ(m.address(), "127.0.0.6");
    EXPECT_EQ(m.setting("IP"), "127.0.0.6");

    const auto reply = console.exchange("X", "127.0.0.6", 65535);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->fromIp, "127.0.0.6");
    EXPECT_TRUE(reply->bytes.starts_with("A" + m.mac() + "/127.0.0.6/")) << reply->bytes;
    // The old address is free again.
    RawUdp old("127.0.0.2", 65535);
    EXPECT_TRUE(old.bound());
}

TEST(SimNetmodule, RecordsANewAddressItMayNotBindWithoutMoving) {
    nm::NetModuleConfig config;
    config.address = "127.0.0.2";
    nm::NetModule m(config);
    m.start();
    RawUdp console("127.0.0.1");
    // Begin, then end as the property write does; the new IP lies off loopback.
    ASSERT_EQ(console.exchange("L", "127.0.0.2", 65535).value_or(rq71::test::Datagram{}).bytes, "A");
    console.sendTo("SIP192.168.1.20|37", "127.0.0.2", 65535);
    ASSERT_EQ(console.exchange("E", "127.0.0.2", 65535).value_or(rq71::test::Datagram{}).bytes, "A");
    // The off-loopback IP is stored and reported by "GIP", but the module keeps listening on its
    // old address.
    EXPECT_EQ(m.setting("IP"), "192.168.1.20");
    EXPECT_EQ(m.address(), "127.0.0.2");
    const auto reply = console.exchange("GIP|4", "127.0.0.2", 65535);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, "A192.168.1.20|4");
}

TEST(SimNetmoduleProgram, HelpAndRefusedOptions) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--help"}, 0, "Usage: rq71-sim-netmodule"},
        {{"--help"}, 0, "One connection at a time"},
        {{"--address", "192.168.0.7"}, 2, "not a loopback address"},
        {{"--broadcast", "255.255.255.255"}, 2, "not a loopback address"},
        {{"--fault", "loud"}, 2, "--fault: fault 'loud'"},
        {{"--set", "BR7"}, 2, "is not CODE=VALUE"},
        {{"--port", "70000"}, 2, "not a port number"},
        {{"--bogus"}, 2, "unknown option '--bogus'"},
        {{"--reader-at", "127.0.0.1"}, 2, "is not ADDR:PORT"},
        {{"--reader-at", "127.0.0.1:0"}, 2, "is not ADDR:PORT"},
        {{"--reader-at", "192.168.0.7:6000"}, 2, "'192.168.0.7' is not a loopback address"},
        {{"--reader", "--no-reader"}, 2, "--no-reader: this module has a reader option already"},
        {{"--reader-scenario", "/nonexistent.scn"}, 2, "--reader-scenario /nonexistent.scn: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> argv{RQ71_SIM_NETMODULE_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Refused options exit with status 2 and a message; --help exits with 0. --reader-at must
        // be ADDR:PORT with a non-zero port on loopback.
        rq71::test::ChildProcess p(argv);
        const auto out = p.readAll(10s);
        EXPECT_EQ(p.wait(), c.status);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

TEST(SimNetmoduleProgram, ServesSeveralModulesUntilTerminated) {
    rq71::test::ChildProcess p({RQ71_SIM_NETMODULE_BIN, "--set", "ON=first", "--address", "127.0.0.4", "--address",
                                "127.0.0.5", "--set", "ON=second", "--fault", "status=R@GIP"});
    // The MACs follow the addresses: 4 and 5 are 04 and 05.
    EXPECT_EQ(p.readLine(10s), "module 127.0.0.4:65535 mac 02-00-7F-00-00-04");
    EXPECT_EQ(p.readLine(10s), "module 127.0.0.5:65535 mac 02-00-7F-00-00-05");

    RawUdp console("127.0.0.1");
    const auto first = console.exchange("X", "127.0.0.4", 65535);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, "A02-00-7F-00-00-04/127.0.0.4/6000*RQ71-NMfirst/RQ71-C");
    const auto second = console.exchange("X", "127.0.0.5", 65535);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fromIp, "127.0.0.5");
    EXPECT_EQ(second->bytes, "A02-00-7F-00-00-05/127.0.0.5/6000*RQ71-NMsecond/RQ71-C");
    const auto refused = console.exchange("GIP|4", "127.0.0.5", 65535);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->bytes, "R127.0.0.5|4");

    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
}

}  // namespace
