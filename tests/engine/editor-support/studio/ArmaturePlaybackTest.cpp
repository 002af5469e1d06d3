#include "engine/actions/TweenFunction.h"
#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/Bone.h"
#include "engine/editor-support/studio/armature/DisplayManager.h"
#include "engine/editor-support/studio/armature/Tween.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/engine/editor-support/studio/ArmatureRigs.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using namespace ge;
using namespace ge::studio;
using ge::test::Key;
using ge::test::RigBuilder;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kHalfPi = 1.5707964f;

class ArmaturePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director::getInstance(); // installs the engine's log sink before any LogCapture
        // "crane" (data version 0.3): root rests at (5, 0) and, in "lift",
        // moves from (0, 0) to (20, -10) while turning a quarter turn over
        // frames 0 to 10; arm rests 10 along root and does not move; flag is
        // not animated by "lift". "wave" loops over 5 frames.
        RigBuilder rig("crane");
        rig.bone("root", "", 5, 0, 2);
        rig.bone("arm", "root", 10, 0);
        rig.bone("flag", "", 0, 0);
        MovementData* lift = rig.movement("lift", 11, false);
        RigBuilder::keys(lift, "root", {{0}, {10, 20, -10, kHalfPi}});
        RigBuilder::keys(lift, "arm", {{0}});
        MovementData* wave = rig.movement("wave", 5, true);
        RigBuilder::keys(wave, "root", {{0}, {4, 8}});
        RigBuilder::keys(wave, "flag", {{0}});
        rig.registerAll();
    }

    void TearDown() override
    {
        PoolManager::getInstance()->getCurrentPool()->clear();
        ArmatureDataManager::destroyInstance();
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
    }

    static void step(Armature* armature, int frames)
    {
        for (int i = 0; i < frames; ++i)
            armature->update(kFrame);
    }

    // Every movement and frame event as text, in delivery order.
    static void record(Armature* armature, std::vector<std::string>& events)
    {
        static const char* const kinds[] = {"start", "complete", "loop"};
        armature->getAnimation()->setMovementEventCallFunc(
            [&events](Armature*, MovementEventType type, const std::string& name) {
                events.push_back(std::string(kinds[type]) + ":" + name);
            });
        armature->getAnimation()->setFrameEventCallFunc(
            [&events](Bone* bone, const std::string& name, int origin, int current) {
                events.push_back(bone->getName() + ":" + name + "@" + std::to_string(origin) + "/" +
                                 std::to_string(current));
            });
    }
};

} // namespace

TEST_F(ArmaturePlayback, AnEmptyArmatureRegistersEmptyDataUnderItsName)
{
    Armature* armature = Armature::create();
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(armature->getName(), "new_armature");
    EXPECT_TRUE(armature->getBoneDic().empty());
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    EXPECT_EQ(manager->getArmatureData("new_armature"), armature->getArmatureData());
    EXPECT_EQ(manager->getAnimationData("new_armature"), armature->getAnimation()->getAnimationData());

    // No bones: an update still clears the moved mark.
    EXPECT_TRUE(armature->getArmatureTransformDirty());
    armature->update(kFrame);
    EXPECT_FALSE(armature->getArmatureTransformDirty());
}

TEST_F(ArmaturePlayback, AUserObjectThatHoldsTheAnimationIsRefused)
{
    Armature* armature = Armature::create();
    ASSERT_NE(armature, nullptr);
    ArmatureAnimation* animation = armature->getAnimation();
    Node* parent = Node::create();
    parent->addChild(armature);

    // Each would keep the animation, and with it the armature, for good.
    for (Ref* holder : std::initializer_list<Ref*>{animation, armature, parent}) {
        const unsigned count = holder->getReferenceCount();
        LogCapture log;
        animation->setUserObject(holder);
        EXPECT_EQ(animation->getUserObject(), nullptr);
        EXPECT_EQ(holder->getReferenceCount(), count);
        EXPECT_TRUE(log.contains("a user object that holds the animation is refused"));
    }
    // Anything else is kept as before.
    Node* other = Node::create();
    animation->setUserObject(other);
    EXPECT_EQ(animation->getUserObject(), other);
}

