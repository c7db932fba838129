/*
 * Runs one reader's worker process. workerMain reads the configuration text the gateway sends over
 * wire::kWorkerFd, then hands control to a Worker that alternates between opening the reader link
 * and running timed inventory rounds. Requests from the gateway are handled only inside
 * serveUntil, during back-off and between rounds, from the same LineReader that carried the
 * configuration. Status, event and reply lines all leave through send. The gone_ and gStop flags
 * end every loop, and lastError_ carries the latest open or link failure into statuses and offline
 * replies.
 */
#include "worker.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>

#include <nlohmann/json.hpp>

#include "RQ71_C.h"
#include "commands.h"
#include "config.h"
#include "log.h"
#include "rq71_common/reader_ops.h"
#include "rq71_common/result_texts.h"
#include "tag_events.h"
#include "wire.h"

namespace rq71::gateway {
namespace {

using Clock = std::chrono::steady_clock;
using OJson = nlohmann::ordered_json;
using namespace std::chrono_literals;

volatile sig_atomic_t gStop = 0;
void onStop(int) { gStop = 1; }

// A link failure twice in a row means the link is down; one can be a
// glitch (a reply spoilt on the way).
constexpr int kFailuresForDown = 2;

class Worker {
public:
    Worker(const GatewayConfig& config, const ReaderConfig& reader, wire::LineReader& in)
        : config_(config), reader_(reader), in_(in), events_(reader) {}

    int run() {
        // Back-off starts at retryMinMs, doubles after each failed open and is capped at
        // retryMaxMs; with 100 and 400 the waits are 100, 200, 400, 400 ms.
        auto backoff = std::chrono::milliseconds(reader_.retryMinMs);
        while (!stopping()) {
            const int rc = open();
            if (rc == 0) {
                backoff = std::chrono::milliseconds(reader_.retryMinMs);
                rounds();
                link_.close();
                if (stopping()) break;
                // Straight back after a running link failed; back-off from then on.
                continue;
            }
            // A new status is skipped only when the failure repeats with the same code and detail
            // and the last status sent was already offline, so a reader that stays unreachable
            // does not repeat identical statuses.
            const bool same = !lastError_.is_null() && lastError_["code"] == rc && lastError_["detail"] == link_.detail();
            setError(rc, link_.detail());
            if (!same || sentOnline_ != false) sendStatus(false);
            logWarn("cannot open " + reader_.linkText + ": " + common::describeResult(rc) +
                    (link_.detail().empty() ? "" : " (" + link_.detail() + ")") + "; next try in " +
                    std::to_string(backoff.count()) + " ms");
            serveUntil(Clock::now() + backoff);
            backoff = std::min(backoff * 2, std::chrono::milliseconds(reader_.retryMaxMs));
        }
        sendStatus(false);
        return 0;
    }

private:
    bool stopping() const { return gStop || gone_; }

    int open() {
        // A configured scan time is written before the reader info is read, and any failure closes
        // the link again, so open returns with the link either fully set up or closed.
        int rc = link_.open(reader_.link);
        if (rc != 0) return rc;
        if (reader_.scanTime) {
            auto st = reader_.scanTime;
            rc = WriteScanTime(link_.address(), &st, link_.handle());
            if (rc != 0) {
                link_.close();
                return rc;
            }
        }
        // Also gives the library the scan time its inventory waits use.
        rc = common::readReaderInfo(link_, info_);
        if (rc != 0) {
            link_.close();
            return rc;
        }
        logInfo("online on " + link_.url() + ": " + info_.modelName() + " " + info_.version());
        sendStatus(true);
        return 0;
    }

    void rounds() {
        int failures = 0;
        auto next = Clock::now();
        while (!stopping()) {
            // Each round is due intervalMs after the previous due time, not after the round ends,
            // so the pace holds unless a round overruns.
            next += std::chrono::milliseconds(reader_.intervalMs);
            const common::InventoryRound round = common::inventoryRound(link_);
            const int rc = round.result;
            const auto now = std::chrono::system_clock::now();
            if (round.answered()) {
                failures = 0;
                auto seen = events_.addRound(round.ids, now);
                if (reader_.tid) readTids(seen);
                for (const auto& e : events_.events(seen))
                    if (!send("event", e)) return;
            } else if (common::classifyResult(rc) == common::Outcome::LinkFailure && ++failures >= kFailuresForDown) {
                setError(rc, "inventory: no usable reply");
                logWarn("link down: " + common::describeResult(rc));
                sendStatus(false);
                return;
            } else if (common::classifyResult(rc) != common::Outcome::LinkFailure) {
                logWarn("inventory: " + common::describeResult(rc));
            }
            const auto now2 = Clock::now();
            if (next < now2) next = now2;  // a slow round: no catching up
            serveUntil(next);
        }
    }

    void readTids(const std::vector<common::TagRecord>& seen) {
        for (const auto& r : seen) {
            // A TID is read only for tags that have none yet; a failed read leaves it unset, so
            // the next round tries again.
            if (events_.hasTid(r.epc) || r.epc.empty()) continue;
            auto epc = common::parseHex(r.epc);
            if (!epc || epc->size() % 2) continue;
            std::array<unsigned char, 250> data{};
            std::array<unsigned char, 4> pw{};
            int err = -1;
            const int rc = ReadCard_G2(link_.address(), epc.value->data(), 2, 0,
                                       static_cast<unsigned char>(reader_.tidWords), pw.data(), 0, 0, 0, data.data(),
                                       static_cast<unsigned char>(epc->size()), &err, link_.handle());
            if (rc == 0)
                events_.setTid(r.epc, common::toHex(std::span(data.data(), static_cast<std::size_t>(reader_.tidWords) * 2)));
            else
                logDebug("TID of " + r.epc + ": " + common::describeResult(rc));  // tried again next round
        }
    }

