/*
 * Turns the TOML text of the configuration file into a GatewayConfig and rejects anything it
 * cannot use, with the file and line of the problem. parseConfig reads the optional [broker] and
 * [output] tables first, then each [[reader]], so the [output] values become the readers'
 * defaults. Each table goes through a Keys object, which records every key asked for; finish()
 * must come after all reads, because any key not asked for by then is an error. loadConfig reads
 * the file and can hand back its exact text, and brokerPassword fetches the secret only when it is
 * needed.
 */
#include "config.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <toml++/toml.h>

#include "rq71_common/hex.h"
#include "rq71_common/reader_values.h"

namespace rq71::gateway {
namespace {

// TOML line of a node, used to point each error at the offending value.
int lineOf(const toml::node& n) { return static_cast<int>(n.source().begin.line); }

// Reads the keys of one table and refuses those nobody asked for.
class Keys {
public:
    // Holds references to the table and the file name, so both must outlive this object; where
    // names the table in messages, such as "[broker]".
    Keys(const toml::table& t, std::string where, const std::string& file)
        : t_(t), where_(std::move(where)), file_(file) {}

    // Points the error at the value's own line; failHere below uses the table's line when the key
    // is absent and there is no value to point at.
    [[noreturn]] void fail(const toml::node& n, const std::string& problem) const {
        throw ConfigError(file_, lineOf(n), problem);
    }
    [[noreturn]] void failHere(const std::string& problem) const { throw ConfigError(file_, lineOf(t_), problem); }

