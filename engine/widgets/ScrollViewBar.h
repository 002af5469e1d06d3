#pragma once
// The thin bar with round ends a scroll view shows along its right or bottom
// edge: its length shows how much of the content is visible, its place where;
// it shortens fast while the content is pulled past an edge and fades out a
// moment after scrolling stops. It takes no touches.
#include <cstdint>

#include "engine/foundation/Retained.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/scene/ProtectedNode.h"

namespace ge {

class Sprite;

namespace ui {

class ScrollView;

class ScrollViewBar : public ProtectedNode {
public:
    static ScrollViewBar* create(ScrollView* parent, std::int32_t direction);

    bool init() override;
    void onEnter() override;
    void update(float deltaTime) override;

    void setPositionFromCorner(const Vec2& positionFromCorner);
    Vec2 getPositionFromCorner() const;
    void setWidth(float width);
    float getWidth() const;
    void setAutoHideEnabled(bool enabled);
    bool isAutoHideEnabled() const { return _autoHideEnabled; }
    void setAutoHideTime(float seconds) { _autoHideTime = seconds; }
    float getAutoHideTime() const { return _autoHideTime; }
    // The opacity of the bar while shown; what is displayed follows at the
    // next movement or fade step.
    void setOpacity(std::uint8_t opacity) override { _opacity = opacity; }
    std::uint8_t getOpacity() const override { return _opacity; }

    virtual void onContentMoved(const Vec2& outOfBoundary);
    void onPressBegan();
    void onPressEnded();

protected:
    ScrollViewBar(ScrollView* parent, std::int32_t direction);

private:
    void updateLength(float length);
    void showAtShownOpacity();

    WeakHandle<ScrollView> _parentScroll; // not retained: the view owns the bar
    std::int32_t _direction;
    Retained<Sprite> _upperHalfCircle;
    Retained<Sprite> _lowerHalfCircle;
    Retained<Sprite> _body;
    std::uint8_t _opacity = 102;
    float _marginFromBoundary = 20.0f;
    float _marginForLength = 20.0f;
    bool _touching = false;
    bool _autoHideEnabled = true;
    float _autoHideTime = 0.2f;
    float _autoHideRemainingTime = 0.0f;
};

} // namespace ui
} // namespace ge
