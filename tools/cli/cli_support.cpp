/*
 * Supports the reader command-line tool. It turns the link options into a single link target and
 * opens it, and it maps each reader result code to a thrown Failure that carries an exit kind. It
 * asks for confirmation before irreversible steps, and it turns bad option text into usage errors.
 * It also provides pauses that a signal can end. catchInterrupts must run first: its handler sets
 * the flag that ends pause early, and interrupted reads that same flag. Trace frames share stderr,
 * so a mutex guards them.
 */
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

#include "cli.h"

namespace rq71::cli {
namespace {

// The signal handler sets this and pause and interrupted read it. It is atomic so that the
// handler's store is seen without a data race.
std::atomic<bool> gInterrupted{false};
void onInterrupt(int) { gInterrupted = true; }

// Holds each trace line together, so frames printed from more than one thread cannot interleave on
// stderr.
std::mutex gTraceMu;

// Prints one line per frame: the local time, then '>' if the frame was sent or '<' if it was
// received, then the bytes in spaced hex, then a note if the bytes are not a whole frame.
void printTrace(const common::TraceFrame& f) {
    std::lock_guard lk(gTraceMu);
    std::fprintf(stderr, "%s %c %s%s\n", localTime(f.time).c_str(), f.sent ? '>' : '<',
                 common::toSpacedHex(f.bytes).c_str(), f.complete ? "" : "  (not a whole frame)");
}

}  // namespace

// Always throws, so a call to it never returns, and code after a failed check can assume the input
// was valid.
void usageError(const std::string& line) { throw Failure(kUsage, line); }

common::LinkTarget Session::linkTarget() const {
    // Counts the link options given; com counts when it holds a value, and each string counts when
    // it is non-empty. Exactly one must be given: for example, --tcp and --auto together give 2
    // and are refused.
    int given = (com ? 1 : 0) + !device.empty() + !tcp.empty() + !url.empty() + (autoSearch ? 1 : 0);
    if (given == 0)
        usageError("needs a link to the reader: give --com N, --device PATH, --tcp HOST:PORT, --link URL or "
                   "--auto (e.g. rq71 info --tcp 127.0.0.1:6000)");
    if (given > 1) usageError("give one link only (--com, --device, --tcp, --link or --auto)");
    common::LinkTarget target;
    if (com) {
        target.kind = common::LinkKind::Com;
        target.com = *com;
    } else if (!device.empty()) {
        target.kind = common::LinkKind::Device;
        target.device = device;
    } else if (autoSearch) {
        target.kind = common::LinkKind::AutoCom;
    } else {
        // Because only one option was given, exactly one of tcp and url is non-empty here, and
        // that one is parsed into a full target.
        const auto p = tcp.empty() ? common::parseLinkUrl(url) : common::parseTcpTarget(tcp);
        if (!p) usageError((tcp.empty() ? "--link: " : "--tcp: ") + p.error);
        target = *p;
    }
    // The rate must parse as a number from 1 to 10000000 and must also map to a code the reader
    // knows; if either step fails, the result is a usage error that lists the supported rates.
    if (!baud.empty()) {
        if (target.kind == common::LinkKind::Tcp) usageError("--baud is for serial links; a TCP link has no rate");
        const auto rate = common::parseNumber(baud, 1, 10000000);
        const auto code = rate ? common::baudCodeForRate(*rate) : std::nullopt;
        if (!code) usageError("--baud: '" + baud + "' is not a rate the reader supports (" +
                              common::supportedRatesText() + ")");
        target.baudCode = *code;
    }
    // The --address text is parsed on every call, whatever the kind of link.
    target.address = hexByteArg("--address", address);
    return target;
}

// Any usage error is thrown before the link is touched. A nonzero open result becomes kLinkFailed,
// with the link URL and the link's own detail in the message.
void Session::open() {
    const auto target = linkTarget();
    common::LinkOptions options;
    // The trace callback is set only when --trace is given.
    if (trace) options.trace = printTrace;
    const int r = link.open(target, options);
    if (r != 0)
        throw Failure(kLinkFailed, common::failureLine("open " + common::linkUrl(target) + " (" + link.detail() + ")", r));
}

// classifyResult sorts the code into four outcomes. Success returns, and each failure throws with
// its own exit kind. Only a tag error adds the tag's own error code to the message.
void Session::check(const std::string& what, int code, int tagError) const {
    switch (common::classifyResult(code)) {
    case common::Outcome::Success: return;
    case common::Outcome::LinkFailure: throw Failure(kLinkFailed, common::failureLine(what, code));
    case common::Outcome::ReaderRefused: throw Failure(kRefused, common::failureLine(what, code));
    case common::Outcome::TagError: throw Failure(kTagError, common::failureLine(what, code, tagError));
    }
}

// --yes skips the question entirely.
void Session::confirm(const std::string& question) const {
    if (yes) return;
    // Refuses rather than reading a piped stdin or prompting where nobody can see the question.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO))
        usageError(question + " This cannot be undone: add --yes to do it without a terminal.");
    std::fprintf(stderr, "%s This cannot be undone. Type yes to go on: ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    // Only the exact text "yes" goes on; anything else, including end of input, throws before
    // anything is sent to the reader.
    if (!std::getline(std::cin, answer) || answer != "yes") usageError("not confirmed; nothing was sent");
}

// These wrappers turn a parser's error into a usage error that starts with the option name, for
// example "--epc: ...".
Bytes hexArg(const std::string& option, const std::string& text, std::size_t maxBytes) {
    const auto p = common::parseHex(text, maxBytes);
    if (!p) usageError(option + ": " + p.error);
    return *p;
}

Bytes hexExactArg(const std::string& option, const std::string& text, std::size_t count) {
    const auto p = common::parseHexExact(text, count);
    if (!p) usageError(option + ": " + p.error);
    return *p;
}

Bytes hexWordsArg(const std::string& option, const std::string& text, std::size_t maxWords) {
    const auto p = common::parseHexWords(text, maxWords);
    if (!p) usageError(option + ": " + p.error);
    return *p;
}

std::uint8_t hexByteArg(const std::string& option, const std::string& text) {
    const auto p = common::parseHexByte(text);
    if (!p) usageError(option + ": " + p.error);
    return *p;
}

// lo and hi bound the accepted value.
long numberArg(const std::string& option, const std::string& text, long lo, long hi) {
    const auto p = common::parseNumber(text, lo, hi);
    if (!p) usageError(option + ": " + p.error);
    return *p;
}

// The final usageError throws, so no return is needed after it.
Format formatArg(const std::string& text) {
    if (text == "table") return Format::Table;
    if (text == "csv") return Format::Csv;
    if (text == "json") return Format::Json;
    usageError("--format: '" + text + "' is not table, csv or json");
}

// Matching is exact: only on/1 and off/0 are accepted.
bool onOffArg(const std::string& option, const std::string& text) {
    if (text == "on" || text == "1") return true;
    if (text == "off" || text == "0") return false;
    usageError(option + ": '" + text + "' is not on or off");
}

void addFormatOption(CLI::App* cmd, std::string& format) {
    cmd->add_option("--format", format, "output: table (default), csv or json");
}

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO); }

std::string localTime(common::SystemTime t) {
    using namespace std::chrono;
    // The milliseconds are taken once, so the seconds and the fraction agree; for example, 1234567
    // ms gives secs 1234 and a fraction of .567.
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    ::localtime_r(&secs, &tm);
    char b[48];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return b;
}

// Installs the handler for both SIGINT and SIGTERM.
void catchInterrupts() {
    struct sigaction sa{};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a pause ends at once
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

// Stays true once set; nothing in this file clears it.
bool interrupted() { return gInterrupted; }

// Waits up to ms milliseconds and returns early once the flag is set. The loop is not entered at
// all if the flag is already set.
void pause(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!gInterrupted) {
        // The remaining time is worked out again after every wake. A signal breaks poll, and the
        // loop test then sees the flag; for example, pause(500) with a SIGINT at 200 ms returns at
        // about 200 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        ::poll(nullptr, 0, static_cast<int>(left.count()));
    }
}

}  // namespace rq71::cli
