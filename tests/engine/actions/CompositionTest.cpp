/*
 * Checks how composite, instant and wrapper actions pass time on to the actions inside them. Most
 * tests build a small tree around callbacks or RecordingAction probes and drive it by calling
 * update directly or through a SteppedRunner, whose run makes the first step at once and whose
 * advanceTo moves the clock on. The probes write to a log shared through the fixture, so an
 * expected list pins the order of starts, updates and stops as well as the progress values. Engine
 * messages reach the fixture through a log sink that is installed for the length of one test.
 * Several tests let a callback stop, remove or restart the composite that is calling it, and so
 * cover lifetime and re-entry too.
 */
#include "SteppedRunner.h"

#include "engine/actions/ActionAppearance.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionTransform.h"
#include "engine/foundation/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace ge;

namespace {

// The sink is a plain function that is registered here without a context, so it finds the running
// test's vector through this pointer. It is null between tests.
std::vector<std::string>* s_lines = nullptr;
void collectLine(const char* line, std::size_t length, void*)
{
    // A line arriving while no test is set up is dropped. One trailing newline is cut so that
    // expectations can be written without it, and length is tested first so that an empty line
    // does not index before its start.
    if (s_lines)
        s_lines->emplace_back(line, length && line[length - 1] == '\n' ? length - 1 : length);
}

// Traces of composite actions over recording actions, stepped by hand.
class CompositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer is set before the sink is installed, so the first line logged already has
        // somewhere to go.
        s_lines = &lines;
        setLogSink(&collectLine, nullptr);
    }
    void TearDown() override
    {
        // The sink goes first and the pointer second, the reverse of SetUp. The vector dies with
        // the fixture, so nothing may log into it after this.
        setLogSink(nullptr, nullptr);
        s_lines = nullptr;
    }

    // The probe is given the address of the fixture's log, so several probes in one test
    // interleave their entries there in the order in which they are called.
    RecordingAction* probe(float duration, const std::string& name)
    {
        return RecordingAction::create(duration, &log, name);
    }

    SteppedRunner runner;
    // Entries have the form "A start", "A update 0.4000" and "A stop", with progress at four
    // decimals, so small rounding differences do not show in text comparisons.
    std::vector<std::string> log;
    // Engine log lines, not probe entries, gathered by collectLine while the fixture is set up.
    std::vector<std::string> lines;
};

// Durations 1 and 3 put the split at 1/4. Progress 0.1 gives A 0.1 / 0.25 = 0.4. Progress 0.5 lies
// past the split, so A is first finished with 1 and stopped, then B starts and gets (0.5 - 0.25) /
// 0.75 = 0.3333.
TEST_F(CompositionTest, SequenceHandsOverAtItsSplit)
{
    RecordingAction* a = probe(1, "A");
    RecordingAction* b = probe(3, "B");
    Sequence* sequence = Sequence::create(a, b, nullptr);
    sequence->startWithTarget(runner.node);
    sequence->update(0.1f);
    sequence->update(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"A start", "A update 0.4000", "A update 1.0000", "A stop", "B start",
                                             "B update 0.3333"}));
}

// The split is 0.5 and the first update is already past it. A must still be started, brought to 1
// and stopped before B starts at (0.75 - 0.5) / 0.5 = 0.5; otherwise a long first frame would lose
// A's effect.
TEST_F(CompositionTest, SequenceWhoseFirstFrameIsInTheSecondHalfRunsTheFirstThrough)
{
    Sequence* sequence = Sequence::create(probe(1, "A"), probe(1, "B"), nullptr);
    sequence->startWithTarget(runner.node);
    sequence->update(0.75f);
    EXPECT_EQ(log, (std::vector<std::string>{"A start", "A update 1.0000", "A stop", "B start", "B update 0.5000"}));
}

