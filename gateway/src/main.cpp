// rq71-gateway: tag events of many readers to an MQTT broker, or to
// standard output.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "config.h"
#include "gateway.h"
#include "log.h"
#include "worker.h"

namespace {

constexpr const char* kAbout = R"(Runs continuous inventories on the readers of a configuration file and
publishes their tag events to an MQTT broker (QoS 1), or writes them as JSON
lines to standard output when the file has no [broker]. One worker process
per reader; logs go to standard error.

Smallest configuration:
  [broker]
  host = "127.0.0.1"
  port = 1883
  topic_prefix = "rq71"

  [[reader]]
  name = "dock1"
  link = "tcp://127.0.0.1:6000"   # or "com:3", "device:/dev/ttyUSB0"
  interval_ms = 200

Topics: <prefix>/<reader>/tags (events), <prefix>/<reader>/status (retained),
<prefix>/gateways/<client_id>/status (retained, with a last will), and with
commands = true requests on <prefix>/<reader>/cmd/<operation>.
Every key is described in gateway/README.md.

Exit status: 0 after SIGINT or SIGTERM (or a --check that reached every
reader), 2 for a configuration error, 3 when --check could not reach a
reader.)";

// readlink does not add a terminator, so the returned length builds the string, and one byte of
// the buffer stays unused. On failure the /proc path itself is returned.
std::string selfExe() {
    char b[PATH_MAX];
    const auto n = ::readlink("/proc/self/exe", b, sizeof b - 1);
    return n > 0 ? std::string(b, static_cast<std::size_t>(n)) : std::string("/proc/self/exe");
}

}  // namespace

// A worker is recognised only by exactly three arguments with --worker first. The third is the
// gateway's process id, parsed with std::stol, which throws on text that is not a number.
int main(int argc, char** argv) {
    using namespace rq71::gateway;
    // Internal: a worker started by the gateway.
    if (argc == 4 && std::string(argv[1]) == "--worker") return workerMain(argv[2], static_cast<pid_t>(std::stol(argv[3])));

    CLI::App app{kAbout, "rq71-gateway"};
    std::string file;
    bool check = false;
    std::string level;
    app.add_option("--config", file, "the configuration file (TOML)")->required();
    app.add_flag("--check", check, "check the file and open each reader's link once, then exit");
    app.add_option("--log-level", level, "error, warn, info or debug (over the file's [output].log_level)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or the error. A help request gives 0; every other parse error
        // becomes 2, the same status as a configuration error.
        return app.exit(e) == 0 ? 0 : 2;
    }
    std::string text;
    GatewayConfig config;
    try {
        config = loadConfig(file, &text);
        if (!level.empty()) {
            const auto l = logLevelByName(level);
            // A bad --log-level is raised as a ConfigError, so it is printed and exits with 2 just
            // like an error in the file.
            if (!l) throw ConfigError("--log-level", 0, "'" + level + "' is not error, warn, info or debug");
            config.logLevel = *l;
        }
        // The password is fetched only to fail early with status 2. The value is thrown away, and
        // the MQTT sink fetches it again when it is built.
        if (config.broker.enabled) brokerPassword(config);  // can it be had?
    } catch (const ConfigError& e) {
        std::fprintf(stderr, "rq71-gateway: %s\n", e.what());
        return 2;
    }
    // Set before --check as well, so checkLinks logs at the chosen level.
    setLogLevel(config.logLevel);
    if (check) {
        const int rc = checkLinks(config);
        std::printf("%s: configuration ok, %zu readers%s\n", file.c_str(), config.readers.size(),
                    rc == 0 ? ", every link answered" : ", some links did not answer");
        return rc;
    }
    // text holds the raw configuration text that loadConfig filled in. It is handed on together
    // with the path of this program.
    return runGateway(config, text, selfExe());
}
