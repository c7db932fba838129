// Frame CRC (through the exports and the shared header) and the sample items.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "RQ71_C.h"
#include "crc16.h"

namespace {

// The input is the nine ASCII digits '1' to '9'. The static_assert also proves that rq71::crc16
// can be evaluated at compile time, so a change that breaks that fails the build instead of the
// test run.
constexpr std::uint8_t kCheckInput[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
static_assert(rq71::crc16(kCheckInput, sizeof kCheckInput) == 0x6F91);

TEST(linkCrc16Header, StandardCheckValueAndFrameRoundTrip) {
    EXPECT_EQ(rq71::crc16(kCheckInput, sizeof kCheckInput), 0x6F91);
    EXPECT_EQ(rq71::crc16(nullptr, 0), 0xFFFF);  // preset, no final XOR

    // The two 0xEE bytes are placeholders: appendCrc16 overwrites them with the CRC of the first
    // three bytes, low byte first.
    std::uint8_t frame[5] = {0x04, 0xFF, 0x21, 0xEE, 0xEE};
    rq71::appendCrc16(frame, 3);
    EXPECT_EQ(frame[3], 0x19);
    EXPECT_EQ(frame[4], 0x95);
    EXPECT_TRUE(rq71::frameCrcOk(frame, 5));
    // Running the CRC over a frame that already carries its own CRC gives zero, so a whole
    // received frame can be checked with one pass.
    EXPECT_EQ(rq71::crc16(frame, 5), 0);
    frame[1] ^= 0x01;
    EXPECT_FALSE(rq71::frameCrcOk(frame, 5));
}

TEST(linkGetCrc, StoresLowByteThenHighByteBehindTheBytes) {
    struct Case {
        std::array<std::uint8_t, 3> head;
        std::uint8_t lo, hi;
    };
    // The two cases differ only in the address byte, so they show that the stored CRC covers it.
    // The 0x77 sentinel in buf[5] catches a write past position n + 1.
    for (const Case& c : {Case{{0x04, 0xFF, 0x21}, 0x19, 0x95}, Case{{0x04, 0x00, 0x21}, 0xD9, 0x6A}}) {
        unsigned char buf[6] = {c.head[0], c.head[1], c.head[2], 0xEE, 0xEE, 0x77};
        GetCRC(buf, 3);
        EXPECT_EQ(buf[3], c.lo) << "adr " << int(c.head[1]);
        EXPECT_EQ(buf[4], c.hi) << "adr " << int(c.head[1]);
        EXPECT_EQ(buf[5], 0x77) << "wrote past n + 1";
        EXPECT_EQ(buf[0], c.head[0]);
    }
}

// Besides returning 0, CheckCRC leaves zeros in the two bytes behind the frame. Callers must
// therefore hand it a buffer at least n + 2 bytes long.
TEST(linkCheckCrc, GoodFrameGivesZeroAndLeavesZerosBehind) {
    unsigned char buf[7] = {0x04, 0xFF, 0x21, 0x19, 0x95, 0xAA, 0xAA};
    EXPECT_EQ(CheckCRC(buf, 5), 0);
    EXPECT_EQ(buf[5], 0x00);
    EXPECT_EQ(buf[6], 0x00);
    EXPECT_EQ(0, std::memcmp(buf, "\x04\xFF\x21\x19\x95", 5)) << "the frame itself must stay";
}

TEST(linkCheckCrc, EverySingleBitFlipIsRejected) {
    const unsigned char good[5] = {0x04, 0xFF, 0x21, 0x19, 0x95};
    for (int byte = 0; byte < 5; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            unsigned char buf[7];
            std::memcpy(buf, good, 5);
            buf[byte] ^= static_cast<unsigned char>(1u << bit);
            EXPECT_EQ(CheckCRC(buf, 5), RQ71_CRC_ERROR) << "byte " << byte << " bit " << bit;
        }
    }
}

TEST(linkCheckCrc, LongerReplyFrameChecks) {
    // A 14-byte information reply: the check does not depend on the length.
    unsigned char buf[16] = {0x0D, 0x00, 0x21, 0x00, 0x03, 0x01, 0x09, 0x03, 0x4E, 0x00, 0x1E, 0x0A};
    GetCRC(buf, 12);
    EXPECT_EQ(CheckCRC(buf, 14), 0);
    buf[13] ^= 0x80;
    EXPECT_EQ(CheckCRC(buf, 14), RQ71_CRC_ERROR);
}

// With length 0 no byte is hashed, so the preset is what gets stored in buf[0] and buf[1]. Even a
// zero length writes two bytes and fails the check.
TEST(linkCheckCrc, LengthZeroStoresPresetAndFails) {
    unsigned char buf[2] = {0x12, 0x34};
    EXPECT_EQ(CheckCRC(buf, 0), RQ71_CRC_ERROR);
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(buf[1], 0xFF);
}

// fnTZQ3307 answers 42, nTZQ3307 is 0 before and after the other calls, and CTZQ3307 assignment
// hands back its left operand.
TEST(linkSampleItems, CarryNoFunction) {
    EXPECT_EQ(fnTZQ3307(), 42);
    EXPECT_EQ(nTZQ3307, 0);
    CTZQ3307 a;
    CTZQ3307 b;
    CTZQ3307& r = (a = b);
    EXPECT_EQ(&r, &a);
    EXPECT_EQ(nTZQ3307, 0) << "the library never writes it";
}

}  // namespace
