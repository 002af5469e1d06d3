#pragma once

#include "engine/scene/Node.h"

namespace ge::builder {

// Stands in a document for a whole nested document; the reader puts the
// nested root (the embedded node) in its place.
class BuilderFile : public Node {
public:
    static BuilderFile* create();
    ~BuilderFile() override;

    Node* getEmbeddedNode() const { return _embeddedNode; }
    void setEmbeddedNode(Node* node) { assignRetained(_embeddedNode, node); }

private:
    BuilderFile() = default;
    Node* _embeddedNode = nullptr; // retained
};

} // namespace ge::builder
