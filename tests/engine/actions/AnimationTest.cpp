/*
 * Tests sprite animations from the list file to the frame on screen. The fixture writes a small
 * sheet to a scratch folder and collects log lines; the list tests then build property lists from
 * text helpers, let AnimationCache read them and compare the frames with those in
 * SpriteFrameCache. The playback tests build an Animation in code and move an Animate through time
 * with a SteppedRunner. Director, event dispatcher, caches and pool are shared by the whole
 * process, so TearDown has to reset them before the next test.
 */
#include "SteppedRunner.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/Animate.h"
#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/platform/Image.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/FuzzSeeds.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace ge;

namespace {

// Property-list text builders.
std::string key(const std::string& name, const std::string& value)
{
    // The value must already be a complete element, and the name goes in unescaped, so it may not
    // contain markup characters.
    return "<key>" + name + "</key>" + value;
}
std::string str(const std::string& text)
{
    return "<string>" + text + "</string>";
}
std::string integer(int value)
{
    return "<integer>" + std::to_string(value) + "</integer>";
}
std::string real(float value)
{
    // std::to_string writes six decimals, so 0.25f becomes 0.250000.
    return "<real>" + std::to_string(value) + "</real>";
}
std::string dict(const std::string& body)
{
    return "<dict>" + body + "</dict>";
}
std::string array(const std::vector<std::string>& items)
{
    std::string body;
    for (const std::string& item : items)
        body += item;
    return "<array>" + body + "</array>";
}
std::string plist(const std::string& body)
{
    // The body is a run of key and value pairs; the outer dictionary is added here.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + dict(body) + "</plist>";
}

// The log sink is a plain function without access to the fixture, so it finds the running test's
// lines through this pointer. While it is null, lines are dropped.
std::vector<std::string>* s_lines = nullptr;
void collectLine(const char* line, std::size_t length, void*)
{
    // Cuts one trailing newline, so "abc\n" with length 4 is kept as three characters. The length
    // is tested first, because an empty line has no last character to look at.
    if (s_lines)
        s_lines->emplace_back(line, length && line[length - 1] == '\n' ? length - 1 : length);
}

// Frames "a", "b", "c" and "d" of a 4 x 1 sheet, written as files; the tests
// write animation lists beside it.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::useGLContext())
            GTEST_SKIP() << "no EGL display";
        Director::getInstance()->getEventDispatcher()->setEnabled(true);
        // Process id and test name keep tests that run at the same time out of each other's
        // folders; removing the folder first clears what an earlier run may have left.
        dir = fs::temp_directory_path() / ("ge-animations-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "art");
        const std::vector<Color4B> pixels = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 255}};
        auto* image = new Image();
        // Four RGBA pixels of 4 bytes each give the 16 bytes passed here for a 4 x 1 image.
        image->initWithRawData(reinterpret_cast<const unsigned char*>(pixels.data()), 16, 4, 1, 8, false);
        ASSERT_TRUE(image->saveToFile((dir / "art/sheet.png").string(), false));
        image->release();
        std::string frames;
        // Frame i is the single pixel at x = i, so "c" gets the rectangle {{2,0},{1,1}}.
        for (int i = 0; i < 4; ++i)
            frames +=
                key(std::string(1, static_cast<char>('a' + i)),
                    dict(key("frame", str("{{" + std::to_string(i) + ",0},{1,1}}")) + key("sourceSize", str("{1,1}"))));
        write("art/sheet.plist", plist(key("frames", dict(frames)) + key("metadata", dict(key("format", integer(2))))));
        s_lines = &lines;
        // The sink is installed last, so that nothing logged while the sheet is written ends up in
        // lines.
        setLogSink(&collectLine, nullptr);
    }
    void TearDown() override
    {
        // Logging is detached first, because the clean-up below may log and must not write into
        // this fixture's lines.
        setLogSink(nullptr, nullptr);
        s_lines = nullptr;
        AnimationCache::destroyInstance();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        fs::remove_all(dir);
        // The director's GL objects belong to this context: the next test starts afresh.
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
        // The pool goes last, after the caches have dropped their own references.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // The folder must exist already, as the stream does not create it. The temporary stream is
    // closed at the end of its statement, so the file is complete when a cache reads it.
    std::string write(const std::string& rel, const std::string& text)
    {
        const fs::path path = dir / rel;
        std::ofstream(path, std::ios::binary) << text;
        ge::test::keepAsFuzzSeed("animations", text);
        return path.string();
    }

    // Gives null for a name whose sheet has not been loaded, so a comparison with it means
    // something only after a load.
    SpriteFrame* frame(const char* name) { return SpriteFrameCache::getInstance()->getSpriteFrameByName(name); }
    void loadSheet() { SpriteFrameCache::getInstance()->addSpriteFramesWithFile((dir / "art/sheet.plist").string()); }

    // Frames of the given delay units, 0.1 s per unit.
    Animation* animation(const std::vector<float>& units, const std::vector<ValueMap>& infos = {})
    {
        loadSheet();
        Vector<AnimationFrame*> frames;
        // Names run from 'a' upwards and the sheet ends at 'd', so at most four units make sense.
        // Frames beyond the end of infos get an empty dictionary.
        for (std::size_t i = 0; i < units.size(); ++i)
            frames.pushBack(AnimationFrame::create(frame(std::string(1, static_cast<char>('a' + i)).c_str()), units[i],
                                                   i < infos.size() ? infos[i] : ValueMap()));
        return Animation::create(frames, 0.1f, 1);
    }

    fs::path dir;
    std::vector<std::string> lines;
};

