/*
 * Turns engine events into calls of Lua functions held as integer handler ids. An event comes in
 * through sendEvent or one of the two handleEvent overloads, which cast its untyped data to the
 * record for that kind, find the id (through ScriptHandlerMgr by object and kind, or carried in
 * the record itself), push the arguments on the Lua stack and call with the matching count. An id
 * of 0 means nobody listens, and the event answers 0. One engine instance owns the LuaStack that
 * these calls share, so a method that pushes values must hand them to a call or remove them before
 * returning.
 */
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ScriptNotificationCenter.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/Node.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBridge.h"
#include "engine/scripting/lua-bindings/manual/core/LuaLayerInputBindings.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"

#include <lua.hpp>

#include <cmath>
#include <new>
#include <string>

namespace ge {

namespace {
// Set in getInstance and cleared by the destructor. The queued game start reads it again when its
// frame comes, as the engine may have ended by then.
LuaEngine* s_instance = nullptr;

using Kind = ScriptHandlerMgr::HandlerType;

// Answers the id registered for this object and kind. Callers test it for 0 before pushing
// anything, so an event without a listener leaves the Lua stack as it was.
int handlerOf(void* object, Kind kind)
{
    return ScriptHandlerMgr::getInstance()->getObjectHandler(object, kind);
}

// Maps 0 to 3 onto the names scripts receive. Any other action gives null, which both callers turn
// into "no handler" without asking the handler manager.
const char* touchPhaseName(int action)
{
    static const char* const names[] = {"began", "moved", "ended", "cancelled"};
    return action >= 0 && action < 4 ? names[action] : nullptr;
}

// Scripts get positions in the director's GL coordinates, so the touch's view location is
// converted before it is pushed.
Vec2 glLocation(const Touch* touch)
{
    return Director::getInstance()->convertToGL(touch->getLocationInView());
}

// The cast goes through Node because the pointer was stored as void*: casting straight to Ref*
// would skip the address adjustment C++ makes when a base does not sit at the start of the object.
// The pointer must therefore really be a Node.
Ref* nodeRef(void* object)
{
    return static_cast<Node*>(object);
}
} // namespace

// The static is assigned before LuaStack::create runs, so a nested getInstance call during that
// step gets this same object instead of building a second one; getLuaStack is still null for it. A
// failed create is not retried: the engine stays, with a null stack.
LuaEngine* LuaEngine::getInstance()
{
    if (!s_instance) {
        s_instance = new (std::nothrow) LuaEngine();
        if (!s_instance)
            return nullptr;
        // The instance exists (without a stack) while the stack initialises.
        LuaStack* stack = LuaStack::create();
        // This reference is given back by the release in the destructor.
        if (stack)
            stack->retain();
        s_instance->_stack = stack;
    }
    return s_instance;
}

LuaEngine::~LuaEngine()
{
    // The scripts end here: ids the bridge handed out name nothing now, and
    // the state closes with the stack (native callbacks do not keep it), so
    // what the scripts own goes with it.
    if (_stack) {
        // The bridge needs the Lua state, so it is closed before the release that may end that
        // state.
        LuaObjcBridge::close(_stack->getLuaState());
        _stack->release();
    }
    _stack = nullptr;
    if (s_instance == this)
        s_instance = nullptr;
}

// The caller has already pushed exactly argumentCount values, in the order the script function
// declares them.
int LuaEngine::callHandler(int handler, int argumentCount)
{
    return _stack->executeFunctionByHandler(handler, argumentCount);
}

// The listener kinds other than "began" pass on the handler's plain integer answer; this one
// inspects the type of the returned value, so that a missing or odd answer can be reported.
bool LuaEngine::callTouchBegan(int handler)
{
    lua_State* L = _stack->getLuaState();
    // The depth below the two pushed arguments: with 5 values on the stack, base is 3. The
    // callback reads the result without popping it, and the settop at the end cuts back to this
    // depth whatever the call left.
    const int base = lua_gettop(L) - 2;
    bool claimed = false;
    _stack->executeFunction(handler, 2, 1, [this, &claimed](lua_State* S, int) {
        const int type = lua_type(S, -1);
        if (type == LUA_TNIL || type == LUA_TNONE) {
            // Returning nothing is the usual slip: the touch's moves and end then go elsewhere.
            if (!_toldSilentTouchBegan)
                log("A touch listener's began handler returned nothing: the touch is not claimed, and its moved "
                    "and ended handlers are not called (return true to claim it)");
            _toldSilentTouchBegan = true;
        } else if (type == LUA_TBOOLEAN) {
            claimed = lua_toboolean(S, -1) != 0;
        } else if (type == LUA_TNUMBER) {
            // The fraction is dropped before the comparison: 1 and 1.9 claim the touch, 0 and 0.5
            // do not.
            claimed = std::trunc(lua_tonumber(S, -1)) != 0;
        } else {
            // A string ("true" too), a table or an object claims nothing either.
            logOnce("A touch listener's began handler returned a %s, not true or false: the touch is not claimed, "
                    "and its moved and ended handlers are not called (return true to claim it)",
                    lua_typename(S, type));
        }
    });
    lua_settop(L, base > 0 ? base : 0);
    return claimed;
}

// Gives "file:line" of the script code now running, or an empty string when there is no stack or
// no script function on it.
std::string LuaEngine::scriptPlace()
{
    if (!_stack)
        return std::string();
    // The innermost function of a script file: the engine's own frames (the
    // binding called) are C functions.
    lua_State* L = _stack->getLuaState();
    lua_Debug frame;
    for (int level = 0; lua_getstack(L, level, &frame); ++level) {
        if (lua_getinfo(L, "Sl", &frame) && frame.currentline > 0)
            return std::string(frame.short_src) + ":" + std::to_string(frame.currentline);
    }
    return std::string();
}

// Clears what is kept under this object's address in three places: the stack, the handler manager
// and the layer input bindings. Handlers are looked up by address, so an entry left behind could
// answer for a later object allocated at the same place.
void LuaEngine::removeScriptObjectByObject(Ref* object)
{
    _stack->removeScriptObjectByObject(object);
    ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(object);
    forgetLayerInput(object);
}

// Does nothing without a stack, which is the case while getInstance is still creating it or after
// that creation failed.
void LuaEngine::dropNativeBinding(void* object, const char* typeIdName)
{
    if (_stack)
        _stack->removeNativeObject(object, typeIdName);
}

void LuaEngine::removeScriptHandler(int handler)
{
    _stack->removeScriptHandler(handler);
}

int LuaEngine::reallocateScriptHandler(int handler)
{
    const int result = _stack->reallocateScriptHandler(handler);
    _stack->clean();
    return result;
}

// The result goes into a local before clean() runs, so the answer does not depend on what clean()
// discards. The file, global function and assertion calls below keep the same order.
int LuaEngine::executeString(const char* code)
{
    const int result = _stack->executeString(code);
    _stack->clean();
    return result;
}

int LuaEngine::executeScriptFile(const char* filename)
{
    const int result = _stack->executeScriptFile(filename);
    _stack->clean();
    return result;
}

int LuaEngine::executeGlobalFunction(const char* functionName)
{
    const int result = _stack->executeGlobalFunction(functionName);
    _stack->clean();
    return result;
}

bool LuaEngine::handleAssert(const char* message)
{
    const bool result = _stack->handleAssert(message);
    _stack->clean();
    return result;
}

// Offers a configuration text to the script's global __onParseConfig and answers whether that
// function returned something non-zero. The global is looked up at each call, so scripts may
// define or replace it at any time.
bool LuaEngine::parseConfig(int kind, const char* text)
{
    lua_State* L = _stack->getLuaState();
    lua_getglobal(L, "__onParseConfig");
    if (!lua_isfunction(L, -1)) {
        // lua_getglobal pushes a value even when the global is missing (nil), so it has to come
        // off again here.
        lua_pop(L, 1);
        return false;
    }
    // The function already lies on the stack; its two arguments go above it, as Lua's calling
    // convention requires.
    _stack->pushInt(kind);
    _stack->pushString(text ? text : "");
    return _stack->executeFunction(2) != 0;
}

void LuaEngine::addSearchPath(const char* path)
{
    _stack->addSearchPath(path);
}

void LuaEngine::addLuaLoader(int (*loader)(lua_State*))
{
    _stack->addLuaLoader(loader);
}

int LuaEngine::reload(const char* moduleFileName)
{
    return _stack->reload(moduleFileName);
}

// The observer's handler receives the notification's name and nothing else. A 0 can mean a missing
// center, name or observer as well as the handler's own answer.
int LuaEngine::executeNotificationEvent(ScriptNotificationCenter* center, const char* name)
{
    if (!center || !name)
        return 0;
    const int handler = center->findObserverHandler(name);
    if (!handler)
        return 0;
    _stack->pushString(name);
    return callHandler(handler, 1);
}

// The node argument is ignored: the script function gets the elapsed time alone.
int LuaEngine::executeSchedule(int handler, float elapsed, void*)
{
    if (!handler)
        return 0;
    _stack->pushFloat(elapsed);
    return callHandler(handler, 1);
}

// Calls the handler with the event name, plus the source object if there is one, so the script
// sees one or two arguments. A null name arrives as an empty string, and a null or empty class
// name makes the source a "ge.Ref".
int LuaEngine::executeEvent(int handler, const char* eventName, Ref* source, const char* className)
{
    if (!handler)
        return 0;
    _stack->pushString(eventName ? eventName : "");
    if (!source)
        return callHandler(handler, 1);
    _stack->pushObject(source, className && *className ? className : "ge.Ref");
    return callHandler(handler, 2);
}

int LuaEngine::sendEvent(ScriptEvent* event)
{
    // Tested before the data check because a restart needs no data.
    if (event && event->type == kRestartGame) {
        scheduleGameStart();
        return 0;
    }
    if (!event || !event->data)
        return 0;
    // Each handler casts data without checking it, so the sender must pair the type with the
    // record that handler expects.
    switch (event->type) {
    case kNodeEvent: return handleNodeEvent(event->data);
    case kMenuClickedEvent: return handleMenuClickedEvent(event->data);
    case kCallFuncEvent: return handleCallFuncActionEvent(event->data);
    case kScheduleEvent: return handleScheduler(event->data);
    case kTouchEvent: return handleTouchEvent(event->data);
    case kTouchesEvent: return handleTouchesEvent(event->data);
    case kKeypadEvent: return handleKeypadEvent(event->data);
    case kAccelerometerEvent: return handleAccelerometerEvent(event->data);
    case kControlEvent: return handleControlEvent(event->data);
    case kCommonEvent: return handleCommonEvent(event->data);
    default: return 0;
    }
}

// Queues one game start, however often it is asked for. The queued function owns a shared token
// and _gameStartWaiting only watches it: with three restarts before the frame, the first queues
// the start and the other two find the token alive and return. If the queue drops the function
// unrun, the token goes with it and a later restart can queue again.
void LuaEngine::scheduleGameStart()
{
    if (!_gameStart || !_gameStartWaiting.expired() || !Director::hasInstance())
        return;
    // Through the scheduler's queue: the answers the old game is still owed,
    // queued before, reach their handlers first. A second restart before
    // that frame keeps the queue, and this start with it.
    auto waiting = std::make_shared<bool>();
    _gameStartWaiting = waiting;
    Director::getInstance()->getScheduler()->performFunctionInMainThread([waiting]() mutable {
        // Let go first: the game may ask for the next restart as it starts.
        waiting.reset();
        // Goes through s_instance rather than a captured this, which would dangle if the engine
        // ended before the frame.
        if (s_instance && s_instance->_gameStart)
            s_instance->_gameStart();
    });
}

// The record's value points to an int that picks the name: 0 gives "enter", 4 gives "cleanup". The
// range check keeps the index inside the five names.
int LuaEngine::handleNodeEvent(void* data)
{
    auto* record = static_cast<ObjectScriptData*>(data);
    if (!record->nativeObject || !record->value)
        return 0;
    static const char* const names[] = {"enter", "exit", "enterTransitionFinish", "exitTransitionStart", "cleanup"};
    const int action = *static_cast<int*>(record->value);
    if (action < 0 || action > 4)
        return 0;
    const int handler = handlerOf(record->nativeObject, Kind::NODE);
    if (!handler)
        return 0;
    _stack->pushString(names[action]);
    return callHandler(handler, 1);
}

int LuaEngine::handleMenuClickedEvent(void* data)
{
    auto* record = static_cast<ObjectScriptData*>(data);
    if (!record->nativeObject)
        return 0;
    const int handler = handlerOf(record->nativeObject, Kind::MENU_CLICKED);
    if (!handler)
        return 0;
    auto* item = static_cast<Node*>(record->nativeObject);
    _stack->pushInt(item->getTag());
    _stack->pushObject(item, "ge.MenuItem");
    return callHandler(handler, 2);
}

// The value is optional here: with a node the handler gets it as its one argument, without one it
// is called with none.
int LuaEngine::handleCallFuncActionEvent(void* data)
{
    auto* record = static_cast<ObjectScriptData*>(data);
    if (!record->nativeObject)
        return 0;
    const int handler = handlerOf(record->nativeObject, Kind::CALLFUNC);
    if (!handler)
        return 0;
    if (!record->value)
        return callHandler(handler, 0);
    _stack->pushObject(static_cast<Node*>(record->value), "ge.Node");
    return callHandler(handler, 1);
}

// The handler id travels in the record, so no lookup by object takes place.
int LuaEngine::handleScheduler(void* data)
{
    auto* record = static_cast<ScheduleScriptData*>(data);
    return executeSchedule(record->handler, record->elapse, record->node);
}

// Calls the handler with phase, x and y. handleTouchesEvent looks up the same TOUCHES kind but
// passes phase and a table, so one registered function may see either shape.
int LuaEngine::handleTouchEvent(void* data)
{
    auto* record = static_cast<TouchScriptData*>(data);
    if (!record->nativeObject || !record->touch)
        return 0;
    const char* phase = touchPhaseName(record->actionType);
    const int handler = phase ? handlerOf(record->nativeObject, Kind::TOUCHES) : 0;
    if (!handler)
        return 0;
    const Vec2 location = glLocation(record->touch);
    _stack->pushString(phase);
    _stack->pushFloat(location.x);
    _stack->pushFloat(location.y);
    return callHandler(handler, 3);
}

int LuaEngine::handleTouchesEvent(void* data)
{
    auto* record = static_cast<TouchesScriptData*>(data);
    if (!record->nativeObject || !record->touches || record->touches->empty())
        return 0;
    const char* phase = touchPhaseName(record->actionType);
    const int handler = phase ? handlerOf(record->nativeObject, Kind::TOUCHES) : 0;
    if (!handler)
        return 0;
    lua_State* L = _stack->getLuaState();
    _stack->pushString(phase);
    // A flat list with three entries per touch: x, y, id. Two touches fill indices 1 to 6, the
    // second touch's x being at 4. With a value on top the table is at -2, and lua_rawseti pops
    // that value, so the table is on top again for the next one.
    lua_newtable(L);
    int index = 1;
    for (Touch* touch : *record->touches) {
        const Vec2 location = glLocation(touch);
        lua_pushnumber(L, location.x);
        lua_rawseti(L, -2, index++);
        lua_pushnumber(L, location.y);
        lua_rawseti(L, -2, index++);
        lua_pushinteger(L, touch->getID());
        lua_rawseti(L, -2, index++);
    }
    return callHandler(handler, 2);
}

int LuaEngine::handleKeypadEvent(void* data)
{
    auto* record = static_cast<KeypadScriptData*>(data);
    if (!record->nativeObject)
        return 0;
    // Only the back and menu keys have names; other keys call nothing.
    const char* name = record->actionType == 6 ? "backClicked" : record->actionType == 18 ? "menuClicked" : nullptr;
    const int handler = name ? handlerOf(record->nativeObject, Kind::KEYPAD) : 0;
    if (!handler)
        return 0;
    _stack->pushString(name);
    return callHandler(handler, 1);
}

// The four values are narrowed to float on this path, while the EVENT_ACC case of handleEvent
// pushes them as doubles, after the event object.
int LuaEngine::handleAccelerometerEvent(void* data)
{
    auto* record = static_cast<ObjectScriptData*>(data);
    if (!record->nativeObject || !record->value)
        return 0;
    const int handler = handlerOf(record->nativeObject, Kind::ACCELEROMETER);
    if (!handler)
        return 0;
    auto* acceleration = static_cast<Acceleration*>(record->value);
    _stack->pushFloat(static_cast<float>(acceleration->x));
    _stack->pushFloat(static_cast<float>(acceleration->y));
    _stack->pushFloat(static_cast<float>(acceleration->z));
    _stack->pushFloat(static_cast<float>(acceleration->timestamp));
    return callHandler(handler, 4);
}

// Calls one handler for each set bit among bits 0 to 8 that has one registered. A mask of 5 has
// bits 0 and 2, so the handlers of CONTROL_EVENT_BEGIN and of the kind two after it run. The
// answer is that of the last handler called, or 0 if none was.
int LuaEngine::handleControlEvent(void* data)
{
    auto* record = static_cast<ObjectScriptData*>(data);
    if (!record->nativeObject || !record->value)
        return 0;
    const int mask = *static_cast<int*>(record->value);
    int result = 0;
    for (int bit = 0; bit <= 8; ++bit) {
        if (!(mask & (1 << bit)))
            continue;
        // Bit and kind are tied by addition, so the nine control kinds must stay consecutive and
        // in bit order in the HandlerType enum.
        const int handler =
            handlerOf(record->nativeObject, static_cast<Kind>(static_cast<int>(Kind::CONTROL_EVENT_BEGIN) + bit));
        if (!handler)
            continue;
        // Pushed anew for each handler, since a call consumes its arguments. The script gets the
        // whole mask, not the single bit that led to it.
        _stack->pushObject(nodeRef(record->nativeObject), "ge.Ref");
        _stack->pushInt(mask);
        result = callHandler(handler, 2);
    }
    return result;
}

int LuaEngine::handleCommonEvent(void* data)
{
    auto* record = static_cast<CommonScriptData*>(data);
    if (!record->handler)
        return 0;
    return executeEvent(record->handler, record->eventName, record->eventSource, record->eventSourceClassName);
}

// Serves the listener kinds. The kind decides both which handler is looked up and what type
// record->value is cast to, so a caller passing the wrong kind would have its memory read as
// another record.
int LuaEngine::handleEvent(ScriptHandlerMgr::HandlerType kind, void* data)
{
    auto* record = static_cast<ObjectScriptData*>(data);
    if (!record || !record->nativeObject || !record->value)
        return 0;
    const int handler = handlerOf(record->nativeObject, kind);
    if (!handler)
        return 0;
    lua_State* L = _stack->getLuaState();
    switch (kind) {
    case Kind::EVENT_ACC: {
        auto* acc = static_cast<LuaEventAccelerationData*>(record->value);
        auto* value = static_cast<Acceleration*>(acc->acc);
        _stack->pushObject(acc->event, "ge.Event");
        for (double number : {value->x, value->y, value->z, value->timestamp})
            lua_pushnumber(L, number);
        return callHandler(handler, 5);
    }
    case Kind::EVENT_CUSTOM:
        _stack->pushObject(static_cast<Event*>(record->value), "ge.EventCustom");
        return callHandler(handler, 1);
    // Press and release pass the same arguments; a script tells them apart by the kind it
    // registered the function for.
    case Kind::EVENT_KEYBOARD_PRESSED:
    case Kind::EVENT_KEYBOARD_RELEASED: {
        auto* keyboard = static_cast<LuaEventKeyboardData*>(record->value);
        _stack->pushInt(keyboard->keyCode);
        _stack->pushObject(keyboard->event, "ge.Event");
        return callHandler(handler, 2);
    }
    case Kind::EVENT_TOUCH_BEGAN:
    case Kind::EVENT_TOUCH_MOVED:
    case Kind::EVENT_TOUCH_ENDED:
    case Kind::EVENT_TOUCH_CANCELLED: {
        auto* touch = static_cast<LuaEventTouchData*>(record->value);
        if (!touch->touch || !touch->event)
            return 0;
        _stack->pushObject(touch->touch, "ge.Touch");
        _stack->pushObject(touch->event, "ge.Event");
        // Here the answer is the claim, 1 or 0, and not the handler's raw integer.
        if (kind == Kind::EVENT_TOUCH_BEGAN)
            return callTouchBegan(handler) ? 1 : 0;
        return callHandler(handler, 2);
    }
    case Kind::EVENT_TOUCHES_BEGAN:
    case Kind::EVENT_TOUCHES_MOVED:
    case Kind::EVENT_TOUCHES_ENDED:
    case Kind::EVENT_TOUCHES_CANCELLED: {
        auto* touches = static_cast<LuaEventTouchesData*>(record->value);
        if (touches->touches.empty() || !touches->event)
            return 0;
        // The script gets a list of touch objects starting at index 1, then the event. This
        // differs from handleTouchesEvent, which passes bare numbers.
        lua_newtable(L);
        int index = 1;
        for (Touch* touch : touches->touches) {
            _stack->pushObject(touch, "ge.Touch");
            lua_rawseti(L, -2, index++);
        }
        _stack->pushObject(touches->event, "ge.Event");
        return callHandler(handler, 2);
    }
    case Kind::EVENT_MOUSE_DOWN:
    case Kind::EVENT_MOUSE_UP:
    case Kind::EVENT_MOUSE_MOVE:
    case Kind::EVENT_MOUSE_SCROLL: {
        auto* mouse = static_cast<LuaEventMouseData*>(record->value);
        if (!mouse->event)
            return 0;
        _stack->pushObject(mouse->event, "ge.Event");
        return callHandler(handler, 1);
    }
    default: return 0;
    }
}

// Serves the three table-view kinds, which need values back from Lua; the callback receives them.
// Other kinds answer 0 at once. resultCount only has to be at least 1: the number of results
// requested follows from the kind.
int LuaEngine::handleEvent(ScriptHandlerMgr::HandlerType kind, void* data, int resultCount,
                           const std::function<void(lua_State*, int)>& callback)
{
    if (kind != Kind::TABLECELL_SIZE_FOR_INDEX && kind != Kind::TABLECELL_AT_INDEX &&
        kind != Kind::TABLEVIEW_NUMBER_OF_CELLS)
        return 0;
    auto* record = static_cast<ObjectScriptData*>(data);
    if (!record || resultCount < 1 || !record->nativeObject || !record->value)
        return 0;
    const int handler = handlerOf(record->nativeObject, kind);
    if (!handler)
        return 0;
    _stack->pushObject(nodeRef(record->nativeObject), "ge.TableView");
    if (kind == Kind::TABLEVIEW_NUMBER_OF_CELLS)
        return _stack->executeFunction(handler, 1, 1, callback);
    // The value is the address of a pointer to the 64-bit index, hence the two dereferences, and
    // the index is passed on unchanged. A size query asks Lua for two results, a cell query for
    // one.
    _stack->pushLong(**static_cast<std::int64_t**>(record->value));
    return _stack->executeFunction(handler, 2, kind == Kind::TABLECELL_SIZE_FOR_INDEX ? 2 : 1, callback);
}

} // namespace ge
