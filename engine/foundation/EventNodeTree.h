#pragma once

#include <functional>
#include <vector>

namespace ge {

class Node;

// What the event dispatcher needs to know of the node tree, which is built
// above it; the scene installs the answers (EventDispatcher::setNodeTree).
class EventNodeTree {
public:
    virtual ~EventNodeTree() = default;

    // Calls visit for each child of the node, in the node's order.
    virtual void forEachChild(Node* node, const std::function<void(Node*)>& visit) const = 0;
    virtual bool isRunning(const Node* node) const = 0;
    // The nodes of the running scene that `wanted` accepts, in the order they
    // are drawn: by global z, then in the tree's drawing order. False when no
    // scene runs.
    virtual bool drawingOrder(const std::function<bool(Node*)>& wanted, std::vector<Node*>* order) const = 0;
    // Calls visit for each visible camera of the running scene, the one drawn
    // last first, while it is the visiting camera; stops when visit returns
    // true and says whether it did.
    virtual bool forEachCamera(const std::function<bool(unsigned short cameraFlag)>& visit) const = 0;
    virtual unsigned short cameraMaskOf(const Node* node) const = 0;
};

} // namespace ge
