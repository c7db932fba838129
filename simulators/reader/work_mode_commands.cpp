// Work mode, Wiegand, EAS accuracy, offset and trigger times, hopping; and
// the reports of active and trigger mode.
//
// Report layout on the serial port and TCP (ModeState bit 1 set; the XYLOR
// flag changes nothing here): one frame per tag and round, laid out as a
// reply, Len, address, 0xEE, status 0x00, data, CRC. The data are
//   memory area 0..3: WordCount words of that bank from StartAddress (a word
//                     address, or a byte address with ModeState bit 3), read
//                     without password; a tag whose words cannot be read
//                     (overrun, locked passwords) is not reported;
//   4 (multi-tag):    the EPC, every tag, no filter time;
//   5 (single-tag):   the EPC of the first tag only;
//   6 (EAS):          nothing; one empty frame per round while any tag in the
//                     field has its EAS bit set.
// ISO 18000-6B tags (ModeState bit 0): areas 4 and 5 report the identifier,
// 0..3 WordCount x 2 bytes from byte StartAddress; EAS reports nothing.
// FilterTime (s) keeps a tag from being reported again that soon (areas
// 0..3 and 5). With Wiegand output (bit 1 clear) nothing goes to the port:
// the first 3 (Wiegand 26) or 4 (Wiegand 34) data bytes, reversed when
// sent low byte first, go out as one WiegandWord with its parity bits.
#include <bit>

#include "command_support.h"

namespace rq71::sim {

namespace {

using detail::answer;
using detail::wrongLength;

template <typename Ok, typename Apply>
ReaderModel::Handler oneByte(Ok ok, Apply apply) {
    return [ok, apply](ReaderModel& m, const Request& req) -> std::vector<Frame> {
        if (auto r = wrongLength(m, req, 1)) return *r;
        if (!ok(req.params[0])) return answer(m, req, status::kParameterError);
        apply(m.state(), req.params[0]);
        return answer(m, req, m.savedStatus());
    };
}

std::vector<Frame> setWgParameter(ReaderModel& m, const Request& req) {
    if (auto r = wrongLength(m, req, 4)) return *r;
    const auto p = req.params;
    if (p[0] > 3 || p[2] == 0 || p[3] == 0) return answer(m, req, status::kParameterError);
    std::copy(p.begin(), p.end(), m.state().wiegand.begin());
    return answer(m, req, m.savedStatus());
}

std::vector<Frame> setWorkMode(ReaderModel& m, const Request& req) {
    if (auto r = wrongLength(m, req, 6)) return *r;
    const auto p = req.params;
    using namespace work_mode;
    if (p[kMode] > 3 || p[kModeState] > 0x1F || p[kMemoryArea] > kEas || p[kWordCount] < 1 || p[kWordCount] > 32)
        return answer(m, req, status::kParameterError);
    std::copy(p.begin(), p.end(), m.state().workMode.begin());
    m.restartActive(Clock::now());
    return answer(m, req, m.savedStatus());
}

std::vector<Frame> getWorkModeParameter(ReaderModel& m, const Request& req) {
    const ReaderState& s = m.state();
    Bytes data(s.wiegand.begin(), s.wiegand.end());
    data.insert(data.end(), s.workMode.begin(), s.workMode.end());
    data.push_back(s.accuracy);
    data.push_back(s.offsetTime);
    return answer(m, req, status::kSuccess, data);
}

std::vector<Frame> getFhssMode(ReaderModel& m, const Request& req) {
    const std::uint8_t data[1]{m.state().fhssMode};
    return answer(m, req, status::kSuccess, data);
}

std::vector<Frame> setTriggerTime(ReaderModel& m, const Request& req) {
    if (auto r = wrongLength(m, req, 1)) return *r;
    std::uint8_t st = status::kSuccess;
    if (req.params[0] != 0xFF) {  // 255 only asks
        m.state().triggerTime = req.params[0];
        st = m.savedStatus();
    }
    const std::uint8_t data[1]{m.state().triggerTime};
    return answer(m, req, st, data);
}

// ---- Active and trigger mode ------------------------------------------------

int parity(std::uint64_t v) { return std::popcount(v) & 1; }

WiegandWord wiegandOf(const Bytes& data, std::uint8_t format) {
    const std::size_t n = (format & 0x01) ? 4 : 3;
    Bytes b(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(n, data.size())));
    b.resize(n, 0);
    if (format & 0x02) std::reverse(b.begin(), b.end());
    std::uint64_t v = 0;
    for (std::uint8_t x : b) v = v << 8 | x;
    const int half = static_cast<int>(n) * 4;
    const std::uint64_t mask = (std::uint64_t{1} << half) - 1;
    const std::uint64_t even = static_cast<std::uint64_t>(parity(v >> half));
    const std::uint64_t odd = static_cast<std::uint64_t>(1 - parity(v & mask));
    const int bits = static_cast<int>(n) * 8 + 2;
    return {bits, even << (bits - 1) | v << 1 | odd};
}

// Words (or, with a byte address, the same number of bytes from that byte)
// read with no password; nullopt when the tag cannot give them.
std::optional<Bytes> bankData(const G2Tag& t, std::uint8_t bankCode, std::size_t start, std::size_t words,
                              bool byteAddress) {
    const Bytes zero(4, 0);
    const bool secured = t.access(zero) == G2Tag::Access::Secured;
    const std::size_t firstWord = byteAddress ? start / 2 : start;
    const std::size_t skip = byteAddress ? start % 2 : 0;
    Bytes out;
    if (t.read(bankCode, firstWord, words + skip, secured, out)) return std::nullopt;
    return Bytes(out.begin() + static_cast<std::ptrdiff_t>(skip),
                 out.begin() + static_cast<std::ptrdiff_t>(skip + 2 * words));
}

}  // namespace

