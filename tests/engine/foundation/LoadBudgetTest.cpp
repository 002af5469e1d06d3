#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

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
        std::uint64_t unit;
        const char* named;
    };
    constexpr std::uint64_t kMB = 1 << 20;
    for (const Case& c : {Case{Kind::Nodes, 1, "limit of 10 nodes"}, Case{Kind::Bytes, kMB, "limit of 10 MB"},
                          Case{Kind::Clones, 1, "limit of 10 cloned objects"}}) {
        SCOPED_TRACE(c.named);
        LoadBudget budget(LoadBudget::Limits{10, 10 * kMB, 10, 4});
        LogCapture log;
        const std::uint64_t before = LoadBudget::refusals();
        EXPECT_TRUE(budget.take(c.kind, 7 * c.unit, "a.csb"));
        EXPECT_FALSE(budget.take(c.kind, 4 * c.unit, "b.csb"));
        EXPECT_TRUE(budget.spent());
        // What still fits is taken: a smaller file after a refused one.
        EXPECT_TRUE(budget.take(c.kind, 3 * c.unit, "c.csb"));
        EXPECT_FALSE(budget.take(c.kind, 1 * c.unit, "d.csb"));
        EXPECT_EQ(budget.used(c.kind), 10 * c.unit);
        EXPECT_EQ(budget.left(c.kind), 0u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(std::string("b.csb: the load passes its ") + c.named), std::string::npos);
        // The refusal is recorded for the caller, with how to raise the limit.
        EXPECT_EQ(LoadBudget::refusals(), before + 1);
        EXPECT_EQ(LoadBudget::lastRefusal(), log.lines()[0]);
        EXPECT_NE(LoadBudget::lastRefusal().find("ge.setLoadLimits"), std::string::npos);
        // Pooled objects that go give their count back.
        budget.giveBack(c.kind, 4 * c.unit);
        EXPECT_EQ(budget.left(c.kind), 4 * c.unit);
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
        EXPECT_TRUE(log.contains("the load passes its limit of 0.03906 MB")); // kBytes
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
    const std::uint64_t before = LoadBudget::refusals();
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
    // Recorded like any refusal, so that a script's loader raises it.
    EXPECT_TRUE(log.contains("deep.json: the load passes its limit of 2 levels of nesting"));
    EXPECT_EQ(LoadBudget::refusals(), before + 1);
    EXPECT_TRUE(budget.spent());
}

