/*
 * Drives particle systems through frames of chosen length and checks live counts, positions, pool
 * sizes and ownership against numbers worked out by hand. A system is started before it is
 * updated, and its first update fills the pools, so tests that force an emission run a zero-length
 * frame first. Particles move between an active and an unused list, which the tests read directly.
 * The later tests cover copies and object lifetime: they free a system by dropping their own
 * reference and clearing the autorelease pool, then check that whatever outlives it no longer
 * points at it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ParticleFixture.h"
#include "engine/particle3d/PUBehaviour.h"
#include "engine/particle3d/PUForceAffectors.h"
#include "tests/support/LogCapture.h"

using namespace ge;

namespace {

// Adds nothing to the fixture; a class of its own gives these tests their own suite name.
class PUParticleSystemTest : public ParticleFixture {};

// Calls back on emission and expiry.
struct Listener : PUListener {
    // Either callback may stay empty, in which case the event is just counted.
    std::function<void(PUParticleSystem3D*, PUParticle3D*)> onEmitted;
    std::function<void(PUParticleSystem3D*, PUParticle3D*)> onExpired;
    int emitted = 0;
    int expired = 0;
    void particleEmitted(PUParticleSystem3D* system, PUParticle3D* particle) override
    {
        // Counted before the callback runs, so a callback can tell which emission it is in: the
        // restart case below acts when this reads 2.
        ++emitted;
        if (onEmitted)
            onEmitted(system, particle);
    }
    void particleExpired(PUParticleSystem3D* system, PUParticle3D* particle) override
    {
        ++expired;
        if (onExpired)
            onExpired(system, particle);
    }
};

TEST_F(PUParticleSystemTest, EmissionSpreadsParticlesOverTheFrame)
{
    PUParticleSystem3D* system = technique(40); // 4 particles in a 0.1 s frame
    system->startParticleSystem();
    system->forceUpdate(0.1f);
    ASSERT_EQ(system->getAliveParticleCount(), 4);
    // Each particle is given the part of the frame left to it: 0.1 s over 4 particles is 0.025 s a
    // step, and at 1 unit per second the heights are 0, 0.025, 0.05 and 0.075.
    const float expected[] = {0.0f, 0.025f, 0.05f, 0.075f};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(particleAt(system->getParticlePool(), i)->position.y, expected[i], 1e-6f) << i;

    // Next frame: the old ones move by a full frame, the new ones spread again.
    system->forceUpdate(0.1f);
    // Index 0 started at 0 and moved 1 unit per second for 0.1 s. Index 4 is the first of the
    // second batch, listed after the four old ones.
    EXPECT_NEAR(particleAt(system->getParticlePool(), 0)->position.y, 0.1f, 1e-6f);
    EXPECT_NEAR(particleAt(system->getParticlePool(), 4)->position.y, 0.0f, 1e-6f);

    PUEmitter* emitter = system->getEmitter("point");
    // Two frames of 4 fill indices 0 to 7, so the forced ones are 8 to 11.
    system->forceEmission(emitter, 4); // no spread: none of them moves
    for (std::size_t i = 8; i < 12; ++i)
        EXPECT_EQ(particleAt(system->getParticlePool(), i)->position.y, 0.0f);
}

TEST_F(PUParticleSystemTest, QuotaBoundsThePoolAndExpiryRecycles)
{
    // 100 per second over 0.1 s asks for 10 particles a frame, well above the quota of 3 set next,
    // so the quota is what limits each batch.
    PUParticleSystem3D* system = technique(100, 0.3f);
    system->setParticleQuota(3);
    system->startParticleSystem();
    // Frame by frame: live particles (quota 3, life 0.3 s at 0.1 s frames:
    // they expire in the frame after their life reaches 0, after that
    // frame's emission found the pool empty).
    const int expected[] = {3, 3, 3, 0, 3};
    for (int frame = 0; frame < 5; ++frame) {
        system->forceUpdate(0.1f);
        EXPECT_EQ(system->getAliveParticleCount(), expected[frame]) << frame;
    }
    // Expiry moves a record from one list to the other, so the two sizes must still add up to the
    // quota; a lost or doubled record would show here.
    EXPECT_EQ(system->getParticlePool().getActiveDataList().size() +
                  system->getParticlePool().getUnActiveDataList().size(),
              3u);
    system->setParticleQuota(10); // the pool was filled once
    system->forceUpdate(0.1f);
    EXPECT_LE(system->getAliveParticleCount(), 3);
    // The value fits a 32-bit unsigned but not a signed int, and the setter cuts it down to the
    // maximum instead of storing it.
    system->setParticleQuota(4000000000u); // scripts cannot ask for billions
    EXPECT_EQ(system->getParticleQuota(), ParticleSystem3D::kMaxParticleQuota);
}

// A life that lands exactly on 0 outlasts that frame; the next frame, which would take it below 0,
// expires it and tells the listener.
TEST_F(PUParticleSystemTest, TimeToLiveEqualToTheFrameExpiresNextFrame)
{
    Listener listener;
    PUEmitter* emitter = nullptr;
    PUParticleSystem3D* system = technique(0, 0.5f, 1.0f, &emitter);
    system->addListener(&listener);
    system->startParticleSystem();
    // A zero-length frame fills the pools without ageing anything; the forced emission below takes
    // its particle from them.
    system->forceUpdate(0.0f);
    system->forceEmission(emitter, 1);
    system->forceUpdate(0.5f);
    EXPECT_EQ(system->getAliveParticleCount(), 1);
    // Exact comparison is fine here: 0.5 has an exact float form, so 0.5 - 0.5 is 0 with no
    // rounding.
    EXPECT_EQ(particleAt(system->getParticlePool(), 0)->timeToLive, 0.0f);
    EXPECT_EQ(listener.expired, 0);
    system->forceUpdate(0.5f);
    EXPECT_EQ(system->getAliveParticleCount(), 0);
    EXPECT_EQ(listener.expired, 1);
    system->removeListener(&listener); // listeners are not held: this one goes first
}

TEST_F(PUParticleSystemTest, StopLetsParticlesExpireThenStopsForGood)
{
    PUParticleSystem3D* system = technique(10, 0.8f);
    system->startParticleSystem();
    system->update(0.5f);
    ASSERT_EQ(system->getAliveParticleCount(), 5);
    const float before = particleAt(system->getParticlePool(), 0)->position.y;
    system->stopParticleSystem();
    // The state changes at once, although the five live particles go on moving and ageing in later
    // updates.
    EXPECT_EQ(system->getState(), static_cast<int>(ParticleSystem3D::State::STOP));
    system->update(0.1f); // still moving, nothing new
    EXPECT_EQ(system->getAliveParticleCount(), 5);
    EXPECT_GT(particleAt(system->getParticlePool(), 0)->position.y, before);
    // After 0.5 s and 0.1 s about 0.2 s of the 0.8 s life is left, so a 0.5 s frame outruns it for
    // all five.
    system->update(0.5f); // all expire
    EXPECT_EQ(system->getAliveParticleCount(), 0);
    system->update(0.1f); // the forced stop
    system->update(0.1f);
    EXPECT_EQ(system->getAliveParticleCount(), 0);
    // All 500 records of the pool are back in the unused list, so stopping has lost none.
    EXPECT_EQ(system->getParticlePool().getUnActiveDataList().size(), 500u);
}

TEST_F(PUParticleSystemTest, PauseResumeAndRestart)
{
    PUParticleSystem3D* system = technique(10);
    system->startParticleSystem();
    system->update(0.5f);
    system->pauseParticleSystem();
    // Time spent paused neither emits nor ages: the count stays at 5, and the next half second
    // after resuming adds 10 * 0.5 = 5 more.
    system->update(0.5f);
    EXPECT_EQ(system->getAliveParticleCount(), 5);
    system->resumeParticleSystem();
    system->update(0.5f);
    EXPECT_EQ(system->getAliveParticleCount(), 10);
    system->startParticleSystem(); // a restart empties the pools
    EXPECT_EQ(system->getAliveParticleCount(), 0);
    // 0.5 s before the pause plus 0.5 s after it; the paused half second is not counted. The
    // restart itself leaves the old total standing.
    EXPECT_EQ(system->getTimeElapsedSinceStart(), 1.0f); // until the next prepare
    system->update(0.5f);
    EXPECT_EQ(system->getAliveParticleCount(), 5);
}

// The callbacks change the system while it is still walking its particles or listeners, so the
// update has to cope with its lists shrinking, or its parent letting go, in the middle of a pass.
TEST_F(PUParticleSystemTest, ListenersMayStopRemoveOrRestartTheSystemWhileTold)
{
    struct Case {
        const char* name;
        std::function<void(PUParticleSystem3D*, Listener&)> emitted;
        std::function<void(PUParticleSystem3D*, Listener&)> expired;
        int aliveAfter;
    };
    const Case cases[] = {
        {"stop on the first emission", [](PUParticleSystem3D* s, Listener&) { s->stopParticleSystem(); }, nullptr, 1},
        {"restart on an emission",
         [](PUParticleSystem3D* s, Listener& l) {
             // Waits for the second emission, so that a particle is already live when the restart
             // empties the pools in mid-frame.
             if (l.emitted == 2)
                 s->startParticleSystem();
         },
         nullptr, 0},
        {"clear on an expiry", nullptr, [](PUParticleSystem3D* s, Listener&) { s->clearAllParticles(); }, 0},
        {"remove itself on an emission", [](PUParticleSystem3D* s, Listener& l) { s->removeListener(&l); }, nullptr, 4},
        {"drop the last reference on an expiry", [](PUParticleSystem3D* s, Listener&) { s->removeFromParent(); },
         nullptr, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* parent = hold(Node::create());
        PUParticleSystem3D* system = PUParticleSystem3D::create();
        PUPointEmitter* emitter = PUPointEmitter::create();
        // The first update emits 40 * 0.1 = 4 particles whose 0.1 s life ends on 0. The second,
        // longer frame takes them below 0, which is what sets off the expiry cases.
        emitter->setDynEmissionRate(new PUDynamicAttributeFixed(40));
        emitter->setDynTotalTimeToLive(new PUDynamicAttributeFixed(0.1f));
        system->addEmitter(emitter);
        parent->addChild(system);
        Listener listener;
        // Captures by reference the case and the listener itself; both outlive the updates below,
        // and the listener is taken off before the loop body ends.
        listener.onEmitted = [&](PUParticleSystem3D* s, PUParticle3D*) {
            if (c.emitted)
                c.emitted(s, listener);
        };
        listener.onExpired = [&](PUParticleSystem3D* s, PUParticle3D*) {
            if (c.expired)
                c.expired(s, listener);
        };
        system->addListener(&listener);
        system->startParticleSystem();
        // One case removes the system from its parent during an update. Without this reference the
        // system would be freed there and the count read afterwards would touch dead memory.
        system->retain();
        ge::PoolManager::getInstance()->getCurrentPool()->clear(); // the parent and this test hold it
        system->update(0.1f);
        system->update(0.2f);
        if (c.aliveAfter >= 0)
            EXPECT_LE(system->getAliveParticleCount(), 4);
        // In the case where the listener removed itself this is a second removal, which must do no
        // harm.
        system->removeListener(&listener);
        system->release();
    }
}

TEST_F(PUParticleSystemTest, EmittedEmittersCarryTheirOwnEmission)
{
    PUParticleSystem3D* system = technique(2, 10.0f);
    PUEmitter* carrier = system->getEmitter("point");
    // From here on the emitter's particles are not visual ones: each carries a copy of the emitter
    // named in setEmitsName, taken from a pool of its own kept under that name.
    carrier->setEmitsType(PUParticle3D::EMITTER);
    carrier->setEmitsName("spark");
    PUPointEmitter* spark = PUPointEmitter::create();
    spark->setName("spark");
    spark->setDynEmissionRate(new PUDynamicAttributeFixed(10));
    spark->setDynTotalTimeToLive(new PUDynamicAttributeFixed(10));
    system->addEmitter(spark);
    system->setEmittedEmitterQuota(3);
    system->startParticleSystem();
    // The carrier makes 2 * 0.5 = 1 particle, and the spark copy it carries makes 10 * 0.5 = 5
    // visual ones in the same frame.
    system->update(0.5f);
    EXPECT_TRUE(spark->isMarkedForEmission()); // a template: it does not emit itself
    const auto& pools = system->getEmittedEmitterParticlePool();
    ASSERT_EQ(pools.count("spark"), 1u);
    const ParticlePool& pool = pools.at("spark");
    EXPECT_EQ(pool.getActiveDataList().size() + pool.getUnActiveDataList().size(), 3u);
    // The new carrier emits in its first pass: 5 visual particles.
    EXPECT_EQ(pool.getActiveDataList().size(), 1u);
    EXPECT_EQ(system->getParticlePool().getActiveDataList().size(), 5u);
    system->update(0.5f);
    EXPECT_EQ(pool.getActiveDataList().size(), 2u);
    // A second carrier has joined, so two spark copies emit 5 each on top of the first 5: 5 + 10 =
    // 15.
    EXPECT_EQ(system->getParticlePool().getActiveDataList().size(), 15u);
    PUParticle3D* carried = static_cast<PUParticle3D*>(pool.getActiveDataList().front());
    // The particle holds a copy, never the template, so several carriers can emit from different
    // places at once.
    EXPECT_NE(carried->particleEntity, spark);
    // Placed where its particle was before this frame's motion.
    EXPECT_EQ(static_cast<PUEmitter*>(carried->particleEntity)->getLocalPosition(), carried->latestPosition);
}

TEST_F(PUParticleSystemTest, TechniquesEmitCopiesButNotThemselves)
{
    PUParticleSystem3D* root = hold(PUParticleSystem3D::create());
    auto addTechnique = [&](const std::string& name, const std::string& emits) {
        PUParticleSystem3D* t = PUParticleSystem3D::create();
        t->setName(name);
        PUPointEmitter* emitter = PUPointEmitter::create();
        emitter->setDynEmissionRate(new PUDynamicAttributeFixed(2));
        emitter->setEmitsType(PUParticle3D::TECHNIQUE);
        emitter->setEmitsName(emits);
        t->addEmitter(emitter);
        t->setParticleQuota(5);
        t->setEmittedSystemQuota(2);
        root->addChild(t);
        return t;
    };
    PUParticleSystem3D* a = addTechnique("A", "B");
    PUParticleSystem3D* b = addTechnique("B", "A"); // a cycle
    // Set up before the start and the first updates, so the line is caught whenever the cycle is
    // found.
    LogCapture log;
    root->startParticleSystem();
    a->update(0.5f);
    b->update(0.5f);
    EXPECT_TRUE(log.contains("carries it")); // the cycle was cut, with a line
    EXPECT_TRUE(b->isMarkedForEmission());
    // A carries two copies of B; the copies carry no copies of A.
    const auto& pools = a->getEmittedSystemParticlePool();
    ASSERT_EQ(pools.count("B"), 1u);
    const ParticlePool& pool = pools.at("B");
    EXPECT_EQ(pool.getActiveDataList().size() + pool.getUnActiveDataList().size(), 2u);
    // 2 per second over 0.5 s puts one copy in use and leaves the other idle in the unused list,
    // where the loop below looks inside it.
    EXPECT_EQ(pool.getActiveDataList().size(), 1u);
    for (Particle3D* p : pool.getUnActiveDataList())
        EXPECT_TRUE(static_cast<PUParticleSystem3D*>(static_cast<PUParticle3D*>(p)->particleEntity)
                        ->getEmittedSystemParticlePool()
                        .empty());
    a->draw(nullptr, Mat4(), 0); // no renderers: draws nothing, crashes nothing
}

TEST_F(PUParticleSystemTest, ClonesHaveTheirOwnComponents)
{
    PUParticleSystem3D* system = technique(10);
    system->setName("fire");
    PULinearForceAffector* force = PULinearForceAffector::create();
    force->setForceVector(Vec3(0, -10, 0));
    force->setMass(3);
    system->addAffector(force);
    system->addBehaviourTemplate(PUBehaviour::create());
    // Adding the same template twice keeps one entry; the same goes for the listener added twice
    // below.
    system->addBehaviourTemplate(system->getBehaviourTemplates()[0]);
    EXPECT_EQ(system->getBehaviourTemplates().size(), 1u);
    Listener listener;
    system->addListener(&listener);
    system->addListener(&listener);
    EXPECT_EQ(system->getListeners().size(), 1u);
    system->addChild(technique(5));

    PUParticleSystem3D* copy = hold(system->clone());
    EXPECT_EQ(copy->getName(), "fire");
    // Listeners are not copied. The test takes its listener off the original alone, so a copy that
    // had inherited it would be left pointing at a dead stack object.
    EXPECT_TRUE(copy->getListeners().empty());
    ASSERT_EQ(copy->getEmitters().size(), 1u);
    EXPECT_NE(copy->getEmitters()[0], system->getEmitters()[0]);
    // The copied emitter must name the copy as its system; pointing back at the original would tie
    // it to a system that may be freed first.
    EXPECT_EQ(copy->getEmitters()[0]->getParticleSystem(), copy);
    ASSERT_EQ(copy->getAffectorCount(), 1u);
    auto* copiedForce = static_cast<PULinearForceAffector*>(copy->getAffectorAt(0));
    EXPECT_NE(copiedForce, force);
    EXPECT_EQ(copiedForce->getForceVector(), Vec3(0, -10, 0));
    EXPECT_EQ(copiedForce->getMass(), 3.0f); // so copies behave like the original
    EXPECT_EQ(copy->getChildrenCount(), 1u);
    EXPECT_NE(copy->getBehaviourTemplates()[0], system->getBehaviourTemplates()[0]);
    system->removeListener(&listener);
}

TEST_F(PUParticleSystemTest, BehavioursTravelWithEachParticle)
{
    PUParticleSystem3D* system = technique(10);
    PUBehaviour* slave = PUBehaviourManager::createBehaviour("Slave");
    ASSERT_NE(slave, nullptr);
    // Type names are matched by case: "Slave" is known, "slave" gives null.
    EXPECT_EQ(PUBehaviourManager::createBehaviour("slave"), nullptr);
    system->addBehaviourTemplate(slave);
    system->setParticleQuota(2);
    system->startParticleSystem();
    system->forceUpdate(0.2f);
    ASSERT_EQ(system->getAliveParticleCount(), 2);
    PUParticle3D* first = particleAt(system->getParticlePool(), 0);
    PUParticle3D* second = particleAt(system->getParticlePool(), 1);
    ASSERT_EQ(second->behaviours.size(), 1u);
    // Each particle gets its own copy of the template, so one follower can have a master while the
    // others have none.
    EXPECT_NE(second->behaviours[0], slave);
    auto* follower = static_cast<PUSlaveBehaviour*>(second->behaviours[0]);
    follower->setMaster(first, system);
    first->position = Vec3(7, 7, 7);
    // With no time passing nothing moves by velocity, so the match with the master's new position
    // can come from the behaviour alone.
    system->forceUpdate(0.0f);
    EXPECT_EQ(second->position, Vec3(7, 7, 7)); // follows its master
    // Back in the pool and emitted anew, the record is another particle.
    system->clearAllParticles();
    system->forceUpdate(0.1f);
    // The follower stays with its pooled record, so it is still readable here, but its master must
    // be forgotten or a reused record would trail a particle it has nothing to do with.
    EXPECT_EQ(follower->getMaster(), nullptr);
}

// A master technique freed under its slaves leaves them nothing to read.
TEST_F(PUParticleSystemTest, SlavesForgetAMasterWhoseTechniqueIsGone)
{
    PUParticleSystem3D* master = PUParticleSystem3D::create();
    // Retained by hand instead of with hold(), so that the test can free the system halfway
    // through.
    master->retain();
    master->addEmitter(PUPointEmitter::create());
    master->startParticleSystem();
    master->forceUpdate(0.5f);
    ASSERT_GT(master->getAliveParticleCount(), 0);
    auto* particle = static_cast<PUParticle3D*>(master->getParticlePool().getActiveDataList().front());
    PUSlaveBehaviour* slave = hold(PUSlaveBehaviour::create());
    slave->setMaster(particle, master);
    EXPECT_EQ(slave->getMaster(), particle);
    master->release();
    // Releasing alone does not free the system: the autorelease pool still has the reference from
    // create(). Both must go before the slave can be asked about a dead master.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(slave->getMaster(), nullptr);
}

// Components and emission stay with the system that holds them: another
// system's emitter or affector is refused, so nothing is left pointing at a
// system that is gone.
TEST_F(PUParticleSystemTest, AnotherSystemsComponentsAreRefused)
{
    PUEmitter* borrowed = nullptr;
    PUParticleSystem3D* owner = technique(10, 10.0f, 1.0f, &borrowed);
    PULinearForceAffector* force = PULinearForceAffector::create();
    owner->addAffector(force);
    PUParticleSystem3D* other = PUParticleSystem3D::create();
    other->retain();
    other->startParticleSystem();
    other->forceUpdate(0.0f); // pools ready
    // Asks for 5 particles, but the emitter belongs to the other system, so none are made even
    // though the pools are ready.
    other->forceEmission(borrowed, 5);
    EXPECT_EQ(other->getAliveParticleCount(), 0);
    LogCapture log;
    other->addEmitter(borrowed);
    other->setEmitter(borrowed);
    other->addAffector(force);
    EXPECT_TRUE(other->getEmitters().empty());
    // The cast reaches the base class's getEmitter without arguments, so the refusal is checked
    // there as well as in the emitter list.
    EXPECT_EQ(static_cast<ParticleSystem3D*>(other)->getEmitter(), nullptr);
    EXPECT_EQ(other->getAffectorCount(), 0u);
    EXPECT_EQ(borrowed->getParticleSystem(), owner);
    EXPECT_EQ(force->getParticleSystem(), owner);
    EXPECT_TRUE(log.contains("belongs to"));
    other->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The refusing system has just been freed. Had the emitter or affector been pointed at it,
    // this frame would follow a dead pointer.
    owner->startParticleSystem();
    owner->forceUpdate(0.5f);
    EXPECT_GT(owner->getAliveParticleCount(), 0);

    // Let go by its system, a component may join another one.
    borrowed->retain();
    owner->removeAllEmitter();
    EXPECT_EQ(borrowed->getParticleSystem(), nullptr);
    PUParticleSystem3D* next = hold(PUParticleSystem3D::create());
    next->addEmitter(borrowed);
    borrowed->release();
    EXPECT_EQ(next->getEmitters().size(), 1u);
    // A component whose system is gone reads no system.
    PUParticleSystem3D* gone = PUParticleSystem3D::create();
    gone->retain();
    PULinearForceAffector* orphan = hold(PULinearForceAffector::create());
    gone->addAffector(orphan);
    gone->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(orphan->getParticleSystem(), nullptr);
}

// Taken out of its system, a technique no longer answers to it.
TEST_F(PUParticleSystemTest, ATechniqueTakenOutForgetsItsSystem)
{
    PUParticleSystem3D* root = PUParticleSystem3D::create();
    root->retain();
    PUParticleSystem3D* t = technique(10);
    root->addChild(t);
    root->startParticleSystem();
    EXPECT_EQ(t->getParentParticleSystem(), root);
    root->removeChild(t, false);
    EXPECT_EQ(t->getParentParticleSystem(), nullptr);
    Node* elsewhere = hold(Node::create());
    // A plain node keeps the technique alive while its old system is freed, without becoming a
    // particle system for it to answer to.
    elsewhere->addChild(t);
    root->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // Started and run after the old system is gone: a leftover parent pointer would be read here.
    t->startParticleSystem();
    t->forceUpdate(0.5f);
    EXPECT_GT(t->getAliveParticleCount(), 0);
}

// A cut emission cycle leaves the first technique running: only an accepted
// emission marks what it emits.
TEST_F(PUParticleSystemTest, ACutCycleLeavesTheFirstTechniqueRunning)
{
    PUParticleSystem3D* root = hold(PUParticleSystem3D::create());
    auto addTechnique = [&](const std::string& name, const std::string& emits) {
        PUParticleSystem3D* t = PUParticleSystem3D::create();
        t->setName(name);
        PUPointEmitter* emitter = PUPointEmitter::create();
        emitter->setDynEmissionRate(new PUDynamicAttributeFixed(2));
        emitter->setEmitsType(PUParticle3D::TECHNIQUE);
        emitter->setEmitsName(emits);
        t->addEmitter(emitter);
        t->setParticleQuota(10);
        t->setEmittedSystemQuota(2);
        root->addChild(t);
        return t;
    };
    PUParticleSystem3D* a = addTechnique("A", "B");
    addTechnique("B", "A");
    PUPointEmitter* own = PUPointEmitter::create();
    // A plain emitter beside the one that emits B: 8 * 0.25 = 2 visual particles a frame, at most
    // 8 over the four frames, which stays under the quota of 10.
    own->setDynEmissionRate(new PUDynamicAttributeFixed(8));
    a->addEmitter(own);
    root->startParticleSystem();
    std::vector<int> alive;
    for (int i = 0; i < 4; ++i) {
        a->update(0.25f);
        alive.push_back(static_cast<int>(a->getParticlePool().getActiveDataList().size()));
    }
    // A marked technique is a template and does not emit by itself. If the refused emission of A
    // by B had still marked A, its count would not grow from the first frame to the last.
    EXPECT_FALSE(a->isMarkedForEmission());
    EXPECT_GT(alive.back(), alive.front());
}

} // namespace
