// The console's texts and conversions: result and tag error messages, hex
// text helpers, frequencies, rate codes and reading numbers from edits.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/conversion.h"
#include "reader/command_log.h"
#include "reader/text_helpers.h"
#include "rq71_common/inventory_walk.h"

namespace rq71::console {
namespace {

// Checks the console's pure helpers directly, with no window or simulated reader. Return-code and
// tag-error texts are looked up for every byte value, each one compared against a full table, so
// any code left out of a table must map to an empty string. Other tests cover hex conversion
// between bytes and text, the inventory record walk, channel frequencies, band byte packing, rate
// code and list index mapping, and strict parsing of edit texts into numbers with the text of the
// parse error.
TEST(ConsoleTexts, ReturnCodeTextNamesExactlyTheListedCodes) {
    // Codes 0x15 to 0x18 carry the same texts as 0x01 to 0x04, so the lookup cannot be computed
    // from the low bits alone.
    const std::map<int, const char*> table{
        {0x01, "询查时间结束前返回"},
        {0x02, "指定的询查时间溢出"},
        {0x03, "本条消息之后，还有消息"},
        {0x04, "读写模块存储空间已满"},
        {0x05, "访问密码错误"},
        {0x09, "销毁密码错误"},
        {0x0A, "销毁密码不能为全0"},
        {0x0B, "电子标签不支持该命令"},
        {0x0C, "对该命令，访问密码不能为全0"},
        {0x0D, "电子标签已经被设置了读保护，不能再次设置"},
        {0x0E, "电子标签没有被设置读保护，不需要解锁"},
        {0x10, "有字节空间被锁定，写入失败"},
        {0x11, "不能锁定"},
        {0x12, "已经锁定，不能再次锁定"},
        {0x13, "参数保存失败,但设置的值在读写模块断电前有效"},
        {0x14, "无法调整"},
        {0x15, "询查时间结束前返回"},
        {0x16, "指定的询查时间溢出"},
        {0x17, "本条消息之后，还有消息"},
        {0x18, "读写模块存储空间已满"},
        {0x19, "电子不支持该命令或者访问密码不能为0"},
        {0x30, "通讯错误"},
        {0x31, "CRC校验错误"},
        {0x32, "返回数据长度有错误"},
        {0x33, "通讯繁忙，设备正在执行其他指令"},
        {0x34, "繁忙，指令正在执行"},
        {0x35, "端口已打开"},
        {0x36, "端口已关闭"},
        {0x37, "无效句柄"},
        {0x38, "无效端口"},
        {0xEE, "返回指令错误"},
        {0xFA, "有电子标签，但通信不畅，无法操作"},
        {0xFB, "无电子标签可操作"},
        {0xFC, "电子标签返回错误代码"},
        {0xFD, "命令长度错误"},
        {0xFE, "不合法的命令"},
        {0xFF, "参数错误"},
    };
    // All 256 values are tried, so both a missing entry and an extra one fail the test.
    for (int code = 0; code <= 255; ++code) {
        const auto it = table.find(code);
        const QString expected = it == table.end() ? QString() : QString::fromUtf8(it->second);
        EXPECT_EQ(ReturnCodeText(static_cast<unsigned char>(code)), expected) << "code " << code;
    }
}

// Same exhaustive check for tag error codes, where only five codes have a text.
TEST(ConsoleTexts, TagErrorTextNamesExactlyTheListedCodes) {
    const std::map<int, const char*> table{
        {0x00, "其它错误 全部捕捉未被其它代码覆盖的错误"},
        {0x03, "存储器超限或不被支持的PC值 规定存储位置不存在或标签不支持PC值"},
        {0x04, "存储器锁定 存储位置锁定或永久锁定，且不可写入"},
        {0x0B, "电源不足 标签电源不足，无法执行存储写入操作"},
        {0x0F, "非特定错误 标签不支持特定错误代码"},
    };
    for (int code = 0; code <= 255; ++code) {
        const auto it = table.find(code);
        const QString expected = it == table.end() ? QString() : QString::fromUtf8(it->second);
        EXPECT_EQ(TagErrorText(static_cast<unsigned char>(code)), expected) << "code " << code;
    }
}

TEST(ConsoleTexts, HexTextHelpers) {
    const unsigned char bytes[] = {0x01, 0xAB, 0x00, 0xFF};
    // getStr wraps n bytes, and getHexStr writes two uppercase hex digits per byte.
    EXPECT_EQ(getHexStr(getStr(bytes, 2)), QStringLiteral("01AB"));
    EXPECT_EQ(getHexStr(getStr(bytes, 4)), QStringLiteral("01AB00FF"));
    // The size is 4, so the embedded 0x00 does not end the copy.
    EXPECT_EQ(getStr(bytes, 4).size(), 4);

    struct Case {
        const char* text;
        std::vector<unsigned char> written;
    };
    // getCharStr reads hex pairs up to the first pair that is not hex: "12ZZ34" gives only 0x12.
    // An odd last digit is dropped ("ABC" gives 0xAB), "G1" gives nothing, and lowercase is
    // accepted.
    const Case cases[] = {
        {"12ZZ34", {0x12}}, {"ABC", {0xAB}}, {"", {}}, {"0aFf", {0x0A, 0xFF}}, {"G1", {}}, {"1234567890", {0x12, 0x34, 0x56, 0x78, 0x90}},
    };
    for (const Case& c : cases) {
        // The 0xEE fill shows that nothing is written past the returned count.
        unsigned char buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        const int n = getCharStr(QString::fromLatin1(c.text), buffer, 8);
        ASSERT_EQ(n, static_cast<int>(c.written.size())) << c.text;
        for (int i = 0; i < n; ++i) EXPECT_EQ(buffer[i], c.written[i]) << c.text;
        EXPECT_EQ(buffer[n], 0xEE) << c.text;
    }
    unsigned char small[2] = {};
    // Three pairs into a two-byte buffer stop at the capacity and return 2.
    EXPECT_EQ(getCharStr(QStringLiteral("112233"), small, 2), 2);

    EXPECT_EQ(hex2(0x0B), QStringLiteral("0B"));
    // hex2 keeps only the low byte, so 0x1FE gives "FE".
    EXPECT_EQ(hex2(0x1FE), QStringLiteral("FE"));
    EXPECT_EQ(ZeroPadInt(3, 2), QStringLiteral("03"));
    // ZeroPadInt pads up to the width but never cuts a longer number.
    EXPECT_EQ(ZeroPadInt(100, 2), QStringLiteral("100"));
}

TEST(ConsoleTexts, RecordWalkStopsAtTheFirstIncompleteRecord) {
    struct Case {
        std::vector<unsigned char> reply;
        int cardNum;
        std::vector<std::vector<unsigned char>> records;
    };
    // Each record is a length byte followed by that many bytes. In the third case the first record
    // takes E2 01, and the second claims 3 bytes while only 1 is left, so the walk stops with 1
    // even though 5 were announced.
    const Case cases[] = {
        {{2, 0xE2, 0x01, 1, 0x7F}, 2, {{0xE2, 0x01}, {0x7F}}},
        {{2, 0xE2, 0x01, 1, 0x7F}, 1, {{0xE2, 0x01}}},            // fewer announced than sent
        {{2, 0xE2, 0x01, 3, 0x7F}, 5, {{0xE2, 0x01}}},            // second runs past the end
        {{0, 1, 0x55}, 2, {{}, {0x55}}},                          // an empty EPC is a record
        {{9}, 1, {}},
        {{}, 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<unsigned char>> seen;
        const int walked = common::forEachInventoryRecord(c.reply.data(), static_cast<int>(c.reply.size()), c.cardNum,
                                         [&](const unsigned char* b, int n) { seen.emplace_back(b, b + n); });
        EXPECT_EQ(seen, c.records);
        EXPECT_EQ(walked, static_cast<int>(c.records.size()));
    }
    const unsigned char bytes[] = {0x01, 0xAB};
    // spacedHex puts a space after every byte, including the last, and an empty input gives an
    // empty string.
    EXPECT_EQ(spacedHex(bytes, 2), QStringLiteral("01 AB "));
    EXPECT_EQ(spacedHex(bytes, 0), QString());
}

TEST(ConsoleTexts, FrequenciesBandsAndRateCodes) {
    // Band 0 is 902.6 + 0.4 n, and n = 62 gives 927.4. Trailing zeros are dropped, so 903.0 shows
    // as "903".
    EXPECT_EQ(frequencyText(channelMHz(0, 0)), QStringLiteral("902.6"));
    EXPECT_EQ(frequencyText(channelMHz(0, 1)), QStringLiteral("903"));
    EXPECT_EQ(frequencyText(channelMHz(0, 62)), QStringLiteral("927.4"));
    // Band 1 is 920.125 + 0.25 n, so n = 19 gives 924.875. Band 3 at n = 31 (917.1 + 0.2 × 31) and
    // band 4 at n = 14 (865.1 + 0.2 × 14) follow the lists the band options build.
    EXPECT_EQ(frequencyText(channelMHz(1, 0)), QStringLiteral("920.125"));
    EXPECT_EQ(frequencyText(channelMHz(1, 19)), QStringLiteral("924.875"));
    EXPECT_EQ(frequencyText(channelMHz(3, 31)), QStringLiteral("923.3"));
    EXPECT_EQ(frequencyText(channelMHz(4, 14)), QStringLiteral("867.9"));

    // EU band 0..14 and US band 0..49, as the reader takes them.
    EXPECT_EQ(encodeMaxByte(4, 14), 0x4E);
    EXPECT_EQ(encodeMinByte(4, 0), 0x00);
    EXPECT_EQ(encodeMaxByte(2, 49), 0x31);
    EXPECT_EQ(encodeMinByte(2, 0), 0x80);
    // decodeBand takes the maximum byte first and rebuilds the band from the top two bits of each
    // byte. 0x13 gives 0 and 0x40 gives 1, so band 1. 0xC0 and 0xC0 give 12 + 3 = 15.
    EXPECT_EQ(decodeBand(0x13, 0x40), 1);
    EXPECT_EQ(decodeBand(0x4E, 0x00), 4);
    EXPECT_EQ(decodeBand(0xC0, 0xC0), 15);

    // The five list entries carry codes 0, 1, 2, 5 and 6, and the mapping is checked in both
    // directions.
    const int codes[5] = {0, 1, 2, 5, 6};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(baudCodeFromIndex(i), codes[i]);
        EXPECT_EQ(indexFromBaudCode(codes[i]), i);
    }
    // Code 4 falls onto index 2, so the reverse mapping is not one-to-one.
    EXPECT_EQ(indexFromBaudCode(4), 2);  // 56000 has no entry of its own
}

TEST(ConsoleTexts, NumbersFromEditTexts) {
    using platform::ConversionError;
    EXPECT_EQ(platform::strToInt(QStringLiteral("6000")), 6000);
    EXPECT_EQ(platform::strToInt(QStringLiteral("-5")), -5);
    EXPECT_EQ(platform::hexToInt(QStringLiteral("FF")), 255);
    EXPECT_EQ(platform::hexToInt(QStringLiteral("0a")), 10);
    // strToInt rejects empty text, surrounding spaces, trailing junk and values too large for an
    // int.
    for (const char* bad : {"", " 12", "12 ", "1x", "9999999999"})
        EXPECT_THROW(platform::strToInt(QString::fromLatin1(bad)), ConversionError) << bad;
    // hexToInt rejects a "0x" prefix, spaces and nine-digit values, which overflow 32 bits.
    for (const char* bad : {"", "G", " F", "0x1", "123456789"})
        EXPECT_THROW(platform::hexToInt(QString::fromLatin1(bad)), ConversionError) << bad;
    try {
        platform::hexToInt(QStringLiteral("Z"));
    } catch (const ConversionError& e) {
        // The error text quotes the rejected input, as "'60x0' 不是有效的整数值" shows when opening the
        // network link.
        EXPECT_EQ(platform::conversionErrorText(e.text()), QStringLiteral("'Z' 不是有效的整数值"));
    }
}

}  // namespace
}  // namespace rq71::console
