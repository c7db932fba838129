/*
 * C entry points that append or check the frame CRC.
 */
#include "RQ71_C.h"
#include "link/crc16.h"

RQ71_API void RQ71_CALL GetCRC(unsigned char* Buffer, int n) {
    rq71::appendCrc16(Buffer, static_cast<std::size_t>(n));
}

RQ71_API int RQ71_CALL CheckCRC(unsigned char* Buffer, int n) {
    // A frame ending in its own CRC yields zero, so two zeros land at n and n+1.
    GetCRC(Buffer, n);
    return Buffer[n] == 0 && Buffer[n + 1] == 0 ? RQ71_OK : RQ71_CRC_ERROR;
}
