/*
 * Steps ActionTimeline by hand and checks what it writes to nodes, when it calls its listeners and
 * which objects it keeps alive. The fixture holds an ActionManager and a root with a child tagged
 * 7; timelineOf() gathers frames under a tag, run() puts timelines into an action on the root, and
 * step() advances the manager by a number of seconds. A goto or play call chooses the range and
 * places the nodes at once, and later steps move them on. Nodes, frames and actions come
 * autoreleased, so tests about lifetimes clear the pool before they look.
 */
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionTransform.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/TweenFunction.h"
#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/timeline/TimelineFrames.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/foundation/Director.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Node.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ge;
using namespace ge::studio;
using namespace ge::studio::timeline;

namespace {

// Seconds in one frame. Many steps add a fraction, such as 4.5 frames, so that float rounding
// cannot tip the result into a neighbouring frame.
constexpr float kFrame = ActionTimeline::FrameInterval;

// A layout root with one child tagged for the timelines; the actions run on
// a manager of the test's own, stepped by hand.
class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made with new, so the fixture owns one reference and gives it back in TearDown.
        manager = new ActionManager();
        root = makeNode(0);
        // Some tests clear the pool halfway, which would free an autoreleased root. The child
        // needs no reference of its own, since the root holds it.
        root->retain();
        child = makeNode(7);
        root->addChild(child);
    }
    void TearDown() override
    {
        // The actions go while the root they target is still held. The pool is cleared last, after
        // the fixture has given up its own references.
        manager->removeAllActions();
        root->release();
        manager->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Gives the node the test's manager, so runAction() on it is stepped by step(). The action tag
    // sits in a component and is separate from the node's own tag, which stays as created.
    Node* makeNode(int actionTag)
    {
        Node* node = Node::create();
        node->setActionManager(manager);
        ComExtensionData* data = ComExtensionData::create();
        data->setActionTag(actionTag);
        node->addComponent(data);
        return node;
    }

    template <class F>
    static F* frameAt(unsigned int index)
    {
        F* frame = F::create();
        frame->setFrameIndex(index);
        return frame;
    }

    // A timeline for the child of the given frames.
    static Timeline* timelineOf(std::initializer_list<Frame*> frames, int tag = 7)
    {
        Timeline* timeline = Timeline::create();
        // The default of 7 is the tag SetUp gives the child, so a timeline made without a tag
        // drives that child.
        timeline->setActionTag(tag);
        for (Frame* frame : frames)
            timeline->addFrame(frame);
        return timeline;
    }

    // The action gets its duration and timelines before the manager receives it with the root as
    // target. Which frame it shows is left to the goto or play call that follows.
    ActionTimeline* run(std::initializer_list<Timeline*> timelines, int duration)
    {
        ActionTimeline* action = ActionTimeline::create();
        action->setDuration(duration);
        for (Timeline* timeline : timelines)
            action->addTimeline(timeline);
        manager->addAction(action, root, false);
        return action;
    }

    void step(float seconds) { manager->update(seconds); }

public:
    // Public because the case lambdas reach these through a TimelineTest&. A TEST_F body belongs
    // to a derived class, which may not use protected members through a reference to the base.
    ActionManager* manager = nullptr;
    Node* root = nullptr;
    Node* child = nullptr;
};

// A key's tween type shapes the stretch from that key to the next, so a test that wants a curve
// sets it on the earlier key.
PositionFrame* position(unsigned int index, float x, float y, int tweenType = Linear)
{
    PositionFrame* frame = PositionFrame::create();
    frame->setFrameIndex(index);
    frame->setPosition(Vec2(x, y));
    frame->setTweenType(tweenType);
    return frame;
}

EventFrame* event(unsigned int index, const std::string& name)
{
    EventFrame* frame = EventFrame::create();
    frame->setFrameIndex(index);
    frame->setEvent(name);
    return frame;
}

} // namespace

TEST_F(TimelineTest, PositionTweensBetweenKeyFramesAndHoldsTheLastOne)
{
    ActionTimeline* action = run({timelineOf({position(0, 0, 0), position(10, 100, 50)})}, 20);
    action->gotoFrameAndPlay(0, false);
    EXPECT_EQ(child->getPosition(), Vec2(0, 0));

    // Only whole frames count: 4.5 intervals give frame 4, so x is 100 * 4 / 10 = 40 and y is 50 *
    // 4 / 10 = 20. Tweening by time would give 45.
    step(kFrame * 4.5f); // frame 4
    EXPECT_EQ(action->getCurrentFrame(), 4);
    EXPECT_NEAR(child->getPosition().x, 40, 1e-3);
    EXPECT_NEAR(child->getPosition().y, 20, 1e-3);

    step(kFrame * 10); // frame 14: past the last key frame
    EXPECT_EQ(child->getPosition(), Vec2(100, 50));
}

