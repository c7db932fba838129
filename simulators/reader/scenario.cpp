/*
 * Parses scenario text into a Scenario. Each line is split into a keyword and key=value tokens,
 * then dispatched by keyword to a handler that checks every value and writes it into the reader
 * state, the radio settings or a new tag added to the field. The handlers share small parsers for
 * ranged decimal or hex numbers, hex byte strings, flags and number lists. These throw
 * ScenarioError with the line number, so the first bad value stops the whole parse. Because
 * parseScenario works on its own copy of base, a throw discards everything parsed so far.
 * loadScenario reads a file into the same parser, and applyScenario copies the result into a
 * SimConfig.
 */
#include "scenario.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace rq71::sim {

ScenarioError::ScenarioError(int line, const std::string& what)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what), line_(line) {}

namespace {

// One input line after splitting: its 1-based number for errors, its first word, and the key=value
// tokens in the order written, with duplicates kept.
struct Line {
    int number;
    std::string keyword;
    std::vector<std::pair<std::string, std::string>> pairs;

    [[noreturn]] void fail(const std::string& what) const { throw ScenarioError(number, what); }
};

// Parses all of v as a long in the given base and checks it against lo..hi; empty text, a leftover
// character or an out-of-range value throws. Hex takes bare digits with no 0x prefix, and the
// message shows the range in hex: address=FF against 0..FE reads "address=FF: not a hex number in
// 0..FE".
long number(const Line& l, const std::string& key, const std::string& v, long lo, long hi, int base = 10) {
    long out = 0;
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out, base);
    if (v.empty() || ec != std::errc() || p != v.data() + v.size() || out < lo || out > hi) {
        std::ostringstream msg;
        msg << key << "=" << v << ": not a " << (base == 16 ? "hex " : "") << "number in ";
        if (base == 16)
            msg << std::hex << std::uppercase << lo << ".." << hi;
        else
            msg << lo << ".." << hi;
        l.fail(msg.str());
    }
    return out;
}

// Every caller in this file passes a range inside 0..255, so the cast never cuts bits.
std::uint8_t byteIn(const Line& l, const std::string& key, const std::string& v, long lo, long hi, int base = 10) {
    return static_cast<std::uint8_t>(number(l, key, v, lo, hi, base));
}

// Turns pairs of hex digits into bytes, in either case: "0a1B" gives {0x0A, 0x1B}. An odd digit
// count fails before the loop, so v[i + 1] stays in range. An empty value gives no bytes, and a
// nonzero exact demands exactly that many.
Bytes hexBytes(const Line& l, const std::string& key, const std::string& v, std::size_t exact = 0) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes out;
    if (v.size() % 2 != 0) l.fail(key + "=" + v + ": hex bytes come in pairs of digits");
    for (std::size_t i = 0; i < v.size(); i += 2) {
        const int hi = digit(v[i]), lo = digit(v[i + 1]);
        if (hi < 0 || lo < 0) l.fail(key + "=" + v + ": not hex");
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    if (exact && out.size() != exact) l.fail(key + " takes " + std::to_string(exact) + " bytes");
    return out;
}

// Goes through number with range 0..1, so only "0" and "1" pass; "yes" or "2" throws.
bool flag(const Line& l, const std::string& key, const std::string& v) { return number(l, key, v, 0, 1) == 1; }

// "0-17,20" -> {0..17, 20}
std::vector<std::size_t> numberList(const Line& l, const std::string& key, const std::string& v, long hi) {
    // Each comma item is a number or an a-b range with both ends in 0..hi and b not below a, so
    // "5-3", "-2" and "4-" all throw. Duplicates are kept: "1,0-1" gives {1, 0, 1}.
    std::vector<std::size_t> out;
    std::stringstream ss(v);
    std::string item;
    while (std::getline(ss, item, ',')) {
        const auto dash = item.find('-');
        const long a = number(l, key, item.substr(0, dash), 0, hi);
        const long b = dash == std::string::npos ? a : number(l, key, item.substr(dash + 1), a, hi);
        for (long i = a; i <= b; ++i) out.push_back(static_cast<std::size_t>(i));
    }
    return out;
}

using Setter = std::function<void(const std::string&)>;

// Runs each pair's setter in the order written, so a repeated key ends with its last value, and
// the first unknown key throws naming the line's keyword.
void apply(const Line& l, const std::map<std::string, Setter>& keys) {
    for (const auto& [k, v] : l.pairs) {
        const auto it = keys.find(k);
        if (it == keys.end()) l.fail("'" + l.keyword + "' has no key '" + k + "'");
        it->second(v);
    }
}

