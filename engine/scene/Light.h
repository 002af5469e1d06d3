#pragma once
// Lights that 3D meshes read when they draw. A light takes part only while it
// is in a running scene: entering adds it to the scene's light list, leaving
// removes it. Its colour is the node colour, its position the node position,
// and its direction follows the node's rotation.
#include <cstdint>

#include "engine/scene/Node.h"

namespace ge {

enum class LightType : std::int32_t {
    DIRECTIONAL = 0,
    POINT = 1,
    SPOT = 2,
    AMBIENT = 3
};

enum class LightFlag : std::int32_t {
    LIGHT0 = 1,
    LIGHT1 = 1 << 1,
    LIGHT2 = 1 << 2,
    LIGHT3 = 1 << 3,
    LIGHT4 = 1 << 4,
    LIGHT5 = 1 << 5,
    LIGHT6 = 1 << 6,
    LIGHT7 = 1 << 7,
};

class BaseLight : public Node {
public:
    virtual LightType getLightType() const = 0;

    float getIntensity() const { return _intensity; }
    void setIntensity(float intensity) { _intensity = intensity; }
    LightFlag getLightFlag() const { return _lightFlag; }
    void setLightFlag(LightFlag flag) { _lightFlag = flag; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

    void onEnter() override;
    void onExit() override;

protected:
    BaseLight() = default;
    // Turns the node so that its local -z axis points along the direction.
    void rotateToDirection(const Vec3& direction);
    Vec3 directionOf(const Mat4& transform) const;

    float _intensity = 1.0f;
    LightFlag _lightFlag = LightFlag::LIGHT0;
    bool _enabled = true;
};

class DirectionLight : public BaseLight {
public:
    static DirectionLight* create(const Vec3& direction, const Color3B& color);
    LightType getLightType() const override { return LightType::DIRECTIONAL; }

    void setDirection(const Vec3& direction) { rotateToDirection(direction); }
    Vec3 getDirection() const { return directionOf(getNodeToParentTransform()); }
    Vec3 getDirectionInWorld() const { return directionOf(getNodeToWorldTransform()); }
};

class PointLight : public BaseLight {
public:
    static PointLight* create(const Vec3& position, const Color3B& color, float range);
    LightType getLightType() const override { return LightType::POINT; }

    float getRange() const { return _range; }
    void setRange(float range) { _range = range; }

protected:
    float _range = 0.0f;
};

class SpotLight : public BaseLight {
public:
    static SpotLight* create(const Vec3& direction, const Vec3& position, const Color3B& color, float innerAngle,
                             float outerAngle, float range);
    LightType getLightType() const override { return LightType::SPOT; }

    void setDirection(const Vec3& direction) { rotateToDirection(direction); }
    Vec3 getDirection() const { return directionOf(getNodeToParentTransform()); }
    Vec3 getDirectionInWorld() const { return directionOf(getNodeToWorldTransform()); }
    float getRange() const { return _range; }
    void setRange(float range) { _range = range; }
    // Angles in radians; the cosines follow.
    void setInnerAngle(float angle);
    float getInnerAngle() const { return _innerAngle; }
    float getCosInnerAngle() const { return _cosInnerAngle; }
    void setOuterAngle(float angle);
    float getOuterAngle() const { return _outerAngle; }
    float getCosOuterAngle() const { return _cosOuterAngle; }

protected:
    float _range = 0.0f;
    float _innerAngle = 0.0f;
    float _cosInnerAngle = 1.0f;
    float _outerAngle = 0.0f;
    float _cosOuterAngle = 1.0f;
};

class AmbientLight : public BaseLight {
public:
    static AmbientLight* create(const Color3B& color);
    LightType getLightType() const override { return LightType::AMBIENT; }
};

} // namespace ge
