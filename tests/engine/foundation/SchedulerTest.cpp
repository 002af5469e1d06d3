/*
 * Drives a Scheduler by hand, one update(dt) per frame, and compares what ran with an expected
 * log. An update runs per-frame callbacks by priority, then timers, then script entries; of the
 * queued functions, the main queue goes before the network queue. The first update a timer sees
 * only starts it, which is why many tests begin with update(0.0f). Recorder is the usual target,
 * and FakeScriptEngine takes the place of the script side and belongs to ScriptEngineRegistry once
 * installed. The last tests cover that registry, its handler entries and the cutting of event
 * texts.
 */
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ScriptEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace ge;

namespace {

// The end of a frame: autoreleased objects go.
void endFrame()
{
    // Entries made by ScriptHandlerEntry::create die here and give back their handlers, so tests
    // call this before they read what was released.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// Records every call of its two timer selectors as "<name>:<dt>".
class Recorder : public Ref {
public:
    Recorder(std::vector<std::string>* log, std::string name) : _log(log), _name(std::move(name)) {}

    // Logs first and runs the callback afterwards, so the call is on record even when the callback
    // unschedules this timer or everything else.
    void tick(float dt)
    {
        record("tick", dt);
        if (onTick)
            onTick();
    }
    void tock(float dt)
    {
        record("tock", dt);
        if (onTock)
            onTock();
    }
    void tack(float dt) { record("tack", dt); }
    // Serves both as the per-frame callback of scheduleUpdate and, in one test, as a timer
    // selector.
    void update(float dt) { record("update", dt); }

    std::function<void()> onTick;
    std::function<void()> onTock;

private:
    void record(const char* what, float dt)
    {
        char text[64];
        // Two decimals tell the deltas of these tests apart and keep float rounding out of the
        // string comparison. snprintf cuts a text that would not fit the 64 bytes.
        std::snprintf(text, sizeof text, "%s.%s:%.2f", _name.c_str(), what, dt);
        _log->push_back(text);
    }
    // Borrowed from the fixture, so a Recorder must not be called once the fixture is gone.
    std::vector<std::string>* _log;
    std::string _name;
};

// A script engine that remembers the events and released handlers.
class FakeScriptEngine : public ScriptEngineProtocol {
public:
    std::vector<ScheduleScriptData> schedules;
    std::vector<std::int32_t> released;
    std::function<void(std::int32_t)> onSchedule;

    std::int32_t getEngineKind() override { return kScriptEngineLua; }
    void dropObjectBinding(Ref*) override {}
    void releaseHandler(std::int32_t handler) override { released.push_back(handler); }
    std::int32_t duplicateHandler(std::int32_t handler) override { return handler; }
    std::int32_t runScriptText(const char*) override { return 0; }
    std::int32_t runScriptFile(const char*) override { return 0; }
    std::int32_t runGlobalFunction(const char*) override { return 0; }
    // Answers 0 for other event types, because the cast is right for schedule events alone. The
    // data is copied, as the sender's struct need not outlive the call, and it is stored before
    // onSchedule runs, so a handler that unschedules things is still counted.
    std::int32_t sendScriptEvent(ScriptEvent* event) override
    {
        if (event->type != kScheduleEvent)
            return 0;
        auto* data = static_cast<ScheduleScriptData*>(event->data);
        schedules.push_back(*data);
        if (onSchedule)
            onSchedule(data->handler);
        return 1;
    }
    void setInScriptCall(bool) override {}
    bool isInScriptCall() override { return false; }
};

class SchedulerTest : public ::testing::Test {
protected:
    // Empties the pool of what an earlier test left behind, so that those releases do not show up
    // in this one.
    void SetUp() override { endFrame(); }
    void TearDown() override
    {
        // The order matters. The scheduler goes first, while its targets and the script engine
        // still exist; the pool then lets go of autoreleased objects; the recorders give up the
        // reference they were created with; and the engine goes last, so that handlers released on
        // the way still reach it.
        delete scheduler;
        endFrame();
        for (Recorder* r : recorders)
            r->release();
        ScriptEngineRegistry::destroyInstance();
    }

    // The fixture holds the creation reference until TearDown, so a test may ask for several
    // recorders and must not release them itself.
    Recorder* recorder(const std::string& name)
    {
        recorders.push_back(new Recorder(&log, name));
        return recorders.back();
    }

    // repeat counts the firings after the first one: 0 fires once, 2 fires three times.
    void scheduleTick(Recorder* r, float interval, std::uint32_t repeat = kRepeatForever, float delay = 0.0f,
                      bool paused = false)
    {
        scheduler->schedule(GE_SCHEDULE_SELECTOR(Recorder::tick), r, interval, repeat, delay, paused);
    }

    Scheduler* scheduler = new Scheduler();
    std::vector<std::string> log;
    std::vector<Recorder*> recorders;
};

TEST_F(SchedulerTest, PerFrameCallbacksRunByPriorityThenRegistrationOrder)
{
    std::vector<int> order;
    // Only the addresses matter, as the keys that tell one target from another; the values are
    // never set or read.
    int targets[6];
    const int priorities[] = {-5, 0, 3, -5, kPriorityActionManager, 0};
    for (int i = 0; i < 6; ++i)
        scheduler->schedulePerFrame([&order, i](float) { order.push_back(i); }, &targets[i], priorities[i], false);
    scheduler->update(0.1f);
    // Index 4 leads because kPriorityActionManager sorts below -5. The two entries at -5 (0 and 3)
    // and the two at 0 (1 and 5) keep the order they were registered in, and priority 3 comes
    // last.
    EXPECT_EQ(order, (std::vector<int>{4, 0, 3, 1, 5, 2}));
}

TEST_F(SchedulerTest, PerFrameCallbacksRunBeforeTimersScriptsAndQueues)
{
    auto* engine = new FakeScriptEngine();
    // The registry owns the engine from here on and deletes it in destroyInstance(), which
    // TearDown calls; a test must not delete it.
    ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    Recorder* r = recorder("r");
    scheduleTick(r, 0.0f);
    scheduler->scheduleScriptFunc(7, 0.0f, false);
    scheduler->scheduleUpdate(r, 1, false);
    // Queued before the main function but expected after it, so the result shows the order of the
    // queues and not that of the calls.
    scheduler->performNetworkFunctionInMainThread([&] { log.push_back("network"); });
    scheduler->performFunctionInMainThread([&] { log.push_back("main"); });
    scheduler->update(0.5f); // starts both timers
    scheduler->update(0.5f);
    // Set only before the last frame. The script entry fires in the second frame as well, but
    // nothing logs it there.
    engine->onSchedule = [&](std::int32_t) { log.push_back("script"); };
    scheduler->update(0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"r.update:0.50", "main", "network", "r.update:0.50", "r.tick:0.50",
                                             "r.update:0.25", "r.tick:0.25", "script"}));
}

