/*
 * Records a moving head position as a trail of points and draws them as one textured triangle
 * strip. The position setters only store the head; update ages the recorded points, adds the head
 * as a new point when the trail accepts it, and refreshes the texture coordinates. Drawing then
 * queues a command whose callback issues the GL calls. Points, states, vertices and colours are
 * parallel arrays in the trail, with two vertices per point, and share one count.
 */
#include "engine/3d/MotionStreak3D.h"

#include <GLES2/gl2.h>
#include <algorithm>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"
#include "engine/scene/StreakPoints.h"

namespace ge {

namespace {

// Points are recorded at up to 60 a second of fade time.
constexpr double kPointsPerSecond = 60.0;
// Far more points than any ribbon needs; beyond it the fade time is a mistake.
constexpr double kMaxPoints = 1 << 20;

} // namespace

MotionStreak3D* MotionStreak3D::create(float fade, float minSeg, float stroke, const Color3B& color,
                                       const std::string& path)
{
    return createNode<MotionStreak3D>(
        [&](MotionStreak3D* s) { return s->initWithFade(fade, minSeg, stroke, color, path); });
}

MotionStreak3D* MotionStreak3D::create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture)
{
    return createNode<MotionStreak3D>(
        [&](MotionStreak3D* s) { return s->initWithFade(fade, minSeg, stroke, color, texture); });
}

MotionStreak3D::~MotionStreak3D()
{
    if (_texture)
        _texture->release();
}

bool MotionStreak3D::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache ? cache->addImage(path) : nullptr;
    // A missing texture is logged but does not fail the init: the node is still created and
    // updated, and setTexture can supply a texture later.
    if (!texture)
        log("MotionStreak3D: no texture from \"%s\"; the streak draws nothing", path.c_str());
    return initWithFade(fade, minSeg, stroke, color, texture);
}

bool MotionStreak3D::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture)
{
    const double points = static_cast<double>(fade) * kPointsPerSecond;
    // The comparisons are written negated so that a NaN fade time is refused as well. The upper
    // bound also keeps the cast to unsigned int below in range. A fade of 2 s passes with 120
    // points, and the trail is started with room for 122.
    if (!(fade > 0) || !(points < kMaxPoints)) {
        log("MotionStreak3D: a fade time of %g s cannot be drawn", fade);
        return false;
    }
    setPosition(0, 0);
    setAnchorPoint(Vec2(0, 0));
    setIgnoreAnchorPointForPosition(true);
    // Has to follow setPosition, which raises this flag. Cleared again, it keeps update from
    // recording a point at the origin before the caller has placed the head.
    _startingPositionInitialized = false;
    _positionR.setZero();
    if (!_trail.start(fade, minSeg, stroke, static_cast<unsigned int>(points) + 2)) {
        log("MotionStreak3D: no memory for %u points", _trail.maxPoints);
        return false;
    }
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor", texture));
    setTexture(texture);
    setColor(color);
    scheduleUpdate();
    return true;
}

void MotionStreak3D::setTexture(Texture2D* texture)
{
    if (texture != _texture)
        assignRetained(_texture, texture);
}

void MotionStreak3D::tintWithColor(const Color3B& color)
{
    setColor(color);
    _trail.tint(color);
}

void MotionStreak3D::setPosition(const Vec2& position)
{
    _startingPositionInitialized = true;
    // This overload puts the head at z 0, whereas the one taking two floats keeps the z it had.
    _positionR.set(position.x, position.y, 0.0f);
}

void MotionStreak3D::setPosition(float x, float y)
{
    _startingPositionInitialized = true;
    _positionR.x = x;
    _positionR.y = y;
}

void MotionStreak3D::setPosition3D(const Vec3& position)
{
    _startingPositionInitialized = true;
    _positionR = position;
}

void MotionStreak3D::setPositionX(float x)
{
    _startingPositionInitialized = true;
    _positionR.x = x;
}

void MotionStreak3D::setPositionY(float y)
{
    _startingPositionInitialized = true;
    _positionR.y = y;
}

const Vec2& MotionStreak3D::getPosition() const
{
    // The result refers to a shared member that the next call overwrites, so a caller comparing
    // positions over time must copy it.
    _positionR2D.set(_positionR.x, _positionR.y);
    return _positionR2D;
}

void MotionStreak3D::getPosition(float* x, float* y) const
{
    *x = _positionR.x;
    *y = _positionR.y;
}

void MotionStreak3D::update(float delta)
{
    if (!_startingPositionInitialized || _trail.maxPoints == 0)
        return;
    delta *= _trail.fadeDelta;

    // Ageing comes first because the head test and the new point's slot both depend on the count
    // it leaves.
    _trail.count = ageStreakPoints(delta, _trail.count, _trail.state.data(), _trail.points.data(),
                                   _trail.vertices.data(), _trail.colors.data());
    if (streakTakesHead(_trail.points.data(), _trail.count, _trail.maxPoints, _positionR, _trail.minSeg)) {
        const unsigned int n = _trail.count;
        _trail.points[n] = _positionR;
        _trail.state[n] = 1.0f;
        // Each point has eight colour entries, four for each of its two vertices, so point 3
        // starts at entry 24.
        startStreakPointColors(&_trail.colors[n * 8], _displayedColor);
        // Half the stroke goes to either side of the head. With a stroke of 4 and the default
        // axis, the vertices lie 2 above and 2 below it. A later change of axis or stroke affects
        // only points added from then on.
        const Vec3 half = _sweepAxis * (_trail.stroke * 0.5f);
        _trail.vertices[n * 2] = _positionR + half;
        _trail.vertices[n * 2 + 1] = _positionR - half;
        ++_trail.count;
    }

    _trail.refreshTexCoords();
}

void MotionStreak3D::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    // One point gives just two vertices, too few for a triangle.
    if (_trail.count < 2 || !_texture)
        return;
    _customCommand.init(_globalZOrder, transform, flags);
    // The transform is captured by value, since the callback may run after this call's argument is
    // gone.
    _customCommand.func = [this, transform] { onDraw(transform); };
    renderer->addCommand(&_customCommand, this);
}

void MotionStreak3D::onDraw(const Mat4& transform)
{
    draw::useProgram(getGLProgram(), &transform);
    GL::enableVertexAttribs(draw::kAttribPosColorTex);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    GL::bindTexture2D(_texture->getName());
    // A ribbon can be seen from both sides, so neither side may be culled.
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // The GL calls above bypass the default state block, so it is told the same values to keep its
    // record in step.
    if (RenderState::StateBlock* block = RenderState::StateBlock::getDefault()) {
        block->setCullFace(false);
        block->setDepthTest(true);
    }
    draw::clientTexturedStrip(_trail.vertices.data(), 3, _trail.texCoords.data(), _trail.colors.data(),
                              _trail.count * 2);
    ++GL::callCounts().drawCalls;
}

} // namespace ge
