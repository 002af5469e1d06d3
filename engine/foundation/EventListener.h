#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/Event.h"
#include "engine/foundation/Ref.h"

namespace ge {

class EventDispatcher;
class Node;

// What the event dispatcher calls when an event arrives. The listener id
// names the events it wants; the registration state (registered, priority,
// node, paused) belongs to the dispatcher and is written only by it.
class EventListener : public Ref {
public:
    enum class Type : std::int32_t {
        UNKNOWN = 0,
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        ACCELERATION = 5,
        FOCUS = 6,
        CUSTOM = 8,
    };

    using ListenerID = std::string;

    // The dispatcher refuses a listener for which this is false.
    virtual bool checkAvailable() = 0;
    // A new, unregistered listener of the same kind with the same callbacks.
    virtual EventListener* clone() = 0;

    // A disabled listener stays registered but is skipped.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }
    bool isRegistered() const { return _isRegistered; }
    bool isPaused() const { return _paused; }
    std::int32_t getFixedPriority() const { return _fixedPriority; }
    Node* getAssociatedNode() const { return _node; }
    // During a dispatch: whether the listener's entry in its id's
    // scene-graph (or fixed) list is one a removal left behind, skipped until
    // the outermost dispatch ends and purges it.
    bool hasStaleEntryIn(bool sceneGraphList) const
    {
        return _staleEntry == (sceneGraphList ? StaleEntry::SCENE_GRAPH : StaleEntry::FIXED);
    }

protected:
    EventListener() = default;
    // Refused (false, with a log line) while the listener is registered.
    bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

    std::function<void(Event*)> _onEvent;

private:
    friend class EventDispatcher;

    Type _type = Type::UNKNOWN;
    ListenerID _listenerID;
    bool _isRegistered = false;
    std::int32_t _fixedPriority = 0; // 0 marks scene-graph mode
    Node* _node = nullptr; // not retained
    bool _paused = true;
    bool _isEnabled = true;
    // Said if its node does not enter a running scene in time, or is freed
    // first; cleared once the node lets it hear, or once said.
    bool _watchEntry = false;
    std::uint32_t _addedOnFrame = 0; // the dispatcher's frame when a scene-graph listener was added
    // At most one: a listener left behind is inserted again only after the
    // purge of its old entry.
    enum class StaleEntry : std::uint8_t {
        NONE,
        SCENE_GRAPH,
        FIXED
    };
    StaleEntry _staleEntry = StaleEntry::NONE;
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerTouchOneByOne* create();
    bool init();
    bool checkAvailable() override;
    EventListenerTouchOneByOne* clone() override;

    // A claimed touch is not offered to the listeners behind this one.
    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }
    // Touches accepted in began whose end or cancel this listener has not seen yet.
    const std::vector<Touch*>& getClaimedTouches() const { return _claimedTouches; }

    std::function<bool(Touch*, Event*)> touchBegan;
    std::function<void(Touch*, Event*)> touchMoved;
    std::function<void(Touch*, Event*)> touchEnded;
    std::function<void(Touch*, Event*)> touchCancelled;

private:
    friend class EventDispatcher;

    std::vector<Touch*> _claimedTouches; // not retained
    bool _needSwallow = false;
};

class EventListenerTouchAllAtOnce : public EventListener {
public:
    static const std::string LISTENER_ID;
    using Callback = std::function<void(const std::vector<Touch*>&, Event*)>;

    static EventListenerTouchAllAtOnce* create();
    bool init();
    bool checkAvailable() override;
    EventListenerTouchAllAtOnce* clone() override;

    Callback touchesBegan;
    Callback touchesMoved;
    Callback touchesEnded;
    Callback touchesCancelled;
};

class EventListenerKeyboard : public EventListener {
public:
    static const std::string LISTENER_ID;
    using Callback = std::function<void(EventKeyboard::KeyCode, Event*)>;

    static EventListenerKeyboard* create();
    bool init();
    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    Callback keyPressed;
    Callback keyReleased;
};

class EventListenerMouse : public EventListener {
public:
    static const std::string LISTENER_ID;
    using Callback = std::function<void(EventMouse*)>;

    static EventListenerMouse* create();
    bool init();
    bool checkAvailable() override;
    EventListenerMouse* clone() override;

    Callback mouseDown;
    Callback mouseUp;
    Callback mouseMove;
    Callback mouseScroll;
};

class EventListenerAcceleration : public EventListener {
public:
    static const std::string LISTENER_ID;
    using Callback = std::function<void(Acceleration*, Event*)>;

    static EventListenerAcceleration* create(const Callback& callback);
    bool init(const Callback& callback);
    bool checkAvailable() override;
    EventListenerAcceleration* clone() override;

    Callback accelerationChanged;
};

class EventListenerFocus : public EventListener {
public:
    static const std::string LISTENER_ID;
    using Callback = std::function<void(ui::Widget*, ui::Widget*)>; // (losing, gaining)

    static EventListenerFocus* create();
    bool init();
    bool checkAvailable() override;
    EventListenerFocus* clone() override;

    Callback focusChanged;
};

// Listens under the event name given at creation.
class EventListenerCustom : public EventListener {
public:
    using Callback = std::function<void(EventCustom*)>;

    static EventListenerCustom* create(const std::string& eventName, const Callback& callback);
    bool init(const ListenerID& listenerId, const Callback& callback);
    bool checkAvailable() override;
    EventListenerCustom* clone() override;

    Callback customEvent;
};

// Listener id of game-controller events; no listener class of that kind exists.
extern const std::string LISTENER_ID_CONTROLLER;

} // namespace ge
