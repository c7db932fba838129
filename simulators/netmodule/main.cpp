// rq71-sim-netmodule: simulated reader network modules on UDP.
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

#include "sim_netmodule.h"

namespace {

using namespace rq71::sim::netmodule;

constexpr const char* kUsage = R"(Usage: rq71-sim-netmodule [OPTION]...
Simulated network modules of RQ71-C readers. Each answers the UDP
configuration protocol ("X", "W", "L", "G..", "S..", "E", "B") on its own
address until the program gets SIGINT or SIGTERM. On start it prints one line
per module:
  module ADDR:PORT mac MAC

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
--mac, --set and --fault apply to the module of the --address before them
(the first module when none came yet).

Shared by all modules:
  --port N            UDP port (default 65535)
  --broadcast ADDR    also listen on the broadcast address ADDR, e.g.
                      127.255.255.255
  --allow-any-address accept addresses outside 127.0.0.0/8. Only for use
                      inside a network namespace that a test made itself:
                      outside one, modules listen on loopback only.
  --verbose           print every request (<) and reply (>)
  --help              show this text and exit

Identity reply (to "X" and "B"):
  "A" MAC "/" IP "/" SOURCE-PORT "*" "RQ71-NM" USER-NAME "/" DEVICE-NAME

Exit status: 0 after a signal, 1 when a module cannot be started, 2 for bad
options.
)";

struct UsageError {
    std::string message;
};

struct Options {
    std::vector<NetModuleConfig> modules;
    std::uint16_t port = 65535;
    std::string broadcast;
    bool allowAny = false;
    bool noMove = false;
    bool verbose = false;
    bool help = false;
};

Options parse(int argc, char** argv) {
    Options o;
    NetModuleConfig first;  // takes module options given before any --address
    bool firstHasAddress = false;
    auto current = [&]() -> NetModuleConfig& { return o.modules.empty() ? first : o.modules.back(); };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--address") {
            const auto a = std::string(value());
            if (!firstHasAddress) {
                first.address = a;
                firstHasAddress = true;
                o.modules.push_back(std::move(first));
            } else {
                NetModuleConfig next;
                next.address = a;
                o.modules.push_back(std::move(next));
            }
        } else if (arg == "--mac") {
            current().mac = std::string(value());
        } else if (arg == "--set") {
            const auto v = value();
            const auto eq = v.find('=');
            if (eq != 2) throw UsageError{"--set: '" + std::string(v) + "' is not CODE=VALUE with a two-letter code"};
            current().settings[std::string(v.substr(0, 2))] = std::string(v.substr(3));
        } else if (arg == "--fault") {
            try {
                current().faults.push_back(ParseFault(value()));
            } catch (const std::invalid_argument& e) {
                throw UsageError{std::string("--fault: ") + e.what()};
            }
        } else if (arg == "--port") {
            const auto v = value();
            unsigned n = 0;
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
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
    if (!firstHasAddress) o.modules.push_back(std::move(first));
    for (auto& m : o.modules) {
        m.port = o.port;
        m.broadcastAddress = o.broadcast;
        m.allowAnyAddress = o.allowAny;
        m.moveOnIpChange = !o.noMove;
        if (!o.allowAny) {
            for (const auto* what : {&m.address, &o.broadcast})
                if (!what->empty() && !IsLoopbackAddress(*what))
                    throw UsageError{"'" + *what +
                                     "' is not a loopback address (127.0.0.0/8); modules listen on loopback only "
                                     "unless --allow-any-address is given inside a test network namespace"};
        }
    }
    return o;
}

}  // namespace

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
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    std::mutex out;
    std::vector<std::unique_ptr<NetModule>> modules;
    for (auto& c : o.modules) {
        if (o.verbose)
            c.log = [&out](const std::string& line) {
                std::lock_guard lock(out);
                std::cout << line << std::endl;
            };
        const std::string where = c.address + ":" + std::to_string(c.port);
        auto m = std::make_unique<NetModule>(c);
        try {
            m->start();
        } catch (const std::exception& e) {
            std::cerr << "rq71-sim-netmodule: cannot start the module on " << where << ": " << e.what() << "\n";
            return 1;
        }
        {
            std::lock_guard lock(out);
            std::cout << "module " << where << " mac " << m->mac() << std::endl;
        }
        modules.push_back(std::move(m));
    }

    int sig = 0;
    sigwait(&set, &sig);
    for (auto& m : modules) m->stop();
    return 0;
}
