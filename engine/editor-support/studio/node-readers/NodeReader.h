#pragma once
// Reads the properties every node of a studio layout has (name, transform,
// colour, tag, the timeline's action tag, relative layout). It writes and
// applies the common table of the other node-kind readers, and builds a plain
// node for the class "Node".
#include "engine/editor-support/studio/node-readers/NodeFields.h"

namespace ge::studio {

class NodeReader : public FieldNodeReader<NodeReader, Node, csb::WidgetOptions> {
protected:
    NodeReader();
    friend class SingletonReader<NodeReader>;
};

} // namespace ge::studio