// Returns the last matching value, in line with apply where a later duplicate wins, or nullptr
// when the key is absent.
const std::string* find(const Line& l, const std::string& key) {
    const std::string* found = nullptr;
    for (const auto& [k, v] : l.pairs)
        if (k == key) found = &v;
    return found;
}

// The band and channel keys only record their values here. They are merged after every key has
// run, so they may come in any order and may be given singly.
void readerLine(const Line& l, ReaderState& s) {
    std::optional<int> band, lo, hi;
    apply(l, {
                 {"address", [&](const std::string& v) { s.address = byteIn(l, "address", v, 0, 0xFE, 16); }},
                 {"power", [&](const std::string& v) { s.powerDbm = byteIn(l, "power", v, 0, 30); }},
                 {"scan-time", [&](const std::string& v) { s.scanTime = byteIn(l, "scan-time", v, 1, 255); }},
                 {"band", [&](const std::string& v) { band = static_cast<int>(number(l, "band", v, 0, 15)); }},
                 {"min-channel",
                  [&](const std::string& v) { lo = static_cast<int>(number(l, "min-channel", v, 0, 63)); }},
                 {"max-channel",
                  [&](const std::string& v) { hi = static_cast<int>(number(l, "max-channel", v, 0, 63)); }},
                 {"baud",
                  [&](const std::string& v) {
                      // The code is stored before the check because bitRate reads the stored code.
                      // Codes 0..6 pass the range, but 3 has no rate; the throw discards the whole
                      // parse anyway.
                      s.bitRateCode = byteIn(l, "baud", v, 0, 6);
                      if (s.bitRate() == 0) l.fail("baud=3 is no bit rate");
                  }},
                 {"relays", [&](const std::string& v) { s.relays = byteIn(l, "relays", v, 0, 3); }},
                 {"fhss", [&](const std::string& v) { s.fhssMode = byteIn(l, "fhss", v, 0, 1); }},
                 {"accuracy", [&](const std::string& v) { s.accuracy = byteIn(l, "accuracy", v, 0, 8); }},
                 {"offset-time", [&](const std::string& v) { s.offsetTime = byteIn(l, "offset-time", v, 0, 100); }},
                 {"trigger-time",
                  [&](const std::string& v) { s.triggerTime = byteIn(l, "trigger-time", v, 0, 254); }},
                 {"wiegand",
                  [&](const std::string& v) {
                      const Bytes b = hexBytes(l, "wiegand", v, 4);
                      std::copy(b.begin(), b.end(), s.wiegand.begin());
                  }},
                 {"work-mode",
                  [&](const std::string& v) {
                      const Bytes b = hexBytes(l, "work-mode", v, 6);
                      std::copy(b.begin(), b.end(), s.workMode.begin());
                  }},
                 {"buzzer-led",
                  [&](const std::string& v) {
                      const Bytes b = hexBytes(l, "buzzer-led", v, 3);
                      std::copy(b.begin(), b.end(), s.buzzerLed.begin());
                  }},
                 {"version",
                  [&](const std::string& v) {
                      // Splits at the first dot: "3.1" gives 3 and 1, "3" throws, and "3.1.2"
                      // throws because "1.2" is not a whole number.
                      const auto dot = v.find('.');
                      if (dot == std::string::npos) l.fail("version=" + v + ": give major.minor");
                      s.versionMajor = byteIn(l, "version", v.substr(0, dot), 0, 255);
                      s.versionMinor = byteIn(l, "version", v.substr(dot + 1), 0, 255);
                  }},
                 {"type", [&](const std::string& v) { s.readerType = byteIn(l, "type", v, 0, 0xFF, 16); }},
                 {"protocols",
                  [&](const std::string& v) { s.protocolFlags = byteIn(l, "protocols", v, 0, 0xFF, 16); }},
                 {"save-fails", [&](const std::string& v) { s.saveFails = flag(l, "save-fails", v); }},
             });
    // Parts not given come from the current state. With the defaults (band 4, channels 0..14),
    // max-channel=20 leads to setFrequency(4, 0, 20), which gives dmaxfre 0x54 and dminfre 0x00.
    // The only check across the three is that min is not above max.
    if (band || lo || hi) {
        const int b = band.value_or(s.band()), mn = lo.value_or(s.minChannel()), mx = hi.value_or(s.maxChannel());
        if (mn > mx) l.fail("min-channel " + std::to_string(mn) + " is above max-channel " + std::to_string(mx));
        s.setFrequency(b, mn, mx);
    }
}

