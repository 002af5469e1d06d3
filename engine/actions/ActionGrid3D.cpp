#include "engine/actions/ActionGrid3D.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ge {

namespace {

constexpr float kPi = 3.1415927f;

// Calls change(i, j, vertex) with the original vertex of every grid position
// (columns 0..w, rows 0..h) and writes what it leaves back.
template <class Change>
void forEachVertex(Grid3D* grid, const Size& size, Change change)
{
    if (!grid)
        return;
    for (int i = 0; static_cast<float>(i) < size.width + 1.0f; ++i) {
        for (int j = 0; static_cast<float>(j) < size.height + 1.0f; ++j) {
            const Vec2 position(static_cast<float>(i), static_cast<float>(j));
            Vec3 v = grid->getOriginalVertex(position);
            change(i, j, v);
            grid->setVertex(position, v);
        }
    }
}

} // namespace

// ---------------------------------------------------------------- Waves3D

Waves3D* Waves3D::create(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    return initAndAutorelease(new (std::nothrow) Waves3D(), [&](Waves3D* action) {
        return action->initWithDuration(duration, gridSize, waves, amplitude);
    });
}

void Waves3D::update(float t)
{
    const float phase = wavePhase(t, _waves);
    forEachVertex(grid3D(), _gridSize, [&](int, int, Vec3& v) {
        v.z += std::sin(phase + (v.y + v.x) * 0.01f) * _amplitude * _amplitudeRate;
    });
}

// ---------------------------------------------------------------- FlipX3D, FlipY3D

FlipX3D* FlipX3D::create(float duration)
{
    return initAndAutorelease(new (std::nothrow) FlipX3D(),
                              [&](FlipX3D* action) { return action->initWithDuration(duration); });
}

bool FlipX3D::initWithDuration(float duration)
{
    return initWithSize(Size(1, 1), duration);
}

bool FlipX3D::initWithSize(const Size& gridSize, float duration)
{
    if (gridSize.width != 1.0f || gridSize.height != 1.0f)
        return false;
    return GridAction::initWithDuration(duration, gridSize);
}

namespace {

// Turns the edge pair (near, far) of a 1 x 1 grid toward the viewer: axis 0
// works on x (columns), axis 1 on y (rows).
void flipEdges(Grid3D* grid, float t, int axis)
{
    if (!grid)
        return;
    const float theta = kPi * t;
    const float s = std::sin(theta);
    const float c = std::cos(theta / 2.0f);
    auto along = [axis](const Vec3& v) -> float { return axis == 0 ? v.x : v.y; };
    const Vec3 v11 = grid->getOriginalVertex(Vec2(1, 1));
    const Vec3 v00 = grid->getOriginalVertex(Vec2(0, 0));
    const bool usual = along(v11) > along(v00);
    const float extent = usual ? along(v11) : along(v00);
    // Near edge first, then far; each edge's two vertices in order.
    const int nearIndex = usual ? 0 : 1;
    const int farIndex = 1 - nearIndex;
    auto edge = [axis](int index, int k) {
        return axis == 0 ? Vec2(float(index), float(k)) : Vec2(float(k), float(index));
    };
    const float d = extent - extent * c;
    const float dz = std::fabs(std::floor(s * extent * 0.25f));
    for (int k = 0; k < 2; ++k) {
        Vec3 v = grid->getOriginalVertex(edge(nearIndex, k));
        (axis == 0 ? v.x : v.y) = d;
        v.z += dz;
        grid->setVertex(edge(nearIndex, k), v);
    }
    for (int k = 0; k < 2; ++k) {
        Vec3 v = grid->getOriginalVertex(edge(farIndex, k));
        (axis == 0 ? v.x : v.y) -= d;
        v.z -= dz;
        grid->setVertex(edge(farIndex, k), v);
    }
}

} // namespace

void FlipX3D::update(float t)
{
    flipEdges(grid3D(), t, 0);
}

FlipY3D* FlipY3D::create(float duration)
{
    return initAndAutorelease(new (std::nothrow) FlipY3D(),
                              [&](FlipY3D* action) { return action->initWithDuration(duration); });
}

void FlipY3D::update(float t)
{
    flipEdges(grid3D(), t, 1);
}

// ---------------------------------------------------------------- Lens3D

Lens3D* Lens3D::create(float duration, const Size& gridSize, const Vec2& position, float radius)
{
    return initAndAutorelease(new (std::nothrow) Lens3D(), [&](Lens3D* action) {
        return action->initWithDuration(duration, gridSize, position, radius);
    });
}

