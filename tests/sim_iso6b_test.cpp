// The simulated reader's ISO 18000-6B tags, driven by raw command frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "model_client.h"
#include "reader_model.h"

namespace {

using namespace rq71::sim;

// Drives the simulated reader's 6B commands through the client against tags whose memory is set up
// directly, and checks identifiers, statuses and memory contents. add places test data from byte
// 18 on, and conditional pads its pattern into a fixed 11-byte parameter block. addressed puts the
// start byte before the tag identifier. ids splits a reply into 8-byte identifiers after its count
// byte. Each test pairs reader replies with what the model's tags hold.
Bytes uidOf(std::uint8_t n) { return {0xE0, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, n}; }

class Sim6b : public ::testing::Test {
protected:
    Iso6bTag& add(std::uint8_t n, const Bytes& data = {}) {
        Iso6bTag t = Iso6bTag::make(uidOf(n));
        // Data lands from byte 18, which the lock checks below show is free, while byte 17 is
        // factory locked.
        std::copy(data.begin(), data.end(), t.memory.begin() + 18);
        return *model.tags().iso6b(model.tags().add(t));
    }
    Reply conditional(std::uint8_t cond, std::uint8_t start, std::uint8_t mask, const Bytes& pattern) {
        Bytes p{cond, start, mask};
        p.insert(p.end(), pattern.begin(), pattern.end());
        // Condition, start address and mask byte, then the pattern zero-padded to eight bytes;
        // resize also cuts a longer pattern.
        p.resize(11, 0);
        return host.ask(command::kInventory2_6B, p);
    }
    static std::vector<Bytes> ids(const Reply& r) {
        std::vector<Bytes> out;
        for (std::size_t i = 1; i + 8 <= r.data.size(); i += 8) out.emplace_back(r.data.begin() + i, r.data.begin() + i + 8);
        // The count byte must agree with the identifiers that follow it.
        EXPECT_EQ(out.size(), r.data.at(0));
        return out;
    }
    // ID, then the command's bytes: address first for read, write and lock.
    Bytes addressed(std::uint8_t start, std::uint8_t n, const Bytes& tail = {}) {
        return join({{start}, uidOf(n), tail});
    }

