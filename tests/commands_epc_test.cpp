// EPC C1G2 commands against a scripted reader on a pty: the exact request
// frame, the reply, the result and every output, written or left alone.
#include <gtest/gtest.h>

#include <chrono>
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

// Port number the peer binds and every serial call in this file passes.
constexpr int kCom = 110;

Bytes request(std::initializer_list<Bytes> body) { return frameWithCrc(cat(body)); }

// Caller buffers, passed by pointer; vectors leave room behind the documented size.
Bytes epc12 = counting(12, 0xE0);
// A 13-byte EPC: the word count sent for it is 13 / 2 = 6, yet all 13 bytes go into the frame.
Bytes epc13 = counting(13, 0x30);
// A 62-byte EPC, long enough that 200 data bytes no longer fit in one frame.
Bytes epc62 = counting(62, 0x40);
// Password bytes, sent as given in every frame that takes one.
Bytes password{0x11, 0x22, 0x33, 0x44};
// Data source for writes; a write of n bytes sends its first n, so four bytes give 0x01 to 0x04.
Bytes words230 = counting(230, 0x01);
Bytes words200 = counting(200, 0x01);

// Every output a call can write, preset so that a field the call leaves alone still equals the
// preset copy it is compared against.
struct Outputs {
    std::uint8_t comAdr = kAdr;
    int errorCode = kUntouched;
    // 6 bytes of room behind the 250 documented, so a copy past 250 shows.
    Bytes data = Bytes(256, kFill);  // 250 documented
    std::uint8_t readPro = kFill;
    // RQ71_REPLY_CAPACITY plus 16 spare bytes, so records written past what was received show.
    Bytes epcList = Bytes(RQ71_REPLY_CAPACITY + 16, kFill);
    int totalLen = kUntouched;
    int cardNum = kUntouched;
};

// Compares every field; epcList goes through EXPECT_TRUE, so a mismatch prints one line instead of
// both buffers.
void expectSame(const Outputs& got, const Outputs& want) {
    EXPECT_EQ(got.comAdr, want.comAdr);
    EXPECT_EQ(got.errorCode, want.errorCode);
    EXPECT_EQ(got.data, want.data);
    EXPECT_EQ(got.readPro, want.readPro);
    EXPECT_EQ(got.totalLen, want.totalLen);
    EXPECT_EQ(got.cardNum, want.cardNum);
    EXPECT_TRUE(got.epcList == want.epcList) << "EPCList differs";
}

// One length-prefixed record of an inventory reply.
Bytes record(const Bytes& epc) { return cat({{static_cast<std::uint8_t>(epc.size())}, epc}); }
// Inventory frame: status, the tag count byte, the record area.
Bytes inventoryFrame(std::uint8_t status, std::uint8_t count, const Bytes& area) {
    // Status and count are separate arguments, so a count that disagrees with the records in area
    // can be sent.
    return replyFrame(kReplyAdr, 0x01, status, cat({{count}, area}));
}

// Each row's request is the one frame sent, CRC included.
using Case = CommandCase<Outputs>;

// Pty fixture that leaves the library knowing the reader's scan time before any test body runs.
class ScriptedPty : public ::testing::Test {
protected:
    void SetUp() override {
        peer_.bindCom(kCom);
        ASSERT_EQ(OpenCom(kCom, 5), RQ71_OK);
        // Installed first so the GetReaderInformation below gets an answer.
        answerWith({});
        // Inventories wait for the scan time the reader last reported: 3 s.
        unsigned char adr = 0xFF, v[2], t, f[2], mx, mn, p, s;
        ASSERT_EQ(GetReaderInformation(&adr, v, &t, f, &mx, &mn, &p, &s, kCom), RQ71_OK);
    }
    void TearDown() override { CloseSpecComPort(kCom); }

