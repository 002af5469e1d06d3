/*
 * Pins down reference counts, weak handles and autorelease pools with Probe, whose destructor logs
 * a tag and may run a callback; the log then shows when and in which order objects died.
 * autorelease() hands one reference to the current pool, which gives it up on clear() or on its
 * own destruction, so a Probe that is made and autoreleased at once needs no other owner. The
 * destroyed hook is a single slot shared by the process, so tests that set it put the previous one
 * back.
 */
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/WeakHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Records its destruction and may run a callback from its destructor.
class Probe : public ge::Ref {
public:
    explicit Probe(std::vector<int>* log, int tag = 0, std::function<void()> onDestroy = {})
        : _log(log), _tag(tag), _onDestroy(std::move(onDestroy))
    {}
    ~Probe() override
    {
        if (_log)
            _log->push_back(_tag);
        if (_onDestroy)
            _onDestroy();
    }

private:
    std::vector<int>* _log;
    int _tag;
    std::function<void()> _onDestroy;
};

TEST(Ref, StartsAtOneWithIncreasingIds)
{
    Probe a(nullptr);
    Probe b(nullptr);
    EXPECT_EQ(a.getReferenceCount(), 1u);
    // The ids differ by exactly 1 only because no other Ref is created between the two
    // declarations.
    EXPECT_EQ(b.getObjectId(), a.getObjectId() + 1);
    EXPECT_EQ(a.getScriptHandle(), 0);
    EXPECT_EQ(a.getScriptObject(), nullptr);
    EXPECT_FALSE(a.isRooted());
}

TEST(Ref, ReleaseDestroysAtZeroOnly)
{
    std::vector<int> dead;
    auto* p = new Probe(&dead, 1);
    p->retain();
    p->release();
    EXPECT_TRUE(dead.empty());
    EXPECT_EQ(p->getReferenceCount(), 1u);
    p->release();
    EXPECT_EQ(dead, std::vector<int>{1});
}

TEST(Ref, DestroyedHookSeesEveryDeath)
{
    // Static, so that the hook lambda reaches it without a capture; it outlives the test body and
    // is therefore cleared before use.
    static std::vector<ge::Ref*> seen;
    seen.clear();
    ge::RefDestroyedHook previous = ge::setRefDestroyedHook([](ge::Ref* r) { seen.push_back(r); });
    auto* p = new Probe(nullptr);
    p->release();
    ge::setRefDestroyedHook(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], p);
}

// An object let go of by its last release is forgotten, by the hook and by
// its weak handles, before its first destructor runs: what its teardown sets
// off (a handler, a released member) finds it gone instead of half
// destroyed, and cannot take a new reference that would free it a second
// time. One deleted without a release is forgotten by its destructor. Once
// either way.
TEST(Ref, AReleasedObjectIsForgottenOnceBeforeItsTeardown)
{
    static std::vector<ge::Ref*> seen;
    ge::RefDestroyedHook previous = ge::setRefDestroyedHook([](ge::Ref* r) { seen.push_back(r); });
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "deleted");
        seen.clear();
        Probe* object = nullptr;
        ge::WeakHandle<Probe> handle;
        std::size_t toldInTeardown = 0;
        bool handleReadIt = false;
        bool lateHandleReadIt = false;
        object = new Probe(nullptr, 0, [&] {
            toldInTeardown = seen.size();
            handleReadIt = handle.get() != nullptr;
            // A handle made from an object that is already dying must read null too on the release
            // path, or teardown code could get hold of it again.
            const ge::WeakHandle<Probe> late = object;
            lateHandleReadIt = late.get() != nullptr;
        });
        handle = object;
        if (released)
            object->release();
        else
            delete object;
        // A plain delete runs Probe's destructor body before that of its base Ref, so the callback
        // comes too early for these promises and they are checked for release() alone.
        if (released) {
            EXPECT_EQ(toldInTeardown, 1u);
            EXPECT_FALSE(handleReadIt);
            EXPECT_FALSE(lateHandleReadIt);
        }
        // Compares the pointer value only; the object is gone by now.
        EXPECT_EQ(seen, std::vector<ge::Ref*>{object});
        EXPECT_EQ(handle.get(), nullptr);
    }
    ge::setRefDestroyedHook(previous);
}

TEST(PoolManager, FirstPoolIsTheEnginePool)
{
    auto* manager = ge::PoolManager::getInstance();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->getPoolCount(), 1u);
    EXPECT_EQ(manager->getCurrentPool()->getName(), "engine autorelease pool");
    EXPECT_EQ(ge::PoolManager::getInstance(), manager);
}

