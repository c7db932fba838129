// Real parts for the gateway's tests and benchmark: a Mosquitto broker on a
// free loopback port with a configuration written here, an MQTT client that
// records what it receives, and the gateway's worker processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;

namespace rq71::gateway::test {

// A free TCP port on 127.0.0.1 (taken, then released).
std::uint16_t freePort(const char* address = "127.0.0.1");
// A fresh folder under the system's temporary folder.
std::string tempFolder(const std::string& tag);

class Broker {
public:
    // Keeps sessions and queued messages across a restart (persistence).
    // With a password file (mosquitto_passwd) only its users get in.
    // extraConfig is added to the configuration as it stands (more
    // listeners, each with its own lines below it).
    explicit Broker(const std::string& folder, std::uint16_t port = 0, const std::string& passwordFile = {},
                    const std::string& extraConfig = {});
    ~Broker();
    void start();  // returns once the port accepts connections
    void stop();   // SIGTERM and wait: it saves its sessions
    bool running() const { return pid_ > 0; }
    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }

private:
    std::string folder_;
    std::uint16_t port_;
    pid_t pid_ = -1;
};

struct Message {
    std::string topic;
    std::string payload;
    bool retained = false;
    std::string correlationData;
    std::chrono::system_clock::time_point arrived;
};

// An MQTT 5 client on its own thread. With a persistent session the broker
// keeps its subscription and the QoS 1 messages for it while it is away.
class Client {
public:
    Client(std::uint16_t port, const std::string& id, bool persistent = false, const std::string& user = {},
           const std::string& password = {});
    ~Client();
    // Subscribes at QoS 1; waits for the broker's answer.
    bool subscribe(const std::string& filter);
    // MQTT 5 request: response topic and correlation data when not empty.
    bool publish(const std::string& topic, const std::string& payload, const std::string& responseTopic = {},
                 const std::string& correlationData = {});
    bool waitConnected(std::chrono::milliseconds timeout);

    std::vector<Message> messages() const;
    std::size_t count() const;
    // Waits until pred holds over the messages so far.
    bool waitFor(const std::function<bool(const std::vector<Message>&)>& pred, std::chrono::milliseconds timeout) const;
    // The last message on a topic.
    std::optional<Message> last(const std::string& topic) const;
    void clear();
    // Called for each message on the client's thread, before it is kept.
    void onMessage(std::function<void(const Message&)> f);
    void keepMessages(bool keep);

private:
    static void message(mosquitto*, void*, const void*, const void*);
    mosquitto* m_ = nullptr;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Message> messages_;
    std::function<void(const Message&)> hook_;
    bool keep_ = true;
    bool connected_ = false;
    int subscribed_ = 0;
    friend struct ClientCallbacks;
};

// The worker processes of a gateway: its children.
std::vector<pid_t> childrenOf(pid_t parent);
bool processExists(pid_t pid);

}  // namespace rq71::gateway::test