    // Marks the key as seen even when it is absent, so finish() only objects to keys that no read
    // asked for; returns null for an absent key.
    const toml::node* node(const char* key) {
        seen_.insert(key);
        return t_.get(key);
    }
    std::optional<std::string> string(const char* key) {
        const auto* n = node(key);
        if (!n) return std::nullopt;
        if (!n->is_string()) fail(*n, name(key) + " must be a string");
        return n->as_string()->get();
    }
    std::optional<bool> boolean(const char* key) {
        const auto* n = node(key);
        if (!n) return std::nullopt;
        if (!n->is_boolean()) fail(*n, name(key) + " must be true or false");
        return n->as_boolean()->get();
    }
    // Range is inclusive and checked before narrowing to long; an absent key gives nullopt, so
    // callers supply their default through value_or.
    std::optional<long> integer(const char* key, long lo, long hi) {
        const auto* n = node(key);
        if (!n) return std::nullopt;
        if (!n->is_integer()) fail(*n, name(key) + " must be a whole number");
        const auto v = n->as_integer()->get();
        if (v < lo || v > hi)
            fail(*n, name(key) + " is " + std::to_string(v) + ", outside " + std::to_string(lo) + " to " +
                         std::to_string(hi));
        return static_cast<long>(v);
    }
    // An absent key yields an empty list rather than nullopt; each element is checked, so a list
    // with any non-string fails at that element's line.
    std::vector<std::string> strings(const char* key) {
        std::vector<std::string> out;
        const auto* n = node(key);
        if (!n) return out;
        const auto* a = n->as_array();
        if (!a) fail(*n, name(key) + " must be a list of strings");
        for (const auto& e : *a) {
            if (!e.is_string()) fail(e, name(key) + " must be a list of strings");
            out.push_back(e.as_string()->get());
        }
        return out;
    }
    // Refuses keys that were never asked for.
    void finish() const {
        // Walks every key of the table and throws at the first one never passed to node(); it must
        // run after the last read of the table.
        for (auto&& [k, v] : t_)
            if (!seen_.count(std::string(k.str())))
                throw ConfigError(file_, static_cast<int>(k.source().begin.line),
                                  "unknown key '" + std::string(k.str()) + "' in " + where_);
    }
    std::string name(const char* key) const { return where_ + "." + key; }

private:
    const toml::table& t_;
    std::string where_;
    const std::string& file_;
    // Names passed to node(), whether or not the key was present.
    std::set<std::string> seen_;
};

// True for one MQTT topic level: non-empty, with no '/', '+', '#' or control character below 0x20.
bool validTopicLevel(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

std::string defaultClientId() {
    // The zeroed buffer and the size minus one keep the name terminated even if gethostname
    // truncates it; a failed or empty result falls back to the bare "rq71-gateway".
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !*host) return "rq71-gateway";
    return std::string("rq71-gateway-") + host;
}

EventMode eventMode(Keys& k, const char* key, EventMode fallback) {
    const auto s = k.string(key);
    if (!s) return fallback;
    if (*s == "reads") return EventMode::Reads;
    if (*s == "presence") return EventMode::Presence;
    // fail never returns, so control never runs past the end of this non-void function.
    k.fail(*k.node(key), k.name(key) + " is '" + *s + "': use \"reads\" or \"presence\"");
}

void readBroker(const toml::table& t, const std::string& file, BrokerConfig& b) {
    Keys k(t, "[broker]", file);
    // Reached only when a [broker] table exists; its presence alone switches the gateway from
    // standard output to the broker.
    b.enabled = true;
    const auto host = k.string("host");
    if (!host || host->empty()) k.failHere("[broker] needs host = \"...\" (the broker's host name or address)");
    b.host = *host;
    // value_or keeps the BrokerConfig defaults, such as port 1883, when a key is absent.
    b.port = static_cast<int>(k.integer("port", 1, 65535).value_or(b.port));
    b.clientId = k.string("client_id").value_or(defaultClientId());
    if (!validTopicLevel(b.clientId))
        k.fail(*k.node("client_id"), "[broker].client_id '" + b.clientId +
                                         "' names a topic level: not empty, no '/', '+' or '#'");
    b.topicPrefix = k.string("topic_prefix").value_or(b.topicPrefix);
    if (b.topicPrefix.empty() || b.topicPrefix.find_first_of("+#") != std::string::npos ||
        b.topicPrefix.front() == '/' || b.topicPrefix.back() == '/')
        k.fail(*k.node("topic_prefix"), "[broker].topic_prefix '" + b.topicPrefix +
                                             "' must be topic levels without '+', '#' or a '/' at either end");
    b.keepAliveS = static_cast<int>(k.integer("keep_alive_s", 5, 65535).value_or(b.keepAliveS));
    if (const auto p = k.string("protocol")) {
        // "3.1.1" is stored as 4, the protocol level of MQTT 3.1.1; an absent key keeps 5.
        if (*p == "5")
            b.protocol = 5;
        else if (*p == "3.1.1")
            b.protocol = 4;
        else
            k.fail(*k.node("protocol"), "[broker].protocol is '" + *p + "': use \"5\" or \"3.1.1\"");
    }
    b.username = k.string("username").value_or("");
    // A password key is refused outright, even a correct one, so the secret is never kept in the
    // file itself.
    if (k.node("password"))
        k.fail(*k.node("password"),
               "[broker].password: the password is not kept in this file; name a file with password_file or an "
               "environment variable with password_env");
    b.passwordFile = k.string("password_file").value_or("");
    b.passwordEnv = k.string("password_env").value_or("");
    if (!b.passwordFile.empty() && !b.passwordEnv.empty())
        k.fail(*k.node("password_env"), "[broker]: give password_file or password_env, not both");
    if ((!b.passwordFile.empty() || !b.passwordEnv.empty()) && b.username.empty())
        k.failHere("[broker]: a password needs a username");
    b.tlsCaFile = k.string("tls_ca_file").value_or("");
    b.tlsCertFile = k.string("tls_cert_file").value_or("");
    b.tlsKeyFile = k.string("tls_key_file").value_or("");
    // The certificate and its key must be given together, and a client certificate also needs
    // tls_ca_file.
    if (b.tlsCertFile.empty() != b.tlsKeyFile.empty())
        k.failHere("[broker]: tls_cert_file and tls_key_file go together");
    if (!b.tlsCertFile.empty() && b.tlsCaFile.empty()) k.failHere("[broker]: a client certificate needs tls_ca_file");
    k.finish();
}

// [output] values read before the readers, used as each reader's default for events and
// departure_ms.
struct OutputDefaults {
    EventMode events = EventMode::Reads;
    int departureMs = 3000;
};

ReaderConfig readReader(const toml::table& t, const std::string& file, const OutputDefaults& out) {
    Keys k(t, "[[reader]]", file);
    ReaderConfig r;
    const auto name = k.string("name");
    if (!name) k.failHere("[[reader]] needs name = \"...\"");
    if (!validTopicLevel(*name))
        k.fail(*k.node("name"), "[[reader]].name '" + *name + "' must be one topic level: not empty, no '/', '+' or '#'");
    // "gateways" is refused because that topic level holds the gateways' own status topics.
    if (*name == "gateways")
        k.fail(*k.node("name"), "[[reader]].name 'gateways' is taken by the gateways' own status topics");
    r.name = *name;
    const auto link = k.string("link");
    if (!link) k.failHere("[[reader]] '" + r.name + "' needs link = \"tcp://HOST:PORT\", \"com:N\" or \"device:PATH\"");
    auto target = common::parseLinkUrl(*link);
    if (!target) k.fail(*k.node("link"), "[[reader]].link: " + target.error);
    r.linkText = *link;
    r.link = *target;
    // com:auto is refused because each worker needs a fixed port; it could otherwise probe a port
    // that another worker holds.
    if (r.link.kind == common::LinkKind::AutoCom)
        k.fail(*k.node("link"), "[[reader]].link: com:auto searches ports another worker may hold; name the port");
    if (const auto a = k.string("address")) {
        const auto adr = common::parseHexByte(*a);
        if (!adr) k.fail(*k.node("address"), "[[reader]].address: " + adr.error);
        r.link.address = *adr;
    }
    if (const auto baud = k.integer("baud", 1, 1000000)) {
        // Only rates with a code are accepted; for example, a baud inside 1..1000000 that has no
        // code still fails and lists the supported rates.
        const auto code = common::baudCodeForRate(*baud);
        if (!code)
            k.fail(*k.node("baud"), "[[reader]].baud " + std::to_string(*baud) + " is not one of " +
                                        common::supportedRatesText());
        r.link.baudCode = *code;
    }
    r.intervalMs = static_cast<int>(k.integer("interval_ms", 0, 3600000).value_or(r.intervalMs));
    // Absent gives 0, which tells the worker to leave the reader's scan time as it is.
    r.scanTime = static_cast<std::uint8_t>(k.integer("scan_time", 3, 255).value_or(0));
    r.tid = k.boolean("tid").value_or(false);
    r.tidWords = static_cast<int>(k.integer("tid_words", 1, 32).value_or(r.tidWords));
    r.events = eventMode(k, "events", out.events);
    r.departureMs = static_cast<int>(k.integer("departure_ms", 1, 86400000).value_or(out.departureMs));
    r.commands = k.boolean("commands").value_or(false);
    for (const auto& op : k.strings("allow")) {
        bool known = false;
        // Each allow entry must equal one of the kIrreversible names; repeats collapse in the set.
        for (const char* i : kIrreversible) known = known || op == i;
        if (!known)
            k.fail(*k.node("allow"), "[[reader]].allow: '" + op + "' is not one of kill, permanent-lock, lock-block");
        r.allow.insert(op);
    }
    r.retryMinMs = static_cast<int>(k.integer("retry_min_ms", 10, 3600000).value_or(r.retryMinMs));
    // The lower bound is retry_min_ms, so the maximum is never below the minimum; when absent, it
    // defaults to the larger of 30000 and the minimum, for example 60000 for retry_min_ms = 60000.
    r.retryMaxMs = static_cast<int>(k.integer("retry_max_ms", r.retryMinMs, 3600000).value_or(
        std::max(r.retryMaxMs, r.retryMinMs)));
    k.finish();
    return r;
}

}  // namespace

ConfigError::ConfigError(const std::string& file, int line, const std::string& problem)
    : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + problem),
      line_(line) {}

