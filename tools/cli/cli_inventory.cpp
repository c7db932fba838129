// inventory (C1G2, once or --watch) and 6b inventory.
#include <chrono>
#include <cstdio>

#include "RQ71_C.h"
#include "cli.h"
#include "rq71_common/reader_ops.h"

namespace rq71::cli {
namespace {

using common::SystemTime;
using common::TagRecord;
using Clock = std::chrono::steady_clock;

// Kept as text and checked in runInventory. An empty rounds means no limit, and an empty tid means
// EPCs are read.
struct InventoryOptions {
    bool watch = false;
    std::string interval = "100";
    std::string rounds;
    std::string tid;
    std::string format = "table";
};

// One line per tag for a pipe, in the chosen format.
void printRecord(const TagRecord& r, Format f) {
    switch (f) {
    case Format::Json: std::printf("%s\n", common::toJsonLine(r).c_str()); break;
    case Format::Csv: std::printf("%s\n", common::toCsv(r).c_str()); break;
    case Format::Table: {
        // The first id that is not empty wins: EPC, then TID, then UID.
        const std::string& id = !r.epc.empty() ? r.epc : !r.tid.empty() ? r.tid : r.uid;
        std::printf("%s  %s  count %llu  round %llu\n", common::isoTime(r.lastSeen).c_str(), id.c_str(),
                    static_cast<unsigned long long>(r.count), static_cast<unsigned long long>(r.round));
        break;
    }
    }
}

// Only CSV has a header line; JSON and table output have none.
void printHeader(Format f, common::TagProtocol p) {
    if (f == Format::Csv) std::printf("%s\n", common::csvHeader(p).c_str());
}

const char* idColumn(common::TagTally::Key key) {
    return key == common::TagTally::Key::Epc ? "EPC" : key == common::TagTally::Key::Tid ? "TID" : "UID";
}

// The id column shows epc+tid+uid run together, and it is as wide as the longest of these but
// never under 24. A 24-digit EPC fits exactly, while a 32-digit id widens the column to 32.
void printTable(FILE* out, const common::TagTally& tally, common::TagTally::Key key) {
    std::size_t width = 24;
    for (const auto& t : tally.tags()) width = std::max(width, (t.epc + t.tid + t.uid).size());
    std::fprintf(out, "%4s  %-*s  %5s  %7s  %-12s  %s\n", "#", static_cast<int>(width), idColumn(key), "LEN",
                 "COUNT", "FIRST SEEN", "LAST SEEN");
    int n = 0;
    for (const auto& t : tally.tags())
        std::fprintf(out, "%4d  %-*s  %5d  %7llu  %-12s  %s\n", ++n, static_cast<int>(width),
                     (t.epc + t.tid + t.uid).c_str(), t.length, static_cast<unsigned long long>(t.count),
                     localTime(t.firstSeen).c_str(), localTime(t.lastSeen).c_str());
}

void runInventory(Session& s, const InventoryOptions& o) {
    const Format format = formatArg(o.format);
    // Pause between rounds is 0 ms to one hour; 0 polls back to back.
    const int interval = static_cast<int>(numberArg("--interval", o.interval, 0, 3600000));
    // 0 stands for "no limit", so an explicit --rounds must be at least 1.
    const long rounds = o.rounds.empty() ? 0 : numberArg("--rounds", o.rounds, 1, 1L << 40);
    std::optional<common::TidWindow> tid;
    // ADDR:LEN in words, for example "0:6" gives address 0 and 6 words. Address is 0 to 255 and
    // length 1 to 120, and a missing colon is a usage error.
    if (!o.tid.empty()) {
        const auto colon = o.tid.find(':');
        if (colon == std::string::npos) usageError("--tid: '" + o.tid + "' is not ADDR:LEN (word address and words)");
        tid = common::TidWindow{
            static_cast<std::uint8_t>(numberArg("--tid address", o.tid.substr(0, colon), 0, 255)),
            static_cast<std::uint8_t>(numberArg("--tid length", o.tid.substr(colon + 1), 1, 120))};
    }
    s.open();
    // With a TID window the tally identifies tags by TID, otherwise by EPC.
    const auto key = tid ? common::TagTally::Key::Tid : common::TagTally::Key::Epc;
    common::TagTally tally(s.readerName(), key);

    if (!o.watch) {
        const auto r = common::inventoryRound(s.link, tid);
        // A round that answered with no tags is not an error; only a round with no answer goes to
        // check, which ends the command.
        if (!r.answered()) s.check("inventory", r.result);
        tally.addRound(r.ids, std::chrono::system_clock::now());
        if (format == Format::Table) {
            if (tally.tags().empty())
                std::printf("no tags (%s)\n", common::describeResult(r.result).c_str());
            else
                printTable(stdout, tally, key);
        } else {
            printHeader(format, common::TagProtocol::C1G2);
            for (const auto& t : tally.tags()) printRecord(t, format);
        }
        return;
    }

    // Ctrl-C then sets interrupted() instead of ending the process, so the loop stops and the
    // summary still prints.
    catchInterrupts();
    // The in-place redraw is used only for a table on a terminal. Piped output, table included,
    // gets one record per read.
    const bool live = format == Format::Table && stdoutIsTerminal();
    if (!live) printHeader(format, common::TagProtocol::C1G2);
    const auto start = Clock::now();
    long failures = 0;
    int lastFailure = 0;
    std::string lastError;
    // Rounds are counted by the tally, so --rounds 5 stops once the tally holds five rounds.
    while (!interrupted() && (rounds == 0 || static_cast<long>(tally.rounds()) < rounds)) {
        const auto r = common::inventoryRound(s.link, tid);
        // A round cut short by Ctrl-C is dropped and never reaches the tally.
        if (interrupted()) break;
        // A failed round is still added to the tally below, so tally.rounds() counts failures too;
        // the final all-failed check depends on that.
        if (!r.answered()) {
            ++failures;
            lastFailure = r.result;
            lastError = common::failureLine("inventory", r.result);
            // In live mode the error is shown on the next redraw instead, because writing it here
            // would be wiped by the screen clear.
            if (!live) std::fprintf(stderr, "rq71 %s\n", lastError.c_str());
        }
        // seen holds this round's tags; piped output prints one record for each of them.
        const auto seen = tally.addRound(r.ids, std::chrono::system_clock::now());
        // secs > 0 guards the rate against division by zero on a very fast first round.
        const double secs = std::chrono::duration<double>(Clock::now() - start).count();
        if (live) {
            // ANSI escapes: cursor to the top left, then clear the screen.
            std::printf("\x1b[H\x1b[2J");  // redraw in place
            std::printf("rq71 inventory  %s  round %llu  %.1f rounds/s  %zu tags  %llu reads  (Ctrl-C ends)\n",
                        s.readerName().c_str(), static_cast<unsigned long long>(tally.rounds()),
                        secs > 0 ? static_cast<double>(tally.rounds()) / secs : 0.0, tally.tags().size(),
                        static_cast<unsigned long long>(tally.reads()));
            if (!lastError.empty()) std::printf("last error: %s\n", lastError.c_str());
            std::printf("\n");
            printTable(stdout, tally, key);
        } else {
            for (const auto& t : seen) printRecord(t, format);
        }
        // Flushing each round lets a reader on the other end of a pipe see lines at once.
        std::fflush(stdout);
        pause(interval);
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    // The summary keeps a csv or json stream on standard output clean.
    FILE* out = format == Format::Table ? stdout : stderr;
    std::fprintf(out, "\n%llu rounds in %.1f s (%.1f rounds/s), %zu tags, %llu reads, %ld failed rounds\n",
                 static_cast<unsigned long long>(tally.rounds()), secs,
                 secs > 0 ? static_cast<double>(tally.rounds()) / secs : 0.0, tally.tags().size(),
                 static_cast<unsigned long long>(tally.reads()), failures);
    if (!tally.tags().empty()) printTable(out, tally, key);
    std::fflush(out);
    // Every round failed: say how, with its status.
    if (failures > 0 && failures == static_cast<long>(tally.rounds())) s.check("inventory", lastFailure);
}

// Giving any of condition, mask or pattern makes the inventory conditional; start alone does not.
struct Inventory6bOptions {
    std::string condition;
    std::string start = "0";
    std::string mask;
    std::string pattern;
    std::string format = "table";
};

void runInventory6b(Session& s, const Inventory6bOptions& o) {
    const Format format = formatArg(o.format);
    const bool conditional = !o.condition.empty() || !o.pattern.empty() || !o.mask.empty();
    int condition = 0, start = 0, mask = 0;
    unsigned char pattern[8] = {};
    if (conditional) {
        // The condition code sent is the index in this list: equal 0, different 1, greater 2, less
        // 3.
        static const char* kNames[] = {"equal", "different", "greater", "less"};
        // -1 stays when no name matched, which includes a pattern given without --condition.
        condition = -1;
        for (int i = 0; i < 4; ++i)
            if (o.condition == kNames[i]) condition = i;
        if (condition < 0) usageError("--condition: '" + o.condition + "' is not equal, different, greater or less");
        start = static_cast<int>(numberArg("--start", o.start, 0, 233));
        if (o.pattern.empty()) usageError("--pattern: a conditional inventory needs the bytes to compare (1 to 8)");
        const Bytes p = hexArg("--pattern", o.pattern, 8);
        if (p.empty()) usageError("--pattern: give 1 to 8 bytes");
        // The pattern buffer starts zeroed, so bytes past those given stay 0. Default mask
        // examples: 2 bytes give (0xFF00 >> 2) & 0xFF = 0xC0, that is bits 7 and 6; 1 byte gives
        // 0x80; 8 bytes give 0xFF.
        std::copy(p.begin(), p.end(), pattern);
        // The pattern's bytes take part unless --mask says otherwise (bit 7: first byte).
        mask = o.mask.empty() ? (0xFF00 >> p.size()) & 0xFF : hexByteArg("--mask", o.mask);
    }
    s.open();
    common::TagTally tally(s.readerName(), common::TagTally::Key::Uid);
    int result = 0;
    std::vector<Bytes> ids;
    if (!conditional) {
        // One tag per call, identified by 8 bytes. A result of 0xFB is not passed to check: no id
        // is added, and the "no tags" line with its description follows.
        unsigned char id[8] = {};
        result = Inventory_6B(s.adr(), id, s.handle());
        if (result == 0) ids.emplace_back(id, id + 8);
        else if (result != 0xFB) s.check("6b inventory", result);
    } else {
        // Room for 255 ids of 8 bytes each. Static keeps the 2040 bytes off the stack.
        static unsigned char list[255 * 8];
        int count = 0;
        result = inventory2_6B(s.adr(), condition, start, mask, pattern, list, &count, s.handle());
        if (!common::isInventoryAnswer(result)) s.check("6b inventory", result);
        // The ids lie back to back, so id i starts at byte 8*i; with count 3 the bytes 0 to 23 are
        // used.
        for (int i = 0; i < count; ++i) ids.emplace_back(list + 8 * i, list + 8 * i + 8);
    }
    tally.addRound(ids, std::chrono::system_clock::now());
    if (format == Format::Table) {
        if (tally.tags().empty())
            std::printf("no tags (%s)\n", common::describeResult(result).c_str());
        else
            printTable(stdout, tally, common::TagTally::Key::Uid);
        return;
    }
    printHeader(format, common::TagProtocol::Iso6B);
    for (const auto& t : tally.tags()) printRecord(t, format);
}

}  // namespace

// Looks up the 6b group, so it must run after addIso6bCommands has created it.
void addInventoryCommands(CLI::App& app, Session& s) {
    auto o = std::make_shared<InventoryOptions>();
    auto* cmd = app.add_subcommand("inventory", "list the EPC C1G2 tags in the field (once, or --watch)");
    cmd->add_flag("--watch", o->watch, "repeat until Ctrl-C, counting each tag with first and last seen");
    cmd->add_option("--interval", o->interval, "pause between rounds in ms (default 100)");
    cmd->add_option("--rounds", o->rounds, "with --watch: stop after this many rounds");
    cmd->add_option("--tid", o->tid, "read TIDs instead: word address and word count, e.g. 0:6");
    addFormatOption(cmd, o->format);
    cmd->footer(
        "Table: one row per tag. CSV: a header line, then one row per tag. JSON: one\n"
        "object per line with reader, epc, tid, length, count, first_seen, last_seen\n"
        "(ISO 8601, UTC, milliseconds) and round. With --watch on a terminal the table\n"
        "redraws in place; piped, one line per read; Ctrl-C prints a summary.\n"
        "Examples:\n"
        "  rq71 inventory --tcp 127.0.0.1:6000 --format json\n"
        "  rq71 inventory --com 1 --watch --interval 200\n"
        "  rq71 inventory --device /dev/ttyUSB0 --tid 0:6 --format csv");
    // As with every command here, parsing only stores the action, and run() calls it afterwards.
    cmd->callback([&s, o] { s.action = [&s, o] { runInventory(s, *o); }; });

    auto* six = app.get_subcommand("6b");
    auto p = std::make_shared<Inventory6bOptions>();
    auto* inv = six->add_subcommand("inventory", "one ISO 18000-6B tag, or every tag matching a condition");
    inv->add_option("--condition", p->condition, "equal, different, greater or less: compare tag memory with --pattern");
    inv->add_option("--start", p->start, "byte address the comparison starts at (0 to 233, default 0)");
    inv->add_option("--pattern", p->pattern, "1 to 8 bytes in hex to compare with");
    inv->add_option("--mask", p->mask, "which pattern bytes take part, in hex (bit 7: first byte); default: all given");
    addFormatOption(inv, p->format);
    inv->footer("Examples:\n  rq71 6b inventory --tcp 127.0.0.1:6000\n"
                "  rq71 6b inventory --com 1 --condition equal --pattern E004 --format json");
    inv->callback([&s, p] { s.action = [&s, p] { runInventory6b(s, *p); }; });
}

}  // namespace rq71::cli
