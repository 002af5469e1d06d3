// The timeline player run to given frames: property values at and between
// keyframes, tweens, callbacks and sounds, chained sequences, and callbacks
// that tear down what runs them.

#include "engine/actions/ActionInstant.h"
#include "engine/editor-support/builder/BuilderActions.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/engine/editor-support/builder/BuilderFixture.h"
#include "tests/support/LogCapture.h"

#include <vector>

using namespace ge;
using namespace ge::builder;
using namespace ge::test::builder;

namespace {

// A child sprite animated in sequence 0 ("walk", 2 seconds): position
// (0,0) -> (100,0) -> (100,50), opacity 255 -> 55, hidden from 1 second,
// two turns; sequence 1 ("rest") animates only the rotation.
Document walker()
{
    Document d;
    // The arguments are name, id and length in seconds. The ids are what the animations below and
    // autoPlay refer to.
    d.sequences = {sequence("walk", 0, 2), sequence("rest", 1, 1)};
    // These base values equal the first keyframes of "walk". Position, opacity and visibility
    // return to them when "rest" runs, since it has no keyframes for those.
    NodeRecord sprite = node("GESprite", {position(0, 0), byteProperty("opacity", 255), flag("visible", true),
                                          number(kDegrees, "rotation", 0)});
    // Indexed by sequence id; a keyframe is a time and a value. The position moves 100 to the
    // right in the first second and 50 along y in the next, while the rotation turns 720 / 2 = 360
    // degrees a second.
    sprite.animations[0] = {
        AnimatedProperty{
            "position", kPosition, {{0, pairValue(0, 0)}, {1, pairValue(100, 0)}, {2, pairValue(100, 50)}}},
        AnimatedProperty{"opacity", kByte, {{0, byteValue(255)}, {2, byteValue(55)}}},
        AnimatedProperty{"visible", kBool, {{0, byteValue(1)}, {1, byteValue(0)}}},
        AnimatedProperty{"rotation", kDegrees, {{0, floatValue(0)}, {2, floatValue(720)}}},
    };
    // The first keyframe is at 1 second, where the sequence itself ends, so this rotation plays on
    // after "rest" counts as completed. The tween test below relies on that.
    sprite.animations[1] = {AnimatedProperty{"rotation", kDegrees, {{1, floatValue(90)}, {2, floatValue(180)}}}};
    d.root = node("GENode", {}, {sprite});
    d.autoPlay = 0;
    return d;
}

// An owner that resolves keyframe callbacks by name.
class Listener : public Ref, public BuilderSelectorResolver {
public:
    MenuHandler resolveMenuItemHandler(Ref*, const char*) override { return nullptr; }
    ControlHandler resolveControlHandler(Ref*, const char*) override { return nullptr; }
    KeyframeHandler resolveKeyframeCallback(Ref*, const char* name) override
    {
        // A name other than "onBeat" gets a null handler, which the reader has to cope with. The
        // cast turns a member pointer of this class into the general handler type, so the handler
        // may only be called on a Listener.
        return std::string(name) == "onBeat" ? static_cast<KeyframeHandler>(&Listener::onBeat) : nullptr;
    }
    void onBeat(Node*) { ++beats; }
    int beats = 0;
};

} // namespace

class BuilderTimeline : public BuilderFixture {
protected:
    // Looks the child up through _root at each call, so it must not be used once a test has set
    // _root to null.
    Node* sprite() { return _root->getChildren().at(0); }
};

TEST_F(BuilderTimeline, PropertiesAtAndBetweenKeyframes)
{
    ASSERT_NE(read(walker()), nullptr);
    BuilderAnimationManager* manager = managerOf(_root);
    EXPECT_STREQ(manager->getRunningSequenceName(), "walk");
    EXPECT_EQ(sprite()->getPosition(), Vec2(0, 0));
    step(0.5f);
    // Halfway through the first second: 100 x 0.5 = 50, and 720 x 0.5 / 2 = 180 degrees.
    EXPECT_NEAR(sprite()->getPosition().x, 50, 1);
    EXPECT_NEAR(sprite()->getRotation(), 180, 3);
    EXPECT_TRUE(sprite()->isVisible());
    step(0.5f);
    EXPECT_NEAR(sprite()->getPosition().x, 100, 0.5f);
    EXPECT_NEAR(sprite()->getRotation(), 360, 3);
    step(0.25f);
    EXPECT_FALSE(sprite()->isVisible()); // switched at the end of its interval
    // At 1.25 seconds a quarter of the second stretch has passed: 50 x 0.25 = 12.5.
    EXPECT_NEAR(sprite()->getPosition().y, 12.5f, 1);
    step(0.8f);
    // The steps add up to 2.05 seconds, past the end, so the last keyframes must hold exactly. The
    // rotation stays at 720 and isn't wrapped to 0.
    EXPECT_EQ(sprite()->getPosition(), Vec2(100, 50));
    EXPECT_EQ(sprite()->getOpacity(), 55);
    EXPECT_FLOAT_EQ(sprite()->getRotation(), 720);
    // A finished sequence that chains to none leaves the player idle: the running name is null,
    // while the last completed name stays readable.
    EXPECT_EQ(manager->getRunningSequenceName(), nullptr);
    EXPECT_EQ(manager->getLastCompletedSequenceName(), "walk");
}

