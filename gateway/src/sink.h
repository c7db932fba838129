// Where the gateway's messages go: an MQTT broker, or standard output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config.h"

namespace rq71::gateway {

// A request that came in over MQTT, as the broker delivered it.
struct IncomingRequest {
    std::string topic;
    std::string payload;
    std::string responseTopic;    // MQTT 5 property; empty when none
    std::string correlationData;  // MQTT 5 property; empty when none
};

// Where and how a reply goes.
struct ReplyRoute {
    std::string topic;
    std::string correlationData;
};

class Sink {
public:
    virtual ~Sink() = default;
    // A tag event of reader `index` (JSON text).
    virtual void event(std::size_t index, std::string json) = 0;
    // The reader's status: only the latest counts (retained). The sink adds
    // the fields it owns (drop count).
    virtual void status(std::size_t index, std::string json) = 0;
    virtual void reply(const ReplyRoute& route, std::string json) = 0;
    // False while the sink holds as much as it will hold without dropping:
    // the gateway then stops reading the workers (their rounds wait).
    virtual bool acceptsMore() const = 0;
    // Becomes readable when pump() has work; -1 for none.
    virtual int wakeFd() const = 0;
    // Delivers what can be delivered; returns the requests that came in.
    virtual std::vector<IncomingRequest> pump() = 0;
    // Marks the gateway offline, delivers what it can within the time, ends.
    virtual void close(int waitMs) = 0;
};

std::unique_ptr<Sink> makeStdoutSink(const GatewayConfig& config);
// Throws ConfigError when the password cannot be had, std::runtime_error
// when the client cannot be set up.
std::unique_ptr<Sink> makeMqttSink(const GatewayConfig& config);

// Topics.
std::string tagsTopic(const GatewayConfig& c, const ReaderConfig& r);
std::string statusTopic(const GatewayConfig& c, const ReaderConfig& r);
std::string commandFilter(const GatewayConfig& c, const ReaderConfig& r);  // ".../cmd/+"
std::string defaultReplyTopic(const GatewayConfig& c, const ReaderConfig& r);
std::string gatewayStatusTopic(const GatewayConfig& c);

}  // namespace rq71::gateway
