/*
 * Turns a drag around a knob's centre into a value between two bounds. The touch handlers pass
 * locations to potentiometerBegan, potentiometerMoved and potentiometerEnded; the move step
 * converts the angle swept since _previousLocation into a change of value, so pressing alone
 * changes nothing. Every change goes through setValue, which clamps, redraws the timer and the
 * thumb and then sends VALUE_CHANGED. The timer's position serves as the centre for the hit test
 * and for the angles.
 */
#include "engine/extensions/ControlPotentiometer.h"

#include <cmath>
#include <new>

#include "engine/extensions/ControlHelpers.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"

namespace ge::extension {

// Returns null when a picture does not load. The knob is deleted directly on failure because it
// joins the autorelease pool only after a successful init.
ControlPotentiometer* ControlPotentiometer::create(const std::string& trackFile, const std::string& progressFile,
                                                   const std::string& thumbFile)
{
    auto* knob = new (std::nothrow) ControlPotentiometer();
    if (!knob)
        return nullptr;
    Sprite* progress = Sprite::create(progressFile);
    if (!knob->initWithTrackSprite_ProgressTimer_ThumbSprite(Sprite::create(trackFile),
                                                             progress ? ProgressTimer::create(progress) : nullptr,
                                                             Sprite::create(thumbFile))) {
        delete knob;
        return nullptr;
    }
    knob->autorelease();
    return knob;
}

ControlPotentiometer::ControlPotentiometer() = default;

ControlPotentiometer::~ControlPotentiometer()
{
    assignRetained(_thumbSprite, static_cast<Sprite*>(nullptr));
    assignRetained(_progressTimer, static_cast<ProgressTimer*>(nullptr));
}

bool ControlPotentiometer::initWithTrackSprite_ProgressTimer_ThumbSprite(Sprite* trackSprite,
                                                                         ProgressTimer* progressTimer,
                                                                         Sprite* thumbSprite)
{
    // An unreadable picture makes no knob.
    if (!Control::init() || !trackSprite || !progressTimer || !thumbSprite)
        return false;
    // The parts are stored before setValue at the end, which draws the starting value through
    // them. The thumb takes the timer's position because both turn around the same centre.
    setProgressTimer(progressTimer);
    setThumbSprite(thumbSprite);
    thumbSprite->setPosition(progressTimer->getPosition());
    addChild(thumbSprite, 2);
    addChild(progressTimer, 1);
    addChild(trackSprite);
    setContentSize(trackSprite->getContentSize());
    _minimumValue = 0;
    _maximumValue = 1;
    setValue(_minimumValue);
    return true;
}

void ControlPotentiometer::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    if (_thumbSprite)
        _thumbSprite->setOpacity(enabled ? 255 : 128);
}

// The share of the range drives both parts: with bounds 0 and 200, a value of 50 gives 0.25, so
// the timer shows 25 percent and the thumb stands at 90 degrees. The event is sent even when the
// value did not change, and it comes last so that handlers find the knob already redrawn.
void ControlPotentiometer::setValue(float value)
{
    value = ControlHelpers::clampValue(value, _minimumValue, _maximumValue);
    _value = value;
    const float range = _maximumValue - _minimumValue;
    // A range lost to float rounding shows the knob at its start.
    const float percent = range > 0 ? (value - _minimumValue) / range : 0.0f;
    if (_progressTimer)
        _progressTimer->setPercentage(percent * 100.0f);
    if (_thumbSprite)
        _thumbSprite->setRotation(percent * 360.0f);
    sendActionsForControlEvents(static_cast<int>(EventType::VALUE_CHANGED));
}

// A new bound keeps the value where it can (clamped), instead of jumping to
// the other end.
void ControlPotentiometer::setMinimumValue(float minimumValue)
{
    // A minimum at or above the maximum pushes the maximum to one above it. With bounds 0 and 1
    // and a value of 0.5, a new minimum of 5 gives the range 5 to 6 and the value 5.
    _minimumValue = minimumValue;
    if (_maximumValue <= minimumValue)
        _maximumValue = minimumValue + 1;
    setValue(_value);
}