TEST(PoolManager, DestroyReleasesEveryPoolAndStartsAfresh)
{
    std::vector<int> dead;
    (new Probe(&dead, 1))->autorelease();
    // No variable keeps this pool: it makes itself current on construction and destroyInstance()
    // ends it. The newest pool goes first, so 2 dies before 1.
    new ge::AutoreleasePool("left open");
    (new Probe(&dead, 2))->autorelease();
    ge::PoolManager::destroyInstance();
    EXPECT_EQ(dead, (std::vector<int>{2, 1}));

    auto* manager = ge::PoolManager::getInstance();
    ASSERT_EQ(manager->getPoolCount(), 1u);
    EXPECT_EQ(manager->getCurrentPool()->getName(), "engine autorelease pool");
    EXPECT_EQ(manager->getCurrentPool()->getObjectCount(), 0u);
}

TEST(AutoreleasePool, NestedPoolBecomesCurrentAndPopsItself)
{
    auto* manager = ge::PoolManager::getInstance();
    auto* outer = manager->getCurrentPool();
    std::vector<int> dead;
    {
        ge::AutoreleasePool inner("inner");
        EXPECT_EQ(manager->getCurrentPool(), &inner);
        EXPECT_EQ(inner.getCapacity(), 150u);
        (new Probe(&dead, 8))->autorelease();
        EXPECT_EQ(inner.getObjectCount(), 1u);
    }
    // The inner pool released its object on destruction; the outer is current again.
    EXPECT_EQ(dead, std::vector<int>{8});
    EXPECT_EQ(manager->getCurrentPool(), outer);
}

TEST(AutoreleasePool, ReleasesInOrderAddedOncePerAdd)
{
    ge::AutoreleasePool pool("order");
    std::vector<int> dead;
    auto* once = new Probe(&dead, 1);
    auto* twiceTwoRefs = new Probe(&dead, 2);
    auto* twiceThreeRefs = new Probe(&dead, 3);
    auto* retained = new Probe(&dead, 4);
    twiceTwoRefs->retain();
    twiceThreeRefs->retain();
    twiceThreeRefs->retain();

    // Adds against counts: object 1 has one reference and one add, object 2 two and two, object 3
    // three and two, object 4 two and one. clear() takes one reference per add in the order of the
    // adds, so 1 dies first, 2 at its second add, while 3 and 4 are left with one reference each.
    once->autorelease();
    twiceTwoRefs->autorelease();
    twiceThreeRefs->autorelease();
    retained->autorelease();
    retained->retain();
    twiceTwoRefs->autorelease();
    twiceThreeRefs->autorelease();

    pool.clear();
    EXPECT_EQ(dead, (std::vector<int>{1, 2}));
    EXPECT_EQ(twiceThreeRefs->getReferenceCount(), 1u);
    EXPECT_EQ(retained->getReferenceCount(), 1u);
    // The reserve belongs to the first fill only.
    EXPECT_EQ(pool.getCapacity(), 0u);

    // The first clear() forgot its entries, so a second one must not release 3 and 4 again.
    pool.clear();
    EXPECT_EQ(dead.size(), 2u);
    retained->release();
    twiceThreeRefs->release();
    EXPECT_EQ(dead, (std::vector<int>{1, 2, 4, 3}));
}

TEST(AutoreleasePool, AutoreleaseFromDestructorWaitsForNextClear)
{
    ge::AutoreleasePool pool("reentrant");
    std::vector<int> dead;
    (new Probe(&dead, 1, [&dead] { (new Probe(&dead, 2))->autorelease(); }))->autorelease();
    // Destroying 1 autoreleases 2 while the pool is being cleared. The new entry waits for the
    // next clear() instead of joining the pass under way.
    pool.clear();
    EXPECT_EQ(dead, std::vector<int>{1});
    EXPECT_EQ(pool.getObjectCount(), 1u);
    pool.clear();
    EXPECT_EQ(dead, (std::vector<int>{1, 2}));
}

TEST(AutoreleasePool, DestructionReleasesWhatItsOwnReleasesAutorelease)
{
    std::vector<int> dead;
    {
        // A dying pool has no next clear(), so its destructor must go on until nothing is left;
        // otherwise object 2 would leak.
        ge::AutoreleasePool pool("dying");
        (new Probe(&dead, 1, [&dead] { (new Probe(&dead, 2))->autorelease(); }))->autorelease();
    }
    EXPECT_EQ(dead, (std::vector<int>{1, 2}));
}

} // namespace
