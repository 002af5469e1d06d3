// A script's handler called from inside engine work (a label's layout, a
// list's layout pass) that changes or frees what the work goes on with:
// the work finishes on what it holds, and the change is honoured after it.
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/widgets/Widget.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaViewFixture.h"
#include "tests/support/FrameClock.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LuaEventsInsideEngineWork : public LuaViewFixture {
protected:
    LuaEventsInsideEngineWork() : LuaViewFixture("events inside engine work") {}

    void SetUp() override
    {
        LuaViewFixture::SetUp();
        if (IsSkipped())
            return;
        lua_register_engine_modules(stack->getLuaState());
        // `cjk(count, from)`: that many CJK characters from the code point on,
        // in UTF-8 (the CJK face has them all; about 150 of these sizes fill
        // a glyph page).
        ASSERT_EQ(eval(R"(
            function cjk(count, from)
              local t = {}
              for cp = from, from + count - 1 do
                t[#t + 1] = string.char(0xE0 + math.floor(cp / 4096), 0x80 + math.floor(cp / 64) % 64, 0x80 + cp % 64)
              end
              return table.concat(t)
            end
            scene = ge.Scene:create()
            ge.Director:getInstance():runWithScene(scene)
            return true)"),
                  "true");
        ge::test::stepFrame();
    }
    void TearDown() override
    {
        ge::FontAtlasCache::setMemoryLimit(ge::FontAtlasCache::DEFAULT_MEMORY_LIMIT);
        LuaViewFixture::TearDown();
    }
};

// A focus listener that, as a widget gains focus, hands focus on to the next
// one and takes the gaining widget out of the tree (the script keeps no
// reference to it, and the box alone held it): the search that moved focus
// answers no widget, so neither the arrow-key controller nor a script's own
// search is left with the freed one, and the next key moves on from where
// focus went.
TEST_F(LuaEventsInsideEngineWork, AFocusListenerMayHandFocusOnAndRemoveTheWidgetGainingIt)
{
    ASSERT_EQ(eval(R"(
        box = geui.HBox:create()
        function item(name)
          local w = geui.Widget:create()
          w:setName(name)
          w:setFocusEnabled(true)
          box:addChild(w)
        end
        for _, name in ipairs({'a', 'b', 'c', 'd'}) do item(name) end
        scene:addChild(box)
        box:getChildByName('a'):requestFocus()
        -- Gaining focus, a doomed widget hands it to the one named and goes.
        doomed = {b = 'c', e = 'a'}
        focus = ge.EventListenerFocus:create()
        focus:registerScriptHandler(function(lost, gained)
          local heir = gained and doomed[gained:getName()]
          if heir then
            box:getChildByName(heir):requestFocus()
            gained:removeFromParent()
          end
        end)
        ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(focus, 1)
        geui.Widget:enableDpadNavigation(true)
        function focused() return geui.Widget:getCurrentFocusedWidget():getName() end
        return true)"),
              "true");
    director->mainLoop(); // the pool lets go: the box alone holds its widgets
    view->handleKey(ge::ui::Widget::KEY_DPAD_RIGHT, false);
    EXPECT_EQ(eval("return focused() .. ' ' .. box:getChildrenCount()"), "c 3");
    director->mainLoop();
    view->handleKey(ge::ui::Widget::KEY_DPAD_RIGHT, false);
    EXPECT_EQ(eval("return focused()"), "d");

    // A script's own search from d: e gains focus, hands it to a and goes.
    ASSERT_EQ(eval("item('e') return true"), "true");
    director->mainLoop();
    EXPECT_EQ(eval(R"(
        local found = box:findNextFocusedWidget(geui.Widget.FocusDirection.RIGHT, box:getChildByName('d'))
        return tostring(found) .. ' ' .. focused() .. ' ' .. box:getChildrenCount())"),
              "nil a 3");
    EXPECT_EQ(eval("geui.Widget:enableDpadNavigation(false)"
                   " ge.Director:getInstance():getEventDispatcher():removeEventListener(focus) return true"),
              "true");
}

// A key listener that, in its own handler, removes itself and adds itself
// again with the other priority (the script keeps no reference to it) hears
// every later key, once each, in the mode it asked for last.
TEST_F(LuaEventsInsideEngineWork, AKeyListenerMayAddItselfAgainInTheOtherModeInItsHandler)
{
    const std::string fixed = "dispatcher:addEventListenerWithFixedPriority(l, 1)";
    const std::string sceneGraph = "dispatcher:addEventListenerWithSceneGraphPriority(l, node)";
    for (const bool toFixed : {true, false}) {
        SCOPED_TRACE(toFixed ? "scene graph to fixed" : "fixed to scene graph");
        ASSERT_EQ(eval(R"(
            dispatcher = ge.Director:getInstance():getEventDispatcher()
            node = ge.Node:create()
            scene:addChild(node)
            heard = 0
            local l = ge.EventListenerKeyboard:create()
            l:registerScriptHandler(function()
              heard = heard + 1
              if heard == 1 then
                dispatcher:removeEventListener(l)
                )" + (toFixed ? fixed : sceneGraph) +
                       R"(
              end
            end, 39)
            )" + (toFixed ? sceneGraph : fixed) +
                       R"(
            return true)"),
                  "true");
        for (int key = 0; key < 3; ++key) {
            director->mainLoop(); // the pool lets go: the dispatcher alone holds the listener
            view->handleKey(65, false);
        }
        EXPECT_EQ(eval("return heard"), "3");
        // Its node goes (with it, when it listens with the node).
        EXPECT_EQ(eval("node:removeFromParent() node = nil"
                       " dispatcher:removeEventListenersForType(ge.EventListener.Type.KEYBOARD) return true"),
                  "true");
        view->handleKey(65, false);
        EXPECT_EQ(eval("return heard"), "3");
    }
}

