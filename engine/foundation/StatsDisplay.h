#pragma once
// What shows the director's statistics on screen: three lines of text, the
// frame rate with the seconds per frame, the draw calls and the vertices of
// the frame. The director decides when each text changes and when the lines
// are drawn; a display only shows them. This base shows nothing.
#include <string>

namespace ge {

class Renderer;
class Vec2;

class StatsDisplay {
public:
    enum class Line {
        FRAME_RATE,
        DRAW_CALLS,
        VERTICES,
        COUNT
    };

    virtual ~StatsDisplay() = default;

    // Makes what shows the lines: the frame rate at the origin, the draw calls
    // `spacing` points above it and the vertices above those, all drawn at
    // `scale`. Called again after a content-scale or view change and after
    // release(); the director sets every text afterwards. False when the
    // display cannot be made: nothing is shown then.
    virtual bool build(const Vec2& origin, float spacing, float scale) { return true; }
    virtual void setText(Line line, const std::string& text) {}
    // Queues the lines for drawing with the identity transform, vertices first.
    virtual void draw(Renderer* renderer) {}
    // Drops what build made.
    virtual void release() {}
};

} // namespace ge
