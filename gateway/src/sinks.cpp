/*
 * Implements the two sinks. One writes every event and status as a JSON line to standard output
 * and holds nothing back. The other queues messages for a mosquitto client that runs its own
 * thread. That thread's callbacks only record connection state, acknowledgements and incoming
 * requests under a mutex, then signal an eventfd. The main thread then calls pump, which collects
 * them, resends statuses after each new session, trims the queue while offline, and publishes
 * statuses, replies and queued events. Topic names are built from the broker prefix, the reader
 * name and the client id.
 */
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "log.h"
#include "rq71_common/tag_records.h"
#include "sink.h"

namespace rq71::gateway {
namespace {

using OJson = nlohmann::ordered_json;

std::string now() { return common::isoTime(std::chrono::system_clock::now()); }

// The worker's status with what the gateway knows added.
OJson statusJson(const GatewayConfig& c, const ReaderConfig& r, const std::string& worker, std::uint64_t dropped) {
    OJson s;
    s["reader"] = r.name;
    // Parsing without exceptions gives a discarded value for text that is not JSON, so only
    // reader, gateway and dropped remain. A worker field named reader replaces the one set above,
    // while gateway and dropped, set afterwards, always win.
    const auto w = OJson::parse(worker, nullptr, false);
    if (w.is_object())
        for (auto& [k, v] : w.items()) s[k] = v;
    s["gateway"] = c.broker.enabled ? c.broker.clientId : std::string();
    s["dropped"] = dropped;
    return s;
}

// Nothing is queued: acceptsMore is always true, replies are discarded, and there is no wake
// descriptor. Output is flushed in pump only when something was written since the last flush, and
// always in close.
class StdoutSink final : public Sink {
public:
    explicit StdoutSink(const GatewayConfig& c) : c_(c) {}

