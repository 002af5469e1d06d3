/*
 * Checks that scaleRandomDraw maps a raw 32-bit draw into a range that includes min and excludes
 * max, also when min lies above max, and that randomFloatInRange keeps the same bounds on live
 * draws.
 */
#include "engine/foundation/Random.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Random, OneProcessWideEngine)
{
    EXPECT_EQ(&ge::getRandomEngine(), &ge::getRandomEngine());
}

TEST(Random, EqualBoundsGiveTheBound)
{
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ge::randomFloatInRange(2.0f, 2.0f), 2.0f);
}

TEST(Random, RangesAreHalfOpenAtMax)
{
    struct Case {
        float min, max;
    } cases[] = {{0.0f, 1.0f}, {-5.0f, 5.0f}, {1000.0f, 1000.5f}, {3.0f, -3.0f}, {1.0f, 0.0f}};
    // 0xFFFFFF80 is the smallest draw that rounds up to 2^32 as a float, so a plain division by
    // 2^32 would give 1 and land on max; 0xFFFFFF7F still rounds down.
    const std::uint32_t extremes[] = {0u, 1u, 0x80000000u, 0xFFFFFF7Fu, 0xFFFFFF80u, 0xFFFFFFFFu};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        for (std::uint32_t draw : extremes) {
            float v = ge::scaleRandomDraw(draw, c.min, c.max);
            EXPECT_NE(v, c.max) << draw;
            if (c.min < c.max) {
                EXPECT_GE(v, c.min);
                EXPECT_LT(v, c.max);
            } else {
                EXPECT_LE(v, c.min);
                EXPECT_GT(v, c.max);
            }
        }
        EXPECT_EQ(ge::scaleRandomDraw(0, c.min, c.max), c.min);
        for (int i = 0; i < 1000; ++i) {
            float v = ge::randomFloatInRange(c.min, c.max);
            EXPECT_TRUE(c.min < c.max ? (v >= c.min && v < c.max) : (v <= c.min && v > c.max)) << v;
        }
    }
}

} // namespace
