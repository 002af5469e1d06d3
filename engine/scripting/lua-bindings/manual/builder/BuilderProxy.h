#pragma once
// The scripts' way into builder documents: makes readers over the
// process-wide loader library, reads files with itself as owner, names the
// Lua class of a read node and binds Lua handlers to menu items and controls.

#include "engine/scene/Layer.h"

namespace ge::builder {
class BuilderReader;
}

class BuilderProxy : public ge::Layer {
public:
    static BuilderProxy* create();

    // A reader over the built-in loaders, with no fallback interfaces.
    ge::builder::BuilderReader* createBuilderReader();
    // Null for a missing name or reader; the proxy is the owner when asked.
    ge::Node* readBuilderFromFile(const char* fileName, ge::builder::BuilderReader* reader, bool setOwner);
    // The Lua class for the node's kind; "No Support" for others, null for null.
    const char* getNodeTypeName(ge::Node* node);
    // A menu item gets the handler for its activation; a control for each
    // event bit set in the mask.
    void setCallback(ge::Node* node, int handler, int controlEvents);
};
