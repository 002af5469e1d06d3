/*
 * Checks how key frames from JSON or binary screens become engine actions, and how those actions
 * are sought, played, looped and ended. The fixture builds a small running widget tree; a loader
 * then matches its nodes to widgets by action tag, under a unit time that turns frame indices into
 * seconds. Some tests seek straight to a time and read the widget back, while others play an
 * action and step the shared scheduler by hand, so no real clock is involved. The action manager
 * is a singleton, which the fixture destroys after each test so that files loaded by one do not
 * reach the next.
 */
#include "engine/actions/ActionAppearance.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionTransform.h"
#include "engine/editor-support/studio/legacy/ActionFrame.h"
#include "engine/editor-support/studio/legacy/ActionManagerEx.h"
#include "engine/editor-support/studio/legacy/ActionNode.h"
#include "engine/editor-support/studio/legacy/ActionObject.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Widget.h"
#include "tests/engine/editor-support/studio/BinaryJsonWriter.h"
#include "tests/support/LoadAudit.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

using namespace ge;
using namespace ge::studio;

namespace {

// A parse error is recorded with the offending text but does not stop the test, so the caller
// still gets a document back.
rapidjson::Document parse(const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// A panel anchored in its middle holding a widget tagged 5 and a layout tagged 6.
class OlderActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ui::Layout::create();
        // create() hands back an autoreleased object. This reference keeps the tree alive until
        // TearDown; widget and panel are plain pointers that stay valid because root holds them as
        // children.
        root->retain();
        // With the middle anchor set below, this size puts the anchor point at (50, 20), the
        // offset the layout version test expects.
        root->setContentSize(Size(100, 40));
        root->setAnchorPoint(Vec2(0.5f, 0.5f));
        widget = ui::Widget::create();
        widget->setActionTag(5);
        root->addChild(widget);
        panel = ui::Layout::create();
        panel->setActionTag(6);
        root->addChild(panel);
        root->onEnter(); // running, so its widgets' actions step
    }
    void TearDown() override
    {
        // The manager goes first, while the widgets its actions drive still exist. Clearing the
        // pool last frees what the test left autoreleased, including nodes made by loadNode.
        ActionManagerEx::destroyInstance();
        root->onExit();
        root->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Gives a node bound to the widgets under root, with 0.1 seconds per frame, so 1.5 seconds
    // means frame 15. The node is autoreleased and lives until the pool is cleared; the parsed
    // document is gone once this returns.
    ActionNode* loadNode(const std::string& json)
    {
        auto* node = new ActionNode();
        node->autorelease();
        rapidjson::Document doc = parse(json);
        node->loadFromJson(doc, root);
        node->setUnitTime(0.1f);
        return node;
    }

    // Steps whatever the shared scheduler runs by the given time, at once, which makes the play
    // tests repeatable.
    void tick(float seconds) { Director::getInstance()->getScheduler()->update(seconds); }

    ui::Layout* root = nullptr;
    ui::Widget* widget = nullptr;
    ui::Layout* panel = nullptr;
};

} // namespace