TEST_F(AnimationTest, ReadsBothListFormatsWithTheirSheets)
{
    // One entry has an unknown frame between two good ones, one has no known frame at all, and one
    // is not a dictionary.
    const std::string version1 =
        key("walk", dict(key("frames", array({str("a"), str("missing"), str("c")})) + key("delay", real(0.25f)))) +
        key("ghost", dict(key("frames", array({str("nowhere")})) + key("delay", real(1)))) +
        key("broken", str("not an entry"));
    write("v1.plist", plist(key("animations", dict(version1)) +
                            key("properties", dict(key("format", integer(1)) +
                                                   key("spritesheets", array({str("art/sheet.plist")}))))));
    AnimationCache* cache = AnimationCache::getInstance();
    cache->addAnimationsWithFile((dir / "v1.plist").string());

    Animation* walk = cache->getAnimation("walk");
    ASSERT_NE(walk, nullptr) << "the sheet is read relative to the list";
    ASSERT_EQ(walk->getFrames().size(), 2u);
    // The unknown name is skipped without spoiling the entry, so "c" moves up to index 1.
    EXPECT_EQ(walk->getFrames().at(1)->getSpriteFrame(), frame("c"));
    EXPECT_FLOAT_EQ(walk->getDelayPerUnit(), 0.25f);
    // In format 1 each frame counts as one delay unit: two frames, two units, 0.5 s in all.
    EXPECT_FLOAT_EQ(walk->getTotalDelayUnits(), 2);
    EXPECT_EQ(walk->getLoops(), 1u);
    EXPECT_FALSE(walk->getRestoreOriginalFrame());
    EXPECT_EQ(cache->getAnimation("ghost"), nullptr) << "no frame found: no animation";
    EXPECT_EQ(cache->getAnimation("broken"), nullptr);

    const std::string frame2 = dict(key("spriteframe", str("b")) + key("delayUnits", real(2)) +
                                    key("notification", dict(key("hit", integer(3)))));
    // This list names no sheet: its frames are found because the first list has already loaded
    // them.
    const std::string version2 =
        key("jump", dict(key("frames", array({dict(key("spriteframe", str("a")) + key("delayUnits", real(1))), frame2,
                                              dict(key("spriteframe", str("d")) + key("notification", str("x"))),
                                              str("not a frame")})) +
                         key("delayPerUnit", real(0.5f)) + key("loops", integer(3)) +
                         key("restoreOriginalFrame", str("true")))) +
        key("empty", dict(key("frames", array({dict(key("spriteframe", str("nowhere")))})))) +
        key("shapeless", dict(key("frames", dict(key("a", str("b"))))));
    write("v2.plist", plist(key("animations", dict(version2)) + key("properties", dict(key("format", integer(2))))));
    cache->addAnimationsWithFile((dir / "v2.plist").string());

    Animation* jump = cache->getAnimation("jump");
    ASSERT_NE(jump, nullptr);
    ASSERT_EQ(jump->getFrames().size(), 3u);
    // The units are 1, 2 and 0: the third frame gives no delayUnits and adds nothing, and the
    // string in the array is no frame.
    EXPECT_FLOAT_EQ(jump->getTotalDelayUnits(), 3);
    EXPECT_FLOAT_EQ(jump->getDelayPerUnit(), 0.5f);
    EXPECT_EQ(jump->getLoops(), 3u);
    EXPECT_TRUE(jump->getRestoreOriginalFrame());
    EXPECT_EQ(jump->getFrames().at(1)->getUserInfo().at("hit").asInt(), 3);
    EXPECT_TRUE(jump->getFrames().at(2)->getUserInfo().empty()) << "a notification that is no dictionary";
    ASSERT_NE(cache->getAnimation("empty"), nullptr) << "format 2 keeps an animation without frames";
    EXPECT_TRUE(cache->getAnimation("empty")->getFrames().empty());
    // Here the frames are a dictionary instead of an array, and the entry is left out altogether.
    EXPECT_EQ(cache->getAnimation("shapeless"), nullptr);

    write("v9.plist", plist(key("animations", dict(version1)) + key("properties", dict(key("format", integer(9))))));
    // The entry from the first list has to go, or the lookup below would find that one.
    cache->removeAnimation("walk");
    cache->addAnimationsWithFile((dir / "v9.plist").string());
    EXPECT_EQ(cache->getAnimation("walk"), nullptr) << "an unknown format adds nothing";

    // Earlier loads may have logged too; clearing here makes the count of two cover just these two
    // calls.
    lines.clear();
    cache->addAnimationsWithFile("");
    cache->addAnimationsWithFile((dir / "none.plist").string());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "addAnimationsWithFile error:file name is empty!");
    EXPECT_EQ(lines[1], "AnimationCache::addAnimationsWithFile error:" + (dir / "none.plist").string() + " not exist!");
}

