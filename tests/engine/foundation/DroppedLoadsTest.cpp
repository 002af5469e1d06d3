#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/DroppedLoads.h"
#include "engine/foundation/Scheduler.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ge;

namespace {

class DroppedLoadsTest : public ::testing::Test {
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
    // Hands the main thread a completion that records `name`, or `name
    // dropped` when it is answered as a dropped one.
    void handOver(const std::string& name)
    {
        director->getScheduler()->performFunctionInMainThread(DroppedLoads::answeredIfDropped(
            "a test", [this, name] { ran.push_back(name); }, [this, name] { ran.push_back(name + " dropped"); }));
    }

    Director* director = nullptr;
    std::vector<std::string> ran;
};

} // namespace

// Completions waiting for the main thread when the director restarts are
// discarded by its reset: each still runs once, as a dropped one, after it;
// one that ran is never answered again.
TEST_F(DroppedLoadsTest, ACompletionARestartDiscardsRunsOnceAfterIt)
{
    const LogCapture log;
    handOver("a");
    handOver("b");
    director->restart();
    director->mainLoop();
    director->getScheduler()->update(0.016f);
    EXPECT_EQ(ran, (std::vector<std::string>{"a dropped", "b dropped"}));
    EXPECT_TRUE(log.contains("2 pending loads dropped: the director restarted; their handlers get nil"));

    handOver("c");
    director->getScheduler()->update(0.016f);
    director->getScheduler()->update(0.016f);
    EXPECT_EQ(ran.back(), "c");
    EXPECT_EQ(ran.size(), 3u);

    // Called by hand: runs once, whatever is done with it after.
    auto once = DroppedLoads::answeredIfDropped("a test", [this] { ran.push_back("d"); });
    once();
    once();
    once = nullptr;
    director->getScheduler()->update(0.016f);
    EXPECT_EQ(ran.back(), "d");
    EXPECT_EQ(ran.size(), 4u);
}

// At the director's end no completion runs, dropped or not.
TEST_F(DroppedLoadsTest, ACompletionTheEndDiscardsNeverRuns)
{
    handOver("a");
    director->end();
    director->mainLoop();
    EXPECT_TRUE(ran.empty());
}
