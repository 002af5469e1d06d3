#pragma once

#include <algorithm>
#include <chrono>

namespace ge::test {

// How much longer `work(4 * n)` takes than `work(n)`, each the best of three
// runs: about 4 for work linear in n, about 16 for quadratic work. A ratio,
// unlike a time limit, holds on a loaded machine and under the sanitizers.
template <typename Work>
double growthOverFourTimesTheInput(int n, Work&& work)
{
    auto best = [&](int size) {
        double fastest = 1e30;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            work(size);
            fastest =
                std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return fastest;
    };
    return best(4 * n) / std::max(best(n), 1e-6);
}

// Linear work stays below this ratio with room for noise; quadratic work
// passes it.
constexpr double kLinearGrowthLimit = 9;

} // namespace ge::test
