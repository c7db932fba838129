// Levelled log lines on standard error:
//   2024-06-11T10:02:07.123Z rq71-gateway[dock1] warn: ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rq71::gateway {

enum class LogLevel { Error, Warn, Info, Debug };

std::optional<LogLevel> logLevelByName(std::string_view name);

// Who writes ("rq71-gateway" or "rq71-gateway[dock1]") and from which level.
void setLogIdentity(std::string who);
void setLogLevel(LogLevel level);
bool logEnabled(LogLevel level);

void log(LogLevel level, std::string_view message);
inline void logError(std::string_view m) { log(LogLevel::Error, m); }
inline void logWarn(std::string_view m) { log(LogLevel::Warn, m); }
inline void logInfo(std::string_view m) { log(LogLevel::Info, m); }
inline void logDebug(std::string_view m) { log(LogLevel::Debug, m); }

}  // namespace rq71::gateway
