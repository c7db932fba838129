// The simulated network module's data port: the host library reaching a
// simulated reader through it, the bytes it carries, its one-connection rule,
// following applied settings, closing cleanly, and the program's --reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "RQ71_C.h"
#include "module_model.h"
#include "sim_netmodule.h"
#include "sim_reader.h"
#include "support/raw_udp.h"
#include "support/child_process.h"
#include "support/raw_udp.h"

namespace nm = rq71::sim::netmodule;
using namespace std::chrono_literals;
using rq71::test::RawUdp;

namespace {

// A TCP socket of the test: a host connecting to the module, or the far end
// of the module's connection to a stand-in reader.
class RawTcp {
public:
    // fd_ of -1 marks a socket that failed to open, failed to connect or was closed, and ok()
    // reports it; the destructor closes whatever is still held.
    explicit RawTcp(int fd = -1) : fd_(fd) {}
    ~RawTcp() { close(); }
    // The move leaves the source at -1, so only the new object closes the descriptor. Move
    // assignment is deleted, so an object keeps one socket for its life.
    RawTcp(RawTcp&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    RawTcp& operator=(RawTcp&&) = delete;

    // A refused connect returns an empty RawTcp, and t's destructor closes the socket it made. The
    // tests use this as their sign that nothing listens on the address and port.
    static RawTcp connectTo(const std::string& ip, std::uint16_t port) {
        RawTcp t(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto a = address(ip, port);
        if (::connect(t.fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return RawTcp();
        return t;
    }
    // A listener on a free port of 127.0.0.1.
    static RawTcp listener() {
        // Binding to port 0 lets the kernel pick a free port, which port() reads back. Any bind or
        // listen failure gives an object whose ok() is false.
        RawTcp t(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto a = address("127.0.0.1", 0);
        if (::bind(t.fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(t.fd_, 4) != 0)
            return RawTcp();
        return t;
    }

    bool ok() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }
    // getsockname fills the bound address, and ntohs turns its port from network byte order into a
    // number.
    std::uint16_t port() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    // accept waits for the socket to become readable first, so a module that never connects gives
    // ok() false after the timeout instead of blocking the test.
    RawTcp accept(std::chrono::milliseconds timeout) const {
        return readable(timeout) ? RawTcp(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) : RawTcp();
    }
    bool send(const std::string& bytes) const {
        // MSG_NOSIGNAL makes a send to a closed peer return an error rather than raise SIGPIPE in
        // the test process. The method is true only when one call took every byte.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until n bytes have come, the peer closed or the time is up.
    std::string receive(std::size_t n, std::chrono::milliseconds timeout) const {
        std::string got;
        // The deadline is fixed once, so the timeout bounds the whole read, not each recv.
        const auto end = std::chrono::steady_clock::now() + timeout;
        char buf[8192];
        while (got.size() < n) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readable(left)) break;
            // Each recv asks for no more than is still missing, so bytes past n stay queued for a
            // later call; with n of 10 and 3 already read, it asks for 7.
            const auto r = ::recv(fd_, buf, std::min(sizeof buf, n - got.size()), 0);
            // Zero means the peer closed and a negative value means an error; either way the bytes
            // gathered so far are returned.
            if (r <= 0) break;
            got.append(buf, static_cast<std::size_t>(r));
        }
        return got;
    }
    // True when the peer closes (end of stream or reset) within the time,
    // false when it stays open; bytes still arriving are read and dropped.
    bool closedByPeer(std::chrono::milliseconds timeout) const {
        char buf[256];
        // Each poll waits the full timeout again, so a peer that keeps sending extends the wait.
        // The loop returns false only once a poll times out with nothing to read.
        while (readable(timeout)) {
            const auto r = ::recv(fd_, buf, sizeof buf, 0);
            if (r <= 0) return true;
        }
        return false;
    }

private:
    // poll also reports a hang-up or an error on the descriptor, so a peer's close counts as
    // readable here and the following recv sees it.
    bool readable(std::chrono::milliseconds timeout) const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
    }
    static sockaddr_in address(const std::string& ip, std::uint16_t port) { return rq71::test::ipv4Address(ip, port); }
    int fd_ = -1;
};

// The count includes the descriptor the iterator holds while it lists /proc/self/fd, on every call
// alike, so a count taken before a block compares straight with one taken after it.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
}

// The settings hold only PN. dataPort gets true, then the reader's address and port, in the order
// the tests pass them; the no-reader case passes "" and 0.
nm::NetModuleConfig moduleConfig(const std::string& address, std::uint16_t pn, const std::string& readerAddress,
                                 std::uint16_t readerPort) {
    nm::NetModuleConfig c;
    c.address = address;
    c.settings = {{"PN", std::to_string(pn)}};
    c.dataPort = {true, readerAddress, readerPort};
    return c;
}

// One configuration session by unicast, as the property write's first pass.
void applySets(const std::string& module, const std::vector<std::string>& sets) {
    // "L" opens the session and must be answered "A". The sets go out without waiting, since a set
    // inside a session gets no reply. "E" closes the session and applies them, and must also be
    // answered "A".
    RawUdp console("127.0.0.1");
    // value_or turns a missing reply into an empty Datagram, so a timeout fails the comparison
    // instead of dereferencing an empty optional.
    ASSERT_EQ(console.exchange("L", module, 65535).value_or(rq71::test::Datagram{}).bytes, "A");
    for (const auto& s : sets) console.sendTo(s, module, 65535);
    ASSERT_EQ(console.exchange("E", module, 65535).value_or(rq71::test::Datagram{}).bytes, "A");
}

// Each row sets TP, RM and PN over the defaults of 127.0.0.2. A port comes back only for TP "1",
// RM "0" and a decimal PN from 1 to 65535, and then the reason stays empty. Any other row gives no
// port, and a reason that starts with the code that blocked it, such as "PN" for "65536", "60x",
// "" or "-1".
TEST(SimNetmoduleDataModel, DataListenPortFollowsTheSettings) {
    const struct {
        const char* tp;
        const char* rm;
        const char* pn;
        std::optional<std::uint16_t> port;
        const char* why;
    } cases[] = {
        {"1", "0", "6000", 6000, ""},
        {"1", "0", "65535", 65535, ""},
        {"1", "0", "1", 1, ""},
        {"0", "0", "6000", std::nullopt, "TP"},  // UDP
        {"1", "1", "6000", std::nullopt, "RM"},  // client
        {"1", "0", "0", std::nullopt, "PN"},
        {"1", "0", "65536", std::nullopt, "PN"},
        {"1", "0", "60x", std::nullopt, "PN"},
        {"1", "0", "", std::nullopt, "PN"},
        {"1", "0", "-1", std::nullopt, "PN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("TP=") + c.tp + " RM=" + c.rm + " PN=" + c.pn);
        auto settings = nm::DefaultSettings("127.0.0.2", "02-00-7F-00-00-02");
        settings["TP"] = c.tp;
        settings["RM"] = c.rm;
        settings["PN"] = c.pn;
        std::string why;
        EXPECT_EQ(nm::DataListenPort(settings, &why), c.port);
        EXPECT_TRUE(*c.why ? why.starts_with(c.why) : why.empty()) << why;
    }
    // With no overrides, the defaults alone give data port 6000.
    EXPECT_EQ(nm::DataListenPort(nm::DefaultSettings("127.0.0.2", "m")), 6000) << "the defaults give a data port";
}

// The EPCs differ only in their last byte, so the 30 tags made in SetUp are distinct, and their
// order can be checked.
rq71::sim::Bytes epcOf(std::uint8_t n) { return {0xE2, 0x00, 0x51, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, n}; }

// The host library in front of a module in front of a simulated reader.
class SimNetmoduleDataLibrary : public ::testing::Test {
protected:
    static constexpr const char* kModule = "127.0.0.40";

    void SetUp() override {
        rq71::sim::SimConfig rc;
        // Port 0 gives the reader a kernel-chosen port, which startModule reads back through
        // tcpPorts().at(0). Address 0x2A and 17 dBm are the values the tests then expect through
        // the module.
        rc.tcpPorts = {0};
        rc.state.address = 0x2A;
        rc.state.powerDbm = 17;
        reader = std::make_unique<rq71::sim::SimReader>(rc);
        for (std::uint8_t i = 0; i < 30; ++i) reader->addTag(rq71::sim::G2Tag::make(epcOf(i)));
        reader->start();
    }
    void TearDown() override {
        // The library's link is closed before the module and the reader are stopped.
        closeLink();
        if (module) module->stop();
        reader->stop();
    }

    void startModule(std::uint16_t pn) {
        module = std::make_unique<nm::NetModule>(moduleConfig(kModule, pn, "127.0.0.1", reader->tcpPorts().at(0)));
        module->start();
        // A data port equal to pn shows that the module opened its listener.
        ASSERT_EQ(module->dataPort(), pn);
    }
    int openLink(const std::string& ip, std::uint16_t port) {
        std::string text = ip;
        // adr is reset before each open, so a later check that it reads 0x2A shows that this
        // open's probe reached the reader.
        adr = 0xFF;
        // OpenNetPort takes a mutable char*, hence the copy of ip. open_ records the handle only
        // on success, so closeLink closes only a handle that was opened.
        const int rc = OpenNetPort(port, text.data(), &adr, &handle);
        if (rc == 0) open_ = handle;
        return rc;
    }
    void closeLink() {
        if (open_) CloseNetPort(*open_);
        open_.reset();
    }
    int readerInformation(unsigned char* power) {
        unsigned char version[2], type, flags[2], mx, mn, scan;
        // Only the power output is checked by the tests; the other outputs are read into locals
        // and dropped.
        return GetReaderInformation(&adr, version, &type, flags, &mx, &mn, power, &scan, handle);
    }
    std::vector<rq71::sim::Bytes> inventory(int* result) {
        unsigned char list[RQ71_REPLY_CAPACITY];
        int total = 0, count = 0;
        *result = Inventory_G2(&adr, 0, 0, 0, list, &total, &count, handle);
        std::vector<rq71::sim::Bytes> out;
        // Each entry is one length byte followed by that many EPC bytes. For two 12-byte EPCs the
        // entries start at 0 and 13, and total is 26. The loop stops at count entries or at total
        // bytes, whichever comes first.
        for (int at = 0, i = 0; i < count && at < total; ++i) {
            out.emplace_back(list + at + 1, list + at + 1 + list[at]);
            at += 1 + list[at];
        }
        return out;
    }

    std::unique_ptr<rq71::sim::SimReader> reader;
    std::unique_ptr<nm::NetModule> module;
    unsigned char adr = 0xFF;
    int handle = -1;

private:
    std::optional<int> open_;
};

TEST_F(SimNetmoduleDataLibrary, ReaderInformationAndInventoryThroughTheDataPort) {
    startModule(23040);
    ASSERT_EQ(openLink(kModule, 23040), 0);
    // The handle the library returns equals the port number here.
    EXPECT_EQ(handle, 23040);
    EXPECT_EQ(adr, 0x2A) << "the probe reached the reader behind the module";
    unsigned char power = 0;
    EXPECT_EQ(readerInformation(&power), 0);
    EXPECT_EQ(power, 17);
    int rc = 0;
    std::vector<rq71::sim::Bytes> want;
    for (std::uint8_t i = 0; i < 30; ++i) want.push_back(epcOf(i));
    // All 30 EPCs come back in order, and the result code is 0x01.
    EXPECT_EQ(inventory(&rc), want) << "every frame of a two-frame reply";
    EXPECT_EQ(rc, 0x01);
    EXPECT_TRUE(reader->waitForConnections(1, 5s));
}

TEST_F(SimNetmoduleDataLibrary, ClosingAndOpeningAgainReachesTheReaderEachTime) {
    startModule(23041);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(openLink(kModule, 23041), 0);
        unsigned char power = 0;
        EXPECT_EQ(readerInformation(&power), 0);
        EXPECT_EQ(power, 17);
        closeLink();
    }
    // After three open and close rounds, the request log is cleared. A fresh open must add exactly
    // one request, its probe, so nothing from the earlier links reaches the reader.
    reader->clearRequests();
    ASSERT_EQ(openLink(kModule, 23041), 0);
    EXPECT_EQ(reader->requests().size(), 1u) << "one probe on the fresh link, nothing left over";
}

TEST_F(SimNetmoduleDataLibrary, ASecondConnectionIsClosedWhileTheFirstLasts) {
    startModule(23042);
    ASSERT_EQ(openLink(kModule, 23042), 0);
    // A raw second connection is accepted and then closed by the module while the library's link
    // stays open.
    const auto second = RawTcp::connectTo(kModule, 23042);
    ASSERT_TRUE(second.ok()) << "accepted, then closed";
    EXPECT_TRUE(second.closedByPeer(5s));
    unsigned char power = 0;
    EXPECT_EQ(readerInformation(&power), 0) << "the first link is untouched";
    closeLink();
    EXPECT_EQ(openLink(kModule, 23042), 0) << "once the first is gone, the next one gets the port";
}

TEST_F(SimNetmoduleDataLibrary, FollowsAnAppliedPnOrAddressChange) {
    const struct {
        const char* name;
        std::vector<std::string> sets;
        std::string newAddress;
        std::uint16_t newPort;
    } cases[] = {
        {"PN", {"SPN23044|21"}, kModule, 23044},
        {"IP", {"SIP127.0.0.41|37"}, "127.0.0.41", 23043},
        {"both", {"SPN23045|21", "SIP127.0.0.42|37"}, "127.0.0.42", 23045},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh module on 23043 and resets it at the end, so the next case can
        // bind the same port again.
        startModule(23043);
        ASSERT_EQ(openLink(kModule, 23043), 0);

        ASSERT_NO_FATAL_FAILURE(applySets(kModule, c.sets));
        EXPECT_EQ(module->dataPort(), c.newPort);
        EXPECT_EQ(module->address(), c.newAddress);
        unsigned char power = 0;
        EXPECT_NE(readerInformation(&power), 0) << "the link in progress was closed";
        closeLink();
        // A refused connect shows that the old address and port have no listener left.
        EXPECT_FALSE(RawTcp::connectTo(kModule, 23043).ok()) << "nothing listens where the data port was";
        ASSERT_EQ(openLink(c.newAddress, c.newPort), 0);
        EXPECT_EQ(adr, 0x2A);
        EXPECT_EQ(readerInformation(&power), 0);
        closeLink();
        module->stop();
        module.reset();
    }
}

TEST_F(SimNetmoduleDataLibrary, SettingsWithoutADataPortCloseItAndLaterOnesOpenItAgain) {
    startModule(23046);
    const struct {
        std::vector<std::string> sets;
        std::uint16_t port;
    } steps[] = {
        {{"STP0|20"}, 0},                  // UDP
        {{"STP1|20"}, 23046},
        {{"SRM1|22"}, 0},                  // client mode
        {{"SRM0|22", "SPNnone|21"}, 0},
        {{"SPN23046|21", "SONx|18"}, 23046},
        {{"SONy|18"}, 23046},              // no data setting changed: the link stays
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.sets.front());
        // The library's link is opened only before the last step, so that step shows that changing
        // a non-data setting keeps an open link.
        if (s.sets.front() == "SONy|18") {
            ASSERT_EQ(openLink(kModule, 23046), 0);
        }
        ASSERT_NO_FATAL_FAILURE(applySets(kModule, s.sets));
        EXPECT_EQ(module->dataPort(), s.port);
        EXPECT_EQ(RawTcp::connectTo(kModule, 23046).ok(), s.port != 0);
    }
    unsigned char power = 0;
    EXPECT_EQ(readerInformation(&power), 0) << "a user name change leaves the link alone";
}

TEST_F(SimNetmoduleDataLibrary, TheReaderClosingItsSideClosesTheHostsAfterItsReply) {
    startModule(23047);
    ASSERT_EQ(openLink(kModule, 23047), 0);
    // With closeConnection set, the reader answers and then closes. The module passes on that
    // reply before closing the host's side, so the next call fails, and after closeLink a new open
    // works again.
    rq71::sim::Faults f;
    f.closeConnection = true;
    reader->setFaults(f);
    unsigned char power = 0;
    EXPECT_EQ(readerInformation(&power), 0) << "the reply sent before the close arrives";
    EXPECT_EQ(power, 17);
    EXPECT_EQ(readerInformation(&power), RQ71_COMMUNICATION_ERROR) << "then the host's link is closed";
    closeLink();
    EXPECT_EQ(openLink(kModule, 23047), 0);
}

TEST(SimNetmoduleData, WithoutAReaderTheProbeGetsNoAnswer) {
    // Nothing behind the module, and a reader that is not there.
    auto gone = RawTcp::listener();
    // The port was bound and released, so at the time of the test no one listens on it.
    const std::uint16_t nobody = gone.port();
    gone.close();
    const struct {
        const char* name;
        std::string readerAddress;
        std::uint16_t readerPort;
        std::uint16_t pn;
    } cases[] = {{"no reader", "", 0, 23048}, {"reader unreachable", "127.0.0.1", nobody, 23049}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nm::NetModule m(moduleConfig("127.0.0.43", c.pn, c.readerAddress, c.readerPort));
        m.start();
        std::string ip = "127.0.0.43";
        unsigned char adr = 0xFF;
        int handle = 0;
        EXPECT_EQ(OpenNetPort(c.pn, ip.data(), &adr, &handle), RQ71_COMMUNICATION_ERROR);
        EXPECT_EQ(handle, -1);
        // The module kept the connection until the library gave up on it.
        const auto next = RawTcp::connectTo("127.0.0.43", c.pn);
        ASSERT_TRUE(next.ok());
        EXPECT_TRUE(next.send("anything"));
        EXPECT_FALSE(next.closedByPeer(300ms)) << "served, not refused: the library's link is gone";
    }
}

// A stand-in reader (a plain listener) shows exactly what crosses the module.
class SimNetmoduleDataBytes : public ::testing::Test {
protected:
    void SetUp() override {
        // readerListener is built as a member before SetUp runs, so its failure is caught here
        // before the module gets its port.
        ASSERT_TRUE(readerListener.ok());
        module = std::make_unique<nm::NetModule>(
            moduleConfig("127.0.0.44", 23050, "127.0.0.1", readerListener.port()));
        module->start();
    }
    // The host's connection and the module's connection to the reader.
    std::pair<RawTcp, RawTcp> connect() {
        auto host = RawTcp::connectTo("127.0.0.44", 23050);
        // The module connects to the reader only after the host connects, so the reader's end is
        // accepted second, within 5 s.
        auto far = readerListener.accept(5s);
        return {std::move(host), std::move(far)};
    }