TEST(ActionFrames, KindsBuildTheirActionsWithTheirEasing)
{
    ActionFadeFrame fade;
    EXPECT_EQ(fade.getOpacity(), 255);
    fade.setOpacity(128);
    EXPECT_EQ(fade.getOpacity(), 128);
    EXPECT_NE(dynamic_cast<FadeTo*>(fade.getAction(1)), nullptr);

    ActionMoveFrame move;
    // An eased move comes back wrapped in another action, so the cast to MoveTo fails; without
    // easing the MoveTo itself is returned. Type 30 is still wrapped while 31 and -2 fall back to
    // the plain move. Type -1 does too here, because no easing parameters have been set yet.
    const struct {
        int type;
        bool eased;
    } easings[] = {{11, true}, {5, true}, {30, true}, {0, false}, {31, false}, {-2, false}, {-1, false}};
    for (const auto& e : easings) {
        move.setEasingType(e.type);
        ActionInterval* action = move.getAction(1);
        EXPECT_EQ(dynamic_cast<MoveTo*>(action) == nullptr, e.eased) << e.type;
    }
    move.setEasingType(11);
    EXPECT_NE(dynamic_cast<EaseQuarticActionOut*>(move.getAction(1)), nullptr);
    // The same type that gave a plain move in the table gives a bezier ease once it has four
    // parameters, so this has to come after the loop.
    move.setEasingType(-1);
    move.setEasingParameter({0, 0.5f, 0.5f, 1});
    EXPECT_NE(dynamic_cast<EaseBezierAction*>(move.getAction(1)), nullptr);

    ActionFrame plain;
    // The base frame has no kind of its own and so builds no action; callers must expect null.
    EXPECT_EQ(plain.getAction(1), nullptr);

    // A rotation is absolute alone, relative to a source frame.
    ActionRotationFrame from, to;
    from.setRotation(30);
    to.setRotation(90);
    Node* node = Node::create();
    node->setRotation(30);
    // From 30 to 90 is a turn by 60. The node starts at 30, so halfway through it stands at 30 +
    // 0.5 * 60 = 60.
    ActionInterval* relative = to.getAction(1, &from);
    ASSERT_NE(dynamic_cast<RotateBy*>(relative), nullptr);
    relative->startWithTarget(node);
    relative->update(0.5f);
    EXPECT_FLOAT_EQ(node->getRotation(), 60);
    EXPECT_NE(dynamic_cast<RotateTo*>(to.getAction(1, nullptr)), nullptr);
    // This test has no fixture to empty the pool, so it frees the autoreleased actions and node
    // itself.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST_F(OlderActions, SeekingInterpolatesBetweenKeyFramesInListOrder)
{
    ActionNode* node = loadNode(R"({"ActionTag": 5, "actionframelist": [
        {"frameid": 0, "positionx": 0, "positiony": 0},
        {"frameid": 10, "positionx": 100, "positiony": 10, "rotation": 45, "colorr": 300},
        {"frameid": 30, "positionx": 300, "positiony": 50}]})");
    // One JSON entry is split into a frame per kind of property it names: three entries have
    // positions, but just the middle one adds a rotation and a tint.
    EXPECT_EQ(node->getFrames(kKeyframeMove).size(), 3u);
    EXPECT_EQ(node->getFrames(kKeyframeRotate).size(), 1u);
    ASSERT_EQ(node->getFrames(kKeyframeTint).size(), 1u);
    // A channel above 255 keeps its low byte instead of being clamped: 300 becomes 44.
    EXPECT_EQ(static_cast<ActionTintFrame*>(node->getFrames(kKeyframeTint).at(0))->getColor().r, 300 & 0xff);
    EXPECT_EQ(node->getFirstFrameIndex(), 0);
    EXPECT_EQ(node->getLastFrameIndex(), 30);

    EXPECT_TRUE(node->seekToTime(1.5f)); // a quarter of the way from frame 10 to 30
    // Time 1.5 is frame 15, and (15 - 10) / (30 - 10) = 0.25. That gives x = 100 + 0.25 * 200 =
    // 150 and y = 10 + 0.25 * 40 = 20.
    EXPECT_NEAR(widget->getPositionX(), 150, 1e-3);
    EXPECT_NEAR(widget->getPositionY(), 20, 1e-3);
    // A position no key frame would produce, so that a write by the failed seek would show.
    widget->setPosition(Vec2(-1, -1));
    EXPECT_FALSE(node->seekToTime(9)); // past every frame: nothing changes
    EXPECT_EQ(widget->getPosition(), Vec2(-1, -1));
}

