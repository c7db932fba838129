/*
 * Builds the whole command line and runs the chosen command in two phases: parsing, then the
 * action. The link options sit in one option group that writes straight into the Session fields.
 * Each add*Commands call registers subcommands whose callbacks only store a closure in s.action,
 * and the 6b group has to exist before the inventory commands add to it. After app.parse succeeds
 * the stored action runs. A Failure thrown in either phase becomes one error line on stderr and
 * the exit status it carries.
 */
#include <cstdio>
#include <iostream>

#include "cli.h"

namespace rq71::cli {
namespace {

constexpr const char* kLinkHelp = R"(Link (one of them, before or after the command):
  --com N             COM port N (the device named by RQ71_C_COM<N>, else /dev/ttyS<N-1>)
  --device PATH       a serial device by path, e.g. /dev/ttyUSB0
  --tcp HOST:PORT     the reader's network module, e.g. 127.0.0.1:6000
  --link URL          tcp://HOST:PORT, com:N, com:auto or device:PATH
  --auto              search COM1 to COM12 for a reader, as the library does
  --baud RATE         serial rate: 9600, 19200, 38400, 56000, 57600 or 115200;
                      without it 57600 is tried first, then the others
  --address HEX       reader address, 00 to FE, or FF for any reader (default)
  --trace             print every frame sent (>) and received (<) to stderr

Exit status: 0 success, 2 bad usage or bad input (nothing was sent), 3 the link
failed, 4 the reader refused, 5 the tag answered with an error code.
)";

}  // namespace

// Returns the process exit status: kOk, kUsage for a parse error, or the status carried by a
// Failure.
int run(int argc, char** argv, const char* programName) {
    Session s;
    CLI::App app{"rq71: every command of the RQ71-C reader, for scripts and terminals.", programName};
    // Options the subcommand does not know pass up to this app, which is how link options can come
    // after the command name.
    app.fallthrough();
    app.require_subcommand(1);
    app.footer(kLinkHelp);
    auto* g = app.add_option_group("link", "");
    // CLI11 rejects a port outside 1 to 255 while parsing, as a ParseError.
    g->add_option("--com", s.com, "COM port number")->check(CLI::Range(1, 255));
    g->add_option("--device", s.device, "serial device path");
    g->add_option("--tcp", s.tcp, "HOST:PORT of the network module");
    g->add_option("--link", s.url, "link as a URL");
    g->add_flag("--auto", s.autoSearch, "search COM1 to COM12");
    g->add_option("--baud", s.baud, "serial rate");
    g->add_option("--address", s.address, "reader address in hex (FF: any)");
    g->add_flag("--trace", s.trace, "print every frame to stderr");
    g->add_flag("--yes,-y", s.yes, "do irreversible operations without asking");

    addReaderCommands(app, s);
    addIso6bCommands(app, s);  // the "6b" group, which inventory adds to
    addInventoryCommands(app, s);
    addTagCommands(app, s);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // CLI11's message is printed with a pointer to --help, and the status is kUsage rather
        // than CLI11's own code.
        std::fprintf(stderr, "%s: %s\nRun '%s --help' for the commands, '%s COMMAND --help' for one of them.\n",
                     programName, e.what(), programName, programName);
        return kUsage;
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s %s\n", programName, f.what());
        return f.status;
    }
    try {
        // action stays empty if no command callback stored one; then nothing runs and the status
        // is kOk.
        if (s.action) s.action();
    } catch (const Failure& f) {
        // stdout is flushed before the error line so that output already produced comes before the
        // error when both streams share a terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "%s %s\n", programName, f.what());
        return f.status;
    }
    std::fflush(stdout);
    return kOk;
}

}  // namespace rq71::cli