    void event(std::size_t, std::string json) override {
        json += '\n';
        std::fwrite(json.data(), 1, json.size(), stdout);
        dirty_ = true;
    }
    void status(std::size_t index, std::string json) override {
        OJson s;
        s["event"] = "status";
        // The drop count here is 0, and gateway and dropped are erased, which leaves a line like
        // {"event":"status","reader":"dock1",...the worker's fields}.
        const auto fields = statusJson(c_, c_.readers[index], json, 0);
        for (const auto& [k, v] : fields.items()) s[k] = v;
        s.erase("gateway");
        s.erase("dropped");
        event(index, s.dump());
    }
    void reply(const ReplyRoute&, std::string) override {}
    bool acceptsMore() const override { return true; }
    int wakeFd() const override { return -1; }
    std::vector<IncomingRequest> pump() override {
        if (dirty_) std::fflush(stdout);
        dirty_ = false;
        return {};
    }
    void close(int) override { std::fflush(stdout); }

private:
    const GatewayConfig& c_;
    bool dirty_ = false;
};

// Messages handed to the client library and not yet acknowledged; the
// library resends them itself after a reconnection.
constexpr std::size_t kWindow = 1000;
// While the broker is there a longer queue adds delay, not throughput: the
// workers wait instead (their events keep the time they were read).
constexpr std::size_t kConnectedBacklog = 2000;
// Reader index for messages that belong to no reader, such as statuses, replies and the gateway's
// own status. trim skips it when counting drops.
constexpr std::size_t kNoReader = static_cast<std::size_t>(-1);

class MqttSink final : public Sink {
public:
    // statuses_, dirty_ and dropped_ hold one slot per reader, indexed the same way as
    // config.readers.
    explicit MqttSink(const GatewayConfig& c)
        : c_(c), statuses_(c.readers.size()), dirty_(c.readers.size(), false), dropped_(c.readers.size(), 0) {
        const std::string password = brokerPassword(c);  // before anything is set up: a config error
        efd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        mosquitto_lib_init();
        // A clean session, with this object as user data so the static callbacks can reach the
        // sink.
        m_ = mosquitto_new(c.broker.clientId.c_str(), true, this);
        if (!m_) throw std::runtime_error("cannot create the MQTT client");
        mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, c.broker.protocol == 5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
        mosquitto_int_option(m_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_connect_v5_callback_set(m_, onConnect);
        mosquitto_disconnect_v5_callback_set(m_, onDisconnect);
        mosquitto_publish_v5_callback_set(m_, onPublish);
        mosquitto_message_v5_callback_set(m_, onMessage);
        // Waits between reconnection attempts start at 1 s and back off exponentially up to 30 s.
        mosquitto_reconnect_delay_set(m_, 1, 30, true);
        if (!c.broker.username.empty())
            check(mosquitto_username_pw_set(m_, c.broker.username.c_str(), password.empty() ? nullptr : password.c_str()),
                  "user name");
        if (!c.broker.tlsCaFile.empty())
            check(mosquitto_tls_set(m_, c.broker.tlsCaFile.c_str(), nullptr,
                                    c.broker.tlsCertFile.empty() ? nullptr : c.broker.tlsCertFile.c_str(),
                                    c.broker.tlsKeyFile.empty() ? nullptr : c.broker.tlsKeyFile.c_str(), nullptr),
                  "TLS files");
        // A retained QoS 1 offline notice that the broker publishes if the connection ends without
        // a clean disconnect. onConnect overwrites it with an online status.
        const std::string will = OJson{{"state", "offline"}, {"gateway", c.broker.clientId}, {"reason", "connection lost"}}.dump();
        check(mosquitto_will_set(m_, gatewayStatusTopic(c).c_str(), static_cast<int>(will.size()), will.data(), 1, true),
              "last will");
        const int rc = mosquitto_connect_async(m_, c.broker.host.c_str(), c.broker.port, c.broker.keepAliveS);
        // A failed first attempt is only logged; the library thread started next keeps
        // reconnecting.
        if (rc != MOSQ_ERR_SUCCESS)
            logWarn("broker " + where() + ": " + errorText(rc) + "; trying again");
        check(mosquitto_loop_start(m_), "client thread");
    }

    // close sets m_ to null, so the client is torn down here only when close was not called. The
    // library cleanup and the eventfd are released in either case.
    ~MqttSink() override {
        if (m_) {
            mosquitto_disconnect(m_);
            mosquitto_loop_stop(m_, true);
            mosquitto_destroy(m_);
        }
        mosquitto_lib_cleanup();
        if (efd_ >= 0) ::close(efd_);
    }

    void event(std::size_t index, std::string json) override {
        pending_.push_back({tagsTopic(c_, c_.readers[index]), std::move(json), index, false});
        // Offline, trim caps the queue at queueLimit by dropping the oldest events. While
        // connected, nothing is dropped here and acceptsMore limits the growth instead.
        if (!connected_) trim();
    }
    void status(std::size_t index, std::string json) override {
        statuses_[index] = std::move(json);
        dirty_[index] = true;
    }
    void reply(const ReplyRoute& route, std::string json) override { replies_.push_back({route, std::move(json)}); }

    bool acceptsMore() const override {
        // With queue_limit 5000 the sink stops accepting at 2000 pending events while connected.
        // Offline it always accepts, because trim drops the oldest events.
        return !connected_ || pending_.size() < std::min(c_.queueLimit, kConnectedBacklog);
    }
    int wakeFd() const override { return efd_; }

    std::vector<IncomingRequest> pump() override {
        std::uint64_t v;
        // Drains the eventfd counter so poll stops reporting it. The descriptor is non-blocking,
        // so a read with nothing signalled just fails.
        [[maybe_unused]] const auto n = ::read(efd_, &v, sizeof v);
        std::vector<int> acked;
        std::vector<IncomingRequest> in;
        bool connected;
        std::uint64_t generation;
        {
            std::lock_guard lk(mu_);
            acked.swap(acked_);
            in.swap(incoming_);
            connected = sharedConnected_;
            generation = generation_;
        }
        for (int mid : acked) inflight_.erase(mid);
        // generation_ rises on every successful connect. A reconnection that pump never saw as a
        // disconnection therefore still resends every known status, along with its drop count.
        if (connected && generation != seenGeneration_) {
            // A new session: the statuses again, the drops counted meanwhile with them.
            seenGeneration_ = generation;
            for (std::size_t i = 0; i < dirty_.size(); ++i) dirty_[i] = !statuses_[i].empty();
        }
        if (connected != connected_) {
            connected_ = connected;
            // Events added while connected are not trimmed, so the cap is applied as soon as the
            // loss is seen.
            if (!connected_) trim();
        }
        if (connected_) deliver();
        return in;
    }

    // closing_ is set first so the disconnect that follows is not logged as a lost broker. If
    // connected, the offline status is published, and pump keeps running, waiting up to 50 ms at a
    // time on the eventfd. This stops once everything is acknowledged, the time runs out, or the
    // connection drops.
    void close(int waitMs) override {
        {
            std::lock_guard lk(mu_);
            closing_ = true;
        }
        const std::string off = OJson{{"state", "offline"}, {"gateway", c_.broker.clientId}, {"reason", "stopped"},
                                      {"since", now()}}.dump();
        if (connected_) publish(gatewayStatusTopic(c_), off, true, kNoReader);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end && connected_) {
            pump();
            // inflight_ also holds the offline status just published, so the loop waits for its
            // acknowledgement as well.
            if (pending_.empty() && inflight_.empty() && replies_.empty() && !anyDirty()) break;
            pollfd p{efd_, POLLIN, 0};
            ::poll(&p, 1, 50);
        }
        if (!pending_.empty() || !inflight_.empty())
            logWarn(std::to_string(pending_.size() + inflight_.size()) + " messages not delivered at the end");
        mosquitto_disconnect(m_);
        // Stops the library thread without forcing it, after the disconnect requested above.
        mosquitto_loop_stop(m_, false);
        mosquitto_destroy(m_);
        m_ = nullptr;
    }

private:
    struct Msg {
        std::string topic, payload;
        std::size_t reader;
        bool retain;
    };