TEST_F(TimelineTest, StepsCountWholeFramesAtTheTimeSpeed)
{
    struct Case {
        float speed;
        float delta;
        int frame;
    };
    // The frame is the delta times the speed in whole intervals: 0.5 * 4.2 = 2.1 gives frame 2,
    // and half an interval at speed 1 gives 0.
    const Case cases[] = {
        {1.0f, 1.0f / 30.0f, 2}, // two frames in one tick
        {1.0f, kFrame * 0.5f, 0}, // less than a frame: nothing yet
        {2.0f, kFrame, 2},
        {0.5f, kFrame * 4.2f, 2},
    };
    for (const Case& c : cases) {
        // The keys run from 0 to 100 over 100 frames, so x equals the frame number.
        ActionTimeline* action = run({timelineOf({position(0, 0, 0), position(100, 100, 0)})}, 100);
        action->setTimeSpeed(c.speed);
        action->gotoFrameAndPlay(0, false);
        step(c.delta);
        EXPECT_EQ(action->getCurrentFrame(), c.frame) << "speed " << c.speed << " delta " << c.delta;
        EXPECT_NEAR(child->getPosition().x, c.frame, 1e-3);
        // Otherwise the action of this case would go on writing to the same child in the next.
        manager->removeAllActions();
    }
}

TEST_F(TimelineTest, EventFramesJumpedOverAreRaisedOnceInOrder)
{
    ActionTimeline* action =
        run({timelineOf({event(0, "start"), event(1, "one"), event(2, "two"), event(5, "five")})}, 10);
    std::vector<std::string> events;
    action->setFrameEventCallFunc([&](Frame* frame) { events.push_back(static_cast<EventFrame*>(frame)->getEvent()); });
    action->gotoFrameAndPlay(0, false);
    // The seek itself raises the event of the frame it enters, before any step.
    EXPECT_EQ(events, (std::vector<std::string>{"start"}));

    step(1.0f / 30.0f); // to frame 2, passing frame 1
    EXPECT_EQ(events, (std::vector<std::string>{"start", "one", "two"}));
    // 2.4 frames in all is still frame 2, so its event is not raised again.
    step(kFrame * 0.4f);
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(TimelineTest, EndWithoutLoopCallsTheLastFrameListenerAndStops)
{
    ActionTimeline* action = run({timelineOf({position(0, 0, 0), position(10, 10, 0)})}, 10);
    int lastFrameCalls = 0;
    action->setLastFrameCallFunc([&] { ++lastFrameCalls; });
    action->gotoFrameAndPlay(0, false);

    // The time is past frame 10 but not yet a whole interval past it, so the last frame is shown
    // and its listener called while the action still counts as playing.
    step(kFrame * 10.2f); // lands on frame 10: end offset within one interval
    EXPECT_EQ(action->getCurrentFrame(), 10);
    EXPECT_EQ(lastFrameCalls, 1);
    EXPECT_TRUE(action->isPlaying());

    // 11.7 intervals in all is beyond 10 + 1. Only now does the action stop, and the listener is
    // not called a second time.
    step(kFrame * 1.5f); // a whole interval past the end: already on 10
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(lastFrameCalls, 1);
    step(kFrame * 5);
    EXPECT_EQ(lastFrameCalls, 1);
}

TEST_F(TimelineTest, LoopRestartsBySeekingWithoutFrameEndCallbacks)
{
    ActionTimeline* action = run({timelineOf({event(0, "zero"), event(6, "six"), position(10, 0, 0)})}, 10);
    std::vector<std::string> log;
    action->setFrameEventCallFunc([&](Frame* frame) { log.push_back(static_cast<EventFrame*>(frame)->getEvent()); });
    // Added as b then a, yet neither may turn up in the log: the restart enters frame 0 by a seek,
    // which raises events but does not run frame end callbacks.
    action->addFrameEndCallFunc(0, "b", [&] { log.push_back("end0.b"); });
    action->addFrameEndCallFunc(0, "a", [&] { log.push_back("end0.a"); });
    action->gotoFrameAndPlay(0, true);
    // Drops the "zero" that the opening seek has just raised.
    log.clear();

    step(kFrame * 8.5f); // frame 8, passing six
    // 12.5 intervals in all is past 10 + 1, the point where a looping action starts again.
    step(kFrame * 4); // time past frame 11: restart at 0 by seeking
    EXPECT_EQ(action->getCurrentFrame(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"six", "zero"}));
    EXPECT_TRUE(action->isPlaying());
}

