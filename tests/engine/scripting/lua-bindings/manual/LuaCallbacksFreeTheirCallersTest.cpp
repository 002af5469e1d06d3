// A script callback that frees the object that called it: the node's update
// handler, a scheduled script function, node-bound custom, keyboard and
// touch listeners, a CallFunc inside a sequence, a menu item's tap handler,
// a widget's click listener, a scroll view's zoom and scroll handlers and the
// value handlers of a control slider and knob, and a lifecycle hook a script
// calls itself, each take their caller out of the scene (its only owner) and
// collect garbage. The caller must finish its
// call without touching freed memory and never call the script again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "engine/actions/ActionManager.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/Scheduler.h"
#include "tests/engine/widgets/ImageFiles.h"
#include "tests/engine/widgets/LuaWidgetFixture.h"

using namespace ge;

namespace {

class LuaCallbacksFreeTheirCallers : public LuaWidgetFixture<ImageFileFixture> {
protected:
    // Runs the setup in a block of its own, drains the pool (the scene is
    // then the only owner of what it made) and runs the freeing step: the
    // handlers heard what is given, and the scene holds what it held before.
    void expectFreed(const std::string& setup, const std::function<void()>& freeing, const std::string& heard)
    {
        const std::size_t before = scene->getChildrenCount();
        run("do " + setup + " end");
        drainPool();
        freeing();
        EXPECT_EQ(log(), heard);
        EXPECT_EQ(scene->getChildrenCount(), before);
        run("log = {}");
    }
};

struct FreeingCase {
    const char* kind;
    // Builds `victim` (a local: only the scene owns it) and its callback,
    // which calls gone(victim).
    const char* setup;
    std::function<void()> fire;
    const char* heard;
};

TEST_F(LuaCallbacksFreeTheirCallers, EachKindOfCallbackMayFreeItsCaller)
{
    TouchSender touch;
    const auto twice = [&](const std::function<void()>& send) {
        send();
        drainPool();
        send();
    };
    const auto tap = [&] {
        touch.began(5, 5);
        touch.ended(5, 5);
    };
    const auto key = [] {
        EventKeyboard pressed(EventKeyboard::KeyCode(6), true);
        Director::getInstance()->getEventDispatcher()->dispatchEvent(&pressed);
    };
    const auto frames = [] {
        Scheduler* scheduler = Director::getInstance()->getScheduler();
        scheduler->update(0.1f);
        scheduler->update(0.1f);
    };
    const FreeingCase cases[] = {
        {"node update handler",
         "local victim = ge.Node:create() scene:addChild(victim) "
         "victim:scheduleUpdateWithPriorityLua(function() gone(victim, 'update') end, 0)",
         [&] { twice(frames); }, "update"},
        {"scheduled script function",
         "local victim = ge.Node:create() scene:addChild(victim) local entry "
         "entry = ge.Director:getInstance():getScheduler():scheduleScriptFunc(function() "
         "  ge.Director:getInstance():getScheduler():unscheduleScriptEntry(entry) gone(victim, 'timer') end, 0, false)",
         [&] { twice(frames); }, "timer"},
        {"custom listener",
         "local victim = ge.Node:create() scene:addChild(victim) "
         "local l = ge.EventListenerCustom:create('boom', function() gone(victim, 'custom') end) "
         "victim:getEventDispatcher():addEventListenerWithSceneGraphPriority(l, victim)",
         [&] { twice([] { Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("boom"); }); }, "custom"},
        {"keyboard listener",
         "local victim = ge.Node:create() scene:addChild(victim) local l = ge.EventListenerKeyboard:create() "
         "l:registerScriptHandler(function() gone(victim, 'key') end, 38) "
         "victim:getEventDispatcher():addEventListenerWithSceneGraphPriority(l, victim)",
         [&] { twice(key); }, "key"},
        {"touch listener",
         "local victim = ge.Node:create() scene:addChild(victim) local l = ge.EventListenerTouchOneByOne:create() "
         "l:registerScriptHandler(function() gone(victim, 'touch') return true end, 40) "
         "victim:getEventDispatcher():addEventListenerWithSceneGraphPriority(l, victim)",
         [&] { twice(tap); }, "touch"},
        {"CallFunc",
         "local victim = ge.Node:create() scene:addChild(victim) "
         "victim:runAction(ge.Sequence:create(ge.DelayTime:create(0.05), "
         "  ge.CallFunc:create(function(target) gone(target, 'callfunc') end), ge.DelayTime:create(1)))",
         [&] { twice(frames); }, "callfunc"},
        {"menu item",
         "local item = ge.MenuItem:create() item:setContentSize({width = 20, height = 20}) "
         "item:setAnchorPoint({x = 0, y = 0}) local victim = ge.Menu:create() victim:addChild(item) "
         "victim:setPosition({x = 0, y = 0}) scene:addChild(victim) "
         "item:registerScriptTapHandler(function() gone(victim, 'tap') end)",
         [&] { twice(tap); }, "tap"},
        {"widget click",
         "local victim = geui.Widget:create() victim:ignoreContentAdaptWithSize(false) "
         "victim:setContentSize({width = 20, height = 20}) victim:setAnchorPoint({x = 0, y = 0}) "
         "victim:setTouchEnabled(true) scene:addChild(victim) "
         "victim:addClickEventListener(function() gone(victim, 'click') end)",
         [&] { twice(tap); }, "click"},
        {"scroll view zoom handler",
         "local victim = ge.ScrollView:create() victim:setMinScale(0.5) victim:setMaxScale(4) "
         "scene:addChild(victim) victim:setDelegate() "
         "victim:registerScriptHandler(function() gone(victim, 'zoom') end, 1) zoomable = victim",
         [&] { run("zoomable:setZoomScale(2) zoomable = nil"); }, "zoom"},
        {"scroll view scroll handler while gliding",
         "local victim = ge.ScrollView:create({width = 40, height = 40}) victim:setDirection(1) "
         "victim:setContentSize({width = 40, height = 400}) victim:setBounceable(false) scene:addChild(victim) "
         "victim:setDelegate() gliding = victim",
         [&] {
             touch.began(20, 10);
             touch.moved(20, 30);
             touch.moved(20, 50);
             touch.ended(20, 50);
             run("log = {} gliding:registerScriptHandler(function() gone(gliding, 'glide') end, 0)");
             frames();
         },
         "glide"},
        // The value handler frees the control at its second call, on release.
        {"control slider value handler",
         "local function square() local s = ge.Sprite:create() "
         "  s:setTextureRect({x = 0, y = 0, width = 20, height = 20}) return s end "
         "local victim = ge.ControlSlider:create(square(), square(), square()) "
         "victim:setAnchorPoint({x = 0, y = 0}) scene:addChild(victim) local calls = 0 "
         "victim:registerControlEventHandler(function() calls = calls + 1 "
         "  if calls == 2 then gone(victim, 'slider') end end, 256)",
         [&] { tap(); }, "slider"},
        {"control knob value handler",
         "local victim = ge.ControlPotentiometer:create(disc, disc, disc) victim:setAnchorPoint({x = 0, y = 0}) "
         "victim:setPosition({x = 20, y = 20}) scene:addChild(victim) "
         "victim:registerControlEventHandler(function() gone(victim, 'knob') end, 256)",
         [&] {
             touch.began(28, 21); // near the dial's centre, its origin
             touch.moved(21, 28);
             touch.ended(21, 28);
         },
         "knob"},
    };
    run("disc = '" + image(20, 20, 255, 255, 255, "disc.png") + "'");
    run("function gone(victim, name) note(name) victim:removeFromParent() collectgarbage() end");
    for (const FreeingCase& c : cases) {
        SCOPED_TRACE(c.kind);
        expectFreed(c.setup, c.fire, c.heard);
    }
}

// A script that calls a node's lifecycle hook itself, while a child's handler
// for that hook takes the node out of the scene (its only owner): the hook
// finishes on a node still alive, then it goes.
TEST_F(LuaCallbacksFreeTheirCallers, ALifecycleHookCalledByAScriptMayFreeItsNode)
{
    const std::pair<const char*, const char*> hooks[] = {
        {"onEnter", "enter"},
        {"onExit", "exit"},
        {"onEnterTransitionDidFinish", "enterTransitionFinish"},
        {"onExitTransitionDidStart", "exitTransitionStart"},
    };
    run("function gone(victim, name) note(name) victim:removeFromParent() collectgarbage() end");
    for (const auto& [hook, event] : hooks) {
        SCOPED_TRACE(hook);
        expectFreed(
            std::string("local victim = ge.Node:create() scene:addChild(victim) local child = ge.Node:create() "
                        "victim:addChild(child) local done = false "
                        "child:registerScriptHandler(function(event) "
                        "  if event == '") +
                event + "' and not done then done = true gone(victim, event) end end) hooked = victim",
            [&, hook = hook] {
                run(std::string("hooked:") + hook + "() hooked = nil");
                drainPool();
            },
            event);
    }
}

// A script that steps or updates a running composite action by hand, while a
// callback in one of its parts takes the node out of the scene: the node's
// cleanup lets go of the action's only other reference. The call finishes on
// an action still alive, and the script's callback runs once.
TEST_F(LuaCallbacksFreeTheirCallers, ACompositeAScriptStepsMayBeFreedByItsPart)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ge.Sequence:create(ge.DelayTime:create(0.2), call, after)", "stepped:update(1)"},
        {"ge.Repeat:create(ge.Sequence:create(ge.DelayTime:create(0.2), call, after), 5)",
         "stepped:step(0) stepped:step(3)"},
        {"ge.Spawn:create(call, after)", "stepped:update(1)"},
        {"ge.RepeatForever:create(ge.Sequence:create(call, after, ge.DelayTime:create(1)))", "stepped:step(3)"},
        {"ge.EaseIn:create(ge.Sequence:create(ge.DelayTime:create(0.2), call, after), 2)", "stepped:update(1)"},
        {"ge.Speed:create(ge.Sequence:create(ge.DelayTime:create(0.2), call, after), 1)",
         "stepped:step(0) stepped:step(3)"},
    };
    run("function gone(victim, name) note(name) victim:removeFromParent() collectgarbage() end");
    for (const auto& [make, call] : cases) {
        SCOPED_TRACE(make);
        // The node's action manager is the only owner of the action once the pool drains.
        expectFreed(
            std::string("local victim = ge.Node:create() scene:addChild(victim) local done = false "
                        "local call = ge.CallFunc:create(function() "
                        "  if not done then done = true gone(victim, 'part') end end) "
                        "local after = ge.DelayTime:create(1) "
                        "stepped = ") +
                make + " victim:runAction(stepped)",
            [&, call = call] {
                run(std::string(call) + " stepped = nil");
                drainPool();
            },
            "part");
    }
}

