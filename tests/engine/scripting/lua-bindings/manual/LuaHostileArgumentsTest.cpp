// Bound functions called from a script with the arguments a careless or
// hostile script gives (nil for an object, an object made without its
// arguments, sizes far beyond any grid) on the director's headless view: a
// refusal or a harmless result, never a crash or a hang. And the constructors
// scripts build touches and images with.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"
#include "tests/support/Growth.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class LuaHostileArguments : public ::testing::Test {
protected:
    void SetUp() override
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        // A director left by an earlier test built its programs and buffers
        // without this view's GL context; the view gets a fresh one.
        if (ge::Director::hasInstance()) {
            ge::Director::getInstance()->end();
            ge::Director::getInstance()->mainLoop();
        }
        director = ge::Director::getInstance();
        view = ge::GLViewImpl::createWithRect("hostile arguments", ge::Rect(0, 0, 64, 64));
        if (!view)
            GTEST_SKIP() << "no EGL display";
        director->setOpenGLView(view);
        ASSERT_EQ(eval("scene = ge.Scene:create() ge.Director:getInstance():runWithScene(scene) return 'ok'"), "ok");
    }
    void TearDown() override
    {
        eval("scene = nil return 0");
        if (view) {
            director->end();
            director->mainLoop();
        }
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            director->mainLoop();
    }

    ge::LuaStack* stack = nullptr;
    ge::Director* director = nullptr;
    ge::GLViewImpl* view = nullptr;
};

} // namespace

TEST_F(LuaHostileArguments, NilWhereTheEngineCallsWithAnObjectDoesNothing)
{
    const char* const calls[][2] = {
        {"local a = ge.ScaleTo:create(6, 2, 5, 0.05) local n = ge.Node:create() scene:addChild(n) n:runAction(a)"
         " a:startWithTarget(nil) a:update(0.5) return n:getScaleX()",
         "1"},
        {"local n = ge.Node:create() local done = 0"
         " for _, a in ipairs({ge.MoveTo:create(1, {x = 3, y = 4}), ge.RotateBy:create(1, 90), ge.SkewTo:create(1, 2, "
         "3),"
         " ge.JumpBy:create(1, {x = 1, y = 1}, 5, 2), ge.ScaleBy:create(1, 2), ge.RotateTo:create(1, 45)}) do"
         " a:startWithTarget(nil) a:update(1) done = done + 1 end return done",
         "6"},
        {"local points = {{x = 0, y = 0}, {x = 5, y = 5}, {x = 9, y = 0}} local done = 0"
         " for _, a in ipairs({ge.Blink:create(1, 3), ge.CardinalSplineBy:create(1, points, 0.5),"
         " ge.CatmullRomTo:create(1, points)}) do"
         " a:startWithTarget(nil) a:update(0.5) a:stop() done = done + 1 end return done",
         "3"},
        {"ge.Director:getInstance():getEventDispatcher():setDirtyForNode(nil) return 'ok'", "ok"},
        {"local n = ge.Node:create() n:setContentSize({width = 4, height = 2}) n:setAnchorPoint({x = 0.5, y = 0.5})"
         " local p, q = n:convertTouchToNodeSpace(nil), n:convertTouchToNodeSpaceAR(nil)"
         " return p.x .. ',' .. p.y .. ' ' .. q.x .. ',' .. q.y",
         "0,0 -2,-1"},
        {"local g = ge.EventListenerPhysicsContactWithGroup:create(0)"
         " local b = ge.EventListenerPhysicsContactWithBodies:create(nil, nil)"
         " return tostring(g:hitTest(nil, nil)) .. ' ' .. tostring(b:hitTest(nil, nil))",
         "false false"},
        {"local f = ge.Follow:create(ge.Node:create()) f:step(0.1) return 'ok'", "ok"},
        {"local n = ge.Node:create() local long = string.rep('a', 100000)"
         " for _, name in ipairs({long, 'b'}) do local c = ge.Node:create() c:setName(name) n:addChild(c) end"
         " local found = 0 for _, pattern in ipairs({long, '.*'}) do"
         " n:enumerateChildren(pattern, function() found = found + 1 end) end return found",
         "1"},
        {"local holder = ge.NodeGrid:create() local grid = ge.NodeGrid:create() holder:addChild(grid)"
         " grid:addChild(ge.LayerColor:create({r = 1, g = 2, b = 3, a = 255})) grid:setTarget(holder)"
         " holder:setTarget(holder) scene:addChild(holder)"
         " return tostring(grid:getTarget()) .. ' ' .. tostring(holder:getTarget())",
         "nil nil"},
    };
    for (const auto& call : calls)
        EXPECT_EQ(eval(call[0]), call[1]) << call[0];
    frames(2);
}

