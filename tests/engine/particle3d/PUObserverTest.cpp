// Observers and event handlers: the conditions on a particle, the timing
// rules, what each handler does, and handlers that tear down what is being
// walked.
#include <gtest/gtest.h>

#include <functional>

#include "ParticleFixture.h"
#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUEventHandlers.h"
#include "engine/particle3d/PUForceAffectors.h"
#include "engine/particle3d/PUObserverManager.h"
#include "engine/particle3d/PUObservers.h"

using namespace ge;

namespace {

// Runs a callback for every event; counts them and remembers the particles.
class CallbackHandler : public PUEventHandler {
public:
    // The handler is returned autoreleased, so a test that clears the pool must first attach it to
    // an observer or hold it.
    static CallbackHandler* create(std::function<void(PUParticleSystem3D*, PUParticle3D*)> call = nullptr)
    {
        auto* handler = new CallbackHandler();
        handler->call = std::move(call);
        handler->autorelease();
        return handler;
    }
    // The event is recorded before the callback runs, because the callback may tear down the
    // technique or the observer. A null particle is stored too, which is how the tests recognise
    // events raised for the technique as a whole.
    void handle(PUParticleSystem3D* system, PUParticle3D* particle, float) override
    {
        ++events;
        particles.push_back(particle);
        if (call)
            call(system, particle);
    }
    int events = 0;
    std::vector<PUParticle3D*> particles;
    std::function<void(PUParticleSystem3D*, PUParticle3D*)> call;
};

// Each test builds a technique, attaches observers with counting handlers, advances frames by hand
// with fixed steps and then compares the counts, so no result depends on real time.
class PUObserverTest : public ParticleFixture {
protected:
    // An observer on the technique with a counting handler.
    template <class T>
    T* observe(PUParticleSystem3D* system, T* observer, CallbackHandler** handlerOut = nullptr)
    {
        // The handler goes onto the observer before the observer goes onto the technique. The
        // observer is returned with its own type, so callers can chain setters that only the
        // subclass has.
        CallbackHandler* handler = CallbackHandler::create();
        observer->addEventHandler(handler);
        system->addObserver(observer);
        if (handlerOut)
            *handlerOut = handler;
        return observer;
    }

    // Frames (from 1) in which the handler ran at least once.
    static std::vector<int> firingFrames(PUParticleSystem3D* system, CallbackHandler* handler, int frames, float delta)
    {
        // The list holds frame numbers, not events: a frame with three events appears once. Tests
        // that care about the number of events also check the handler's counter. The counter is
        // never reset, so each call compares it with its value before the frame.
        std::vector<int> fired;
        for (int frame = 1; frame <= frames; ++frame) {
            const int before = handler->events;
            system->forceUpdate(delta);
            if (handler->events > before)
                fired.push_back(frame);
        }
        return fired;
    }
};

// With the threshold at -1 the tests count on the random condition holding at every check. What is
// left to decide whether it fires is the interval or the enabled flag, which is what these tests
// are after.
PUOnRandomObserver* alwaysFiring()
{
    PUOnRandomObserver* observer = PUOnRandomObserver::create();
    observer->setThreshold(-1.0f);
    return observer;
}

} // namespace

// The overshoot is carried into the next interval instead of being dropped. After frame 4 the
// remainder is -0.014 + 0.05 = 0.036, then 0.020, 0.004 and -0.012 on frame 7, which fires; from
// 0.038 it reaches -0.010 on frame 10.
TEST_F(PUObserverTest, IntervalObservesOnTheFramesWhereTimePassesTheNextMultiple)
{
    // A rate of 0 leaves the technique without particles, so the observer's timing is checked on
    // its own.
    PUParticleSystem3D* system = technique(0.0f);
    CallbackHandler* handler = nullptr;
    observe(system, alwaysFiring(), &handler)->setObserveInterval(0.05f);
    system->startParticleSystem();
    // Remainder 0 -> -0.016 (fires, +0.05) -> 0.018 -> 0.002 -> -0.014 (fires) ...
    EXPECT_EQ(firingFrames(system, handler, 10, 0.016f), (std::vector<int>{1, 4, 7, 10}));
}

// One observer condition checked on one particle in one step.
struct ConditionCase {
    const char* name;
    // A factory rather than an observer, so each case gets a fresh one that carries no settings or
    // state over from the case before.
    std::function<PUObserver*()> make;
    std::function<void(PUParticle3D&)> state;
    bool fires;
};

