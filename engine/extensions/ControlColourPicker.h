#pragma once
// A colour picker made of a hue ring and a saturation/brightness box drawn
// from one sprite sheet. It keeps the colour as hue, saturation and value,
// shows it as its own node colour and keeps the two pickers in step.
#include "engine/extensions/Control.h"
#include "engine/extensions/ControlHelpers.h"

namespace ge {
class Sprite;
}

namespace ge::extension {

class ControlHuePicker;
class ControlSaturationBrightnessPicker;

class ControlColourPicker : public Control {
public:
    static constexpr const char* kSpriteSheet = "extensions/GEControlColourPickerSpriteSheet.plist";
    static constexpr const char* kSpriteSheetTexture = "extensions/GEControlColourPickerSpriteSheet.png";

    static ControlColourPicker* create();

    void setColor(const Color3B& colour) override;
    bool init() override;
    void setEnabled(bool enabled) override;
    bool onTouchBegan(Touch* touch, Event* event) override;

    virtual ControlSaturationBrightnessPicker* getcolourPicker() const { return _colourPicker; }
    virtual void setcolourPicker(ControlSaturationBrightnessPicker* picker);
    virtual ControlHuePicker* getHuePicker() const { return _huePicker; }
    virtual void setHuePicker(ControlHuePicker* picker);
    virtual Sprite* getBackground() const { return _background; }
    virtual void setBackground(Sprite* background);

    void hueSliderValueChanged(Ref* sender, EventType event);
    void colourSliderValueChanged(Ref* sender, EventType event);

    ControlColourPicker();
    ~ControlColourPicker() override;

private:
    void refresh();
    void showColour();

    HsvColor _hsv;
    ControlSaturationBrightnessPicker* _colourPicker = nullptr; // retained
    ControlHuePicker* _huePicker = nullptr; // retained
    Sprite* _background = nullptr; // retained
};

} // namespace ge::extension
