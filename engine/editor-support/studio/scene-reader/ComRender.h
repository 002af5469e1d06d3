#pragma once
// The component that holds the node showing a scene object (a sprite, tile
// map or particle system); the node joins the owner when it has no parent yet.
#include "engine/scene/Component.h"

#include <string>

namespace ge {
class Node;
}

namespace ge::studio {

struct ComponentEntry;

class ComRender : public Component {
public:
    static const char* const ComponentName;

    static ComRender* create();
    static ComRender* create(Node* node, const char* name);
    static Ref* createInstance();
    ~ComRender() override;

    void onEnter() override;
    void onExit() override {}
    void onAdd() override;
    void onRemove() override {}
    // Reads a ComponentSourceData; false (and no node) when the entry names
    // no file of a kind it can show.
    bool readEditorData(void* data) override;

    virtual Node* getNode() { return _render; }
    virtual void setNode(Node* node);

protected:
    ComRender();

    void attachToOwner();
    Node* createFromFile(const ComponentEntry& entry, const std::string& filePath, const std::string& plistPath);

    Node* _render = nullptr; // retained
};

} // namespace ge::studio
