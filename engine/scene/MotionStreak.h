#pragma once
// A fading ribbon behind a moving point. Setting the position moves the head
// of the ribbon, not the node; every frame the streak records the head,
// drops the points whose life ran out, and draws the rest as a textured
// strip whose opacity falls with age.
#include <cstdint>
#include <string>

#include "engine/renderer/CustomCommand.h"
#include "engine/scene/Node.h"
#include "engine/scene/StreakPoints.h"
#include "engine/scene/TextureProtocol.h"

namespace ge {

class MotionStreak : public Node, public TextureProtocol {
public:
    // Null when the fade time is not positive, the point count it implies is
    // unreasonable, or the arrays cannot be had (each with a log line).
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path);
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

    MotionStreak() = default;
    ~MotionStreak() override;

    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path);
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

    void tintWithColor(const Color3B& color);
    void reset() { _trail.count = 0; }

    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    bool isFastMode() const { return _fastMode; }
    void setFastMode(bool fastMode) { _fastMode = fastMode; }
    bool isStartingPositionInitialized() const { return _startingPositionInitialized; }
    void setStartingPositionInitialized(bool initialized) { _startingPositionInitialized = initialized; }
    float getStroke() const { return _trail.stroke; }
    void setStroke(float stroke) { _trail.stroke = stroke; }
    unsigned int getNumberOfPoints() const { return _trail.count; }
    unsigned int getMaxPoints() const { return _trail.maxPoints; }

    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setPositionX(float x) override;
    void setPositionY(float y) override;
    const Vec2& getPosition() const override { return _positionR; }
    void getPosition(float* x, float* y) const override;
    float getPositionX() const override { return _positionR.x; }
    float getPositionY() const override { return _positionR.y; }
    Vec3 getPosition3D() const override { return Vec3(_positionR.x, _positionR.y, getPositionZ()); }

    std::uint8_t getOpacity() const override { return 0; }
    void setOpacity(std::uint8_t) override {}
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() const override { return false; }

    void update(float delta) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

private:
    void onDraw(const Mat4& transform);

    bool _fastMode = false;
    bool _startingPositionInitialized = false;
    Texture2D* _texture = nullptr; // retained
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    Vec2 _positionR;
    StreakTrail<Vec2> _trail;
    CustomCommand _customCommand;
};

} // namespace ge
