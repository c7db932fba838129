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
 *
 * The reference below is rendered to HTML by scripts/docs.sh.
 */
#ifndef RQ71_C_H
#define RQ71_C_H

/**
 * @file RQ71_C.h
 * @brief The exported interface of the RQ71_C reader library (C and C++).
 *
 * @section rq71_overview How a program uses the library
 *
 * A program opens a link to a reader, then calls one function per reader
 * command with a pointer to the reader's address byte first and the link's
 * @c PortHandle last:
 *
 * @code
 * unsigned char adr = 0xFF;   // any reader; the open puts the answering address here
 * int handle = -1;
 * if (OpenNetPort(6000, ip, &adr, &handle) == RQ71_OK) {
 *     unsigned char list[RQ71_REPLY_CAPACITY];
 *     int total = 0, tags = 0;
 *     int rc = Inventory_G2(&adr, 0, 0, 0, list, &total, &tags, handle);
 *     ...
 *     CloseNetPort(handle);
 * }
 * @endcode
 *
 * - @c PortHandle 1 to 255 is a serial link on that COM port (on Linux the
 *   device named by the environment variable @c RQ71_C_COM<n>, else
 *   @c /dev/ttyS<n-1>); 1024 to 65535 is a TCP link to the reader's network
 *   module on that TCP port. Every other value is invalid.
 * - @c ComAdr is the reader's bus address; 0xFF addresses any reader.
 * - A byte parameter passed as an @c int sends only its low byte.
 * - Multi-byte fields (EPCs, passwords, identifiers, the work-mode block)
 *   are sent byte for byte in the caller's order.
 *
 * The version of these headers is in RQ71_C_version.h.
 *
 * @section rq71_results Results every command shares
 *
 * Every command sends one frame and waits for its reply. Besides the
 * results named at each function, every command can return:
 *
 * - @ref RQ71_INVALID_HANDLE : @c PortHandle is outside both ranges, or names
 *   a COM port the library holds no port for (never opened, or closed).
 * - @ref RQ71_COMMUNICATION_ERROR : no complete reply came in time (the
 *   reader stayed silent, or the reply stayed incomplete or overlong until
 *   the time-out), the link's buffer filled up without a complete reply,
 *   or the reply's CRC checks but it is too short to hold a status byte.
 * - @ref RQ71_CRC_ERROR : the reply's CRC-16 does not check.
 * - any other non-zero value: the reader's status byte (for example 0xFB no
 *   tag, 0xFC the tag reported an error, 0xFE illegal command, 0xFF
 *   parameter error, 0x13 a setting applied but not saved).
 *
 * On each of these, no output is written unless the function says so.
 *
 * @section rq71_blocking How long a call can block
 *
 * Every exported function holds the library's one lock for its whole run,
 * so a call first waits for any exchange running on another thread. A
 * command's reply wait then ends with success the moment the reply is
 * complete; otherwise after about 500 ms without any byte (a silent reader;
 * on a serial link after one empty read of the port, about 510 ms, or about
 * 1010 ms after a bit-rate change by Writebaud()), and at the latest 1000 ms
 * after the send. The inventory (Inventory_G2()) waits up to the reader's
 * scan time instead (see there). Writes to tag memory pause 100 ms before
 * the wait.
 *
 * @section rq71_safety Refusals and checks the library adds
 *
 * - A command whose frame would exceed 255 bytes after its length byte
 *   (a long EPC with long write data, a long ISO 18000-6B write) is refused
 *   before anything is sent, with @ref RQ71_FRAME_TOO_LONG (0xFD), the
 *   reader's own "command length error".
 * - Inventory_G2() checks the CRC of every reply frame on its own.
 * - Outputs never receive more than the buffer sizes given here, whatever
 *   the reader sends; the link buffers drop what does not fit.
 */

/**
 * @def RQ71_CALL
 * @brief Calling convention of every function: @c __stdcall on Windows,
 *        the platform's default elsewhere.
 *
 * @def RQ71_API
 * @brief Marks an exported item: @c __declspec(dllimport) for a Windows
 *        program that uses the DLL; empty for a Linux program.
 */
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

/**
 * @defgroup rq71_codes Result codes and sizes
 * @brief The codes the library produces itself, and its buffer size.
 *
 * Every other non-zero result is the reader's status byte, passed through.
 * @{
 */

/** Success. */
#define RQ71_OK 0x00
/** The port cannot be opened or configured, a write was short, or no
 *  complete reply came in time. */
#define RQ71_COMMUNICATION_ERROR 0x30
/** The reply's CRC-16 does not check. */
#define RQ71_CRC_ERROR 0x31
/** The link is open already. */
#define RQ71_PORT_ALREADY_OPEN 0x35
/** @c PortHandle outside both ranges, or a serial port without a handle. */
#define RQ71_INVALID_HANDLE 0x37
/** The reply echoes another command code; from ReadActiveModeData(): no data. */
#define RQ71_REPLY_COMMAND_ERROR 0xEE
/** The command's frame would exceed 255 bytes after its length byte; it is
 *  refused before anything is sent (the reader's "command length error"). */
#define RQ71_FRAME_TOO_LONG 0xFD

/** Capacity of the library's reply buffers, in bytes: the size a caller's
 *  buffer must have for GetDataFromPort(), GetQueryDataFromPort() and
 *  Inventory_G2(). */
#define RQ71_REPLY_CAPACITY 5000

/** @} */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Serial links ---------------------------------------------------- */

/**
 * @defgroup rq71_serial Serial links
 * @brief Opening and closing links on COM ports.
 *
 * A COM port is opened exclusively (a second open of the same device fails,
 * in this process or another one), 8 data bits, no parity, one stop bit.
 * Bit-rate codes (@c BaudCode): 0 9600, 1 19200, 2 38400, 4 56000,
 * 5 57600, 6 115200 bit/s; 3 is not supported; 7 and above keep the
 * port's current rate.
 * @{
 */

