// The UDP endpoint and SendAndWait against simulated network modules on
// loopback addresses (127.0.0.2, 127.0.0.3, port 65535). Broadcasts here go
// to 127.255.255.255 only; the shipped 255.255.255.255 is exercised inside a
// network namespace that the test makes (NetconfigOwnNamespace).
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netconfig/protocol.h"
#include "netconfig/send_and_wait.h"
#include "netconfig/udp_endpoint.h"
#include "sim_netmodule.h"
#include "support/child_process.h"
#include "support/own_netns.h"
#include "support/raw_udp.h"

namespace nc = rq71::console::netconfig;
namespace nm = rq71::sim::netmodule;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using rq71::test::RawUdp;

namespace {

const std::string kModule = "127.0.0.2";
const std::string kOther = "127.0.0.3";
const std::string kNobody = "127.0.0.9";
const std::string kLoopbackBroadcast = "127.255.255.255";

// Whole milliseconds on the steady clock since start; duration_cast truncates, so 2999.9 ms reads
// as 2999 ms, which the timing bounds below allow for.
std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// One datagram as the fixture's read handler saw it. onOwnerThread is true when the handler ran on
// the application's main thread, which is where the tests expect datagramArrived to be delivered.
struct Arrival {
    std::string bytes;
    std::string sender;
    Clock::time_point at;
    bool onOwnerThread;
};

// Each test gets a freshly opened endpoint whose handler does two things. It stores the datagram
// into fields, the way the window does, and it also logs it to arrivals. Tests can then compare
// what SendAndWait returned with everything that actually came in, rogue and late replies
// included.
class NetconfigExchange : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed open stops the test here, so no test body runs with a closed endpoint.
        ASSERT_TRUE(endpoint.open());
        // What the main window's read handler does with each datagram.
        QObject::connect(&endpoint, &nc::UdpEndpoint::datagramArrived,
                         [this](const std::string& bytes, const std::string& ip) {
                             // Stores before logging, so LastReply and LastPeerIp always describe
                             // the newest entry in arrivals.
                             fields.store(bytes, ip);
                             arrivals.push_back({bytes, ip, Clock::now(),
                                                 QThread::currentThread() == QCoreApplication::instance()->thread()});
                         });
    }

    nm::NetModule& startModule(const std::string& address, const std::vector<std::string>& faults = {},
                               std::map<std::string, std::string, std::less<>> settings = {},
                               const std::string& broadcast = {}) {
        nm::NetModuleConfig c;
        c.address = address;
        c.broadcastAddress = broadcast;
        c.settings = std::move(settings);
        for (const auto& f : faults) c.faults.push_back(nm::ParseFault(f));
        modules.push_back(std::make_unique<nm::NetModule>(std::move(c)));
        modules.back()->start();
        return *modules.back();
    }

    // A unicast exchange with the module on kModule, as the property read makes them.
    std::optional<nc::Reply> exchange(std::string_view request, std::chrono::milliseconds pause = 0ms) {
        // The destination is reset on every call, so an earlier test step that pointed the
        // endpoint elsewhere cannot leak into this exchange.
        endpoint.setDestination(nc::ModuleNetwork{}.module(kModule));
        // Only a reply whose sender text equals kModule can end this wait; the tests below show
        // that other senders' datagrams still reach fields.
        return nc::SendAndWait(endpoint, fields, request, pause, nc::ReplySender::Address(kModule));
    }

    // Returns at once if enough datagrams are already logged. Otherwise it spins a local event
    // loop so the endpoint's signals are delivered. The loop ends on the timeout or on the n-th
    // arrival, whichever comes first.
    bool waitForArrivals(std::size_t n, std::chrono::milliseconds timeout) {
        if (arrivals.size() >= n) return true;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Passing &loop as context drops this connection when loop is destroyed, so the lambda
        // never fires after its by-reference captures are gone.
        QObject::connect(&endpoint, &nc::UdpEndpoint::datagramArrived, &loop, [&] {
            if (arrivals.size() >= n) loop.quit();
        });
        timer.start(timeout);
        loop.exec();
        return arrivals.size() >= n;
    }

    nc::UdpEndpoint endpoint;
    nc::ReplyFields fields;
    std::vector<Arrival> arrivals;
    // Declared last, so the modules are destroyed first, before arrivals, fields and the endpoint.
    std::vector<std::unique_ptr<nm::NetModule>> modules;
};

