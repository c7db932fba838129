/*
 * Runs the gateway's parent process: one worker child per configured reader, each linked by a
 * socket pair, with a single poll loop that moves worker events and statuses to the sink and MQTT
 * requests to the workers. A worker is started with the configuration text, then sends "event",
 * "status" and "reply" lines back. Each request is tagged with a gateway-side id kept in requests_
 * until its reply arrives or its worker ends. Exited workers are reaped and restarted after a
 * backoff, and SIGINT or SIGTERM stops them all, with SIGKILL after a grace period. checkLinks
 * instead opens each reader once and prints what it reports.
 */
#include "gateway.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "log.h"
#include "rq71_common/link.h"
#include "rq71_common/reader_ops.h"
#include "rq71_common/result_texts.h"
#include "rq71_common/tag_records.h"
#include "sink.h"
#include "wire.h"

extern char** environ;

namespace rq71::gateway {
namespace {

using Clock = std::chrono::steady_clock;
using OJson = nlohmann::ordered_json;
using namespace std::chrono_literals;

// A worker that lived this long before it ended is restarted at once.
constexpr auto kHealthyRun = 10s;
// How long the workers get to end after SIGTERM.
constexpr auto kStopGrace = 3s;

// Per-reader child state; pid and fd are -1 while no process or socket exists, and restartAt is
// set only while a restart is waiting.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    // Buffers bytes from the worker until whole lines can be taken.
    wire::LineReader in;
    Clock::time_point started;
    std::optional<Clock::time_point> restartAt;
    std::chrono::milliseconds backoff{0};
    // Set only from the worker's latest status; requests are refused while it is false.
    bool online = false;
    std::string out;  // requests not yet taken by the worker
};

// Requests held for a worker that does not take them (stuck in a round).
constexpr std::size_t kMaxHeldRequests = 1 << 20;

// What is needed to answer a forwarded request once its worker replies or ends.
struct PendingRequest {
    std::size_t reader;
    ReplyRoute route;
    nlohmann::json id;  // the requester's correlation id, echoed
    std::string operation;
};

class Gateway {
public:
    Gateway(const GatewayConfig& c, const std::string& text, const std::string& exe, std::unique_ptr<Sink> sink)
        : c_(c), text_(text), exe_(exe), sink_(std::move(sink)), workers_(c.readers.size()) {}

