/*
 * Shows part of a sprite, as a pie or a bar, by building vertices of its own. An update turns the
 * percentage into points of a unit square, which two helpers map onto the texture coordinates and
 * positions of the sprite's quad. A change of type or direction empties _vertexData, and nothing
 * is drawn until an update fills it with the new layout. onDraw picks its primitives by the same
 * type and direction, so the array must match them.
 */
#include "engine/scene/ProgressTimer.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/foundation/SetterRange.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"
#include "engine/scene/Sprite.h"

namespace ge {

namespace {

constexpr int kProgressTextureCoordsCount = 4;
// Corners as bit pairs: not reversed (1,1) (1,0) (0,0) (0,1); reversed the mirror.
constexpr unsigned char kProgressTextureCoords = 0x4b;

Vec2 lerp(const Vec2& a, const Vec2& b, float t)
{
    return Vec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

// Where the lines A-B and C-D cross: s along A-B, t along C-D; false when parallel or degenerate.
bool lineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* s, float* t)
{
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y))
        return false;
    // The cross product of the two directions, which is 0 for parallel lines; s and t are then
    // left unwritten.
    const float denom = (D.y - C.y) * (B.x - A.x) - (D.x - C.x) * (B.y - A.y);
    if (denom == 0)
        return false;
    *s = ((D.x - C.x) * (A.y - C.y) - (D.y - C.y) * (A.x - C.x)) / denom;
    *t = ((B.x - A.x) * (A.y - C.y) - (B.y - A.y) * (A.x - C.x)) / denom;
    return true;
}

} // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite)
{
    return createNode<ProgressTimer>([&](ProgressTimer* timer) { return timer->initWithSprite(sprite); });
}

ProgressTimer::~ProgressTimer()
{
    if (_sprite)
        _sprite->release();
}

bool ProgressTimer::initWithSprite(Sprite* sprite)
{
    setPercentage(0);
    freeVertices();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _type = Type::RADIAL;
    _reverseDirection = false;
    setMidpoint(Vec2(0.5f, 0.5f));
    setBarChangeRate(Vec2(1, 1));
    setSprite(sprite);
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor",
                                                                   sprite ? sprite->getTexture() : nullptr));
    return true;
}

void ProgressTimer::setPercentage(float percentage)
{
    // Clamped before the comparison, so repeated values beyond the same end of the range cause no
    // further update.
    percentage = static_cast<float>(clampedToSetterRange("ProgressTimer:setPercentage", percentage, kPercentRange));
    if (percentage == _percentage)
        return;
    _percentage = percentage;
    updateProgress();
}

void ProgressTimer::setSprite(Sprite* sprite)
{
    if (sprite == _sprite)
        return;
    assignRetained(_sprite, sprite);
    setContentSize(_sprite ? _sprite->getContentSize() : Size(0, 0));
    // The old vertices carry the previous sprite's coordinates and colour. With a null sprite the
    // update returns early and the array stays empty.
    if (!_vertexData.empty()) {
        freeVertices();
        updateProgress();
    }
}

void ProgressTimer::setType(Type type)
{
    if (type == _type)
        return;
    // Radial and bar vertices differ in number and order, so the array cannot be reused across
    // types.
    freeVertices();
    _type = type;
}

void ProgressTimer::setReverseProgress(bool reverse)
{
    if (reverse == _reverseDirection)
        return;
    _reverseDirection = reverse;
    // The direction changes the order of the corners in radial mode and the vertex count, 4 or 8,
    // in bar mode.
    freeVertices();
}

void ProgressTimer::setMidpoint(const Vec2& midpoint)
{
    // Only stored here: updateRadial compares it with _builtMidpoint, and updateBar reads it anew
    // on each run.
    _midpoint = Vec2(std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f));
}

void ProgressTimer::setColor(const Color3B& color)
{
    if (_sprite)
        _sprite->setColor(color);
    updateColor();
}