// A script keeps the font atlases just under their bound and, told of the
// first purge, lowers the bound to nothing and purges them all. A label
// needs a new page; making room purges an atlas no label drew lately. The
// script hears of it once that layout is over, never in its middle (where
// its purge took the laid-out label's own atlas, and no new one could be
// made): the label is whole when the script looks, and after the script's
// purge it has no atlas and draws by the platform's road.
TEST_F(LuaEventsInsideEngineWork, APurgeListenerRunsAfterTheLayoutThatCausedIt)
{
    const LogCapture log;
    ASSERT_EQ(eval(R"(
        local font = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'
        idle = ge.Label:createWithTTF(cjk(200, 0x5000), font, 41)
        busy = ge.Label:createWithTTF(cjk(2, 0x4E00), font, 40)
        for _, label in ipairs({idle, busy}) do
          label:setVisible(false) -- never drawn: the idle atlas is not shown lately
          scene:addChild(label)
          label:getContentSize()
        end
        return true)"),
              "true");
    ge::test::stepFrame();
    ge::test::stepFrame();
    EXPECT_EQ(eval(R"(
        local cache = ge.FontAtlasCache
        heard = {}
        listener = ge.EventListenerCustom:create('__ge_PURGE_FONTATLAS', function()
          -- What the label laid out shows when the script is told.
          heard[#heard + 1] = busy:getStringNumLines()
          if #heard == 1 then
            cache:setMemoryLimit(1)
            cache:purgeCachedData()
          end
        end)
        ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)
        cache:setMemoryLimit(cache:heldBytes() + 1)
        busy:setString(cjk(460, 0x4E00))
        local width = busy:getContentSize().width
        return tostring(#heard > 1) .. ' ' .. heard[1] .. ' ' .. tostring(width > 0))"),
              "true 1 true");
    EXPECT_TRUE(log.contains("wqy-microhei.ttc at 40 px: the font atlases hold")) << "the new atlas is refused";
    // The label lost its atlas to the script's purge: it lays out and draws
    // by the platform's road.
    EXPECT_EQ(eval("busy:setVisible(true) return tostring(busy:getContentSize().width > 0)"), "true");
    ge::test::stepFrame();
    EXPECT_EQ(eval("ge.Director:getInstance():getEventDispatcher():removeEventListener(listener)"
                   " busy:removeFromParent() idle:removeFromParent() return #heard > 1"),
              "true");
}

// The same purge, caused by a label laid out while the frame visits it: the
// script, told after the label's layout but still inside the visit, takes
// the label's holder out of the tree and lets go of it. The visit goes on
// within the holder, which lives to the end of the frame, and is gone then.
TEST_F(LuaEventsInsideEngineWork, APurgeListenerMayTakeAwayTheTreeTheFrameVisits)
{
    // Whole frames: the pool lets go of what the scripts made, so the tree
    // alone holds the holder.
    ge::Director* director = ge::Director::getInstance();
    ASSERT_EQ(eval(R"(
        local font = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'
        idle = ge.Label:createWithTTF(cjk(200, 0x5000), font, 41)
        idle:setVisible(false) -- never drawn: the idle atlas is not shown lately
        scene:addChild(idle)
        idle:getContentSize()
        holder = ge.Node:create()
        scene:addChild(holder)
        busy = ge.Label:createWithTTF(cjk(2, 0x4E00), font, 40)
        holder:addChild(busy)
        after = ge.Node:create() -- visited after the holder, in the same frame
        scene:addChild(after)
        return true)"),
              "true");
    director->mainLoop();
    director->mainLoop();
    ASSERT_EQ(eval(R"(
        local cache = ge.FontAtlasCache
        heard, children = 0, scene:getChildrenCount()
        listener = ge.EventListenerCustom:create('__ge_PURGE_FONTATLAS', function()
          heard = heard + 1
          if holder then
            holder:removeFromParent()
            holder, busy = nil, nil
          end
        end)
        ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)
        cache:setMemoryLimit(cache:heldBytes() + 1)
        busy:setString(cjk(460, 0x4E00)) -- laid out in the next frame's visit
        return true)"),
              "true");
    director->mainLoop();
    director->mainLoop();
    EXPECT_EQ(eval("ge.Director:getInstance():getEventDispatcher():removeEventListener(listener)"
                   " return heard .. ' ' .. children - scene:getChildrenCount() .. ' ' .. tostring(after:getParent() "
                   "== scene)"),
              "1 1 true");
}

} // namespace
