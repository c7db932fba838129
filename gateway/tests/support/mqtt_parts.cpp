/*
 * Test support for runs against a real MQTT broker. Broker writes a mosquitto configuration into a
 * folder, spawns mosquitto with it and polls the port until connections are accepted. Client wraps
 * a libmosquitto MQTT v5 client whose network loop runs on its own thread. The callbacks in
 * ClientCallbacks update the client's fields under its mutex and notify its condition variable,
 * and the wait methods block on that variable. A Broker must be started before Clients can
 * connect. childrenOf and processExists read /proc to follow the gateway's processes.
 */
#include "support/mqtt_parts.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace rq71::gateway::test {

using namespace std::chrono_literals;

// Binding with port 0, left zeroed by a{}, lets the kernel choose a port, and getsockname reads it
// back. The socket is then closed, so the port is free to bind again.
std::uint16_t freePort(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::string tempFolder(const std::string& tag) {
    std::string t = (std::filesystem::temp_directory_path() / ("rq71-" + tag + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    return t;
}

namespace {

// Makes one TCP connect attempt to localhost and reports whether it succeeded.
bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

std::string mosquittoProgram() {
    for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto"})
        if (::access(p, X_OK) == 0) return p;
    throw std::runtime_error("mosquitto is not installed (scripts/install-deps.sh installs it)");
}

}  // namespace

Broker::Broker(const std::string& folder, std::uint16_t port, const std::string& passwordFile,
               const std::string& extraConfig)
    : folder_(folder), port_(port ? port : freePort()) {
    std::ofstream conf(folder_ + "/mosquitto.conf");
    conf << "listener " << port_ << " 127.0.0.1\n";
    if (passwordFile.empty())
        conf << "allow_anonymous true\n";
    else
        conf << "allow_anonymous false\npassword_file " << passwordFile << "\n";
    conf
         << "persistence true\n"
         << "persistence_location " << folder_ << "/\n"
         << "autosave_interval 0\n"
         << "max_queued_messages 100000\n"
         << "log_dest file " << folder_ << "/mosquitto.log\n";
    // Run as root it would change to its own user, who cannot write here.
    if (const passwd* pw = ::getpwuid(::getuid())) conf << "user " << pw->pw_name << "\n";
    conf << extraConfig;
}

Broker::~Broker() { stop(); }

void Broker::start() {
    // A second start while mosquitto is running does nothing.
    if (pid_ > 0) return;
    const std::string prog = mosquittoProgram();
    const std::string conf = folder_ + "/mosquitto.conf";
    const char* argv[] = {prog.c_str(), "-c", conf.c_str(), nullptr};
    if (::posix_spawn(&pid_, prog.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        throw std::runtime_error("cannot start mosquitto");
    // The polling runs for at most 500 tries of 10 ms, about 5 seconds. It stops early when the
    // port accepts a connection or when the child has already exited.
    for (int i = 0; i < 500; ++i) {
        if (accepts(port_)) return;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) {
            // waitpid has reaped the child, so pid_ is cleared to keep stop() from signalling a
            // pid that is gone.
            pid_ = -1;
            throw std::runtime_error("mosquitto ended at start; see " + folder_ + "/mosquitto.log");
        }
        std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("mosquitto does not listen on port " + std::to_string(port_));
}

void Broker::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
}

struct ClientCallbacks {
    // These callbacks run on libmosquitto's loop thread. self is the Client that was given as user
    // data to mosquitto_new. A reason code of 0 is the only one that counts as connected.
    static void connect(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
        auto* c = static_cast<Client*>(self);
        std::lock_guard lk(c->mu_);
        c->connected_ = rc == 0;
        c->cv_.notify_all();
    }
    static void disconnect(mosquitto*, void* self, int, const mosquitto_property*) {
        auto* c = static_cast<Client*>(self);
        std::lock_guard lk(c->mu_);
        c->connected_ = false;
        c->cv_.notify_all();
    }
    static void subscribe(mosquitto*, void* self, int, int, const int*, const mosquitto_property*) {
        auto* c = static_cast<Client*>(self);
        std::lock_guard lk(c->mu_);
        // Only the number of subscribe acknowledgements is counted, so subscribe() can tell that a
        // new one arrived.
        ++c->subscribed_;
        c->cv_.notify_all();
    }
    static void message(mosquitto*, void* self, const mosquitto_message* msg, const mosquitto_property* props) {
        auto* c = static_cast<Client*>(self);
        Message m;
        m.arrived = std::chrono::system_clock::now();
        m.topic = msg->topic;
        // A negative payload length is clamped to 0.
        m.payload.assign(static_cast<const char*>(msg->payload), static_cast<std::size_t>(std::max(0, msg->payloadlen)));
        m.retained = msg->retain;
        void* data = nullptr;
        std::uint16_t len = 0;
        // The correlation data is copied out of the properties, and the buffer the library
        // allocated for it is freed.
        if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &len, false)) {
            m.correlationData.assign(static_cast<const char*>(data), len);
            std::free(data);
        }
        std::lock_guard lk(c->mu_);
        // The hook runs while mu_ is held. It must not call Client methods that lock mu_, because
        // std::mutex is not recursive.
        if (c->hook_) c->hook_(m);
        if (c->keep_) c->messages_.push_back(std::move(m));
        c->cv_.notify_all();
    }
};

Client::Client(std::uint16_t port, const std::string& id, bool persistent, const std::string& user,
               const std::string& password) {
    mosquitto_lib_init();
    // A persistent client asks for no clean session. Its session expiry of 3600 s below lets the
    // broker keep the session across disconnects.
    m_ = mosquitto_new(id.c_str(), !persistent, this);
    if (!user.empty()) mosquitto_username_pw_set(m_, user.c_str(), password.c_str());
    mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(m_, ClientCallbacks::connect);
    mosquitto_disconnect_v5_callback_set(m_, ClientCallbacks::disconnect);
    mosquitto_subscribe_v5_callback_set(m_, ClientCallbacks::subscribe);
    mosquitto_message_v5_callback_set(m_, ClientCallbacks::message);
    mosquitto_reconnect_delay_set(m_, 1, 1, false);
    mosquitto_property* props = nullptr;
    if (persistent) mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 3600);
    // The connect only starts here and completes on the loop thread. Callers use waitConnected
    // before relying on the connection.
    mosquitto_connect_bind_v5(m_, "127.0.0.1", port, 30, nullptr, props);
    mosquitto_property_free_all(&props);
    mosquitto_loop_start(m_);
}

Client::~Client() {
    mosquitto_disconnect(m_);
    // Stopping the loop without force waits for its thread to finish after the disconnect.
    mosquitto_loop_stop(m_, false);
    mosquitto_destroy(m_);
}

bool Client::waitConnected(std::chrono::milliseconds timeout) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, timeout, [&] { return connected_; });
}

