// EPC C1G2 lock, kill, read protection, EAS and user-block lock.
#include "RQ71_C.h"
#include "commands/command_frame.h"
#include "commands/command_support.h"
#include "commands/tag_access.h"

using namespace rq71;

namespace {

// EPC, a 4-byte password, then the mask.
int withPassword(std::uint8_t cmd, unsigned char* comAdr, const TagSelector& tag, const unsigned char* password,
                 int* errorCode, int portHandle) noexcept {
    // Kill (0x05) and set read protection (0x08) share this frame. An exchange failure returns its
    // code with errorCode untouched, and no answering address is passed to tagOutcome.
    CommandFrame frame(comAdr, cmd);
    tag.putEpc(frame);
    frame.put(password, 4);
    tag.putMask(frame);
    if (const int rc = frame.exchange(portHandle)) return rc;
    return tagOutcome(frame, errorCode);
}

// EPC, password, one command byte, then the mask.
int withPasswordAndByte(std::uint8_t cmd, unsigned char* comAdr, const TagSelector& tag,
                        const unsigned char* password, std::uint8_t value, unsigned char* answeringAdr,
                        int* errorCode, int portHandle) noexcept {
    // answeringAdr is handed on to tagOutcome: the EAS setting passes ComAdr, and the user-block
    // lock passes null.
    CommandFrame frame(comAdr, cmd);
    tag.putEpc(frame);
    frame.put(password, 4).put(value);
    tag.putMask(frame);
    if (const int rc = frame.exchange(portHandle)) return rc;
    return tagOutcome(frame, errorCode, answeringAdr);
}

// Acts on whatever tag is in the field: only the password goes out.
int fieldWithPassword(std::uint8_t cmd, unsigned char* comAdr, const unsigned char* password, int* errorCode,
                      int portHandle) noexcept {
    // With no EPC or mask, the frame is just the 4-byte password; it is used to set (0x09) and
    // remove (0x0A) read protection on the tag in the field.
    CommandFrame frame(comAdr, cmd);
    frame.put(password, 4);
    if (const int rc = frame.exchange(portHandle)) return rc;
    return tagOutcome(frame, errorCode);
}

}  // namespace

RQ71_API int RQ71_CALL SetCardProtect_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Select,
                                         unsigned char SetProtect, unsigned char* Password,
                                         unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                         unsigned char EPCLength, int* ErrorCode, int PortHandle) {
    const TagSelector tag{EPC, EPCLength, MaskFlag, MaskAdr, MaskLen};
    CommandFrame frame(ComAdr, 0x06);
    tag.putEpc(frame);
    // Select and SetProtect go before the password here, whereas withPasswordAndByte puts its byte
    // after it, so this command builds its own frame.
    frame.put(Select).put(SetProtect).put(Password, 4);
    tag.putMask(frame);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    return tagOutcome(frame, ErrorCode);
}

RQ71_API int RQ71_CALL DestroyCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* KillPassword,
                                      unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                      unsigned char EPCLength, int* ErrorCode, int PortHandle) {
    const TagSelector tag{EPC, EPCLength, MaskFlag, MaskAdr, MaskLen};
    // The kill password fills the same 4-byte password slot the other commands use.
    return withPassword(0x05, ComAdr, tag, KillPassword, ErrorCode, PortHandle);
}

RQ71_API int RQ71_CALL SetReadProtect_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* Password,
                                         unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                         unsigned char EPCLength, int* ErrorCode, int PortHandle) {
    const TagSelector tag{EPC, EPCLength, MaskFlag, MaskAdr, MaskLen};
    return withPassword(0x08, ComAdr, tag, Password, ErrorCode, PortHandle);
}

RQ71_API int RQ71_CALL SetMultiReadProtect_G2(unsigned char* ComAdr, unsigned char* Password, int* ErrorCode,
                                              int PortHandle) {
    // This and RemoveReadProtect_G2 differ only in the command byte.
    return fieldWithPassword(0x09, ComAdr, Password, ErrorCode, PortHandle);
}

RQ71_API int RQ71_CALL RemoveReadProtect_G2(unsigned char* ComAdr, unsigned char* Password, int* ErrorCode,
                                            int PortHandle) {
    return fieldWithPassword(0x0A, ComAdr, Password, ErrorCode, PortHandle);
}

RQ71_API int RQ71_CALL CheckReadProtected_G2(unsigned char* ComAdr, unsigned char* ReadPro, int* ErrorCode,
                                             int PortHandle) {
    // The frame carries nothing beyond the address and the command byte.
    CommandFrame frame(ComAdr, 0x0B);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    // ReadPro is written only on status 0. If the reply carries no data byte, it reads as 0 rather
    // than as a CRC byte; on any other status, ReadPro keeps its old value.
    if (frame.status() == 0x00) *ReadPro = replyDataByte(frame, 0);
    return tagOutcome(frame, ErrorCode);
}

RQ71_API int RQ71_CALL SetEASAlarm_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* Password,
                                      unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                      unsigned char EAS, unsigned char EPCLength, int* ErrorCode, int PortHandle) {
    const TagSelector tag{EPC, EPCLength, MaskFlag, MaskAdr, MaskLen};
    // EAS goes out after the password, and ComAdr doubles as the answering-address output for
    // tagOutcome.
    return withPasswordAndByte(0x0C, ComAdr, tag, Password, EAS, ComAdr, ErrorCode, PortHandle);
}

RQ71_API int RQ71_CALL CheckEASAlarm_G2(unsigned char* ComAdr, int* ErrorCode, int PortHandle) {
    // Status 0 means an alarming tag is in the field; 0xFB that none is.
    CommandFrame frame(ComAdr, 0x0D);
    // A 0xFB status is still a whole reply: exchange returns 0, and the status is left for
    // tagOutcome to judge together with ComAdr.
    if (const int rc = frame.exchange(PortHandle)) return rc;
    return tagOutcome(frame, ErrorCode, ComAdr);
}

RQ71_API int RQ71_CALL LockUserBlock_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* Password,
                                        unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                        unsigned char BlockNum, unsigned char EPCLength, int* ErrorCode,
                                        int PortHandle) {
    const TagSelector tag{EPC, EPCLength, MaskFlag, MaskAdr, MaskLen};
    // BlockNum is the byte after the password; no answering address is asked for.
    return withPasswordAndByte(0x0E, ComAdr, tag, Password, BlockNum, nullptr, ErrorCode, PortHandle);
}
