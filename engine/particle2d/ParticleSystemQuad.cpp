/*
 * Turns particle state into textured quads and submits them for drawing. The quads live either in
 * a private heap array or, for a batched system, in a range of the batch node's atlas starting at
 * _atlasIndex; destinationQuads() hides that choice from the code that writes them. Texture
 * coordinates are written when the texture or the storage changes, positions and colours on each
 * updateParticleQuads(). Growing the system or leaving a batch gives it fresh quads, so the
 * coordinates must then be written again.
 */
#include "engine/particle2d/ParticleSystemQuad.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/particle2d/ParticleBatchNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ge {

namespace {

// Clamps before the result is narrowed to a byte and drops the fraction: 0.5 gives 127.5 and so
// 127, 1.2 gives 255, and a negative channel gives 0. NaN fails the first comparison and also ends
// as 0.
std::uint8_t colorByte(float channel)
{
    const float v = channel * 255.0f;
    return static_cast<std::uint8_t>(v > 0 ? (v < 255.0f ? static_cast<int>(v) : 255) : 0);
}

} // namespace

// Shared by the creators. On success the object is autoreleased, so a caller that wants to keep it
// must retain it; when init fails, the half-built object is deleted and the caller gets null.
template <typename Init>
ParticleSystemQuad* ParticleSystemQuad::make(Init init)
{
    auto* system = new (std::nothrow) ParticleSystemQuad();
    if (system && init(system)) {
        system->autorelease();
        return system;
    }
    delete system;
    return nullptr;
}

ParticleSystemQuad* ParticleSystemQuad::create()
{
    return make([](ParticleSystemQuad* s) { return s->init(); });
}

ParticleSystemQuad* ParticleSystemQuad::create(const std::string& plistFile)
{
    return make([&](ParticleSystemQuad* s) { return s->initWithFile(plistFile); });
}

ParticleSystemQuad* ParticleSystemQuad::create(ValueMap& dictionary)
{
    return make([&](ParticleSystemQuad* s) { return s->initWithDictionary(dictionary); });
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int numberOfParticles)
{
    return make([&](ParticleSystemQuad* s) { return s->initWithTotalParticles(numberOfParticles); });
}

ParticleSystemQuad::~ParticleSystemQuad()
{
    std::free(_quads);
}

// Overwrites every quad, old ones included, so texture coordinates are lost. Callers that already
// have a texture apply them again afterwards.
bool ParticleSystemQuad::allocateQuads(int count)
{
    // At least one quad is requested, because realloc with a size of zero may free the block and
    // return null, which would look like a failure.
    const std::size_t n = static_cast<std::size_t>(std::max(count, 1));
    // The result goes into a local first: when realloc fails the old block stays valid, and _quads
    // must still point to it.
    auto* quads = static_cast<V3F_C4B_T2F_Quad*>(std::realloc(_quads, n * sizeof(V3F_C4B_T2F_Quad)));
    if (!quads)
        return false;
    _quads = quads;
    std::fill(_quads, _quads + n, V3F_C4B_T2F_Quad{});
    return true;
}

bool ParticleSystemQuad::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystem::initWithTotalParticles(numberOfParticles))
        return false;
    // A batched system writes into the atlas and needs no array of its own.
    if (!_batchNode && !allocateQuads(numberOfParticles))
        return false;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP"));
    return true;
}

std::string ParticleSystemQuad::getDescription() const
{
    return StringUtils::format("<ParticleSystemQuad | Tag = %d, Total Particles = %d>", getTag(), _totalParticles);
}

// Returns where this system's quads start and, through capacity, how many may be written there. In
// a batch that is the smaller of the total and the room left: with an atlas of 500, index 450 and
// a total of 100, it is 50. Callers must stay within that count, since other systems' quads share
// the atlas.
V3F_C4B_T2F_Quad* ParticleSystemQuad::destinationQuads(int* capacity) const
{
    if (!_batchNode) {
        *capacity = _quads ? _totalParticles : 0;
        return _quads;
    }
    TextureAtlas* atlas = _batchNode->getTextureAtlas();
    if (!atlas || _atlasIndex < 0 || _atlasIndex > atlas->getCapacity()) {
        *capacity = 0;
        return nullptr;
    }
    *capacity = static_cast<int>(std::min<std::int64_t>(_totalParticles, atlas->getCapacity() - _atlasIndex));
    return atlas->getQuads() + _atlasIndex;
}

