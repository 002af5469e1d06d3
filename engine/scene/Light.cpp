/*
 * Keeps the scene's light list in step with the lights that enter and leave it, and turns
 * direction vectors into node rotations and back. A direction is not stored: rotateToDirection()
 * writes a rotation and directionOf() reads the axis from a matrix. The factories share
 * createLight(), which runs their setup while the node is being created.
 */
#include "engine/scene/Light.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/CreateNode.h"
#include "engine/scene/Scene.h"

namespace ge {

void BaseLight::onEnter()
{
    if (Scene* scene = getScene()) {
        auto& lights = scene->_lights;
        // The check keeps a light from being listed twice, since onExit() erases just one entry.
        if (std::find(lights.begin(), lights.end(), this) == lights.end())
            lights.push_back(this);
    }
    Node::onEnter();
}

void BaseLight::onExit()
{
    if (Scene* scene = getScene()) {
        auto& lights = scene->_lights;
        auto it = std::find(lights.begin(), lights.end(), this);
        if (it != lights.end())
            lights.erase(it);
    }
    Node::onExit();
}

// Yaw comes from x and z, pitch from y against the horizontal length, so the vector need not be
// normalised. For (0, -1, -1) the horizontal length is 1, giving a pitch of -45 and a yaw of 0
// degrees.
void BaseLight::rotateToDirection(const Vec3& d)
{
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    const float degrees = 57.29578f;
    const float rotateY = std::atan2(-d.x, -d.z) * degrees;
    const float rotateX = -(std::atan2(-d.y, horizontal) * degrees);
    setRotation3D(Vec3(rotateX, rotateY, 0));
}

Vec3 BaseLight::directionOf(const Mat4& m) const
{
    // Elements 8 to 10 are the local z axis, negated here. The result is not normalised: a scale
    // of 2 gives length 2.
    return Vec3(-m.m[8], -m.m[9], -m.m[10]);
}

template <class T, class Setup>
static T* createLight(Setup setup)
{
    return createNode<T>([&](T* light) {
        setup(light);
        return true;
    });
}

DirectionLight* DirectionLight::create(const Vec3& direction, const Color3B& color)
{
    return createLight<DirectionLight>([&](DirectionLight* l) {
        l->setDirection(direction);
        l->setColor(color);
    });
}

PointLight* PointLight::create(const Vec3& position, const Color3B& color, float range)
{
    return createLight<PointLight>([&](PointLight* l) {
        l->setPosition3D(position);
        l->setColor(color);
        l->_range = range;
    });
}

SpotLight* SpotLight::create(const Vec3& direction, const Vec3& position, const Color3B& color, float innerAngle,
                             float outerAngle, float range)
{
    return createLight<SpotLight>([&](SpotLight* l) {
        l->setDirection(direction);
        l->setPosition3D(position);
        l->setColor(color);
        l->setInnerAngle(innerAngle);
        l->setOuterAngle(outerAngle);
        l->_range = range;
    });
}

AmbientLight* AmbientLight::create(const Color3B& color)
{
    return createLight<AmbientLight>([&](AmbientLight* l) { l->setColor(color); });
}

void SpotLight::setInnerAngle(float angle)
{
    _innerAngle = angle;
    // The cosine falls as the angle grows: 0 gives 1, and pi/3 gives 0.5.
    _cosInnerAngle = std::cos(angle);
}

void SpotLight::setOuterAngle(float angle)
{
    _outerAngle = angle;
    _cosOuterAngle = std::cos(angle);
}

} // namespace ge
