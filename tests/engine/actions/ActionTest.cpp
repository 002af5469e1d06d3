/*
 * Steps actions by hand, without an action manager, and checks the progress, targets and reference
 * counts that result. Probe is the measuring device: the base class turns elapsed time into
 * progress, and Probe stores what it receives. Objects leave create() autoreleased, so clearing
 * the current pool is the moment at which whatever nobody retained is freed. The last two tests
 * use that to free a node while an action still refers to it.
 */
#include "engine/actions/Action.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionTransform.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/scene/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

using namespace ge;

namespace {

// An interval action that records every progress it is given.
class Probe : public ActionInterval {
public:
    static Probe* create(float duration)
    {
        // The probe goes back autoreleased: whoever needs it after the next pool clear must retain
        // it.
        auto* probe = new Probe();
        probe->initWithDuration(duration);
        probe->autorelease();
        return probe;
    }
    void update(float t) override { progress.push_back(t); }
    std::vector<float> progress;
};

class ActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = Node::create();
        // This reference keeps the node alive when a test clears the pool halfway through.
        target->retain();
    }
    void TearDown() override
    {
        // The fixture's reference goes first, so that clearing the pool then frees the node and
        // the test's leftover actions.
        target->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    Node* target = nullptr;
};

TEST_F(ActionTest, FreshActionsHaveNoTagNoFlagsAndDescribeThemselves)
{
    Probe* probe = Probe::create(1.0f);
    EXPECT_EQ(probe->getTag(), Action::INVALID_TAG);
    EXPECT_EQ(probe->getFlags(), 0u);
    probe->setTag(42);
    EXPECT_EQ(probe->getDescription(), "<Action | Tag = 42");
}

TEST_F(ActionTest, IntervalProgressStartsAtZeroAndClampsAtOne)
{
    Probe* probe = Probe::create(1.0f);
    probe->startWithTarget(target);
    // The first step only starts the clock, so its 5 s count for nothing. After that the elapsed
    // time is 0.25, 0.75 and 1.25 s, and the last is clamped to progress 1.
    for (float dt : {5.0f, 0.25f, 0.5f, 0.5f})
        probe->step(dt);
    EXPECT_EQ(probe->progress, (std::vector<float>{0.0f, 0.25f, 0.75f, 1.0f}));
    EXPECT_TRUE(probe->isDone());

    Probe* instant = Probe::create(0.0f);
    // A duration of zero is stored as the float epsilon, not as 0.
    EXPECT_FLOAT_EQ(instant->getDuration(), 1.1920929e-7f);
    Probe* undefined = Probe::create(NAN);
    undefined->startWithTarget(target);
    undefined->step(0.0f);
    // With a NaN duration the very first step reports 1 instead of 0, and still the action does
    // not count as done.
    EXPECT_EQ(undefined->progress, (std::vector<float>{1.0f}));
    EXPECT_FALSE(undefined->isDone());
}

TEST_F(ActionTest, SpeedScalesTheInnerSteps)
{
    Probe* inner = Probe::create(1.0f);
    Speed* speed = Speed::create(inner, 2.0f);
    ASSERT_NE(speed, nullptr);
    speed->startWithTarget(target);
    EXPECT_EQ(inner->getTarget(), target);
    speed->step(0.1f); // only starts the inner clock
    speed->step(0.1f);
    EXPECT_FALSE(speed->isDone());
    // Each 0.1 s step reaches the inner action as 0.2 s, so the five steps after the first add up
    // to its full second.
    for (int i = 0; i < 4; ++i)
        speed->step(0.1f);
    EXPECT_TRUE(speed->isDone()); // 0.5 s of frames after the first step
    speed->stop();
    EXPECT_EQ(inner->getTarget(), nullptr);
    EXPECT_EQ(speed->getTarget(), nullptr);

    Probe* frozen = Probe::create(1.0f);
    Speed* still = Speed::create(frozen, 0.0f);
    still->startWithTarget(target);
    for (int i = 0; i < 10; ++i)
        still->step(1.0f);
    EXPECT_EQ(frozen->progress, std::vector<float>(10, 0.0f));
}