// A widget freed while a handler on its virtual renderer listens: the
// renderer's cleanup, sent again while the widget is being destroyed, finds
// the widget gone. Starting an action on it (the manager would hold a node
// already in its destructor, which its own teardown would then free a second
// time), calling its methods (its own members are destroyed by then) and
// reaching it through the renderer all fail without touching it.
TEST_F(LuaCallbacksFreeTheirCallers, AWidgetBeingDestroyedIsGoneToTheHandlersItsTeardownSetsOff)
{
    const std::pair<const char*, const char*> cases[] = {
        {"freed(atlas.runAction, atlas, ge.Sequence:create({ge.CallFunc:create(function() note('called') end)}))",
         "true"},
        {"freed(atlas.setString, atlas, '42')", "true"},
        {"renderer:getParent()", "nil"},
    };
    run("function freed(method, ...) local ok, err = pcall(method, ...) "
        "  return not ok and err:find('has already been freed', 1, true) ~= nil end");
    for (const auto& [teardownCall, heard] : cases) {
        SCOPED_TRACE(teardownCall);
        expectFreed(
            std::string("local atlas = geui.TextAtlas:create() scene:addChild(atlas, 3, 7) "
                        "local renderer = atlas:getVirtualRenderer() "
                        "renderer:registerScriptHandler(function(event) note(event) "
                        "  if event == 'cleanup' and #log == 4 then note(") +
                teardownCall + ") end end)",
            [&] {
                run("scene:removeChildByTag(7)");
                drainPool();
                Director::getInstance()->getActionManager()->update(1.0f);
            },
            std::string("exitTransitionStart;exit;cleanup;cleanup;") + heard);
    }
}

} // namespace
