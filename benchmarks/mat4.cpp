/*
 * Times four Mat4 operations: a product into a separate matrix, a product in place, an inversion
 * and a point transform. Each benchmark prepares the same sample matrix before its loop, and
 * DoNotOptimize keeps the compiler from dropping unused results. The in-place product and the
 * point feed each result into the next pass, so they are reset once a checked value passes a
 * million.
 */
#include <benchmark/benchmark.h>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Quaternion.h"

namespace {

ge::Mat4 sampleTransform()
{
    ge::Mat4 m;
    ge::Mat4::createTranslation(12, -7, 3, &m);
    m.rotate(ge::Quaternion(ge::Vec3(1, 2, 3), 0.7f));
    m.scale(1.5f, 0.5f, 2.0f);
    return m;
}

void BM_Mat4Multiply(benchmark::State& state)
{
    const ge::Mat4 a = sampleTransform();
    ge::Mat4 b = a.getInversed();
    ge::Mat4 dst;
    for (auto _ : state) {
        ge::Mat4::multiply(a, b, &dst);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Mat4Multiply);

void BM_Mat4MultiplyInPlace(benchmark::State& state)
{
    const ge::Mat4 a = sampleTransform();
    ge::Mat4 acc;
    for (auto _ : state) {
        acc.multiply(a);
        benchmark::DoNotOptimize(acc);
        // Keep the values bounded so the timing never hits denormals or infinities.
        if (acc.m[15] > 1e6f || acc.m[15] < -1e6f)
            acc.setIdentity();
    }
}
BENCHMARK(BM_Mat4MultiplyInPlace);

void BM_Mat4Inverse(benchmark::State& state)
{
    const ge::Mat4 a = sampleTransform();
    for (auto _ : state) {
        // The inversion overwrites its matrix, so each pass starts from a fresh copy, whose small
        // cost is part of the figure.
        ge::Mat4 m = a;
        benchmark::DoNotOptimize(m.inverse());
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_Mat4Inverse);

void BM_Mat4TransformPoint(benchmark::State& state)
{
    const ge::Mat4 a = sampleTransform();
    ge::Vec3 p(1, 2, 3);
    for (auto _ : state) {
        a.transformPoint(&p);
        benchmark::DoNotOptimize(p);
        if (p.x > 1e6f || p.x < -1e6f)
            p.set(1, 2, 3);
    }
}
BENCHMARK(BM_Mat4TransformPoint);

} // namespace
