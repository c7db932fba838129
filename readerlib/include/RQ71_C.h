/*
 * RQ71_C: host library for the RQ71-C UHF RFID reader.
 *
 * A caller opens a link (serial: PortHandle 1..255 is the COM number;
 * TCP: PortHandle 1024..65535 is the module's TCP port) and passes the
 * reader address byte and the PortHandle to every command. Every function
 * returns a result code: 0 is success, the RQ71_* codes below come from the
 * library, any other value is the reader's status byte passed through.
 *
 * Buffers are the caller's. Where a function copies reply bytes into one,
 * the size it must have is given at the declaration; the library never
 * writes more than that size, whatever the reader sends.
 *
 * Exchanges are serialised process-wide: one frame exchange at a time.
 */
#ifndef RQ71_C_H
#define RQ71_C_H

#if defined(_WIN32)
#define RQ71_CALL __stdcall
#if defined(RQ71_C_BUILDING)
/* The DLL's export table comes from RQ71_C.def alone. */
#define RQ71_API
#else
#define RQ71_API __declspec(dllimport)
#endif
#else
#define RQ71_CALL
#if defined(RQ71_C_BUILDING)
#define RQ71_API __attribute__((visibility("default")))
#else
#define RQ71_API
#endif
#endif

/* Result codes produced by the library itself. */
#define RQ71_OK 0x00
#define RQ71_COMMUNICATION_ERROR 0x30 /* port unusable, short write, no complete reply in time */
#define RQ71_CRC_ERROR 0x31           /* the reply's CRC-16 does not check */
#define RQ71_PORT_ALREADY_OPEN 0x35
#define RQ71_INVALID_HANDLE 0x37      /* PortHandle outside both ranges, or serial port without handle */
#define RQ71_REPLY_COMMAND_ERROR 0xEE /* reply echoes another command; no active-mode data */
/* A command whose frame would exceed 255 bytes after Len (long EPC with
 * long write data, long 6B write) is refused before anything is sent with
 * the reader's own "command length error" code. */
#define RQ71_FRAME_TOO_LONG 0xFD

/* Capacity of the library's reply buffers; also the size a caller's buffer
 * must have for GetDataFromPort, GetQueryDataFromPort and Inventory_G2. */
#define RQ71_REPLY_CAPACITY 5000

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Serial links ---------------------------------------------------- */

/* Raw open and configuration of COM port Port, without a reader probe. */
RQ71_API int RQ71_CALL OpenCom(int Port, int BaudCode);
/* Opens COM Port at BaudCode and accepts it once a reader answers. */
RQ71_API int RQ71_CALL OpenComPort(int Port, unsigned char* ComAdr, int BaudCode, int* PortHandle);
/* Tries COM1..COM12 in turn. */
RQ71_API int RQ71_CALL AutoOpenComPort(int* Port, unsigned char* ComAdr, int BaudCode, int* PortHandle);
RQ71_API int RQ71_CALL CloseComPort(void);
RQ71_API int RQ71_CALL CloseSpecComPort(int Port);

/* ---- TCP links ------------------------------------------------------- */

/* IPAddress: zero-terminated dotted-decimal IPv4 text. */
RQ71_API int RQ71_CALL OpenNetPort(int Port, char* IPAddress, unsigned char* ComAdr, int* PortHandle);
RQ71_API int RQ71_CALL CloseNetPort(int Port);

/* ---- Reader information and settings --------------------------------- */

/* VersionInfo: 2 bytes; ProtocolFlags: 2 bytes (flags, then a copy of dmaxfre). */
RQ71_API int RQ71_CALL GetReaderInformation(unsigned char* ComAdr, unsigned char* VersionInfo,
                                            unsigned char* ReaderType, unsigned char* ProtocolFlags,
                                            unsigned char* dmaxfre, unsigned char* dminfre,
                                            unsigned char* PowerDbm, unsigned char* InventoryScanTime,
                                            int PortHandle);
RQ71_API int RQ71_CALL Writedfre(unsigned char* ComAdr, unsigned char* dmaxfre, unsigned char* dminfre,
                                 int PortHandle);
