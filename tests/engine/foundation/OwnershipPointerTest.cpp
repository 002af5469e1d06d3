/*
 * Checks the two pointer types for reference-counted objects. Retained adds a count for as long as
 * it holds an object, while WeakHandle adds none and reads null once the object is destroyed.
 * Counted writes its tag to a log from its destructor, so the tests see when and in what order
 * objects die; the log must outlive them.
 */
#include "engine/foundation/Retained.h"
#include "engine/foundation/WeakHandle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Counted : public ge::Ref {
public:
    explicit Counted(std::vector<int>* log, int tag = 0) : _log(log), _tag(tag) {}
    ~Counted() override { _log->push_back(_tag); }

private:
    std::vector<int>* _log;
    int _tag;
};

TEST(Retained, HoldsItsObjectUntilResetOrDestroyed)
{
    std::vector<int> freed;
    auto* object = new Counted(&freed, 1);
    {
        // A new object starts with a count of 1 that belongs to its creator, and the pointer adds
        // its own.
        ge::Retained<Counted> held = object;
        EXPECT_EQ(object->getReferenceCount(), 2u);
        object->release();
        EXPECT_TRUE(freed.empty());
        ge::Retained<Counted> copy = held;
        // Moving hands the count over instead of adding one, so only held and moved count below.
        ge::Retained<Counted> moved = std::move(copy);
        EXPECT_EQ(copy.get(), nullptr);
        EXPECT_EQ(object->getReferenceCount(), 2u);
        moved.reset();
        EXPECT_TRUE(freed.empty());
    }
    EXPECT_EQ(freed, std::vector<int>{1});
}

TEST(Retained, AssigningTheObjectHeldOrAnotherKeepsCountsRight)
{
    std::vector<int> freed;
    ge::Retained<Counted> held = new Counted(&freed, 1);
    held->release(); // the pointer is now the only owner
    // The count is 1 here, so releasing the old object before retaining the new one would destroy
    // it.
    held = held.get();
    EXPECT_TRUE(freed.empty());
    held = held; // self-assignment through the copy operator
    EXPECT_TRUE(freed.empty());
    auto* second = new Counted(&freed, 2);
    held = second;
    second->release();
    EXPECT_EQ(freed, std::vector<int>{1});
    held = nullptr;
    EXPECT_EQ(freed, (std::vector<int>{1, 2}));
}

TEST(WeakHandle, ReadsNullOnceItsObjectIsGone)
{
    std::vector<int> freed;
    auto* object = new Counted(&freed);
    ge::WeakHandle<Counted> first = object;
    ge::WeakHandle<Counted> second = first;
    EXPECT_EQ(first.get(), object);
    EXPECT_EQ(object->getReferenceCount(), 1u) << "a weak handle keeps nothing alive";
    object->release();
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
    // A new object at the same address is not the old one.
    auto* next = new Counted(&freed);
    EXPECT_EQ(first.get(), nullptr);
    first = next;
    EXPECT_EQ(first.get(), next);
    next->release();
    EXPECT_FALSE(first);
}

TEST(WeakHandle, OutlivedByItsObjectOrReassignedLeavesNothingBehind)
{
    std::vector<int> freed;
    auto* a = new Counted(&freed, 1);
    auto* b = new Counted(&freed, 2);
    {
        ge::WeakHandle<Counted> handle = a;
        handle = b;
        handle = b;
        EXPECT_EQ(handle.get(), b);
    }
    // The handle is gone by now, so destroying the objects must not reach back to it.
    a->release();
    b->release();
    EXPECT_EQ(freed, (std::vector<int>{1, 2}));
}

} // namespace
