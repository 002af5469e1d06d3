/*
 * Checks the older reference-counted containers, from the raw RefArray and PtrArray to the
 * __Array, __String and __Dictionary objects, mostly through contents, capacities and reference
 * counts. A counted object starts at one reference, so a test proves a container balanced by
 * seeing its elements back at 1 once the container is gone. Objects made by the create functions
 * are left to the current autorelease pool, and the tests clear that pool by hand before the final
 * counts are read. Elements have to outlive both the container and that clearing.
 */
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/LegacyContainers.h"
#include "engine/foundation/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

using namespace ge;

namespace {

// A counted object that cannot be cloned.
class Plain : public Ref {
public:
    Plain() = default;
};

// Owns n objects through the single reference each has from new. A count above 1 in a test
// therefore comes from the container under test.
struct Objects {
    std::vector<Plain*> items;
    explicit Objects(int n)
    {
        for (int i = 0; i < n; ++i)
            items.push_back(new Plain());
    }
    // Gives back only the creation reference, so an extra retain left by a container would keep
    // its object alive past this point.
    ~Objects()
    {
        for (Plain* p : items)
            p->release();
    }
    Plain* operator[](int i) const { return items[i]; }
};

TEST(RefArrayTest, GrowthShrinkAndRetains)
{
    Objects o(9);
    RefArray* a = RefArray::create(0);
    EXPECT_EQ(a->max, 7);
    // Eight objects pass the starting capacity of 7, which doubles to 14. Each append retains, so
    // o[0] has one reference from Objects and one from the array.
    for (int i = 0; i < 8; ++i)
        a->appendObjectWithResize(o[i]);
    EXPECT_EQ(a->max, 14);
    EXPECT_EQ(o[0]->getReferenceCount(), 2u);

    // The array briefly holds nine entries. Removing the first o[0] shifts the rest down, leaving
    // o[1] to o[7] at indices 0 to 6 and the second o[0] at 7. Removing o[8], which was not added
    // yet, leaves the count at 8.
    a->appendObjectWithResize(o[0]); // present twice now
    a->removeObject(o[0]);
    EXPECT_EQ(a->getIndexOfObject(o[0]), 7) << "only the first occurrence goes";
    EXPECT_EQ(o[0]->getReferenceCount(), 2u);
    a->removeObject(o[8]);
    EXPECT_EQ(a->num, 8);

    // Insertion shifts the others up, giving o[8], o[1] to o[7], o[0]. The fast removal then moves
    // the last entry, o[0], into slot 0 instead of shifting, so order is not kept.
    a->insertObjectAtIndex(o[8], 0);
    EXPECT_EQ(a->arr[0], o[8]);
    EXPECT_EQ(a->arr[1], o[1]);
    a->fastRemoveObjectAtIndex(0);
    EXPECT_EQ(a->arr[0], o[0]) << "the last object fills the hole";
    EXPECT_EQ(o[8]->getReferenceCount(), 1u);
    a->removeObjectAtIndex(0, false);
    EXPECT_EQ(o[0]->getReferenceCount(), 2u) << "not released on request";
    // The array dropped its entry without releasing it, so its retain is given back by hand;
    // otherwise o[0] would end at 2 in the last loop.
    o[0]->release();

    RefArray* minus = RefArray::create(2);
    minus->appendObject(o[1]);
    minus->appendObject(o[2]);
    a->removeArray(minus);
    EXPECT_FALSE(a->containsObject(o[1]));
    // destroy takes the caller's pointer by reference and nulls it as well as freeing the array.
    RefArray::destroy(minus);
    EXPECT_EQ(minus, nullptr);

    a->removeAllObjects();
    EXPECT_EQ(a->num, 0);
    a->shrink();
    EXPECT_EQ(a->max, 1);
    // A second shrink of an empty array shows that the capacity stops at 1 and does not reach 0.
    a->shrink();
    EXPECT_EQ(a->max, 1);
    RefArray::destroy(a);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(o[i]->getReferenceCount(), 1u) << i;
}

// An array added to itself gets its objects once more, each retained again.
TEST(LegacyArrayTest, AddingAnArrayToItselfDoublesIt)
{
    Objects o(2);
    __Array* a = __Array::createWithCapacity(2);
    a->addObject(o[0]);
    a->addObject(o[1]);
    // Source and destination are the same and already full at capacity 2, so the copy must survive
    // growth and must not chase its own new entries. Each object ends with three references: one
    // from Objects and two from the array.
    a->addObjectsFromArray(a);
    ASSERT_EQ(a->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a->getObjectAtIndex(i), o[i % 2]) << i;
    EXPECT_EQ(o[0]->getReferenceCount(), 3u);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(o[0]->getReferenceCount(), 1u);
}

TEST(PtrArrayTest, KeepsOneSlotFree)
{
    PtrArray* a = PtrArray::create(0);
    EXPECT_EQ(a->max, 7);
    int values[8];
    // The seventh value would fit in 7 slots, yet the capacity is already 14 afterwards: growth
    // happens as soon as the last slot is filled. Only the addresses in values matter, as this
    // array holds plain pointers.
    for (int i = 0; i < 7; ++i)
        a->insertValueAtIndex(&values[i], a->num);
    EXPECT_EQ(a->max, 14);
    a->insertValueAtIndex(&values[7], 0);
    EXPECT_EQ(a->arr[0], &values[7]);
    EXPECT_EQ(a->arr[1], &values[0]);
    a->removeValueAtIndex(0);
    EXPECT_EQ(a->num, 7);
    EXPECT_EQ(a->arr[0], &values[0]);
    PtrArray::destroy(a);
    EXPECT_EQ(a, nullptr);
}

// Scripts ask for any capacity up front; a block of gigabytes is refused as
// a failed allocation, a large one is still made.
TEST(RefArrayTest, HugeCapacitiesAreRefusedUpFront)
{
    // The 64-bit type keeps 4294967295 distinct from -1; narrowed to 32 bits, the two would be the
    // same value.
    for (const std::int64_t capacity : {std::int64_t(1) << 30, std::int64_t(4294967295), std::int64_t(-1)}) {
        EXPECT_EQ(RefArray::create(capacity), nullptr) << capacity;
        EXPECT_EQ(PtrArray::create(capacity), nullptr) << capacity;
        EXPECT_EQ(__Array::createWithCapacity(capacity), nullptr) << capacity;
    }
    RefArray* large = RefArray::create(1 << 20);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->max, 1 << 20);
    RefArray::destroy(large);
}

