// Small helpers the command groups share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "reader_model.h"

namespace rq71::sim::detail {

inline bool allZero(std::span<const std::uint8_t> b) {
    return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

inline std::vector<Frame> answer(ReaderModel& m, const Request& req, std::uint8_t st,
                                 std::span<const std::uint8_t> data = {}) {
    return {m.reply(req, st, data)};
}

inline std::vector<Frame> tagError(ReaderModel& m, const Request& req, std::uint8_t code) {
    const std::uint8_t data[1]{code};
    return answer(m, req, status::kTagError, data);
}

// A command whose parameters are exactly n bytes; others get 0xFD.
inline std::optional<std::vector<Frame>> wrongLength(ReaderModel& m, const Request& req, std::size_t n) {
    if (req.params.size() == n) return std::nullopt;
    return answer(m, req, status::kLengthError);
}

// An EPC C1G2 command that names its tag: EPC word count, EPC, the
// command's own bytes, then MaskAdr and MaskLen if present.
struct Addressed {
    Bytes epc;
    std::span<const std::uint8_t> body;  // the command's own bytes
    bool masked = false;
    std::uint8_t maskAdr = 0, maskLen = 0;
};

// p starts at the EPC word count; bodyLen bytes follow the EPC. nullopt
// when the length fits neither layout.
inline std::optional<Addressed> parseAddressed(std::span<const std::uint8_t> p, std::size_t bodyLen) {
    if (p.empty()) return std::nullopt;
    const std::size_t e = 2u * p[0];
    const std::size_t plain = 1 + e + bodyLen;
    if (p.size() != plain && p.size() != plain + 2) return std::nullopt;
    Addressed a;
    a.epc.assign(p.begin() + 1, p.begin() + 1 + static_cast<std::ptrdiff_t>(e));
    a.body = p.subspan(1 + e, bodyLen);
    if (p.size() == plain + 2) {
        a.masked = true;
        a.maskAdr = p[plain];
        a.maskLen = p[plain + 1];
    }
    return a;
}

// The mask lies within the EPC given.
inline bool maskValid(const Addressed& a) { return !a.masked || a.maskAdr + a.maskLen <= a.epc.size(); }

// The first tag that answers to the EPC, or to its masked part.
inline G2Tag* selectTag(ReaderModel& m, const Addressed& a) {
    for (G2Tag& t : m.tags().g2Tags()) {
        if (!t.visible()) continue;
        const Bytes epc = t.epc();
        if (!a.masked) {
            if (epc == a.epc) return &t;
            continue;
        }
        const std::size_t end = std::size_t{a.maskAdr} + a.maskLen;
        if (epc.size() >= end && std::equal(epc.begin() + a.maskAdr, epc.begin() + static_cast<std::ptrdiff_t>(end),
                                            a.epc.begin() + a.maskAdr))
            return &t;
    }
    return nullptr;
}

// The addressed tag once the access password has been tried; nullptr with
// the reply to send in `refusal` otherwise. needSecured: the command runs
// only in the secured state. *secured tells which state the tag is in.
inline G2Tag* findTag(ReaderModel& m, const Request& req, const Addressed& a, std::span<const std::uint8_t> password,
                      bool needSecured, std::vector<Frame>& refusal, bool* secured = nullptr) {
    if (!maskValid(a)) {
        refusal = answer(m, req, status::kParameterError);
        return nullptr;
    }
    G2Tag* tag = selectTag(m, a);
    if (!tag) {
        refusal = answer(m, req, status::kNoTag);
        return nullptr;
    }
    const G2Tag::Access acc = tag->access(password);
    if (acc == G2Tag::Access::WrongPassword || (needSecured && acc != G2Tag::Access::Secured)) {
        refusal = answer(m, req, status::kWrongPassword);
        return nullptr;
    }
    if (secured) *secured = acc == G2Tag::Access::Secured;
    return tag;
}

// The one tag a command without EPC works on: the first live one, read
// protection or not (it wins the singulation).
inline G2Tag* singleTag(ReaderModel& m) {
    for (G2Tag& t : m.tags().g2Tags())
        if (!t.killed) return &t;
    return nullptr;
}

}  // namespace rq71::sim::detail