// The pair is filled up with an action that adds no time, so the duration stays 2 and the split is
// 2 / 2 = 1. Progress 0.99 therefore reaches A unscaled.
TEST_F(CompositionTest, SequenceOfOneActionEndsWithAnEmptyOne)
{
    Sequence* sequence = Sequence::create(probe(2, "A"), nullptr);
    ASSERT_NE(sequence, nullptr);
    EXPECT_FLOAT_EQ(sequence->getDuration(), 2);
    sequence->startWithTarget(runner.node);
    sequence->update(0.99f);
    EXPECT_EQ(log.back(), "A update 0.9900") << "split 1: the whole time is the action's";
}

TEST_F(CompositionTest, InstantCallbacksInASequenceRunOnceInOrderOnTheFirstFrame)
{
    std::vector<int> calls;
    runner.run(Sequence::create(CallFunc::create([&] { calls.push_back(1); }),
                                CallFunc::create([&] { calls.push_back(2); }), nullptr));
    // Both calls have come within run itself, before the clock moves. The later advance must add
    // none, as the finished sequence has already left the manager.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    runner.advanceTo(1);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(runner.manager->getNumberOfRunningActionsInTarget(runner.node), 0);
}

TEST_F(CompositionTest, SequenceRunAgainByItsOwnLastCallbackStartsAfresh)
{
    std::vector<float> calledAt;
    float now = 0;
    // Declared before it is assigned because the callback captures the variable by reference and
    // reads it later, when create has long returned.
    Sequence* sequence = nullptr;
    sequence = Sequence::create(DelayTime::create(1), CallFunc::create([&] {
                                    calledAt.push_back(now);
                                    if (calledAt.size() == 1) {
                                        // This happens while the sequence's own update is still on
                                        // the stack. The old run has to end without touching the
                                        // state of the run that addAction has just begun.
                                        runner.manager->removeAllActionsFromTarget(runner.node);
                                        runner.manager->addAction(sequence, runner.node, false);
                                    }
                                }),
                                nullptr);
    runner.run(sequence);
    // The first run calls back at 1 and is restarted there. The new run's first step, at 1.5,
    // counts as time zero, so its second ends at 2.5. The frames go on to 4 to show that no third
    // call follows.
    for (int frame = 1; frame <= 8; ++frame) {
        now = 0.5f * static_cast<float>(frame);
        runner.advanceTo(now);
    }
    // The second run starts at its first step (1.5) and calls back a second later, once.
    EXPECT_EQ(calledAt, (std::vector<float>{1, 2.5f}));
}

// The mirror of the test above: the restart comes from the first part, with the delay still ahead.
// The first call comes inside run, while now is 0, and the new run makes its first step, and its
// call, at 0.5.
TEST_F(CompositionTest, SequenceRunAgainByACallbackInItsFirstPartStartsAfresh)
{
    std::vector<float> calledAt;
    float now = 0;
    Sequence* sequence = nullptr;
    sequence = Sequence::create(CallFunc::create([&] {
                                    calledAt.push_back(now);
                                    if (calledAt.size() == 1) {
                                        runner.manager->removeAllActionsFromTarget(runner.node);
                                        runner.manager->addAction(sequence, runner.node, false);
                                    }
                                }),
                                DelayTime::create(1), nullptr);
    runner.run(sequence);
    for (int frame = 1; frame <= 4; ++frame) {
        now = 0.5f * static_cast<float>(frame);
        runner.advanceTo(now);
    }
    // The call is run through on the first step, which lies in the delay; the second run calls back on its own.
    EXPECT_EQ(calledAt, (std::vector<float>{0, 0.5f}));
}

// Unlike a sequence of instants, this spawn is not over after the step made by run. Its duration
// is a tiny positive number, so the step to 1 updates it again, and two callbacks over two steps
// make four calls.
TEST_F(CompositionTest, SpawnOfTwoInstantsTakesEffectTwice)
{
    int calls = 0;
    Spawn* spawn = Spawn::create(CallFunc::create([&] { ++calls; }), CallFunc::create([&] { ++calls; }), nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 1.1920929e-7f);
    runner.run(spawn);
    runner.advanceTo(1);
    EXPECT_EQ(calls, 4);
}

