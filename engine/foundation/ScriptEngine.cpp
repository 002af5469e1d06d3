/*
 * Routes events from native code to the one installed script engine and tells that engine when
 * native objects die. Events are wrapped in records on the stack and pass through the registry,
 * which answers 0 when no engine is installed. The registry is created on first use and hooks into
 * Ref destruction for as long as it exists. The teardown paths read the registry pointer directly
 * instead of asking for the instance, so a late destructor cannot bring the registry back.
 */
#include "engine/foundation/ScriptEngine.h"

#include <cstring>
#include <new>

namespace ge {

namespace {

ScriptEngineRegistry* s_registry = nullptr;
std::int32_t s_lastEntryId = 0;

void copyText(char* dst, const char* src)
{
    // Clearing the whole buffer and copying at most 63 characters guarantees a terminator: a
    // 70-character name keeps its first 63. A null source leaves an empty text.
    std::memset(dst, 0, CommonScriptData::kTextSize);
    if (src)
        std::strncpy(dst, src, CommonScriptData::kTextSize - 1);
}

// Installed as Ref's hook for objects that go: a script handle means a binding exists;
// two-way engines want to hear of every object.
void onRefDestroyed(Ref* object)
{
    if (!s_registry)
        return;
    ScriptEngineProtocol* engine = s_registry->getScriptEngine();
    if (!engine)
        return;
    if (object->getScriptHandle() != 0 || engine->getEngineKind() == kScriptEngineTwoWay)
        engine->dropObjectBinding(object);
}

std::int32_t sendNodeScriptEvent(Node* node, std::int32_t code)
{
    // The record points at this function's own copy of the code, so a receiver must read it before
    // the call returns.
    ObjectScriptData data{node, &code};
    ScriptEvent event{kNodeEvent, &data};
    return ScriptEngineRegistry::getInstance()->sendEvent(&event);
}

} // namespace

CommonScriptData::CommonScriptData(std::int32_t handlerId, const char* name, Ref* source, const char* className)
    : handler(handlerId), eventSource(source)
{
    copyText(eventName, name);
    copyText(eventSourceClassName, className);
}

ScriptEngineRegistry* ScriptEngineRegistry::getInstance()
{
    if (!s_registry) {
        s_registry = new (std::nothrow) ScriptEngineRegistry();
        if (s_registry)
            setRefDestroyedHook(&onRefDestroyed);
    }
    return s_registry;
}

void ScriptEngineRegistry::destroyInstance()
{
    if (!s_registry)
        return;
    delete s_registry;
    s_registry = nullptr;
    // The hook goes last: Refs that die while the engine is being deleted still reach it, but find
    // no engine because the registry has already cleared its pointer.
    setRefDestroyedHook(nullptr);
}

ScriptEngineRegistry::~ScriptEngineRegistry()
{
    setScriptEngine(nullptr);
}

void ScriptEngineRegistry::setScriptEngine(ScriptEngineProtocol* engine)
{
    if (_engine == engine)
        return;
    // Forget the old engine before deleting it: objects it releases while
    // dying must not be reported back to it.
    ScriptEngineProtocol* old = _engine;
    _engine = nullptr;
    delete old;
    _engine = engine;
}

std::int32_t ScriptEngineRegistry::sendEvent(ScriptEvent* event)
{
    return _engine ? _engine->sendScriptEvent(event) : 0;
}

void ScriptEngineRegistry::sendNodeEvent(Node* node, std::int32_t code)
{
    sendNodeScriptEvent(node, code);
}

bool ScriptEngineRegistry::sendNodeEventGuarded(Node* node, std::int32_t code)
{
    ScriptEngineProtocol* engine = getInstance()->getScriptEngine();
    if (engine && engine->isInScriptCall()) {
        // The flag is used up here, so one script call suppresses one guarded event and the next
        // is sent unless the flag is set again.
        engine->setInScriptCall(false);
        return false;
    }
    return sendNodeScriptEvent(node, code) != 0;
}

bool ScriptEngineRegistry::sendNodeEventUnlessFromScript(Node* node, std::int32_t code)
{
    ScriptEngineProtocol* engine = getInstance()->getScriptEngine();
    if (engine && engine->isInScriptCall())
        return false;
    return sendNodeScriptEvent(node, code) != 0;
}

bool ScriptEngineRegistry::sendActionEvent(Action* action, std::int32_t code, void* param)
{
    ActionObjectScriptData data{action, &code, param};
    ScriptEvent event{kActionEvent, &data};
    return getInstance()->sendEvent(&event) != 0;
}

void ScriptEngineRegistry::dropNativeBinding(void* object, const char* typeIdName)
{
    ScriptEngineProtocol* engine = s_registry ? s_registry->getScriptEngine() : nullptr;
    if (engine && object)
        engine->dropNativeBinding(object, typeIdName);
}

ScriptHandlerEntry* ScriptHandlerEntry::create(std::int32_t handler)
{
    auto* entry = new (std::nothrow) ScriptHandlerEntry(handler);
    if (entry)
        entry->autorelease();
    return entry;
}

// Incrementing first makes 1 the first id handed out.
ScriptHandlerEntry::ScriptHandlerEntry(std::int32_t handler) : _handler(handler), _entryId(++s_lastEntryId) {}

ScriptHandlerEntry::~ScriptHandlerEntry()
{
    // Handler 0 means there is nothing to release. Without an engine the handler is dropped with
    // no release call.
    if (_handler != 0) {
        ScriptEngineProtocol* engine = s_registry ? s_registry->getScriptEngine() : nullptr;
        if (engine)
            engine->releaseHandler(_handler);
        _handler = 0;
    }
}

} // namespace ge
