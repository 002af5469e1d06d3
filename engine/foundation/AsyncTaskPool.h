#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>

namespace ge {

// Runs slow work (file I/O, decompression, encoding) off the main thread. Three independent
// queues, one worker each, so a long task of one kind does not hold up the others. Each
// task's callback is handed back to the main thread through the director's scheduler
// (MainThreadQueues). The director stops the pool at its end.
class AsyncTaskPool {
public:
    using TaskCallBack = std::function<void(void*)>;

    enum class TaskType : std::int32_t {
        TASK_IO = 0,
        TASK_NETWORK = 1,
        TASK_OTHER = 2,
        TASK_MAX_TYPE = 3,
    };

    // Created, with its three workers, on first use (main thread).
    static AsyncTaskPool* getInstance();
    // Shuts the queues down last to first: queued tasks are dropped, running ones finish
    // and their callbacks still reach the main thread.
    static void destroyInstance();

    // Drops every queued task of the type and its callback; a running task completes.
    // Types outside 0..2 are refused with a log line (scripts pass their numbers through).
    void stopTasks(TaskType type);

    // Runs task on the type's worker, then callback(callbackParam) on the main thread at the
    // end of a later scheduler update. Dropped silently when the queue has been stopped.
    void enqueue(TaskType type, TaskCallBack callback, void* callbackParam, std::function<void()> task);

private:
    class ThreadTasks {
    public:
        ThreadTasks();
        ~ThreadTasks();

        void clear();
        void enqueue(TaskCallBack callback, void* callbackParam, std::function<void()> task);

    private:
        // A task and the callback that follows it on the main thread.
        struct QueuedTask {
            std::function<void()> task;
            TaskCallBack callback;
            void* callbackParam = nullptr;
        };

        void run();

        std::thread _thread;
        std::queue<QueuedTask> _tasks;
        std::mutex _queueMutex;
        std::condition_variable _condition;
        bool _stop = false;
    };

    AsyncTaskPool();
    ~AsyncTaskPool();

    ThreadTasks* tasksOf(TaskType type);

    ThreadTasks _threadTasks[static_cast<int>(TaskType::TASK_MAX_TYPE)];
};

} // namespace ge
