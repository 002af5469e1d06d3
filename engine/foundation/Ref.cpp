#include "engine/foundation/Ref.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/WeakHandle.h"

#include <atomic>

namespace ge {

namespace {
// Loading threads build records too (armature files), so ids are drawn atomically.
std::atomic<std::uint32_t> s_lastObjectId{0};
RefDestroyedHook s_destroyedHook = nullptr;
} // namespace

Ref::Ref() : _id(++s_lastObjectId) {}

Ref::~Ref()
{
    // An object deleted without its count reaching 0 is forgotten here;
    // one whose count did was forgotten before its destructors ran.
    if (_referenceCount != 0)
        forgetHandles();
}

void Ref::destroy()
{
    // Before the first destructor runs: what its teardown sets off (a
    // child's cleanup handler, a component's removal, a released user
    // object) then finds the object gone instead of half destroyed, and
    // cannot take a reference to it that would free it a second time.
    forgetHandles();
    delete this;
}

void Ref::forgetHandles()
{
    if (_watched)
        WeakAnchor::objectDestroyed(this);
    if (s_destroyedHook)
        s_destroyedHook(this);
}

Ref* Ref::autorelease()
{
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

RefDestroyedHook setRefDestroyedHook(RefDestroyedHook hook)
{
    RefDestroyedHook previous = s_destroyedHook;
    s_destroyedHook = hook;
    return previous;
}

} // namespace ge
