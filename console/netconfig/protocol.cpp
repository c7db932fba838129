/*
 * Builds the text of each request datagram from the settings table and parses the identity and get
 * replies. Compile-time checks pin the table: kSettings must be indexed by Field with get tags 1
 * to 21. kWriteOrder must visit set tags 18, 19, and so on in order. Setting(f) and SetRequests
 * rely on both.
 */
#include "netconfig/protocol.h"

#include <stdexcept>

namespace rq71::console::netconfig {

namespace {

constexpr bool settingsIndexedByField() {
    for (std::size_t i = 0; i < kSettings.size(); ++i)
        if (static_cast<std::size_t>(kSettings[i].field) != i || kSettings[i].getTag != static_cast<int>(i) + 1)
            return false;
    return true;
}
static_assert(settingsIndexedByField());

constexpr bool writeOrderFollowsSetTags() {
    // Example: kWriteOrder starts with UserName (set tag 18) and ends with IpAddress (set tag 37).
    int tag = 18;
    for (Field f : kWriteOrder)
        if (Setting(f).setTag != tag++) return false;
    return true;
}
static_assert(writeOrderFollowsSetTags());

// Example: withTag("GON", 1) gives "GON|1".
std::string withTag(std::string text, int tag) {
    text += '|';
    text += std::to_string(tag);
    return text;
}

}  // namespace

const SettingInfo* FindSettingByCode(std::string_view code) {
    for (const auto& s : kSettings)
        if (s.code == code) return &s;
    return nullptr;
}

std::string SearchRequest() { return "X"; }
std::string SelectRequest(std::string_view mac) { return "W" + std::string(mac); }
std::string BeginRequest() { return "L"; }
std::string BeginRequest(std::string_view mac) { return "L" + std::string(mac); }
std::string EndRequest() { return "E"; }
std::string EndChangeIpRequest() { return "E|35"; }
std::string FlashRequest() { return "B"; }

std::string GetRequest(Field f) {
    const auto& s = Setting(f);
    return withTag("G" + std::string(s.code), s.getTag);
}

std::string SetPrefix(Field f) {
    const auto& s = Setting(f);
    // MacAddress is the only entry in kSettings whose setTag is 0.
    if (s.setTag == 0) throw std::invalid_argument("the MAC address has no set request");
    return "S" + std::string(s.code);
}

std::string SetRequest(Field f, std::string_view value, int tag) {
    return withTag(SetPrefix(f) + std::string(value), tag);
}

std::string SetRequest(Field f, std::string_view value) { return SetRequest(f, value, Setting(f).setTag); }

// Uses tag 34 instead of IpAddress's write tag 37.
std::string ChangeIpRequest(std::string_view ip) { return SetRequest(Field::IpAddress, ip, kChangeIpSetTag); }

std::vector<std::string> SetRequests(const ModuleProperties& p) {
    std::vector<std::string> out;
    out.reserve(kWriteOrder.size());
    // The pointer to member reads each field as held, with no conversion.
    for (Field f : kWriteOrder) out.push_back(SetRequest(f, p.*(Setting(f).member)));
    return out;
}

std::vector<std::string> BaudListTexts() {
    std::vector<std::string> out;
    for (const auto& b : kBaudTable) out.emplace_back(b.text);
    return out;
}

std::vector<std::string> ConnectTimeoutTexts() {
    std::vector<std::string> out;
    for (int i = 0; i < 100; ++i) out.push_back(std::to_string(i));
    return out;
}

// Positions below are counted from 1, as the protocol describes them; a
// position of 0 means "not found".
IdentityReply ParseIdentityReply(std::string_view reply) {
    IdentityReply out;
    const auto pos = [](std::string_view text, char c) -> std::size_t {
        const auto i = text.find(c);
        return i == std::string_view::npos ? 0 : i + 1;
    };

    const std::size_t s = pos(reply, '/');
    // Example: "Aaabb/..." gives s = 6, so the MAC is the four bytes "aabb" after the leading
    // letter. A '/' at position 1 or 2 leaves the MAC empty.
    if (s > 2) out.MacAddress = std::string(reply.substr(1, s - 2));

    const std::size_t t = pos(reply, '*');
    // Example: a '*' at index 10 gives t = 11, so the names start at index 18.
    const std::size_t namesStart = t + 8;  // position 8 when there is no "*"
    const std::string_view names = reply.size() >= namesStart ? reply.substr(namesStart - 1) : std::string_view{};

    const std::size_t u = pos(names, '/');
    if (u > 1) out.UserName = std::string(names.substr(0, u - 1));
    // Example: names "user/dev" gives u = 5, UserName "user" and DeviceName "dev". Without a '/',
    // the whole of names is the DeviceName.
    out.DeviceName = std::string(u == 0 ? names : names.substr(u));
    return out;
}

std::optional<std::string> ParseGetReply(std::string_view reply, int tagSent) {
    const std::string sent = std::to_string(tagSent);
    const auto bar = reply.find('|');
    // Example: "Avalue|7" gives bar = 6 and p = 7; "7" matches the tag sent and the value is
    // "value". Without a '|', p = 0 and the tag is matched against the reply's start.
    const std::size_t p = bar == std::string_view::npos ? 0 : bar + 1;
    // The echoed tag is as many bytes as the tag sent has digits.
    if (reply.substr(p, sent.size()) != sent) return std::nullopt;
    // Example: "A|7" gives p = 3, which is not below 3, so the value is empty.
    if (p < 3) return std::string{};
    return std::string(reply.substr(1, p - 2));
}

std::string_view ModuleStatusText(char letter) {
    switch (letter) {
        case 'C': return "命令错误";
        case 'R': return "设备拒绝执行命令";
        case 'D': return "与设备连接不上";
        case 'F': return "命令执行失败";
        default: return {};
    }
}

// An empty reply is never accepted.
bool IsAcceptedReply(std::string_view reply) { return !reply.empty() && reply.front() == 'A'; }

}  // namespace rq71::console::netconfig
