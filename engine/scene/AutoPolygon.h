#pragma once
// Builds a sprite's triangle mesh from its image: traces the outline of the
// pixels whose alpha is above a threshold (marching squares), simplifies it
// (Ramer-Douglas-Peucker), widens it by a margin and keeps it inside the
// traced rectangle (Clipper), triangulates it and computes texture
// coordinates. Every failure is a log line and an empty (or unchanged) result.
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Geometry.h"
#include "engine/foundation/Vec2.h"
#include "engine/scene/PolygonInfo.h"

namespace ge {

class Image;

class AutoPolygon {
public:
    explicit AutoPolygon(const std::string& filename);
    ~AutoPolygon();
    AutoPolygon(const AutoPolygon&) = delete;
    AutoPolygon& operator=(const AutoPolygon&) = delete;

    // The mesh of the image's rectangle (points; zero means the whole image).
    static PolygonInfo generatePolygon(const std::string& filename, const Rect& rect = Rect::ZERO, float epsilon = 2.0f,
                                       float threshold = 0.05f);
    PolygonInfo generateTriangles(const Rect& rect = Rect::ZERO, float epsilon = 2.0f, float threshold = 0.05f);

    // The steps, in points with y upward (rectangles in pixels).
    std::vector<Vec2> trace(const Rect& rect, float threshold = 0.0f);
    std::vector<Vec2> reduce(const std::vector<Vec2>& points, const Rect& rect, float epsilon = 2.0f);
    std::vector<Vec2> expand(const std::vector<Vec2>& points, const Rect& rect, float epsilon);
    TrianglesCommand::Triangles triangulate(const std::vector<Vec2>& points);
    void calculateUV(const Rect& rect, V3F_C4B_T2F* verts, int count) const;
    // The rectangle in pixels, cut to the image; empty when nothing is left.
    Rect toPixelRect(const Rect& rect) const;

    static std::vector<Vec2> simplifyRdp(const std::vector<Vec2>& points, float epsilon);
    static float distanceToLine(const Vec2& point, const Vec2& start, const Vec2& end);

private:
    bool findFirstOpaquePixel(const Rect& rect, float threshold, Vec2& start) const;
    std::vector<Vec2> marchSquares(const Rect& rect, int startX, int startY, float threshold) const;
    unsigned int squareValueAt(unsigned int x, unsigned int y, const Rect& rect, float threshold) const;
    unsigned char alphaAt(unsigned int x, unsigned int y) const;

    Image* _image = nullptr;
    unsigned char* _data = nullptr;
    std::string _filename;
    unsigned int _width = 0;
    unsigned int _height = 0;
    float _scaleFactor = 1.0f;
};

} // namespace ge
