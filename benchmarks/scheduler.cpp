// One scheduler tick over 10,000 per-frame callbacks and 10,000 interval timers.
#include "engine/foundation/Scheduler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Receives both kinds of callback: update through the per-frame registration and tick through the
// timer. Both add to elapsed, which gives the benchmark a result to read afterwards.
class Target : public ge::Ref {
public:
    void update(float dt) { elapsed += dt; }
    void tick(float dt) { elapsed += dt; }
    float elapsed = 0.0f;
};

void BM_SchedulerTick(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    auto* scheduler = new ge::Scheduler();
    std::vector<Target*> targets;
    for (int i = 0; i < count; ++i) {
        auto* target = new Target();
        targets.push_back(target);
        // Spread over the three priority lists; most registrations are priority 0.
        scheduler->scheduleUpdate(target, i % 10 == 0 ? -1 : (i % 10 == 1 ? 1 : 0), false);
        scheduler->schedule(GE_SCHEDULE_SELECTOR(Target::tick), target, 0.0f, false);
    }
    scheduler->update(0.0f); // starts the timers
    for (auto _ : state)
        scheduler->update(0.016f);
    benchmark::DoNotOptimize(targets.front()->elapsed);
    // Each target is registered twice, so 10,000 targets count as 20,000 items per tick.
    state.SetItemsProcessed(state.iterations() * count * 2);
    // The scheduler goes first, so it never outlives the targets registered with it.
    delete scheduler;
    for (Target* target : targets)
        target->release();
}
BENCHMARK(BM_SchedulerTick)->Arg(10000);

// Times queueing and running together: each iteration hands over 1000 functions, then one update
// lets the scheduler run them. The lambdas hold a reference to ran, which is declared outside the
// loop and outlasts them.
void BM_SchedulerQueuedFunctions(benchmark::State& state)
{
    auto* scheduler = new ge::Scheduler();
    int ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            scheduler->performFunctionInMainThread([&ran] { ++ran; });
        scheduler->update(0.016f);
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * 1000);
    delete scheduler;
}
BENCHMARK(BM_SchedulerQueuedFunctions);

} // namespace
