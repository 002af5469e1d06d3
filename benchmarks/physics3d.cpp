// 1,000 boxes falling in a 10 x 10 x 10 block onto a static floor, in a
// physics scene the director runs: 600 3D world steps of 1/60 s (with the
// node and body synchronisation around them), without drawing, whose frame
// would step the world a second time. The counter "ms_per_step" is the time
// of one step.
#include <benchmark/benchmark.h>

#include "benchmarks/SceneBench.h"
#include "engine/physics3d/Physics3DComponent.h"
#include "engine/physics3d/Physics3DObject.h"
#include "engine/physics3d/Physics3DShape.h"
#include "engine/physics3d/Physics3DWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace {

constexpr int kSide = 10; // boxes per edge of the block
constexpr int kSteps = 600;

ge::Node* addBody(ge::Scene* scene, ge::Physics3DShape* shape, float mass, const ge::Vec3& position)
{
    ge::Physics3DRigidBodyInfo info;
    info.mass = mass;
    info.shape = shape;
    ge::Node* node = ge::Node::create();
    node->setPosition3D(position);
    node->addComponent(ge::Physics3DComponent::create(ge::Physics3DRigidBody::create(&info)));
    scene->addChild(node);
    return node;
}

ge::Scene* buildBlock()
{
    ge::Scene* scene = ge::Scene::createWithPhysics();
    addBody(scene, ge::Physics3DShape::createBox(ge::Vec3(100, 1, 100)), 0, ge::Vec3(0, -0.5f, 0));
    ge::Physics3DShape* box = ge::Physics3DShape::createBox(ge::Vec3(1, 1, 1));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int z = 0; z < kSide; ++z)
                addBody(scene, box, 1, ge::Vec3((x - kSide / 2) * 1.2f, 2 + y * 1.2f, (z - kSide / 2) * 1.2f));
    return scene;
}

void BM_BlockOf1000Boxes(benchmark::State& state)
{
    ge::Director* director = ge::Director::getInstance();
    director->onDesignResolutionChanged(ge::Size(960, 640));
    state.counters["ms_per_step"] = bench::timeSceneFrames(
        state, director, buildBlock, kSteps,
        [](ge::Scene* scene) { scene->getPhysics3DWorld()->stepSimulate(1.0f / 60); }, bench::Frames::STEPS_ONLY);
}
BENCHMARK(BM_BlockOf1000Boxes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