// Before version 1600 a plain widget's position is shifted by the parent's anchor point: (10, 2) +
// (50, 20) = (60, 22). From 1600 on it is taken as given, and a layout is not shifted even at
// 1599.
TEST_F(OlderActions, OlderLayoutsOffsetPositionsByTheParentsAnchor)
{
    const struct {
        int version;
        int tag;
        Vec2 expected;
    } cases[] = {{1599, 5, Vec2(60, 22)}, {1600, 5, Vec2(10, 2)}, {1599, 6, Vec2(10, 2)}};
    for (const auto& c : cases) {
        rapidjson::Document doc = parse(
            R"({"actionlist": [{"name": "a", "unittime": 0.1, "actionnodelist": [
            {"ActionTag": )" +
            std::to_string(c.tag) + R"(, "actionframelist": [{"frameid": 0, "positionx": 10, "positiony": 2}]}]}]})");
        ActionManagerEx::getInstance()->loadActionsFromJson("ui/screen.json", doc, root, c.version);
        // Actions are filed under the bare file name, so the directory given at load is not needed
        // here. Reloading the same name replaces the actions of the previous case.
        ActionObject* action = ActionManagerEx::getInstance()->getActionByName("screen.json", "a");
        ASSERT_NE(action, nullptr);
        // Seeking to time 0 applies the first key frame without playing the action.
        action->updateToFrameByTime(0);
        Node* target = c.tag == 5 ? static_cast<Node*>(widget) : panel;
        EXPECT_EQ(target->getPosition(), c.expected) << c.version << " tag " << c.tag;
    }
}

TEST_F(OlderActions, ManagerFilesActionsByNameAndPlaysThemToTheEnd)
{
    rapidjson::Document first = parse(R"({"actionlist": [{"name": "old"}]})");
    // Two traps sit in this list: tag 99 matches no widget, and a second, empty action repeats the
    // name "grow". The first one must be found, with a length of 30 frames * 0.05 = 1.5 seconds.
    rapidjson::Document second = parse(R"({"actionlist": [
        {"name": "grow", "unittime": 0.05, "loop": false, "actionnodelist": [
            {"ActionTag": 5, "actionframelist": [{"frameid": 0, "scalex": 1, "scaley": 1}, {"frameid": 30, "scalex": 2, "scaley": 3}]},
            {"ActionTag": 99, "actionframelist": [{"frameid": 5, "opacity": 10}, {"frameid": 20, "opacity": 200}]}]},
        {"name": "grow"}]})");
    ActionManagerEx* manager = ActionManagerEx::getInstance();
    manager->loadActionsFromJson("a/screen.json", first, root, 1600);
    manager->loadActionsFromJson("b/screen.json", second, root, 1600);
    EXPECT_EQ(manager->getActionByName("a/screen.json", "old"), nullptr); // replaced by b's
    ActionObject* grow = manager->getActionByName("screen.json", "grow");
    ASSERT_NE(grow, nullptr);
    EXPECT_FLOAT_EQ(grow->getTotalTime(), 1.5f);
    EXPECT_EQ(manager->playActionByName("screen.json", "missing"), nullptr);

    int ends = 0;
    manager->playActionByName("screen.json", "grow", CallFunc::create([&] { ++ends; }));
    EXPECT_TRUE(grow->isPlaying());
    // The cap of 120 ticks is two seconds, enough for the 1.5 second action, and makes an action
    // that never ends fail the test instead of hanging it.
    for (int i = 0; i < 120 && grow->isPlaying(); ++i)
        tick(1.0f / 60);
    EXPECT_FALSE(grow->isPlaying());
    EXPECT_EQ(ends, 1);
    EXPECT_FLOAT_EQ(widget->getScaleX(), 2);
    EXPECT_FLOAT_EQ(widget->getScaleY(), 3);
}

