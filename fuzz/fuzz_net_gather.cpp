// Reply gathering on a TCP link: the input is what the current link's
// receive thread has put in the shared buffer (bit 0 of the first byte
// picks GetQueryDataFromPort). The wait's limit is set to 0 so that an
// incomplete reply costs about a millisecond of real time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

using namespace rq71;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    LinkState& s = linkState();
    const bool query = data[0] & 1;
    const int n = static_cast<int>(std::min<std::size_t>(size - 1, kNetCapacity));
    {
        std::lock_guard<std::mutex> lk(s.net.lock);
        s.net.clearLocked();
        std::memcpy(s.net.buffer, data + 1, static_cast<std::size_t>(n));
        s.net.length = n;
    }
    s.scanTime = 0;
    s.queryMode = 1;
    std::vector<unsigned char> buf(RQ71_REPLY_CAPACITY);
    int count = -1;
    const int rc = query ? GetQueryDataFromPort(buf.data(), &count, rq71fuzz::kNet)
                         : GetDataFromPort(buf.data(), &count, rq71fuzz::kNet);
    s.queryMode = 0;

    rq71fuzz::require(count == n, "count is what the link received");
    rq71fuzz::require(rc == RQ71_OK || rc == RQ71_COMMUNICATION_ERROR, "result code");
    if (rc == RQ71_OK) {
        rq71fuzz::require(std::equal(buf.begin(), buf.begin() + n, data + 1), "the bytes as received");
        if (query) {
            int pos = 0;
            while (pos < n) pos += buf[pos] + 1;
            rq71fuzz::require(n > 0 && pos == n, "frames fill the bytes exactly");
        } else {
            rq71fuzz::require(n > 0 && buf[0] + 1 == n, "one whole frame");
        }
    }
    return 0;
}