    static void check(int rc, const char* what) {
        if (rc != MOSQ_ERR_SUCCESS) throw std::runtime_error(std::string("MQTT ") + what + ": " + errorText(rc));
    }
    static std::string errorText(int rc) {
        return rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : std::string(mosquitto_strerror(rc));
    }
    std::string where() const { return c_.broker.host + ":" + std::to_string(c_.broker.port); }

    bool anyDirty() const {
        for (bool d : dirty_)
            if (d) return true;
        return false;
    }

    // Oldest first, while the broker cannot be reached.
    void trim() {
        // With queue_limit 3 and 5 pending events, two are dropped. A reader's first drop and
        // every 1000th are logged, and its status is marked dirty so the new drop count goes out
        // on the next delivery.
        while (pending_.size() > c_.queueLimit) {
            const std::size_t r = pending_.front().reader;
            pending_.pop_front();
            if (r == kNoReader) continue;
            if (++dropped_[r] == 1 || dropped_[r] % 1000 == 0)
                logWarn("broker unreachable: queue full, " + c_.readers[r].name + " has lost " +
                        std::to_string(dropped_[r]) + " events");
            dirty_[r] = !statuses_[r].empty();
        }
    }

    // Publishes in a fixed order: changed statuses, then replies, then queued events. Only events
    // are held back by the kWindow limit.
    void deliver() {
        for (std::size_t i = 0; i < dirty_.size(); ++i) {
            if (!dirty_[i]) continue;
            dirty_[i] = false;
            publish(statusTopic(c_, c_.readers[i]), statusJson(c_, c_.readers[i], statuses_[i], dropped_[i]).dump(),
                    true, kNoReader);
        }
        while (!replies_.empty()) {
            auto& [route, json] = replies_.front();
            publishReply(route, json);
            replies_.pop_front();
        }
        // Events go out only while fewer than kWindow messages await acknowledgement. The rest
        // stay queued until later pumps apply the acknowledged ids.
        while (!pending_.empty() && inflight_.size() < kWindow) {
            Msg& m = pending_.front();
            publish(m.topic, m.payload, m.retain, m.reader);
            pending_.pop_front();
        }
    }

    void publish(const std::string& topic, const std::string& payload, bool retain, std::size_t reader) {
        int mid = 0;
        // The message is sent at QoS 1. The library fills in mid, which onPublish reports back
        // once the broker acknowledges it.
        const int rc = mosquitto_publish_v5(m_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                                            retain, nullptr);
        // Without a connection the library keeps the message and sends it on
        // reconnecting.
        if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN)
            inflight_[mid] = reader;
        else
            logWarn("cannot publish on " + topic + ": " + errorText(rc));
    }