// --- the endpoint ---

TEST_F(NetconfigExchange, OpeningAgainKeepsTheSocketAndItsPort) {
    // Recorded before the second open so the test can show the socket was kept rather than
    // rebound.
    const auto port = endpoint.localPort();
    EXPECT_NE(port, 0);
    EXPECT_TRUE(endpoint.open());
    EXPECT_TRUE(endpoint.isOpen());
    EXPECT_EQ(endpoint.localPort(), port);
}

TEST(NetconfigEndpoint, AnOpenFailureGivesThePortConflictNotice) {
    // The holder binds the port without SO_REUSEADDR, so the endpoint's bind on that same port has
    // to fail.
    RawUdp holder("0.0.0.0");
    ASSERT_TRUE(holder.bound());  // no SO_REUSEADDR: nobody else may bind its port
    nc::UdpEndpoint e(nullptr, holder.port());
    const auto result = e.open();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.notice, "服务端口冲突！");
    EXPECT_FALSE(e.isOpen());
    // Sending through an endpoint whose open failed also fails, rather than silently doing
    // nothing.
    EXPECT_FALSE(e.send("X"));
}

TEST_F(NetconfigExchange, ArrivalsCarryTheBytesAndTheDottedSenderOnTheOwnersThread) {
    RawUdp peer("127.0.0.5");
    // The length is passed explicitly so the embedded NUL and 0xff survive; a C-string constructor
    // would stop at the NUL.
    const std::string binary("A\0\xff|x", 5);
    // 808 bytes longer than the 8192-byte read buffer, so the truncation is visible.
    const std::string big(9000, 'z');
    peer.sendTo(binary, "127.0.0.1", endpoint.localPort());
    peer.sendTo(big, "127.0.0.1", endpoint.localPort());
    ASSERT_TRUE(waitForArrivals(2, 5s));
    EXPECT_EQ(arrivals[0].bytes, binary);
    EXPECT_EQ(arrivals[0].sender, "127.0.0.5");
    EXPECT_TRUE(arrivals[0].onOwnerThread);
    // The read buffer holds 8192 bytes; the rest of a longer datagram is lost.
    EXPECT_EQ(arrivals[1].bytes, std::string(8192, 'z'));
    // fields holds the second, truncated datagram, since each arrival overwrites the one before.
    EXPECT_EQ(fields.LastReply, arrivals[1].bytes);
    EXPECT_EQ(fields.LastPeerIp, "127.0.0.5");
}

TEST_F(NetconfigExchange, OnlyDottedIpv4DestinationsAreSentTo) {
    // Empty text, a host name, IPv6 and an octet above 255 are each refused before anything is
    // sent.
    for (const char* bad : {"", "not-an-address", "::1", "127.0.0.256"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(endpoint.sendTo("X", {bad, nc::kModuleConfigPort}));
    }
}

// --- SendAndWait, unicast ---

TEST_F(NetconfigExchange, GetRepliesFillEveryFieldWithTheModulesValues) {
    // ML is set empty to check that an empty reply value overwrites "old" instead of being
    // ignored.
    auto& m = startModule(kModule, {}, {{"ON", "北门 7"}, {"DN", "gate/west"}, {"ML", ""}, {"BR", "11"}});
    nc::ModuleProperties p;
    // Every member starts as "old", so any field whose reply was not parsed is caught by the
    // comparison at the end.
    for (const auto& s : nc::kSettings) p.*(s.member) = "old";

    std::vector<std::string> sent;
    for (const auto& s : nc::kSettings) {
        SCOPED_TRACE(std::string(s.name));
        sent.push_back(nc::GetRequest(s.field));
        const auto reply = exchange(sent.back());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->senderIp, kModule);
        EXPECT_EQ(fields.LastReply, reply->text);
        // The field changes only when the reply's tag matches the setting's get tag; otherwise it
        // keeps "old".
        if (const auto v = nc::ParseGetReply(reply->text, s.getTag)) p.*(s.member) = *v;
    }
    for (const auto& s : nc::kSettings) EXPECT_EQ(p.*(s.member), m.setting(s.code)) << s.name;
    EXPECT_EQ(p.MaxPacketLength, "");  // an empty value empties the field
    EXPECT_EQ(p.MacAddress, m.mac());
    EXPECT_EQ(p.IpAddress, kModule);
    EXPECT_EQ(nc::TextFromWire(p.UserName), QStringLiteral("北门 7"));
    EXPECT_EQ(nc::WireFromText(QStringLiteral("北门 7")), p.UserName);

    // Each request went out once: every first attempt was answered.
    std::vector<std::string> received;
    for (const auto& r : m.requests()) received.push_back(r.text);
    // Equal lists mean no request was retried.
    EXPECT_EQ(received, sent);
}

