/*
 * Draws a ribbon that trails a moving point and fades with time. Setting the position only records
 * the head of the ribbon, while the node itself stays at the origin. Each update ages the stored
 * points, adds the head when streakTakesHead agrees and refreshes the strip's vertices; draw then
 * queues a command whose onDraw hands those arrays to GL. Nothing happens until initWithFade has
 * sized the trail and a first position has been set.
 */
#include "engine/scene/MotionStreak.h"

#include <GLES2/gl2.h>
#include <cmath>

#include "engine/foundation/Director.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"
#include "engine/scene/StreakPoints.h"

namespace ge {

namespace {

// Far more points than any ribbon needs; beyond it the fade time is a mistake.
constexpr double kMaxPoints = 1 << 20;

} // namespace

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   const std::string& path)
{
    return createNode<MotionStreak>(
        [&](MotionStreak* s) { return s->initWithFade(fade, minSeg, stroke, color, path); });
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture)
{
    return createNode<MotionStreak>(
        [&](MotionStreak* s) { return s->initWithFade(fade, minSeg, stroke, color, texture); });
}

MotionStreak::~MotionStreak()
{
    // Balances the reference taken through assignRetained in setTexture.
    if (_texture)
        _texture->release();
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache ? cache->addImage(path) : nullptr;
    // A missing texture does not fail the init: the trail still runs, and draw skips it until
    // setTexture supplies one.
    if (!texture)
        log("MotionStreak: no texture from \"%s\"; the streak draws nothing", path.c_str());
    return initWithFade(fade, minSeg, stroke, color, texture);
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture)
{
    const float interval = Director::getInstance()->getAnimationInterval();
    // One point per frame of the fade time: 2 s at an interval of 0.03125 s gives 64, and the two
    // spare points below make 66. A zero interval gives infinity and a NaN fails every comparison,
    // so the negated tests refuse both.
    const double points = static_cast<double>(fade) * (1.0 / static_cast<double>(interval));
    // A script's frame interval may be anything, negative included.
    if (!(fade > 0) || !(points >= 0 && points < kMaxPoints)) {
        log("MotionStreak: a fade of %g s at a frame interval of %g s cannot be drawn", fade, interval);
        return false;
    }
    // Calls the base on purpose, since the override would move the head and mark the start as set.
    Node::setPosition(0, 0);
    setAnchorPoint(Vec2(0, 0));
    setIgnoreAnchorPointForPosition(true);
    // Holds update back until a position arrives; otherwise the ribbon would start at (0, 0).
    _startingPositionInitialized = false;
    _positionR = Vec2(0, 0);
    _fastMode = true;
    if (!_trail.start(fade, minSeg, stroke, static_cast<unsigned int>(points) + 2)) {
        log("MotionStreak: no memory for %u points", _trail.maxPoints);
        return false;
    }
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor", texture));
    setTexture(texture);
    setColor(color);
    scheduleUpdate();
    return true;
}

void MotionStreak::setTexture(Texture2D* texture)
{
    if (texture != _texture)
        assignRetained(_texture, texture);
}

// setColor reaches only points added later, so the stored ones are recoloured separately.
void MotionStreak::tintWithColor(const Color3B& color)
{
    setColor(color);
    _trail.tint(color);
}

void MotionStreak::setPosition(const Vec2& position)
{
    setPosition(position.x, position.y);
}

void MotionStreak::setPosition(float x, float y)
{
    _startingPositionInitialized = true;
    _positionR = Vec2(x, y);
}

void MotionStreak::setPositionX(float x)
{
    _startingPositionInitialized = true;
    _positionR.x = x;
}

void MotionStreak::setPositionY(float y)
{
    _startingPositionInitialized = true;
    _positionR.y = y;
}

// Gives back the head, not the node's own place at the origin.
void MotionStreak::getPosition(float* x, float* y) const
{
    *x = _positionR.x;
    *y = _positionR.y;
}

void MotionStreak::update(float delta)
{
    if (!_startingPositionInitialized || _trail.maxPoints == 0)
        return;
    delta *= _trail.fadeDelta;

    // The returned count replaces the old one, and everything below indexes by it.
    _trail.count = ageStreakPoints(delta, _trail.count, _trail.state.data(), _trail.points.data(),
                                   _trail.vertices.data(), _trail.colors.data());
    if (streakTakesHead(_trail.points.data(), _trail.count, _trail.maxPoints, _positionR, _trail.minSeg)) {
        _trail.points[_trail.count] = _positionR;
        _trail.state[_trail.count] = 1.0f;
        // Eight colour bytes belong to each point, four for each of its two vertices, so point 3
        // starts at byte 24.
        startStreakPointColors(&_trail.colors[_trail.count * 8], _displayedColor);
        // Fast mode computes only what is new. The first point has no direction yet and gets no
        // vertices; when the second arrives both are built, and from then on just the latest.
        if (_trail.count > 0 && _fastMode) {
            if (_trail.count > 1)
                lineToStripVertices(_trail.points.data(), _trail.stroke, _trail.vertices.data(), _trail.count, 1);
            else
                lineToStripVertices(_trail.points.data(), _trail.stroke, _trail.vertices.data(), 0, 2);
        }
        // Raised last, because until here the count is also the new point's index.
        ++_trail.count;
    }
    if (!_fastMode)
        lineToStripVertices(_trail.points.data(), _trail.stroke, _trail.vertices.data(), 0, _trail.count);

    _trail.refreshTexCoords();
}

void MotionStreak::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    // A single point gives two vertices, too few for a triangle.
    if (_trail.count <= 1 || !_texture)
        return;
    _customCommand.init(_globalZOrder, transform, flags);
    // The transform is captured by value because the command runs after draw has returned.
    _customCommand.func = [this, transform] { onDraw(transform); };
    renderer->addCommand(&_customCommand, this);
}

void MotionStreak::onDraw(const Mat4& transform)
{
    draw::useProgram(getGLProgram(), &transform);
    GL::enableVertexAttribs(draw::kAttribPosColorTex);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    GL::bindTexture2D(_texture->getName());
    if (const std::uint32_t alpha = _texture->getAlphaTextureName())
        GL::bindTexture2DN(1, alpha);
    // Two vertices per point: 10 points send 20 vertices, which form 18 triangles.
    draw::clientTexturedStrip(_trail.vertices.data(), 2, _trail.texCoords.data(), _trail.colors.data(),
                              _trail.count * 2);
}

} // namespace ge
