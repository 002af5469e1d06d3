#pragma once

#include <algorithm>

#include <time.h>

namespace ge::test {

// The processor time this thread has used: unlike the wall clock it does not
// count the time other processes held the core, so a loaded machine (two
// cores running a dozen builds) measures the same work the same.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// How much longer `work(4 * n)` takes than `work(n)`, each the best of three
// runs: about 4 for work linear in n, about 16 for quadratic work. A ratio,
// unlike a time limit, holds on a loaded machine and under the sanitizers.
template <typename Work>
double growthOverFourTimesTheInput(int n, Work&& work)
{
    auto best = [&](int size) {
        double fastest = 1e30;
        for (int run = 0; run < 3; ++run) {
            const double start = threadSeconds();
            work(size);
            fastest = std::min(fastest, threadSeconds() - start);
        }
        return fastest;
    };
    return best(4 * n) / std::max(best(n), 1e-6);
}

// Linear work stays below this ratio with room for noise; quadratic work
// passes it.
constexpr double kLinearGrowthLimit = 9;

} // namespace ge::test
