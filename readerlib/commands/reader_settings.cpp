// Reader settings: band and channels, bus address, scan time, bit rate,
// power, buzzer and LED, relays.
#include "RQ71_C.h"
#include "commands/command_frame.h"
#include "commands/command_support.h"
#include "link/link_state.h"
#include "link/serial_transport.h"

using namespace rq71;

RQ71_API int RQ71_CALL Writedfre(unsigned char* ComAdr, unsigned char* dmaxfre, unsigned char* dminfre,
                                 int PortHandle) {
    return runStatusCommand(ComAdr, 0x22, {*dmaxfre, *dminfre}, PortHandle);
}

RQ71_API int RQ71_CALL WriteComAdr(unsigned char* ComAdr, unsigned char* NewComAdr, int PortHandle) {
    // The caller switches to the new address itself once the reader took it.
    return runStatusCommand(ComAdr, 0x24, {*NewComAdr}, PortHandle);
}

RQ71_API int RQ71_CALL WriteScanTime(unsigned char* ComAdr, unsigned char* InventoryScanTime, int PortHandle) {
    // The inventory wait keeps the last scan time the reader reported.
    return runStatusCommand(ComAdr, 0x25, {*InventoryScanTime}, PortHandle);
}

RQ71_API int RQ71_CALL Writebaud(unsigned char* ComAdr, unsigned char* BaudCode, int PortHandle) {
    const std::uint8_t code = *BaudCode;
    CommandFrame frame(ComAdr, 0x28);
    frame.put(code);
    // The reader answers at the old rate, so the reply is in before the
    // local port changes.
    if (const int rc = frame.exchange(PortHandle, {.checkCrc = false})) return rc;
    // The network module's serial side is not ours to re-tune.
    if (!isSerialHandle(PortHandle)) return RQ71_OK;
    if (!frame.replyCrcOk()) return RQ71_CRC_ERROR;

    // Re-tuned whatever the status: a reader that refused still may have
    // switched, and the caller decides which rate to try next.
    if (const int rc = retuneSerialLink(PortHandle, code)) return rc;
    return frame.status();
}

RQ71_API int RQ71_CALL SetPowerDbm(unsigned char* ComAdr, int PowerDbm, int PortHandle) {
    return runStatusCommand(ComAdr, 0x2F, {static_cast<std::uint8_t>(PowerDbm)}, PortHandle);
}

RQ71_API int RQ71_CALL BuzzerAndLEDControl(unsigned char* ComAdr, int Control1, int Control2, int Control3,
                                           int PortHandle) {
    return runStatusCommand(ComAdr, 0x33,
                            {static_cast<std::uint8_t>(Control1), static_cast<std::uint8_t>(Control2),
                             static_cast<std::uint8_t>(Control3)},
                            PortHandle);
}

RQ71_API int RQ71_CALL SetRelay(unsigned char* ComAdr, int RelayState, int PortHandle) {
    return runStatusCommand(ComAdr, 0x3C, {static_cast<std::uint8_t>(RelayState)}, PortHandle);
}