TEST_F(ArmaturePlayback, AnUnknownNameGivesNoArmature)
{
    LogCapture log;
    EXPECT_EQ(Armature::create("nobody"), nullptr);
    EXPECT_TRUE(log.contains("nobody"));
}

TEST_F(ArmaturePlayback, BonesAreBuiltParentsFirstInTheFirstMovementsFirstPose)
{
    Armature* armature = Armature::create("crane");
    ASSERT_NE(armature, nullptr);
    Bone* root = armature->getBone("root");
    Bone* arm = armature->getBone("arm");
    Bone* flag = armature->getBone("flag");
    ASSERT_TRUE(root && arm && flag);
    EXPECT_EQ(arm->getParentBone(), root);
    EXPECT_EQ(root->getChildBones().size(), 1u);
    // Every bone is a direct child node; the tree lives in the bone lists.
    EXPECT_EQ(armature->getChildrenCount(), 3u);
    EXPECT_EQ(arm->getParent(), armature);
    ASSERT_EQ(armature->getTopBones().size(), 2u);
    // Bones are built in name order, parents first: "arm" brings "root".
    EXPECT_EQ(armature->getTopBones().at(0), root);
    EXPECT_EQ(armature->getTopBones().at(1), flag);

    // The first movement ("lift") animates root and arm: they show display
    // 0; flag is not in it and shows nothing.
    EXPECT_EQ(root->getDisplayManager()->getCurrentDisplayIndex(), 0);
    EXPECT_EQ(arm->getDisplayManager()->getCurrentDisplayIndex(), 0);
    EXPECT_EQ(flag->getDisplayManager()->getCurrentDisplayIndex(), -1);
    EXPECT_EQ(root->getDisplayManager()->getDecorativeDisplayList().size(), 2u);
    // The pose is there before any play: rest plus first frame.
    EXPECT_FLOAT_EQ(root->getWorldInfo()->x, 5);
    EXPECT_FLOAT_EQ(arm->getWorldInfo()->x, 15);
}

TEST_F(ArmaturePlayback, BadParentLinksLeaveTopBonesAndNeverLoop)
{
    RigBuilder rig("knot");
    rig.bone("a", "b");
    rig.bone("b", "a");
    rig.bone("orphan", "missing");
    rig.registerAll();
    LogCapture log;
    Armature* armature = Armature::create("knot");
    ASSERT_NE(armature, nullptr);
    ASSERT_EQ(armature->getBoneDic().size(), 3u);
    EXPECT_EQ(armature->getBone("orphan")->getParentBone(), nullptr);
    EXPECT_TRUE(armature->getTopBones().contains(armature->getBone("orphan")));
    // One of the pair is at the top, the other under it.
    Bone* a = armature->getBone("a");
    Bone* b = armature->getBone("b");
    EXPECT_TRUE((a->getParentBone() == b) != (b->getParentBone() == a));
    EXPECT_TRUE(log.contains("its own ancestor"));
}