TEST_F(NetconfigExchange, AWrongTagEndsTheWaitButLeavesTheField) {
    // The module answers GDN with the tag of another request. Its "A" status and matching sender
    // still end the wait after one attempt, but tag 3 against the expected 2 makes ParseGetReply
    // return nothing.
    auto& m = startModule(kModule, {"wrong-tag@GDN"});
    std::string deviceName = "old";
    const auto reply = exchange("GDN|2");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, "ARQ71-C|3");
    if (const auto v = nc::ParseGetReply(reply->text, 2)) deviceName = *v;
    EXPECT_EQ(deviceName, "old");
    EXPECT_EQ(m.requests().size(), 1u);  // no further attempt

    // A mismatched tag leaves no lasting effect: the next exchange parses normally.
    const auto other = exchange("GON|1");
    ASSERT_TRUE(other);
    EXPECT_EQ(nc::ParseGetReply(other->text, 1), "user");
}

class NetconfigStatusLetter : public NetconfigExchange, public ::testing::WithParamInterface<char> {};

TEST_P(NetconfigStatusLetter, NeverEndsAWait) {
    const char letter = GetParam();
    auto& m = startModule(kModule, {std::string("status=") + letter});
    const auto start = Clock::now();
    // A reply starting with C, R, D or F never counts, so all three attempts run out and
    // SendAndWait returns nothing.
    EXPECT_FALSE(exchange("GIP|4"));
    const auto took = since(start);

    EXPECT_EQ(m.requests().size(), 3u);
    // Every attempt's reply arrived and replaced LastReply; none ended its wait.
    EXPECT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(fields.LastReply, letter + kModule + "|4");
    // Three one-second waits with 100 ms of slack below.
    EXPECT_GE(took, 2900ms);
    EXPECT_FALSE(nc::ModuleStatusText(letter).empty());
}

INSTANTIATE_TEST_SUITE_P(Letters, NetconfigStatusLetter, ::testing::Values('C', 'R', 'D', 'F'),
                         [](const auto& p) { return std::string(1, p.param); });

TEST_F(NetconfigExchange, AReplyArrivingDuringThePauseEndsTheWaitAtOnce) {
    // The module answers 50 ms after each request, well inside the 600 ms pause.
    auto& m = startModule(kModule, {"late=50"});
    const auto pause = 600ms;
    const auto start = Clock::now();
    const auto reply = exchange("GON|1", pause);
    ASSERT_TRUE(reply);
    EXPECT_EQ(nc::ParseGetReply(reply->text, 1), "user");
    EXPECT_EQ(m.requests().size(), 1u);
    ASSERT_EQ(m.replies().size(), 1u);
    ASSERT_EQ(arrivals.size(), 1u);
    // The timing claim only holds if the module's reply was itself sent before the pause ended.
    if (m.replies()[0].at - start >= pause)
        GTEST_SKIP() << "the module answered only after the pause; nothing to check on so slow a machine";
    // Sent during the pause, handled only once the wait began.
    EXPECT_GE(arrivals[0].at - start, pause);
}

