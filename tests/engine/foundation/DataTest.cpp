/*
 * Checks that Data owns one malloc-allocated block at a time. Copies get a block of their own,
 * while taking and moving pass the block itself on and leave the source null. The last two tests
 * make an object its own source, where dropping the old block too early would lose the bytes.
 */
#include "engine/foundation/Data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

const unsigned char kBytes[] = {1, 2, 3, 4, 5};

TEST(Data, CopyOfNonPositiveSizeLeavesItEmpty)
{
    for (std::int64_t size : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-1000}}) {
        ge::Data d;
        // Filled first, so the checks show that a bad size drops the old contents instead of
        // leaving them.
        d.copy(kBytes, 5);
        d.copy(kBytes, size);
        EXPECT_TRUE(d.isNull()) << size;
        EXPECT_EQ(d.getBytes(), nullptr) << size;
        EXPECT_EQ(d.getSize(), 0) << size;
    }
}

TEST(Data, ZeroSizeWithPointerCountsAsNull)
{
    ge::Data d;
    // The pointer is not null here, so isNull cannot judge by the pointer alone.
    d.adoptBuffer(static_cast<unsigned char*>(std::malloc(4)), 0);
    EXPECT_TRUE(d.isNull());
}

TEST(Data, TakeBufferEmptiesAndHandsOverMallocBlock)
{
    ge::Data d;
    d.copy(kBytes, 5);
    std::int64_t size = 0;
    // From here the caller owns the block and has to release it with free.
    unsigned char* block = d.takeBuffer(&size);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::memcmp(block, kBytes, 5), 0);
    EXPECT_TRUE(d.isNull());
    std::free(block);

    d.copy(kBytes, 3);
    // The size argument may be null; the block is still handed over and has to be freed.
    std::free(d.takeBuffer(nullptr));
    EXPECT_TRUE(d.isNull());
}

TEST(Data, CopiesAreIndependentAndMovesEmptyTheSource)
{
    ge::Data a;
    a.copy(kBytes, 5);
    ge::Data b(a);
    ASSERT_NE(b.getBytes(), a.getBytes());
    b.getBytes()[0] = 9;
    EXPECT_EQ(a.getBytes()[0], 1);

    ge::Data c;
    c.copy(kBytes, 2);
    c = std::move(b); // frees c's old block once (checked under the sanitizer build)
    EXPECT_EQ(c.getSize(), 5);
    EXPECT_TRUE(b.isNull());

    ge::Data d(std::move(c));
    EXPECT_EQ(d.getSize(), 5);
    EXPECT_TRUE(c.isNull());
}

TEST(Data, SelfMoveKeepsTheBlock)
{
    ge::Data d;
    d.copy(kBytes, 5);
    ge::Data& alias = d;
    d = std::move(alias);
    ASSERT_EQ(d.getSize(), 5);
    EXPECT_EQ(std::memcmp(d.getBytes(), kBytes, 5), 0);
}

} // namespace

TEST(Data, CopyFromItsOwnBytesKeepsThem)
{
    // The whole block, and a slice from its middle: both are read before the old block goes.
    const std::string text = "the quick brown fox jumps over the lazy dog";
    ge::Data d;
    d.copy(reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::int64_t>(text.size()));
    d.copy(d.getBytes(), d.getSize());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.getBytes()), static_cast<std::size_t>(d.getSize())), text);
    // Offset 4 skips "the ", and 15 characters cover the three words and two spaces: 5 + 1 + 5 + 1
    // + 3.
    d.copy(d.getBytes() + 4, 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.getBytes()), static_cast<std::size_t>(d.getSize())),
              "quick brown fox");
}