/**
 * @brief Opens and sets up COM port @p Port without talking to a reader.
 *
 * Sends nothing. The port is set to the rate of @p BaudCode, 8N1, with the
 * reply-wait time-outs, and its queues are emptied. Commands then work on
 * it, but a later OpenComPort() on it fails while this open holds the port;
 * close it with CloseSpecComPort().
 *
 * @param[in] Port      COM port number, 1 to 255.
 * @param[in] BaudCode  bit-rate code (low byte used).
 * @return 0, or the failure:
 * @retval RQ71_OK                  the port is open and set up.
 * @retval RQ71_INVALID_HANDLE      @p Port outside 1 to 255, the device does
 *                                  not open, or the library holds this port
 *                                  already.
 * @retval RQ71_COMMUNICATION_ERROR @p BaudCode is 3, or the port cannot be
 *                                  configured; the port is closed again.
 *
 * Blocks: no wait beyond the system calls.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL OpenCom(int Port, int BaudCode);
/**
 * @brief Opens COM port @p Port and accepts it once a reader answers.
 *
 * Opens the port (as OpenCom(), up to five attempts), then probes it with
 * GetReaderInformation() addressed to any reader (0xFF), twice at most. The
 * first answer opens the link: the reader's information is not kept except
 * its scan time (see Inventory_G2()), and the frame log switch is read
 * (logging is on while a file @c writelog.txt can be read in the current
 * directory at this moment).
 *
 * @param[in]  Port        COM port number, 1 to 255.
 * @param[out] ComAdr      1 byte: the answering reader's address, on success.
 * @param[in]  BaudCode    bit-rate code (low byte used).
 * @param[out] PortHandle  1 int: @p Port on success, -1 on failure; unchanged
 *                         when the port is open already.
 * @return 0, or the failure:
 * @retval RQ71_OK                  the link is open.
 * @retval RQ71_PORT_ALREADY_OPEN   a link with this number is open already
 *                                  (serial or TCP); nothing is touched.
 * @retval RQ71_COMMUNICATION_ERROR the port failed to open five times, or no
 *                                  reader answered twice (the port is closed
 *                                  again and can be opened again at once).
 *
 * Blocks: about 1 s when no reader answers (two silent probes of about
 * 510 ms), 2 s at most.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL OpenComPort(int Port, unsigned char* ComAdr, int BaudCode, int* PortHandle);
/**
 * @brief Opens the lowest-numbered COM port from 1 to 12 that is not open
 *        yet and has a reader answering at @p BaudCode.
 *
 * Calls OpenComPort() on COM1, COM2, ... COM12 until one succeeds; ports
 * already open are passed over.
 *
 * @param[out] Port        1 int: the COM number found, or -1.
 * @param[out] ComAdr      1 byte: the answering reader's address, on success.
 * @param[in]  BaudCode    bit-rate code (low byte used).
 * @param[out] PortHandle  1 int: the COM number found, or -1.
 * @return 0, or the result of the attempt on COM12:
 * @retval RQ71_OK                  a link is open on @p Port.
 * @retval RQ71_COMMUNICATION_ERROR no port answered (COM12 exists but stays
 *                                  silent, or does not open).
 * @retval RQ71_PORT_ALREADY_OPEN   no port answered and COM12 is open already.
 *
 * Blocks: about 1 s for each existing port without a reader, up to about
 * 12 s (24 s at most).
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL AutoOpenComPort(int* Port, unsigned char* ComAdr, int BaudCode, int* PortHandle);
/**
 * @brief Closes every serial link (COM 1 to 255) the library holds a port
 *        for; TCP links are not touched.
 *
 * A port whose close fails stays as it was.
 * @return always @ref RQ71_OK.
 *
 * Blocks: no wait beyond the system calls.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL CloseComPort(void);
/**
 * @brief Closes the serial link on COM port @p Port.
 *
 * Later commands on @p Port return @ref RQ71_INVALID_HANDLE.
 *
 * @param[in] Port  COM port number.
 * @return 0, or the failure:
 * @retval RQ71_OK                  closed, or there was nothing to close
 *                                  (also for a number outside 1 to 255).
 * @retval RQ71_COMMUNICATION_ERROR the system failed to close the port; the
 *                                  link stays as it was.
 *
 * Blocks: no wait beyond the system calls.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL CloseSpecComPort(int Port);

/** @} */

/* ---- TCP links ------------------------------------------------------- */

/**
 * @defgroup rq71_tcp TCP links
 * @brief Links to the reader through its network module.
 *
 * The module passes the reader's frames through unchanged. The library
 * receives on one TCP link at a time, the one opened last: commands on an
 * earlier link that is still open send their frames, but their replies are
 * not heard and they end with @ref RQ71_COMMUNICATION_ERROR. Bytes the
 * module sends between commands (a reader in active mode) wait, 5000 bytes
 * at most, until ReadActiveModeData() takes them or the next command's send
 * drops them.
 * @{
 */

/**
 * @brief Connects to the network module at @p IPAddress, TCP port @p Port,
 *        and accepts the link once a reader answers.
 *
 * Connects (as OpenNet(), up to five attempts), then probes the link with
 * GetReaderInformation() addressed to any reader, twice at most. The first
 * answer opens the link, as for OpenComPort().
 *
 * @param[in]  Port        the module's TCP port, 1024 to 65535.
 * @param[in]  IPAddress   zero-terminated dotted-decimal IPv4 address
 *                         ("a.b.c.d"); host names are not resolved.
 * @param[out] ComAdr      1 byte: the answering reader's address, on success.
 * @param[out] PortHandle  1 int: @p Port on success, -1 on failure;
 *                         unchanged for the first two results below.
 * @return 0, or the failure:
 * @retval RQ71_OK                  the link is open.
 * @retval RQ71_INVALID_HANDLE      @p Port outside 1024 to 65535; nothing is
 *                                  connected.
 * @retval RQ71_PORT_ALREADY_OPEN   a link with this number is open already;
 *                                  it keeps working.
 * @retval RQ71_COMMUNICATION_ERROR five connection attempts failed, or no
 *                                  reader answered twice (the connection is
 *                                  closed again).
 *
 * Blocks: each connection attempt gives up after 3 s, so up to 15 s where
 * nothing answers; a module without a reader behind it costs two probes of
 * about 500 ms.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL OpenNetPort(int Port, char* IPAddress, unsigned char* ComAdr, int* PortHandle);
/**
 * @brief Closes the TCP link on @p Port, if OpenNetPort() opened it.
 *
 * A connection made by OpenNet() alone is not closed here.
 * @param[in] Port  the module's TCP port.
 * @return always @ref RQ71_OK.
 *
 * Blocks: no wait beyond the system calls.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL CloseNetPort(int Port);

/** @} */

/* ---- Reader information and settings --------------------------------- */

/**
 * @defgroup rq71_settings Reader information and settings
 * @brief Identity, band and channels, address, scan time, bit rate, power,
 *        buzzer and LED, relays.
 *
 * Frequency bytes @c dmaxfre and @c dminfre: bits 7-6 of @c dmaxfre and of
 * @c dminfre are the high and low part of the band code (band = high × 4 +
 * low: 0 user band 902.6 + 0.4 n MHz, 1 Chinese band 920.125 + 0.25 n,
 * 2 US band 902.75 + 0.5 n, 3 Korean band 917.1 + 0.2 n, 4 EU band
 * 865.1 + 0.2 n); bits 5-0 are the highest and the lowest channel n in use.
 *
 * Each command here is one frame and one reply; the results are those of
 * @ref rq71_results, and the blocking of @ref rq71_blocking.
 * @{
 */

