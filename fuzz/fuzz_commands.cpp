// Every command's reply decoding: the first byte picks the command, the
// rest is the reply the scripted port delivers (fake_wire.h). Outputs live
// in heap buffers of exactly their documented sizes, so a write past one
// shows. A success must rest on a reply whose CRC checks, and no command
// waits past its time.
#include <cstdint>
#include <functional>
#include <vector>

#include "fuzz_support.h"
#include "link/crc16.h"

using namespace rq71;

namespace {

using Buf = std::vector<unsigned char>;
// The serial handle that openSerialOnce opens; every command here runs on it.
constexpr int H = rq71fuzz::kCom;

// Each output sits in its own heap vector of exactly the documented size, so an overrun lands
// outside it. epc, pwd and words also carry the inputs that the write commands send.
struct Outputs {
    Buf epc = Buf(12, 0xE2), pwd = Buf(4, 0), data = Buf(250), list = Buf(RQ71_REPLY_CAPACITY);
    Buf id6b = Buf(8), ids6b = Buf(255 * 8), content = Buf(8), written = Buf(1), mode = Buf(6, 0);
    Buf wmReply = Buf(250), version = Buf(2), flags = Buf(2), one = Buf(1), words = Buf(32, 0x55);
    int err = -1, total = 0, count = 0;
    unsigned char adr = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

using Command = std::function<int(Outputs&)>;

// Commands whose success rests on one CRC-checked reply frame.
const std::vector<Command>& crcChecked() {
    // Built once and kept for every later run. Under RQ71_FUZZ_ONLY_6B only the six 6B commands
    // remain; otherwise thirty more come before them.
    static const std::vector<Command> all = {
#ifndef RQ71_FUZZ_ONLY_6B
        [](Outputs& o) { return GetReaderInformation(&o.adr, o.version.data(), &o.b1, o.flags.data(), &o.b2, &o.b3, &o.b4, &o.b5, H); },
        [](Outputs& o) { o.b1 = 0x4E; o.b2 = 0; return Writedfre(&o.adr, &o.b1, &o.b2, H); },
        [](Outputs& o) { o.b1 = 1; return WriteComAdr(&o.adr, &o.b1, H); },
        [](Outputs& o) { o.b1 = 10; return WriteScanTime(&o.adr, &o.b1, H); },
        [](Outputs& o) { o.b1 = 5; return Writebaud(&o.adr, &o.b1, H); },
        [](Outputs& o) { return SetPowerDbm(&o.adr, 20, H); },
        [](Outputs& o) { return BuzzerAndLEDControl(&o.adr, 1, 2, 3, H); },
        [](Outputs& o) { return SetRelay(&o.adr, 1, H); },
        [](Outputs& o) { return SetWGParameter(&o.adr, 0, 30, 10, 15, H); },
        [](Outputs& o) { return SetWorkMode(&o.adr, o.mode.data(), H); },
        [](Outputs& o) { return GetWorkModeParameter(&o.adr, o.wmReply.data(), H); },
        [](Outputs& o) { return SetAccuracy(&o.adr, 8, H); },
        [](Outputs& o) { return SetOffsetTime(&o.adr, 5, H); },
        [](Outputs& o) { return SetFhssMode(&o.adr, 1, H); },
        [](Outputs& o) { return GetFhssMode(&o.adr, o.one.data(), H); },
        [](Outputs& o) { o.b1 = 255; return SetTriggerTime(&o.adr, &o.b1, H); },
        [](Outputs& o) { return ReadCard_G2(&o.adr, o.epc.data(), 3, 0, 120, o.pwd.data(), 0, 0, 0, o.data.data(), 12, &o.err, H); },
        [](Outputs& o) { return WriteCard_G2(&o.adr, o.epc.data(), 3, 0, 32, o.words.data(), o.pwd.data(), 0, 0, 0, 0, 12, &o.err, H); },
        [](Outputs& o) { return WriteBlock_G2(&o.adr, o.epc.data(), 3, 0, 32, o.words.data(), o.pwd.data(), 0, 0, 0, 0, 12, &o.err, H); },
        [](Outputs& o) { return EraseCard_G2(&o.adr, o.epc.data(), 3, 0, 4, o.pwd.data(), 0, 0, 0, 12, &o.err, H); },
        [](Outputs& o) { return WriteEPC_G2(&o.adr, o.pwd.data(), o.epc.data(), 12, &o.err, H); },
        [](Outputs& o) { return SetCardProtect_G2(&o.adr, o.epc.data(), 1, 1, o.pwd.data(), 0, 0, 0, 12, &o.err, H); },
        [](Outputs& o) { return DestroyCard_G2(&o.adr, o.epc.data(), o.pwd.data(), 0, 0, 0, 12, &o.err, H); },
        [](Outputs& o) { return SetReadProtect_G2(&o.adr, o.epc.data(), o.pwd.data(), 0, 0, 0, 12, &o.err, H); },
        [](Outputs& o) { return SetMultiReadProtect_G2(&o.adr, o.pwd.data(), &o.err, H); },
        [](Outputs& o) { return RemoveReadProtect_G2(&o.adr, o.pwd.data(), &o.err, H); },
        [](Outputs& o) { return CheckReadProtected_G2(&o.adr, o.one.data(), &o.err, H); },
        [](Outputs& o) { return SetEASAlarm_G2(&o.adr, o.epc.data(), o.pwd.data(), 0, 0, 0, 1, 12, &o.err, H); },
        [](Outputs& o) { return CheckEASAlarm_G2(&o.adr, &o.err, H); },
        [](Outputs& o) { return LockUserBlock_G2(&o.adr, o.epc.data(), o.pwd.data(), 0, 0, 0, 2, 12, &o.err, H); },
#endif
        [](Outputs& o) { return Inventory_6B(&o.adr, o.id6b.data(), H); },
        [](Outputs& o) { return inventory2_6B(&o.adr, 0, 0, 0xFF, o.content.data(), o.ids6b.data(), &o.count, H); },
        [](Outputs& o) { return ReadCard_6B(&o.adr, o.id6b.data(), 8, 250, o.data.data(), &o.err, H); },
        [](Outputs& o) { return WriteCard_6B(&o.adr, o.id6b.data(), 20, o.words.data(), 32, o.written.data(), &o.err, H); },
        [](Outputs& o) { return LockByte_6B(&o.adr, o.id6b.data(), 20, &o.err, H); },
        [](Outputs& o) { return CheckLock_6B(&o.adr, o.id6b.data(), 20, o.one.data(), &o.err, H); },
    };
    return all;
}

// The two Inventory_G2 variants differ only in the fourth argument. They are kept out of
// crcChecked and are checked by their record total instead.
int inventoryG2(Outputs& o, bool tid) {
    return Inventory_G2(&o.adr, 0, 4, tid ? 1 : 0, o.list.data(), &o.total, &o.count, H);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no command byte and is skipped.
    if (size < 1) return 0;
    rq71fuzz::openSerialOnce();
    LinkState& s = linkState();
    // A scan time of 10 bounds the inventory wait that the time check below allows for.
    s.scanTime = 10;
    // Every byte after the first becomes the reply that the scripted port delivers; a one-byte
    // input scripts an empty reply.
    os::fake::scriptReply(data + 1, size - 1);
    // Fresh outputs for each run, so no earlier run's values linger.
    Outputs o;
    const auto& commands = crcChecked();
#ifdef RQ71_FUZZ_ONLY_6B
    const std::size_t choices = commands.size();
#else
    // The two extra picks are the inventories. With the 36 listed commands there are 38 choices,
    // so a first byte of 40 picks 40 % 38 = 2, WriteComAdr, while picks 36 and 37 run the
    // inventory without and with tid.
    const std::size_t choices = commands.size() + 2;
#endif
    const std::size_t pick = data[0] % choices;
    // Elapsed time is measured on the fake clock, not the host's.
    const std::int64_t start = os::fake::now();
    int rc = 0;
    if (pick < commands.size()) {
        rc = commands[pick](o);
        // Only a success must rest on the frame left in the receive buffer; an error result needs
        // no valid frame.
        if (rc == RQ71_OK)
            rq71fuzz::require(frameCrcOk(s.receiveBuffer, static_cast<std::size_t>(s.receiveLength)),
                              "success only on a reply whose CRC checks");
    } else {
        rc = inventoryG2(o, pick == commands.size() + 1);
        // Checked whatever the result: the total of the records may not exceed the bytes received.
        rq71fuzz::require(o.total >= 0 && o.total <= s.receiveLength, "records come from the reply");
    }
    const std::int64_t elapsed = os::fake::now() - start;
    // Inventory: the scan time of 10 (1 s); the rest 1 s; writes pause 100 ms first.
    rq71fuzz::require(elapsed <= 1000 + 100 + 520, "command ends in time");
    // Every command, the inventories included, must return a code from 0 to 255.
    rq71fuzz::require(rc >= 0 && rc <= 255, "result code is a byte");
    return 0;
}
