// The exchange functions: a frame out and a reply back, on the transport of
// the link's PortHandle.
#include "RQ71_C.h"
#include "link/transport.h"

using namespace rq71;

RQ71_API int RQ71_CALL SendDataToPort(unsigned char* Frame, unsigned int Length, int PortHandle) {
    const Transport* t = transportFor(PortHandle);
    return t ? t->send(PortHandle, Frame, Length) : RQ71_INVALID_HANDLE;
}

RQ71_API int RQ71_CALL GetDataFromPort(unsigned char* Buffer, int* Count, int PortHandle) {
    *Count = 0;
    const Transport* t = transportFor(PortHandle);
    return t ? t->gatherFrame(PortHandle, Buffer, Count) : RQ71_INVALID_HANDLE;
}

RQ71_API int RQ71_CALL GetQueryDataFromPort(unsigned char* Buffer, int* Count, int PortHandle) {
    *Count = 0;
    const Transport* t = transportFor(PortHandle);
    return t ? t->gatherInventory(PortHandle, Buffer, Count) : RQ71_INVALID_HANDLE;
}