bool Lens3D::initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius)
{
    if (!GridAction::initWithDuration(duration, gridSize))
        return false;
    _position = Vec2(-1, -1);
    setPosition(position);
    _radius = radius;
    _lensEffect = 0.7f;
    _concave = false;
    _dirty = true;
    return true;
}

void Lens3D::setPosition(const Vec2& position)
{
    if (!position.equals(_position)) {
        _position = position;
        _dirty = true;
    }
}

void Lens3D::update(float t)
{
    if (!_dirty)
        return;
    forEachVertex(grid3D(), _gridSize, [&](int, int, Vec3& v) {
        Vec2 vect = _position - Vec2(v.x, v.y);
        const float r = vect.length();
        if (r >= _radius)
            return;
        float pre = (_radius - r) / _radius;
        if (pre == 0.0f)
            pre = 0.001f;
        const float l = std::log(pre) * _lensEffect;
        const float n = std::exp(l);
        if (r > 0.0f) {
            vect.normalize();
            const Vec2 newVector = vect * (_radius * n);
            v.z += _lensEffect * (newVector.length() * (_concave ? -1.0f : 1.0f));
        }
    });
    _dirty = false;
}

// ---------------------------------------------------------------- Ripple3D

Ripple3D* Ripple3D::create(float duration, const Size& gridSize, const Vec2& position, float radius, unsigned int waves,
                           float amplitude)
{
    return initAndAutorelease(new (std::nothrow) Ripple3D(), [&](Ripple3D* action) {
        return action->initWithDuration(duration, gridSize, position, radius, waves, amplitude);
    });
}

bool Ripple3D::initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius,
                                unsigned int waves, float amplitude)
{
    _position = position;
    _radius = radius;
    _waves = waves;
    return initWithAmplitude(duration, gridSize, amplitude);
}

void Ripple3D::update(float t)
{
    const float phase = wavePhase(t, _waves);
    forEachVertex(grid3D(), _gridSize, [&](int, int, Vec3& v) {
        const float d = (_position - Vec2(v.x, v.y)).length();
        if (d >= _radius)
            return;
        const float e = _radius - d;
        const float rate = std::pow(e / _radius, 2.0f);
        v.z += rate * (std::sin(e * 0.1f + phase) * _amplitude * _amplitudeRate);
    });
}

// ---------------------------------------------------------------- Shaky3D

Shaky3D* Shaky3D::create(float duration, const Size& gridSize, int range, bool shakeZ)
{
    return initAndAutorelease(new (std::nothrow) Shaky3D(), [&](Shaky3D* action) {
        return action->initWithDuration(duration, gridSize, range, shakeZ);
    });
}

bool Shaky3D::initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ)
{
    if (!GridAction::initWithDuration(duration, gridSize))
        return false;
    _randrange = range;
    _shakeZ = shakeZ;
    return true;
}

void Shaky3D::update(float t)
{
    forEachVertex(grid3D(), _gridSize, [&](int, int, Vec3& v) {
        v.x += shakeOffset(_randrange);
        v.y += shakeOffset(_randrange);
        if (_shakeZ)
            v.z += shakeOffset(_randrange);
    });
}

// ---------------------------------------------------------------- Liquid

Liquid* Liquid::create(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    return initAndAutorelease(new (std::nothrow) Liquid(), [&](Liquid* action) {
        return action->initWithDuration(duration, gridSize, waves, amplitude);
    });
}

void Liquid::update(float t)
{
    Grid3D* grid = grid3D();
    if (!grid)
        return;
    const float phase = wavePhase(t, _waves);
    // The border rows and columns stay where they are.
    for (int i = 1; static_cast<float>(i) < _gridSize.width; ++i) {
        for (int j = 1; static_cast<float>(j) < _gridSize.height; ++j) {
            const Vec2 position(static_cast<float>(i), static_cast<float>(j));
            Vec3 v = grid->getOriginalVertex(position);
            v.x += std::sin(v.x * 0.01f + phase) * _amplitude * _amplitudeRate;
            v.y += std::sin(v.y * 0.01f + phase) * _amplitude * _amplitudeRate;
            grid->setVertex(position, v);
        }
    }
}

// ---------------------------------------------------------------- Waves

