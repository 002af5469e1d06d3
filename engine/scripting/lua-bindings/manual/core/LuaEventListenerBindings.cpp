// Listener classes for scripts: "create", "registerScriptHandler" (handler,
// kind) and "clone" of the keyboard, touch and mouse listeners, and the
// custom and acceleration listeners that take their function at creation.
// Every callback installed here hands its event to LuaEngine::handleEvent.
#include "engine/foundation/Event.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Touch.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/core/LuaEventListenerBindings.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"

#include <lua.hpp>
#include <tolua++.h>

#include <string>
#include <vector>

namespace {

using Kind = ge::ScriptHandlerMgr::HandlerType;

// The common exit of the callbacks below. Listener and kind together tell the engine which
// registered handler to run. Both data and, mostly, what value points to are locals of the current
// callback, so the pointers hold only until handleEvent returns.
int send(ge::EventListener* listener, Kind kind, void* value)
{
    ge::ObjectScriptData data{listener, value};
    return ge::LuaEngine::getInstance()->handleEvent(kind, &data);
}

// The listener is captured as a plain pointer. The callback is stored inside that same listener,
// so an owning reference would keep it alive for good.
void installTouch(ge::EventListenerTouchOneByOne* l, Kind kind)
{
    auto forward = [l, kind](ge::Touch* touch, ge::Event* event) {
        ge::LuaEventTouchData data{touch, event};
        return send(l, kind, &data);
    };
    switch (kind) {
    case Kind::EVENT_TOUCH_BEGAN:
        // The only touch callback with a result: a nonzero return of the script's handler becomes
        // true. The others drop it.
        l->touchBegan = [forward](ge::Touch* t, ge::Event* e) { return forward(t, e) != 0; };
        break;
    case Kind::EVENT_TOUCH_MOVED: l->touchMoved = [forward](ge::Touch* t, ge::Event* e) { forward(t, e); }; break;
    case Kind::EVENT_TOUCH_ENDED: l->touchEnded = [forward](ge::Touch* t, ge::Event* e) { forward(t, e); }; break;
    // Takes whatever kind is left, which is the cancelled one as long as callers pass kinds from
    // the class's own list, as registerScriptHandler and clone do.
    default: l->touchCancelled = [forward](ge::Touch* t, ge::Event* e) { forward(t, e); }; break;
    }
}

// None of these callbacks returns a value, so a single forward serves all four and the kind it
// captured tells them apart.
void installTouches(ge::EventListenerTouchAllAtOnce* l, Kind kind)
{
    ge::EventListenerTouchAllAtOnce::Callback forward = [l, kind](const std::vector<ge::Touch*>& touches,
                                                                  ge::Event* event) {
        ge::LuaEventTouchesData data{touches, event};
        send(l, kind, &data);
    };
    switch (kind) {
    case Kind::EVENT_TOUCHES_BEGAN: l->touchesBegan = forward; break;
    case Kind::EVENT_TOUCHES_MOVED: l->touchesMoved = forward; break;
    case Kind::EVENT_TOUCHES_ENDED: l->touchesEnded = forward; break;
    default: l->touchesCancelled = forward; break;
    }
}

// With two kinds a single test is enough: anything but pressed is installed as released.
void installKeyboard(ge::EventListenerKeyboard* l, Kind kind)
{
    ge::EventListenerKeyboard::Callback forward = [l, kind](ge::EventKeyboard::KeyCode code, ge::Event* event) {
        // Scripts compare plain numbers, so the key code goes over as an int.
        ge::LuaEventKeyboardData data{static_cast<int>(code), event};
        send(l, kind, &data);
    };
    (kind == Kind::EVENT_KEYBOARD_PRESSED ? l->keyPressed : l->keyReleased) = forward;
}

void installMouse(ge::EventListenerMouse* l, Kind kind)
{
    ge::EventListenerMouse::Callback forward = [l, kind](ge::EventMouse* event) {
        ge::LuaEventMouseData data{event};
        send(l, kind, &data);
    };
    // Scroll is the default branch; as with the touch kinds, the caller has to pass a kind from
    // the class's list.
    switch (kind) {
    case Kind::EVENT_MOUSE_DOWN: l->mouseDown = forward; break;
    case Kind::EVENT_MOUSE_UP: l->mouseUp = forward; break;
    case Kind::EVENT_MOUSE_MOVE: l->mouseMove = forward; break;
    default: l->mouseScroll = forward; break;
    }
}

// One listener class: its Lua name, the kinds it takes (in clone order) and
// how a callback of a kind is installed.
template <class Listener>
struct ListenerClass {
    // Used both to check self and push objects, and as the prefix of error messages, so it must be
    // the name the class is registered under.
    const char* luaName;
    // Also the filter of registerScriptHandler: a kind missing here is refused even if install
    // could handle it.
    std::vector<Kind> kinds;
    // Sets the listener's callback for one kind; it does not register a handler, which has to be
    // done beside it.
    void (*install)(Listener*, Kind);
};

// A kind added to one of these lists also needs a branch in the install function, or it would
// replace the callback of the default branch.
const ListenerClass<ge::EventListenerKeyboard> kKeyboard{
    "ge.EventListenerKeyboard", {Kind::EVENT_KEYBOARD_PRESSED, Kind::EVENT_KEYBOARD_RELEASED}, installKeyboard};
const ListenerClass<ge::EventListenerTouchOneByOne> kTouchOneByOne{
    "ge.EventListenerTouchOneByOne",
    {Kind::EVENT_TOUCH_BEGAN, Kind::EVENT_TOUCH_MOVED, Kind::EVENT_TOUCH_ENDED, Kind::EVENT_TOUCH_CANCELLED},
    installTouch};
const ListenerClass<ge::EventListenerTouchAllAtOnce> kTouchAllAtOnce{
    "ge.EventListenerTouchAllAtOnce",
    {Kind::EVENT_TOUCHES_BEGAN, Kind::EVENT_TOUCHES_MOVED, Kind::EVENT_TOUCHES_ENDED, Kind::EVENT_TOUCHES_CANCELLED},
    installTouches};
const ListenerClass<ge::EventListenerMouse> kMouse{
    "ge.EventListenerMouse",
    {Kind::EVENT_MOUSE_DOWN, Kind::EVENT_MOUSE_MOVE, Kind::EVENT_MOUSE_SCROLL, Kind::EVENT_MOUSE_UP},
    installMouse};

// Declared without a body: using the templates below with a listener class that has no
// specialisation fails when linking and not at run time.
template <class Listener>
const ListenerClass<Listener>& classOf();
template <>
const ListenerClass<ge::EventListenerKeyboard>& classOf()
{
    return kKeyboard;
}
template <>
const ListenerClass<ge::EventListenerTouchOneByOne>& classOf()
{
    return kTouchOneByOne;
}
template <>
const ListenerClass<ge::EventListenerTouchAllAtOnce>& classOf()
{
    return kTouchAllAtOnce;
}
template <>
const ListenerClass<ge::EventListenerMouse>& classOf()
{
    return kMouse;
}

// Joins class and function into one name, as in "ge.EventListenerMouse:create". It does not
// return, because luaL_error jumps out.
int wrongCount(lua_State* L, const char* luaName, const char* function, int argc, int expected)
{
    return luaL_error(L, "%s:%s has wrong number of arguments: %d, was expecting %d\n", luaName, function, argc,
                      expected);
}

template <class Listener>
int create(lua_State* L)
{
    const ListenerClass<Listener>& info = classOf<Listener>();
    // Scripts call ge.EventListenerMouse:create(), so index 1 holds the class table and is not
    // counted.
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return wrongCount(L, info.luaName, "create", argc, 0);
    Listener* listener = Listener::create();
    if (!listener)
        return 0;
    push_object_to_lua(L, info.luaName, listener);
    return 1;
}

template <class Listener>
int registerScriptHandler(lua_State* L)
{
    const ListenerClass<Listener>& info = classOf<Listener>();
    auto* listener = ge::lua::self<Listener>(L, info.luaName, "registerScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return wrongCount(L, info.luaName, "registerScriptHandler", argc, 2);
    const std::string luaName = std::string(info.luaName) + ":registerScriptHandler";
    std::int32_t number = 0;
    // The result is kept because number stays usable as a value even when the read fails; the test
    // below needs both a successful read and a known kind.
    bool accepted = ge::lua::read(L, 3, &number);
    const auto kind = static_cast<Kind>(number);
    bool known = false;
    for (Kind k : info.kinds)
        known = known || k == kind;
    // A kind the class does not take would keep a handler that nothing calls.
    if (!accepted || !known) {
        // Builds a text such as "handler type (x, y)" from the class's own kinds. The closing
        // bracket is added at the kind equal to the last one, so the list must hold no duplicates.
        std::string expected = "handler type (";
        for (Kind k : info.kinds)
            expected += std::to_string(static_cast<int>(k)) + (k == info.kinds.back() ? ")" : ", ");
        return ge::lua::argumentError(L, "registerScriptHandler", luaName.c_str(), 2, 3, expected.c_str());
    }
    // Made only after the kind has been accepted, so an error above leaves no handler id without
    // an owner.
    const int handler = ge::lua::functionArgument(L, 2, "registerScriptHandler", luaName.c_str(), 1);
    // Both steps are needed: the registration lets the engine and clone find the handler by
    // listener and kind, and install makes the listener send that kind at all.
    ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(listener, handler, kind);
    info.install(listener, kind);
    return 0;
}

// Builds a fresh listener instead of copying callbacks, because the source's callbacks have the
// source's pointer captured and would report their events as coming from it.
template <class Listener>
int clone(lua_State* L)
{
    const ListenerClass<Listener>& info = classOf<Listener>();
    auto* source = ge::lua::self<Listener>(L, info.luaName, "clone");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return wrongCount(L, info.luaName, "clone", argc, 0);
    Listener* copy = Listener::create();
    if (!copy)
        return 0;
    ge::ScriptHandlerMgr* manager = ge::ScriptHandlerMgr::getInstance();
    for (Kind kind : info.kinds) {
        const int handler = manager->getObjectHandler(source, kind);
        // 0 means that no handler is registered for the kind. The copy's callback is then left as
        // create made it.
        if (!handler)
            continue;
        // The copy gets an id of its own for the same Lua function, so the handlers of the two
        // listeners can be removed independently.
        manager->registerScriptHandler(copy, ge::LuaEngine::getInstance()->reallocateScriptHandler(handler), kind);
        info.install(copy, kind);
    }
    // Decided at compile time, since the other listener classes need not have these two functions.
    // Without it a clone would lose the script's setting.
    if constexpr (std::is_same_v<Listener, ge::EventListenerTouchOneByOne>)
        copy->setSwallowTouches(source->isSwallowTouches());
    push_object_to_lua(L, info.luaName, copy);
    return 1;
}

int createCustom(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return wrongCount(L, "ge.EventListenerCustom", "create", argc, 2);
    std::string name;
    if (!lua_to_std_string(L, 2, &name))
        name.clear();
    // Read after the count check and the name, neither of which leaves a handler behind on
    // failure.
    const int handler =
        ge::lua::functionArgument(L, 3, "lua_ge_EventListenerCustom_create", "ge.EventListenerCustom:create", 2);
    // This create has already installed the callback that sends the event, so only the handler has
    // to be registered, and no install step follows.
    ge::EventListenerCustom* listener = ge::LuaEventListenerCustom::create(name);
    if (listener)
        ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(listener, handler, Kind::EVENT_CUSTOM);
    push_object_to_lua(L, "ge.EventListenerCustom", listener);
    return 1;
}

int createAcceleration(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return wrongCount(L, "ge.EventListenerAcceleration", "create", argc, 1);
    // The function is the only argument, at index 2 behind the class table.
    const int handler = ge::lua::functionArgument(L, 2, "lua_ge_EventListenerAcceleration_create",
                                                  "ge.EventListenerAcceleration:create", 1);
    ge::EventListenerAcceleration* listener = ge::LuaEventListenerAcceleration::create();
    if (listener)
        ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(listener, handler, Kind::EVENT_ACC);
    push_object_to_lua(L, "ge.EventListenerAcceleration", listener);
    return 1;
}

// A script builds touch events to drive controls; the generated bindings
// read no arrays of objects.
int eventTouchSetTouches(lua_State* L)
{
    constexpr const char* kBinding = "lua_ge_EventTouch_setTouches";
    constexpr const char* kLuaName = "ge.EventTouch:setTouches";
    auto* event = ge::lua::self<ge::EventTouch>(L, "ge.EventTouch", kBinding);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, kLuaName, argc, 1);
    // The limit is written out in this text, so a change of MAX_TOUCHES has to be repeated here.
    constexpr const char* kForm = "array of at most 15 ge.Touch";
    // The length is checked before any entry is read, so an oversized list is refused as a whole.
    if (!lua_istable(L, 2) || lua_objlen(L, 2) > ge::EventTouch::MAX_TOUCHES)
        return ge::lua::argumentError(L, kBinding, kLuaName, 1, 2, kForm);
    std::vector<ge::Touch*> touches;
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, 2)); ++i) {
        lua_rawgeti(L, 2, i);
        ge::Touch* touch = nullptr;
        // An entry counts only if it converts and is not null. The touch is popped at once to keep
        // the stack level; the script's table at index 2 still refers to it.
        const bool read = lua_to_object(L, lua_gettop(L), "ge.Touch", &touch) && touch;
        lua_pop(L, 1);
        if (!read)
            return ge::lua::argumentError(L, kBinding, kLuaName, 1, 2, kForm);
        touches.push_back(touch);
    }
    // Reached only when every entry was a touch, so a bad list leaves the event as it was. An
    // empty table passes and sets an empty list.
    event->setTouches(touches);
    return 0;
}

