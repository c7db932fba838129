// The configuration protocol's texts: every request, the settings and list
// tables, and the three reply readers over their edge cases.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "netconfig/protocol.h"

namespace nc = rq71::console::netconfig;
using nc::Field;

namespace {

TEST(NetconfigRequests, FixedAndMacRequests) {
    const struct {
        std::string made, expected;
    } cases[] = {
        {nc::SearchRequest(), "X"},
        {nc::SelectRequest("00-1A-2B-3C-4D-5E"), "W00-1A-2B-3C-4D-5E"},
        {nc::SelectRequest(""), "W"},
        {nc::BeginRequest(), "L"},
        {nc::BeginRequest("00-1A-2B-3C-4D-5E"), "L00-1A-2B-3C-4D-5E"},
        {nc::EndRequest(), "E"},
        {nc::EndChangeIpRequest(), "E|35"},
        {nc::FlashRequest(), "B"},
        // The new address goes out as typed: leading zeros and a trailing dot stay.
        {nc::ChangeIpRequest("192.168.001.010"), "SIP192.168.001.010|34"},
        {nc::ChangeIpRequest("10.0.0."), "SIP10.0.0.|34"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.made, c.expected);
}

// Get request, set prefix and the write's set tag of every setting.
TEST(NetconfigRequests, GetAndSetRequestsOfEverySetting) {
    const struct {
        Field field;
        const char* get;
        const char* setPrefix;  // nullptr: no set request
        const char* setTag;
    } table[] = {
        {Field::UserName, "GON|1", "SON", "|18"},
        {Field::DeviceName, "GDN|2", "SDN", "|19"},
        {Field::MacAddress, "GFE|3", nullptr, nullptr},
        {Field::IpAddress, "GIP|4", "SIP", "|37"},
        {Field::SourcePort, "GPN|5", "SPN", "|21"},
        {Field::TransportProtocol, "GTP|6", "STP", "|20"},
        {Field::WorkMode, "GRM|7", "SRM", "|22"},
        {Field::ConnectMode, "GCM|8", "SCM", "|29"},
        {Field::ConnectTimeout, "GCT|9", "SCT", "|30"},
        {Field::RtsSetting, "GFC|10", "SFC", "|23"},
        {Field::DtrSetting, "GDT|11", "SDT", "|24"},
        {Field::BaudRateIndex, "GBR|12", "SBR", "|25"},
        {Field::ParityIndex, "GPR|13", "SPR", "|26"},
        {Field::DataBitsIndex, "GBB|14", "SBB", "|27"},
        {Field::OnTheFly, "GRC|15", "SRC", "|28"},
        {Field::MaxPacketLength, "GML|16", "SML", "|31"},
        {Field::MaxCharDelay, "GMD|17", "SMD", "|32"},
        {Field::DestinationIp, "GDI|18", "SDI", "|33"},
        {Field::DestinationPort, "GDP|19", "SDP", "|34"},
        {Field::GatewayIp, "GGI|20", "SGI", "|35"},
        {Field::NetMask, "GNM|21", "SNM", "|36"},
    };
    ASSERT_EQ(std::size(table), nc::kSettings.size());
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(nc::Setting(row.field).name));
        EXPECT_EQ(nc::GetRequest(row.field), row.get);
        if (row.setPrefix == nullptr) {
            EXPECT_THROW(nc::SetPrefix(row.field), std::invalid_argument);
            continue;
        }
        EXPECT_EQ(nc::SetRequest(row.field, "v"), std::string(row.setPrefix) + "v" + row.setTag);
        // A value goes out exactly as held: nothing escaped, nothing checked.
        EXPECT_EQ(nc::SetRequest(row.field, ""), std::string(row.setPrefix) + row.setTag);
        EXPECT_EQ(nc::SetRequest(row.field, "a|b c", 7), std::string(row.setPrefix) + "a|b c|7");
    }
}

TEST(NetconfigRequests, PropertyWriteSendsTwentySetsInItsOwnOrder) {
    nc::ModuleProperties p;
    for (const auto& s : nc::kSettings) p.*(s.member) = std::string(s.code) + "-value";
    p.UserName = "";
    p.BaudRateIndex = "-1";  // a baud list left without a selection
    const std::vector<std::string> expected{
        "SON|18",          "SDNDN-value|19", "STPTP-value|20", "SPNPN-value|21", "SRMRM-value|22",
        "SFCFC-value|23",  "SDTDT-value|24", "SBR-1|25",       "SPRPR-value|26", "SBBBB-value|27",
        "SRCRC-value|28",  "SCMCM-value|29", "SCTCT-value|30", "SMLML-value|31", "SMDMD-value|32",
        "SDIDI-value|33",  "SDPDP-value|34", "SGIGI-value|35", "SNMNM-value|36", "SIPIP-value|37",
    };
    EXPECT_EQ(nc::SetRequests(p), expected);
}

TEST(NetconfigRequests, SettingsAreFoundByCode) {
    ASSERT_NE(nc::FindSettingByCode("BR"), nullptr);
    EXPECT_EQ(nc::FindSettingByCode("BR")->field, Field::BaudRateIndex);
    EXPECT_EQ(nc::FindSettingByCode("FE")->member, &nc::ModuleProperties::MacAddress);
    EXPECT_EQ(nc::FindSettingByCode("XX"), nullptr);
    EXPECT_EQ(nc::FindSettingByCode("B"), nullptr);
}

