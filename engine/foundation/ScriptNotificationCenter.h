#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vector.h"

namespace ge {

// A script handler registered for a notification name.
class NotificationObserver : public Ref {
public:
    static NotificationObserver* create(const std::string& name, std::int32_t handler);

    const std::string& getName() const { return _name; }
    std::int32_t getHandler() const { return _handler; }

private:
    NotificationObserver(const std::string& name, std::int32_t handler) : _name(name), _handler(handler) {}

    std::string _name;
    std::int32_t _handler;
};

// Named notifications delivered to script handlers; the script engine looks
// up the handler of a name when a notification is posted.
class ScriptNotificationCenter {
public:
    static ScriptNotificationCenter* getInstance();
    static void destroyInstance();

    void addObserver(const std::string& name, std::int32_t handler);
    // Removes every observer of the name.
    void removeObservers(const std::string& name);
    // The handler of the first observer of the name, in registration order;
    // 0 for an empty name or when nobody observes it.
    std::int32_t findObserverHandler(const std::string& name) const;

private:
    ScriptNotificationCenter() = default;

    Vector<NotificationObserver*> _observers;
};

} // namespace ge
