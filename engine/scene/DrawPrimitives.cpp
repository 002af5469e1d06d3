/*
 * Turns each shape into a list of points and hands it to drawVertices(), which readies the program
 * and draws straight from the caller's memory. Curves and circles get their points from the curve
 * helpers, while the other shapes pass on corners or points they are given. Colour and point size
 * are module state: a setter affects the calls after it until it is called again, though
 * drawSolidRect() and drawSolidPoly() take their own colour. The program is looked up by the first
 * draw and dropped by a director reset hook, after which the next draw looks it up again.
 */
#include "engine/scene/DrawPrimitives.h"

#include <GLES2/gl2.h>

#include "engine/foundation/Director.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/scene/CurvePoints.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {
namespace DrawPrimitives {

namespace {

GLProgram* s_shader = nullptr; // retained
bool s_initialized = false;
int s_colorLocation = -1;
int s_pointSizeLocation = -1;
Color4F s_color(1, 1, 1, 1);
// In pixels, with the content scale factor already applied by setPointSize(); it reaches the
// program only when points are drawn.
float s_pointSize = 1;

// The one draw of every function: the program with the director's matrices,
// the colour, the vertices from client memory.
void drawVertices(const Vec2* points, unsigned int count, GLenum mode, const Color4F& color, bool withPointSize)
{
    // Callers need not call init() themselves. If the program cannot be found nothing is drawn,
    // and the next call tries again.
    init();
    if (!s_shader || !points || count == 0)
        return;
    draw::useProgram(s_shader, nullptr);
    s_shader->setUniformLocationWith4f(s_colorLocation, color.r, color.g, color.b, color.a);
    if (withPointSize)
        s_shader->setUniformLocationWith1f(s_pointSizeLocation, s_pointSize);
    // With no array buffer bound, GL takes the last argument of glVertexAttribPointer as a client
    // address instead of an offset. Vertex array 0 is bound first so that this pointer is not
    // recorded in another vertex array object.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL::enableVertexAttribs(draw::kAttribPosition);
    // Stride 0 means tightly packed, so the array is read as x, y pairs of floats. It only has to
    // live until glDrawArrays returns, which is why callers can pass locals and temporaries.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, points);
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    draw::countDrawn(1, count);
}

void drawStrip(const std::vector<Vec2>& points)
{
    drawVertices(points.data(), static_cast<unsigned>(points.size()), GL_LINE_STRIP, s_color, false);
}

} // namespace

void init()
{
    if (s_initialized)
        return;
    // The hook runs free(), so neither the retained program nor its uniform locations are used
    // past a director reset.
    DirectorHooks::add(DirectorHooks::Phase::RESET, DirectorHooks::DRAW_PRIMITIVES, "draw primitives", &free);
    s_shader = GLProgramCache::getInstance()->getGLProgram("ShaderPosition_uColor");
    if (!s_shader)
        return;
    s_shader->retain();
    s_colorLocation = s_shader->getUniformLocation("u_color");
    s_pointSizeLocation = s_shader->getUniformLocation("u_pointSize");
    // Set last, once the program is retained and its locations are read; a failed lookup leaves it
    // false.
    s_initialized = true;
}

// Can run twice in a row, because the pointer is cleared after the release. Colour and point size
// keep their values.
void free()
{
    if (s_shader)
        s_shader->release();
    s_shader = nullptr;
    s_initialized = false;
}

void drawPoint(const Vec2& point)
{
    drawVertices(&point, 1, GL_POINTS, s_color, true);
}

void drawPoints(const Vec2* points, unsigned int count)
{
    drawVertices(points, count, GL_POINTS, s_color, true);
}

void drawLine(const Vec2& origin, const Vec2& destination)
{
    const Vec2 points[] = {origin, destination};
    drawVertices(points, 2, GL_LINES, s_color, false);
}

void drawRect(const Vec2& origin, const Vec2& destination)
{
    // From (0, 0) to (4, 3) these are (4, 0) and (0, 3). The outline takes four separate draw
    // calls, one for each side.
    const Vec2 corner1(destination.x, origin.y), corner2(origin.x, destination.y);
    drawLine(origin, corner1);
    drawLine(corner1, destination);
    drawLine(destination, corner2);
    drawLine(corner2, origin);
}

void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    // The corners must run round the outline: the fan in drawSolidPoly() then makes triangles
    // 0-1-2 and 0-2-3, which together cover the rectangle.
    const Vec2 points[] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawSolidPoly(points, 4, color);
}

void drawPoly(const Vec2* points, unsigned int count, bool closePolygon)
{
    // GL_LINE_LOOP adds the edge from the last point back to the first, so the caller does not
    // repeat the first point.
    drawVertices(points, count, closePolygon ? GL_LINE_LOOP : GL_LINE_STRIP, s_color, false);
}

void drawSolidPoly(const Vec2* points, unsigned int count, const Color4F& color)
{
    // Each triangle of the fan starts at points[0], so the fill matches the outline for convex
    // polygons; a concave one can spill over its edges.
    drawVertices(points, count, GL_TRIANGLE_FAN, color, false);
}

void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                float scaleX, float scaleY)
{
    std::vector<Vec2> points = curve::circle(center, radius, angle, static_cast<int>(segments), scaleX, scaleY);
    // Leaves before the centre is added, so that an empty circle does not become a strip of one
    // point.
    if (points.empty())
        return;
    // The centre goes last, which makes the strip run from the final circle point to the centre.
    if (drawLineToCenter)
        points.push_back(center);
    drawStrip(points);
}

void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX, float scaleY)
{
    const std::vector<Vec2> points = curve::circle(center, radius, angle, static_cast<int>(segments), scaleX, scaleY);
    drawVertices(points.data(), static_cast<unsigned>(points.size()), GL_TRIANGLE_FAN, s_color, false);
}

void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments)
{
    drawStrip(curve::quadBezier(origin, control, destination, static_cast<int>(segments)));
}

void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                     unsigned int segments)
{
    drawStrip(curve::cubicBezier(origin, control1, control2, destination, static_cast<int>(segments)));
}

void drawCardinalSpline(PointArray* points, float tension, unsigned int segments)
{
    drawCardinalSpline(curve::controlPoints(points), tension, segments);
}

void drawCatmullRom(PointArray* points, unsigned int segments)
{
    drawCatmullRom(curve::controlPoints(points), segments);
}

void drawCardinalSpline(const std::vector<Vec2>& controls, float tension, unsigned int segments)
{
    drawStrip(curve::cardinalSpline(controls, tension, static_cast<int>(segments)));
}

void drawCatmullRom(const std::vector<Vec2>& controls, unsigned int segments)
{
    drawCardinalSpline(controls, 0.5f, segments);
}

void drawColor4F(float r, float g, float b, float a)
{
    s_color = Color4F(r, g, b, a);
}

void drawColor4B(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    // Maps 0..255 to 0..1: 255 becomes 1 and 51 becomes 0.2.
    s_color = Color4F(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

const Color4F& getColor()
{
    return s_color;
}

void setPointSize(float pointSize)
{
    // The factor is applied at the time of the call. With a factor of 2, a size of 4 is stored as
    // 8, and getPointSize() then returns 8; a later change of the factor leaves the stored size
    // alone.
    s_pointSize = pointSize * Director::getInstance()->getContentScaleFactor();
}

float getPointSize()
{
    return s_pointSize;
}

} // namespace DrawPrimitives
} // namespace ge
