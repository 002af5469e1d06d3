#include "engine/scene/ComponentContainer.h"

#include <vector>

#include "engine/foundation/Vector.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace ge {

ComponentContainer::ComponentContainer(Node* owner) : _owner(owner)
{
    _components.max_load_factor(1.0f);
}

Component* ComponentContainer::get(const std::string& name) const
{
    auto it = _components.find(name);
    return it == _components.end() ? nullptr : it->second;
}

bool ComponentContainer::add(Component* component)
{
    // A component attached elsewhere stays there: two owners would each
    // think they hold it, and the first to let go leaves the other dangling.
    if (!component || component->getOwner() || _components.count(component->getName()))
        return false;
    _components.emplace(component->getName(), component);
    component->retain();
    component->setOwner(_owner);
    component->onAdd();
    return true;
}

bool ComponentContainer::remove(const std::string& name)
{
    auto it = _components.find(name);
    if (it == _components.end())
        return false;
    Component* component = it->second;
    _components.erase(it); // before the handler runs, which may change the map
    component->onRemove();
    component->setOwner(nullptr);
    component->release();
    return true;
}

bool ComponentContainer::remove(Component* component)
{
    return component && remove(component->getName());
}

void ComponentContainer::removeAll()
{
    if (_components.empty())
        return;
    std::unordered_map<std::string, Component*> removed;
    removed.swap(_components);
    _components.max_load_factor(1.0f);
    for (auto& entry : removed) {
        entry.second->onRemove();
        entry.second->setOwner(nullptr);
        entry.second->release();
    }
    _owner->unscheduleUpdate();
}

// Calls f on every component in the map's order, on a retained copy of the
// list, skipping those a handler removed meanwhile.
template <class F>
void ComponentContainer::forEachAttached(F f)
{
    if (_components.empty())
        return;
    Vector<Component*> components;
    components.reserve(_components.size());
    for (auto& entry : _components)
        components.pushBack(entry.second);
    Node* owner = _owner;
    const KeepAlive keepOwner(owner);
    for (Component* component : components)
        if (component->getOwner() == owner)
            f(component);
}

void ComponentContainer::visit(float delta)
{
    forEachAttached([delta](Component* component) { component->update(delta); });
}

void ComponentContainer::onEnter()
{
    forEachAttached([](Component* component) { component->onEnter(); });
}

void ComponentContainer::onExit()
{
    forEachAttached([](Component* component) { component->onExit(); });
}

} // namespace ge