// One timer run: frames holds the deltas given to update in turn, and expected the whole log
// afterwards.
struct TimerCase {
    const char* name;
    float interval;
    std::uint32_t repeat;
    float delay;
    std::vector<float> frames;
    std::vector<std::string> expected;
};

TEST_F(SchedulerTest, TimerFiringFollowsIntervalRepeatDelayAndCatchUp)
{
    // In the first case the 5.0 frame only starts the timer, and 0.6 + 0.3 + 0.1 then completes
    // one interval. In the second, 1.6 holds three steps of 0.5 and leaves 0.1, which the 0.4
    // frame fills up to a fourth. In the third, the firing that ends the delay reports 1.00, the
    // delay itself; two more follow at 0.50, and the later frames find no timer. In the last, a
    // 1.0 frame would hold four steps, but repeat 0 allows one.
    const TimerCase cases[] = {
        {"first update only starts", 1.0f, kRepeatForever, 0.0f, {5.0f, 0.6f, 0.3f, 0.1f}, {"r.tick:1.00"}},
        {"long frame catches up",
         0.5f,
         kRepeatForever,
         0.0f,
         {0.0f, 1.6f, 0.4f},
         {"r.tick:0.50", "r.tick:0.50", "r.tick:0.50", "r.tick:0.50"}},
        {"repeat 2 after delay",
         0.5f,
         2,
         1.0f,
         {0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 5.0f},
         {"r.tick:1.00", "r.tick:0.50", "r.tick:0.50"}},
        {"interval 0 takes the elapsed time",
         0.0f,
         kRepeatForever,
         0.0f,
         {0.1f, 0.2f, 0.3f},
         {"r.tick:0.20", "r.tick:0.30"}},
        {"repeat 0 fires once", 0.25f, 0, 0.0f, {0.0f, 1.0f, 1.0f}, {"r.tick:0.25"}},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Recorder* r = recorder("r");
        scheduleTick(r, c.interval, c.repeat, c.delay);
        for (float dt : c.frames)
            scheduler->update(dt);
        EXPECT_EQ(log, c.expected);
        // The recorder lives until TearDown, so a timer left on it would log into the next case.
        scheduler->unscheduleAllForTarget(r);
    }
}

