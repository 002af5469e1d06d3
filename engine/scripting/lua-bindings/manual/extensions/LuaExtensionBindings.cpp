/*
 * Lets Lua scripts hear from the two asset updaters. For ge.AssetsManager, setDelegate makes one
 * delegate object per manager, stores it as the manager's user object and registers script
 * functions under it by event kind; a notification then looks its handler up there and runs it on
 * the engine's Lua stack. For ge.AssetsManagerEx, the created listener's callback holds the Lua
 * handler itself and passes it the event object. Both functions are written into their Lua classes
 * by the registration function at the end.
 */
#include "engine/scripting/lua-bindings/manual/extensions/LuaExtensionBindings.h"

#include "engine/extensions/AssetsManager.h"
#include "engine/extensions/AssetsManagerEx.h"
#include "engine/extensions/EventAssetsManagerEx.h"
#include "engine/extensions/EventListenerAssetsManagerEx.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <memory>
#include <new>

namespace {

using ge::ScriptHandlerMgr;
using ge::extension::AssetsManager;
using Kind = ScriptHandlerMgr::HandlerType;

// Kept as the updater's user object; its handlers are registered for itself
// and released with it.
class LuaAssetsManagerDelegateProtocol : public ge::Ref, public ge::extension::AssetsManagerDelegateProtocol {
public:
    explicit LuaAssetsManagerDelegateProtocol(AssetsManager* manager) : _manager(manager) {}
    ~LuaAssetsManagerDelegateProtocol() override
    {
        // A script may replace the user object: the updater must not call a
        // delegate that is gone.
        if (_manager && _manager->getDelegate() == this)
            _manager->setDelegate(nullptr);
        ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
    }
    void onProgress(int percent) override { call(Kind::ASSETSMANAGER_PROGRESS, &percent); }
    void onSuccess() override { call(Kind::ASSETSMANAGER_SUCCESS, nullptr); }
    void onError(int errorCode) override { call(Kind::ASSETSMANAGER_ERROR, &errorCode); }

private:
    // Runs the script's handler for one kind. A kind without a handler is skipped, so a script may
    // set just one or two of the three. A null value means the handler is called with no
    // arguments, as for success.
    void call(Kind kind, const int* value)
    {
        const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(this, kind);
        if (!handler)
            return;
        ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
        if (value)
            stack->pushInt(*value);
        stack->executeFunctionByHandler(handler, value ? 1 : 0);
        stack->clean();
    }

    // A script may keep the delegate (the updater's user object) longer
    // than the updater.
    ge::WeakHandle<AssetsManager> _manager;
};

// Slot 1 holds the manager, slot 2 the function and slot 3 the event type, so the count leaves out
// the first slot. Each call sets one handler; calling again for the same manager adds to the
// delegate already there.
int setDelegate(lua_State* L)
{
    auto* manager = ge::lua::self<AssetsManager>(L, "ge.AssetsManager", "lua_ge_AssetsManager_setDelegate");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "ge.AssetsManager:setDelegate", argc, 2, ge::lua::kCountFormD);
    constexpr const char* kBinding = "lua_ge_AssetsManager_setDelegate";
    constexpr const char* kLuaName = "ge.AssetsManager:setDelegate";
    if (!lua_isfunction(L, 2))
        return ge::lua::argumentError(L, kBinding, kLuaName, 1, 2, "function");
    // The range matters because the number is later added to the progress kind to choose the
    // handler kind.
    int type = 0;
    if (!ge::lua::read(L, 3, &type) || type < 0 || type > 2)
        return ge::lua::argumentError(L, kBinding, kLuaName, 2, 3, "event type (0 progress, 1 success, 2 error)");
    // The cast gives null when there is no user object or when it is some other object; in both
    // cases a new delegate takes its place.
    auto* delegate = dynamic_cast<LuaAssetsManagerDelegateProtocol*>(manager->getUserObject());
    if (!delegate) {
        delegate = new (std::nothrow) LuaAssetsManagerDelegateProtocol(manager);
        if (!delegate)
            return 0;
        // The manager has to hold the delegate before the creator's own reference is released, or
        // the release would destroy it.
        manager->setUserObject(delegate);
        manager->setDelegate(delegate);
        delegate->release();
    }
    // The function is turned into a handler number that can be called after this binding returns.
    // The kind is found by offset, so progress, success and error must stay consecutive in the
    // enum: type 2 is the progress kind plus 2.
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->registerScriptHandler(
        delegate, handler, static_cast<Kind>(static_cast<int>(Kind::ASSETSMANAGER_PROGRESS) + type));
    return 0;
}

// The arguments are counted from the first real one: with `first` at 2 and the stack top at 3,
// argc is 2.
int createListener(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, "ge.EventListenerAssetsManagerEx");
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "create", argc, 2);
    ge::extension::AssetsManagerEx* manager = nullptr;
    if (!lua_to_object(L, first, "ge.AssetsManagerEx", &manager) || !manager)
        return ge::lua::invalidArguments(L, "lua_ge_EventListenerAssetsManagerEx_create");
    // Owned by the callback, so a clone of the listener shares it.
    const std::shared_ptr<ge::lua::LuaHandler> handler = ge::lua::handlerArgument(
        L, first + 1, "lua_ge_EventListenerAssetsManagerEx_create", "ge.EventListenerAssetsManagerEx:create", 2);
    auto* listener = ge::extension::EventListenerAssetsManagerEx::create(
        manager, [handler](ge::extension::EventAssetsManagerEx* event) {
            const std::shared_ptr<ge::lua::LuaHandler> running = handler; // the call may drop this callback
            ge::LuaStack* stack = running->stack();
            if (!stack)
                return;
            push_object_to_lua(stack->getLuaState(), "ge.EventAssetsManagerEx", event);
            stack->executeFunctionByHandler(running->handler(), 1);
            stack->clean();
        });
    // The script gets nil when no listener could be made, so it can test the result.
    if (!listener) {
        lua_pushnil(L);
        return 1;
    }
    push_object_to_lua(L, "ge.EventListenerAssetsManagerEx", listener);
    return 1;
}

} // namespace

int lua_register_extension_manual(lua_State* L)
{
    ge::lua::store(L, "ge.AssetsManager", "setDelegate", setDelegate);
    ge::lua::store(L, "ge.EventListenerAssetsManagerEx", "create", createListener);
    return 0;
}
