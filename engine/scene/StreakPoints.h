#pragma once
// The point bookkeeping a motion streak shares in 2D and 3D: every point has a
// life from 1 down to 0, two strip vertices and two RGBA colours, and a new
// head point is only taken once the head moved far enough.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/foundation/Vec2.h"

namespace ge {

// Ages every point by delta and moves the living ones (with their vertices and
// colours) down over the dead, fading their alpha with their life. Returns how
// many points live on.
template <class Point, class Vertex>
unsigned int ageStreakPoints(float delta, unsigned int count, float* state, Point* points, Vertex* vertices,
                             std::uint8_t* colors)
{
    unsigned int mov = 0;
    for (unsigned int i = 0; i < count; ++i) {
        state[i] -= delta;
        if (!(state[i] > 0)) { // NaN (a fade time of 0) ends the point too
            ++mov;
            continue;
        }
        const unsigned int k = i - mov;
        if (mov > 0) {
            state[k] = state[i];
            points[k] = points[i];
            vertices[k * 2] = vertices[i * 2];
            vertices[k * 2 + 1] = vertices[i * 2 + 1];
            for (unsigned int c = 0; c < 3; ++c) {
                colors[k * 8 + c] = colors[i * 8 + c];
                colors[k * 8 + 4 + c] = colors[i * 8 + 4 + c];
            }
        }
        const auto alpha = static_cast<std::uint8_t>(std::min(state[k], 1.0f) * 255.0f);
        colors[k * 8 + 3] = alpha;
        colors[k * 8 + 7] = alpha;
    }
    return count - mov;
}

// Whether the head becomes a new point: there is room, and it is not within
// the minimum segment of the last point (or twice that of the one before).
template <class Point>
bool streakTakesHead(const Point* points, unsigned int count, unsigned int maxPoints, const Point& head, float minSeg)
{
    if (count >= maxPoints)
        return false;
    if (count == 0)
        return true;
    const bool nearLast = points[count - 1].distanceSquared(head) < minSeg;
    const bool nearSecond = count > 1 && points[count - 2].distanceSquared(head) < minSeg * 2;
    return !nearLast && !nearSecond;
}

// Starts a new point's colours: the streak's colour on both vertices, opaque.
template <class Color>
void startStreakPointColors(std::uint8_t* colors, const Color& color)
{
    for (unsigned int side = 0; side < 2; ++side) {
        colors[side * 4] = color.r;
        colors[side * 4 + 1] = color.g;
        colors[side * 4 + 2] = color.b;
        colors[side * 4 + 3] = 255;
    }
}

// A streak's settings and arrays, in 2D (Vertex = Vec2) or 3D (Vec3).
template <class Vertex>
struct StreakTrail {
    float stroke = 0.0f;
    float fadeDelta = 0.0f;
    float minSeg = 0.0f; // squared
    unsigned int maxPoints = 0;
    unsigned int count = 0;
    unsigned int previousCount = 0;
    std::vector<Vertex> points;
    std::vector<float> state;
    std::vector<Vertex> vertices; // two per point
    std::vector<std::uint8_t> colors; // two RGBA per point
    std::vector<Vec2> texCoords; // two per point

    // Starts empty with room for pointBudget points; a minimum segment of -1
    // means a fifth of the stroke. False when the arrays cannot be had.
    bool start(float fade, float minSegment, float strokeWidth, unsigned int pointBudget)
    {
        minSeg = (minSegment == -1.0f) ? strokeWidth / 5.0f : minSegment;
        minSeg *= minSeg;
        stroke = strokeWidth;
        fadeDelta = 1.0f / fade;
        maxPoints = pointBudget;
        count = 0;
        try {
            state.assign(maxPoints, 0.0f);
            points.assign(maxPoints, Vertex());
            vertices.assign(maxPoints * 2u, Vertex());
            texCoords.assign(maxPoints * 2u, Vec2());
            colors.assign(maxPoints * 8u, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Gives every live vertex the colour, keeping its alpha.
    template <class Color>
    void tint(const Color& color)
    {
        for (unsigned int i = 0; i < count * 2; ++i) {
            colors[i * 4] = color.r;
            colors[i * 4 + 1] = color.g;
            colors[i * 4 + 2] = color.b;
        }
    }

    // Spreads the texture along the live points once their number changed.
    void refreshTexCoords()
    {
        if (count == 0 || previousCount == count)
            return;
        const float n = static_cast<float>(count);
        for (unsigned int i = 0; i < count; ++i) {
            texCoords[i * 2] = Vec2(0, i / n);
            texCoords[i * 2 + 1] = Vec2(1, i / n);
        }
        previousCount = count;
    }
};

} // namespace ge