TEST(NetconfigLists, BaudTableIsInCodeOrderNotSpeedOrder) {
    const std::vector<std::string> expected{"1200bps",  "2400bps",   "4800bps", "9600bps",
                                            "19200bps", "38400bps",  "57600bps", "115200bps",
                                            "150bps",   "300bps",    "600bps",  "28800bps"};
    EXPECT_EQ(nc::BaudListTexts(), expected);
    for (std::size_t i = 0; i < nc::kBaudTable.size(); ++i) {
        EXPECT_EQ(nc::kBaudTable[i].code, static_cast<int>(i));
        EXPECT_EQ(std::to_string(nc::kBaudTable[i].rate) + "bps", nc::kBaudTable[i].text);
    }
}

TEST(NetconfigLists, ListTexts) {
    EXPECT_EQ(nc::kTransportProtocolTexts[1], "TCP");
    EXPECT_EQ(nc::kWorkModeTexts[0], "服务器");
    EXPECT_EQ(nc::kWorkModeTexts[1], "客户端");
    EXPECT_EQ(nc::kConnectModeTexts[1], "有数据才连接");
    EXPECT_EQ(nc::kOnOffTexts[0], "禁用");
    EXPECT_EQ(nc::kOnOffTexts[1], "使用");
    EXPECT_EQ(nc::kParityTexts[4], "Space");
    EXPECT_EQ(nc::kDataBitsTexts[0], "7bits");
    const auto limits = nc::ConnectTimeoutTexts();
    ASSERT_EQ(limits.size(), 100u);
    EXPECT_EQ(limits.front(), "0");
    EXPECT_EQ(limits[42], "42");
    EXPECT_EQ(limits.back(), "99");
}

TEST(NetconfigReplies, ParseIdentityReply) {
    const struct {
        const char* reply;
        nc::IdentityReply expected;  // MAC, user name, device name
    } cases[] = {
        {"A00-1A-2B-3C-4D-5E/192.168.1.7/6000*RQ71-NMdock/gate", {"00-1A-2B-3C-4D-5E", "dock", "gate"}},
        // The seven bytes after "*" are skipped whatever they hold, "/" and "*" too.
        {"AM/x*//**//*dock/gate", {"M", "dock", "gate"}},
        // No "/" at all: empty MAC; the names part has no "/" either.
        {"AMAC*1234567names", {"", "", "names"}},
        // "/" at position 2: empty MAC.
        {"A/x*1234567u/d", {"", "u", "d"}},
        {"/x*1234567u/d", {"", "u", "d"}},
        // No "*": the names are read from the eighth byte on.
        {"AMAC/56user/dev", {"MAC", "user", "dev"}},
        {"AMAC/56u", {"MAC", "", "u"}},
        {"AMAC/56", {"MAC", "", ""}},
        {"AMAC/5", {"MAC", "", ""}},
        // Fewer than seven bytes after "*": no names.
        {"AMAC/*123456", {"MAC", "", ""}},
        {"AMAC/*1234567", {"MAC", "", ""}},
        // A names part that starts with "/" has an empty user name.
        {"AMAC/*1234567/dev", {"MAC", "", "dev"}},
        {"AMAC/*1234567user/", {"MAC", "user", ""}},
        {"AMAC/*1234567/", {"MAC", "", ""}},
        // Only the first "/" of the names part splits: the device name keeps the rest.
        {"AMAC/*1234567//", {"MAC", "", "/"}},
        {"AMAC/*1234567a/b/c", {"MAC", "a", "b/c"}},
        // A "*" before the first "/": the MAC runs up to the "/", names after the "*".
        {"A*1234567u/d", {"*1234567u", "u", "d"}},
        {"", {"", "", ""}},
        {"A", {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(nc::ParseIdentityReply(c.reply), c.expected);
    }
}

TEST(NetconfigReplies, ParseGetReply) {
    const struct {
        const char* reply;
        int tag;
        std::optional<std::string> value;
    } cases[] = {
        {"A192.168.1.7|4", 4, "192.168.1.7"},
        {"Adock|1", 1, "dock"},
        {"A255.255.255.0|21", 21, "255.255.255.0"},
        {"A|2", 2, ""},        // empty value: the field becomes empty
        {"Adock|2", 1, std::nullopt},  // a late reply to another request
        {"A7|13", 12, std::nullopt},
        {"A7|12", 12, "7"},
        // One byte of echo for a one-digit tag, two for a two-digit one.
        {"A5|12", 1, "5"},
        {"A5|1", 12, std::nullopt},
        {"A5|123", 12, "5"},
        // Only the first "|" counts.
        {"Aa|b|3", 3, std::nullopt},
        {"Aa|3|b", 3, "a"},
        // No "|": the echo is read from the reply's first bytes, and the value is empty.
        {"A12345", 1, std::nullopt},
        {"5", 5, ""},
        {"12x", 12, ""},
        {"|4", 4, ""},
        {"", 4, std::nullopt},
        // The status letter is not looked at here.
        {"Rvalue|6", 6, "value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " tag " + std::to_string(c.tag));
        EXPECT_EQ(nc::ParseGetReply(c.reply, c.tag), c.value);
    }
}

TEST(NetconfigReplies, StatusLetters) {
    const struct {
        char letter;
        const char* text;
        bool accepted;
    } cases[] = {
        {'A', "", true},
        {'C', "命令错误", false},
        {'R', "设备拒绝执行命令", false},
        {'D', "与设备连接不上", false},
        {'F', "命令执行失败", false},
        {'a', "", false},
        {'X', "", false},
        {'\0', "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        EXPECT_EQ(nc::ModuleStatusText(c.letter), c.text);
        EXPECT_EQ(nc::IsAcceptedReply(std::string(1, c.letter) + "rest"), c.accepted);
    }
    EXPECT_FALSE(nc::IsAcceptedReply(""));
}

}  // namespace