TEST_F(TimelineTest, FrameEndCallbacksRunInNameOrderAndMayRemoveEachOther)
{
    ActionTimeline* action = run({timelineOf({position(0, 0, 0), position(10, 0, 0)})}, 10);
    std::vector<std::string> log;
    // Takes "c" out while the callbacks of frame 2 are being run, after "a" and before "c" by name
    // order.
    action->addFrameEndCallFunc(2, "b", [&] {
        log.push_back("b");
        action->removeFrameEndCallFunc(2, "c");
    });
    action->addFrameEndCallFunc(2, "a", [&] { log.push_back("a"); });
    action->addFrameEndCallFunc(2, "c", [&] { log.push_back("c"); });
    // An empty callback may be registered; reaching frame 2 must pass over it without a call.
    action->addFrameEndCallFunc(2, "empty", nullptr);
    action->gotoFrameAndPlay(0, false);
    step(kFrame * 2);
    // The copy taken before the calls still runs "c" this time.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    action->gotoFrameAndPlay(0, false);
    log.clear();
    step(kFrame * 2);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

// A frame's event listener that sends the action to another frame or
// removes it: the frame it left calls nothing more, neither its end
// callbacks nor the last-frame listener, nor those of the frame sought.
TEST_F(TimelineTest, AnEventListenerThatMovesTheActionOnEndsTheFrameItLeft)
{
    // Two ways to leave frame 10 from within its own event: pausing on frame 3, or removing the
    // action from the manager altogether.
    const std::function<void(TimelineTest&, ActionTimeline*)> moves[] = {
        [](TimelineTest&, ActionTimeline* action) { action->gotoFrameAndPause(3); },
        [](TimelineTest& test, ActionTimeline*) { test.manager->removeAllActionsFromTarget(test.root); },
    };
    for (const auto& move : moves) {
        // The lambdas have no names, so a failure is traced by the index of the case.
        SCOPED_TRACE(&move - moves);
        ActionTimeline* action = run({timelineOf({position(0, 0, 0), event(10, "ten")})}, 10);
        std::vector<std::string> log;
        action->setFrameEventCallFunc([&, action](Frame*) {
            log.push_back("ten");
            move(*this, action);
        });
        action->addFrameEndCallFunc(3, "three", [&] { log.push_back("end of 3"); });
        action->addFrameEndCallFunc(10, "ten", [&] { log.push_back("end of 10"); });
        action->setLastFrameCallFunc([&] { log.push_back("last"); });
        action->gotoFrameAndPlay(0, false);
        step(kFrame * 10.2f);
        // "end of 10" and "last" would belong to the frame left, "end of 3" to the frame sought;
        // none of them may follow "ten".
        EXPECT_EQ(log, (std::vector<std::string>{"ten"}));
        // After the case that only seeks, the action is still with the manager and has to go
        // before the next round.
        manager->removeAllActionsFromTarget(root);
    }
}

TEST_F(TimelineTest, SeekBeforeTheFirstKeyFrameEntersIt)
{
    ActionTimeline* action = run({timelineOf({position(5, 50, 0), position(10, 100, 0)})}, 10);
    // A position that no key holds, so the test can tell that the seek wrote to the child. Frame 2
    // lies before the first key at 5, and that key's value is placed.
    child->setPosition(Vec2(-1, -1));
    action->gotoFrameAndPause(2);
    EXPECT_EQ(child->getPosition(), Vec2(50, 0));
    EXPECT_EQ(action->getEndFrame(), 0); // pausing leaves the end frame alone
    EXPECT_FALSE(action->isPlaying());
}

TEST_F(TimelineTest, TimelinesBindToTheLastNodeVisitedWithTheirTag)
{
    // Added after the fixture's child with the same tag, so it is visited later and takes the
    // timeline over.
    Node* second = makeNode(7);
    root->addChild(second);
    // Carries tag 7 only in its user object. Though it is added last, it is not bound: the tag is
    // looked for in the component.
    Node* userObjectOnly = Node::create();
    userObjectOnly->setUserObject(ActionTimelineData::create(7));
    root->addChild(userObjectOnly);

    Timeline* timeline = timelineOf({position(0, 3, 4)});
    ActionTimeline* action = run({timeline}, 10);
    action->gotoFrameAndPause(0);
    EXPECT_EQ(timeline->getNode(), second);
    EXPECT_EQ(second->getPosition(), Vec2(3, 4));
    EXPECT_EQ(child->getPosition(), Vec2(0, 0));
    // The action takes over the tag of its target, and by that tag an inner-action key finds the
    // action to start.
    EXPECT_EQ(action->getTag(), root->getTag());
}

TEST_F(TimelineTest, OvershootingEasesWrapColourAndOpacityBytes)
{
    AlphaFrame* alpha = AlphaFrame::create();
    alpha->setAlpha(200);
    alpha->setTweenType(BackOut); // overshoots past 1 in the middle
    AlphaFrame* end = AlphaFrame::create();
    end->setFrameIndex(10);
    end->setAlpha(255);
    ActionTimeline* action = run({timelineOf({alpha, end})}, 10);
    action->gotoFrameAndPlay(0, false);
    step(kFrame * 6.5f);
    // 6.5 intervals give frame 6 of 10, so the curve is read at 0.6.
    const float eased = easeByTweenType(BackOut, nullptr, 0.6f);
    // Checks the premise: if the eased value stayed below 256 nothing would wrap, and the
    // comparison below would prove nothing.
    ASSERT_GT(200 + 55 * eased, 256.0f);
    // Goes through int on purpose, since converting an out-of-range float straight to a byte is
    // undefined in C++. As an example, 260 becomes 4.
    EXPECT_EQ(child->getOpacity(), static_cast<std::uint8_t>(static_cast<int>(200 + 55 * eased)));
}

TEST_F(TimelineTest, CustomCurveWithTooFewParametersEasesLinearly)
{
    PositionFrame* from = position(0, 0, 0, CustomBezier);
    // With two of the eight values the curve cannot be worked out, and the tween falls back to
    // linear: frame 5 of 10 gives 50.
    from->setEasingParams({0.5f, 0.1f}); // the curve reads eight values
    ActionTimeline* action = run({timelineOf({from, position(10, 100, 0)})}, 10);
    action->gotoFrameAndPlay(0, false);
    step(kFrame * 5.5f);
    EXPECT_NEAR(child->getPosition().x, 50, 1e-3);
}

TEST_F(TimelineTest, InnerActionRangeStaysInsideTheOuterAction)
{
    // The child runs its own timeline under its tag; the outer one starts it.
    child->setTag(42);
    ActionTimeline* inner = ActionTimeline::create();
    inner->setDuration(60);
    inner->addTimeline(timelineOf({position(0, 0, 0), position(60, 60, 0)}, 7));
    // The child already carries tag 42 here, because the action takes its target's tag.
    manager->addAction(inner, child, false);

    InnerActionFrame* frame = InnerActionFrame::create();
    frame->setFrameIndex(90);
    frame->setInnerActionType(NoLoopAction);
    frame->setStartFrameIndex(0);
    frame->setEndFrameIndex(30);
    ActionTimeline* outer = run({timelineOf({frame})}, 100);
    outer->gotoFrameAndPause(90);
    EXPECT_TRUE(inner->isPlaying());
    EXPECT_EQ(inner->getStartFrame(), 0);
    // The key asks for inner frames 0 to 30, but it sits on frame 90 of an outer action of 100.
    // Only 10 frames are left, so the inner range ends at 10.
    EXPECT_EQ(inner->getEndFrame(), 10);

    // Another kind of action under the same tag is left alone.
    manager->removeAction(inner);
    MoveBy* move = MoveBy::create(1, Vec2(1, 1));
    move->setTag(42);
    manager->addAction(move, child, false);
    // Leaves frame 90 first, so that the next seek enters the key again and meets the MoveBy that
    // now has the tag.
    outer->gotoFrameAndPause(0);
    outer->gotoFrameAndPause(90);
}

// A frame listener may jump elsewhere while a seek enters its frame: the jump
// is taken, and the seek it interrupted places nothing over it. A listener
// that jumps to its own frame again and again stops at a small depth.
TEST_F(TimelineTest, AFrameListenerMayJumpDuringASeek)
{
    Director::getInstance(); // the engine's log sink, before the capture
    // The event timeline comes before the position timeline, so the listener jumps before the
    // outer seek has placed the child.
    ActionTimeline* action = run(
        {timelineOf({event(0, "start"), event(15, "late")}), timelineOf({position(0, 0, 0), position(20, 20, 0)})}, 20);
    std::vector<std::string> heard;
    // "start" sends the action to frame 10, while "late" seeks the very frame that raised it. The
    // limit of 100 keeps the test finite by itself; the check for fewer than 20 shows that the
    // action stops sooner.
    action->setFrameEventCallFunc([&](Frame* frame) {
        const std::string name = static_cast<EventFrame*>(frame)->getEvent();
        heard.push_back(name);
        if (name == "start")
            action->gotoFrameAndPause(10);
        else if (heard.size() < 100)
            action->gotoFrameAndPause(15);
    });
    action->gotoFrameAndPlay(0, false);
    // The seek to 0 asked to play, but the listener's pause on frame 10 stands: the action is
    // paused and x is 10, not the 0 of the interrupted seek.
    EXPECT_EQ(heard, (std::vector<std::string>{"start"}));
    EXPECT_EQ(action->getCurrentFrame(), 10);
    EXPECT_FALSE(action->isPlaying());
    EXPECT_FLOAT_EQ(child->getPositionX(), 10);

    heard.clear();
    LogCapture log;
    action->gotoFrameAndPause(15);
    EXPECT_GT(heard.size(), 1u);
    EXPECT_LT(heard.size(), 20u);
    EXPECT_TRUE(log.contains("nested"));
    EXPECT_EQ(action->getCurrentFrame(), 15);
    EXPECT_FLOAT_EQ(child->getPositionX(), 15);
}

// Inner-action keys on the node that runs the action itself: each seeks the
// action that holds it, which would enter the other key, and so on without
// end. The nested seek is refused instead.
TEST_F(TimelineTest, AnInnerActionKeyDoesNotSeekItsOwnActionAgain)
{
    Director::getInstance(); // the engine's log sink, before the capture
    Node* self = makeNode(1);
    // Tag 5 is how an inner-action key finds the action running on this node; tag 1 is how the
    // timelines below find the node.
    self->setTag(5);
    root->addChild(self);
    const auto single = [](unsigned int index, int shown) {
        InnerActionFrame* frame = InnerActionFrame::create();
        frame->setFrameIndex(index);
        frame->setInnerActionType(SingleFrame);
        frame->setSingleFrameIndex(shown);
        return frame;
    };
    ActionTimeline* action = ActionTimeline::create();
    action->setDuration(20);
    // The key on frame 0 shows frame 10 and the key on frame 10 shows frame 0, so each would call
    // for the other.
    action->addTimeline(timelineOf({single(0, 10), single(10, 0)}, 1));
    action->addTimeline(timelineOf({position(0, 0, 0), position(20, 20, 0)}, 1));
    manager->addAction(action, self, false);
    LogCapture log;
    // Entering the key on frame 10 asks the same action for frame 0. That is refused and logged,
    // and the action and x both stay at 10.
    action->gotoFrameAndPause(10);
    EXPECT_TRUE(log.contains("already seeking"));
    EXPECT_EQ(action->getCurrentFrame(), 10);
    EXPECT_FLOAT_EQ(self->getPositionX(), 10);
    // Played from the start, it plays: the key's pause is refused too.
    action->gotoFrameAndPlay(0, false);
    EXPECT_TRUE(action->isPlaying());
    EXPECT_EQ(action->getCurrentFrame(), 0);
}

// Timelines and frames keep their nodes weakly: an action held elsewhere (as
// the cache holds its prototypes) does not keep a removed node alive.
TEST_F(TimelineTest, AHeldActionDoesNotKeepTheNodesItDrove)
{
    ActionTimeline* action = run({timelineOf({position(0, 0, 0), position(10, 10, 0)})}, 10);
    // Keeps the action alive once the manager lets it go, so the action is the only thing left
    // that could still hold the child.
    action->retain();
    action->gotoFrameAndPause(5);
    EXPECT_FLOAT_EQ(child->getPositionX(), 5);
    const WeakHandle<Node> driven(child);
    // The three other holders of the child let go in turn: the manager with its action, the
    // parent, and the pool. From here on the child pointer must not be used.
    manager->removeAction(action);
    child->removeFromParent();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(driven.get(), nullptr);
    // Sought again, it drives nothing.
    action->gotoFrameAndPause(8);
    action->release();
}

// A root taken out of its tree without cleanup keeps its timeline paused in
// the manager; once nothing else holds the root, neither the timeline nor the
// manager keeps it or the nodes it drives alive, playing or paused.
TEST_F(TimelineTest, ARootRemovedWithoutCleanupGoesWithItsTimeline)
{
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        Node* parent = Node::create();
        // This tree is separate from the fixture's root. The parent is retained because the pool
        // is cleared while it is still needed.
        parent->setActionManager(manager);
        parent->retain();
        Node* other = makeNode(0);
        Node* driven = makeNode(7);
        other->addChild(driven);
        parent->addChild(other);
        ActionTimeline* action = ActionTimeline::create();
        action->setDuration(10);
        action->addTimeline(timelineOf({position(0, 0, 0), position(10, 10, 0)}));
        // Tag 0 is that of the action's own root, so the timelines drive both the root and the
        // node below it.
        action->addTimeline(timelineOf({position(0, 0, 0), position(10, 10, 0)}, 0));
        other->runAction(action);
        // Loops, because the two updates of 0.1 s add up to 12 frames and would carry a single run
        // of 10 past its end.
        action->gotoFrameAndPlay(0, true);
        if (paused)
            action->pause();
        manager->update(0.1f);
        const WeakHandle<Node> rootHandle(other);
        const WeakHandle<Node> drivenHandle(driven);
        other->removeFromParentAndCleanup(false);
        // Shows that the action stayed with the manager, so the nodes cannot be going merely
        // because their action was removed.
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(other), 1);
        PoolManager::getInstance()->getCurrentPool()->clear();
        manager->update(0.1f);
        EXPECT_EQ(rootHandle.get(), nullptr);
        EXPECT_EQ(drivenHandle.get(), nullptr);
        parent->release();
    }
}

