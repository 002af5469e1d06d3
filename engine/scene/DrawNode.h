#pragma once
// Collects dots, segments, polygons, lines and points in three vertex
// buffers (triangles, points, lines) and draws each with one call a frame.
// Shapes stay until clear().
#include <cstdint>
#include <vector>

#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/scene/Node.h"

namespace ge {

class PointArray;

class DrawNode : public Node {
public:
    static constexpr int DEFAULT_LINE_WIDTH = 2;

    static DrawNode* create(int defaultLineWidth = DEFAULT_LINE_WIDTH);
    explicit DrawNode(int lineWidth = DEFAULT_LINE_WIDTH);
    ~DrawNode() override;
    bool init() override;

    void drawPoint(const Vec2& point, float pointSize, const Color4F& color);
    void drawPoints(const Vec2* points, unsigned int count, const Color4F& color);
    void drawPoints(const Vec2* points, unsigned int count, float pointSize, const Color4F& color);
    void drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, const Color4F& color);
    void drawPoly(const Vec2* points, unsigned int count, bool closePolygon, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    float scaleX, float scaleY, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    const Color4F& color);
    void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments,
                        const Color4F& color);
    void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                         unsigned int segments, const Color4F& color);
    // Nothing is drawn without control points (a null array has none).
    void drawCardinalSpline(PointArray* points, float tension, unsigned int segments, const Color4F& color);
    void drawCatmullRom(PointArray* points, unsigned int segments, const Color4F& color);
    void drawCardinalSpline(const std::vector<Vec2>& points, float tension, unsigned int segments,
                            const Color4F& color);
    void drawCatmullRom(const std::vector<Vec2>& points, unsigned int segments, const Color4F& color);
    void drawDot(const Vec2& position, float radius, const Color4F& color);
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    // Needs at least 2 vertices (with 2 only the border shows); fewer are refused with a log line.
    void drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidPoly(const Vec2* points, unsigned int count, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                         float scaleY, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, const Color4F& color);
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);
    void clear();

    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    void setLineWidth(int lineWidth) { _lineWidth = lineWidth; }
    float getLineWidth() const { return static_cast<float>(_lineWidth); }

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    // One vertex list: room, use, storage and its GL buffer.
    struct Buffer {
        int capacity = 0;
        int count = 0;
        V2F_C4B_T2F* data = nullptr;
        std::uint32_t vbo = 0;
        std::uint32_t vao = 0; // 0 when the GL has no vertex array objects
        bool dirty = false;
        // Triangles only: every texture coordinate is zero (no dot, segment
        // or outline, whose edges the default program cuts by their length).
        bool fillsOnly = true;
        CustomCommand command;
    };
    enum BufferKind {
        TRIANGLES = 0,
        POINTS = 1,
        LINES = 2
    };
    const Buffer& buffer(BufferKind kind) const { return _buffers[kind]; }

private:
    // Room for n more vertices (false, with a log line, when it cannot be had).
    bool ensureCapacity(Buffer& buffer, int n);
    // Appends the vertices, or nothing when there is no room.
    void append(BufferKind kind, std::initializer_list<V2F_C4B_T2F> vertices);
    void onDraw(BufferKind kind, const Mat4& transform);

    Buffer _buffers[3];
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    int _lineWidth;
    int _defaultLineWidth;
};

} // namespace ge
