#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/ScriptEngine.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class Scheduler;

// A member function of the target called with the delta time.
using SEL_SCHEDULE = void (Ref::*)(float);
#define GE_SCHEDULE_SELECTOR(selector) static_cast<ge::SEL_SCHEDULE>(&selector)

// Repeat count meaning "for ever" (one less than the largest unsigned value).
constexpr std::uint32_t kRepeatForever = UINT_MAX - 1;
constexpr int kPriorityActionManager = INT_MIN;

// Fires trigger() every interval, after an optional delay, repeat + 1 times.
class Timer : public Ref {
public:
    void setupTimerWithInterval(float seconds, std::uint32_t repeat, float delay);
    // Advances the timer by dt and fires as often as the elapsed time allows.
    void update(float dt);

    virtual void trigger(float dt) = 0;
    virtual void cancel() = 0;

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }
    // Set by the scheduler when the timer is removed while it runs, so that
    // a long frame stops firing a timer that is gone.
    void setAborted() { _aborted = true; }
    bool isAborted() const { return _aborted; }

protected:
    Timer() = default;

    static constexpr unsigned int kMaxFiringsPerUpdate = 4096;

    // Counts one firing; false when the repeat count is used up (cancel() called).
    bool countFiring();

    Scheduler* _scheduler = nullptr;
    float _elapsed = -1.0f;
    bool _runForever = false;
    bool _useDelay = false;
    std::uint32_t _timesExecuted = 0;
    std::uint32_t _repeat = 0;
    float _delay = 0.0f;
    float _interval = 0.0f;
    bool _aborted = false;
};

class TimerTargetSelector : public Timer {
public:
    TimerTargetSelector() = default;
    bool initWithSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target, float seconds, std::uint32_t repeat,
                          float delay);

    SEL_SCHEDULE getSelector() const { return _selector; }
    Ref* getTarget() const { return _target; }

    void trigger(float dt) override;
    void cancel() override;

private:
    Ref* _target = nullptr;
    SEL_SCHEDULE _selector = nullptr;
};

// A timer known by a string key.
class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback() = default;
    bool initWithCallback(Scheduler* scheduler, std::function<void(float)> callback, void* target,
                          const std::string& key, float seconds, std::uint32_t repeat, float delay);

    const std::string& getKey() const { return _key; }
    void trigger(float dt) override;
    void cancel() override {}

private:
    std::function<void(float)> _callback;
    void* _target = nullptr;
    std::string _key;
};

// Sends a schedule event with its handler to the script engine.
class TimerScriptHandler : public Timer {
public:
    TimerScriptHandler() = default;
    bool initWithScriptHandler(std::int32_t handler, float seconds);
    std::int32_t getScriptHandler() const { return _scriptHandler; }

    void trigger(float dt) override;
    void cancel() override {}

private:
    std::int32_t _scriptHandler = 0;
};

// A timer scheduled by a script; owns its timer.
class SchedulerScriptHandlerEntry : public ScriptHandlerEntry {
public:
    static SchedulerScriptHandlerEntry* create(std::int32_t handler, float interval, bool paused);
    ~SchedulerScriptHandlerEntry() override;

    TimerScriptHandler* getTimer() const { return _timer; }
    bool isPaused() const { return _paused; }
    void setPaused(bool paused) { _paused = paused; }
    bool isMarkedForDeletion() const { return _markedForDeletion; }
    void markForDeletion() { _markedForDeletion = true; }

private:
    SchedulerScriptHandlerEntry(std::int32_t handler, bool paused);

    TimerScriptHandler* _timer = nullptr;
    bool _paused;
    bool _markedForDeletion = false;
};