    // Each pass polls the signalfd, the sink's wake descriptor if it has one, and every open
    // worker socket, then handles signals, I/O, exits, restarts and incoming requests in that
    // order.
    int run(int sigfd) {
        for (std::size_t i = 0; i < workers_.size(); ++i) start(i);
        bool stopping = false;
        Clock::time_point stopDeadline{};
        for (;;) {
            std::vector<pollfd> fds{{sigfd, POLLIN, 0}};
            if (sink_->wakeFd() >= 0) fds.push_back({sink_->wakeFd(), POLLIN, 0});
            const std::size_t first = fds.size();
            std::vector<std::size_t> which;
            // When the sink takes no more, worker sockets are not read; with the small send buffer
            // set in start(), the workers then block instead of events piling up here.
            const bool reading = sink_->acceptsMore();
            for (std::size_t i = 0; i < workers_.size(); ++i)
                if (workers_[i].fd >= 0) {
                    // POLLOUT is asked for only while requests are waiting to be sent, so the loop
                    // does not spin on a socket that is always writable.
                    const short out = workers_[i].out.empty() ? 0 : POLLOUT;
                    fds.push_back({workers_[i].fd, static_cast<short>((reading ? POLLIN : 0) | out), 0});
                    which.push_back(i);
                }
            ::poll(fds.data(), fds.size(), timeoutMs(stopping, stopDeadline));

            if (fds[0].revents & POLLIN) {
                signalfd_siginfo si{};
                while (::read(sigfd, &si, sizeof si) == sizeof si) {
                    // SIGCHLD only wakes the loop; reap() below collects exits on every pass
                    // anyway.
                    if (si.ssi_signo == SIGCHLD) continue;
                    if (!stopping) {
                        logInfo("stopping (signal " + std::to_string(si.ssi_signo) + ")");
                        stopping = true;
                        stopDeadline = Clock::now() + kStopGrace;
                        for (auto& w : workers_)
                            if (w.pid > 0) ::kill(w.pid, SIGTERM);
                    }
                }
            }
            for (std::size_t k = first; k < fds.size(); ++k) {
                if (fds[k].revents & POLLOUT) flushRequests(which[k - first]);
                // Any event besides POLLOUT, including hang-up and error, goes to readWorker,
                // which notices the closed socket.
                if (fds[k].revents & ~POLLOUT) readWorker(which[k - first]);
            }
            reap(stopping);
            if (stopping) {
                if (!anyAlive()) break;
                // After the grace period, SIGKILL is sent again on each pass until every worker
                // has been reaped.
                if (Clock::now() >= stopDeadline)
                    for (auto& w : workers_)
                        if (w.pid > 0) ::kill(w.pid, SIGKILL);
            } else {
                restartDue();
            }
            for (auto& r : sink_->pump()) request(r);
        }
        // Each reader gets a final offline status before the sink is closed.
        for (std::size_t i = 0; i < workers_.size(); ++i) markOffline(i, "gateway stopped");
        sink_->close(3000);
        return 0;
    }

private:
    // Sleeps at most one second, less when the stop deadline or a restart is due sooner; the added
    // 1 ms rounds up so poll does not wake just before the deadline. For example, a restart due in
    // 250 ms gives 251.
    int timeoutMs(bool stopping, Clock::time_point stopDeadline) const {
        auto until = Clock::now() + 1s;
        if (stopping) until = std::min(until, stopDeadline);
        for (const auto& w : workers_)
            if (w.restartAt) until = std::min(until, *w.restartAt);
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count() + 1));
    }

    bool anyAlive() const {
        for (const auto& w : workers_)
            if (w.pid > 0) return true;
        return false;
    }

    void start(std::size_t i) {
        Worker& w = workers_[i];
        w.restartAt.reset();
        int sv[2];
        // SOCK_CLOEXEC keeps other workers' sockets out of each child; dup2 onto wire::kWorkerFd
        // gives the child its own end without the flag.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            logError(std::string("socketpair: ") + std::strerror(errno));
            w.restartAt = Clock::now() + 1s;
            return;
        }
        // A small buffer towards the gateway: when the broker is slow the
        // worker's rounds wait, rather than its events in the socket.
        const int bytes = 64 * 1024;
        ::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        const std::string parent = std::to_string(::getpid());
        const std::string& name = c_.readers[i].name;
        // The child is this same executable in worker mode, given the reader's name and the
        // parent's pid.
        std::vector<char*> argv{const_cast<char*>(exe_.c_str()), const_cast<char*>("--worker"),
                                const_cast<char*>(name.c_str()), const_cast<char*>(parent.c_str()), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, sv[1], wire::kWorkerFd);
        posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Standard output is pointed at standard error, keeping the child's standard output clear.
        posix_spawn_file_actions_adddup2(&fa, STDERR_FILENO, STDOUT_FILENO);  // standard output is the events'
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        // The parent blocks SIGINT, SIGTERM and SIGCHLD for its signalfd and ignores SIGPIPE; the
        // child gets an empty mask and default handling so that SIGTERM ends it.
        posix_spawnattr_setsigmask(&attr, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGINT);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, exe_.c_str(), &fa, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        ::close(sv[1]);
        if (rc != 0) {
            logError("cannot start the worker of " + name + ": " + std::strerror(rc));
            ::close(sv[0]);
            // A failed spawn is retried in one second, without backoff.
            w.restartAt = Clock::now() + 1s;
            return;
        }
        w.pid = pid;
        w.fd = sv[0];
        w.in = {};
        w.out.clear();
        w.started = Clock::now();
        logInfo("worker of " + name + " started (pid " + std::to_string(pid) + ")");
        // The configuration text goes first, prefixed with its byte length, while the socket is
        // still blocking, so it arrives whole; only then does the socket become non-blocking.
        const std::string hello = "config " + std::to_string(text_.size()) + "\n" + text_;
        wire::writeAll(w.fd, hello);
        ::fcntl(w.fd, F_SETFL, ::fcntl(w.fd, F_GETFL) | O_NONBLOCK);
    }

    void readWorker(std::size_t i) {
        Worker& w = workers_[i];
        // fill returns false once the worker's end is closed; lines already buffered are still
        // handled before the socket is closed.
        const bool open = w.in.fill(w.fd);
        std::string line;
        while (w.in.next(line)) {
            const auto [kind, body] = wire::split(line);
            if (kind == "event") {
                sink_->event(i, std::string(body));
            } else if (kind == "status") {
                const auto s = nlohmann::json::parse(body, nullptr, false);
                w.online = s.is_object() && s.value("state", "") == "online";
                sink_->status(i, std::string(body));
            } else if (kind == "reply") {
                replyFromWorker(i, body);
            }
        }
        if (!open) {
            ::close(w.fd);
            w.fd = -1;
        }
    }

    void reap(bool stopping) {
        for (;;) {
            int st = 0;
            // Collects any exited child without waiting, until none is left; a pid that matches no
            // worker is simply consumed.
            const pid_t pid = ::waitpid(-1, &st, WNOHANG);
            if (pid <= 0) return;
            for (std::size_t i = 0; i < workers_.size(); ++i) {
                Worker& w = workers_[i];
                if (w.pid != pid) continue;
                if (w.fd >= 0) {
                    // What it said before it ended still counts.
                    ::fcntl(w.fd, F_SETFL, ::fcntl(w.fd, F_GETFL) | O_NONBLOCK);
                    readWorker(i);
                    if (w.fd >= 0) ::close(w.fd);
                    w.fd = -1;
                }
                w.pid = -1;
                const std::string how = WIFSIGNALED(st) ? "killed by signal " + std::to_string(WTERMSIG(st))
                                                        : "exit status " + std::to_string(WEXITSTATUS(st));
                // Pending requests of that reader are answered as offline, since no reply can come
                // from it now.
                failRequests(i, "the worker ended");
                if (stopping) {
                    logDebug("worker of " + c_.readers[i].name + " ended: " + how);
                    continue;
                }
                const auto& r = c_.readers[i];
                const bool healthy = Clock::now() - w.started >= kHealthyRun;
                // A run of at least kHealthyRun restarts at once; a shorter one doubles the
                // backoff within the reader's limits. With the defaults, 0 becomes 500 ms, then
                // 1000, 2000 and so on, up to 30000.
                w.backoff = healthy ? std::chrono::milliseconds(0)
                                    : std::clamp(w.backoff * 2, std::chrono::milliseconds(r.retryMinMs),
                                                 std::chrono::milliseconds(r.retryMaxMs));
                w.restartAt = Clock::now() + w.backoff;
                logWarn("worker of " + r.name + " ended (" + how + "); restarting in " + std::to_string(w.backoff.count()) +
                        " ms");
                // Publishes offline at once, since the ended worker cannot send its own status.
                markOffline(i, "worker ended: " + how);
            }
        }
    }

    void restartDue() {
        for (std::size_t i = 0; i < workers_.size(); ++i)
            if (workers_[i].restartAt && Clock::now() >= *workers_[i].restartAt) start(i);
    }

    // A synthesized status for a reader without a live worker: state, link and the reason in
    // last_error, with code, detail and info null.
    void markOffline(std::size_t i, const std::string& why) {
        Worker& w = workers_[i];
        w.online = false;
        OJson s;
        s["state"] = "offline";
        s["link"] = c_.readers[i].linkText;
        s["since"] = common::isoTime(std::chrono::system_clock::now());
        s["last_error"] = OJson{{"code", nullptr}, {"message", why}, {"detail", nullptr},
                                {"at", common::isoTime(std::chrono::system_clock::now())}};
        s["info"] = nullptr;
        sink_->status(i, s.dump());
    }

    // ---- Requests ----
    void request(const IncomingRequest& in) {
        // <prefix>/<reader>/cmd/<operation>
        const std::string& prefix = c_.broker.topicPrefix;
        std::optional<std::size_t> reader;
        std::string op;
        // Only readers with commands enabled take requests; the text after "/cmd/" is the
        // operation, not checked here.
        for (std::size_t i = 0; i < c_.readers.size(); ++i) {
            const std::string base = prefix + "/" + c_.readers[i].name + "/cmd/";
            if (c_.readers[i].commands && in.topic.starts_with(base)) {
                reader = i;
                op = in.topic.substr(base.size());
            }
        }
        if (!reader) return;
        const ReaderConfig& r = c_.readers[*reader];
        // The reply goes to the reader's default reply topic, which reply_to and then an MQTT
        // response topic may replace.
        PendingRequest p{*reader, {defaultReplyTopic(c_, r), in.correlationData}, nullptr, op};
        auto body = nlohmann::json::parse(in.payload, nullptr, false);
        std::string problem;
        if (body.is_object()) {
            if (body.contains("id")) p.id = body["id"];
            if (body.contains("reply_to")) {
                if (body["reply_to"].is_string())
                    p.route.topic = body["reply_to"].get<std::string>();
                else
                    problem = "\"reply_to\" must be a topic";
            }
            // id and reply_to are for the gateway only; the rest of the object is passed to the
            // worker as args.
            body.erase("id");
            body.erase("reply_to");
        } else {
            problem = "the request must be a JSON object";
        }
        if (!in.responseTopic.empty()) p.route.topic = in.responseTopic;
        // A refused topic is swapped for the default, so the error reply still reaches the
        // requester.
        if (!replyTopicAllowed(r, p.route.topic)) {
            logWarn("request " + op + " for " + r.name + ": reply topic '" + p.route.topic + "' refused");
            problem = "reply topic '" + p.route.topic + "' is refused: use one outside '" + prefix + "/', or under '" +
                      defaultReplyTopic(c_, r) + "'";
            p.route.topic = defaultReplyTopic(c_, r);
        }
        if (problem.empty() && !workers_[*reader].online) problem = "reader '" + r.name + "' is offline";
        if (!problem.empty()) {
            OJson reply{{"id", p.id}, {"operation", op}, {"ok", false},
                        {"error", OJson{{"kind", problem.find("offline") != std::string::npos ? "offline" : "bad-request"},
                                        {"message", problem}}}};
            sink_->reply(p.route, reply.dump());
            return;
        }
        Worker& w = workers_[*reader];
        // The limit counts bytes of unsent request text, not requests.
        if (w.out.size() > kMaxHeldRequests) {
            OJson reply{{"id", p.id}, {"operation", op}, {"ok", false},
                        {"error", OJson{{"kind", "busy"}, {"message", "reader '" + r.name + "' has too many requests waiting"}}}};
            sink_->reply(p.route, reply.dump());
            return;
        }
        // The gateway's own increasing id identifies the request to the worker; the requester's id
        // is kept in p and restored on the reply.
        const std::uint64_t id = ++nextRequest_;
        w.out += "cmd " + OJson{{"id", id}, {"op", op}, {"args", body}}.dump() + "\n";
        requests_[id] = std::move(p);
        flushRequests(*reader);
    }

    // As much as the worker's socket takes now; the rest when it can.
    void flushRequests(std::size_t i) {
        Worker& w = workers_[i];
        while (!w.out.empty() && w.fd >= 0) {
            // MSG_DONTWAIT sends what fits now; a full socket or an error leaves the rest for the
            // next POLLOUT.
            const auto n = ::send(w.fd, w.out.data(), w.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) return;
            w.out.erase(0, static_cast<std::size_t>(n));
        }
    }

    // Replies must not land on the gateway's own topics (a status, another
    // reader's requests): under the prefix only the reader's reply tree.
    bool replyTopicAllowed(const ReaderConfig& r, const std::string& topic) const {
        // Wildcards are refused; under the prefix, only the reader's own reply topic and the
        // topics below it pass, while anything outside the prefix is allowed.
        if (topic.empty() || topic.find_first_of("+#") != std::string::npos) return false;
        const std::string own = defaultReplyTopic(c_, r);
        if (topic == own || topic.starts_with(own + "/")) return true;
        return !topic.starts_with(c_.broker.topicPrefix + "/");
    }

    void replyFromWorker(std::size_t i, std::string_view body) {
        auto j = nlohmann::json::parse(body, nullptr, false);
        // Replies that are not objects, lack a numeric id, or name an unknown id are dropped.
        if (!j.is_object() || !j.contains("id") || !j["id"].is_number_unsigned()) return;
        const auto it = requests_.find(j["id"].get<std::uint64_t>());
        // A reply counts only from the worker the request was sent to.
        if (it == requests_.end() || it->second.reader != i) return;
        OJson reply{{"id", it->second.id}, {"operation", it->second.operation}};
        j.erase("id");
        // The worker's fields, apart from its internal id, are copied after the requester's id and
        // the operation.
        for (auto& [k, v] : j.items()) reply[k] = v;
        sink_->reply(it->second.route, reply.dump());
        requests_.erase(it);
    }

    void failRequests(std::size_t i, const std::string& why) {
        for (auto it = requests_.begin(); it != requests_.end();) {
            if (it->second.reader != i) {
                ++it;
                continue;
            }
            OJson reply{{"id", it->second.id}, {"operation", it->second.operation}, {"ok", false},
                        {"error", OJson{{"kind", "offline"}, {"message", why}}}};
            sink_->reply(it->second.route, reply.dump());
            it = requests_.erase(it);
        }
    }

    const GatewayConfig& c_;
    const std::string& text_;
    const std::string& exe_;
    std::unique_ptr<Sink> sink_;
    std::vector<Worker> workers_;
    std::map<std::uint64_t, PendingRequest> requests_;
    std::uint64_t nextRequest_ = 0;
};

}  // namespace

