// "ge.Layer" touch, keypad and accelerometer input for scripts. The settings
// and listeners live in a dictionary held as the layer's user object; the
// listeners send the layer's script events (kinds 4 to 7) to the engine,
// which calls the handlers registered here under kinds 4, 5 and 6.
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/LegacyContainers.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/Device.h"
#include "engine/scene/Layer.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/core/LuaLayerInputBindings.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"

#include <lua.hpp>
#include <tolua++.h>

#include <map>
#include <string>

namespace {

using Kind = ge::ScriptHandlerMgr::HandlerType;

// Fixed-priority touch listeners are not dropped with their layer by the
// dispatcher; they are removed here when the layer dies.
std::map<ge::Ref*, ge::EventListener*>& fixedListeners()
{
    // Plain pointers on both sides: the map keeps neither the layer nor the listener alive. An
    // entry therefore has to go before the layer's address can belong to another object, which
    // removeListener and forgetLayerInput see to.
    static std::map<ge::Ref*, ge::EventListener*> listeners;
    return listeners;
}

// The layer's state table; null when its user object is something else.
ge::__Dictionary* stateOf(ge::Layer* layer, bool create)
{
    // A user object that is already set is never replaced. If it is not a dictionary the cast
    // gives null even with create true, so callers test the result in both cases.
    ge::Ref* object = layer->getUserObject();
    if (!object && create) {
        ge::__Dictionary* state = ge::__Dictionary::create();
        layer->setUserObject(state);
        return state;
    }
    return dynamic_cast<ge::__Dictionary*>(object);
}

// Reads both stored forms of a yes or no: touchEnabled is kept as a __Bool, swallowTouches as a
// __Integer of 0 or 1. A null table, an absent key or another type reads as false.
bool flag(ge::__Dictionary* state, const char* key)
{
    ge::Ref* value = state ? state->objectForKey(key) : nullptr;
    if (auto* b = dynamic_cast<ge::__Bool*>(value))
        return b->getValue();
    if (auto* i = dynamic_cast<ge::__Integer*>(value))
        return i->getValue() != 0;
    return false;
}

// An absent key reads as 0, and so does a __Bool. The zero matters as a default: touchMode 0
// selects the all-at-once listener and priority 0 the scene graph order.
std::int32_t integer(ge::__Dictionary* state, const char* key)
{
    auto* value = state ? dynamic_cast<ge::__Integer*>(state->objectForKey(key)) : nullptr;
    return value ? value->getValue() : 0;
}

// The code is 0 for began, 1 moved, 2 ended and 3 cancelled, as in sendTouch. Both structures sit
// on this stack frame, so a receiver may use them only until sendEvent returns.
int sendTouches(ge::Layer* layer, int code, const std::vector<ge::Touch*>& touches, ge::Event* event)
{
    ge::TouchesScriptData data{code, layer, &touches, event};
    ge::ScriptEvent scriptEvent{ge::kTouchesEvent, &data};
    return ge::ScriptEngineRegistry::getInstance()->sendEvent(&scriptEvent);
}

// The engine's result is passed back because the one-by-one began callback turns it into its own
// answer.
int sendTouch(ge::Layer* layer, int code, ge::Touch* touch, ge::Event* event)
{
    ge::TouchScriptData data{code, layer, touch, event};
    ge::ScriptEvent scriptEvent{ge::kTouchEvent, &data};
    return ge::ScriptEngineRegistry::getInstance()->sendEvent(&scriptEvent);
}

void removeListener(ge::Layer* layer, ge::EventListener* listener)
{
    if (ge::EventDispatcher* dispatcher = layer->getEventDispatcher())
        dispatcher->removeEventListener(listener);
    // Keyboard and accelerometer listeners of the same layer are removed through here too.
    // Comparing the stored pointer keeps their removal from dropping the entry of a fixed-priority
    // touch listener that is still active.
    auto found = fixedListeners().find(layer);
    if (found != fixedListeners().end() && found->second == listener)
        fixedListeners().erase(found);
}

} // namespace