using ge::lua::store;

// Instantiates the three templates for one listener class and stores them under the name from its
// table.
template <class Listener>
void storeClass(lua_State* L)
{
    store(L, classOf<Listener>().luaName,
          {{"create", create<Listener>},
           {"registerScriptHandler", registerScriptHandler<Listener>},
           {"clone", clone<Listener>}});
}

} // namespace

namespace ge {

EventListenerAcceleration* LuaEventListenerAcceleration::create()
{
    EventListenerAcceleration* listener = nullptr;
    // Created with an empty function first, because the real callback has to capture the
    // listener's pointer, which exists only once create has returned.
    listener = EventListenerAcceleration::create([](Acceleration*, Event*) {});
    if (!listener)
        return nullptr;
    listener->accelerationChanged = [listener](Acceleration* acc, Event* event) {
        LuaEventAccelerationData data{acc, event};
        send(listener, Kind::EVENT_ACC, &data);
    };
    return listener;
}

EventListenerCustom* LuaEventListenerCustom::create(const std::string& eventName)
{
    // Built in two steps for the same reason as the acceleration listener.
    EventListenerCustom* listener = EventListenerCustom::create(eventName, [](EventCustom*) {});
    if (!listener)
        return nullptr;
    // The event itself is the value sent, with no data struct around it, so the engine must read
    // the value of EVENT_CUSTOM as an EventCustom pointer.
    listener->customEvent = [listener](EventCustom* event) { send(listener, Kind::EVENT_CUSTOM, event); };
    return listener;
}

} // namespace ge

// The custom and acceleration listeners get only create, since their one handler is given there.
void register_event_listener_bindings(lua_State* L)
{
    storeClass<ge::EventListenerKeyboard>(L);
    storeClass<ge::EventListenerTouchOneByOne>(L);
    storeClass<ge::EventListenerTouchAllAtOnce>(L);
    storeClass<ge::EventListenerMouse>(L);
    store(L, "ge.EventListenerCustom", {{"create", createCustom}});
    store(L, "ge.EventListenerAcceleration", {{"create", createAcceleration}});
    store(L, "ge.EventTouch", {{"setTouches", eventTouchSetTouches}});
}
