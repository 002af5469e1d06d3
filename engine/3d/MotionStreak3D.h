#pragma once
// A fading ribbon in 3D behind a moving point. Setting the position moves
// the ribbon's head, not the node (which stays at its parent's origin), so
// the ribbon's points are positions in the parent's space. Each point's two
// vertices lie across the sweep axis at the moment it is added.
#include <cstdint>
#include <string>

#include "engine/renderer/CustomCommand.h"
#include "engine/scene/Node.h"
#include "engine/scene/StreakPoints.h"
#include "engine/scene/TextureProtocol.h"

namespace ge {

class MotionStreak3D : public Node, public TextureProtocol {
public:
    // Null when the fade time is not positive or implies an unreasonable
    // point count (logged).
    static MotionStreak3D* create(float fade, float minSeg, float stroke, const Color3B& color,
                                  const std::string& path);
    static MotionStreak3D* create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

    MotionStreak3D() = default;
    ~MotionStreak3D() override;

    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path);
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

    void tintWithColor(const Color3B& color);
    void reset() { _trail.count = 0; }

    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    void setSweepAxis(const Vec3& axis) { _sweepAxis = axis.getNormalized(); }
    const Vec3& getSweepAxis() const { return _sweepAxis; }
    float getStroke() const { return _trail.stroke; }
    void setStroke(float stroke) { _trail.stroke = stroke; }
    bool isStartingPositionInitialized() const { return _startingPositionInitialized; }
    void setStartingPositionInitialized(bool initialized) { _startingPositionInitialized = initialized; }
    unsigned int getNumberOfPoints() const { return _trail.count; }
    unsigned int getMaxPoints() const { return _trail.maxPoints; }

    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setPosition3D(const Vec3& position) override;
    void setPositionX(float x) override;
    void setPositionY(float y) override;
    const Vec2& getPosition() const override;
    void getPosition(float* x, float* y) const override;
    float getPositionX() const override { return _positionR.x; }
    float getPositionY() const override { return _positionR.y; }
    Vec3 getPosition3D() const override { return Vec3(_positionR.x, _positionR.y, getPositionZ()); }

    // The ribbon keeps its own orientation: rotating the node does nothing.
    void setRotation3D(const Vec3&) override {}
    void setRotationQuat(const Quaternion&) override {}

    std::uint8_t getOpacity() const override { return 0; }
    void setOpacity(std::uint8_t) override {}
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() const override { return false; }

    void update(float delta) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

private:
    void onDraw(const Mat4& transform);

    bool _startingPositionInitialized = false;
    Texture2D* _texture = nullptr; // retained
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    Vec3 _positionR;
    mutable Vec2 _positionR2D;
    Vec3 _sweepAxis{0.0f, 1.0f, 0.0f};
    StreakTrail<Vec3> _trail;
    CustomCommand _customCommand;
};

} // namespace ge