// A timeline node whose root were itself or a node above it would hold
// itself for ever: such a root is refused and the node still goes.
TEST_F(TimelineTest, TimelineNodeRefusesItselfOrANodeAboveAsItsRoot)
{
    LogCapture logs;
    Node* root = Node::create();
    // Starts out with a valid root, which has to survive both refusals below. The local root is
    // not the fixture's.
    ActionTimelineNode* node = ActionTimelineNode::create(root, ActionTimeline::create());
    ASSERT_NE(node, nullptr);
    Node* above = Node::create();
    above->addChild(node);
    const WeakHandle<Node> nodeHandle(node);
    const WeakHandle<Node> aboveHandle(above);
    node->setRoot(node);
    node->setRoot(above);
    EXPECT_EQ(node->getRoot(), root);
    // One line for each refused root.
    EXPECT_EQ(logs.lines().size(), 2u);
    // The pool was the last holder of the node above. Had either root been accepted, the nodes
    // would hold each other and the handles would still find them.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(nodeHandle.get(), nullptr);
    EXPECT_EQ(aboveHandle.get(), nullptr);
}

// The same for a root that holds the node as a part (a clipping node's
// stencil), and the other way round: a node kept as the root, outside the
// node's children, may not take the node below it. Either would keep both
// alive for ever.
TEST_F(TimelineTest, TimelineNodeAndARootThatHoldsItAreRefused)
{
    // Takes the handles while the pool still keeps both nodes, then clears it. The callers may not
    // use either pointer afterwards.
    const auto expectBothGo = [](Node* node, Node* root) {
        const WeakHandle<Node> nodeHandle(node);
        const WeakHandle<Node> rootHandle(root);
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(nodeHandle.get(), nullptr);
        EXPECT_EQ(rootHandle.get(), nullptr);
    };
    {
        LogCapture logs;
        ActionTimelineNode* node = ActionTimelineNode::create(nullptr, ActionTimeline::create());
        // The clipping node holds the timeline node as its stencil, so taking the clipping node as
        // root would close a circle.
        Node* clipper = ClippingNode::create(node);
        node->setRoot(clipper);
        EXPECT_EQ(node->getRoot(), nullptr);
        EXPECT_EQ(logs.lines().size(), 1u);
        expectBothGo(node, clipper);
    }
    {
        LogCapture logs;
        ActionTimelineNode* node = ActionTimelineNode::create(nullptr, ActionTimeline::create());
        Node* root = Node::create();
        node->setRoot(root);
        ASSERT_EQ(node->getRoot(), root);
        // The circle from the other side: the root is accepted first, and then adding the node
        // below it is refused, which leaves the node without a parent.
        root->addChild(node);
        EXPECT_EQ(node->getParent(), nullptr);
        EXPECT_EQ(logs.lines().size(), 1u);
        expectBothGo(node, root);
    }
}