    ReaderModel model;
    ModelClient host{model};
};

TEST_F(Sim6b, SingleInventoryReportsOneIdentifier) {
    // An empty field answers status 0xFB with no data, and a G2 tag is not seen either.
    EXPECT_EQ(host.send(command::kInventory6B), std::vector<Frame>{makeReply(0x00, 0x50, 0xFB)});
    model.tags().add(G2Tag::make({0xE2, 0x00}));  // not a 6B tag
    EXPECT_EQ(host.ask(command::kInventory6B).status, status::kNoTag);
    add(3);
    add(4);
    const auto frames = host.send(command::kInventory6B);
    EXPECT_EQ(frames, std::vector<Frame>{makeReply(0x00, 0x50, 0x00, uidOf(3))});
    // Only the first tag added is reported, and the frame's leading length byte is 13.
    EXPECT_EQ(frames.at(0)[0], 13);
}

TEST_F(Sim6b, ConditionalInventoryComparesMaskedBytes) {
    add(1, {0x10, 0x20, 0x30});
    add(2, {0x10, 0x21, 0x00});
    add(3, {0x0F, 0xFF, 0xFF});
    add(4, {0x11, 0x00, 0x00});
    struct Case {
        const char* name;
        std::uint8_t cond, start, mask;
        Bytes pattern;
        std::vector<std::uint8_t> found;
    };
    // Mask bit 7 selects the first pattern byte, bit 6 the second and so on: 0xC0 compares two
    // bytes, 0xA0 the first and third. Greater and less read the masked bytes as one big-endian
    // number, so against 1020 tag 2 (1021) and tag 4 (1100) are greater, and below 1021 lie tag 1
    // (1020) and tag 3 (0FFF). A start past memory matches nothing, and mask 0 matches everything.
    const Case cases[] = {
        {"equal over two bytes", 0, 18, 0xC0, {0x10, 0x20}, {1}},
        {"equal over the first byte", 0, 18, 0x80, {0x10}, {1, 2}},
        {"different", 1, 18, 0xC0, {0x10, 0x20}, {2, 3, 4}},
        {"greater as a number", 2, 18, 0xC0, {0x10, 0x20}, {2, 4}},
        {"less as a number", 3, 18, 0xC0, {0x10, 0x21}, {1, 3}},
        {"mask skips a byte", 0, 18, 0xA0, {0x10, 0xEE, 0x30}, {1}},
        {"the identifier itself", 0, 0, 0xFF, uidOf(2), {2}},
        {"console default: first byte not zero", 1, 0, 0x80, {0x00}, {1, 2, 3, 4}},
        {"no byte masked: all equal", 0, 0, 0x00, {}, {1, 2, 3, 4}},
        {"past the memory", 0, 230, 0xFF, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = conditional(c.cond, c.start, c.mask, c.pattern);
        std::vector<Bytes> want;
        for (std::uint8_t n : c.found) want.push_back(uidOf(n));
        EXPECT_EQ(r.status, want.empty() ? status::kNoTag : status::kInventory6bDone);
        EXPECT_EQ(ids(r), want);
    }
    // Condition 4 is not defined, and a three-byte block is too short.
    EXPECT_EQ(conditional(4, 0, 0x80, {}).status, status::kParameterError);
    EXPECT_EQ(host.ask(command::kInventory2_6B, Bytes{0, 0, 0x80}).status, status::kLengthError);
}

TEST_F(Sim6b, CrowdsEndAsAReaderWould) {
    for (std::uint8_t i = 0; i < 40; ++i) add(i);
    model.radio().settings().tagReadMs = 0;
    // The first byte differs from zero in all 40 tags, but the reply stops at 31 identifiers: 1 +
    // 31 * 8 = 249 data bytes, which fit into 256 with the frame's other 6 bytes.
    Reply r = conditional(1, 0, 0x80, {});
    EXPECT_EQ(r.status, status::kResultsFull6b);
    EXPECT_EQ(ids(r).size(), 31u);
    EXPECT_LE(r.data.size() + 6, kMaxFrameSize);

    model.radio().settings().tagReadMs = 100;
    // Five scan-time units at 100 ms a tag take the first five tags, with a status of their own.
    model.state().scanTime = 5;
    r = conditional(1, 0, 0x80, {});
    EXPECT_EQ(r.status, status::kScanTimeRanOut6b);
    EXPECT_EQ(ids(r), (std::vector<Bytes>{uidOf(0), uidOf(1), uidOf(2), uidOf(3), uidOf(4)}));
}

TEST_F(Sim6b, ReadWriteAndByteLocks) {
    add(7);
    const Bytes zeros6(6, 0);
    const Bytes trailer(6, 0xEE);  // whatever the host puts there
    auto readBytes = [&](std::uint8_t start, std::uint8_t count) {
        return host.ask(command::kReadCard6B, addressed(start, 7, {count}));
    };
    auto writeBytes = [&](std::uint8_t start, const Bytes& data) {
        // Each write sends six trailing bytes after the data, and these are not written.
        return host.ask(command::kWriteCard6B, addressed(start, 7, join({data, trailer})));
    };
    EXPECT_EQ(readBytes(0, 8).data, uidOf(7));
    EXPECT_EQ(writeBytes(20, {0xA1, 0xA2, 0xA3}).status, status::kSuccess);
    EXPECT_EQ(readBytes(19, 6).data, (Bytes{0x00, 0xA1, 0xA2, 0xA3, 0x00, 0x00})) << "the six trailing bytes are not data";

    struct Case {
        const char* name;
        std::uint8_t cmd;
        Bytes params;
        std::uint8_t st;
        Bytes data;
    };
    // Byte 17 is factory locked and byte 18 free, and writes at byte 4 or locks on byte 0 are
    // refused. Reads accept 1 to 32 bytes, a write with no data bytes gives 0xFD, and another
    // tag's identifier gives 0xFB.
    const Case cases[] = {
        {"read past the memory", command::kReadCard6B, addressed(230, 7, {8}), 0xFC, {0x03}},
        {"read nothing", command::kReadCard6B, addressed(0, 7, {0}), 0xFF, {}},
        {"read more than 32", command::kReadCard6B, addressed(0, 7, {33}), 0xFF, {}},
        {"read another tag", command::kReadCard6B, addressed(0, 8, {1}), 0xFB, {}},
        {"write the factory-locked identifier", command::kWriteCard6B, addressed(4, 7, join({{1}, zeros6})), 0x10,
         {}},
        {"write past the memory", command::kWriteCard6B, addressed(233, 7, join({{1, 2}, zeros6})), 0xFC, {0x03}},
        {"write without data", command::kWriteCard6B, addressed(20, 7, zeros6), 0xFD, {}},
        {"check a factory lock", command::kCheckLock6B, addressed(17, 7), 0x00, {0x01}},
        {"check a free byte", command::kCheckLock6B, addressed(18, 7), 0x00, {0x00}},
        {"check past the memory", command::kCheckLock6B, addressed(234, 7), 0xFC, {0x03}},
        {"lock a locked byte", command::kLockByte6B, addressed(0, 7), 0x12, {}},
        {"lock past the memory", command::kLockByte6B, addressed(240, 7), 0xFC, {0x03}},
        {"lock another tag", command::kLockByte6B, addressed(30, 9), 0xFB, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = host.ask(c.cmd, c.params);
        EXPECT_EQ(r.status, c.st);
        EXPECT_EQ(r.data, c.data);
    }

    EXPECT_EQ(host.ask(command::kLockByte6B, addressed(22, 7)).status, status::kSuccess);
    EXPECT_EQ(host.ask(command::kCheckLock6B, addressed(22, 7)).data, Bytes{0x01});
    // The write stops at the locked byte and keeps what came before it.
    EXPECT_EQ(writeBytes(20, {0xB1, 0xB2, 0xB3, 0xB4}).status, status::kBytesLocked);
    // Bytes 20 and 21 take the new values, byte 22 keeps 0xA3 from the first write and byte 23 is
    // untouched.
    EXPECT_EQ(readBytes(20, 4).data, (Bytes{0xB1, 0xB2, 0xA3, 0x00}));
}

}  // namespace
