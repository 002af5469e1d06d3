/*
 * Records a grid effect as one render group: a begin command, the drawing of the target and the
 * children, and an end command. visit() only queues these; the begin and end callbacks run when
 * the renderer executes the group, and both ask again whether the grid is active. The setters
 * retain the grid and the target, and the destructor releases them.
 */
#include "engine/scene/NodeGrid.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"
#include "engine/scene/Grid.h"

namespace ge {

NodeGrid* NodeGrid::create()
{
    return createNode<NodeGrid>([](NodeGrid* n) { return n->init(); });
}

NodeGrid* NodeGrid::create(const Rect& rect)
{
    NodeGrid* node = create();
    if (node)
        node->setGridRect(rect);
    return node;
}

NodeGrid::~NodeGrid()
{
    if (_nodeGrid)
        _nodeGrid->release();
    if (_gridTarget)
        _gridTarget->release();
}

void NodeGrid::setGrid(GridBase* grid)
{
    assignRetained(_nodeGrid, grid);
}

void NodeGrid::setTarget(Node* target)
{
    // A target that mayHold refuses leaves the old one in place; null skips the check and clears
    // the target.
    if (target && !mayHold(target, "NodeGrid::setTarget"))
        return;
    assignRetained(_gridTarget, target);
}

int NodeGrid::tallestPart(const Node* node) const
{
    // The target is drawn where the children are.
    return taller(Node::tallestPart(node), _gridTarget ? _gridTarget->treeHeight(node) : 0);
}

bool NodeGrid::gridActive() const
{
    return _nodeGrid && _nodeGrid->isActive();
}

void NodeGrid::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible || _visiting)
        return;
    const bool dirty = (parentFlags & TransformDirtyFlag) || _transformUpdated;
    if (dirty)
        _modelViewTransform = parentTransform * getNodeToParentTransform();
    _transformUpdated = false;
    const std::uint32_t flags = dirty ? static_cast<std::uint32_t>(TransformDirtyFlag) : 0u;

    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand, this);
    renderer->pushGroup(_groupCommand.getRenderQueueID());
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    Director::Projection projection = Director::Projection::DEFAULT;
    // Kept in a local, so the projection is restored exactly when it was saved, even if the grid's
    // state changes while the children are visited.
    const bool active = gridActive();
    if (active) {
        projection = _director->getProjection();
        _nodeGrid->set2DProjection();
    }

    _gridBeginCommand.init(_globalZOrder);
    _gridBeginCommand.func = [this] {
        if (gridActive())
            _nodeGrid->beforeDraw();
    };
    renderer->addCommand(&_gridBeginCommand, this);

    _visiting = true;
    if (_gridTarget)
        _gridTarget->visit(renderer, _modelViewTransform, flags);
    draw::visitChildrenAndSelf(this, renderer, _modelViewTransform, flags);
    _visiting = false;

    if (active)
        _director->setProjection(projection);

    _gridEndCommand.init(_globalZOrder);
    _gridEndCommand.func = [this] {
        if (gridActive())
            _nodeGrid->afterDraw(this);
    };
    renderer->addCommand(&_gridEndCommand, this);
    // Both pops match pushes made after the early return above, so a skipped visit leaves the
    // render group and the matrix stack as they were.
    renderer->popGroup();
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

} // namespace ge
