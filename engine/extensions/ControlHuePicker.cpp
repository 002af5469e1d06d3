/*
 * Turns a touch on a ring into a hue from 0 to 360 and places a slider picture to match. Touches
 * go through checkSliderPosition(), which tests the distance, converts the angle and calls
 * setHue() before it sends VALUE_CHANGED; setHue() called from outside moves the slider silently.
 * Both pictures are children of the target node given at init, not of this control, which merely
 * retains them, so their positions are in the target's space.
 */
#include "engine/extensions/ControlHuePicker.h"

#include <cmath>
#include <new>

#include "engine/extensions/ControlHelpers.h"
#include "engine/scene/Sprite.h"

namespace ge::extension {

namespace {

// The ring as the touch test sees it, in the picker's own space.
constexpr float kRingInnerRadius = 59;
// Both radii are exclusive and measured from x -10, y 0. A touch at (60, 0) is 70 away and counts,
// while one at (0, 0) is 10 away and does not.
constexpr float kRingOuterRadius = 80;
constexpr float kRingCentreX = -10;
// Pulls the slider's path in from the edge of the picture: a ring 160 wide gives a path radius of
// 80 - 15 = 65.
constexpr float kSliderInset = 15;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;

} // namespace

ControlHuePicker* ControlHuePicker::create(Node* target, Vec2 position)
{
    auto* picker = new (std::nothrow) ControlHuePicker();
    if (!picker)
        return nullptr;
    picker->initWithTargetAndPos(target, position);
    picker->autorelease();
    return picker;
}

ControlHuePicker::ControlHuePicker() = default;

ControlHuePicker::~ControlHuePicker()
{
    removeAllChildrenWithCleanup(true);
    assignRetained(_background, static_cast<Sprite*>(nullptr));
    assignRetained(_slider, static_cast<Sprite*>(nullptr));
}

bool ControlHuePicker::initWithTargetAndPos(Node* target, Vec2 position)
{
    if (!Control::init() || !target)
        return false;
    setBackground(ControlHelpers::addSpriteToTarget("huePickerBackground.png", target, position, Vec2(0, 0)));
    setSlider(ControlHelpers::addSpriteToTarget("colourPicker.png", target, position, Vec2(0.5f, 0.5f)));
    // Without its pictures the picker stays an empty touch area.
    if (!_background || !_slider)
        return false;
    // Hue 0 lies on the left of the ring, so the slider starts at the left edge, halfway up.
    _slider->setPosition(Vec2(position.x, position.y + _background->getBoundingBox().size.height / 2));
    // The background is anchored at its lower left, so this point plus half the picture's size is
    // the ring's centre in the later calculations.
    _startPos = position;
    _hue = 0;
    _huePercentage = 0;
    return true;
}

void ControlHuePicker::setHue(float hue)
{
    _hue = hue;
    setHuePercentage(hue / 360.0f);
}

void ControlHuePicker::setHuePercentage(float percentage)
{
    _huePercentage = percentage;
    // Recomputed here so that the hue and the percentage agree whichever of the two setters was
    // called.
    _hue = percentage * 360.0f;
    // A colour without a hue (black or grey) leaves the slider where it was.
    if (!_background || !_slider || !std::isfinite(percentage))
        return;
    const Rect ring = _background->getBoundingBox();
    const Vec2 centre(_startPos.x + ring.size.width / 2, _startPos.y + ring.size.height / 2);
    const float limit = ring.size.width / 2 - kSliderInset;
    // The half turn matches the one added in checkSliderPosition(). Hue 90 gives -90 degrees,
    // which puts the slider at centre.y - limit; a touch there has an angle of -90 and reads as 90
    // again.
    const float angle = (percentage * 360.0f - 180.0f) * kRadiansPerDegree;
    _slider->setPosition(Vec2(centre.x + limit * std::cos(angle), centre.y + limit * std::sin(angle)));
}

bool ControlHuePicker::checkSliderPosition(Vec2 location)
{
    const float dx = location.x - kRingCentreX;
    const double distance = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(location.y) * location.y);
    if (!(distance > kRingInnerRadius && distance < kRingOuterRadius) || !_background)
        return false;
    const Rect ring = _background->getBoundingBox();
    const Vec2 centre(_startPos.x + ring.size.width / 2, _startPos.y + ring.size.height / 2);
    const float angle = std::atan2(location.y - centre.y, location.x - centre.x);
    // The angle runs from -180 to 180, so adding 180 brings the hue into 0 to 360.
    setHue(angle * kDegreesPerRadian + 180.0f);
    // Sent after setHue(), so handlers read the new hue. No member is used afterwards, as a
    // handler may release this picker.
    sendActionsForControlEvents(static_cast<int>(EventType::VALUE_CHANGED));
    return true;
}

bool ControlHuePicker::onTouchBegan(Touch* touch, Event*)
{
    if (!isEnabled() || !isVisible())
        return false;
    // The touch is claimed only when it starts on the ring.
    return checkSliderPosition(getTouchLocation(touch));
}

void ControlHuePicker::onTouchMoved(Touch* touch, Event*)
{
    // The result is ignored: a drag that strays off the ring changes nothing and takes effect
    // again once it returns.
    checkSliderPosition(getTouchLocation(touch));
}

void ControlHuePicker::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    // Half opacity shows the disabled state. The slider is missing when init failed, hence the
    // check.
    if (_slider)
        _slider->setOpacity(enabled ? 255 : 128);
}

void ControlHuePicker::setBackground(Sprite* background)
{
    ControlHelpers::assignPart(this, _background, background);
}

void ControlHuePicker::setSlider(Sprite* slider)
{
    ControlHelpers::assignPart(this, _slider, slider);
}

} // namespace ge::extension
