/*
 * Maps a touch's x along the background to a value, and the value back to the thumb's place and
 * the progress bar's width. Touch handlers go through locationFromTouch and valueForLocation to
 * setValue, which clamps, lays out the sprites and sends VALUE_CHANGED. Two pairs of bounds are in
 * play: the range limits every value set, while the allowed values limit only those that come from
 * a touch. The pressed look swaps the two thumbs' visibility, and endTracking undoes it.
 */
#include "engine/extensions/ControlSlider.h"

#include <cmath>
#include <new>

#include "engine/extensions/ControlHelpers.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/Sprite.h"

namespace ge::extension {

namespace {

const Color3B kTouchTint(166, 166, 166);

// Retains the new sprite before releasing the old one, so assigning the sprite already held cannot
// free it in between.
void assignRetained(Sprite*& slot, Sprite* value)
{
    if (value)
        value->retain();
    if (slot)
        slot->release();
    slot = value;
}

} // namespace

ControlSlider* ControlSlider::create(const std::string& bgFile, const std::string& progressFile,
                                     const std::string& thumbFile)
{
    return create(Sprite::create(bgFile), Sprite::create(progressFile), Sprite::create(thumbFile));
}

ControlSlider* ControlSlider::create(const std::string& bgFile, const std::string& progressFile,
                                     const std::string& thumbFile, const std::string& selectedThumbFile)
{
    return create(Sprite::create(bgFile), Sprite::create(progressFile), Sprite::create(thumbFile),
                  Sprite::create(selectedThumbFile));
}

// Shared by the sprite overloads of create: the callable runs the matching initWithSprites, and
// its result decides whether the slider is autoreleased or deleted.
template <class Init>
ControlSlider* ControlSlider::make(Init init)
{
    auto* slider = new (std::nothrow) ControlSlider();
    if (!slider)
        return nullptr;
    // A missing picture (an unreadable file) makes no slider rather than one
    // that cannot lay itself out.
    if (!init(slider)) {
        delete slider;
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

ControlSlider* ControlSlider::create(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite)
{
    return make([&](ControlSlider* s) { return s->initWithSprites(backgroundSprite, progressSprite, thumbSprite); });
}

ControlSlider* ControlSlider::create(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite,
                                     Sprite* selectedThumbSprite)
{
    return make([&](ControlSlider* s) {
        return s->initWithSprites(backgroundSprite, progressSprite, thumbSprite, selectedThumbSprite);
    });
}

ControlSlider::ControlSlider() = default;

ControlSlider::~ControlSlider()
{
    assignRetained(_thumbSprite, nullptr);
    assignRetained(_selectedThumbSprite, nullptr);
    assignRetained(_progressSprite, nullptr);
    assignRetained(_backgroundSprite, nullptr);
}

// Builds the selected thumb from the same texture and rectangle as the normal one, darkened with
// the touch tint, then hands over to the four-sprite version.
bool ControlSlider::initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite)
{
    if (!thumbSprite)
        return false;
    Sprite* selected = Sprite::createWithTexture(thumbSprite->getTexture(), thumbSprite->getTextureRect());
    if (!selected)
        return false;
    selected->setColor(kTouchTint);
    return initWithSprites(backgroundSprite, progressSprite, thumbSprite, selected);
}

bool ControlSlider::initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite, Sprite* thumbSprite,
                                    Sprite* selectedThumbSprite)
{
    if (!Control::init() || !backgroundSprite || !progressSprite || !thumbSprite || !selectedThumbSprite)
        return false;
    setIgnoreAnchorPointForPosition(false);
    setBackgroundSprite(backgroundSprite);
    setProgressSprite(progressSprite);
    setThumbSprite(thumbSprite);
    setSelectedThumbSprite(selectedThumbSprite);

    // The size is taken from the boxes where the sprites stand on entry, so it has to be read
    // before they are moved below.
    const Rect box = ControlHelpers::unionRect(backgroundSprite->getBoundingBox(), thumbSprite->getBoundingBox());
    setContentSize(box.size);
    const float midY = getContentSize().height / 2;
    backgroundSprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    backgroundSprite->setPosition(Vec2(getContentSize().width / 2, midY));
    // Anchored at its left edge, so the bar grows rightwards from x = 0 as needsLayout widens it.
    progressSprite->setAnchorPoint(Vec2(0.0f, 0.5f));
    progressSprite->setPosition(Vec2(0, midY));
    thumbSprite->setPosition(Vec2(0, midY));
    selectedThumbSprite->setPosition(Vec2(0, midY));
    selectedThumbSprite->setVisible(false);
    addChild(backgroundSprite);
    addChild(progressSprite);
    addChild(thumbSprite);
    addChild(selectedThumbSprite);

    _minimumValue = 0;
    _maximumValue = 1;
    // Touches are bounded by the allowed values: start them at the range, or
    // a new slider could not be moved by touch.
    _minimumAllowedValue = 0;
    _maximumAllowedValue = 1;
    // Comes after the sprites and the bounds are set, since the layout it triggers needs both.
    setValue(0);
    return true;
}

void ControlSlider::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    if (_thumbSprite)
        _thumbSprite->setOpacity(enabled ? 255 : 128);
}

// Clamps to the range but not to the allowed values, so code can set a value that a touch could
// not reach. The event is sent even if the value stays the same.
void ControlSlider::setValue(float value)
{
    value = ControlHelpers::clampValue(value, _minimumValue, _maximumValue);
    _value = value;
    needsLayout();
    sendActionsForControlEvents(static_cast<int>(EventType::VALUE_CHANGED));
}