// The counter is read before the request is sent, so an acknowledgement counts only if it comes
// later. Any acknowledgement raises the counter; it is not matched to this request. The result is
// false if the connection or the acknowledgement does not arrive within 10 s.
bool Client::subscribe(const std::string& filter) {
    if (!waitConnected(10s)) return false;
    int before;
    {
        std::lock_guard lk(mu_);
        before = subscribed_;
    }
    if (mosquitto_subscribe_v5(m_, nullptr, filter.c_str(), 1, 0, nullptr) != MOSQ_ERR_SUCCESS) return false;
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, 10s, [&] { return subscribed_ > before; });
}

bool Client::publish(const std::string& topic, const std::string& payload, const std::string& responseTopic,
                     const std::string& correlationData) {
    mosquitto_property* props = nullptr;
    if (!responseTopic.empty()) mosquitto_property_add_string(&props, MQTT_PROP_RESPONSE_TOPIC, responseTopic.c_str());
    if (!correlationData.empty())
        mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlationData.data(),
                                      static_cast<std::uint16_t>(correlationData.size()));
    // Messages are published at QoS 1 and not retained. The response topic and correlation data
    // are added only when they are non-empty.
    const int rc = mosquitto_publish_v5(m_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                                        false, props);
    mosquitto_property_free_all(&props);
    return rc == MOSQ_ERR_SUCCESS;
}

std::vector<Message> Client::messages() const {
    std::lock_guard lk(mu_);
    // Returns a copy taken under the lock, so the caller can use it while callbacks keep
    // appending.
    return messages_;
}

std::size_t Client::count() const {
    std::lock_guard lk(mu_);
    return messages_.size();
}

bool Client::waitFor(const std::function<bool(const std::vector<Message>&)>& pred,
                     std::chrono::milliseconds timeout) const {
    std::unique_lock lk(mu_);
    // The predicate sees the stored messages with mu_ held. It is checked again on every notify
    // until it holds or the timeout ends.
    return cv_.wait_for(lk, timeout, [&] { return pred(messages_); });
}

std::optional<Message> Client::last(const std::string& topic) const {
    std::lock_guard lk(mu_);
    // The search runs from the newest message back, so the latest one on the topic is returned.
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
        if (it->topic == topic) return *it;
    return std::nullopt;
}

void Client::clear() {
    std::lock_guard lk(mu_);
    messages_.clear();
}

void Client::onMessage(std::function<void(const Message&)> f) {
    std::lock_guard lk(mu_);
    hook_ = std::move(f);
}

void Client::keepMessages(bool keep) {
    std::lock_guard lk(mu_);
    keep_ = keep;
}

// Lists the live children of a process from /proc. Only numeric directory names are processes.
// Fields are read after the last ')', because the command name can contain spaces or parentheses.
// For example, "1234 (gw worker) S 1200" gives state S and ppid 1200. Zombies are left out.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (ppid == parent && state != 'Z') out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// The state is the character two places after the last ')'. An unreadable stat file or state Z
// counts as not existing.
bool processExists(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

}  // namespace rq71::gateway::test