    // Every GetReaderInformation request (command 0x21 at byte 2) gets the fixed information
    // reply; every other request gets reply, or no answer at all when reply is empty.
    void answerWith(Bytes reply) {
        peer_.setScript([reply](const Bytes& req) {
            // The size check keeps byte 2 from being read in a frame shorter than three bytes.
            if (req.size() > 2 && req[2] == 0x21)
                return Reply{{replyFrame(0x00, 0x21, 0x00, {1, 2, 3, 4, 0x4E, 0x00, 30, 30})}};
            return reply.empty() ? Reply{} : Reply{{reply}};
        });
    }
    // Request frames received since `from`.
    std::vector<Bytes> requestsSince(std::size_t from) {
        const std::vector<Bytes> all = peer_.requests();
        // from must not exceed the number of requests seen.
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

    ScriptedPeer peer_{ScriptedPeer::Kind::Pty};
};

// Adds the case table to the pty fixture.
class EpcCommand : public ScriptedPty, public ::testing::WithParamInterface<Case> {};

TEST_P(EpcCommand, SendsFrameAndDecodesReply) {
    const Case& c = GetParam();
    // Replaces the script SetUp installed; 0x21 is still answered.
    answerWith(c.reply);
    // Requests made in SetUp are counted here and left out of every check below.
    const std::size_t before = peer_.requests().size();
    Outputs out;
    EXPECT_EQ(c.call(out), c.result);
    if (c.request.empty()) {
        // A frame that went out would be on the wire ahead of this probe.
        unsigned char adr = 0xFF, v[2], t, f[2], mx, mn, p, s;
        // GetReaderInformation probe: it must be the only request since before, with 0x21 at byte
        // 2, so the call under test sent nothing.
        ASSERT_EQ(GetReaderInformation(&adr, v, &t, f, &mx, &mn, &p, &s, kCom), RQ71_OK);
        ASSERT_EQ(requestsSince(before).size(), 1u);
        EXPECT_EQ(requestsSince(before)[0][2], 0x21);
    } else {
        EXPECT_EQ(requestsSince(before), std::vector<Bytes>{c.request});
    }
    Outputs want;
    c.expect(want);
    expectSame(out, want);
}

// With tidFlag 0 the adrTid and lenTid bytes are left out of the frame; with 1 both follow the
// command.
int inventory(Outputs& o, std::uint8_t adrTid = 0, std::uint8_t lenTid = 0, std::uint8_t tidFlag = 0) {
    return Inventory_G2(&o.comAdr, adrTid, lenTid, tidFlag, o.epcList.data(), &o.totalLen, &o.cardNum, kCom);
}
const Bytes kInventoryRequest = request({{kAdr, 0x01}});

// Two records per frame, distinct EPCs throughout.
const Bytes kPairA = cat({record(counting(12, 0x10)), record(counting(12, 0x20))});
const Bytes kPairB = cat({record(counting(12, 0x30)), record(counting(8, 0x40))});
const Bytes kPairC = cat({record(counting(4, 0x50)), record(counting(12, 0x60))});

// Ten 12-byte EPCs counting up from first, each record 13 bytes, 130 bytes in all.
Bytes manyRecords(std::uint8_t first) {
    Bytes area;
    for (int i = 0; i < 10; ++i) area = cat({area, record(counting(12, static_cast<std::uint8_t>(first + i)))});
    return area;
}

const Case kInventoryCases[] = {
    {"TidFlagZeroSendsBareFrame", [](Outputs& o) { return inventory(o, 0x02, 0x04, 0); }, kInventoryRequest,
     inventoryFrame(0x01, 2, kPairA), 0x01,
     [](Outputs& o) {
         // One frame with status 0x01 ends the walk; totalLen counts the length bytes too: 2 × (1
         // + 12) = 26.
         place(o.epcList, kPairA);
         o.totalLen = static_cast<int>(kPairA.size());
         o.cardNum = 2;
     }},
    {"TidInventoryCarriesAddressAndLength", [](Outputs& o) { return inventory(o, 0x02, 0x04, 1); },
     request({{kAdr, 0x01, 0x02, 0x04}}), inventoryFrame(0x01, 1, record(counting(8, 0xE2))), 0x01,
     [](Outputs& o) {
         // One record of 1 + 8 bytes gives totalLen 9.
         place(o.epcList, record(counting(8, 0xE2)));
         o.totalLen = 9;
         o.cardNum = 1;
     }},
    {"ThreeFramesConcatenateAllRecords", [](Outputs& o) { return inventory(o); }, kInventoryRequest,
     cat({inventoryFrame(0x03, 2, kPairA), inventoryFrame(0x03, 2, kPairB), inventoryFrame(0x01, 2, kPairC)}),
     0x01,
     [](Outputs& o) {
         // Frames with status 0x03 keep the walk going and the 0x01 frame ends it; all three
         // record areas are joined, 26 + 22 + 18 = 66 bytes.
         const Bytes all = cat({kPairA, kPairB, kPairC});
         place(o.epcList, all);
         o.totalLen = static_cast<int>(all.size());
         o.cardNum = 6;  // records placed, not the last frame's count
     }},
    {"FramesLongerThanOneReadChunk", [](Outputs& o) { return inventory(o); }, kInventoryRequest,
     cat({inventoryFrame(0x03, 10, manyRecords(0x00)), inventoryFrame(0x02, 10, manyRecords(0x80))}), 0x02,
     [](Outputs& o) {
         // Two areas of 130 bytes, 260 in all, with 20 records; the last frame's status 0x02 is
         // the result.
         const Bytes all = cat({manyRecords(0x00), manyRecords(0x80)});
         place(o.epcList, all);
         o.totalLen = static_cast<int>(all.size());
         o.cardNum = 20;
     }},
    {"NoTagLeavesListAndCount", [](Outputs& o) { return inventory(o); }, kInventoryRequest,
     replyFrame(kReplyAdr, 0x01, 0xFB), 0xFB, [](Outputs& o) { o.totalLen = 0; }},
    {"WalkStopsAtFirstOtherStatus", [](Outputs& o) { return inventory(o); }, kInventoryRequest,
     cat({inventoryFrame(0x03, 2, kPairA), replyFrame(kReplyAdr, 0x01, 0xFB)}), 0xFB,
     [](Outputs& o) {
         // The 0xFB frame ends the walk and becomes the result; the records of the 0x03 frame
         // before it are still written.
         place(o.epcList, kPairA);
         o.totalLen = static_cast<int>(kPairA.size());
         o.cardNum = 2;
     }},
    {"CorruptedMiddleFrameWritesNothing", [](Outputs& o) { return inventory(o); }, kInventoryRequest,
     cat({inventoryFrame(0x03, 2, kPairA), corrupted(inventoryFrame(0x03, 2, kPairB)),
          inventoryFrame(0x01, 2, kPairC)}),
     RQ71_CRC_ERROR},
    {"CorruptedNoTagFrame", [](Outputs& o) { return inventory(o); }, kInventoryRequest,
     corrupted(replyFrame(kReplyAdr, 0x01, 0xFB)), RQ71_CRC_ERROR},
    {"RecordRunningPastItsFrameIsNotTaken", [](Outputs& o) { return inventory(o); }, kInventoryRequest,
     cat({inventoryFrame(0x03, 2, cat({record(counting(12, 0x10)), {12, 0xAA, 0xBB, 0xCC}})),
          inventoryFrame(0x01, 1, record(counting(4, 0x70)))}),
     0x01,
     [](Outputs& o) {
         // The second record announces 12 bytes but only 3 follow; it is dropped, and the next
         // frame's 4-byte EPC follows the first, 13 + 5 = 18 bytes.
         const Bytes taken = cat({record(counting(12, 0x10)), record(counting(4, 0x70))});
         place(o.epcList, taken);
         o.totalLen = static_cast<int>(taken.size());
         o.cardNum = 2;
     }},
    {"FrameWithoutCountAddsNothing", [](Outputs& o) { return inventory(o); }, kInventoryRequest,
     cat({replyFrame(kReplyAdr, 0x01, 0x03), inventoryFrame(0x01, 2, kPairB)}), 0x01,
     [](Outputs& o) {
         // A 0x03 frame with no count byte adds no record, yet the walk goes on to the next frame.
         place(o.epcList, kPairB);
         o.totalLen = static_cast<int>(kPairB.size());
         o.cardNum = 2;
     }},
    {"SilentReader", [](Outputs& o) { return inventory(o); }, kInventoryRequest, {}, RQ71_COMMUNICATION_ERROR},
};
INSTANTIATE_TEST_SUITE_P(commands_inventory, EpcCommand, ::testing::ValuesIn(kInventoryCases),
                         caseName<Outputs>);

// Bank 3 from word 0, 4 words, ENum 12 / 2 = 6; the mask bytes 0x01, 0x02 are sent only with
// maskFlag 1.
int readUser(Outputs& o, std::uint8_t maskFlag) {
    return ReadCard_G2(&o.comAdr, epc12.data(), 3, 0, 4, password.data(), 0x01, 0x02, maskFlag, o.data.data(), 12,
                       &o.errorCode, kCom);
}
const Bytes kReadRequest = request({{kAdr, 0x02, 6}, epc12, {3, 0, 4}, password});
const Bytes kWords = counting(8, 0x90);

const Case kMemoryCases[] = {
    {"ReadCopiesWordsAndAnsweringAddress", [](Outputs& o) { return readUser(o, 0); }, kReadRequest,
     replyFrame(kReplyAdr, 0x02, 0x00, kWords), 0x00,
     [](Outputs& o) {
         // ReadCard_G2 copies the data and takes the reply's address into comAdr; success sets
         // errorCode to -1.
         place(o.data, kWords);
         o.errorCode = -1;
         o.comAdr = kReplyAdr;
     }},
    {"ReadMaskFlagTwoSendsNoMask", [](Outputs& o) { return readUser(o, 2); }, kReadRequest,
     replyFrame(kReplyAdr, 0x02, 0x00, kWords), 0x00,
     [](Outputs& o) {
         // maskFlag 2 sends the same frame as 0.
         place(o.data, kWords);
         o.errorCode = -1;
         o.comAdr = kReplyAdr;
     }},
    {"ReadMaskFlagOneAppendsMask", [](Outputs& o) { return readUser(o, 1); },
     request({{kAdr, 0x02, 6}, epc12, {3, 0, 4}, password, {0x01, 0x02}}), replyFrame(kReplyAdr, 0x02, 0xFB),
     0xFB},
    {"ReadTagErrorSetsOnlyErrorCode", [](Outputs& o) { return readUser(o, 0); }, kReadRequest,
     replyFrame(kReplyAdr, 0x02, 0xFC, {0x04}), 0xFC, [](Outputs& o) { o.errorCode = 4; }},
    {"ReadTagErrorWithoutCodeReadsZero", [](Outputs& o) { return readUser(o, 0); }, kReadRequest,
     replyFrame(kReplyAdr, 0x02, 0xFC), 0xFC, [](Outputs& o) { o.errorCode = 0; }},
    {"ReadBadCrcWritesNothing", [](Outputs& o) { return readUser(o, 0); }, kReadRequest,
     corrupted(replyFrame(kReplyAdr, 0x02, 0x00, kWords)), RQ71_CRC_ERROR},
    {"ReadLongestReplyFillsDataBuffer", [](Outputs& o) { return readUser(o, 0); }, kReadRequest,
     replyFrame(kReplyAdr, 0x02, 0x00, counting(250, 0x00)), 0x00,
     [](Outputs& o) {
         // 250 bytes fill the documented size; the 6 bytes behind them stay at kFill.
         place(o.data, counting(250, 0x00));
         o.errorCode = -1;
         o.comAdr = kReplyAdr;
     }},
    {"ReadSilentReader", [](Outputs& o) { return readUser(o, 0); }, kReadRequest, {}, RQ71_COMMUNICATION_ERROR},
    {"WriteTwoWords",
     [](Outputs& o) {
         // Four data bytes are WNum 2 words and the 12-byte EPC is ENum 6; both counts precede the
         // EPC, then bank 1 and word 2.
         return WriteCard_G2(&o.comAdr, epc12.data(), 1, 2, 4, words230.data(), password.data(), 0, 0, 0, 99, 12,
                             &o.errorCode, kCom);
     },
     request({{kAdr, 0x03, 2, 6}, epc12, {1, 2}, {0x01, 0x02, 0x03, 0x04}, password}),
     replyFrame(kReplyAdr, 0x03, 0x00), 0x00,
     [](Outputs& o) {
         // A write also takes the reply's address into comAdr.
         o.errorCode = -1;
         o.comAdr = kReplyAdr;
     }},
    {"WriteBlockWithMaskTagError",
     [](Outputs& o) {
         // Command 0x10 with one word; mask flag 1 appends mask address 4 and length 8 after the
         // password, and tag error 0x0B lands in errorCode.
         return WriteBlock_G2(&o.comAdr, epc12.data(), 3, 0, 2, words230.data(), password.data(), 4, 8, 1, 0, 12,
                              &o.errorCode, kCom);
     },
     request({{kAdr, 0x10, 1, 6}, epc12, {3, 0}, {0x01, 0x02}, password, {4, 8}}),
     replyFrame(kReplyAdr, 0x10, 0xFC, {0x0B}), 0xFC, [](Outputs& o) { o.errorCode = 0x0B; }},
    {"WriteLongestFrameIsSent",
     [](Outputs& o) {
         // 230 bytes are WNum 115; with the 13-byte EPC this frame is still sent.
         return WriteCard_G2(&o.comAdr, epc13.data(), 3, 0, 230, words230.data(), password.data(), 0, 0, 0, 0, 13,
                             &o.errorCode, kCom);
     },
     request({{kAdr, 0x03, 115, 6}, epc13, {3, 0}, words230, password}), replyFrame(kReplyAdr, 0x03, 0x00), 0x00,
     [](Outputs& o) {
         o.errorCode = -1;
         o.comAdr = kReplyAdr;
     }},
    {"WriteOneByteTooLongIsRefused",
     [](Outputs& o) {
         // The same write with maskFlag 1 is refused before anything is sent.
         return WriteCard_G2(&o.comAdr, epc13.data(), 3, 0, 230, words230.data(), password.data(), 0, 0, 1, 0, 13,
                             &o.errorCode, kCom);
     },
     {}, replyFrame(kReplyAdr, 0x03, 0x00), RQ71_FRAME_TOO_LONG},
    {"WriteLongEpcWithLongDataIsRefused",
     [](Outputs& o) {
         // A 62-byte EPC with 200 data bytes is refused too; the peer's reply is never asked for.
         return WriteCard_G2(&o.comAdr, epc62.data(), 3, 0, 200, words200.data(), password.data(), 0, 0, 0, 0, 62,
                             &o.errorCode, kCom);
     },
     {}, replyFrame(kReplyAdr, 0x03, 0x00), RQ71_FRAME_TOO_LONG},
    {"EraseKeepsCallerAddress",
     [](Outputs& o) {
         // Bank 3, word 2, 4 words; the expect leaves comAdr, so the reply address is not copied.
         return EraseCard_G2(&o.comAdr, epc12.data(), 3, 2, 4, password.data(), 0, 0, 0, 12, &o.errorCode, kCom);
     },
     request({{kAdr, 0x07, 6}, epc12, {3, 2, 4}, password}), replyFrame(kReplyAdr, 0x07, 0x00), 0x00,
     [](Outputs& o) { o.errorCode = -1; }},
    {"WriteEpcSendsPasswordFirst",
     [](Outputs& o) { return WriteEPC_G2(&o.comAdr, password.data(), epc12.data(), 12, &o.errorCode, kCom); },
     request({{kAdr, 0x04, 6}, password, epc12}), replyFrame(kReplyAdr, 0x04, 0x00), 0x00,
     [](Outputs& o) { o.errorCode = -1; }},
    {"WriteEpcNoTag",
     [](Outputs& o) { return WriteEPC_G2(&o.comAdr, password.data(), epc12.data(), 12, &o.errorCode, kCom); },
     request({{kAdr, 0x04, 6}, password, epc12}), replyFrame(kReplyAdr, 0x04, 0xFB), 0xFB},
};
INSTANTIATE_TEST_SUITE_P(commands_memory, EpcCommand, ::testing::ValuesIn(kMemoryCases),
                         caseName<Outputs>);

// Kill password, sent after the EPC in the destroy frames.
const Bytes kKill{0xDE, 0xAD, 0xBE, 0xEF};

const Case kSecurityCases[] = {
    {"ProtectEpcBankWithPassword",
     [](Outputs& o) {
         // Mask flag 0 sends no mask; the bytes 2, 2 precede the password.
         return SetCardProtect_G2(&o.comAdr, epc12.data(), 2, 2, password.data(), 0, 4, 0, 12, &o.errorCode, kCom);
     },
     request({{kAdr, 0x06, 6}, epc12, {2, 2}, password}), replyFrame(kReplyAdr, 0x06, 0x00), 0x00,
     [](Outputs& o) { o.errorCode = -1; }},
    {"ProtectAlreadyLocked",
     [](Outputs& o) {
         // Mask flag 1 appends 0, 4; status 0x12 comes back as the result with no output written.
         return SetCardProtect_G2(&o.comAdr, epc12.data(), 4, 1, password.data(), 0, 4, 1, 12, &o.errorCode, kCom);
     },
     request({{kAdr, 0x06, 6}, epc12, {4, 1}, password, {0, 4}}), replyFrame(kReplyAdr, 0x06, 0x12), 0x12},
    {"DestroyMaskFollowsKillPassword",
     [](Outputs& o) {
         // A writable copy for the call; kKill stays as sent in the expected request.
         Bytes kill = kKill;
         return DestroyCard_G2(&o.comAdr, epc12.data(), kill.data(), 0, 4, 1, 12, &o.errorCode, kCom);
     },
     request({{kAdr, 0x05, 6}, epc12, kKill, {0, 4}}), replyFrame(kReplyAdr, 0x05, 0x00), 0x00,
     [](Outputs& o) { o.errorCode = -1; }},
    {"DestroyBadCrcWritesNothing",
     [](Outputs& o) {
         // Without a mask the frame ends at the kill password; a bad CRC leaves errorCode
         // untouched.
         Bytes kill = kKill;
         return DestroyCard_G2(&o.comAdr, epc12.data(), kill.data(), 0, 4, 0, 12, &o.errorCode, kCom);
     },
     request({{kAdr, 0x05, 6}, epc12, kKill}), corrupted(replyFrame(kReplyAdr, 0x05, 0x00)), RQ71_CRC_ERROR},
    {"SetReadProtectTagError",
     [](Outputs& o) {
         // Error byte 0 after status 0xFC still sets errorCode, to 0.
         return SetReadProtect_G2(&o.comAdr, epc12.data(), password.data(), 0, 0, 0, 12, &o.errorCode, kCom);
     },
     request({{kAdr, 0x08, 6}, epc12, password}), replyFrame(kReplyAdr, 0x08, 0xFC, {0x00}), 0xFC,
     [](Outputs& o) { o.errorCode = 0; }},
    {"MultiReadProtectSendsPasswordOnly",
     [](Outputs& o) { return SetMultiReadProtect_G2(&o.comAdr, password.data(), &o.errorCode, kCom); },
     request({{kAdr, 0x09}, password}), replyFrame(kReplyAdr, 0x09, 0x00), 0x00,
     [](Outputs& o) { o.errorCode = -1; }},
    {"RemoveReadProtectNotProtected",
     [](Outputs& o) { return RemoveReadProtect_G2(&o.comAdr, password.data(), &o.errorCode, kCom); },
     request({{kAdr, 0x0A}, password}), replyFrame(kReplyAdr, 0x0A, 0x0E), 0x0E},
    {"CheckReadProtectedReportsState",
     [](Outputs& o) { return CheckReadProtected_G2(&o.comAdr, &o.readPro, &o.errorCode, kCom); },
     request({{kAdr, 0x0B}}), replyFrame(kReplyAdr, 0x0B, 0x00, {0x01}), 0x00,
     [](Outputs& o) {
         // Data byte 1 becomes readPro.
         o.readPro = 1;
         o.errorCode = -1;
     }},
    {"CheckReadProtectedNoTag",
     [](Outputs& o) { return CheckReadProtected_G2(&o.comAdr, &o.readPro, &o.errorCode, kCom); },
     request({{kAdr, 0x0B}}), replyFrame(kReplyAdr, 0x0B, 0xFB, {0x01}), 0xFB},
    {"CheckEasAlarmSeen", [](Outputs& o) { return CheckEASAlarm_G2(&o.comAdr, &o.errorCode, kCom); },
     request({{kAdr, 0x0D}}), replyFrame(kReplyAdr, 0x0D, 0x00), 0x00,
     [](Outputs& o) {
         // Status 0 alone, with no data, sets errorCode to -1 and takes the reply's address.
         o.errorCode = -1;
         o.comAdr = kReplyAdr;
     }},
    {"CheckEasAlarmNoneLeavesOutputs", [](Outputs& o) { return CheckEASAlarm_G2(&o.comAdr, &o.errorCode, kCom); },
     request({{kAdr, 0x0D}}), replyFrame(kReplyAdr, 0x0D, 0xFB), 0xFB},
    {"SetEasAlarmWithMask",
     [](Outputs& o) {
         // The frame ends with 1, 2, 6 after the password, and the reply's address is taken.
         return SetEASAlarm_G2(&o.comAdr, epc12.data(), password.data(), 2, 6, 1, 1, 12, &o.errorCode, kCom);
     },
     request({{kAdr, 0x0C, 6}, epc12, password, {1, 2, 6}}), replyFrame(kReplyAdr, 0x0C, 0x00), 0x00,
     [](Outputs& o) {
         o.errorCode = -1;
         o.comAdr = kReplyAdr;
     }},
    {"LockUserBlockKeepsCallerAddress",
     [](Outputs& o) {
         // Block 4 follows the password; comAdr stays at the caller's value.
         return LockUserBlock_G2(&o.comAdr, epc12.data(), password.data(), 0, 0, 0, 4, 12, &o.errorCode, kCom);
     },
     request({{kAdr, 0x0E, 6}, epc12, password, {4}}), replyFrame(kReplyAdr, 0x0E, 0x00), 0x00,
     [](Outputs& o) { o.errorCode = -1; }},
};
INSTANTIATE_TEST_SUITE_P(commands_security, EpcCommand, ::testing::ValuesIn(kSecurityCases),
                         caseName<Outputs>);

using commands_EpcWritePause = ScriptedPty;

// The reply comes at once; only the pause before the wait can make the
// call last this long, so slowness elsewhere cannot fail it.
TEST_F(commands_EpcWritePause, WritesWaitBeforeGatheringTheReply) {
    using Clock = std::chrono::steady_clock;
    answerWith(replyFrame(kReplyAdr, 0x03, 0x00));
    Outputs o;
    // Runs WriteCard_G2 and then WriteBlock_G2 against the same reply; each must take at least 95
    // ms.
    for (const bool block : {false, true}) {
        const auto start = Clock::now();
        const int rc = block ? WriteBlock_G2(&o.comAdr, epc12.data(), 3, 0, 2, words230.data(), password.data(), 0,
                                             0, 0, 0, 12, &o.errorCode, kCom)
                             : WriteCard_G2(&o.comAdr, epc12.data(), 3, 0, 2, words230.data(), password.data(), 0,
                                            0, 0, 0, 12, &o.errorCode, kCom);
        EXPECT_EQ(rc, RQ71_OK);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(95)) << (block ? "WriteBlock_G2" : "WriteCard_G2");
    }
}