// An interval far below the frame (or below the float's resolution of the
// elapsed time, where subtracting it changes nothing) fires a bounded number
// of times a frame instead of stalling the frame for ever.
TEST_F(SchedulerTest, ATinyIntervalFiresABoundedNumberOfTimesAFrame)
{
    // 1e-6 would mean a million firings in a one-second frame. 1e-30 taken from 1.0f leaves 1.0f,
    // so a loop that waits for the elapsed time to run down would not end.
    for (float interval : {1e-6f, 1e-30f}) {
        SCOPED_TRACE(interval);
        log.clear();
        Recorder* r = recorder("r");
        scheduleTick(r, interval, kRepeatForever, 0.0f);
        scheduler->update(0.0f);
        scheduler->update(1.0f);
        EXPECT_EQ(log.size(), 4096u);
        // The limit of 4096 counts for each update and not over the timer's life, so a second long
        // frame reaches it again.
        scheduler->update(1.0f);
        EXPECT_EQ(log.size(), 2 * 4096u);
        scheduler->unscheduleAllForTarget(r);
    }
}

// A huge time scale (a script's) makes frames of countless steps: the
// catch-up fires a bounded number of times, drops the rest and ends, even
// when the elapsed time no longer changes by a step.
TEST_F(SchedulerTest, AFrameOfCountlessStepsFiresABoundedNumberOfTimes)
{
    Recorder* r = recorder("r");
    scheduleTick(r, 0.5f);
    scheduler->update(0.0f);
    // A million seconds hold two million steps of 0.5. After 4096 firings the remainder is thrown
    // away, which the next frame of 0.5 proves by firing exactly once.
    scheduler->update(1e6f);
    EXPECT_EQ(log.size(), 4096u);
    log.clear();
    scheduler->update(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"r.tick:0.50"}));
    log.clear();
    // 0.5 times infinity is infinity, and taking 0.5 from that changes nothing, so only the limit
    // ends this frame.
    scheduler->setTimeScale(std::numeric_limits<float>::infinity());
    scheduler->update(0.5f);
    EXPECT_EQ(log.size(), 4096u);
}

TEST_F(SchedulerTest, SchedulingAnExistingSelectorOnlyChangesTheInterval)
{
    Recorder* r = recorder("r");
    scheduleTick(r, 1.0f, 0, 0.0f);
    scheduler->update(0.0f);
    // Both new values would show if they were taken: repeating for ever would log more than one
    // firing over the two frames below, and a delay of 3.0 would log none.
    scheduleTick(r, 0.25f, kRepeatForever, 3.0f);
    scheduler->update(0.5f);
    scheduler->update(0.5f);
    // Repeat 0 and no delay stay from the first call: one firing with the new interval.
    EXPECT_EQ(log, (std::vector<std::string>{"r.tick:0.25"}));
}

TEST_F(SchedulerTest, TimeScaleScalesEveryDelta)
{
    Recorder* r = recorder("r");
    scheduler->setTimeScale(0.5f);
    scheduler->scheduleUpdate(r, 0, false);
    scheduleTick(r, 0.0f);
    // Each frame of 1.0 arrives as 0.50 in callbacks and timers alike. tick is logged once because
    // the first frame only starts it.
    scheduler->update(1.0f);
    scheduler->update(1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"r.update:0.50", "r.update:0.50", "r.tick:0.50"}));
}

TEST_F(SchedulerTest, PausedTargetsKeepTheirElapsedTime)
{
    Recorder* r = recorder("r");
    scheduleTick(r, 1.0f);
    scheduler->scheduleUpdate(r, 0, false);
    scheduler->update(0.0f);
    // The 0.6 gathered here survives the pause, the 5.0 frame counts for nothing, and 0.4 then
    // completes the interval of 1.0. The per-frame callback is silent during the pause as well.
    scheduler->update(0.6f);
    scheduler->pauseTarget(r);
    scheduler->update(5.0f);
    scheduler->resumeTarget(r);
    scheduler->update(0.4f);
    EXPECT_EQ(log, (std::vector<std::string>{"r.update:0.00", "r.update:0.60", "r.update:0.40", "r.tick:1.00"}));
}

