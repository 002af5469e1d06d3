/*
 * Exercises the base layer of the particle module: the pool, the system's life cycle and update,
 * the renderer's state block and the size and velocity arithmetic of PUParticle3D. Pool tests
 * number their particles through width, so the order of a pass can be read back as plain integers.
 * System tests plug in a renderer and an affector that leave countable traces, then check what
 * update and draw did to them. Those objects are autoreleased, and the fixture clears the
 * autorelease pool after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ParticleFixture.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/Particle3D.h"
#include "engine/particle3d/Particle3DEmitter.h"
#include "engine/particle3d/Particle3DRender.h"
#include "engine/particle3d/ParticleSystem3D.h"

using namespace ge;

namespace {

// Five numbered particles in the free list of a pool that owns them.
struct NumberedPool {
    NumberedPool()
    {
        for (int i = 0; i < 5; ++i) {
            auto* particle = new Particle3D();
            particle->width = static_cast<float>(i);
            // Added particles start in the free list; they become active through createData.
            pool.addData(particle);
        }
    }
    // The pool member is destroyed only after this body has run, so the particles are removed
    // while it is still whole.
    ~NumberedPool() { pool.removeAllData(); }

    std::vector<int> active() const
    {
        std::vector<int> out;
        for (Particle3D* p : pool.getActiveDataList())
            out.push_back(static_cast<int>(p->width));
        return out;
    }
    ParticlePool pool;
};

TEST(ParticlePool, PassesThatReleaseVisitEveryParticleOnce)
{
    // Which particles a pass releases, and what it must have visited.
    struct Case {
        std::vector<int> release;
        std::vector<int> left;
    };
    // The rows cover the first, the last, all, and separated particles. With {1, 3} the pass still
    // visits 0 to 4 and leaves 0, 2 and 4 active, so releasing the current particle must neither
    // skip nor repeat its neighbour.
    const Case cases[] = {
        {{0}, {1, 2, 3, 4}},
        {{4}, {0, 1, 2, 3}},
        {{0, 1, 2, 3, 4}, {}},
        {{1, 3}, {0, 2, 4}},
    };
    for (const Case& c : cases) {
        NumberedPool numbered;
        // All five are taken, which empties the free list. What it holds after the pass is
        // therefore exactly what the pass released.
        for (int i = 0; i < 5; ++i)
            numbered.pool.createData();
        std::vector<int> visited;
        for (Particle3D* p = numbered.pool.getFirst(); p; p = numbered.pool.getNext()) {
            const int n = static_cast<int>(p->width);
            visited.push_back(n);
            if (std::find(c.release.begin(), c.release.end(), n) != c.release.end())
                numbered.pool.releaseCurrentData();
        }
        EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(numbered.active(), c.left);
        EXPECT_EQ(numbered.pool.getUnActiveDataList().size(), c.release.size());
    }
}

TEST(ParticlePool, EmptyFreeListAndReleaseAllDuringAPass)
{
    NumberedPool numbered;
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(numbered.pool.createData(), nullptr);
    // Asking an exhausted pool yields null and leaves the five active particles as they were.
    EXPECT_EQ(numbered.pool.createData(), nullptr);
    EXPECT_EQ(numbered.active().size(), 5u);

    // Emptying the pool mid-pass ends the pass instead of walking the free list.
    int visits = 0;
    for (Particle3D* p = numbered.pool.getFirst(); p; p = numbered.pool.getNext()) {
        ++visits;
        numbered.pool.releaseAllData();
    }
    EXPECT_EQ(visits, 1);
    EXPECT_TRUE(numbered.active().empty());
    // Released in order: the next one taken is the first that was active.
    EXPECT_EQ(numbered.pool.createData()->width, 0.0f);
}

class CountingRender : public Particle3DRender {
public:
    static CountingRender* create()
    {
        auto* render = new CountingRender();
        render->autorelease();
        return render;
    }
    void render(Renderer*, const Mat4&, ParticleSystem3D*) override { ++renders; }
    int renders = 0;
};

class CountingAffector : public Particle3DAffector {
public:
    static CountingAffector* create()
    {
        auto* affector = new CountingAffector();
        affector->autorelease();
        return affector;
    }
    // Adds one per call, so depth counts how often a particle was affected.
    void updateAffector(Particle3D* particle, float) override { particle->depth += 1.0f; }
};

class BaseSystemTest : public ParticleFixture {};

TEST_F(BaseSystemTest, LifeCycleTable)
{
    using S = ParticleSystem3D::State;
    struct Step {
        void (ParticleSystem3D::*operation)();
        S expected;
    };
    // The steps run on one system, each starting from the state the previous one left. Pause and
    // resume do nothing while stopped, start also leads out of a pause, and a second stop changes
    // nothing.
    const Step steps[] = {
        {&ParticleSystem3D::pauseParticleSystem, S::STOP},    {&ParticleSystem3D::resumeParticleSystem, S::STOP},
        {&ParticleSystem3D::startParticleSystem, S::RUNNING}, {&ParticleSystem3D::resumeParticleSystem, S::RUNNING},
        {&ParticleSystem3D::pauseParticleSystem, S::PAUSE},   {&ParticleSystem3D::startParticleSystem, S::RUNNING},
        {&ParticleSystem3D::stopParticleSystem, S::STOP},     {&ParticleSystem3D::stopParticleSystem, S::STOP},
    };
    // A new object starts with one reference and hold adds another, so the release below leaves
    // the fixture as sole owner until TearDown.
    auto* system = hold(new ParticleSystem3D());
    system->release(); // hold keeps the one reference
    CountingRender* render = CountingRender::create();
    system->setRender(render);
    for (const Step& step : steps) {
        (system->*step.operation)();
        EXPECT_EQ(system->getState(), static_cast<int>(step.expected));
    }
    EXPECT_FALSE(render->isVisible()); // the stop told the renderer
    system->startParticleSystem();
    EXPECT_TRUE(render->isVisible());
}

TEST_F(BaseSystemTest, UpdatesItsParticlesButNeverDraws)
{
    auto* system = hold(new ParticleSystem3D());
    system->release();
    CountingRender* render = CountingRender::create();
    system->setRender(render);
    CountingAffector* affector = CountingAffector::create();
    system->addAffector(affector);
    // Adding the same affector again is ignored: the count stays 1 and no further reference is
    // taken.
    system->addAffector(affector);
    EXPECT_EQ(system->getAffectorCount(), 1u);
    EXPECT_EQ(affector->getReferenceCount(), 2u); // the pool's and the system's
    system->removeAffector(1); // past the end: nothing
    EXPECT_EQ(system->getAffectorCount(), 1u);

    ParticlePool& pool = system->getParticlePool();
    pool.addData(new Particle3D());
    pool.addData(new Particle3D());
    pool.createData();
    pool.createData();
    system->update(0.1f); // stopped: nothing
    system->startParticleSystem();
    system->update(0.1f);
    // Depth starts at 1, and one affector in one running update makes it 2. A pass while stopped,
    // or a doubled affector, would give 3.
    for (Particle3D* particle : pool.getActiveDataList())
        EXPECT_EQ(particle->depth, 2.0f);
    // The system is running and has a renderer, yet the base draw doesn't call it, so the null
    // Renderer is never used.
    system->draw(nullptr, Mat4(), 0);
    EXPECT_EQ(render->renders, 0);
    pool.removeAllData(); // the particles are the test's
}

TEST_F(BaseSystemTest, CopiedRenderersShareOneStateBlock)
{
    CountingRender* a = CountingRender::create();
    CountingRender* b = CountingRender::create();
    EXPECT_TRUE(a->isDepthTest());
    EXPECT_FALSE(a->getStateBlock()->getDepthTest()); // only setDepthTest brings them together
    a->copyAttributesTo(b);
    EXPECT_EQ(a->getStateBlock(), b->getStateBlock());
    // Each renderer keeps its own depth flag, but both write to the shared block, where the last
    // call wins. After false through b and true through a, the block says true while b's flag
    // still says false.
    b->setDepthTest(false);
    a->setDepthTest(true);
    EXPECT_TRUE(b->getStateBlock()->getDepthTest());
    EXPECT_FALSE(b->isDepthTest());
}

TEST(PUParticle3D, DimensionsAndVelocity)
{
    PUParticle3D particle;
    // Zero sizes are replaced by 1, so width and depth become 1 while height stays 5. The radius
    // is half of that largest size, 2.5.
    particle.setOwnDimensions(0, 5, 0);
    EXPECT_EQ(particle.width, 1.0f);
    EXPECT_EQ(particle.height, 5.0f);
    EXPECT_EQ(particle.depth, 1.0f);
    EXPECT_EQ(particle.radius, 2.5f);
    EXPECT_TRUE(particle.ownDimensions);

    particle.direction = Vec3(3, 4, 0);
    particle.emissionVelocity = 2;
    particle.emissionScaledDirectionLength = 10;
    // The direction (3, 4, 0) has length 5. Measured against the scaled length 10 that is 0.5, and
    // times the emission velocity 2 it gives 1.
    EXPECT_FLOAT_EQ(particle.calculateVelocity(), 1.0f);
    // With a scaled length of zero there is no division, and the plain length counts: 5 times 2 is
    // 10.
    particle.emissionScaledDirectionLength = 0;
    EXPECT_FLOAT_EQ(particle.calculateVelocity(), 10.0f);
}

} // namespace