TEST_F(LuaHostileArguments, ALabelAtlasMadeWithoutArgumentsIsDrawnAsNothing)
{
    EXPECT_EQ(eval("local l = ge.LabelAtlas:create() scene:addChild(l) l:setString('12') return l:getString()"), "");
    frames(3);
}

TEST_F(LuaHostileArguments, TileWalksStayWithinTheGridTheNodeCanHold)
{
    // Sizes no grid is built for: the actions run without tiles and end.
    const double start = ge::test::threadSeconds();
    ASSERT_EQ(eval(R"(
        local huge = {width = 1e9, height = 1e9}
        local grid = ge.NodeGrid:create()
        scene:addChild(grid)
        grid:runAction(ge.FadeOutTRTiles:create(0.05, huge))
        local plain = ge.Node:create()
        scene:addChild(plain)
        local shuffle = ge.ShuffleTiles:create(0.05, huge, 7)
        plain:runAction(shuffle)
        shuffle:startWithTarget(grid)
        shuffle:update(0.5)
        local turn = ge.TurnOffTiles:create(0.05, {width = 3e9, height = 2}, 1)
        turn:startWithTarget(grid)
        turn:update(0.5)
        for _, make in ipairs({ge.FadeOutBLTiles, ge.FadeOutUpTiles, ge.FadeOutDownTiles}) do
          local a = make:create(0.05, huge)
          a:startWithTarget(grid)
          a:update(0.5)
        end
        return 'ok')"),
              "ok");
    frames(4);
    EXPECT_LT(ge::test::threadSeconds() - start, 10.0);

    // A size a grid is built for runs as before.
    EXPECT_EQ(eval("local g = ge.NodeGrid:create() scene:addChild(g)"
                   " g:runAction(ge.ShuffleTiles:create(1, {width = 4, height = 3}, 5)) return 'ok'"),
              "ok");
    frames(2);
}

TEST_F(LuaHostileArguments, ScriptsConstructTouchesAndImages)
{
    EXPECT_EQ(eval("local t = ge.Touch:Touch() t:setTouchInfo(0, 10, 20) local p = t:getLocationInView()"
                   " return tolua.type(t) .. ' ' .. p.x .. ',' .. p.y"),
              "ge.Touch 10,20");
    EXPECT_EQ(eval("local t = ge.Touch:new() t:setTouchInfo(3, 1, 2) return t:getID()"), "3");

    // A 3 x 2 picture written by the engine, read back by a script.
    char dir[] = "/tmp/ge-lua-image-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/picture.png";
    {
        const unsigned char pixels[3 * 2 * 4] = {255, 0, 0, 255};
        ge::Image* image = new ge::Image();
        ASSERT_TRUE(image->initWithRawData(pixels, sizeof pixels, 3, 2, 8, false));
        ASSERT_TRUE(image->saveToFile(file, false));
        image->release();
    }
    EXPECT_EQ(
        eval("local img = ge.Image:Image() local ok = img:initWithImageFile('" + file +
             "') return tolua.type(img) .. ' ' .. tostring(ok) .. ' ' .. img:getWidth() .. 'x' .. img:getHeight()"),
        "ge.Image true 3x2");
    EXPECT_EQ(eval("local img = ge.Image:new() return tostring(img:initWithImageFile('" + std::string(dir) +
                   "/missing.png')) .. img:getWidth()"),
              "false0");
    std::filesystem::remove_all(dir);
}
