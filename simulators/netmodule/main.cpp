// rq71-sim-netmodule: simulated reader network modules on UDP, each with an
// optional TCP data port in front of a reader.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <pthread.h>

#include "scenario.h"
#include "sim_netmodule.h"
#include "sim_reader.h"

namespace {

using namespace rq71::sim::netmodule;

// Printed as it stands for --help or -h; main prints it only after the whole command line has
// parsed, so any bad option wins over --help.
constexpr const char* kUsage = R"(Usage: rq71-sim-netmodule [OPTION]...
Simulated network modules of RQ71-C readers. Each answers the UDP
configuration protocol ("X", "W", "L", "G..", "S..", "E", "B") on its own
address until the program gets SIGINT or SIGTERM. A module given a reader
option also has a data port and stands, with its reader, for a whole
networked reader. On start it prints one line per module, and one for each
data port:
  module ADDR:PORT mac MAC
  data ADDR:PN reader RADDR:RPORT     (or "reader none")
  data off (WHY) reader ...           (settings that give no data port)

Modules (one on 127.0.0.1 when no --address is given):
  --address ADDR      start a module on ADDR; repeat for more modules, e.g.
                      --address 127.0.0.2 --address 127.0.0.3
  --mac TEXT          its MAC text (default "02-00-" and the address's four
                      bytes in hex: 127.0.0.2 gives 02-00-7F-00-00-02)
  --set CODE=VALUE    start with this setting, e.g. --set ON=dock --set BR=7
                      (codes ON DN IP PN TP RM CM CT FC DT BR PR BB RC ML MD
                      DI DP GI NM)
  --fault FAULT       spoil its answers; may be repeated. FAULT is one of
                        late=MS        answer MS milliseconds late
                        status=LETTER  answer with C, R, D or F for "A"
                        wrong-tag      echo another tag in get replies
                        silent         answer nothing
                        rogue=ADDR     also answer at once from ADDR, with
                                       "rogue" values
                      optionally followed by @PREFIX to spoil only requests
                      that begin with PREFIX, e.g. late=1500@GDN
  --no-move           on an IP change only record the new address (by default
                      a module moves to a new address it can bind)

Data port and the reader behind it (one of these per module, none: no data
port):
  --reader            a simulated reader of the module's own, in this process
                      (default settings, no tags), on a free TCP port of
                      127.0.0.1
  --reader-scenario FILE
                      the same, started from the scenario FILE of
                      rq71-sim-reader (its settings, radio and tags)
  --reader-at ADDR:PORT
                      the reader listening on TCP at ADDR:PORT (loopback),
                      e.g. 127.0.0.1:6000 for rq71-sim-reader --tcp 6000
  --no-reader         a data port with nothing behind it: connections are
                      accepted and what the host sends is dropped
--mac, --set, --fault and the reader options apply to the module of the
--address before them (the first module when none came yet).

The data port is the module's serial-to-Ethernet bridge. In server mode over
TCP (TP=1, RM=0, the defaults) it listens on TCP at the module's own address
and port PN, and carries the bytes of a connection to the reader and back,
unchanged and as they come; the host opens it as a network link to ADDR, port
PN. One connection at a time: a second one is accepted and closed at once
while the first lasts. The module opens its own connection to the reader for
each host connection; when the reader closes it, the module closes the host's
too. UDP (TP=0) and client mode (RM=1: connecting out to DI:DP, with CM and
CT) are not simulated: those settings leave the data port closed. BR, PR, BB,
FC, DT, RC, ML and MD are only recorded; bytes pass whatever they say. When an
end ("E") moves the module to a new address or changes PN, TP or RM, the data
port follows and a connection in progress is closed.

Shared by all modules:
  --port N            UDP port (default 65535)
  --broadcast ADDR    also listen on the broadcast address ADDR, e.g.
                      127.255.255.255
  --allow-any-address accept addresses outside 127.0.0.0/8. Only for use
                      inside a network namespace that a test made itself:
                      outside one, modules listen on loopback only.
  --verbose           print every request (<) and reply (>), the data ports'
                      connections, and what the in-process readers log
  --help              show this text and exit

Identity reply (to "X" and "B"):
  "A" MAC "/" IP "/" SOURCE-PORT "*" "RQ71-NM" USER-NAME "/" DEVICE-NAME

Exit status: 0 after a signal, 1 when a module or its reader cannot be
started, 2 for bad options.
)";

// Thrown by parse for any bad command line; main turns it into a message on stderr and exit status
// 2.
struct UsageError {
    std::string message;
};

// One module's options; config.dataPort.enabled doubles as "a reader option was given".
struct ModuleOptions {
    NetModuleConfig config;
    bool inProcessReader = false;  // --reader: a SimReader of its own behind the data port
    rq71::sim::SimConfig reader;   // for that reader
};