TEST(LegacyStringTest, Readings)
{
    // Only an empty string, "0" and lower-case "false" read as false here, so "FALSE" is true
    // although its integer value is 0. Integers are read from the leading digits, which makes
    // "12abc" 12.
    struct {
        const char* text;
        bool b;
        int i;
    } cases[] = {{"false", false, 0}, {"0", false, 0},     {"FALSE", true, 0},
                 {"", false, 0},      {"12abc", true, 12}, {"-3", true, -3}};
    for (const auto& c : cases) {
        __String s(c.text);
        EXPECT_EQ(s.boolValue(), c.b) << c.text;
        EXPECT_EQ(s.intValue(), c.i) << c.text;
    }
    EXPECT_EQ(__String("2.5").floatValue(), 2.5f);
    EXPECT_EQ(__String("").doubleValue(), 0.0);
    // A negative number wraps around in the unsigned reading: -1 becomes the largest 32-bit value.
    EXPECT_EQ(__String("-1").uintValue(), 0xFFFFFFFFu);

    // The text stops at the zero byte, so four bytes of data give a string of length 2.
    const unsigned char bytes[] = {'a', 'b', 0, 'c'};
    __String* d = __String::createWithData(bytes, sizeof bytes);
    EXPECT_STREQ(d->getCString(), "ab");
    EXPECT_EQ(d->length(), 2);
    EXPECT_EQ(__String::createWithData(nullptr, 3), nullptr);
    EXPECT_STREQ(__String::createWithFormat("%d-%s", 7, "x")->getCString(), "7-x");
    // Formatted text is cut, not refused, at 102399 characters, one less than 100 * 1024.
    EXPECT_EQ(__String::createWithFormat("%s", std::string(200000, 'q').c_str())->length(), 102399);

    __String* a = __String::create("same");
    EXPECT_TRUE(a->isEqual(__String::create("same")));
    EXPECT_FALSE(a->isEqual(__String::create("sam")));
    EXPECT_FALSE(a->isEqual(nullptr));
    Plain p;
    EXPECT_FALSE(a->isEqual(&p));
    EXPECT_EQ(a->compare("same"), 0);
    __String* c = a->clone();
    EXPECT_NE(c, a);
    EXPECT_TRUE(c->isEqual(a));
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(LegacyArrayTest, Operations)
{
    Objects o(5);
    __Array* a = __Array::create();
    // This reference is held beside the pool's, and is paired with the release near the end of the
    // test.
    a->retain();
    for (int i = 0; i < 5; ++i)
        a->addObject(o[i]);
    a->reverseObjects();
    EXPECT_EQ(a->getObjectAtIndex(0), o[4]);
    EXPECT_EQ(a->getObjectAtIndex(1), o[3]);
    EXPECT_EQ(a->getObjectAtIndex(2), o[2]);

    // Exchanging with an object the array does not hold changes nothing. With both present, the
    // order o[4], o[3], o[2], o[1], o[0] becomes o[0], o[3], o[2], o[1], o[4].
    Plain stranger;
    a->exchangeObject(o[4], &stranger);
    EXPECT_EQ(a->getObjectAtIndex(0), o[4]);
    a->exchangeObject(o[4], o[0]);
    EXPECT_EQ(a->getObjectAtIndex(0), o[0]);
    EXPECT_EQ(a->getLastObject(), o[4]);

    // Replacing retains the newcomer and releases the old entry, so o[3] drops to the one
    // reference Objects has.
    a->replaceObjectAtIndex(1, &stranger);
    EXPECT_EQ(a->getObjectAtIndex(1), &stranger);
    EXPECT_EQ(a->count(), 5);
    EXPECT_EQ(o[3]->getReferenceCount(), 1u);

    __Array* same = __Array::createWithCapacity(0);
    for (int i = 0; i < a->count(); ++i)
        same->addObject(a->getObjectAtIndex(i));
    EXPECT_TRUE(a->isEqualToArray(same));
    same->removeLastObject();
    EXPECT_FALSE(a->isEqualToArray(same));
    EXPECT_TRUE(a->containsObject(a->randomObject()));
    EXPECT_EQ(__Array::create()->randomObject(), nullptr);

    // Only clonable elements are cloned.
    __Array* mixed = __Array::createWithObject(__String::create("s"));
    mixed->addObject(o[0]);
    __Array* copy = mixed->clone();
    ASSERT_EQ(copy->count(), 1);
    EXPECT_STREQ(static_cast<__String*>(copy->getObjectAtIndex(0))->getCString(), "s");
    EXPECT_NE(copy->getObjectAtIndex(0), mixed->getObjectAtIndex(0));

    a->removeAllObjects();
    a->reduceMemoryFootprint();
    EXPECT_EQ(a->capacity(), 1);
    a->release();
    // Clearing the pool drops the last reference to the arrays made here, which in turn release
    // their elements. Until then stranger, a local, is still retained, so the counts can only be
    // checked afterwards.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(stranger.getReferenceCount(), 1u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(o[i]->getReferenceCount(), 1u) << i;
}

TEST(LegacyArrayTest, FromPropertyListFile)
{
    // The process id in the name keeps test runs going on at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("ge-legacy-" + std::to_string(::getpid()) + ".plist");
    ASSERT_TRUE(FileUtils::getInstance()->writeValueVectorToFile(ValueVector{Value("a"), Value(2), Value(true)},
                                                                 path.string()));
    // The array comes back owned by the caller, hence the explicit release below. Its number and
    // boolean elements are read back as strings.
    __Array* a = __Array::createWithContentsOfFileRetained(path.string());
    ASSERT_EQ(a->count(), 3);
    EXPECT_STREQ(static_cast<__String*>(a->getObjectAtIndex(1))->getCString(), "2");
    EXPECT_STREQ(static_cast<__String*>(a->getObjectAtIndex(2))->getCString(), "true");
    a->release();
    // A file that cannot be read yields an empty array, not null.
    EXPECT_EQ(__Array::createWithContentsOfFile("/nowhere.plist")->count(), 0);
    std::filesystem::remove(path);
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(LegacyDictionaryTest, KeysRetainsAndClone)
{
    Plain a, b;
    __Dictionary* d = __Dictionary::create();
    d->retain();
    EXPECT_EQ(d->objectForKey("x"), nullptr);
    d->removeObjectForKey("x");
    d->setObject(&a, "k");
    // Setting the same object again must leave its count at 2: one for the local and one for the
    // dictionary.
    d->setObject(&a, "k");
    EXPECT_EQ(a.getReferenceCount(), 2u) << "the same object under the same key keeps one retain";
    d->setObject(&b, "k");
    EXPECT_EQ(a.getReferenceCount(), 1u);
    EXPECT_EQ(d->objectForKey("k"), &b);

    // Long keys stay whole: keys sharing their last 256 characters are distinct.
    const std::string tail(256, 't');
    d->setObject(&a, "one" + tail);
    d->setObject(&b, "two" + tail);
    EXPECT_EQ(d->objectForKey("one" + tail), &a);
    EXPECT_EQ(d->objectForKey("two" + tail), &b);
    EXPECT_EQ(d->objectForKey(tail), nullptr);
    EXPECT_EQ(d->count(), 3u);

    d->setObject(__String::create("v"), "s");
    // Of the four entries, three hold Plain objects that cannot be cloned, so the copy has just
    // "s".
    __Dictionary* copy = d->clone();
    EXPECT_EQ(copy->count(), 1u) << "only clonable objects are copied";
    EXPECT_STREQ(static_cast<__String*>(copy->objectForKey("s"))->getCString(), "v");

    d->removeObjectForKey("k");
    EXPECT_EQ(d->objectForKey("k"), nullptr);
    d->setObject(nullptr, "null");
    EXPECT_EQ(d->objectForKey("null"), nullptr);
    d->release();
    // With the test's own reference released, this frees the dictionary, which still holds a and b
    // under the long keys. Both locals must be back at 1 before they go out of scope.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(a.getReferenceCount(), 1u);
    EXPECT_EQ(b.getReferenceCount(), 1u);
}

} // namespace
