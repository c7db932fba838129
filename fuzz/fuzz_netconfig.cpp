// The console's network module reply parsers: any datagram text.
#include <cstdint>
#include <string>

#include "netconfig/protocol.h"

using namespace rq71::console::netconfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the datagram's bytes, so a read past them shows.
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const std::string_view text(reply);
    const IdentityReply id = ParseIdentityReply(text);
    // Each field is a piece of the reply (the pieces may overlap).
    for (const std::string* f : {&id.MacAddress, &id.UserName, &id.DeviceName})
        if (f->size() > size) __builtin_trap();
    for (int tag : {0, 1, 7, 21, 34, 35, -1}) {
        const auto value = ParseGetReply(text, tag);
        if (value && value->size() > size) __builtin_trap();
    }
    (void)IsAcceptedReply(text);
    if (size > 0) (void)ModuleStatusText(reply[0]);
    return 0;
}
