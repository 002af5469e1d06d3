/*
 * Builds a sliding on/off switch out of sprites and drives it from touches. The visible parts hang
 * on one number, the strip's x offset: needsLayout derives the place of both pictures, the thumb
 * and the labels from it, and setSliderXPosition is the clamped way to change it. A drag sets that
 * offset directly, while an animated setOn lets an ActionTween feed it through applyTweenValue. A
 * touch runs from onTouchBegan through onTouchMoved to settle, which ends in setOn and so in a
 * VALUE_CHANGED event. Layout must wait until the sprite's init has stored its parts, since
 * needsLayout uses all but the labels unchecked.
 */
#include "engine/extensions/ControlSwitch.h"

#include <new>

#include "engine/extensions/ControlHelpers.h"
#include "engine/foundation/Touch.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/ClippingNode.h"
#include "engine/text/Label.h"

namespace ge::extension {

namespace {

constexpr float kTweenDuration = 0.2f;
// Marks the strip's tween, so that setOn and onTouchBegan can stop it without ending other actions
// on the sprite.
constexpr int kTweenTag = 0x5717C401;
const Color3B kTouchTint(166, 166, 166);

} // namespace

ControlSwitchSprite* ControlSwitchSprite::create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                                                 Sprite* thumbSprite, Label* onLabel, Label* offLabel)
{
    auto* sprite = new (std::nothrow) ControlSwitchSprite();
    if (!sprite)
        return nullptr;
    // A failed init may already have stored some parts; deleting the sprite releases them through
    // the destructor.
    if (!sprite->initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite, onLabel, offLabel)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

ControlSwitchSprite::ControlSwitchSprite() = default;

ControlSwitchSprite::~ControlSwitchSprite()
{
    assignRetained(_maskTexture, static_cast<Texture2D*>(nullptr));
    assignRetained(_onSprite, static_cast<Sprite*>(nullptr));
    assignRetained(_offSprite, static_cast<Sprite*>(nullptr));
    assignRetained(_thumbSprite, static_cast<Sprite*>(nullptr));
    assignRetained(_onLabel, static_cast<Label*>(nullptr));
    assignRetained(_offLabel, static_cast<Label*>(nullptr));
    assignRetained(_clipperStencil, static_cast<Sprite*>(nullptr));
}

bool ControlSwitchSprite::initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                                             Sprite* thumbSprite, Label* onLabel, Label* offLabel)
{
    // The three pictures and the mask (with its picture: it sizes the strip)
    // make the strip; without one there is nothing to lay out.
    if (!maskSprite || !maskSprite->getTexture() || !onSprite || !offSprite || !thumbSprite ||
        !initWithTexture(maskSprite->getTexture()))
        return false;
    _onPosition = 0;
    // For off, the strip moves left until the thumb, centred at x + on.width, touches the left
    // edge. With a thumb 40 wide and an on picture 100 wide this is 20 - 100 = -80, which puts the
    // thumb's centre at 20.
    _offPosition = thumbSprite->getContentSize().width / 2 - onSprite->getContentSize().width;
    _sliderXPosition = _onPosition;
    setOnSprite(onSprite);
    setOffSprite(offSprite);
    setThumbSprite(thumbSprite);
    setOnLabel(onLabel);
    setOffLabel(offLabel);

    ClippingNode* clipper = ClippingNode::create();
    Sprite* stencil = Sprite::createWithTexture(maskSprite->getTexture());
    if (!clipper || !stencil)
        return false;
    // Kept in a member because needsLayout centres the stencil on the mask again at each call.
    assignRetained(_clipperStencil, stencil);
    clipper->setAlphaThreshold(0.1f);
    clipper->setStencil(stencil);
    clipper->addChild(onSprite);
    clipper->addChild(offSprite);
    if (onLabel)
        clipper->addChild(onLabel);
    if (offLabel)
        clipper->addChild(offLabel);
    clipper->addChild(thumbSprite);
    addChild(clipper);
    // needsLayout reads both the mask texture and the stencil, so they must be stored before it
    // runs below.
    setMaskTexture(maskSprite->getTexture());
    setContentSize(_maskTexture->getContentSize());
    needsLayout();
    return true;
}

void ControlSwitchSprite::applyTweenValue(float value, const std::string&)
{
    setSliderXPosition(value);
}

// With a range of -80 to 0, a drag to 15 stops at 0 and one to -95 stops at -80.
void ControlSwitchSprite::setSliderXPosition(float position)
{
    if (position <= _offPosition)
        position = _offPosition;
    else if (position >= _onPosition)
        position = _onPosition;
    _sliderXPosition = position;
    needsLayout();
}

// The on picture's right edge and the off picture's left edge meet at x + on.width, and the thumb
// is centred on that seam. With x = -80 and both pictures 100 wide, their centres land at -30 and
// 70 and the thumb's at 20. The sums take the sprites to be anchored at their centres.
void ControlSwitchSprite::needsLayout()
{
    const float x = _sliderXPosition;
    const Size on = _onSprite->getContentSize();
    const Size off = _offSprite->getContentSize();
    const Size mask = _maskTexture->getContentSize();
    const float thumbWidth = _thumbSprite->getContentSize().width;
    _onSprite->setPosition(Vec2(x + on.width / 2, on.height / 2));
    _offSprite->setPosition(Vec2(x + on.width + off.width / 2, off.height / 2));
    _thumbSprite->setPosition(Vec2(x + on.width, mask.height / 2));
    _clipperStencil->setPosition(Vec2(mask.width / 2, mask.height / 2));
    // Labels are optional. Each is shifted a sixth of the thumb's width away from the seam, since
    // the thumb covers the adjoining ends of both pictures.
    if (_onLabel) {
        _onLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
        _onLabel->setPosition(Vec2(_onSprite->getPosition().x - thumbWidth / 6, on.height / 2));
    }
    if (_offLabel) {
        _offLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
        _offLabel->setPosition(Vec2(_offSprite->getPosition().x + thumbWidth / 6, off.height / 2));
    }
    setFlippedY(true);
}