// Nothing listens at kNobody, so every attempt times out.
TEST_F(NetconfigExchange, WithNobodyThereAWaitTakesThreePausesAndThreeSeconds) {
    endpoint.setDestination({kNobody, nc::kModuleConfigPort});
    const auto start = Clock::now();
    EXPECT_FALSE(nc::SendAndWait(endpoint, fields, "GIP|4", 50ms, nc::ReplySender::Address(kNobody)));
    const auto took = since(start);
    // Each of the three attempts pauses 50 ms and then waits about a second: at least 150 + 2900
    // ms. The upper bound allows 10 s of scheduling delay.
    EXPECT_GE(took, 3 * 50ms + 2900ms);
    EXPECT_LT(took, 3 * 50ms + 3000ms + 10s);
    EXPECT_TRUE(fields.LastReply.empty());

    // The endpoint still works after sending to a closed port.
    startModule(kModule);
    // A send to a closed port must not leave the socket unusable for the next exchange.
    EXPECT_TRUE(exchange("X"));
}

TEST_F(NetconfigExchange, ASilentModuleGetsThreeAttemptsASecondApart) {
    auto& m = startModule(kModule, {"silent"});
    // Even with a 100 ms pause, consecutive attempts are at least 1000 ms apart, as the checks
    // below show.
    EXPECT_FALSE(exchange("GIP|4", 100ms));
    const auto r = m.requests();
    ASSERT_EQ(r.size(), 3u);
    for (const auto& q : r) EXPECT_EQ(q.text, "GIP|4");
    EXPECT_GE(r[1].at - r[0].at, 1000ms);
    EXPECT_GE(r[2].at - r[1].at, 1000ms);
}

TEST_F(NetconfigExchange, ALateReplyEndsTheNextWaitWithoutFillingItsField) {
    // GDN's replies come 3.5 s late, after its three attempts; GFE gets none.
    auto& m = startModule(kModule, {"late=3500@GDN", "silent@GFE"});
    nc::ModuleProperties p;
    p.DeviceName = "old name";
    p.MacAddress = "old mac";
    EXPECT_FALSE(exchange("GDN|2"));

    const auto reply = exchange("GFE|3");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, "ARQ71-C|2");
    if (const auto v = nc::ParseGetReply(reply->text, 3)) p.MacAddress = *v;
    EXPECT_EQ(p.MacAddress, "old mac");
    EXPECT_EQ(p.DeviceName, "old name");

    std::vector<std::string> received;
    for (const auto& r : m.requests()) received.push_back(r.text);
    // GFE went out once, because the stray GDN reply ended its first wait.
    EXPECT_EQ(received, (std::vector<std::string>{"GDN|2", "GDN|2", "GDN|2", "GFE|3"}));
}

// --- the safe form: a unicast wait hears only the module it addressed ---

TEST_F(NetconfigExchange, RepliesFromAnotherAddressNeverEndAUnicastWait) {
    // The addressed module stays silent while a second sender at kOther answers each request.
    auto& m = startModule(kModule, {"silent", "rogue=" + kOther});
    std::string ip = "old";
    const auto reply = exchange("GIP|4");
    EXPECT_FALSE(reply);
    if (reply)
        if (const auto v = nc::ParseGetReply(reply->text, 4)) ip = *v;
    EXPECT_EQ(ip, "old");
    EXPECT_EQ(m.requests().size(), 3u);
    // The rogue's answers did arrive.
    EXPECT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(fields.LastPeerIp, kOther);
    // The rogue's reply did replace fields, even though it never ended the wait.
    EXPECT_EQ(fields.LastReply, "Arogue|4");
}

