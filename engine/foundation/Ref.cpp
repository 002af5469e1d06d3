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
