#include "engine/foundation/AutoreleasePool.h"

#include "engine/foundation/Ref.h"

#include <algorithm>
#include <new>

namespace ge {

namespace {
constexpr std::size_t kPoolReserve = 150;
constexpr std::size_t kStackReserve = 10;
PoolManager* s_poolManager = nullptr;
} // namespace

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name)
{
    _managedObjects.reserve(kPoolReserve);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool()
{
    // Whatever the releases autorelease into this dying pool is released too.
    while (!_managedObjects.empty())
        clear();
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::addObject(Ref* object)
{
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear()
{
    // Swap out so that objects autoreleased by the destructors we trigger land
    // in a fresh array and survive until the next clear.
    std::vector<Ref*> releasing;
    releasing.swap(_managedObjects);
    for (Ref* object : releasing)
        object->release();
}

bool AutoreleasePool::contains(const Ref* object) const
{
    return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

PoolManager* PoolManager::getInstance()
{
    if (!s_poolManager) {
        // Recorded before the first pool exists: that pool registers itself
        // through getInstance().
        s_poolManager = new (std::nothrow) PoolManager();
        if (s_poolManager)
            new AutoreleasePool("engine autorelease pool");
    }
    return s_poolManager;
}

void PoolManager::destroyInstance()
{
    delete s_poolManager;
    s_poolManager = nullptr;
}

PoolManager::PoolManager()
{
    _poolStack.reserve(kStackReserve);
}

PoolManager::~PoolManager()
{
    while (!_poolStack.empty())
        delete _poolStack.back();
}

} // namespace ge
