/*
 * Runs a stored function when the action executes and ties the action's Lua handler, kept in
 * ScriptHandlerMgr, to the action's lifetime. A clone carries the same function but registers a
 * handler id of its own, and the destructor removes what is registered for its object.
 */
#include "engine/scripting/lua-bindings/manual/core/LuaCallFunc.h"

#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"

#include <new>

namespace ge {

LuaCallFunc* LuaCallFunc::create(const Function& function)
{
    auto* action = new (std::nothrow) LuaCallFunc();
    if (!action)
        return nullptr;
    action->initWithFunction(function);
    action->autorelease();
    return action;
}

LuaCallFunc::~LuaCallFunc()
{
    ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
}

bool LuaCallFunc::initWithFunction(const Function& function)
{
    _functionLua = function;
    return true;
}

void LuaCallFunc::execute()
{
    if (_functionLua)
        _functionLua(this, _target);
    else
        CallFuncN::execute();
}

LuaCallFunc* LuaCallFunc::clone() const
{
    ScriptHandlerMgr* manager = ScriptHandlerMgr::getInstance();
    const int handler =
        manager->getObjectHandler(const_cast<LuaCallFunc*>(this), ScriptHandlerMgr::HandlerType::CALLFUNC);
    ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine();
    // Tested before the copy is made, so no action is created that would have no handler.
    if (!handler || !engine)
        return nullptr;
    LuaCallFunc* copy = create(_functionLua);
    if (!copy)
        return nullptr;
    // A duplicated id rather than the same one, because each action's destructor removes the
    // handlers of that action.
    manager->registerScriptHandler(copy, engine->duplicateHandler(handler), ScriptHandlerMgr::HandlerType::CALLFUNC);
    return copy;
}

} // namespace ge