TEST_F(SchedulerTest, TimerUnschedulingItselfStillLetsTheNextTimerRun)
{
    Recorder* r = recorder("r");
    // Removes the timer that is firing at this moment; the pass must neither fire it again nor
    // step over tock, which comes next.
    r->onTick = [&] { scheduler->unschedule(GE_SCHEDULE_SELECTOR(Recorder::tick), r); };
    scheduleTick(r, 0.5f);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Recorder::tock), r, 0.5f, false);
    scheduler->update(0.0f);
    // A long frame would catch up three times; the removed timer stops at once.
    scheduler->update(1.5f);
    // tock fired three times in the frame of 1.5 and gets its fourth firing here, while tick stays
    // gone.
    scheduler->update(0.5f);
    EXPECT_EQ(log,
              (std::vector<std::string>{"r.tick:0.50", "r.tock:0.50", "r.tock:0.50", "r.tock:0.50", "r.tock:0.50"}));
}

TEST_F(SchedulerTest, RemovingAnEarlierTimerMidPassSkipsNoLaterTimer)
{
    Recorder* r = recorder("r");
    r->onTock = [&] {
        scheduler->unschedule(GE_SCHEDULE_SELECTOR(Recorder::tick), r);
        // A new timer joins this pass but its first update only starts it.
        scheduler->schedule(GE_SCHEDULE_SELECTOR(Recorder::update), r, 0.0f, false);
    };
    scheduleTick(r, 0.0f);
    // With repeat 0, tock is finished after this one firing, and its callback has just removed
    // tick. Two timers ahead of tack thus vanish in one pass, and tack must still get its turn.
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Recorder::tock), r, 0.0f, 0, 0.0f, false);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Recorder::tack), r, 0.0f, false);
    scheduler->update(0.0f);
    scheduler->update(0.1f);
    // The timer added in the previous frame was started there, so it fires now with 0.20, after
    // tack.
    scheduler->update(0.2f);
    EXPECT_EQ(log,
              (std::vector<std::string>{"r.tick:0.10", "r.tock:0.10", "r.tack:0.10", "r.tack:0.20", "r.update:0.20"}));
}

TEST_F(SchedulerTest, TargetRemovingAllItsTimersMidTickIsFreedAfterItsTurn)
{
    Recorder* r = recorder("r");
    Recorder* other = recorder("o");
    r->onTick = [&] { scheduler->unscheduleAllForTarget(r); };
    scheduleTick(r, 0.0f);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Recorder::tock), r, 0.0f, false);
    scheduleTick(other, 0.0f);
    scheduler->update(0.0f);
    // tock was due in this frame too but is removed together with tick before its turn, and the
    // pass still goes on to the next target.
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"r.tick:0.10", "o.tick:0.10"}));

    // The entry is gone: a new registration takes the paused flag it asks for.
    log.clear();
    scheduleTick(r, 0.0f, kRepeatForever, 0.0f, true);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"o.tick:0.10", "o.tick:0.10"}));
}

TEST_F(SchedulerTest, UnscheduleAllFromATimerCallbackIsSafe)
{
    Recorder* a = recorder("a");
    Recorder* b = recorder("b");
    a->onTick = [&] { scheduler->unscheduleAll(); };
    scheduleTick(a, 0.0f);
    scheduleTick(b, 0.0f);
    scheduler->scheduleUpdate(b, 0, false);
    scheduler->update(0.0f);
    // Per-frame callbacks run before timers, so b.update is still logged for this frame. Then
    // a.tick clears everything: b.tick never fires and the last update logs nothing.
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"b.update:0.00", "b.update:0.10", "a.tick:0.10"}));
}

TEST_F(SchedulerTest, TimerAddedToANewTargetMidPassIsVisitedButOnlyStarted)
{
    Recorder* a = recorder("a");
    Recorder* b = recorder("b");
    bool added = false;
    a->onTick = [&] {
        if (!added)
            scheduleTick(b, 0.0f);
        added = true;
    };
    scheduleTick(a, 0.0f);
    scheduler->update(0.0f);
    // b is added during this pass and still reached by it, which uses up its starting update. That
    // is why it fires in the next frame with 0.20; had the pass missed it, that frame would only
    // have started it.
    scheduler->update(0.1f);
    scheduler->update(0.2f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.tick:0.10", "a.tick:0.20", "b.tick:0.20"}));
}

TEST_F(SchedulerTest, PerFrameRemovalDuringUpdateIsDeferredAndSkipsTheCallback)
{
    std::vector<std::string> order;
    int a, b, c;
    scheduler->schedulePerFrame(
        [&](float) {
            order.push_back("a");
            // The running lambda goes on using its captures after this line, so its entry may only
            // be marked here and has to outlive the call.
            scheduler->unscheduleUpdate(&a);
            scheduler->unscheduleUpdate(&b);
            // A new target joins at the tail and runs in this same pass.
            scheduler->schedulePerFrame([&](float) { order.push_back("c"); }, &c, 0, false);
        },
        &a, 0, false);
    scheduler->schedulePerFrame([&](float) { order.push_back("b"); }, &b, 0, false);
    // In this pass a runs and marks itself and b, b is skipped because of its mark, and c runs
    // from the tail. The second pass finds c alone.
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "c"}));
}

