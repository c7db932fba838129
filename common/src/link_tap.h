// Relays a reader link through a pseudo-terminal or a loopback TCP port and
// reports every frame that passes, for tracing. Internal to ReaderLink.
#pragma once

#include <memory>
#include <string>

#include "rq71_common/link.h"

namespace rq71::common {

class LinkTap {
public:
    virtual ~LinkTap() = default;
    // Serial: the pseudo-terminal the library is to open. TCP: empty.
    virtual std::string ptyPath() const { return {}; }
    // TCP: the loopback port the library is to connect to. Serial: 0.
    virtual int localPort() const { return 0; }

    // nullptr with `error` set when the device cannot be opened.
    static std::unique_ptr<LinkTap> serial(const std::string& devicePath, TraceSink sink, std::string& error);
    // Connects to host:port (dotted IPv4) for each connection the library makes.
    static std::unique_ptr<LinkTap> tcp(const std::string& host, int port, TraceSink sink, std::string& error);
};

}  // namespace rq71::common