TEST_F(BuilderTimeline, RunningAnotherSequenceResetsAndTweens)
{
    ASSERT_NE(read(walker()), nullptr);
    BuilderAnimationManager* manager = managerOf(_root);
    // Plays "walk" to its end first, so the tween starts from (100, 50), opacity 55, hidden and
    // 720 degrees, all of them different from the base values.
    step(2.1f);
    // "rest" animates only the rotation: with tween 0.5 everything else goes
    // back to its base value over half a second, the rotation to its first
    // keyframe, and its timeline starts after 1 + 0.5 seconds.
    manager->runAnimationsForSequenceNamedTweenDuration("rest", 0.5f);
    EXPECT_STREQ(manager->getRunningSequenceName(), "rest");
    // Starting a tween moves nothing by itself; the values change with the steps that follow.
    EXPECT_EQ(sprite()->getPosition(), Vec2(100, 50));
    step(0.25f);
    // Half of the 0.5 second tween is over, so x is halfway from 100 back to 0. Visibility can't
    // be blended and is still off; it switches when the tween ends.
    EXPECT_NEAR(sprite()->getPosition().x, 50, 2);
    EXPECT_FALSE(sprite()->isVisible());
    step(0.3f);
    EXPECT_EQ(sprite()->getPosition(), Vec2(0, 0));
    EXPECT_EQ(sprite()->getOpacity(), 255);
    EXPECT_TRUE(sprite()->isVisible());
    // At 0.55 seconds the tween has taken the rotation from 720 to 90, the first keyframe of
    // "rest", and not to its base value 0.
    EXPECT_NEAR(sprite()->getRotation(), 90, 0.5f);
    EXPECT_STREQ(manager->getRunningSequenceName(), "rest");
    step(1.0f); // 1.55 s: past duration + tween; the rotation timeline has just started
    // The keyframes start at 1 + 0.5 = 1.5 seconds, so 0.05 seconds of them have played: 90 + 90 x
    // 0.05 = 94.5.
    EXPECT_NEAR(sprite()->getRotation(), 94.5f, 3);
    EXPECT_EQ(manager->getRunningSequenceName(), nullptr);

    // With tween 0 every property is set at once.
    manager->runAnimationsForSequenceIdTweenDuration(0, 0);
    // Checked without a step in between, so the values must have been set during the call itself.
    EXPECT_EQ(sprite()->getPosition(), Vec2(0, 0));
    EXPECT_FLOAT_EQ(sprite()->getRotation(), 0);
}

TEST_F(BuilderTimeline, ChainedSequencesAndUnknownOnes)
{
    Document d = walker();
    // The fourth argument is the id of the sequence to run next: "walk" leads to "rest", and
    // "rest" to itself.
    d.sequences = {sequence("walk", 0, 2, 1), sequence("rest", 1, 1, 1)};
    ASSERT_NE(read(d), nullptr);
    BuilderAnimationManager* manager = managerOf(_root);
    step(2.05f);
    EXPECT_STREQ(manager->getRunningSequenceName(), "rest");
    EXPECT_EQ(manager->getLastCompletedSequenceName(), "walk");
    step(3.05f); // "rest" chains to itself: it keeps running
    EXPECT_STREQ(manager->getRunningSequenceName(), "rest");
    EXPECT_EQ(manager->getLastCompletedSequenceName(), "rest");

    // A name or id no sequence has changes nothing.
    const Vec2 before = sprite()->getPosition();
    // Both calls are followed by no step, so an unchanged position shows that a refused run didn't
    // reset the sprite to its base values.
    LogCapture log;
    manager->runAnimationsForSequenceNamed("nope");
    manager->runAnimationsForSequenceIdTweenDuration(42, 1);
    EXPECT_STREQ(manager->getRunningSequenceName(), "rest");
    EXPECT_EQ(sprite()->getPosition(), before);
    EXPECT_TRUE(log.contains("no sequence with id 42"));
}

