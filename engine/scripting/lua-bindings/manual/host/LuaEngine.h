#pragma once

#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"

#include <functional>
#include <list>
#include <memory>

struct lua_State;

namespace ge {

class Acceleration;
class Event;
class LuaStack;
class ScriptNotificationCenter;
class Touch;

// Records the Lua-side listeners hand to LuaEngine::handleEvent, each as the
// value of an ObjectScriptData whose object is the listener.
struct LuaEventAccelerationData {
    void* acc;
    Event* event;
};
struct LuaEventKeyboardData {
    int keyCode;
    Event* event;
};
struct LuaEventTouchData {
    Touch* touch;
    Event* event;
};
struct LuaEventTouchesData {
    std::vector<Touch*> touches;
    Event* event;
};
struct LuaEventMouseData {
    Event* event;
};

// The script engine: turns engine events into calls of the Lua handlers
// registered for them. Main thread only.
class LuaEngine : public ScriptEngineProtocol {
public:
    static LuaEngine* getInstance();
    ~LuaEngine() override;

    LuaStack* getLuaStack() const { return _stack; }

    // How the host starts its game (runs the entry script): the director's
    // restart asks for it, and it runs once at the first frame after, in
    // this same Lua state, however many restarts came before that frame.
    void setGameStart(std::function<void()> start) { _gameStart = std::move(start); }

    // The script-engine protocol.
    std::int32_t getEngineKind() override { return kScriptEngineLua; }
    void dropObjectBinding(Ref* object) override { removeScriptObjectByObject(object); }
    void dropNativeBinding(void* object, const char* typeIdName) override;
    void releaseHandler(std::int32_t handler) override { removeScriptHandler(handler); }
    std::int32_t duplicateHandler(std::int32_t handler) override { return reallocateScriptHandler(handler); }
    std::int32_t runScriptText(const char* code) override { return executeString(code); }
    std::int32_t runScriptFile(const char* path) override { return executeScriptFile(path); }
    std::int32_t runGlobalFunction(const char* name) override { return executeGlobalFunction(name); }
    std::int32_t sendScriptEvent(ScriptEvent* event) override { return sendEvent(event); }
    bool reportAssertion(const char* message) override { return handleAssert(message); }
    void setInScriptCall(bool) override {}
    bool isInScriptCall() override { return false; }
    std::string scriptPlace() override;
    bool passConfiguration(std::int32_t kind, const char* text) override { return parseConfig(kind, text); }

    void removeScriptObjectByObject(Ref* object);
    void removeScriptHandler(int handler);
    int reallocateScriptHandler(int handler);
    int executeString(const char* code);
    int executeScriptFile(const char* filename);
    int executeGlobalFunction(const char* functionName);
    int sendEvent(ScriptEvent* event);
    bool handleAssert(const char* message);
    bool parseConfig(int kind, const char* text);
    void addSearchPath(const char* path);
    void addLuaLoader(int (*loader)(lua_State*));
    int reload(const char* moduleFileName);
    int executeNotificationEvent(ScriptNotificationCenter* center, const char* name);
    int executeSchedule(int handler, float elapsed, void* node = nullptr);
    int executeEvent(int handler, const char* eventName, Ref* source = nullptr, const char* className = nullptr);
    // Listener and delegate events: data is an ObjectScriptData.
    int handleEvent(ScriptHandlerMgr::HandlerType kind, void* data);
    // Table-view data-source kinds; the callback reads and pops the results.
    int handleEvent(ScriptHandlerMgr::HandlerType kind, void* data, int resultCount,
                    const std::function<void(lua_State*, int)>& callback);

private:
    LuaEngine() = default;

    int handleNodeEvent(void* data);
    int handleMenuClickedEvent(void* data);
    int handleCallFuncActionEvent(void* data);
    int handleScheduler(void* data);
    int handleTouchEvent(void* data);
    int handleTouchesEvent(void* data);
    int handleKeypadEvent(void* data);
    int handleAccelerometerEvent(void* data);
    int handleControlEvent(void* data);
    int handleCommonEvent(void* data);
    int callHandler(int handler, int argumentCount);
    void scheduleGameStart();
    // Calls a touch listener's "began" handler (touch and event pushed) and
    // answers whether it claimed the touch.
    bool callTouchBegan(int handler);

    LuaStack* _stack = nullptr;
    std::function<void()> _gameStart;
    // Held by the game start waiting for its frame: one is enough.
    std::weak_ptr<void> _gameStartWaiting;
    // A began handler that returned nothing has been reported.
    bool _toldSilentTouchBegan = false;
};

} // namespace ge
