// The depth guard that every script-shaped recursive walk holds: a walk that
// never ends (a loop) stops at the limit with one log line, the count is back
// to zero after it, and each thread counts its own walks.
#include "engine/foundation/DepthGuard.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// Walks `levels` deep (for ever with -1), answering how many levels it entered.
int walk(int levels)
{
    const ge::DepthGuard depth("test walk");
    if (!depth)
        return 0;
    return 1 + (levels == 1 ? 0 : walk(levels < 0 ? -1 : levels - 1));
}

} // namespace

TEST(DepthGuard, AWalkThatNeverEndsStopsAtTheLimitOnceAndLeavesTheCountAtZero)
{
    LogCapture log;
    EXPECT_EQ(walk(-1), ge::DepthGuard::kMaxDepth);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("test walk: nested deeper than 512 levels"));

    // The next walk has the whole allowance again, and reports afresh.
    log.clear();
    EXPECT_EQ(walk(ge::DepthGuard::kMaxDepth), ge::DepthGuard::kMaxDepth);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(walk(-1), ge::DepthGuard::kMaxDepth);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(DepthGuard, NestedWalksShareTheStackAndThreadsCountApart)
{
    // A walk 500 deep leaves a walk inside it 12 levels.
    int inner = -1;
    {
        std::function<int(int)> down = [&](int levels) {
            const ge::DepthGuard depth("outer");
            if (levels == 0) {
                inner = walk(-1);
                return 0;
            }
            return down(levels - 1);
        };
        down(499);
    }
    EXPECT_EQ(inner, ge::DepthGuard::kMaxDepth - 500);

    // Another thread's walk is not shortened by this thread's depth.
    int other = 0;
    std::function<void(int)> hold = [&](int levels) {
        const ge::DepthGuard depth("held");
        if (levels > 0)
            return hold(levels - 1);
        std::thread([&] { other = walk(-1); }).join();
    };
    hold(300);
    EXPECT_EQ(other, ge::DepthGuard::kMaxDepth);
}