Waves* Waves::create(float duration, const Size& gridSize, unsigned int waves, float amplitude, bool horizontal,
                     bool vertical)
{
    return initAndAutorelease(new (std::nothrow) Waves(), [&](Waves* action) {
        return action->initWithDuration(duration, gridSize, waves, amplitude, horizontal, vertical);
    });
}

bool Waves::initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude, bool horizontal,
                             bool vertical)
{
    _waves = waves;
    _horizontal = horizontal;
    _vertical = vertical;
    return initWithAmplitude(duration, gridSize, amplitude);
}

void Waves::update(float t)
{
    const float phase = wavePhase(t, _waves);
    forEachVertex(grid3D(), _gridSize, [&](int, int, Vec3& v) {
        if (_vertical)
            v.x += std::sin(v.y * 0.01f + phase) * _amplitude * _amplitudeRate;
        if (_horizontal)
            v.y += std::sin(v.x * 0.01f + phase) * _amplitude * _amplitudeRate;
    });
}

// ---------------------------------------------------------------- Twirl

Twirl* Twirl::create(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls, float amplitude)
{
    return initAndAutorelease(new (std::nothrow) Twirl(), [&](Twirl* action) {
        return action->initWithDuration(duration, gridSize, position, twirls, amplitude);
    });
}

bool Twirl::initWithDuration(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls,
                             float amplitude)
{
    _position = position;
    _twirls = twirls;
    return initWithAmplitude(duration, gridSize, amplitude);
}

void Twirl::update(float t)
{
    const Vec2 c = _position;
    const float turn = std::cos(wavePhase(t, _twirls) + 1.5707964f);
    forEachVertex(grid3D(), _gridSize, [&](int i, int j, Vec3& v) {
        const float r =
            Vec2(static_cast<float>(i) - _gridSize.width * 0.5f, static_cast<float>(j) - _gridSize.height * 0.5f)
                .length();
        const float a = (_amplitude * 0.1f * _amplitudeRate) * (r * turn);
        const float dx = v.x - c.x;
        const float dy = v.y - c.y;
        v.x = c.x + (std::sin(a) * dy + std::cos(a) * dx);
        v.y = c.y + (std::cos(a) * dy - std::sin(a) * dx);
    });
}

// ---------------------------------------------------------------- PageTurn3D

PageTurn3D* PageTurn3D::create(float duration, const Size& gridSize)
{
    return initAndAutorelease(new (std::nothrow) PageTurn3D(),
                              [&](PageTurn3D* action) { return action->initWithDuration(duration, gridSize); });
}

GridBase* PageTurn3D::getGrid()
{
    GridBase* grid = Grid3DAction::getGrid();
    if (auto* grid3D = dynamic_cast<Grid3D*>(grid))
        grid3D->setNeedDepthTestForBlit(true);
    return grid;
}

void PageTurn3D::update(float t)
{
    Grid3D* grid = grid3D();
    if (!grid)
        return;
    const float s = std::sqrt(t);
    const float theta = (s > 0.5f ? s : 1.0f - s) * 1.5707964f;
    const float sinTheta = std::sin(theta);
    const float cosTheta = std::cos(theta);
    const float late = std::max(t - 0.25f, 0.0f);
    const float ay = -100.0f - 500.0f * late * late;
    const float phi = static_cast<float>((2.0 - static_cast<double>(t)) * 3.141592653589793);
    const float sinPhi = std::sin(phi);
    const float cosPhi = std::cos(phi);
    const float ox = grid->getGridRect().origin.x;

    for (int i = 0; static_cast<float>(i) <= _gridSize.width; ++i) {
        for (int j = 0; static_cast<float>(j) <= _gridSize.height; ++j) {
            const Vec2 position(static_cast<float>(i), static_cast<float>(j));
            const Vec3 v = grid->getOriginalVertex(position);
            const float px = v.x - ox;
            const float bigR = std::sqrt(px * px + (v.y - ay) * (v.y - ay));
            const float r = bigR * sinTheta;
            const float beta = std::asin(px / bigR) / sinTheta;
            const float cx = static_cast<double>(beta) <= 3.141592653589793 ? r * std::sin(beta) : 0.0f;
            const float bend = r * (1.0f - std::cos(beta));
            const float y = (ay + bigR) - sinTheta * bend;
            const float z0 = cosTheta * bend;
            const float x = z0 * sinPhi + cx * cosPhi;
            const float z = std::max((cosPhi * z0 - sinPhi * x) / 7.0f, 0.5f);
            grid->setVertex(position, Vec3(ox + x, y, z));
        }
    }
}

} // namespace ge
