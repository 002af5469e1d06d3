#pragma once
// Two buttons side by side, minus and plus, stepping a value between bounds
// (optionally wrapping), repeating while a half is held; each end's label
// greys out once it is reached.
#include "engine/extensions/Control.h"

namespace ge {
class Label;
class Sprite;
} // namespace ge

namespace ge::extension {

class ControlStepper : public Control {
public:
    enum class Part : std::int32_t {
        MINUS = 0,
        PLUS = 1,
        NONE = 2
    };

    static ControlStepper* create(Sprite* minusSprite, Sprite* plusSprite);
    bool initWithMinusSpriteAndPlusSprite(Sprite* minusSprite, Sprite* plusSprite);

    void update(float dt) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    virtual void setWraps(bool wraps);
    virtual void setMinimumValue(double minimumValue);
    virtual void setMaximumValue(double maximumValue);
    virtual void setValue(double value);
    virtual double getValue() const { return _value; }
    virtual void setStepValue(double stepValue) { _stepValue = stepValue; }
    virtual void setValueWithSendingEvent(double value, bool send);
    virtual bool isContinuous() const { return _continuous; }
    virtual Sprite* getMinusSprite() const { return _minusSprite; }
    virtual void setMinusSprite(Sprite* sprite);
    virtual Sprite* getPlusSprite() const { return _plusSprite; }
    virtual void setPlusSprite(Sprite* sprite);
    virtual Label* getMinusLabel() const { return _minusLabel; }
    virtual void setMinusLabel(Label* label);
    virtual Label* getPlusLabel() const { return _plusLabel; }
    virtual void setPlusLabel(Label* label);

    void startAutorepeat();
    void stopAutorepeat();
    // Picks the half under a location in node space and highlights it.
    void updateLayoutUsingTouchLocation(Vec2 location);
    Part getTouchedPart() const { return _touchedPart; }

    ControlStepper();
    ~ControlStepper() override;

private:
    void whitenBothHalves();

    double _value = 0;
    bool _continuous = false;
    bool _autorepeat = false;
    bool _wraps = false;
    double _minimumValue = 0;
    double _maximumValue = 0;
    double _stepValue = 0;
    bool _touchInsideFlag = false;
    Part _touchedPart = Part::NONE;
    int _autorepeatCount = 0;
    Sprite* _minusSprite = nullptr; // retained
    Sprite* _plusSprite = nullptr; // retained
    Label* _minusLabel = nullptr; // retained
    Label* _plusLabel = nullptr; // retained
};

} // namespace ge::extension
