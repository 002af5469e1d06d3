// The 2D world's debug view: the library walks its space and these
// functions turn what it reports into draw-node primitives.
#include <cmath>
#include <vector>

#include "engine/foundation/Color.h"
#include "engine/physics2d/PhysicsHelper.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"

namespace ge {

using physics::toVec2;

namespace {

// Twelve corners put one every 30 degrees.
constexpr int kCircleSegments = 12;

Color4F toColor(cpSpaceDebugColor c)
{
    return Color4F(c.r, c.g, c.b, c.a);
}

// The pointer is the draw node that debugDraw passes as the last field of its options.
DrawNode* nodeOf(cpDataPointer data)
{
    return static_cast<DrawNode*>(data);
}

void drawCircle(cpVect pos, cpFloat angle, cpFloat radius, cpSpaceDebugColor outline, cpSpaceDebugColor fill,
                cpDataPointer data)
{
    Vec2 verts[kCircleSegments];
    for (int i = 0; i < kCircleSegments; ++i) {
        // For i = 3 this is 2 * (3 * pi / 12) = pi / 2, which puts the corner at the top of the
        // circle, (pos.x, pos.y + radius).
        const double a = 2 * (i * M_PI / kCircleSegments);
        verts[i] =
            Vec2(static_cast<float>(pos.x + std::cos(a) * radius), static_cast<float>(pos.y + std::sin(a) * radius));
    }
    nodeOf(data)->drawPolygon(verts, kCircleSegments, toColor(fill), 1, toColor(outline));
}

void drawFatSegment(cpVect a, cpVect b, cpFloat radius, cpSpaceDebugColor outline, cpSpaceDebugColor fill,
                    cpDataPointer data)
{
    // A zero radius would give a line with no width, so it is drawn with 1; drawSegment relies on
    // this.
    nodeOf(data)->drawSegment(toVec2(a), toVec2(b), radius == 0 ? 1.0f : static_cast<float>(radius), toColor(outline));
}

void drawSegment(cpVect a, cpVect b, cpSpaceDebugColor color, cpDataPointer data)
{
    drawFatSegment(a, b, 0, color, color, data);
}

void drawPolygon(int count, const cpVect* verts, cpFloat radius, cpSpaceDebugColor outline, cpSpaceDebugColor fill,
                 cpDataPointer data)
{
    // Copied because the library's vertices are doubles and the draw node takes floats.
    std::vector<Vec2> points(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        points[static_cast<std::size_t>(i)] = toVec2(verts[i]);
    nodeOf(data)->drawPolygon(points.data(), count, toColor(fill), 1, toColor(outline));
}

void drawDot(cpFloat size, cpVect pos, cpSpaceDebugColor color, cpDataPointer data)
{
    nodeOf(data)->drawDot(toVec2(pos), 2, toColor(color));
}

// The first matching case wins, so a sensor looks the same whether its body sleeps or not.
cpSpaceDebugColor colorForShape(cpShape* shape, cpDataPointer data)
{
    if (cpShapeGetSensor(shape))
        return {1, 1, 1, 0.3f};
    cpBody* body = cpShapeGetBody(shape);
    if (cpBodyIsSleeping(body))
        return {0.2f, 0.2f, 0.2f, 0.3f};
    // Null for a shape that is in no space, and then there is no threshold to compare with.
    cpSpace* space = cpShapeGetSpace(shape);
    // Marks bodies idle for long enough to sleep that are still awake. Chipmunk's default
    // threshold is infinity, and with it this case is never reached.
    if (space && body->sleeping.idleTime > cpSpaceGetSleepTimeThreshold(space))
        return {0.66f, 0.66f, 0.66f, 0.3f};
    if (cpBodyGetType(body) == CP_BODY_TYPE_STATIC)
        return {0.15f, 0, 0, 0.3f};
    return {0.75f, 0, 0, 0.3f};
}

} // namespace

void PhysicsWorld::setDebugDrawMask(int mask)
{
    if (mask == DEBUGDRAW_NONE && _debugDraw) {
        // The reference taken in debugDraw keeps the node alive while its parent lets go, so
        // release comes second. Clearing the pointer makes the next debugDraw build a new node.
        _debugDraw->removeFromParent();
        _debugDraw->release();
        _debugDraw = nullptr;
    }
    _debugDrawMask = mask;
}

void PhysicsWorld::debugDraw()
{
    if (!_debugDraw) {
        _debugDraw = DrawNode::create(2);
        if (!_debugDraw)
            return;
        // Balanced by the release in setDebugDrawMask.
        _debugDraw->retain();
        // The world's own scene, which the node cannot outlive there.
        _scene->addChild(_debugDraw);
    }
    // The fields are filled by position, so their order must match cpSpaceDebugDrawOptions:
    // callbacks, flags, outline colour, shape colour callback, constraint colour, contact colour,
    // data.
    cpSpaceDebugDrawOptions options = {
        drawCircle,   drawSegment,   drawFatSegment,
        drawPolygon,  drawDot,       static_cast<cpSpaceDebugDrawFlags>(_debugDrawMask),
        {1, 0, 0, 1}, colorForShape, {0, 0.75f, 0, 1},
        {0, 0, 1, 1}, _debugDraw,
    };
    // Without this, each call would add its shapes on top of the previous ones.
    _debugDraw->clear();
    cpSpaceDebugDraw(_cpSpace, &options);
}

} // namespace ge
