#pragma once
// A hue ring: a slider runs around a ring image and its angle is the hue in
// degrees. The picker is an invisible touch area; its sprites live in a
// target node given at initialisation.
#include "engine/extensions/Control.h"

namespace ge {
class Sprite;
}

namespace ge::extension {

class ControlHuePicker : public Control {
public:
    static ControlHuePicker* create(Node* target, Vec2 position);
    virtual bool initWithTargetAndPos(Node* target, Vec2 position);

    void setEnabled(bool enabled) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;

    virtual float getHue() const { return _hue; }
    virtual void setHue(float hue);
    virtual float getHuePercentage() const { return _huePercentage; }
    virtual void setHuePercentage(float percentage);
    virtual Sprite* getBackground() const { return _background; }
    virtual void setBackground(Sprite* background);
    virtual Sprite* getSlider() const { return _slider; }
    virtual void setSlider(Sprite* slider);
    virtual Vec2 getStartPos() const { return _startPos; }

    ControlHuePicker();
    ~ControlHuePicker() override;

private:
    // Moves the slider to a touch on the ring; false when the touch is off it.
    bool checkSliderPosition(Vec2 location);

    float _hue = 0;
    float _huePercentage = 0;
    Sprite* _background = nullptr; // retained
    Sprite* _slider = nullptr; // retained
    Vec2 _startPos;
};

} // namespace ge::extension
