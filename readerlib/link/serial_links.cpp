// Opening serial links with a reader probe, and closing them.
#include "RQ71_C.h"
#include "link/exchange.h"
#include "link/frame_log.h"
#include "link/link_state.h"

namespace rq71 {

constexpr int kOpenAttempts = 5;
constexpr int kProbeAttempts = 2;
constexpr int kAutoLastCom = 12;

int probeReader(int portHandle, unsigned char* answeringAdr) noexcept {
    unsigned char version[2], type, flags[2], dmax, dmin, power, scan;
    int rc = RQ71_COMMUNICATION_ERROR;
    for (int i = 0; i < kProbeAttempts; ++i) {
        unsigned char adr = 0xFF;
        rc = GetReaderInformation(&adr, version, &type, flags, &dmax, &dmin, &power, &scan, portHandle);
        if (rc == RQ71_OK) {
            *answeringAdr = adr;
            return RQ71_OK;
        }
    }
    return rc;
}

}  // namespace rq71

using namespace rq71;

RQ71_API int RQ71_CALL OpenComPort(int Port, unsigned char* ComAdr, int BaudCode, int* PortHandle) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    // One table for every link: the number of an open TCP link counts too.
    if (Port >= kFirstSerial && Port <= kLastNet && s.portOpen[Port] == 1) return RQ71_PORT_ALREADY_OPEN;

    int rc = RQ71_COMMUNICATION_ERROR;
    for (int i = 0; i < kOpenAttempts && rc != RQ71_OK; ++i) rc = OpenCom(Port, BaudCode);
    if (rc != RQ71_OK) {
        *PortHandle = -1;
        return RQ71_COMMUNICATION_ERROR;
    }
    *PortHandle = Port;
    unsigned char adr = 0xFF;
    if (probeReader(Port, &adr) != RQ71_OK) {
        s.comPort[Port].close();
        *PortHandle = -1;
        return RQ71_COMMUNICATION_ERROR;
    }
    *ComAdr = adr;
    s.portOpen[Port] = 1;
    evaluateLogSwitch(Port);
    return RQ71_OK;
}

RQ71_API int RQ71_CALL AutoOpenComPort(int* Port, unsigned char* ComAdr, int BaudCode, int* PortHandle) {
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
    return rc;
}

RQ71_API int RQ71_CALL CloseSpecComPort(int Port) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    if (!isSerialHandle(Port) || !s.comPort[Port].isOpen()) return RQ71_OK;
    if (!s.comPort[Port].close()) return RQ71_COMMUNICATION_ERROR;
    s.portOpen[Port] = 0;
    return RQ71_OK;
}

RQ71_API int RQ71_CALL CloseComPort(void) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    for (int n = kFirstSerial; n <= kLastSerial; ++n)
        if (s.comPort[n].isOpen() && s.comPort[n].close()) s.portOpen[n] = 0;
    return RQ71_OK;
}