// Values worked out by hand from the "crane" rig: after n frames of "lift"
// the position is n/11 of the way (frame 10 of the 0..10 played range), the
// arm hangs 10 along root's turn.
TEST_F(ArmaturePlayback, BoneTransformsAfterSteppedFrames)
{
    struct Case {
        int frames;
        float rootX, rootY, turn, armX, armY;
    };
    const Case cases[] = {
        {0, 5.0f, 0.0f, 0.0f, 15.0f, 0.0f},
        {1, 6.8182f, -0.9091f, 0.14280f, 16.7164f, 0.5141f},
        {4, 12.2727f, -3.6364f, 0.57120f, 20.6853f, 1.7700f},
        {7, 17.7273f, -6.3636f, 0.99960f, 23.1337f, 2.0489f},
        {11, 25.0f, -10.0f, 1.57080f, 25.0f, 0.0f},
        {20, 25.0f, -10.0f, 1.57080f, 25.0f, 0.0f}, // completed: held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Armature* armature = Armature::create("crane");
        armature->getAnimation()->play("lift");
        step(armature, c.frames);
        const Mat4& root = armature->getBone("root")->getNodeToArmatureTransform();
        const Mat4& arm = armature->getBone("arm")->getNodeToArmatureTransform();
        EXPECT_NEAR(root.m[12], c.rootX, 1e-3);
        EXPECT_NEAR(root.m[13], c.rootY, 1e-3);
        EXPECT_NEAR(std::atan2(root.m[1], root.m[0]), c.turn, 1e-4);
        EXPECT_NEAR(arm.m[12], c.armX, 1e-3);
        EXPECT_NEAR(arm.m[13], c.armY, 1e-3);
        // The arm turns with its parent.
        EXPECT_NEAR(std::atan2(arm.m[1], arm.m[0]), c.turn, 1e-4);
    }
}

TEST_F(ArmaturePlayback, StallsAreSkippedAndSpeedScalesFrames)
{
    Armature* armature = Armature::create("crane");
    ArmatureAnimation* animation = armature->getAnimation();
    animation->play("lift");
    step(armature, 1);
    const float after1 = armature->getBone("root")->getWorldInfo()->x;
    armature->update(1.5f); // a stall: nothing moves
    EXPECT_FLOAT_EQ(armature->getBone("root")->getWorldInfo()->x, after1);

    animation->setSpeedScale(2);
    EXPECT_FLOAT_EQ(animation->getSpeedScale(), 2);
    step(armature, 2); // four more frames: five in all
    EXPECT_NEAR(armature->getBone("root")->getWorldInfo()->x, 5 + 20 * 5.0f / 11, 1e-3);
}

TEST_F(ArmaturePlayback, TheTransitionEasesOutAlongASine)
{
    RigBuilder rig("swing");
    rig.bone("b");
    RigBuilder::keys(rig.movement("out", 11, false), "b", {{0}, {10, 20, -10}});
    RigBuilder::keys(rig.movement("back", 5, true), "b", {{0, 0, 0, 0, 0, 4}, {4, 8, 0, 0, 0, 4}});
    rig.registerAll();
    Armature* armature = Armature::create("swing");
    armature->getAnimation()->play("out");
    step(armature, 11); // at (20, -10)
    // A 4-frame transition into "back": sin(n/4 * pi/2) of the way from
    // (20, -10) to its first key, whatever the keys' own easing.
    armature->getAnimation()->play("back", 4);
    for (int n = 1; n <= 3; ++n) {
        step(armature, 1);
        const float eased = static_cast<float>(std::sin(n / 4.0 * 1.5707963267948966));
        SCOPED_TRACE(n);
        EXPECT_NEAR(armature->getBone("b")->getWorldInfo()->x, 20 - 20 * eased, 1e-3);
        EXPECT_NEAR(armature->getBone("b")->getWorldInfo()->y, -10 + 10 * eased, 1e-3);
    }
}

// Root rests at (5, 0): a blended start leaves it where the last movement
// put it and ends on the new movement's first key.
TEST_F(ArmaturePlayback, ABlendedStartDoesNotJumpByTheRestOffset)
{
    Armature* armature = Armature::create("crane");
    armature->getAnimation()->play("lift");
    step(armature, 11);
    const Mat4& root = armature->getBone("root")->getNodeToArmatureTransform();
    ASSERT_NEAR(root.m[12], 25, 1e-3);
    armature->getAnimation()->play("wave", 4);
    EXPECT_NEAR(root.m[12], 25, 1e-3);
    EXPECT_NEAR(root.m[13], -10, 1e-3);
    step(armature, 4);
    EXPECT_NEAR(root.m[12], 5, 1e-3);
    EXPECT_NEAR(root.m[13], 0, 1e-3);
}