// The engine's clock: per-frame callbacks by priority, interval timers per
// target, script timers and the functions other threads hand to the main
// thread, all run from update() once per frame.
class Scheduler : public Ref {
public:
    Scheduler();
    ~Scheduler() override;

    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float timeScale) { _timeScale = timeScale; }

    void update(float dt);

    // Interval timers. An existing timer for the selector only takes the new interval.
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, std::uint32_t repeat, float delay, bool paused);
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused);
    void unschedule(SEL_SCHEDULE selector, Ref* target);
    void unscheduleAllForTarget(void* target);
    bool isScheduled(const std::string& key, const void* target) const;
    // Whether the selector's timer is there for the target: a service that
    // has work asks before it schedules again, since a reset or a script's
    // unscheduleAll may have removed it.
    bool isScheduled(SEL_SCHEDULE selector, const Ref* target) const;

    // Per-frame callbacks: lower priority first, equal priorities in registration order.
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused)
    {
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    void schedulePerFrame(const std::function<void(float)>& callback, void* target, int priority, bool paused);
    // Deferred to the end of the per-frame pass while update() runs.
    void unscheduleUpdate(void* target);
    // Whether the target has a per-frame callback (paused or not) from the
    // next update on: one removed inside this update counts as gone.
    bool isUpdateScheduled(const void* target) const;

    void unscheduleAll();
    void unscheduleAllWithMinPriority(int minPriority);

    void pauseTarget(void* target);
    void resumeTarget(void* target);

    // Script timers: fire at most once per update; removal waits for the next update.
    std::int32_t scheduleScriptFunc(std::int32_t handler, float interval, bool paused);
    void unscheduleScriptEntry(std::int32_t entryId);

    // Callable from any thread; the function runs at the end of the next update.
    void performFunctionInMainThread(std::function<void()> function);
    // Drained after the first queue.
    void performNetworkFunctionInMainThread(std::function<void()> function);
    // Runs both queues now, as the end of an update would, without ticking
    // timers or scripts: for a host that waits for a worker between frames.
    void runQueuedFunctions();
    // Destroys both queues' functions unrun, and with them what they own: the
    // director's end, after which no script is called.
    void discardQueuedFunctions();

private:
    struct PerFrameEntry {
        std::function<void(float)> callback;
        void* target;
        int priority;
        bool paused;
        bool markedForDeletion;
    };
    using PerFrameList = std::list<PerFrameEntry>;
    struct PerFrameSlot {
        PerFrameList* list;
        PerFrameList::iterator entry;
    };

    struct TimerTargetEntry {
        std::vector<Timer*> timers; // retained
        void* target;
        int timerIndex;
        Timer* currentTimer;
        bool currentTimerSalvaged;
        bool paused;
    };
    using TimerTargetList = std::list<TimerTargetEntry>;

    struct FunctionQueue {
        std::mutex mutex;
        std::vector<std::function<void()>> functions;
    };

    void appendPerFrame(PerFrameList& list, const std::function<void(float)>& callback, void* target, int priority,
                        bool paused);
    void removePerFrame(void* target);
    void salvageCurrentTimer(TimerTargetEntry& entry, Timer* timer);
    void removeTimerEntry(TimerTargetList::iterator it);
    void removeTimerAt(TimerTargetEntry& entry, std::size_t index);
    void runTimers(float dt);
    void purgePerFrame();
    void runScriptEntries(float dt);
    static void post(FunctionQueue& queue, std::function<void()> function);
    static std::vector<std::function<void()>> take(FunctionQueue& queue);
    static void drain(FunctionQueue& queue);

    float _timeScale = 1.0f;
    PerFrameList _negativeList;
    PerFrameList _zeroList;
    PerFrameList _positiveList;
    std::unordered_map<void*, PerFrameSlot> _perFrameTable;
    TimerTargetList _timerList; // insertion order
    std::unordered_map<const void*, TimerTargetList::iterator> _timerTable;
    TimerTargetEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updateLocked = false;
    std::vector<SchedulerScriptHandlerEntry*> _scriptEntries; // retained
    FunctionQueue _mainQueue;
    FunctionQueue _networkQueue;
};

} // namespace ge