// Signals are blocked and read through a signalfd instead of handlers; SIGPIPE is ignored so
// writes to a closed worker socket fail rather than kill the process.
int runGateway(const GatewayConfig& config, const std::string& text, const std::string& exe) {
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGCHLD);
    ::pthread_sigmask(SIG_BLOCK, &sigs, nullptr);  // before the client library's thread starts
    ::signal(SIGPIPE, SIG_IGN);
    const int sigfd = ::signalfd(-1, &sigs, SFD_NONBLOCK | SFD_CLOEXEC);
    std::unique_ptr<Sink> sink;
    try {
        sink = config.broker.enabled ? makeMqttSink(config) : makeStdoutSink(config);
    } catch (const std::exception& e) {
        logError(e.what());
        // A sink that cannot be created ends the gateway with status 2 before any worker starts.
        return 2;
    }
    logInfo(std::to_string(config.readers.size()) + " readers, events to " +
            (config.broker.enabled ? "broker " + config.broker.host + ":" + std::to_string(config.broker.port)
                                   : std::string("standard output")));
    Gateway g(config, text, exe, std::move(sink));
    const int rc = g.run(sigfd);
    ::close(sigfd);
    return rc;
}

// Tries each reader in turn, opening its link and reading its information, and prints one line per
// reader; the result is 3 if any failed, else 0.
int checkLinks(const GatewayConfig& config) {
    int failed = 0;
    for (const auto& r : config.readers) {
        common::ReaderLink link;
        int rc = link.open(r.link);
        common::ReaderInfo info;
        if (rc == 0) rc = common::readReaderInfo(link, info);
        if (rc == 0) {
            std::printf("%s %s: ok, %s %s, address %02X, power %d dBm, scan time %d x 100 ms\n", r.name.c_str(),
                        r.linkText.c_str(), info.modelName().c_str(), info.version().c_str(), info.address,
                        info.powerDbm, info.scanTime);
        } else {
            ++failed;
            std::printf("%s %s: %s\n", r.name.c_str(), r.linkText.c_str(),
                        common::failureLine(link.detail().empty() ? "open" : link.detail(), rc).c_str());
        }
        link.close();
    }
    std::fflush(stdout);
    return failed ? 3 : 0;
}

}  // namespace rq71::gateway
