/*
 * Pins down the edge results of small engine helpers: rounding up to a power of two, cutting
 * doubles down to int, reading numbers from text, the wall clock and the version text.
 */
#include "engine/foundation/Utils.h"
#include "engine/foundation/WholeNumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <sys/time.h>

using namespace ge;

namespace {

TEST(UtilsTest, NextPowerOfTwo)
{
    // The last input would need 2^32, which a 32-bit result cannot hold, so 0 is expected; 0
    // itself also stays 0.
    const struct {
        unsigned int in;
        int out;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {1u << 30, 1 << 30}, {(1u << 31) + 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(nextPOT(c.in), c.out) << c.in;
}

// Script numbers are doubles: the ends of the int range hold exactly.
TEST(UtilsTest, WholeNumbersTruncateAndSaturate)
{
    // NAN has no whole part, so the second argument, 7, comes back instead of a clamped end.
    const struct {
        double in;
        int out;
    } cases[] = {{2.9, 2},
                 {-2.9, -2},
                 {2147483647.9, INT_MAX},
                 {2147483648.0, INT_MAX},
                 {1e300, INT_MAX},
                 {INFINITY, INT_MAX},
                 {-2147483648.9, INT_MIN},
                 {-2147483649.0, INT_MIN},
                 {-INFINITY, INT_MIN},
                 {NAN, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(wholeNumber(c.in, 7), c.out) << c.in;
    EXPECT_EQ(wholeNumber(3e9f, 0), INT_MAX);
    EXPECT_EQ(wholeNumber(std::nanf(""), -1), -1);
}

TEST(UtilsTest, NumberTextKeepsSevenDecimalsAndExponents)
{
    // The digits after the seventh decimal are cut, not rounded: rounding would give 3.1415927.
    EXPECT_DOUBLE_EQ(utils::atof("3.14159265358"), 3.1415926);
    EXPECT_DOUBLE_EQ(utils::atof(nullptr), 0.0);
    EXPECT_DOUBLE_EQ(utils::atof("1.00000000e5"), 100000.0);
    EXPECT_DOUBLE_EQ(utils::atof("-2.5e-3"), -0.0025);
}

TEST(UtilsTest, WallClockHelpersAgree)
{
    timeval before;
    // This reading must come first, since it serves as the lower bound for both later ones.
    gettimeofday(&before, nullptr);
    const double seconds = utils::getTimeInSeconds();
    const std::int64_t millis = utils::getTimeInMilliseconds();
    EXPECT_GE(seconds, static_cast<double>(before.tv_sec));
    EXPECT_NEAR(static_cast<double>(millis) / 1000.0, seconds, 1.0);
    EXPECT_GE(millis, static_cast<std::int64_t>(before.tv_sec) * 1000);
}

TEST(UtilsTest, EngineVersion)
{
    EXPECT_STREQ(engineVersion(), "engine-3.13.1");
}

} // namespace