const Color3B& ProgressTimer::getColor() const
{
    return _sprite ? _sprite->getColor() : Node::getColor();
}

void ProgressTimer::setOpacity(std::uint8_t opacity)
{
    if (_sprite)
        _sprite->setOpacity(opacity);
    updateColor();
}

std::uint8_t ProgressTimer::getOpacity() const
{
    return _sprite ? _sprite->getOpacity() : Node::getOpacity();
}

void ProgressTimer::updateColor()
{
    if (!_sprite || _vertexData.empty())
        return;
    // Read back from the quad, so the vertices follow what the sprite holds; if its corners differ
    // in colour, the top left one is used for the whole shape.
    const Color4B color = _sprite->getQuad().tl.colors;
    for (V2F_C4B_T2F& vertex : _vertexData)
        vertex.colors = color;
}

Vec2 ProgressTimer::boundaryTexCoord(int index) const
{
    if (index >= kProgressTextureCoordsCount || index < 0)
        return Vec2(0, 0);
    // Reads the byte from its high end, which reverses the corner order: index 0 takes bits 7 and
    // 6 and gives (0,1), the top left.
    if (_reverseDirection)
        return Vec2(static_cast<float>((kProgressTextureCoords >> (7 - (index << 1))) & 1),
                    static_cast<float>((kProgressTextureCoords >> (7 - ((index << 1) + 1))) & 1));
    // Reads from the low end: index 1 takes bits 3 and 2 and gives (1,0), the bottom right.
    return Vec2(static_cast<float>((kProgressTextureCoords >> ((index << 1) + 1)) & 1),
                static_cast<float>((kProgressTextureCoords >> (index << 1)) & 1));
}

Vec2 ProgressTimer::textureCoordFromAlphaPoint(Vec2 alpha) const
{
    if (!_sprite)
        return Vec2(0, 0);
    const V3F_C4B_T2F_Quad& quad = _sprite->getQuad();
    const Vec2 min = quad.bl.texCoords, max = quad.tr.texCoords;
    // In a rotated texture rectangle the picture lies on its side, so the sprite's x runs along
    // the texture's y.
    if (_sprite->isTextureRectRotated())
        std::swap(alpha.x, alpha.y);
    return Vec2(min.x * (1 - alpha.x) + max.x * alpha.x, min.y * (1 - alpha.y) + max.y * alpha.y);
}

Vec2 ProgressTimer::vertexFromAlphaPoint(Vec2 alpha) const
{
    if (!_sprite)
        return Vec2(0, 0);
    const V3F_C4B_T2F_Quad& quad = _sprite->getQuad();
    const Vec2 min(quad.bl.vertices.x, quad.bl.vertices.y), max(quad.tr.vertices.x, quad.tr.vertices.y);
    // Blends from the bottom left to the top right corner: with x from 10 to 30, an alpha of 0.25
    // gives 7.5 + 7.5 = 15.
    return Vec2(min.x * (1 - alpha.x) + max.x * alpha.x, min.y * (1 - alpha.y) + max.y * alpha.y);
}

void ProgressTimer::updateProgress()
{
    if (_type == Type::RADIAL)
        updateRadial();
    else if (_type == Type::BAR)
        updateBar();
}