/**
 * @brief Asks the reader for its identity and main radio settings
 *        (command 0x21, no parameters).
 *
 * Sent to any reader it is the five bytes 04 FF 21 19 95. On success the
 * library also keeps the reported scan time as the limit of the next
 * Inventory_G2() waits, on every link.
 *
 * @param[in,out] ComAdr        1 byte: in the address to ask (0xFF any
 *                              reader); out the answering reader's address.
 * @param[out] VersionInfo      2 bytes: firmware version, major then minor.
 * @param[out] ReaderType       1 byte: the reader's model code.
 * @param[out] ProtocolFlags    2 bytes: the protocol flags (bit 1: ISO
 *                              18000-6B as well as EPC C1G2), then a copy of
 *                              @p dmaxfre.
 * @param[out] dmaxfre          1 byte: band code high part and highest channel.
 * @param[out] dminfre          1 byte: band code low part and lowest channel.
 * @param[out] PowerDbm         1 byte: RF output power in dBm.
 * @param[out] InventoryScanTime 1 byte: the inventory scan time, in 100 ms.
 * @param[in]  PortHandle       the link.
 * @return the reader's status, 0 on success; every output is written only
 *         on success (a short reply gives zeros for the bytes it lacks).
 * @retval RQ71_OK                   every output filled, scan time kept.
 * @retval RQ71_REPLY_COMMAND_ERROR  the reply carries another command code.
 * @retval other                     see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL GetReaderInformation(unsigned char* ComAdr, unsigned char* VersionInfo,
                                            unsigned char* ReaderType, unsigned char* ProtocolFlags,
                                            unsigned char* dmaxfre, unsigned char* dminfre,
                                            unsigned char* PowerDbm, unsigned char* InventoryScanTime,
                                            int PortHandle);
/**
 * @brief Sets the band and the channel range (command 0x22: @p dmaxfre,
 *        @p dminfre).
 *
 * @param[in] ComAdr      1 byte: the reader's address.
 * @param[in] dmaxfre     1 byte: (band ÷ 4) × 64 + highest channel.
 * @param[in] dminfre     1 byte: (band × 64 + lowest channel) modulo 256.
 * @param[in] PortHandle  the link.
 * @return the reader's status, 0 on success (0xFF for a value it refuses).
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL Writedfre(unsigned char* ComAdr, unsigned char* dmaxfre, unsigned char* dminfre,
                                 int PortHandle);
/**
 * @brief Gives the reader a new bus address (command 0x24: @p NewComAdr).
 *
 * @p ComAdr is not changed: once the reader took the address (status 0, or
 * 0x13 applied until power-off), the caller uses @p NewComAdr.
 *
 * @param[in] ComAdr      1 byte: the reader's current address.
 * @param[in] NewComAdr   1 byte: the new address.
 * @param[in] PortHandle  the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL WriteComAdr(unsigned char* ComAdr, unsigned char* NewComAdr, int PortHandle);
/**
 * @brief Sets the reader's inventory scan time (command 0x25).
 *
 * The library's inventory wait keeps the scan time last reported by
 * GetReaderInformation(); call that again for the new one to apply.
 *
 * @param[in] ComAdr             1 byte: the reader's address.
 * @param[in] InventoryScanTime  1 byte: the new scan time, in 100 ms.
 * @param[in] PortHandle         the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL WriteScanTime(unsigned char* ComAdr, unsigned char* InventoryScanTime, int PortHandle);
/**
 * @brief Sets the reader's serial bit rate (command 0x28: @p BaudCode) and,
 *        on a serial link, re-tunes the local port to it.
 *
 * The reader answers at the old rate, so the reply is in before the port
 * changes. On a serial link the port is re-tuned whatever the reader's
 * status (a reader that refused may still have switched; the caller decides
 * which rate to try next), with longer read time-outs: a silent reader then
 * fails after about 1010 ms until the port is opened again. On a TCP link
 * nothing changes locally.
 *
 * @param[in] ComAdr      1 byte: the reader's address.
 * @param[in] BaudCode    1 byte: the new bit-rate code.
 * @param[in] PortHandle  the link.
 * @return the reader's status on a serial link, 0 on success; on a TCP link
 *         0 for any complete reply frame (its CRC and status are not looked
 *         at).
 * @retval RQ71_CRC_ERROR           serial link: the reply's CRC does not
 *                                  check; the port is not re-tuned.
 * @retval RQ71_COMMUNICATION_ERROR serial link: @p BaudCode is 3 (the port
 *                                  keeps its rate and stays open), or the
 *                                  port cannot be re-tuned (it is closed).
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL Writebaud(unsigned char* ComAdr, unsigned char* BaudCode, int PortHandle);
/**
 * @brief Sets the RF output power (command 0x2F: low byte of @p PowerDbm).
 *
 * @param[in] ComAdr      1 byte: the reader's address.
 * @param[in] PowerDbm    power in dBm (low byte sent).
 * @param[in] PortHandle  the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetPowerDbm(unsigned char* ComAdr, int PowerDbm, int PortHandle);
/**
 * @brief Sets the buzzer and the LED (command 0x33: the low bytes of
 *        @p Control1, @p Control2, @p Control3 in this order).
 *
 * The three bytes are the reader's; the library gives them no meaning.
 *
 * @param[in] ComAdr      1 byte: the reader's address.
 * @param[in] Control1    first setting (low byte sent).
 * @param[in] Control2    second setting (low byte sent).
 * @param[in] Control3    third setting (low byte sent).
 * @param[in] PortHandle  the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL BuzzerAndLEDControl(unsigned char* ComAdr, int Control1, int Control2, int Control3,
                                           int PortHandle);
/**
 * @brief Switches the two relays (command 0x3C: low byte of @p RelayState).
 *
 * @param[in] ComAdr      1 byte: the reader's address.
 * @param[in] RelayState  bit 0 relay 1, bit 1 relay 2; 1 pulls the relay in,
 *                        0 releases it.
 * @param[in] PortHandle  the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetRelay(unsigned char* ComAdr, int RelayState, int PortHandle);

/** @} */

/* ---- Work mode, outputs and hopping ----------------------------------- */

/**
 * @defgroup rq71_workmode Work mode, outputs and hopping
 * @brief The reader's autonomous modes, their outputs, and what it sends
 *        on its own.
 *
 * Work-mode block (6 bytes): mode (0 answer mode, 1 active mode, 2 and 3
 * trigger mode on low and high level); mode state (bit 0 ISO 18000-6B tags,
 * bit 1 RS232/RS485 output instead of Wiegand, bit 2 buzzer off, bit 3 byte
 * addresses, bit 4 XYLOR RS485 format); memory area reported (0 to 3 a
 * bank, 4 multi-tag inventory, 5 single-tag inventory, 6 EAS detection);
 * start address; word count (1 to 32); single-tag filter time in seconds.
 *
 * Each command here but ReadActiveModeData() is one frame and one reply;
 * the results are those of @ref rq71_results, and the blocking of
 * @ref rq71_blocking.
 * @{
 */