TEST_F(BuilderTimeline, CallbackKeyframesOnAResolverOwnerAndSoundKeys)
{
    // The test holds the owner's reference and releases it last, once the document whose callbacks
    // point at it is gone.
    auto* owner = new Listener();
    Document d = walker();
    // A key is a time, a name and a target, where 2 stands for the owner and 1 for the document
    // root. The two equal keys at 1 second must both fire, and neither may be merged with the
    // other.
    d.sequences[0].callbacks = {CallbackKey{0, "onBeat", 2}, CallbackKey{1, "onBeat", 2}, CallbackKey{1, "onBeat", 2},
                                CallbackKey{1.5f, "onUnknown", 2}, CallbackKey{1.5f, "onBeat", 1}};
    // No such sound file is written. The key is there to give the sequence a sound channel, and
    // the run has to go on past it.
    d.sequences[0].sounds = {SoundKey{0.5f, "missing-sound.wav", 1.5f, 0.2f, 0.8f}};
    ASSERT_NE(read(d, owner), nullptr);
    step(0.1f);
    EXPECT_EQ(owner->beats, 1);
    // Now at 1.1 seconds: the key at 0 gave one beat and the pair at 1 second two more.
    step(1.0f);
    EXPECT_EQ(owner->beats, 3); // the two at 1 second, no zero delay between
    step(1.0f);
    EXPECT_EQ(owner->beats, 3); // the root is no resolver: nothing for target 1

    BuilderSequence* walk = managerOf(_root)->sequenceWithId(0);
    ASSERT_NE(walk->getSoundChannel(), nullptr);
    // The player can turn a channel back into an action. A null channel gives a null action, and a
    // sequence without callbacks has a null channel, not an empty one.
    EXPECT_NE(managerOf(_root)->actionForSoundChannel(walk->getSoundChannel()), nullptr);
    EXPECT_EQ(managerOf(_root)->actionForSoundChannel(nullptr), nullptr);
    EXPECT_EQ(managerOf(_root)->sequenceWithId(1)->getCallbackChannel(), nullptr);
    _root->removeFromParent();
    _root->release();
    // The reference is given up above, so the pointer is cleared to keep later code from using it.
    _root = nullptr;
    owner->release();
}

TEST_F(BuilderTimeline, ScriptControlledCallbacksUseTheStoredFunctions)
{
    Document d = walker();
    d.scriptControlled = true;
    // Target 7 is neither the root nor the owner. In a script-controlled document the key is
    // recorded all the same.
    d.sequences[0].callbacks = {CallbackKey{0.5f, "hit", 2}, CallbackKey{1, "miss", 7}};
    ASSERT_NE(read(d), nullptr);
    BuilderAnimationManager* manager = managerOf(_root);
    ASSERT_EQ(manager->getKeyframeCallbacks().size(), 2u);
    // The recorded text is the target, a colon and the name. The same text is the key under which
    // a function is stored below, so the two must match exactly.
    EXPECT_EQ(manager->getKeyframeCallbacks()[0].asString(), "2:hit");
    EXPECT_EQ(manager->getKeyframeCallbacks()[1].asString(), "7:miss");
    std::vector<std::string> calls;
    manager->setCallFuncForLuaCallbackNamed(CallFunc::create([&calls] { calls.push_back("hit"); }), "2:hit");
    manager->setCallFuncForLuaCallbackNamed(CallFunc::create([&calls] { calls.push_back("miss"); }), "7:miss");
    manager->runAnimationsForSequenceNamed("walk"); // the auto-play run had no functions yet
    // 1.1 seconds cover the keys at 0.5 and at 1, which must fire in the order of their times.
    step(1.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"hit", "miss"}));
}