TEST_F(SchedulerTest, ReRegisteringDuringUpdateRevivesAMarkedEntry)
{
    int calls = 0;
    int self, helper;
    scheduler->schedulePerFrame([&](float) { ++calls; }, &self, 5, false);
    scheduler->schedulePerFrame(
        [&](float) {
            scheduler->unscheduleUpdate(&self);
            // Another priority asked for inside an update is ignored.
            scheduler->schedulePerFrame([&](float) { calls += 100; }, &self, 9, false);
        },
        &helper, -1, false);
    scheduler->update(0.1f);
    scheduler->unscheduleUpdate(&helper);
    scheduler->update(0.1f);
    // The result is 2 and not 101 or more: a revived entry keeps the callback it was first
    // registered with, so each update adds 1. It is also still there in the second update, when
    // the helper no longer registers it.
    EXPECT_EQ(calls, 2);
}

// What a service asks before it schedules its update again: a removal
// inside an update counts at once, and so does unscheduleAll.
TEST_F(SchedulerTest, AnUpdateCountsAsScheduledUntilItIsRemoved)
{
    int self, other;
    EXPECT_FALSE(scheduler->isUpdateScheduled(&self));
    scheduler->schedulePerFrame([](float) {}, &self, 0, false);
    EXPECT_TRUE(scheduler->isUpdateScheduled(&self));
    std::vector<bool> seen;
    scheduler->schedulePerFrame(
        [&](float) {
            // Within an update the entry is merely marked, yet the query must say no at once, and
            // registering again must turn the answer back in the same callback.
            scheduler->unscheduleUpdate(&self);
            seen.push_back(scheduler->isUpdateScheduled(&self));
            scheduler->schedulePerFrame([](float) {}, &self, 0, false);
            seen.push_back(scheduler->isUpdateScheduled(&self));
        },
        &other, -1, false);
    scheduler->update(0.1f);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(scheduler->isUpdateScheduled(&self));
    scheduler->unscheduleAll();
    EXPECT_FALSE(scheduler->isUpdateScheduled(&self));
    EXPECT_FALSE(scheduler->isUpdateScheduled(&other));
}

TEST_F(SchedulerTest, PriorityChangeOutsideUpdateMovesTheEntry)
{
    std::vector<int> order;
    int a, b;
    scheduler->schedulePerFrame([&](float) { order.push_back(1); }, &a, -1, false);
    scheduler->schedulePerFrame([&](float) { order.push_back(2); }, &b, 0, false);
    // Outside an update, unlike inside one, both the new priority and the new callback are taken
    // over: 1 is never logged, and 3 comes after 2 because 4 sorts behind 0.
    scheduler->schedulePerFrame([&](float) { order.push_back(3); }, &a, 4, false);
    scheduler->update(0.1f);
    EXPECT_EQ(order, (std::vector<int>{2, 3}));
}

TEST_F(SchedulerTest, UnscheduleAllWithMinPriorityKeepsLowerPriorities)
{
    std::vector<int> order;
    int targets[4];
    const int priorities[] = {kPriorityActionManager, -3, 0, 2};
    for (int i = 0; i < 4; ++i)
        scheduler->schedulePerFrame([&order, i](float) { order.push_back(i); }, &targets[i], priorities[i], false);
    // The bound is inclusive and removes that priority and higher numbers. Here 1 takes out index
    // 3 (priority 2); below, -3 takes out indexes 1 and 2 and leaves the action manager's
    // priority, which only the plain unscheduleAll removes.
    scheduler->unscheduleAllWithMinPriority(1);
    scheduler->update(0.1f);
    scheduler->unscheduleAllWithMinPriority(-3);
    scheduler->update(0.1f);
    scheduler->unscheduleAll();
    scheduler->update(0.1f);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0}));
}