TEST_F(ActionTest, SpeedWithoutAnInnerActionIsRefusedOrInert)
{
    EXPECT_EQ(Speed::create(nullptr, 1.0f), nullptr);
    Speed* speed = Speed::create(Probe::create(1.0f), 1.0f);
    // create() refuses a null inner action but the setter accepts one, which is how a Speed
    // without one comes about.
    speed->setInnerAction(nullptr);
    speed->startWithTarget(target); // logged, nothing started
    EXPECT_EQ(speed->getTarget(), nullptr);
    speed->step(1.0f);
    EXPECT_TRUE(speed->isDone());
    EXPECT_EQ(speed->clone(), nullptr);
    EXPECT_EQ(speed->reverse(), nullptr);
}

TEST_F(ActionTest, SpeedHoldsItsInnerActionUntilItDies)
{
    Probe* inner = Probe::create(1.0f);
    // The test's own reference lets the count be read after the pool and the Speed have let go.
    inner->retain();
    Speed* speed = Speed::create(inner, 1.0f);
    speed->retain();
    speed->initWithAction(inner, 3.0f); // a second initialisation keeps one reference
    PoolManager::getInstance()->getCurrentPool()->clear();
    // One reference is the test's and one the Speed's; had the second initialisation kept the
    // first one's reference, this would be 3.
    EXPECT_EQ(inner->getReferenceCount(), 2u);
    speed->release();
    EXPECT_EQ(inner->getReferenceCount(), 1u);
    inner->release();
}

} // namespace

// A script may keep an action past its node; asking it for the node then must
// not hand out freed memory, whichever way the node was given.
TEST(ActionOriginalTarget, ReadsNullOnceTheNodeIsFreed)
{
    for (bool throughSetter : {false, true}) {
        Probe* action = Probe::create(1.0f);
        // The action has to outlive the pool clear below, while the node, which is not retained,
        // must not.
        action->retain();
        Node* node = Node::create();
        if (throughSetter)
            action->setOriginalTarget(node);
        else
            action->startWithTarget(node);
        EXPECT_EQ(action->getOriginalTarget(), node);
        PoolManager::getInstance()->getCurrentPool()->clear(); // frees the node
        EXPECT_EQ(action->getOriginalTarget(), nullptr) << "through setter: " << throughSetter;
        action->stop();
        action->release();
    }
}

// A script may also step an action by hand after its node is gone: the action
// then has no target and changes nothing, instead of writing to freed memory.
TEST(ActionTarget, AnActionSteppedByHandAfterItsNodeIsFreedChangesNothing)
{
    // Functions rather than ready actions, because each round needs a fresh one that has not been
    // started.
    const std::function<FiniteTimeAction*()> makers[] = {
        [] { return MoveBy::create(1.0f, Vec2(10, 10)); },
        [] { return ScaleTo::create(1.0f, 2.0f); },
        [] { return SkewTo::create(1.0f, 10.0f, 10.0f); },
        [] { return JumpBy::create(1.0f, Vec2(10, 0), 5.0f, 2); },
        [] { return Sequence::createWithTwoActions(MoveBy::create(0.5f, Vec2(1, 1)), RotateBy::create(0.5f, 90.0f)); },
        [] { return FlipX::create(true); },
    };
    for (bool throughSetter : {false, true}) {
        for (std::size_t i = 0; i < std::size(makers); ++i) {
            SCOPED_TRACE(testing::Message() << "action " << i << (throughSetter ? " set by hand" : ""));
            FiniteTimeAction* action = makers[i]();
            action->retain();
            Node* node = Node::create();
            action->startWithTarget(node);
            if (throughSetter)
                action->setTarget(node);
            // This step runs with the node alive, so the action is under way when its node goes.
            action->step(0.25f);
            PoolManager::getInstance()->getCurrentPool()->clear(); // frees the node
            EXPECT_EQ(action->getTarget(), nullptr);
            action->step(0.5f);
            // update() is called directly as well, since it can be reached without step().
            action->update(1.0f);
            action->stop();
            action->release();
        }
    }
}