// Builds a triangle fan from the midpoint, top-mid, the corners already passed and the point where
// the ray for the percentage meets the border. index counts the passed corners, hence index + 3
// vertices.
void ProgressTimer::updateRadial()
{
    if (!_sprite)
        return;
    const float alpha = _percentage / 100.0f;
    // Positive angles turn counter-clockwise, so forward progress uses the rest of the circle: at
    // 25 percent it turns 270 degrees and the ray points right.
    const float angle = 6.2831855f * (_reverseDirection ? alpha : 1.0f - alpha);
    const Vec2 topMid(_midpoint.x, 1.0f);
    const float dx = topMid.x - _midpoint.x, dy = topMid.y - _midpoint.y;
    const Vec2 percentagePt(_midpoint.x + dx * std::cos(angle) - dy * std::sin(angle),
                            _midpoint.y + dx * std::sin(angle) + dy * std::cos(angle));

    int index = 0;
    Vec2 hit;
    // At both ends the ray points at top-mid, where edges 0 and 4 meet, so the search could not
    // tell empty from full. 0 percent gives 3 vertices without area, 100 percent gives 7 with all
    // four corners.
    if (alpha == 0.0f) {
        hit = topMid;
    } else if (alpha == 1.0f) {
        hit = topMid;
        index = 4;
    } else {
        float minT = FLT_MAX;
        // Example, forward at 25 percent from midpoint (0.5, 0.5): the ray goes through (1, 0.5)
        // and meets the right edge, i = 1, at t = 1. The fan is then the midpoint, top-mid, corner
        // (1,1) and the hit (1, 0.5).
        for (int i = 0; i <= kProgressTextureCoordsCount; ++i) {
            const int pIndex = (i + (kProgressTextureCoordsCount - 1)) % kProgressTextureCoordsCount;
            Vec2 edgeA = boundaryTexCoord(i % kProgressTextureCoordsCount);
            Vec2 edgeB = boundaryTexCoord(pIndex);
            // The top edge is split at top-mid: edge 0 runs to it, edge 4 from it.
            if (i == 0)
                edgeB = lerp(edgeA, edgeB, 1 - _midpoint.x);
            else if (i == 4)
                edgeA = lerp(edgeA, edgeB, 1 - _midpoint.x);
            float s = 0, t = 0;
            if (lineIntersect(edgeA, edgeB, _midpoint, percentagePt, &s, &t)) {
                // The intersection treats edges as endless lines, so both halves of the top edge
                // would match; s tells which half is really hit.
                if ((i == 0 || i == 4) && !(0 <= s && s <= 1))
                    continue;
                // A negative t lies behind the midpoint; the smallest remaining one is the first
                // border line the ray reaches.
                if (t >= 0 && t < minT) {
                    minT = t;
                    index = i;
                }
            }
        }
        hit = Vec2(_midpoint.x + (percentagePt.x - _midpoint.x) * minT,
                   _midpoint.y + (percentagePt.y - _midpoint.y) * minT);
    }

    // A reused array is rewritten whole when the midpoint moved since it was built.
    const std::size_t needed = static_cast<std::size_t>(index + 3);
    // Between two corners only the hit point moves, so with an unchanged vertex count and midpoint
    // just the last vertex is rewritten.
    const bool sameIndexCount = _vertexData.size() == needed && _builtMidpoint.equals(_midpoint);
    if (!sameIndexCount)
        _vertexData.assign(needed, V2F_C4B_T2F{});
    // Must follow the assign above, which resets the colours along with the rest.
    updateColor();
    auto set = [this](std::size_t i, const Vec2& alphaPoint) {
        _vertexData[i].texCoords = textureCoordFromAlphaPoint(alphaPoint);
        _vertexData[i].vertices = vertexFromAlphaPoint(alphaPoint);
    };
    if (!sameIndexCount) {
        set(0, _midpoint);
        set(1, topMid);
        // Corners start at slot 2, after the midpoint and top-mid, and leave the last slot for the
        // hit point.
        for (int i = 0; i < index; ++i)
            set(static_cast<std::size_t>(i + 2), boundaryTexCoord(i));
        _builtMidpoint = _midpoint;
    }
    set(needed - 1, hit);
}

