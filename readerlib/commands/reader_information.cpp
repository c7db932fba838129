#include "RQ71_C.h"
#include "commands/command_frame.h"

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