TEST_F(ArmaturePlayback, KeyFrameEasing)
{
    struct Case {
        int frameEasing;
        int movementEasing;
        int curve; // what the span eases by
    };
    // A frame's own type wins; 0 defers to the movement's; the custom cubic
    // without its eight parameters eases linearly instead of reading past them.
    const Case cases[] = {{0, 0, 0}, {4, 0, 4}, {7, 0, 7}, {0, 4, 4}, {-1, 0, -1}, {25, 0, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameEasing * 100 + c.movementEasing);
        RigBuilder rig("eased");
        rig.bone("b");
        MovementData* move = rig.movement("move", 11, false);
        move->easing = c.movementEasing;
        RigBuilder::keys(move, "b", {{0, 0, 0, 0, 0, c.frameEasing}, {10, 100}});
        rig.registerAll();
        Armature* armature = Armature::create("eased");
        armature->getAnimation()->play("move");
        for (int n = 1; n <= 10; n += 3) {
            step(armature, n == 1 ? 1 : 3);
            const float t = n / 11.0f;
            EXPECT_NEAR(armature->getBone("b")->getWorldInfo()->x, 100 * easeByTweenType(c.curve, nullptr, t), 1e-3)
                << "frame " << n;
        }
    }
}

TEST_F(ArmaturePlayback, HeldKeysAndNoTweenKeysStopInterpolation)
{
    RigBuilder rig("held");
    rig.bone("held");
    rig.bone("frozen");
    MovementData* move = rig.movement("move", 11, false);
    Key untweened{0, 10};
    untweened.tweened = false;
    RigBuilder::keys(move, "held", {untweened, {10, 100}});
    RigBuilder::keys(move, "frozen", {{0, 10, 0, 0, 0, Tween::kNoTween}, {10, 100}});
    rig.registerAll();
    Armature* armature = Armature::create("held");
    armature->getAnimation()->play("move");
    step(armature, 5);
    EXPECT_FLOAT_EQ(armature->getBone("held")->getWorldInfo()->x, 10);
    EXPECT_FLOAT_EQ(armature->getBone("frozen")->getWorldInfo()->x, 10);
    step(armature, 6); // the last key is reached and shown
    EXPECT_FLOAT_EQ(armature->getBone("held")->getWorldInfo()->x, 100);
}

TEST_F(ArmaturePlayback, MovementEventsComeInOrder)
{
    Armature* armature = Armature::create("crane");
    std::vector<std::string> events;
    record(armature, events);
    ArmatureAnimation* animation = armature->getAnimation();

    // With no transition the start arrives before play returns.
    animation->play("lift");
    EXPECT_EQ(events, std::vector<std::string>{"start:lift"});
    EXPECT_EQ(animation->getCurrentMovementID(), "lift");
    step(armature, 10);
    EXPECT_EQ(events.size(), 1u);
    step(armature, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"start:lift", "complete:lift"}));
    EXPECT_EQ(animation->getCurrentMovementID(), "");
    EXPECT_FALSE(animation->isPlaying());

    events.clear();
    animation->play("wave");
    step(armature, 10);
    EXPECT_EQ(events, (std::vector<std::string>{"start:wave", "loop:wave", "loop:wave"}));
}

TEST_F(ArmaturePlayback, AMovementWithATransitionStartsAfterIt)
{
    Armature* armature = Armature::create("crane");
    std::vector<std::string> events;
    record(armature, events);
    armature->getAnimation()->play("lift", 3);
    step(armature, 2);
    EXPECT_TRUE(events.empty());
    step(armature, 1);
    EXPECT_EQ(events, std::vector<std::string>{"start:lift"});
    step(armature, 11);
    EXPECT_EQ(events, (std::vector<std::string>{"start:lift", "complete:lift"}));
}