// Each row pairs an observer with a hand-built particle and asks for a single observation, without
// emission, pools or frame updates. A failure therefore points at the condition itself, not at the
// timing around it.
TEST_F(PUObserverTest, ConditionsOnOneParticle)
{
    auto flags = [](std::uint32_t f) { return [f](PUParticle3D& p) { p.eventFlags = f; }; };
    // The emission velocity is set to 1 so that the length of the direction, s, can be read
    // directly as the speed the rows are written in.
    auto speed = [](float s) {
        return [s](PUParticle3D& p) {
            p.emissionVelocity = 1.0f;
            p.direction = Vec3(0, s, 0);
        };
    };
    auto atY = [](float y) { return [y](PUParticle3D& p) { p.position = Vec3(0, y, 0); }; };
    // Age is not stored; it is the total life minus the life left. For an age of 2.5 the particle
    // has 10 - 2.5 = 7.5 seconds to go.
    auto age = [](float a) {
        return [a](PUParticle3D& p) {
            p.totalTimeToLive = 10.0f;
            p.timeToLive = 10.0f - a;
        };
    };
    // The inner lambda must capture by value: it runs from the table loop, long after the
    // parameters of the outer call are gone.
    auto velocity = [](PUComparisonOperator compare, float threshold) {
        return [=]() -> PUObserver* {
            auto* o = PUOnVelocityObserver::create();
            o->setCompare(compare);
            o->setThreshold(threshold);
            return o;
        };
    };
    // Only the y axis gets a comparison, so x and z have no say in the result. The threshold of 10
    // is multiplied by the scale: at scale 2 it becomes 20, so a height of 10.5 no longer fires
    // while 20.5 does.
    auto positionY = [](float scale) {
        return [=]() -> PUObserver* {
            auto* o = PUOnPositionObserver::create();
            o->setComparePosition(1, CO_GREATER_THAN);
            o->setPositionYThreshold(10.0f);
            o->notifyRescaled(Vec3(scale, scale, scale));
            return o;
        };
    };
    // Equality on time has a tolerance, since frame steps rarely land on the exact value. The rows
    // bracket it around 1 second: 1.009 still matches and 1.02 does not.
    auto time = [](PUComparisonOperator compare, float threshold) {
        return [=]() -> PUObserver* {
            auto* o = PUOnTimeObserver::create();
            o->setCompare(compare);
            o->setThreshold(threshold);
            return o;
        };
    };
    // A single shared bit is enough to fire. Flags of 7 are 1 + 2 + 4, so a mask of 8 shares
    // nothing with them, and a mask of 0 can share nothing with any flags.
    auto eventFlag = [](std::uint32_t mask) {
        return [=]() -> PUObserver* {
            auto* o = PUOnEventFlagObserver::create();
            o->setEventFlag(mask);
            return o;
        };
    };
    // The emission condition itself would hold for the particle in this row, so only the type
    // filter can keep the handler from running.
    auto emitterTyped = []() -> PUObserver* {
        auto* o = PUOnEmissionObserver::create();
        o->setParticleTypeToObserve(PUParticle3D::EMITTER);
        return o;
    };
    // The limits are chosen close to the thresholds on purpose. Greater-than is strict, as a
    // height of exactly 10 does not pass a threshold of 10, and velocity equality accepts 100.5
    // but not 102 for a threshold of 100.
    const ConditionCase cases[] = {
        {"emission: emitted", [] { return PUOnEmissionObserver::create(); }, flags(PUParticle3D::EMITTED), true},
        {"emission: older", [] { return PUOnEmissionObserver::create(); }, flags(0), false},
        {"expire: expired", [] { return PUOnExpireObserver::create(); }, flags(PUParticle3D::EXPIRED), true},
        {"expire: emitted", [] { return PUOnExpireObserver::create(); }, flags(PUParticle3D::EMITTED), false},
        {"collision", [] { return PUOnCollisionObserver::create(); }, flags(PUParticle3D::COLLIDED), true},
        {"event flag: mask 0 never", eventFlag(0), flags(7), false},
        {"event flag: shared bit", eventFlag(4 | 8), flags(PUParticle3D::COLLIDED), true},
        {"event flag: no shared bit", eventFlag(8), flags(7), false},
        {"velocity equals 100: 100.5", velocity(CO_EQUALS, 100), speed(100.5f), true},
        {"velocity equals 100: 102", velocity(CO_EQUALS, 100), speed(102), false},
        {"velocity greater 10: 11", velocity(CO_GREATER_THAN, 10), speed(11), true},
        {"velocity less 10: 11", velocity(CO_LESS_THAN, 10), speed(11), false},
        {"position y > 10: 10.5", positionY(1), atY(10.5f), true},
        {"position y > 10: 10", positionY(1), atY(10), false},
        {"position y > 10 scaled 2: 10.5", positionY(2), atY(10.5f), false},
        {"position y > 10 scaled 2: 20.5", positionY(2), atY(20.5f), true},
        {"position without axes", [] { return PUOnPositionObserver::create(); }, atY(100), false},
        {"time equals 1: age 0.995", time(CO_EQUALS, 1), age(0.995f), true},
        {"time equals 1: age 1.009", time(CO_EQUALS, 1), age(1.009f), true},
        {"time equals 1: age 1.02", time(CO_EQUALS, 1), age(1.02f), false},
        {"time greater 2: age 2.5", time(CO_GREATER_THAN, 2), age(2.5f), true},
        {"time less 2: age 2.5", time(CO_LESS_THAN, 2), age(2.5f), false},
        {"type filter: visual particle, emitters observed", emitterTyped, flags(PUParticle3D::EMITTED), false},
    };
    // One idle technique serves all the rows; it is never started and only gives the observers
    // something to belong to.
    PUParticleSystem3D* system = technique(0.0f);
    for (const ConditionCase& c : cases) {
        PUParticle3D particle;
        c.state(particle);
        CallbackHandler* handler = nullptr;
        PUObserver* observer = observe(system, c.make(), &handler);
        // The observation is called directly, so the flags and times set on the particle are seen
        // as they are, with no frame update altering them first.
        observer->updateObserver(&particle, 0.1f, true);
        EXPECT_EQ(handler->events, c.fires ? 1 : 0) << c.name;
        // Taking the observer off again leaves the technique with one observer at a time. The
        // counter has to be read before this, while the handler is sure to be alive.
        system->removeObserver(observer);
    }
}