TEST_F(BuilderTimeline, CallbacksMayTearDownWhatRunsThem)
{
    Document d = walker();
    d.scriptControlled = true;
    // Both keys share one time, so the second is still due when the first tears down the sequence
    // around it.
    d.sequences[0].callbacks = {CallbackKey{0.5f, "stop", 1}, CallbackKey{0.5f, "after", 1}};
    // "walk" chains to itself. If some of it survived a teardown, it would go on playing and show
    // up in the later steps.
    d.sequences[0].chained = 0;

    // A callback that restarts its own player during its call.
    ASSERT_NE(read(d), nullptr);
    BuilderAnimationManager* manager = managerOf(_root);
    int restarts = 0, afters = 0;
    // The limit of 3 stops a chain of restarts if the callback is run again; "rest" has no
    // callbacks, so one call is expected.
    manager->setCallFuncForLuaCallbackNamed(CallFunc::create([&] {
                                                if (++restarts < 3)
                                                    manager->runAnimationsForSequenceNamed("rest");
                                            }),
                                            "1:stop");
    manager->setCallFuncForLuaCallbackNamed(CallFunc::create([&] { ++afters; }), "1:after");
    // Started again because the run begun by the read had no functions stored yet.
    manager->runAnimationsForSequenceNamed("walk");
    step(0.6f);
    EXPECT_EQ(restarts, 1);
    EXPECT_STREQ(manager->getRunningSequenceName(), "rest");

    // A callback that removes the document from the scene and drops the last
    // reference to it while its own action runs.
    manager->setCallFuncForLuaCallbackNamed(CallFunc::create([this] {
                                                _root->removeFromParent();
                                                _root->release();
                                                // Clearing the pointer shows that the callback ran
                                                // and keeps the root from being released a second
                                                // time.
                                                _root = nullptr;
                                            }),
                                            "1:stop");
    manager->runAnimationsForSequenceNamed("walk");
    step(0.6f);
    // The document is torn down at this point, so the player pointer must not be used any more
    // either.
    EXPECT_EQ(_root, nullptr);
    step(2.0f); // nothing left runs
}

// A script may hold the player after its document is gone: the player then
// has no root and runs nothing, instead of reaching the freed one.
TEST_F(BuilderTimeline, APlayerHeldPastItsDocumentRunsNothing)
{
    ASSERT_NE(read(walker()), nullptr);
    BuilderAnimationManager* manager = managerOf(_root);
    // This reference keeps the player past its root; it is matched by the release at the end.
    manager->retain();
    EXPECT_EQ(manager->getRootNode(), _root);
    _root->removeFromParent();
    _root->release();
    _root = nullptr;
    newReader(); // the reader that read it lets go of its roots too
    // Autoreleased objects stay referenced until the pool is emptied. The root can go away only
    // now, after the scene, the test and the reader have let go.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(manager->getRootNode(), nullptr);
    manager->runAnimationsForSequenceNamed("walk");
    EXPECT_EQ(manager->getRunningSequenceName(), nullptr);
    manager->release();
}

TEST_F(BuilderTimeline, EasingsAndUnknownPropertyNames)
{
    Document d = walker();
    NodeRecord& record = d.root.children[0];
    record.animations[0][0].keyframes[0].easing = 2; // ease in, rate 2
    record.animations[0][0].keyframes[0].option = 2;
    // Without this the opacity at 0.5 seconds would be 255 - 200 x 0.25 = 205. With it the end
    // value 55 is there from the start.
    record.animations[0][1].keyframes[0].easing = 0; // instant
    // No node has this property. The reader must log it and still build the sprite and its other
    // animations.
    record.animations[0].push_back(AnimatedProperty{"wobble", kDegrees, {{0, floatValue(0)}, {1, floatValue(9)}}});
    // The document sets no base value for the skew, so the animation has to work without one.
    // After 0.5 of 1 second it is at 10 x 0.5 = 5.
    record.animations[0].push_back(
        AnimatedProperty{"skew", kFloatPair, {{0, pairValue(0, 0)}, {1, pairValue(10, 0), 99}}});
    LogCapture log;
    ASSERT_NE(read(d), nullptr);
    step(0.5f);
    EXPECT_NEAR(sprite()->getPosition().x, 25, 1.5f); // 100 * 0.5^2
    EXPECT_EQ(sprite()->getOpacity(), 55); // at its end value at once
    EXPECT_NEAR(sprite()->getSkewX(), 5, 0.5f); // an unknown easing plays linearly
    EXPECT_TRUE(log.contains("BuilderReader: Failed to create animation for property: wobble"));
    EXPECT_TRUE(log.contains("unsupported property name is wobble"));
}

