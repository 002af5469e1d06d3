#pragma once

#include <string>
#include <vector>

namespace ge {

class Ref;

// Holds references given up by autorelease() and releases them on clear().
// Constructing a pool makes it the current one; destroying it pops it.
class AutoreleasePool {
public:
    explicit AutoreleasePool(const std::string& name);
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    // No duplicate check: an object added n times is released n times.
    void addObject(Ref* object);
    // Releases every object in the order added. Objects autoreleased during
    // the clear (by destructors it triggers) wait for the next clear.
    void clear();

    bool contains(const Ref* object) const;
    std::size_t getObjectCount() const { return _managedObjects.size(); }
    std::size_t getCapacity() const { return _managedObjects.capacity(); }
    const std::string& getName() const { return _name; }

private:
    std::vector<Ref*> _managedObjects;
    std::string _name;
};

// The process-wide stack of pools; the last one is current.
class PoolManager {
public:
    static PoolManager* getInstance();
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const { return _poolStack.back(); }
    std::size_t getPoolCount() const { return _poolStack.size(); }

    void push(AutoreleasePool* pool) { _poolStack.push_back(pool); }
    void pop() { _poolStack.pop_back(); }

private:
    PoolManager();
    ~PoolManager();

    std::vector<AutoreleasePool*> _poolStack;
};

} // namespace ge