// Over TCP the gatherer takes any frames that fill the bytes exactly, so
// the walk itself must cope with a frame too short to carry a status.
class commands_InventoryOverTcp : public ::testing::Test {
protected:
    // The library connects to the peer's port on 127.0.0.1.
    void SetUp() override {
        port_ = peer_.tcpPort();
        ASSERT_EQ(OpenNet(port_, const_cast<char*>("127.0.0.1")), RQ71_OK);
    }
    void TearDown() override { CloseNetPort(port_); }
    // Scripts the reply, sets the scan time through GetReaderInformation as the pty fixture does,
    // then runs one inventory.
    int inventoryAnswered(const Bytes& reply, Outputs& o) {
        peer_.setScript([reply](const Bytes& req) {
            if (req.size() > 2 && req[2] == 0x21)
                return Reply{{replyFrame(0x00, 0x21, 0x00, {1, 2, 3, 4, 0x4E, 0x00, 30, 30})}};
            return Reply{{reply}};
        });
        unsigned char adr = 0xFF, v[2], t, f[2], mx, mn, p, sc;
        EXPECT_EQ(GetReaderInformation(&adr, v, &t, f, &mx, &mn, &p, &sc, port_), RQ71_OK);
        return Inventory_G2(&o.comAdr, 0, 0, 0, o.epcList.data(), &o.totalLen, &o.cardNum, port_);
    }
    ScriptedPeer peer_{ScriptedPeer::Kind::Tcp};
    int port_ = 0;
};

