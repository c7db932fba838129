// The rq71 command-line tool: its session (link options, the open link),
// failures with their exit statuses, and the command groups.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "rq71_common/hex.h"
#include "rq71_common/link.h"
#include "rq71_common/reader_values.h"
#include "rq71_common/result_texts.h"
#include "rq71_common/tag_records.h"

namespace rq71::cli {

using common::Bytes;

// Exit statuses.
enum Exit : int { kOk = 0, kUsage = 2, kLinkFailed = 3, kRefused = 4, kTagError = 5 };

// Ends the command: main prints the line (after "rq71 ") and exits with the status.
struct Failure : std::runtime_error {
    Failure(int exitStatus, const std::string& line) : std::runtime_error(line), status(exitStatus) {}
    int status;
};
[[noreturn]] void usageError(const std::string& line);

enum class Format { Table, Csv, Json };

// Everything every command shares: the link options and the open link.
struct Session {
    std::optional<int> com;
    std::string device;
    std::string tcp;
    std::string url;
    bool autoSearch = false;
    std::string baud;
    std::string address = "FF";
    bool trace = false;
    bool yes = false;

    common::ReaderLink link;
    std::function<void()> action;  // the chosen command, run after parsing

    // Checks the link options (usage error when there is none or several).
    common::LinkTarget linkTarget() const;
    // Opens the link: a Failure with status 3 when it fails.
    void open();
    std::uint8_t* adr() { return link.address(); }
    int handle() const { return link.handle(); }
    std::string readerName() const { return link.url(); }

    // Status 0: nothing. Otherwise a Failure whose line names the code, its
    // meaning and what to try, with the status of its kind.
    void check(const std::string& what, int code, int tagError = -1) const;
    // Irreversible operations: asks on a terminal, refuses off one without --yes.
    void confirm(const std::string& question) const;
};

// Option values that every command group parses alike; each refuses bad
// input with a usage error naming the option.
Bytes hexArg(const std::string& option, const std::string& text, std::size_t maxBytes = 0);
Bytes hexExactArg(const std::string& option, const std::string& text, std::size_t count);
Bytes hexWordsArg(const std::string& option, const std::string& text, std::size_t maxWords);
std::uint8_t hexByteArg(const std::string& option, const std::string& text);
long numberArg(const std::string& option, const std::string& text, long lo, long hi);
Format formatArg(const std::string& text);
bool onOffArg(const std::string& option, const std::string& text);
// Adds --format to a command.
void addFormatOption(CLI::App* cmd, std::string& format);

// Whether standard output is a terminal.
bool stdoutIsTerminal();
// Local "hh:mm:ss.mmm".
std::string localTime(common::SystemTime t);

// SIGINT and SIGTERM set a flag instead of ending the process.
void catchInterrupts();
bool interrupted();
// Sleeps up to ms; returns early when interrupted.
void pause(int ms);

// The command groups.
void addInventoryCommands(CLI::App& app, Session& s);
void addTagCommands(CLI::App& app, Session& s);
void addIso6bCommands(CLI::App& app, Session& s);
void addReaderCommands(CLI::App& app, Session& s);

// Parses argv and runs the command; returns the exit status.
int run(int argc, char** argv, const char* programName);

}  // namespace rq71::cli
