#pragma once
// Boxes of pixels as GL keeps scissors and viewports: x, y, width, height.
// Scripts place clipping rectangles and viewports anywhere, so boxes reach
// the ends of the int range: their edges are found in 64 bits, and a box the
// engine makes keeps within the range any viewport lies in.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ge {

// Far beyond the largest viewport a driver allows, and small enough that an
// edge plus a width stays an int: cutting a box to it keeps every pixel of
// every frame buffer.
constexpr std::int64_t kPixelBoxReach = std::int64_t{1} << 24;

// The box at x, y of the given size, each truncated toward zero (a negative
// size is empty), its edges brought within the reach. An edge of no number or
// at infinity (a region whose sums left the float range) places nothing: the
// box is empty, at 0, 0.
inline void pixelBox(double x, double y, double width, double height, int box[4])
{
    const double at[2] = {std::trunc(x), std::trunc(y)};
    const double end[2] = {at[0] + std::trunc(width), at[1] + std::trunc(height)};
    for (int axis = 0; axis < 2; ++axis) {
        if (!std::isfinite(at[axis]) || !std::isfinite(end[axis])) {
            std::fill(box, box + 4, 0);
            return;
        }
    }
    const auto within = [](double edge) {
        const auto reach = static_cast<double>(kPixelBoxReach);
        return static_cast<int>(std::clamp(edge, -reach, reach));
    };
    for (int axis = 0; axis < 2; ++axis) {
        box[axis] = within(at[axis]);
        box[axis + 2] = within(std::max(at[axis], end[axis])) - box[axis];
    }
}

// What both boxes cover, within the reach (an empty box where they do not meet).
inline void intersectPixelBoxes(const int a[4], const int b[4], int box[4])
{
    std::int64_t low[2], high[2];
    for (int axis = 0; axis < 2; ++axis) {
        low[axis] = std::max(a[axis], b[axis]);
        high[axis] = std::min(std::int64_t{a[axis]} + std::max(0, a[axis + 2]),
                              std::int64_t{b[axis]} + std::max(0, b[axis + 2]));
    }
    pixelBox(static_cast<double>(low[0]), static_cast<double>(low[1]), static_cast<double>(high[0] - low[0]),
             static_cast<double>(high[1] - low[1]), box);
}

} // namespace ge
