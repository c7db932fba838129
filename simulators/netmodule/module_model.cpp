/*
 * Keeps one simulated network module's settings and answers its UDP configuration requests, each
 * handled as one text by handle, which returns the reply and whether the module flashed or applied
 * changes. Settings start from DefaultSettings, are overridden by the ones given, and keep FE
 * equal to the MAC. A W request selects a module by MAC so that a later broadcast L reaches only
 * it; L opens a session, S requests queue changes only inside one, and E applies the queue and
 * ends the session. DataListenPort reads TP, RM and PN to decide whether a data port listens.
 */
#include "module_model.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <arpa/inet.h>

namespace rq71::sim::netmodule {

namespace {

bool knownCode(std::string_view code) {
    return std::find(kSettingCodes.begin(), kSettingCodes.end(), code) != kSettingCodes.end();
}

}  // namespace

std::string MacForAddress(std::string_view ipv4) {
    in_addr a{};
    const std::string text(ipv4);
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return "02-00-00-00-00-00";
    const auto h = ntohl(a.s_addr);
    char buf[32];
    std::snprintf(buf, sizeof buf, "02-00-%02X-%02X-%02X-%02X", (h >> 24) & 0xFF, (h >> 16) & 0xFF,
                  (h >> 8) & 0xFF, h & 0xFF);
    return buf;
}

// Only IP and FE come from the arguments; every other code starts at a fixed value.
std::map<std::string, std::string, std::less<>> DefaultSettings(std::string_view ip, std::string_view mac) {
    return {
        {"ON", "user"},       {"DN", "RQ71-C"},      {"FE", std::string(mac)}, {"IP", std::string(ip)},
        {"PN", "6000"},       {"TP", "1"},           {"RM", "0"},              {"CM", "0"},
        {"CT", "10"},         {"FC", "0"},           {"DT", "0"},              {"BR", "6"},
        {"PR", "0"},          {"BB", "1"},           {"RC", "0"},              {"ML", "512"},
        {"MD", "10"},         {"DI", "127.0.0.1"},   {"DP", "6001"},           {"GI", "127.0.0.1"},
        {"NM", "255.0.0.0"},
    };
}

// A missing code reads as an empty string, so it is refused like a wrong value. PN "6000" gives
// 6000, while "70000", "0" or "60a" give no port; why, when not null, receives the reason.
std::optional<std::uint16_t> DataListenPort(const std::map<std::string, std::string, std::less<>>& settings,
                                           std::string* why) {
    const auto value = [&](std::string_view code) {
        const auto it = settings.find(code);
        return it == settings.end() ? std::string{} : it->second;
    };
    const auto refuse = [why](std::string text) -> std::optional<std::uint16_t> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    if (value("TP") != "1") return refuse("TP is '" + value("TP") + "', not 1 (TCP)");
    if (value("RM") != "0") return refuse("RM is '" + value("RM") + "', not 0 (server)");
    const auto pn = value("PN");
    unsigned port = 0;
    const auto [p, ec] = std::from_chars(pn.data(), pn.data() + pn.size(), port);
    if (pn.empty() || ec != std::errc() || p != pn.data() + pn.size() || port < 1 || port > 65535)
        return refuse("PN '" + pn + "' is not a port 1..65535");
    return static_cast<std::uint16_t>(port);
}

ModuleModel::ModuleModel(std::string ip, std::string mac, std::map<std::string, std::string, std::less<>> settings)
    : mac_(std::move(mac)), settings_(DefaultSettings(ip, mac_)) {
    // A given IP overrides the ip argument, but FE is set back to the MAC afterwards, so --set
    // FE=... has no effect.
    for (auto& [code, v] : settings) settings_[code] = std::move(v);
    settings_["FE"] = mac_;
}

// An unknown code reads as an empty string rather than an error.
std::string ModuleModel::value(std::string_view code) const {
    const auto it = settings_.find(code);
    return it == settings_.end() ? std::string{} : it->second;
}

std::string ModuleModel::identityReply() const {
    return "A" + mac_ + "/" + value("IP") + "/" + value("PN") + "*" + std::string(kModelText) + value("ON") + "/" +
           value("DN");
}

// Returns an Outcome with no reply for an empty request and for the silent cases below; a request
// of a known kind with an unexpected shape, or an unknown kind, falls through to the "C" reply.
ModuleModel::Outcome ModuleModel::handle(std::string_view request, bool viaBroadcast) {
    Outcome out;
    if (request.empty()) return out;
    const char kind = request.front();
    const std::string_view rest = request.substr(1);
    switch (kind) {
        case 'X':
            if (!rest.empty()) break;
            out.reply = identityReply();
            return out;
        case 'B':
            if (!rest.empty()) break;
            ++flashes_;
            out.flashed = true;
            out.reply = identityReply();
            return out;
        case 'W':
            // A W naming another MAC clears the selection and gets no reply.
            selected_ = rest == mac_;
            if (selected_) out.reply = "A";
            return out;
        case 'L': {
            // With no MAC, a request sent directly always matches, but a broadcast one only
            // matches a module selected by an earlier W; with a MAC it must match. Opening a
            // session drops changes queued before.
            const bool mine = rest.empty() ? (!viaBroadcast || selected_) : rest == mac_;
            if (mine) {
                session_ = true;
                pending_.clear();
                out.reply = "A";
            }
            return out;
        }
        case 'G': {
            const auto bar = rest.find('|');
            if (bar == std::string_view::npos) break;
            const auto code = rest.substr(0, bar);
            // The reply echoes the tag with its bar: "GDN|7" gives "ARQ71-C|7" with the default
            // DN, and an unknown code "GXX|7" gives "C|7".
            const auto tag = std::string(rest.substr(bar));  // "|" and the tag
            out.reply = knownCode(code) ? "A" + value(code) + tag : "C" + tag;
            return out;
        }
        case 'S': {
            // The value runs from after the two-letter code to the last bar, so "SPN6001|5" queues
            // PN as "6001". S never replies; it is ignored outside a session, for an unknown code
            // and for FE, and values are not checked.
            const auto bar = rest.rfind('|');
            if (rest.size() < 2 || bar == std::string_view::npos || bar < 2) return out;
            const auto code = rest.substr(0, 2);
            if (session_ && knownCode(code) && code != "FE")
                pending_.emplace_back(std::string(code), std::string(rest.substr(2, bar - 2)));
            return out;
        }
        case 'E':
            // Accepts "E" or "E|..."; outside a session it is silent. Changes apply in queue
            // order, so a later S for the same code wins, and both the session and the selection
            // end.
            if (!rest.empty() && rest.front() != '|') break;
            if (!session_) return out;
            for (auto& [code, v] : pending_) settings_[code] = v;
            pending_.clear();
            session_ = false;
            selected_ = false;
            out.applied = true;
            out.reply = "A";
            return out;
        default:
            break;
    }
    out.reply = "C";
    return out;
}

}  // namespace rq71::sim::netmodule
