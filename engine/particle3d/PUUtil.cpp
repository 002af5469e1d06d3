/*
 * Supplies random floats, vector rotation helpers and a spline through a list of points. Spline
 * points arrive through addPoint, which only marks the tangents stale; the first interpolation
 * that needs them works them out in refreshTangents. The whole-spline interpolate turns its
 * parameter into a segment and a fraction and hands both to the segment version.
 */
#include "engine/particle3d/PUUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Random.h"

namespace ge {

float puUnitRandom()
{
    return static_cast<float>(std::rand()) * 4.656613e-10f;
}

float puEngineUniform()
{
    return static_cast<float>(getRandomEngine()()) * 2.3283064e-10f;
}

float puUniformBetween(float a, float b)
{
    // One number is drawn even when a equals b; with b below a the range simply runs downwards.
    return a + (b - a) * puEngineUniform();
}

Vec3 perpendicular(const Vec3& v)
{
    Vec3 p;
    Vec3::cross(v, Vec3(1.0f, 0.0f, 0.0f), &p);
    // A v along the x axis gives a zero product, so the y axis steps in: (2, 0, 0) gives (0, 0,
    // 2), normalised to (0, 0, 1).
    if (p.lengthSquared() < 1e-12f)
        Vec3::cross(v, Vec3(0.0f, 1.0f, 0.0f), &p);
    p.normalize();
    return p;
}

namespace {

Vec3 rotateAbout(const Vec3& v, const Vec3& axis, float angle)
{
    // The quaternion is a pure rotation only for a unit axis. It takes half the angle: for 90
    // degrees s and the cosine are both about 0.707.
    Vec3 unit = axis.getNormalized();
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    Quaternion q(unit.x * s, unit.y * s, unit.z * s, std::cos(half));
    Mat4 m;
    Mat4::createRotation(q, &m);
    Vec3 out;
    m.transformVector(v, &out);
    return out;
}

} // namespace

// The up vector is first spun about v by a random turn of up to 2 pi, then serves as the axis that
// tilts v. The tilt is the full angle only if up is perpendicular to v.
Vec3 randomDeviant(const Vec3& v, float angle, const Vec3& up)
{
    Vec3 newUp = up.isZero() ? perpendicular(v) : up;
    const float turn = static_cast<float>(static_cast<double>(puUnitRandom()) * 3.141592653589793 * 2.0);
    newUp = rotateAbout(newUp, v, turn);
    return rotateAbout(v, newUp, angle);
}

void PUSimpleSpline::addPoint(const Vec3& point)
{
    _points.push_back(point);
    if (_autoCalc)
        _tangentsStale = true;
}

void PUSimpleSpline::clear()
{
    _points.clear();
    _tangents.clear();
    _tangentsStale = false;
}

void PUSimpleSpline::refreshTangents() const
{
    _tangentsStale = false;
    const std::size_t n = _points.size();
    if (n < 2)
        return;
    // On a closed spline the last point repeats the first, so the first tangent reaches back to
    // point n - 2, and the last copies it for a smooth seam. On an open one, x values 0, 2, 6 give
    // tangents 1, 3, 2.
    const bool closed = _points[0] == _points[n - 1];
    _tangents.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0)
            _tangents[i] = closed ? (_points[1] - _points[n - 2]) * 0.5f : (_points[1] - _points[0]) * 0.5f;
        else if (i == n - 1)
            _tangents[i] = closed ? _tangents[0] : (_points[i] - _points[i - 1]) * 0.5f;
        else
            _tangents[i] = (_points[i + 1] - _points[i - 1]) * 0.5f;
    }
}

Vec3 PUSimpleSpline::interpolate(float t) const
{
    if (_points.empty())
        return Vec3();
    const float clamped = t > 0.0f ? std::min(t, 1.0f) : 0.0f; // NaN fails the test
    // Five points and t = 0.6 give f = 2.4: segment 2, fraction 0.4. At t = 1 the index is the
    // last point, which the segment version returns as it is.
    const float f = static_cast<float>(_points.size() - 1) * clamped;
    const auto from = static_cast<unsigned int>(f);
    return interpolate(from, f - static_cast<float>(from));
}

Vec3 PUSimpleSpline::interpolate(unsigned int fromIndex, float t) const
{
    if (fromIndex >= _points.size())
        return _points.empty() ? Vec3() : _points.back();
    if (fromIndex + 1 == _points.size() || t == 0.0f)
        return _points[fromIndex];
    if (t == 1.0f)
        return _points[fromIndex + 1];
    if (_tangentsStale)
        refreshTangents();
    const Vec3& p1 = _points[fromIndex];
    const Vec3& p2 = _points[fromIndex + 1];
    // A single point added with auto-calculation off has no tangents yet.
    const Vec3 t1 = fromIndex < _tangents.size() ? _tangents[fromIndex] : Vec3();
    const Vec3 t2 = fromIndex + 1 < _tangents.size() ? _tangents[fromIndex + 1] : Vec3();
    // Halfway, the weights are 0.5, 0.5, 0.125 and -0.125: from 2 to 6 with tangents 3 and 2 the
    // result is 4.125.
    const float t2p = t * t, t3 = t2p * t;
    // The Hermite basis functions.
    const float h1 = 2 * t3 - 3 * t2p + 1, h2 = -2 * t3 + 3 * t2p, h3 = t3 - 2 * t2p + t, h4 = t3 - t2p;
    return p1 * h1 + p2 * h2 + t1 * h3 + t2 * h4;
}

} // namespace ge
