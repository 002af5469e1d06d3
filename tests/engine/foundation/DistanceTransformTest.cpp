#include "engine/foundation/DistanceTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ge;

namespace {

struct Field {
    int w, h;
    std::vector<double> coverage, gx, gy, distance;
    std::vector<std::int16_t> ox, oy;

    Field(int width, int height, std::vector<double> c)
        : w(width),
          h(height),
          coverage(std::move(c)),
          gx(w * h, 0.0),
          gy(w * h, 0.0),
          distance(w * h, -1.0),
          ox(w * h, 0),
          oy(w * h, 0)
    {
        computeEdgeGradient(coverage.data(), w, h, gx.data(), gy.data());
        antialiasedDistanceTransform(coverage.data(), gx.data(), gy.data(), w, h, ox.data(), oy.data(),
                                     distance.data());
    }
    double at(int x, int y) const { return distance[y * w + x]; }
};

} // namespace

TEST(DistanceTransform, EmptyAndFullImages)
{
    Field empty(5, 4, std::vector<double>(20, 0.0));
    for (double d : empty.distance)
        EXPECT_EQ(d, 1000000.0);
    Field full(5, 4, std::vector<double>(20, 1.0));
    for (double d : full.distance)
        EXPECT_EQ(d, 0.0);
}

TEST(DistanceTransform, VerticalEdgeGivesHalfStepDistances)
{
    // Columns 0..2 covered, 3..7 empty: distances 0.5, 1.5, ... on the empty side.
    const int w = 8, h = 5;
    std::vector<double> c(w * h, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3; ++x)
            c[y * w + x] = 1.0;
    Field f(w, h, c);
    for (int y = 0; y < h; ++y) {
        for (int x = 3; x < w; ++x)
            EXPECT_NEAR(f.at(x, y), x - 3 + 0.5, 1e-9) << x << "," << y;
        EXPECT_EQ(f.at(1, y), 0.0);
    }
    EXPECT_EQ(f.ox[2 * w + 5], 3);
    EXPECT_EQ(f.oy[2 * w + 5], 0);
}

TEST(DistanceTransform, EdgeEstimates)
{
    // A zero gradient component: the linear estimate 0.5 - coverage.
    EXPECT_DOUBLE_EQ(estimateEdgeDistance(1.0, 0.0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(estimateEdgeDistance(0.0, 0.0, 0.2), 0.3);
    // Diagonal edge (gx = gy): a1 = 0.5, so coverage 0.125 is in the corner case.
    const double g = 0.70710678118654752;
    EXPECT_NEAR(estimateEdgeDistance(1.0, 1.0, 0.125), 0.5 * (2 * g) - std::sqrt(2 * g * g * 0.125), 1e-9);
    EXPECT_NEAR(estimateEdgeDistance(-1.0, 1.0, 0.875), -0.5 * (2 * g) + std::sqrt(2 * g * g * 0.125), 1e-9);
    // A candidate without coverage is infinitely far.
    const double cov[2] = {0.0, 1.0}, gx[2] = {0, 0}, gy[2] = {0, 0};
    EXPECT_EQ(antialiasedDistance(cov, gx, gy, 2, 0, 0, 0, 1, 0), 1000000.0);
    // Fully covered, reached along (3, 4): the edge lies 0.5 * (0.8 + 0.6) inside it.
    EXPECT_DOUBLE_EQ(antialiasedDistance(cov, gx, gy, 2, 1, 0, 0, 3, 4), 5.0 - 0.7);
}

TEST(DistanceTransform, BorderPixelsUseTheLinearEstimate)
{
    // Half-covered pixels on the border get no gradient.
    const int w = 3, h = 3;
    std::vector<double> c(w * h, 0.5);
    std::vector<double> gx(w * h, 0.0), gy(w * h, 0.0);
    computeEdgeGradient(c.data(), w, h, gx.data(), gy.data());
    for (int i = 0; i < w * h; ++i) {
        if (i != 4) {
            EXPECT_EQ(gx[i], 0.0);
            EXPECT_EQ(gy[i], 0.0);
        }
    }
    Field f(w, h, c);
    EXPECT_DOUBLE_EQ(f.at(0, 0), 0.0);
}

TEST(DistanceTransform, SinglePointSpreadsEuclidean)
{
    const int w = 9, h = 9;
    std::vector<double> c(w * h, 0.0);
    c[4 * w + 4] = 1.0;
    Field f(w, h, c);
    // Distances grow with the Euclidean length of the offset, less the edge's
    // place inside the covered pixel along that direction: -0.5 * (|nx| + |ny|).
    EXPECT_NEAR(f.at(4 + 3, 4), 3.0 - 0.5, 1e-9);
    EXPECT_NEAR(f.at(4 + 3, 4 + 4), 5.0 - 0.7, 1e-9);
    EXPECT_NEAR(f.at(0, 0), std::sqrt(32.0) - std::sqrt(0.5), 1e-9);
    EXPECT_EQ(f.ox[0], -4);
    EXPECT_EQ(f.oy[0], -4);
}
