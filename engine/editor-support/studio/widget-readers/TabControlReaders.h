#pragma once
// Readers of tab controls, which come only from binary layouts: the control
// (header place, size and zoom, the selected tab), each tab's header, and
// the tab item that pairs a header with the panel of its content. The
// content panel is a node tree of its own, converted and built by the
// layout converter and loader, which plug in here.
#include "engine/editor-support/studio/node-readers/NodeReaderProtocol.h"
#include "engine/foundation/Ref.h"

#include <functional>
#include <string>

namespace ge::studio {

namespace csb {
struct NodeTree;
}

class TabHeaderReader : public Ref, public NodeReaderProtocol {
public:
    static TabHeaderReader* getInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                 flatbuffers::FlatBufferBuilder* builder) override;
    // The header's own properties; its common widget options are applied by
    // node creation only.
    void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options) override;
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
};

class TabItemReader : public Ref, public NodeReaderProtocol {
public:
    // Converts a panel element with the ctype given into a node tree.
    using NodeTreeBuilder = std::function<flatbuffers::Offset<csb::NodeTree>(const tinyxml2::XMLElement* element,
                                                                             const std::string& ctype)>;

    static TabItemReader* getInstance();
    static void setNodeTreeBuilder(NodeTreeBuilder builder);

    // An item is built only as part of its tab control.
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(const tinyxml2::XMLElement*,
                                                                         flatbuffers::FlatBufferBuilder*) override
    {
        return 0;
    }
    void setPropsWithFlatBuffers(Node*, const flatbuffers::Table*) override {}
    Node* createNodeWithFlatBuffers(const flatbuffers::Table*) override { return nullptr; }

    flatbuffers::Offset<flatbuffers::Table> buildTabItemOptions(tinyxml2::XMLElement* item,
                                                                flatbuffers::FlatBufferBuilder* builder);
};

class TabControlReader : public Ref, public NodeReaderProtocol {
public:
    // Builds a tab's content panel from its node tree (null: no panel).
    using ContentBuilder = std::function<Node*(const csb::NodeTree* nodeTree)>;

    static TabControlReader* getInstance();
    static Ref* createInstance();
    static void setContentBuilder(ContentBuilder builder);

    // The item elements are moved about while they are converted.
    flatbuffers::Offset<flatbuffers::Table>
    createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                 flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options) override;
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
};

} // namespace ge::studio
