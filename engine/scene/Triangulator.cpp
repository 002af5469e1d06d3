/*
 * Turns a simple polygon outline into triangles whose corners are indices into that outline. The
 * outline is first checked for shapes that cannot be filled, then cut corner by corner into
 * counter-clockwise triangles, and at last inner edges are flipped to get rid of slivers. Each
 * stage relies on the one before: the cutting needs a nonzero area to tell the direction, and the
 * flipping needs every triangle counter-clockwise. The geometric tests at the top share one
 * tolerant notion of left, right and straight, so all stages judge nearly straight corners alike.
 */
#include "engine/scene/Triangulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace ge {

namespace {

struct P {
    double x, y;
};

// Twice the signed area of triangle oab: positive when b lies left of the line from o to a. For
// (0,0), (2,0), (0,3) it is 2 * 3 - 0 * 0 = 6.
double cross(const P& o, const P& a, const P& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Orientation with a tolerance scaled to the coordinates' size.
int orientation(const P& o, const P& a, const P& b)
{
    const double c = cross(o, a, b);
    const double scale =
        std::max({std::fabs(a.x - o.x), std::fabs(a.y - o.y), std::fabs(b.x - o.x), std::fabs(b.y - o.y), 1.0});
    // The cross product grows with length squared, so the tolerance does too: offsets up to 100
    // give 1e-12 * 10000 = 1e-8. The 1.0 in the scale keeps it from shrinking below 1e-12 for tiny
    // shapes.
    const double eps = 1e-12 * scale * scale;
    return c > eps ? 1 : (c < -eps ? -1 : 0);
}

// Only a bounding-box test, so it answers correctly only for a p already known to be on the line
// through a and b; segmentsMeet checks for orientation 0 first.
bool onSegment(const P& a, const P& b, const P& p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Whether segments ab and cd share any point (crossing or touching).
bool segmentsMeet(const P& a, const P& b, const P& c, const P& d)
{
    const int o1 = orientation(a, b, c), o2 = orientation(a, b, d);
    const int o3 = orientation(c, d, a), o4 = orientation(c, d, b);
    if (o1 != o2 && o3 != o4 && o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0)
        return true;
    // Some end point is on the other segment's line here, or the segments miss each other; a touch
    // counts only if that end point also falls within the segment.
    return (o1 == 0 && onSegment(a, b, c)) || (o2 == 0 && onSegment(a, b, d)) || (o3 == 0 && onSegment(c, d, a)) ||
           (o4 == 0 && onSegment(c, d, b));
}

// Whether p lies inside or on the counter-clockwise triangle abc.
bool inTriangle(const P& a, const P& b, const P& c, const P& p)
{
    return orientation(a, b, p) >= 0 && orientation(b, c, p) >= 0 && orientation(c, a, p) >= 0;
}

// Whether d lies strictly inside the circumcircle of the counter-clockwise triangle abc.
bool inCircumcircle(const P& a, const P& b, const P& c, const P& d)
{
    const double ax = a.x - d.x, ay = a.y - d.y;
    const double bx = b.x - d.x, by = b.y - d.y;
    const double cx = c.x - d.x, cy = c.y - d.y;
    // With d moved to the origin, the determinant is positive for d inside, given abc
    // counter-clockwise. For (0,0), (1,0), (0,1), the point (0.5,0.5) gives 0.5, while (1,1), on
    // the circle itself, gives 0 and is refused. Refusing ties keeps four points on one circle
    // from flipping back and forth.
    const double det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                       (cx * cx + cy * cy) * (ax * by - bx * ay);
    const double scale = std::max({ax * ax + ay * ay, bx * bx + by * by, cx * cx + cy * cy, 1.0});
    return det > 1e-10 * scale * scale;
}

std::vector<P> toPoints(const std::vector<Vec2>& outline)
{
    std::vector<P> points;
    points.reserve(outline.size());
    for (const Vec2& v : outline)
        points.push_back({v.x, v.y});
    return points;
}

// The smaller index goes in the high half, so both triangles at an edge find the same key although
// they run along it in opposite directions: (5,2) and (2,5) both give 2 << 32 | 5.
std::uint64_t edgeKey(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

} // namespace

// On failure the triangle list is empty and error names the reason; on success error keeps
// whatever it held before.
bool Triangulator::triangulate(const std::vector<Vec2>& outline, std::vector<Triangle>& triangles, std::string& error)
{
    triangles.clear();
    if (outline.size() < 3) {
        error = "fewer than 3 points";
        return false;
    }
    if (!checkSimple(outline, error))
        return false;
    if (!clipEars(outline, triangles)) {
        triangles.clear();
        error = "no ear left to cut";
        return false;
    }
    legalize(outline, triangles);
    return true;
}

bool Triangulator::checkSimple(const std::vector<Vec2>& outline, std::string& error)
{
    const std::vector<P> p = toPoints(outline);
    const std::size_t n = p.size();
    // Must come first: a NaN coordinate would break the strict ordering that the sort below
    // requires.
    for (const P& point : p) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
            error = "a point is not finite";
            return false;
        }
    }
    double area = 0;
    for (std::size_t i = 0; i < n; ++i)
        area += cross({0, 0}, p[i], p[(i + 1) % n]);
    bool allCollinear = true;
    for (std::size_t i = 2; i < n && allCollinear; ++i)
        allCollinear = orientation(p[0], p[1], p[i]) == 0;
    if (allCollinear || area == 0) {
        error = "all points lie on one line";
        return false;
    }
    // Sorting indices by x, then y, puts equal points side by side, so one pass over neighbours
    // finds duplicates while p keeps its outline order.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return p[a].x < p[b].x || (p[a].x == p[b].x && p[a].y < p[b].y); });
    for (std::size_t i = 1; i < n; ++i) {
        if (p[order[i]].x == p[order[i - 1]].x && p[order[i]].y == p[order[i - 1]].y) {
            error = "a point appears twice";
            return false;
        }
    }
    // Edges that are not neighbours must not meet; neighbours meet only at
    // their shared point (not folding back over each other).
    for (std::size_t i = 0; i < n; ++i) {
        const P& a = p[i];
        const P& b = p[(i + 1) % n];
        for (std::size_t j = i + 1; j < n; ++j) {
            const P& c = p[j];
            const P& d = p[(j + 1) % n];
            const bool next = j == i + 1;
            const bool wrap = i == 0 && j == n - 1;
            if (next || wrap) {
                // Neighbours share one point and must not run back along each other.
                const P& shared = next ? b : a;
                const P& x = next ? a : b;
                const P& y = next ? d : c;
                // A positive dot product on a straight corner means both edges leave the shared
                // point the same way. (0,0), (4,0), (2,0) gives -4 * -2 = 8 and is refused; (0,0),
                // (2,0), (4,0) gives -2 * 2 = -4, a plain straight corner, and passes.
                const double dot = (x.x - shared.x) * (y.x - shared.x) + (x.y - shared.y) * (y.y - shared.y);
                if (orientation(x, shared, y) == 0 && dot > 0) {
                    error = "the outline folds back on itself";
                    return false;
                }
                continue;
            }
            if (segmentsMeet(a, b, c, d)) {
                error = "edges of the outline cross or touch";
                return false;
            }
        }
    }
    return true;
}

bool Triangulator::clipEars(const std::vector<Vec2>& outline, std::vector<Triangle>& triangles)
{
    const std::vector<P> p = toPoints(outline);
    const int n = static_cast<int>(p.size());
    double area = 0;
    for (int i = 0; i < n; ++i)
        area += cross({0, 0}, p[i], p[(i + 1) % n]);
    // Work counter-clockwise.
    std::vector<int> ring(n);
    // A clockwise outline is walked backwards, for four points 3, 2, 1, 0, so a positive
    // orientation means a convex corner from here on.
    for (int i = 0; i < n; ++i)
        ring[i] = area > 0 ? i : n - 1 - i;

    while (ring.size() > 3) {
        const int m = static_cast<int>(ring.size());
        bool cut = false;
        for (int k = 0; k < m && !cut; ++k) {
            const int a = ring[(k + m - 1) % m], b = ring[k], c = ring[(k + 1) % m];
            if (orientation(p[a], p[b], p[c]) <= 0)
                continue; // reflex or straight: not an ear
            bool empty = true;
            for (int v : ring) {
                if (v == a || v == b || v == c)
                    continue;
                // Points on the border block the ear too. In (0,2), (0,0), (1,0), (2,0), cutting
                // corner 0 would leave three points on one line, so (1,0) stops it and corner 1 is
                // cut instead.
                if (inTriangle(p[a], p[b], p[c], p[v])) {
                    empty = false;
                    break;
                }
            }
            if (!empty)
                continue;
            triangles.push_back({a, b, c});
            ring.erase(ring.begin() + k);
            cut = true;
        }
        if (!cut)
            return false;
    }
    if (orientation(p[ring[0]], p[ring[1]], p[ring[2]]) <= 0)
        return false;
    triangles.push_back({ring[0], ring[1], ring[2]});
    return true;
}

// Lawson's flips: an inner edge whose opposite point lies inside the other
// triangle's circumcircle is replaced by the other diagonal, until none is.
void Triangulator::legalize(const std::vector<Vec2>& outline, std::vector<Triangle>& triangles)
{
    const std::vector<P> p = toPoints(outline);
    const int n = static_cast<int>(p.size());
    // Outline edges join consecutive indices, wrapping from n - 1 to 0, and must never be flipped
    // away.
    auto constrained = [n](int a, int b) { return (a + 1) % n == b || (b + 1) % n == a; };
    std::unordered_map<std::uint64_t, std::vector<int>> edges; // edge -> triangles holding it
    auto link = [&](int t) {
        for (int e = 0; e < 3; ++e)
            edges[edgeKey(triangles[t][e], triangles[t][(e + 1) % 3])].push_back(t);
    };
    auto unlink = [&](int t) {
        for (int e = 0; e < 3; ++e) {
            auto& list = edges[edgeKey(triangles[t][e], triangles[t][(e + 1) % 3])];
            list.erase(std::remove(list.begin(), list.end(), t), list.end());
        }
    };
    for (int t = 0; t < static_cast<int>(triangles.size()); ++t)
        link(t);

    // Each flip strictly improves the triangulation, so this bound is never
    // reached on sound input; it only guards against rounding cycles.
    const std::size_t maxFlips = 4 * triangles.size() * triangles.size() + 16;
    std::size_t flips = 0;
    bool changed = true;
    while (changed && flips < maxFlips) {
        changed = false;
        for (int t = 0; t < static_cast<int>(triangles.size()) && flips < maxFlips; ++t) {
            for (int e = 0; e < 3; ++e) {
                const int a = triangles[t][e], b = triangles[t][(e + 1) % 3], c = triangles[t][(e + 2) % 3];
                if (constrained(a, b))
                    continue;
                const auto& owners = edges[edgeKey(a, b)];
                if (owners.size() != 2)
                    continue;
                const int u = owners[0] == t ? owners[1] : owners[0];
                int d = -1;
                for (int v : triangles[u])
                    if (v != a && v != b)
                        d = v;
                if (d < 0 || !inCircumcircle(p[a], p[b], p[c], p[d]))
                    continue;
                // abc + bad become cdb... as counter-clockwise adc and dbc.
                unlink(t);
                unlink(u);
                triangles[t] = {a, d, c};
                triangles[u] = {d, b, c};
                link(t);
                link(u);
                ++flips;
                changed = true;
                // a, b and c describe the old triangle, so its remaining edges wait for the next
                // pass, which changed guarantees unless the flip bound is reached.
                break;
            }
        }
    }
}

} // namespace ge
