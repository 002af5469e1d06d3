#include "engine/foundation/ObjectPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace ge {
namespace test {
namespace {

struct Block {
    unsigned char* memory;
    std::size_t size;
    unsigned char pattern;
};

bool intact(const Block& block)
{
    return std::all_of(block.memory, block.memory + block.size,
                       [&](unsigned char byte) { return byte == block.pattern; });
}

// Allocations and frees of mixed sizes in a random order: every block is
// aligned, holds what was written to it and overlaps no other live block.
void churn(unsigned seed, int steps, std::vector<Block>& live, bool someUnsized = false)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> size(1, ObjectPool::kLargestPooled + 600);
    for (int step = 0; step < steps; ++step) {
        if (!live.empty() && random() % 3 == 0) {
            const std::size_t index = random() % live.size();
            ASSERT_TRUE(intact(live[index])) << "step " << step;
            if (someUnsized && random() % 2 == 0)
                ObjectPool::deallocate(live[index].memory);
            else
                ObjectPool::deallocate(live[index].memory, live[index].size);
            live[index] = live.back();
            live.pop_back();
            continue;
        }
        Block block{nullptr, size(random), static_cast<unsigned char>(random())};
        block.memory = static_cast<unsigned char*>(ObjectPool::allocate(block.size));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block.memory) % ObjectPool::kAlignment, 0u) << block.size;
        std::memset(block.memory, block.pattern, block.size);
        live.push_back(block);
    }
}

} // namespace

TEST(ObjectPoolTest, MixedSizesStayAlignedIntactAndApart)
{
    std::vector<Block> live;
    churn(7, 20000, live); // well past one block of the pool
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
    for (const Block& block : live) {
        EXPECT_TRUE(intact(block));
        const auto start = reinterpret_cast<std::uintptr_t>(block.memory);
        spans.emplace_back(start, start + block.size);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].second, spans[i].first);
    for (const Block& block : live)
        ObjectPool::deallocate(block.memory, block.size);
}

// Memory given back without its size (a placement new whose constructor
// threw) goes where the sized give-back would put it: the pool's free list of
// its class, or the heap it came from. Which address the heap hands out next
// depends on its history, so only the pool's own lists are compared.
TEST(ObjectPoolTest, MemoryGivenBackWithoutItsSizeGoesToItsClass)
{
    if (ObjectPool::usesBlocks()) {
        for (const std::size_t size :
             {std::size_t{1}, std::size_t{64}, std::size_t{65}, std::size_t{900}, ObjectPool::kLargestPooled}) {
            SCOPED_TRACE(size);
            void* first = ObjectPool::allocate(size);
            ObjectPool::deallocate(first, size);
            void* second = ObjectPool::allocate(size);
            EXPECT_EQ(second, first);
            ObjectPool::deallocate(second);
            void* third = ObjectPool::allocate(size);
            EXPECT_EQ(third, second);
            ObjectPool::deallocate(third, size);
        }
        // A heap block given back without its size joins no free list.
        void* large = ObjectPool::allocate(ObjectPool::kLargestPooled + 1);
        ObjectPool::deallocate(large);
        std::vector<std::pair<void*, std::size_t>> taken;
        for (std::size_t size = ObjectPool::kAlignment; size <= ObjectPool::kLargestPooled;
             size += ObjectPool::kAlignment) {
            taken.emplace_back(ObjectPool::allocate(size), size);
            EXPECT_NE(taken.back().first, large) << size;
        }
        for (const auto& [memory, size] : taken)
            ObjectPool::deallocate(memory, size);
    }
    std::vector<Block> live;
    churn(11, 20000, live, true);
    for (const Block& block : live) {
        EXPECT_TRUE(intact(block));
        ObjectPool::deallocate(block.memory);
    }
}

TEST(ObjectPoolTest, ThreadsShareThePool)
{
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::vector<Block> live;
            churn(100 + t, 5000, live);
            for (const Block& block : live) {
                EXPECT_TRUE(intact(block));
                ObjectPool::deallocate(block.memory, block.size);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace test
} // namespace ge