// What a service asks before it schedules its work again: a paused entry is
// there, one removed (also mid-pass, or by unscheduleAll) is not.
TEST_F(SchedulerTest, ServicesAskWhetherTheirTimerOrUpdateIsThere)
{
    Recorder* r = recorder("r");
    EXPECT_FALSE(scheduler->isScheduled(GE_SCHEDULE_SELECTOR(Recorder::tick), r));
    scheduleTick(r, 0.0f, kRepeatForever, 0.0f, true);
    EXPECT_TRUE(scheduler->isScheduled(GE_SCHEDULE_SELECTOR(Recorder::tick), r));
    EXPECT_FALSE(scheduler->isScheduled(GE_SCHEDULE_SELECTOR(Recorder::tock), r));
    // Asking with a null target is allowed and answers no.
    EXPECT_FALSE(scheduler->isScheduled(GE_SCHEDULE_SELECTOR(Recorder::tick), nullptr));

    int a;
    EXPECT_FALSE(scheduler->isUpdateScheduled(&a));
    scheduler->schedulePerFrame([](float) {}, &a, 0, true);
    EXPECT_TRUE(scheduler->isUpdateScheduled(&a));
    // Starts as true, so the test fails if the remover callback never runs.
    bool seenInside = true;
    int remover;
    scheduler->schedulePerFrame(
        [&](float) {
            scheduler->unscheduleUpdate(&a);
            seenInside = scheduler->isUpdateScheduled(&a);
        },
        &remover, -1, false);
    scheduler->update(0.1f);
    EXPECT_FALSE(seenInside);
    // The answer must stay no after the pass, when the marked entry has been dealt with.
    EXPECT_FALSE(scheduler->isUpdateScheduled(&a));

    scheduler->schedulePerFrame([](float) {}, &a, 0, false);
    scheduler->unscheduleAll();
    EXPECT_FALSE(scheduler->isScheduled(GE_SCHEDULE_SELECTOR(Recorder::tick), r));
    EXPECT_FALSE(scheduler->isUpdateScheduled(&a));
}

TEST_F(SchedulerTest, ScriptEntriesRunLastRegisteredFirstAndDieAtTheirNextTurn)
{
    auto* engine = new FakeScriptEngine();
    ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    const std::int32_t first = scheduler->scheduleScriptFunc(11, 0.0f, false);
    const std::int32_t second = scheduler->scheduleScriptFunc(22, 0.0f, false);
    // Registered as paused: handler 33 must turn up neither among the fired nor among the released
    // handlers below.
    scheduler->scheduleScriptFunc(33, 0.0f, true);
    EXPECT_EQ(second, first + 1);
    engine->onSchedule = [&](std::int32_t handler) {
        // The entry ends itself from inside its own handler, while the scheduler is still working
        // on it.
        if (handler == 22)
            scheduler->unscheduleScriptEntry(second);
    };
    scheduler->update(0.0f);
    scheduler->update(0.1f);
    ASSERT_EQ(engine->schedules.size(), 2u);
    EXPECT_EQ(engine->schedules[0].handler, 22);
    EXPECT_EQ(engine->schedules[1].handler, 11);
    EXPECT_FLOAT_EQ(engine->schedules[1].elapse, 0.1f);
    EXPECT_EQ(engine->schedules[1].node, nullptr);
    // The entry of 22 is only marked so far. Its handler is given back once its next turn has come
    // and the pool has been cleared, as the update and endFrame() below show.
    EXPECT_TRUE(engine->released.empty());

    scheduler->update(0.1f);
    endFrame();
    ASSERT_EQ(engine->schedules.size(), 3u);
    EXPECT_EQ(engine->schedules[2].handler, 11);
    EXPECT_EQ(engine->released, (std::vector<std::int32_t>{22}));
}

TEST_F(SchedulerTest, ScriptTimerFiresAtMostOncePerUpdate)
{
    auto* engine = new FakeScriptEngine();
    ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    scheduler->scheduleScriptFunc(5, 0.5f, false);
    scheduler->update(0.0f);
    // Unlike a target's timer, a script timer does not catch up within one frame. It fires here
    // and keeps 1.1, fires again in the next two updates and keeps 0.6 and then 0.1, and the last
    // update finds too little for another firing.
    scheduler->update(1.6f);
    scheduler->update(0.0f);
    scheduler->update(0.0f);
    scheduler->update(0.0f);
    ASSERT_EQ(engine->schedules.size(), 3u); // 1.6 s carried over: 0.5 per update
    EXPECT_FLOAT_EQ(engine->schedules[2].elapse, 0.5f);
}