// Three rounds of one second each: 0.2 is 0.6 into the first. 0.5 is 1.5 rounds, so the inner
// action gets 1 to close round one and then 0.5. 0.6 gives 0.8, and 1.0 closes round two and then
// round three, hence two ones at the end.
TEST_F(CompositionTest, RepeatCrossesItsBoundariesWithoutAJump)
{
    RecordingAction* inner = probe(1, "A");
    Repeat* repeat = Repeat::create(inner, 3);
    repeat->startWithTarget(runner.node);
    for (float t : {0.2f, 0.5f, 0.6f, 1.0f})
        repeat->update(t);
    // At 0.5 the second repetition is half done (the inner action gets 0.5).
    const std::vector<float> expected = {0.6f, 1, 0.5f, 0.8f, 1, 1};
    // The sizes must match before the loop, which indexes progress by the length of expected.
    ASSERT_EQ(inner->progress.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(inner->progress[i], expected[i], 1e-5f) << "update " << i;
    EXPECT_TRUE(repeat->isDone());
}

TEST_F(CompositionTest, RepeatOfAnInstantRunsAllOnTheFirstFrameAndZeroTimesRunsNone)
{
    int calls = 0;
    runner.run(Repeat::create(CallFunc::create([&] { ++calls; }), 4));
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(runner.manager->getNumberOfRunningActionsInTarget(runner.node), 0);

    // A count of zero still gives the inner action one update at 0, but it gets no further and the
    // repeat leaves the manager in its first step.
    RecordingAction* inner = probe(1, "A");
    runner.run(Repeat::create(inner, 0));
    EXPECT_EQ(inner->progress, std::vector<float>{0.0f});
    EXPECT_EQ(runner.manager->getNumberOfRunningActionsInTarget(runner.node), 0);
}

// The step from 0.9 to 3.4 spans several rounds. The first ends at 1, and of the 2.4 seconds left
// two whole rounds are used up, so the inner action ends at 0.4 instead of starting its round from
// zero.
TEST_F(CompositionTest, RepeatForeverCarriesTheRemainderIntoTheNextRound)
{
    RecordingAction* inner = probe(1, "A");
    RepeatForever* forever = RepeatForever::create(inner);
    runner.run(forever);
    runner.advanceTo(0.9f);
    runner.advanceTo(3.4f);
    EXPECT_NEAR(inner->progress.back(), 0.4f, 1e-5f);
    EXPECT_FALSE(forever->isDone());
    // An endless repeat never finishes by itself, so it has to be removed. The last log entry
    // stays an update, which shows that removal does not call stop on the inner action.
    runner.manager->removeAction(forever);
    EXPECT_EQ(log.back(), "A update 0.4000") << "removal stops nothing";
}

// A callback inside a repeat that runs the repeat again (or only removes it),
// with only the manager holding the repeat.
TEST_F(CompositionTest, RepeatsRunAgainByTheirOwnCallbackStartAfresh)
{
    // The largest float below 2, so the frame falls short of the end of a two-second repeat by the
    // smallest possible step.
    const float justBefore2 = std::nextafter(2.0f, 0.0f);
    // The factories take the callback as a parameter and name ActionInterval* as their return
    // type, so that repeats of different classes fit in one table.
    const auto twiceDelayThenCall = [](FiniteTimeAction* call) -> ActionInterval* {
        return Repeat::create(Sequence::create(DelayTime::create(1), call, nullptr), 2);
    };
    const auto twiceCall = [](FiniteTimeAction* call) -> ActionInterval* { return Repeat::create(call, 2); };
    const auto foreverCallThenDelay = [](FiniteTimeAction* call) -> ActionInterval* {
        return RepeatForever::create(Sequence::create(call, DelayTime::create(1), nullptr));
    };
    // Each case is a whole timeline. In the second, one frame just before 2 closes round one and
    // also finishes round two, so two calls share a time. The restart comes from the second call,
    // its first step is at 2.5, and calls follow at 3.5 and 4.5.
    const struct {
        std::function<ActionInterval*(FiniteTimeAction* call)> make;
        std::size_t onCall; // the call that runs the repeat again
        bool runAgain; // or only removes it
        std::vector<float> frames;
        std::vector<float> calledAt;
    } cases[] = {
        // The second run starts at its first step (1.5) and calls back a second later, twice.
        {twiceDelayThenCall, 1, true, {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4}, {1, 2.5f, 3.5f}},
        // The frame lands within rounding of the end: the last repetition is finished apart.
        {twiceDelayThenCall, 2, true, {justBefore2, 2.5f, 3, 3.5f, 4, 4.5f, 5}, {justBefore2, justBefore2, 3.5f, 4.5f}},
        // An instant inner action: a run's repetitions all come in its first step.
        {twiceCall, 1, true, {0.5f, 1}, {0, 0.5f, 0.5f}},
        // The call opening the second round comes in the step that ends the first.
        {foreverCallThenDelay, 2, true, {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f}, {0, 1, 1.5f, 2.5f, 3.5f}},
        // Only removed: the repeat finishes the step it is in and goes.
        {twiceDelayThenCall, 1, false, {0.5f, 1, 1.5f, 2, 2.5f, 3}, {1}},
    };
    for (const auto& c : cases) {
        std::vector<float> calledAt;
        float now = 0;
        ActionInterval* repeat = nullptr;
        repeat = c.make(CallFunc::create([&] {
            calledAt.push_back(now);
            // Compared for equality, not for "at least", so a case restarts its repeat once. The
            // calls of the second run pass through here and are merely recorded.
            if (calledAt.size() != c.onCall)
                return;
            runner.manager->removeAllActionsFromTarget(runner.node);
            if (c.runAgain)
                runner.manager->addAction(repeat, runner.node, false);
        }));
        runner.run(repeat);
        // Drops the references the pool holds from create, which leaves the manager as the owner.
        // In the later steps the callback's removal therefore gives up the last outside reference
        // while the repeat is still updating.
        PoolManager::getInstance()->getCurrentPool()->clear();
        for (float frame : c.frames) {
            now = frame;
            runner.advanceTo(now);
        }
        // The pointer difference is the index of the case in the table.
        EXPECT_EQ(calledAt, c.calledAt) << "case " << &c - cases;
        // The callback refers to locals of this iteration, so its action must be out of the
        // manager before they go out of scope. The endless repeat in particular is still running
        // here.
        runner.manager->removeAllActionsFromTarget(runner.node);
    }
}

// A part's callback that stops its composite, removes it from the manager or
// gives it other parts ends the composite's update there: the parts after it
// do not run in that update, and the part itself outlives its own call. A
// list folds into nested pairs, of which only the outermost is stopped,
// removed or given parts: the pairs within end there too.
TEST_F(CompositionTest, APartThatEndsItsCompositesRunEndsTheCompositesUpdate)
{
    using Make = std::function<ActionInterval*(FiniteTimeAction * end, FiniteTimeAction * after)>;
    using Replace = std::function<void(ActionInterval*)>;
    // Each row pairs a way to build a composite around the ending callback with a way to give that
    // same composite new parts. The casts in replace are valid because each row casts to the class
    // its own make has created.
    const struct {
        const char* name;
        Make make;
        Replace replace;
    } composites[] = {
        {"Sequence", [](auto* end, auto* after) { return Sequence::create(end, after, nullptr); },
         [](ActionInterval* c) {
             static_cast<Sequence*>(c)->initWithTwoActions(DelayTime::create(1), DelayTime::create(1));
         }},
        {"Spawn", [](auto* end, auto* after) { return Spawn::create(end, after, nullptr); },
         [](ActionInterval* c) {
             static_cast<Spawn*>(c)->initWithTwoActions(DelayTime::create(1), DelayTime::create(1));
         }},
        {"Repeat", [](auto* end, auto*) { return Repeat::create(end, 3); },
         [](ActionInterval* c) { static_cast<Repeat*>(c)->setInnerAction(DelayTime::create(1)); }},
        {"RepeatForever",
         [](auto* end, auto*) { return RepeatForever::create(Sequence::create(end, DelayTime::create(1), nullptr)); },
         [](ActionInterval* c) { static_cast<RepeatForever*>(c)->setInnerAction(DelayTime::create(1)); }},
        {"Sequence of five",
         [](auto* end, auto* after) {
             // Each place in the list needs an action of its own, so the later parts are clones.
             // Their functions still refer to the same counter, and a call from whichever copy
             // shows up in afters.
             return Sequence::create(end, after->clone(), after->clone(), DelayTime::create(1), after, nullptr);
         },
         [](ActionInterval* c) {
             static_cast<Sequence*>(c)->initWithTwoActions(DelayTime::create(1), DelayTime::create(1));
         }},
        {"Spawn of three", [](auto* end, auto* after) { return Spawn::create(end, after->clone(), after, nullptr); },
         [](ActionInterval* c) {
             static_cast<Spawn*>(c)->initWithTwoActions(DelayTime::create(1), DelayTime::create(1));
         }},
        {"Repeat of a sequence of three",
         [](auto* end, auto* after) {
             return Repeat::create(Sequence::create(end, after->clone(), after, nullptr), 3);
         },
         [](ActionInterval* c) { static_cast<Repeat*>(c)->setInnerAction(DelayTime::create(1)); }},
    };
    // The three ways to end a run from within. They act on the outermost composite, or on the
    // node's entries in the manager, never on a nested pair directly.
    const struct {
        const char* name;
        std::function<void(SteppedRunner&, ActionInterval*, const Replace&)> end;
    } endings[] = {
        {"stopped", [](SteppedRunner&, ActionInterval* c, const Replace&) { c->stop(); }},
        {"removed",
         [](SteppedRunner& r, ActionInterval*, const Replace&) { r.manager->removeAllActionsFromTarget(r.node); }},
        {"given other parts", [](SteppedRunner&, ActionInterval* c, const Replace& replace) { replace(c); }},
    };
    for (const auto& composite : composites) {
        for (const auto& ending : endings) {
            // Seven composites times three endings give 21 combinations from one pair of loops.
            // The trace names the one that failed.
            SCOPED_TRACE(std::string(composite.name) + " " + ending.name);
            int ends = 0, afters = 0;
            ActionInterval* action = nullptr;
            action = composite.make(CallFunc::create([&] {
                                        // The run is ended on the first call alone. If the
                                        // composite carried on regardless, a further call would
                                        // just raise ends and be caught by the check below.
                                        if (++ends == 1)
                                            ending.end(runner, action, composite.replace);
                                    }),
                                    CallFunc::create([&] { ++afters; }));
            // Keeps the composite alive for the whole iteration, through the removal and the
            // clearing of the pool. It is paired with the release below.
            action->retain();
            runner.run(action);
            PoolManager::getInstance()->getCurrentPool()->clear();
            // For the repeats this is the telling check: three rounds of an instant part would
            // otherwise come in the first step and give 3. The plain repeat rows ignore after, so
            // there afters stays 0 in any case.
            EXPECT_EQ(ends, 1);
            EXPECT_EQ(afters, 0);
            runner.manager->removeAllActionsFromTarget(runner.node);
            action->release();
        }
    }
}

// Seven calls return null but four lines are expected, so a refusal does not always log. The list
// is compared whole, and an extra line or a changed order fails the test.
TEST_F(CompositionTest, NullPartsAreRefusedWithTheirLines)
{
    EXPECT_EQ(Sequence::createWithTwoActions(probe(1, "A"), nullptr), nullptr);
    EXPECT_EQ(Spawn::createWithTwoActions(nullptr, probe(1, "A")), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(Sequence::create(Vector<FiniteTimeAction*>()), nullptr);
    EXPECT_EQ(Sequence::create(nullptr), nullptr);
    EXPECT_EQ(Sequence::create(MoveTo::create(1, Vec2()), MoveTo::create(1, Vec2()), nullptr)->reverse(), nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"Sequence::initWithTwoActions error: action is nullptr!!",
                                               "Spawn::initWithTwoActions error: action is nullptr!",
                                               "RepeatForever::initWithAction error:action is nullptr!",
                                               "Sequence::initWithTwoActions error: action is nullptr!!"}));
}