TEST_F(AnimationTest, SheetsNamedOutsideTheListsFolderAreNotRead)
{
    // A tampered list may not make the caches read any file beyond its folder.
    const ge::test::NoFuzzSeeds namesTheScratchFolder;
    // The folder lies beside art, so both paths below name a sheet that really exists. It is
    // refused for where it lies, not because it is missing.
    fs::create_directories(dir / "lists");
    const std::string walk = key("walk", dict(key("frames", array({str("a")})) + key("delay", real(0.25f))));
    AnimationCache* cache = AnimationCache::getInstance();
    for (const std::string& sheet : {std::string("../art/sheet.plist"), (dir / "art/sheet.plist").string()}) {
        SCOPED_TRACE(sheet);
        write("lists/walk.plist",
              plist(key("animations", dict(walk)) +
                    key("properties", dict(key("format", integer(1)) + key("spritesheets", array({str(sheet)}))))));
        lines.clear();
        cache->addAnimationsWithFile((dir / "lists/walk.plist").string());
        // With the sheet refused, the list's only frame is unknown, and so the animation is not
        // added either.
        EXPECT_EQ(frame("a"), nullptr);
        EXPECT_EQ(cache->getAnimation("walk"), nullptr);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("outside"), std::string::npos) << lines[0];
    }
}