RQ71_API int RQ71_CALL WriteComAdr(unsigned char* ComAdr, unsigned char* NewComAdr, int PortHandle);
RQ71_API int RQ71_CALL WriteScanTime(unsigned char* ComAdr, unsigned char* InventoryScanTime, int PortHandle);
RQ71_API int RQ71_CALL Writebaud(unsigned char* ComAdr, unsigned char* BaudCode, int PortHandle);
RQ71_API int RQ71_CALL SetPowerDbm(unsigned char* ComAdr, int PowerDbm, int PortHandle);
RQ71_API int RQ71_CALL BuzzerAndLEDControl(unsigned char* ComAdr, int Control1, int Control2, int Control3,
                                           int PortHandle);
RQ71_API int RQ71_CALL SetRelay(unsigned char* ComAdr, int RelayState, int PortHandle);

/* ---- Work mode, outputs and hopping ----------------------------------- */

RQ71_API int RQ71_CALL SetWGParameter(unsigned char* ComAdr, int WiegandFormat, int DataInterval,
                                      int PulseWidth, int PulseInterval, int PortHandle);
/* WorkModeBlock: 6 bytes. */
RQ71_API int RQ71_CALL SetWorkMode(unsigned char* ComAdr, unsigned char* WorkModeBlock, int PortHandle);
/* WorkModeReply: 250 bytes (every data byte of one reply frame). */
RQ71_API int RQ71_CALL GetWorkModeParameter(unsigned char* ComAdr, unsigned char* WorkModeReply, int PortHandle);
RQ71_API int RQ71_CALL SetAccuracy(unsigned char* ComAdr, int Accuracy, int PortHandle);
RQ71_API int RQ71_CALL SetOffsetTime(unsigned char* ComAdr, int OffsetTime, int PortHandle);
RQ71_API int RQ71_CALL SetFhssMode(unsigned char* ComAdr, int FhssMode, int PortHandle);
RQ71_API int RQ71_CALL GetFhssMode(unsigned char* ComAdr, unsigned char* FhssMode, int PortHandle);
RQ71_API int RQ71_CALL SetTriggerTime(unsigned char* ComAdr, unsigned char* TriggerTime, int PortHandle);
/* ActiveData: 1000 bytes on a serial link, 5000 on a TCP link. */
RQ71_API int RQ71_CALL ReadActiveModeData(unsigned char* ActiveData, int* ActiveLength, int PortHandle);

/* ---- EPC C1G2 --------------------------------------------------------- */

/* EPCList: RQ71_REPLY_CAPACITY bytes. */
RQ71_API int RQ71_CALL Inventory_G2(unsigned char* ComAdr, unsigned char AdrTID, unsigned char LenTID,
                                    unsigned char TIDFlag, unsigned char* EPCList, int* TotalLen,
                                    int* CardNum, int PortHandle);
