/*
 * Turns a coverage image into distances from its outline. The caller first computes edge
 * gradients, then runs the transform, which seeds each pixel from its own coverage and sweeps the
 * image until no pixel finds a nearer edge. Each pixel remembers the offset to its nearest edge
 * pixel, and neighbours extend that offset by one step.
 */
#include "engine/foundation/DistanceTransform.h"

#include <cmath>
#include <utility>

namespace ge {

namespace {

constexpr double kSqrt2 = 1.4142136;
constexpr double kFar = 1000000.0;
constexpr double kEpsilon = 1e-3;

} // namespace

void computeEdgeGradient(const double* c, int w, int h, double* gx, double* gy)
{
    // The border is skipped because all eight neighbours are read. The transform still reads
    // gradients of partly covered border pixels, so the caller must initialise both arrays.
    for (int i = 1; i < h - 1; ++i) {
        for (int j = 1; j < w - 1; ++j) {
            const int k = i * w + j;
            if (c[k] <= 0.0 || c[k] >= 1.0)
                continue;
            double x =
                -c[k - w - 1] - kSqrt2 * c[k - 1] - c[k + w - 1] + c[k - w + 1] + kSqrt2 * c[k + 1] + c[k + w + 1];
            double y =
                -c[k - w - 1] - kSqrt2 * c[k - w] - c[k - w + 1] + c[k + w - 1] + kSqrt2 * c[k + w] + c[k + w + 1];
            const double length = x * x + y * y;
            // A symmetric neighbourhood gives a zero vector, which stays zero instead of being
            // divided by its length.
            if (length > 0.0) {
                const double l = std::sqrt(length);
                x /= l;
                y /= l;
            }
            gx[k] = x;
            gy[k] = y;
        }
    }
}

// Positive when less than half the pixel is covered, negative when more: with an axis-aligned
// gradient, coverage 0.25 gives 0.25 and 0.75 gives -0.25. The zero test also keeps the later
// division by gx valid.
double estimateEdgeDistance(double gx, double gy, double a)
{
    if (gx == 0.0 || gy == 0.0)
        return 0.5 - a;
    const double length = std::sqrt(gx * gx + gy * gy);
    if (length > 0.0) {
        gx /= length;
        gy /= length;
    }
    // By symmetry only the case gx >= gy > 0 needs solving.
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    if (gx < gy)
        std::swap(gx, gy);
    // Up to coverage a1 the edge cuts off only a corner triangle, so distance follows a square
    // root; between a1 and 1 - a1 it is linear; above that the uncovered corner mirrors the first
    // case. For a diagonal gradient a1 is 0.5 and the linear part vanishes; coverage 0.125 then
    // gives about 0.354.
    const double a1 = 0.5 * gy / gx;
    if (a < a1)
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    if (a < 1.0 - a1)
        return (0.5 - a) * gx;
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

double antialiasedDistance(const double* coverage, const double* gx, const double* gy, int w, int candidate,
                           int offsetX, int offsetY, int newOffsetX, int newOffsetY)
{
    const int closest = candidate - offsetX - offsetY * w;
    double a = coverage[closest];
    if (a > 1.0)
        a = 1.0;
    if (a < 0.0)
        a = 0.0;
    // The candidate has not reached an edge yet, so it has nothing to pass on.
    if (a == 0.0)
        return kFar;
    const double d = std::sqrt(double(newOffsetX) * newOffsetX + double(newOffsetY) * newOffsetY);
    // d is zero when the neighbour's nearest edge pixel is the tested pixel itself, so its own
    // gradient is used. Otherwise the offset stands in for the edge direction: a fully covered
    // pixel at offset (2, 0) gives 2 - 0.5 = 1.5.
    const double edge =
        d == 0.0 ? estimateEdgeDistance(gx[closest], gy[closest], a) : estimateEdgeDistance(newOffsetX, newOffsetY, a);
    return d + edge;
}

void antialiasedDistanceTransform(const double* coverage, const double* gx, const double* gy, int w, int h,
                                  std::int16_t* offsetX, std::int16_t* offsetY, double* distance)
{
    const int n = w * h;
    for (int i = 0; i < n; ++i) {
        offsetX[i] = 0;
        offsetY[i] = 0;
        if (coverage[i] <= 0.0)
            distance[i] = kFar;
        else if (coverage[i] < 1.0)
            distance[i] = estimateEdgeDistance(gx[i], gy[i], coverage[i]);
        else
            distance[i] = 0.0;
    }

    bool changed;
    // Pixel i tries the nearest edge of neighbour c, one step (stepX, stepY) away.
    auto test = [&](int i, int c, int stepX, int stepY) {
        const int cx = offsetX[c], cy = offsetY[c];
        const int nx = cx + stepX, ny = cy + stepY;
        const double d = antialiasedDistance(coverage, gx, gy, w, c, cx, cy, nx, ny);
        // The margin stops rounding differences from counting as progress and keeping the sweeps
        // going.
        if (d < distance[i] - kEpsilon) {
            offsetX[i] = std::int16_t(nx);
            offsetY[i] = std::int16_t(ny);
            distance[i] = d;
            changed = true;
        }
    };

    do {
        changed = false;
        // The downward sweep reads the row above, so it starts at row 1; row 0 gets its turn in
        // the upward sweep.
        for (int y = 1; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int i = y * w + x;
                if (distance[i] <= 0.0)
                    continue;
                // Without the column checks, i - 1 at x = 0 would be the last pixel of the
                // previous row.
                if (x > 0) {
                    test(i, i - 1, 1, 0);
                    test(i, i - w - 1, 1, 1);
                }
                test(i, i - w, 0, 1);
                if (x < w - 1)
                    test(i, i - w + 1, -1, 1);
            }
            // Carries edges found further right back to the left, which the first scan of the row
            // could not do.
            for (int x = w - 2; x >= 0; --x) {
                const int i = y * w + x;
                if (distance[i] > 0.0)
                    test(i, i + 1, -1, 0);
            }
        }
        for (int y = h - 2; y >= 0; --y) {
            for (int x = w - 1; x >= 0; --x) {
                const int i = y * w + x;
                if (distance[i] <= 0.0)
                    continue;
                if (x < w - 1) {
                    test(i, i + 1, -1, 0);
                    test(i, i + w + 1, -1, -1);
                }
                test(i, i + w, 0, -1);
                if (x > 0)
                    test(i, i + w - 1, 1, -1);
            }
            for (int x = 1; x < w; ++x) {
                const int i = y * w + x;
                if (distance[i] > 0.0)
                    test(i, i - 1, 1, 0);
            }
        }
    } while (changed);
}

} // namespace ge
