#pragma once
// Loads a service drops unanswered (a director's reset, a loader told to
// quit) still answer their handlers once, as a failed load does: never from
// inside the teardown, where the services are half gone, but at the end of
// the next scheduler update. One line says how many were dropped and why.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ge {

class Scheduler;

class DroppedLoads {
public:
    // One dropped load's answer; empty for a load whose handler was taken away.
    using Answer = std::function<void()>;

    // Main thread. Inside a hold the answers wait for its end; otherwise they
    // go to the director's scheduler at once.
    static void add(const char* why, std::vector<Answer> answers);
    // Whether a hold is open: a service that drops its loads only at a reset asks.
    static bool holding();

    // A completion handed to the main thread, where a reset may discard it
    // unrun: the function returned runs `done` when called; destroyed uncalled
    // (on the main thread, as what waits there always is), it hands
    // `dropped` (`done` when empty) on as a dropped load's answer.
    static std::function<void()> answeredIfDropped(const char* why, Answer done, Answer dropped = nullptr);

    // Main thread, by the director around its reset: what is dropped meanwhile
    // is counted under the hold's reason, whoever drops it.
    class Hold {
    public:
        explicit Hold(const char* why);
        // Lets go of answers not handed on.
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // The answers run at the end of the scheduler's next update.
        void answerOn(Scheduler* scheduler);
        // No script runs after the director's end: the handlers are let go of unrun.
        void letGo();

    private:
        bool _outer;
    };

private:
    static void say(std::size_t count, const std::string& why, const char* outcome);
};

} // namespace ge