TEST(BuilderActions, RotationsTakeTheStraightDifference)
{
    Node* node = Node::create();
    auto* rotate = BuilderRotateTo::create(2, 720);
    rotate->startWithTarget(node);
    // update takes the share of the action done, from 0 to 1, and not seconds: half of 720 is 360.
    // Going the shortest way round would turn nothing, as 720 and 0 look alike.
    rotate->update(0.5f);
    EXPECT_FLOAT_EQ(node->getRotation(), 360);
    // This action has no reverse, so callers must expect null.
    EXPECT_EQ(rotate->reverse(), nullptr);

    node->setRotation(350);
    auto* back = BuilderRotateTo::create(1, 10);
    // The start angle is taken here, so the rotation has to be set before. From 350 to 10 the
    // middle is 180; the shorter way would have passed through 360.
    back->startWithTarget(node);
    back->update(0.5f);
    EXPECT_FLOAT_EQ(node->getRotation(), 180);

    node->setRotation(0);
    auto* skew = BuilderRotateXTo::create(1, 40);
    skew->startWithTarget(node);
    skew->update(1);
    EXPECT_FLOAT_EQ(node->getRotationSkewX(), 40);
    EXPECT_FLOAT_EQ(node->getRotationSkewY(), 0);
    auto* skewY = BuilderRotateYTo::create(1, -20);
    skewY->startWithTarget(node);
    skewY->update(0.5f);
    // Half of -20. The X value stays at the 40 set before, as the two actions write separate axes.
    EXPECT_FLOAT_EQ(node->getRotationSkewY(), -10);
    EXPECT_FLOAT_EQ(node->getRotationSkewX(), 40);
}

TEST(BuilderActions, InstantEaseJumpsToTheEndAndItsCopiesAreIndependent)
{
    Node* first = Node::create();
    Node* second = Node::create();
    auto* ease = BuilderEaseInstant::create(BuilderRotateTo::create(2, 90));
    ASSERT_NE(ease, nullptr);
    // Without an inner action there is nothing to wrap, and create returns null.
    EXPECT_EQ(BuilderEaseInstant::create(nullptr), nullptr);
    auto* copy = ease->clone();
    ease->startWithTarget(first);
    copy->startWithTarget(second);
    ease->update(0.1f);
    // A progress of 0.1 already gives the end angle, where a plain rotation would be at 9.
    EXPECT_FLOAT_EQ(first->getRotation(), 90);
    EXPECT_FLOAT_EQ(second->getRotation(), 0); // the copy's inner action is its own
    EXPECT_NE(ease->getInnerAction(), copy->getInnerAction());
    // The jump doesn't shorten the action: update sets the value but leaves the action running.
    EXPECT_FALSE(ease->isDone());

    auto* sound = BuilderSoundEffect::create("a.wav", 1, 0, 1);
    auto* soundReverse = sound->reverse();
    ASSERT_NE(soundReverse, nullptr);
    EXPECT_EQ(soundReverse->getFile(), "a.wav");
    // A null frame is accepted here, and the reverse still exists.
    EXPECT_NE(BuilderSetSpriteFrame::create(nullptr)->reverse(), nullptr);
}

TEST_F(BuilderTimeline, FrameKeyframesAddTheirSheetOnceAndSwitchAtTheEndOfTheirInterval)
{
    auto* texture = new Texture2D();
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 4, 4)), "walk-1.png");
    cache->addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(4, 0, 4, 4)), "walk-2.png");
    Document d;
    d.sequences = {sequence("walk", 0, 1)};
    d.autoPlay = 0;
    // walk.plist is named three times, here and in both keyframes, yet the reader must list it
    // once.
    NodeRecord sprite = node("GESprite", {spriteFrame("displayFrame", "walk.plist", "walk-1.png")});
    sprite.animations[0] = {AnimatedProperty{
        "displayFrame",
        kSpriteFrame,
        {{0, frameValue("walk.plist", "walk-1.png")}, {0.5f, frameValue("walk.plist", "walk-2.png")}}}};
    d.root = node("GENode", {}, {sprite});
    ASSERT_NE(read(d), nullptr);
    EXPECT_EQ(reader()->getLoadedSpriteSheets().size(), 1u);
    auto* walker = dynamic_cast<Sprite*>(_root->getChildren().at(0));
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->getSpriteFrame(), cache->getSpriteFrameByName("walk-1.png"));
    step(0.4f);
    // The second frame is due at 0.5 seconds. At 0.4 the first still shows, as frames can't be
    // blended; at 0.6 the switch has happened.
    EXPECT_EQ(walker->getSpriteFrame(), cache->getSpriteFrameByName("walk-1.png"));
    step(0.2f);
    EXPECT_EQ(walker->getSpriteFrame(), cache->getSpriteFrameByName("walk-2.png"));
    cache->removeSpriteFrameByName("walk-1.png");
    cache->removeSpriteFrameByName("walk-2.png");
    texture->release();
}