TEST_F(ArmaturePlayback, WithoutAListenerNothingIsQueued)
{
    Armature* armature = Armature::create("crane");
    armature->getAnimation()->play("lift");
    std::vector<std::string> events;
    record(armature, events); // the start was raised before this
    step(armature, 1);
    EXPECT_TRUE(events.empty());
}

TEST_F(ArmaturePlayback, FrameEventsComeOncePerKeyInOrderBeforeMovementEvents)
{
    RigBuilder rig("steps");
    rig.bone("foot");
    MovementData* walk = rig.movement("walk", 11, false);
    RigBuilder::keys(walk, "foot",
                     {{0, 0, 0, 0, 0, 0, "a"},
                      {2, 0, 0, 0, 0, 0, "b"},
                      {3, 0, 0, 0, 0, 0, "c"},
                      {4, 0, 0, 0, 0, 0, "d"},
                      {10, 0, 0, 0, 0, 0, "end"}});
    rig.registerAll();
    Armature* armature = Armature::create("steps");
    std::vector<std::string> events;
    record(armature, events);
    armature->getAnimation()->play("walk");
    EXPECT_EQ(events, (std::vector<std::string>{"foot:a@0/0", "start:walk"}));

    // Five frames reach played frame 4.5: three keys passed, one step.
    events.clear();
    step(armature, 1);
    armature->update(4 * kFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"foot:b@2/4", "foot:c@3/4", "foot:d@4/4"}));

    // The last key's event is raised in the frame that completes the
    // movement, and delivered first.
    events.clear();
    step(armature, 6);
    EXPECT_EQ(events, (std::vector<std::string>{"foot:end@10/10", "complete:walk"}));

    // Seeking raises no frame events.
    events.clear();
    armature->getAnimation()->gotoAndPlay(5);
    EXPECT_TRUE(events.empty());
}

TEST_F(ArmaturePlayback, MovementListsPlayEachMovementOnce)
{
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop);
        Armature* armature = Armature::create("crane");
        std::vector<std::string> events;
        record(armature, events);
        armature->getAnimation()->playWithNames({"lift", "wave"}, 0, loop);
        step(armature, 11 + 5 + 11);
        std::vector<std::string> expected{"start:lift", "complete:lift", "start:wave", "complete:wave"};
        if (loop)
            expected.insert(expected.end(), {"start:lift", "complete:lift", "start:wave"});
        EXPECT_EQ(events, expected);
    }
    // Indexes outside the names are refused whole.
    Armature* armature = Armature::create("crane");
    armature->getAnimation()->playWithIndexes({0, 7});
    armature->getAnimation()->playWithIndex(-1);
    armature->getAnimation()->playWithNames({}, 0, true);
    EXPECT_EQ(armature->getAnimation()->getMovementData(), nullptr);
    armature->getAnimation()->playWithIndex(1);
    EXPECT_EQ(armature->getAnimation()->getCurrentMovementID(), "wave");
}

TEST_F(ArmaturePlayback, SeekingSetsProgressAndPauses)
{
    Armature* armature = Armature::create("crane");
    ArmatureAnimation* animation = armature->getAnimation();
    animation->gotoAndPlay(3); // no movement yet: ignored
    EXPECT_FALSE(animation->isPlaying());
    animation->play("lift");
    animation->gotoAndPause(10);
    EXPECT_FLOAT_EQ(animation->getProgress(), 1.0f);
    EXPECT_TRUE(animation->isPaused());
    EXPECT_NEAR(armature->getBone("root")->getWorldInfo()->x, 25, 1e-3);
    animation->gotoAndPlay(11); // past the end: ignored
    EXPECT_TRUE(animation->isPaused());

    // A one-frame movement has no range to divide by.
    RigBuilder rig("blink");
    rig.bone("eye");
    RigBuilder::keys(rig.movement("blink", 1, false), "eye", {{0, 3}});
    rig.registerAll();
    Armature* blink = Armature::create("blink");
    blink->getAnimation()->play("blink");
    blink->getAnimation()->gotoAndPlay(0);
    EXPECT_FLOAT_EQ(blink->getAnimation()->getProgress(), 0.0f);
}

