/*
 * Declares a knob whose value changes by relative turning: each move is measured against the
 * previous touch location, not against the thumb's angle. The bounds, the value and the two moving
 * parts are kept in step by setValue, which the bound setters also call. The part getters may
 * return null, and the drawing code checks for that.
 */
#pragma once
// A rotary knob: a track, a progress timer showing the value as a percentage
// and a thumb rotated by it; dragging around the centre turns it, one full
// turn covering the range.
#include <string>

#include "engine/extensions/Control.h"

namespace ge {
class ProgressTimer;
class Sprite;
} // namespace ge

namespace ge::extension {

class ControlPotentiometer : public Control {
public:
    static ControlPotentiometer* create(const std::string& trackFile, const std::string& progressFile,
                                        const std::string& thumbFile);
    // Must succeed before the knob is used: it stores the parts, adds them as children and sets
    // the range to 0 to 1. Returns false if any part is null.
    bool initWithTrackSprite_ProgressTimer_ThumbSprite(Sprite* trackSprite, ProgressTimer* progressTimer,
                                                       Sprite* thumbSprite);

    void setEnabled(bool enabled) override;
    bool isTouchInside(Touch* touch) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // Clamps to the bounds, redraws and sends VALUE_CHANGED on each call.
    void setValue(float value);
    float getValue() const { return _value; }
    void setMinimumValue(float minimumValue);
    float getMinimumValue() const { return _minimumValue; }
    void setMaximumValue(float maximumValue);
    float getMaximumValue() const { return _maximumValue; }

    virtual Sprite* getThumbSprite() const { return _thumbSprite; }
    virtual void setThumbSprite(Sprite* sprite);
    virtual ProgressTimer* getProgressTimer() const { return _progressTimer; }
    virtual void setProgressTimer(ProgressTimer* timer);
    virtual Vec2 getPreviousLocation() const { return _previousLocation; }
    // Sets the point the next potentiometerMoved measures from; code that drives a drag without
    // onTouchBegan has to set it first.
    virtual void setPreviousLocation(Vec2 location) { _previousLocation = location; }

    void potentiometerBegan(Vec2 location);
    // Can end in a VALUE_CHANGED handler that removes the knob, so nothing in it runs after
    // setValue.
    void potentiometerMoved(Vec2 location);
    void potentiometerEnded(Vec2 location);
    float distanceBetweenPointAndPoint(Vec2 point1, Vec2 point2);
    // Measured from +y towards +x.
    float angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(Vec2 beginLineA, Vec2 endLineA,
                                                                             Vec2 beginLineB, Vec2 endLineB);

    ControlPotentiometer();
    ~ControlPotentiometer() override;

private:
    float _value = 0;
    float _minimumValue = 0;
    // Equal to the minimum until init runs; setValue shows such an empty range as the start
    // position.
    float _maximumValue = 0;
    Sprite* _thumbSprite = nullptr; // retained
    ProgressTimer* _progressTimer = nullptr; // retained
    Vec2 _previousLocation;
};

} // namespace ge::extension
