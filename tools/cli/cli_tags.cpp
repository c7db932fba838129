// EPC C1G2 tag memory and security: read, write, write-epc, erase, lock,
// kill, protect, eas, lock-block.
#include <cstdio>

#include "RQ71_C.h"
#include "cli.h"
#include "rq71_common/reader_ops.h"

namespace rq71::cli {
namespace {

// A C1G2 EPC is at most 31 words (the PC's length field).
constexpr std::size_t kMaxEpcBytes = 62;
// A frame's Len byte counts at most 255 bytes.
constexpr std::size_t kMaxLen = 255;

// Which tag a command addresses, and how.
struct TagTarget {
    // Hex text; when it is empty, pickTag takes the one tag that an inventory finds.
    std::string epc;
    // parseTarget requires exactly 4 bytes here.
    std::string password = "00000000";
    // Text of the form ADDR:LEN, in bytes within the EPC; when it is set, only that slice of the
    // EPC is used to select the tag.
    std::string mask;

    // kill passes false because it takes its own --kill-password; the password field then keeps
    // its default.
    void add(CLI::App* cmd, bool withPassword = true) {
        cmd->add_option("--epc", epc, "EPC of the tag, in hex; without it the one tag in the field");
        if (withPassword) cmd->add_option("--password", password, "access password, 8 hex digits (default 00000000)");
        cmd->add_option("--mask", mask, "select the tag by part of its EPC only: byte address and byte count, e.g. 0:4");
    }
};

// The option values parsed into the byte forms that the reader calls take. maskFlag is 1 only when
// --mask was given, and only then do maskAdr and maskLen apply.
struct Resolved {
    Bytes epc;
    Bytes password;
    std::uint8_t maskAdr = 0, maskLen = 0, maskFlag = 0;
    // Fits in one byte, because --epc allows at most 62 bytes.
    unsigned char epcLen() const { return static_cast<unsigned char>(epc.size()); }
};

// Checks the options before anything is sent.
Resolved parseTarget(const TagTarget& t) {
    // Every tag option is checked here before the link opens, so a bad value never reaches the
    // reader.
    Resolved r;
    if (!t.epc.empty()) {
        r.epc = hexArg("--epc", t.epc, kMaxEpcBytes);
        // The EPC must be whole 16-bit words: for example, "E200" (2 bytes) passes, while an odd
        // byte count is refused.
        if (r.epc.empty() || r.epc.size() % 2) usageError("--epc: '" + t.epc + "' is not whole 16-bit words");
    }
    r.password = hexExactArg("--password", t.password, 4);
    // Splits at the first colon: "0:4" gives address 0, length 4 and flag 1. The address may be 0
    // to 255 and the length 1 to 255.
    if (!t.mask.empty()) {
        const auto colon = t.mask.find(':');
        if (colon == std::string::npos) usageError("--mask: '" + t.mask + "' is not ADDR:LEN (bytes within the EPC)");
        r.maskAdr = static_cast<std::uint8_t>(numberArg("--mask address", t.mask.substr(0, colon), 0, 255));
        r.maskLen = static_cast<std::uint8_t>(numberArg("--mask length", t.mask.substr(colon + 1), 1, 255));
        r.maskFlag = 1;
    }
    return r;
}

// Without --epc: the one tag an inventory finds.
void pickTag(Session& s, Resolved& r) {
    // Does nothing when --epc was given; otherwise it runs one inventory round and keeps the
    // single tag found.
    if (!r.epc.empty()) return;
    const auto round = common::inventoryRound(s.link);
    // Throws through check, using the round's own result, when the reader gave no answer.
    if (!round.answered()) s.check("inventory to find the tag", round.result);
    auto ids = round.ids;
    // Sorting and then removing duplicates means a tag seen more than once in the round counts as
    // one.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // An empty field is reported with 0xFB, the code that runEas reads as "no tag".
    if (ids.empty()) s.check("inventory to find the tag", 0xFB);
    // When several tags answer, the command stops and lists each EPC in hex, so the user can pick
    // one with --epc.
    if (ids.size() > 1) {
        std::string list_;
        for (const auto& id : ids) list_ += " " + common::toHex(id);
        usageError(std::to_string(ids.size()) + " tags answer; pick one with --epc:" + list_);
    }
    r.epc = ids[0];
}

// Takes a bank name or a number from 0 to 3.
int bankArg(const std::string& text) {
    const auto b = common::bankByName(text);
    if (!b) usageError("BANK: '" + text + "' is not reserved, epc, tid or user (or 0 to 3)");
    return *b;
}

// The reader's Len byte caps a frame at 255 bytes, so a frame that would be larger is refused
// before it is sent.
void checkFrame(std::size_t len) {
    if (len > kMaxLen)
        usageError("the command frame would need " + std::to_string(len) + " bytes; the reader takes at most 255: "
                   "write fewer words, or shorten the EPC");
}

// Read, write and erase share these options; the third positional argument fills either count or
// data, chosen by member pointer in memoryCommand.
struct MemoryOptions {
    std::string bank, address, count, data;
    bool block = false;
    TagTarget target;
};

void runRead(Session& s, const MemoryOptions& o) {
    const int bank = bankArg(o.bank);
    const auto wordPtr = static_cast<unsigned char>(numberArg("ADDR", o.address, 0, 255));
    // At most 120 words, which is 240 bytes, so the 256-byte buffer below always has room.
    const auto num = static_cast<unsigned char>(numberArg("COUNT", o.count, 1, 120));
    Resolved t = parseTarget(o.target);
    s.open();
    pickTag(s, t);
    unsigned char data[256] = {};
    int err = -1;
    const int rc = ReadCard_G2(s.adr(), t.epc.data(), static_cast<unsigned char>(bank), wordPtr, num,
                               t.password.data(), t.maskAdr, t.maskLen, t.maskFlag, data, t.epcLen(), &err, s.handle());
    s.check("read", rc, err);
    // Prints exactly COUNT words: for example, COUNT 4 prints 8 bytes as 16 hex digits.
    std::printf("%s\n", common::toHex(std::span<const std::uint8_t>(data, num * 2u)).c_str());
}

void runWrite(Session& s, const MemoryOptions& o) {
    const int bank = bankArg(o.bank);
    const auto wordPtr = static_cast<unsigned char>(numberArg("ADDR", o.address, 0, 255));
    // Up to 120 whole words, returned as bytes.
    Bytes data = hexWordsArg("HEX", o.data, 120);
    Resolved t = parseTarget(o.target);
    // Frame estimate: data plus EPC plus 12 bytes, plus 2 more when a mask is used. For example,
    // 120 words (240 bytes) with a 12-byte EPC gives 264, which is refused.
    checkFrame(data.size() + t.epc.size() + 12 + (t.maskFlag ? 2 : 0));  // again once the EPC is known
    s.open();
    pickTag(s, t);
    // Checked again after pickTag, since an EPC found by inventory was not known at the first
    // check.
    checkFrame(data.size() + t.epc.size() + 12 + (t.maskFlag ? 2 : 0));
    int err = -1;
    // The two write calls take the same arguments, so one call site serves both.
    const auto write = o.block ? WriteBlock_G2 : WriteCard_G2;
    const int rc = write(s.adr(), t.epc.data(), static_cast<unsigned char>(bank), wordPtr,
                         static_cast<unsigned char>(data.size()), data.data(), t.password.data(), t.maskAdr, t.maskLen,
                         t.maskFlag, 0, t.epcLen(), &err, s.handle());
    s.check(o.block ? "block write" : "write", rc, err);
    // data holds bytes, so halving it gives the word count.
    std::printf("wrote %zu words to %s from word %u of tag %s\n", data.size() / 2,
                std::string(common::bankName(bank)).c_str(), unsigned{wordPtr}, common::toHex(t.epc).c_str());
}

void runErase(Session& s, const MemoryOptions& o) {
    const int bank = bankArg(o.bank);
    const auto wordPtr = static_cast<unsigned char>(numberArg("ADDR", o.address, 0, 255));
    // The bank 1 check below uses the parsed bank number, so "epc" and "1" are caught alike.
    const auto num = static_cast<unsigned char>(numberArg("COUNT", o.count, 1, 120));
    // Word 0 of the EPC bank is the tag's CRC.
    if (bank == 1 && wordPtr == 0) usageError("ADDR: erasing the EPC bank starts at word 1 or later (word 0 is its CRC)");
    Resolved t = parseTarget(o.target);
    s.open();
    pickTag(s, t);
    int err = -1;
    const int rc = EraseCard_G2(s.adr(), t.epc.data(), static_cast<unsigned char>(bank), wordPtr, num,
                                t.password.data(), t.maskAdr, t.maskLen, t.maskFlag, t.epcLen(), &err, s.handle());
    s.check("erase", rc, err);
    std::printf("erased %u words of %s from word %u\n", unsigned{num}, std::string(common::bankName(bank)).c_str(),
                unsigned{wordPtr});
}

struct WriteEpcOptions {
    std::string epc;
    std::string password = "00000000";
};

void runWriteEpc(Session& s, const WriteEpcOptions& o) {
    // At most 31 words, matching the EPC length limit.
    Bytes epc = hexWordsArg("HEX", o.epc, kMaxEpcBytes / 2);
    Bytes password = hexExactArg("--password", o.password, 4);
    s.open();
    int err = -1;
    // No EPC or mask is passed, so the call does not name which tag to write.
    const int rc = WriteEPC_G2(s.adr(), password.data(), epc.data(), static_cast<unsigned char>(epc.size()), &err,
                               s.handle());
    s.check("write-epc", rc, err);
    std::printf("wrote EPC %s\n", common::toHex(epc).c_str());
}

struct LockOptions {
    std::string target, action;
    TagTarget tag;
};

void runLock(Session& s, const LockOptions& o) {
    // The position of each name in these arrays is the code sent to the reader: for example, "tid
    // permanent-lock" sends select 3 and action 3.
    static const char* kTargets[] = {"kill-password", "access-password", "epc", "tid", "user"};
    static const char* kActions[] = {"open", "permanent-open", "secured", "permanent-lock"};
    int select = -1, action = -1;
    for (int i = 0; i < 5; ++i)
        if (o.target == kTargets[i]) select = i;
    for (int i = 0; i < 4; ++i)
        if (o.action == kActions[i]) action = i;
    if (select < 0) usageError("TARGET: '" + o.target + "' is not kill-password, access-password, epc, tid or user");
    if (action < 0) usageError("ACTION: '" + o.action + "' is not open, permanent-open, secured or permanent-lock");
    Resolved t = parseTarget(o.tag);
    // Only the permanent actions (1 and 3) ask first. The question comes before open, so declining
    // sends nothing.
    if (action == 1 || action == 3) s.confirm("Lock " + o.target + " " + o.action + "?");
    s.open();
    pickTag(s, t);
    int err = -1;
    const int rc = SetCardProtect_G2(s.adr(), t.epc.data(), static_cast<unsigned char>(select),
                                     static_cast<unsigned char>(action), t.password.data(), t.maskAdr, t.maskLen,
                                     t.maskFlag, t.epcLen(), &err, s.handle());
    s.check("lock", rc, err);
    std::printf("%s of tag %s: %s\n", o.target.c_str(), common::toHex(t.epc).c_str(), o.action.c_str());
}

struct KillOptions {
    std::string killPassword;
    TagTarget tag;
};

void runKill(Session& s, const KillOptions& o) {
    // The kill password is checked before the question is asked, so a bad value fails without a
    // prompt.
    Resolved t = parseTarget(o.tag);
    Bytes kill = hexExactArg("--kill-password", o.killPassword, 4);
    // The question names the tag only when --epc was given; without it the tag is not yet known.
    s.confirm("Kill the tag" + (t.epc.empty() ? std::string() : " " + common::toHex(t.epc)) + "?");
    s.open();
    pickTag(s, t);
    int err = -1;
    const int rc = DestroyCard_G2(s.adr(), t.epc.data(), kill.data(), t.maskAdr, t.maskLen, t.maskFlag, t.epcLen(),
                                  &err, s.handle());
    s.check("kill", rc, err);
    std::printf("killed tag %s\n", common::toHex(t.epc).c_str());
}

struct ProtectOptions {
    std::string what;
    TagTarget tag;
};

void runProtect(Session& s, const ProtectOptions& o) {
    // Parsed for every WHAT. Only set selects a tag; set-all and remove use just the password, and
    // check uses none of these options.
    Resolved t = parseTarget(o.tag);
    int err = -1;
    if (o.what == "set") {
        s.open();
        pickTag(s, t);
        s.check("protect set", SetReadProtect_G2(s.adr(), t.epc.data(), t.password.data(), t.maskAdr, t.maskLen,
                                                 t.maskFlag, t.epcLen(), &err, s.handle()),
                err);
        std::printf("tag %s is read-protected\n", common::toHex(t.epc).c_str());
    } else if (o.what == "set-all") {
        s.open();
        s.check("protect set-all", SetMultiReadProtect_G2(s.adr(), t.password.data(), &err, s.handle()), err);
        std::printf("the tag in the field is read-protected\n");
    } else if (o.what == "remove") {
        s.open();
        s.check("protect remove", RemoveReadProtect_G2(s.adr(), t.password.data(), &err, s.handle()), err);
        std::printf("read protection removed\n");
    } else if (o.what == "check") {
        s.open();
        unsigned char state = 0;
        s.check("protect check", CheckReadProtected_G2(s.adr(), &state, &err, s.handle()), err);
        // Only a state of 1 is reported as protected; any other value reads as not protected.
        std::printf(state == 1 ? "read-protected\n" : "not read-protected\n");
    } else {
        usageError("protect: '" + o.what + "' is not set, set-all, remove or check");
    }
}

struct EasOptions {
    std::string what, state;
    TagTarget tag;
};

// set needs a STATE and check must not have one; each rule is checked before the link opens.
void runEas(Session& s, const EasOptions& o) {
    int err = -1;
    if (o.what == "set") {
        if (o.state.empty()) usageError("eas set: give on or off");
        const bool on = onOffArg("STATE", o.state);
        Resolved t = parseTarget(o.tag);
        s.open();
        pickTag(s, t);
        s.check("eas set", SetEASAlarm_G2(s.adr(), t.epc.data(), t.password.data(), t.maskAdr, t.maskLen, t.maskFlag,
                                          on ? 1 : 0, t.epcLen(), &err, s.handle()),
                err);
        std::printf("EAS alarm of tag %s %s\n", common::toHex(t.epc).c_str(), on ? "set" : "cleared");
    } else if (o.what == "check") {
        if (!o.state.empty()) usageError("eas check takes no state");
        s.open();
        // 0xFB bypasses check because it is a normal answer here; every other code goes through
        // check.
        const int rc = CheckEASAlarm_G2(s.adr(), &err, s.handle());
        // 0: an alarming tag is in the field; 0xFB: none is.
        if (rc != 0xFB) s.check("eas check", rc, err);
        // Reaching this line with 0xFB prints "no EAS alarm".
        std::printf(rc == 0 ? "EAS alarm: a tag with its alarm set is in the field\n" : "no EAS alarm\n");
    } else {
        usageError("eas: '" + o.what + "' is not set or check");
    }
}

struct LockBlockOptions {
    std::string block;
    TagTarget tag;
};

void runLockBlock(Session& s, const LockBlockOptions& o) {
    // Word addresses 0 to 254, and the address must be even: block 2 covers words 2 and 3.
    const long block = numberArg("BLOCK", o.block, 0, 254);
    if (block % 2) usageError("BLOCK: '" + o.block + "' is not the even word address of a two-word block (0, 2, 4, ...)");
    Resolved t = parseTarget(o.tag);
    // Asks before opening the link, because the lock cannot be undone.
    s.confirm("Lock user words " + std::to_string(block) + " and " + std::to_string(block + 1) + " for ever?");
    s.open();
    pickTag(s, t);
    int err = -1;
    s.check("lock-block", LockUserBlock_G2(s.adr(), t.epc.data(), t.password.data(), t.maskAdr, t.maskLen, t.maskFlag,
                                           static_cast<unsigned char>(block), t.epcLen(), &err, s.handle()),
            err);
    std::printf("user words %ld and %ld of tag %s are locked for ever\n", block, block + 1, common::toHex(t.epc).c_str());
}

// CLI11 fills the shared options while it parses. The callback runs only for the subcommand that
// was chosen, and it stores the run in s.action, so the command runs later. Session s is captured
// by reference and must outlive app.
template <typename Options, typename Run>
CLI::App* command(CLI::App& app, Session& s, const char* name, const char* help, std::shared_ptr<Options> o, Run run) {
    auto* cmd = app.add_subcommand(name, help);
    // o is captured by value in both lambdas, which keeps the options alive for as long as the
    // action exists.
    cmd->callback([&s, o, run] { s.action = [&s, o, run] { run(s, *o); }; });
    return cmd;
}

// BANK ADDR and a third argument, and the tag options.
CLI::App* memoryCommand(CLI::App& app, Session& s, const char* name, const char* help,
                        void (*run)(Session&, const MemoryOptions&), const char* addrHelp, const char* third,
                        std::string MemoryOptions::*thirdField, const char* thirdHelp) {
    // The options are shared so that the option bindings and the stored action see the same
    // object.
    auto o = std::make_shared<MemoryOptions>();
    auto* c = command(app, s, name, help, o, run);
    c->add_option("BANK", o->bank, "reserved, epc, tid or user (or 0 to 3)")->required();
    c->add_option("ADDR", o->address, addrHelp)->required();
    // The member pointer picks which field the third positional argument fills: count for read and
    // erase, data for write.
    c->add_option(third, (*o).*thirdField, thirdHelp)->required();
    o->target.add(c);
    // Comparing the function pointer gives --block to write only.
    if (run == runWrite) c->add_flag("--block", o->block, "use the reader's block write");
    return c;
}

}  // namespace

// Registers every tag subcommand on app; each block keeps its own c and its own options object.
void addTagCommands(CLI::App& app, Session& s) {
    {
        auto* c = memoryCommand(app, s, "read", "read words of a tag's memory bank", runRead, "first word", "COUNT",
                                &MemoryOptions::count, "words to read, 1 to 120");
        c->footer("Prints the words read in hex.\nExample:\n  rq71 read user 0 4 --tcp 127.0.0.1:6000 --epc E20034120000000000000001");
    }
    {
        auto* c = memoryCommand(app, s, "write", "write words into a tag's memory bank", runWrite, "first word", "HEX",
                                &MemoryOptions::data, "the words, four hex digits each");
        c->footer("Example:\n  rq71 write user 0 CAFEBABE --tcp 127.0.0.1:6000 --password 55667788");
    }
    {
        auto o = std::make_shared<WriteEpcOptions>();
        auto* c = command(app, s, "write-epc", "write a new EPC into the one tag in the field", o, runWriteEpc);
        c->add_option("HEX", o->epc, "the new EPC, whole words")->required();
        c->add_option("--password", o->password, "access password, 8 hex digits (default 00000000)");
        c->footer("Example:\n  rq71 write-epc E20034120000000000000099 --com 1");
    }
    {
        auto* c = memoryCommand(app, s, "erase", "erase words of a tag's memory bank", runErase,
                                "first word (the EPC bank from word 1)", "COUNT", &MemoryOptions::count,
                                "words to erase, 1 to 120");
        c->footer("Example:\n  rq71 erase user 0 2 --tcp 127.0.0.1:6000");
    }
    {
        auto o = std::make_shared<LockOptions>();
        auto* c = command(app, s, "lock", "lock a password or a memory bank", o, runLock);
        c->add_option("TARGET", o->target, "kill-password, access-password, epc, tid or user")->required();
        c->add_option("ACTION", o->action, "open, permanent-open, secured (needs the access password) or permanent-lock")
            ->required();
        o->tag.add(c);
        c->footer("Passwords: the action governs reading and writing; banks: writing.\n"
                  "permanent-open and permanent-lock cannot be undone and ask first (--yes: don't ask).\n"
                  "Example:\n  rq71 lock epc secured --tcp 127.0.0.1:6000 --password 55667788");
    }
    {
        auto o = std::make_shared<KillOptions>();
        auto* c = command(app, s, "kill", "kill a tag for ever", o, runKill);
        c->add_option("--kill-password", o->killPassword, "the tag's kill password, 8 hex digits")->required();
        o->tag.add(c, false);
        c->footer("Asks first (--yes: don't ask).\nExample:\n  rq71 kill --kill-password 11223344 --epc E200... --com 1");
    }
    {
        auto o = std::make_shared<ProtectOptions>();
        auto* c = command(app, s, "protect", "read protection: set, set-all, remove, check", o, runProtect);
        c->add_option("WHAT", o->what,
                      "set (the tag named by --epc), set-all (the tag in the field), remove, check")
            ->required();
        o->tag.add(c);
        c->footer("Example:\n  rq71 protect check --tcp 127.0.0.1:6000");
    }
    {
        auto o = std::make_shared<EasOptions>();
        auto* c = command(app, s, "eas", "EAS alarm bit: set on|off, check", o, runEas);
        c->add_option("WHAT", o->what, "set or check")->required();
        c->add_option("STATE", o->state, "for set: on or off");
        o->tag.add(c);
        c->footer("Examples:\n  rq71 eas set on --tcp 127.0.0.1:6000 --password 55667788\n  rq71 eas check --com 1");
    }
    {
        auto o = std::make_shared<LockBlockOptions>();
        auto* c = command(app, s, "lock-block", "lock a two-word block of the user bank for ever", o, runLockBlock);
        c->add_option("BLOCK", o->block, "word address of the block: 0, 2, 4, ...")->required();
        o->tag.add(c);
        c->footer("Asks first (--yes: don't ask).\nExample:\n  rq71 lock-block 2 --tcp 127.0.0.1:6000 --password 55667788");
    }
}

}  // namespace rq71::cli
