// A simulated network module on UDP: a ModuleModel served by one thread on
// its own address (127.0.0.2, 127.0.0.3 ... all on port 65535), optionally
// also listening on a broadcast address shared with other modules. Replies
// always leave from the module's own address, to the address and port the
// request came from. Records every request and reply for tests, and can
// spoil its answers (Fault).
//
// With its data port on (NetModuleConfig::dataPort) the same thread also
// plays the module's serial-to-Ethernet bridge: a TCP listener on the
// module's address at its PN (see DataListenPort), whose one connection at a
// time is joined byte for byte to the reader behind the module. A second
// connection is accepted and closed at once. The serial side is a TCP
// connection to the reader, opened for each host connection; when the reader
// closes it, the host's connection is closed too, after the bytes already
// read. The serial settings (BR, PR, BB, ...) are only recorded: bytes pass
// whatever they say. When an end moves the module or changes PN, TP or RM,
// the listener follows and a connection in progress is closed, as a module
// restarting its network side would.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "module_model.h"

namespace rq71::sim::netmodule {

// A way to spoil the module's answers to the requests that begin with
// `match` (every request when empty). Only requests the module answers are
// affected.
struct Fault {
    enum class Kind {
        Late,      // answer lateMs milliseconds late
        Status,    // answer with `status` (C, R, D or F) in place of "A"
        WrongTag,  // echo another tag in get replies
        Silent,    // answer nothing
        Rogue,     // also answer at once from rogueAddress, with "rogue" values
    };
    Kind kind = Kind::Silent;
    std::string match;
    int lateMs = 0;
    char status = 'C';
    std::string rogueAddress;
};

// Parses "late=MS", "status=C", "wrong-tag", "silent" or "rogue=ADDR", each
// optionally followed by "@PREFIX". Throws std::invalid_argument.
Fault ParseFault(std::string_view text);

// The data port, and the reader behind it.
struct DataPortConfig {
    bool enabled = false;
    // Where the reader listens on TCP (a SimReader's listener, say); an empty
    // address is a module with no reader on its serial side: it accepts the
    // host and drops what it sends. Refused outside 127.0.0.0/8 like the
    // module's own address.
    std::string readerAddress;
    std::uint16_t readerPort = 0;
};

struct NetModuleConfig {
    std::string address = "127.0.0.1";
    std::uint16_t port = 65535;
    // Also listen here (for example 127.255.255.255); empty: unicast only.
    std::string broadcastAddress;
    // Addresses outside 127.0.0.0/8 are refused unless this is set, which is
    // only for a network namespace that a test made itself.
    bool allowAnyAddress = false;
    std::string mac;  // empty: MacForAddress(address)
    std::map<std::string, std::string, std::less<>> settings;  // code -> value over the defaults
    std::vector<Fault> faults;
    // When an end gives the module a new IP address it can bind (loopback, or
    // any with allowAnyAddress), the module moves there; otherwise it only
    // records the new setting.
    bool moveOnIpChange = true;
    DataPortConfig dataPort;
    // Called on the service thread, one line per request and reply.
    std::function<void(const std::string&)> log;
};

struct ReceivedRequest {
    std::string text;
    std::string fromIp;
    std::uint16_t fromPort = 0;
    bool viaBroadcast = false;
    std::chrono::steady_clock::time_point at;
};

struct SentReply {
    std::string text;
    std::string fromIp;  // the module's address, or a rogue's
    std::string toIp;
    std::uint16_t toPort = 0;
    std::chrono::steady_clock::time_point at;
};

class NetModule {
public:
    explicit NetModule(NetModuleConfig config);
    ~NetModule();
    NetModule(const NetModule&) = delete;
    NetModule& operator=(const NetModule&) = delete;

    // Binds and starts serving. Throws std::invalid_argument for a refused
    // address or a bad fault, std::system_error when a socket cannot be bound
    // (the data port's too, when its settings ask for one).
    void start();
    // Stops the thread; replies still waiting are dropped. Safe to repeat.
    void stop();

    std::string address() const;  // where it listens now (moves on an IP change)
    std::uint16_t port() const;
    std::string mac() const;
    // The TCP port the data port listens on now, at address(); 0 when it is
    // off or its settings give it none (DataListenPort).
    std::uint16_t dataPort() const;

    std::vector<ReceivedRequest> requests() const;
    std::vector<SentReply> replies() const;
    void clearRecords();
    // Blocks until at least n requests have been received or the time is up.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;

    std::map<std::string, std::string, std::less<>> settings() const;
    std::string setting(std::string_view code) const;
    int flashCount() const;

    void setFaults(std::vector<Fault> faults);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True for dotted IPv4 text in 127.0.0.0/8.
bool IsLoopbackAddress(std::string_view ip);

}  // namespace rq71::sim::netmodule
