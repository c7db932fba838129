// Opening TCP links (bare, and with a reader probe) and closing them.
#include "RQ71_C.h"
#include "link/link_open.h"
#include "link/link_state.h"
#include "link/tcp_transport.h"

using namespace rq71;

// Connects straight away, with no PortOpen check, no probe and no link lock; connectNetLink still
// rejects a handle outside the TCP range.
RQ71_API int RQ71_CALL OpenNet(int Port, char* IPAddress) { return connectNetLink(Port, IPAddress); }

// The guard holds the link lock from the PortOpen check through the connect and the probe, so two
// opens of one port cannot interleave.
RQ71_API int RQ71_CALL OpenNetPort(int Port, char* IPAddress, unsigned char* ComAdr, int* PortHandle) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    if (!isNetHandle(Port)) return RQ71_INVALID_HANDLE;
    if (s.portOpen[Port] == 1) return RQ71_PORT_ALREADY_OPEN;
    return openAndProbe(
        Port, [&] { return OpenNet(Port, IPAddress); }, ComAdr, PortHandle);
}

RQ71_API int RQ71_CALL CloseNetPort(int Port) {
    LinkState& s = linkState();
    LinkGuard guard(s.linkLock);
    // A port out of range or not open is left alone, and the call still returns RQ71_OK.
    if (isNetHandle(Port) && s.portOpen[Port] == 1) {
        closeNetLink(Port);
        s.portOpen[Port] = 0;
    }
    return RQ71_OK;
}