// The vector becomes ((A, B), C). The outer pair lasts 2 + 2 seconds with its split at 0.5, so
// progress 0.75 gives C (0.75 - 0.5) / 0.5 = 0.5. A spawn made from a single action keeps that
// action's duration.
TEST_F(CompositionTest, VectorsFoldIntoLeftNestedPairs)
{
    Vector<FiniteTimeAction*> actions{probe(1, "A"), probe(1, "B"), probe(2, "C")};
    Sequence* sequence = Sequence::create(actions);
    EXPECT_FLOAT_EQ(sequence->getDuration(), 4);
    sequence->startWithTarget(runner.node);
    sequence->update(0.75f);
    EXPECT_EQ(log.back(), "C update 0.5000");
    Spawn* spawn = Spawn::create(Vector<FiniteTimeAction*>{probe(3, "D")});
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3);
}

// ---------------------------------------------------------------- instant actions

TEST_F(CompositionTest, InstantActionsActInTheirFirstStepAndAreDropped)
{
    // Hidden beforehand so that the effect of Show can be seen.
    runner.node->setVisible(false);
    runner.run(Show::create());
    EXPECT_TRUE(runner.node->isVisible());
    EXPECT_EQ(runner.manager->getNumberOfRunningActionsInTarget(runner.node), 0);
    EXPECT_NE(dynamic_cast<Hide*>(Show::create()->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<Show*>(Hide::create()->reverse()), nullptr);
    // Two toggles bring the node back to visible. If just one of them acted, it would end hidden.
    runner.run(ToggleVisibility::create());
    runner.run(ToggleVisibility::create());
    EXPECT_TRUE(runner.node->isVisible());
    runner.run(Place::create(Vec2(7, 8)));
    EXPECT_EQ(runner.node->getPosition(), Vec2(7, 8));
}

TEST_F(CompositionTest, RemoveSelfCleansUpItsTargetAndTheEntryGoes)
{
    Node* parent = Node::create();
    parent->retain();
    Node* child = Node::create();
    parent->addChild(child);
    // The child must use the runner's manager, because its cleanup on removal has to reach the
    // other action, which was added there.
    child->setActionManager(runner.manager);
    RecordingAction* other = probe(10, "other");
    runner.add(other, child);
    runner.run(RemoveSelf::create(), child);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    // A stopped action loses its target, so a target still in place tells removal apart from stop.
    EXPECT_EQ(other->getTarget(), child) << "removed without stop";
    EXPECT_EQ(runner.manager->getNumberOfRunningActionsInTarget(child), 0);
    parent->release();
}

TEST_F(CompositionTest, CallbacksAndTheirClones)
{
    // A callback action without a function may be run; the step passes and does nothing.
    CallFunc* empty = CallFunc::create(nullptr);
    runner.run(empty);
    Node* seen = nullptr;
    runner.run(CallFuncN::create([&](Node* n) { seen = n; }));
    EXPECT_EQ(seen, runner.node);

    int calls = 0;
    CallFunc* both = CallFunc::create([&] { ++calls; });
    // With a target-callback object set, clone carries that object over and leaves the function
    // behind, so running the copy does not count. The clone further down has no such object and
    // keeps its function.
    both->setTargetCallback(runner.node);
    CallFunc* copy = both->clone();
    EXPECT_EQ(copy->getTargetCallback(), runner.node);
    runner.run(copy);
    EXPECT_EQ(calls, 0) << "a clone with a target-callback object drops the function";
    runner.run(CallFunc::create([&] { ++calls; })->clone());
    EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------- wrappers

TEST_F(CompositionTest, TargetedActionRunsOnItsForcedTarget)
{
    Node* other = Node::create();
    TargetedAction* targeted = TargetedAction::create(other, MoveBy::create(1, Vec2(10, 0)));
    runner.run(targeted);
    runner.advanceTo(1);
    EXPECT_EQ(other->getPosition(), Vec2(10, 0));
    EXPECT_EQ(runner.node->getPosition(), Vec2(0, 0));
    EXPECT_EQ(TargetedAction::create(other, MoveTo::create(1, Vec2()))->reverse(), nullptr);

    // Without a forced target the wrapper does not fall back to the node it was run on. The steps
    // up to 3 cover the whole second of the move, and getting through them is the test.
    TargetedAction* unset = TargetedAction::create(nullptr, MoveBy::create(1, Vec2(10, 0)));
    runner.run(unset);
    runner.advanceTo(3);
    SUCCEED() << "no forced target: nothing runs";
}

TEST_F(CompositionTest, ReverseTimeReversesToACopyAndActionFloatReachesItsEnds)
{
    ReverseTime* reversed = ReverseTime::create(MoveBy::create(1, Vec2(10, 0)));
    // Reversing the reversal yields the inner kind of action again, a MoveBy running forwards, so
    // the node ends at +10 and not at -10.
    auto* forward = dynamic_cast<MoveBy*>(reversed->reverse());
    ASSERT_NE(forward, nullptr);
    runner.run(forward);
    runner.advanceTo(1);
    EXPECT_EQ(runner.node->getPosition(), Vec2(10, 0));

    std::vector<float> values;
    ActionFloat* ramp = ActionFloat::create(1, 0, 100, [&](float v) { values.push_back(v); });
    runner.run(ramp);
    runner.advanceTo(2);
    EXPECT_EQ(values.back(), 100.0f);
    // Emptied so that front is the first value of the reverse and not one left by the ramp. The
    // reverse starts when the clock stands at 2, and the step to 4 runs past its one second, so
    // the last value must be held at exactly 0.
    values.clear();
    runner.run(ramp->reverse());
    runner.advanceTo(4);
    EXPECT_NEAR(values.front(), 100.0f, 1e-4f);
    EXPECT_EQ(values.back(), 0.0f);
}

// An instant inner action has no interval of its own: the reverse still
// exists, runs it forwards once, and so does the reverse of a sequence over it.
TEST_F(CompositionTest, ReverseTimeOverAnInstantActionReversesToIt)
{
    ActionInterval* forward = ReverseTime::create(Place::create(Vec2(5, 7)))->reverse();
    ASSERT_NE(forward, nullptr);
    // The duration is tested as tiny, not as zero, because an interval action over an instant one
    // may carry a minimal positive length.
    EXPECT_LT(forward->getDuration(), 1e-3f);
    runner.run(forward);
    runner.advanceTo(0.1f);
    EXPECT_EQ(runner.node->getPosition(), Vec2(5, 7));

    // Position and visibility are put back so that the final state can come only from the reversed
    // sequence. That runs the move first, from 0 to -10, and then the reversed wrapper, which
    // hides the node.
    runner.node->setPosition(Vec2());
    runner.node->setVisible(true);
    Sequence* sequence = Sequence::create(ReverseTime::create(Hide::create()), MoveBy::create(1, Vec2(10, 0)), nullptr);
    Sequence* back = sequence->reverse();
    ASSERT_NE(back, nullptr);
    runner.run(back);
    runner.advanceTo(2);
    EXPECT_EQ(runner.node->getPosition(), Vec2(-10, 0));
    EXPECT_FALSE(runner.node->isVisible());
}

TEST_F(CompositionTest, AFadeReverseRunAloneOutlivesItsPartner)
{
    FadeTo* back = nullptr;
    {
        FadeIn* in = FadeIn::create(1);
        back = in->reverse();
        // Retained before the pool is cleared, since otherwise the clear would take the reverse
        // along with the FadeIn. The release at the end balances it.
        back->retain();
        PoolManager::getInstance()->getCurrentPool()->clear(); // the FadeIn is held only by its reverse
    }
    // A starting opacity that is neither 0 nor 255, so the end value of 0 cannot be mistaken for
    // an untouched or fully restored one.
    runner.node->setOpacity(200);
    runner.run(back);
    runner.advanceTo(1);
    EXPECT_EQ(runner.node->getOpacity(), 0) << "a partner that never ran gives the fade-out's plain end";
    back->release();
}

} // namespace