void sendActiveReports(ReaderModel& m, Clock::time_point now) {
    using namespace work_mode;
    const ReaderState s = m.state();
    const std::uint8_t state = s.workMode[kModeState];
    const std::uint8_t area = s.workMode[kMemoryArea];
    const std::size_t start = s.workMode[kStartAddress];
    const std::size_t words = s.workMode[kWordCount];
    const auto filter = std::chrono::seconds(s.workMode[kFilterTime]);
    const bool filtered = area != kMultiTag && area != kEas && filter.count() > 0;

    std::vector<Bytes> reports;
    auto fresh = [&](TagId id) {
        if (!filtered) return true;
        const auto it = m.activeRun().lastReported.find(id);
        return it == m.activeRun().lastReported.end() || now - it->second >= filter;
    };
    auto take = [&](TagId id, Bytes data) {
        reports.push_back(std::move(data));
        m.activeRun().lastReported[id] = now;
        return area == kSingleTag;  // one tag is enough
    };

    if (!(state & kIso6b)) {
        if (area == kEas) {
            const auto& tags = m.tags().g2Tags();
            if (std::any_of(tags.begin(), tags.end(), [](const G2Tag& t) { return !t.killed && t.eas; }))
                reports.emplace_back();
        } else {
            for (TagId id : m.inventoryG2().tags) {
                if (!fresh(id)) continue;
                const G2Tag& t = *m.tags().g2(id);
                std::optional<Bytes> data = area >= kMultiTag ? t.epc()
                                                              : bankData(t, area, start, words, state & kByteAddress);
                if (data && take(id, std::move(*data))) break;
            }
        }
    } else if (area != kEas) {
        for (TagId id : m.inventory6B().tags) {
            if (!fresh(id)) continue;
            const Iso6bTag& t = *m.tags().iso6b(id);
            std::optional<Bytes> data;
            if (area >= kMultiTag)
                data = t.uid();
            else if (start + 2 * words <= t.memory.size())
                data = Bytes(t.memory.begin() + static_cast<std::ptrdiff_t>(start),
                             t.memory.begin() + static_cast<std::ptrdiff_t>(start + 2 * words));
            if (data && take(id, std::move(*data))) break;
        }
    }

    for (const Bytes& r : reports) {
        if (state & kSerialOutput) {
            const Frame f = makeReply(s.address, command::kActiveReport, status::kSuccess, r);
            m.sendUnsolicited(f);
        } else if (!r.empty()) {
            m.wiegandOutput().push_back(wiegandOf(r, s.wiegand[0]));
        }
    }
}

void addWorkModeCommands(ReaderModel& model) {
    model.setHandler(command::kSetWgParameter, setWgParameter);
    model.setHandler(command::kSetWorkMode, setWorkMode);
    model.setHandler(command::kGetWorkModeParameter, getWorkModeParameter);
    model.setHandler(command::kSetAccuracy, oneByte([](std::uint8_t v) { return v <= 8; },
                                                    [](ReaderState& s, std::uint8_t v) { s.accuracy = v; }));
    model.setHandler(command::kSetOffsetTime, oneByte([](std::uint8_t v) { return v <= 100; },
                                                      [](ReaderState& s, std::uint8_t v) { s.offsetTime = v; }));
    model.setHandler(command::kSetFhssMode, oneByte([](std::uint8_t v) { return v <= 1; },
                                                    [](ReaderState& s, std::uint8_t v) { s.fhssMode = v; }));
    model.setHandler(command::kGetFhssMode, getFhssMode);
    model.setHandler(command::kSetTriggerTime, setTriggerTime);
}

}  // namespace rq71::sim
