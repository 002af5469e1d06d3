/*
 * Gives a layer one single-touch listener, the enabled, selected and highlighted flags, and a
 * table that maps an event bit to its retained invocations. init() sets the flags and registers
 * the listener, whose callbacks forward to the virtual onTouch methods. The base declines touches
 * there, so a subclass overrides onTouchBegan to take part. It then reports what happened by
 * passing a mask to sendActionsForControlEvents, which calls the native pairs of a bit before it
 * tells Lua. The flag setters end in needsLayout(), the hook through which a subclass redraws.
 */
#include "engine/extensions/Control.h"

#include <algorithm>
#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/Touch.h"

namespace ge::extension {

Invocation* Invocation::create(Ref* target, Control::ActionHandler action, Control::EventType controlEvent)
{
    auto* invocation = new (std::nothrow) Invocation(target, action, controlEvent);
    if (invocation)
        invocation->autorelease();
    return invocation;
}

void Invocation::invoke(Ref* sender)
{
    // The stored bit is passed on, not the sender's mask, so one handler registered for several
    // bits can tell which of them fired.
    if (_target && _action)
        (_target->*_action)(sender, _controlEvent);
}

Control* Control::create()
{
    auto* control = new (std::nothrow) Control();
    if (control && control->init()) {
        control->autorelease();
        return control;
    }
    delete control;
    return nullptr;
}

Control::Control() = default;

Control::~Control()
{
    // Gives back the reference that addTargetForEvents took for each stored entry.
    for (auto& entry : _invocations)
        for (Invocation* invocation : entry.second)
            invocation->release();
}

bool Control::init()
{
    if (!Layer::init())
        return false;
    _state = static_cast<int>(State::NORMAL);
    // These setters are virtual and reach needsLayout() before a subclass has finished its own
    // init, so an override must cope with parts that are not set up yet.
    setEnabled(true);
    setSelected(false);
    setHighlighted(false);

    // Run again (a script may call init), the control keeps one listener.
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (_controlListener)
        dispatcher->removeEventListener(_controlListener);
    auto* listener = EventListenerTouchOneByOne::create();
    _controlListener = listener;
    listener->setSwallowTouches(true);
    // The callbacks call virtual methods, so a subclass gets its touches by overriding them and
    // needs no listener of its own.
    listener->touchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    listener->touchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    listener->touchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    listener->touchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    dispatcher->addNodeOwnListener(listener, this);
    return true;
}

bool Control::onTouchBegan(Touch*, Event*)
{
    return false;
}

void Control::onTouchMoved(Touch*, Event*) {}
void Control::onTouchEnded(Touch*, Event*) {}
void Control::onTouchCancelled(Touch*, Event*) {}

std::vector<Invocation*>& Control::invocationsFor(int bit)
{
    // The key is the bit's value (32 for TOUCH_UP_INSIDE), not its index. The first use of a bit
    // inserts an empty list.
    return _invocations[bit];
}

void Control::sendActionsForControlEvents(int mask)
{
    // An action may drop the last outside reference to this control (held
    // to the frame's end: the callers go on with it), or add and remove
    // registrations: walk retained copies.
    KeepAlive::untilFrameEnd(this);
    // A mask of 33 matches at i = 0 (bit 1) and i = 5 (bit 32); bits from 512 up are ignored.
    for (int i = 0; i < kEventCount; ++i) {
        const int bit = 1 << i;
        if (!(mask & bit))
            continue;
        // Because the copy is walked, an action added during the walk waits for the next send, and
        // one removed during it is still invoked this time.
        std::vector<Invocation*> walk = invocationsFor(bit);
        for (Invocation* invocation : walk)
            invocation->retain();
        for (Invocation* invocation : walk) {
            invocation->invoke(this);
            invocation->release();
        }
        if (_scriptType == kScriptEngineLua) {
            // Scripts receive the whole mask through a pointer to a copy, so a write there cannot
            // change the mask the loop is testing.
            int passed = mask;
            ObjectScriptData data{this, &passed};
            ScriptEvent event{kControlEvent, &data};
            ScriptEngineRegistry::getInstance()->sendEvent(&event);
        }
    }
}

void Control::addTargetForEvents(Ref* target, ActionHandler action, int mask)
{
    for (int i = 0; i < kEventCount; ++i) {
        const int bit = 1 << i;
        if (!(mask & bit))
            continue;
        auto* invocation = Invocation::create(target, action, static_cast<EventType>(bit));
        if (!invocation)
            continue;
        // This reference belongs to the table. Pairs are not compared with those already there, so
        // a pair added twice fires twice.
        invocation->retain();
        invocationsFor(bit).push_back(invocation);
    }
}

void Control::removeTargetForEvents(Ref* target, ActionHandler action, int mask)
{
    for (int i = 0; i < kEventCount; ++i) {
        const int bit = 1 << i;
        if (!(mask & bit))
            continue;
        std::vector<Invocation*>& list = invocationsFor(bit);
        if (!target && !action) {
            std::vector<Invocation*> gone;
            // The list is emptied before the releases, so code run by a release finds no entry
            // that is about to go.
            gone.swap(list);
            for (Invocation* invocation : gone)
                invocation->release();
            continue;
        }
        // Matches are gathered first because erasing while iterating over the list would
        // invalidate the loop's iterators.
        std::vector<Invocation*> gone;
        for (Invocation* invocation : list) {
            if ((!target || invocation->getTarget() == target) && (!action || invocation->getAction() == action))
                gone.push_back(invocation);
        }
        for (Invocation* invocation : gone) {
            list.erase(std::find(list.begin(), list.end(), invocation));
            invocation->release();
        }
    }
}

Vec2 Control::getTouchLocation(Touch* touch)
{
    if (!touch)
        return Vec2::ZERO;
    return convertToNodeSpace(touch->getLocation());
}

bool Control::isTouchInside(Touch* touch)
{
    if (!touch)
        return false;
    Vec2 location = touch->getLocation();
    // The bounding box is in the parent's coordinates, so the touch is converted to the same
    // space, unlike in getTouchLocation, which uses the control's own.
    if (_parent)
        location = _parent->convertToNodeSpace(location);
    return getBoundingBox().containsPoint(location);
}

bool Control::hasVisibleParents() const
{
    // Starts at the parent: the control's own visibility is left for the caller to test.
    for (const Node* parent = _parent; parent; parent = parent->getParent())
        if (!parent->isVisible())
            return false;
    return true;
}

void Control::setEnabled(bool enabled)
{
    _enabled = enabled;
    _state = static_cast<int>(enabled ? State::NORMAL : State::DISABLED);
    needsLayout();
}

void Control::setSelected(bool selected)
{
    _selected = selected;
    needsLayout();
}

void Control::setHighlighted(bool highlighted)
{
    _highlighted = highlighted;
    needsLayout();
}

void Control::setOpacityModifyRGB(bool modify)
{
    _isOpacityModifyRGB = modify;
    for (Node* child : getChildren())
        child->setOpacityModifyRGB(modify);
}

} // namespace ge::extension
