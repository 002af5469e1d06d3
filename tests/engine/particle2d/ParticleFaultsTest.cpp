// Particle files that ask for more than the engine can draw.
#include "tests/engine/text/TextTestSupport.h"

#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "tests/engine/renderer/RendererFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoadAudit.h"

#include <memory>

namespace ge {
namespace test {

namespace {

class ParticleFaultsTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // After the fixture's set-up, which installs the engine's own sink.
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        log.reset();
        drainPool();
        RendererFixture::TearDown();
    }

    std::unique_ptr<LogCapture> log;
};

} // namespace

// One quad command draws at most kMaxQuads particles: a file asking for more
// (up to a million, some 300 MB) gets that many, with a line saying so.
TEST_F(ParticleFaultsTest, FileParticleCountIsBoundedByWhatOneDrawHolds)
{
    const int most = QuadCommand::kMaxQuads;
    struct Case {
        int asked, expected;
        bool logs;
    };
    const std::string dir = freshFolder("particle-faults");
    for (const Case& c : {Case{ParticleSystem::MAX_PARTICLES, most, true}, Case{most + 1, most, true},
                          Case{most, most, false}, Case{5, 5, false}}) {
        SCOPED_TRACE(c.asked);
        ValueMap d;
        d["maxParticles"] = Value(c.asked);
        d["duration"] = Value(-1.0f);
        d["particleLifespan"] = Value(1.0f);
        d["speed"] = Value(10.0f);
        d["startParticleSize"] = Value(4.0f);
        if (c.logs) {
            const std::string path = dir + "many.plist";
            FileUtils::getInstance()->writeValueMapToFile(d, path);
            keepAsFuzzSeedIn("particles", "many-" + std::to_string(c.asked), readFile(path));
        }
        log->clear();
        ParticleSystemQuad* system = ParticleSystemQuad::create(d);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->getTotalParticles(), c.expected);
        EXPECT_EQ(log->contains("lowered"), c.logs);
        // The whole system fills and runs.
        for (int frame = 0; frame < 3; ++frame)
            system->update(1.0f);
        EXPECT_LE(system->getParticleCount(), c.expected);
    }
}

// A pool sized outside any load is a load of its own, charged what the
// system holds once it emits and draws (800 bytes a particle, 800 MB for
// the most a system may ask for): past the default limit it is
// refused with a line naming the count, and the system stays as it was.
TEST_F(ParticleFaultsTest, PoolsSizedOutsideALoadAreChargedTheirFullSize)
{
    const int most = ParticleSystem::MAX_PARTICLES;
    EXPECT_EQ(ParticleSystemQuad::createWithTotalParticles(most), nullptr);
    EXPECT_TRUE(log->contains("a particle system (1048576 particles): the load passes its limit"));
    log->clear();
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(10);
    ASSERT_NE(system, nullptr);
    system->setTotalParticles(most);
    EXPECT_EQ(system->getTotalParticles(), 10);
    EXPECT_TRUE(log->contains("a particle system (1048576 particles): the load passes its limit"));
    // What fits a load of its own comes whole, as a second growth does.
    for (const int total : {100000, 150000}) {
        system->setTotalParticles(total);
        EXPECT_EQ(system->getTotalParticles(), total);
    }
    // Inside a load, each particle takes its full size.
    LoadBudget::Limits limits;
    limits.bytes = std::uint64_t{32} << 20;
    LoadBudget::Use load(std::make_shared<LoadBudget>(limits));
    int made = 0;
    while (made < 10 && ParticleSystemQuad::createWithTotalParticles(QuadCommand::kMaxQuads))
        ++made;
    EXPECT_EQ(made, 3); // 8.3 MB each
}

} // namespace test
} // namespace ge
