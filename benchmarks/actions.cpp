// One frame of the action manager over 10,000 nodes, each running a sequence
// of a move, a rotate and an eased scale (ms per frame).
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/ActionTransform.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/scene/Node.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_ActionManagerFrame(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    auto* manager = new ge::ActionManager();
    std::vector<ge::Node*> nodes;
    nodes.reserve(static_cast<std::size_t>(count));
    // Long enough that no action finishes while the benchmark runs.
    const float third = 1.0e6f;
    for (int i = 0; i < count; ++i) {
        ge::Node* node = ge::Node::create();
        node->retain();
        nodes.push_back(node);
        manager->addAction(ge::Sequence::create(ge::MoveBy::create(third, ge::Vec2(100, 50)),
                                                ge::RotateBy::create(third, 360),
                                                ge::EaseSineInOut::create(ge::ScaleBy::create(third, 2)), nullptr),
                           node, false);
    }
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    manager->update(0.0f); // every action's first tick
    // Step into the middle of the rotation so that every frame hands over nothing.
    manager->update(third * 1.5f);
    for (auto _ : state)
        manager->update(1.0f / 60.0f);
    benchmark::DoNotOptimize(nodes.front()->getRotation());
    state.SetItemsProcessed(state.iterations() * count);
    manager->release();
    for (ge::Node* node : nodes)
        node->release();
}
BENCHMARK(BM_ActionManagerFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
