#pragma once
// Shows part of a sprite by a percentage: a pie opening around a midpoint
// (radial) or a rectangle growing from a midpoint (bar). The timer builds its
// own small vertex array from the sprite's quad and draws it with one command.
#include <cstdint>
#include <vector>

#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/scene/Node.h"

namespace ge {

class Sprite;

class ProgressTimer : public Node {
public:
    enum class Type : std::int32_t {
        RADIAL = 0,
        BAR = 1
    };

    static ProgressTimer* create(Sprite* sprite);

    ProgressTimer() = default;
    ~ProgressTimer() override;

    bool initWithSprite(Sprite* sprite);

    Type getType() const { return _type; }
    void setType(Type type);
    float getPercentage() const { return _percentage; }
    // Clamped to 0..100 (NaN to 0), a value outside said; the geometry is
    // rebuilt when it changes.
    void setPercentage(float percentage);
    Sprite* getSprite() const { return _sprite; }
    // Null leaves a timer that draws nothing.
    void setSprite(Sprite* sprite);
    const Vec2& getMidpoint() const { return _midpoint; }
    // Clamped to 0..1 on each axis; a radial pie shows it at the next rebuild.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    void setBarChangeRate(const Vec2& rate) { _barChangeRate = rate; }
    bool isReverseDirection() const { return _reverseDirection; }
    void setReverseDirection(bool reverse) { _reverseDirection = reverse; }
    void setReverseProgress(bool reverse);

    void setColor(const Color3B& color) override;
    const Color3B& getColor() const override;
    void setOpacity(std::uint8_t opacity) override;
    std::uint8_t getOpacity() const override;

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    const std::vector<V2F_C4B_T2F>& getVertices() const { return _vertexData; }

protected:
    void updateColor() override;

private:
    void updateProgress();
    void updateRadial();
    void updateBar();
    Vec2 boundaryTexCoord(int index) const;
    Vec2 textureCoordFromAlphaPoint(Vec2 alpha) const;
    Vec2 vertexFromAlphaPoint(Vec2 alpha) const;
    void freeVertices() { _vertexData.clear(); }
    void onDraw(const Mat4& transform);

    Type _type = Type::RADIAL;
    Vec2 _midpoint;
    Vec2 _barChangeRate;
    float _percentage = 0.0f;
    Sprite* _sprite = nullptr; // retained
    std::vector<V2F_C4B_T2F> _vertexData; // empty: no geometry
    CustomCommand _customCommand;
    bool _reverseDirection = false;
    // The midpoint the radial vertices were built for: a change rebuilds them all.
    Vec2 _builtMidpoint{-1, -1};
};

} // namespace ge
