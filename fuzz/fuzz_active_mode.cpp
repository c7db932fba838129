// ReadActiveModeData on a serial link (bytes queued on the scripted port)
// and on a TCP link (bytes in the shared buffer); bit 0 of the first byte
// picks the link. The caller's buffer is exactly its documented size.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

using namespace rq71;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    rq71fuzz::openSerialOnce();
    LinkState& s = linkState();
    const bool tcp = data[0] & 1;
    int received = 0;
    if (tcp) {
        received = static_cast<int>(std::min<std::size_t>(size - 1, kNetCapacity));
        std::lock_guard<std::mutex> lk(s.net.lock);
        s.net.clearLocked();
        std::memcpy(s.net.buffer, data + 1, static_cast<std::size_t>(received));
        s.net.length = received;
    } else {
        os::fake::scriptReply(data + 1, size - 1);
        os::fake::arriveNow();
    }
    std::vector<unsigned char> out(tcp ? 5000 : 1000);
    int n = -1;
    const int rc = ReadActiveModeData(out.data(), &n, tcp ? rq71fuzz::kNet : rq71fuzz::kCom);
    rq71fuzz::require(n >= 0 && n <= static_cast<int>(out.size()), "length within the buffer");
    rq71fuzz::require(rc == (n > 0 ? RQ71_OK : RQ71_REPLY_COMMAND_ERROR), "result follows the length");
    if (tcp) {
        rq71fuzz::require(n == received && std::equal(out.begin(), out.begin() + n, data + 1), "bytes as received");
        rq71fuzz::require(s.net.length == 0, "taken bytes are gone");
    }
    return 0;
}
