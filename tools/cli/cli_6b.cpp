// ISO 18000-6B: read, write, lock, check-lock (inventory is with the other inventories).
#include <cstdio>

#include "RQ71_C.h"
#include "cli.h"

namespace rq71::cli {
namespace {

// Raw argument text, converted and range-checked only when the command runs. Each subcommand gets
// its own instance through a shared_ptr, so CLI11 can keep writing into it after registration
// returns.
struct Options {
    std::string uid, address, count, data;
};

struct Parsed6b {
    Bytes uid;
    int address = 0;
};

// Checks the two arguments every 6B command takes: the UID must be exactly 8 bytes (16 hex digits)
// and the address 0 to 233. A bad value stops with a usage error before the link is opened.
Parsed6b parse(const Options& o) {
    return {hexExactArg("UID", o.uid, 8), static_cast<int>(numberArg("ADDR", o.address, 0, 233))};
}

void runRead(Session& s, const Options& o) {
    auto p = parse(o);
    // COUNT is limited to 1 to 32, which keeps the read inside the 256-byte buffer, and only that
    // many bytes are printed: COUNT 10 prints 20 hex digits.
    const int count = static_cast<int>(numberArg("COUNT", o.count, 1, 32));
    s.open();
    unsigned char data[256] = {};
    // The tag's error code comes back through err and is handed to check together with the return
    // code; it stays -1 if the call never sets it.
    int err = -1;
    s.check("6b read", ReadCard_6B(s.adr(), p.uid.data(), p.address, count, data, &err, s.handle()), err);
    std::printf("%s\n", common::toHex(std::span<const std::uint8_t>(data, static_cast<std::size_t>(count))).c_str());
}

void runWrite(Session& s, const Options& o) {
    auto p = parse(o);
    Bytes data = hexArg("HEX", o.data, 32);
    // hexArg caps the length at 32 but accepts zero bytes, so an empty HEX is refused here.
    if (data.empty()) usageError("HEX: give 1 to 32 bytes");
    s.open();
    // The printed count is what the reader reports, not the length given, so a short write shows.
    unsigned char written = 0;
    int err = -1;
    s.check("6b write", WriteCard_6B(s.adr(), p.uid.data(), p.address, data.data(), static_cast<int>(data.size()),
                                     &written, &err, s.handle()),
            err);
    std::printf("wrote %u bytes from byte %d of tag %s\n", unsigned{written}, p.address, common::toHex(p.uid).c_str());
}

void runLock(Session& s, const Options& o) {
    auto p = parse(o);
    // The question comes before the link is opened, so declining sends nothing; --yes skips it.
    s.confirm("Write-protect byte " + std::to_string(p.address) + " of tag " + common::toHex(p.uid) + " for ever?");
    s.open();
    int err = -1;
    s.check("6b lock", LockByte_6B(s.adr(), p.uid.data(), p.address, &err, s.handle()), err);
    std::printf("byte %d of tag %s is write-protected for ever\n", p.address, common::toHex(p.uid).c_str());
}

void runCheckLock(Session& s, const Options& o) {
    auto p = parse(o);
    s.open();
    unsigned char state = 0;
    int err = -1;
    s.check("6b check-lock", CheckLock_6B(s.adr(), p.uid.data(), p.address, &state, &err, s.handle()), err);
    // Only a state of exactly 1 counts as locked; every other value prints "not locked".
    std::printf(state == 1 ? "byte %d is locked\n" : "byte %d is not locked\n", p.address);
}

// Registers one 6B subcommand with UID and ADDR as its first two positionals, so a positional
// added afterwards (COUNT, HEX) comes third.
CLI::App* command(CLI::App* group, Session& s, const char* name, const char* help, void (*run)(Session&, const Options&),
                  std::shared_ptr<Options> o) {
    auto* cmd = group->add_subcommand(name, help);
    cmd->add_option("UID", o->uid, "the tag's identifier, 16 hex digits")->required();
    cmd->add_option("ADDR", o->address, "byte address, 0 to 233")->required();
    // Parsing only stores the work in s.action, and run() calls it after the whole command line
    // has parsed. The captured shared_ptr keeps the options alive until then.
    cmd->callback([&s, o, run] { s.action = [&s, o, run] { run(s, *o); }; });
    return cmd;
}

}  // namespace

void addIso6bCommands(CLI::App& app, Session& s) {
    auto* six = app.add_subcommand("6b", "ISO 18000-6B tags: inventory, read, write, lock, check-lock");
    six->require_subcommand(1);
    {
        auto o = std::make_shared<Options>();
        auto* c = command(six, s, "read", "read bytes of a tag", runRead, o);
        c->add_option("COUNT", o->count, "bytes to read, 1 to 32")->required();
        c->footer("Example:\n  rq71 6b read E004010012345678 8 10 --tcp 127.0.0.1:6000");
    }
    {
        auto o = std::make_shared<Options>();
        auto* c = command(six, s, "write", "write bytes into a tag", runWrite, o);
        c->add_option("HEX", o->data, "1 to 32 bytes in hex")->required();
        c->footer("Example:\n  rq71 6b write E004010012345678 20 CAFE --tcp 127.0.0.1:6000");
    }
    {
        auto o = std::make_shared<Options>();
        auto* c = command(six, s, "lock", "write-protect one byte for ever", runLock, o);
        c->footer("Asks first (--yes: don't ask).\nExample:\n  rq71 6b lock E004010012345678 20 --com 1");
    }
    {
        auto o = std::make_shared<Options>();
        auto* c = command(six, s, "check-lock", "whether a byte is write-protected", runCheckLock, o);
        c->footer("Example:\n  rq71 6b check-lock E004010012345678 0 --tcp 127.0.0.1:6000");
    }
}

}  // namespace rq71::cli
