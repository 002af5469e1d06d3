/*
 * Checks that Vector and Map hold exactly one reference per stored element, by reading reference
 * counts between operations and counting destructor calls. Items keeps one reference of its own to
 * each object, so a count can still be read after a container lets go, and the expected count is
 * one plus the number of slots holding the object. Where the container should hold the last
 * reference, the test releases its own right after adding the object.
 */
#include "engine/foundation/Map.h"
#include "engine/foundation/Vector.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Item : public ge::Ref {
public:
    explicit Item(int* deaths = nullptr) : _deaths(deaths) {}
    ~Item() override
    {
        if (_deaths)
            ++*_deaths;
    }

private:
    int* _deaths;
};

// Owns one reference per item for the length of a test.
struct Items {
    explicit Items(int n)
    {
        for (int i = 0; i < n; ++i)
            all.push_back(new Item(&deaths));
    }
    ~Items()
    {
        // The destructor body runs before the members are destroyed, so the deaths counter is
        // still alive when the items write to it.
        for (Item* item : all)
            item->release();
    }
    Item* operator[](int i) const { return all[i]; }
    std::vector<Item*> all;
    int deaths = 0;
};

TEST(Vector, HoldsOneReferencePerElementThroughEveryOperation)
{
    Items items(3);
    {
        ge::Vector<Item*> v;
        v.pushBack(items[0]);
        v.pushBack(items[1]);
        v.pushBack(items[0]);
        // The null is not stored: the size stays 3, and items[0] has its owner's reference plus
        // two slots, 3 in all.
        v.pushBack(nullptr);
        EXPECT_EQ(v.size(), 3u);
        EXPECT_EQ(items[0]->getReferenceCount(), 3u);

        ge::Vector<Item*> copy(v);
        EXPECT_EQ(items[0]->getReferenceCount(), 5u);
        ge::Vector<Item*>& alias = copy;
        copy = alias; // self-assignment copies nothing
        EXPECT_EQ(items[0]->getReferenceCount(), 5u);
        copy.clear();
        EXPECT_EQ(items[0]->getReferenceCount(), 3u);

        v.erase(std::size_t{0}); // shifts the tail down
        EXPECT_EQ(v.at(0), items[1]);
        EXPECT_EQ(items[0]->getReferenceCount(), 2u);

        // By item index, v is [1, 0] here. The insert makes it [2, 1, 0] and the replace [2, 2,
        // 0], which leaves items[1] with its owner's reference alone.
        v.insert(0, items[2]);
        v.replace(1, items[2]);
        EXPECT_EQ(items[1]->getReferenceCount(), 1u);
        EXPECT_EQ(items[2]->getReferenceCount(), 3u);

        v.pushBack(v); // appending itself doubles the elements
        EXPECT_EQ(v.size(), 6u);
        // Passing true removes every occurrence, so [2, 2, 0, 2, 2, 0] becomes [0, 0].
        v.eraseObject(items[2], true);
        EXPECT_EQ(v.size(), 2u);
        EXPECT_EQ(items[2]->getReferenceCount(), 1u);

        ge::Vector<Item*> moved(std::move(v));
        EXPECT_TRUE(v.empty());
        EXPECT_EQ(moved.getIndex(items[0]), 0);
        EXPECT_EQ(moved.getIndex(items[1]), -1);
    }
    for (Item* item : items.all)
        EXPECT_EQ(item->getReferenceCount(), 1u);
    EXPECT_EQ(items.deaths, 0);
}

TEST(Vector, ClearReleasesAndLastReferenceDestroys)
{
    int deaths = 0;
    ge::Vector<Item*> v;
    for (int i = 0; i < 3; ++i) {
        auto* item = new Item(&deaths);
        v.pushBack(item);
        item->release();
    }
    v.popBack();
    EXPECT_EQ(deaths, 1);
    v.clear();
    EXPECT_EQ(deaths, 3);
}

TEST(Map, InsertRetainsNewThenReleasesReplaced)
{
    Items items(2);
    {
        ge::Map<std::string, Item*> m;
        m.insert("a", items[0]);
        // If the map held the last reference, releasing the old value before retaining the new one
        // would destroy the very object being inserted.
        m.insert("a", items[0]); // same object again under its own key
        EXPECT_EQ(items[0]->getReferenceCount(), 2u);
        m.insert("a", items[1]);
        EXPECT_EQ(items[0]->getReferenceCount(), 1u);
        EXPECT_EQ(m.at("a"), items[1]);
        EXPECT_EQ(m.at("missing"), nullptr);

        m.insert("b", items[1]);
        ge::Map<std::string, Item*> copy(m);
        // One reference from the owner, plus keys a and b in each of the two maps: 1 + 2 + 2 = 5.
        EXPECT_EQ(items[1]->getReferenceCount(), 5u);
        EXPECT_EQ(copy.keys(items[1]).size(), 2u);
        EXPECT_EQ(m.erase("a"), 1u);
        EXPECT_EQ(m.erase("a"), 0u);
        EXPECT_EQ(items[1]->getReferenceCount(), 4u);
    }
    EXPECT_EQ(items[0]->getReferenceCount(), 1u);
    EXPECT_EQ(items[1]->getReferenceCount(), 1u);
}

TEST(Map, PointerKeysAndClear)
{
    int deaths = 0;
    Items keys(1);
    ge::Map<ge::Ref*, Item*> m;
    auto* value = new Item(&deaths);
    m.insert(keys[0], value);
    value->release();
    EXPECT_EQ(m.size(), 1u);
    m.clear();
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(m.empty());
}

} // namespace
