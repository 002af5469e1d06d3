/*
 * Lets scripts set Lua functions as listeners on video players and web views. Each setter checks
 * its argument count, takes the widget from index 1 and the function from index 2, and wraps the
 * function's id in a shared holder that the native callback captures. When an event arrives, the
 * callback pushes its values on the engine's Lua stack and calls the function by id. The holder
 * gives the id back once the last copy of the callback is gone, so ids need no other bookkeeping
 * here.
 */
#include "engine/scripting/lua-bindings/manual/LuaWebVideoBindings.h"

#include "engine/scripting/lua-bindings/manual/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/tolua_fix.h"
#include "engine/widgets/VideoPlayer.h"
#include "engine/widgets/WebView.h"

#include <memory>

namespace {

using ge::experimental::ui::VideoPlayer;
using ge::experimental::ui::WebView;

// A handler id owned by the callback that calls it: replacing the callback
// or destroying its widget gives the id back.
class HeldHandler {
public:
    // Takes over an id that has already been referenced; from here on nobody else should release
    // it.
    explicit HeldHandler(int id) : _id(id) {}
    ~HeldHandler()
    {
        // Only positive ids are given back; 0 or less counts as holding nothing.
        if (_id > 0)
            ge::LuaEngine::getInstance()->getLuaStack()->releaseHandler(_id);
    }
    // A copy would release the same id a second time, so holders are shared through shared_ptr
    // instead.
    HeldHandler(const HeldHandler&) = delete;
    HeldHandler& operator=(const HeldHandler&) = delete;
    int id() const { return _id; }

private:
    int _id;
};

// The function at lo; anything else raises the binding's argument error.
std::shared_ptr<HeldHandler> holdHandler(lua_State* L, int lo, const char* bindingName, const char* luaName)
{
    // The object sits at index 1, so the script's argument number is one less than the stack
    // index: lo 2 is reported as argument 1.
    return std::make_shared<HeldHandler>(ge::lua::functionArgument(L, lo, bindingName, luaName, lo - 1));
}

int videoAddEventListener(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "geexp.VideoPlayer:addEventListener", argc, 1, ge::lua::kCountFormB);
    auto* player = ge::lua::self<VideoPlayer>(L, "geexp.VideoPlayer", "lua_geexp_VideoPlayer_addEventListener");
    auto handler = holdHandler(L, 2, "lua_geexp_VideoPlayer_addEventListener", "geexp.VideoPlayer:addEventListener");
    // Capturing the shared pointer by value ties the function's life to the callback. The script's
    // function gets the sender and the event as an integer.
    player->addEventListener([handler](ge::Ref* sender, VideoPlayer::EventType event) {
        ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
        lua_State* state = stack->getLuaState();
        push_object_to_lua(state, "ge.Ref", sender);
        lua_pushinteger(state, static_cast<lua_Integer>(event));
        stack->executeFunctionByHandler(handler->id(), 2);
    });
    return 0;
}

// Runs a web-view handler with the view and the URL; its result as an integer.
int runWebViewHandler(const HeldHandler& handler, WebView* view, const std::string& url)
{
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    lua_State* state = stack->getLuaState();
    push_object_to_lua(state, "geexp.WebView", view);
    lua_pushstring(state, url.c_str());
    // The count 2 stands for the view and the URL pushed above. Of the three callbacks, only the
    // should-start one uses the result.
    return stack->executeFunctionByHandler(handler.id(), 2);
}

// The three setters differ only in the callback they set.
template <void (*Set)(WebView*, const std::shared_ptr<HeldHandler>&)>
int webViewSetter(lua_State* L, const char* luaName, const char* bindingName)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, luaName, argc, 1, ge::lua::kCountFormB);
    auto* view = ge::lua::self<WebView>(L, "geexp.WebView", bindingName);
    // The function is taken before Set runs, so a wrong argument raises while the widget's earlier
    // callback is still in place.
    Set(view, holdHandler(L, 2, bindingName, luaName));
    return 0;
}

void setShouldStart(WebView* view, const std::shared_ptr<HeldHandler>& handler)
{
    // The integer result is turned into the yes or no the web view asks for: 1 gives true, 0 gives
    // false.
    view->setOnShouldStartLoading(
        [handler](WebView* sender, const std::string& url) { return runWebViewHandler(*handler, sender, url) != 0; });
}

void setDidFinish(WebView* view, const std::shared_ptr<HeldHandler>& handler)
{
    // Nothing is asked of the script here, so its result is ignored.
    view->setOnDidFinishLoading(
        [handler](WebView* sender, const std::string& url) { runWebViewHandler(*handler, sender, url); });
}

void setDidFail(WebView* view, const std::shared_ptr<HeldHandler>& handler)
{
    view->setOnDidFailLoading(
        [handler](WebView* sender, const std::string& url) { runWebViewHandler(*handler, sender, url); });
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

// With a null state nothing is stored; the return value is 0 either way.
int lua_register_video_manual(lua_State* L)
{
    if (L)
        ge::lua::store(L, "geexp.VideoPlayer", "addEventListener", videoAddEventListener);
    return 0;
}

// Stores all three setters in one call, under the names scripts use.
int lua_register_webview_manual(lua_State* L)
{
    if (L)
        ge::lua::store(L, "geexp.WebView",
                       {{"setOnShouldStartLoading", webViewSetOnShouldStartLoading},
                        {"setOnDidFinishLoading", webViewSetOnDidFinishLoading},
                        {"setOnDidFailLoading", webViewSetOnDidFailLoading}});
    return 0;
}
