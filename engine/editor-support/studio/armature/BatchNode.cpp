/*
 * Draws its children in list order and wraps unbroken runs of armatures in render groups. The add
 * and remove overrides keep an armature's batch-node pointer in step with its parentage, calling
 * the base class after clearing the pointer but before setting it. draw() takes groups by run
 * number from a pool that grows when a frame needs more and never shrinks, so they are reused from
 * frame to frame.
 */
#include "engine/editor-support/studio/armature/BatchNode.h"

#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/Renderer.h"

#include <new>

namespace ge::studio {

BatchNode* BatchNode::create()
{
    auto* node = new (std::nothrow) BatchNode();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

BatchNode::~BatchNode() = default;

bool BatchNode::init()
{
    const bool done = Node::init();
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor"));
    return done;
}

void BatchNode::adopt(Node* child)
{
    auto* armature = dynamic_cast<Armature*>(child);
    if (armature && armature->getParent() == this) {
        armature->setBatchNode(this);
        groupForRun(0);
    }
}

GroupCommand* BatchNode::groupForRun(std::size_t run)
{
    while (_groupCommands.size() <= run) {
        std::unique_ptr<GroupCommand> group(new (std::nothrow) GroupCommand());
        if (!group)
            return nullptr;
        _groupCommands.push_back(std::move(group));
    }
    return _groupCommands[run].get();
}

void BatchNode::addChild(Node* child, int localZOrder, int tag)
{
    Node::addChild(child, localZOrder, tag);
    adopt(child);
}

void BatchNode::addChild(Node* child, int localZOrder, const std::string& name)
{
    Node::addChild(child, localZOrder, name);
    adopt(child);
}

void BatchNode::doRemoveChild(Node* child, bool cleanup)
{
    // The pointer is cleared first, as the base call may drop the last reference to the child.
    auto* armature = dynamic_cast<Armature*>(child);
    if (armature && armature->getParent() == this)
        armature->setBatchNode(nullptr);
    Node::doRemoveChild(child, cleanup);
}

void BatchNode::doRemoveAllChildren(bool cleanup)
{
    for (Node* child : _children)
        if (auto* armature = dynamic_cast<Armature*>(child))
            armature->setBatchNode(nullptr);
    Node::doRemoveAllChildren(cleanup);
}

void BatchNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    bool groupOpen = false;
    std::size_t runs = 0;
    // Children armature, armature, sprite, armature make two runs: group 0 holds the first two,
    // the sprite is visited outside any group, and group 1 holds the last.
    for (std::size_t i = 0; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (dynamic_cast<Armature*>(child)) {
            if (!groupOpen) {
                // When no group can be made, the armature is visited ungrouped and the next one
                // tries again.
                if (GroupCommand* group = groupForRun(runs)) {
                    ++runs;
                    group->init(_globalZOrder);
                    renderer->addCommand(group, this);
                    renderer->pushGroup(group->getRenderQueueID());
                    groupOpen = true;
                }
            }
        } else if (groupOpen) {
            renderer->popGroup();
            groupOpen = false;
        }
        child->visit(renderer, transform, flags);
    }
    // A run that reaches the end of the list has no later child to close it.
    if (groupOpen)
        renderer->popGroup();
}

} // namespace ge::studio
