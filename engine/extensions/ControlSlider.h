/*
 * Declares a slider that keeps one value inside a range and a second, possibly narrower, pair of
 * allowed bounds for touches. The value setters lead to setValue, which lays out the sprites and
 * sends VALUE_CHANGED. The sprites can be replaced one by one, and the layout and the start of a
 * touch do nothing unless all four are present.
 */
#pragma once
// A horizontal slider: a background, a progress bar cropped at the thumb, a
// thumb and a selected thumb shown while a touch drags it.
#include <string>

#include "engine/extensions/Control.h"

namespace ge {
class Sprite;
}

namespace ge::extension {

class ControlSlider : public Control {
public:
    // Without a selected thumb picture, the pressed look is a tinted copy of the normal thumb.
    static ControlSlider* create(const std::string& bgFile, const std::string& progressFile,
                                 const std::string& thumbFile);
    static ControlSlider* create(const std::string& bgFile, const std::string& progressFile,
                                 const std::string& thumbFile, const std::string& selectedThumbFile);
    // The create functions return null when a sprite is null, which is also how an unreadable file
    // ends.
    static ControlSlider* create(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite);
    static ControlSlider* create(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite,
                                 Sprite* selectedThumbSprite);

    void setEnabled(bool enabled) override;
    // Places the thumbs and crops the progress bar from the current value.
    void needsLayout() override;
    bool isTouchInside(Touch* touch) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    virtual bool initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite);
    virtual bool initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite,
                                 Sprite* selectedThumbSprite);
    // Also overwrites the allowed maximum, and moves the minimum down if the two would meet.
    virtual void setMaximumValue(float value);
    virtual void setValue(float value);
    virtual void setMinimumValue(float value);
    virtual float getValue() const { return _value; }
    virtual float getMinimumValue() const { return _minimumValue; }
    virtual float getMaximumValue() const { return _maximumValue; }
    virtual float getMinimumAllowedValue() const { return _minimumAllowedValue; }
    // Takes effect at the next touch: the current value is neither clamped again nor announced.
    // Set it after setMinimumValue, which overwrites it.
    virtual void setMinimumAllowedValue(float value) { _minimumAllowedValue = value; }
    virtual float getMaximumAllowedValue() const { return _maximumAllowedValue; }
    virtual void setMaximumAllowedValue(float value) { _maximumAllowedValue = value; }
    virtual Sprite* getThumbSprite() const { return _thumbSprite; }
    virtual void setThumbSprite(Sprite* sprite);
    virtual Sprite* getSelectedThumbSprite() const { return _selectedThumbSprite; }
    virtual void setSelectedThumbSprite(Sprite* sprite);
    virtual Sprite* getProgressSprite() const { return _progressSprite; }
    virtual void setProgressSprite(Sprite* sprite);
    virtual Sprite* getBackgroundSprite() const { return _backgroundSprite; }
    virtual void setBackgroundSprite(Sprite* sprite);

    // The touch in the slider's space, x kept on the background.
    Vec2 locationFromTouch(Touch* touch);

    ControlSlider();
    ~ControlSlider() override;

private:
    // Defined in the source file, so it can be instantiated only there.
    template <class Init>
    static ControlSlider* make(Init init);
    // Has to hold before endTracking, which uses both thumbs without checking them.
    bool hasAllSprites() const { return _thumbSprite && _selectedThumbSprite && _progressSprite && _backgroundSprite; }
    // Expects x in the slider's own space, measured from the background's left edge.
    float valueForLocation(const Vec2& location) const;
    void endTracking();

    float _value = 0;
    float _minimumValue = 0;
    float _maximumValue = 0;
    // These two bound only the values read from a position; setValue ignores them.
    float _minimumAllowedValue = 0;
    float _maximumAllowedValue = 0;
    Sprite* _thumbSprite = nullptr; // the four sprites are retained
    Sprite* _selectedThumbSprite = nullptr;
    Sprite* _progressSprite = nullptr;
    Sprite* _backgroundSprite = nullptr;
};

} // namespace ge::extension