// Mirrors setMinimumValue: a maximum of -2 on a knob with bounds 0 and 1 moves the minimum to -3,
// and the value is clamped to -2.
void ControlPotentiometer::setMaximumValue(float maximumValue)
{
    _maximumValue = maximumValue;
    if (_minimumValue >= maximumValue)
        _minimumValue = maximumValue - 1;
    setValue(_value);
}

// The touch area is a circle, not the bounding box: a 100 by 80 knob reacts within 40 units of the
// timer's position, the rim itself excluded.
bool ControlPotentiometer::isTouchInside(Touch* touch)
{
    if (!touch || !_progressTimer)
        return false;
    const Vec2 location = getTouchLocation(touch);
    const float distance = distanceBetweenPointAndPoint(_progressTimer->getPosition(), location);
    const Size size = getContentSize();
    return distance < std::min(size.width, size.height) / 2;
}

bool ControlPotentiometer::onTouchBegan(Touch* touch, Event*)
{
    if (!isTouchInside(touch) || !isEnabled() || !isVisible())
        return false;
    // The first move measures its angle from this point, so it must be stored before any move
    // arrives.
    _previousLocation = getTouchLocation(touch);
    potentiometerBegan(_previousLocation);
    return true;
}

void ControlPotentiometer::onTouchMoved(Touch* touch, Event*)
{
    potentiometerMoved(getTouchLocation(touch));
}

void ControlPotentiometer::onTouchEnded(Touch* touch, Event*)
{
    potentiometerEnded(getTouchLocation(touch));
}

void ControlPotentiometer::onTouchCancelled(Touch* touch, Event*)
{
    // The value stays; the pressed look must not.
    potentiometerEnded(getTouchLocation(touch));
}

float ControlPotentiometer::distanceBetweenPointAndPoint(Vec2 point1, Vec2 point2)
{
    const float dx = point1.x - point2.x;
    const float dy = point1.y - point2.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Gives line A's angle minus line B's. Each lies between -180 and 180, so the difference can reach
// nearly a full turn either way and the caller has to fold it.
float ControlPotentiometer::angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(Vec2 beginLineA,
                                                                                               Vec2 endLineA,
                                                                                               Vec2 beginLineB,
                                                                                               Vec2 endLineB)
{
    const float a = endLineA.x - beginLineA.x;
    const float b = endLineA.y - beginLineA.y;
    const float c = endLineB.x - beginLineB.x;
    const float d = endLineB.y - beginLineB.y;
    const float atanA = static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(b)));
    const float atanB = static_cast<float>(std::atan2(static_cast<double>(c), static_cast<double>(d)));
    return static_cast<float>(static_cast<double>((atanA - atanB) * 180) / M_PI);
}

void ControlPotentiometer::potentiometerBegan(Vec2)
{
    setSelected(true);
    if (_thumbSprite)
        _thumbSprite->setColor(Color3B(166, 166, 166));
}

void ControlPotentiometer::potentiometerMoved(Vec2 location)
{
    if (!_progressTimer)
        return;
    const Vec2 centre = _progressTimer->getPosition();
    float angle =
        angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(centre, location, centre, _previousLocation);
    // Folds the difference to the shorter way round. Going from 170 to -170 degrees gives -340,
    // which becomes a turn of 20.
    if (angle > 180)
        angle -= 360;
    else if (angle < -180)
        angle += 360;
    // The value handler may take this control away: its own state first.
    _previousLocation = location;
    // The turn is added to the clamped value, so turning past an end is not remembered: with
    // bounds 0 and 1, a knob at 1 that is turned on and then back by 90 degrees drops to 0.75 at
    // once.
    setValue(_value + angle / 360.0f * (_maximumValue - _minimumValue));
}

void ControlPotentiometer::potentiometerEnded(Vec2)
{
    if (_thumbSprite)
        _thumbSprite->setColor(Color3B(255, 255, 255));
    setSelected(false);
}

void ControlPotentiometer::setThumbSprite(Sprite* sprite)
{
    ControlHelpers::assignPart(this, _thumbSprite, sprite);
}

void ControlPotentiometer::setProgressTimer(ProgressTimer* timer)
{
    ControlHelpers::assignPart(this, _progressTimer, timer);
}

} // namespace ge::extension
