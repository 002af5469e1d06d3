#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace ge {
namespace {

using Kind = LoadBudget::Kind;

TEST(LoadBudget, AReaderCalledInsideALoadJoinsItsBudgetAndTheOuterOneComesBack)
{
    EXPECT_EQ(LoadBudget::current(), nullptr);
    {
        LoadBudget::Use outer;
        EXPECT_EQ(LoadBudget::current(), outer.shared());
        {
            LoadBudget::Use inner; // a reader the first one calls
            EXPECT_EQ(inner.shared(), outer.shared());
            inner->take(Kind::Nodes, 3, "inner");
        }
        EXPECT_EQ(outer->used(Kind::Nodes), 3u);
        {
            // A budget handed in (a particle system's, kept from its load)
            // holds until its Use ends.
            auto kept = std::make_shared<LoadBudget>();
            LoadBudget::Use handed(kept);
            EXPECT_EQ(LoadBudget::current(), kept);
        }
        EXPECT_EQ(LoadBudget::current(), outer.shared());
    }
    EXPECT_EQ(LoadBudget::current(), nullptr);
    // Outside a load, a reader starts one of its own.
    LoadBudget::Use own;
    EXPECT_EQ(own->used(Kind::Nodes), 0u);
}

TEST(LoadBudget, ARequestPastALimitIsRefusedAndNamedOncePerLimit)
{
    struct Case {
        Kind kind;
        const char* named;
    };
    for (const Case& c : {Case{Kind::Nodes, "limit of 10 nodes"}, Case{Kind::Bytes, "limit of 10 bytes"},
                          Case{Kind::Clones, "limit of 10 cloned objects"}}) {
        SCOPED_TRACE(c.named);
        LoadBudget budget(LoadBudget::Limits{10, 10, 10, 4});
        LogCapture log;
        EXPECT_TRUE(budget.take(c.kind, 7, "a.csb"));
        EXPECT_FALSE(budget.take(c.kind, 4, "b.csb"));
        EXPECT_TRUE(budget.spent());
        // What still fits is taken: a smaller file after a refused one.
        EXPECT_TRUE(budget.take(c.kind, 3, "c.csb"));
        EXPECT_FALSE(budget.take(c.kind, 1, "d.csb"));
        EXPECT_EQ(budget.used(c.kind), 10u);
        EXPECT_EQ(budget.left(c.kind), 0u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(std::string("b.csb: the load passes its ") + c.named), std::string::npos);
        // Pooled objects that go give their count back.
        budget.giveBack(c.kind, 4);
        EXPECT_EQ(budget.left(c.kind), 4u);
    }
    // A huge count cannot wrap around the limit.
    LoadBudget budget;
    EXPECT_TRUE(budget.take(Kind::Bytes, 1, "a"));
    EXPECT_FALSE(budget.take(Kind::Bytes, ~std::uint64_t{0}, "a"));
}

// Nodes and clones count against the byte limit too, so that it bounds a
// load's memory; a request that passes either limit takes neither count.
TEST(LoadBudget, NodesAndClonesCountTheirBytes)
{
    constexpr std::uint64_t kBytes = 10 * LoadBudget::kNodeBytes;
    struct Case {
        const char* shape;
        bool (*take)(LoadBudget&, std::uint64_t count);
        Kind kind;
        std::uint64_t bytesEach;
    };
    const Case cases[] = {
        {"nodes", [](LoadBudget& b, std::uint64_t n) { return b.takeNodes(n, "a.csb"); }, Kind::Nodes,
         LoadBudget::kNodeBytes},
        {"clones", [](LoadBudget& b, std::uint64_t n) { return b.takeClone(n, n * 1000, "a.pu"); }, Kind::Clones, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        LoadBudget budget(LoadBudget::Limits{100000, kBytes, 100000, 4});
        LogCapture log;
        EXPECT_TRUE(c.take(budget, 4));
        EXPECT_EQ(budget.used(Kind::Bytes), 4 * c.bytesEach);
        const std::uint64_t fit = budget.left(Kind::Bytes) / c.bytesEach;
        EXPECT_FALSE(c.take(budget, fit + 1));
        EXPECT_EQ(budget.used(c.kind), 4u); // neither count taken
        EXPECT_TRUE(log.contains("the load passes its limit of " + std::to_string(kBytes) + " bytes"));
        EXPECT_TRUE(c.take(budget, fit));
        EXPECT_EQ(budget.used(c.kind), 4 + fit);
    }
    // Past the count's own limit, no bytes are taken either.
    LoadBudget budget(LoadBudget::Limits{2, kBytes, 2, 4});
    EXPECT_FALSE(budget.takeNodes(3, "a.csb"));
    EXPECT_EQ(budget.used(Kind::Bytes), 0u);
}

TEST(LoadBudget, NestingPastTheDepthLeavesTheDeeperPartOut)
{
    LoadBudget budget(LoadBudget::Limits{10, 10, 10, 2});
    LogCapture log;
    {
        LoadBudget::Level one(budget, "deep.json");
        {
            LoadBudget::Level two(budget, "deep.json");
            EXPECT_TRUE(one && two);
            LoadBudget::Level three(budget, "deep.json");
            EXPECT_FALSE(three);
            LoadBudget::Level four(budget, "deep.json");
            EXPECT_FALSE(four);
        }
        // A sibling at a level that fits is still read.
        LoadBudget::Level sibling(budget, "deep.json");
        EXPECT_TRUE(sibling);
    }
    LoadBudget::Level again(budget, "deep.json");
    EXPECT_TRUE(again);
    EXPECT_EQ(budget.deepest(), 2);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("deep.json: entries nested deeper than 2 are left out"));
    EXPECT_FALSE(budget.spent()); // depth leaves a part out; the load goes on
}

TEST(LoadBudget, EveryFileReadWhileALoadRunsCountsItsBytes)
{
    test::ScratchFolder folder("load-budget");
    const std::string file = folder.write("tile.tmx", std::string(1000, 'x'));
    FileUtils* files = FileUtils::getInstance();
    {
        LoadBudget::Use load(std::make_shared<LoadBudget>(LoadBudget::Limits{10, 2500, 10, 4}));
        LogCapture log;
        // The same file named again counts again.
        EXPECT_EQ(files->getStringFromFile(file).size(), 1000u);
        EXPECT_EQ(files->getDataFromFile(file).getSize(), 1000);
        EXPECT_TRUE(files->getDataFromFile(file).isNull());
        EXPECT_EQ(load->used(Kind::Bytes), 2000u);
        EXPECT_TRUE(log.contains("tile.tmx: the load passes its limit of 2500 bytes"));
    }
    // Outside a load nothing counts.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(files->getStringFromFile(file).size(), 1000u);
}

} // namespace
} // namespace ge
