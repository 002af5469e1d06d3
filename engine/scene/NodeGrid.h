#pragma once
// Applies a grid effect to a target node and to its own children: while the
// grid is active their drawing goes into the grid's texture, which is then
// drawn through the grid's mesh.
#include <cstdint>

#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/scene/Node.h"

namespace ge {

class GridBase;

class NodeGrid : public Node {
public:
    static NodeGrid* create();
    static NodeGrid* create(const Rect& rect);

    NodeGrid() = default;
    ~NodeGrid() override;

    GridBase* getGrid() const { return _nodeGrid; }
    void setGrid(GridBase* grid);
    Node* getTarget() const { return _gridTarget; }
    void setTarget(Node* target);
    const Rect& getGridRect() const { return _gridRect; }
    void setGridRect(const Rect& rect) { _gridRect = rect; }

    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

protected:
    int tallestPart(const Node* node) const override;

private:
    bool gridActive() const;

    Node* _gridTarget = nullptr; // retained
    // Set while the grid visits its target: a target that holds the grid
    // (above it, or as its own target) reaches it again, where it draws nothing.
    bool _visiting = false;
    GridBase* _nodeGrid = nullptr; // retained
    GroupCommand _groupCommand;
    CustomCommand _gridBeginCommand;
    CustomCommand _gridEndCommand;
    Rect _gridRect;
};

} // namespace ge
