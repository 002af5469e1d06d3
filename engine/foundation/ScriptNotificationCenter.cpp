/*
 * Keeps integer script handlers under notification names in one shared list. Registering appends
 * an observer and lookup scans from the front, so with duplicates the oldest registration answers,
 * while removal drops every entry of the name. The center is made on first use and lasts until
 * destroyInstance; a later getInstance starts with an empty list.
 */
#include "engine/foundation/ScriptNotificationCenter.h"

#include <new>

namespace ge {

namespace {

ScriptNotificationCenter* s_sharedCenter = nullptr;

} // namespace

NotificationObserver* NotificationObserver::create(const std::string& name, std::int32_t handler)
{
    auto* observer = new (std::nothrow) NotificationObserver(name, handler);
    if (observer)
        observer->autorelease();
    return observer;
}

ScriptNotificationCenter* ScriptNotificationCenter::getInstance()
{
    if (!s_sharedCenter)
        s_sharedCenter = new (std::nothrow) ScriptNotificationCenter();
    return s_sharedCenter;
}

void ScriptNotificationCenter::destroyInstance()
{
    delete s_sharedCenter;
    s_sharedCenter = nullptr;
}

void ScriptNotificationCenter::addObserver(const std::string& name, std::int32_t handler)
{
    _observers.pushBack(NotificationObserver::create(name, handler));
}

void ScriptNotificationCenter::removeObservers(const std::string& name)
{
    // erase returns the element after the removed one, so the iterator steps forward only past
    // observers that stay.
    for (auto it = _observers.begin(); it != _observers.end();) {
        if ((*it)->getName() == name)
            it = _observers.erase(it);
        else
            ++it;
    }
}

std::int32_t ScriptNotificationCenter::findObserverHandler(const std::string& name) const
{
    if (name.empty())
        return 0;
    for (const NotificationObserver* observer : _observers)
        if (observer->getName() == name)
            return observer->getHandler();
    return 0;
}

} // namespace ge
