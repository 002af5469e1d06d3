/*
 * Lets a touch inside a circle choose saturation and brightness, and places the slider for a given
 * colour in return. Touches pass through checkSliderPosition, which rejects those outside the
 * circle, then moves the slider and sends VALUE_CHANGED; updateSliderForHSV takes the same path
 * into updateWithSliderPosition but sends no event. The circle and the box are both measured from
 * _startPos, the lower-left corner of the pictures in the target's space.
 */
#include "engine/extensions/ControlSaturationBrightnessPicker.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/scene/Sprite.h"

namespace ge::extension {

namespace {

// Distance from the background's lower-left corner to that of the box, the same across and up.
constexpr int kBoxInset = 35;

} // namespace

ControlSaturationBrightnessPicker* ControlSaturationBrightnessPicker::create(Node* target, Vec2 position)
{
    auto* picker = new (std::nothrow) ControlSaturationBrightnessPicker();
    if (!picker)
        return nullptr;
    picker->initWithTargetAndPos(target, position);
    picker->autorelease();
    return picker;
}

ControlSaturationBrightnessPicker::ControlSaturationBrightnessPicker() = default;

ControlSaturationBrightnessPicker::~ControlSaturationBrightnessPicker()
{
    removeAllChildrenWithCleanup(true);
    for (Sprite** sprite : {&_background, &_overlay, &_shadow, &_slider})
        assignRetained(*sprite, static_cast<Sprite*>(nullptr));
}

// The background and the slider are required; the overlay and the shadow may be missing.
bool ControlSaturationBrightnessPicker::initWithTargetAndPos(Node* target, Vec2 position)
{
    if (!Control::init() || !target)
        return false;
    // The pictures share a lower-left anchor so that _startPos is their common corner, while the
    // slider is anchored at its middle so that its position marks the chosen point.
    const Vec2 lowerLeft(0, 0);
    assignRetained(_background,
                   ControlHelpers::addSpriteToTarget("colourPickerBackground.png", target, position, lowerLeft));
    assignRetained(_overlay, ControlHelpers::addSpriteToTarget("colourPickerOverlay.png", target, position, lowerLeft));
    assignRetained(_shadow, ControlHelpers::addSpriteToTarget("colourPickerShadow.png", target, position, lowerLeft));
    assignRetained(_slider, ControlHelpers::addSpriteToTarget("colourPicker.png", target, position, Vec2(0.5f, 0.5f)));
    _startPos = position;
    _boxPos = kBoxInset;
    if (!_background || !_slider)
        return false;
    _boxSize = static_cast<int>(_background->getContentSize().width / 2);
    return true;
}

void ControlSaturationBrightnessPicker::updateBackgroundForHue(HsvColor hsv)
{
    if (!_background)
        return;
    // The copy's saturation and brightness are raised to full, so the tint depends on the hue
    // alone.
    hsv.s = 1;
    hsv.v = 1;
    _background->setColor(ControlHelpers::color3BFromRgb(ControlHelpers::rgbFromHsv(hsv)));
}

// Inverts the reading in updateWithSliderPosition. With a start of (100, 100), an inset of 35 and
// a box of 60, saturation 0.25 and brightness 0.5 give the point (180, 165).
void ControlSaturationBrightnessPicker::updateSliderForHSV(HsvColor hsv)
{
    const double x = _startPos.x + _boxPos + _boxSize * (1 - hsv.s);
    const double y = _startPos.y + _boxPos + _boxSize * hsv.v;
    updateWithSliderPosition(Vec2(static_cast<float>(x), static_cast<float>(y)));
}

void ControlSaturationBrightnessPicker::updateWithSliderPosition(Vec2 location)
{
    // A box size of at least 1 keeps the divisions below defined and the clamp bounds in order.
    if (!_background || !_slider || _boxSize <= 0)
        return;
    const Rect box = _background->getBoundingBox();
    const Vec2 centre(_startPos.x + box.size.width / 2, _startPos.y + box.size.height / 2);
    const float radius = box.size.width / 2;
    const float dx = location.x - centre.x;
    const float dy = location.y - centre.y;
    // A point outside the circle is pulled to the rim along the line from the centre.
    if (std::sqrt(dx * dx + dy * dy) > radius) {
        const float angle = std::atan2(dy, dx);
        location = Vec2(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
    _slider->setPosition(location);

    const float left = _startPos.x + _boxPos;
    const float bottom = _startPos.y + _boxPos;
    // The slider may stand between the box and the rim, so only the reading is clamped, not the
    // slider. Saturation falls from 1 at the left edge; x stops one unit short of the right edge,
    // so in a box of 60 the lowest saturation is 1/60.
    const float x = std::clamp(location.x, left, left + _boxSize - 1);
    const float y = std::clamp(location.y, bottom, bottom + _boxSize);
    _saturation = 1.0f - std::fabs((left - x) / _boxSize);
    _brightness = std::fabs((bottom - y) / _boxSize);
}

bool ControlSaturationBrightnessPicker::checkSliderPosition(Vec2 location)
{
    if (!_background)
        return false;
    const Rect box = _background->getBoundingBox();
    const Vec2 centre(_startPos.x + box.size.width / 2, _startPos.y + box.size.height / 2);
    const float dx = location.x - centre.x;
    const float dy = location.y - centre.y;
    // Written as a negated comparison so that a NaN distance is rejected too.
    if (!(std::sqrt(dx * dx + dy * dy) <= box.size.width / 2))
        return false;
    updateWithSliderPosition(location);
    sendActionsForControlEvents(static_cast<int>(EventType::VALUE_CHANGED));
    return true;
}

bool ControlSaturationBrightnessPicker::onTouchBegan(Touch* touch, Event*)
{
    if (!isEnabled() || !isVisible())
        return false;
    return checkSliderPosition(getTouchLocation(touch));
}

void ControlSaturationBrightnessPicker::onTouchMoved(Touch* touch, Event*)
{
    // A drag that leaves the circle keeps the last position and sends nothing until it comes back
    // in.
    checkSliderPosition(getTouchLocation(touch));
}

void ControlSaturationBrightnessPicker::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    if (_slider)
        _slider->setOpacity(enabled ? 255 : 128);
}

} // namespace ge::extension