TEST_F(SchedulerTest, ScriptHandlerUnschedulingEverythingIsSafe)
{
    auto* engine = new FakeScriptEngine();
    ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    scheduler->scheduleScriptFunc(1, 0.0f, false);
    scheduler->scheduleScriptFunc(2, 0.0f, false);
    scheduler->scheduleScriptFunc(3, 0.0f, false);
    // Handler 3 was registered last and so runs first. Clearing everything from inside it must
    // stop 2 and 1 in the same pass and still give back each of the three handlers once the pool
    // is cleared.
    engine->onSchedule = [&](std::int32_t) { scheduler->unscheduleAll(); };
    scheduler->update(0.0f);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    endFrame();
    ASSERT_EQ(engine->schedules.size(), 1u);
    EXPECT_EQ(engine->schedules[0].handler, 3);
    EXPECT_EQ(engine->released.size(), 3u);
}

TEST_F(SchedulerTest, QueuesRunInOrderFirstQueueFirstAndRequeuedWorkWaits)
{
    std::vector<std::string> order;
    scheduler->performNetworkFunctionInMainThread([&] { order.push_back("n1"); });
    scheduler->performFunctionInMainThread([&] {
        order.push_back("m1");
        // Work queued by a running function waits for the next update, so a function that queues
        // itself again cannot keep one update from ending.
        scheduler->performFunctionInMainThread([&] { order.push_back("m3"); });
    });
    scheduler->performFunctionInMainThread([&] { order.push_back("m2"); });
    scheduler->update(0.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"m1", "m2", "n1"}));
    scheduler->update(0.0f);
    EXPECT_EQ(order.back(), "m3");
}

// A host waiting for a worker between frames runs the queues alone: no
// callback, timer or script is ticked by the wait.
TEST_F(SchedulerTest, QueuedFunctionsRunWithoutTickingTheGame)
{
    auto* engine = new FakeScriptEngine();
    ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    engine->onSchedule = [&](std::int32_t) { log.push_back("script"); };
    Recorder* r = recorder("r");
    scheduleTick(r, 0.0f);
    scheduler->scheduleScriptFunc(7, 0.0f, false);
    scheduler->scheduleUpdate(r, 1, false);
    scheduler->update(0.5f); // starts the timers
    log.clear();
    scheduler->performNetworkFunctionInMainThread([&] { log.push_back("network"); });
    scheduler->performFunctionInMainThread([&] { log.push_back("main"); });
    // Both timers have been started with interval 0 and the callback is registered, so a tick
    // hidden in this call would show up in the log.
    scheduler->runQueuedFunctions();
    EXPECT_EQ(log, (std::vector<std::string>{"main", "network"}));
}

TEST_F(SchedulerTest, QueuesAcceptWorkFromManyThreadsWhileUpdating)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    // One list for each pair of thread and queue. The queued functions run on the thread that
    // calls update, so the lists are written by that thread alone and need no lock.
    std::vector<std::vector<int>> seen(kThreads * 2);
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // t and i are captured by value because the function runs later, when the worker's
                // loop has moved on or ended.
                scheduler->performFunctionInMainThread([&, t, i] { seen[t].push_back(i); });
                scheduler->performNetworkFunctionInMainThread([&, t, i] { seen[kThreads + t].push_back(i); });
            }
            ++finished;
        });
    }
    // Runs the queues while the workers are still filling them, so adding and taking overlap.
    while (finished.load() < kThreads)
        scheduler->update(0.0f);
    for (auto& w : workers)
        w.join();
    // A worker may have queued its last functions after the loop's final update had taken its
    // batch; this update runs those.
    scheduler->update(0.0f);
    for (const auto& perThread : seen) {
        // The size is checked first, so that the indexing below stays in range. Order is promised
        // within one thread and queue, not between threads.
        ASSERT_EQ(perThread.size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(perThread[static_cast<std::size_t>(i)], i);
    }
}

