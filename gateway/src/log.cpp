/*
 * Keeps one process-wide log identity and threshold behind a mutex, and writes each accepted
 * message to standard error as a single line: timestamp, identity, level name, message. Levels
 * compare by their enum order, so a message passes when its level is at or below the threshold.
 */
#include "log.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <mutex>

#include "rq71_common/tag_records.h"

namespace rq71::gateway {
namespace {

// Indexed by the LogLevel value, so this order must match the enum, Error 0 through Debug 3;
// logLevelByName turns the index back into a level.
constexpr std::array<std::string_view, 4> kNames{"error", "warn", "info", "debug"};

std::mutex gMu;
std::string gWho = "rq71-gateway";
LogLevel gLevel = LogLevel::Info;

}  // namespace

std::optional<LogLevel> logLevelByName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<LogLevel>(i);
    return std::nullopt;
}

void setLogIdentity(std::string who) {
    std::lock_guard lk(gMu);
    gWho = std::move(who);
}

void setLogLevel(LogLevel level) {
    std::lock_guard lk(gMu);
    gLevel = level;
}

bool logEnabled(LogLevel level) {
    std::lock_guard lk(gMu);
    return level <= gLevel;
}

void log(LogLevel level, std::string_view message) {
    std::lock_guard lk(gMu);
    // With the threshold at Info (2), Debug (3) is dropped while Warn (1) is written.
    if (level > gLevel) return;
    std::string line = common::isoTime(std::chrono::system_clock::now());
    line += ' ';
    line += gWho;
    line += ' ';
    line += kNames[static_cast<std::size_t>(level)];
    line += ": ";
    line += message;
    line += '\n';
    // One write per line, so that the workers' lines do not interleave.
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace rq71::gateway
