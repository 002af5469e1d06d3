#pragma once
// A node that renders each run of consecutive armature children inside one
// render group, at the group's place in its parent's queue.
#include "engine/editor-support/studio/armature/SelfDrawnNode.h"

#include <memory>
#include <vector>

namespace ge {
class GroupCommand;
}

namespace ge::studio {

class BatchNode : public SelfDrawnNode {
public:
    static BatchNode* create();
    BatchNode() = default;
    ~BatchNode() override;

    std::size_t getGroupCommandCount() const { return _groupCommands.size(); }

    bool init() override;
    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

protected:
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;

private:
    // Marks an armature this node took as a child (a refused one is not).
    void adopt(Node* child);
    // The group of the run-th run of armatures this frame: each run needs a
    // queue of its own, as the renderer reads the queue when it draws.
    GroupCommand* groupForRun(std::size_t run);

    std::vector<std::unique_ptr<GroupCommand>> _groupCommands;
};

} // namespace ge::studio