/**
 * @brief Sets the Wiegand output (command 0x34: the low bytes of the four
 *        values in this order).
 *
 * @param[in] ComAdr         1 byte: the reader's address.
 * @param[in] WiegandFormat  bit 0: Wiegand 34 instead of 26; bit 1: low byte
 *                           first.
 * @param[in] DataInterval   between two outputs, in 10 ms.
 * @param[in] PulseWidth     in 10 µs.
 * @param[in] PulseInterval  in 100 µs.
 * @param[in] PortHandle     the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetWGParameter(unsigned char* ComAdr, int WiegandFormat, int DataInterval,
                                      int PulseWidth, int PulseInterval, int PortHandle);
/**
 * @brief Sets the work mode (command 0x35: the six bytes of
 *        @p WorkModeBlock).
 *
 * @param[in] ComAdr         1 byte: the reader's address.
 * @param[in] WorkModeBlock  6 bytes: the work-mode block (see the group).
 * @param[in] PortHandle     the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetWorkMode(unsigned char* ComAdr, unsigned char* WorkModeBlock, int PortHandle);
/**
 * @brief Reads the work-mode parameters (command 0x36, no parameters).
 *
 * The reply's data bytes are: Wiegand format, data interval, pulse width,
 * pulse interval (as SetWGParameter()), the six bytes of the work-mode
 * block, the EAS accuracy and the offset time (12 bytes).
 *
 * @param[in]  ComAdr         1 byte: the reader's address (not written).
 * @param[out] WorkModeReply  250 bytes: every data byte of the reply, on
 *                            success.
 * @param[in]  PortHandle     the link.
 * @return the reader's status, 0 on success.
 * @retval RQ71_REPLY_COMMAND_ERROR the reply carries another command code.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL GetWorkModeParameter(unsigned char* ComAdr, unsigned char* WorkModeReply, int PortHandle);
/**
 * @brief Sets the EAS test accuracy (command 0x37: low byte of
 *        @p Accuracy, 0 to 8).
 *
 * @param[in] ComAdr      1 byte: the reader's address.
 * @param[in] Accuracy    accuracy (low byte sent).
 * @param[in] PortHandle  the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetAccuracy(unsigned char* ComAdr, int Accuracy, int PortHandle);
/**
 * @brief Sets the XYLOR response offset time (command 0x38: low byte of
 *        @p OffsetTime, in ms, 0 to 100).
 *
 * @param[in] ComAdr      1 byte: the reader's address.
 * @param[in] OffsetTime  offset time (low byte sent).
 * @param[in] PortHandle  the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetOffsetTime(unsigned char* ComAdr, int OffsetTime, int PortHandle);
/**
 * @brief Sets the frequency hopping mode (command 0x39: low byte of
 *        @p FhssMode: 0 random, 1 adaptive).
 *
 * @param[in] ComAdr      1 byte: the reader's address.
 * @param[in] FhssMode    hopping mode (low byte sent).
 * @param[in] PortHandle  the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetFhssMode(unsigned char* ComAdr, int FhssMode, int PortHandle);
/**
 * @brief Reads the frequency hopping mode (command 0x3A, no parameters).
 *
 * @param[in]  ComAdr      1 byte: the reader's address (not written).
 * @param[out] FhssMode    1 byte: 0 random, 1 adaptive, on success.
 * @param[in]  PortHandle  the link.
 * @return the reader's status, 0 on success.
 * @retval RQ71_REPLY_COMMAND_ERROR the reply carries another command code.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL GetFhssMode(unsigned char* ComAdr, unsigned char* FhssMode, int PortHandle);
/**
 * @brief Sets, or with 255 reads, the time a trigger stays in effect
 *        (command 0x3B: @p TriggerTime).
 *
 * @param[in]     ComAdr       1 byte: the reader's address.
 * @param[in,out] TriggerTime  1 byte: in the time in seconds (0 to 254), or
 *                             255 to ask; out the time in force, written
 *                             whenever the reply's CRC checks, whatever its
 *                             status.
 * @param[in]     PortHandle   the link.
 * @return the reader's status, 0 on success.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetTriggerTime(unsigned char* ComAdr, unsigned char* TriggerTime, int PortHandle);
/**
 * @brief Hands over the raw bytes a reader in active or trigger mode has
 *        sent on its own since the last call; sends nothing.
 *
 * Serial link: what the port has queued, at most 1000 bytes, taken without
 * waiting; the rest is dropped with the port's queues. TCP link: everything
 * received since the last send or call, at most 5000 bytes, and the buffer
 * is emptied. The bytes are not split into frames and not logged.
 *
 * @param[out] ActiveData    1000 bytes on a serial link, 5000 on a TCP link.
 * @param[out] ActiveLength  1 int: the number of bytes handed over.
 * @param[in]  PortHandle    the link.
 * @return 0 when bytes were handed over:
 * @retval RQ71_OK                  @p ActiveLength bytes in @p ActiveData.
 * @retval RQ71_REPLY_COMMAND_ERROR nothing received (@p ActiveLength 0): the
 *                                  usual answer while no tag is about; also
 *                                  for a @c PortHandle outside both ranges
 *                                  (outputs untouched then).
 * @retval RQ71_INVALID_HANDLE      a COM port without a handle; outputs
 *                                  untouched.
 *
 * Blocks: no wait beyond the lock and the system calls.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL ReadActiveModeData(unsigned char* ActiveData, int* ActiveLength, int PortHandle);

/** @} */

/* ---- EPC C1G2 --------------------------------------------------------- */

/**
 * @defgroup rq71_g2 EPC C1G2 tags
 * @brief Inventory, memory access, protection, kill and EAS of EPC
 *        Class-1 Generation-2 tags.
 *
 * Parameters shared by the tag commands:
 * - @c EPC, @c EPCLength: the EPC of the tag to address, @c EPCLength bytes
 *   (even; the frame carries @c EPCLength / 2 as the word count, then every
 *   byte).
 * - @c Mem: memory bank, 0 reserved (passwords), 1 EPC, 2 TID, 3 user.
 * - @c WordPtr, @c Num: start address and count, in 16-bit words.
 * - @c Password: 4 bytes, sent in the order given; all zero is no password.
 * - @c MaskAdr, @c MaskLen, @c MaskFlag: with @c MaskFlag exactly 1 the tag
 *   is selected by @c MaskLen bytes of its EPC from byte @c MaskAdr; any
 *   other @c MaskFlag leaves both out of the frame.
 * - @c ErrorCode (out, 1 int): -1 after the reader's status 0x00; the tag's
 *   error code after status 0xFC (0x00 other, 0x03 memory overrun, 0x04
 *   memory locked, 0x0B insufficient power, 0x0F non-specific); untouched
 *   otherwise, so a caller presets it.
 *
 * Each command is one frame and one reply; the results are those of
 * @ref rq71_results (@ref RQ71_FRAME_TOO_LONG for a frame that would not
 * fit), and the blocking of @ref rq71_blocking.
 * @{
 */

