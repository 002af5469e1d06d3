/*
 * Runs timed and deferred work from one update(dt) call. Per-frame callbacks go first, by
 * ascending priority, then the timers of each target, then the script entries, and last the
 * functions queued through the two locked queues. Lookup tables map a target to its place in the
 * lists, so a table and its list must change together. Callbacks may schedule and unschedule
 * freely during a pass: per-frame entries are only marked until the pass is over, a running timer
 * is kept alive by an extra reference, and the target being visited is removed after its turn.
 * Only the function queues take a lock; the lists and tables have none.
 */
#include "engine/foundation/Scheduler.h"

#include "engine/foundation/DirectorHooks.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>
#include <utility>

namespace ge {

// ---------------------------------------------------------------- timers

void Timer::setupTimerWithInterval(float seconds, std::uint32_t repeat, float delay)
{
    // -1 marks a clock that has not started; the first update() sees it and resets the elapsed
    // time and the firing count.
    _elapsed = -1.0f;
    _interval = seconds;
    _delay = delay;
    _useDelay = delay > 0.0f;
    _repeat = repeat;
    _runForever = repeat == kRepeatForever;
    _aborted = false;
}

// Books one firing and tells update() whether it may go on. A repeat of 2 allows three firings:
// the third makes the count 3 > 2 and cancels the timer. The abort test comes first, because a
// timer unscheduled from its own callback must not be cancelled again.
bool Timer::countFiring()
{
    ++_timesExecuted;
    if (_aborted)
        return false;
    if (!_runForever && _timesExecuted > _repeat) {
        cancel();
        return false;
    }
    return true;
}

void Timer::update(float dt)
{
    // The first update after setup only starts the clock.
    if (_elapsed == -1.0f) {
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }
    _elapsed += dt;

    // The delay replaces the first interval, and what is left counts towards the next. With delay
    // 2, interval 1 and 3.5 elapsed, the timer fires with 2, then once with 1, and keeps 0.5.
    if (_useDelay) {
        if (_elapsed < _delay)
            return;
        trigger(_delay);
        _elapsed -= _delay;
        _useDelay = false;
        if (!countFiring())
            return;
    }

    // Interval 0 fires once per update with everything elapsed so far.
    const float step = _interval > 0.0f ? _interval : _elapsed;
    for (unsigned int firings = 0; _elapsed >= step; ++firings) {
        // A tiny interval or a huge frame (a script's time scale) would catch
        // up for ever (below the float's resolution, subtracting a step
        // changes nothing): past the cap the backlog is dropped and the timer
        // goes on from the next frame.
        if (firings == kMaxFiringsPerUpdate) {
            _elapsed = 0.0f;
            return;
        }
        // The callback may unschedule this very timer. The members read afterwards stay valid
        // because the scheduler holds a reference until update() returns.
        trigger(step);
        _elapsed -= step;
        if (!countFiring())
            return;
        // With interval 0 and no time elapsed the step is 0 too, so without this exit the loop
        // would fire until it reached the cap.
        if (_elapsed <= 0.0f)
            return;
    }
}

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target, float seconds,
                                           std::uint32_t repeat, float delay)
{
    _scheduler = scheduler;
    _target = target;
    _selector = selector;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger(float dt)
{
    if (_target && _selector)
        (_target->*_selector)(dt);
}

// Runs inside the timer's own update(), so unschedule() finds it as the current timer and keeps it
// alive until the step ends.
void TimerTargetSelector::cancel()
{
    _scheduler->unschedule(_selector, _target);
}

bool TimerTargetCallback::initWithCallback(Scheduler* scheduler, std::function<void(float)> callback, void* target,
                                           const std::string& key, float seconds, std::uint32_t repeat, float delay)
{
    _scheduler = scheduler;
    _callback = std::move(callback);
    _target = target;
    _key = key;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetCallback::trigger(float dt)
{
    if (_callback)
        _callback(dt);
}

bool TimerScriptHandler::initWithScriptHandler(std::int32_t handler, float seconds)
{
    _scriptHandler = handler;
    setupTimerWithInterval(seconds, 0, 0.0f);
    return true;
}

// Hands the handler and the elapsed step to the script engine as a schedule event; handler 0 means
// there is nothing to call.
void TimerScriptHandler::trigger(float dt)
{
    if (_scriptHandler == 0)
        return;
    ScheduleScriptData data{_scriptHandler, dt, nullptr};
    ScriptEvent event{kScheduleEvent, &data};
    ScriptEngineRegistry::getInstance()->sendEvent(&event);
}

// Returns an autoreleased entry, or null when memory runs out, so a caller that keeps it must
// retain it. The entry owns the timer's creation reference and drops it in its destructor.
SchedulerScriptHandlerEntry* SchedulerScriptHandlerEntry::create(std::int32_t handler, float interval, bool paused)
{
    auto* entry = new (std::nothrow) SchedulerScriptHandlerEntry(handler, paused);
    if (!entry)
        return nullptr;
    entry->_timer = new (std::nothrow) TimerScriptHandler();
    if (!entry->_timer) {
        delete entry;
        return nullptr;
    }
    entry->_timer->initWithScriptHandler(handler, interval);
    entry->autorelease();
    return entry;
}

SchedulerScriptHandlerEntry::SchedulerScriptHandlerEntry(std::int32_t handler, bool paused)
    : ScriptHandlerEntry(handler), _paused(paused)
{}

SchedulerScriptHandlerEntry::~SchedulerScriptHandlerEntry()
{
    if (_timer)
        _timer->release();
}

// ---------------------------------------------------------------- scheduler

Scheduler::Scheduler()
{
    _scriptEntries.reserve(20);
    _mainQueue.functions.reserve(30);
    _networkQueue.functions.reserve(30);
}

Scheduler::~Scheduler()
{
    unscheduleAll();
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused)
{
    schedule(selector, target, interval, kRepeatForever, 0.0f, paused);
}

// Keeps at most one selector timer per selector and target. Does nothing when either is null.
void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, std::uint32_t repeat, float delay,
                         bool paused)
{
    if (!selector || !target)
        return;

    TimerTargetEntry* entry;
    auto found = _timerTable.find(target);
    if (found == _timerTable.end()) {
        // A new target joins the end of the order, so a pass under way visits it too.
        _timerList.push_back(TimerTargetEntry{{}, target, 0, nullptr, false, paused});
        auto it = std::prev(_timerList.end());
        // The table stores list positions, so an entry must keep its place while others are added
        // or removed.
        _timerTable.emplace(target, it);
        entry = &*it;
        entry->timers.reserve(10);
    } else {
        entry = &*found->second;
        for (Timer* timer : entry->timers) {
            auto* selectorTimer = dynamic_cast<TimerTargetSelector*>(timer);
            if (selectorTimer && selectorTimer->getSelector() == selector) {
                // Scheduling the same selector again changes just the interval: the new repeat,
                // delay and paused values are ignored, and the timer's clock is not restarted.
                selectorTimer->setInterval(interval);
                return;
            }
        }
    }

    auto* timer = new (std::nothrow) TimerTargetSelector();
    if (!timer)
        return;
    timer->initWithSelector(this, selector, target, interval, repeat, delay);
    entry->timers.push_back(timer); // the array takes the creation reference
}

void Scheduler::salvageCurrentTimer(TimerTargetEntry& entry, Timer* timer)
{
    // The running timer must outlive its own step; update() drops this reference.
    timer->retain();
    // The flag makes countFiring() return false, so the timer does not fire again in this step
    // even with a backlog left.
    timer->setAborted();
    entry.currentTimerSalvaged = true;
}

// Example: while the timer at index 2 runs, index 0 is removed and the running one moves to 1.
// timerIndex drops to 1 as well, and the loop's increment then reaches 2, the timer that was at 3.
// Removing index 0 during its own turn gives -1, which is why the comparison is signed.
void Scheduler::removeTimerAt(TimerTargetEntry& entry, std::size_t index)
{
    Timer* timer = entry.timers[index];
    entry.timers.erase(entry.timers.begin() + static_cast<std::ptrdiff_t>(index));
    // Keep the running loop from skipping the timer that moved into this place.
    if (static_cast<int>(index) <= entry.timerIndex)
        --entry.timerIndex;
    timer->release();
}

// The timers are moved out and both records erased before any release, so whatever a dying timer
// sets off finds the target already gone. The table goes first because its key is read from the
// list entry.
void Scheduler::removeTimerEntry(TimerTargetList::iterator it)
{
    std::vector<Timer*> timers;
    timers.swap(it->timers);
    _timerTable.erase(it->target);
    _timerList.erase(it);
    for (Timer* timer : timers)
        timer->release();
}

void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target)
{
    if (!target || !selector)
        return;
    auto found = _timerTable.find(target);
    if (found == _timerTable.end())
        return;
    TimerTargetEntry& entry = *found->second;

    for (std::size_t i = 0; i < entry.timers.size(); ++i) {
        auto* timer = dynamic_cast<TimerTargetSelector*>(entry.timers[i]);
        if (!timer || timer->getSelector() != selector)
            continue;
        // Must come before removeTimerAt(), whose release could otherwise free the timer while its
        // update() is still on the stack. The flag prevents a second extra reference.
        if (timer == entry.currentTimer && !entry.currentTimerSalvaged)
            salvageCurrentTimer(entry, timer);
        removeTimerAt(entry, i);
        if (entry.timers.empty()) {
            if (_currentTarget == &entry)
                _currentTargetSalvaged = true; // freed at the end of its turn
            else
                removeTimerEntry(found->second);
        }
        return;
    }
}

