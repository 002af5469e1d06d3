#pragma once
// The components of one node by name. The container retains them; its walks
// (enter, exit, update) go over a retained copy, so a component's handler may
// add or remove components, or remove the node, while the walk goes on.
#include <string>
#include <unordered_map>

namespace ge {

class Component;
class Node;

class ComponentContainer {
public:
    explicit ComponentContainer(Node* owner);
    // Frees the map only: the node removes its components first.
    ~ComponentContainer() = default;
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    Component* get(const std::string& name) const;
    // False, and the component is left alone, when the name is taken.
    bool add(Component* component);
    bool remove(const std::string& name);
    bool remove(Component* component);
    // Also stops the owner's per-frame update.
    void removeAll();
    void visit(float delta);
    void onEnter();
    void onExit();
    bool isEmpty() const { return _components.empty(); }

private:
    template <class F>
    void forEachAttached(F f);

    std::unordered_map<std::string, Component*> _components;
    Node* _owner;
};

} // namespace ge
