#pragma once

#include <functional>

namespace ge {

class Scheduler;

// The road from other threads to the scheduler's two main-thread queues that
// outlives directors. A worker never keeps a scheduler of its own: each hand-
// over goes, under one lock, to the scheduler of the director of the moment.
// The director attaches its scheduler when it is made and detaches it at its
// end under the same lock, so a late worker never reaches one that is going.
// What is handed over while no director runs waits for the next one, which
// runs it (or drops it at its own end) on the main thread: whatever a function
// owns is let go of there, never on the worker.
class MainThreadQueues {
public:
    // Any thread: as Scheduler::performFunctionInMainThread and
    // Scheduler::performNetworkFunctionInMainThread of the current director.
    static void perform(std::function<void()> function);
    static void performNetwork(std::function<void()> function);

    // Main thread, by the director. Functions waiting for a director move to
    // the one attached.
    static void attach(Scheduler* scheduler);
    // Forgets the scheduler if it is the one attached.
    static void detach(const Scheduler* scheduler);

private:
    enum class Queue {
        FIRST,
        NETWORK
    };
    static void post(Queue queue, std::function<void()> function);
};

} // namespace ge
