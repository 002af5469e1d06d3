#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/foundation/Vec3.h"

namespace ge {

// Gives its target an extra transform: the look-at matrix of an eye, a centre
// and an up vector, applied about the target's anchor point. The setters
// store the vector and apply it to the target when there is one.
class ActionCamera : public ActionInterval {
public:
    void setEye(const Vec3& eye);
    void setEye(float x, float y, float z);
    const Vec3& getEye() const { return _eye; }
    void setCenter(const Vec3& center);
    const Vec3& getCenter() const { return _center; }
    void setUp(const Vec3& up);
    const Vec3& getUp() const { return _up; }

    // A new camera with the defaults; nothing of this one is copied.
    ActionCamera* clone() const override;
    ActionInterval* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    ActionCamera() = default;
    void updateTransform();

    Vec3 _center;
    Vec3 _eye{0.0f, 0.0f, 1.1920929e-7f};
    Vec3 _up{0.0f, 1.0f, 0.0f};
};

// Moves the eye over a sphere around the centre: radius (in units of the
// float epsilon) and the zenith and azimuth angles in degrees, each with its
// change over the action. A NaN radius or angle is read from the camera at start.
class OrbitCamera : public ActionCamera {
public:
    static OrbitCamera* create(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                               float angleX, float deltaAngleX);
    bool initWithDuration(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                          float angleX, float deltaAngleX);
    void sphericalRadius(float* newRadius, float* zenith, float* azimuth);

    OrbitCamera* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    OrbitCamera() = default;

    float _radius = 0.0f;
    float _deltaRadius = 0.0f;
    float _angleZ = 0.0f;
    float _deltaAngleZ = 0.0f;
    float _angleX = 0.0f;
    float _deltaAngleX = 0.0f;
    float _radZ = 0.0f;
    float _radDeltaZ = 0.0f;
    float _radX = 0.0f;
    float _radDeltaX = 0.0f;
};

} // namespace ge
