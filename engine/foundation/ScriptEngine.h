#pragma once

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge {

class Action;
class Event;
class Node;
class Touch;

// Kind numbers of the events engine code hands to the script engine.
enum ScriptEventType : std::int32_t {
    kNodeEvent = 0,
    kMenuClickedEvent = 1,
    kCallFuncEvent = 2,
    kScheduleEvent = 3,
    kTouchEvent = 4,
    kTouchesEvent = 5,
    kKeypadEvent = 6,
    kAccelerometerEvent = 7,
    kControlEvent = 8,
    kCommonEvent = 9,
    kComponentEvent = 10,
    kRestartGame = 11,
    kActionEvent = 12,
};

// Codes carried by node events.
enum ScriptNodeEventCode : std::int32_t {
    kNodeOnEnter = 0,
    kNodeOnExit = 1,
    kNodeOnEnterTransitionDidFinish = 2,
    kNodeOnExitTransitionDidStart = 3,
    kNodeOnCleanup = 4,
};

// What an engine answers from getEngineKind; objects copy it as their script type.
enum ScriptEngineKind : std::int32_t {
    kScriptEngineNone = 0,
    kScriptEngineLua = 1,
    // An engine with two-way bindings: told about every dying object.
    kScriptEngineTwoWay = 2,
};

// One event: a kind and a pointer to its kind-specific record. Both live on
// the sender's stack for the duration of the call only.
struct ScriptEvent {
    std::int32_t type;
    void* data;
};

// Node, menu item, call-function, accelerometer, control and component events.
struct ObjectScriptData {
    void* nativeObject;
    void* value;
};

struct ScheduleScriptData {
    std::int32_t handler;
    float elapse;
    void* node;
};

struct TouchScriptData {
    std::int32_t actionType;
    void* nativeObject;
    Touch* touch;
    Event* event;
};

struct TouchesScriptData {
    std::int32_t actionType;
    void* nativeObject;
    const std::vector<Touch*>* touches;
    Event* event;
};

struct KeypadScriptData {
    std::int32_t actionType;
    void* nativeObject;
};

// A handler-addressed event with a name; both texts are cut to 63 characters.
struct CommonScriptData {
    static constexpr int kTextSize = 64;

    std::int32_t handler;
    char eventName[kTextSize];
    Ref* eventSource;
    char eventSourceClassName[kTextSize];

    CommonScriptData(std::int32_t handlerId, const char* name, Ref* source = nullptr, const char* className = nullptr);
};

struct ActionObjectScriptData {
    Action* action;
    std::int32_t* eventType;
    void* param;
};

// The interface through which engine code reaches the installed script engine.
class ScriptEngineProtocol {
public:
    virtual ~ScriptEngineProtocol() = default;

    virtual std::int32_t getEngineKind() = 0;
    // Forget every script-side binding of a dying native object.
    virtual void dropObjectBinding(Ref* object) = 0;
    // The same for a dying object that is not a Ref, named by the typeid name
    // of the class it was bound as (or of its bound base class).
    virtual void dropNativeBinding(void* object, const char* typeIdName) {}
    virtual void releaseHandler(std::int32_t handler) = 0;
    virtual std::int32_t duplicateHandler(std::int32_t handler) = 0;
    virtual std::int32_t runScriptText(const char* code) = 0;
    virtual std::int32_t runScriptFile(const char* path) = 0;
    virtual std::int32_t runGlobalFunction(const char* name) = 0;
    // Non-zero when a script handled the event.
    virtual std::int32_t sendScriptEvent(ScriptEvent* event) = 0;
    virtual bool reportAssertion(const char* message) { return false; }
    virtual void setInScriptCall(bool inScriptCall) = 0;
    virtual bool isInScriptCall() = 0;
    virtual bool passConfiguration(std::int32_t kind, const char* text) { return false; }
    // A transition scene has exited.
    virtual void notifyTransitionExit() {}
    // Where the scripts are running now ("src/main.lua:12"), for a line that
    // names the script line that made a mistake; empty when no script runs.
    virtual std::string scriptPlace() { return std::string(); }
};

// Holds the one installed script engine and owns it.
class ScriptEngineRegistry {
public:
    static ScriptEngineRegistry* getInstance();
    // Deletes the installed engine, then the registry.
    static void destroyInstance();

    ScriptEngineProtocol* getScriptEngine() const { return _engine; }
    // Deletes a different engine installed before; installing the same one does nothing.
    void setScriptEngine(ScriptEngineProtocol* engine);

    // Hands the event to the installed engine; 0 when none is installed.
    std::int32_t sendEvent(ScriptEvent* event);

    static void sendNodeEvent(Node* node, std::int32_t code);
    // False without sending when the call came from script (the flag is cleared).
    static bool sendNodeEventGuarded(Node* node, std::int32_t code);
    // False without sending when the call came from script (the flag is kept).
    static bool sendNodeEventUnlessFromScript(Node* node, std::int32_t code);
    static bool sendActionEvent(Action* action, std::int32_t code, void* param);
    // For destructors of objects scripts can hold that are not Refs: the
    // installed engine, if any, forgets its bindings of the object.
    static void dropNativeBinding(void* object, const char* typeIdName);

private:
    ScriptEngineRegistry() = default;
    ~ScriptEngineRegistry();

    ScriptEngineProtocol* _engine = nullptr;
};

// A script handler kept by the engine with a process-unique entry id. The
// handler is released through the script engine when the entry dies.
class ScriptHandlerEntry : public Ref {
public:
    static ScriptHandlerEntry* create(std::int32_t handler);
    ~ScriptHandlerEntry() override;

    std::int32_t getHandler() const { return _handler; }
    std::int32_t getEntryId() const { return _entryId; }

protected:
    explicit ScriptHandlerEntry(std::int32_t handler);

    std::int32_t _handler;
    std::int32_t _entryId;
};

} // namespace ge