/**
 * @brief Lists the tags in the reader's field (command 0x01; with
 *        @p TIDFlag 1 also @p AdrTID and @p LenTID, for a TID inventory).
 *
 * The reply may be several frames, gathered until the reader ends the
 * sequence (status 0x01, 0x02 or 0xFB; 0x03 and 0x04 announce more). Each
 * frame's CRC is checked on its own, and the records of the frames with
 * status 0x01 to 0x04 are taken, from the front, until a frame of another
 * status.
 *
 * @param[in]  ComAdr      1 byte: the reader's address (not written).
 * @param[in]  AdrTID      TID word address (sent only when @p TIDFlag is 1).
 * @param[in]  LenTID      TID word count (sent only when @p TIDFlag is 1).
 * @param[in]  TIDFlag     1: list the TID words asked for instead of EPCs.
 * @param[out] EPCList     @ref RQ71_REPLY_CAPACITY bytes: the records back to
 *                         back, each a length byte n and n bytes (EPC, or
 *                         TID words).
 * @param[out] TotalLen    1 int: the bytes in @p EPCList (0 when none).
 * @param[out] CardNum     1 int: the number of records in @p EPCList;
 *                         written only when a frame carried results
 *                         (status 0x01 to 0x04).
 * @param[in]  PortHandle  the link.
 * @return the status of the last frame walked: frames are taken from the
 *         front while their status is 0x01 to 0x04, and the first frame of
 *         another status ends the walk with its status.
 * @retval 0x01 the inventory ended before the scan time ran out.
 * @retval 0x02 the scan time ran out first.
 * @retval 0x03 the reader announced more frames than came (a TCP link
 *              completes the reply once whole frames are in, whatever
 *              their status).
 * @retval 0x04 the reader's result memory was full (TCP, as 0x03).
 * @retval 0xFB no tag (@p TotalLen 0, @p CardNum untouched when no frame
 *              before carried results).
 * @retval RQ71_CRC_ERROR           a frame's CRC does not check; no output
 *                                  is written.
 * @retval RQ71_COMMUNICATION_ERROR no complete reply in time, a frame too
 *                                  short to carry a status, or more frames
 *                                  than the 5000-byte buffer holds (the wait
 *                                  then ends at once); no output is written.
 * @retval other see @ref rq71_results.
 *
 * Blocks: up to the reader's scan time (the value the last successful
 * GetReaderInformation() on any link reported, × 100 ms; the open functions
 * ask for it, and before any answer it is 0), or 1000 ms on a serial link
 * and 500 ms on a TCP link without any byte, whichever is shorter.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL Inventory_G2(unsigned char* ComAdr, unsigned char AdrTID, unsigned char LenTID,
                                    unsigned char TIDFlag, unsigned char* EPCList, int* TotalLen,
                                    int* CardNum, int PortHandle);
/**
 * @brief Reads @p Num words of bank @p Mem from word @p WordPtr (command
 *        0x02: EPC word count, EPC, @p Mem, @p WordPtr, @p Num, password,
 *        mask).
 *
 * @param[in,out] ComAdr   1 byte: the reader's address; the answering
 *                         reader's on success.
 * @param[in]  EPC         @p EPCLength bytes: the tag's EPC.
 * @param[in]  Mem         memory bank.
 * @param[in]  WordPtr     first word.
 * @param[in]  Num         words to read.
 * @param[in]  Password    4 bytes: access password.
 * @param[in]  MaskAdr     mask start byte.
 * @param[in]  MaskLen     mask bytes.
 * @param[in]  MaskFlag    1 adds the mask.
 * @param[out] Data        250 bytes: the words read (2 × @p Num bytes), on
 *                         success.
 * @param[in]  EPCLength   bytes of @p EPC.
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in]  PortHandle  the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG the frame would not fit; nothing is sent.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL ReadCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                   unsigned char WordPtr, unsigned char Num, unsigned char* Password,
                                   unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                   unsigned char* Data, unsigned char EPCLength, int* ErrorCode, int PortHandle);
/**
 * @brief Writes @p WriteLength bytes into bank @p Mem from word @p WordPtr
 *        (command 0x03: word count, EPC word count, EPC, @p Mem,
 *        @p WordPtr, data, password, mask).
 *
 * All bytes go in one frame; the call pauses 100 ms after the send to give
 * the tag time.
 *
 * @param[in,out] ComAdr    1 byte: the reader's address; the answering
 *                          reader's on success.
 * @param[in] EPC           @p EPCLength bytes: the tag's EPC.
 * @param[in] Mem           memory bank.
 * @param[in] WordPtr       first word.
 * @param[in] WriteLength   bytes to write (even; sent as a word count).
 * @param[in] WriteData     @p WriteLength bytes.
 * @param[in] Password      4 bytes: access password.
 * @param[in] MaskAdr       mask start byte.
 * @param[in] MaskLen       mask bytes.
 * @param[in] MaskFlag      1 adds the mask.
 * @param[in] Reserved      not used.
 * @param[in] EPCLength     bytes of @p EPC.
 * @param[out] ErrorCode    1 int: see the group.
 * @param[in] PortHandle    the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG the EPC and data do not fit one frame;
 *                             nothing is sent.
 * @retval other see @ref rq71_results.
 *
 * Blocks: 100 ms more than other commands.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL WriteCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                    unsigned char WordPtr, unsigned char WriteLength, unsigned char* WriteData,
                                    unsigned char* Password, unsigned char MaskAdr, unsigned char MaskLen,
                                    unsigned char MaskFlag, int Reserved, unsigned char EPCLength,
                                    int* ErrorCode, int PortHandle);
/**
 * @brief As WriteCard_G2(), with the tag's block write (command 0x10).
 *
 * @param[in,out] ComAdr    1 byte: the reader's address; the answering
 *                          reader's on success.
 * @param[in] EPC           @p EPCLength bytes: the tag's EPC.
 * @param[in] Mem           memory bank.
 * @param[in] WordPtr       first word.
 * @param[in] WriteLength   bytes to write (even; sent as a word count).
 * @param[in] WriteData     @p WriteLength bytes.
 * @param[in] Password      4 bytes: access password.
 * @param[in] MaskAdr       mask start byte.
 * @param[in] MaskLen       mask bytes.
 * @param[in] MaskFlag      1 adds the mask.
 * @param[in] Reserved      not used.
 * @param[in] EPCLength     bytes of @p EPC.
 * @param[out] ErrorCode    1 int: see the group.
 * @param[in] PortHandle    the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG the EPC and data do not fit one frame;
 *                             nothing is sent.
 * @retval other see @ref rq71_results.
 *
 * Blocks: 100 ms more than other commands.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL WriteBlock_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                     unsigned char WordPtr, unsigned char WriteLength, unsigned char* WriteData,
                                     unsigned char* Password, unsigned char MaskAdr, unsigned char MaskLen,
                                     unsigned char MaskFlag, int Reserved, unsigned char EPCLength,
                                     int* ErrorCode, int PortHandle);
/**
 * @brief Erases @p Num words of bank @p Mem from word @p WordPtr (command
 *        0x07, laid out as ReadCard_G2()).
 *
 * @param[in] ComAdr       1 byte: the reader's address (not written).
 * @param[in] EPC          @p EPCLength bytes: the tag's EPC.
 * @param[in] Mem          memory bank.
 * @param[in] WordPtr      first word.
 * @param[in] Num          words to erase.
 * @param[in] Password     4 bytes: access password.
 * @param[in] MaskAdr      mask start byte.
 * @param[in] MaskLen      mask bytes.
 * @param[in] MaskFlag     1 adds the mask.
 * @param[in] EPCLength    bytes of @p EPC.
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in] PortHandle   the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG the frame would not fit; nothing is sent.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL EraseCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Mem,
                                    unsigned char WordPtr, unsigned char Num, unsigned char* Password,
                                    unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                    unsigned char EPCLength, int* ErrorCode, int PortHandle);
/**
 * @brief Writes a new EPC into the single tag in the field, without
 *        addressing it (command 0x04: word count, password, new EPC).
 *
 * @param[in] ComAdr       1 byte: the reader's address (not written).
 * @param[in] Password     4 bytes: access password.
 * @param[in] EPC          @p EPCLength bytes: the new EPC.
 * @param[in] EPCLength    bytes of @p EPC (even).
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in] PortHandle   the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG the frame would not fit; nothing is sent.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL WriteEPC_G2(unsigned char* ComAdr, unsigned char* Password, unsigned char* EPC,
                                   unsigned char EPCLength, int* ErrorCode, int PortHandle);
/**
 * @brief Locks a password or a memory bank (command 0x06: EPC word count,
 *        EPC, @p Select, @p SetProtect, password, mask).
 *
 * @param[in] ComAdr       1 byte: the reader's address (not written).
 * @param[in] EPC          @p EPCLength bytes: the tag's EPC.
 * @param[in] Select       what to lock: 0 kill password, 1 access password,
 *                         2 EPC bank, 3 TID bank, 4 user bank.
 * @param[in] SetProtect   0 open, 1 permanently open, 2 only with the access
 *                         password, 3 permanently locked (passwords: for
 *                         reading and writing; banks: for writing).
 * @param[in] Password     4 bytes: access password (not all zero).
 * @param[in] MaskAdr      mask start byte.
 * @param[in] MaskLen      mask bytes.
 * @param[in] MaskFlag     1 adds the mask.
 * @param[in] EPCLength    bytes of @p EPC.
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in] PortHandle   the link.
 * @return the reader's status, 0 on success (0x0C all-zero password, 0x11
 *         cannot lock, 0x12 locked already).
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG the frame would not fit; nothing is sent.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetCardProtect_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char Select,
                                         unsigned char SetProtect, unsigned char* Password,
                                         unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                         unsigned char EPCLength, int* ErrorCode, int PortHandle);
/**
 * @brief Kills a tag (command 0x05: EPC word count, EPC, kill password,
 *        mask).
 *
 * @param[in] ComAdr        1 byte: the reader's address (not written).
 * @param[in] EPC           @p EPCLength bytes: the tag's EPC.
 * @param[in] KillPassword  4 bytes: the kill password (not all zero).
 * @param[in] MaskAdr       mask start byte.
 * @param[in] MaskLen       mask bytes.
 * @param[in] MaskFlag      1 adds the mask.
 * @param[in] EPCLength     bytes of @p EPC.
 * @param[out] ErrorCode    1 int: see the group.
 * @param[in] PortHandle    the link.
 * @return the reader's status, 0 on success (0x09 wrong kill password, 0x0A
 *         all-zero kill password).
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG the frame would not fit; nothing is sent.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL DestroyCard_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* KillPassword,
                                      unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                      unsigned char EPCLength, int* ErrorCode, int PortHandle);
/**
 * @brief Read-protects a tag (command 0x08: EPC word count, EPC, password,
 *        mask).
 *
 * @param[in] ComAdr       1 byte: the reader's address (not written).
 * @param[in] EPC          @p EPCLength bytes: the tag's EPC.
 * @param[in] Password     4 bytes: access password.
 * @param[in] MaskAdr      mask start byte.
 * @param[in] MaskLen      mask bytes.
 * @param[in] MaskFlag     1 adds the mask.
 * @param[in] EPCLength    bytes of @p EPC.
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in] PortHandle   the link.
 * @return the reader's status, 0 on success (0x0D protected already).
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG the frame would not fit; nothing is sent.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetReadProtect_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* Password,
                                         unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                         unsigned char EPCLength, int* ErrorCode, int PortHandle);
/**
 * @brief Read-protects the tag in the field, without addressing it
 *        (command 0x09: password).
 *
 * @param[in] ComAdr       1 byte: the reader's address (not written).
 * @param[in] Password     4 bytes: access password.
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in] PortHandle   the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetMultiReadProtect_G2(unsigned char* ComAdr, unsigned char* Password, int* ErrorCode,
                                              int PortHandle);
/**
 * @brief Removes the read protection of the tag in the field (command 0x0A:
 *        password).
 *
 * @param[in] ComAdr       1 byte: the reader's address (not written).
 * @param[in] Password     4 bytes: access password.
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in] PortHandle   the link.
 * @return the reader's status, 0 on success (0x0E not protected).
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL RemoveReadProtect_G2(unsigned char* ComAdr, unsigned char* Password, int* ErrorCode,
                                            int PortHandle);
/**
 * @brief Asks whether the tag in the field is read-protected (command 0x0B,
 *        no parameters).
 *
 * @param[in] ComAdr       1 byte: the reader's address (not written).
 * @param[out] ReadPro     1 byte: 1 protected, 0 not, on success.
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in] PortHandle   the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL CheckReadProtected_G2(unsigned char* ComAdr, unsigned char* ReadPro, int* ErrorCode,
                                             int PortHandle);
/**
 * @brief Sets or clears a tag's EAS alarm bit (command 0x0C: EPC word
 *        count, EPC, password, @p EAS, mask).
 *
 * @param[in,out] ComAdr   1 byte: the reader's address; the answering
 *                         reader's on success.
 * @param[in] EPC          @p EPCLength bytes: the tag's EPC.
 * @param[in] Password     4 bytes: access password (not all zero).
 * @param[in] MaskAdr      mask start byte.
 * @param[in] MaskLen      mask bytes.
 * @param[in] MaskFlag     1 adds the mask.
 * @param[in] EAS          1 sets the bit, 0 clears it.
 * @param[in] EPCLength    bytes of @p EPC.
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in] PortHandle   the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG the frame would not fit; nothing is sent.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SetEASAlarm_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* Password,
                                      unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                      unsigned char EAS, unsigned char EPCLength, int* ErrorCode, int PortHandle);
/**
 * @brief Asks whether a tag with its EAS alarm bit set is in the field
 *        (command 0x0D, no parameters).
 *
 * @param[in,out] ComAdr   1 byte: the reader's address; the answering
 *                         reader's on success.
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in] PortHandle   the link.
 * @return 0 when an alarming tag is there, else the reader's status.
 * @retval 0xFB no alarming tag.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL CheckEASAlarm_G2(unsigned char* ComAdr, int* ErrorCode, int PortHandle);
/**
 * @brief Permanently locks the two-word block at word @p BlockNum of a tag's
 *        user bank (command 0x0E: EPC word count, EPC, password,
 *        @p BlockNum, mask).
 *
 * @param[in] ComAdr       1 byte: the reader's address (not written).
 * @param[in] EPC          @p EPCLength bytes: the tag's EPC.
 * @param[in] Password     4 bytes: access password.
 * @param[in] MaskAdr      mask start byte.
 * @param[in] MaskLen      mask bytes.
 * @param[in] MaskFlag     1 adds the mask.
 * @param[in] BlockNum     word address of the block (0, 2, 4, ...).
 * @param[in] EPCLength    bytes of @p EPC.
 * @param[out] ErrorCode   1 int: see the group.
 * @param[in] PortHandle   the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG the frame would not fit; nothing is sent.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL LockUserBlock_G2(unsigned char* ComAdr, unsigned char* EPC, unsigned char* Password,
                                        unsigned char MaskAdr, unsigned char MaskLen, unsigned char MaskFlag,
                                        unsigned char BlockNum, unsigned char EPCLength, int* ErrorCode,
                                        int PortHandle);

/** @} */