// Works in a fixed order: store the flag, take out the listener that exists, then build a new one
// from touchMode, swallowTouches and priority. Those settings are read only while building, so a
// later change has no effect until this runs again; see rebuildWhenEnabled.
void setTouchEnabledForLayer(ge::Layer* layer, bool enabled)
{
    if (!layer)
        return;
    ge::__Dictionary* state = stateOf(layer, true);
    if (!state)
        return;
    // Stored before the dispatcher is looked at, so the flag reflects the last request even when
    // no listener can be built.
    state->setObject(ge::__Bool::create(enabled), "touchEnabled");
    // Both keys are looked up because touchMode may have changed since the listener was built.
    // After a switch from mode 0 to 1 the old listener is still under the all-at-once key.
    auto* allAtOnce = dynamic_cast<ge::EventListener*>(state->objectForKey("touchListenerAllAtOnce"));
    auto* oneByOne = dynamic_cast<ge::EventListener*>(state->objectForKey("touchListenerOneByOne"));
    ge::EventDispatcher* dispatcher = layer->getEventDispatcher();
    if (dispatcher && (allAtOnce || oneByOne)) {
        // The listeners leave the dispatcher first and the dictionary second, so these bare
        // pointers are used while the dictionary still has its entries for them.
        removeListener(layer, allAtOnce);
        removeListener(layer, oneByOne);
        state->removeObjectForKey("touchListenerAllAtOnce");
        state->removeObjectForKey("touchListenerOneByOne");
    }
    if (!enabled || !dispatcher)
        return;

    ge::EventListener* listener = nullptr;
    const char* key = nullptr;
    if (integer(state, "touchMode") == 0) {
        auto* touches = ge::EventListenerTouchAllAtOnce::create();
        // The callbacks capture the bare layer pointer, so the listener must not be able to fire
        // once the layer is gone. That is why a fixed-priority one is recorded below for
        // forgetLayerInput.
        touches->touchesBegan = [layer](const std::vector<ge::Touch*>& t, ge::Event* e) {
            sendTouches(layer, 0, t, e);
        };
        touches->touchesMoved = [layer](const std::vector<ge::Touch*>& t, ge::Event* e) {
            sendTouches(layer, 1, t, e);
        };
        touches->touchesEnded = [layer](const std::vector<ge::Touch*>& t, ge::Event* e) {
            sendTouches(layer, 2, t, e);
        };
        touches->touchesCancelled = [layer](const std::vector<ge::Touch*>& t, ge::Event* e) {
            sendTouches(layer, 3, t, e);
        };
        listener = touches;
        key = "touchListenerAllAtOnce";
    } else {
        auto* touch = ge::EventListenerTouchOneByOne::create();
        touch->setSwallowTouches(flag(state, "swallowTouches"));
        // Only began gives an answer: a nonzero result from the script becomes true. The other
        // three callbacks drop the result.
        touch->touchBegan = [layer](ge::Touch* t, ge::Event* e) { return sendTouch(layer, 0, t, e) != 0; };
        touch->touchMoved = [layer](ge::Touch* t, ge::Event* e) { sendTouch(layer, 1, t, e); };
        touch->touchEnded = [layer](ge::Touch* t, ge::Event* e) { sendTouch(layer, 2, t, e); };
        touch->touchCancelled = [layer](ge::Touch* t, ge::Event* e) { sendTouch(layer, 3, t, e); };
        listener = touch;
        key = "touchListenerOneByOne";
    }
    // Priority 0 ties the listener to the layer's place in the scene graph. Any other value, say
    // -5, is passed on as a fixed priority and the listener is also entered in fixedListeners.
    const std::int32_t priority = integer(state, "priority");
    if (priority == 0) {
        dispatcher->addEventListenerWithSceneGraphPriority(listener, layer);
    } else {
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
        fixedListeners()[layer] = listener;
    }
    // The key matches the kind of listener just built, so the next call finds it there and removes
    // it.
    state->setObject(listener, key);
}