// Linear search returning the first reader with that name, or nullptr; parseConfig keeps names
// unique.
const ReaderConfig* GatewayConfig::reader(const std::string& name) const {
    for (const auto& r : readers)
        if (r.name == name) return &r;
    return nullptr;
}

GatewayConfig parseConfig(const std::string& text, const std::string& file) {
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        // TOML syntax errors are rethrown as ConfigError so callers catch a single exception type.
        throw ConfigError(file, static_cast<int>(e.source().begin.line), std::string(e.description()));
    }
    GatewayConfig c;
    c.file = file;
    Keys top(root, "the file", file);
    if (const auto* b = top.node("broker")) {
        if (!b->is_table()) top.fail(*b, "broker must be a table: [broker]");
        readBroker(*b->as_table(), file, c.broker);
    }
    OutputDefaults out;
    // [output] must be read before the readers, because readReader takes its defaults from out.
    if (const auto* o = top.node("output")) {
        if (!o->is_table()) top.fail(*o, "output must be a table: [output]");
        Keys k(*o->as_table(), "[output]", file);
        out.events = eventMode(k, "events", out.events);
        out.departureMs = static_cast<int>(k.integer("departure_ms", 1, 86400000).value_or(out.departureMs));
        c.queueLimit = static_cast<std::size_t>(k.integer("queue_limit", 1, 10000000).value_or(
            static_cast<long>(c.queueLimit)));
        if (const auto level = k.string("log_level")) {
            const auto l = logLevelByName(*level);
            if (!l) k.fail(*k.node("log_level"), "[output].log_level '" + *level + "' is not error, warn, info or debug");
            c.logLevel = *l;
        }
        k.finish();
    }
    const auto* readers = top.node("reader");
    if (!readers) throw ConfigError(file, 0, "no [[reader]]: name at least one reader");
    const auto* list = readers->as_array();
    if (!list || !list->is_array_of_tables()) top.fail(*readers, "reader must be a list of tables: [[reader]]");
    std::map<std::string, int> names;
    std::map<std::string, std::string> links;
    for (const auto& n : *list) {
        auto r = readReader(*n.as_table(), file, out);
        if (names.count(r.name))
            throw ConfigError(file, lineOf(n), "a second reader named '" + r.name + "' (the first is on line " +
                                                   std::to_string(names[r.name]) + ")");
        // One port, one link: two workers would fight over it.
        const std::string where = common::linkUrl(r.link);
        if (links.count(where))
            throw ConfigError(file, lineOf(n), "reader '" + r.name + "' uses the link " + where + " of reader '" +
                                                   links[where] + "'");
        // The line is kept so a later duplicate can say where the first reader is.
        names[r.name] = lineOf(n);
        links[where] = r.name;
        c.readers.push_back(std::move(r));
    }
    top.finish();
    return c;
}

GatewayConfig loadConfig(const std::string& file, std::string* textOut) {
    // Binary mode keeps the text byte for byte, so textOut receives exactly what was parsed.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ConfigError(file, 0, "cannot be read");
    std::ostringstream s;
    s << in.rdbuf();
    if (textOut) *textOut = s.str();
    return parseConfig(s.str(), file);
}

std::string brokerPassword(const GatewayConfig& c) {
    const auto& b = c.broker;
    // The environment variable is checked first; the parser allows only one of the two sources. A
    // variable that is set but empty yields an empty password.
    if (!b.passwordEnv.empty()) {
        const char* v = std::getenv(b.passwordEnv.c_str());
        if (!v) throw ConfigError(c.file, 0, "[broker].password_env: the variable " + b.passwordEnv + " is not set");
        return v;
    }
    if (!b.passwordFile.empty()) {
        std::ifstream in(b.passwordFile);
        if (!in) throw ConfigError(c.file, 0, "[broker].password_file: " + b.passwordFile + " cannot be read");
        std::string line;
        std::getline(in, line);
        // Only the first line is the password; a trailing CR from a CRLF file is dropped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    return {};
}

}  // namespace rq71::gateway