    // Waits for `until`, running requests as they come.
    void serveUntil(Clock::time_point until) {
        while (!stopping()) {
            std::string line;
            while (in_.next(line)) handle(line);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return;
            pollfd p{wire::kWorkerFd, POLLIN, 0};
            // Poll waits at most one second at a time, so a stop signal is noticed promptly; with
            // 2500 ms left it waits 1000, 1000, then 500.
            const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
            // A failed fill means end of stream or an error on the gateway socket, and that ends
            // every loop of the worker.
            if (n > 0 && !in_.fill(wire::kWorkerFd)) gone_ = true;
        }
    }

    void handle(const std::string& line) {
        const auto [kind, body] = wire::split(line);
        if (kind != "cmd") return;
        // Parsing without exceptions: bad JSON gives a discarded value, which is not an object and
        // is dropped without a reply.
        const auto req = nlohmann::json::parse(body, nullptr, false);
        if (!req.is_object()) return;
        OJson reply;
        const std::string op = req.value("op", "");
        // While the link is closed, no request reaches the reader; each one gets an offline error
        // that names the last failure.
        if (!link_.isOpen())
            reply = errorReply("offline", "reader '" + reader_.name + "' is offline: " + lastErrorText());
        else
            reply = runRequest(op, req.contains("args") ? req["args"] : nlohmann::json::object(), reader_, link_);
        OJson out;
        // ordered_json keeps id as the first key, and the reply's own fields follow in their
        // order.
        out["id"] = req.value("id", 0);
        for (auto& [k, v] : reply.items()) out[k] = v;
        logInfo("request " + op + ": " + (reply["ok"].get<bool>() ? "done" : reply["error"]["message"].get<std::string>()));
        send("reply", out.dump());
    }

    void setError(int rc, const std::string& detail) {
        OJson e;
        e["code"] = rc;
        e["message"] = common::describeResult(rc);
        e["detail"] = detail.empty() ? OJson() : OJson(detail);
        e["at"] = common::isoTime(std::chrono::system_clock::now());
        lastError_ = std::move(e);
    }
    std::string lastErrorText() const {
        return lastError_.is_null() ? "not open yet" : lastError_["message"].get<std::string>();
    }

    void sendStatus(bool online) {
        sentOnline_ = online;
        OJson s;
        s["state"] = online ? "online" : "offline";
        s["link"] = reader_.linkText;
        s["since"] = common::isoTime(std::chrono::system_clock::now());
        s["last_error"] = lastError_;
        s["info"] = online ? infoJson(info_) : OJson();
        s["events"] = reader_.events == EventMode::Reads ? "reads" : "presence";
        s["commands"] = reader_.commands;
        send("status", s.dump());
    }

    bool send(const char* kind, const std::string& body) {
        std::string line = kind;
        line += ' ';
        line += body;
        line += '\n';
        // A failed write marks the gateway gone for good; from then on every send returns false
        // and stopping() ends all loops.
        if (!wire::writeAll(wire::kWorkerFd, line)) gone_ = true;
        return !gone_;
    }

    const GatewayConfig& config_;
    const ReaderConfig& reader_;
    wire::LineReader& in_;
    common::ReaderLink link_;
    common::ReaderInfo info_;
    TagEvents events_;
    OJson lastError_;
    bool gone_ = false;
    // Empty until the first status is sent, so the first failed open always reports offline.
    std::optional<bool> sentOnline_;
};

}  // namespace

int workerMain(const std::string& readerName, pid_t gatewayPid) {
    // Ends with the gateway, however the gateway ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != gatewayPid) return 1;
    // Nothing of the gateway's but the socket (the broker connection would
    // outlive the gateway in a worker and hold back its last will).
    ::close_range(wire::kWorkerFd + 1, ~0U, 0);
    struct sigaction sa{};
    sa.sa_handler = onStop;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    setLogIdentity("rq71-gateway[" + readerName + "]");

    wire::LineReader in;
    std::string header, text;
    // "config <n>\n" then the file's text.
    while (!in.next(header))
        if (!in.fill(wire::kWorkerFd)) return 1;
    const auto [kind, size] = wire::split(header);
    if (kind != "config") return 1;
    // The size is the header's decimal byte count; "config 512" makes take block until 512 bytes
    // of text are buffered.
    if (!in.take(wire::kWorkerFd, std::stoul(std::string(size)), text)) return 1;
    GatewayConfig config;
    try {
        config = parseConfig(text, "config");
    } catch (const ConfigError& e) {
        logError(e.what());
        return 1;
    }
    setLogLevel(config.logLevel);
    const ReaderConfig* reader = config.reader(readerName);
    if (!reader) {
        logError("no reader named " + readerName + " in the configuration");
        return 1;
    }
    Worker w(config, *reader, in);
    return w.run();
}

}  // namespace rq71::gateway