// Takes a rectangle in points and writes the matching texture coordinates to all the system's
// quads, living particles or not, so that later births need no coordinates. With a scale factor of
// 2, a rectangle 32 points wide at x 0 covers 64 pixels, which in a texture 128 pixels wide gives
// left 0 and right 0.5.
void ParticleSystemQuad::applyTextureRect(const Rect& pointRect)
{
    if (!_texture)
        return;
    Director* director = Director::getInstance();
    const float csf = director ? director->getContentScaleFactor() : 1.0f;
    const Rect rect(pointRect.origin.x * csf, pointRect.origin.y * csf, pointRect.size.width * csf,
                    pointRect.size.height * csf);
    const float w = static_cast<float>(_texture->getPixelsWide());
    const float h = static_cast<float>(_texture->getPixelsHigh());
    if (w <= 0 || h <= 0)
        return;
    const float left = rect.origin.x / w;
    const float top = rect.origin.y / h;
    const float right = left + rect.size.width / w;
    const float bottom = top + rect.size.height / h;
    int count = 0;
    V3F_C4B_T2F_Quad* quads = destinationQuads(&count);
    for (int i = 0; i < count; ++i) {
        quads[i].tl.texCoords = {left, top};
        quads[i].bl.texCoords = {left, bottom};
        quads[i].tr.texCoords = {right, top};
        quads[i].br.texCoords = {right, bottom};
    }
}

void ParticleSystemQuad::setTextureWithRect(Texture2D* texture, const Rect& rect)
{
    if (!texture)
        return;
    // The base version is named explicitly, since the virtual setTexture() would come straight
    // back here and recurse.
    if (!_texture || texture->getName() != _texture->getName())
        ParticleSystem::setTexture(texture);
    // Runs even when the texture is unchanged, because the rectangle or the quad storage may be
    // new.
    applyTextureRect(rect);
}