TEST(ScriptEngineRegistryTest, InstallingASecondEngineDeletesTheFirst)
{
    struct CountingEngine : FakeScriptEngine {
        // The counter lives in the test and not in the engine, since it is read after the engine
        // has been deleted.
        explicit CountingEngine(int* deaths) : deaths(deaths) {}
        ~CountingEngine() override { ++*deaths; }
        int* deaths;
    };
    int deaths = 0;
    auto* registry = ScriptEngineRegistry::getInstance();
    auto* first = new CountingEngine(&deaths);
    registry->setScriptEngine(first);
    // Installing the engine that is already in place must leave it alone; deleting the old one
    // first would leave the registry with a dangling pointer.
    registry->setScriptEngine(first);
    EXPECT_EQ(deaths, 0);
    registry->setScriptEngine(new CountingEngine(&deaths));
    EXPECT_EQ(deaths, 1);
    ScriptEngineRegistry::destroyInstance();
    EXPECT_EQ(deaths, 2);
}

TEST(ScriptEngineRegistryTest, GuardedNodeEventsRespectTheFromScriptFlag)
{
    struct FlagEngine : FakeScriptEngine {
        int events = 0;
        bool inScript = true;
        std::int32_t sendScriptEvent(ScriptEvent* event) override
        {
            ++events;
            auto* data = static_cast<ObjectScriptData*>(event->data);
            // Reads the event code through data->value and accepts kNodeOnExit alone, so that the
            // results below show whether the engine's answer is passed on.
            return *static_cast<std::int32_t*>(data->value) == kNodeOnExit ? 1 : 0;
        }
        void setInScriptCall(bool flag) override { inScript = flag; }
        bool isInScriptCall() override { return inScript; }
    };
    auto* engine = new FlagEngine();
    ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    Node* node = nullptr;
    // While the flag is up neither call sends anything, but they treat the flag differently: this
    // one leaves it up, and the guarded one lowers it, so a raised flag holds back just one
    // guarded event.
    EXPECT_FALSE(ScriptEngineRegistry::sendNodeEventUnlessFromScript(node, kNodeOnExit));
    EXPECT_TRUE(engine->inScript);
    EXPECT_FALSE(ScriptEngineRegistry::sendNodeEventGuarded(node, kNodeOnExit));
    EXPECT_FALSE(engine->inScript);
    EXPECT_EQ(engine->events, 0);
    // With the flag down both calls reach the engine and return its answer: true for kNodeOnExit,
    // false for kNodeOnEnter although that event was sent.
    EXPECT_TRUE(ScriptEngineRegistry::sendNodeEventGuarded(node, kNodeOnExit));
    EXPECT_FALSE(ScriptEngineRegistry::sendNodeEventUnlessFromScript(node, kNodeOnEnter));
    EXPECT_EQ(engine->events, 2);
    ScriptEngineRegistry::destroyInstance();
}

TEST(ScriptEngineRegistryTest, HandlerEntriesReleaseOnlyRealHandlersAndWorkWithoutEngine)
{
    // Clears leftovers before the new engine is installed, so that their handlers are not counted
    // among its releases.
    endFrame();
    auto* engine = new FakeScriptEngine();
    ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    // create() returns an entry that the pool will release, so both pointers are good only until
    // endFrame(); the ids are compared before that. Handler 0 means no handler: the entry still
    // takes an id but releases nothing.
    auto* none = ScriptHandlerEntry::create(0);
    auto* some = ScriptHandlerEntry::create(9);
    EXPECT_EQ(some->getEntryId(), none->getEntryId() + 1);
    endFrame();
    EXPECT_EQ(engine->released, (std::vector<std::int32_t>{9}));

    // No engine any more: sending and releasing are quiet no-ops.
    ScriptEngineRegistry::destroyInstance();
    // This entry dies in the endFrame() below with no engine to tell, which must not crash.
    ScriptHandlerEntry::create(4);
    endFrame();
    ScriptEvent event{kRestartGame, nullptr};
    // getInstance() makes a new registry that has no engine, so the event is answered with 0; the
    // call below destroys that registry again.
    EXPECT_EQ(ScriptEngineRegistry::getInstance()->sendEvent(&event), 0);
    ScriptEngineRegistry::destroyInstance();
}

TEST(ScriptEngineRegistryTest, CommonEventTextsAreCutTo63Characters)
{
    const std::string longName(100, 'x');
    CommonScriptData data(3, longName.c_str());
    // Building a std::string from the field relies on the terminating zero, so this also checks
    // that a cut text is still terminated.
    EXPECT_EQ(std::string(data.eventName), std::string(63, 'x'));
    // With no source class name given, the field must hold an empty string and not stray bytes.
    EXPECT_EQ(data.eventSourceClassName[0], '\0');
    CommonScriptData began(3, "began");
    EXPECT_STREQ(began.eventName, "began");
}

} // namespace