/* ---- ISO 18000-6B ----------------------------------------------------- */

/**
 * @defgroup rq71_6b ISO 18000-6B tags
 * @brief Inventories, byte read and write, byte lock and its check.
 *
 * A tag is addressed by its 8-byte identifier @c ID_6B, which the
 * inventories return; @c StartAddress is a byte address (low byte sent).
 * @c ErrorCode (out, 1 int): -1 after the reader's status 0x00, the tag's
 * error code after 0xFC, untouched otherwise.
 *
 * Each command is one frame and one reply; the results are those of
 * @ref rq71_results, and the blocking of @ref rq71_blocking.
 * @{
 */

/**
 * @brief Finds the single tag in the field (command 0x50, no parameters).
 *
 * @param[in] ComAdr      1 byte: the reader's address (not written).
 * @param[out] ID_6B      8 bytes: the tag's identifier, when the reply is a
 *                        success carrying exactly one identifier.
 * @param[in] PortHandle  the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFB no tag; @p ID_6B untouched.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL Inventory_6B(unsigned char* ComAdr, unsigned char* ID_6B, int PortHandle);
/**
 * @brief Finds the tags whose memory from @p StartAddress compares with a
 *        pattern (command 0x51: @p Condition, @p StartAddress, @p Mask,
 *        pattern).
 *
 * @param[in] ComAdr            1 byte: the reader's address (not written).
 * @param[in] Condition         0 equal, 1 different, 2 greater, 3 less.
 * @param[in] StartAddress      first tag byte compared.
 * @param[in] Mask              which pattern bytes take part: bit 7 the first
 *                              down to bit 0 the eighth.
 * @param[in] ConditionContent  8 bytes: the pattern.
 * @param[out] ID_6B            8 bytes per reported tag, at most 255 × 8 =
 *                              2040: the identifiers back to back; only
 *                              identifiers the reply carries are copied.
 * @param[out] CardNum          1 int: the number of identifiers copied,
 *                              whatever the status, when the reply carries
 *                              data.
 * @param[in] PortHandle        the link.
 * @return the reader's status:
 * @retval 0x15 the inventory ended before the scan time ran out.
 * @retval 0x16 the scan time ran out first.
 * @retval 0x17 more identifiers follow.
 * @retval 0x18 the reader's result memory was full.
 * @retval 0xFB no tag.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL inventory2_6B(unsigned char* ComAdr, int Condition, int StartAddress, int Mask,
                                     unsigned char* ConditionContent, unsigned char* ID_6B, int* CardNum,
                                     int PortHandle);
/**
 * @brief Reads @p ByteCount bytes from @p StartAddress (command 0x52:
 *        @p StartAddress, identifier, @p ByteCount).
 *
 * @param[in] ComAdr        1 byte: the reader's address (not written).
 * @param[in] ID_6B         8 bytes: the tag's identifier.
 * @param[in] StartAddress  first byte (low byte sent).
 * @param[in] ByteCount     bytes to read (low byte used).
 * @param[out] Data         @p ByteCount bytes (its low byte), on success:
 *                          always that many, bytes the reply lacks read as 0.
 * @param[out] ErrorCode    1 int: see the group.
 * @param[in] PortHandle    the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL ReadCard_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress, int ByteCount,
                                   unsigned char* Data, int* ErrorCode, int PortHandle);
/**
 * @brief Writes @p WriteLength bytes from @p StartAddress (command 0x53:
 *        @p StartAddress, identifier, data, six zero bytes).
 *
 * All bytes go in one frame; the frame's length counts six bytes behind
 * the data, which go out as zeros.
 *
 * @param[in] ComAdr         1 byte: the reader's address (not written).
 * @param[in] ID_6B          8 bytes: the tag's identifier.
 * @param[in] StartAddress   first byte (low byte sent).
 * @param[in] WriteData      @p WriteLength bytes.
 * @param[in] WriteLength    bytes to write (low byte used), at most 236 so
 *                           that the frame fits.
 * @param[out] WrittenBytes  1 byte: @p WriteLength on success.
 * @param[out] ErrorCode     1 int: see the group.
 * @param[in] PortHandle     the link.
 * @return the reader's status, 0 on success (0x10 a byte is locked; the
 *         write stopped there).
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval RQ71_FRAME_TOO_LONG @p WriteLength above 236; nothing is sent.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL WriteCard_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress,
                                    unsigned char* WriteData, int WriteLength, unsigned char* WrittenBytes,
                                    int* ErrorCode, int PortHandle);
/**
 * @brief Permanently write-protects the byte at @p StartAddress (command
 *        0x55: @p StartAddress, identifier).
 *
 * @param[in] ComAdr        1 byte: the reader's address (not written).
 * @param[in] ID_6B         8 bytes: the tag's identifier.
 * @param[in] StartAddress  the byte (low byte sent).
 * @param[out] ErrorCode    1 int: see the group.
 * @param[in] PortHandle    the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL LockByte_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress, int* ErrorCode,
                                   int PortHandle);
/**
 * @brief Asks whether the byte at @p StartAddress is write-protected
 *        (command 0x54: @p StartAddress, identifier).
 *
 * @param[in] ComAdr        1 byte: the reader's address (not written).
 * @param[in] ID_6B         8 bytes: the tag's identifier.
 * @param[in] StartAddress  the byte (low byte sent).
 * @param[out] LockState    1 byte: 1 protected, 0 free, on success.
 * @param[out] ErrorCode    1 int: see the group.
 * @param[in] PortHandle    the link.
 * @return the reader's status, 0 on success.
 * @retval 0xFC the tag reported the error in @p ErrorCode.
 * @retval other see @ref rq71_results.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL CheckLock_6B(unsigned char* ComAdr, unsigned char* ID_6B, int StartAddress,
                                    unsigned char* LockState, int* ErrorCode, int PortHandle);

/** @} */

