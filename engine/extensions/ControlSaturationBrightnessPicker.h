#pragma once
// A square colour box inside a circle: a slider moves in it, its position
// giving saturation (across) and brightness (up); the box is tinted with the
// pure colour of the current hue. Its sprites live in a target node.
#include "engine/extensions/Control.h"
#include "engine/extensions/ControlHelpers.h"

namespace ge {
class Sprite;
}

namespace ge::extension {

class ControlSaturationBrightnessPicker : public Control {
public:
    static ControlSaturationBrightnessPicker* create(Node* target, Vec2 position);

    void setEnabled(bool enabled) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;

    virtual float getSaturation() const { return _saturation; }
    virtual float getBrightness() const { return _brightness; }
    virtual Sprite* getBackground() const { return _background; }
    virtual Sprite* getOverlay() const { return _overlay; }
    virtual Sprite* getShadow() const { return _shadow; }
    virtual Sprite* getSlider() const { return _slider; }
    virtual Vec2 getStartPos() const { return _startPos; }
    virtual bool initWithTargetAndPos(Node* target, Vec2 position);
    virtual void updateBackgroundForHue(HsvColor hsv);
    virtual void updateSliderForHSV(HsvColor hsv);

    ControlSaturationBrightnessPicker();
    ~ControlSaturationBrightnessPicker() override;

private:
    // Places the slider (kept inside the circle) and reads the values from
    // the nearest point of the box.
    void updateWithSliderPosition(Vec2 location);
    // Moves the slider to a touch inside the circle; false when outside.
    bool checkSliderPosition(Vec2 location);

    float _saturation = 0;
    float _brightness = 0;
    // Shown by the target node, retained here too so a picker that outlives
    // its target never reaches a freed sprite.
    Sprite* _background = nullptr;
    Sprite* _overlay = nullptr;
    Sprite* _shadow = nullptr;
    Sprite* _slider = nullptr;
    Vec2 _startPos;
    int _boxPos = 35;
    int _boxSize = 0;
};

} // namespace ge::extension
