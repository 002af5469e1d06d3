// A widget cloned from a model with listeners set from Lua keeps hearing the
// script after the model is freed and collected: the clone shares the Lua
// function, which goes only with the last callback that holds it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ImageFiles.h"
#include "LuaWidgetFixture.h"
#include "engine/platform/IMEDispatcher.h"

using namespace ge;

namespace {

class LuaClonedListenersTest : public LuaWidgetFixture<ImageFileFixture> {
protected:
    void SetUp() override
    {
        LuaWidgetFixture<ImageFileFixture>::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        run("red = '" + image(20, 20, 255, 0, 0, "red.png") + "' green = '" + image(8, 8, 0, 255, 0, "green.png") +
            "' held = setmetatable({}, {__mode = 'v'})");
    }
};

struct ClonedListenerCase {
    const char* kind;
    // Builds `model` and sets its listeners to the functions `listen` makes.
    const char* model;
    // Makes the copy in the scene report, through touches or script calls.
    std::function<void()> fire;
    const char* heard;
};

TEST_F(LuaClonedListenersTest, CloneOfAFreedModelStillReachesTheScript)
{
    TouchSender touch;
    const auto tap = [&touch](float x, float y) {
        touch.began(x, y);
        touch.ended(x, y);
    };
    const ClonedListenerCase cases[] = {
        {"widget",
         "model = geui.Widget:create() model:ignoreContentAdaptWithSize(false) "
         "model:setContentSize({width = 20, height = 20}) model:setAnchorPoint({x = 0, y = 0}) "
         "model:setTouchEnabled(true) model:addTouchEventListener(listen('touch')) "
         "model:addClickEventListener(listen('click'))",
         [&] { tap(5, 5); }, "touch 0;touch 2;click nil"},
        {"check box",
         "model = geui.CheckBox:create(red, green) model:setPosition({x = 12, y = 12}) "
         "model:addEventListener(listen('check'))",
         [&] { tap(12, 12); }, "check 0"},
        {"radio button",
         "model = geui.RadioButton:create(red, green) model:setPosition({x = 12, y = 12}) "
         "model:addEventListener(listen('radio'))",
         [&] { tap(12, 12); }, "radio 0"},
        {"slider",
         "model = geui.Slider:create(red, green) model:setPosition({x = 32, y = 32}) "
         "model:addEventListener(listen('slider'))",
         [&] { tap(32, 32); }, "slider 1;slider 0;slider 2"},
        {"text field", "model = geui.TextField:create('name', 'Helvetica', 14) model:addEventListener(listen('field'))",
         [&] {
             run("copy:attachWithIME()");
             frame();
             IMEDispatcher::instance()->dispatchInsertText("ab", 2);
             frame();
         },
         "field 0;field 2"},
        {"list",
         "model = geui.ListView:create() model:setContentSize({width = 40, height = 40}) "
         "for i = 1, 4 do local item = geui.Layout:create() item:setContentSize({width = 40, height = 20}) "
         "  item:setTouchEnabled(true) model:pushBackCustomItem(item) end "
         "model:addEventListener(listen('select')) model:addScrollViewEventListener(listen('scroll'))",
         [&] {
             frame();
             tap(20, 5);
             run("copy:scrollToBottom(0, false) copy:update(0.1)");
         },
         "scroll 9;select 0;select 1;scroll 10;scroll 9"},
        {"page",
         "model = geui.PageView:create() model:setContentSize({width = 40, height = 40}) "
         "for i = 1, 3 do model:addPage(geui.Layout:create()) end model:addEventListener(listen('turned'))",
         [&] {
             frame();
             run("copy:scrollToPage(2) for i = 1, 30 do copy:update(0.1) end");
         },
         "turned 0"},
    };
    for (const ClonedListenerCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // The listeners are made in a function of their own, so no local of
        // this chunk keeps them; `held` sees them only weakly.
        run("function listen(name) local f = function(sender, kind) note(name, kind) end "
            "held[#held + 1] = f return f end");
        run(std::string("do ") + c.model + " copy = model:clone() scene:addChild(copy) model = nil end");
        drainPool(); // the model had no parent: it goes now
        run("collectgarbage('collect') log = {}");
        c.fire();
        EXPECT_EQ(log(), c.heard);
        EXPECT_NE(eval("return held[1] ~= nil"), "false") << "the clone holds the functions";

        run("copy:removeFromParent() copy = nil");
        drainPool();
        run("collectgarbage('collect')");
        EXPECT_EQ(eval("return #held"), "0") << "the last callback lets the functions go";
        run("held = setmetatable({}, {__mode = 'v'}) log = {}");
    }
}

// The updater's event listener is copied by its clone the same way.
TEST_F(LuaClonedListenersTest, CloneOfAFreedUpdaterListenerStillReachesTheScript)
{
    const std::string storage = (dir / "storage").string();
    run("am = ge.AssetsManagerEx:create('" + (dir / "missing.manifest").string() + "', '" + storage +
        "') am:retain() "
        "do local model = ge.EventListenerAssetsManagerEx:create(am, function(e) note('updater', e:getEventCode()) "
        "end) copy = model:clone() "
        "ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(copy, 1) end");
    drainPool(); // the model was never added: it goes now
    run("collectgarbage('collect') am:checkUpdate()");
    EXPECT_EQ(log(), "updater 0") << "no local manifest, heard by the clone";
    run("ge.Director:getInstance():getEventDispatcher():removeEventListener(copy) copy = nil am:release() am = nil");
}

} // namespace
