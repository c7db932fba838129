// Reply gathering on a serial link: GetDataFromPort or GetQueryDataFromPort
// over the scripted port. The first byte picks the function (bit 0) and the
// scan time (the rest); the others are the port's script (fake_wire.h).
// Checks: the count stays in the buffer, success only for a reply that
// meets the completion rule, failure neither early nor past its time.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

using namespace rq71;

namespace {

bool isQueryStatus(std::uint8_t s) { return (s >= 0x01 && s <= 0x04) || s == 0xFB; }

bool queryRuleHolds(const std::uint8_t* b, int n) {
    int pos = 0;
    while (pos < n) {
        const int len = b[pos] + 1;
        if (len < 4 || pos + len > n || !isQueryStatus(b[pos + 3])) return false;
        if (pos + len == n) return b[pos + 3] != 0x03 && b[pos + 3] != 0x04;
        pos += len;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    rq71fuzz::openSerialOnce();
    LinkState& s = linkState();
    const bool query = data[0] & 1;
    s.scanTime = static_cast<std::uint8_t>(data[0] >> 1);
    s.queryMode = query ? 1 : 0;
    const int timeoutMs = replyTimeoutMs();
    os::fake::scriptReply(data + 1, size - 1);
    unsigned char request[5] = {0x04, 0xFF, 0x21, 0x19, 0x95};
    rq71fuzz::require(SendDataToPort(request, 5, rq71fuzz::kCom) == RQ71_OK, "send on the fake port");

    std::vector<unsigned char> buf(RQ71_REPLY_CAPACITY);
    int count = -1;
    const std::int64_t start = os::fake::now();
    const int rc = query ? GetQueryDataFromPort(buf.data(), &count, rq71fuzz::kCom)
                         : GetDataFromPort(buf.data(), &count, rq71fuzz::kCom);
    const std::int64_t elapsed = os::fake::now() - start;
    s.queryMode = 0;

    rq71fuzz::require(count >= 0 && count <= RQ71_REPLY_CAPACITY, "count within the buffer");
    rq71fuzz::require(rc == RQ71_OK || rc == RQ71_COMMUNICATION_ERROR, "result code");
    // One read may start just before a limit and take its own time-out.
    rq71fuzz::require(elapsed <= std::max(timeoutMs, 1000) + 520, "wait ends in time");
    if (rc == RQ71_OK) {
        if (query) rq71fuzz::require(queryRuleHolds(buf.data(), count), "inventory reply complete");
        else rq71fuzz::require(buf[0] > 3 && buf[0] + 1 == count, "one whole frame");
    } else {
        const int silentMs = query ? 1000 : 500;
        const int limit = count == 0 ? std::min(silentMs, timeoutMs) : timeoutMs;
        rq71fuzz::require(elapsed > limit || count == RQ71_REPLY_CAPACITY, "no early give-up");
    }
    return 0;
}
