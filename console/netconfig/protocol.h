// The network module configuration protocol: requests, replies, the 21
// settings and their list values. Plain text over UDP, one character per
// byte; this header is free of Qt so that it can be tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rq71::console::netconfig {

inline constexpr std::uint16_t kModuleConfigPort = 65535;
// Where the console as shipped sends its broadcasts (see ModuleNetwork).
inline constexpr std::string_view kLimitedBroadcast = "255.255.255.255";

// Where a request goes: one module's listed address, or the broadcast address.
struct Destination {
    std::string ip;
    std::uint16_t port = kModuleConfigPort;

    friend bool operator==(const Destination&, const Destination&) = default;
};

// The addresses the configuration exchanges use. The console as shipped keeps
// the defaults; tests point broadcasts at 127.255.255.255 or run the shipped
// address inside a network namespace of their own.
struct ModuleNetwork {
    std::string broadcastAddress{kLimitedBroadcast};
    std::uint16_t modulePort = kModuleConfigPort;

    Destination module(std::string ip) const { return {std::move(ip), modulePort}; }
    Destination broadcast() const { return {broadcastAddress, modulePort}; }
};

// The console's copy of one module's settings, each as it travels on the wire.
// A list setting holds its list index as decimal text.
struct ModuleProperties {
    std::string UserName;
    std::string DeviceName;
    std::string MacAddress;
    std::string IpAddress;
    std::string SourcePort;
    std::string TransportProtocol;
    std::string WorkMode;
    std::string ConnectMode;
    std::string ConnectTimeout;
    std::string RtsSetting;
    std::string DtrSetting;
    std::string BaudRateIndex;
    std::string ParityIndex;
    std::string DataBitsIndex;
    std::string OnTheFly;
    std::string MaxPacketLength;
    std::string MaxCharDelay;
    std::string DestinationIp;
    std::string DestinationPort;
    std::string GatewayIp;
    std::string NetMask;

    friend bool operator==(const ModuleProperties&, const ModuleProperties&) = default;
};

// The settings in the order of their get tags (1 to 21).
enum class Field {
    UserName,
    DeviceName,
    MacAddress,
    IpAddress,
    SourcePort,
    TransportProtocol,
    WorkMode,
    ConnectMode,
    ConnectTimeout,
    RtsSetting,
    DtrSetting,
    BaudRateIndex,
    ParityIndex,
    DataBitsIndex,
    OnTheFly,
    MaxPacketLength,
    MaxCharDelay,
    DestinationIp,
    DestinationPort,
    GatewayIp,
    NetMask,
};

struct SettingInfo {
    Field field;
    std::string_view name;   // the field's name, e.g. "UserName"
    std::string_view code;   // the two-letter code, e.g. "ON"
    int getTag;              // tag of the get request, 1 to 21
    int setTag;              // tag of the set request in the property write; 0: no set request
    std::string ModuleProperties::*member;
};

inline constexpr int kSettingCount = 21;

// Indexed by Field.
inline constexpr std::array<SettingInfo, kSettingCount> kSettings{{
    {Field::UserName, "UserName", "ON", 1, 18, &ModuleProperties::UserName},
    {Field::DeviceName, "DeviceName", "DN", 2, 19, &ModuleProperties::DeviceName},
    {Field::MacAddress, "MacAddress", "FE", 3, 0, &ModuleProperties::MacAddress},
    {Field::IpAddress, "IpAddress", "IP", 4, 37, &ModuleProperties::IpAddress},
    {Field::SourcePort, "SourcePort", "PN", 5, 21, &ModuleProperties::SourcePort},
    {Field::TransportProtocol, "TransportProtocol", "TP", 6, 20, &ModuleProperties::TransportProtocol},
    {Field::WorkMode, "WorkMode", "RM", 7, 22, &ModuleProperties::WorkMode},
    {Field::ConnectMode, "ConnectMode", "CM", 8, 29, &ModuleProperties::ConnectMode},
    {Field::ConnectTimeout, "ConnectTimeout", "CT", 9, 30, &ModuleProperties::ConnectTimeout},
    {Field::RtsSetting, "RtsSetting", "FC", 10, 23, &ModuleProperties::RtsSetting},
    {Field::DtrSetting, "DtrSetting", "DT", 11, 24, &ModuleProperties::DtrSetting},
    {Field::BaudRateIndex, "BaudRateIndex", "BR", 12, 25, &ModuleProperties::BaudRateIndex},
    {Field::ParityIndex, "ParityIndex", "PR", 13, 26, &ModuleProperties::ParityIndex},
    {Field::DataBitsIndex, "DataBitsIndex", "BB", 14, 27, &ModuleProperties::DataBitsIndex},
    {Field::OnTheFly, "OnTheFly", "RC", 15, 28, &ModuleProperties::OnTheFly},
    {Field::MaxPacketLength, "MaxPacketLength", "ML", 16, 31, &ModuleProperties::MaxPacketLength},
    {Field::MaxCharDelay, "MaxCharDelay", "MD", 17, 32, &ModuleProperties::MaxCharDelay},
    {Field::DestinationIp, "DestinationIp", "DI", 18, 33, &ModuleProperties::DestinationIp},
    {Field::DestinationPort, "DestinationPort", "DP", 19, 34, &ModuleProperties::DestinationPort},
    {Field::GatewayIp, "GatewayIp", "GI", 20, 35, &ModuleProperties::GatewayIp},
    {Field::NetMask, "NetMask", "NM", 21, 36, &ModuleProperties::NetMask},
}};