// The fields other than modules are shared; parse copies them into each module's config once every
// argument has been read, so their place on the command line does not matter.
struct Options {
    std::vector<ModuleOptions> modules;
    std::uint16_t port = 65535;
    std::string broadcast;
    bool allowAny = false;
    bool noMove = false;
    bool verbose = false;
    bool help = false;
};

Options parse(int argc, char** argv) {
    Options o;
    ModuleOptions first;  // takes module options given before any --address
    bool firstHasAddress = false;
    // Before any --address this is first; afterwards it is the module of the latest --address,
    // which is where --mac, --set, --fault and the reader options land.
    auto currentModule = [&]() -> ModuleOptions& { return o.modules.empty() ? first : o.modules.back(); };
    auto current = [&]() -> NetModuleConfig& { return currentModule().config; };
    // Each module has one reader option at most.
    auto behind = [&](std::string_view option) -> DataPortConfig& {
        auto& m = currentModule();
        // A second reader option for the same module is refused, e.g. "--reader --no-reader" after
        // one --address.
        if (m.config.dataPort.enabled)
            throw UsageError{std::string(option) + ": this module has a reader option already"};
        m.config.dataPort.enabled = true;
        return m.config.dataPort;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Consumes the next argument by advancing i, so the loop skips it; at the end of argv it
        // throws instead.
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--address") {
            const auto a = std::string(value());
            // firstHasAddress tells the first --address, which moves first into the list, from
            // later ones, which each start a fresh module.
            if (!firstHasAddress) {
                first.config.address = a;
                firstHasAddress = true;
                o.modules.push_back(std::move(first));
            } else {
                ModuleOptions next;
                next.config.address = a;
                o.modules.push_back(std::move(next));
            }
        } else if (arg == "--mac") {
            current().mac = std::string(value());
        } else if (arg == "--set") {
            const auto v = value();
            const auto eq = v.find('=');
            // The code must be exactly two characters: "BR=7" has '=' at 2 and sets BR to "7",
            // while "B=7", "BRX=7" or "BR7" are refused. The code is not checked against a list
            // here, and an empty value such as "ON=" is accepted.
            if (eq != 2) throw UsageError{"--set: '" + std::string(v) + "' is not CODE=VALUE with a two-letter code"};
            current().settings[std::string(v.substr(0, 2))] = std::string(v.substr(3));
        } else if (arg == "--fault") {
            try {
                // ParseFault reports a bad FAULT text as std::invalid_argument, which becomes a
                // usage error carrying its message.
                current().faults.push_back(ParseFault(value()));
            } catch (const std::invalid_argument& e) {
                throw UsageError{std::string("--fault: ") + e.what()};
            }
        } else if (arg == "--reader") {
            behind(arg);
            currentModule().inProcessReader = true;
        } else if (arg == "--reader-scenario") {
            // The value is read before the reader-option check, so a missing FILE is reported as
            // needing a value even on a module that already has a reader option.
            const auto path = std::string(value());
            behind(arg);
            currentModule().inProcessReader = true;
            try {
                // Scenario errors become usage errors, so a bad FILE exits with status 2 before
                // any module starts; main later overrides the reader's TCP ports and bind address
                // whatever the scenario set.
                rq71::sim::applyScenario(rq71::sim::loadScenario(path), currentModule().reader);
            } catch (const rq71::sim::ScenarioError& e) {
                throw UsageError{"--reader-scenario " + path + ": " + e.what()};
            }
        } else if (arg == "--reader-at") {
            const auto v = value();
            const auto colon = v.rfind(':');
            unsigned n = 0;
            const auto digits = colon == std::string_view::npos ? std::string_view{} : v.substr(colon + 1);
            const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            // The whole digit text must parse and lie in 1..65535: "6000x", "0" and "70000" are
            // refused, and "-1" fails to parse as unsigned.
            if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || n < 1 || n > 65535)
                throw UsageError{"--reader-at: '" + std::string(v) + "' is not ADDR:PORT, e.g. 127.0.0.1:6000"};
            auto& d = behind(arg);
            d.readerAddress = std::string(v.substr(0, colon));
            d.readerPort = static_cast<std::uint16_t>(n);
        } else if (arg == "--no-reader") {
            // A data port with an empty reader address; main prints it as "reader none".
            behind(arg);
        } else if (arg == "--port") {
            const auto v = value();
            unsigned n = 0;
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // Same rule as for --reader-at: the whole text must be a number in 1..65535.
            if (v.empty() || ec != std::errc() || p != v.data() + v.size() || n < 1 || n > 65535)
                throw UsageError{"--port: '" + std::string(v) + "' is not a port number 1..65535"};
            o.port = static_cast<std::uint16_t>(n);
        } else if (arg == "--broadcast") {
            o.broadcast = std::string(value());
        } else if (arg == "--allow-any-address") {
            o.allowAny = true;
        } else if (arg == "--no-move") {
            o.noMove = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else {
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
        }
    }
    // With no --address the single module keeps the address that NetModuleConfig starts with.
    if (!firstHasAddress) o.modules.push_back(std::move(first));
    for (auto& mo : o.modules) {
        auto& m = mo.config;
        m.port = o.port;
        m.broadcastAddress = o.broadcast;
        m.allowAnyAddress = o.allowAny;
        m.moveOnIpChange = !o.noMove;
        // Checks each module's address, the broadcast address and the reader address; an empty one
        // is skipped, so a module with no reader address passes.
        if (!o.allowAny) {
            for (const auto* what : {&m.address, &o.broadcast, &m.dataPort.readerAddress})
                if (!what->empty() && !IsLoopbackAddress(*what))
                    throw UsageError{"'" + *what +
                                     "' is not a loopback address (127.0.0.0/8); modules listen on loopback only "
                                     "unless --allow-any-address is given inside a test network namespace"};
        }
    }
    return o;
}

}  // namespace