TEST_F(AnimationTest, CacheReplacesAndReleasesByName)
{
    AnimationCache* cache = AnimationCache::getInstance();
    Animation* first = Animation::create();
    // The starting count already includes the reference the pool will drop later, so the checks
    // are relative to it.
    const auto held = first->getReferenceCount();
    cache->addAnimation(first, "run");
    EXPECT_EQ(first->getReferenceCount(), held + 1);
    // Adding the same object again must neither leak a reference nor drop the last one on the way.
    cache->addAnimation(first, "run");
    EXPECT_EQ(first->getReferenceCount(), held + 1) << "the same object under its own name stays alive";
    cache->addAnimation(Animation::create(), "run");
    // Replacing the entry gives back the cache's reference to the old animation.
    EXPECT_EQ(first->getReferenceCount(), held);
    cache->removeAnimation("");
    cache->removeAnimation("run");
    EXPECT_EQ(cache->getAnimation("run"), nullptr);
}

TEST_F(AnimationTest, FramesBeginAtTheirSplitTimesAndLoops)
{
    SteppedRunner runner;
    Sprite* sprite = Sprite::create();
    Animation* anim = animation({1, 2, 1});
    Animate* animate = Animate::create(anim);
    // The 1 + 2 + 1 units of 0.1 s make 0.4 s, and the frames begin at 0, 0.1 and 0.3 s.
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.4f);
    runner.run(animate, sprite);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("a"));
    runner.advanceTo(0.09f);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("a"));
    // A frame is shown from its start time on, including that instant: 0.09 s is still "a", 0.1 s
    // is "b".
    runner.advanceTo(0.1f);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("b"));
    runner.advanceTo(0.31f);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("c"));
    EXPECT_EQ(animate->getCurrentFrameIndex(), 2);

    // The new loop count takes effect in the Animate created after it, which lasts 2 x 0.4 s.
    anim->setLoops(2);
    Animate* twice = Animate::create(anim);
    EXPECT_FLOAT_EQ(twice->getDuration(), 0.8f);
    SteppedRunner again;
    again.run(twice, sprite);
    // 0.35 s falls in the last frame of the first loop, which runs from 0.3 to 0.4 s.
    again.advanceTo(0.35f);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("c"));
    again.advanceTo(0.4f);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("a")) << "the second loop starts over";
    again.advanceTo(0.8f);
    // At the very end the last frame stays, rather than wrapping round to the first as at 0.4 s.
    EXPECT_EQ(sprite->getSpriteFrame(), frame("c"));
    EXPECT_TRUE(twice->isDone());
}

TEST_F(AnimationTest, AJumpToTheEndShowsEveryFrameAndPostsEachNotification)
{
    ValueMap hit;
    hit["hit"] = Value(1);
    // Only the second and fourth frames carry a dictionary, and a frame without one posts no
    // event.
    Animation* anim = animation({1, 1, 1, 1}, {ValueMap(), hit, ValueMap(), hit});
    Sprite* sprite = Sprite::create();
    std::vector<int> shown;
    auto* listener = Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        Animate::FRAME_DISPLAYED_EVENT, [&](EventCustom* event) {
            auto* payload = static_cast<FrameDisplayedPayload*>(event->getUserData());
            EXPECT_EQ(payload->target, sprite);
            EXPECT_EQ(payload->userInfo->at("hit").asInt(), 1);
            // The stored numbers merely count up; what the test uses is how many there are.
            shown.push_back(static_cast<int>(shown.size()));
        });
    SteppedRunner runner;
    Animate* animate = Animate::create(anim);
    runner.run(animate, sprite);
    // The animation is 0.4 s long, so this goes far past its end, yet the frames in between must
    // still post their events.
    runner.advanceTo(10);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("d"));
    // The lambda holds references to this test's locals, so it must leave the shared dispatcher
    // before they go out of scope.
    Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(AnimationTest, ListenerThatStopsTheAnimationEndsTheWalk)
{
    ValueMap hit;
    hit["hit"] = Value(1);
    Animation* anim = animation({1, 1, 1}, {hit, hit, hit});
    Sprite* sprite = Sprite::create();
    int events = 0;
    auto* listener = Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        Animate::FRAME_DISPLAYED_EVENT, [&](EventCustom*) {
            ++events;
            sprite->stopAllActions();
        });
    SteppedRunner runner;
    // stopAllActions() works through the sprite's own manager, so that has to be the one the
    // runner uses.
    sprite->setActionManager(runner.manager);
    runner.run(Animate::create(anim), sprite);
    runner.advanceTo(10);
    // All three frames would post an event, but the listener ends the action at the first one.
    EXPECT_EQ(events, 1);
    EXPECT_EQ(runner.manager->getNumberOfRunningActionsInTarget(sprite), 0);
    Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

