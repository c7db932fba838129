// The deadline every wait runs against: when it has passed, when it ends
// and how long a wait may still block, with and without a shorter limit
// while nothing has been received. Pure arithmetic on a given clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "link/os/deadline.h"

namespace {

using rq71::os::Deadline;

TEST(linkDeadline, PassesStrictlyAfterItsLimitAndNeverReportsNegativeTime) {
    struct Case {
        const char* name;
        std::int64_t limit, idle;  // idle < 0: no idle limit
        std::int64_t at;           // ms after the start
        bool received;
        bool passed;
        int left;
    };
    const Case cases[] = {
        {"at the start", 1000, -1, 0, true, false, 1000},
        {"at the limit itself", 1000, -1, 1000, true, false, 0},
        {"one past the limit", 1000, -1, 1001, true, true, 0},
        {"long past", 1000, -1, 50'000, true, true, 0},
        {"idle limit while nothing came", 1000, 500, 500, false, false, 0},
        {"idle limit passed while nothing came", 1000, 500, 501, false, true, 0},
        {"idle limit ignored once bytes came", 1000, 500, 501, true, false, 499},
        {"idle limit longer than the limit is cut to it", 200, 500, 201, false, true, 0},
        {"zero limit", 0, 500, 0, false, false, 0},
        {"zero limit, one later", 0, 500, 1, true, true, 0},
    };
    constexpr std::int64_t kStart = 1'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Deadline d = c.idle < 0 ? Deadline(kStart, c.limit) : Deadline(kStart, c.limit, c.idle);
        EXPECT_EQ(d.passed(kStart + c.at, c.received), c.passed);
        EXPECT_EQ(d.leftMs(kStart + c.at, c.received), c.left);
        // A wait that wakes just past the end finds the deadline passed,
        // and one that checks at the end does not.
        EXPECT_TRUE(d.passed(d.endMs(c.received) + 1, c.received));
        EXPECT_FALSE(d.passed(d.endMs(c.received), c.received));
    }
}

TEST(linkDeadline, EndsAtTheLimitThatApplies) {
    const Deadline reply(100, 1000, 500);
    EXPECT_EQ(reply.endMs(false), 600);
    EXPECT_EQ(reply.endMs(true), 1100);
    EXPECT_EQ(reply.endMs(), 1100) << "without a word on arrivals, the full limit";
    const Deadline plain(100, 30);
    EXPECT_EQ(plain.endMs(false), plain.endMs(true));
    static_assert(Deadline(0, 10).leftMs(4) == 6, "usable in constant expressions");
}

}  // namespace
