// EPC C1G2 inventory, and reading, writing and erasing tag memory.
#include <cstring>

#include "RQ71_C.h"
#include "commands/command_frame.h"
#include "commands/command_support.h"
#include "commands/inventory_walk.h"
#include "commands/tag_access.h"
#include "link/crc16.h"
#include "link/link_state.h"

using namespace rq71;

namespace {

// exchange sleeps this long after sending and before it starts waiting for the reply, so each
// write pays it once whether or not the tag answers.
constexpr int kWritePauseMs = 100;  // the tag needs the time before the reader can answer

// Records come out of the gathered frames, so they never outgrow the list.
static_assert(kReceiveCapacity <= RQ71_REPLY_CAPACITY);

// Read (0x02) and erase (0x07) share this frame layout: EPC, mem, wordPtr, num, the 4-byte
// password, then the mask. A null data pointer picks the erase path. A failed exchange returns its
// code before errorCode or data are touched.
int readOrErase(std::uint8_t cmd, unsigned char* comAdr, const TagSelector& tag, std::uint8_t mem,
                std::uint8_t wordPtr, std::uint8_t num, const unsigned char* password, unsigned char* data,
                int* errorCode, int portHandle) noexcept {
    CommandFrame frame(comAdr, cmd);
    tag.putEpc(frame);
    frame.put(mem).put(wordPtr).put(num).put(password, 4);
    tag.putMask(frame);
    if (const int rc = frame.exchange(portHandle)) return rc;
    // A read hands back the answering address with the words; an erase does not.
    if (!data) return tagOutcome(frame, errorCode);
    // Data is written only on status 0, and never beyond 250 bytes, the most one reply frame
    // carries. A shorter reply copies just its own data bytes: a 10-byte reply gives 10 - 6 = 4.
    if (frame.status() == 0x00) copyReplyData(frame, data, kFrameDataCapacity);
    return tagOutcome(frame, errorCode, comAdr);
}

// Single-word (0x03) and block (0x10) writes share this layout. The first parameter is the word
// count, half the byte length, so WriteLength 4 goes out as 2 followed by the 4 data bytes.
int writeWords(std::uint8_t cmd, unsigned char* comAdr, const TagSelector& tag, std::uint8_t mem,
               std::uint8_t wordPtr, std::uint8_t writeLength, const unsigned char* writeData,
               const unsigned char* password, int* errorCode, int portHandle) noexcept {
    CommandFrame frame(comAdr, cmd);
    frame.put(static_cast<std::uint8_t>(writeLength / 2));
    tag.putEpc(frame);
    frame.put(mem).put(wordPtr).put(writeData, writeLength).put(password, 4);
    tag.putMask(frame);
    // If the EPC, data and password together overflow the send buffer, exchange refuses before
    // sending anything, and the pause is skipped.
    if (const int rc = frame.exchange(portHandle, {.pauseAfterSendMs = kWritePauseMs})) return rc;
    return tagOutcome(frame, errorCode, comAdr);
}

}  // namespace

RQ71_API int RQ71_CALL Inventory_G2(unsigned char* ComAdr, unsigned char AdrTID, unsigned char LenTID,
                                    unsigned char TIDFlag, unsigned char* EPCList, int* TotalLen,
                                    int* CardNum, int PortHandle) {
    CommandFrame frame(ComAdr, 0x01);
    // With TIDFlag 1, the TID start and length follow the command byte; any other value sends the
    // bare command.
    if (TIDFlag == 1) frame.put(AdrTID).put(LenTID);
    // Every frame is checked on its own during the walk.
    if (const int rc = frame.exchange(PortHandle, {.inventory = true, .checkCrc = false})) return rc;

    // The first pass copies nothing: it checks every frame's CRC and length and counts records and
    // bytes. EPCList is therefore written only once the whole reply has passed, and a bad frame
    // leaves it untouched.
    const InventoryWalk vetted = walkInventory(frame.reply(), frame.replyLength(), nullptr);
    if (vetted.failed) return vetted.result;
    walkInventory(frame.reply(), frame.replyLength(), EPCList);
    *TotalLen = vetted.bytes;
    // CardNum changes only when some frame carried an inventory status, 0x01 to 0x04. The returned
    // value is the status of the last frame looked at.
    if (vetted.listed) *CardNum = vetted.records;
    return vetted.result;
}

RQ71_API int RQ71_CALL ReadCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                   unsigned char WordPtr, unsigned char Num, unsigned char* Password,
                                   unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                   unsigned char* Data, unsigned char EPCLength, int* ErrorCode, int PortHandle) {
    const TagSelector tag{EPC, EPCLength, MaskFlag, MaskAdr, MaskLen};
    return readOrErase(0x02, ComAdr, tag, Mem, WordPtr, Num, Password, Data, ErrorCode, PortHandle);
}

RQ71_API int RQ71_CALL WriteCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                    unsigned char WordPtr, unsigned char WriteLength, unsigned char* WriteData,
                                    unsigned char* Password, unsigned char MaskAdr, unsigned char MaskLen,
                                    unsigned char MaskFlag, int /*Reserved*/, unsigned char EPCLength,
                                    int* ErrorCode, int PortHandle) {
    const TagSelector tag{EPC, EPCLength, MaskFlag, MaskAdr, MaskLen};
    return writeWords(0x03, ComAdr, tag, Mem, WordPtr, WriteLength, WriteData, Password, ErrorCode, PortHandle);
}

RQ71_API int RQ71_CALL WriteBlock_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                     unsigned char WordPtr, unsigned char WriteLength, unsigned char* WriteData,
                                     unsigned char* Password, unsigned char MaskAdr, unsigned char MaskLen,
                                     unsigned char MaskFlag, int /*Reserved*/, unsigned char EPCLength,
                                     int* ErrorCode, int PortHandle) {
    const TagSelector tag{EPC, EPCLength, MaskFlag, MaskAdr, MaskLen};
    // This is the same frame as WriteCard_G2 except for the command byte; Reserved is not sent.
    return writeWords(0x10, ComAdr, tag, Mem, WordPtr, WriteLength, WriteData, Password, ErrorCode, PortHandle);
}

RQ71_API int RQ71_CALL EraseCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                    unsigned char WordPtr, unsigned char Num, unsigned char* Password,
                                    unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                    unsigned char EPCLength, int* ErrorCode, int PortHandle) {
    const TagSelector tag{EPC, EPCLength, MaskFlag, MaskAdr, MaskLen};
    // The null data pointer makes readOrErase skip the copy and pass no address to tagOutcome.
    return readOrErase(0x07, ComAdr, tag, Mem, WordPtr, Num, Password, nullptr, ErrorCode, PortHandle);
}

RQ71_API int RQ71_CALL WriteEPC_G2(unsigned char* ComAdr, unsigned char* Password, unsigned char* EPC,
                                   unsigned char EPCLength, int* ErrorCode, int PortHandle) {
    // The single tag in the field takes the new EPC: no EPC addresses it,
    // and the password comes first.
    CommandFrame frame(ComAdr, 0x04);
    // The word count, EPCLength / 2, comes first, then the password and the new EPC. With no
    // selector there are no mask bytes either.
    frame.put(static_cast<std::uint8_t>(EPCLength / 2)).put(Password, 4).put(EPC, EPCLength);
    if (const int rc = frame.exchange(PortHandle)) return rc;
    return tagOutcome(frame, ErrorCode);
}