// The object serves only as a map key and is neither cast nor dereferenced, so this can be called
// for an object that is being destroyed, and for one that never had an entry.
void forgetLayerInput(ge::Ref* object)
{
    auto found = fixedListeners().find(object);
    if (found == fixedListeners().end())
        return;
    // The pointer is copied out first because erasing makes the iterator invalid.
    ge::EventListener* listener = found->second;
    fixedListeners().erase(found);
    // The director is asked for only if one exists, so an object that dies late in shutdown does
    // not call for a new one.
    if (ge::Director::hasInstance())
        ge::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

namespace {

ge::Layer* layerSelf(lua_State* L, const char* name)
{
    return ge::lua::self<ge::Layer>(L, "ge.Layer", name);
}

// The count leaves out self at index 1: layer:setTouchEnabled() has one stack value, argc 0, and
// fails a low of 1. luaL_error does not return, so code after this call can rely on the count.
void checkCount(lua_State* L, const char* name, int low, int high, int expected)
{
    const int argc = lua_gettop(L) - 1;
    if (argc < low || argc > high)
        luaL_error(L, "ge.Layer:%s has wrong number of arguments: %d, was expecting %d\n", name, argc, expected);
}

// Switches touch off and on again so that the listener is built anew from the current settings;
// touchEnabled ends as true, as it was. On a disabled layer the settings just wait in the table
// for the next enable.
void rebuildWhenEnabled(ge::Layer* layer, ge::__Dictionary* state)
{
    if (flag(state, "touchEnabled")) {
        setTouchEnabledForLayer(layer, false);
        setTouchEnabledForLayer(layer, true);
    }
}

// An equal value returns early and leaves a working listener in place. Since an absent key counts
// as 0, storing 0 in a fresh table writes nothing.
void storeInteger(ge::Layer* layer, ge::__Dictionary* state, const char* key, std::int32_t value)
{
    if (integer(state, key) == value)
        return;
    state->setObject(ge::__Integer::create(value), key);
    rebuildWhenEnabled(layer, state);
}

// Takes the handler, then optionally multi, priority and swallow, defaulting to false, 0 and true.
// A call with (fn, false, -5) thus stores touchMode 1, priority -5 and swallowTouches 1. It does
// not enable touch: without setTouchEnabled(true) no listener is built.
int registerScriptTouchHandler(lua_State* L)
{
    ge::Layer* layer = layerSelf(L, "registerScriptTouchHandler");
    checkCount(L, "registerScriptTouchHandler", 1, 4, 1);
    const int argc = lua_gettop(L) - 1;
    const int handler =
        ge::lua::functionArgument(L, 2, "registerScriptTouchHandler", "ge.Layer:registerScriptTouchHandler", 1);
    // Self takes index 1 and the handler index 2, so the second argument is at index 3.
    const bool multi = argc >= 2 && lua_toboolean(L, 3);
    const std::int32_t priority = argc >= 3 ? ge::lua::integerAt(L, 4) : 0;
    const bool swallow = argc >= 4 ? lua_toboolean(L, 5) != 0 : true;
    ge::__Dictionary* state = stateOf(layer, true);
    // Each setting is compared before it is stored, so registering another handler with the same
    // settings keeps the listener. The handler itself is registered below even when the layer has
    // no state table.
    if (state) {
        if (integer(state, "touchMode") != (multi ? 0 : 1)) {
            state->setObject(ge::__Integer::create(multi ? 0 : 1), "touchMode");
            rebuildWhenEnabled(layer, state);
        }
        if (integer(state, "priority") != priority) {
            state->setObject(ge::__Integer::create(priority), "priority");
            rebuildWhenEnabled(layer, state);
        }
        if (flag(state, "swallowTouches") != swallow) {
            state->setObject(ge::__Integer::create(swallow ? 1 : 0), "swallowTouches");
            rebuildWhenEnabled(layer, state);
        }
    }
    ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(layer, handler, Kind::TOUCHES);
    return 0;
}

// Only the handler is registered here. The listener that raises the event comes from
// setKeyboardEnabled or setAccelerometerEnabled and reaches the handler through the engine when an
// event arrives.
template <Kind K>
int registerHandler(lua_State* L, const char* name)
{
    ge::Layer* layer = layerSelf(L, name);
    checkCount(L, name, 1, 1, 1);
    const std::string luaName = std::string("ge.Layer:") + name;
    ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(
        layer, ge::lua::functionArgument(L, 2, name, luaName.c_str(), 1), K);
    return 0;
}

template <Kind K>
int unregisterHandler(lua_State* L, const char* name, std::initializer_list<const char*> listenerKeys)
{
    ge::Layer* layer = layerSelf(L, name);
    checkCount(L, name, 0, 0, 0);
    // The table is fetched without creating one, so unregistering on a layer that never had input
    // settings leaves its user object alone.
    if (ge::__Dictionary* state = stateOf(layer, false))
        for (const char* key : listenerKeys)
            if (auto* listener = dynamic_cast<ge::EventListener*>(state->objectForKey(key)))
                removeListener(layer, listener);
    ge::ScriptHandlerMgr::getInstance()->unregisterScriptHandler(layer, K);
    return 0;
}

int getFlag(lua_State* L, const char* name, const char* key)
{
    ge::Layer* layer = layerSelf(L, name);
    checkCount(L, name, 0, 0, 0);
    // With no state table the script gets no result, which reads as nil. Once some setting has
    // created the table, an absent key gives false instead.
    ge::__Dictionary* state = stateOf(layer, false);
    if (!state)
        return 0;
    lua_pushboolean(L, flag(state, key));
    return 1;
}

int setTouchEnabled(lua_State* L)
{
    ge::Layer* layer = layerSelf(L, "setTouchEnabled");
    checkCount(L, "setTouchEnabled", 1, 1, 1);
    setTouchEnabledForLayer(layer, lua_toboolean(L, 2) != 0);
    return 0;
}

int setTouchMode(lua_State* L)
{
    ge::Layer* layer = layerSelf(L, "setTouchMode");
    checkCount(L, "setTouchMode", 1, 1, 1);
    if (ge::__Dictionary* state = stateOf(layer, true))
        storeInteger(layer, state, "touchMode", ge::lua::integerAt(L, 2));
    return 0;
}

int getTouchMode(lua_State* L)
{
    ge::Layer* layer = layerSelf(L, "getTouchMode");
    checkCount(L, "getTouchMode", 0, 0, 0);
    // As in getFlag, a layer without a state table returns nothing rather than the default 0.
    ge::__Dictionary* state = stateOf(layer, false);
    if (!state)
        return 0;
    lua_pushnumber(L, integer(state, "touchMode"));
    return 1;
}

int setSwallowsTouches(lua_State* L)
{
    ge::Layer* layer = layerSelf(L, "setSwallowsTouches");
    checkCount(L, "setSwallowsTouches", 1, 1, 1);
    ge::__Dictionary* state = stateOf(layer, true);
    const bool swallow = lua_toboolean(L, 2) != 0;
    // The comparison goes through flag, so an absent key equals false and setting false on a fresh
    // table neither stores nor rebuilds.
    if (state && flag(state, "swallowTouches") != swallow) {
        state->setObject(ge::__Integer::create(swallow ? 1 : 0), "swallowTouches");
        rebuildWhenEnabled(layer, state);
    }
    return 0;
}

int setKeyboardEnabled(lua_State* L)
{
    ge::Layer* layer = layerSelf(L, "setKeyboardEnabled");
    checkCount(L, "setKeyboardEnabled", 1, 1, 1);
    const bool enabled = lua_toboolean(L, 2) != 0;
    ge::__Dictionary* state = stateOf(layer, true);
    if (!state)
        return 0;
    state->setObject(ge::__Bool::create(enabled), "keyboardEnabled");
    // The old listener goes whether the call enables or disables. Without this, enabling twice
    // would leave two listeners and send each key release twice.
    if (auto* old = dynamic_cast<ge::EventListener*>(state->objectForKey("keyboardListener")))
        removeListener(layer, old);
    ge::EventDispatcher* dispatcher = layer->getEventDispatcher();
    if (!enabled || !dispatcher)
        return 0;
    auto* keyboard = ge::EventListenerKeyboard::create();
    // Presses are deliberately given an empty callback: scripts hear of a key when it is released.
    keyboard->keyPressed = [](ge::EventKeyboard::KeyCode, ge::Event*) {};
    keyboard->keyReleased = [layer](ge::EventKeyboard::KeyCode code, ge::Event*) {
        ge::KeypadScriptData data{static_cast<std::int32_t>(code), layer};
        ge::ScriptEvent event{ge::kKeypadEvent, &data};
        ge::ScriptEngineRegistry::getInstance()->sendEvent(&event);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keyboard, layer);
    state->setObject(keyboard, "keyboardListener");
    return 0;
}

int setAccelerometerEnabled(lua_State* L)
{
    ge::Layer* layer = layerSelf(L, "setAccelerometerEnabled");
    checkCount(L, "setAccelerometerEnabled", 1, 1, 1);
    const bool enabled = lua_toboolean(L, 2) != 0;
    ge::__Dictionary* state = stateOf(layer, true);
    if (!state)
        return 0;
    state->setObject(ge::__Bool::create(enabled), "accelerometerEnabled");
    if (auto* old = dynamic_cast<ge::EventListener*>(state->objectForKey("accListener")))
        removeListener(layer, old);
    // This call names no layer: it switches the device itself, while the flag and listener around
    // it belong to this layer.
    ge::Device::setAccelerometerEnabled(enabled);
    ge::EventDispatcher* dispatcher = layer->getEventDispatcher();
    if (!enabled || !dispatcher)
        return 0;
    auto* listener = ge::EventListenerAcceleration::create([layer](ge::Acceleration* acc, ge::Event*) {
        ge::ObjectScriptData data{layer, acc};
        ge::ScriptEvent event{ge::kAccelerometerEvent, &data};
        ge::ScriptEngineRegistry::getInstance()->sendEvent(&event);
    });
    dispatcher->addEventListenerWithSceneGraphPriority(listener, layer);
    state->setObject(listener, "accListener");
    return 0;
}

int setAccelerometerInterval(lua_State* L)
{
    // Called for its check of self alone; the interval goes to the device and nothing is stored
    // for the layer.
    layerSelf(L, "setAccelerometerInterval");
    checkCount(L, "setAccelerometerInterval", 1, 1, 1);
    ge::Device::setAccelerometerInterval(static_cast<float>(tolua_tonumber(L, 2, 0)));
    return 0;
}

} // namespace

void register_layer_input_bindings(lua_State* L)
{
    ge::lua::store(
        L, "ge.Layer",
        {
            {"registerScriptTouchHandler", registerScriptTouchHandler},
            {"unregisterScriptTouchHandler",
             [](lua_State* S) {
                 // Both keys are given because the mode at build time decided which of them holds
                 // the listener. The lambdas capture nothing, which lets them convert to plain Lua
                 // C functions while supplying the extra arguments.
                 return unregisterHandler<Kind::TOUCHES>(S, "unregisterScriptTouchHandler",
                                                         {"touchListenerAllAtOnce", "touchListenerOneByOne"});
             }},
            {"registerScriptKeypadHandler",
             [](lua_State* S) { return registerHandler<Kind::KEYPAD>(S, "registerScriptKeypadHandler"); }},
            {"unregisterScriptKeypadHandler",
             [](lua_State* S) {
                 return unregisterHandler<Kind::KEYPAD>(S, "unregisterScriptKeypadHandler", {"keyboardListener"});
             }},
            {"registerScriptAccelerateHandler",
             [](lua_State* S) { return registerHandler<Kind::ACCELEROMETER>(S, "registerScriptAccelerateHandler"); }},
            {"unregisterScriptAccelerateHandler",
             [](lua_State* S) {
                 return unregisterHandler<Kind::ACCELEROMETER>(S, "unregisterScriptAccelerateHandler", {"accListener"});
             }},
            {"setTouchEnabled", setTouchEnabled},
            {"isTouchEnabled", [](lua_State* S) { return getFlag(S, "isTouchEnabled", "touchEnabled"); }},
            {"setTouchMode", setTouchMode},
            {"getTouchMode", getTouchMode},
            {"setSwallowsTouches", setSwallowsTouches},
            {"isSwallowsTouches", [](lua_State* S) { return getFlag(S, "isSwallowsTouches", "swallowTouches"); }},
            {"setKeyboardEnabled", setKeyboardEnabled},
            {"isKeyboardEnabled", [](lua_State* S) { return getFlag(S, "isKeyboardEnabled", "keyboardEnabled"); }},
            {"setAccelerometerEnabled", setAccelerometerEnabled},
            {"isAccelerometerEnabled",
             [](lua_State* S) { return getFlag(S, "isAccelerometerEnabled", "accelerometerEnabled"); }},
            {"setAccelerometerInterval", setAccelerometerInterval},
        });
}
