#pragma once
// Key frames of the older studio action lists: one target value of one
// widget property at a frame index, turned into a timed engine action with
// the frame's easing.
#include "engine/foundation/Color.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"

#include <vector>

namespace ge {
class ActionInterval;
}

namespace ge::studio {

enum FrameType : int {
    kKeyframeMove = 0,
    kKeyframeScale = 1,
    kKeyframeRotate = 2,
    kKeyframeTint = 3,
    kKeyframeFade = 4,
    kKeyframeMax = 5,
};

class ActionFrame : public Ref {
public:
    ActionFrame() = default;

    // The action taking a widget to this frame's value over the duration;
    // null for a plain frame.
    virtual ActionInterval* getAction(float duration);
    // The same, from the source frame's value where a kind needs it.
    virtual ActionInterval* getAction(float duration, ActionFrame* sourceFrame);
    virtual void setEasingParameter(const std::vector<float>& parameter) { _parameter = parameter; }
    // The action in the easing of the frame's tween type (itself for 0 and
    // for types with no easing).
    virtual ActionInterval* wrapWithEasing(ActionInterval* action);

    void setFrameIndex(int index) { _frameIndex = index; }
    int getFrameIndex() const { return _frameIndex; }
    void setFrameTime(float time) { _time = time; }
    float getFrameTime() const { return _time; }
    void setFrameType(int type) { _frameType = type; }
    int getFrameType() const { return _frameType; }
    void setEasingType(int type) { _easingType = type; }
    int getEasingType() const { return _easingType; }

protected:
    int _frameType = 0;
    int _frameIndex = 0;
    float _time = 0;
    int _easingType = 0;
    std::vector<float> _parameter;
};

class ActionMoveFrame : public ActionFrame {
public:
    ActionMoveFrame() { _frameType = kKeyframeMove; }
    void setPosition(const Vec2& position) { _position = position; }
    Vec2 getPosition() const { return _position; }
    ActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

private:
    Vec2 _position;
};

class ActionScaleFrame : public ActionFrame {
public:
    ActionScaleFrame() { _frameType = kKeyframeScale; }
    void setScaleX(float scaleX) { _scaleX = scaleX; }
    float getScaleX() const { return _scaleX; }
    void setScaleY(float scaleY) { _scaleY = scaleY; }
    float getScaleY() const { return _scaleY; }
    ActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

private:
    float _scaleX = 1;
    float _scaleY = 1;
};

class ActionRotationFrame : public ActionFrame {
public:
    ActionRotationFrame() { _frameType = kKeyframeRotate; }
    void setRotation(float rotation) { _rotation = rotation; }
    float getRotation() const { return _rotation; }
    ActionInterval* getAction(float duration) override;
    // Relative to the source frame's rotation when there is one.
    ActionInterval* getAction(float duration, ActionFrame* sourceFrame) override;

private:
    float _rotation = 0;
};

class ActionTintFrame : public ActionFrame {
public:
    ActionTintFrame() { _frameType = kKeyframeTint; }
    void setColor(const Color3B& color) { _color = color; }
    Color3B getColor() const { return _color; }
    ActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

private:
    Color3B _color{255, 255, 255};
};

class ActionFadeFrame : public ActionFrame {
public:
    ActionFadeFrame() { _frameType = kKeyframeFade; }
    void setOpacity(int opacity) { _opacity = opacity; }
    int getOpacity() const { return _opacity; }
    ActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

private:
    int _opacity = 255;
};

} // namespace ge::studio
