// What a simulated network module does with one configuration request: its
// 21 settings, the begin/set/end session and the identity reply. No sockets
// here; NetModule serves a ModuleModel over UDP.
//
// Identity reply (to "X" and "B"):
//   "A" MAC "/" IP "/" source-port "*" "RQ71-NM" user-name "/" device-name
// The console reads the MAC (up to the first "/") and the names (from the
// eighth byte after the first "*"); the module's own IP and source port, the
// "*" and the seven-byte model text "RQ71-NM" between them are the bytes it skips.
//
// Requests and replies:
//   "X"            identity reply
//   "B"            flashes (counted), identity reply
//   "W" MAC        own MAC: selects the module, "A"; any other: deselects, silent
//   "L"            by unicast, or by broadcast once selected: opens a session,
//                  dropping earlier unapplied sets, "A"; otherwise silent
//   "L" MAC        own MAC: opens a session, "A"; any other: silent
//   "G" code "|" tag   "A" value "|" tag; an unknown code: "C|" tag
//   "S" code value "|" tag   kept for the session's end, no reply; ignored
//                  outside a session, for "FE" (read only) and unknown codes
//   "E", "E|35"    in a session: applies the kept sets, closes it, deselects,
//                  "A"; outside one: silent
//   anything else  "C"; an empty datagram gets nothing
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rq71::sim::netmodule {

// The 21 setting codes, in the order of their get tags.
inline constexpr std::array<std::string_view, 21> kSettingCodes{
    "ON", "DN", "FE", "IP", "PN", "TP", "RM", "CM", "CT", "FC", "DT",
    "BR", "PR", "BB", "RC", "ML", "MD", "DI", "DP", "GI", "NM"};

inline constexpr std::string_view kModelText = "RQ71-NM";  // seven bytes

// "02-00-" and the address's four bytes in hex: 127.0.0.2 -> "02-00-7F-00-00-02".
std::string MacForAddress(std::string_view ipv4);

// The settings a module starts with, for its address and MAC.
std::map<std::string, std::string, std::less<>> DefaultSettings(std::string_view ip, std::string_view mac);

// The TCP port of a module's data port under these settings: PN, while
// TP is 1 (TCP) and RM is 0 (server). Nothing for UDP or client mode, which
// the simulation does not carry, or a PN that is no port 1..65535; `why`
// then says which.
std::optional<std::uint16_t> DataListenPort(const std::map<std::string, std::string, std::less<>>& settings,
                                           std::string* why = nullptr);

class ModuleModel {
public:
    // settings: code -> value; codes missing from it take their defaults.
    ModuleModel(std::string ip, std::string mac, std::map<std::string, std::string, std::less<>> settings = {});

    struct Outcome {
        std::optional<std::string> reply;
        bool flashed = false;
        bool applied = false;  // an end applied the session's sets
    };
    Outcome handle(std::string_view request, bool viaBroadcast);

    std::string identityReply() const;
    std::string mac() const { return mac_; }
    std::string value(std::string_view code) const;
    const std::map<std::string, std::string, std::less<>>& settings() const { return settings_; }
    int flashCount() const { return flashes_; }
    bool sessionOpen() const { return session_; }
    bool selected() const { return selected_; }
    // Sets kept in the open session, in arrival order.
    const std::vector<std::pair<std::string, std::string>>& pendingSets() const { return pending_; }

private:
    std::string mac_;
    std::map<std::string, std::string, std::less<>> settings_;
    std::vector<std::pair<std::string, std::string>> pending_;
    bool session_ = false;
    bool selected_ = false;
    int flashes_ = 0;
};

}  // namespace rq71::sim::netmodule
