/*
 * Each worker thread loops over its own mutex-guarded queue, runs a task with the lock released,
 * then posts the callback to MainThreadQueues. Pool calls turn the task type into a worker through
 * one range check and touch only that worker's queue. Shutdown sets the stop flag, empties the
 * queue, wakes the worker and joins it.
 */
#include "engine/foundation/AsyncTaskPool.h"

#include <new>

#include "engine/foundation/Log.h"
#include "engine/foundation/MainThreadQueues.h"

namespace ge {

namespace {

// Accessed without a lock, so creation and destruction must not race with other callers.
AsyncTaskPool* s_asyncTaskPool = nullptr;

} // namespace

AsyncTaskPool::ThreadTasks::ThreadTasks()
{
    // Started last, once the queues and the lock it uses exist.
    _thread = std::thread(&ThreadTasks::run, this);
}

AsyncTaskPool::ThreadTasks::~ThreadTasks()
{
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        // Set under the lock so the worker cannot test the flag, miss the notification and then
        // sleep for good.
        _stop = true;
        _tasks = {};
    }
    _condition.notify_all();
    // Blocks until the running task returns, so the pool must not be destroyed from one of its own
    // workers.
    _thread.join();
}

void AsyncTaskPool::ThreadTasks::clear()
{
    std::lock_guard<std::mutex> lock(_queueMutex);
    _tasks = {};
}

void AsyncTaskPool::ThreadTasks::enqueue(TaskCallBack callback, void* callbackParam, std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (_stop)
            return;
        _tasks.push(QueuedTask{std::move(task), std::move(callback), callbackParam});
    }
    _condition.notify_one();
}

void AsyncTaskPool::ThreadTasks::run()
{
    for (;;) {
        // Declared inside the loop so that what a task captured is released before the worker
        // waits again.
        QueuedTask next;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
            // An empty queue after the wait means stop was set; with tasks present the worker
            // would carry on, which is why the destructor empties the queue.
            if (_tasks.empty())
                return;
            // Moved out so the task runs unlocked and may itself enqueue more work here.
            next = std::move(_tasks.front());
            _tasks.pop();
        }
        if (next.task)
            next.task();
        // Handed over whatever happens to the director meanwhile: what the
        // completion owns is let go of on the main thread only.
        if (next.callback)
            MainThreadQueues::perform(
                [callback = std::move(next.callback), param = next.callbackParam] { callback(param); });
    }
}

AsyncTaskPool::AsyncTaskPool() = default;

AsyncTaskPool::~AsyncTaskPool() = default;

AsyncTaskPool* AsyncTaskPool::getInstance()
{
    if (!s_asyncTaskPool)
        s_asyncTaskPool = new (std::nothrow) AsyncTaskPool();
    return s_asyncTaskPool;
}

void AsyncTaskPool::destroyInstance()
{
    // Array members are destroyed last to first, which shuts the queues down in that order.
    delete s_asyncTaskPool;
    // Cleared so that a later getInstance() builds a new pool.
    s_asyncTaskPool = nullptr;
}

AsyncTaskPool::ThreadTasks* AsyncTaskPool::tasksOf(TaskType type)
{
    const auto index = static_cast<std::int32_t>(type);
    // An enum can carry a number outside its named values, so the index is checked before it
    // reaches the array.
    if (index < 0 || index >= static_cast<std::int32_t>(TaskType::TASK_MAX_TYPE)) {
        log("AsyncTaskPool: unknown task type %d", static_cast<int>(index));
        return nullptr;
    }
    return &_threadTasks[index];
}

void AsyncTaskPool::stopTasks(TaskType type)
{
    if (ThreadTasks* tasks = tasksOf(type))
        tasks->clear();
}

void AsyncTaskPool::enqueue(TaskType type, TaskCallBack callback, void* callbackParam, std::function<void()> task)
{
    if (ThreadTasks* tasks = tasksOf(type))
        tasks->enqueue(std::move(callback), callbackParam, std::move(task));
}

} // namespace ge