// Only the stored reference changes here; the thumb and stencil take their places from the new
// size at the next needsLayout.
void ControlSwitchSprite::setMaskTexture(Texture2D* texture)
{
    assignRetained(_maskTexture, texture);
}

void ControlSwitchSprite::setOnSprite(Sprite* sprite)
{
    ControlHelpers::assignPart(this, _onSprite, sprite);
}

void ControlSwitchSprite::setOffSprite(Sprite* sprite)
{
    ControlHelpers::assignPart(this, _offSprite, sprite);
}

void ControlSwitchSprite::setThumbSprite(Sprite* sprite)
{
    ControlHelpers::assignPart(this, _thumbSprite, sprite);
}

void ControlSwitchSprite::setOnLabel(Label* label)
{
    ControlHelpers::assignPart(this, _onLabel, label);
}

void ControlSwitchSprite::setOffLabel(Label* label)
{
    ControlHelpers::assignPart(this, _offLabel, label);
}

ControlSwitch* ControlSwitch::create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite)
{
    return create(maskSprite, onSprite, offSprite, thumbSprite, nullptr, nullptr);
}

ControlSwitch* ControlSwitch::create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                     Label* onLabel, Label* offLabel)
{
    auto* control = new (std::nothrow) ControlSwitch();
    if (!control)
        return nullptr;
    if (!control->initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite, onLabel, offLabel)) {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

ControlSwitch::ControlSwitch() = default;

ControlSwitch::~ControlSwitch()
{
    assignRetained(_switchSprite, static_cast<ControlSwitchSprite*>(nullptr));
}

bool ControlSwitch::initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                       Label* onLabel, Label* offLabel)
{
    if (!Control::init())
        return false;
    // Agrees with the strip, which its own init leaves at the on position. No event is sent for
    // this first state.
    _on = true;
    ControlSwitchSprite* sprite =
        ControlSwitchSprite::create(maskSprite, onSprite, offSprite, thumbSprite, onLabel, offLabel);
    if (!sprite)
        return false;
    assignRetained(_switchSprite, sprite);
    sprite->setPosition(Vec2(sprite->getContentSize().width / 2, sprite->getContentSize().height / 2));
    addChild(sprite);
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(sprite->getContentSize());
    return true;
}

// The state changes and the event goes out at once, even if the value is the same as before or the
// tween has only started, so a listener should read isOn and not the strip's offset.
void ControlSwitch::setOn(bool isOn, bool animated)
{
    _on = isOn;
    const float target = _on ? _switchSprite->getOnPosition() : _switchSprite->getOffPosition();
    // A tween still running from an earlier change would pull the strip back.
    _switchSprite->stopActionByTag(kTweenTag);
    if (animated) {
        // Starts from the current offset, so a strip released in the middle of a drag goes on from
        // there without a jump.
        Action* tween =
            ActionTween::create(kTweenDuration, "sliderXPosition", _switchSprite->getSliderXPosition(), target);
        tween->setTag(kTweenTag);
        _switchSprite->runAction(tween);
    } else {
        _switchSprite->setSliderXPosition(target);
    }
    sendActionsForControlEvents(static_cast<int>(EventType::VALUE_CHANGED));
}

void ControlSwitch::setEnabled(bool enabled)
{
    _enabled = enabled;
    // The strip is null until init has stored it; a call before that only records the flag.
    if (_switchSprite)
        _switchSprite->setOpacity(enabled ? 255 : 128);
}

Vec2 ControlSwitch::locationFromTouch(Touch* touch)
{
    return getTouchLocation(touch);
}

bool ControlSwitch::onTouchBegan(Touch* touch, Event*)
{
    if (!isTouchInside(touch) || !isEnabled() || !isVisible())
        return false;
    // A tween left running would keep moving the strip under the finger.
    _switchSprite->stopActionByTag(kTweenTag);
    _moved = false;
    // Holds the finger's distance from the strip's offset, so the strip does not jump to the
    // finger. A touch at 70 with the strip at -80 stores 150; moving to 90 gives 90 - 150 = -60,
    // the same 20 to the right.
    _initialTouchXPosition = locationFromTouch(touch).x - _switchSprite->getSliderXPosition();
    _switchSprite->getThumbSprite()->setColor(kTouchTint);
    _switchSprite->needsLayout();
    return true;
}

void ControlSwitch::onTouchMoved(Touch* touch, Event*)
{
    _moved = true;
    _switchSprite->setSliderXPosition(locationFromTouch(touch).x - _initialTouchXPosition);
}

void ControlSwitch::onTouchEnded(Touch* touch, Event*)
{
    settle(touch);
}

// Settled like an ended touch, so the thumb loses its tint and the strip does not stay between its
// two ends.
void ControlSwitch::onTouchCancelled(Touch* touch, Event*)
{
    settle(touch);
}

// Without a move the touch is a tap and flips the state. After any move the finger's place
// decides: on a switch 120 wide, a release at 60 gives on and one at 59 gives off, whatever the
// state was before.
void ControlSwitch::settle(Touch* touch)
{
    _switchSprite->getThumbSprite()->setColor(Color3B(255, 255, 255));
    if (!_moved)
        setOn(!_on, true);
    else
        setOn(locationFromTouch(touch).x >= _switchSprite->getContentSize().width / 2, true);
}

} // namespace ge::extension
