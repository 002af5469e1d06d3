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
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaViewFixture.h"
#include "tests/support/LuaEval.h"
#include "tests/support/Growth.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class LuaHostileArguments : public LuaViewFixture {
protected:
    LuaHostileArguments() : LuaViewFixture("hostile arguments") {}
    void SetUp() override
    {
        LuaViewFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(eval("scene = ge.Scene:create() ge.Director:getInstance():runWithScene(scene) return 'ok'"), "ok");
        // The widget, studio and 3D classes, once for the engine's Lua state.
        if (eval("return tostring(geui == nil)") == "true")
            lua_register_engine_modules(stack->getLuaState());
    }
    void TearDown() override
    {
        eval("scene = nil return 0");
        LuaViewFixture::TearDown();
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            director->mainLoop();
    }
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

TEST_F(LuaHostileArguments, NilWhereAFunctionReadsAnObjectIsRefused)
{
    char dir[] = "/tmp/ge-lua-batch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/tile.png";
    {
        const unsigned char pixels[2 * 2 * 4] = {255, 0, 0, 255};
        ge::Image* image = new ge::Image();
        ASSERT_TRUE(image->initWithRawData(pixels, sizeof pixels, 2, 2, 8, false));
        ASSERT_TRUE(image->saveToFile(file, false));
        image->release();
    }
    const std::string calls[][2] = {
        {"return tostring(ge.TMXTiledMap:tilesetForLayer(nil, nil))", "nil"},
        {"local p = geui.RelativeLayoutParameter:create() p:copyProperties(nil) return p:getRelativeName()", ""},
        {"local b = ge.SpriteBatchNode:create('" + file +
             "') scene:addChild(b) b:reorderChild(nil, 12)"
             " return b:getChildrenCount()",
         "0"},
        // The receiver a class, not a sprite: the two-number form is not taken.
        {"return tostring(pcall(ge.Sprite3D.setBlendFunc, ge.Sprite3D, 2, 65535))", "false"},
    };
    for (const auto& call : calls)
        EXPECT_EQ(eval(call[0]), call[1]) << call[0];
    frames(1);
    std::filesystem::remove_all(dir);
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

// Services that are not reference counted and that a script can end: every
// handle a script still holds raises "invalid 'self'" afterwards, as a
// handle to a freed object does, and the service made again is a new one.
TEST_F(LuaHostileArguments, ServicesAScriptEndedRaiseInvalidSelfThroughOldHandles)
{
    lua_register_engine_modules(stack->getLuaState());
    // The handle, the end, calls on the handle kept, and what they give:
    // how many raised, and whether the service made again is the old handle.
    const char* const cases[][4] = {
        {"ge.SimpleAudioEngine:getInstance()", "ge.SimpleAudioEngine:endToLua()",
         "{{'pauseEffect', -2}, {'resumeAllEffects'}, {'stopAllEffects'}, {'unloadEffect', 'a.wav'},"
         " {'getEffectsVolume'}, {'isBackgroundMusicPlaying'}, {'pauseBackgroundMusic'}}",
         "7/7 false"},
        {"ge.SimpleAudioEngine:getInstance()", "ges.ComAudio:create():endToLua()", "{{'stopAllEffects'}}", "1/1 false"},
        {"ge.Sprite3DCache:getInstance()", "ge.Sprite3DCache:destroyInstance()",
         "{{'removeSprite3DData', 'a.c3b'}, {'removeAllSprite3DData'}}", "2/2 false"},
        {"ges.SceneReader:getInstance()", "ges.SceneReader:destroyInstance()", "{{'getAttachComponentType'}}",
         "1/1 false"},
        {"ges.TriggerMng:getInstance()", "ges.TriggerMng:destroyInstance()", "{{'getTriggerCount'}, {'removeAll'}}",
         "2/2 false"},
    };
    for (const auto& c : cases) {
        const std::string script = std::string("local held = ") + c[0] + " " + c[1] + " local calls = " + c[2] +
                                   R"(
            local raised = 0
            for _, call in ipairs(calls) do
              local ok, err = pcall(held[call[1]], held, unpack(call, 2))
              if not ok and tostring(err):find("invalid 'self'", 1, true) then raised = raised + 1 end
            end
            local again = )" + c[0] +
                                   R"(
            return raised .. '/' .. #calls .. ' ' .. tostring(rawequal(again, held)))";
        EXPECT_EQ(eval(script), c[3]) << c[1];
    }

    // A profile without methods: its handle holds no object any more.
    ASSERT_EQ(eval("profile = geexp.AudioEngine:getDefaultProfile() geexp.AudioEngine:endToLua()"
                   " return tolua.type(profile)"),
              "geexp.AudioProfile");
    lua_State* L = stack->getLuaState();
    lua_getglobal(L, "profile");
    ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    EXPECT_EQ(*static_cast<void**>(lua_touserdata(L, -1)), nullptr);
    lua_pop(L, 1);
    EXPECT_EQ(eval("local id = geexp.AudioEngine:play2d('none.ogg', false, 1, profile) profile = nil return id"), "-1");
}

