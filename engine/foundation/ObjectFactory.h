#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace ge {

class Ref;

// Creates engine objects from class names (layout files name the widgets, readers and
// components they hold). Classes register once, from static initialisers.
class ObjectFactory {
public:
    using Instance = Ref* (*)();
    using InstanceFunc = std::function<Ref*()>;

    struct TypeEntry {
        std::string _class;
        Instance _fun = nullptr;
        InstanceFunc _func;

        TypeEntry() = default;
        // Registers the entry at once; meant for a static registration record.
        TypeEntry(const std::string& className, Instance creator);
        TypeEntry(const std::string& className, InstanceFunc creator);
        TypeEntry(const TypeEntry&) = default;
        TypeEntry& operator=(const TypeEntry&) = default;
        ~TypeEntry();
    };

    // Created on first use; lives until the process ends.
    static ObjectFactory* getInstance();

    virtual ~ObjectFactory();

    // The first registration of a name wins; later ones are ignored.
    void registerType(const TypeEntry& entry);
    // A new object, or null for a name never registered (or a creator that gives null).
    // The creator decides whether the object is autoreleased.
    Ref* createObject(const std::string& className);

private:
    ObjectFactory();

    std::unordered_map<std::string, TypeEntry> _typeMap;
};

} // namespace ge
