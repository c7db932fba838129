// The simulated reader's EPC C1G2 tags, driven by raw command frames:
// inventory, memory access, locks, kill, read protection, EAS, block locks.
#include <gtest/gtest.h>

#include <numeric>

#include "model_client.h"
#include "reader_model.h"

namespace {

using namespace rq71::sim;

// Drives a simulated reader model with raw G2 command frames through a client, and checks each
// reply's status and data against tag state set up directly in the model. The fixture adds tags to
// the model's tag store and reaches back into them by id to kill, protect or lock them. It also
// builds read, write and inventory parameters. Each test mixes protocol calls with direct checks
// of the same tag objects. Inventory replies are flattened into back-to-back length-prefixed
// records, so a whole field compares in one expression. kZero is the password sent when none is
// meant.
const Bytes kZero{0, 0, 0, 0};
const Bytes kAccess{0x55, 0x66, 0x77, 0x88};
const Bytes kKill{0x11, 0x22, 0x33, 0x44};
const Bytes kWrong{0x55, 0x66, 0x77, 0x89};

// Builds an EPC of the given length that starts with 0xE2, ends with n and is zero between;
// epcOf(4, 4) gives E2 00 00 04, and with two bytes it is just E2 n.
Bytes epcOf(std::uint8_t n, std::size_t bytes = 12) {
    Bytes e(bytes, 0);
    e[0] = 0xE2;
    e[bytes - 1] = n;
    return e;
}

Bytes cat(std::initializer_list<Bytes> parts) { return join(parts); }

// Inventory records back to back: length byte, EPC.
Bytes records(const std::vector<Bytes>& epcs) {
    // Mirrors the reply layout the inventory tests expect, so a list of EPCs in field order
    // compares directly with flattened reply data.
    Bytes out;
    for (const Bytes& e : epcs) {
        out.push_back(static_cast<std::uint8_t>(e.size()));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

class SimEpc : public ::testing::Test {
protected:
    TagId add(const Bytes& epc) { return model.tags().add(G2Tag::make(epc)); }
    // Only valid for an id naming a G2 tag, since the lookup result is dereferenced as it comes.
    G2Tag& tag(TagId id) { return *model.tags().g2(id); }

    // Read, write and erase: EPC, Mem, WordPtr, Num/data, password.
    Reply read(const Bytes& epc, std::uint8_t mem, std::uint8_t ptr, std::uint8_t num, const Bytes& pwd = kZero,
               std::optional<Mask> mask = std::nullopt) {
        return host.ask(command::kReadCardG2, epcParams(epc, cat({{mem, ptr, num}, pwd}), mask));
    }
    Reply write(const Bytes& epc, std::uint8_t mem, std::uint8_t ptr, const Bytes& data, const Bytes& pwd = kZero,
                std::uint8_t cmd = command::kWriteCardG2) {
        // The word count leads the parameters, ahead of the EPC block, and is half the data
        // length, so an odd trailing byte is not counted; empty data sends a zero count, which the
        // reader rejects.
        Bytes p{static_cast<std::uint8_t>(data.size() / 2)};
        const Bytes rest = epcParams(epc, cat({{mem, ptr}, data, pwd}));
        p.insert(p.end(), rest.begin(), rest.end());
        return host.ask(cmd, p);
    }
    std::vector<Reply> inventory(const Bytes& params = {}) { return host.sendParsed(command::kInventoryG2, params); }
    // All records of a (possibly multi-frame) inventory reply.
    static Bytes allRecords(const std::vector<Reply>& frames) {
        Bytes out;
        // Drops each frame's leading count byte and keeps only the records, so a reply split over
        // several frames compares as one list.
        for (const Reply& r : frames) out.insert(out.end(), r.data.begin() + 1, r.data.end());
        return out;
    }

    ReaderModel model;
    ModelClient host{model};
};

// ---- Inventory ----------------------------------------------------------------

TEST_F(SimEpc, InventoryListsVisibleTagsInOneFrame) {
    // An empty field still answers with one frame: status 0xFB and a single zero count byte.
    EXPECT_EQ(host.send(command::kInventoryG2), std::vector<Frame>{makeReply(0x00, 0x01, 0xFB, Bytes{0x00})});

    add(epcOf(1));
    // Killed, read-protected and 6B tags are present but none is listed; the 4-byte EPC shows that
    // records have no fixed length.
    tag(add(epcOf(2))).killed = true;
    tag(add(epcOf(3))).readProtected = true;
    model.tags().add(Iso6bTag::make({0xE0, 4, 0, 0, 0, 0, 0, 1}));
    add(epcOf(4, 4));
    // Count 2, then a 13-byte and a 5-byte record, in the order the tags were added.
    const Bytes data = cat({{0x02}, records({epcOf(1), epcOf(4, 4)})});
    EXPECT_EQ(host.send(command::kInventoryG2), std::vector<Frame>{makeReply(0x00, 0x01, 0x01, data)});
}

TEST_F(SimEpc, LargeFieldSpreadsOverFramesOfAtMost256Bytes) {
    std::vector<Bytes> epcs;
    for (std::uint8_t i = 0; i < 60; ++i) {
        // EPC lengths cycle through 16, 12 and 2 bytes, so 20 records each of 17, 13 and 3 bytes
        // make 660 bytes, too many for two frames of at most 256 bytes.
        epcs.push_back(epcOf(i, i % 3 == 0 ? 16 : i % 3 == 1 ? 12 : 2));
        add(epcs.back());
    }
    // No time per tag, so the scan time cannot cut the list short and all 60 must appear.
    model.radio().settings().tagReadMs = 0;
    const std::vector<Frame> frames = host.send(command::kInventoryG2);
    ASSERT_GT(frames.size(), 2u);
    int counted = 0;
    Bytes all;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(frames[i].size(), kMaxFrameSize);
        const Reply r = parseReply(frames[i]);
        EXPECT_EQ(r.status, i + 1 < frames.size() ? status::kMoreFrames : status::kInventoryDone);
        // The count byte counts the records of its own frame.
        int inFrame = 0;
        // Walks the records by their length bytes, starting after the count byte.
        for (std::size_t at = 1; at < r.data.size(); at += 1 + r.data[at]) ++inFrame;
        EXPECT_EQ(r.data[0], inFrame);
        counted += inFrame;
        all.insert(all.end(), r.data.begin() + 1, r.data.end());
        // A frame ends only where the next record would not fit.
        if (i + 1 < frames.size()) {
            const Reply next = parseReply(frames[i + 1]);
            // next.data[1] is the length byte of the next frame's first record; that record plus
            // its length byte must not have fitted into this frame.
            EXPECT_GT(frames[i].size() + 1 + next.data[1], kMaxFrameSize);
        }
    }
    EXPECT_EQ(counted, 60);
    EXPECT_EQ(all, records(epcs));
}

TEST_F(SimEpc, ScanTimeLimitsTheTagsTaken) {
    struct Case {
        int tags, scanTime, tagReadMs;
        std::size_t listed;
        std::uint8_t last;
    };
    // Each scan-time unit buys 100 ms of tag reads, as the cases show: 3 units at 10 ms a tag take
    // 30 of 50 tags with status 0x02, exactly 30 tags all fit with 0x01, and 3 units at 100 ms
    // take only 3 of 5; a read time of zero never runs out.
    for (const Case& c : {Case{50, 3, 10, 30, 0x02}, Case{30, 3, 10, 30, 0x01}, Case{50, 10, 10, 50, 0x01},
                          Case{50, 3, 0, 50, 0x01}, Case{5, 3, 100, 3, 0x02}}) {
        SCOPED_TRACE(testing::Message() << c.tags << " tags, scan time " << c.scanTime << ", " << c.tagReadMs
                                        << " ms a tag");
        // The fixture's model lives across the loop, so each case starts from an empty field.
        model.tags().clear();
        std::vector<Bytes> epcs;
        for (int i = 0; i < c.tags; ++i) epcs.push_back(epcOf(static_cast<std::uint8_t>(i)));
        for (const Bytes& e : epcs) add(e);
        model.state().scanTime = static_cast<std::uint8_t>(c.scanTime);
        model.radio().settings().tagReadMs = c.tagReadMs;
        const auto frames = inventory();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().status, c.last);
        // The tags taken are the first ones added, in that order.
        EXPECT_EQ(allRecords(frames), records({epcs.begin(), epcs.begin() + static_cast<long>(c.listed)}));
    }
}

TEST_F(SimEpc, TidInventoryListsTheWordsAsked) {
    const Bytes tid{0xE2, 0x80, 0x11, 0x60, 0x20, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    model.tags().add(G2Tag::make(epcOf(1), 32, tid));
    // This TID holds only two words, so a request for words 2 to 4 skips the tag instead of
    // listing a short record.
    model.tags().add(G2Tag::make(epcOf(2), 32, {0xE2, 0x00, 0x34, 0x12}));  // too short for the words asked
    // Start word 2 and three words, so the single record carries TID bytes 4 to 9 behind its
    // length byte 6.
    const auto r = inventory({0x02, 0x03});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, status::kInventoryDone);
    EXPECT_EQ(r[0].data, cat({{0x01, 0x06}, Bytes(tid.begin() + 4, tid.begin() + 10)}));

    // A zero word count is a parameter error and a lone byte a length error; words 5 and 6 lie
    // past both TIDs, so no tag answers.
    EXPECT_EQ(inventory({0x00, 0x00})[0].status, status::kParameterError);
    EXPECT_EQ(inventory({0x00})[0].status, status::kLengthError);
    EXPECT_EQ(inventory({0x05, 0x02})[0].status, status::kNoTag);
}

// ---- Memory ------------------------------------------------------------------

TEST(SimGen2Crc, CheckValueAndStoredCrc) {
    const std::string check = "123456789";
    // 0xD64E is this CRC's check value over the ASCII digits 1 to 9.
    EXPECT_EQ(gen2Crc16({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xD64E);
    const G2Tag t = G2Tag::make(epcOf(7));
    // The top five PC bits give the EPC length in words: 12 bytes are 6 words, and 6 << 11 is
    // 0x3000.
    EXPECT_EQ(t.pc(), 0x3000);
    // StoredCRC covers the PC and the EPC, 2 + 12 = 14 bytes after itself, and sits big-endian in
    // the bank's first two bytes.
    const std::uint16_t crc = gen2Crc16(std::span(t.epcBank).subspan(2, 14));
    EXPECT_EQ(t.epcBank[0], crc >> 8);
    EXPECT_EQ(t.epcBank[1], crc & 0xFF);
}

TEST_F(SimEpc, ReadsTheBanks) {
    const TagId id = add(epcOf(9));
    G2Tag& t = tag(id);
    t.setKillPassword(kKill);
    t.user[0] = 0xAB;
    t.user[63] = 0xCD;
    const Bytes epc = epcOf(9);
    struct Case {
        const char* name;
        std::uint8_t mem, ptr, num;
        std::uint8_t st;
        Bytes data;
    };
    // The reserved bank holds the kill and then the access password, two words each, so words 2 to
    // 4 run past it. The EPC bank starts with StoredCRC and PC. This TID is six words and the user
    // bank 32, so word 31 is the last. Overruns give 0xFC with a tag error byte; a bad bank or a
    // zero count gives 0xFF with no data.
    const Case cases[] = {
        {"kill password", 0, 0, 2, 0x00, kKill},
        {"both passwords", 0, 0, 4, 0x00, cat({kKill, kZero})},
        {"past the reserved bank", 0, 2, 3, 0xFC, {0x03}},
        {"PC and EPC", 1, 1, 7, 0x00, cat({{0x30, 0x00}, epc})},
        {"StoredCRC", 1, 0, 1, 0x00, Bytes(t.epcBank.begin(), t.epcBank.begin() + 2)},
        {"TID", 2, 0, 6, 0x00, t.tid},
        {"past the TID", 2, 5, 2, 0xFC, {0x03}},
        {"user first word", 3, 0, 1, 0x00, {0xAB, 0x00}},
        {"user last word", 3, 31, 1, 0x00, {0x00, 0xCD}},
        {"past the user bank", 3, 31, 2, 0xFC, {0x03}},
        {"no such bank", 4, 0, 1, 0xFF, {}},
        {"no words", 3, 0, 0, 0xFF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = read(epc, c.mem, c.ptr, c.num);
        EXPECT_EQ(r.status, c.st);
        EXPECT_EQ(r.data, c.data);
    }
    EXPECT_EQ(read(epcOf(8), 1, 2, 1).status, status::kNoTag);
    // A length that fits neither layout.
    EXPECT_EQ(host.ask(command::kReadCardG2, cat({epcParams(epc, {3, 0, 1}), kZero, {0x00}})).status,
              status::kLengthError);
}

TEST_F(SimEpc, MaskSelectsByPartOfTheEpc) {
    // Both EPCs are 12 bytes: AA AA or BB BB, then E2, eight zeros and 01 or 02.
    add(cat({{0xAA, 0xAA}, epcOf(1, 10)}));
    const TagId second = add(cat({{0xBB, 0xBB}, epcOf(2, 10)}));
    tag(second).user[0] = 0x42;
    // Only the last two bytes of the EPC given must match.
    const Bytes given = cat({{0x00, 0x00}, epcOf(2, 10)});
    // Without a mask the whole EPC must match, and the given one starts 00 00.
    EXPECT_EQ(read(given, 3, 0, 1).status, status::kNoTag);
    // Mask{10, 2} compares bytes 10 and 11, which are 00 02 only in the second tag; Mask{0, 2}
    // compares 00 00 with AA AA and BB BB, and Mask{11, 2} would reach a thirteenth byte of a
    // 12-byte EPC.
    const Reply r = read(given, 3, 0, 1, kZero, Mask{10, 2});
    EXPECT_EQ(r.status, status::kSuccess);
    EXPECT_EQ(r.data, (Bytes{0x42, 0x00}));
    EXPECT_EQ(read(given, 3, 0, 1, kZero, Mask{0, 2}).status, status::kNoTag);
    EXPECT_EQ(read(given, 3, 0, 1, kZero, Mask{11, 2}).status, status::kParameterError);
    // Mask over a common part: the first tag in the field answers.
    const Reply first = read(given, 1, 2, 1, kZero, Mask{2, 1});
    EXPECT_EQ(first.data, (Bytes{0xAA, 0xAA}));
}

TEST_F(SimEpc, WritesAndErasesStick) {
    const Bytes epc = epcOf(3);
    const TagId id = add(epc);
    for (std::uint8_t cmd : {command::kWriteCardG2, command::kWriteBlockG2}) {
        SCOPED_TRACE(static_cast<int>(cmd));
        // The last word carries the command, so the second pass cannot succeed on the first pass's
        // data.
        const Bytes data{0x01, 0x02, 0x03, 0x04, cmd, cmd};
        EXPECT_EQ(write(epc, 3, 4, data, kZero, cmd).status, status::kSuccess);
        EXPECT_EQ(read(epc, 3, 4, 3).data, data);
        // Three words from word 30 run past the 32-word user bank; the reply carries only the tag
        // error byte.
        EXPECT_EQ(write(epc, 3, 30, data, kZero, cmd).data, Bytes{0x03});
    }
    // Erase zeroes two words from word 5 and leaves word 4 as written.
    EXPECT_EQ(host.ask(command::kEraseCardG2, epcParams(epc, cat({{3, 5, 2}, kZero}))).status, status::kSuccess);
    EXPECT_EQ(read(epc, 3, 4, 3).data, (Bytes{0x01, 0x02, 0, 0, 0, 0}));
    EXPECT_EQ(write(epc, 3, 0, {}).status, status::kParameterError);

    // The TID comes permanently locked.
    const Reply tid = write(epc, 2, 0, {0x00, 0x00});
    EXPECT_EQ(tid.status, status::kTagError);
    EXPECT_EQ(tid.data, Bytes{g2::kMemoryLocked});

    // A new PC length changes what the inventory reports; the StoredCRC follows.
    EXPECT_EQ(write(epc, 1, 1, {0x10, 0x00}).status, status::kSuccess);
    EXPECT_EQ(allRecords(inventory()), records({Bytes(epc.begin(), epc.begin() + 4)}));
    const G2Tag& t = tag(id);
    EXPECT_EQ(t.epcBank[0] << 8 | t.epcBank[1], gen2Crc16(std::span(t.epcBank).subspan(2, 6)));
    // The tag is now addressed by its 4-byte EPC; writing 0xFFFF over StoredCRC still leaves it
    // equal to the CRC computed from PC and EPC.
    EXPECT_EQ(write(Bytes(epc.begin(), epc.begin() + 4), 1, 0, {0xFF, 0xFF}).status, status::kSuccess);
    EXPECT_EQ(t.epcBank[0] << 8 | t.epcBank[1], gen2Crc16(std::span(t.epcBank).subspan(2, 6)));
}

TEST_F(SimEpc, LocksAndPasswordsGuardMemory) {
    const Bytes epc = epcOf(5);
    struct Case {
        const char* name;
        std::uint8_t target, action;
        std::uint8_t mem, ptr;
        bool writeOp;
        Bytes pwd;
        std::uint8_t st;
        Bytes data;  // tag error code for 0xFC
    };
    // Lock actions as the case names use them: 0 open, 1 permanently open, 2 password protected, 3
    // permanently locked. A wrong password fails even on an open bank, and locking one target
    // leaves the other targets readable and writable.
    const Case cases[] = {
        {"open bank, no password", g2::kEpcBank, 0, 1, 2, true, kZero, 0x00, {}},
        {"open bank, right password", g2::kEpcBank, 0, 1, 2, true, kAccess, 0x00, {}},
        {"open bank, wrong password", g2::kEpcBank, 0, 1, 2, true, kWrong, 0x05, {}},
        {"permanently open bank", g2::kEpcBank, 1, 1, 2, true, kZero, 0x00, {}},
        {"protected bank, no password", g2::kEpcBank, 2, 1, 2, true, kZero, 0xFC, {0x04}},
        {"protected bank, right password", g2::kEpcBank, 2, 1, 2, true, kAccess, 0x00, {}},
        {"permanently locked bank", g2::kEpcBank, 3, 1, 2, true, kAccess, 0xFC, {0x04}},
        {"user lock leaves EPC bank", g2::kUserBank, 3, 1, 2, true, kZero, 0x00, {}},
        {"locked user bank", g2::kUserBank, 3, 3, 0, true, kAccess, 0xFC, {0x04}},
        {"protected kill password, read without", g2::kKillPassword, 2, 0, 0, false, kZero, 0xFC, {0x04}},
        {"protected kill password, read with", g2::kKillPassword, 2, 0, 0, false, kAccess, 0x00, {0, 0}},
        {"protected kill password leaves access password", g2::kKillPassword, 2, 0, 2, false, kZero, 0x00,
         {0x55, 0x66}},
        {"unreadable access password", g2::kAccessPassword, 3, 0, 2, false, kAccess, 0xFC, {0x04}},
        {"unreadable access password leaves kill", g2::kAccessPassword, 3, 0, 0, false, kZero, 0x00, {0, 0}},
        {"protected access password, write with", g2::kAccessPassword, 2, 0, 3, true, kAccess, 0x00, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.tags().clear();
        G2Tag& t = tag(add(epc));
        t.setAccessPassword(kAccess);
        // Each case starts from a fresh tag with the access password set, then sets the lock
        // straight in the tag's lock table.
        t.locks[c.target] = c.action;
        const Reply r = c.writeOp ? write(epc, c.mem, c.ptr, {0x12, 0x34}, c.pwd) : read(epc, c.mem, c.ptr, 1, c.pwd);
        EXPECT_EQ(r.status, c.st);
        // A successful write returns no data, so only failures and reads have data to compare.
        if (c.st != 0x00 || !c.writeOp) {
            EXPECT_EQ(r.data, c.data);
        }
        Bytes after;
        // Reads the word back from the tag object; a write must have changed it exactly when the
        // reply said success.
        t.read(c.mem, c.ptr, 1, true, after);
        if (c.writeOp) {
            EXPECT_EQ(after == Bytes({0x12, 0x34}), c.st == 0x00);
        }
    }
}

TEST_F(SimEpc, WriteEpcRenamesTheTagInTheField) {
    // WriteEpc selects by no EPC: its parameters are word count, password and the new EPC, so an
    // empty field reports no tag.
    EXPECT_EQ(host.ask(command::kWriteEpcG2, cat({{0x02}, kZero, {1, 2, 3, 4}})).status, status::kNoTag);
    // The read-protected tag is passed over and the other one is renamed.
    tag(add(epcOf(1))).readProtected = true;
    const TagId id = add(epcOf(2));
    const Bytes fresh{0x30, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    EXPECT_EQ(host.ask(command::kWriteEpcG2, cat({{0x04}, kZero, fresh})).status, status::kSuccess);
    EXPECT_EQ(allRecords(inventory()), records({fresh}));
    // Eight new bytes are four words, and the PC length field follows them.
    EXPECT_EQ(tag(id).pc() >> 11, 4);

    struct Case {
        const char* name;
        std::uint8_t lock;
        Bytes pwd;
        std::size_t words;
        std::uint8_t st;
        Bytes data;
    };
    // Each case resets the access password and the EPC bank lock, then writes the given number of
    // words of 0xEE.
    const Case cases[] = {
        {"locked EPC bank", 3, kAccess, 2, 0xFC, {0x04}},
        {"protected, no password", 2, kZero, 2, 0xFC, {0x04}},
        {"protected, right password", 2, kAccess, 2, 0x00, {}},
        {"wrong password", 0, kWrong, 2, 0x05, {}},
        {"longer than the bank", 0, kZero, 9, 0xFC, {0x03}},
        {"no words", 0, kZero, 0, 0xFF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tag(id).setAccessPassword(kAccess);
        tag(id).locks[g2::kEpcBank] = c.lock;
        const Reply r = host.ask(command::kWriteEpcG2,
                                 cat({{static_cast<std::uint8_t>(c.words)}, c.pwd, Bytes(2 * c.words, 0xEE)}));
        EXPECT_EQ(r.status, c.st);
        EXPECT_EQ(r.data, c.data);
    }
    // A count of two words with only two data bytes is a length error.
    EXPECT_EQ(host.ask(command::kWriteEpcG2, cat({{0x02}, kZero, {1, 2}})).status, status::kLengthError);
}

// ---- Protection, kill, EAS ------------------------------------------------------

TEST_F(SimEpc, LockCommandKeepsPermanentSettings) {
    const Bytes epc = epcOf(6);
    auto lock = [&](std::uint8_t select, std::uint8_t action, const Bytes& pwd) {
        return host.ask(command::kSetCardProtectG2, epcParams(epc, cat({{select, action}, pwd}))).status;
    };
    struct Case {
        const char* name;
        std::uint8_t before, select, action;
        Bytes pwd;
        std::uint8_t st, after;
    };
    // before is the lock set straight on the tag, and after is what it must hold afterwards.
    // Permanently open refuses protection. Permanently locked refuses opening, but locking it for
    // good again succeeds. A zero password is refused outright, and target 5 or action 4 gives
    // 0xFF.
    const Case cases[] = {
        {"protect the EPC bank", 0, g2::kEpcBank, 2, kAccess, 0x00, 2},
        {"lock the user bank for good", 0, g2::kUserBank, 3, kAccess, 0x00, 3},
        {"open a protected password", 2, g2::kKillPassword, 0, kAccess, 0x00, 0},
        {"permanently open cannot lock", 1, g2::kAccessPassword, 2, kAccess, 0x11, 1},
        {"permanently locked stays", 3, g2::kEpcBank, 0, kAccess, 0x12, 3},
        {"permanently locked again is no change", 3, g2::kEpcBank, 3, kAccess, 0x00, 3},
        {"zero password refused", 0, g2::kEpcBank, 2, kZero, 0x0C, 0},
        {"wrong password", 0, g2::kEpcBank, 2, kWrong, 0x05, 0},
        {"no such target", 0, 5, 2, kAccess, 0xFF, 0},
        {"no such action", 0, g2::kEpcBank, 4, kAccess, 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.tags().clear();
        G2Tag& t = tag(add(epc));
        t.setAccessPassword(kAccess);
        // Target 5 has no lock slot, so that case checks slot 0, which must stay 0.
        const std::uint8_t target = c.select <= 4 ? c.select : 0;
        t.locks[target] = c.before;
        EXPECT_EQ(lock(c.select, c.action, c.pwd), c.st);
        EXPECT_EQ(t.locks[target], c.after);
    }
    // A tag without an access password is not opened by one.
    model.tags().clear();
    add(epc);
    // This tag's access password is still zero, so a non-zero password does not match it.
    EXPECT_EQ(lock(g2::kEpcBank, 2, kAccess), status::kWrongPassword);
    EXPECT_EQ(host.ask(command::kSetCardProtectG2, epcParams(epcOf(7), cat({{2, 2}, kAccess}))).status,
              status::kNoTag);
}

TEST_F(SimEpc, KillNeedsTheKillPassword) {
    const Bytes epc = epcOf(8);
    const TagId id = add(epc);
    const TagId plain = add(epcOf(9));
    tag(id).setKillPassword(kKill);
    auto kill = [&](const Bytes& e, const Bytes& pwd) {
        return host.ask(command::kDestroyCardG2, epcParams(e, pwd)).status;
    };
    // A zero kill password sent gets its own status, distinct from a wrong one.
    EXPECT_EQ(kill(epc, kZero), status::kZeroKillPassword);
    EXPECT_EQ(kill(epc, kWrong), status::kWrongKillPassword);
    EXPECT_EQ(kill(epcOf(9), kKill), status::kWrongKillPassword) << "a zero kill password never matches";
    EXPECT_EQ(kill(epcOf(10), kKill), status::kNoTag);
    EXPECT_EQ(kill(epc, kKill), status::kSuccess);
    EXPECT_TRUE(tag(id).killed);
    EXPECT_FALSE(tag(plain).killed);
    // Only the tag without a kill password is still listed, and the killed tag answers neither
    // reads nor a second kill.
    EXPECT_EQ(allRecords(inventory()), records({epcOf(9)}));
    EXPECT_EQ(read(epc, 1, 2, 1).status, status::kNoTag);
    EXPECT_EQ(kill(epc, kKill), status::kNoTag);
}

TEST_F(SimEpc, ReadProtectionHidesTheTag) {
    const Bytes epc = epcOf(11);
    // The multi-tag commands take only the password, with no EPC to select by.
    auto single = [&](std::uint8_t cmd, const Bytes& pwd) { return host.ask(cmd, pwd); };
    // The check takes no parameters and reports no tag on an empty field.
    EXPECT_EQ(host.ask(command::kCheckReadProtectedG2).status, status::kNoTag);
    const TagId id = add(epc);
    EXPECT_EQ(host.ask(command::kSetReadProtectG2, epcParams(epc, kAccess)).status, status::kWrongPassword)
        << "the tag has no access password yet";
    tag(id).setAccessPassword(kAccess);
    EXPECT_EQ(host.ask(command::kSetReadProtectG2, epcParams(epc, kZero)).status, status::kZeroAccessPassword);
    EXPECT_EQ(host.ask(command::kSetReadProtectG2, epcParams(epc, kWrong)).status, status::kWrongPassword);
    // Data 0x00 while no tag is protected, 0x01 once one is.
    EXPECT_EQ(host.ask(command::kCheckReadProtectedG2).data, Bytes{0x00});
    EXPECT_EQ(host.ask(command::kSetReadProtectG2, epcParams(epc, kAccess)).status, status::kSuccess);

    // A protected tag drops out of inventory and out of addressed reads, even with the right
    // password.
    EXPECT_EQ(inventory()[0].status, status::kNoTag);
    EXPECT_EQ(read(epc, 1, 2, 1, kAccess).status, status::kNoTag);
    EXPECT_EQ(host.ask(command::kCheckReadProtectedG2).data, Bytes{0x01});
    // Protecting every tag is refused while one already is. Removal needs a non-zero, matching
    // password and then reports that nothing is left to remove.
    EXPECT_EQ(single(command::kSetMultiReadProtectG2, kAccess).status, status::kAlreadyProtected);
    EXPECT_EQ(single(command::kRemoveReadProtectG2, kZero).status, status::kZeroAccessPassword);
    EXPECT_EQ(single(command::kRemoveReadProtectG2, kWrong).status, status::kWrongPassword);
    EXPECT_EQ(single(command::kRemoveReadProtectG2, kAccess).status, status::kSuccess);
    EXPECT_EQ(single(command::kRemoveReadProtectG2, kAccess).status, status::kNotProtected);
    EXPECT_EQ(allRecords(inventory()), records({epc}));

    EXPECT_EQ(single(command::kSetMultiReadProtectG2, kWrong).status, status::kWrongPassword);
    EXPECT_EQ(single(command::kSetMultiReadProtectG2, kAccess).status, status::kSuccess);
    EXPECT_TRUE(tag(id).readProtected);
    // A three-byte password is a length error.
    EXPECT_EQ(single(command::kSetMultiReadProtectG2, {1, 2, 3}).status, status::kLengthError);
}

TEST_F(SimEpc, EasAlarmFollowsTheBit) {
    const Bytes epc = epcOf(12);
    auto setEas = [&](std::uint8_t on, const Bytes& pwd) {
        // Password first, then the alarm byte.
        return host.ask(command::kSetEasAlarmG2, epcParams(epc, cat({pwd, {on}})));
    };
    EXPECT_EQ(host.ask(command::kCheckEasAlarmG2).status, status::kNoTag);
    const TagId id = add(epc);
    tag(id).setAccessPassword(kAccess);
    EXPECT_EQ(setEas(1, kZero).status, status::kWrongPassword) << "needs the secured state";
    // 2 is not an alarm setting.
    EXPECT_EQ(setEas(2, kAccess).status, status::kParameterError);
    // A non-default address shows that both the set and the check replies carry the reader's
    // address.
    model.state().address = 0x07;
    const Reply on = setEas(1, kAccess);
    EXPECT_EQ(on.status, status::kSuccess);
    EXPECT_EQ(on.address, 0x07);
    const Reply check = host.ask(command::kCheckEasAlarmG2);
    EXPECT_EQ(check.status, status::kSuccess);
    EXPECT_EQ(check.address, 0x07);
    tag(id).readProtected = true;  // the alarm still sounds
    EXPECT_EQ(host.ask(command::kCheckEasAlarmG2).status, status::kSuccess);
    tag(id).readProtected = false;
    EXPECT_EQ(setEas(0, kAccess).status, status::kSuccess);
    // With the alarm off, the check finds no tag.
    EXPECT_EQ(host.ask(command::kCheckEasAlarmG2).status, status::kNoTag);
}

TEST_F(SimEpc, UserBlocksLockForGood) {
    const Bytes epc = epcOf(13);
    add(epc);
    auto lockBlock = [&](std::uint8_t block, const Bytes& pwd = kZero) {
        return host.ask(command::kLockUserBlockG2, epcParams(epc, cat({pwd, {block}})));
    };
    // Block numbers are even word addresses, each block covering two words. Block 2 locks words 2
    // and 3, odd block 3 is a parameter error, block 30 locks the last two words and block 32 lies
    // past the bank. Locking twice is reported, and a password on a tag whose access password is
    // zero is wrong.
    EXPECT_EQ(lockBlock(2).status, status::kSuccess);
    EXPECT_EQ(lockBlock(2).status, status::kAlreadyLocked);
    EXPECT_EQ(lockBlock(3).status, status::kParameterError);
    EXPECT_EQ(lockBlock(30).status, status::kSuccess);
    EXPECT_EQ(lockBlock(32).data, Bytes{g2::kMemoryOverrun});
    EXPECT_EQ(lockBlock(4, kAccess).status, status::kWrongPassword);
    struct Case {
        std::uint8_t word;
        bool locked;
    };
    // Words 1 and 4 sit outside blocks 2 and 30 and stay writable.
    for (const Case& c : {Case{1, false}, Case{2, true}, Case{3, true}, Case{4, false}, Case{31, true}}) {
        SCOPED_TRACE(static_cast<int>(c.word));
        const Reply r = write(epc, 3, c.word, {0xAB, 0xCD});
        EXPECT_EQ(r.status, c.locked ? status::kTagError : status::kSuccess);
    }
    // Reads are not affected.
    EXPECT_EQ(read(epc, 3, 2, 2).status, status::kSuccess);
}

}  // namespace