// Resets the allowed minimum as well, so a narrower allowed value has to be set again afterwards.
// On a 0 to 1 slider a new minimum of 5 also moves the maximum and its allowed value to 6, and the
// value becomes 5.
void ControlSlider::setMinimumValue(float value)
{
    _minimumValue = _minimumAllowedValue = value;
    if (_maximumValue <= value)
        _maximumValue = _maximumAllowedValue = value + 1;
    setValue(_value);
}

// The counterpart of setMinimumValue: a maximum at or below the minimum pulls the minimum, and its
// allowed value, to one below it.
void ControlSlider::setMaximumValue(float value)
{
    _maximumValue = _maximumAllowedValue = value;
    if (_minimumValue >= value)
        _minimumValue = _minimumAllowedValue = value - 1;
    setValue(_value);
}

// With a range of 0 to 10 and a background 200 wide, x = 50 gives 2.5; an allowed minimum of 3
// would raise that to 3. A missing or zero-width background gives the minimum, still bounded by
// the allowed values.
float ControlSlider::valueForLocation(const Vec2& location) const
{
    const float width = _backgroundSprite ? _backgroundSprite->getContentSize().width : 0.0f;
    float value = _minimumValue;
    if (width > 0)
        value += location.x / width * (_maximumValue - _minimumValue);
    if (value > _maximumAllowedValue)
        value = _maximumAllowedValue;
    if (value < _minimumAllowedValue)
        value = _minimumAllowedValue;
    return value;
}

Vec2 ControlSlider::locationFromTouch(Touch* touch)
{
    Vec2 location = getTouchLocation(touch);
    const float width = _backgroundSprite ? _backgroundSprite->getContentSize().width : 0.0f;
    if (location.x < 0)
        location.x = 0;
    else if (location.x > width)
        location.x = width;
    return location;
}

bool ControlSlider::isTouchInside(Touch* touch)
{
    if (!touch)
        return false;
    // The bounding box is in the parent's space, so the touch is converted to that space and not
    // to the slider's own.
    Vec2 location = touch->getLocation();
    if (_parent)
        location = _parent->convertToNodeSpace(location);
    Rect box = getBoundingBox();
    const float thumbWidth = _thumbSprite ? _thumbSprite->getContentSize().width : 0.0f;
    // At either end half of the thumb hangs over the edge and must still be touchable: a box from
    // 0 to 200 with a thumb 40 wide accepts x from -20 to 220.
    box.size.width += thumbWidth;
    box.origin.x -= thumbWidth / 2;
    return box.containsPoint(location);
}

bool ControlSlider::onTouchBegan(Touch* touch, Event*)
{
    // A script may have taken a sprite away.
    if (!hasAllSprites() || !isTouchInside(touch) || !isEnabled() || !isVisible())
        return false;
    setSelected(true);
    _thumbSprite->setVisible(false);
    _selectedThumbSprite->setVisible(true);
    // The value jumps to the touched point straight away, after the thumbs have been swapped.
    setValue(valueForLocation(locationFromTouch(touch)));
    return true;
}

void ControlSlider::onTouchMoved(Touch* touch, Event*)
{
    setValue(valueForLocation(locationFromTouch(touch)));
}

void ControlSlider::onTouchEnded(Touch*, Event*)
{
    if (!hasAllSprites())
        return;
    const KeepAlive keep(this); // a value handler may take this slider away
    // Reads the value back from where the thumb stands, so a drag finishes with one more
    // VALUE_CHANGED, within the allowed values.
    if (isSelected())
        setValue(valueForLocation(_thumbSprite->getPosition()));
    endTracking();
}

void ControlSlider::onTouchCancelled(Touch*, Event*)
{
    // The value stays where the drag left it; the pressed look must not.
    if (hasAllSprites())
        endTracking();
}

void ControlSlider::endTracking()
{
    _thumbSprite->setVisible(true);
    _selectedThumbSprite->setVisible(false);
    setSelected(false);
}

// Places both thumbs and crops the bar to the same x: value 2.5 in a range of 0 to 10 on a
// background 200 wide gives 50. Does nothing while a sprite is missing.
void ControlSlider::needsLayout()
{
    if (!hasAllSprites())
        return;
    const float range = _maximumValue - _minimumValue;
    // A range lost to float rounding (a huge minimum plus one) pins the thumb left.
    const float percent = range > 0 ? (_value - _minimumValue) / range : 0.0f;
    const float x = percent * _backgroundSprite->getContentSize().width;
    _thumbSprite->setPosition(Vec2(x, _thumbSprite->getPosition().y));
    _selectedThumbSprite->setPosition(Vec2(x, _selectedThumbSprite->getPosition().y));
    // Only the width changes; the rectangle's origin stays, so the bar uncovers its picture from
    // the left instead of stretching it.
    Rect rect = _progressSprite->getTextureRect();
    rect.size.width = x;
    _progressSprite->setTextureRect(rect, _progressSprite->isTextureRectRotated(), rect.size);
}

void ControlSlider::setThumbSprite(Sprite* sprite)
{
    ControlHelpers::assignPart(this, _thumbSprite, sprite);
}

void ControlSlider::setSelectedThumbSprite(Sprite* sprite)
{
    ControlHelpers::assignPart(this, _selectedThumbSprite, sprite);
}

void ControlSlider::setProgressSprite(Sprite* sprite)
{
    ControlHelpers::assignPart(this, _progressSprite, sprite);
}

void ControlSlider::setBackgroundSprite(Sprite* sprite)
{
    ControlHelpers::assignPart(this, _backgroundSprite, sprite);
}

} // namespace ge::extension
