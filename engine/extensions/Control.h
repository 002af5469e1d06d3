#pragma once
// The base of the extension controls: a layer with one single-touch listener,
// three flags and a state, that turns recognised touches into control-event
// bits and delivers them to native target/action pairs and to scripts.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/foundation/WeakHandle.h"
#include "engine/scene/Layer.h"

namespace ge {
class Touch;
class Event;
} // namespace ge

namespace ge::extension {

class Invocation;

class Control : public Layer {
public:
    enum class EventType : std::int32_t {
        TOUCH_DOWN = 1 << 0,
        DRAG_INSIDE = 1 << 1,
        DRAG_OUTSIDE = 1 << 2,
        DRAG_ENTER = 1 << 3,
        DRAG_EXIT = 1 << 4,
        TOUCH_UP_INSIDE = 1 << 5,
        TOUCH_UP_OUTSIDE = 1 << 6,
        TOUCH_CANCEL = 1 << 7,
        VALUE_CHANGED = 1 << 8,
    };
    enum class State : std::int32_t {
        NORMAL = 1,
        HIGHLIGHTED = 2,
        DISABLED = 4,
    };
    static constexpr int kEventCount = 9;

    using ActionHandler = void (Ref::*)(Ref* sender, EventType event);

    static Control* create();

    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }
    bool init() override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    virtual void setEnabled(bool enabled);
    virtual bool isEnabled() const { return _enabled; }
    virtual void setSelected(bool selected);
    virtual bool isSelected() const { return _selected; }
    virtual void setHighlighted(bool highlighted);
    virtual bool isHighlighted() const { return _highlighted; }
    // Rebuilds the look after a change; the base has none.
    virtual void needsLayout() {}
    virtual void sendActionsForControlEvents(int mask);
    virtual void addTargetForEvents(Ref* target, ActionHandler action, int mask);
    // A null target or a null action matches any.
    virtual void removeTargetForEvents(Ref* target, ActionHandler action, int mask);
    virtual Vec2 getTouchLocation(Touch* touch);
    virtual bool isTouchInside(Touch* touch);
    virtual int getState() const { return _state; }

    bool hasVisibleParents() const;

    Control();
    ~Control() override;

protected:
    std::vector<Invocation*>& invocationsFor(int bit);

    bool _enabled = false;
    bool _selected = false;
    bool _highlighted = false;
    std::unordered_map<int, std::vector<Invocation*>> _invocations; // each retained
    bool _isOpacityModifyRGB = false;
    int _state = static_cast<int>(State::NORMAL);

private:
    EventListener* _controlListener = nullptr; // held by the dispatcher
};

inline int operator|(Control::EventType a, Control::EventType b)
{
    return static_cast<int>(a) | static_cast<int>(b);
}

// One target/action pair registered for one event bit. The target is not
// retained: it must remove its registrations before it goes.
class Invocation : public Ref {
public:
    static Invocation* create(Ref* target, Control::ActionHandler action, Control::EventType controlEvent);
    Invocation(Ref* target, Control::ActionHandler action, Control::EventType controlEvent)
        : _action(action), _target(target), _controlEvent(controlEvent)
    {}

    void invoke(Ref* sender);
    virtual Control::ActionHandler getAction() { return _action; }
    virtual Ref* getTarget() { return _target; }
    virtual Control::EventType getControlEvent() { return _controlEvent; }

private:
    Control::ActionHandler _action;
    WeakHandle<Ref> _target;
    Control::EventType _controlEvent;
};

} // namespace ge::extension