TEST_F(ArmaturePlayback, BonesOutsideTheMovementHideUnlessTheyIgnoreIt)
{
    Armature* armature = Armature::create("crane");
    Bone* arm = armature->getBone("arm");
    Bone* root = armature->getBone("root");
    root->setIgnoreMovementBoneData(true);
    armature->getAnimation()->play("lift");
    EXPECT_EQ(arm->getDisplayManager()->getCurrentDisplayIndex(), 0);
    // "wave" animates root and flag, not arm.
    armature->getAnimation()->play("wave");
    EXPECT_EQ(arm->getDisplayManager()->getCurrentDisplayIndex(), -1);
    EXPECT_TRUE(arm->getTween()->isCompleted());

    arm->setIgnoreMovementBoneData(true);
    armature->getAnimation()->play("lift");
    ASSERT_EQ(arm->getDisplayManager()->getCurrentDisplayIndex(), 0);
    const bool completed = arm->getTween()->isCompleted();
    const float progress = arm->getTween()->getProgress();
    armature->getAnimation()->play("wave");
    EXPECT_EQ(arm->getDisplayManager()->getCurrentDisplayIndex(), 0);
    EXPECT_EQ(arm->getTween()->isCompleted(), completed);
    EXPECT_EQ(arm->getTween()->getProgress(), progress);
}