TEST_F(TimelineTest, NamedRangesPlayAndKeepTheFirstOfAName)
{
    ActionTimeline* action = run({timelineOf({position(0, 0, 0), position(100, 100, 0)})}, 100);
    action->addAnimationInfo(AnimationInfo("walk", 10, 20));
    action->addAnimationInfo(AnimationInfo("walk", 50, 60));
    EXPECT_EQ(action->getAnimationInfo("walk").startIndex, 10);
    EXPECT_EQ(action->getAnimationInfo("missing").name, "");

    int ends = 0;
    action->setAnimationEndCallFunc("walk", [&] { ++ends; });
    // Playing a range seeks its first frame at once. The keys make x equal to the frame number, so
    // it reads 10.
    action->play("walk", false);
    EXPECT_EQ(child->getPosition().x, 10);
    // 10.5 frames on from 10 reaches frame 20, where "walk" ends, and its end callback runs once.
    step(kFrame * 10.5f);
    EXPECT_EQ(ends, 1);
    action->play("missing", true);
    // Playing an unknown name changes nothing: the start frame is still that of "walk".
    EXPECT_EQ(action->getStartFrame(), 10);
}

TEST_F(TimelineTest, CloneSharesNoFramesAndKeepsValues)
{
    PositionFrame* frame = position(3, 1, 2);
    // Set to false so that the copy has to carry the flag over rather than fall back on true.
    frame->setTween(false);
    Timeline* timeline = timelineOf({frame});
    ActionTimeline* action = ActionTimeline::create();
    action->setDuration(30);
    action->setTimeSpeed(2);
    action->addTimeline(timeline);
    action->addAnimationInfo(AnimationInfo("all", 0, 30));

    ActionTimeline* copy = action->clone();
    ASSERT_EQ(copy->getTimelines().size(), 1u);
    Timeline* copied = copy->getTimelines().at(0);
    EXPECT_NE(copied, timeline);
    auto* copiedFrame = static_cast<PositionFrame*>(copied->getFrames().at(0));
    EXPECT_NE(copiedFrame, frame);
    EXPECT_EQ(copiedFrame->getFrameIndex(), 3u);
    EXPECT_FALSE(copiedFrame->isTween());
    EXPECT_EQ(copiedFrame->getPosition(), Vec2(1, 2));
    // A copy is bound to no node until it is started on a target itself.
    EXPECT_EQ(copiedFrame->getNode(), nullptr);
    EXPECT_EQ(copy->getDuration(), 30);
    EXPECT_EQ(copy->getTimeSpeed(), 2);
    EXPECT_TRUE(copy->IsAnimationInfoExists("all"));

    // Writes to the copy and then reads the original; a shared frame would show (9, 9).
    copiedFrame->setPosition(Vec2(9, 9));
    EXPECT_EQ(frame->getPosition(), Vec2(1, 2));
}

