#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/foundation/Retained.h"
#include "engine/foundation/Scheduler.h"
#include "tests/support/DirectorEnd.h"
#include "tests/support/MainThreadPump.h"

using namespace ge;
using namespace std::chrono_literals;
using TaskType = AsyncTaskPool::TaskType;

namespace {

using ge::test::pumpUntil;

// Records the order of callbacks and the thread each ran on.
struct CallbackLog {
    std::vector<int> order;
    std::vector<std::thread::id> threads;

    AsyncTaskPool::TaskCallBack record(int id)
    {
        return [this, id](void*) {
            order.push_back(id);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

class AsyncTaskPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director::getInstance();
        pool = AsyncTaskPool::getInstance();
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override
    {
        AsyncTaskPool::destroyInstance();
        // Leave no callback of this test behind for the next one.
        Director::getInstance()->getScheduler()->update(0.0f);
    }

    AsyncTaskPool* pool = nullptr;
};

} // namespace

TEST_F(AsyncTaskPoolTest, CallbacksRunInOrderOnTheMainThreadOnly)
{
    CallbackLog log;
    std::atomic<int> tasksRun{0};
    std::vector<std::thread::id> workerIds(5);
    int params[5] = {0, 1, 2, 3, 4};
    void* seenParam = nullptr;
    for (int i = 0; i < 5; ++i) {
        pool->enqueue(
            TaskType::TASK_IO,
            [&, i](void* param) {
                if (i == 4)
                    seenParam = param;
                log.record(i)(param);
            },
            &params[i],
            [&, i] {
                workerIds[i] = std::this_thread::get_id();
                ++tasksRun;
            });
    }
    // Work finished on the worker is not enough: callbacks wait for a scheduler
    // update. However little of the handing over the pause lets through, a
    // correct pool calls nothing before the scheduler turns.
    const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (tasksRun < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(tasksRun, 5);
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(log.order.empty());

    ASSERT_TRUE(pumpUntil([&] { return log.order.size() == 5; }));
    EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(seenParam, &params[4]);
    for (const auto& id : log.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    for (const auto& id : workerIds) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, workerIds[0]); // one worker per queue
    }
}

TEST_F(AsyncTaskPoolTest, TasksOfOneQueueRunOneAtATimeWhileOtherQueuesProceed)
{
    std::mutex mutex;
    std::vector<std::string> events;
    auto note = [&](const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    };
    std::promise<void> otherQueueRan;
    std::future<void> otherQueueRanFuture = otherQueueRan.get_future();
    std::atomic<bool> overlapSeen{false};
    std::atomic<int> done{0};

    // The first IO task can only finish early if the OTHER queue runs beside it.
    pool->enqueue(TaskType::TASK_IO, nullptr, nullptr, [&] {
        note("io1 start");
        overlapSeen = otherQueueRanFuture.wait_for(ge::test::kHangBound) == std::future_status::ready;
        note("io1 end");
        ++done;
    });
    pool->enqueue(TaskType::TASK_IO, nullptr, nullptr, [&] {
        note("io2 start");
        ++done;
    });
    pool->enqueue(TaskType::TASK_OTHER, nullptr, nullptr, [&] {
        otherQueueRan.set_value();
        ++done;
    });
    const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (done < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(done, 3);
    EXPECT_TRUE(overlapSeen);
    EXPECT_EQ(events, (std::vector<std::string>{"io1 start", "io1 end", "io2 start"}));
}

TEST_F(AsyncTaskPoolTest, StopTasksDiscardsWaitingTasksAndTheirCallbacks)
{
    CallbackLog log;
    std::promise<void> gate;
    std::shared_future<void> gateFuture = gate.get_future().share();
    std::promise<void> started;
    std::atomic<int> waitingRan{0};

    pool->enqueue(TaskType::TASK_OTHER, log.record(0), nullptr, [&] {
        started.set_value();
        gateFuture.wait();
    });
    started.get_future().wait();
    for (int i = 1; i <= 3; ++i)
        pool->enqueue(TaskType::TASK_OTHER, log.record(i), nullptr, [&] { ++waitingRan; });
    pool->stopTasks(TaskType::TASK_OTHER);
    gate.set_value();

    // The running task still reports back; the queue keeps working afterwards.
    pool->enqueue(TaskType::TASK_OTHER, log.record(9), nullptr, [] {});
    ASSERT_TRUE(pumpUntil([&] { return log.order.size() == 2; }));
    EXPECT_EQ(log.order, (std::vector<int>{0, 9}));
    EXPECT_EQ(waitingRan, 0);
}

TEST_F(AsyncTaskPoolTest, DestroyWaitsForTheRunningTaskAndKeepsItsCallback)
{
    CallbackLog log;
    std::promise<void> started;
    std::atomic<bool> finished{false};
    pool->enqueue(TaskType::TASK_IO, log.record(1), nullptr, [&] {
        started.set_value();
        // Long enough that the destroy below starts while this task runs,
        // even on a loaded machine.
        std::this_thread::sleep_for(500ms);
        finished = true;
    });
    pool->enqueue(TaskType::TASK_IO, log.record(2), nullptr, [] {});
    started.get_future().wait();

    AsyncTaskPool::destroyInstance();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(log.order.empty());
    ASSERT_TRUE(pumpUntil([&] { return !log.order.empty(); }));
    Director::getInstance()->getScheduler()->update(0.0f);
    ASSERT_EQ(log.order, (std::vector<int>{1}));

    // A fresh pool comes up with new workers.
    pool = AsyncTaskPool::getInstance();
    pool->enqueue(TaskType::TASK_NETWORK, log.record(3), nullptr, [] {});
    ASSERT_TRUE(pumpUntil([&] { return log.order.size() == 2; }));
}

TEST_F(AsyncTaskPoolTest, UnknownTaskTypesAreRefused)
{
    std::atomic<bool> ran{false};
    pool->stopTasks(static_cast<TaskType>(7));
    pool->stopTasks(static_cast<TaskType>(-1));
    pool->enqueue(static_cast<TaskType>(3), nullptr, nullptr, [&] { ran = true; });
    // Nothing marks a refusal's end; a pool that refuses passes however short
    // this turns out under load.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ran);
}

namespace {

// Notes the thread it was destroyed on.
struct ThreadWitness : Ref {
    std::thread::id* destroyedOn = nullptr;
    ~ThreadWitness() override { *destroyedOn = std::this_thread::get_id(); }
};

} // namespace

// A director a script holds outlives its end and may be restarted, which
// makes a new pool when a task is queued; that pool stops when the director
// goes, and the completion of its running task (with what it owns) goes on
// the main thread unrun. The task runs until the director has gone or a
// second has passed: with the pool stopped by the director, the second.
TEST(AsyncTaskPoolDirectorEnd, APoolMadeAfterARestartStopsWithTheDirector)
{
    Director* director = test::restartAfterItsEnd();

    std::thread::id destroyedOn;
    auto* witness = new ThreadWitness();
    witness->destroyedOn = &destroyedOn;
    bool ran = false;
    std::promise<void> started, directorGone;
    std::future<void> gone = directorGone.get_future();
    AsyncTaskPool::getInstance()->enqueue(
        TaskType::TASK_IO, [owned = Retained<Ref>(witness), &ran](void*) { ran = true; }, nullptr,
        [&] {
            started.set_value();
            gone.wait_for(1s);
        });
    witness->release();
    started.get_future().wait();

    director->release();
    ASSERT_FALSE(Director::hasInstance());
    directorGone.set_value();
    AsyncTaskPool::destroyInstance();
    Director::getInstance()->getScheduler()->update(0.0f);
    EXPECT_FALSE(ran);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

// Handed over while no director runs, a function waits for the next one,
// which runs it; one that the next director drops at its end goes on the
// main thread too.
TEST(AsyncTaskPoolDirectorEnd, WhatArrivesBetweenDirectorsWaitsForTheNextOne)
{
    for (bool nextRuns : {true, false}) {
        SCOPED_TRACE(nextRuns ? "run" : "dropped");
        ASSERT_TRUE(test::endDirector());

        std::thread::id destroyedOn;
        auto* witness = new ThreadWitness();
        witness->destroyedOn = &destroyedOn;
        bool ran = false;
        std::thread worker([owned = Retained<Ref>(witness), &ran]() mutable {
            MainThreadQueues::perform([owned = std::move(owned), &ran] { ran = true; });
        });
        witness->release();
        worker.join();
        EXPECT_EQ(destroyedOn, std::thread::id());

        if (nextRuns)
            Director::getInstance()->getScheduler()->update(0.0f);
        else
            test::endDirector();
        EXPECT_EQ(ran, nextRuns);
        EXPECT_EQ(destroyedOn, std::this_thread::get_id());
    }
}