#ifdef __cplusplus
} /* extern "C" */

/* ---- Low-level items, exported under decorated (C++) names ----------- */

/**
 * @defgroup rq71_lowlevel Low-level frame functions (C++ only)
 * @brief The CRC, the exchange steps every command runs, and the bare TCP
 *        connection, exported under decorated (C++) names.
 *
 * These take no lock: a program that calls them directly must not run them
 * at the same time as a command on another thread.
 * @{
 */

/**
 * @brief Computes the frames' CRC-16 over the first @p n bytes and stores it
 *        at @p Buffer[n] (low byte) and @p Buffer[n + 1] (high byte).
 *
 * Reflected polynomial 0x8408, preset 0xFFFF, no final XOR.
 * @param[in,out] Buffer  @p n + 2 bytes.
 * @param[in]     n       bytes covered.
 * @since 1.0.0
 */
RQ71_API void RQ71_CALL GetCRC(unsigned char* Buffer, int n);
/**
 * @brief Checks a whole received frame, CRC included.
 *
 * Runs GetCRC() over the @p n bytes, so it writes two bytes behind them
 * (00 00 for a good frame).
 * @param[in,out] Buffer  @p n + 2 bytes: the frame and two spare bytes.
 * @param[in]     n       length of the frame, CRC included.
 * @return 0 when the frame checks:
 * @retval RQ71_OK        the CRC checks.
 * @retval RQ71_CRC_ERROR it does not (also for @p n 0).
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL CheckCRC(unsigned char* Buffer, int n);
/**
 * @brief Sends @p Length bytes on the link.
 *
 * Serial link: the port's queues are emptied, then one write. TCP link: the
 * bytes an earlier reply left are dropped first, then the bytes go out.
 * @param[in] Frame       @p Length bytes.
 * @param[in] Length      at most 1024.
 * @param[in] PortHandle  the link.
 * @return 0 when all bytes went out:
 * @retval RQ71_OK                  sent.
 * @retval RQ71_COMMUNICATION_ERROR a short serial write, or a failed send.
 * @retval RQ71_INVALID_HANDLE      see @ref rq71_results.
 *
 * Blocks: a serial write gives up after 20 ms per byte plus 20 ms.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL SendDataToPort(unsigned char* Frame, unsigned int Length, int PortHandle);
/**
 * @brief Gathers one reply frame: complete when the bytes gathered are
 *        exactly the frame its first byte announces (serial: of length byte
 *        4 or more).
 *
 * @param[out] Buffer      @ref RQ71_REPLY_CAPACITY bytes.
 * @param[out] Count       1 int: the bytes gathered, also after a failure.
 * @param[in]  PortHandle  the link.
 * @return 0 when the frame is complete:
 * @retval RQ71_OK                  @p Count bytes of one frame in @p Buffer.
 * @retval RQ71_COMMUNICATION_ERROR see @ref rq71_results (bytes beyond the
 *                                  announced frame make the wait run out).
 * @retval RQ71_INVALID_HANDLE      see @ref rq71_results.
 *
 * Blocks: as a command's reply wait (@ref rq71_blocking).
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL GetDataFromPort(unsigned char* Buffer, int* Count, int PortHandle);
/**
 * @brief Gathers an inventory reply of one or more frames.
 *
 * Serial link: complete when the last frame gathered has status 0x01, 0x02
 * or 0xFB and every frame before it an inventory status (0x01 to 0x04,
 * 0xFB). TCP link: complete when whole frames fill the bytes exactly.
 * @param[out] Buffer      @ref RQ71_REPLY_CAPACITY bytes.
 * @param[out] Count       1 int: the bytes gathered, also after a failure.
 * @param[in]  PortHandle  the link.
 * @return 0 when the reply is complete:
 * @retval RQ71_OK                  @p Count bytes of frames in @p Buffer.
 * @retval RQ71_COMMUNICATION_ERROR see @ref rq71_results.
 * @retval RQ71_INVALID_HANDLE      see @ref rq71_results.
 *
 * Blocks: as Inventory_G2().
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL GetQueryDataFromPort(unsigned char* Buffer, int* Count, int PortHandle);
/**
 * @brief Connects to the module at @p IPAddress, TCP port @p Port, without
 *        a reader probe, and makes it the link the library receives on.
 *
 * CloseNetPort() does not close such a connection; OpenNetPort() on the
 * same port replaces it.
 * @param[in] Port       TCP port, 1024 to 65535.
 * @param[in] IPAddress  zero-terminated dotted-decimal IPv4 address.
 * @return 0 when connected:
 * @retval RQ71_OK                  connected.
 * @retval RQ71_INVALID_HANDLE      @p Port outside 1024 to 65535.
 * @retval RQ71_COMMUNICATION_ERROR the connection failed.
 *
 * Blocks: up to 3 s.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL OpenNet(int Port, char* IPAddress);

/** @} */

/**
 * @defgroup rq71_samples Sample items (C++ only)
 * @brief Exported items that carry no function.
 * @{
 */

/**
 * @brief Returns 42.
 * @return 42.
 * @since 1.0.0
 */
RQ71_API int RQ71_CALL fnTZQ3307(void);
/** @brief An exported int that starts at 0; the library never reads or
 *         writes it.
 *  @since 1.0.0 */
extern RQ71_API int nTZQ3307;
/** @brief A class without data members.
 *  @since 1.0.0 */
class RQ71_API CTZQ3307 {
public:
    /** @brief Does nothing. */
    CTZQ3307();
    /** @brief Does nothing.
     *  @return this object. */
    CTZQ3307& operator=(const CTZQ3307&);
};

/** @} */
#endif /* __cplusplus */

#endif /* RQ71_C_H */