TEST_F(NetconfigExchange, TheAddressedModulesReplyWinsOverAnEarlierRogueOne) {
    // The rogue answers first; the real module 300 ms later.
    auto& m = startModule(kModule, {"late=300", "rogue=" + kOther});
    const auto reply = exchange("GIP|4");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->senderIp, kModule);
    EXPECT_EQ(nc::ParseGetReply(reply->text, 4), kModule);
    EXPECT_EQ(fields.LastReply, reply->text);
    EXPECT_EQ(m.requests().size(), 1u);
    ASSERT_EQ(arrivals.size(), 2u);
    // The rogue's reply came first but was passed over.
    EXPECT_EQ(arrivals[0].sender, kOther);
}

TEST_F(NetconfigExchange, AnAddressWithLeadingZerosReachesTheModuleButNeverMatchesItsReplies) {
    auto& m = startModule(kModule);
    const std::string typed = "127.000.000.002";
    endpoint.setDestination({typed, nc::kModuleConfigPort});
    EXPECT_FALSE(nc::SendAndWait(endpoint, fields, "X", 0ms, nc::ReplySender::Address(typed)));
    EXPECT_EQ(m.requests().size(), 3u);
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(arrivals[0].sender, kModule);
}

// --- broadcast exchanges take any module's answer ---

TEST_F(NetconfigExchange, FlashByBroadcastReachesEveryModuleAndTakesTheFirstAnswer) {
    auto& a = startModule(kModule, {}, {{"ON", "north"}, {"DN", "dock"}}, kLoopbackBroadcast);
    auto& b = startModule(kOther, {}, {{"ON", "south"}, {"DN", "gate"}}, kLoopbackBroadcast);
    // Broadcast sending is switched on explicitly before any broadcast destination is used.
    ASSERT_TRUE(endpoint.allowBroadcast());
    EXPECT_TRUE(endpoint.broadcastAllowed());
    endpoint.setDestination(nc::ModuleNetwork{kLoopbackBroadcast}.broadcast());

    // AnyModule accepts the first reply from whichever module answers.
    const auto reply = nc::SendAndWait(endpoint, fields, nc::FlashRequest(), 0ms, nc::ReplySender::AnyModule());
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->senderIp == kModule || reply->senderIp == kOther) << reply->senderIp;
    // The reply's sender picks which module's MAC and names to compare.
    const auto& answering = reply->senderIp == kModule ? a : b;
    const auto id = nc::ParseIdentityReply(reply->text);
    EXPECT_EQ(id.MacAddress, answering.mac());
    EXPECT_EQ(id.UserName, answering.setting("ON"));
    EXPECT_EQ(id.DeviceName, answering.setting("DN"));

    for (auto* m : {&a, &b}) {
        // Waiting is needed because the other module's request may be logged after SendAndWait has
        // already returned.
        ASSERT_TRUE(m->waitForRequests(1, 5s));
        EXPECT_EQ(m->flashCount(), 1);
        EXPECT_TRUE(m->requests()[0].viaBroadcast);
    }
}

TEST_F(NetconfigExchange, SearchByBroadcastHearsEveryModuleFromItsOwnAddress) {
    auto& a = startModule(kModule, {}, {}, kLoopbackBroadcast);
    auto& b = startModule(kOther, {}, {}, kLoopbackBroadcast);
    ASSERT_TRUE(endpoint.allowBroadcast());
    // Sent without SendAndWait so that both answers are collected, not just the first.
    ASSERT_TRUE(endpoint.sendTo(nc::SearchRequest(), nc::ModuleNetwork{kLoopbackBroadcast}.broadcast()));
    ASSERT_TRUE(waitForArrivals(2, 5s));
    std::map<std::string, std::string> macBySender;
    // Keyed by sender, so the arrival order of the two answers does not matter.
    for (const auto& r : arrivals) macBySender[r.sender] = nc::ParseIdentityReply(r.bytes).MacAddress;
    EXPECT_EQ(macBySender, (std::map<std::string, std::string>{{kModule, a.mac()}, {kOther, b.mac()}}));
}


// --- the shipped broadcast address, inside a network namespace of the test's own ---