constexpr const SettingInfo& Setting(Field f) { return kSettings[static_cast<std::size_t>(f)]; }
const SettingInfo* FindSettingByCode(std::string_view code);

// The property write sends its 20 set requests in the order of their tags
// (18 to 37), which is not the order of the get tags.
inline constexpr std::array<Field, 20> kWriteOrder{
    Field::UserName,      Field::DeviceName,      Field::TransportProtocol, Field::SourcePort,
    Field::WorkMode,      Field::RtsSetting,      Field::DtrSetting,        Field::BaudRateIndex,
    Field::ParityIndex,   Field::DataBitsIndex,   Field::OnTheFly,          Field::ConnectMode,
    Field::ConnectTimeout, Field::MaxPacketLength, Field::MaxCharDelay,     Field::DestinationIp,
    Field::DestinationPort, Field::GatewayIp,     Field::NetMask,           Field::IpAddress,
};

// Change IP sends "SIP" with this tag, then "E|35".
inline constexpr int kChangeIpSetTag = 34;

// Requests, each the whole text of one datagram.
std::string SearchRequest();                        // "X"
std::string SelectRequest(std::string_view mac);    // "W" + MAC
std::string BeginRequest();                         // "L"
std::string BeginRequest(std::string_view mac);     // "L" + MAC
std::string GetRequest(Field f);                    // "G" + code + "|" + get tag
std::string SetPrefix(Field f);                     // "S" + code; throws for MacAddress
std::string SetRequest(Field f, std::string_view value);            // with the write's tag
std::string SetRequest(Field f, std::string_view value, int tag);   // with any tag
std::string ChangeIpRequest(std::string_view ip);   // "SIP" + ip + "|34"
std::string EndRequest();                           // "E"
std::string EndChangeIpRequest();                   // "E|35"
std::string FlashRequest();                         // "B"
// The write's 20 set requests, in sending order, carrying the fields as held.
std::vector<std::string> SetRequests(const ModuleProperties& p);

// Serial baud rates. The codes are not in order of speed.
struct BaudRate {
    int code;
    int rate;
    std::string_view text;
};
inline constexpr std::array<BaudRate, 12> kBaudTable{{
    {0, 1200, "1200bps"},
    {1, 2400, "2400bps"},
    {2, 4800, "4800bps"},
    {3, 9600, "9600bps"},
    {4, 19200, "19200bps"},
    {5, 38400, "38400bps"},
    {6, 57600, "57600bps"},
    {7, 115200, "115200bps"},
    {8, 150, "150bps"},
    {9, 300, "300bps"},
    {10, 600, "600bps"},
    {11, 28800, "28800bps"},
}};

// List texts, index = value of the setting. UTF-8.
inline constexpr std::array<std::string_view, 2> kTransportProtocolTexts{"UDP", "TCP"};
inline constexpr std::array<std::string_view, 2> kWorkModeTexts{"服务器", "客户端"};
inline constexpr std::array<std::string_view, 2> kConnectModeTexts{"立即连接", "有数据才连接"};
inline constexpr std::array<std::string_view, 2> kOnOffTexts{"禁用", "使用"};  // RTS, DTR, On-the-Fly
inline constexpr std::array<std::string_view, 5> kParityTexts{"None", "Even", "Odd", "Mark", "Space"};
inline constexpr std::array<std::string_view, 2> kDataBitsTexts{"7bits", "8bits"};
std::vector<std::string> BaudListTexts();            // the 12 texts in code order
std::vector<std::string> ConnectTimeoutTexts();      // "0" to "99"

// What an identity reply (to "X" or "B") carries.
struct IdentityReply {
    std::string MacAddress;
    std::string UserName;
    std::string DeviceName;

    friend bool operator==(const IdentityReply&, const IdentityReply&) = default;
};
IdentityReply ParseIdentityReply(std::string_view reply);

// The value of a get reply, or nothing when its echoed tag is not tagSent.
std::optional<std::string> ParseGetReply(std::string_view reply, int tagSent);

// The text of a status letter; empty for "A" and for unknown letters.
std::string_view ModuleStatusText(char letter);

// A reply that ends a wait: one that begins with "A".
bool IsAcceptedReply(std::string_view reply);

}  // namespace rq71::console::netconfig