// Seed, per-tag read time and report period, each range-checked; settings not named keep their
// values from base.
void radioLine(const Line& l, RadioSettings& r) {
    apply(l, {
                 {"seed",
                  [&](const std::string& v) { r.seed = static_cast<std::uint32_t>(number(l, "seed", v, 0, 0xFFFFFFFFL)); }},
                 {"tag-read-ms",
                  [&](const std::string& v) { r.tagReadMs = static_cast<int>(number(l, "tag-read-ms", v, 0, 25500)); }},
                 {"report-ms",
                  [&](const std::string& v) { r.reportPeriodMs = static_cast<int>(number(l, "report-ms", v, 10, 60000)); }},
             });
}

void channelLine(const Line& l, RadioSettings& r) {
    // -1 marks a key not given, and all three are required. A later line for the same band and
    // channel overwrites its percent.
    int band = -1, channel = -1, percent = -1;
    apply(l, {
                 {"band", [&](const std::string& v) { band = static_cast<int>(number(l, "band", v, 0, 15)); }},
                 {"channel", [&](const std::string& v) { channel = static_cast<int>(number(l, "channel", v, 0, 63)); }},
                 {"percent", [&](const std::string& v) { percent = static_cast<int>(number(l, "percent", v, 0, 100)); }},
             });
    if (band < 0 || channel < 0 || percent < 0) l.fail("'channel' needs band, channel and percent");
    r.channelPercent[{band, channel}] = percent;
}

// Works in two passes. First the size-giving keys (epc, user-words, epc-words, tid) are looked up,
// because G2Tag::make needs them. Then apply runs over every pair, with those four mapped to a
// no-op so they are not rejected as unknown. The other keys act on the built tag in the order
// written.
void g2Line(const Line& l, TagField& field) {
    const std::string* epc = find(l, "epc");
    if (!epc) l.fail("'g2' needs epc=");
    const Bytes epcBytes = hexBytes(l, "epc", *epc);
    // The EPC must be whole 16-bit words: epc=3000 passes and epc=300011 fails.
    if (epcBytes.size() % 2 != 0) l.fail("epc is whole words (4 hex digits each)");
    // Defaults when the keys are absent: 32 user words and 8 EPC words.
    std::size_t userWords = 32, epcWords = 8;
    Bytes tid;
    if (const auto* v = find(l, "user-words")) userWords = static_cast<std::size_t>(number(l, "user-words", *v, 0, 256));
    if (const auto* v = find(l, "epc-words")) epcWords = static_cast<std::size_t>(number(l, "epc-words", *v, 0, 31));
    if (const auto* v = find(l, "tid")) {
        tid = hexBytes(l, "tid", *v);
        if (tid.empty() || tid.size() % 2 != 0) l.fail("tid is whole words (4 hex digits each)");
    }
    G2Tag t = G2Tag::make(epcBytes, userWords, tid, epcWords);
    // Makes a setter for one lock slot that takes 0..3. It holds t and l by reference, which stay
    // alive because apply finishes before t is moved into the field.
    auto lockKey = [&](const char* key, std::uint8_t target) -> Setter {
        return [&t, &l, key, target](const std::string& v) { t.locks[target] = byteIn(l, key, v, 0, 3); };
    };
    const Setter ignore = [](const std::string&) {};
    apply(l, {
                 {"epc", ignore},
                 {"user-words", ignore},
                 {"epc-words", ignore},
                 {"tid", ignore},
                 {"pc",
                  [&](const std::string& v) {
                      // A PC whose length differs from the EPC given is kept as
                      // it is: the tag then reports that many words.
                      const Bytes pc = hexBytes(l, "pc", v, 2);
                      // Bytes 2 and 3 of the EPC bank hold the PC word, after the CRC word. The
                      // CRC is recomputed because it covers the PC.
                      t.epcBank[2] = pc[0];
                      t.epcBank[3] = pc[1];
                      t.updateCrc();
                  }},
                 {"user",
                  [&](const std::string& v) {
                      const Bytes u = hexBytes(l, "user", v);
                      if (u.size() % 2 != 0) l.fail("user is whole words (4 hex digits each)");
                      // Data longer than the bank grows it, padded with zeros. Shorter data
                      // overwrites only the start and leaves the rest as built.
                      if (u.size() > t.user.size()) t.user.resize(u.size(), 0);
                      std::copy(u.begin(), u.end(), t.user.begin());
                  }},
                 {"kill", [&](const std::string& v) { t.setKillPassword(hexBytes(l, "kill", v, 4)); }},
                 {"access", [&](const std::string& v) { t.setAccessPassword(hexBytes(l, "access", v, 4)); }},
                 {"lock-kill", lockKey("lock-kill", g2::kKillPassword)},
                 {"lock-access", lockKey("lock-access", g2::kAccessPassword)},
                 {"lock-epc", lockKey("lock-epc", g2::kEpcBank)},
                 {"lock-tid", lockKey("lock-tid", g2::kTidBank)},
                 {"lock-user", lockKey("lock-user", g2::kUserBank)},
                 {"user-blocks",
                  [&](const std::string& v) {
                      // A block is a word pair starting at an even word, and it must fit in the
                      // bank. With a 64-byte user bank (32 words), block 30 passes and block 32
                      // fails. The check reads the bank's size at that moment, so a user= earlier
                      // on the line that grows the bank widens the range.
                      for (std::size_t w : numberList(l, "user-blocks", v, 254)) {
                          if (w % 2 != 0 || w + 2 > t.user.size() / 2)
                              l.fail("user-blocks: " + std::to_string(w) + " is no block of the user bank");
                          t.lockedUserBlocks.insert(w);
                      }
                  }},
                 {"eas", [&](const std::string& v) { t.eas = flag(l, "eas", v); }},
                 {"protected", [&](const std::string& v) { t.readProtected = flag(l, "protected", v); }},
                 {"killed", [&](const std::string& v) { t.killed = flag(l, "killed", v); }},
             });
    // The tag joins the field only after every key has passed, so a bad key adds nothing.
    field.add(std::move(t));
}