// A veth pair with both ends in the namespace: the console side on 10.0.0.1,
// two modules on 10.0.0.2 and 10.0.0.3, and the limited broadcast routed out
// of v0 into v1. Nothing links the namespace to the machine's network.
const std::string kNamespaceNetwork =
    "ip link set lo up && ip link add v0 type veth peer name v1 && "
    "ip addr add 10.0.0.1/24 dev v0 && ip addr add 10.0.0.2/24 dev v1 && ip addr add 10.0.0.3/24 dev v1 && "
    "ip link set v0 up && ip link set v1 up && ip route add default dev v0";

// Namespace modules listen on the limited broadcast address and may bind non-loopback addresses.
// This is only allowed inside the namespace the test creates.
class NetconfigOwnNamespace : public NetconfigExchange {
protected:
    nm::NetModule& startNamespaceModule(const std::string& address, std::vector<std::string> faults = {}) {
        nm::NetModuleConfig c;
        c.address = address;
        c.broadcastAddress = std::string(nc::kLimitedBroadcast);
        c.allowAnyAddress = true;  // inside the test's own namespace only
        for (const auto& f : faults) c.faults.push_back(nm::ParseFault(f));
        modules.push_back(std::make_unique<nm::NetModule>(std::move(c)));
        modules.back()->start();
        return *modules.back();
    }
};

TEST_F(NetconfigOwnNamespace, FlashAndSearchReachEveryModuleThroughTheShippedBroadcastAddress) {
    // From here on, the test runs inside a fresh namespace configured by kNamespaceNetwork.
    RQ71_IN_OWN_NETWORK_NAMESPACE(kNamespaceNetwork);
    auto& a = startNamespaceModule("10.0.0.2");
    auto& b = startNamespaceModule("10.0.0.3");
    const nc::ModuleNetwork shipped;
    // The default ModuleNetwork carries the shipped limited broadcast address.
    ASSERT_EQ(shipped.broadcastAddress, "255.255.255.255");
    ASSERT_TRUE(endpoint.allowBroadcast());

    endpoint.setDestination(shipped.broadcast());
    const auto reply = nc::SendAndWait(endpoint, fields, nc::FlashRequest(), 0ms, nc::ReplySender::AnyModule());
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->senderIp == "10.0.0.2" || reply->senderIp == "10.0.0.3") << reply->senderIp;
    for (auto* m : {&a, &b}) {
        ASSERT_TRUE(m->waitForRequests(1, 5s));
        EXPECT_GE(m->flashCount(), 1);
        EXPECT_TRUE(m->requests()[0].viaBroadcast);
        // The default route sends the broadcast out of v0, so the modules see the console at
        // 10.0.0.1.
        EXPECT_EQ(m->requests()[0].fromIp, "10.0.0.1");
    }
    // Both flash answers in before the search, so a late one is not taken
    // for a search answer.
    ASSERT_TRUE(waitForArrivals(2, 5s));

    // Flash answers are dropped so that only search answers are counted below.
    arrivals.clear();
    ASSERT_TRUE(endpoint.sendTo(nc::SearchRequest(), shipped.broadcast()));
    ASSERT_TRUE(waitForArrivals(2, 5s));
    std::map<std::string, std::string> macBySender;
    for (const auto& r : arrivals) macBySender[r.sender] = nc::ParseIdentityReply(r.bytes).MacAddress;
    EXPECT_EQ(macBySender, (std::map<std::string, std::string>{{"10.0.0.2", "02-00-0A-00-00-02"},
                                                               {"10.0.0.3", "02-00-0A-00-00-03"}}));
}

