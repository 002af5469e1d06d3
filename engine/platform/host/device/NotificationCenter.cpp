#include "engine/platform/host/device/NotificationCenter.h"

#include <algorithm>

namespace ge {
namespace host {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* owner, const std::string& name, Observer observer)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _entries.push_back(Entry{_nextId++, owner, name, std::move(observer)});
}

void NotificationCenter::removeObserver(const void* owner)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _entries.erase(
        std::remove_if(_entries.begin(), _entries.end(), [owner](const Entry& e) { return e.owner == owner; }),
        _entries.end());
}

bool NotificationCenter::isRegistered(std::uint64_t id)
{
    return std::any_of(_entries.begin(), _entries.end(), [id](const Entry& e) { return e.id == id; });
}

void NotificationCenter::post(const std::string& name, const UserInfo& info)
{
    // The lock is held through the calls (it is recursive, so observers may
    // post or remove themselves); each observer is looked up again before it
    // is called, so one removed by an earlier observer is skipped.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::vector<Entry> matching;
    for (const Entry& e : _entries)
        if (e.name == name)
            matching.push_back(e);
    for (const Entry& e : matching)
        if (isRegistered(e.id))
            e.observer(name, info);
}

} // namespace host
} // namespace ge