    RawTcp readerListener = RawTcp::listener();
    std::unique_ptr<nm::NetModule> module;
};

TEST_F(SimNetmoduleDataBytes, CarriesEveryByteUnchangedBothWaysAtOnce) {
    auto ends = connect();
    auto& [host, far] = ends;
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE(far.ok());
    // Every byte value, then far more than the module holds back (so it must
    // stop reading a side its peer does not keep up with), both ways at once.
    std::string up, down;
    // There are 256 byte values, then 600000 bytes from a generator seeded with 7, so each run
    // sends the same 600256 bytes. The downward stream is the upward one reversed, so a mix-up
    // between the two directions shows.
    for (int i = 0; i < 256; ++i) up.push_back(static_cast<char>(i));
    std::mt19937 rng(7);
    for (int i = 0; i < 600000; ++i) up.push_back(static_cast<char>(rng()));
    down.assign(up.rbegin(), up.rend());
    std::string atReader, atHost;
    // Both writes and both reads run at once. If neither side read while it wrote, the buffers
    // would fill and the sends would block.
    std::thread upward([&] { host.send(up); });
    std::thread downward([&] { far.send(down); });
    std::thread readUp([&] { atReader = far.receive(up.size(), 60s); });
    atHost = host.receive(down.size(), 60s);
    readUp.join();
    upward.join();
    downward.join();
    // Comparing with == keeps a failure message to the two sizes instead of printing the full
    // strings.
    EXPECT_TRUE(atReader == up) << atReader.size() << " of " << up.size() << " bytes, or different ones";
    EXPECT_TRUE(atHost == down) << atHost.size() << " of " << down.size() << " bytes, or different ones";
}

TEST_F(SimNetmoduleDataBytes, EachSideClosingEndsTheOther) {
    {
        // Each block makes a fresh pair, and leaving the block closes whatever is still open.
        auto [host, far] = connect();
        ASSERT_TRUE(far.ok());
        ASSERT_TRUE(far.send("last words"));
        far.close();  // the reader closes right after its reply
        // The reader's last bytes reach the host before the host sees the close.
        EXPECT_EQ(host.receive(10, 5s), "last words");
        EXPECT_TRUE(host.closedByPeer(5s));
    }
    {
        auto [host, far] = connect();
        ASSERT_TRUE(host.ok());
        ASSERT_TRUE(host.send("bye"));
        host.close();
        EXPECT_EQ(far.receive(3, 5s), "bye");
        EXPECT_TRUE(far.closedByPeer(5s));
    }
}

TEST(SimNetmoduleData, StopAndDestructionEndTheConnectionsAndCloseEveryDescriptor) {
    // The same checks run once ending the module with stop() and once by destroying it. The
    // descriptor count after the inner block, where every socket is gone, must match the count
    // taken before it.
    for (const bool callStop : {true, false}) {
        SCOPED_TRACE(callStop ? "stop()" : "destructor");
        const auto before = openDescriptors();
        {
            const auto readerListener = RawTcp::listener();
            auto m = std::make_unique<nm::NetModule>(
                moduleConfig("127.0.0.45", 23051, "127.0.0.1", readerListener.port()));
            m->start();
            const auto host = RawTcp::connectTo("127.0.0.45", 23051);
            const auto far = readerListener.accept(5s);
            ASSERT_TRUE(far.ok());
            if (callStop) {
                m->stop();
                // After stop, the data port reads 0.
                EXPECT_EQ(m->dataPort(), 0);
            } else {
                m.reset();
            }
            EXPECT_TRUE(host.closedByPeer(5s));
            EXPECT_TRUE(far.closedByPeer(5s));
            EXPECT_FALSE(RawTcp::connectTo("127.0.0.45", 23051).ok());
        }
        EXPECT_EQ(openDescriptors(), before);
    }
}

TEST(SimNetmoduleData, RefusesAReaderOutsideLoopback) {
    nm::NetModule m(moduleConfig("127.0.0.46", 23052, "192.168.1.5", 6000));
    // A reader off loopback makes start throw.
    EXPECT_THROW(m.start(), std::invalid_argument);
}

TEST(SimNetmoduleDataProgram, ReaderOptionMakesAWholeNetworkedReader) {
    // The options after each --address apply to that module. The first module gets PN 23053 and a
    // built-in reader, and the second gets TP 0 and no reader.
    rq71::test::ChildProcess p({RQ71_SIM_NETMODULE_BIN, "--address", "127.0.0.48", "--set", "PN=23053", "--reader",
                                "--address", "127.0.0.49", "--set", "TP=0", "--no-reader"});
    // Each MAC ends with the last address byte in hex: 48 is 30 and 49 is 31.
    EXPECT_EQ(p.readLine(10s), "module 127.0.0.48:65535 mac 02-00-7F-00-00-30");
    const auto data = p.readLine(10s).value_or("");
    EXPECT_TRUE(data.starts_with("data 127.0.0.48:23053 reader 127.0.0.1:")) << data;
    EXPECT_EQ(p.readLine(10s), "module 127.0.0.49:65535 mac 02-00-7F-00-00-31");
    // A data port that is off is reported with the reason given by the TP setting.
    EXPECT_EQ(p.readLine(10s), "data off (TP is '0', not 1 (TCP)) reader none");

    std::string ip = "127.0.0.48";
    unsigned char adr = 0xFF;
    int handle = 0;
    ASSERT_EQ(OpenNetPort(23053, ip.data(), &adr, &handle), 0);
    // The built-in reader answers with address 0x00 and a first version byte of 3.
    EXPECT_EQ(adr, 0x00);
    unsigned char version[2], type, flags[2], mx, mn, power, scan;
    EXPECT_EQ(GetReaderInformation(&adr, version, &type, flags, &mx, &mn, &power, &scan, handle), 0);
    EXPECT_EQ(version[0], 3);
    CloseNetPort(handle);

    p.signal(SIGTERM);
    // SIGTERM ends the program with status 0.
    EXPECT_EQ(p.wait(), 0);
}

}  // namespace
