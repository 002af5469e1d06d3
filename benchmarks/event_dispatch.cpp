// One touch through 1,000 scene-graph listeners that all decline it: the
// listener order is sorted once and then reused from the cache; the second
// benchmark forces the scene walk and sort on every dispatch for comparison.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace {

constexpr int kListeners = 1000;

// The running scene, its listeners and one reusable touch event, shared by both benchmarks. The
// listeners capture this object's address and the event points at its touch, so it must not move
// or be copied.
struct TouchScene {
    TouchScene()
    {
        ge::Director* director = ge::Director::getInstance();
        director->onDesignResolutionChanged(ge::Size(960, 640));
        dispatcher = director->getEventDispatcher();
        dispatcher->setEnabled(true);
        scene = ge::Scene::create();
        director->replaceScene(scene);
        // The frame puts the new scene in place before any node joins it.
        director->drawScene();
        for (int i = 0; i < kListeners; ++i) {
            ge::Node* node = ge::Node::create();
            // Depths run from 0 to 6 in turn, so the order of drawing differs from the order of
            // adding and the sort has real work.
            scene->addChild(node, i % 7);
            auto* listener = ge::EventListenerTouchOneByOne::create();
            // Returning false declines the touch, so it passes on to the next listener and asked
            // grows by 1,000 for a full dispatch.
            listener->touchBegan = [this](ge::Touch*, ge::Event*) {
                ++asked;
                return false;
            };
            dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        }
        touch.setTouchInfo(0, 100.0f, 100.0f);
        event.setEventCode(ge::EventTouch::EventCode::BEGAN);
        event.setTouches({&touch});
    }

    ge::EventDispatcher* dispatcher = nullptr;
    ge::Scene* scene = nullptr;
    ge::Touch touch;
    ge::EventTouch event;
    long asked = 0;
};

TouchScene& touchScene()
{
    static TouchScene* scene = new TouchScene(); // lives for the whole run
    return *scene;
}

void BM_TouchThroughSortedListeners(benchmark::State& state)
{
    TouchScene& s = touchScene();
    s.dispatcher->dispatchEvent(&s.event); // sorts once
    // Forgets the 1,000 calls of the warming dispatch, which would otherwise raise the average.
    s.asked = 0;
    for (auto _ : state)
        s.dispatcher->dispatchEvent(&s.event);
    state.counters["listeners_asked_per_touch"] =
        benchmark::Counter(static_cast<double>(s.asked) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TouchThroughSortedListeners);

void BM_TouchWithSceneResortEveryTime(benchmark::State& state)
{
    TouchScene& s = touchScene();
    for (auto _ : state) {
        // Inside the timed loop on purpose: the difference from the benchmark above is the price
        // of the walk and sort.
        s.dispatcher->setDirtyForNode(s.scene);
        s.dispatcher->dispatchEvent(&s.event);
    }
}
BENCHMARK(BM_TouchWithSceneResortEveryTime);

} // namespace