// Exit status is 2 for bad options, 0 for --help, 1 when a reader or module fails to start, and 0
// after SIGINT or SIGTERM.
int main(int argc, char** argv) {
    Options o;
    try {
        o = parse(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "rq71-sim-netmodule: " << e.message << "\nTry 'rq71-sim-netmodule --help'.\n";
        return 2;
    }
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }

    // Signals go to sigwait below, not to the service threads.
    sigset_t set;
    // The mask is set before any reader or module starts, because a thread takes its creator's
    // signal mask when it is created.
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    // Module and reader logs come from their own threads; this mutex keeps each line whole on
    // stdout.
    std::mutex out;
    const auto say = [&out](const std::string& line) {
        std::lock_guard lock(out);
        std::cout << line << std::endl;
    };
    std::vector<std::unique_ptr<rq71::sim::SimReader>> readers;
    std::vector<std::unique_ptr<NetModule>> modules;
    for (auto& mo : o.modules) {
        auto& c = mo.config;
        // Only with --verbose does a module get a log callback; otherwise c.log stays as it was
        // configured.
        if (o.verbose) c.log = say;
        const std::string where = c.address + ":" + std::to_string(c.port);
        // The in-process reader starts before its module, so the address and port it really bound
        // can go into the module's data-port settings first.
        if (mo.inProcessReader) {
            // Its only endpoint is a free port of 127.0.0.1 that the module connects to.
            mo.reader.tcpPorts = {0};
            mo.reader.bindAddress = "127.0.0.1";
            if (o.verbose)
                mo.reader.log = [say, where](const std::string& line) { say("reader of " + where + ": " + line); };
            auto r = std::make_unique<rq71::sim::SimReader>(mo.reader);
            try {
                r->start();
            } catch (const std::exception& e) {
                std::cerr << "rq71-sim-netmodule: cannot start the reader of the module on " << where << ": "
                          << e.what() << "\n";
                return 1;
            }
            // After start these report what was bound; a requested port 0 comes back as the port
            // the system chose.
            c.dataPort.readerAddress = r->bindAddress();
            c.dataPort.readerPort = r->tcpPorts().at(0);
            readers.push_back(std::move(r));
        }
        auto m = std::make_unique<NetModule>(c);
        try {
            // A failure here returns at once; modules and readers already started are only
            // released by their unique_ptrs.
            m->start();
        } catch (const std::exception& e) {
            std::cerr << "rq71-sim-netmodule: cannot start the module on " << where << ": " << e.what() << "\n";
            return 1;
        }
        say("module " + where + " mac " + m->mac());
        if (c.dataPort.enabled) {
            const std::string reader = c.dataPort.readerAddress.empty()
                                           ? "none"
                                           : c.dataPort.readerAddress + ":" + std::to_string(c.dataPort.readerPort);
            // dataPort() is 0 when the module's settings give no listener; DataListenPort is then
            // run again on the module's current settings only to get the reason, e.g. "--set TP=0"
            // prints "data off (TP is '0', not 1 (TCP)) reader ...".
            if (m->dataPort() != 0) {
                say("data " + m->address() + ":" + std::to_string(m->dataPort()) + " reader " + reader);
            } else {
                std::string why;
                DataListenPort(m->settings(), &why);
                say("data off (" + why + ") reader " + reader);
            }
        }
        modules.push_back(std::move(m));
    }

    int sig = 0;
    // Blocks until SIGINT or SIGTERM arrives; all modules are stopped before the readers that
    // their data ports connect to.
    sigwait(&set, &sig);
    for (auto& m : modules) m->stop();
    for (auto& r : readers) r->stop();
    return 0;
}
