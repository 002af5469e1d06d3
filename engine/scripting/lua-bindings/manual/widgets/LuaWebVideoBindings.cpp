/*
 * Makes Lua functions serve as callbacks of the video player and the web view. Each binding checks
 * the argument count, fetches the native object, wraps the Lua function in a shared handler and
 * gives the widget a lambda that captures it. When the widget fires, the lambda pushes the sender
 * and the event or URL onto the handler's own Lua stack and calls the function there. The register
 * functions at the end store the bindings under the two class names scripts use.
 */
#include "engine/scripting/lua-bindings/manual/widgets/LuaWebVideoBindings.h"

#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "engine/widgets/VideoPlayer.h"
#include "engine/widgets/WebView.h"

#include <memory>

namespace {

using ge::experimental::ui::VideoPlayer;
using ge::experimental::ui::WebView;

// A handler owned by the callbacks that call it: replacing the callback or
// destroying its widget gives the function back; a clone shares it.
using Handler = std::shared_ptr<ge::lua::LuaHandler>;

int videoAddEventListener(lua_State* L)
{
    // A colon call puts the object itself at index 1, so player:addEventListener(f) has a top of 2
    // and counts as one argument.
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "geexp.VideoPlayer:addEventListener", argc, 1, ge::lua::kCountFormB);
    auto* player = ge::lua::self<VideoPlayer>(L, "geexp.VideoPlayer", "lua_geexp_VideoPlayer_addEventListener");
    Handler handler = ge::lua::handlerArgument(L, 2, "lua_geexp_VideoPlayer_addEventListener",
                                               "geexp.VideoPlayer:addEventListener", 1);
    player->addEventListener([handler](ge::Ref* sender, VideoPlayer::EventType event) {
        const Handler running = handler; // the call may replace this callback
        if (!running)
            return;
        ge::LuaStack* stack = running->stack();
        if (!stack)
            return;
        lua_State* state = stack->getLuaState();
        push_object_to_lua(state, "ge.Ref", sender);
        lua_pushinteger(state, static_cast<lua_Integer>(event));
        // The 2 is the number of values pushed just above and has to change with them. The
        // function's result is dropped.
        stack->executeFunctionByHandler(running->handler(), 2);
    });
    return 0;
}

// Runs a web-view handler with the view and the URL; its result as an
// integer, 0 without a function. The handler comes by value: the call may
// replace the callback that holds it.
int runWebViewHandler(Handler handler, WebView* view, const std::string& url)
{
    if (!handler)
        return 0;
    ge::LuaStack* stack = handler->stack();
    if (!stack)
        return 0;
    // The state comes from the handler and not from the setter's L, which may have been a
    // coroutine that has ended by the time the page loads.
    lua_State* state = stack->getLuaState();
    push_object_to_lua(state, "geexp.WebView", view);
    // Lua copies the text up to the first zero byte, so the url need not outlive the call.
    lua_pushstring(state, url.c_str());
    return stack->executeFunctionByHandler(handler->handler(), 2);
}

// The three setters differ only in the callback they set.
template <void (*Set)(WebView*, const Handler&)>
int webViewSetter(lua_State* L, const char* luaName, const char* bindingName)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, luaName, argc, 1, ge::lua::kCountFormB);
    auto* view = ge::lua::self<WebView>(L, "geexp.WebView", bindingName);
    // Set is a template argument, so each setter is bound at compile time. The function sits at
    // stack index 2, behind the view, but is argument 1 in messages.
    Set(view, ge::lua::handlerArgument(L, 2, bindingName, luaName, 1));
    return 0;
}

void setShouldStart(WebView* view, const Handler& handler)
{
    // This is the one callback whose result counts: any non-zero integer becomes true. A handler
    // without a function or a stack gives 0 and therefore false.
    view->setOnShouldStartLoading(
        [handler](WebView* sender, const std::string& url) { return runWebViewHandler(handler, sender, url) != 0; });
}

void setDidFinish(WebView* view, const Handler& handler)
{
    // The Lua result is ignored here, as in the failure callback below.
    view->setOnDidFinishLoading(
        [handler](WebView* sender, const std::string& url) { runWebViewHandler(handler, sender, url); });
}

void setDidFail(WebView* view, const Handler& handler)
{
    view->setOnDidFailLoading(
        [handler](WebView* sender, const std::string& url) { runWebViewHandler(handler, sender, url); });
}

int webViewSetOnShouldStartLoading(lua_State* L)
{
    return webViewSetter<setShouldStart>(L, "geexp.WebView:setOnShouldStartLoading",
                                         "lua_geexp_WebView_setOnShouldStartLoading");
}

int webViewSetOnDidFinishLoading(lua_State* L)
{
    return webViewSetter<setDidFinish>(L, "geexp.WebView:setOnDidFinishLoading",
                                       "lua_geexp_WebView_setOnDidFinishLoading");
}

int webViewSetOnDidFailLoading(lua_State* L)
{
    return webViewSetter<setDidFail>(L, "geexp.WebView:setOnDidFailLoading", "lua_geexp_WebView_setOnDidFailLoading");
}

} // namespace

int lua_register_video_manual(lua_State* L)
{
    if (L)
        ge::lua::store(L, "geexp.VideoPlayer", "addEventListener", videoAddEventListener);
    return 0;
}

int lua_register_webview_manual(lua_State* L)
{
    // A null state registers nothing, and the return value is 0 either way.
    if (L)
        ge::lua::store(L, "geexp.WebView",
                       {{"setOnShouldStartLoading", webViewSetOnShouldStartLoading},
                        {"setOnDidFinishLoading", webViewSetOnDidFinishLoading},
                        {"setOnDidFailLoading", webViewSetOnDidFailLoading}});
    return 0;
}
