// ISO 18000-6B inventories and byte memory access.
//
// The conditional inventory compares the masked pattern bytes (mask bit 7
// for pattern byte 0) with the tag bytes from the start address on, as one
// big-endian number: equal, different, greater or less. A tag whose memory
// ends before a masked byte does not answer. One reply frame holds at most
// 31 identifiers; a larger crowd ends with "results full" (0x18).
//
// The write command carries six bytes behind the data (the host library
// sends them as zeros); the reader ignores them, so the data are the bytes
// between the identifier and those six. A write stops at the first
// permanently locked byte, keeping what it wrote before it, with 0x10.
#include "command_support.h"

namespace rq71::sim {

namespace {

using detail::answer;
using detail::tagError;

constexpr std::size_t kMaxBytes = 32;
constexpr std::size_t kWriteTrailer = 6;
constexpr std::size_t kMaxIdsPerFrame = (kMaxFrameSize - 7) / 8;

Iso6bTag* byUid(ReaderModel& m, std::span<const std::uint8_t> uid) {
    for (Iso6bTag& t : m.tags().iso6bTags())
        if (std::equal(uid.begin(), uid.end(), t.memory.begin(), t.memory.begin() + 8)) return &t;
    return nullptr;
}

std::vector<Frame> inventorySingle(ReaderModel& m, const Request& req) {
    const InventoryRound round = m.inventory6B();
    if (round.tags.empty()) return answer(m, req, status::kNoTag);
    return answer(m, req, status::kSuccess, m.tags().iso6b(round.tags.front())->uid());
}

bool meetsCondition(const Iso6bTag& t, std::uint8_t condition, std::size_t start, std::uint8_t mask,
                    std::span<const std::uint8_t> pattern) {
    int order = 0;  // of the tag's bytes against the pattern, first difference decides
    for (std::size_t i = 0; i < 8; ++i) {
        if (!(mask & (0x80 >> i))) continue;
        if (start + i >= t.memory.size()) return false;
        if (order == 0 && t.memory[start + i] != pattern[i]) order = t.memory[start + i] < pattern[i] ? -1 : 1;
    }
    switch (condition) {
    case 0: return order == 0;
    case 1: return order != 0;
    case 2: return order > 0;
    default: return order < 0;
    }
}

std::vector<Frame> inventoryConditional(ReaderModel& m, const Request& req) {
    if (auto r = detail::wrongLength(m, req, 11)) return *r;
    const auto p = req.params;
    const std::uint8_t condition = p[0], mask = p[2];
    const std::size_t start = p[1];
    if (condition > 3) return answer(m, req, status::kParameterError);
    const auto pattern = p.subspan(3, 8);
    const InventoryRound round =
        m.inventory6B([&](const Iso6bTag& t) { return meetsCondition(t, condition, start, mask, pattern); });
    const std::size_t n = std::min(round.tags.size(), kMaxIdsPerFrame);
    Bytes data{static_cast<std::uint8_t>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const Bytes uid = m.tags().iso6b(round.tags[i])->uid();
        data.insert(data.end(), uid.begin(), uid.end());
    }
    std::uint8_t st = status::kInventory6bDone;
    if (n == 0 && !round.ranOut) st = status::kNoTag;
    else if (round.tags.size() > n) st = status::kResultsFull6b;
    else if (round.ranOut) st = status::kScanTimeRanOut6b;
    return answer(m, req, st, data);
}

std::vector<Frame> readCard(ReaderModel& m, const Request& req) {
    if (auto r = detail::wrongLength(m, req, 10)) return *r;
    const std::size_t start = req.params[0], count = req.params[9];
    if (count == 0 || count > kMaxBytes) return answer(m, req, status::kParameterError);
    const Iso6bTag* t = byUid(m, req.params.subspan(1, 8));
    if (!t) return answer(m, req, status::kNoTag);
    if (start + count > t->memory.size()) return tagError(m, req, g2::kMemoryOverrun);
    return answer(m, req, status::kSuccess, std::span(t->memory).subspan(start, count));
}

std::vector<Frame> writeCard(ReaderModel& m, const Request& req) {
    const auto p = req.params;
    if (p.size() < 9 + 1 + kWriteTrailer) return answer(m, req, status::kLengthError);
    const std::size_t start = p[0];
    const auto data = p.subspan(9, p.size() - 9 - kWriteTrailer);
    if (data.size() > kMaxBytes) return answer(m, req, status::kParameterError);
    Iso6bTag* t = byUid(m, p.subspan(1, 8));
    if (!t) return answer(m, req, status::kNoTag);
    if (start + data.size() > t->memory.size()) return tagError(m, req, g2::kMemoryOverrun);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (t->locked[start + i]) return answer(m, req, status::kBytesLocked);
        t->memory[start + i] = data[i];
    }
    return answer(m, req, status::kSuccess);
}

// CheckLock and LockByte: address and identifier.
template <bool Lock>
std::vector<Frame> byteLock(ReaderModel& m, const Request& req) {
    if (auto r = detail::wrongLength(m, req, 9)) return *r;
    const std::size_t at = req.params[0];
    Iso6bTag* t = byUid(m, req.params.subspan(1, 8));
    if (!t) return answer(m, req, status::kNoTag);
    if (at >= t->memory.size()) return tagError(m, req, g2::kMemoryOverrun);
    if (!Lock) {
        const std::uint8_t state[1]{t->locked[at] ? std::uint8_t{1} : std::uint8_t{0}};
        return answer(m, req, status::kSuccess, state);
    }
    if (t->locked[at]) return answer(m, req, status::kAlreadyLocked);
    t->locked[at] = true;
    return answer(m, req, status::kSuccess);
}

}  // namespace

void addIso6bCommands(ReaderModel& model) {
    model.setHandler(command::kInventory6B, inventorySingle);
    model.setHandler(command::kInventory2_6B, inventoryConditional);
    model.setHandler(command::kReadCard6B, readCard);
    model.setHandler(command::kWriteCard6B, writeCard);
    model.setHandler(command::kCheckLock6B, byteLock<false>);
    model.setHandler(command::kLockByte6B, byteLock<true>);
}

}  // namespace rq71::sim