TEST_F(OlderActions, ALoopingActionRunsItsCallbackEveryPassAndMayStopItself)
{
    rapidjson::Document doc = parse(R"({"actionlist": [{"name": "blink", "loop": true, "unittime": 0.1,
        "actionnodelist": [{"ActionTag": 5, "actionframelist": [{"frameid": 0, "opacity": 0}, {"frameid": 1, "opacity": 255}]}]}]})");
    ActionManagerEx* manager = ActionManagerEx::getInstance();
    manager->loadActionsFromJson("blink.json", doc, root, 1600);
    int passes = 0;
    ActionObject* blink = manager->playActionByName(
        "blink.json", "blink", CallFunc::create([&] {
            // A pass lasts one frame, 0.1 seconds. On the third the callback tears down the
            // manager from inside the action, so blink must not be used afterwards; the loop below
            // watches passes instead.
            if (++passes == 3)
                ActionManagerEx::destroyInstance(); // stops and releases the action running this callback
        }));
    ASSERT_NE(blink, nullptr);
    for (int i = 0; i < 100 && passes < 3; ++i)
        tick(0.05f);
    EXPECT_EQ(passes, 3);
    tick(0.05f); // nothing left scheduled for the released action
}

// The end callback of an action that does not loop plays it again: it runs
// to its end once more and calls back again, then stops.
TEST_F(OlderActions, AnEndCallbackMayPlayItsActionAgain)
{
    rapidjson::Document doc = parse(R"({"actionlist": [{"name": "grow", "loop": false, "unittime": 0.05,
        "actionnodelist": [{"ActionTag": 5, "actionframelist": [{"frameid": 0, "scalex": 1}, {"frameid": 10, "scalex": 2}]}]}]})");
    ActionManagerEx* manager = ActionManagerEx::getInstance();
    manager->loadActionsFromJson("again.json", doc, root, 1600);
    // The callback captures this variable by reference before it is assigned. That works because
    // the callback first runs in a later tick, after playActionByName has returned.
    ActionObject* grow = nullptr;
    int ends = 0;
    grow = manager->playActionByName("again.json", "grow", CallFunc::create([&] {
                                         if (++ends == 1)
                                             grow->play();
                                     }));
    ASSERT_NE(grow, nullptr);
    // A run takes 10 frames * 0.05 = 0.5 seconds, so two runs fit well within the two seconds
    // allowed.
    for (int i = 0; i < 120 && ends < 2; ++i)
        tick(1.0f / 60);
    EXPECT_EQ(ends, 2);
    // The loop leaves as soon as the second call is counted; one more tick shows that no third run
    // has started.
    tick(1.0f / 60);
    EXPECT_FALSE(grow->isPlaying());
}

