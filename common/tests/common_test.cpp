// The shared pieces that need no reader: hex input, link forms, the code
// texts, the reader's value codes and the tag output records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rq71_common/hex.h"
#include "rq71_common/link.h"
#include "rq71_common/reader_values.h"
#include "rq71_common/result_texts.h"
#include "rq71_common/tag_records.h"

namespace {

using namespace rq71::common;
using namespace std::chrono_literals;

TEST(Hex, AcceptsWholeBytesAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::size_t max;
        bool ok;
        Bytes bytes;
    };
    // Each case gives the text, the byte limit (0 for none), whether it parses and the bytes
    // expected.
    const Case cases[] = {
        {"", 0, true, {}},
        {"00ff", 0, true, {0x00, 0xFF}},
        {"0xE2003412", 0, true, {0xE2, 0x00, 0x34, 0x12}},
        {"ABC", 0, false, {}},       // odd: never cut short
        {"12G4", 0, false, {}},      // not hex
        {"12 34", 0, false, {}},     // no separators
        {"-1", 0, false, {}},
        {"010203", 2, false, {}},    // too long for its field
        {"0102", 2, true, {1, 2}},
    };
    for (const auto& c : cases) {
        const auto p = parseHex(c.text, c.max);
        EXPECT_EQ(bool(p), c.ok) << c.text;
        if (c.ok && p) {
            EXPECT_EQ(*p, c.bytes) << c.text;
        }
        // A refused input must name itself in the error text.
        if (!c.ok) {
            EXPECT_NE(p.error.find(c.text), std::string::npos) << "names the text: " << p.error;
        }
    }
    // Exactly 4 bytes: seven digits are an odd count, six are only three bytes, and eight digits
    // pass.
    EXPECT_FALSE(parseHexExact("0000000", 4));
    EXPECT_FALSE(parseHexExact("000000", 4));
    EXPECT_TRUE(parseHexExact("0000ABCD", 4));
    // Words are two bytes each: three bytes fail, empty text fails, and with 1 as the second
    // argument two words are refused.
    EXPECT_FALSE(parseHexWords("123456", 0)) << "three bytes are not whole words";
    EXPECT_FALSE(parseHexWords("", 0));
    EXPECT_FALSE(parseHexWords("11112222", 1));
    EXPECT_EQ(toHex(*parseHexWords("beef", 0)), "BEEF");
    EXPECT_EQ(toSpacedHex(Bytes{0x04, 0xFF, 0x21}), "04 FF 21");

    // A byte takes an optional 0x and one or two digits; 100 is out of range and empty text is
    // refused.
    EXPECT_EQ(*parseHexByte("ff"), 0xFF);
    EXPECT_EQ(*parseHexByte("0x5"), 0x05);
    EXPECT_FALSE(parseHexByte("100"));
    EXPECT_FALSE(parseHexByte(""));
    // parseNumber takes decimal or 0x hex within inclusive bounds; 256 is one past 255, and
    // trailing letters are refused.
    EXPECT_EQ(*parseNumber("0x10", 0, 255), 16);
    EXPECT_EQ(*parseNumber("200", 0, 255), 200);
    EXPECT_FALSE(parseNumber("256", 0, 255));
    EXPECT_FALSE(parseNumber("12a", 0, 255));
}

TEST(LinkForms, ParseAndPrintBack) {
    struct Case {
        const char* url;
        bool ok;
        LinkKind kind;
        const char* back;
    };
    // Each accepted form must print back exactly as written.
    const Case cases[] = {
        {"tcp://127.0.0.1:6000", true, LinkKind::Tcp, "tcp://127.0.0.1:6000"},
        {"tcp://localhost:1024", true, LinkKind::Tcp, "tcp://localhost:1024"},
        {"com:3", true, LinkKind::Com, "com:3"},
        {"com:auto", true, LinkKind::AutoCom, "com:auto"},
        {"device:/dev/ttyUSB0", true, LinkKind::Device, "device:/dev/ttyUSB0"},
        {"tcp://127.0.0.1:80", false, {}, ""},     // the library's TCP links are 1024..65535
        {"tcp://127.0.0.1", false, {}, ""},
        {"tcp://:6000", false, {}, ""},
        {"com:0", false, {}, ""},
        {"com:256", false, {}, ""},
        {"device:", false, {}, ""},
        {"udp://127.0.0.1:6000", false, {}, ""},
    };
    for (const auto& c : cases) {
        const auto p = parseLinkUrl(c.url);
        ASSERT_EQ(bool(p), c.ok) << c.url << " " << p.error;
        if (!c.ok) continue;
        EXPECT_EQ(p->kind, c.kind) << c.url;
        EXPECT_EQ(linkUrl(*p), c.back);
        // Checked for every accepted form, not just TCP.
        EXPECT_EQ(p->address, 0xFF) << "any reader unless told otherwise";
    }
    // parseTcpTarget takes host:port with no scheme.
    const auto t = parseTcpTarget("127.0.0.2:6001");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->host, "127.0.0.2");
    EXPECT_EQ(t->port, 6001);
}

