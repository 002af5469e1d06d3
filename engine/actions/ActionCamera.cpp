#include "engine/actions/ActionCamera.h"

#include "engine/actions/ActionAppearance.h"
#include "engine/foundation/Mat4.h"
#include "engine/scene/Node.h"

#include <cmath>
#include <new>

namespace ge {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kEpsilon = 1.1920929e-7f;

} // namespace

void ActionCamera::setEye(const Vec3& eye)
{
    _eye = eye;
    updateTransform();
}

void ActionCamera::setEye(float x, float y, float z)
{
    setEye(Vec3(x, y, z));
}

void ActionCamera::setCenter(const Vec3& center)
{
    _center = center;
    updateTransform();
}

void ActionCamera::setUp(const Vec3& up)
{
    _up = up;
    updateTransform();
}

ActionCamera* ActionCamera::clone() const
{
    return initAndAutorelease(new (std::nothrow) ActionCamera(), [](ActionCamera*) { return true; });
}

ActionInterval* ActionCamera::reverse() const
{
    return ReverseTime::create(const_cast<ActionCamera*>(this)->clone());
}

void ActionCamera::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
}

void ActionCamera::updateTransform()
{
    // Without a target the vector is only stored.
    if (!_target)
        return;
    Mat4 lookAt;
    Mat4::createLookAt(_eye.x, _eye.y, _eye.z, _center.x, _center.y, _center.z, _up.x, _up.y, _up.z, &lookAt);
    const Vec2& anchor = _target->getAnchorPointInPoints();
    const bool shifted = anchor.x != 0.0f || anchor.y != 0.0f;
    Mat4 transform;
    Mat4 translation;
    if (shifted) {
        Mat4::createTranslation(anchor.x, anchor.y, 0.0f, &translation);
        transform.multiply(translation);
    }
    transform.multiply(lookAt);
    if (shifted) {
        Mat4::createTranslation(-anchor.x, -anchor.y, 0.0f, &translation);
        transform.multiply(translation);
    }
    _target->setAdditionalTransform(&transform);
}

// ---------------------------------------------------------------- OrbitCamera

OrbitCamera* OrbitCamera::create(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                 float angleX, float deltaAngleX)
{
    return initAndAutorelease(new (std::nothrow) OrbitCamera(), [&](OrbitCamera* action) {
        return action->initWithDuration(duration, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX);
    });
}

bool OrbitCamera::initWithDuration(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                   float angleX, float deltaAngleX)
{
    ActionInterval::initWithDuration(duration);
    _radius = radius;
    _deltaRadius = deltaRadius;
    _angleZ = angleZ;
    _deltaAngleZ = deltaAngleZ;
    _angleX = angleX;
    _deltaAngleX = deltaAngleX;
    _radDeltaZ = deltaAngleZ * kDegreesToRadians;
    _radDeltaX = deltaAngleX * kDegreesToRadians;
    return true;
}

OrbitCamera* OrbitCamera::clone() const
{
    return create(_duration, _radius, _deltaRadius, _angleZ, _deltaAngleZ, _angleX, _deltaAngleX);
}

void OrbitCamera::sphericalRadius(float* newRadius, float* zenith, float* azimuth)
{
    const Vec3 d = _eye - _center;
    float r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    float s = std::sqrt(d.x * d.x + d.y * d.y);
    if (s == 0.0f)
        s = kEpsilon;
    if (r == 0.0f)
        r = kEpsilon;
    *zenith = std::acos(d.z / r);
    const float a = std::asin(d.y / s);
    *azimuth = d.x < 0.0f ? 3.1415927f - a : a;
    *newRadius = r / kEpsilon;
}

void OrbitCamera::startWithTarget(Node* target)
{
    ActionCamera::startWithTarget(target);
    float r, zenith, azimuth;
    sphericalRadius(&r, &zenith, &azimuth);
    if (std::isnan(_radius))
        _radius = r;
    if (std::isnan(_angleZ))
        _angleZ = zenith * kRadiansToDegrees;
    if (std::isnan(_angleX))
        _angleX = azimuth * kRadiansToDegrees;
    _radZ = _angleZ * kDegreesToRadians;
    _radX = _angleX * kDegreesToRadians;
}

void OrbitCamera::update(float t)
{
    const float r = (_radius + _deltaRadius * t) * kEpsilon;
    const float za = _radZ + _radDeltaZ * t;
    const float xa = _radX + _radDeltaX * t;
    _eye = Vec3(_center.x + r * (std::sin(za) * std::cos(xa)), _center.y + r * (std::sin(za) * std::sin(xa)),
                _center.z + r * std::cos(za));
    updateTransform();
}

} // namespace ge
