/*
 * Steps a value up or down from two touch halves, once on release and repeatedly while a half is
 * held. A touch sets _touchedPart, which the repeat timer's update reads on each tick, so sliding
 * to the other half changes direction without restarting the timer. Both paths end in
 * setValueWithSendingEvent, which clamps or wraps the value, recolours the labels and may send
 * VALUE_CHANGED. Leaving the control stops the timer, and coming back starts it afresh.
 */
#include "engine/extensions/ControlStepper.h"

#include <new>

#include "engine/extensions/ControlHelpers.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"

namespace ge::extension {

namespace {

const char* const kLabelFont = "CourierNewPSMT";
constexpr float kLabelFontSize = 40;
const Color3B kLabelActive(55, 55, 55);
const Color3B kLabelAtEnd(147, 147, 147);
const Color3B kPressedTint(166, 166, 166);
constexpr float kAutorepeatInterval = 0.15f;
// Longer than a tap, so a quick touch is stepped by its release and not by the timer.
constexpr float kAutorepeatDelay = 0.45f;
// Below this many ticks only every third one steps.
constexpr int kAutorepeatSpeedUp = 12;

// Centres a label on one half and makes it that sprite's child, so its position is in the sprite's
// own space.
Label* halfLabel(const char* text, Sprite* half, const Color3B& colour)
{
    Label* label = Label::createWithSystemFont(text, kLabelFont, kLabelFontSize);
    label->setColor(colour);
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    const Size size = half->getContentSize();
    label->setPosition(Vec2(size.width / 2, size.height / 2));
    half->addChild(label);
    return label;
}

} // namespace

ControlStepper* ControlStepper::create(Sprite* minusSprite, Sprite* plusSprite)
{
    auto* stepper = new (std::nothrow) ControlStepper();
    if (!stepper)
        return nullptr;
    if (!stepper->initWithMinusSpriteAndPlusSprite(minusSprite, plusSprite)) {
        delete stepper;
        return nullptr;
    }
    stepper->autorelease();
    return stepper;
}

ControlStepper::ControlStepper() = default;

ControlStepper::~ControlStepper()
{
    // The repeat timer calls update on this object, so it is taken off before the parts are
    // released.
    unscheduleAllCallbacks();
    assignRetained(_minusSprite, static_cast<Sprite*>(nullptr));
    assignRetained(_plusSprite, static_cast<Sprite*>(nullptr));
    assignRetained(_minusLabel, static_cast<Label*>(nullptr));
    assignRetained(_plusLabel, static_cast<Label*>(nullptr));
}

bool ControlStepper::initWithMinusSpriteAndPlusSprite(Sprite* minusSprite, Sprite* plusSprite)
{
    if (!Control::init() || !minusSprite || !plusSprite)
        return false;
    // These defaults are set before the labels are made: the value starts at the minimum, which is
    // why the minus label gets the colour of a reached end and the plus label the active one.
    _autorepeat = _continuous = true;
    _minimumValue = 0;
    _maximumValue = 100;
    _value = 0;
    _stepValue = 1;
    _wraps = false;
    setIgnoreAnchorPointForPosition(false);

    const Size minusSize = minusSprite->getContentSize();
    const Size plusSize = plusSprite->getContentSize();
    setMinusSprite(minusSprite);
    minusSprite->setPosition(Vec2(minusSize.width / 2, minusSize.height / 2));
    addChild(minusSprite);
    setMinusLabel(halfLabel("-", minusSprite, kLabelAtEnd));

    setPlusSprite(plusSprite);
    // The plus half starts where the minus half ends. With widths of 60 and 40 its centre is at x
    // = 80 and the boundary at 60, the same boundary the touch code uses.
    plusSprite->setPosition(Vec2(minusSize.width + plusSize.width / 2, minusSize.height / 2));
    addChild(plusSprite);
    setPlusLabel(halfLabel("+", plusSprite, kLabelActive));

    const Rect both = ControlHelpers::unionRect(minusSprite->getBoundingBox(), plusSprite->getBoundingBox());
    setContentSize(Size(minusSize.width + plusSize.width, both.size.height));
    return true;
}

// While wrapping is on neither end is final, so both labels are made active here and
// setValueWithSendingEvent leaves them alone. Turning it off lets the setValue call below colour
// them by the value again.
void ControlStepper::setWraps(bool wraps)
{
    _wraps = wraps;
    if (_wraps) {
        if (_minusLabel)
            _minusLabel->setColor(kLabelActive);
        if (_plusLabel)
            _plusLabel->setColor(kLabelActive);
    }
    setValue(_value);
}

void ControlStepper::setMinimumValue(double minimumValue)
{
    // Passing the current value through setValue brings it inside the new bounds, refreshes the
    // labels and sends the event.
    _minimumValue = minimumValue;
    setValue(_value);
}

void ControlStepper::setMaximumValue(double maximumValue)
{
    _maximumValue = maximumValue;
    setValue(_value);
}

void ControlStepper::setValue(double value)
{
    setValueWithSendingEvent(value, true);
}

// Wrapping jumps to the opposite bound and does not carry the excess over: with bounds 0 and 100
// and a step of 7, going up from 98 gives 0 when wrapping and 100 otherwise.
void ControlStepper::setValueWithSendingEvent(double value, bool send)
{
    if (value < _minimumValue)
        value = _wraps ? _maximumValue : _minimumValue;
    else if (value > _maximumValue)
        value = _wraps ? _minimumValue : _maximumValue;
    _value = value;
    if (!_wraps) {
        if (_minusLabel)
            _minusLabel->setColor(value == _minimumValue ? kLabelAtEnd : kLabelActive);
        if (_plusLabel)
            _plusLabel->setColor(value == _maximumValue ? kLabelAtEnd : kLabelActive);
    }
    if (send)
        sendActionsForControlEvents(static_cast<int>(EventType::VALUE_CHANGED));
}

void ControlStepper::startAutorepeat()
{
    // The first tick raises this to 0, which is divisible by three, so that tick steps at once.
    _autorepeatCount = -1;
    schedule(static_cast<SEL_SCHEDULE>(&ControlStepper::update), kAutorepeatInterval, kRepeatForever, kAutorepeatDelay);
}

void ControlStepper::stopAutorepeat()
{
    // Has to name the same callback as startAutorepeat, or the timer would not be found and would
    // keep stepping.
    unschedule(static_cast<SEL_SCHEDULE>(&ControlStepper::update));
}

// Counts 0, 3, 6 and 9 step, then every tick from 12 on. At 0.15 seconds a tick, a held half steps
// about every 0.45 seconds at first and three times as fast later.
void ControlStepper::update(float)
{
    ++_autorepeatCount;
    if (_autorepeatCount < kAutorepeatSpeedUp && _autorepeatCount % 3 != 0)
        return;
    if (_touchedPart == Part::PLUS)
        setValueWithSendingEvent(_value + _stepValue, _continuous);
    else if (_touchedPart == Part::MINUS)
        setValueWithSendingEvent(_value - _stepValue, _continuous);
}

// Decides which half is pressed and tints it. A touch exactly on the boundary counts as plus.
void ControlStepper::updateLayoutUsingTouchLocation(Vec2 location)
{
    const float minusWidth = _minusSprite ? _minusSprite->getContentSize().width : 0;
    if (location.x < minusWidth && _value > _minimumValue) {
        _touchedPart = Part::MINUS;
        _minusSprite->setColor(kPressedTint);
        _plusSprite->setColor(Color3B::WHITE);
    } else if (location.x >= minusWidth && _value < _maximumValue) {
        _touchedPart = Part::PLUS;
        _minusSprite->setColor(Color3B::WHITE);
        _plusSprite->setColor(kPressedTint);
    } else {
        _touchedPart = Part::NONE;
        whitenBothHalves();
    }
}

void ControlStepper::whitenBothHalves()
{
    if (_minusSprite)
        _minusSprite->setColor(Color3B::WHITE);
    if (_plusSprite)
        _plusSprite->setColor(Color3B::WHITE);
}

bool ControlStepper::onTouchBegan(Touch* touch, Event*)
{
    if (!isTouchInside(touch) || !isEnabled() || !isVisible() || !_minusSprite)
        return false;
    updateLayoutUsingTouchLocation(getTouchLocation(touch));
    _touchInsideFlag = true;
    if (_autorepeat)
        startAutorepeat();
    return true;
}

void ControlStepper::onTouchMoved(Touch* touch, Event*)
{
    if (isTouchInside(touch)) {
        updateLayoutUsingTouchLocation(getTouchLocation(touch));
        // Restarts the timer only on re-entry; doing so on every move would keep resetting the
        // count and the delay.
        if (!_touchInsideFlag) {
            _touchInsideFlag = true;
            if (_autorepeat)
                startAutorepeat();
        }
        return;
    }
    _touchInsideFlag = false;
    // With no part chosen, update has nothing to step even if it still runs.
    _touchedPart = Part::NONE;
    whitenBothHalves();
    if (_autorepeat)
        stopAutorepeat();
}

void ControlStepper::onTouchEnded(Touch* touch, Event*)
{
    // The pressed look, the timer and the part are cleared before the value changes, so the
    // VALUE_CHANGED handler runs last and finds the touch already finished.
    whitenBothHalves();
    if (_autorepeat)
        stopAutorepeat();
    _touchedPart = Part::NONE;
    if (isTouchInside(touch)) {
        const Vec2 location = getTouchLocation(touch);
        const float minusWidth = _minusSprite ? _minusSprite->getContentSize().width : 0;
        // A release inside steps once by the half under the finger, also after a hold has already
        // repeated. A release outside steps nothing.
        setValue(_value + (location.x < minusWidth ? -_stepValue : _stepValue));
    }
}

// A cancelled touch steps nothing, but the repeat timer and the pressed look
// must not outlive it.
void ControlStepper::onTouchCancelled(Touch*, Event*)
{
    whitenBothHalves();
    stopAutorepeat();
    _touchInsideFlag = false;
    _touchedPart = Part::NONE;
}

void ControlStepper::setMinusSprite(Sprite* sprite)
{
    ControlHelpers::assignPart(this, _minusSprite, sprite);
}

void ControlStepper::setPlusSprite(Sprite* sprite)
{
    ControlHelpers::assignPart(this, _plusSprite, sprite);
}

void ControlStepper::setMinusLabel(Label* label)
{
    ControlHelpers::assignPart(this, _minusLabel, label);
}

void ControlStepper::setPlusLabel(Label* label)
{
    ControlHelpers::assignPart(this, _plusLabel, label);
}

} // namespace ge::extension