// At a rate of 10 and steps of 0.1 s, frame n emits the nth particle, so the count in frame n is
// n. With a threshold of 3, less-than holds in frames 1 and 2, equals in frame 3 and greater-than
// from frame 4 on.
TEST_F(PUObserverTest, OnCountFiresForTheCountedEmittedParticlesOnly)
{
    struct Case {
        PUComparisonOperator compare;
        std::vector<int> frames; // one particle emitted per frame
    } cases[] = {
        {CO_LESS_THAN, {1, 2}},
        {CO_EQUALS, {3}},
        {CO_GREATER_THAN, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        PUParticleSystem3D* system = technique(10.0f);
        CallbackHandler* handler = nullptr;
        PUOnCountObserver* observer = observe(system, PUOnCountObserver::create(), &handler);
        observer->setThreshold(3);
        observer->setCompare(c.compare);
        system->startParticleSystem();
        // Particles seen once are not counted again in later frames.
        EXPECT_EQ(firingFrames(system, handler, 6, 0.1f), c.frames) << c.compare;
        // As many events as firing frames means that the new particle alone fired. If older live
        // particles were observed again, later frames would add several events each.
        EXPECT_EQ(handler->events, static_cast<int>(c.frames.size())) << c.compare;
    }
}

// The decision is made once per frame, not once per particle: 5 particles are emitted per frame,
// yet the events equal the firing frames and carry no particle.
TEST_F(PUObserverTest, OnRandomFiresAboutHalfTheFramesAtMostOncePerFrame)
{
    PUParticleSystem3D* system = technique(50.0f);
    CallbackHandler* handler = nullptr;
    observe(system, PUOnRandomObserver::create(), &handler);
    system->startParticleSystem();
    const std::vector<int> frames = firingFrames(system, handler, 200, 0.1f);
    EXPECT_EQ(handler->events, static_cast<int>(frames.size()));
    // Around 100 of 200 frames are expected. For independent even chances the standard deviation
    // is the root of 50, about 7, so bounds 30 away leave more than four deviations and the test
    // hardly ever fails by chance.
    EXPECT_GT(handler->events, 70);
    EXPECT_LT(handler->events, 130);
    for (PUParticle3D* particle : handler->particles)
        EXPECT_EQ(particle, nullptr);
}

// The observer reacts to the change from some particles to none, not to being empty. The frames
// that stay empty after the change must not fire, and new particles arm it again.
TEST_F(PUObserverTest, OnClearFiresOnceEachTimeTheTechniqueRunsDry)
{
    PUEmitter* emitter = nullptr;
    // The emitter is fetched so the test can switch emission off and on while the technique itself
    // keeps running.
    PUParticleSystem3D* system = technique(10.0f, 0.25f, 1.0f, &emitter);
    CallbackHandler* handler = nullptr;
    observe(system, PUOnClearObserver::create(), &handler);
    system->startParticleSystem();
    EXPECT_TRUE(firingFrames(system, handler, 5, 0.1f).empty());
    emitter->setEnabled(false);
    // The last particles (life 0.25 s) are gone within three frames.
    EXPECT_EQ(firingFrames(system, handler, 6, 0.1f).size(), 1u);
    EXPECT_EQ(handler->particles, std::vector<PUParticle3D*>{nullptr});
    // Two frames of emission are enough to have live particles again, so the next switch-off gives
    // a second change to empty.
    emitter->setEnabled(true);
    firingFrames(system, handler, 2, 0.1f);
    emitter->setEnabled(false);
    EXPECT_EQ(firingFrames(system, handler, 6, 0.1f).size(), 1u);
    EXPECT_EQ(handler->events, 2);
}

// Frame n sees a time of (n - 1) * 0.5. Frame 5 sees exactly 2.0, which is not above the
// threshold, and frame 6 sees 2.5. No comparison is set, so the result also depends on
// greater-than being the default.
TEST_F(PUObserverTest, OnTimeSinceStartFiresWithoutParticles)
{
    // Without particles there is no particle age to compare, so events can only come from the time
    // of the system.
    PUParticleSystem3D* system = technique(0.0f);
    CallbackHandler* handler = nullptr;
    PUOnTimeObserver* observer = observe(system, PUOnTimeObserver::create(), &handler);
    observer->setSinceStartSystem(true);
    observer->setThreshold(2.0f);
    system->startParticleSystem();
    // Time since start is 0, 0.5 ... before each frame: above 2 from frame 6 on.
    EXPECT_EQ(firingFrames(system, handler, 7, 0.5f), (std::vector<int>{6, 7}));
}

// The type selects which quota is used, while the count compared with it is that of all live
// particles. One visual particle therefore already meets the emitter quota of 1. Without a type
// the three quotas are added up.
TEST_F(PUObserverTest, OnQuotaComparesTheLiveCountWithTheQuotaOfTheObservedType)
{
    struct Case {
        bool typeSet;
        PUParticle3D::ParticleType type;
        int firstReachedFrame; // one particle per frame; 0: never
    } cases[] = {
        {false, PUParticle3D::VISUAL, 0}, // 4 + 1 + 2 = 7 is never reached with a quota of 4
        {true, PUParticle3D::VISUAL, 4}, // the particle quota
        {true, PUParticle3D::TECHNIQUE, 2}, // the emitted system quota
        {true, PUParticle3D::EMITTER, 1}, // the emitted emitter quota
        {true, PUParticle3D::AFFECTOR, 1}, // no quota of its own: 0, reached at once
    };
    // Each row takes a new technique, because the verdict being tested builds up from frame to
    // frame.
    for (const Case& c : cases) {
        PUParticleSystem3D* system = technique(10.0f);
        system->setParticleQuota(4);
        system->setEmittedEmitterQuota(1);
        system->setEmittedSystemQuota(2);
        PUOnQuotaObserver* observer = observe(system, PUOnQuotaObserver::create());
        // Leaving the setter out is a case of its own: an observer that was never given a type
        // behaves differently from one set to visual, although the row names that type.
        if (c.typeSet)
            observer->setParticleTypeToObserve(c.type);
        system->startParticleSystem();
        int reached = 0;
        // The loop ends at the first frame that meets the quota, so 0 remains only if seven frames
        // pass without it. Before the first update the verdict must be false even for a quota of
        // 0.
        for (int frame = 1; frame <= 7 && !reached; ++frame) {
            // The verdict of a frame's end is what the next frame observes.
            EXPECT_FALSE(frame == 1 && observer->observe(nullptr, 0.1f));
            system->forceUpdate(0.1f);
            if (observer->observe(nullptr, 0.1f))
                reached = frame;
        }
        EXPECT_EQ(reached, c.firstReachedFrame) << c.type << " set " << c.typeSet;
    }
}

// The observer works from the count left by the previous frame. The third particle fills the quota
// during frame 3, too late for that frame, and the quota then stops further emission. Frames 4 and
// 5 see three particles each, which makes six events.
TEST_F(PUObserverTest, OnQuotaFiresFromTheFrameAfterTheQuotaIsReached)
{
    PUParticleSystem3D* system = technique(10.0f);
    system->setParticleQuota(3);
    CallbackHandler* handler = nullptr;
    observe(system, PUOnQuotaObserver::create(), &handler)->setParticleTypeToObserve(PUParticle3D::VISUAL);
    system->startParticleSystem();
    // Three live particles after frame 3; frame 4 observes each of them.
    EXPECT_EQ(firingFrames(system, handler, 5, 0.1f), (std::vector<int>{4, 5}));
    EXPECT_EQ(handler->events, 6);
}

// One particle is emitted in each of the four frames, so without the limit there would be four
// events per run. The second start must clear the mark left by the first event, or the counter
// would stay at 1.
TEST_F(PUObserverTest, ObserveUntilEventRunsTheHandlersOncePerStart)
{
    PUParticleSystem3D* system = technique(10.0f);
    CallbackHandler* handler = nullptr;
    observe(system, PUOnEmissionObserver::create(), &handler)->setObserveUntilEvent(true);
    system->startParticleSystem();
    firingFrames(system, handler, 4, 0.1f);
    EXPECT_EQ(handler->events, 1);
    system->startParticleSystem();
    firingFrames(system, handler, 4, 0.1f);
    EXPECT_EQ(handler->events, 2);
}

// The first value ever set is kept as the initial one, and later calls change only the current
// state. Here false is set first and true second, so the start goes back to false; a change made
// by a handler does not leak into the next run.
TEST_F(PUObserverTest, StartRestoresTheFirstEnabledValue)
{
    PUObserver* observer = alwaysFiring();
    observer->setEnabled(false); // as a script would
    observer->setEnabled(true); // as a handler would later
    observer->notifyStart();
    EXPECT_FALSE(observer->isEnabled());
}

// ---------------------------------------------------------------- handlers

TEST_F(PUObserverTest, SimpleHandlersActOnTheParticle)
{
    // The scale rows use the fraction times the step. For life, 0.2 * 0.5 = 0.1, so a tenth of 10
    // is taken off and 9 is left. For velocity, 2 * 0.5 = 1, so the whole vector is added once and
    // (1, 2, 3) becomes (2, 4, 6).
    struct Case {
        const char* name;
        std::function<PUEventHandler*()> make;
        float step;
        std::function<void(const PUParticle3D&)> check;
    } cases[] = {
        {"expire", [] { return PUDoExpireEventHandler::create(); }, 0.1f,
         [](const PUParticle3D& p) { EXPECT_EQ(p.timeToLive, 0.0f); }},
        {"freeze", [] { return PUDoFreezeEventHandler::create(); }, 0.1f,
         [](const PUParticle3D& p) { EXPECT_TRUE(p.frozen); }},
        {"scale time to live by 0.2 over 0.5 s", [] { return PUDoScaleEventHandler::create(); }, 0.5f,
         [](const PUParticle3D& p) { EXPECT_FLOAT_EQ(p.timeToLive, 9.0f); }},
        {"scale velocity by 2 over 0.5 s",
         [] {
             auto* h = PUDoScaleEventHandler::create();
             h->setScaleType(PUDoScaleEventHandler::ST_VELOCITY);
             h->setScaleFraction(2.0f);
             return h;
         },
         0.5f, [](const PUParticle3D& p) { EXPECT_EQ(p.direction, Vec3(2, 4, 6)); }},
    };
    for (const Case& c : cases) {
        // The expectations run inside the lambdas of the table, where a failure would not tell
        // which row it came from; the trace adds the name.
        SCOPED_TRACE(c.name);
        PUParticle3D particle;
        particle.timeToLive = 10.0f;
        particle.direction = Vec3(1, 2, 3);
        PUEventHandler* handler = c.make();
        // No system is passed, so these handlers have to work from the particle and the step
        // alone.
        handler->handle(nullptr, &particle, c.step);
        c.check(particle);
        // Observers of the whole technique pass no particle: nothing to do.
        handler->handle(nullptr, nullptr, c.step);
    }
}

// The handler stops the parent of the technique it is given, and the stop spreads from there to
// all the children. Without a parent there is nothing to stop, so a lone technique keeps running.
TEST_F(PUObserverTest, StopSystemStopsEveryTechniqueOfTheSystemButNotAnOrphan)
{
    PUParticleSystem3D* parent = hold(PUParticleSystem3D::create());
    PUParticleSystem3D* first = technique(10.0f);
    PUParticleSystem3D* second = technique(10.0f);
    parent->addChild(first);
    parent->addChild(second);
    parent->startParticleSystem();
    PUDoStopSystemEventHandler* handler = PUDoStopSystemEventHandler::create();
    // Only the first technique is passed in; that the second one stops as well shows the stop went
    // through the parent.
    handler->handle(first, nullptr, 0.1f);
    EXPECT_EQ(parent->getState(), static_cast<int>(ParticleSystem3D::State::STOP));
    EXPECT_EQ(second->getState(), static_cast<int>(ParticleSystem3D::State::STOP));

    PUParticleSystem3D* orphan = technique(10.0f);
    orphan->startParticleSystem();
    handler->handle(orphan, nullptr, 0.1f);
    EXPECT_EQ(orphan->getState(), static_cast<int>(ParticleSystem3D::State::RUNNING));
}

// Components are looked up by type and name, first in the technique that raised the event and then
// in its siblings under the same parent. All the targets in the table belong to the sibling, so a
// search limited to the own technique would change nothing.
TEST_F(PUObserverTest, EnableComponentFindsItInTheTechniqueOrASibling)
{
    PUParticleSystem3D* parent = hold(PUParticleSystem3D::create());
    PUParticleSystem3D* own = technique(10.0f);
    PUParticleSystem3D* sibling = technique(10.0f);
    sibling->setName("other");
    // Both techniques come from the fixture with an emitter called "point". Renaming the sibling's
    // makes its name unique, so the search cannot end early in the own technique.
    sibling->getEmitter("point")->setName("sibling_emitter");
    PUAffector* affector = PULinearForceAffector::create();
    affector->setName("push");
    sibling->addAffector(affector);
    PUObserver* observer = alwaysFiring();
    observer->setName("watch");
    sibling->addObserver(observer);
    parent->addChild(own);
    parent->addChild(sibling);
    parent->startParticleSystem();

    using H = PUDoEnableComponentEventHandler;
    struct Case {
        H::ComponentType type;
        const char* name;
        // The state is read through a function because it has to be looked at twice, once after
        // each call of the handler.
        std::function<bool()> enabled;
    } cases[] = {
        {H::CT_EMITTER, "sibling_emitter", [&] { return sibling->getEmitter("sibling_emitter")->isEnabled(); }},
        {H::CT_AFFECTOR, "push", [&] { return affector->isEnabled(); }},
        {H::CT_OBSERVER, "watch", [&] { return observer->isEnabled(); }},
        {H::CT_TECHNIQUE, "other", [&] { return sibling->isEnabled(); }},
    };
    for (const Case& c : cases) {
        H* handler = H::create();
        handler->setComponentType(c.type);
        handler->setComponentName(c.name);
        // Switching off and then on again checks both directions, and leaves the sibling's emitter
        // enabled for the last part of the test.
        handler->setComponentEnabled(false);
        handler->handle(own, nullptr, 0.1f);
        EXPECT_FALSE(c.enabled()) << c.name;
        handler->setComponentEnabled(true);
        handler->handle(own, nullptr, 0.1f);
        EXPECT_TRUE(c.enabled()) << c.name;
    }
    // The own technique's emitter of the same name comes first.
    own->getEmitter("point")->setName("sibling_emitter");
    // No component type is set here, so the emitter lookup relies on the default type.
    H* handler = H::create();
    handler->setComponentName("sibling_emitter");
    handler->setComponentEnabled(false);
    handler->handle(own, nullptr, 0.1f);
    EXPECT_FALSE(own->getEmitter("sibling_emitter")->isEnabled());
    EXPECT_TRUE(sibling->getEmitter("sibling_emitter")->isEnabled());
}

// Calling an affector by name bypasses its enabled flag, so an effect can be kept switched off and
// applied only when an event asks for it.
TEST_F(PUObserverTest, DoAffectorAppliesEvenADisabledAffector)
{
    PUParticleSystem3D* system = technique(0.0f);
    PULinearForceAffector* affector = PULinearForceAffector::create();
    affector->setName("push");
    // With pre and post processing the per-frame vector becomes 10 * 0.5 = 5 along y, which is
    // then added to a direction that starts at zero.
    affector->setForceVector(Vec3(0, 10, 0));
    affector->setEnabled(false);
    system->addAffector(affector);
    PUDoAffectorEventHandler* handler = PUDoAffectorEventHandler::create();
    handler->setAffectorName("push");
    PUParticle3D particle;
    // Without pre/post the linear force's per-frame vector is never computed.
    handler->handle(system, &particle, 0.5f);
    EXPECT_EQ(particle.direction, Vec3::ZERO);
    handler->setPrePost(true);
    handler->handle(system, &particle, 0.5f);
    EXPECT_EQ(particle.direction, Vec3(0, 5, 0));
    // Changing the name must also drop the affector found earlier. If the old one were still used,
    // the direction would grow to 10 along y.
    handler->setAffectorName("missing");
    handler->handle(system, &particle, 0.5f); // nothing to apply
    EXPECT_EQ(particle.direction, Vec3(0, 5, 0));
}

// The chain under test runs from expiry through the observer to the handler, which makes another
// emitter of the same technique emit and then adjusts each new particle through the listener
// interface.
TEST_F(PUObserverTest, PlacementEmitsAtEachExpiringParticleAndInheritsWhatItIsTold)
{
    PUEmitter* source = nullptr;
    PUParticleSystem3D* system = technique(10.0f, 0.25f, 1.0f, &source);
    PUPointEmitter* spark = PUPointEmitter::create();
    spark->setName("spark");
    // A rate of 0 means this emitter produces nothing by itself, so all of its particles must come
    // from the handler.
    spark->setDynEmissionRate(new PUDynamicAttributeFixed(0.0f));
    // The long life keeps the sparks alive for the checks and tells their own life apart from that
    // of the expiring particle, which has run out.
    spark->setDynTotalTimeToLive(new PUDynamicAttributeFixed(100.0f));
    system->addEmitter(spark);
    PUDoPlacementParticleEventHandler* placement = PUDoPlacementParticleEventHandler::create();
    placement->setForceEmitterName("spark");
    placement->setNumberOfParticles(5);
    placement->setInheritColour(true);
    PUOnExpireObserver* observer = PUOnExpireObserver::create();
    observer->addEventHandler(placement);
    system->addObserver(observer);
    system->startParticleSystem();
    system->forceUpdate(0.1f); // one particle, born at y 0, moving up at 1/s
    // The colour is painted on after birth, so a red spark can only have taken it from this
    // particle and not from any emitter setting.
    particleAt(system->getParticlePool(), 0)->color = Vec4(1, 0, 0, 1);
    // With the source switched off, only one particle is left to expire. One expiry times five
    // particles gives exactly the five sparks counted below.
    source->setEnabled(false);
    system->forceUpdate(0.1f);
    system->forceUpdate(0.1f); // it expires here, at y 0.1
    int sparks = 0;
    for (Particle3D* data : system->getParticlePool().getActiveDataList()) {
        auto* particle = static_cast<PUParticle3D*>(data);
        // The expired particle must already be out of the active list. An assertion is used
        // because the other checks make sense only for sparks.
        ASSERT_EQ(particle->parentEmitter, spark);
        EXPECT_NEAR(particle->position.y, 0.1f, 1e-5f);
        EXPECT_EQ(particle->color, Vec4(1, 0, 0, 1));
        EXPECT_GT(particle->timeToLive, 99.0f); // not inherited
        ++sparks;
    }
    EXPECT_EQ(sparks, 5);
    // The handler listens only while it emits.
    EXPECT_TRUE(system->getListeners().empty());
}

// A failed search must not be remembered as final: the emitter may be added after the first event.
// The second half uses a base particle of another type to see which attributes still pass on.
TEST_F(PUObserverTest, PlacementWithoutItsEmitterSearchesAgainAndSkipsNonVisualInheritance)
{
    PUParticleSystem3D* system = technique(0.0f);
    PUDoPlacementParticleEventHandler* placement = PUDoPlacementParticleEventHandler::create();
    placement->setForceEmitterName("later");
    PUParticle3D base;
    // The name matches no emitter yet, so the call has to return without emitting anything.
    placement->handle(system, &base, 0.1f);
    EXPECT_FALSE(placement->isEmitterFound());
    EXPECT_EQ(system->getAliveParticleCount(), 0);

    PUPointEmitter* later = PUPointEmitter::create();
    later->setName("later");
    later->setDynEmissionRate(new PUDynamicAttributeFixed(0.0f));
    later->setDynTotalTimeToLive(new PUDynamicAttributeFixed(50.0f));
    system->addEmitter(later);
    system->startParticleSystem();
    system->forceUpdate(0.1f); // prepares the pools; nothing is emitted
    // The base is now an emitter particle while the new one is visual, so the two types differ and
    // the visual-only attributes must be left alone.
    base.particleType = PUParticle3D::EMITTER;
    base.position = Vec3(1, 2, 3);
    base.color = Vec4(0, 1, 0, 1);
    // Both values differ from the emitter's own 50 seconds, so the check can tell inherited life
    // from emitted life.
    base.timeToLive = 4.0f;
    base.totalTimeToLive = 8.0f;
    base.mass = 3.0f;
    placement->setInheritColour(true);
    placement->setInheritTimeToLive(true);
    placement->setInheritMass(true);
    placement->setInheritParticleWidth(true);
    placement->handle(system, &base, 0.1f);
    EXPECT_TRUE(placement->isEmitterFound());
    // The number of particles was not set, so one per event is the default.
    ASSERT_EQ(system->getAliveParticleCount(), 1);
    PUParticle3D* made = particleAt(system->getParticlePool(), 0);
    // Position, life and mass pass whatever the types; colour and size only between visual particles.
    EXPECT_EQ(made->position, Vec3(1, 2, 3));
    EXPECT_EQ(made->timeToLive, 4.0f);
    EXPECT_EQ(made->totalTimeToLive, 8.0f);
    EXPECT_EQ(made->mass, 3.0f);
    // The base is green and inheriting colour is switched on, yet the new particle keeps its
    // white: the type check wins over the option.
    EXPECT_EQ(made->color, Vec4(1, 1, 1, 1));
    EXPECT_FALSE(made->ownDimensions);
}

// The handler remembers an emitter that belongs to another technique and so may disappear at any
// time. It must drop that memory when the emitter goes, or the next event would use a dead
// pointer.
TEST_F(PUObserverTest, PlacementIntoASiblingSurvivesTheSiblingGoing)
{
    PUParticleSystem3D* parent = hold(PUParticleSystem3D::create());
    PUParticleSystem3D* own = technique(0.0f);
    parent->addChild(own);
    // The sibling is deliberately not held. Its references are the parent's and the one in the
    // autorelease pool, so the test can really destroy it later.
    auto addSibling = [&] {
        PUParticleSystem3D* sibling = PUParticleSystem3D::create();
        PUPointEmitter* spark = PUPointEmitter::create();
        spark->setName("spark");
        spark->setDynEmissionRate(new PUDynamicAttributeFixed(0.0f));
        sibling->addEmitter(spark);
        parent->addChild(sibling);
        return sibling;
    };
    PUParticleSystem3D* first = addSibling();
    parent->startParticleSystem();
    parent->forceUpdate(0.1f);
    first->forceUpdate(0.1f); // prepares its pools
    // This handler belongs to no observer, so without the hold the clearing of the pool below
    // would destroy it together with the sibling.
    PUDoPlacementParticleEventHandler* placement = hold(PUDoPlacementParticleEventHandler::create());
    placement->setForceEmitterName("spark");
    placement->setNumberOfParticles(2);
    PUParticle3D base;
    // The event comes from the own technique, which has no such emitter; the two particles have to
    // appear in the sibling's pool.
    placement->handle(own, &base, 0.1f);
    EXPECT_EQ(first->getAliveParticleCount(), 2);

    // The sibling is destroyed: the handler finds the next one that has the emitter.
    first->removeFromParent();
    // Removing the sibling gave up the parent's reference; clearing the pool gives up the last
    // one, so the object is destroyed now and not at some later frame.
    PoolManager::getInstance()->getCurrentPool()->clear();
    placement->handle(own, &base, 0.1f);
    EXPECT_FALSE(placement->isEmitterFound());
    // The new sibling has an emitter of the same name, so the unchanged handler can find it by
    // searching again.
    PUParticleSystem3D* second = addSibling();
    second->startParticleSystem();
    second->forceUpdate(0.1f);
    placement->handle(own, &base, 0.1f);
    EXPECT_TRUE(placement->isEmitterFound());
    EXPECT_EQ(second->getAliveParticleCount(), 2);
}

// ---------------------------------------------------------------- re-entrancy

TEST_F(PUObserverTest, HandlersMayTearDownWhatIsBeingWalked)
{
    // Each action runs inside a handler, while the update is still going through the particles,
    // the observers and their handlers, and takes away or resets part of what is being walked.
    struct Case {
        const char* name;
        std::function<void(PUParticleSystem3D*, PUObserver*)> act;
    } cases[] = {
        {"remove own observer", [](PUParticleSystem3D* s, PUObserver* o) { s->removeObserver(o); }},
        {"remove every observer", [](PUParticleSystem3D* s, PUObserver*) { s->removeAllObservers(); }},
        {"destroy the observer's handlers", [](PUParticleSystem3D*, PUObserver* o) { o->destroyAllEventHandlers(); }},
        {"clear the particles", [](PUParticleSystem3D* s, PUObserver*) { s->clearAllParticles(); }},
        {"stop the technique", [](PUParticleSystem3D* s, PUObserver*) { s->stopParticleSystem(); }},
        {"restart the technique", [](PUParticleSystem3D* s, PUObserver*) { s->startParticleSystem(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two particles are born per frame and live 0.2 s, so both the emission observer and the
        // expiry observer get their chance within six frames.
        PUParticleSystem3D* system = technique(20.0f, 0.2f);
        // Two observers, each with two handlers: the first handler acts, the rest count.
        PUObserver* observers[2] = {PUOnEmissionObserver::create(), PUOnExpireObserver::create()};
        CallbackHandler* counters[2] = {};
        for (int i = 0; i < 2; ++i) {
            PUObserver* observer = observers[i];
            observer->addEventHandler(
                CallbackHandler::create([&c, observer](PUParticleSystem3D* s, PUParticle3D*) { c.act(s, observer); }));
            // The counter is attached after the acting handler, so the walk still has an entry to
            // reach, or to give up, once the action is done.
            counters[i] = CallbackHandler::create();
            observer->addEventHandler(counters[i]);
            system->addObserver(observer);
        }
        system->startParticleSystem();
        for (int frame = 0; frame < 6; ++frame)
            system->forceUpdate(0.1f);
        // Whatever the handler did, the walk went on safely; a removed
        // observer is released by its technique.
        EXPECT_LE(system->getObservers().size(), 2u);
    }
}

// The technique loses its last outside reference in the middle of its own update. The update must
// keep the object alive until it has finished, or the rest of the call would work on freed memory.
TEST_F(PUObserverTest, DroppingTheTechniqueFromAHandlerIsSafe)
{
    PUParticleSystem3D* parent = hold(PUParticleSystem3D::create());
    PUParticleSystem3D* child = PUParticleSystem3D::create();
    PUPointEmitter* emitter = PUPointEmitter::create();
    emitter->setDynEmissionRate(new PUDynamicAttributeFixed(10.0f));
    child->addEmitter(emitter);
    PUObserver* observer = PUOnEmissionObserver::create();
    observer->addEventHandler(
        CallbackHandler::create([](PUParticleSystem3D* s, PUParticle3D*) { s->removeFromParent(); }));
    child->addObserver(observer);
    parent->addChild(child);
    parent->startParticleSystem();
    // The pool must be emptied before the update. Otherwise its reference would keep the child
    // alive and the dangerous case would not occur.
    PoolManager::getInstance()->getCurrentPool()->clear(); // only the parent holds the child now
    child->update(0.1f);
    // Only the parent is examined here; the child pointer must not be used after the update, since
    // the child may be gone.
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

// ---------------------------------------------------------------- copies

TEST_F(PUObserverTest, CopiesAppendHandlerCopiesMadeFromTheRegistry)
{
    // Each attribute is set explicitly, so the checks on the copies can tell a copied value from
    // one that was never passed on.
    PUOnVelocityObserver* original = PUOnVelocityObserver::create();
    original->setName("fast");
    original->setThreshold(3.0f);
    original->setCompare(CO_GREATER_THAN);
    original->setObserveInterval(0.2f);
    PUDoScaleEventHandler* scale = PUDoScaleEventHandler::create();
    scale->setName("grow");
    scale->setScaleFraction(0.7f);
    scale->setScaleType(PUDoScaleEventHandler::ST_VELOCITY);
    original->addEventHandler(scale);

    PUOnVelocityObserver* target = PUOnVelocityObserver::create();
    // This handler is there before the copy, which shows that copying adds handlers behind the
    // present ones and does not replace them.
    CallbackHandler* existing = CallbackHandler::create();
    target->addEventHandler(existing);
    original->copyAttributesTo(target);
    ASSERT_EQ(target->getEventHandlers().size(), 2u);
    EXPECT_EQ(target->getEventHandlers()[0], existing);

    // A copy of the copy works the same way.
    PUObserver* second = target->clone();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getName(), "fast");
    EXPECT_EQ(static_cast<PUOnVelocityObserver*>(second)->getThreshold(), 3.0f);
    EXPECT_EQ(second->getObserveInterval(), 0.2f);
    ASSERT_EQ(second->getEventHandlers().size(), 1u); // the stand-in handler has no kind to copy
    // The cast gives both list entries the same pointer type, which the braced list needs. Taking
    // the last handler suits both observers: it is the second of two in the target and the only
    // one in the clone.
    for (PUObserver* observer : {static_cast<PUObserver*>(target), second}) {
        auto* copy = dynamic_cast<PUDoScaleEventHandler*>(observer->getEventHandlers().back());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, scale);
        EXPECT_EQ(copy->getName(), "grow");
        EXPECT_EQ(copy->getEventHandlerType(), "DoScale");
        EXPECT_EQ(copy->getScaleFraction(), 0.7f);
        EXPECT_EQ(copy->getScaleType(), PUDoScaleEventHandler::ST_VELOCITY);
        // A copied handler must point to the observer it now belongs to, not to the one it was
        // copied from.
        EXPECT_EQ(copy->getParentObserver(), observer);
    }
}

// Cloning has to go down the whole chain: the technique copies its observers, and each observer
// copies its handlers.
TEST_F(PUObserverTest, ClonedTechniquesCarryTheirObservers)
{
    PUParticleSystem3D* system = technique(10.0f);
    PUOnCountObserver* count = PUOnCountObserver::create();
    count->setThreshold(2);
    count->addEventHandler(PUDoFreezeEventHandler::create());
    system->addObserver(count);
    PUParticleSystem3D* copy = hold(system->clone());
    ASSERT_EQ(copy->getObservers().size(), 1u);
    auto* copied = dynamic_cast<PUOnCountObserver*>(copy->getObservers()[0]);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, count);
    // The back pointer must be set to the new technique; if it still named the source, the copied
    // observer would work on the wrong particles.
    EXPECT_EQ(copied->getParticleSystem(), copy);
    EXPECT_EQ(copied->getThreshold(), 2u);
    EXPECT_EQ(copied->getEventHandlers().size(), 1u);
}

// An observer does not own its handlers exclusively. When it lets go of one that others still
// hold, it must clear the handler's back pointer, which would otherwise outlive the observer.
TEST_F(PUObserverTest, AHandlerKeptElsewhereForgetsItsObserver)
{
    // The hold keeps the handler alive after the observer releases it, so its parent can still be
    // read.
    CallbackHandler* handler = hold(CallbackHandler::create());
    PUObserver* observer = alwaysFiring();
    observer->addEventHandler(handler);
    EXPECT_EQ(handler->getParentObserver(), observer);
    observer->destroyAllEventHandlers();
    EXPECT_EQ(handler->getParentObserver(), nullptr);
    EXPECT_TRUE(observer->getEventHandlers().empty());
}