TEST(ResultTexts, TheConsolesWordingInBothLanguages) {
    EXPECT_EQ(resultCodeText(0x30).chinese, "通讯错误");
    EXPECT_EQ(resultCodeText(0xFB).chinese, "无电子标签可操作");
    EXPECT_EQ(resultCodeText(0x13).chinese, "参数保存失败,但设置的值在读写模块断电前有效");
    EXPECT_EQ(resultCodeText(0x15).chinese, resultCodeText(0x01).chinese) << "6B statuses as their C1G2 twins";
    EXPECT_EQ(resultCodeText(0x18).english, resultCodeText(0x04).english);
    // 0x00 and 0x06 have no entry, so both give empty text.
    EXPECT_TRUE(resultCodeText(0x00).chinese.empty());
    EXPECT_TRUE(resultCodeText(0x06).chinese.empty());
    EXPECT_EQ(tagErrorText(0x04).chinese, "存储器锁定 存储位置锁定或永久锁定，且不可写入");
    EXPECT_TRUE(tagErrorText(0x05).chinese.empty());
    // Every code the console names has English and Chinese.
    for (int c = 1; c < 256; ++c) {
        const auto t = resultCodeText(c);
        // described checks only the English, so a missing Chinese text would print as empty
        // parentheses.
        EXPECT_EQ(t.chinese.empty(), t.english.empty()) << c;
    }

    struct Case {
        int code;
        Outcome outcome;
    };
    // 0xFB counts as ReaderRefused here even though isInventoryAnswer accepts it.
    for (auto [code, outcome] : {Case{0x00, Outcome::Success}, Case{0x30, Outcome::LinkFailure},
                                 Case{0x31, Outcome::LinkFailure}, Case{0x37, Outcome::LinkFailure},
                                 Case{0xEE, Outcome::LinkFailure}, Case{0xFB, Outcome::ReaderRefused},
                                 Case{0x05, Outcome::ReaderRefused}, Case{0xFF, Outcome::ReaderRefused},
                                 Case{0xFC, Outcome::TagError}})
        EXPECT_EQ(classifyResult(code), outcome) << code;

    const std::string line = failureLine("write", 0xFC, 0x04);
    // rfind at position 0 checks a prefix; the "try" part follows because tag error 0x04 has a
    // hint while result 0xFC has none.
    EXPECT_EQ(line.rfind("write: result 0xFC the tag returned an error code (电子标签返回错误代码); tag error 0x04 "
                         "memory locked",
                         0),
              0u)
        << line;
    EXPECT_NE(line.find("(存储器锁定"), std::string::npos);
    EXPECT_NE(line.find("; try: "), std::string::npos);
    // 0x06 has no text and no hint, so nothing follows the unknown text.
    EXPECT_EQ(failureLine("x", 0x06), "x: result 0x06 unknown result code");
}

TEST(ReaderValues, RatesBandsAndFactorySettings) {
    EXPECT_EQ(baudCodeForRate(57600), 5);
    EXPECT_EQ(baudCodeForRate(56000), 4);
    EXPECT_EQ(baudCodeForRate(115200), 6);
    EXPECT_FALSE(baudCodeForRate(4800));
    // 3 is not a baud code, so the lookup falls through to 0.
    EXPECT_EQ(rateForBaudCode(3), 0);
    EXPECT_EQ(rateForBaudCode(2), 38400);

    // EU band 0 to 14 is 4E 00; band 2 (US) 0 to 49 is 31 80; band 1 0 to 19 decodes from 13 40.
    const auto eu = encodeFrequency(4, 0, 14);
    EXPECT_EQ(eu.max, 0x4E);
    EXPECT_EQ(eu.min, 0x00);
    const auto us = encodeFrequency(2, 0, 49);
    EXPECT_EQ(us.max, 0x31);
    EXPECT_EQ(us.min, 0x80);
    // 0x13 >> 6 = 0 and 0x40 >> 6 = 1, so band 1; the low six bits of 0x13 are 19.
    const FrequencyBytes cn{0x13, 0x40};
    EXPECT_EQ(decodeBand(cn), 1);
    EXPECT_EQ(maxChannel(cn), 19);
    // 920.125 + 0.25 × 19 = 924.875 MHz.
    EXPECT_DOUBLE_EQ(channelMHz(*bandByCode(1), 19), 924.875);
    EXPECT_EQ(bandByCode(5), nullptr);

    ReaderInfo info;
    info.versionMajor = 3;
    info.versionMinor = 29;
    EXPECT_EQ(factorySettings(info).powerDbm, 18);
    info.versionMinor = 30;
    EXPECT_EQ(factorySettings(info).powerDbm, 30);
    info.versionMinor = 100;  // "100" sorts before "30"
    EXPECT_EQ(factorySettings(info).powerDbm, 18);
    // Only powerDbm is computed; the other fields checked below are the FactorySettings defaults.
    const auto f = factorySettings(info);
    EXPECT_EQ(f.address, 0x00);
    EXPECT_EQ(f.frequency.min, 0x00);
    EXPECT_EQ(f.frequency.max, 0x3E);
    EXPECT_EQ(f.baudCode, 5);
    EXPECT_EQ(f.scanTime, 10);
    // %02d pads to two digits but never cuts, so 100 prints in full.
    EXPECT_EQ(info.version(), "03.100");

    EXPECT_EQ(*bankByName("user"), 3);
    // A single digit below the table size works as an index; 4 is past the four banks.
    EXPECT_EQ(*bankByName("2"), 2);
    EXPECT_FALSE(bankByName("4"));
    EXPECT_FALSE(bankByName("flash"));
    EXPECT_EQ(*workModeByName("trigger-high"), 3);
    EXPECT_EQ(memoryAreaName(6), "eas");
}

