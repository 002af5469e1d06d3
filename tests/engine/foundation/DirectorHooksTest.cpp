#include "engine/3d/Sprite3DCache.h"
#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/DroppedLoads.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFNT.h"
#include "engine/text/FontFreeType.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace ge;

namespace {

using Phase = DirectorHooks::Phase;

// The names of `phase` that are among `known`, in the order the director runs them.
std::vector<std::string> namesAmong(Phase phase, const std::vector<std::string>& known)
{
    std::vector<std::string> out;
    for (const std::string& name : DirectorHooks::names(phase))
        if (std::find(known.begin(), known.end(), name) != known.end())
            out.push_back(name);
    return out;
}

std::vector<std::string>& probeLog()
{
    static std::vector<std::string> log;
    return log;
}

class DirectorHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PoolManager::getInstance()->getCurrentPool()->clear();
        director = Director::getInstance();
    }
    void TearDown() override
    {
        if (Director::hasInstance()) {
            director->end();
            director->mainLoop();
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // A reset happens on the tick after a restart request.
    void restart()
    {
        director->restart();
        director->mainLoop();
    }

    Director* director = nullptr;
};

// Hooks run by rank whatever order the caches were first used in, and a
// cache created again after a reset is not run twice.
TEST_F(DirectorHooksTest, CachesAddTheirHooksOnFirstUseAndRunInTheDirectorsOrder)
{
    Sprite3DCache::getInstance();
    AnimationCache::getInstance();
    SpriteFrameCache::getInstance();
    EXPECT_EQ(FontFreeType::create("no-such-font.ttf", 12, GlyphSet::GLYPHS_DYNAMIC, nullptr, false, 0), nullptr);
    FontAtlasCache::purgeCachedData();
    FontFNT::purgeCachedData();

    const std::vector<std::string> known{"bitmap fonts",  "font atlases", "font library",
                                         "sprite frames", "animations",   "3d models"};
    EXPECT_EQ(namesAmong(Phase::RESET, known), known);
    EXPECT_EQ(namesAmong(Phase::PURGE, known),
              (std::vector<std::string>{"bitmap fonts", "font atlases", "sprite frames"}));

    restart();
    SpriteFrameCache::getInstance();
    AnimationCache::getInstance();
    EXPECT_EQ(namesAmong(Phase::RESET, known), known);

    // Ranks between the caches' own run in between them; adding a name twice keeps the first.
    probeLog().clear();
    DirectorHooks::add(Phase::RESET, static_cast<DirectorHooks::Rank>(DirectorHooks::ANIMATIONS + 1), "probe late",
                       [] { probeLog().push_back("late"); });
    DirectorHooks::add(Phase::RESET, static_cast<DirectorHooks::Rank>(DirectorHooks::FONT_LIBRARY + 1), "probe early",
                       [] { probeLog().push_back("early"); });
    DirectorHooks::add(Phase::RESET, DirectorHooks::BITMAP_FONTS, "probe early", [] { probeLog().push_back("again"); });
    EXPECT_EQ(namesAmong(Phase::RESET, {"font library", "probe early", "sprite frames", "animations", "probe late"}),
              (std::vector<std::string>{"font library", "probe early", "sprite frames", "animations", "probe late"}));
    restart();
    EXPECT_EQ(probeLog(), (std::vector<std::string>{"early", "late"}));
}

TEST_F(DirectorHooksTest, ResetDropsTheCachesAndPurgeDropsWhatNobodyHolds)
{
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    SpriteFrame* held = SpriteFrame::create("probe.png", Rect(0, 0, 4, 4));
    held->retain();
    frames->addSpriteFrame(held, "held");
    frames->addSpriteFrame(SpriteFrame::create("probe.png", Rect(0, 0, 4, 4)), "unused");
    PoolManager::getInstance()->getCurrentPool()->clear();

    director->purgeCachedData();
    EXPECT_EQ(frames->getSpriteFrameByName("unused"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("held"), held);

    AnimationCache::getInstance()->addAnimation(Animation::create(), "walk");
    restart();
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("held"), nullptr);
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("walk"), nullptr);
    EXPECT_EQ(held->getReferenceCount(), 1u);
    held->release();
}

// Completions waiting for the main thread when the director restarts run
// once, as themselves, on the first frame after it, however many restarts
// come back to back; one dropped unrun is answered as a dropped load; at the
// director's end none runs.
TEST_F(DirectorHooksTest, ACompletionWaitingAtARestartRunsOnceAfterItAndNeverAfterTheEnd)
{
    std::vector<std::string> ran;
    auto completion = [&](const std::string& name) {
        return DroppedLoads::answeredIfDropped(
            "a test", [&ran, name] { ran.push_back(name); }, [&ran, name] { ran.push_back(name + " dropped"); });
    };
    auto handOver = [&](const std::string& name) {
        director->getScheduler()->performFunctionInMainThread(completion(name));
    };
    const LogCapture log;
    handOver("a");
    handOver("b");
    restart();
    EXPECT_TRUE(ran.empty()) << "nothing runs inside the reset";
    director->getScheduler()->update(0.016f);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));

    // Handed over from another thread, as a worker hands its answer; then two
    // restarts with no frame between them.
    std::thread([&] { MainThreadQueues::perform(completion("c")); }).join();
    restart();
    restart();
    director->getScheduler()->update(0.016f);
    director->getScheduler()->update(0.016f);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(log.contains("pending load"));

    // Dropped unrun, it answers as a dropped load, once, on the next update.
    completion("x");
    director->getScheduler()->update(0.016f);
    EXPECT_EQ(ran.back(), "x dropped");
    EXPECT_TRUE(log.contains("1 pending load dropped: a test; their handlers get nil"));
    ran.pop_back();

    // Called by hand: runs once, whatever is done with it after.
    auto once = DroppedLoads::answeredIfDropped("a test", [&ran] { ran.push_back("d"); });
    once();
    once();
    once = nullptr;
    director->getScheduler()->update(0.016f);
    EXPECT_EQ(ran.back(), "d");
    EXPECT_EQ(ran.size(), 4u);

    handOver("e");
    director->end();
    director->mainLoop();
    EXPECT_EQ(ran.size(), 4u);
    EXPECT_TRUE(log.contains("1 pending load dropped: the director ended; their handlers are let go"));
}

} // namespace
