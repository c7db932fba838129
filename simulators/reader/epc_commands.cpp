// EPC C1G2 inventory and memory access.
//
// Checks run in the order a reader makes them: frame length (0xFD), then
// parameter ranges (0xFF), then the tag (0xFB), its access password (0x05),
// and last what the tag itself says (0xFC with its error code).
#include "command_support.h"

namespace rq71::sim {

namespace {

using detail::answer;
using detail::tagError;

constexpr std::size_t kMaxReadWords = 120;  // the reply frame's room
constexpr std::size_t kMaxTidWords = 15;
constexpr std::size_t kRecordRoom = kMaxFrameSize - 7;  // Len adr cmd status count ... CRC CRC

// Records packed greedily into frames of at most 256 bytes: each frame but
// the last says more follow; the count byte counts that frame's records.
std::vector<Frame> inventoryFrames(ReaderModel& m, const Request& req, const std::vector<Bytes>& records,
                                   bool ranOut) {
    if (records.empty() && !ranOut) {
        const std::uint8_t none[1]{0};
        return answer(m, req, status::kNoTag, none);
    }
    std::vector<Bytes> areas(1);
    std::vector<std::uint8_t> counts(1, 0);
    for (const Bytes& r : records) {
        if (areas.back().size() + r.size() > kRecordRoom) {
            areas.emplace_back();
            counts.push_back(0);
        }
        areas.back().insert(areas.back().end(), r.begin(), r.end());
        ++counts.back();
    }
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const bool last = i + 1 == areas.size();
        const std::uint8_t st =
            !last ? status::kMoreFrames : ranOut ? status::kScanTimeRanOut : status::kInventoryDone;
        Bytes data{counts[i]};
        data.insert(data.end(), areas[i].begin(), areas[i].end());
        frames.push_back(m.reply(req, st, data));
    }
    return frames;
}

Bytes record(std::span<const std::uint8_t> b) {
    Bytes r{static_cast<std::uint8_t>(b.size())};
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

std::vector<Frame> inventory(ReaderModel& m, const Request& req) {
    const auto p = req.params;
    if (p.size() != 0 && p.size() != 2) return answer(m, req, status::kLengthError);
    std::vector<Bytes> records;
    if (p.empty()) {
        const InventoryRound round = m.inventoryG2();
        for (TagId id : round.tags) records.push_back(record(m.tags().g2(id)->epc()));
        return inventoryFrames(m, req, records, round.ranOut);
    }
    const std::size_t adr = p[0], len = p[1];
    if (len == 0 || len > kMaxTidWords) return answer(m, req, status::kParameterError);
    // A tag whose TID is shorter answers with an error and is not listed.
    const InventoryRound round = m.inventoryG2([&](const G2Tag& t) { return adr + len <= t.tid.size() / 2; });
    for (TagId id : round.tags) {
        const Bytes& tid = m.tags().g2(id)->tid;
        records.push_back(record(std::span(tid).subspan(2 * adr, 2 * len)));
    }
    return inventoryFrames(m, req, records, round.ranOut);
}

// ReadCard and EraseCard: EPC, Mem, WordPtr, Num, password.
template <bool Erase>
std::vector<Frame> readOrErase(ReaderModel& m, const Request& req) {
    const auto a = detail::parseAddressed(req.params, 7);
    if (!a) return answer(m, req, status::kLengthError);
    const std::uint8_t mem = a->body[0];
    const std::size_t ptr = a->body[1], num = a->body[2];
    if (mem > g2::kUser || num == 0 || num > kMaxReadWords) return answer(m, req, status::kParameterError);
    std::vector<Frame> refusal;
    bool secured = false;
    G2Tag* tag = detail::findTag(m, req, *a, a->body.subspan(3, 4), false, refusal, &secured);
    if (!tag) return refusal;
    Bytes words;
    const auto err = Erase ? tag->erase(mem, ptr, num, secured) : tag->read(mem, ptr, num, secured, words);
    if (err) return tagError(m, req, *err);
    return answer(m, req, status::kSuccess, words);
}

// WriteCard and WriteBlock: word count, EPC, Mem, WordPtr, data, password.
std::vector<Frame> writeWords(ReaderModel& m, const Request& req) {
    const auto p = req.params;
    if (p.empty()) return answer(m, req, status::kLengthError);
    const std::size_t words = p[0];
    const auto a = detail::parseAddressed(p.subspan(1), 2 + 2 * words + 4);
    if (!a) return answer(m, req, status::kLengthError);
    const std::uint8_t mem = a->body[0];
    const std::size_t ptr = a->body[1];
    if (mem > g2::kUser || words == 0) return answer(m, req, status::kParameterError);
    std::vector<Frame> refusal;
    bool secured = false;
    G2Tag* tag = detail::findTag(m, req, *a, a->body.subspan(2 + 2 * words, 4), false, refusal, &secured);
    if (!tag) return refusal;
    if (const auto err = tag->write(mem, ptr, a->body.subspan(2, 2 * words), secured)) return tagError(m, req, *err);
    return answer(m, req, status::kSuccess);
}

// WriteEPC: to the one tag in the field, password before the new EPC.
std::vector<Frame> writeEpc(ReaderModel& m, const Request& req) {
    const auto p = req.params;
    if (p.empty() || p.size() != 5 + 2u * p[0]) return answer(m, req, status::kLengthError);
    const std::size_t words = p[0];
    if (words == 0 || words > 31) return answer(m, req, status::kParameterError);
    G2Tag* tag = nullptr;
    for (G2Tag& t : m.tags().g2Tags())
        if (t.visible()) {
            tag = &t;
            break;
        }
    if (!tag) return answer(m, req, status::kNoTag);
    const G2Tag::Access acc = tag->access(p.subspan(1, 4));
    if (acc == G2Tag::Access::WrongPassword) return answer(m, req, status::kWrongPassword);
    // PC and EPC in one write, so the EPC bank's lock and size decide.
    const auto pcWord = static_cast<std::uint16_t>((tag->pc() & 0x07FF) | (words << 11));
    Bytes data{static_cast<std::uint8_t>(pcWord >> 8), static_cast<std::uint8_t>(pcWord)};
    data.insert(data.end(), p.begin() + 5, p.end());
    if (const auto err = tag->write(g2::kEpc, 1, data, acc == G2Tag::Access::Secured)) return tagError(m, req, *err);
    return answer(m, req, status::kSuccess);
}

}  // namespace

void addEpcCommands(ReaderModel& model) {
    model.setHandler(command::kInventoryG2, inventory);
    model.setHandler(command::kReadCardG2, readOrErase<false>);
    model.setHandler(command::kEraseCardG2, readOrErase<true>);
    model.setHandler(command::kWriteCardG2, writeWords);
    model.setHandler(command::kWriteBlockG2, writeWords);
    model.setHandler(command::kWriteEpcG2, writeEpc);
}

}  // namespace rq71::sim