void ProgressTimer::updateBar()
{
    if (!_sprite)
        return;
    const float alpha = _percentage / 100.0f;
    // Half the bar's length on each axis; a rate of 1 grows with the percentage and a rate of 0
    // keeps the full length. Rate (1, 0) at 40 percent gives (0.2, 0.5).
    const Vec2 offset((1.0f - _barChangeRate.x + alpha * _barChangeRate.x) * 0.5f,
                      (1.0f - _barChangeRate.y + alpha * _barChangeRate.y) * 0.5f);
    Vec2 min(_midpoint.x - offset.x, _midpoint.y - offset.y), max(_midpoint.x + offset.x, _midpoint.y + offset.y);
    // A bar that runs past an edge slides back inside, keeping its length.
    auto slideInside = [](float& low, float& high) {
        // With midpoint x 0 and offset 0.2 the range -0.2 to 0.2 becomes 0 to 0.4, so the bar
        // grows from the left edge.
        if (low < 0) {
            high += -low;
            low = 0;
        }
        if (high > 1) {
            low -= high - 1;
            high = 1;
        }
    };
    slideInside(min.x, max.x);
    slideInside(min.y, max.y);
    auto set = [this](std::size_t i, const Vec2& alphaPoint) {
        _vertexData[i].texCoords = textureCoordFromAlphaPoint(alphaPoint);
        _vertexData[i].vertices = vertexFromAlphaPoint(alphaPoint);
    };
    std::size_t first = 0;
    if (!_reverseDirection) {
        if (_vertexData.empty())
            _vertexData.assign(4, V2F_C4B_T2F{});
    } else {
        // Reversed, the part outside the bar is shown, as two strips: slots 0 to 3 from the left
        // edge to min.x, and 4 to 7 from max.x to the right edge. The four outer vertices stay put
        // and are set only once.
        if (_vertexData.empty()) {
            _vertexData.assign(8, V2F_C4B_T2F{});
            set(0, Vec2(0, 1));
            set(1, Vec2(0, 0));
            set(6, Vec2(1, 1));
            set(7, Vec2(1, 0));
        }
        first = 2;
    }
    set(first + 0, Vec2(min.x, max.y));
    set(first + 1, Vec2(min.x, min.y));
    set(first + 2, Vec2(max.x, max.y));
    set(first + 3, Vec2(max.x, min.y));
    // Comes last because freshly assigned vertices have no colour yet.
    updateColor();
}

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    // A sprite without a texture draws nothing, and neither does its timer.
    if (_vertexData.empty() || !_sprite || !_sprite->getTexture())
        return;
    _customCommand.init(_globalZOrder, transform, flags);
    // The transform is captured by value, since the callback runs after this call has returned.
    _customCommand.func = [this, transform] { onDraw(transform); };
    renderer->addCommand(&_customCommand, this);
}

void ProgressTimer::onDraw(const Mat4& transform)
{
    // Checked again, because the sprite or the vertices may have changed since the command was
    // queued.
    if (_vertexData.empty() || !_sprite || !_sprite->getTexture())
        return;
    draw::useProgram(getGLProgram(), &transform);
    const BlendFunc blend = _sprite->getBlendFunc();
    GL::blendFunc(blend.src, blend.dst);
    GL::enableVertexAttribs(draw::kAttribPosColorTex);
    GL::bindTexture2D(_sprite->getTexture());
    // The pointers below are addresses in client memory; with a buffer still bound, GL would take
    // them as offsets into it.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    constexpr GLsizei stride = sizeof(V2F_C4B_T2F);
    const auto* base = reinterpret_cast<const unsigned char*>(_vertexData.data());
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V2F_C4B_T2F, vertices));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V2F_C4B_T2F, texCoords));
    // GL_TRUE scales the colour bytes from 0..255 to 0..1 for the shader.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(V2F_C4B_T2F, colors));
    const auto count = static_cast<GLsizei>(_vertexData.size());
    if (_type == Type::RADIAL) {
        glDrawArrays(GL_TRIANGLE_FAN, 0, count);
        draw::countDrawn(1, count);
    } else if (!_reverseDirection) {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
        draw::countDrawn(1, count);
    } else {
        // Two draws of four vertices each; a single strip of eight would also fill the gap between
        // the halves.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, count / 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 4, count / 2);
        draw::countDrawn(2, count);
    }
}

} // namespace ge