// A listener that runs the animation afresh at its second frame: the walk of
// the run it ended shows nothing more, and the new run begins at the first
// frame on its first step.
TEST_F(AnimationTest, ListenerThatRunsTheAnimationAgainStartsItAfresh)
{
    ValueMap hit;
    hit["hit"] = Value(1);
    Animation* anim = animation({1, 1, 1}, {hit, hit, hit});
    Sprite* sprite = Sprite::create();
    SteppedRunner runner;
    sprite->setActionManager(runner.manager);
    Animate* animate = Animate::create(anim);
    std::vector<int> shown;
    auto* listener = Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        Animate::FRAME_DISPLAYED_EVENT, [&](EventCustom*) {
            // The index is already that of the frame being announced, which is why the first two
            // events record 0 and 1.
            shown.push_back(animate->getCurrentFrameIndex());
            if (shown.size() == 2) {
                // This happens inside the walk of the run being stopped: the same Animate is
                // started again before that walk has returned.
                sprite->stopAllActions();
                sprite->runAction(animate);
            }
        });
    runner.run(animate, sprite);
    runner.advanceTo(10);
    // An index 2 here would mean that the old walk had gone on after the restart.
    EXPECT_EQ(shown, (std::vector<int>{0, 1}));
    runner.advanceTo(10.1f);
    // The first step of the new run only starts its clock, so it shows index 0 whatever time has
    // passed before.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(sprite->getSpriteFrame(), frame("a"));
    Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(AnimationTest, RestoresTheOriginalFrameAndKeepsBlending)
{
    Animation* anim = animation({1, 1});
    anim->setRestoreOriginalFrame(true);
    Sprite* sprite = Sprite::createWithSpriteFrame(frame("d"));
    const BlendFunc additive{GL_ONE, GL_ONE};
    // A blend function set by the user must survive each change of frame.
    sprite->setBlendFunc(additive);
    SteppedRunner runner;
    runner.run(Animate::create(anim), sprite);
    runner.advanceTo(0.15f);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("b"));
    EXPECT_EQ(sprite->getBlendFunc().src, additive.src);
    runner.manager->removeAllActions(); // removed early: no stop, the frame stays
    EXPECT_EQ(sprite->getSpriteFrame(), frame("b"));

    SteppedRunner again;
    again.run(Animate::create(anim), sprite);
    again.advanceTo(0.2f); // done: stopped by the manager
    // The original is the frame shown when this run began. The first run left "b" behind, so that
    // comes back and not "d".
    EXPECT_EQ(sprite->getSpriteFrame(), frame("b"));
    EXPECT_EQ(sprite->getBlendFunc().dst, additive.dst);
}

TEST_F(AnimationTest, ReverseClonesFramesAndCloneSharesThem)
{
    Animation* anim = animation({1, 2, 3});
    Animate* animate = Animate::create(anim);
    Animate* reversed = animate->reverse();
    const Vector<AnimationFrame*>& frames = reversed->getAnimation()->getFrames();
    ASSERT_EQ(frames.size(), 3u);
    // The units 1, 2, 3 come out as 3, 2, 1, so the first reversed frame is the old third one.
    EXPECT_FLOAT_EQ(frames.at(0)->getDelayUnits(), 3);
    // reverse() copies the sprite frames: a different object with the same rectangle.
    EXPECT_NE(frames.at(0)->getSpriteFrame(), frame("c"));
    EXPECT_TRUE(frames.at(0)->getSpriteFrame()->getRect().equals(frame("c")->getRect()));
    // clone() keeps the very same frame objects, so a change made to one is seen through both
    // animations.
    EXPECT_EQ(animate->clone()->getAnimation()->getFrames().at(0), anim->getFrames().at(0));
}

