#pragma once
// Immediate drawing for code that runs while the renderer executes a
// command: one GL draw call per function, in the module's colour, in the
// space of the director's current model-view matrix. Nothing is kept.
#include <vector>

#include "engine/foundation/Color.h"
#include "engine/foundation/Vec2.h"

namespace ge {
namespace DrawPrimitives {

void init();
// Drops the program; the next drawing call looks it up again.
void free();

void drawPoint(const Vec2& point);
void drawPoints(const Vec2* points, unsigned int count);
void drawLine(const Vec2& origin, const Vec2& destination);
void drawRect(const Vec2& origin, const Vec2& destination);
void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
void drawPoly(const Vec2* points, unsigned int count, bool closePolygon);
void drawSolidPoly(const Vec2* points, unsigned int count, const Color4F& color);
void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                float scaleX = 1.0f, float scaleY = 1.0f);
void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX = 1.0f,
                     float scaleY = 1.0f);
void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments);
void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                     unsigned int segments);
void drawCardinalSpline(const std::vector<Vec2>& controls, float tension, unsigned int segments);
void drawCatmullRom(const std::vector<Vec2>& controls, unsigned int segments);

void drawColor4F(float r, float g, float b, float a);
void drawColor4B(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
const Color4F& getColor();
// In points: multiplied by the director's content scale factor.
void setPointSize(float pointSize);
float getPointSize();

} // namespace DrawPrimitives
} // namespace ge
