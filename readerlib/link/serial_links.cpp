// Opening serial links (raw, and with a reader probe) and closing them.
#include "RQ71_C.h"
#include "link/link_open.h"
#include "link/link_state.h"
#include "link/serial_transport.h"

using namespace rq71;

namespace {
// AutoOpenComPort tries COM1 through this number.
constexpr int kAutoLastCom = 12;
}  // namespace

RQ71_API int RQ71_CALL OpenCom(int Port, int BaudCode) {
    // BaudCode is cut to 8 bits, so 256 becomes code 0, which is 9600.
    return openSerialLink(Port, static_cast<std::uint8_t>(BaudCode));
}

RQ71_API int RQ71_CALL OpenComPort(int Port, unsigned char* ComAdr, int BaudCode, int* PortHandle) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    // One table for every link: the number of an open TCP link counts too.
    if (Port >= kFirstSerial && Port <= kLastNet && s.portOpen[Port] == 1) return RQ71_PORT_ALREADY_OPEN;
    return openAndProbe(
        Port, [&] { return OpenCom(Port, BaudCode); }, ComAdr, PortHandle);
}

RQ71_API int RQ71_CALL AutoOpenComPort(int* Port, unsigned char* ComAdr, int BaudCode, int* PortHandle) {
    // The lock is held for the whole scan, and OpenComPort takes it again on the same thread, so
    // it must allow nested entry.
    LinkGuard guard(linkState().linkLock);
    int rc = RQ71_COMMUNICATION_ERROR;
    for (int n = 1; n <= kAutoLastCom; ++n) {
        rc = OpenComPort(n, ComAdr, BaudCode, PortHandle);
        if (rc == RQ71_OK) {
            *Port = n;
            *PortHandle = n;
            return RQ71_OK;
        }
    }
    *Port = -1;
    *PortHandle = -1;
    // Gives the result of the last port tried, COM12.
    return rc;
}

RQ71_API int RQ71_CALL CloseSpecComPort(int Port) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    // Closing a port the library does not hold counts as success.
    if (!serialLinkHeld(Port)) return RQ71_OK;
    if (!serialTransport().close(Port)) return RQ71_COMMUNICATION_ERROR;
    s.portOpen[Port] = 0;
    return RQ71_OK;
}

RQ71_API int RQ71_CALL CloseComPort(void) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    for (int n = kFirstSerial; n <= kLastSerial; ++n)
        if (serialLinkHeld(n) && serialTransport().close(n)) s.portOpen[n] = 0;
    return RQ71_OK;
}