TEST_F(AnimationTest, ZeroLengthAndGrownAnimationsStayInBounds)
{
    loadSheet();
    Sprite* sprite = Sprite::createWithSpriteFrame(frame("d"));
    Vector<SpriteFrame*> frames{frame("a"), frame("b")};
    SteppedRunner runner;
    // No delay is given here, which leaves the animation with a length of zero.
    Animate* still = Animate::create(Animation::createWithSpriteFrames(frames));
    runner.run(still, sprite);
    runner.advanceTo(1);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("d")) << "no frame of a zero-length animation is shown";

    Animation* grown = animation({1});
    Animate* animate = Animate::create(grown);
    // The split times were worked out in create() for one frame. The two added now have none, so
    // playback has to go by the split times and not by the current number of frames.
    grown->addSpriteFrame(frame("c"));
    grown->addSpriteFrame(frame("d"));
    SteppedRunner again;
    again.run(animate, sprite);
    again.advanceTo(1);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("a")) << "frames added after the split times are not shown";

    EXPECT_EQ(Animate::create(nullptr), nullptr);
}

// A script may take an Animate's animation away while it runs: it then shows
// no frame, starts and stops without one, and has no clone or reverse.
TEST_F(AnimationTest, AnimateWhoseAnimationWasTakenAway)
{
    Animation* anim = animation({1, 1});
    anim->setRestoreOriginalFrame(true);
    Sprite* sprite = Sprite::createWithSpriteFrame(frame("d"));
    Animate* animate = Animate::create(anim);
    SteppedRunner runner;
    runner.run(animate, sprite);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("a"));
    // The action is in the middle of its run here, with "a" on screen and "b" due at 0.1 s.
    animate->setAnimation(nullptr);
    EXPECT_EQ(animate->clone(), nullptr);
    EXPECT_EQ(animate->reverse(), nullptr);
    runner.advanceTo(0.15f);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("a"));
    runner.advanceTo(0.2f); // done: stopped by the manager, with nothing to restore
    // The wish to restore is stored in the animation itself, so without one the sprite keeps "a"
    // and does not go back to "d".
    EXPECT_EQ(sprite->getSpriteFrame(), frame("a"));
    EXPECT_EQ(runner.manager->getNumberOfRunningActionsInTarget(sprite), 0);

    // Now the animation is gone before the start. The action still finishes within the 2 x 0.1 s
    // that create() had computed from it.
    Animate* empty = Animate::create(anim);
    empty->setAnimation(nullptr);
    SteppedRunner again;
    again.run(empty, sprite);
    again.advanceTo(0.2f);
    EXPECT_EQ(sprite->getSpriteFrame(), frame("a"));
    EXPECT_EQ(again.manager->getNumberOfRunningActionsInTarget(sprite), 0);
}

TEST_F(AnimationTest, AnimateAndFlipsLeaveOtherNodesAlone)
{
    SteppedRunner runner;
    // Without a sprite argument the action runs on the runner's own node, where it has no frame to
    // show and simply runs out.
    runner.run(Animate::create(animation({1, 1})));
    runner.add(FlipX::create(true));
    runner.add(FlipY::create(true));
    runner.advanceTo(1);
    EXPECT_EQ(runner.manager->getNumberOfRunningActionsInTarget(runner.node), 0);

    Sprite* sprite = Sprite::createWithSpriteFrame(frame("a"));
    runner.run(FlipX::create(true), sprite);
    EXPECT_TRUE(sprite->isFlippedX());
    // The reverse of a flip to true is a flip to false, so it undoes the flip made just before.
    FlipX* back = FlipX::create(true)->reverse();
    runner.run(back, sprite);
    EXPECT_FALSE(sprite->isFlippedX());
}

} // namespace
