// ISO 18000-6B commands against a scripted reader on a pty: exact request
// frames, results and every output, written or left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "RQ71_C.h"
#include "support/command_cases.h"

namespace {

using namespace rq71test;

// Port number the peer binds and every call in this file passes; SetUp opens it and TearDown
// closes it.
constexpr int kCom = 130;


// Identifier sent in every read, write, lock and probe frame.
Bytes tagId{0xE0, 0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
// Pattern sent by conditional(); its 8 bytes follow the five leading bytes of kConditionalRequest.
Bytes pattern{0xE0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// 240 bytes, more than the 236 a write accepts, so every length in the write cases reads from
// inside this buffer.
Bytes payload = counting(240, 0x01);
// Three distinct 8-byte identifiers for multi-tag inventory replies.
const Bytes kIdA = counting(8, 0x10), kIdB = counting(8, 0x20), kIdC = counting(8, 0x30);

// Every output a call can write, preset to kFill or kUntouched, so a comparison with a second
// preset copy, changed only by the case's expect, shows each value written and each one left
// alone.
struct Outputs {
    std::uint8_t comAdr = kAdr;
    Bytes id = Bytes(16, kFill);              // 8 documented
    // Room for 255 identifiers of 8 bytes, the most a count byte can announce, plus 16 spare.
    Bytes ids = Bytes(255 * 8 + 16, kFill);   // conditional inventory
    int cardNum = kUntouched;
    // 256 bytes plus 16 spare, so a copy beyond what was asked for shows in the comparison.
    Bytes data = Bytes(256 + 16, kFill);
    int errorCode = kUntouched;
    std::uint8_t written = kFill;
    std::uint8_t lockState = kFill;
};

// Each row's request is the whole frame, CRC included.
using Case = CommandCase<Outputs>;

// Joins the pieces in order and frames them with the CRC, giving the exact bytes the library must
// send.
Bytes request(std::initializer_list<Bytes> body) { return frameWithCrc(cat(body)); }

class Iso6bCommand : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        peer_.bindCom(kCom);
        ASSERT_EQ(OpenCom(kCom, 5), RQ71_OK);
    }
    void TearDown() override { CloseSpecComPort(kCom); }
    ScriptedPeer peer_{ScriptedPeer::Kind::Pty};
};

TEST_P(Iso6bCommand, SendsFrameAndDecodesReply) {
    const Case& c = GetParam();
    const Bytes reply = c.reply;
    // The script ignores what was asked and answers every request with this one reply; the lambda
    // keeps its own copy.
    peer_.setScript([reply](const Bytes&) { return Reply{{reply}}; });
    Outputs out;
    EXPECT_EQ(c.call(out), c.result);
    // An empty request means the call must send nothing.
    if (c.request.empty()) {
        // Any frame sent would reach the reader before this one.
        unsigned char adr = kAdr, state;
        int error;
        // CheckLock_6B serves as a probe: it must be the only request the peer saw, with command
        // 0x54 at byte 2.
        CheckLock_6B(&adr, tagId.data(), 0, &state, &error, kCom);
        ASSERT_EQ(peer_.requests().size(), 1u);
        EXPECT_EQ(peer_.requests()[0][2], 0x54);
    } else {
        EXPECT_EQ(peer_.requests(), std::vector<Bytes>{c.request});
    }
    // want starts from the same presets and only the case's expect changes it, so each field
    // compared below must match exactly.
    Outputs want;
    c.expect(want);
    EXPECT_EQ(out.comAdr, want.comAdr);
    EXPECT_EQ(out.id, want.id);
    EXPECT_EQ(out.ids, want.ids);
    EXPECT_EQ(out.cardNum, want.cardNum);
    EXPECT_EQ(out.data, want.data);
    EXPECT_EQ(out.errorCode, want.errorCode);
    EXPECT_EQ(out.written, want.written);
    EXPECT_EQ(out.lockState, want.lockState);
}

int inventory(Outputs& o) { return Inventory_6B(&o.comAdr, o.id.data(), kCom); }
// The defaults condition 0, start 0 and mask 0xC0 give kConditionalRequest.
int conditional(Outputs& o, int condition = 0, int start = 0, int mask = 0xC0) {
    return inventory2_6B(&o.comAdr, condition, start, mask, pattern.data(), o.ids.data(), &o.cardNum, kCom);
}
// Address, command 0x51, then the low bytes of condition, start and mask, then the 8-byte pattern.
const Bytes kConditionalRequest = request({{kAdr, 0x51, 0x00, 0x00, 0xC0}, pattern});

const Case kInventoryCases[] = {
    {"SingleTagToAnyReader",
     [](Outputs& o) {
         // The broadcast address 0xFF goes into the request and the expect keeps it, so the
         // reply's kReplyAdr is not copied back.
         o.comAdr = 0xFF;
         return inventory(o);
     },
     request({{0xFF, 0x50}}), replyFrame(kReplyAdr, 0x50, 0x00, tagId), 0x00,
     [](Outputs& o) {
         o.comAdr = 0xFF;
         // The 8 identifier bytes of the reply land in id.
         place(o.id, tagId);
     }},
    {"SingleTagReplyOfOtherLength", [](Outputs& o) { return inventory(o); }, request({{kAdr, 0x50}}),
     replyFrame(kReplyAdr, 0x50, 0x00, cat({tagId, {0x00}})), 0x00},
    {"SingleTagNone", [](Outputs& o) { return inventory(o); }, request({{kAdr, 0x50}}),
     replyFrame(kReplyAdr, 0x50, 0xFB), 0xFB},
    {"SingleTagBadCrc", [](Outputs& o) { return inventory(o); }, request({{kAdr, 0x50}}),
     corrupted(replyFrame(kReplyAdr, 0x50, 0x00, tagId)), RQ71_CRC_ERROR},
    {"ConditionalCopiesEveryIdentifier", [](Outputs& o) { return conditional(o); }, kConditionalRequest,
     replyFrame(kReplyAdr, 0x51, 0x15, cat({{2}, kIdA, kIdB})), 0x15,
     [](Outputs& o) {
         // Status 0x15 is returned as it came; count 2 sets cardNum and both identifiers are
         // copied in order.
         o.cardNum = 2;
         place(o.ids, cat({kIdA, kIdB}));
     }},
    {"ConditionalCountBeyondReplyIsClamped", [](Outputs& o) { return conditional(o); }, kConditionalRequest,
     replyFrame(kReplyAdr, 0x51, 0x16, cat({{3}, kIdA, kIdB, {0xAA, 0xBB, 0xCC}})), 0x16,
     [](Outputs& o) {
         // Count 3 but only two whole identifiers and 3 stray bytes: cardNum is clamped to 2 and
         // the partial record is not copied.
         o.cardNum = 2;
         place(o.ids, cat({kIdA, kIdB}));
     }},
    {"ConditionalFewerThanCarried", [](Outputs& o) { return conditional(o); }, kConditionalRequest,
     replyFrame(kReplyAdr, 0x51, 0x15, cat({{1}, kIdA, kIdB, kIdC})), 0x15,
     [](Outputs& o) {
         // Count 1 with three identifiers carried: only kIdA is copied and cardNum stays 1, so the
         // smaller of count and records wins.
         o.cardNum = 1;
         place(o.ids, kIdA);
     }},
    {"ConditionalNoTag", [](Outputs& o) { return conditional(o); }, kConditionalRequest,
     replyFrame(kReplyAdr, 0x51, 0xFB, {0x00}), 0xFB, [](Outputs& o) { o.cardNum = 0; }},
    {"ConditionalWithoutDataLeavesCount", [](Outputs& o) { return conditional(o); }, kConditionalRequest,
     replyFrame(kReplyAdr, 0x51, 0xFB), 0xFB},
    {"ConditionalSendsLowBytesConditionFirst", [](Outputs& o) { return conditional(o, 0x103, 0x208, 0x1FF); },
     request({{kAdr, 0x51, 0x03, 0x08, 0xFF}, pattern}), replyFrame(kReplyAdr, 0x51, 0xFB, {0x00}), 0xFB,
     [](Outputs& o) { o.cardNum = 0; }},
};
INSTANTIATE_TEST_SUITE_P(commands_6b_inventory, Iso6bCommand, ::testing::ValuesIn(kInventoryCases), caseName<Outputs>);

// Start 0x10 and length 0x10C; only the low byte 12 (0x0C) reaches the frame, as kReadRequest
// shows.
int read12(Outputs& o) { return ReadCard_6B(&o.comAdr, tagId.data(), 0x10, 0x10C, o.data.data(), &o.errorCode, kCom); }
const Bytes kReadRequest = request({{kAdr, 0x52, 0x10}, tagId, {12}});
int write6b(Outputs& o, int length) {
    return WriteCard_6B(&o.comAdr, tagId.data(), 0x20, payload.data(), length, &o.written, &o.errorCode, kCom);
}
// Every write frame ends with these six zero bytes after the data, whatever the length.
const Bytes kSixZeros(6, 0x00);
const Bytes kLockRequest = request({{kAdr, 0x55, 0x21}, tagId});
const Bytes kCheckRequest = request({{kAdr, 0x54, 0x21}, tagId});
int checkLock(Outputs& o) { return CheckLock_6B(&o.comAdr, tagId.data(), 0x21, &o.lockState, &o.errorCode, kCom); }

const Case kMemoryCases[] = {
    {"ReadCopiesExactlyByteCount", read12, kReadRequest, replyFrame(kReplyAdr, 0x52, 0x00, counting(16, 0x40)), 0x00,
     [](Outputs& o) {
         // The reply carries 16 bytes, but only the 12 asked for are copied; success sets
         // errorCode to -1.
         place(o.data, counting(12, 0x40));
         o.errorCode = -1;
     }},
    {"ReadShortReplyZeroFillsByteCount", read12, kReadRequest, replyFrame(kReplyAdr, 0x52, 0x00, counting(4, 0x40)),
     0x00,
     [](Outputs& o) {
         // Only 4 bytes came back: they are copied and the other 8 of the 12 asked for are zeroed.
         place(o.data, cat({counting(4, 0x40), Bytes(8, 0x00)}));
         o.errorCode = -1;
     }},
    {"ReadWithoutDataLeavesData", read12, kReadRequest, replyFrame(kReplyAdr, 0x52, 0x00), 0x00,
     [](Outputs& o) { o.errorCode = -1; }},
    {"ReadTagError", read12, kReadRequest, replyFrame(kReplyAdr, 0x52, 0xFC, {0x03}), 0xFC,
     [](Outputs& o) { o.errorCode = 3; }},
    {"ReadNoTag", read12, kReadRequest, replyFrame(kReplyAdr, 0x52, 0xFB, counting(12, 0x40)), 0xFB},
    {"WritePadsSixZeroBytes", [](Outputs& o) { return write6b(o, 4); },
     request({{kAdr, 0x53, 0x20}, tagId, counting(4, 0x01), kSixZeros}), replyFrame(kReplyAdr, 0x53, 0x00), 0x00,
     [](Outputs& o) {
         o.written = 4;
         o.errorCode = -1;
     }},
    {"WriteLongestUsesLowByte", [](Outputs& o) { return write6b(o, 0x100 + 236); },
     request({{kAdr, 0x53, 0x20}, tagId, counting(236, 0x01), kSixZeros}), replyFrame(kReplyAdr, 0x53, 0x00), 0x00,
     [](Outputs& o) {
         // Length 0x100 + 236 = 492 goes out as its low byte 236, so 236 payload bytes are sent
         // and written reports 236.
         o.written = 236;
         o.errorCode = -1;
     }},
    {"WriteBeyond236IsRefused", [](Outputs& o) { return write6b(o, 237); }, {}, replyFrame(kReplyAdr, 0x53, 0x00),
     RQ71_FRAME_TOO_LONG},
    {"WriteLockedByte", [](Outputs& o) { return write6b(o, 2); },
     request({{kAdr, 0x53, 0x20}, tagId, counting(2, 0x01), kSixZeros}), replyFrame(kReplyAdr, 0x53, 0xFC, {0x04}),
     0xFC, [](Outputs& o) { o.errorCode = 4; }},
    {"LockByteTagError",
     [](Outputs& o) { return LockByte_6B(&o.comAdr, tagId.data(), 0x21, &o.errorCode, kCom); }, kLockRequest,
     replyFrame(kReplyAdr, 0x55, 0xFC, {0x04}), 0xFC, [](Outputs& o) { o.errorCode = 4; }},
    {"LockByte", [](Outputs& o) { return LockByte_6B(&o.comAdr, tagId.data(), 0x21, &o.errorCode, kCom); },
     kLockRequest, replyFrame(kReplyAdr, 0x55, 0x00), 0x00, [](Outputs& o) { o.errorCode = -1; }},
    {"CheckLockProtected", checkLock, kCheckRequest, replyFrame(kReplyAdr, 0x54, 0x00, {0x01}), 0x00,
     [](Outputs& o) {
         // Data byte 1 becomes lockState 1; 0 in the next case gives 0.
         o.lockState = 1;
         o.errorCode = -1;
     }},
    {"CheckLockFree", checkLock, kCheckRequest, replyFrame(kReplyAdr, 0x54, 0x00, {0x00}), 0x00,
     [](Outputs& o) {
         o.lockState = 0;
         o.errorCode = -1;
     }},
    {"CheckLockBadCrc", checkLock, kCheckRequest, corrupted(replyFrame(kReplyAdr, 0x54, 0x00, {0x01})),
     RQ71_CRC_ERROR},
};
INSTANTIATE_TEST_SUITE_P(commands_6b_memory, Iso6bCommand, ::testing::ValuesIn(kMemoryCases), caseName<Outputs>);

}  // namespace
