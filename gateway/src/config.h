// The gateway's configuration file (TOML): the broker, the output and the
// readers. Every key but a reader's name and link has a default; unknown
// keys are refused, so that a misspelt key does not silently do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "log.h"
#include "rq71_common/link.h"

namespace rq71::gateway {

// "FILE:LINE: problem" (line 0: the file as a whole).
class ConfigError : public std::runtime_error {
public:
    ConfigError(const std::string& file, int line, const std::string& problem);
    int line() const { return line_; }

private:
    int line_;
};

enum class EventMode { Reads, Presence };

// Operations that cannot be undone on a tag; refused over MQTT unless the
// reader's `allow` list names them.
inline constexpr const char* kIrreversible[] = {"kill", "permanent-lock", "lock-block"};

struct ReaderConfig {
    std::string name;  // one topic level: no '/', '+', '#'
    std::string linkText;
    common::LinkTarget link;  // with address and bit rate
    int intervalMs = 200;
    std::uint8_t scanTime = 0;  // units of 100 ms written to the reader at start; 0: leave it
    bool tid = false;           // read each new tag's TID once
    int tidWords = 6;
    EventMode events = EventMode::Reads;
    int departureMs = 3000;  // presence: a tag not seen for this long has departed
    bool commands = false;
    std::set<std::string> allow;  // from kIrreversible
    int retryMinMs = 500;
    int retryMaxMs = 30000;
};

struct BrokerConfig {
    bool enabled = false;  // a [broker] table is present
    std::string host;
    int port = 1883;
    std::string clientId;  // default: "rq71-gateway-" and the host name
    std::string topicPrefix = "rq71";
    int keepAliveS = 30;
    int protocol = 5;  // 5, or 4 for MQTT 3.1.1
    std::string username;
    std::string passwordFile;
    std::string passwordEnv;
    std::string tlsCaFile, tlsCertFile, tlsKeyFile;
};

struct GatewayConfig {
    std::string file;
    BrokerConfig broker;
    std::size_t queueLimit = 10000;  // events held while the broker is unreachable
    LogLevel logLevel = LogLevel::Info;
    std::vector<ReaderConfig> readers;

    const ReaderConfig* reader(const std::string& name) const;
};

// Throws ConfigError.
GatewayConfig parseConfig(const std::string& text, const std::string& file);
GatewayConfig loadConfig(const std::string& file, std::string* text = nullptr);

// The broker password from its file (first line) or its environment
// variable; empty when neither is configured. Throws ConfigError.
std::string brokerPassword(const GatewayConfig& config);

}  // namespace rq71::gateway
