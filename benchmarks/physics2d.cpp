// A pyramid of 500 boxes on a static floor, in a physics scene the director
// runs: 600 frames of 1/60 s, each a world step (with the node and body
// synchronisation around it) and a headless draw of the scene. The counter
// "ms_per_step" is the time of one frame.
#include <benchmark/benchmark.h>

#include "benchmarks/SceneBench.h"
#include "engine/physics2d/PhysicsBody.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace {

constexpr int kBoxes = 500;
constexpr int kSteps = 600;
constexpr float kSide = 10.0f;

ge::Scene* buildPyramid()
{
    ge::Scene* scene = ge::Scene::createWithPhysics();
    ge::Node* floor = ge::Node::create();
    floor->setPhysicsBody(ge::PhysicsBody::createEdgeSegment(ge::Vec2(-1000, 0), ge::Vec2(1000, 0)));
    scene->addChild(floor);
    int placed = 0;
    for (int row = 0; placed < kBoxes; ++row) {
        const int inRow = 32 - row;
        for (int i = 0; i < inRow && placed < kBoxes; ++i, ++placed) {
            ge::Node* box = ge::Node::create();
            box->setPosition(ge::Vec2((i - inRow / 2.0f) * kSide * 1.05f + row * 0.5f, kSide * (row + 0.5f)));
            box->setPhysicsBody(ge::PhysicsBody::createBox(ge::Size(kSide, kSide)));
            scene->addChild(box);
        }
    }
    scene->getPhysicsWorld()->setAutoStep(false);
    return scene;
}

void BM_PyramidOf500Boxes(benchmark::State& state)
{
    ge::Director* director = ge::Director::getInstance();
    director->onDesignResolutionChanged(ge::Size(960, 640));
    state.counters["ms_per_step"] = bench::timeSceneFrames(
        state, director, buildPyramid, kSteps, [](ge::Scene* scene) { scene->getPhysicsWorld()->step(1.0f / 60); });
}
BENCHMARK(BM_PyramidOf500Boxes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
