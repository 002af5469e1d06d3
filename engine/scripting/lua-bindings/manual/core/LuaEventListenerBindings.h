#pragma once

#include <string>

struct lua_State;

namespace ge {
class EventListenerAcceleration;
class EventListenerCustom;

// Listeners whose callback hands each event to the Lua engine (kind 36).
class LuaEventListenerAcceleration {
public:
    static EventListenerAcceleration* create();
};

// Listeners of a named custom event whose callback hands each event to the
// Lua engine (kind 37).
class LuaEventListenerCustom {
public:
    static EventListenerCustom* create(const std::string& eventName);
};
} // namespace ge

// Stores the listener functions into their generated classes.
void register_event_listener_bindings(lua_State* L);