/* Data: 250 bytes. */
RQ71_API int RQ71_CALL ReadCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                   unsigned char WordPtr, unsigned char Num, unsigned char* Password,
                                   unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                   unsigned char* Data, unsigned char EPCLength, int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL WriteCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                    unsigned char WordPtr, unsigned char WriteLength, unsigned char* WriteData,
                                    unsigned char* Password, unsigned char MaskAdr, unsigned char MaskLen,
                                    unsigned char MaskFlag, int Reserved, unsigned char EPCLength,
                                    int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL WriteBlock_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                     unsigned char WordPtr, unsigned char WriteLength, unsigned char* WriteData,
                                     unsigned char* Password, unsigned char MaskAdr, unsigned char MaskLen,
                                     unsigned char MaskFlag, int Reserved, unsigned char EPCLength,
                                     int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL EraseCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                    unsigned char WordPtr, unsigned char Num, unsigned char* Password,
                                    unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                    unsigned char EPCLength, int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL WriteEPC_G2(unsigned char* ComAdr, unsigned char* Password, unsigned char* EPC,
                                   unsigned char EPCLength, int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL SetCardProtect_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Select,
                                         unsigned char SetProtect, unsigned char* Password,
                                         unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                         unsigned char EPCLength, int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL DestroyCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* KillPassword,
                                      unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                      unsigned char EPCLength, int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL SetReadProtect_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* Password,
                                         unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                         unsigned char EPCLength, int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL SetMultiReadProtect_G2(unsigned char* ComAdr, unsigned char* Password, int* ErrorCode,
                                              int PortHandle);
RQ71_API int RQ71_CALL RemoveReadProtect_G2(unsigned char* ComAdr, unsigned char* Password, int* ErrorCode,
                                            int PortHandle);
RQ71_API int RQ71_CALL CheckReadProtected_G2(unsigned char* ComAdr, unsigned char* ReadPro, int* ErrorCode,
                                             int PortHandle);
RQ71_API int RQ71_CALL SetEASAlarm_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* Password,
                                      unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                      unsigned char EAS, unsigned char EPCLength, int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL CheckEASAlarm_G2(unsigned char* ComAdr, int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL LockUserBlock_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* Password,
                                        unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                        unsigned char BlockNum, unsigned char EPCLength, int* ErrorCode,
                                        int PortHandle);

/* ---- ISO 18000-6B ----------------------------------------------------- */

/* ID_6B: 8 bytes. */
RQ71_API int RQ71_CALL Inventory_6B(unsigned char* ComAdr, unsigned char* ID_6B, int PortHandle);
/* ConditionContent: 8 bytes. ID_6B: 8 bytes per reported tag, at most
 * 255 * 8 = 2040 bytes; only identifiers the reply carries are copied, and
 * CardNum is the number copied. */
RQ71_API int RQ71_CALL inventory2_6B(unsigned char* ComAdr, int Condition, int StartAddress, int Mask,
                                     unsigned char* ConditionContent, unsigned char* ID_6B, int* CardNum,
                                     int PortHandle);
/* Data: ByteCount bytes (low byte of ByteCount). */
RQ71_API int RQ71_CALL ReadCard_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress, int ByteCount,
                                   unsigned char* Data, int* ErrorCode, int PortHandle);
/* WriteLength (low byte) at most 236, so that the frame fits. */
RQ71_API int RQ71_CALL WriteCard_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress,
                                    unsigned char* WriteData, int WriteLength, unsigned char* WrittenBytes,
                                    int* ErrorCode, int PortHandle);
RQ71_API int RQ71_CALL LockByte_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress, int* ErrorCode,
                                   int PortHandle);
RQ71_API int RQ71_CALL CheckLock_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress,
                                    unsigned char* LockState, int* ErrorCode, int PortHandle);

#ifdef __cplusplus
} /* extern "C" */

/* ---- Low-level items, exported under decorated (C++) names ----------- */

/* CRC of the first n bytes, stored at Buffer[n] (low) and Buffer[n + 1]. */
RQ71_API void RQ71_CALL GetCRC(unsigned char* Buffer, int n);
/* 0 when the n-byte frame (CRC included) checks, else RQ71_CRC_ERROR.
 * Writes two bytes behind the frame: Buffer needs n + 2 bytes. */
RQ71_API int RQ71_CALL CheckCRC(unsigned char* Buffer, int n);
/* Length at most 1024. */
RQ71_API int RQ71_CALL SendDataToPort(unsigned char* Frame, unsigned int Length, int PortHandle);
/* Buffer: RQ71_REPLY_CAPACITY bytes. */
RQ71_API int RQ71_CALL GetDataFromPort(unsigned char* Buffer, int* Count, int PortHandle);
RQ71_API int RQ71_CALL GetQueryDataFromPort(unsigned char* Buffer, int* Count, int PortHandle);
/* Bare TCP connection with its receive thread, without a reader probe. */
RQ71_API int RQ71_CALL OpenNet(int Port, char* IPAddress);

/* Sample items; they carry no function. */
RQ71_API int RQ71_CALL fnTZQ3307(void);
extern RQ71_API int nTZQ3307;
class RQ71_API CTZQ3307 {
public:
    CTZQ3307();
    CTZQ3307& operator=(const CTZQ3307&);
};
#endif /* __cplusplus */

#endif /* RQ71_C_H */