TEST_F(NetconfigOwnNamespace, AUnicastWaitIgnoresAnotherHostOnTheSameNetwork) {
    RQ71_IN_OWN_NETWORK_NAMESPACE(kNamespaceNetwork);
    // The same rogue race as on loopback, but over real interface addresses on one network.
    auto& m = startNamespaceModule("10.0.0.2", {"late=300", "rogue=10.0.0.3"});
    endpoint.setDestination({"10.0.0.2", nc::kModuleConfigPort});
    const auto reply = nc::SendAndWait(endpoint, fields, "GIP|4", 0ms, nc::ReplySender::Address("10.0.0.2"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->senderIp, "10.0.0.2");
    EXPECT_EQ(nc::ParseGetReply(reply->text, 4), "10.0.0.2");
    EXPECT_EQ(m.requests().size(), 1u);
}

// Kept on loopback, an endpoint sends nothing elsewhere, broadcasts
// included; released, the same sends reach the module off loopback.
TEST_F(NetconfigOwnNamespace, AnEndpointKeptOnLoopbackSendsNowhereElse) {
    RQ71_IN_OWN_NETWORK_NAMESPACE(kNamespaceNetwork);
    auto& far = startNamespaceModule("10.0.0.2");
    auto& near = startModule(kModule);
    ASSERT_TRUE(endpoint.allowBroadcast());
    // While kept on loopback, reaches and sendTo refuse unicast, limited and subnet broadcast
    // destinations off loopback, even with broadcast allowed.
    endpoint.keepOnLoopback(true);
    for (const char* ip : {"10.0.0.2", "255.255.255.255", "10.0.0.255"}) {
        SCOPED_TRACE(ip);
        EXPECT_FALSE(endpoint.reaches(ip));
        EXPECT_FALSE(endpoint.sendTo(nc::SearchRequest(), {ip, nc::kModuleConfigPort}));
    }
    endpoint.setDestination({"10.0.0.2", nc::kModuleConfigPort});
    // SendAndWait through such an endpoint fails too, and the far module records no request.
    EXPECT_FALSE(nc::SendAndWait(endpoint, fields, "GIP|4", 0ms, nc::ReplySender::Address("10.0.0.2")));
    EXPECT_TRUE(far.requests().empty());
    EXPECT_TRUE(endpoint.reaches(kModule));
    ASSERT_TRUE(endpoint.sendTo(nc::SearchRequest(), {kModule, nc::kModuleConfigPort}));
    EXPECT_TRUE(near.waitForRequests(1, 2s));

    // Once released, the same destination is sent to and the far module receives the request.
    endpoint.keepOnLoopback(false);
    ASSERT_TRUE(endpoint.sendTo(nc::SearchRequest(), {"10.0.0.2", nc::kModuleConfigPort}));
    EXPECT_TRUE(far.waitForRequests(1, 2s));
}

TEST_F(NetconfigOwnNamespace, TheSimulatorProgramAnswersTheShippedBroadcast) {
    RQ71_IN_OWN_NETWORK_NAMESPACE(kNamespaceNetwork);
    // The simulator runs as a separate program with two addresses. DN is overridden for every
    // module it serves.
    rq71::test::ChildProcess sim({RQ71_SIM_NETMODULE_BIN, "--allow-any-address", "--broadcast", "255.255.255.255",
                                  "--address", "10.0.0.2", "--address", "10.0.0.3", "--set", "DN=second"});
    // Each module announces its address, port and MAC once it is ready. Reading both lines first
    // means the search is not sent before the modules are listening.
    ASSERT_EQ(sim.readLine(10s), "module 10.0.0.2:65535 mac 02-00-0A-00-00-02");
    ASSERT_EQ(sim.readLine(10s), "module 10.0.0.3:65535 mac 02-00-0A-00-00-03");

    ASSERT_TRUE(endpoint.allowBroadcast());
    ASSERT_TRUE(endpoint.sendTo(nc::SearchRequest(), nc::ModuleNetwork{}.broadcast()));
    ASSERT_TRUE(waitForArrivals(2, 5s));
    std::map<std::string, nc::IdentityReply> bySender;
    for (const auto& r : arrivals) bySender[r.sender] = nc::ParseIdentityReply(r.bytes);
    // The first module keeps the default names "user" and "RQ71-C". Below, the second shows
    // "second" as its device name.
    EXPECT_EQ(bySender["10.0.0.2"], (nc::IdentityReply{"02-00-0A-00-00-02", "user", "RQ71-C"}));
    EXPECT_EQ(bySender["10.0.0.3"], (nc::IdentityReply{"02-00-0A-00-00-03", "user", "second"}));

    // SIGTERM is expected to make the simulator exit with status 0.
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
}


}  // namespace