// Listeners that take the armature (or its bones, or its player) away while
// they are being called: nothing is read from freed memory (the sanitizer
// build checks), and the frame goes on.
TEST_F(ArmaturePlayback, ListenersMayTakeTheArmatureAwayWhileCalled)
{
    using Action = std::function<void(Armature*, Bone*)>;
    const std::pair<const char*, Action> cases[] = {
        {"release the last reference", [](Armature* armature, Bone*) { armature->release(); }},
        {"rebuild", [](Armature* armature, Bone*) { armature->init("crane"); }},
        {"replace the player",
         [](Armature* armature, Bone*) { armature->setAnimation(ArmatureAnimation::create(armature)); }},
        {"remove the bone",
         [](Armature* armature, Bone* bone) {
             if (bone)
                 armature->removeBone(bone, true);
         }},
        {"drop the listeners",
         [](Armature* armature, Bone*) {
             armature->getAnimation()->setFrameEventCallFunc(nullptr);
             armature->getAnimation()->setMovementEventCallFunc(nullptr);
         }},
        {"play another", [](Armature* armature, Bone*) { armature->getAnimation()->play("wave"); }},
    };
    for (const auto& entry : cases) {
        const char* what = entry.first;
        const Action& action = entry.second;
        SCOPED_TRACE(what);
        RigBuilder rig("steps");
        rig.bone("foot");
        rig.bone("toe", "foot");
        MovementData* walk = rig.movement("walk", 3, false);
        RigBuilder::keys(walk, "foot", {{0}, {1, 0, 0, 0, 0, 0, "one"}, {2, 0, 0, 0, 0, 0, "two"}});
        RigBuilder::keys(walk, "toe", {{0, 0, 0, 0, 0, 0, "toe"}});
        RigBuilder::keys(rig.movement("wave", 5, true), "foot", {{0}});
        rig.registerAll();

        Armature* armature = Armature::create("steps");
        armature->retain(); // as a parent would
        PoolManager::getInstance()->getCurrentPool()->clear();
        bool acted = false;
        int calls = 0;
        const auto once = [&](Bone* bone) {
            ++calls;
            if (!acted) {
                acted = true;
                action(armature, bone);
            }
        };
        armature->getAnimation()->setFrameEventCallFunc([&](Bone* bone, const std::string&, int, int) { once(bone); });
        armature->getAnimation()->setMovementEventCallFunc(
            [&](Armature*, MovementEventType, const std::string&) { once(nullptr); });
        armature->getAnimation()->play("walk");
        EXPECT_TRUE(acted);
        if (std::string(what) != "release the last reference") {
            step(armature, 4);
            armature->release();
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_GE(calls, 1);
    }
}

// A player set on an armature plays it: the bones' frame events reach the
// new player, and the one it replaced (freed here) is never reached again.
TEST_F(ArmaturePlayback, ANewPlayerTakesTheBonesFrameEvents)
{
    RigBuilder rig("steps");
    rig.bone("foot");
    RigBuilder::keys(rig.movement("walk", 5, false), "foot", {{0, 0, 0, 0, 0, 0, "down"}, {2, 0, 0, 0, 0, 0, "up"}});
    rig.registerAll();
    Armature* armature = Armature::create("steps");
    armature->retain();
    int oldHeard = 0;
    armature->getAnimation()->setFrameEventCallFunc([&](Bone*, const std::string&, int, int) { ++oldHeard; });
    armature->getAnimation()->play("walk");
    EXPECT_EQ(oldHeard, 1);

    ArmatureAnimation* fresh = ArmatureAnimation::create(nullptr);
    fresh->setAnimationData(armature->getAnimation()->getAnimationData());
    armature->setAnimation(fresh);
    PoolManager::getInstance()->getCurrentPool()->clear(); // the old player goes
    ASSERT_EQ(armature->getAnimation(), fresh);
    std::vector<std::string> heard;
    fresh->setFrameEventCallFunc([&](Bone*, const std::string& name, int, int) { heard.push_back(name); });
    fresh->play("walk");
    step(armature, 5);
    EXPECT_EQ(heard, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(oldHeard, 1);
    armature->release();
}

TEST_F(ArmaturePlayback, ALoadedExportPlaysItsMovement)
{
    ge::test::ScratchFolder folder{"ALoadedExportPlaysItsMovement"};
    const std::string file = folder.write("hero.ExportJson", ge::test::kHeroJson);
    ArmatureDataManager::getInstance()->addArmatureFileInfo(file);
    Armature* hero = Armature::create("hero");
    ASSERT_NE(hero, nullptr);
    std::vector<std::string> events;
    record(hero, events);
    hero->getAnimation()->play("walk");
    EXPECT_EQ(hero->getAnimation()->getMovementCount(), 1);
    // Below data version 0.3 frames are absolute: the first key's (10, 20).
    EXPECT_NEAR(hero->getBone("body")->getWorldInfo()->x, 10, 1e-4);
    EXPECT_NEAR(hero->getBone("body")->getWorldInfo()->y, 20, 1e-4);
    step(hero, 12);
    EXPECT_NE(std::find(events.begin(), events.end(), "body:step@2/2"), events.end());
}

// The player keeps the movement it plays: the data may replace it under the
// same name, or be dropped, while it plays; seeking and speed changes read it.
TEST_F(ArmaturePlayback, ThePlayerKeepsTheMovementItPlays)
{
    Armature* armature = Armature::create("crane");
    armature->retain();
    ArmatureAnimation* animation = armature->getAnimation();
    animation->play("lift");
    MovementData* lift = animation->getMovementData();
    ASSERT_NE(lift, nullptr);
    lift->retain();

    MovementData* replacement = MovementData::create();
    replacement->name = "lift";
    replacement->duration = 3;
    animation->getAnimationData()->addMovement(replacement);
    animation->setAnimationData(AnimationData::create());
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The data let go of it; the player (and this test) did not.
    EXPECT_EQ(lift->getReferenceCount(), 2u);
    EXPECT_EQ(animation->getMovementData(), lift);
    animation->setSpeedScale(2);
    animation->gotoAndPlay(5);
    EXPECT_EQ(animation->getCurrentMovementID(), "lift");

    armature->release();
    EXPECT_EQ(lift->getReferenceCount(), 1u);
    lift->release();
}