TEST(TagRecords, TallyCountsAndOutputsParseBack) {
    TagTally tally("tcp://127.0.0.1:6000", TagTally::Key::Epc);
    // Milliseconds since the epoch; the .123 shows up in first_seen.
    const SystemTime t0{std::chrono::milliseconds(1718100127123)};  // 2024-06-11T10:02:07.123Z
    const Bytes a{0xE2, 0x00, 0x00, 0x01}, b{0x30, 0x08};
    tally.addRound({a, b}, t0);
    // 2333 ms later, so 7.123 s becomes 9.456 s in last_seen.
    const auto second = tally.addRound({a}, t0 + 2333ms);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].count, 2u);
    EXPECT_EQ(tally.rounds(), 2u);
    // a read twice and b once make three reads.
    EXPECT_EQ(tally.reads(), 3u);
    ASSERT_EQ(tally.tags().size(), 2u);

    // Tags stay in first-seen order, so index 0 is a.
    const auto& r = tally.tags()[0];
    const auto j = nlohmann::json::parse(toJsonLine(r));
    EXPECT_EQ(j["reader"], "tcp://127.0.0.1:6000");
    EXPECT_EQ(j["epc"], "E2000001");
    // No TID was read, so the empty field becomes null.
    EXPECT_TRUE(j["tid"].is_null());
    EXPECT_EQ(j["length"], 4);
    EXPECT_EQ(j["count"], 2);
    EXPECT_EQ(j["first_seen"], "2024-06-11T10:02:07.123Z");
    EXPECT_EQ(j["last_seen"], "2024-06-11T10:02:09.456Z");
    EXPECT_EQ(j["round"], 2);
    EXPECT_EQ(toJsonLine(r).rfind("{\"reader\":", 0), 0u) << "documented field order";

    EXPECT_EQ(csvHeader(TagProtocol::C1G2), "reader,epc,tid,length,count,first_seen,last_seen,round");
    // b has no TID, hence the empty field between the commas, and it was seen only in round 1.
    EXPECT_EQ(toCsv(tally.tags()[1]),
              "tcp://127.0.0.1:6000,3008,,2,1,2024-06-11T10:02:07.123Z,2024-06-11T10:02:07.123Z,1");
    TagRecord odd = r;
    odd.reader = "device:/dev/a,\"b\"";
    // The comma and the quotes force quoting, with each quote doubled.
    EXPECT_EQ(toCsv(odd).rfind("\"device:/dev/a,\"\"b\"\"\",E2000001,", 0), 0u);

    // Tag b was last seen at t0: gone when asked for tags not seen since t0 + 1 s.
    const auto gone = tally.takeNotSeenSince(t0 + 1s);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].epc, "3008");
    EXPECT_EQ(tally.tags().size(), 1u);

    // The Uid key marks records as 6B, so the JSON carries uid instead of epc, tid and length.
    TagTally six("com:1", TagTally::Key::Uid);
    six.addRound({Bytes{0xE0, 0x04, 1, 0, 0x12, 0x34, 0x56, 0x78}}, t0);
    const auto j6 = nlohmann::json::parse(toJsonLine(six.tags()[0]));
    EXPECT_EQ(j6["uid"], "E004010012345678");
    EXPECT_FALSE(j6.contains("epc"));
}

TEST(TagRecords, InventoryListWalkStopsAtATruncatedRecord) {
    // Length-prefixed records: 2 bytes, then 1 byte, then one claiming 5 bytes with only 1 left.
    const std::uint8_t list[] = {2, 0xAA, 0xBB, 1, 0xCC, 5, 0x01};
    EXPECT_EQ(inventoryRecords(list, sizeof list, 9), (std::vector<Bytes>{{0xAA, 0xBB}, {0xCC}}));
    // A card count of 1 stops after the first record, and a total length of 0 yields none.
    EXPECT_EQ(inventoryRecords(list, sizeof list, 1), (std::vector<Bytes>{{0xAA, 0xBB}}));
    EXPECT_TRUE(inventoryRecords(list, 0, 3).empty());
}

}  // namespace