TEST_F(commands_InventoryOverTcp, FramesAreWalkedAsOnSerial) {
    Outputs o;
    // Status 0x03 then 0x01: both areas are joined, 26 + 22 = 48 bytes and 4 records.
    EXPECT_EQ(inventoryAnswered(cat({inventoryFrame(0x03, 2, kPairA), inventoryFrame(0x01, 2, kPairB)}), o), 0x01);
    Outputs want;
    place(want.epcList, cat({kPairA, kPairB}));
    want.totalLen = static_cast<int>(kPairA.size() + kPairB.size());
    want.cardNum = 4;
    expectSame(o, want);
}

TEST_F(commands_InventoryOverTcp, FrameWithoutStatusByteWritesNothing) {
    // Each case follows a good 0x03 frame with a frame too short to hold a status.
    const struct {
        Bytes frame;
        int result;
    } cases[] = {
        {frameWithCrc({kReplyAdr, 0x01}), RQ71_COMMUNICATION_ERROR},
        {frameWithCrc({kReplyAdr}), RQ71_COMMUNICATION_ERROR},
        {Bytes{0x00}, RQ71_CRC_ERROR},  // a lone Len byte cannot check
    };
    for (const auto& c : cases) {
        Outputs o;
        EXPECT_EQ(inventoryAnswered(cat({inventoryFrame(0x03, 2, kPairA), c.frame}), o), c.result);
        // Even the first frame's records are not written: all outputs keep their presets.
        expectSame(o, Outputs{});
    }
}

}  // namespace