void ParticleSystemQuad::setTexture(Texture2D* texture)
{
    if (!texture)
        return;
    setTextureWithRect(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

// Uses the frame's texture alone; setTexture() then spans the whole of it. A frame with the
// texture already in use changes nothing.
void ParticleSystemQuad::setDisplayFrame(SpriteFrame* spriteFrame)
{
    Texture2D* texture = spriteFrame ? spriteFrame->getTexture() : nullptr;
    if (texture && (!_texture || texture->getName() != _texture->getName()))
        setTexture(texture);
}

void ParticleSystemQuad::setBatchNode(ParticleBatchNode* batchNode)
{
    if (_batchNode == batchNode)
        return;
    ParticleBatchNode* old = _batchNode;
    // Must come before the code below: destinationQuads() looks at _batchNode, so when a batch is
    // left, the coordinates go to the private array only once the node has been cleared.
    ParticleSystem::setBatchNode(batchNode);
    if (batchNode && !old) {
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        // The private quads, coordinates included, are copied only if the whole range fits in the
        // atlas. They are freed either way, as the atlas takes over from here.
        if (atlas && _quads && _atlasIndex >= 0 && _atlasIndex + _totalParticles <= atlas->getCapacity())
            std::memcpy(atlas->getQuads() + _atlasIndex, _quads, sizeof(V3F_C4B_T2F_Quad) * _totalParticles);
        std::free(_quads);
        _quads = nullptr;
        _writtenQuads = 0;
    } else if (!batchNode && old) {
        // The new array holds no coordinates, so it has to exist before setTexture() fills them
        // in.
        allocateQuads(_totalParticles);
        if (old->getTexture())
            setTexture(old->getTexture());
    }
}

std::uint64_t ParticleSystemQuad::bytesPerParticle() const
{
    // The same in a batch or out of one (leaving a batch allocates the quads
    // again): its quad, and what a frame that draws it holds.
    return ParticleSystem::bytesPerParticle() + sizeof(V3F_C4B_T2F_Quad) + kDrawnBytesPerParticle;
}

void ParticleSystemQuad::setTotalParticles(int total, const std::string& file)
{
    // Out-of-range requests are clamped, not rejected: -5 becomes 0 and 2000000 becomes 1048576.
    total = std::clamp(total, 0, MAX_PARTICLES);
    if (_batchNode && total > _totalParticles) {
        // The batch gave this system a fixed range; growing it would write
        // over the next system's quads.
        log("ParticleSystemQuad: a batched system cannot grow from %d to %d particles", _totalParticles, total);
        total = _totalParticles;
    }
    // Only growth beyond the allocated size is charged. After a refusal the old total is used, and
    // the rate and the reset below still run.
    if (total > _allocatedParticles && !chargeGrowth(total, file))
        total = _totalParticles;
    if (total > _allocatedParticles) {
        // On failure the arrays are set up again at their old size and no particle is counted as
        // alive, since the previous contents are gone. _totalParticles keeps its old value.
        if (!_particleData.init(total)) {
            _particleData.init(_allocatedParticles);
            _particleCount = 0;
            return;
        }
        if (!_batchNode && !allocateQuads(total)) {
            _particleData.init(_allocatedParticles);
            _particleCount = 0;
            return;
        }
        _particleCount = 0;
        _allocatedParticles = total;
        _totalParticles = total;
        if (_batchNode)
            for (int i = 0; i < total; ++i)
                _particleData.batchSlot[i] = static_cast<std::uint32_t>(i);
        // allocateQuads() has just wiped the coordinates. This comes after _totalParticles is
        // updated because destinationQuads() takes its count from there.
        if (_texture)
            applyTextureRect(Rect(Vec2::ZERO, _texture->getContentSize()));
    } else {
        _totalParticles = total;
    }
    // Spreads the total over one lifetime so that births keep pace with deaths: 200 particles
    // living 4 seconds give 50 per second.
    _emissionRate = _totalParticles / _life;
    resetSystem();
}

void ParticleSystemQuad::updateParticleQuads()
{
    int capacity = 0;
    V3F_C4B_T2F_Quad* quads = destinationQuads(&capacity);
    const int count = std::min(_particleCount, capacity);
    if (_batchNode && quads) {
        // Quads of particles gone since the last update cover no area.
        for (int i = count; i < std::min(_writtenQuads, capacity); ++i)
            for (V3F_C4B_T2F* v : {&quads[i].tl, &quads[i].bl, &quads[i].tr, &quads[i].br})
                v->vertices.x = v->vertices.y = 0;
        // Remembers how far the atlas range is filled. If 80 quads were written last time and 60
        // now, quads 60 to 79 are collapsed above; otherwise they would keep showing dead
        // particles.
        _writtenQuads = count;
    }
    if (count <= 0 || !quads)
        return;

    const Vec2 current = currentReferencePoint();
    // Quads in a shared atlas must carry the system's own position. A system that stands alone
    // passes its transform to draw() instead.
    const Vec2 offset = _batchNode ? getPosition() : Vec2::ZERO;
    const ParticleData& p = _particleData;
    Mat4 worldToNode;
    if (_positionType == PositionType::FREE)
        worldToNode = getWorldToNodeTransform();
    for (int i = 0; i < count; ++i) {
        float nx, ny;
        switch (_positionType) {
        // Both points are taken into node space, so their difference is the emitter's travel since
        // the birth, with rotation and scale accounted for. Untransformed example: born with the
        // emitter at x 100, now at 130, a particle at offset 5 is placed at 5 - 30 = -25, which is
        // still 105 in the world.
        case PositionType::FREE: {
            Vec3 p1(current.x, current.y, 0), p2(p.birthX[i], p.birthY[i], 0);
            worldToNode.transformPoint(&p1);
            worldToNode.transformPoint(&p2);
            nx = p.positionX[i] - ((p1.x - p2.x) - offset.x);
            ny = p.positionY[i] - ((p1.y - p2.y) - offset.y);
            break;
        }
        case PositionType::RELATIVE:
            nx = p.positionX[i] - (current.x - p.birthX[i]) + offset.x;
            ny = p.positionY[i] - (current.y - p.birthY[i]) + offset.y;
            break;
        default:
            nx = p.positionX[i] + offset.x;
            ny = p.positionY[i] + offset.y;
            break;
        }
        const float h = p.size[i] / 2;
        const float r = p.spin[i] * 0.017453292f;
        const float c = std::cos(r), s = std::sin(r);
        // Rotates a corner offset clockwise about the particle's centre. With size 10 and spin 90,
        // the top left corner (-5, 5) lands at (5, 5), where the top right one was.
        auto corner = [&](V3F_C4B_T2F& v, float dx, float dy) {
            v.vertices.x = nx + dx * c + dy * s;
            v.vertices.y = ny - dx * s + dy * c;
        };
        V3F_C4B_T2F_Quad& q = quads[i];
        corner(q.tl, -h, h);
        corner(q.bl, -h, -h);
        corner(q.tr, h, h);
        corner(q.br, h, -h);
        const float a = p.alpha[i];
        const Color4B color =
            _opacityModifyRGB
                ? Color4B(colorByte(p.red[i] * a), colorByte(p.green[i] * a), colorByte(p.blue[i] * a), colorByte(a))
                : Color4B(colorByte(p.red[i]), colorByte(p.green[i]), colorByte(p.blue[i]), colorByte(a));
        q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = color;
    }
}

// Returns early for a batched system, whose quads are in the atlas. Otherwise it submits one
// command for the living particles, capped at the total so that it stays inside the range the
// system uses.
void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    if (_particleCount <= 0 || !_quads || _batchNode)
        return;
    _quadCommand.init(_globalZOrder, _texture ? _texture->getName() : 0u, _glProgramState, _blendFunc, _quads,
                      std::min(_particleCount, _totalParticles), transform, flags);
    renderer->addCommand(&_quadCommand, this);
}

} // namespace ge
