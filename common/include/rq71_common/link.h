// Which reader to talk to, and opening and closing that link through the
// library's exported functions.
//
// Forms of a link, on command lines and in configuration files:
//   COM n        "com:3"                 --com 3
//   device path  "device:/dev/ttyUSB0"   --device /dev/ttyUSB0
//   TCP          "tcp://127.0.0.1:6000"  --tcp 127.0.0.1:6000
//   search       "com:auto"              --auto (COM1 to COM12, as the library searches)
// The library opens COM n on the device named by RQ71_C_COMn (else
// /dev/ttySn-1); a device path is opened as COM 255 by setting
// RQ71_C_COM255 in this process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rq71_common/hex.h"
#include "rq71_common/parsed.h"

namespace rq71::common {

enum class LinkKind { Com, Device, Tcp, AutoCom };

// Where a reader is and how a link to it is opened.
struct LinkTarget {
    LinkKind kind = LinkKind::Com;
    int com = 0;                  // Com: 1..255
    std::string device;           // Device: path
    std::string host;             // Tcp: host name or dotted IPv4
    int port = 0;                 // Tcp: 1024..65535
    std::optional<int> baudCode;  // serial links; empty: try 57600, then 115200, 56000, 38400, 19200, 9600
    std::uint8_t address = 0xFF;  // reader address for the commands; FF: any reader
};

// "tcp://HOST:PORT", "com:N", "com:auto", "device:PATH".
Parsed<LinkTarget> parseLinkUrl(std::string_view url);
// "HOST:PORT" with PORT 1024..65535.
Parsed<LinkTarget> parseTcpTarget(std::string_view hostPort);
// The URL form of a target ("tcp://127.0.0.1:6000").
std::string linkUrl(const LinkTarget& target);

// One frame (or, when complete is false, bytes that never made a whole
// frame) seen on a traced link.
struct TraceFrame {
    bool sent = false;  // true: host to reader
    std::chrono::system_clock::time_point time;
    Bytes bytes;
    bool complete = true;
};
using TraceSink = std::function<void(const TraceFrame&)>;

struct LinkOptions {
    // Every frame sent and received, from a thread of the link. The link
    // then runs through a relay of its own (a pseudo-terminal in front of
    // the serial device, a loopback TCP port in front of the module); a
    // COM search is made without it and the port found opened again.
    TraceSink trace;
};

class LinkTap;

class ReaderLink {
public:
    ReaderLink();
    ~ReaderLink();  // closes
    ReaderLink(const ReaderLink&) = delete;
    ReaderLink& operator=(const ReaderLink&) = delete;

    // The library's result code: 0 when a reader answered. On failure
    // detail() says what went wrong in words.
    int open(const LinkTarget& target, const LinkOptions& options = {});
    void close();

    bool isOpen() const { return handle_ > 0; }
    int handle() const { return handle_; }
    // The byte every command takes as ComAdr: the target's address.
    std::uint8_t* address() { return &address_; }
    // The address of the reader that answered the open's probe.
    std::uint8_t answeredAddress() const { return answered_; }
    // The rate code the serial link opened at; -1 on TCP.
    int baudCode() const { return baudCode_; }
    bool isSerial() const { return target_.kind != LinkKind::Tcp; }
    const LinkTarget& target() const { return target_; }
    // The link as a URL; for a search, the port found ("com:4").
    std::string url() const;
    const std::string& detail() const { return detail_; }

private:
    int openSerial(int com, const std::string& path);
    int openTcp();

    LinkTarget target_;
    LinkOptions options_;
    std::unique_ptr<LinkTap> tap_;
    int handle_ = -1;
    int foundCom_ = 0;
    int baudCode_ = -1;
    std::uint8_t address_ = 0xFF;
    std::uint8_t answered_ = 0xFF;
    std::string detail_;
};

}  // namespace rq71::common
