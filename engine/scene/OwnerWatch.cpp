/*
 * Passes the owner to a callback when the component is removed, holding a reference to the kept
 * object until the watch is destroyed.
 */
#include "engine/scene/OwnerWatch.h"

#include <new>

namespace ge {

OwnerWatch* OwnerWatch::create(const std::string& name, Callback onGone, Ref* keep)
{
    auto* watch = new (std::nothrow) OwnerWatch();
    if (!watch)
        return nullptr;
    watch->_name = name;
    watch->_onGone = std::move(onGone);
    assignRetained(watch->_keep, keep);
    watch->autorelease();
    return watch;
}

OwnerWatch::~OwnerWatch()
{
    assignRetained(_keep, static_cast<Ref*>(nullptr));
}

void OwnerWatch::onRemove()
{
    // Moved out before the call, so a removal triggered by the callback itself finds nothing left
    // to run.
    Callback onGone = std::move(_onGone);
    _onGone = nullptr;
    if (onGone && _owner)
        onGone(_owner);
}

} // namespace ge
