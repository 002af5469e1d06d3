#pragma once
// A named piece of behaviour attached to one node, its owner, which forwards
// its enter, exit and per-frame update to it.
#include <string>

#include "engine/foundation/Ref.h"

namespace ge {

class Node;

class Component : public Ref {
public:
    static Component* create();

    ~Component() override = default;
    virtual bool init() { return true; }

    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    // Renaming an attached component does not re-key its owner's container.
    virtual void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    virtual void setOwner(Node* owner) { _owner = owner; }
    Node* getOwner() const { return _owner; }

    virtual void update(float delta) {}
    virtual bool readEditorData(void* data) { return true; }
    virtual void onEnter() {}
    virtual void onExit() {}
    virtual void onAdd() {}
    virtual void onRemove() {}

protected:
    Component();

    Node* _owner = nullptr; // not retained: the owner holds the component
    std::string _name;
    bool _enabled = true;
    int _scriptType = 0;
};

} // namespace ge