// Uses the same two passes as g2Line: uid and size are read first to build the tag, then the other
// keys apply in order. The uid must be exactly 8 bytes; size defaults to 234 and may be 8..256.
void iso6bLine(const Line& l, TagField& field) {
    const std::string* uid = find(l, "uid");
    if (!uid) l.fail("'6b' needs uid=");
    std::size_t size = 234;
    if (const auto* v = find(l, "size")) size = static_cast<std::size_t>(number(l, "size", *v, 8, 256));
    Iso6bTag t = Iso6bTag::make(hexBytes(l, "uid", *uid, 8), size);
    const Setter ignore = [](const std::string&) {};
    apply(l, {
                 {"uid", ignore},
                 {"size", ignore},
                 {"data",
                  [&](const std::string& v) {
                      const Bytes d = hexBytes(l, "data", v);
                      // Data starts at byte 8, so a 234-byte memory takes at most 226 data bytes.
                      if (8 + d.size() > t.memory.size()) l.fail("data runs past the tag's memory");
                      std::copy(d.begin(), d.end(), t.memory.begin() + 8);
                  }},
                 {"locked",
                  [&](const std::string& v) {
                      // Each locked= key replaces the whole lock map: every byte is unlocked, then
                      // the listed ones are locked. Indices may go up to memory.size() - 1.
                      t.locked.assign(t.memory.size(), false);
                      for (std::size_t i : numberList(l, "locked", v, static_cast<long>(t.memory.size()) - 1))
                          t.locked[i] = true;
                  }},
             });
    field.add(std::move(t));
}

// The first whitespace-separated word is the keyword, and every later token needs an '=' after a
// nonempty key. Values cannot hold spaces, and "key=" gives an empty value. A blank or
// comment-only line leaves the keyword empty. Carriage returns count as whitespace, so CRLF text
// splits the same way.
Line split(int number, std::string_view text) {
    Line l{number, {}, {}};
    std::istringstream in{std::string(text)};
    std::string tok;
    in >> l.keyword;
    while (in >> tok) {
        const auto eq = tok.find('=');
        if (eq == std::string::npos || eq == 0) l.fail("'" + tok + "' is not key=value");
        l.pairs.emplace_back(tok.substr(0, eq), tok.substr(eq + 1));
    }
    return l;
}

}  // namespace

// Every line is counted, blank or comment, so error numbers match the text. Anything after '#' is
// cut before splitting. A last line without a newline is still read, and a final newline adds no
// empty line.
Scenario parseScenario(std::string_view text, Scenario base) {
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const Line l = split(number, line);
        if (l.keyword.empty()) continue;
        if (l.keyword == "reader")
            readerLine(l, base.state);
        else if (l.keyword == "radio")
            radioLine(l, base.radio);
        else if (l.keyword == "channel")
            channelLine(l, base.radio);
        else if (l.keyword == "g2")
            g2Line(l, base.tags);
        else if (l.keyword == "6b")
            iso6bLine(l, base.tags);
        else
            l.fail("unknown line '" + l.keyword + "' (reader, radio, channel, g2, 6b)");
    }
    return base;
}

Scenario loadScenario(const std::string& path, Scenario base) {
    std::ifstream in(path);
    if (!in) throw ScenarioError(0, "cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return parseScenario(ss.str(), std::move(base));
}

// Replaces the three parts wholesale; the other SimConfig fields stay as they were.
void applyScenario(const Scenario& s, SimConfig& config) {
    config.state = s.state;
    config.tags = s.tags;
    config.radio = s.radio;
}

}  // namespace rq71::sim
