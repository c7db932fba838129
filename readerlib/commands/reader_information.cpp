// The information command, and the reader probe of the open functions
// that rests on it.
#include "RQ71_C.h"
#include "commands/command_frame.h"
#include "link/reader_probe.h"

using namespace rq71;

RQ71_API int RQ71_CALL GetReaderInformation(unsigned char* ComAdr, unsigned char* VersionInfo,
                                            unsigned char* ReaderType, unsigned char* ProtocolFlags,
                                            unsigned char* dmaxfre, unsigned char* dminfre,
                                            unsigned char* PowerDbm, unsigned char* InventoryScanTime,
                                            int PortHandle) {
    constexpr std::uint8_t kCmd = 0x21;
    CommandFrame frame(ComAdr, kCmd);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    if (frame.replyCommand() != kCmd) return RQ71_REPLY_COMMAND_ERROR;
    if (frame.status() == 0x00) {
        // Fixed positions whatever the reply's length: the buffer was zeroed.
        const std::uint8_t* d = frame.data();
        *ComAdr = frame.replyAddress();
        VersionInfo[0] = d[0];
        VersionInfo[1] = d[1];
        *ReaderType = d[2];
        ProtocolFlags[0] = d[3];
        ProtocolFlags[1] = d[4];
        *dmaxfre = d[4];
        *dminfre = d[5];
        *PowerDbm = d[6];
        *InventoryScanTime = d[7];
        linkState().scanTime = d[7];
    }
    return frame.status();
}

namespace rq71 {

namespace {
constexpr int kProbeAttempts = 2;
}  // namespace

// The information it returns is not kept, except the scan time that every
// successful information command takes over.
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
