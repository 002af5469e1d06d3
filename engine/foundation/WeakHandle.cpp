#include "engine/foundation/WeakHandle.h"

#include <mutex>
#include <unordered_map>

namespace ge {

namespace {
// Objects are made and freed on loading threads too; the table is only
// touched for objects that ever had a weak handle.
std::mutex s_anchorsMutex;
std::unordered_map<Ref*, WeakAnchor*>& anchors()
{
    static auto* table = new std::unordered_map<Ref*, WeakAnchor*>();
    return *table;
}
} // namespace

WeakAnchor* WeakAnchor::of(Ref* object)
{
    if (object->getReferenceCount() == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(s_anchorsMutex);
    WeakAnchor*& anchor = anchors()[object];
    if (!anchor) {
        // One reference for the object itself, dropped when it dies.
        anchor = new WeakAnchor(object);
        anchor->_handles = 1;
        object->setWatched();
    }
    ++anchor->_handles;
    return anchor;
}

void WeakAnchor::objectDestroyed(Ref* object)
{
    WeakAnchor* anchor = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_anchorsMutex);
        auto it = anchors().find(object);
        if (it == anchors().end())
            return;
        anchor = it->second;
        anchors().erase(it);
        anchor->_object = nullptr;
    }
    anchor->drop();
}

void WeakAnchor::drop()
{
    std::lock_guard<std::mutex> lock(s_anchorsMutex);
    if (--_handles == 0)
        delete this;
}

} // namespace ge
