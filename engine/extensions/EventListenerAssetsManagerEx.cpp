/*
 * Ties a listener to one updater by building the event name from the updater's address, so
 * matching by name does the filtering.
 */
#include "engine/extensions/EventListenerAssetsManagerEx.h"

#include "engine/extensions/EventAssetsManagerEx.h"

#include <cstdio>
#include <new>

namespace ge {
namespace extension {

const std::string EventListenerAssetsManagerEx::LISTENER_ID = "__ge_assets_manager_";

// The text that %p gives depends on the platform, so a sender must get its event name from here
// and not format the address itself.
std::string EventListenerAssetsManagerEx::eventNameFor(const AssetsManagerEx* manager)
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(manager));
    return LISTENER_ID + address;
}

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::create(AssetsManagerEx* manager, const Callback& callback)
{
    auto* listener = new (std::nothrow) EventListenerAssetsManagerEx;
    if (!listener)
        return nullptr;
    if (!listener->init(manager, callback)) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerAssetsManagerEx::init(AssetsManagerEx* manager, const Callback& callback)
{
    _assetsManagerEx = manager;
    _onAssetsManagerExEvent = callback;
    // The lambda captures this listener, which is why clone goes through create: the copy gets a
    // lambda bound to itself.
    return EventListenerCustom::init(eventNameFor(manager), [this](EventCustom* event) {
        if (_onAssetsManagerExEvent)
            _onAssetsManagerExEvent(static_cast<EventAssetsManagerEx*>(event));
    });
}

// init does not test the updater or the callback; a listener lacking either is reported as
// unavailable here.
bool EventListenerAssetsManagerEx::checkAvailable()
{
    return EventListenerCustom::checkAvailable() && _assetsManagerEx && _onAssetsManagerExEvent;
}

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::clone()
{
    return create(_assetsManagerEx, _onAssetsManagerExEvent);
}

} // namespace extension
} // namespace ge
