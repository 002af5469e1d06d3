#pragma once
// Constrained Delaunay triangulation of a simple polygon given by its
// outline: every outline edge is an edge of the result, and no other edge
// has a point of a neighbouring triangle inside its triangles' circumcircle.
// Outlines that are not simple (repeated points, all points on one line,
// edges that cross or touch) are refused with a reason, never half-done.
#include <array>
#include <string>
#include <vector>

#include "engine/foundation/Vec2.h"

namespace ge {

class Triangulator {
public:
    using Triangle = std::array<int, 3>; // indices into the outline, counter-clockwise

    // False, with the reason in error, when the outline cannot be triangulated.
    static bool triangulate(const std::vector<Vec2>& outline, std::vector<Triangle>& triangles, std::string& error);

private:
    static bool checkSimple(const std::vector<Vec2>& outline, std::string& error);
    static bool clipEars(const std::vector<Vec2>& outline, std::vector<Triangle>& triangles);
    static void legalize(const std::vector<Vec2>& outline, std::vector<Triangle>& triangles);
};

} // namespace ge
