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

// Linear work stays below this ratio with room for noise; quadratic work
// passes it.
constexpr double kLinearGrowthLimit = 9;

// How much longer `work(4 * n)` takes than `work(n)`: about 4 for work linear
// in n, about 16 for quadratic work. A ratio, unlike a time limit, holds on a
// loaded machine and under the sanitizers. The two sizes take turns, so a
// busy spell slows both alike, and each keeps its best time. A spell can
// still make the larger size look slow, so the rounds go on (up to a bound)
// until the best times give a linear ratio: noise only ever adds time, while
// quadratic work never gets below the limit however often it runs.
template <typename Work>
double growthOverFourTimesTheInput(int n, Work&& work)
{
    constexpr int kLeastRounds = 3;
    constexpr int kMostRounds = 15;
    auto timed = [&](int size) {
        const double start = threadSeconds();
        work(size);
        return threadSeconds() - start;
    };
    double small = 1e30;
    double large = 1e30;
    double ratio = 0;
    for (int round = 0; round < kMostRounds; ++round) {
        small = std::min(small, timed(n));
        large = std::min(large, timed(4 * n));
        ratio = large / std::max(small, 1e-6);
        if (round + 1 >= kLeastRounds && ratio < kLinearGrowthLimit)
            break;
    }
    return ratio;
}

} // namespace ge::test
