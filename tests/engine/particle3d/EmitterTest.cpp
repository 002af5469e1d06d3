/*
 * Runs particle emitters and checks how many particles they ask for, where they put them and which
 * values they set on them. Most tests add an emitter to a system, start it, update it once with
 * zero time so that it prepares, and then force an exact number of particles or let time pass.
 * Emitters that follow another technique find it by name, so there the order of starting and
 * updating both sides matters. The last tests cover emission from triangle meshes, given directly
 * or read from a model file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "ParticleFixture.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUBehaviour.h"
#include "engine/particle3d/PUMeshSurfaceEmitter.h"
#include "engine/particle3d/PUShapeEmitters.h"

using namespace ge;

namespace {

// Offers two ways to drive an emitter: emit() puts it into a running system and forces a count,
// while requests() asks the emitter alone, without a system, what it wants for each frame.
class EmitterTest : public ParticleFixture {
protected:
    // Emits count particles from the emitter in a started technique at the
    // origin and returns them.
    std::vector<PUParticle3D*> emit(PUEmitter* emitter, unsigned count)
    {
        PUParticleSystem3D* system = hold(PUParticleSystem3D::create());
        // Replaces whatever rate and velocity the caller set. A rate of 0 keeps timed emission
        // out, so the active particles are just the forced ones.
        emitter->setDynEmissionRate(new PUDynamicAttributeFixed(0));
        emitter->setDynVelocity(new PUDynamicAttributeFixed(1));
        system->addEmitter(emitter);
        system->startParticleSystem();
        system->forceUpdate(0.0f); // prepares the pools
        system->forceEmission(emitter, count);
        std::vector<PUParticle3D*> out;
        for (Particle3D* p : system->getParticlePool().getActiveDataList())
            out.push_back(static_cast<PUParticle3D*>(p));
        // The particles still belong to the system's pool. Callers read them after this returns,
        // which relies on hold() keeping the system alive.
        return out;
    }

    // The calls build on each other: the emitter carries its remainder and elapsed time from one
    // frame to the next, so the result depends on their order and on what was asked before.
    static std::vector<unsigned> requests(PUEmitter* emitter, float frame, int frames)
    {
        std::vector<unsigned> out;
        for (int i = 0; i < frames; ++i)
            out.push_back(emitter->calculateRequestedParticles(frame));
        return out;
    }
};

TEST_F(EmitterTest, RequestsFollowRateForceDurationAndRepeat)
{
    struct Case {
        const char* name;
        std::function<void(PUEmitter*)> configure;
        float frame;
        std::vector<unsigned> expected;
    };
    // The first case sets nothing and so shows the default rate of 10. A frame of 0.25 s is worth
    // 2.5 particles: the first call returns 2 and carries 0.5, the second has 3.0 and returns 3.
    const Case cases[] = {
        {"rate 10 at 0.25 s keeps the remainder", [](PUEmitter*) {}, 0.25f, {2, 3, 2, 3, 2, 3}},
        {"force emission fires once",
         [](PUEmitter* e) {
             // When forced, the rate is taken as a plain count, so all 25 come in the first frame
             // whatever its length.
             e->setDynEmissionRate(new PUDynamicAttributeFixed(25));
             e->setForceEmission(true);
         },
         0.25f,
         {25, 0, 0}},
        // On for 2 s (4 frames), off for 1 s: the 2nd off frame re-enables.
        {"duration and repeat delay cycle",
         [](PUEmitter* e) {
             // Two per second over half a second is exactly one particle a frame. No remainder
             // builds up, so the expected list reads directly as on and off frames.
             e->setDynEmissionRate(new PUDynamicAttributeFixed(2));
             e->setDynDuration(new PUDynamicAttributeFixed(2));
             e->setDynRepeatDelay(new PUDynamicAttributeFixed(1));
         },
         0.5f,
         {1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1}},
        {"duration without repeat ends for good",
         [](PUEmitter* e) {
             e->setDynEmissionRate(new PUDynamicAttributeFixed(2));
             // One second covers two frames of 0.5 s; with no repeat delay set, nothing switches
             // the emitter on again.
             e->setDynDuration(new PUDynamicAttributeFixed(1));
         },
         0.5f,
         {1, 1, 0, 0, 0}},
        // A rate that swings negative must not leave a debt that later wraps
        // into tens of thousands of particles.
        {"negative rates never wrap",
         [](PUEmitter* e) { e->setDynEmissionRate(new PUDynamicAttributeFixed(-1000)); },
         0.5f,
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh emitter, since the calls leave a remainder and used-up duration
        // behind.
        PUPointEmitter* emitter = PUPointEmitter::create();
        c.configure(emitter);
        EXPECT_EQ(requests(emitter, c.frame, static_cast<int>(c.expected.size())), c.expected) << c.name;
    }

    // A forced shot, then force emission switched off: emission resumes at
    // the rate, without a debt from the shot.
    PUPointEmitter* emitter = PUPointEmitter::create();
    emitter->setForceEmission(true);
    // The default rate of 10 comes out whole here; by time, half a second would give only 5, as it
    // does once forcing is off.
    EXPECT_EQ(emitter->calculateRequestedParticles(0.5f), 10u);
    emitter->setForceEmission(false);
    EXPECT_EQ(requests(emitter, 0.5f, 2), (std::vector<unsigned>{5, 5}));
}

TEST_F(EmitterTest, ShapesPlaceParticlesUnderASeededGenerator)
{
    struct Case {
        const char* name;
        std::function<PUEmitter*()> make;
        std::function<void(const PUParticle3D&)> check;
    };
    // Each case pairs a factory with a check that runs on each of its 20 particles.
    const Case cases[] = {
        {"point", [] { return PUPointEmitter::create(); },
         [](const PUParticle3D& p) { EXPECT_EQ(p.position, Vec3()); }},
        {"box 10 x 0 x 0 is a segment on x",
         [] {
             PUBoxEmitter* box = PUBoxEmitter::create();
             // The box is centred on the emitter, so a width of 10 reaches from -5 to 5. Zero
             // height and depth pin y and z to exactly 0.
             box->setWidth(10);
             box->setHeight(0);
             box->setDepth(0);
             return box;
         },
         [](const PUParticle3D& p) {
             EXPECT_LE(std::fabs(p.position.x), 5.0f);
             EXPECT_EQ(p.position.y, 0.0f);
             EXPECT_EQ(p.position.z, 0.0f);
         }},
        {"sphere surface radius 10",
         [] {
             PUSphereSurfaceEmitter* sphere = PUSphereSurfaceEmitter::create();
             sphere->setRadius(10);
             sphere->setAutoDirection(true);
             // Takes the random spread away, so that the direction can be compared with the
             // outward one itself.
             sphere->setDynAngle(new PUDynamicAttributeFixed(0));
             return sphere;
         },
         [](const PUParticle3D& p) {
             EXPECT_NEAR(p.position.length(), 10.0f, 1e-3f);
             // Auto direction with no angle: straight outward.
             EXPECT_NEAR(p.direction.getNormalized().dot(p.position.getNormalized()), 1.0f, 1e-4f);
         }},
        {"circle radius 5 in the xz plane",
         [] {
             PUCircleEmitter* circle = PUCircleEmitter::create();
             circle->setRadius(5);
             return circle;
         },
         [](const PUParticle3D& p) {
             EXPECT_NEAR(std::hypot(p.position.x, p.position.z), 5.0f, 1e-4f);
             EXPECT_EQ(p.position.y, 0.0f);
         }},
        {"circle turned by normal (0, 0, 1) lies in the xy plane",
         [] {
             PUCircleEmitter* circle = PUCircleEmitter::create();
             circle->setRadius(5);
             circle->setNormal(Vec3(0, 0, 1));
             return circle;
         },
         [](const PUParticle3D& p) {
             EXPECT_NEAR(std::hypot(p.position.x, p.position.y), 5.0f, 1e-4f);
             // Turning the circle brings rounding into z, so this needs a tolerance where the
             // unturned circle can compare y with 0 exactly.
             EXPECT_NEAR(p.position.z, 0.0f, 1e-4f);
         }},
        {"line without increments lies on the line",
         [] {
             PULineEmitter* line = PULineEmitter::create();
             // Only the end is set; the start stays at the origin, which gives x the range 0 to
             // 10.
             line->setEnd(Vec3(10, 0, 0));
             return line;
         },
         [](const PUParticle3D& p) {
             EXPECT_GE(p.position.x, 0.0f);
             EXPECT_LE(p.position.x, 10.0f);
             EXPECT_EQ(p.position.y, 0.0f);
         }},
    };
    for (const Case& c : cases) {
        // Seeding again for each case keeps its random draws independent of the cases that ran
        // before it.
        seed(11);
        const std::vector<PUParticle3D*> particles = emit(c.make(), 20);
        ASSERT_EQ(particles.size(), 20u) << c.name;
        for (const PUParticle3D* p : particles) {
            SCOPED_TRACE(c.name);
            c.check(*p);
            // Holds because no update has moved the particles since they were emitted.
            EXPECT_EQ(p->emissionPosition, p->position);
        }
    }
}

TEST_F(EmitterTest, CircleStepsAndWrapsWhenNotRandom)
{
    PUCircleEmitter* circle = PUCircleEmitter::create();
    // With random off the angle grows by the default step of 0.1 before each particle is placed,
    // so the first one sits at 0.1 and not at 0.
    circle->setRandom(false);
    circle->setRadius(1);
    const std::vector<PUParticle3D*> particles = emit(circle, 64);
    for (std::size_t i = 0; i < 3; ++i) {
        const float angle = 0.1f * static_cast<float>(i + 1);
        EXPECT_NEAR(particles[i]->position.x, std::cos(angle), 1e-4f);
        EXPECT_NEAR(particles[i]->position.z, std::sin(angle), 1e-4f);
    }
    EXPECT_NEAR(circle->getCircleAngle(), 6.4f - 6.2831853f, 1e-3f); // 64 steps, wrapped once
    // A start sets the angle back, so a restarted circle begins from the same place.
    circle->notifyStart();
    EXPECT_EQ(circle->getCircleAngle(), 0.0f);
}

TEST_F(EmitterTest, LineIncrementsMarchToTheEndAndStop)
{
    PULineEmitter* line = PULineEmitter::create();
    line->setEnd(Vec3(10, 0, 0));
    line->setMinIncrement(1);
    line->setMaxIncrement(3);
    // Asks for more than the line can take. Even the smallest step, about 1.73, covers the scaled
    // length of about 17.32 in some ten steps, so the line runs out before 30.
    const std::vector<PUParticle3D*> particles = emit(line, 30);
    ASSERT_GE(particles.size(), 3u);
    EXPECT_EQ(particles[0]->position, Vec3()); // the first starts the line
    // Steps and line length both come out multiplied by the square root of 3: increments of 1 to 3
    // give steps of about 1.73 to 5.20.
    const float root3 = std::sqrt(3.0f);
    for (std::size_t i = 1; i < particles.size(); ++i) {
        const float step = particles[i]->position.x - particles[i - 1]->position.x;
        EXPECT_GE(step, root3 - 1e-4f);
        EXPECT_LE(step, 3 * root3 + 1e-4f);
    }
    // The last particle lies at or beyond the end, because the line stops only once a particle has
    // got there.
    EXPECT_GE(particles.back()->position.x, 10.0f * root3); // the scaled line
    EXPECT_EQ(line->calculateRequestedParticles(1.0f), 0u);
}

TEST_F(EmitterTest, PositionListInOrderThenRandom)
{
    PUPositionEmitter* positions = PUPositionEmitter::create();
    positions->setRandomized(false);
    for (const Vec3& p : {Vec3(1, 0, 0), Vec3(0, 2, 0), Vec3(0, 0, 3)})
        positions->addPosition(p);
    PUParticleSystem3D* system = hold(PUParticleSystem3D::create());
    // The system is built by hand here because emit() would set the rate to 0. At 1000 per second
    // a frame asks for 500 particles, far more than the three positions, so the list is what
    // limits the count.
    positions->setDynEmissionRate(new PUDynamicAttributeFixed(1000));
    // Keeps the particles where they were placed, so that their positions still compare exactly
    // after several frames.
    positions->setDynVelocity(new PUDynamicAttributeFixed(0));
    system->addEmitter(positions);
    system->startParticleSystem();
    for (int frame = 0; frame < 3; ++frame)
        system->forceUpdate(0.5f);
    ASSERT_EQ(system->getAliveParticleCount(), 3); // each position once per start
    EXPECT_EQ(particleAt(system->getParticlePool(), 0)->position, Vec3(1, 0, 0));
    EXPECT_EQ(particleAt(system->getParticlePool(), 2)->position, Vec3(0, 0, 3));
    // The count after this is 3 again and not 6, so starting also drops the particles of the
    // earlier run.
    system->startParticleSystem();
    system->forceUpdate(0.5f);
    EXPECT_EQ(system->getAliveParticleCount(), 3); // a restart uses the list again

    // Random choice reaches every position, the last one included.
    PUPositionEmitter* random = PUPositionEmitter::create();
    random->addPosition(Vec3(1, 0, 0));
    random->addPosition(Vec3(2, 0, 0));
    int last = 0;
    // Adds 1 for each particle at the second position. About 100 of 200 are expected with a
    // standard deviation near 7, so the limits of 60 and 140 leave ample room for chance.
    for (PUParticle3D* p : emit(random, 200))
        last += p->position.x == 2.0f;
    EXPECT_GT(last, 60);
    EXPECT_LT(last, 140);

    PUPositionEmitter* empty = PUPositionEmitter::create();
    // Three frames of 0.6 s make 1.8 s, well past this duration. If time counted while the list is
    // empty, the emitter would be disabled by the end.
    empty->setDynDuration(new PUDynamicAttributeFixed(1));
    EXPECT_EQ(requests(empty, 0.6f, 3), (std::vector<unsigned>{0, 0, 0}));
    EXPECT_TRUE(empty->isEnabled()); // its duration never ran down
}

TEST_F(EmitterTest, ParticleInitialisationFromTheBase)
{
    PUPointEmitter* emitter = PUPointEmitter::create();
    // Each channel is drawn between the two ends. Green and alpha are the same at both, so they
    // must come out as exactly 0 and 1.
    emitter->setParticleColorRangeStart(Vec4(1, 0, 0, 1));
    emitter->setParticleColorRangeEnd(Vec4(0, 0, 1, 1));
    emitter->setParticleTextureCoordsRangeStart(2);
    emitter->setParticleTextureCoordsRangeEnd(4);
    emitter->setDynParticleWidth(new PUDynamicAttributeFixed(5));
    emitter->setDynTotalTimeToLive(new PUDynamicAttributeFixed(2));
    emitter->setDynAngle(new PUDynamicAttributeFixed(20));
    bool coords[5] = {};
    for (PUParticle3D* p : emit(emitter, 100)) {
        EXPECT_GE(p->color.x, 0.0f);
        EXPECT_LE(p->color.x, 1.0f);
        EXPECT_EQ(p->color.y, 0.0f);
        EXPECT_EQ(p->color.w, 1.0f);
        // The range has to be asserted before the index is used below: a value outside it would
        // write past the array.
        ASSERT_GE(p->textureCoordsCurrent, 2);
        ASSERT_LE(p->textureCoordsCurrent, 4);
        coords[p->textureCoordsCurrent] = true;
        EXPECT_EQ(p->width, 5.0f);
        EXPECT_EQ(p->height, 1.0f); // only the width is the emitter's
        EXPECT_EQ(p->timeToLive, 2.0f);
        EXPECT_EQ(p->totalTimeToLive, 2.0f);
        // A fixed angle of 20 spreads up to 20 degrees around the direction (0, 1, 0).
        EXPECT_GE(p->direction.getNormalized().y, std::cos(20.0f * 3.14159265f / 180.0f) - 1e-4f);
        EXPECT_EQ(p->parentEmitter, emitter);
    }
    // Both ends of the range 2 to 4 are included. With 100 particles, missing one of the three
    // values by chance is practically impossible.
    EXPECT_TRUE(coords[2] && coords[3] && coords[4]);

    // Without dimension attributes: the system's defaults times the emitter scale.
    PUPointEmitter* plain = PUPointEmitter::create();
    PUParticle3D* p = emit(plain, 1).front();
    EXPECT_EQ(p->width, 50.0f);
    // False marks a particle that has no size of its own from its emitter.
    EXPECT_FALSE(p->ownDimensions);
}

TEST_F(EmitterTest, CopiesAreIndependentAndTablesSetProperties)
{
    PUBoxEmitter* box = PUBoxEmitter::create();
    // The return value tells whether this emitter knows the keyword and accepts the value.
    EXPECT_TRUE(box->setProperty("box_em_width", 10.0f));
    EXPECT_TRUE(box->setProperty("emission_rate", 30.0f));
    EXPECT_TRUE(box->setProperty("direction", Vec3(0, 0, 1)));
    EXPECT_TRUE(box->setProperty("emits", "emitter_particle other"));
    // A refused value leaves the earlier one in place: the property still reads back as
    // emitter_particle other below.
    EXPECT_FALSE(box->setProperty("emits", "no_such_particle"));
    EXPECT_FALSE(box->setProperty("radius", 3.0f)); // a circle's keyword, not a box's
    EXPECT_FALSE(box->setProperty("box_width", "wide")); // wrong kind of value
    EXPECT_EQ(box->getWidth(), 10.0f);
    EXPECT_EQ(box->getProperty("emits").word, "emitter_particle other");
    EXPECT_EQ(box->getEmitsType(), PUParticle3D::EMITTER);

    PUEmitter* copy = box->clone();
    EXPECT_NE(copy, box);
    EXPECT_EQ(static_cast<PUBoxEmitter*>(copy)->getWidth(), 10.0f);
    EXPECT_EQ(copy->getParticleDirection(), Vec3(0, 0, 1));
    EXPECT_EQ(copy->getUpVector(), Vec3()); // the up vector is not copied
    // The copy must own a separate rate attribute with an equal value; a shared one would let a
    // change to either emitter reach the other.
    EXPECT_NE(copy->getDynEmissionRate(), box->getDynEmissionRate());
    EXPECT_EQ(copy->getDynEmissionRate()->getValue(0), 30.0f);

    // An unknown name gives null and not some default emitter, so the result has to be checked
    // before use. The lower-case box counts as unknown.
    EXPECT_EQ(PUEmitterManager::createEmitter("Vertex"), nullptr);
    EXPECT_EQ(PUEmitterManager::createEmitter("box"), nullptr);
    PUEmitter* made = PUEmitterManager::createEmitter("SphereSurface");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getEmitterType(), "SphereSurface");
    EXPECT_TRUE(made->setProperty("sphere_surface_em_radius", 4.0f));
    EXPECT_EQ(static_cast<PUSphereSurfaceEmitter*>(made)->getRadius(), 4.0f);
}

} // namespace

namespace {

class SlaveEmitterTest : public ParticleFixture {
protected:
    // A system with technique "master" (a point emitter named "src") and
    // technique "slave" following the given technique and emitter names.
    void build(const std::string& techniqueName, const std::string& emitterName)
    {
        root = hold(PUParticleSystem3D::create());
        master = PUParticleSystem3D::create();
        master->setName("master");
        PUPointEmitter* source = PUPointEmitter::create();
        source->setName("src");
        source->setDynEmissionRate(new PUDynamicAttributeFixed(10));
        source->setDynVelocity(new PUDynamicAttributeFixed(3));
        // The offset and the higher speed set the master's particles apart from what the slave
        // would do alone, so equal positions can only come from following.
        source->setLocalPosition(Vec3(5, 0, 0));
        master->addEmitter(source);
        root->addChild(master);
        slave = PUParticleSystem3D::create();
        slave->setName("slave");
        PUEmitter* follower = PUEmitterManager::createEmitter("Slave");
        follower->setProperty("master_technique_name", techniqueName);
        // With no emitter name set, the slave follows on the technique name alone.
        if (!emitterName.empty())
            follower->setProperty("master_emitter_name", emitterName);
        follower->setDynVelocity(new PUDynamicAttributeFixed(1));
        slave->addEmitter(follower);
        // The slave emitter decides where a follower is born; this behaviour keeps it on its
        // leader in later updates.
        slave->addBehaviourTemplate(PUBehaviourManager::createBehaviour("Slave"));
        root->addChild(slave);
        // Starts both child techniques as well. Names and children have to be in place by now,
        // because the slave looks its master up by name when it attaches.
        root->startParticleSystem();
        slave->update(0.0f); // attaches to its master
    }

    // Plain pointers that build() replaces on each call. The fixture holds root, and root holds
    // the other two as children, so they are good only until they are removed from it.
    PUParticleSystem3D* root = nullptr;
    PUParticleSystem3D* master = nullptr;
    PUParticleSystem3D* slave = nullptr;
};

TEST_F(SlaveEmitterTest, FollowsTheMastersEmissionsByName)
{
    struct Case {
        const char* technique;
        const char* emitter;
        int followed;
    };
    // The rate of 10 over half a second gives the master 5 particles in each case. A technique or
    // emitter name that matches nothing leaves the slave empty without disturbing the master.
    for (const Case& c :
         {Case{"master", "", 5}, Case{"master", "src", 5}, Case{"master", "other", 0}, Case{"nobody", "", 0}}) {
        build(c.technique, c.emitter);
        master->update(0.5f);
        // Comes after the master's update, so that there are emissions to follow. Zero time adds
        // no movement of the slave's own.
        slave->update(0.0f);
        EXPECT_EQ(master->getAliveParticleCount(), 5);
        EXPECT_EQ(slave->getAliveParticleCount(), c.followed) << c.technique << " " << c.emitter;
        // Without followers the slave's pool is empty and has no particle to fetch.
        if (c.followed) {
            PUParticle3D* leader = particleAt(master->getParticlePool(), 0);
            PUParticle3D* follower = particleAt(slave->getParticlePool(), 0);
            EXPECT_EQ(follower->position, leader->position);
            master->update(0.5f);
            slave->update(0.0f);
            EXPECT_EQ(follower->position, leader->position); // its slave behaviour keeps up
        }
    }
}

TEST_F(SlaveEmitterTest, TechniquesFollowingEachOtherDoNotEchoForEver)
{
    build("master", "");
    PUEmitter* back = PUEmitterManager::createEmitter("Slave");
    back->setProperty("master_technique_name", "slave");
    // This closes a circle: each emission in one technique calls for one in the other. The bound
    // of 500 below only has to show that the exchange ends.
    master->addEmitter(back);
    master->update(0.0f); // prepared already: attach by preparing again
    master->startParticleSystem();
    slave->update(0.0f);
    master->update(0.5f);
    EXPECT_LE(master->getAliveParticleCount(), 500);
    EXPECT_LE(slave->getAliveParticleCount(), 500);
    // Dropping the slave technique leaves no dangling listener on either side.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    // The pool was cleared just before, so no pending reference keeps the technique alive past
    // this call. From here on slave must not be used.
    root->removeChild(slave);
    master->update(0.5f);
    master->startParticleSystem(); // detaches the back emitter from the dropped technique
    master->update(0.5f);
    // And the other way: the master goes first; its follower forgets it.
    PUParticleSystem3D* follower = hold(PUParticleSystem3D::create());
    PUEmitter* tail = PUEmitterManager::createEmitter("Slave");
    tail->setProperty("master_technique_name", "master");
    follower->addEmitter(tail);
    root->addChild(follower);
    root->startParticleSystem();
    follower->update(0.0f);
    // The one listener is the new follower. A second one would mean that the dropped slave had
    // never been taken off the list.
    ASSERT_EQ(master->getListeners().size(), 1u);
    root->removeChild(master);
    follower->startParticleSystem(); // unprepares: would touch the gone master
    // Has to run even though no technique named master exists any more.
    follower->update(0.1f);
}

} // namespace

namespace {

class MeshSurfaceEmitterTest : public ParticleFixture {};

TEST_F(MeshSurfaceEmitterTest, TrianglesPositionsNormalsAndIndexDistributions)
{
    PUMeshSurfaceEmitter* mesh = PUMeshSurfaceEmitter::create();
    // The default rate would ask for 10 here; without triangles the answer must be 0.
    EXPECT_EQ(mesh->calculateRequestedParticles(1.0f), 0u); // no mesh yet
    // The corners run counter-clockwise seen from positive z, so the face normal is (0, 0, 1),
    // which the direction check below relies on.
    mesh->setTriangles({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 10, 0)});
    mesh->setAutoDirection(true);
    mesh->setDynAngle(new PUDynamicAttributeFixed(0));
    PUParticleSystem3D* system = hold(PUParticleSystem3D::create());
    mesh->setDynEmissionRate(new PUDynamicAttributeFixed(0));
    system->addEmitter(mesh);
    system->startParticleSystem();
    system->forceUpdate(0.0f);
    system->forceEmission(mesh, 50);
    ASSERT_EQ(system->getAliveParticleCount(), 50);
    for (Particle3D* data : system->getParticlePool().getActiveDataList()) {
        auto* p = static_cast<PUParticle3D*>(data);
        EXPECT_GE(p->position.x, 0.0f);
        EXPECT_GE(p->position.y, 0.0f);
        // The slanted edge is the line x + y = 10; the tolerance allows for rounding when a point
        // is mixed from the three corners.
        EXPECT_LE(p->position.x + p->position.y, 10.0f + 1e-4f);
        EXPECT_EQ(p->position.z, 0.0f);
        EXPECT_NEAR(p->direction.getNormalized().z, 1.0f, 1e-5f); // along the face's normal
    }

    // Which triangles the distributions pick, over ten triangles.
    std::vector<Vec3> corners;
    // Builds a row of equal triangles along x, three corners apiece in one flat list, so that
    // triangle i takes entries 3i to 3i + 2.
    for (int i = 0; i < 10; ++i)
        for (const Vec3& c : {Vec3(i, 0, 0), Vec3(i + 1.0f, 0, 0), Vec3(i, 1, 0)})
            corners.push_back(c);
    struct Case {
        PUMeshSurfaceEmitter::Distribution distribution;
        std::size_t highest; // never above
        int firstQuarterAtLeast; // of 1000 draws, indices 0 to 2
    };
    // Equal odds would put about 300 of 1000 draws on indices 0 to 2. HOMOGENEOUS has to reach
    // 600, so it leans strongly towards the first triangles, while HETEROGENEOUS_2 must not pick
    // the last one, index 9.
    for (const Case& c :
         {Case{PUMeshSurfaceEmitter::HOMOGENEOUS, 9, 600}, Case{PUMeshSurfaceEmitter::HETEROGENEOUS_2, 8, 200}}) {
        // Has to come before setTriangles(), because the mesh info takes over the distribution
        // when it is built and keeps it.
        mesh->setDistribution(c.distribution);
        mesh->setTriangles(corners);
        std::size_t highest = 0;
        int low = 0;
        for (int i = 0; i < 1000; ++i) {
            const std::size_t index = mesh->getMeshInfo()->getRandomTriangleIndex();
            highest = std::max(highest, index);
            low += index <= 2;
        }
        EXPECT_LE(highest, c.highest) << c.distribution;
        EXPECT_GE(low, c.firstQuarterAtLeast) << c.distribution;
    }
    EXPECT_FALSE(mesh->setProperty("mesh_surface_distribution", "vertex"));
    // Accepted and stored on the emitter, but the mesh info still carries the value from the last
    // round of the loop.
    EXPECT_TRUE(mesh->setProperty("mesh_surface_distribution", "edge"));
    EXPECT_EQ(mesh->getMeshInfo()->distribution, PUMeshSurfaceEmitter::HETEROGENEOUS_2); // until rebuilt
}

TEST_F(MeshSurfaceEmitterTest, MeshNamesAModelFile)
{
    char path[] = "/tmp/ge_meshsurface_XXXXXX.obj";
    // mkstemps fills in the six X characters in place, which is why path is a writable array. The
    // 4 is the length of the .obj suffix that has to stay at the end.
    const int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    // Two faces that share the edge between the first two vertices; indices in this format count
    // from 1.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\n";
    ASSERT_EQ(write(fd, obj.data(), obj.size()), static_cast<ssize_t>(obj.size()));
    close(fd);
    PUEmitter* emitter = PUEmitterManager::createEmitter("MeshSurface");
    ASSERT_NE(emitter, nullptr);
    // Setting the name loads the model at once: the triangles are checked below before anything
    // calls prepare().
    EXPECT_TRUE(emitter->setProperty("mesh_name", path));
    auto* mesh = static_cast<PUMeshSurfaceEmitter*>(emitter);
    ASSERT_NE(mesh->getMeshInfo(), nullptr);
    EXPECT_EQ(mesh->getMeshInfo()->triangles.size(), 2u);
    // Preparing again and copies share the parsed mesh: the file is read
    // once, however many emitted copies prepare.
    std::remove(path);
    PUParticleSystem3D* system = hold(PUParticleSystem3D::create());
    system->addEmitter(mesh);
    // The file is already deleted, so reading it again would find nothing. Two triangles here and
    // in the copy show that the parsed mesh is reused.
    mesh->prepare();
    EXPECT_EQ(mesh->getMeshInfo()->triangles.size(), 2u);
    auto* copy = static_cast<PUMeshSurfaceEmitter*>(mesh->clone());
    copy->prepare();
    ASSERT_NE(copy->getMeshInfo(), nullptr);
    EXPECT_EQ(copy->getMeshInfo()->triangles.size(), 2u);
    // The name is accepted even though no such file exists. The mesh info is then present but
    // empty, so the old triangles are gone as well.
    EXPECT_TRUE(emitter->setProperty("mesh_name", "/no/such/model.obj"));
    EXPECT_TRUE(mesh->getMeshInfo()->triangles.empty()); // emits nothing, crashes nothing
}

} // namespace
