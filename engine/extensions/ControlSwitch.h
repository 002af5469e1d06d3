/*
 * Splits the switch in two: ControlSwitchSprite holds the parts and the single offset that places
 * them, while ControlSwitch holds the on/off state and turns touches into offsets. The sprite is
 * also an ActionTweenDelegate, so an action run on it can animate that offset. Both are made
 * through create, which runs the init; setOn and the touch handlers use the sprite without a null
 * check and so need that init to have succeeded.
 */
#pragma once
// An on/off switch: a mask-shaped sprite clips a strip of the "on" picture,
// the thumb and the "off" picture (with optional labels), which follows the
// finger and settles on or off when the touch ends.
#include <string>

#include "engine/actions/ActionTween.h"
#include "engine/extensions/Control.h"
#include "engine/scene/Sprite.h"

namespace ge {
class ClippingNode;
class Label;
} // namespace ge

namespace ge::extension {

class ControlSwitchSprite : public Sprite, public ActionTweenDelegate {
public:
    static ControlSwitchSprite* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                       Label* onLabel, Label* offLabel);
    bool initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                            Label* onLabel, Label* offLabel);

    // The key is not examined: the strip has one animated value.
    void applyTweenValue(float value, const std::string& key) override;

    virtual float getOnPosition() const { return _onPosition; }
    // Stores the bound only: the strip is neither clamped to it nor moved until the next
    // setSliderXPosition.
    virtual void setOnPosition(float position) { _onPosition = position; }
    virtual float getOffPosition() const { return _offPosition; }
    virtual void setOffPosition(float position) { _offPosition = position; }
    virtual Texture2D* getMaskTexture() const { return _maskTexture; }
    virtual void setMaskTexture(Texture2D* texture);
    virtual Sprite* getOnSprite() const { return _onSprite; }
    virtual void setOnSprite(Sprite* sprite);
    virtual Sprite* getOffSprite() const { return _offSprite; }
    virtual void setOffSprite(Sprite* sprite);
    virtual Sprite* getThumbSprite() const { return _thumbSprite; }
    virtual void setThumbSprite(Sprite* sprite);
    virtual Label* getOnLabel() const { return _onLabel; }
    virtual void setOnLabel(Label* label);
    virtual Label* getOffLabel() const { return _offLabel; }
    virtual void setOffLabel(Label* label);

    float getSliderXPosition() const { return _sliderXPosition; }
    // Clamped to the off..on range, then laid out.
    void setSliderXPosition(float position);
    void needsLayout();

    ControlSwitchSprite();
    ~ControlSwitchSprite() override;

private:
    // The x of the on picture's left edge, from which the other parts are placed.
    float _sliderXPosition = 0;
    float _onPosition = 0;
    // Negative whenever the on picture is wider than half the thumb; the clamp relies on it not
    // exceeding _onPosition.
    float _offPosition = 0;
    Texture2D* _maskTexture = nullptr; // parts retained
    Sprite* _onSprite = nullptr;
    Sprite* _offSprite = nullptr;
    Sprite* _thumbSprite = nullptr;
    Label* _onLabel = nullptr;
    Label* _offLabel = nullptr;
    Sprite* _clipperStencil = nullptr;
};

class ControlSwitch : public Control {
public:
    static ControlSwitch* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite);
    static ControlSwitch* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                 Label* onLabel, Label* offLabel);
    bool initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                            Label* onLabel = nullptr, Label* offLabel = nullptr);

    void setEnabled(bool enabled) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // Moves the strip without a tween but still sends VALUE_CHANGED.
    void setOn(bool isOn) { setOn(isOn, false); }
    void setOn(bool isOn, bool animated);
    bool isOn() const { return _on; }
    bool hasMoved() const { return _moved; }
    Vec2 locationFromTouch(Touch* touch);
    ControlSwitchSprite* getSwitchSprite() const { return _switchSprite; }

    ControlSwitch();
    ~ControlSwitch() override;

private:
    void settle(Touch* touch);

    ControlSwitchSprite* _switchSprite = nullptr; // retained
    // Despite the name, this is the finger's x minus the strip's offset when the touch began;
    // subtracting it from a later x gives the new offset.
    float _initialTouchXPosition = 0;
    // Reset when a touch is accepted, not when it ends, so hasMoved still describes the last touch
    // afterwards.
    bool _moved = false;
    // initWithMaskSprite sets this to true, so a newly created switch is on.
    bool _on = false;
};

} // namespace ge::extension
