/*
 * Hands functions from any thread to the attached scheduler, or keeps them in arrival order until
 * one is attached. Posting, attaching and detaching share one mutex, so each function goes either
 * to the current scheduler or to the waiting list that attach empties.
 */
#include "engine/foundation/MainThreadQueues.h"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/foundation/Scheduler.h"

namespace ge {

namespace {

struct Road {
    std::mutex mutex;
    Scheduler* scheduler = nullptr; // the director's, detached under the mutex before the director lets it go
    std::vector<std::pair<bool, std::function<void()>>> waiting; // (network queue, function)
};

// Never destroyed: a detached worker may still hand something over while the
// process exits.
Road& road()
{
    static Road* theRoad = new Road();
    return *theRoad;
}

void deliver(Scheduler* scheduler, bool network, std::function<void()> function)
{
    if (network)
        scheduler->performNetworkFunctionInMainThread(std::move(function));
    else
        scheduler->performFunctionInMainThread(std::move(function));
}

} // namespace

void MainThreadQueues::perform(std::function<void()> function)
{
    post(Queue::FIRST, std::move(function));
}

void MainThreadQueues::performNetwork(std::function<void()> function)
{
    post(Queue::NETWORK, std::move(function));
}

void MainThreadQueues::post(Queue queue, std::function<void()> function)
{
    Road& r = road();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The lock is held during the hand-over, so detach cannot return in the middle of one; the
    // scheduler's call must not re-enter this class.
    if (r.scheduler)
        deliver(r.scheduler, queue == Queue::NETWORK, std::move(function));
    else
        r.waiting.emplace_back(queue == Queue::NETWORK, std::move(function));
}

void MainThreadQueues::attach(Scheduler* scheduler)
{
    Road& r = road();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.scheduler = scheduler;
    // Null leaves the waiting functions in place for the next scheduler.
    if (!scheduler)
        return;
    // Still locked, so newly posted functions cannot overtake older ones.
    for (auto& [network, function] : r.waiting)
        deliver(scheduler, network, std::move(function));
    r.waiting.clear();
}

void MainThreadQueues::detach(const Scheduler* scheduler)
{
    Road& r = road();
    std::lock_guard<std::mutex> lock(r.mutex);
    // After attach(B), a late detach(A) leaves B attached.
    if (r.scheduler == scheduler)
        r.scheduler = nullptr;
}

} // namespace ge