// Removes the target's timers of every kind and its per-frame callback too. The target serves only
// as a key here and is not dereferenced, so any address used for scheduling will do.
void Scheduler::unscheduleAllForTarget(void* target)
{
    if (!target)
        return;
    auto found = _timerTable.find(target);
    if (found != _timerTable.end()) {
        TimerTargetEntry& entry = *found->second;
        Timer* current = entry.currentTimer;
        // The running timer may already have left the list, in which case it needs no further
        // reference.
        if (current && !entry.currentTimerSalvaged &&
            std::find(entry.timers.begin(), entry.timers.end(), current) != entry.timers.end())
            salvageCurrentTimer(entry, current);
        std::vector<Timer*> timers;
        // Emptying the entry before the releases also ends the running loop in runTimers(), which
        // re-reads the size.
        timers.swap(entry.timers);
        for (auto it = timers.rbegin(); it != timers.rend(); ++it)
            (*it)->release();
        if (_currentTarget == &entry)
            _currentTargetSalvaged = true;
        else
            removeTimerEntry(found->second);
    }
    unscheduleUpdate(target);
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const
{
    auto found = _timerTable.find(target);
    if (!target || found == _timerTable.end())
        return false;
    for (Timer* timer : found->second->timers) {
        // One target can hold selector and callback timers side by side, so the cast filters out
        // the other kind.
        auto* callbackTimer = dynamic_cast<TimerTargetCallback*>(timer);
        if (callbackTimer && callbackTimer->getKey() == key)
            return true;
    }
    return false;
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, const Ref* target) const
{
    auto found = _timerTable.find(target);
    if (!target || !selector || found == _timerTable.end())
        return false;
    return std::any_of(found->second->timers.begin(), found->second->timers.end(), [selector](Timer* timer) {
        auto* selectorTimer = dynamic_cast<TimerTargetSelector*>(timer);
        return selectorTimer && selectorTimer->getSelector() == selector;
    });
}

// With priorities 1, 3, 3, 5 in the list, a new 3 goes just before the 5. Priority 0 is put at the
// end without a search, as its list holds no other priority.
void Scheduler::appendPerFrame(PerFrameList& list, const std::function<void(float)>& callback, void* target,
                               int priority, bool paused)
{
    // Before the first greater priority, so equal priorities keep registration order.
    auto position = list.end();
    if (priority != 0)
        position = std::find_if(list.begin(), list.end(),
                                [priority](const PerFrameEntry& e) { return e.priority > priority; });
    auto it = list.insert(position, PerFrameEntry{callback, target, priority, paused, false});
    // Remembers the list along with the position, so removal needs no search. The target must not
    // have a live slot, which this would overwrite.
    _perFrameTable[target] = PerFrameSlot{&list, it};
}

// Registers one callback per target. When the target is already there with the same priority, its
// old callback stays and the one passed in is ignored.
void Scheduler::schedulePerFrame(const std::function<void(float)>& callback, void* target, int priority, bool paused)
{
    if (!target)
        return;
    auto found = _perFrameTable.find(target);
    if (found != _perFrameTable.end()) {
        PerFrameEntry& entry = *found->second.entry;
        // Inside an update the entry cannot move between lists: only revive it.
        if (entry.priority == priority || _updateLocked) {
            entry.markedForDeletion = false;
            entry.paused = paused;
            return;
        }
        // Reached only outside an update, so the old entry is erased at once and the target can
        // join the list for its new priority.
        unscheduleUpdate(target);
    }

    PerFrameList& list = priority < 0 ? _negativeList : priority == 0 ? _zeroList : _positiveList;
    appendPerFrame(list, callback, target, priority, paused);
}

// The target must be registered. The slot is copied out first because erasing the table entry
// destroys it.
void Scheduler::removePerFrame(void* target)
{
    auto found = _perFrameTable.find(target);
    PerFrameSlot slot = found->second;
    _perFrameTable.erase(found);
    slot.list->erase(slot.entry);
}

void Scheduler::unscheduleUpdate(void* target)
{
    if (!target)
        return;
    auto found = _perFrameTable.find(target);
    if (found == _perFrameTable.end())
        return;
    // During update() the entry is only marked, as the loop may be standing on it; purgePerFrame()
    // erases it unless schedulePerFrame() revives it first.
    if (_updateLocked)
        found->second.entry->markedForDeletion = true;
    else
        removePerFrame(target);
}

bool Scheduler::isUpdateScheduled(const void* target) const
{
    auto found = _perFrameTable.find(const_cast<void*>(target));
    return found != _perFrameTable.end() && !found->second.entry->markedForDeletion;
}

void Scheduler::unscheduleAll()
{
    unscheduleAllWithMinPriority(kPriorityActionManager);
}

// The priority limits just the per-frame entries: timers and script entries go whatever it is. A
// target that has timers also loses its per-frame callback here, even one below minPriority,
// because unscheduleAllForTarget() removes both.
void Scheduler::unscheduleAllWithMinPriority(int minPriority)
{
    for (auto it = _timerList.begin(); it != _timerList.end();) {
        // Taken before the call, which may erase the entry that it points to.
        auto next = std::next(it);
        unscheduleAllForTarget(it->target);
        it = next;
    }

    auto removeFrom = [this](PerFrameList& list, int minimum) {
        for (auto it = list.begin(); it != list.end();) {
            auto next = std::next(it);
            if (it->priority >= minimum)
                unscheduleUpdate(it->target);
            it = next;
        }
    };
    // The negative and zero lists are skipped when no entry in them can reach the minimum; a
    // minimum of 5 looks through the positive list alone.
    if (minPriority < 0)
        removeFrom(_negativeList, minPriority);
    if (minPriority <= 0)
        removeFrom(_zeroList, minPriority);
    removeFrom(_positiveList, minPriority);

    std::vector<SchedulerScriptHandlerEntry*> entries;
    // Swapped out before the releases, so a runScriptEntries() pass under way sees an empty vector
    // and stops.
    entries.swap(_scriptEntries);
    for (SchedulerScriptHandlerEntry* entry : entries)
        entry->release();

    // The engine's services lost their per-frame work with the rest; those
    // that still have some (a sound playing, a load on its way) schedule it
    // again at the next frame. A restart runs the hooks itself once its new
    // services are there, and this call then finds their work scheduled.
    post(_mainQueue, [] { DirectorHooks::run(DirectorHooks::Phase::TIMERS_REMOVED); });
}

// Pauses both the timers and the per-frame callback registered now. A paused timer gets no
// update(), so the time spent paused is not made up later.
void Scheduler::pauseTarget(void* target)
{
    if (!target)
        return;
    auto timers = _timerTable.find(target);
    if (timers != _timerTable.end())
        timers->second->paused = true;
    auto perFrame = _perFrameTable.find(target);
    if (perFrame != _perFrameTable.end())
        perFrame->second.entry->paused = true;
}

void Scheduler::resumeTarget(void* target)
{
    if (!target)
        return;
    auto timers = _timerTable.find(target);
    if (timers != _timerTable.end())
        timers->second->paused = false;
    auto perFrame = _perFrameTable.find(target);
    if (perFrame != _perFrameTable.end())
        perFrame->second.entry->paused = false;
}

// Returns the entry id needed to unschedule, or 0 on failure. The retain gives the vector its own
// reference, since the creation reference belongs to the autorelease pool.
std::int32_t Scheduler::scheduleScriptFunc(std::int32_t handler, float interval, bool paused)
{
    SchedulerScriptHandlerEntry* entry = SchedulerScriptHandlerEntry::create(handler, interval, paused);
    if (!entry)
        return 0;
    entry->retain();
    _scriptEntries.push_back(entry);
    return entry->getEntryId();
}

// Only marks the entry; runScriptEntries() erases and releases it when it next comes by, so a
// handler can unschedule itself.
void Scheduler::unscheduleScriptEntry(std::int32_t entryId)
{
    for (auto it = _scriptEntries.rbegin(); it != _scriptEntries.rend(); ++it) {
        if ((*it)->getEntryId() == entryId) {
            (*it)->markForDeletion();
            return;
        }
    }
}

// Can be called from other threads, since the queue is touched only under its mutex.
void Scheduler::post(FunctionQueue& queue, std::function<void()> function)
{
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.functions.push_back(std::move(function));
}

void Scheduler::performFunctionInMainThread(std::function<void()> function)
{
    post(_mainQueue, std::move(function));
}

void Scheduler::performNetworkFunctionInMainThread(std::function<void()> function)
{
    post(_networkQueue, std::move(function));
}

// Swapping keeps the lock short and leaves the queue empty, ready for new functions while the
// caller deals with the old ones.
std::vector<std::function<void()>> Scheduler::take(FunctionQueue& queue)
{
    std::vector<std::function<void()>> taken;
    std::lock_guard<std::mutex> lock(queue.mutex);
    taken.swap(queue.functions);
    return taken;
}

void Scheduler::drain(FunctionQueue& queue)
{
    // Outside the lock: a function may queue more, which run next update.
    for (auto& function : take(queue))
        function();
}

void Scheduler::discardQueuedFunctions()
{
    // Destroyed outside the locks, a few rounds: what a function owns may
    // queue another as it goes.
    for (int round = 0; round < 8; ++round) {
        const auto main = take(_mainQueue);
        const auto network = take(_networkQueue);
        if (main.empty() && network.empty())
            return;
    }
}

void Scheduler::runTimers(float dt)
{
    for (auto it = _timerList.begin(); it != _timerList.end();) {
        TimerTargetEntry& entry = *it;
        _currentTarget = &entry;
        _currentTargetSalvaged = false;

        if (!entry.paused) {
            // The count is re-read every step: timers may come and go meanwhile.
            for (entry.timerIndex = 0; entry.timerIndex < static_cast<int>(entry.timers.size()); ++entry.timerIndex) {
                entry.currentTimer = entry.timers[static_cast<std::size_t>(entry.timerIndex)];
                entry.currentTimerSalvaged = false;
                entry.currentTimer->update(dt);
                // Drops the reference that salvageCurrentTimer() took, which may free the timer
                // now that its update() has returned.
                if (entry.currentTimerSalvaged)
                    entry.currentTimer->release();
                entry.currentTimer = nullptr;
            }
        }

        // Read only after the timers have run, because they may have removed the following target
        // or added one at the end.
        auto next = std::next(it);
        // A callback may have scheduled a new timer after the last one was removed, so the entry
        // goes only if it is still empty.
        if (_currentTargetSalvaged && entry.timers.empty())
            removeTimerEntry(it);
        it = next;
    }
    _currentTarget = nullptr;
}

// Erases what was marked during the update. The table entry goes first because its key is read
// from the list entry.
void Scheduler::purgePerFrame()
{
    for (PerFrameList* list : {&_negativeList, &_zeroList, &_positiveList}) {
        for (auto it = list->begin(); it != list->end();) {
            if (it->markedForDeletion) {
                _perFrameTable.erase(it->target);
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
}

void Scheduler::runScriptEntries(float dt)
{
    // Last registered first; the vector is re-read each step because a handler
    // may unschedule everything.
    for (auto i = static_cast<std::ptrdiff_t>(_scriptEntries.size()) - 1; i >= 0; --i) {
        const auto count = static_cast<std::ptrdiff_t>(_scriptEntries.size());
        // Example: with five entries, the handler at index 4 leaves only two. The next index, 3,
        // is past the end, so i becomes 2 and the loop's decrement moves on to 1. Entries added
        // during the pass lie above i and wait for the next update.
        if (i >= count) {
            i = count;
            continue;
        }
        SchedulerScriptHandlerEntry* entry = _scriptEntries[static_cast<std::size_t>(i)];
        if (entry->isMarkedForDeletion()) {
            _scriptEntries.erase(_scriptEntries.begin() + i);
            entry->release();
        } else if (!entry->isPaused()) {
            const KeepAlive keepEntry(entry); // the handler may drop the last reference
            entry->getTimer()->update(dt);
        }
    }
}

// The time scale applies to per-frame callbacks, timers and script entries alike.
void Scheduler::update(float dt)
{
    _updateLocked = true;
    if (_timeScale != 1.0f)
        dt *= _timeScale;

    for (PerFrameList* list : {&_negativeList, &_zeroList, &_positiveList}) {
        for (auto it = list->begin(); it != list->end();) {
            // Fixed before the callback runs, so an entry inserted directly behind the current one
            // is first called in the next update.
            auto next = std::next(it);
            if (!it->paused && !it->markedForDeletion)
                it->callback(dt);
            it = next;
        }
    }

    runTimers(dt);
    // Follows the timers because they too may mark entries, and comes before the lock is lifted,
    // so no marked entry outlives the pass.
    purgePerFrame();

    // From here on unscheduleUpdate() erases at once, which is fine as no per-frame list is being
    // walked any more.
    _updateLocked = false;

    runScriptEntries(dt);
    runQueuedFunctions();
}

// The main queue goes first, so a network function queued by a main one still runs in this call,
// while a main function queued by a network one waits for the next.
void Scheduler::runQueuedFunctions()
{
    drain(_mainQueue);
    drain(_networkQueue);
}

} // namespace ge