// Limits on a shape rather than a count refuse like the counts: named once
// per load, recorded for the caller; what fits is still admitted.
TEST(LoadBudget, EmbeddingAndPixelsAreRefusedAndRecordedLikeTheCounts)
{
    struct Case {
        const char* named;
        bool (*admit)(LoadBudget&, std::uint64_t);
    };
    const Case cases[] = {
        {"a.csb: the load passes its limit of 3 files embedded in one another",
         [](LoadBudget& b, std::uint64_t n) { return b.admitEmbedding(n, "a.csb"); }},
        {"a.csb: the load passes its limit of 3 pixels for an image",
         [](LoadBudget& b, std::uint64_t n) { return b.admitPixels(n, "a.csb"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        LoadBudget::Limits limits;
        limits.embedding = 3;
        limits.pixels = 3;
        LoadBudget budget(limits);
        LogCapture log;
        const std::uint64_t before = LoadBudget::refusals();
        EXPECT_TRUE(c.admit(budget, 3));
        EXPECT_FALSE(budget.spent());
        EXPECT_FALSE(c.admit(budget, 4));
        EXPECT_FALSE(c.admit(budget, 5));
        EXPECT_TRUE(c.admit(budget, 2));
        EXPECT_TRUE(budget.spent());
        EXPECT_EQ(LoadBudget::refusals(), before + 1);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.named), std::string::npos) << log.lines()[0];
    }
}

TEST(LoadBudget, EveryFileReadWhileALoadRunsCountsItsBytes)
{
    test::ScratchFolder folder("load-budget");
    const std::string file = folder.write("tile.tmx", std::string(1000, 'x'));
    FileUtils* files = FileUtils::getInstance();
    {
        // No share of the files read: the floor alone.
        LoadBudget::Use load(std::make_shared<LoadBudget>(LoadBudget::Limits{10, 2500, 10, 4, 0}));
        LogCapture log;
        // The same file named again counts again.
        EXPECT_EQ(files->getStringFromFile(file).size(), 1000u);
        EXPECT_EQ(files->getDataFromFile(file).getSize(), 1000);
        EXPECT_TRUE(files->getDataFromFile(file).isNull());
        EXPECT_EQ(load->used(Kind::Bytes), 2000u);
        EXPECT_TRUE(log.contains("tile.tmx: the load passes its limit of 0.002384 MB"));
    }
    // Outside a load nothing counts.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(files->getStringFromFile(file).size(), 1000u);
}

// Honest content brings its bytes: each distinct file raises the byte limit
// once, whatever path names it; a file named again, or read after the load
// was cut, raises nothing.
TEST(LoadBudget, DistinctFilesRaiseTheByteLimitOnce)
{
    test::ScratchFolder folder("load-budget-growth");
    const std::string a = folder.write("a.csb", std::string(1000, 'a'));
    const std::string b = folder.write("b.csb", std::string(500, 'b'));
    const std::string c = folder.write("c.csb", std::string(100, 'c'));
    FileUtils* files = FileUtils::getInstance();
    LoadBudget::Use load(std::make_shared<LoadBudget>(LoadBudget::Limits{10, 4000, 10, 4, 8}));
    EXPECT_EQ(load->limit(Kind::Bytes), 4000u);
    files->getStringFromFile(a);
    EXPECT_EQ(load->limit(Kind::Bytes), 4000u + 8 * 1000);
    // The same file again, and under another path: counted, no growth.
    files->getStringFromFile(a);
    files->getStringFromFile(folder.path() + "/./a.csb");
    EXPECT_EQ(load->used(Kind::Bytes), 3000u);
    EXPECT_EQ(load->limit(Kind::Bytes), 4000u + 8 * 1000);
    files->getStringFromFile(b);
    EXPECT_EQ(load->distinctFileBytes(), 1500u);
    EXPECT_EQ(load->limit(Kind::Bytes), 4000u + 8 * 1500);
    // Once cut, a load grows no more.
    LogCapture log;
    EXPECT_FALSE(load->take(Kind::Bytes, load->left(Kind::Bytes) + 1, "big"));
    files->getStringFromFile(c);
    EXPECT_EQ(load->limit(Kind::Bytes), 4000u + 8 * 1500);
    EXPECT_TRUE(log.contains("the load passes its limit of 0.01526 MB (0.003815 MB and 8 bytes for each byte of the "
                             "0.001431 MB of distinct files it read)"));
}

// The limits set for the loads that follow: a load already running keeps
// the ones it started with.
TEST(LoadBudget, TheDefaultsSetApplyToTheLoadsThatFollow)
{
    const LoadBudget::Limits saved = LoadBudget::defaults();
    LoadBudget::Use running;
    LoadBudget::Limits raised = saved;
    raised.nodes = 7;
    raised.bytes = 3u << 20;
    LoadBudget::setDefaults(raised);
    EXPECT_EQ(running->limit(Kind::Nodes), saved.nodes);
    {
        LoadBudget::Use inner; // joins the running load
        EXPECT_EQ(inner->limit(Kind::Nodes), saved.nodes);
    }
    LoadBudget next;
    EXPECT_EQ(next.limit(Kind::Nodes), 7u);
    EXPECT_EQ(next.limit(Kind::Bytes), 3u << 20);
    LoadBudget::setDefaults(saved);
}

// The tests' audit: a take from a budget no Use holds (a pool that grows
// after its load ended) is made outside any load; what is given back beyond
// what was taken would let a load pass its limit without refusing. Takes
// while a Use holds the budget, on any thread, count neither.
TEST(LoadBudget, TheAuditCountsTakesOutsideAnyLoadAndWhatIsGivenBackTwice)
{
    const LoadBudget::Audit before = LoadBudget::audit();
    auto kept = std::make_shared<LoadBudget>();
    {
        LoadBudget::Use load(kept);
        EXPECT_TRUE(load->takePool(10, 100, "pool"));
        std::thread([&] {
            LoadBudget::Use handed(kept);
            EXPECT_TRUE(handed->take(Kind::Bytes, 5, "loader"));
        }).join();
        kept->giveBack(Kind::Nodes, 10);
    }
    EXPECT_EQ(LoadBudget::audit().outside, before.outside);
    EXPECT_EQ(LoadBudget::audit().excess, before.excess);
    // The load over, its pool grows and gives back more than it took.
    EXPECT_TRUE(kept->takePool(1, 100, "grown.plist"));
    EXPECT_TRUE(kept->take(Kind::Nodes, 1, "grown.plist"));
    kept->giveBack(Kind::Nodes, 5);
    const LoadBudget::Audit after = LoadBudget::audit();
    EXPECT_EQ(after.outside, before.outside + 2);
    EXPECT_EQ(after.excess, before.excess + 3);
    if (before.first.empty())
        EXPECT_EQ(after.first, "grown.plist: taken outside any load");
}

} // namespace
} // namespace ge
