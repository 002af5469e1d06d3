// A crowd of 128 agents crossing a 40 x 40 floor with four walls, in a scene
// the director runs: 600 navigation steps of 1/60 s (node and crowd
// synchronisation around the crowd's update), without drawing, whose frame
// would update the crowd a second time. Every agent heads for the point
// mirrored through the centre, so the crowd meets in the middle. The counter
// "ms_per_update" is the time of one update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "benchmarks/SceneBench.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "tests/support/NavMeshFileBuilder.h"

namespace {

constexpr int kAgents = 128;
constexpr int kSteps = 600;
constexpr float kSide = 40.0f;

struct Files {
    std::string nav, geom;
};

const Files& files()
{
    static const Files f = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("ge-bench-nav-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ge::test::NavGeometry g;
        g.addFloor(0, 0, kSide, kSide);
        g.addBox(10, 0, 8, 11, 2.5f, 18);
        g.addBox(29, 0, 22, 30, 2.5f, 32);
        g.addBox(8, 0, 29, 18, 2.5f, 30);
        g.addBox(22, 0, 10, 32, 2.5f, 11);
        Files out{(dir / "crowd.bin").string(), (dir / "crowd.gset").string()};
        ge::test::writeFile(out.nav, ge::test::buildNavMeshFile(g));
        ge::test::writeFile(out.geom, "# no links\n");
        return out;
    }();
    return f;
}

ge::Scene* buildCrowd()
{
    ge::Scene* scene = ge::Scene::create();
    scene->setNavMesh(ge::NavMesh::create(files().nav, files().geom));
    for (int i = 0; i < kAgents; ++i) {
        // A ring of agents near the edge, each walking to the opposite side.
        const float a = 6.2831853f * i / kAgents;
        const ge::Vec3 from(kSide / 2 + 17 * std::cos(a), 0, kSide / 2 + 17 * std::sin(a));
        ge::Node* node = ge::Node::create();
        node->setPosition3D(from);
        ge::NavMeshAgentParam param;
        param.radius = 0.4f;
        ge::NavMeshAgent* agent = ge::NavMeshAgent::create(param);
        node->addComponent(agent);
        scene->addChild(node);
        agent->move(ge::Vec3(kSide - from.x, 0, kSide - from.z));
    }
    return scene;
}

void BM_CrowdOf128Agents(benchmark::State& state)
{
    ge::Director* director = ge::Director::getInstance();
    director->onDesignResolutionChanged(ge::Size(960, 640));
    state.counters["ms_per_update"] = bench::timeSceneFrames(
        state, director, buildCrowd, kSteps,
        [&](ge::Scene* scene) {
            // The agents join the crowd as their nodes enter, in the untimed first frame.
            if (!scene->getNavMesh() || scene->getNavMesh()->getAgentCount() != kAgents)
                state.SkipWithError("the crowd did not form");
            scene->stepPhysicsAndNavigation(1.0f / 60);
        },
        bench::Frames::STEPS_ONLY);
}
BENCHMARK(BM_CrowdOf128Agents)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
