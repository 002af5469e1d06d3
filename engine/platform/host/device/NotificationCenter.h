#pragma once
// The platform's default notification centre on this host: named
// notifications with integer details, delivered at once on the posting thread
// to every observer of the name, in registration order.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ge {
namespace host {

class NotificationCenter {
public:
    using UserInfo = std::map<std::string, long>;
    using Observer = std::function<void(const std::string& name, const UserInfo& info)>;

    static NotificationCenter& defaultCenter();

    void addObserver(const void* owner, const std::string& name, Observer observer);
    // Removes every observation of the owner; once this returns (on the
    // posting thread, or after a post on another thread) it is not called.
    void removeObserver(const void* owner);
    void post(const std::string& name, const UserInfo& info = UserInfo());

private:
    struct Entry {
        std::uint64_t id;
        const void* owner;
        std::string name;
        Observer observer;
    };
    bool isRegistered(std::uint64_t id);

    std::recursive_mutex _mutex;
    std::vector<Entry> _entries;
    std::uint64_t _nextId = 1;
};

} // namespace host
} // namespace ge
