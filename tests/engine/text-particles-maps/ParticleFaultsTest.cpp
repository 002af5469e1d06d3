// Particle files that ask for more than the engine can draw.
#include "TextTestSupport.h"

#include "engine/foundation/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/text-particles-maps/ParticleSystemQuad.h"
#include "tests/engine/renderer/RendererFixture.h"

#include <algorithm>
#include <mutex>

namespace ge {
namespace test {

namespace {

std::vector<std::string> s_lines;
std::mutex s_linesMutex;

void collectLine(const char* line, std::size_t length, void*)
{
    std::lock_guard<std::mutex> lock(s_linesMutex);
    s_lines.emplace_back(line, length);
}

class ParticleFaultsTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        s_lines.clear();
        setLogSink(&collectLine, nullptr);
    }
    void TearDown() override
    {
        setLogSink(nullptr, nullptr);
        drainPool();
        RendererFixture::TearDown();
    }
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
            saveFuzzSeed("particles", "many-" + std::to_string(c.asked), readFile(path));
        }
        s_lines.clear();
        ParticleSystemQuad* system = ParticleSystemQuad::create(d);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->getTotalParticles(), c.expected);
        {
            std::lock_guard<std::mutex> lock(s_linesMutex);
            EXPECT_EQ(std::any_of(s_lines.begin(), s_lines.end(),
                                  [](const std::string& line) { return line.find("lowered") != std::string::npos; }),
                      c.logs);
        }
        // The whole system fills and runs.
        for (int frame = 0; frame < 3; ++frame)
            system->update(1.0f);
        EXPECT_LE(system->getParticleCount(), c.expected);
    }
}

} // namespace test
} // namespace ge
