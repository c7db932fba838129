// The reader itself: info, config show|set|factory, mode show|set, listen.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "RQ71_C.h"
#include "cli.h"
#include "rq71_common/reader_ops.h"

namespace rq71::cli {
namespace {

using common::ReaderInfo;
using nlohmann::ordered_json;

// Low 8 bits as two uppercase hex digits: 5 gives "05", 0x1FE gives "FE".
std::string hex2(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Shortest decimal text ("865.1", "920.125").
std::string mhz(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

// check raises Failure for a failing code (Writes::step relies on this), so a returned ReaderInfo
// always comes from a successful read.
ReaderInfo readInfo(Session& s) {
    ReaderInfo i;
    s.check("reader information", common::readReaderInfo(s.link, i));
    return i;
}

// Shows the reader's lowest and highest channel. The MHz range is added only when the band code is
// one bandByCode knows; otherwise only the numbers are shown.
std::string channelsText(const ReaderInfo& i) {
    const auto* band = common::bandByCode(common::decodeBand(i.frequency));
    const int lo = common::minChannel(i.frequency), hi = common::maxChannel(i.frequency);
    if (!band) return std::to_string(lo) + "-" + std::to_string(hi);
    return std::to_string(lo) + "-" + std::to_string(hi) + " (" + mhz(common::channelMHz(*band, lo)) + " to " +
           mhz(common::channelMHz(*band, hi)) + " MHz)";
}

// Keys are left-aligned in 15 columns so the values line up.
void printPairs(const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [k, v] : rows) std::printf("%-15s %s\n", k.c_str(), v.c_str());
}

struct ShowOptions {
    std::string format = "table";
};

// Opens the link and reads the information; prints it and gives nothing for --format json.
std::optional<ReaderInfo> readInfoOrPrintJson(Session& s, const ShowOptions& o, const std::string& what) {
    // CSV is refused before the link is opened, so nothing is sent for it.
    const Format f = formatArg(o.format);
    if (f == Format::Csv) usageError("--format: " + what + " prints table or json");
    s.open();
    const ReaderInfo i = readInfo(s);
    // For a table the info goes back to the caller. For JSON it is printed here, and nullopt tells
    // the caller there is nothing more to do.
    if (f != Format::Json) return i;
    std::printf("%s\n", common::readerInfoJson(i, s.link).dump().c_str());
    return std::nullopt;
}

void runInfo(Session& s, const ShowOptions& o) {
    const auto info = readInfoOrPrintJson(s, o, "info");
    if (!info) return;
    const ReaderInfo& i = *info;
    const auto* band = common::bandByCode(common::decodeBand(i.frequency));
    printPairs({{"link", s.readerName()},
                {"model", i.modelName()},
                {"version", i.version()},
                {"address", hex2(i.address)},
                {"protocols", i.supports6B() ? "EPC C1G2 and ISO 18000-6B" : "EPC C1G2"},
                {"band", std::to_string(common::decodeBand(i.frequency)) + " (" +
                             (band ? std::string(band->name) : std::string("unknown band")) + ")"},
                {"channels", channelsText(i)},
                {"power", std::to_string(i.powerDbm) + " dBm"},
                {"scan time", std::to_string(i.scanTime) + " x 100 ms"}});
    // The baud rate comes from the open serial link's own setting, not from the reader's reply;
    // network links have none to show.
    if (s.link.isSerial()) printPairs({{"baud", std::to_string(common::rateForBaudCode(s.link.baudCode()))}});
}

void runConfigShow(Session& s, const ShowOptions& o) {
    const auto info = readInfoOrPrintJson(s, o, "config show");
    if (!info) return;
    const ReaderInfo& i = *info;
    // Keys use the spellings of config set's options and values carry no units, so the output
    // reads as the settings to give back.
    printPairs({{"address", hex2(i.address)},
                {"band", std::to_string(common::decodeBand(i.frequency))},
                {"channels", channelsText(i)},
                {"power", std::to_string(i.powerDbm)},
                {"scan-time", std::to_string(i.scanTime)}});
    if (s.link.isSerial()) printPairs({{"baud", std::to_string(common::rateForBaudCode(s.link.baudCode()))}});
}

// Runs every write even when one fails, as the console does, and reports each.
class Writes {
public:
    // Holds the Session by reference, so a Writes must not outlive it.
    explicit Writes(Session& s) : s_(s) {}
    // Counts the setting, then prints name and value if check accepts rc. A Failure is reported on
    // stderr, counted, and swallowed, so the next setting is still tried.
    void step(const std::string& name, const std::string& value, int rc) {
        ++steps_;
        try {
            s_.check("config " + name, rc);
            std::printf("%-10s %s\n", name.c_str(), value.c_str());
        } catch (const Failure& f) {
            // stdout is flushed first so the settings already reported appear before this error
            // line.
            std::fflush(stdout);
            std::fprintf(stderr, "rq71 %s\n", f.what());
            // The first failure's status is kept as the exit status; later failures only add to
            // the count.
            if (!status_) status_ = f.status;
            ++failed_;
        }
    }
    // Must be called after the last step, otherwise failures are only printed. With 2 of 5
    // settings failing it throws "config: 2 of 5 settings failed (see above)" with the first
    // failure's status.
    void finish() const {
        if (failed_)
            throw Failure(status_, "config: " + std::to_string(failed_) + " of " + std::to_string(steps_) +
                                       " settings failed (see above)");
    }

private:
    Session& s_;
    int steps_ = 0, failed_ = 0, status_ = 0;
};

// The console's order: address, power, frequency, rate, scan time.
void writeBasics(Session& s, Writes& w, std::optional<std::uint8_t> address, std::optional<int> power,
                 std::optional<common::FrequencyBytes> freq, std::optional<int> baudCode,
                 std::optional<std::uint8_t> scanTime) {
    // Address first, since every later write in this call is sent to s.adr().
    if (address) {
        unsigned char a = *address;
        const int rc = WriteComAdr(s.adr(), &a, s.handle());
        // When the reader accepts the new address, later writes go to it. A session using FF (any
        // reader) keeps FF.
        w.step("address", hex2(a), rc);
        // 0x13: set, but only until the reader is powered off.
        if ((rc == 0 || rc == 0x13) && *s.adr() != 0xFF) *s.adr() = a;
    }
    if (power) w.step("power", std::to_string(*power) + " dBm", SetPowerDbm(s.adr(), *power, s.handle()));
    if (freq) {
        // Writedfre takes the highest channel byte before the lowest.
        unsigned char mx = freq->max, mn = freq->min;
        // A ReaderInfo is filled only so channelsText can describe the range being written.
        ReaderInfo shown;
        shown.frequency = *freq;
        w.step("frequency", "band " + std::to_string(common::decodeBand(*freq)) + ", channels " + channelsText(shown),
               Writedfre(s.adr(), &mx, &mn, s.handle()));
    }
    if (baudCode) {
        // The baud code is the reader's code, not the rate; the rate text is derived back from it
        // for the report.
        unsigned char b = static_cast<unsigned char>(*baudCode);
        w.step("baud", std::to_string(common::rateForBaudCode(*baudCode)), Writebaud(s.adr(), &b, s.handle()));
    }
    if (scanTime) {
        unsigned char t = *scanTime;
        w.step("scan-time", std::to_string(t) + " x 100 ms", WriteScanTime(s.adr(), &t, s.handle()));
    }
}

struct SetOptions {
    std::string newAddress, power, band, channels, scanTime, newBaud, relay1, relay2, buzzerLed;
};

// Every option is checked before the link is opened. The one reader query is the band lookup when
// --channels comes without --band.
void runConfigSet(Session& s, const SetOptions& o) {
    std::optional<std::uint8_t> address, scanTime;
    std::optional<int> power, baudCode, band, relays;
    std::optional<std::pair<int, int>> channels;
    Bytes buzzer;
    if (!o.newAddress.empty()) {
        address = hexByteArg("--new-address", o.newAddress);
        // FF is refused because it addresses any reader.
        if (*address == 0xFF) usageError("--new-address: FF addresses any reader; a reader's own address is 00 to FE");
    }
    if (!o.power.empty()) power = static_cast<int>(numberArg("--power", o.power, 0, 30));
    // Scan time is counted in 100 ms units, so 3 to 255 means 0.3 s to 25.5 s.
    if (!o.scanTime.empty()) scanTime = static_cast<std::uint8_t>(numberArg("--scan-time", o.scanTime, 3, 255));
    if (!o.newBaud.empty()) {
        // A rate that is not a number and a number the reader has no code for both end in the same
        // usage error.
        const auto rate = common::parseNumber(o.newBaud, 1, 10000000);
        baudCode = rate ? common::baudCodeForRate(*rate) : std::nullopt;
        if (!baudCode) usageError("--new-baud: '" + o.newBaud + "' is not a rate the reader supports (" +
                                  common::supportedRatesText() + ")");
    }
    if (!o.band.empty()) band = static_cast<int>(numberArg("--band", o.band, 0, 4));
    if (!o.channels.empty()) {
        // "3-7" gives lo "3" and hi "7". "5" has no dash, so lo is the whole text and hi copies
        // it: a single channel.
        const auto dash = o.channels.find('-');
        const std::string lo = o.channels.substr(0, dash);
        const std::string hi = dash == std::string::npos ? lo : o.channels.substr(dash + 1);
        channels = std::pair{static_cast<int>(numberArg("--channels", lo, 0, 63)),
                             static_cast<int>(numberArg("--channels", hi, 0, 63))};
        if (channels->first > channels->second)
            usageError("--channels: the lowest channel " + lo + " is above the highest " + hi);
    }
    // Bit 0 comes from --relay1 and bit 1 from --relay2. A relay not named contributes 0, so
    // naming one sets the other off.
    if (!o.relay1.empty() || !o.relay2.empty())
        relays = (o.relay1.empty() ? 0 : onOffArg("--relay1", o.relay1)) |
                 ((o.relay2.empty() ? 0 : onOffArg("--relay2", o.relay2)) << 1);
    // Exactly three bytes, one for each argument of BuzzerAndLEDControl.
    if (!o.buzzerLed.empty()) buzzer = hexExactArg("--buzzer-led", o.buzzerLed, 3);
    // The highest channel must be below the band's channel count. It is called only with codes
    // bandByCode knows: --band's 0 to 4, or the reader's band after the null check below.
    auto checkChannels = [&](int b) {
        const auto* info = common::bandByCode(b);
        if (channels && channels->second >= info->channels)
            usageError("--channels: the " + std::string(info->name) + " has channels 0 to " +
                       std::to_string(info->channels - 1));
    };
    // With --band given, the channel range is checked before anything is sent.
    if (band) checkChannels(*band);
    if (!address && !power && !scanTime && !baudCode && !band && !channels && !relays && buzzer.empty())
        usageError("config set: nothing to set (see rq71 config set --help)");

    s.open();
    std::optional<common::FrequencyBytes> freq;
    // --band alone takes the band's whole range, 0 to its channel count minus 1. --channels alone
    // reads the reader's band first and checks the range against it.
    if (band || channels) {
        int b = band.value_or(-1);
        if (!band) {
            b = common::decodeBand(readInfo(s).frequency);
            if (!common::bandByCode(b)) usageError("--channels: the reader reports no known band; give --band too");
            checkChannels(b);
        }
        const auto* info = common::bandByCode(b);
        const auto range = channels.value_or(std::pair{0, info->channels - 1});
        freq = common::encodeFrequency(b, range.first, range.second);
    }
    // The remaining writes follow the footer's order: the basics, then relays, then buzzer and
    // LED.
    Writes w(s);
    writeBasics(s, w, address, power, freq, baudCode, scanTime);
    if (relays) {
        w.step("relays", std::string("1 ") + (*relays & 1 ? "on" : "off") + ", 2 " + (*relays & 2 ? "on" : "off"),
               SetRelay(s.adr(), *relays, s.handle()));
    }
    if (!buzzer.empty())
        w.step("buzzer-led", common::toHex(buzzer),
               BuzzerAndLEDControl(s.adr(), buzzer[0], buzzer[1], buzzer[2], s.handle()));
    // Throws after all writes if any failed, giving the first failure's status.
    w.finish();
}

// The factory values are derived from the reader's current info, then written with the same steps
// and reporting as config set.
void runConfigFactory(Session& s) {
    s.open();
    const auto f = common::factorySettings(readInfo(s));
    Writes w(s);
    writeBasics(s, w, f.address, f.powerDbm, f.frequency, f.baudCode, f.scanTime);
    w.finish();
}

// ---- Work mode ----

struct WorkMode {
    // Raw reply of GetWorkModeParameter. As mode show reads it, bytes 0 to 3 are the Wiegand
    // settings, 4 to 9 the work-mode block, 10 the EAS accuracy and 11 the offset time.
    unsigned char reply[256] = {};
    unsigned char fhss = 0;
    // 255 is sent to SetTriggerTime to read the trigger time without changing it.
    unsigned char trigger = 255;
    unsigned char* block() { return reply + 4; }
};

// all=false reads only the work-mode reply, which is all mode set needs to keep the fields that
// are not named.
WorkMode readMode(Session& s, bool all) {
    WorkMode m;
    s.check("work mode", GetWorkModeParameter(s.adr(), m.reply, s.handle()));
    if (all) {
        s.check("hopping", GetFhssMode(s.adr(), &m.fhss, s.handle()));
        s.check("trigger time", SetTriggerTime(s.adr(), &m.trigger, s.handle()));  // 255 only asks
    }
    return m;
}

// Bit 1 clear means Wiegand whatever bit 4 holds; with bit 1 set, bit 4 chooses XYLOR over serial.
// 0x02 gives serial, 0x12 xylor, 0x10 wiegand.
const char* outputName(unsigned char state) {
    if (!(state & 0x02)) return "wiegand";
    return state & 0x10 ? "xylor" : "serial";
}

void runModeShow(Session& s, const ShowOptions& o) {
    const Format f = formatArg(o.format);
    if (f == Format::Csv) usageError("--format: mode show prints table or json");
    s.open();
    // Reads the hopping mode and trigger time too, since both are shown.
    WorkMode m = readMode(s, true);
    const unsigned char* b = m.block();
    // Status byte bits as decoded below: bit 0 protocol 6B, bits 1 and 4 the output, bit 2 set
    // means buzzer off, bit 3 set means byte units.
    const unsigned char st = b[1];
    const std::vector<std::pair<std::string, ordered_json>> rows{
        {"mode", std::string(common::workModeName(b[0]).empty() ? "unknown" : common::workModeName(b[0]))},
        {"protocol", st & 0x01 ? "6b" : "c1g2"},
        {"output", outputName(st)},
        {"buzzer", st & 0x04 ? "off" : "on"},
        {"unit", st & 0x08 ? "byte" : "word"},
        {"area", std::string(common::memoryAreaName(b[2]).empty() ? "unknown" : common::memoryAreaName(b[2]))},
        {"start", hex2(b[3])},
        {"length", b[4]},
        {"filter-time", b[5]},
        {"wiegand", m.reply[0] & 0x01 ? 34 : 26},
        {"byte-order", m.reply[0] & 0x02 ? "low" : "high"},
        {"interval", m.reply[1]},
        {"pulse-width", m.reply[2]},
        {"pulse-interval", m.reply[3]},
        {"eas-accuracy", m.reply[10]},
        {"offset-time", m.reply[11]},
        {"trigger-time", m.trigger},
        {"hopping", m.fhss == 1 ? "adaptive" : "random"},
    };
    // ordered_json keeps the keys in the rows' order.
    if (f == Format::Json) {
        ordered_json j;
        for (const auto& [k, v] : rows) j[k] = v;
        std::printf("%s\n", j.dump().c_str());
        return;
    }
    // Strings print without JSON quotes and numbers print through dump.
    for (const auto& [k, v] : rows)
        std::printf("%-15s %s\n", k.c_str(), v.is_string() ? v.get<std::string>().c_str() : v.dump().c_str());
}

struct ModeOptions {
    std::string mode, protocol, output, buzzer, unit, area, start, length, filterTime;
    std::string wiegand, byteOrder, interval, pulseWidth, pulseInterval;
    std::string easAccuracy, offsetTime, triggerTime, hopping;
};

// Returns the index of the matching name, and that index is the bit value used later: "34" among
// {"26","34"} gives 1. No value follows the usage error, so usageError must not return.
int choice(const std::string& option, const std::string& text, std::initializer_list<const char*> names) {
    int i = 0;
    std::string all;
    for (const char* n : names) {
        if (text == n) return i;
        all += (i++ ? ", " : "") + std::string(n);
    }
    usageError(option + ": '" + text + "' is not one of " + all);
}

void runModeSet(Session& s, const ModeOptions& o) {
    // Every value is checked before anything is sent.
    std::optional<int> mode, area, accuracy, offset, trigger, hopping;
    std::optional<int> protocol, output, buzzerOff, byteUnit, start, length, filter;
    std::optional<int> wiegand34, lowFirst, interval, pulseWidth, pulseInterval;
    if (!o.mode.empty()) {
        mode = common::workModeByName(o.mode);
        if (!mode) usageError("--mode: '" + o.mode + "' is not answer, active, trigger-low or trigger-high");
    }
    if (!o.area.empty()) {
        area = common::memoryAreaByName(o.area);
        if (!area) usageError("--area: '" + o.area + "' is not reserved, epc, tid, user, multi, single or eas");
    }
    if (!o.protocol.empty()) protocol = choice("--protocol", o.protocol, {"c1g2", "6b"});
    if (!o.output.empty()) output = choice("--output", o.output, {"wiegand", "serial", "xylor"});
    // Inverted: --buzzer on gives 0, matching the status bit that is set when the buzzer is off.
    if (!o.buzzer.empty()) buzzerOff = !onOffArg("--buzzer", o.buzzer);
    if (!o.unit.empty()) byteUnit = choice("--unit", o.unit, {"word", "byte"});
    if (!o.start.empty()) start = hexByteArg("--start", o.start);
    if (!o.length.empty()) length = static_cast<int>(numberArg("--length", o.length, 1, 32));
    if (!o.filterTime.empty()) filter = static_cast<int>(numberArg("--filter-time", o.filterTime, 0, 255));
    if (!o.wiegand.empty()) wiegand34 = choice("--wiegand", o.wiegand, {"26", "34"});
    if (!o.byteOrder.empty()) lowFirst = choice("--byte-order", o.byteOrder, {"high", "low"});
    if (!o.interval.empty()) interval = static_cast<int>(numberArg("--interval", o.interval, 0, 255));
    if (!o.pulseWidth.empty()) pulseWidth = static_cast<int>(numberArg("--pulse-width", o.pulseWidth, 1, 255));
    if (!o.pulseInterval.empty())
        pulseInterval = static_cast<int>(numberArg("--pulse-interval", o.pulseInterval, 1, 255));
    if (!o.easAccuracy.empty()) accuracy = static_cast<int>(numberArg("--eas-accuracy", o.easAccuracy, 0, 8));
    if (!o.offsetTime.empty()) offset = static_cast<int>(numberArg("--offset-time", o.offsetTime, 0, 100));
    if (!o.triggerTime.empty()) trigger = static_cast<int>(numberArg("--trigger-time", o.triggerTime, 0, 254));
    if (!o.hopping.empty()) hopping = choice("--hopping", o.hopping, {"random", "adaptive"});
    // blockChange covers the six-byte work-mode block; wiegandChange covers the Wiegand settings
    // in reply bytes 0 to 3.
    const bool blockChange = mode || area || protocol || output || buzzerOff || byteUnit || start || length || filter;
    const bool wiegandChange = wiegand34 || lowFirst || interval || pulseWidth || pulseInterval;
    if (!blockChange && !wiegandChange && !accuracy && !offset && !trigger && !hopping)
        usageError("mode set: nothing to set (see rq71 mode set --help)");

    s.open();
    Writes w(s);
    if (blockChange || wiegandChange) {
        WorkMode m = readMode(s, false);  // fields not named keep their values
        if (wiegandChange) {
            // Bit 0 is 34-bit and bit 1 is low byte first. For example, reply[0] 0x01 with
            // --byte-order low gives (1 & ~2) | 2 = 3.
            int format = m.reply[0] & 0x03;
            if (wiegand34) format = (format & ~1) | *wiegand34;
            if (lowFirst) format = (format & ~2) | (*lowFirst << 1);
            // Values not named are resent as the reader reported them.
            const int iv = interval.value_or(m.reply[1]), pw = pulseWidth.value_or(m.reply[2]),
                      pi = pulseInterval.value_or(m.reply[3]);
            w.step("wiegand", std::string(format & 1 ? "34" : "26") + ", " + (format & 2 ? "low" : "high") +
                                  " byte first, interval " + std::to_string(iv) + ", pulse width " + std::to_string(pw) +
                                  ", pulse interval " + std::to_string(pi),
                   SetWGParameter(s.adr(), format, iv, pw, pi, s.handle()));
        }
        if (blockChange) {
            unsigned char* b = m.block();
            // Sets or clears bit n of the status byte and leaves the other bits as read.
            auto bit = [&](int n, bool on) { b[1] = static_cast<unsigned char>(on ? b[1] | (1 << n) : b[1] & ~(1 << n)); };
            if (mode) b[0] = static_cast<unsigned char>(*mode);
            if (protocol) bit(0, *protocol == 1);
            if (output) {
                // wiegand (0) clears bits 1 and 4, serial (1) sets bit 1 and clears bit 4, and
                // xylor (2) sets both, which is the decoding outputName uses.
                bit(1, *output != 0);
                bit(4, *output == 2);
            }
            if (buzzerOff) bit(2, *buzzerOff);
            if (byteUnit) bit(3, *byteUnit == 1);
            if (area) b[2] = static_cast<unsigned char>(*area);
            if (start) b[3] = static_cast<unsigned char>(*start);
            if (length) b[4] = static_cast<unsigned char>(*length);
            if (filter) b[5] = static_cast<unsigned char>(*filter);
            // Sends the whole six-byte block, edited in place in the reply that was read.
            w.step("work-mode", common::toHex(std::span<const std::uint8_t>(b, 6)) + " (" +
                                    std::string(common::workModeName(b[0])) + ", " + outputName(b[1]) + " output)",
                   SetWorkMode(s.adr(), b, s.handle()));
        }
    }
    if (accuracy) w.step("eas-accuracy", std::to_string(*accuracy), SetAccuracy(s.adr(), *accuracy, s.handle()));
    if (offset) w.step("offset-time", std::to_string(*offset) + " ms", SetOffsetTime(s.adr(), *offset, s.handle()));
    if (trigger) {
        unsigned char t = static_cast<unsigned char>(*trigger);
        // --trigger-time stops at 254 because 255 only reads the value.
        w.step("trigger-time", std::to_string(*trigger) + " s", SetTriggerTime(s.adr(), &t, s.handle()));
    }
    if (hopping)
        w.step("hopping", *hopping ? "adaptive" : "random", SetFhssMode(s.adr(), *hopping, s.handle()));
    // Throws if any of the writes above failed.
    w.finish();
}

// ---- Active-mode data ----

struct ListenOptions {
    // Poll interval defaults to 50 ms; an empty duration means until Ctrl-C.
    std::string interval = "50";
    std::string duration;
};

// What a report frame carries, by the work mode the reader is in.
std::string decodeReport(const Bytes& frame, const unsigned char* block) {
    // Decodes nothing when the work mode could not be read, when the frame is under 6 bytes, or
    // when bytes 2 and 3 are not 0xEE and 0x00.
    if (!block || frame.size() < 6 || frame[2] != 0xEE || frame[3] != 0x00) return {};
    // The payload skips the first 4 bytes and the last 2: an 18-byte frame carries 12 bytes.
    const Bytes data(frame.begin() + 4, frame.end() - 2);
    const bool sixB = block[1] & 0x01;
    const int areaCode = block[2];
    // Area code 6 is an alarm, 4 and 5 carry an identifier, and 0 to 3 carry memory from the
    // block's start address. Any other code is left undecoded.
    if (areaCode == 6) return "EAS alarm";
    if (areaCode == 4 || areaCode == 5) return std::string(sixB ? "uid " : "epc ") + common::toHex(data);
    if (areaCode <= 3)
        return std::string(sixB ? "bytes" : common::bankName(areaCode)) + " from " + hex2(block[3]) + ": " +
               common::toHex(data);
    return {};
}

void runListen(Session& s, const ListenOptions& o) {
    // The interval here is 1 to 60000 ms; unlike inventory it cannot be 0.
    const int interval = static_cast<int>(numberArg("--interval", o.interval, 1, 60000));
    const long duration = o.duration.empty() ? 0 : numberArg("--duration", o.duration, 1, 1L << 40);
    s.open();
    unsigned char modeReply[256] = {};
    const unsigned char* block = nullptr;
    // Reading the mode only serves the warnings and the decoding. If it fails, block stays null
    // and frames print as raw hex.
    if (GetWorkModeParameter(s.adr(), modeReply, s.handle()) == 0) {
        block = modeReply + 4;
        // The warnings go to stderr and listening still starts.
        if (block[0] == 0)
            std::fprintf(stderr, "rq71 listen: the reader is in answer mode and sends nothing on its own "
                                 "(rq71 mode set --mode active)\n");
        else if (!(block[1] & 0x02))
            std::fprintf(stderr, "rq71 listen: the reader reports on its Wiegand output, not on this link "
                                 "(rq71 mode set --output serial)\n");
    }
    catchInterrupts();
    // With duration 0 the end time is ignored by the loop condition.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration);
    static unsigned char buf[RQ71_REPLY_CAPACITY];
    // Holds bytes across polls, since one frame can arrive split over several reads.
    Bytes pending;
    while (!interrupted() && (duration == 0 || std::chrono::steady_clock::now() < end)) {
        int n = 0;
        const int rc = ReadActiveModeData(buf, &n, s.handle());
        if (rc == 0) {
            pending.insert(pending.end(), buf, buf + n);
            // Report frames have the reply's layout: cut them by their length byte.
            while (!pending.empty() && pending.size() >= std::size_t{pending[0]} + 1u) {
                // A frame is its length byte plus that many bytes: a first byte of 0x11 cuts 18
                // bytes. If fewer are waiting, they stay for the next poll.
                const Bytes frame(pending.begin(), pending.begin() + pending[0] + 1);
                pending.erase(pending.begin(), pending.begin() + pending[0] + 1);
                const std::string meaning = decodeReport(frame, block);
                std::printf("%s  %s%s%s\n", localTime(std::chrono::system_clock::now()).c_str(),
                            common::toSpacedHex(frame).c_str(), meaning.empty() ? "" : "  ", meaning.c_str());
            }
            std::fflush(stdout);
        } else if (rc != RQ71_REPLY_COMMAND_ERROR) {  // 0xEE here: nothing has come
            // Any other code goes to check, which ends listening.
            s.check("listen", rc);
        }
        pause(interval);
    }
    // Bytes of an incomplete frame left at the end are printed raw, without decoding.
    if (!pending.empty()) std::printf("%s  %s\n", localTime(std::chrono::system_clock::now()).c_str(),
                                      common::toSpacedHex(pending).c_str());
}

// Registers a subcommand without required positionals. The optional callback adds its options, and
// the work is stored in s.action to run after parsing.
template <typename Options, typename Run>
void command(CLI::App* parent, Session& s, const char* name, const char* help, std::shared_ptr<Options> o, Run run,
             const char* footer, const std::function<void(CLI::App*, Options&)>& options = {}) {
    auto* cmd = parent->add_subcommand(name, help);
    if (options) options(cmd, *o);
    cmd->footer(footer);
    cmd->callback([&s, o, run] { s.action = [&s, o, run] { run(s, *o); }; });
}

}  // namespace

void addReaderCommands(CLI::App& app, Session& s) {
    // Shared by info, config show and mode show, which accept only table or JSON.
    auto showFormat = [](CLI::App* c, ShowOptions& o) { c->add_option("--format", o.format, "table (default) or json"); };
    command<ShowOptions>(&app, s, "info", "what the reader reports about itself", std::make_shared<ShowOptions>(),
                         runInfo, "Example:\n  rq71 info --tcp 127.0.0.1:6000", showFormat);

    auto* config = app.add_subcommand("config", "reader settings: show, set, factory");
    config->require_subcommand(1);
    command<ShowOptions>(config, s, "show", "the reader's settings", std::make_shared<ShowOptions>(), runConfigShow,
                         "Example:\n  rq71 config show --com 1", showFormat);
    command<SetOptions>(
        config, s, "set", "change reader settings", std::make_shared<SetOptions>(), runConfigSet,
        "Settings are written in this order, each reported: address, power, band and\n"
        "channels, baud, scan time, relays, buzzer and LED. A setting that fails does\n"
        "not stop the others. --band alone takes all of the band's channels; --channels\n"
        "alone keeps the reader's band. Naming one relay releases the other.\n"
        "Bands: 0 User (902.6 MHz + 0.4 n, 0-62), 1 Chinese band2 (920.125 + 0.25 n, 0-19),\n"
        "2 US (902.75 + 0.5 n, 0-49), 3 Korean (917.1 + 0.2 n, 0-31), 4 EU (865.1 + 0.2 n, 0-14).\n"
        "Example:\n  rq71 config set --tcp 127.0.0.1:6000 --power 20 --band 4 --channels 0-14",
        [](CLI::App* c, SetOptions& o) {
            c->add_option("--new-address", o.newAddress, "the reader's new address, 00 to FE");
            c->add_option("--power", o.power, "RF power in dBm, 0 to 30");
            c->add_option("--band", o.band, "frequency band, 0 to 4");
            c->add_option("--channels", o.channels, "lowest and highest channel, LO-HI, or one channel");
            c->add_option("--new-baud", o.newBaud, "the reader's new serial rate");
            c->add_option("--scan-time", o.scanTime, "longest inventory, in 100 ms, 3 to 255");
            c->add_option("--relay1", o.relay1, "on (pulled in) or off");
            c->add_option("--relay2", o.relay2, "on (pulled in) or off");
            c->add_option("--buzzer-led", o.buzzerLed, "the three buzzer and LED control bytes, 6 hex digits");
        });
    // factory takes no options, so it needs no options object; the callback stores the action
    // directly.
    auto factory = config->add_subcommand("factory", "restore the factory settings the console restores");
    factory->footer("Writes address 00, User band 902.6 to 927.4 MHz (channels 0-62), 57600 bit/s,\n"
                    "scan time 10 x 100 ms, and power 30 dBm (18 for firmware whose second version\n"
                    "number is below 30). A serial link then runs at 57600.\n"
                    "Example:\n  rq71 config factory --com 1");
    factory->callback([&s] { s.action = [&s] { runConfigFactory(s); }; });

    // Like config, mode only groups subcommands and needs exactly one of them.
    auto* mode = app.add_subcommand("mode", "work mode, Wiegand, EAS accuracy, offset and trigger times, hopping");
    mode->require_subcommand(1);
    command<ShowOptions>(mode, s, "show", "the reader's work-mode settings", std::make_shared<ShowOptions>(),
                         runModeShow, "Example:\n  rq71 mode show --tcp 127.0.0.1:6000", showFormat);
    command<ModeOptions>(
        mode, s, "set", "change work-mode settings", std::make_shared<ModeOptions>(), runModeSet,
        "Settings not named keep the values the reader reports.\n"
        "Example:\n  rq71 mode set --tcp 127.0.0.1:6000 --mode active --output serial --area epc",
        [](CLI::App* c, ModeOptions& o) {
            c->add_option("--mode", o.mode, "answer, active, trigger-low or trigger-high");
            c->add_option("--protocol", o.protocol, "c1g2 or 6b");
            c->add_option("--output", o.output, "wiegand, serial (RS232/RS485) or xylor (RS485)");
            c->add_option("--buzzer", o.buzzer, "on or off");
            c->add_option("--unit", o.unit, "start address in word or byte units");
            c->add_option("--area", o.area, "what is reported: reserved, epc, tid, user, multi, single or eas");
            c->add_option("--start", o.start, "start address in the bank, hex");
            c->add_option("--length", o.length, "words (or bytes) to report, 1 to 32");
            c->add_option("--filter-time", o.filterTime, "seconds before a tag is reported again, 0 to 255");
            c->add_option("--wiegand", o.wiegand, "26 or 34");
            c->add_option("--byte-order", o.byteOrder, "Wiegand byte order: high or low first");
            c->add_option("--interval", o.interval, "between Wiegand outputs, in 10 ms, 0 to 255");
            c->add_option("--pulse-width", o.pulseWidth, "Wiegand pulse width, in 10 us, 1 to 255");
            c->add_option("--pulse-interval", o.pulseInterval, "Wiegand pulse interval, in 100 us, 1 to 255");
            c->add_option("--eas-accuracy", o.easAccuracy, "0 to 8");
            c->add_option("--offset-time", o.offsetTime, "XYLOR response offset, ms, 0 to 100");
            c->add_option("--trigger-time", o.triggerTime, "seconds a trigger stays in effect, 0 to 254");
            c->add_option("--hopping", o.hopping, "random or adaptive");
        });

    // listen sits at the top level next to info; its options are two numbers checked in runListen.
    command<ListenOptions>(
        &app, s, "listen", "print what a reader in active or trigger mode sends", std::make_shared<ListenOptions>(),
        runListen,
        "One line per frame: time, the bytes in hex, and what they carry when the work\n"
        "mode says (EPC, TID or bank words, 6B identifier, EAS alarm). Ctrl-C ends it.\n"
        "Example:\n  rq71 listen --tcp 127.0.0.1:6000",
        [](CLI::App* c, ListenOptions& o) {
            c->add_option("--interval", o.interval, "ms between polls (default 50)");
            c->add_option("--duration", o.duration, "stop after this many ms");
        });
}

}  // namespace rq71::cli
