// The scripts' web view and video player: their callbacks over the host's
// native views, the exact count errors, and replaced handlers.
#include "engine/platform/host/native-widgets/VideoPlayerHost.h"
#include "engine/platform/host/native-widgets/WebViewHost.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/widgets/VideoPlayer.h"
#include "engine/widgets/WebView.h"
#include "tests/engine/widgets/WidgetFixture.h"
#include "tests/support/LuaEval.h"

#include <lua.hpp>

#include <regex>
#include <string>

using ge::experimental::ui::VideoPlayer;
using ge::experimental::ui::WebView;

namespace {

class LuaWebVideo : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // A skip in the base SetUp returns only from there, so it is checked again before the Lua
        // host is started.
        if (IsSkipped())
            return;
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        lua_register_engine_modules(stack->getLuaState());
        run("scene = ge.Director:getInstance():getRunningScene() log = {}");
    }
    // The code is followed by a return of 'ok', so any other result is the error's text and shows
    // up in the failure. The code passed in must therefore not end with a return of its own.
    void run(const std::string& code) { ASSERT_EQ(eval(code + " return 'ok'"), "ok") << code; }
    // The result as text, errors without the chunk's place.
    std::string eval(const std::string& body)
    {
        // Turns error: [string "x"]:1: bad into error: bad, for any line number. The pattern stops
        // at a double quote inside the chunk's name, which is why the scripts here quote with
        // single ones. The expression is static so that it is compiled once.
        static const std::regex place(R"(\[string "[^"]*"\]:[0-9]+: )");
        return std::regex_replace(ge::test::evalProtected(stack, body), place, "");
    }
    // Gives the native object behind a Lua global. The cast is unchecked, so T must be the
    // object's real type, and the caller does not own the pointer. The pop leaves the Lua stack as
    // it was.
    template <class T>
    T* global(const char* name)
    {
        lua_State* L = stack->getLuaState();
        lua_getglobal(L, name);
        T* object = static_cast<T*>(lua_to_native_object(L, -1));
        lua_pop(L, 1);
        return object;
    }

    ge::LuaStack* stack = nullptr;
};

} // namespace

TEST_F(LuaWebVideo, TheLastVideoListenerHearsEvents)
{
    // The second addEventListener replaces the first, so 'first' must not appear in the log.
    // Playing is reported as 0 and stopping as 2.
    run("video = geexp.VideoPlayer:create() scene:addChild(video) "
        "video:addEventListener(function() log[#log + 1] = 'first' end) "
        "video:addEventListener(function(sender, event) "
        "  log[#log + 1] = tostring(sender == video) .. ' ' .. event end) "
        "video:setURL('https://example.com/m.mp4') video:play() video:stop()");
    EXPECT_EQ(eval("return table.concat(log, ';')"), "true 0;true 2");
    EXPECT_EQ(eval("return video:isPlaying()"), "false");
    EXPECT_EQ(eval("video:addEventListener()"),
              "error: geexp.VideoPlayer:addEventListener takes (function) -> nil, not (): "
              "geexp.VideoPlayer:addEventListener has wrong number of arguments: 0, was expecting 1\n ");
}

TEST_F(LuaWebVideo, ShouldStartLoadsOnlyOnATruthyResult)
{
    run("web = geexp.WebView:create() scene:addChild(web) "
        "web:setOnDidFinishLoading(function(sender, url) log[#log + 1] = 'finished ' .. url end) "
        "web:setOnDidFailLoading(function(sender, url) log[#log + 1] = 'failed ' .. url end)");
    auto* web = global<WebView>("web");
    ASSERT_NE(web, nullptr);
    struct Case {
        const char* returns;
        bool loads;
    };
    // The result is not judged by Lua's own rule, under which 0 is true: here 0 refuses the load
    // and 2 allows it. A handler that returns nothing refuses it as well.
    for (const Case& c : {Case{"", false}, Case{"return nil", false}, Case{"return false", false},
                          Case{"return 0", false}, Case{"return true", true}, Case{"return 2", true}}) {
        // Each round replaces the handler of the round before, so the answer comes from the
        // current case alone. The assert inside also checks that the sender is the web view.
        run(std::string("web:setOnShouldStartLoading(function(sender, url) assert(sender == web) ") + c.returns +
            " end)");
        EXPECT_EQ(web->getHost()->requestNavigation("app://page"), c.loads) << c.returns;
    }
    // finishLoad is given no address, so the one logged comes from the navigation allowed above.
    // failLoad brings its own.
    web->getHost()->finishLoad();
    web->getHost()->failLoad("https://x");
    EXPECT_EQ(eval("return table.concat(log, ';')"), "finished app://page;failed https://x");
    for (const char* setter : {"setOnShouldStartLoading", "setOnDidFinishLoading", "setOnDidFailLoading"})
        EXPECT_EQ(eval(std::string("web:") + setter + "(print, print)"),
                  std::string("error: geexp.WebView:") + setter +
                      " takes (function) -> nil, not (function, function): " + "geexp.WebView:" + setter +
                      " has wrong number of arguments: 2, was expecting 1\n ");
}

TEST_F(LuaWebVideo, AReplacedHandlerIsGivenBack)
{
    // The keys of holder are weak, so the entry does not keep the function alive. Once this chunk
    // and its local f are gone, the web view's handler is what still holds it.
    run("web = geexp.WebView:create() scene:addChild(web) "
        "holder = setmetatable({}, {__mode = 'k'}) "
        "local f = function() end holder[f] = true web:setOnDidFinishLoading(f)");
    // Two full cycles are run because what a finalizer lets go in the first can only be collected
    // in the second.
    run("web:setOnDidFinishLoading(function() end) collectgarbage() collectgarbage()");
    EXPECT_EQ(eval("return next(holder) == nil"), "true") << "the first function is no longer held";
}