TEST_F(TimelineTest, FrameKindsWriteTheirPropertyOnEnter)
{
    SkewFrame* skew = SkewFrame::create();
    skew->setSkewX(10);
    skew->setSkewY(20);
    RotationSkewFrame* rotationSkew = RotationSkewFrame::create();
    rotationSkew->setSkewX(30);
    rotationSkew->setSkewY(40);
    ScaleFrame* scale = ScaleFrame::create();
    scale->setScale(2);
    ColorFrame* color = ColorFrame::create();
    color->setColor(Color3B(1, 2, 3));
    ZOrderFrame* z = ZOrderFrame::create();
    z->setZOrder(5);
    VisibleFrame* visible = VisibleFrame::create();
    visible->setVisible(false);
    AnchorPointFrame* anchor = AnchorPointFrame::create();
    anchor->setAnchorPoint(Vec2(0.25f, 0.75f));

    // Each kind gets a timeline of its own, all on the same child. Skew and rotation skew carry
    // different values, which shows that they land in separate properties.
    ActionTimeline* action = run({timelineOf({skew}), timelineOf({rotationSkew}), timelineOf({scale}),
                                  timelineOf({color}), timelineOf({z}), timelineOf({visible}), timelineOf({anchor})},
                                 10);
    action->gotoFrameAndPause(0);
    EXPECT_EQ(child->getSkewX(), 10);
    EXPECT_EQ(child->getSkewY(), 20);
    EXPECT_EQ(child->getRotationSkewX(), 30);
    EXPECT_EQ(child->getRotationSkewY(), 40);
    EXPECT_EQ(child->getScaleX(), 2);
    EXPECT_EQ(child->getScaleY(), 2);
    EXPECT_EQ(child->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(child->getLocalZOrder(), 5);
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(child->getAnchorPoint(), Vec2(0.25f, 0.75f));
}

TEST_F(TimelineTest, MixedKindsInOneTimelineTweenNowhere)
{
    // The next key in this timeline is a position, which a scale cannot tween towards. Halfway, at
    // frame 5, the scale is still 3.
    ScaleFrame* scale = ScaleFrame::create();
    scale->setScale(3);
    ActionTimeline* action = run({timelineOf({scale, position(10, 100, 0)})}, 10);
    action->gotoFrameAndPlay(0, false);
    step(kFrame * 5);
    EXPECT_EQ(child->getScaleX(), 3);
}

// Runs without the fixture, so it clears the pool itself at the end.
TEST(ComExtensionData, HoldsTheTagInItsRecordAndIsMadeByName)
{
    ComExtensionData* data = ComExtensionData::create();
    EXPECT_EQ(data->getName(), "ComExtensionData");
    EXPECT_EQ(data->getActionTag(), 0);
    data->setActionTag(7);
    EXPECT_EQ(data->getActionTag(), 7);
    data->setCustomProperty("text");
    // The text is changed in a copy, and the component must still hold the old one.
    std::string copy = data->getCustomProperty();
    copy += "!";
    EXPECT_EQ(data->getCustomProperty(), "text");

    Ref* made = ObjectFactory::getInstance()->createObject("ComExtensionData");
    EXPECT_NE(dynamic_cast<ComExtensionData*>(made), nullptr);
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// Callbacks that tear down what is being stepped: the action, its timelines,
// the nodes they drive.
TEST_F(TimelineTest, CallbacksMayDestroyTheActionTheTimelineAndTheNode)
{
    struct Case {
        const char* name;
        std::function<void(TimelineTest&, ActionTimeline*, Timeline*)> onEvent;
    };
    const Case cases[] = {
        {"stop every action of the root",
         [](TimelineTest& t, ActionTimeline*, Timeline*) { t.root->stopAllActions(); }},
        {"remove the timeline", [](TimelineTest&, ActionTimeline* a, Timeline* tl) { a->removeTimeline(tl); }},
        // The timeline does not keep the node: it goes at once.
        {"remove the driven node",
         [](TimelineTest& t, ActionTimeline*, Timeline*) {
             // The listener runs for event "a" and again for "b". By the second call the child is
             // gone, and the cleared pointer says so.
             if (t.child)
                 t.child->removeFromParent();
             t.child = nullptr;
         }},
        {"remove frames of the timeline",
         [](TimelineTest&, ActionTimeline*, Timeline* tl) {
             // Empties the list from the back while the step is still working through this
             // timeline, reading the size anew each round.
             while (!tl->getFrames().empty())
                 tl->removeFrame(tl->getFrames().back());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have taken the child away, so each one starts with a new child.
        root->removeAllChildren();
        child = makeNode(7);
        root->addChild(child);
        // One step of three frames passes both events, so the second comes after the listener has
        // already torn something down.
        Timeline* timeline = timelineOf({position(0, 0, 0), event(1, "a"), event(2, "b"), position(4, 4, 0)});
        ActionTimeline* action = run({timeline}, 10);
        action->setFrameEventCallFunc([&, action, timeline](Frame*) { c.onEvent(*this, action, timeline); });
        action->gotoFrameAndPlay(0, false);
        // Takes away the pool's references, so what a callback removes is really destroyed and not
        // just let go until later.
        PoolManager::getInstance()->getCurrentPool()->clear();
        step(kFrame * 3);
        // Steps again after the teardown, when the manager must cope with whatever is left.
        step(kFrame * 3);
        manager->removeAllActions();
    }
}
