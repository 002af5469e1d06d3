/*
 * Builds timelines, skeletons and older action frames entirely from Lua and checks how they move
 * nodes, call script functions and turn tables into engine data. Actions are run on a node and
 * then advanced by hand with step, whose argument is in seconds at 60 frames per second, so
 * results do not depend on a clock. Each test returns its findings as one value that eval hands
 * back as text.
 */
#include "engine/actions/ActionManager.h"
#include "engine/foundation/Director.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"

namespace {

class LuaStudioTimeline : public LuaHost {
protected:
    void SetUp() override
    {
        LuaHost::SetUp();
        lua_register_engine_modules(L);
    }
    // Scripts leave actions running in the director's action manager, which outlives the test;
    // removing them keeps them from being stepped later with handlers from an earlier script.
    void TearDown() override { ge::Director::getInstance()->getActionManager()->removeAllActions(); }
};

} // namespace

// A script builds a timeline, runs it on a layout node and hears its events
// under the event frame's own class.
TEST_F(LuaStudioTimeline, ScriptBuiltTimelineMovesTheTaggedNodeAndRaisesEvents)
{
    // The timeline finds its node through the action tag: the child's ComExtensionData and both
    // timelines carry 3, so the child moves and not the root it runs on. The step covers 6.5
    // frames, which the action reports as frame 6. Position goes from 0 at frame 0 to 100 at frame
    // 10, so x is 6 / 10 * 100 = 60, counted in whole frames. The event at frame 5 is passed on
    // the way and heard once. The extra half frame keeps rounding from landing on frame 5 or 7.
    EXPECT_EQ(eval(R"(
        local root = ge.Node:create()
        local child = ge.Node:create()
        local data = ges.ComExtensionData:create()
        data:setActionTag(3)
        child:addComponent(data)
        root:addChild(child)

        local timeline = ges.Timeline:create()
        timeline:setActionTag(3)
        for _, key in ipairs({{0, 0}, {10, 100}}) do
          local frame = ges.PositionFrame:create()
          frame:setFrameIndex(key[1])
          frame:setPosition({x = key[2], y = 0})
          timeline:addFrame(frame)
        end
        local events = ges.Timeline:create()
        events:setActionTag(3)
        local hit = ges.EventFrame:create()
        hit:setFrameIndex(5)
        hit:setEvent("hit")
        events:addFrame(hit)

        local action = ges.ActionTimeline:create()
        action:setDuration(10)
        action:addTimeline(timeline)
        action:addTimeline(events)
        local heard = {}
        action:setFrameEventCallFunc(function(frame)
          heard[#heard + 1] = tolua.type(frame) .. ":" .. frame:getEvent()
        end)
        root:runAction(action)
        action:gotoFrameAndPlay(0, false)
        action:step(6.5 / 60)
        return string.format("%d %s %d", child:getPositionX(), table.concat(heard, ","), action:getCurrentFrame()))"),
              "60 ges.EventFrame:hit 6");
}

TEST_F(LuaStudioTimeline, AnimationInfoIsATable)
{
    // A numeric string is accepted as an index, and 9.7 comes out as 9. An entry without a name is
    // stored under "". Asking for an unknown name gives a table with an empty name and zero
    // indices, not nil, so scripts have to test the name.
    EXPECT_EQ(eval(R"(
        local action = ges.ActionTimeline:create()
        action:addAnimationInfo({name = "run", startIndex = "4", endIndex = 9.7})
        action:addAnimationInfo({startIndex = 1})
        local info = action:getAnimationInfo("run")
        local unnamed = action:getAnimationInfo("")
        local missing = action:getAnimationInfo("nothing")
        return string.format("%s %d %d|%d|%s %d", info.name, info.startIndex, info.endIndex,
                             unnamed.startIndex, missing.name == "" and "empty" or missing.name, missing.endIndex))"),
              "run 4 9|1|empty 0");
}

TEST_F(LuaStudioTimeline, MisuseRaisesLuaErrors)
{
    // An empty message marks a script that must run without raising. The case with a node as self
    // passes a valid function, so self is the only thing wrong with it. The "\n " after the last
    // count pins down what follows the number.
    const std::pair<const char*, const char*> cases[] = {
        {"ges.ActionTimeline:create():setFrameEventCallFunc()",
         "'setFrameEventCallFunc' function of ActionTimeline has wrong number of arguments: 0, was expecting 1"},
        {"ges.ActionTimeline:create():setFrameEventCallFunc(3)", "invalid arguments"},
        {"ges.ActionTimeline.setFrameEventCallFunc(ge.Node:create(), print)", "invalid 'self'"},
        {"ges.ActionTimeline:create():addAnimationInfo(5)", "invalid arguments"},
        {"ges.ActionTimeline:create():startWithTarget(nil)", ""},
        {"ges.ActionTimelineCache:getInstance(1)",
         "ges.ActionTimelineCache:getInstance has wrong number of arguments: 1, was expecting 0\n "},
        {"assert(tolua.type(ges.ActionTimelineCache:getInstance()) == 'ges.ActionTimelineCache')", ""},
    };
    for (const auto& [script, message] : cases) {
        const std::string result = eval(std::string(script) + " return 'ran'");
        // An empty string is found in any text, so rows without a message need the exact
        // comparison with "ran" to mean something.
        if (*message)
            EXPECT_NE(result.find(message), std::string::npos) << script << " -> " << result;
        else
            EXPECT_EQ(result, "ran") << script;
    }
}

// The handler stops the action that called it while the step walks on.
TEST_F(LuaStudioTimeline, HandlerMayStopTheActionThatCalledIt)
{
    // The step covers four frames and so passes all three events. The first call already removes
    // the action from root, but the walk under way still reports the other two, giving 3 calls.
    // The action therefore has to stay alive until its step returns, even when a handler drops it.
    EXPECT_EQ(eval(R"(
        local root = ge.Node:create()
        local data = ges.ComExtensionData:create()
        root:addComponent(data)
        local events = ges.Timeline:create()
        for i = 1, 3 do
          local frame = ges.EventFrame:create()
          frame:setFrameIndex(i)
          events:addFrame(frame)
        end
        local action = ges.ActionTimeline:create()
        action:setDuration(10)
        action:addTimeline(events)
        local calls = 0
        action:setFrameEventCallFunc(function()
          calls = calls + 1
          root:stopAllActions()
        end)
        root:runAction(action)
        action:gotoFrameAndPlay(0, false)
        action:step(4 / 60)
        return calls)"),
              "3");
}

TEST_F(LuaStudioTimeline, SkeletonFindsBonesByName)
{
    // The hand is a child of the arm, so finding it from the skeleton means the search goes below
    // direct children. getAllSubBones counts 1: the hand, but neither the arm itself nor the
    // glove, which is a plain node. displaySkin picks the glove by its node name, and the hand
    // reaches its skeleton through the arm.
    EXPECT_EQ(eval(R"(
        local skeleton = ges.SkeletonNode:create()
        local arm = ges.BoneNode:create(40)
        arm:setName("arm")
        local hand = ges.BoneNode:create()
        hand:setName("hand")
        arm:addChild(hand)
        skeleton:addChild(arm)
        local glove = ge.Node:create()
        glove:setName("glove")
        hand:addSkin(glove, false)
        hand:displaySkin("glove", true)
        return string.format("%s %s %d %s %s", tolua.type(skeleton:getBoneNode("hand")),
                             tostring(skeleton:getBoneNode("hand") == hand), #arm:getAllSubBones(),
                             tostring(glove:isVisible()), tolua.type(hand:getRootSkeletonNode())))"),
              "ges.BoneNode true 1 true ges.SkeletonNode");
}

TEST_F(LuaStudioTimeline, OlderActionFramesAndManager)
{
    // 255 is the opacity a new fade frame starts with. An unknown action gives nil. The last nil
    // comes from reading the function without calling it: destroyInstance is not exposed, so
    // scripts cannot end the manager that way.
    EXPECT_EQ(eval(R"(
        local fade = ges.ActionFadeFrame:new()
        local before = fade:getOpacity()
        fade:setOpacity(128)
        fade:setEasingType(11)
        local action = fade:getAction(0.5)
        local manager = ges.ActionManagerEx:getInstance()
        return string.format("%d %d %s %s %s", before, fade:getOpacity(), tostring(action ~= nil),
                             tostring(manager:getActionByName("none.json", "x")), tostring(ges.ActionManagerEx.destroyInstance)))"),
              "255 128 true nil nil");
}

// The timeline's end listeners take Lua functions; the skeleton's skin
// groups and bone map, the frame's easing parameters and the player's index
// lists are tables.
TEST_F(LuaStudioTimeline, ListenersAndTablesOfTimelinesAndSkeletons)
{
    // Six one-frame steps run past the duration of 4, yet each listener is heard once. The one for
    // frame 2 comes first; at frame 4 the animation's own end listener runs before the last-frame
    // one. changeSkins takes either a group name or a table from bone name to skin name: the group
    // shows gold and hides plain, then the table shows plain again. The bone map is keyed by bone
    // name and holds the same object as `arm`. An easing table with a non-numeric entry raises, so
    // pcall gives false.
    EXPECT_EQ(eval(R"(
        local root = ge.Node:create()
        local action = ges.ActionTimeline:create()
        action:setDuration(4)
        action:addTimeline(ges.Timeline:create())
        action:addAnimationInfo({name = "all", startIndex = 0, endIndex = 4})
        local heard = {}
        action:setLastFrameCallFunc(function() heard[#heard + 1] = "last" end)
        action:addFrameEndCallFunc(2, "two", function() heard[#heard + 1] = "two" end)
        action:setAnimationEndCallFunc("all", function() heard[#heard + 1] = "all" end)
        root:runAction(action)
        action:gotoFrameAndPlay(0, false)
        for i = 1, 6 do action:step(1 / 60) end

        local skeleton = ges.SkeletonNode:create()
        local arm = ges.BoneNode:create(40)
        arm:setName("arm")
        skeleton:addChild(arm)
        local plain, gold = ge.Node:create(), ge.Node:create()
        plain:setName("plain")
        gold:setName("gold")
        arm:addSkin(plain, true)
        arm:addSkin(gold, false)
        skeleton:addSkinGroup("rich", {arm = "gold"})
        skeleton:changeSkins("rich")
        local rich = gold:isVisible() and not plain:isVisible()
        skeleton:changeSkins({arm = "plain"})
        local bones = skeleton:getAllSubBonesMap()

        local frame = ges.ActionFrame:new()
        frame:setEasingParameter({0.1, 0.2, 0.3, 0.4})
        local bad = pcall(function() frame:setEasingParameter({"x"}) end)
        return string.format("%s|%s %s %s|%s", table.concat(heard, ","), tostring(rich),
                             tostring(plain:isVisible()), tostring(bones.arm == arm), tostring(bad)))"),
              "two,all,last|true true true|false");
}
