/*
 * Keeps a table from class names to creator functions and calls the matching one on request.
 * Constructing a TypeEntry with a name and creator fetches the shared factory, creating it if
 * needed, and registers a copy there, so static records work in whatever order their files are
 * initialised.
 */
#include "engine/foundation/ObjectFactory.h"

#include <new>

namespace ge {

namespace {
// Zero-initialised before any static registration runs.
ObjectFactory* s_factory = nullptr;
} // namespace

ObjectFactory::TypeEntry::TypeEntry(const std::string& className, Instance creator) : _class(className), _fun(creator)
{
    if (ObjectFactory* factory = ObjectFactory::getInstance())
        factory->registerType(*this);
}

ObjectFactory::TypeEntry::TypeEntry(const std::string& className, InstanceFunc creator)
    : _class(className), _func(std::move(creator))
{
    if (ObjectFactory* factory = ObjectFactory::getInstance())
        factory->registerType(*this);
}

ObjectFactory::TypeEntry::~TypeEntry()
{
    _class.clear();
    _fun = nullptr;
    _func = nullptr;
}

ObjectFactory::ObjectFactory()
{
    _typeMap.max_load_factor(1.0f);
}

ObjectFactory::~ObjectFactory() = default;

ObjectFactory* ObjectFactory::getInstance()
{
    if (!s_factory)
        s_factory = new (std::nothrow) ObjectFactory();
    return s_factory;
}

void ObjectFactory::registerType(const TypeEntry& entry)
{
    // The table keeps its own copy, so the record may go away later. Copying an entry does not
    // register it again.
    _typeMap.emplace(entry._class, entry);
}

Ref* ObjectFactory::createObject(const std::string& className)
{
    const auto it = _typeMap.find(className);
    if (it == _typeMap.end())
        return nullptr;
    const TypeEntry& entry = it->second;
    // A plain function pointer takes precedence; each registering constructor fills just one of
    // the two.
    if (entry._fun)
        return entry._fun();
    if (entry._func)
        return entry._func();
    return nullptr;
}

} // namespace ge