// Builds a binary screen by hand and loads it. Objects list their keys once, and nodes then refer
// to an object and a key index, with -1 for the object as a whole.
TEST_F(OlderActions, BinaryListsRememberTheirPairsAcrossFrameObjects)
{
    test::BinaryJsonWriter w;
    const int animation = w.object("animation", {{'R', "actionlist"}});
    const int action = w.object("action", {{'S', "name"}, {'P', "loop"}, {'T', "unittime"}, {'R', "actionnodelist"}});
    const int node = w.object("node", {{'T', "ActionTag"}, {'R', "actionframelist"}});
    const int frame0 = w.object("f0", {{'T', "frameid"}, {'T', "positionx"}, {'T', "positiony"}});
    // The second frame names no x and the first no colour, so whatever the second lacks has to
    // come from an earlier frame or a default.
    const int frame1 = w.object("f1", {{'T', "frameid"}, {'T', "positiony"}, {'T', "colorr"}});
    using N = test::BinaryJsonWriter::Node;
    // Brace initialisation rejects a narrowing from int, so the object indices are cast
    // explicitly.
    auto i16 = [](int v) { return static_cast<std::int16_t>(v); };
    const std::uint32_t rootAt = w.nodes({N{i16(animation), -1, 1, w.text(""), 0}});
    const std::uint32_t listAt = w.nodes({N{i16(animation), 0, 1, w.text(""), 0}});
    const std::uint32_t actionAt = w.nodes({N{i16(action), -1, 4, w.text(""), 0}});
    const std::uint32_t actionMembers =
        w.nodes({N{i16(action), 0, 0, w.text("walk"), 0}, N{i16(action), 1, 0, w.text("0"), 0},
                 N{i16(action), 2, 0, w.text("0.1"), 0}, N{i16(action), 3, 1, w.text(""), 0}});
    const std::uint32_t nodeAt = w.nodes({N{i16(node), -1, 2, w.text(""), 0}});
    const std::uint32_t nodeMembers = w.nodes({N{i16(node), 0, 0, w.text("5"), 0}, N{i16(node), 1, 2, w.text(""), 0}});
    const std::uint32_t framesAt =
        w.nodes({N{i16(frame0), -1, 3, w.text(""), 0}, N{i16(frame1), -1, 3, w.text(""), 0}});
    const std::uint32_t frame0Members =
        w.nodes({N{i16(frame0), 0, 0, w.text("0"), 0}, N{i16(frame0), 1, 0, w.text("10"), 0},
                 N{i16(frame0), 2, 0, w.text("20"), 0}});
    const std::uint32_t frame1Members =
        w.nodes({N{i16(frame1), 0, 0, w.text("10"), 0}, N{i16(frame1), 1, 0, w.text("40"), 0},
                 N{i16(frame1), 2, 0, w.text("7"), 0}});
    // Child offsets could not be known while parents were written first, so they are filled in
    // now. Records stand 16 apart: actionMembers + 3 * 16 is the fourth member, "actionnodelist",
    // and framesAt + 16 is the second frame.
    w.nodeAt(rootAt).children = listAt;
    w.nodeAt(listAt).children = actionAt;
    w.nodeAt(actionAt).children = actionMembers;
    w.nodeAt(actionMembers + 3 * 16).children = nodeAt;
    w.nodeAt(nodeAt).children = nodeMembers;
    w.nodeAt(nodeMembers + 16).children = framesAt;
    w.nodeAt(framesAt).children = frame0Members;
    w.nodeAt(framesAt + 16).children = frame1Members;
    const std::string image = w.image(true);

    StudioBinLoader loader;
    ASSERT_TRUE(loader.loadBinaryBuffer(image.data(), image.size()));
    ActionManagerEx::getInstance()->loadActionsFromBinary("screen.csb", root, &loader, loader.getRootNode());
    ActionObject* walk = ActionManagerEx::getInstance()->getActionByName("screen.csb", "walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_FALSE(walk->getLoop());
    EXPECT_FLOAT_EQ(walk->getTotalTime(), 1.0f);
    // At 0.1 seconds per frame this is frame 10, the last key frame, so its values are applied in
    // full.
    walk->updateToFrameByTime(1.0f);
    EXPECT_EQ(widget->getPosition(), Vec2(10, 40)); // the second move keeps the first x
    EXPECT_EQ(widget->getColor(), Color3B(7, 255, 255)); // green and blue never given
}

// Frame indices at the ends of the int range: the span between them is
// worked out wide, not wrapped round to nothing.
TEST_F(OlderActions, FarApartFrameIndicesGiveALongAction)
{
    rapidjson::Document doc = parse(R"({"actionlist": [{"name": "far", "unittime": 0.1, "actionnodelist": [
        {"ActionTag": 5, "actionframelist": [{"frameid": -2147483647, "opacity": 0},
                                             {"frameid": 2147483647, "opacity": 255}]}]}]})");
    ActionManagerEx* manager = ActionManagerEx::getInstance();
    manager->loadActionsFromJson("far.json", doc, root, 1600);
    ActionObject* far = manager->getActionByName("far.json", "far");
    ASSERT_NE(far, nullptr);
    // The span is 2147483647 + 2147483647 = 4294967294 frames, more than an int holds. Floats of
    // this size lie 32 seconds apart, hence the wide tolerance.
    EXPECT_NEAR(far->getTotalTime(), 4294967294.0 * 0.1, 1e3);
    manager->playActionByName("far.json", "far");
    // Wrapped to 32 bits the span would be -2 frames; a single tick is enough to tell such an
    // action from one that still has years to run.
    tick(1.0f / 60);
    EXPECT_TRUE(far->isPlaying());
}