    void publishReply(const ReplyRoute& route, const std::string& payload) {
        mosquitto_property* props = nullptr;
        // Correlation data is attached only under MQTT 5 and only when the request carried some.
        if (c_.broker.protocol == 5 && !route.correlationData.empty())
            mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, route.correlationData.data(),
                                          static_cast<std::uint16_t>(route.correlationData.size()));
        int mid = 0;
        const int rc = mosquitto_publish_v5(m_, &mid, route.topic.c_str(), static_cast<int>(payload.size()),
                                            payload.data(), 1, false, props);
        // The property list is freed here whether or not anything was added, since props starts as
        // null.
        mosquitto_property_free_all(&props);
        if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN)
            inflight_[mid] = kNoReader;
        else
            logWarn("cannot publish the reply on " + route.topic + ": " + errorText(rc));
    }

    // Adds 1 to the eventfd counter. Several wakes before a pump merge into one readable state,
    // which pump drains.
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(efd_, &one, sizeof one);
    }

    // ---- On the client library's thread ----
    static void onConnect(mosquitto* m, void* self, int rc, int, const mosquitto_property*) {
        auto* s = static_cast<MqttSink*>(self);
        // A refusal changes no shared state, so pump still sees the sink as disconnected.
        if (rc != 0) {
            logWarn("broker " + s->where() + " refused the connection: " + mosquitto_connack_string(rc));
            return;
        }
        logInfo("connected to broker " + s->where());
        // The session is clean, so the command subscriptions and the online status are repeated on
        // every connection.
        for (const auto& r : s->c_.readers)
            if (r.commands) mosquitto_subscribe_v5(m, nullptr, commandFilter(s->c_, r).c_str(), 1, 0, nullptr);
        const std::string on = OJson{{"state", "online"}, {"gateway", s->c_.broker.clientId}, {"since", now()}}.dump();
        // Sent without a mid, so it is never tracked in inflight_. Its acknowledgement reaches
        // pump as an unknown id, which the erase there ignores.
        mosquitto_publish_v5(m, nullptr, gatewayStatusTopic(s->c_).c_str(), static_cast<int>(on.size()), on.data(), 1,
                             true, nullptr);
        {
            std::lock_guard lk(s->mu_);
            s->sharedConnected_ = true;
            ++s->generation_;
        }
        s->wake();
    }
    static void onDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*) {
        auto* s = static_cast<MqttSink*>(self);
        bool closing;
        {
            std::lock_guard lk(s->mu_);
            s->sharedConnected_ = false;
            closing = s->closing_;
        }
        if (!closing) logWarn("lost the broker " + s->where() + " (" + mosquitto_strerror(rc) + "); queueing events");
        s->wake();
    }
    static void onPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
        auto* s = static_cast<MqttSink*>(self);
        // Reason codes of 0x80 and above are refusals. The message still counts as acknowledged
        // and leaves inflight_.
        if (reason >= 0x80) logWarn("the broker refused message " + std::to_string(mid) + ": " + mosquitto_reason_string(reason));
        {
            std::lock_guard lk(s->mu_);
            s->acked_.push_back(mid);
        }
        s->wake();
    }
    static void onMessage(mosquitto*, void* self, const mosquitto_message* msg, const mosquitto_property* props) {
        auto* s = static_cast<MqttSink*>(self);
        IncomingRequest r;
        r.topic = msg->topic;
        if (msg->payloadlen > 0) r.payload.assign(static_cast<const char*>(msg->payload), static_cast<std::size_t>(msg->payloadlen));
        char* topic = nullptr;
        // The properties exist only under MQTT 5. When none are present, responseTopic and
        // correlationData stay empty. The library allocates the strings it returns, hence the
        // frees.
        if (mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &topic, false)) {
            r.responseTopic = topic;
            std::free(topic);
        }
        void* data = nullptr;
        std::uint16_t len = 0;
        if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &len, false)) {
            r.correlationData.assign(static_cast<const char*>(data), len);
            std::free(data);
        }
        {
            std::lock_guard lk(s->mu_);
            s->incoming_.push_back(std::move(r));
        }
        s->wake();
    }

    // Held by reference: the configuration must outlive the sink.
    const GatewayConfig& c_;
    mosquitto* m_ = nullptr;
    int efd_ = -1;
    // Main thread only.
    std::deque<Msg> pending_;
    // Maps the message id of everything handed to the library and not yet acknowledged to its
    // reader index. Its size limits deliver and ends close.
    std::unordered_map<int, std::size_t> inflight_;
    // The latest worker status per reader. It stays empty until the first status arrives, which
    // keeps trim and a new session from marking that reader dirty.
    std::vector<std::string> statuses_;
    std::vector<bool> dirty_;
    std::vector<std::uint64_t> dropped_;
    std::deque<std::pair<ReplyRoute, std::string>> replies_;
    bool connected_ = false;
    std::uint64_t seenGeneration_ = 0;
    // Shared with the client library's thread.
    std::mutex mu_;
    bool sharedConnected_ = false;
    bool closing_ = false;
    // Increased by onConnect for each successful connection; pump compares it with
    // seenGeneration_.
    std::uint64_t generation_ = 0;
    std::vector<int> acked_;
    std::vector<IncomingRequest> incoming_;
};

}  // namespace

// With prefix "rq71" and reader "dock1", this gives "rq71/dock1/tags"; the other reader topics
// follow the same pattern.
std::string tagsTopic(const GatewayConfig& c, const ReaderConfig& r) { return c.broker.topicPrefix + "/" + r.name + "/tags"; }
std::string statusTopic(const GatewayConfig& c, const ReaderConfig& r) {
    return c.broker.topicPrefix + "/" + r.name + "/status";
}
std::string commandFilter(const GatewayConfig& c, const ReaderConfig& r) {
    return c.broker.topicPrefix + "/" + r.name + "/cmd/+";
}
std::string defaultReplyTopic(const GatewayConfig& c, const ReaderConfig& r) {
    return c.broker.topicPrefix + "/" + r.name + "/reply";
}
std::string gatewayStatusTopic(const GatewayConfig& c) {
    return c.broker.topicPrefix + "/gateways/" + c.broker.clientId + "/status";
}

std::unique_ptr<Sink> makeStdoutSink(const GatewayConfig& config) { return std::make_unique<StdoutSink>(config); }
std::unique_ptr<Sink> makeMqttSink(const GatewayConfig& config) { return std::make_unique<MqttSink>(config); }

}  // namespace rq71::gateway