// The director's end takes its renderer and resets the file utilities and
// the user defaults: handles a script kept to them raise from then on.
TEST_F(LuaHostileArguments, ServicesTheDirectorsEndTookRaiseInvalidSelfThroughOldHandles)
{
    ASSERT_EQ(eval("held = {{ge.Director:getInstance():getRenderer(), 'clearDrawStats'},"
                   " {ge.FileUtils:getInstance(), 'getSearchPaths'},"
                   " {ge.UserDefault:getInstance(), 'getIntegerForKey', 'k'}} return #held"),
              "3");
    director->end();
    director->mainLoop();
    view = nullptr; // gone with the director
    EXPECT_EQ(eval(R"(
        local raised = {}
        for _, call in ipairs(held) do
          local ok, err = pcall(call[1][call[2]], call[1], unpack(call, 3))
          raised[#raised + 1] = tostring(not ok and tostring(err):find("invalid 'self'", 1, true) ~= nil)
        end
        held = nil
        return table.concat(raised, ' '))"),
              "true true true");
}

// Numbers no int holds (NaN, infinities, 1e30, counts past the int range)
// given where the engine keeps or hands on a whole number: each saturates
// or is refused, and the frames drawn afterwards use no undefined value.
TEST_F(LuaHostileArguments, NumbersNoIntHoldsSaturateOrAreRefused)
{
    lua_register_engine_modules(stack->getLuaState());
    const char* const calls[][2] = {
        {"local l = ge.Layer:create() scene:addChild(l)"
         " l:registerScriptTouchHandler(function() end, true, 1e308, false) l:setTouchMode(0/0) return 'ok'",
         "ok"},
        {"local v = geexp.VideoPlayer:create() v:setContentSize({width = 1e30, height = -1e30}) scene:addChild(v)"
         " return 'ok'",
         "ok"},
        // A count far beyond the list draws nothing and raises; huge segments are refused by the curve.
        {"local g = ge.GLNode:create() g:registerScriptDrawHandler(function()"
         " ge.DrawPrimitives.drawCubicBezier({x = 2, y = 0}, {x = 1e308, y = 5}, {x = 7, y = -2}, {x = 7, y = 50},"
         " 9007199254740992)"
         " pointsDrawn = pcall(ge.DrawPrimitives.drawPoints, {{x = 1, y = 1}}, 1e9) end) scene:addChild(g)"
         " return 'ok'",
         "ok"},
        {"return tostring(ge.TurnOffTiles:create(1, {width = 4, height = 0/0}, 1)) .. ' '"
         " .. tostring(ge.TurnOffTiles:create(1, {width = -1, height = 3})) .. ' '"
         " .. tostring(ge.ShuffleTiles:create(1, {width = 1/0, height = 3}, 1))",
         "nil nil nil"},
        {"local g = ge.NodeGrid:create() scene:addChild(g)"
         " local t = ge.TurnOffTiles:create(1, {width = 64, height = 1e30}, 1) t:startWithTarget(g) t:update(0.5)"
         " local small = ge.TurnOffTiles:create(1, {width = 4, height = 3}, 5) g:runAction(small) small:update(0/0)"
         " small:update(1e30)"
         " local s = ge.ShuffleTiles:create(1, {width = 4, height = 3}, 5) s:startWithTarget(g)"
         " local d = s:getDelta({width = 0/0, height = 1e30}) return d.width .. ',' .. d.height",
         "0,0"},
        {"ge.Director:getInstance():getOpenGLView():setViewPortInPoints(0/0, 0, 1e30, -1/0) return 'ok'", "ok"},
        {"local p = ge.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor') p:use()"
         " p:setUniformLocationWith3iv(0, {1e30, 0/0, -1e30}, 1) p:setUniformLocationF32(1e30, 1)"
         " ge.RenderTexture:create(4, 4):getSprite():getTexture():setTexParameters(1e30, 0/0, -1, 1e30)"
         " return 'ok'",
         "ok"},
        {"local rt = ge.RenderTexture:create(8, 8)"
         " rt:setVirtualViewport({x = 0, y = 0}, {x = 0, y = 0, width = 0/0, height = 8},"
         " {x = 0, y = 0, width = 1e30, height = -1e30}) rt:begin() rt:endToLua()"
         " return tostring(ge.RenderTexture:create(7, 4294967295))",
         "nil"},
        {"local b = ges.BoneNode:create() b:setDebugDrawLength(1e30) local a = b:getDebugDrawLength()"
         " b:setDebugDrawLength(0/0) return a .. ' ' .. b:getDebugDrawLength()",
         "2147483648 2147483648"},
        {"pcall(geui.EditBox.create, geui.EditBox, {width = 10, height = -1e30}, '') return 'ok'", "ok"},
        {"return tostring(ge.Animate3D:createWithFrames(nil, -2147483649, 5) ~= nil)", "true"},
        {"local a = ge.FontAtlasCache:atlasForCharMap(ge.RenderTexture:create(8, 8):getSprite():getTexture(), 2, 2, 32)"
         " a:scaleLetterDefinitions(-1/0) a:scaleLetterDefinitions(0/0) a:scaleLetterDefinitions(1e30) return 'ok'",
         "ok"},
        // Capacities are hints or bounds, never allocations a script sizes.
        {"return ge.PointArray:create(1e9):count()", "0"},
        {"local tex = ge.RenderTexture:create(4, 4):getSprite():getTexture()"
         " return tostring(ge.SpriteBatchNode:createWithTexture(tex, 4294967296)) .. ' '"
         " .. tostring(ge.SpriteBatchNode:createWithTexture(tex, 40) ~= nil)",
         "nil true"},
        {"local p = ge.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor') p:use()"
         " p:setUniformLocationF32(-math.huge, 1) p:setUniformLocationF32(0/0, 1e300, -1e300) return 'ok'",
         "ok"},
        {"local l = ge.LabelTTF:create() l:enableStroke({r = 1, g = 2, b = 3}, 1e30, true)"
         " l:enableStroke({r = 1, g = 2, b = 3}, 0/0, true) scene:addChild(l) return 'ok'",
         "ok"},
        {"local b = ge.ControlButton:create() b:setMargins(-2^31, -2^31) scene:addChild(b) b:needsLayout()"
         " return 'ok'",
         "ok"},
        // Steps of no real length age the points by infinity or NaN.
        {"local s = ge.MotionStreak3D:create(1, 0.1, 4, {r = 255, g = 0, b = 0},"
         " ge.RenderTexture:create(4, 4):getSprite():getTexture()) scene:addChild(s)"
         " for i, dt in ipairs({0.01, -1e30, 0.01, -1/0, 0.01, 0/0, 0.01}) do"
         " s:setPosition3D({x = i * 10, y = 2, z = 0}) s:update(dt) end return 'ok'",
         "ok"},
        // A table of 2^25 pixels of nothing: refused before any byte is made.
        {"return tostring((gl.readPixels(0, 0, 0, 0, 0x1908, 0x1401, 2^25)))", "nil"},
    };
    for (const auto& call : calls)
        EXPECT_EQ(eval(call[0]), call[1]) << call[0];
    frames(3);
    EXPECT_EQ(eval("return tostring(pointsDrawn)"), "false");
}

// A node held below itself, through a widget's own parts: every walk (colour,
// listeners, draw) would go round for ever. The link is refused instead.
TEST_F(LuaHostileArguments, ANodeCannotBeHeldBelowItselfThroughAWidgetsParts)
{
    const char* const links[] = {
        "local v = geui.PageView:create() v:addChild(v) scene:addChild(v) return v",
        "local v = geui.ListView:create() local holder = ge.Node:create() holder:addChild(v) v:addChild(holder)"
        " scene:addChild(holder) return holder",
        "local v = geui.ScrollView:create() local box = ge.Node:create() v:addChild(box) box:addChild(v)"
        " scene:addChild(v) return v",
    };
    for (const char* link : links) {
        EXPECT_EQ(eval(std::string("local top = (function() ") + link +
                       " end)() top:setColor({r = 10, g = 20, b = 30}) top:setOpacity(7)"
                       " top:setCascadeColorEnabled(true) top:setCascadeOpacityEnabled(true)"
                       " ge.Director:getInstance():getEventDispatcher():setDirtyForNode(top)"
                       " return top:getParent() == scene"),
                  "true")
            << link;
        frames(1);
    }
}

// Script tables that hold themselves, or nest deeper than any value a game
// keeps, are refused as values with a Lua error; ordinary nesting converts.
TEST_F(LuaHostileArguments, ATableThatHoldsItselfIsRefusedAsAValue)
{
    EXPECT_EQ(eval("local t = {} t.a = t t.b = {t, t} t[1] = nil"
                   " local ok = pcall(geui.RichText.createWithXML, geui.RichText, '<font>x</font>', t)"
                   " local list = {} list[1] = list list[2] = list"
                   " local ok2 = pcall(geui.RichText.createWithXML, geui.RichText, '<font>x</font>', {list = list})"
                   " local deep = {} for i = 1, 600 do deep = {deep} end"
                   " local ok3 = pcall(geui.RichText.createWithXML, geui.RichText, '<font>x</font>', {deep = deep})"
                   " return tostring(ok) .. ' ' .. tostring(ok2) .. ' ' .. tostring(ok3)"),
              "false false false");
    EXPECT_EQ(eval("local nested = {x = 1} for i = 1, 100 do nested = {inner = nested, list = {1, 2, {3}}} end"
                   " return tolua.type(geui.RichText:createWithXML('<font>x</font>', {nested = nested}))"),
              "geui.RichText");
}

// Actions made of parts: none may be given a part that runs it (it would run
// itself for ever, and keep itself alive), and parts swapped on a running
// sequence stay alive through the swap.
TEST_F(LuaHostileArguments, AnActionCannotBeGivenAPartThatRunsIt)
{
    EXPECT_EQ(eval(R"(
        local d = function() return ge.DelayTime:create(0.05) end
        local node = ge.Node:create() scene:addChild(node)
        local seq = ge.Sequence:create({d(), d()})
        local outer = ge.Sequence:create({seq, d()})
        local spawn = ge.Spawn:create({d(), d()})
        local rep = ge.Repeat:create(d(), 2)
        local forever = ge.RepeatForever:create(d())
        local ease = ge.EaseIn:create(d(), 2)
        local reverse = ge.ReverseTime:create(d())
        local targeted = ge.TargetedAction:create(node, d())
        local refused = {
          seq:initWithTwoActions(seq, seq), seq:initWithTwoActions(d(), outer),
          spawn:initWithTwoActions(d(), spawn), rep:initWithAction(rep, 3),
          ease:initWithAction(ease), reverse:initWithAction(reverse),
          targeted:initWithTarget(node, ge.Sequence:create({targeted, d()})),
          rep:initWithAction(ge.Sequence:create({d(), rep}), 1),
        }
        forever:setInnerAction(forever)
        local out = {}
        for i = 1, #refused do out[#out + 1] = tostring(refused[i]) end
        out[#out + 1] = tostring(forever:getInnerAction() ~= forever)
        for _, a in ipairs({seq, outer, spawn, rep, forever, ease, reverse, targeted}) do
          node:runAction(a)
        end
        return table.concat(out, ' '))"),
              "false false false false false false false false true");
    frames(4);

    // Parts held only by a running sequence, swapped by the script.
    EXPECT_EQ(eval("calls = 0 first = ge.DelayTime:create(0.02) second = ge.CallFunc:create(function()"
                   " calls = calls + 1 end) swapped = ge.Sequence:create({first, second})"
                   " holder = ge.Node:create() scene:addChild(holder) holder:runAction(swapped) return 'ok'"),
              "ok");
    frames(1);
    EXPECT_EQ(eval("return tostring(swapped:initWithTwoActions(second, first))"), "true");
    frames(3);
    EXPECT_EQ(eval("first, second, swapped, holder = nil, nil, nil, nil return calls"), "1");
}

// A call action kept as its own target, or as the target of one that runs
// it, would keep itself alive; a later target would then free it mid-store.
TEST_F(LuaHostileArguments, ACallActionIsNotItsOwnTarget)
{
    EXPECT_EQ(eval("call = ge.CallFunc:create(function() end) call:setTargetCallback(call)"
                   " local runs = ge.Sequence:create({call, ge.DelayTime:create(1)}) call:setTargetCallback(runs)"
                   " call:setTargetCallback(ge.Speed:create(ge.Sequence:create({ge.DelayTime:create(1), call}), 1))"
                   " return tostring(call:getTargetCallback())"),
              "nil");
    // Once the frame lets go of what the script made, nothing but a target
    // of its own could keep the action: a new target must not free it mid-store.
    frames(1);
    EXPECT_EQ(eval("pcall(call.setTargetCallback, call, ge.Node:create()) call = nil return 'done'"), "done");
}

// A repeat of an instant action with a count of billions runs a bounded
// number of times per frame instead of stalling the game.
// Every action a script can make, on every kind of target its class acts
// on, stepped and updated by a script with times no run gives: each action
// class is made from the first argument list of a table that it takes. A
// time past int (a segment of a spline, a loop of an animation) saturates
// where it becomes a whole number.
TEST_F(LuaHostileArguments, ActionsTakeAnyTimeAScriptGives)
{
    lua_register_engine_modules(stack->getLuaState());
    EXPECT_EQ(eval(R"lua(
        local size, at, fn = {width = 4, height = 4}, {x = 4, y = 4}, function() end
        local points = {{x = 0, y = 0}, {x = 10, y = 10}, {x = 20, y = 0}}
        local pointArray = ge.PointArray:create(3)
        for _, p in ipairs(points) do pointArray:addControlPoint(p) end
        local function inner() return ge.MoveBy:create(1, at) end
        local function animation()
          local a = ge.Animation:create()
          local texture = ge.RenderTexture:create(4, 4):getSprite():getTexture()
          a:addSpriteFrame(ge.SpriteFrame:createWithTexture(texture, {0, 0, 4, 4}))
          a:setDelayPerUnit(0.25)
          a:setLoops(3)
          return a
        end
        local forms = {
          {1, pointArray, 0.5}, {1, points, 0.5}, {1, points}, {1, size, at, 3, 2, 3}, {1, size, at, 3, 2}, {1, size, 2, 3, true, true}, {1, size, at, 3},
          {1, size, 2, 3}, {1, size, 2, true}, {1, size, 3}, {1, size}, {1, at, 10, 3}, {1, 1, 2, 3, 4, 5, 6},
          {1, "rotation", 0, 90}, {1, 0, 10, fn}, {1, 255, 0, 0}, {1, at}, {1, 2, 3}, {1, 2}, {1},
          {inner(), 2}, {inner()}, {{inner(), inner()}}, {ge.Node:create(), inner()}, {at}, {true}, {fn},
          {animation()}, {},
        }
        local targets = {
          function() return ge.NodeGrid:create() end,
          function() return ge.Sprite:create() end,
          function() return ge.ProgressTimer:create(ge.Sprite:create()) end,
        }
        local function make(class)
          for _, form in ipairs(forms) do
            local ok, action = pcall(class.create, class, unpack(form, 1, table.maxn(form)))
            if ok and action then return action, form end
          end
        end
        local times = {math.huge, -math.huge, 0 / 0, 1e300, -1e300, 3e9, -3e9}
        -- tolua++ keeps each class's bases by its metatable; the grid actions
        -- made from a class template are listed without theirs, and bind
        -- their own update.
        local registry = debug.getregistry()
        local function isAction(moduleName, name, class)
          local bases = registry.tolua_super[registry[moduleName .. "." .. name] or false]
          if not bases or bases["ge.Action"] then return bases ~= nil end
          for base in pairs(bases) do
            if base:match("^ge") then return false end
          end
          return rawget(class, "update") ~= nil
        end
        local made = {}
        for moduleName, module in pairs({ge = ge, ges = ges}) do
          for name, class in pairs(module) do
            local action, form = nil, nil
            if type(class) == "table" and type(rawget(class, "create")) == "function" and isAction(moduleName, name, class) then
              action, form = make(class)
            end
            if action then
              made[name] = true
              for _, target in ipairs(targets) do
                local node = target()
                scene:addChild(node)
                local a = class:create(unpack(form, 1, table.maxn(form)))
                pcall(node.runAction, node, a)
                for _, t in ipairs(times) do
                  pcall(a.update, a, t)
                  pcall(a.step, a, t)
                end
                node:removeFromParent()
              end
            end
          end
        end
        local wanted = {"CardinalSplineTo", "CardinalSplineBy", "CatmullRomTo", "BezierBy", "Animate", "JumpBy",
                        "Blink", "Repeat", "RepeatForever", "Sequence", "Speed", "TintBy", "ProgressFromTo",
                        "Waves3D", "Twirl", "Lens3D", "TurnOffTiles", "FadeOutTRTiles", "SplitRows", "ShuffleTiles",
                        "PageTurn3D", "OrbitCamera", "ActionTween", "EaseElasticOut", "ActionTimeline"}
        local missing = {}
        for _, name in ipairs(wanted) do
          if not made[name] then missing[#missing + 1] = name end
        end
        return "not made: " .. table.concat(missing, " "))lua"),
              "not made: ");
    frames(2);
}

TEST_F(LuaHostileArguments, ARepeatOfBillionsSpreadsOverFrames)
{
    EXPECT_EQ(eval("count = 0 local r = ge.Repeat:create(ge.CallFunc:create(function() count = count + 1 end), 4e9)"
                   " local n = ge.Node:create() scene:addChild(n) n:runAction(r) return 'ok'"),
              "ok");
    frames(3);
    const long long count = std::stoll(eval("return count"));
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 4 * 4097);
}

// A sprite whose parent is no sprite, asked by a script to update its batch
// transform, reads nothing of the parent as a sprite's.
TEST_F(LuaHostileArguments, ASpriteUnderANodeUpdatesItsTransformAlone)
{
    EXPECT_EQ(eval("local s = ge.Sprite:create() scene:addChild(s, 5) s:updateTransform()"
                   " local item = ge.MenuItem:create() local toggle = ge.MenuItemToggle:create(item, item)"
                   " scene:addChild(toggle) local inner = ge.Sprite:create() item:addChild(ge.Node:create())"
                   " item:addChild(inner) inner:updateTransform() return 'ok'"),
              "ok");
    frames(1);
}

// Objects a binding makes for the script alone (a joint with no bodies, an
// atlas from the cache, a custom widget reader replaced by another) are not
// kept for ever once the script drops them.
TEST_F(LuaHostileArguments, ObjectsMadeForAScriptAloneGoWhenItDropsThem)
{
    EXPECT_EQ(eval("local out = {}"
                   " for _, j in ipairs({ge.PhysicsJointDistance:construct(nil, nil, {x = 7, y = 1}, {x = 2, y = 1}),"
                   " ge.PhysicsJointFixed:construct(nil, nil, {x = 0.25, y = 2}),"
                   " ge.PhysicsJointRatchet:construct(nil, nil, 7, 5)}) do out[#out + 1] = tolua.type(j) end"
                   " return #out .. table.concat(out, ' ')"),
              "0");
    EXPECT_EQ(eval("atlas = ge.FontAtlasCache:atlasForTrueType({fontFilePath ="
                   " '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', fontSize = 13})"
                   " first = ges.CustomGUIReader:create('HostileWidget', function() end, function() end)"
                   " second = ges.CustomGUIReader:create('HostileWidget', function() end, function() end)"
                   " return tolua.type(atlas) .. ' ' .. tostring(ge.FontAtlasCache.releaseAtlas)"),
              "ge.FontAtlas nil");
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(eval("local gone = function(o) return not pcall(function() return o:getReferenceCount() end) end"
                   " local out = tostring(gone(atlas)) .. ' ' .. tostring(gone(first)) .. ' ' .. tostring(gone(second))"
                   " atlas, first, second = nil, nil, nil return out"),
              "true true false");

    // Fades given themselves, or a partner that leads back, as their reverse
    // would keep each other; a render texture's image is the script's alone.
    EXPECT_EQ(eval("fadeOut = ge.FadeOut:create(1) fadeOut:setReverseAction(fadeOut)"
                   " fadeIn = ge.FadeIn:create(1) partner = ge.FadeOut:create(1) fadeIn:setReverseAction(partner)"
                   " partner:setReverseAction(fadeIn) image = ge.RenderTexture:create(4, 4):newImage()"
                   " return tostring(fadeOut:getReverseAction()) .. ' ' .. tostring(partner:getReverseAction()) .. ' '"
                   " .. tolua.type(image) .. ' ' .. tostring(ge.FontCharMap.createAtlas)"),
              "nil nil ge.Image nil");
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(eval("local gone = function(o) return not pcall(function() return o:getReferenceCount() end) end"
                   " local out = {} for _, o in ipairs({fadeOut, fadeIn, partner, image}) do"
                   " out[#out + 1] = tostring(gone(o)) end"
                   " fadeOut, fadeIn, partner, image = nil, nil, nil, nil return table.concat(out, ' ')"),
              "true true true true");
}

// The renderer binds its quad arrays by the GL capabilities the configuration
// read at start; a script that could end the configuration would have the
// next batched draw read vertices from address zero inside the driver.
TEST_F(LuaHostileArguments, AScriptCannotEndTheConfigurationTheRendererDrawsBy)
{
    EXPECT_EQ(eval("for i = 1, 3 do scene:addChild(ge.ParticleSun:create()) end"
                   " local ended = pcall(function() ge.Configuration:destroyInstance() end)"
                   " return tostring(ended)"),
              "false");
    frames(3);
}

// Objects a script keeps past what they point at (a tween past its bone, a
// particle system past a batch node it was handed but not added to) read
// nothing of it once the frame has freed it.
TEST_F(LuaHostileArguments, ObjectsAScriptKeepsOutliveWhatTheyPointedAt)
{
    const char* const cases[][3] = {
        {"local b = ges.Bone:create() kept = ges.Tween:create(b) kept:retain() return 'ok'",
         "local out = tostring(kept:getBone()) .. ' ' .. tostring(kept:getAnimation()) kept:release() return out",
         "nil nil"},
        {"kept = ge.ParticleSystemQuad:createWithTotalParticles(10)"
         " kept:setBatchNode(ge.ParticleBatchNode:createWithTexture(ge.RenderTexture:create(4, "
         "4):getSprite():getTexture(), 10)) scene:addChild(kept) return 'ok'",
         "return tostring(kept:getBatchNode())", "nil"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(eval(c[0]), "ok") << c[0];
        frames(3);
        EXPECT_EQ(eval(c[1]), c[2]) << c[0];
        eval("kept = nil return 0");
    }
}
