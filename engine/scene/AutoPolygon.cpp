/*
 * Turns the visible part of an image into a textured triangle mesh. generateTriangles runs the
 * steps in a fixed order: pixel rectangle, outline, reduction, expansion, triangulation, texture
 * coordinates. Rectangles and image reads use pixels with y pointing down; from marchSquares on,
 * points are relative to the rectangle, divided by the scale factor, with y pointing up. When no
 * outline is found, the later steps receive too few points, log that and pass on an empty result.
 */
#include "engine/scene/AutoPolygon.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <polyclipping/clipper.hpp>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/platform/Image.h"
#include "engine/scene/Triangulator.h"

namespace ge {

namespace {

// Clipper works on integers, so coordinates are multiplied by this on the way in and divided on
// the way out. One decimal survives: 12.34 becomes 123 and returns as 12.3.
constexpr float kClipperScale = 10.0f;

// A move of one unit between pixel corners; {0, 0} means no direction yet.
struct Step {
    int dx = 0;
    int dy = 0;
    bool operator==(const Step& other) const { return dx == other.dx && dy == other.dy; }
};

} // namespace

AutoPolygon::AutoPolygon(const std::string& filename) : _filename(filename)
{
    _scaleFactor = Director::getInstance()->getContentScaleFactor();
    _image = new (std::nothrow) Image();
    // The tests run left to right, each relying on the one before. The length is compared in 64
    // bits and guarantees four bytes for each pixel, which alphaAt counts on. On failure the
    // constructor returns without setting _data, which trace checks.
    if (!_image || !_image->initWithImageFile(filename) || !_image->getData() ||
        _image->getRenderFormat() != PixelFormat::RGBA8888 ||
        _image->getDataLen() < static_cast<std::int64_t>(_image->getWidth()) * _image->getHeight() * 4) {
        log("AUTOPOLYGON: cannot read %s as RGBA pixels", filename.c_str());
        return;
    }
    // Points into the image's memory, so _image is held until the destructor.
    _data = _image->getData();
    _width = static_cast<unsigned int>(_image->getWidth());
    _height = static_cast<unsigned int>(_image->getHeight());
}

AutoPolygon::~AutoPolygon()
{
    if (_image)
        _image->release();
}

PolygonInfo AutoPolygon::generatePolygon(const std::string& filename, const Rect& rect, float epsilon, float threshold)
{
    AutoPolygon polygon(filename);
    return polygon.generateTriangles(rect, epsilon, threshold);
}

PolygonInfo AutoPolygon::generateTriangles(const Rect& rect, float epsilon, float threshold)
{
    PolygonInfo info;
    info.setFilename(_filename);
    const Rect realRect = toPixelRect(rect);
    info.setRect(realRect);
    // An empty rectangle yields an info with only the file name and rectangle set.
    if (realRect.size.width <= 0 || realRect.size.height <= 0)
        return info;
    std::vector<Vec2> points = trace(realRect, threshold);
    points = reduce(points, realRect, epsilon);
    points = expand(points, realRect, epsilon);
    const TrianglesCommand::Triangles triangles = triangulate(points);
    // Has to follow triangulate, since it derives the coordinates from the final vertex positions.
    calculateUV(realRect, triangles.verts, triangles.vertCount);
    info.adoptTriangles(triangles.verts, triangles.vertCount, triangles.indices, triangles.indexCount);
    return info;
}

Rect AutoPolygon::toPixelRect(const Rect& rect) const
{
    // A zero rectangle selects the whole image; another one is given in points and scaled to
    // pixels.
    Rect real = rect.equals(Rect::ZERO) ? Rect(0, 0, static_cast<float>(_width), static_cast<float>(_height))
                                        : Rect(rect.origin.x * _scaleFactor, rect.origin.y * _scaleFactor,
                                               rect.size.width * _scaleFactor, rect.size.height * _scaleFactor);
    // Only pixels of the image can be read.
    const float x0 = std::max(0.0f, std::floor(real.origin.x));
    const float y0 = std::max(0.0f, std::floor(real.origin.y));
    // The far edges are floored on their own, not the size: at scale 2, x 0.25 and width 10.5 run
    // from 0.5 to 21.5, which gives pixels 0 up to 21.
    const float x1 = std::min(static_cast<float>(_width), std::floor(real.getMaxX()));
    const float y1 = std::min(static_cast<float>(_height), std::floor(real.getMaxY()));
    if (!(x1 > x0 && y1 > y0)) {
        // Without pixel data the constructor has already logged the cause.
        if (_data)
            log("AUTOPOLYGON: the rectangle lies outside %s", _filename.c_str());
        return Rect::ZERO;
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

unsigned char AutoPolygon::alphaAt(unsigned int x, unsigned int y) const
{
    // Alpha is the fourth byte of a pixel: x 2, y 1 in an image 10 wide is byte (10 + 2) * 4 + 3 =
    // 51. There is no range check, so callers must stay inside the image.
    return _data[(static_cast<std::size_t>(y) * _width + x) * 4 + 3];
}

bool AutoPolygon::findFirstOpaquePixel(const Rect& rect, float threshold, Vec2& start) const
{
    const auto x0 = static_cast<unsigned int>(rect.origin.x), y0 = static_cast<unsigned int>(rect.origin.y);
    const auto x1 = static_cast<unsigned int>(rect.getMaxX()), y1 = static_cast<unsigned int>(rect.getMaxY());
    for (unsigned int y = y0; y < y1; ++y) {
        for (unsigned int x = x0; x < x1; ++x) {
            if (alphaAt(x, y) > threshold) {
                // Gives the lower left corner of the pixel, not the pixel itself. That corner lies
                // on the outline, because the scan has already passed the pixel to the left
                // without finding it opaque.
                start = Vec2(static_cast<float>(x), static_cast<float>(y + 1));
                return true;
            }
        }
    }
    return false;
}

// Describes the four pixels that meet at corner (x, y) as a sum: 1 upper left, 2 upper right, 4
// lower left, 8 lower right. With both lower pixels opaque the value is 12.
unsigned int AutoPolygon::squareValueAt(unsigned int x, unsigned int y, const Rect& rect, float threshold) const
{
    const Rect fixed(rect.origin.x, rect.origin.y, rect.size.width - 2, rect.size.height - 2);
    // x - 1 and y - 1 wrap at 0, which puts them far outside the rectangle.
    auto opaque = [&](unsigned int px, unsigned int py) {
        // The rectangle test must come first, as it keeps wrapped coordinates away from alphaAt.
        // Pixels it rejects count as transparent, which lets an outline close along the border.
        return fixed.containsPoint(Vec2(static_cast<float>(px), static_cast<float>(py))) && alphaAt(px, py) > threshold;
    };
    unsigned int value = 0;
    if (opaque(x - 1, y - 1))
        value += 1;
    if (opaque(x, y - 1))
        value += 2;
    if (opaque(x - 1, y))
        value += 4;
    if (opaque(x, y))
        value += 8;
    return value;
}

// Walks from corner to corner with the opaque pixels on the left hand as seen in the image, until
// it is back at the start. Each straight run leaves one point, its end, so the last point is the
// start corner. An empty result means that there was no closed outline.
std::vector<Vec2> AutoPolygon::marchSquares(const Rect& rect, int startX, int startY, float threshold) const
{
    std::vector<Vec2> points;
    std::vector<int> case9, case6;
    Step previous;
    int x = startX, y = startY;
    // A closed outline visits each corner of the area at most a few times.
    const std::size_t maxSteps =
        4 * (static_cast<std::size_t>(rect.size.width) + 2) * (static_cast<std::size_t>(rect.size.height) + 2);
    for (std::size_t steps = 0;; ++steps) {
        if (steps > maxSteps) {
            log("AUTOPOLYGON: the outline of %s does not close", _filename.c_str());
            return {};
        }
        Step step;
        const unsigned int value =
            squareValueAt(static_cast<unsigned int>(x), static_cast<unsigned int>(y), rect, threshold);
        // Values 9 and 6 have two opaque pixels touching only diagonally, so the outline can pass
        // that corner twice. The first visit records the corner and takes the missing direction;
        // the second removes the record and takes found, the opposite way.
        auto remembered = [&](std::vector<int>& list, Step found, Step missing) {
            const int key = x + y * static_cast<int>(_width);
            auto it = std::find(list.begin(), list.end(), key);
            if (it != list.end()) {
                list.erase(it);
                return found;
            }
            list.push_back(key);
            return missing;
        };
        switch (value) {
        // The upper left pixel is opaque and the upper right one is not, so the edge between them
        // leads up. The other groups follow the same rule for their own edge.
        case 1:
        case 5:
        case 13: step = {0, -1}; break;
        case 8:
        case 10:
        case 11: step = {0, 1}; break;
        case 4:
        case 12:
        case 14: step = {-1, 0}; break;
        case 2:
        case 3:
        case 7: step = {1, 0}; break;
        case 9: step = remembered(case9, {0, 1}, {0, -1}); break;
        case 6: step = remembered(case6, {-1, 0}, {1, 0}); break;
        default: // 0 and 15: nothing to follow here, keep the direction
            step = previous;
            break;
        }
        // Reached when the very first corner has value 0 or 15, since there is no previous
        // direction to keep.
        if (step.dx == 0 && step.dy == 0) {
            log("AUTOPOLYGON: no outline to follow in %s", _filename.c_str());
            return {};
        }
        x += step.dx;
        y += step.dy;
        // Makes the corner relative to the rectangle, flips y and leaves pixels: with origin 0,
        // height 10 and scale 2, corner (4, 3) becomes (2, 3.5).
        const Vec2 point((x - rect.origin.x) / _scaleFactor, (rect.size.height - y + rect.origin.y) / _scaleFactor);
        // The same direction again only lengthens the current run, so its end point moves instead
        // of a new one being added.
        if (step == previous && !points.empty())
            points.back() = point;
        else
            points.push_back(point);
        previous = step;
        if (x == startX && y == startY)
            return points;
    }
}

std::vector<Vec2> AutoPolygon::trace(const Rect& rect, float threshold)
{
    if (!_data)
        return {};
    Vec2 start;
    if (!findFirstOpaquePixel(rect, threshold, start)) {
        log("AUTOPOLYGON: no pixel of %s is above the alpha threshold", _filename.c_str());
        return {};
    }
    return marchSquares(rect, static_cast<int>(start.x), static_cast<int>(start.y), threshold);
}

float AutoPolygon::distanceToLine(const Vec2& point, const Vec2& start, const Vec2& end)
{
    // A vertical line has no slope and would divide by zero below.
    if (start.x == end.x)
        return std::fabs(point.x - end.x);
    if (start.y == end.y)
        return std::fabs(point.y - end.y);
    const float slope = (end.y - start.y) / (end.x - start.x);
    const float intercept = start.y - slope * start.x;
    // Distance from a point to y = slope * x + intercept: for the line from (0, 0) to (4, 4) and
    // the point (0, 2) it is 2 / sqrt(2), about 1.41.
    return std::fabs(slope * point.x - point.y + intercept) / std::sqrt(slope * slope + 1);
}

// Ramer-Douglas-Peucker: keeps both ends, finds the point farthest from the line between them and
// splits there if it is more than epsilon away. Otherwise everything in between is dropped.
std::vector<Vec2> AutoPolygon::simplifyRdp(const std::vector<Vec2>& points, float epsilon)
{
    if (points.size() < 3)
        return points;
    std::size_t index = 0;
    float farthest = 0;
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const float distance = distanceToLine(points[i], points.front(), points.back());
        if (distance > farthest) {
            index = i;
            farthest = distance;
        }
    }
    if (epsilon < farthest) {
        // The split point belongs to both halves. With epsilon at least 0 it is never an end
        // point, so both halves are shorter and the recursion ends.
        const std::vector<Vec2> first(points.begin(), points.begin() + index + 1);
        const std::vector<Vec2> second(points.begin() + index, points.end());
        std::vector<Vec2> result = simplifyRdp(first, epsilon);
        const std::vector<Vec2> rest = simplifyRdp(second, epsilon);
        // Skips the first point of the second half, which already closes the first half.
        result.insert(result.end(), rest.begin() + 1, rest.end());
        return result;
    }
    return {points.front(), points.back()};
}

std::vector<Vec2> AutoPolygon::reduce(const std::vector<Vec2>& points, const Rect& rect, float epsilon)
{
    if (points.size() < 3) {
        log("AUTOPOLYGON: cannot reduce points for %s that has less than 3 points in input, e: %f", _filename.c_str(),
            epsilon);
        return {};
    }
    // Outlines of 3 to 8 points are passed on unchanged.
    if (points.size() < 9) {
        log("AUTOPOLYGON: cannot reduce points for %s e: %f", _filename.c_str(), epsilon);
        return points;
    }
    // Half the shorter side in points: 100 x 40 pixels at scale 2 allow at most 10.
    const float maximum = std::min(rect.size.width, rect.size.height) / _scaleFactor / 2;
    // std::clamp needs its lower bound first, so the bounds swap places when maximum is negative.
    const float e = maximum >= 0 ? std::clamp(epsilon, 0.0f, maximum) : std::clamp(epsilon, maximum, 0.0f);
    std::vector<Vec2> result = simplifyRdp(points, e);
    if (result.size() >= 2) {
        const Vec2 last = result.back();
        // The outline is closed, so its two ends may nearly coincide. If the last point is higher
        // and less than e / 2 away, it is merged into the first, which takes over its y.
        if (last.y > result.front().y && last.distance(result.front()) < e * 0.5f) {
            result.front().y = last.y;
            result.pop_back();
        }
    }
    return result;
}

// Grows the outline by epsilon and cuts it back to the rectangle, both in scaled integers. Only
// the first outer contour of each result is used; holes and further pieces are dropped.
std::vector<Vec2> AutoPolygon::expand(const std::vector<Vec2>& points, const Rect& rect, float epsilon)
{
    if (points.size() < 3) {
        log("AUTOPOLYGON: cannot expand points for %s with less than 3 points, e: %f", _filename.c_str(), epsilon);
        return {};
    }
    ClipperLib::Path subject;
    for (const Vec2& p : points)
        subject.emplace_back(static_cast<ClipperLib::cInt>(p.x * kClipperScale),
                             static_cast<ClipperLib::cInt>(p.y * kClipperScale));
    ClipperLib::PolyTree offsetTree;
    // Miter limit 2 caps how far sharp corners may stick out; the arc tolerance of 0.25 has no
    // effect on the miter joins used here.
    ClipperLib::ClipperOffset offset(2.0, 0.25);
    offset.AddPath(subject, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    offset.Execute(offsetTree, epsilon * kClipperScale);

    auto firstOuter = [](ClipperLib::PolyTree& tree) {
        ClipperLib::PolyNode* node = tree.GetFirst();
        while (node && node->IsHole())
            node = node->GetNext();
        return node;
    };
    ClipperLib::PolyNode* outer = firstOuter(offsetTree);
    // Falls back to the outline without any growth, still unclipped.
    if (!outer) {
        log("AUTOPOLYGON: Clipper failed to expand the points");
        return points;
    }
    // The clip area starts at (0, 0) because the points are relative to the rectangle: 100 pixels
    // at scale 2 are 50 points, or 500 Clipper units.
    const auto w = static_cast<ClipperLib::cInt>(rect.size.width / _scaleFactor * kClipperScale);
    const auto h = static_cast<ClipperLib::cInt>(rect.size.height / _scaleFactor * kClipperScale);
    const ClipperLib::Path clip = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    ClipperLib::Clipper clipper;
    // Asks for contours that do not touch themselves.
    clipper.StrictlySimple(true);
    clipper.AddPath(outer->Contour, ClipperLib::ptSubject, true);
    clipper.AddPath(clip, ClipperLib::ptClip, true);
    ClipperLib::PolyTree clippedTree;
    clipper.Execute(ClipperLib::ctIntersection, clippedTree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    ClipperLib::PolyNode* clipped = firstOuter(clippedTree);
    if (!clipped) {
        log("AUTOPOLYGON: nothing of the outline of %s lies inside its rectangle", _filename.c_str());
        return {};
    }
    std::vector<Vec2> result;
    result.reserve(clipped->Contour.size());
    for (const ClipperLib::IntPoint& p : clipped->Contour)
        result.emplace_back(static_cast<float>(p.X) / kClipperScale, static_cast<float>(p.Y) / kClipperScale);
    return result;
}

// Builds the mesh in vectors first and copies it into two new[] arrays at the end, which
// generateTriangles hands to the PolygonInfo. Failures return a default Triangles value.
TrianglesCommand::Triangles AutoPolygon::triangulate(const std::vector<Vec2>& points)
{
    TrianglesCommand::Triangles result;
    if (points.size() < 3) {
        log("AUTOPOLYGON: cannot triangulate %s with less than 3 points", _filename.c_str());
        return result;
    }
    std::vector<Triangulator::Triangle> triangles;
    std::string error;
    if (!Triangulator::triangulate(points, triangles, error)) {
        log("AUTOPOLYGON: cannot triangulate %s: %s", _filename.c_str(), error.c_str());
        return result;
    }
    // Corners shared by triangles share one vertex.
    std::vector<V3F_C4B_T2F> verts;
    std::vector<unsigned short> indices;
    // Maps a corner of the outline to its vertex, -1 while it has none. A square cut into two
    // triangles thus gets 4 vertices and 6 indices.
    std::vector<int> vertexOf(points.size(), -1);
    for (const Triangulator::Triangle& triangle : triangles) {
        for (int corner : triangle) {
            if (vertexOf[corner] < 0) {
                // Indices are unsigned short, so 65535 is the last vertex that can be addressed.
                if (verts.size() >= 65536) {
                    log("AUTOPOLYGON: the mesh of %s has too many vertices", _filename.c_str());
                    return TrianglesCommand::Triangles();
                }
                vertexOf[corner] = static_cast<int>(verts.size());
                const Vec2& p = points[corner];
                verts.push_back({Vec3(p.x, p.y, 0), Color4B(255, 255, 255, 255), Vec2(0, 0)});
            }
            indices.push_back(static_cast<unsigned short>(vertexOf[corner]));
        }
    }
    auto* vertArray = new (std::nothrow) V3F_C4B_T2F[verts.size()];
    auto* indexArray = new (std::nothrow) unsigned short[indices.size()];
    if (!vertArray || !indexArray) {
        // One of the two may have been allocated; delete[] on a null pointer does nothing.
        delete[] vertArray;
        delete[] indexArray;
        return result;
    }
    std::copy(verts.begin(), verts.end(), vertArray);
    std::copy(indices.begin(), indices.end(), indexArray);
    result.verts = vertArray;
    result.indices = indexArray;
    result.vertCount = static_cast<int>(verts.size());
    result.indexCount = static_cast<int>(indices.size());
    return result;
}

void AutoPolygon::calculateUV(const Rect& rect, V3F_C4B_T2F* verts, int count) const
{
    // Keeps the divisions below from dividing by zero.
    if (!_width || !_height)
        return;
    for (int i = 0; i < count; ++i) {
        // Undoes the conversion of marchSquares, then divides by the size of the whole image, not
        // the rectangle: vertex x 10 at scale 2 with origin 20 in an image 100 wide gives 0.4.
        const float u = (verts[i].vertices.x * _scaleFactor + rect.origin.x) / _width;
        // Flips y back, so the top of the rectangle gets the smallest v: with origin 0, height 50
        // and scale 2, vertex y 25 gives 0.
        const float v = (rect.origin.y + rect.size.height - verts[i].vertices.y * _scaleFactor) / _height;
        verts[i].texCoords = Vec2(u, v);
    }
}

} // namespace ge
