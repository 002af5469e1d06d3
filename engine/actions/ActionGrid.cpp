#include "engine/actions/ActionGrid.h"

#include "engine/actions/ActionAppearance.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Random.h"
#include "engine/scene/NodeGrid.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace ge {

bool GridAction::initWithDuration(float duration, const Size& gridSize)
{
    if (!(std::isfinite(gridSize.width) && std::isfinite(gridSize.height) && gridSize.width >= 0 &&
          gridSize.height >= 0)) {
        log("GridAction: no grid of %g x %g tiles", gridSize.width, gridSize.height);
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _gridSize = gridSize;
    return true;
}

ActionInterval* GridAction::reverse() const
{
    return ReverseTime::create(clone());
}

GridBase* GridAction::installedGrid() const
{
    return _gridNodeTarget && !_gridRefused ? _gridNodeTarget->getGrid() : nullptr;
}

float GridAction::shakeOffset(int range)
{
    const std::int64_t span = 2 * static_cast<std::int64_t>(range);
    if (span == 0)
        return 0.0f;
    const std::int64_t draw = getRandomEngine()() % (span < 0 ? -span : span);
    return static_cast<float>(draw - range);
}

void GridAction::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _gridNodeTarget = dynamic_cast<NodeGrid*>(target);
    _gridRefused = false;
    if (!_gridNodeTarget)
        return;
    GridBase* newGrid = getGrid();
    GridBase* grid = _gridNodeTarget->getGrid();
    if (grid && grid->getReuseGrid() > 0) {
        // Go on from the deformed picture when it fits; otherwise install
        // nothing, and leave a grid of another size alone for the whole run.
        const Size& kept = grid->getGridSize();
        if (kept.width != _gridSize.width || kept.height != _gridSize.height) {
            _gridRefused = true;
            log("GridAction: the reused grid is %g x %g, this effect needs %g x %g: the effect does nothing",
                kept.width, kept.height, _gridSize.width, _gridSize.height);
        } else if (grid->isActive()) {
            grid->reuse();
        }
        return;
    }
    if (grid && grid->isActive())
        grid->setActive(false);
    _gridNodeTarget->setGrid(newGrid);
    if (GridBase* installed = _gridNodeTarget->getGrid())
        installed->setActive(true);
}

// ---------------------------------------------------------------- Grid3DAction

GridBase* Grid3DAction::getGrid()
{
    return _gridNodeTarget ? Grid3D::create(_gridSize, _gridNodeTarget->getGridRect()) : nullptr;
}

Grid3D* Grid3DAction::grid3D() const
{
    return dynamic_cast<Grid3D*>(installedGrid());
}

Rect Grid3DAction::getGridRect() const
{
    GridBase* grid = installedGrid();
    return grid ? grid->getGridRect() : Rect::ZERO;
}

Vec3 Grid3DAction::originalVertexAt(const Vec2& position) const
{
    Grid3D* grid = grid3D();
    return grid ? grid->getOriginalVertex(position) : Vec3::ZERO;
}

void Grid3DAction::setVertexAt(const Vec2& position, const Vec3& vertex)
{
    if (Grid3D* grid = grid3D())
        grid->setVertex(position, vertex);
}

// ---------------------------------------------------------------- TiledGrid3DAction

GridBase* TiledGrid3DAction::getGrid()
{
    return _gridNodeTarget ? TiledGrid3D::create(_gridSize, _gridNodeTarget->getGridRect()) : nullptr;
}

TiledGrid3D* TiledGrid3DAction::tiledGrid() const
{
    return dynamic_cast<TiledGrid3D*>(installedGrid());
}

Size TiledGrid3DAction::tiledGridSize() const
{
    TiledGrid3D* grid = tiledGrid();
    return grid ? grid->getGridSize() : Size::ZERO;
}

TileQuad TiledGrid3DAction::originalTileAt(const Vec2& position) const
{
    TiledGrid3D* grid = tiledGrid();
    return grid ? grid->getOriginalTile(position) : TileQuad{};
}

void TiledGrid3DAction::setTileAt(const Vec2& position, const TileQuad& tile)
{
    if (TiledGrid3D* grid = tiledGrid())
        grid->setTile(position, tile);
}

// ---------------------------------------------------------------- StopGrid, ReuseGrid

StopGrid* StopGrid::create()
{
    return initAndAutorelease(new (std::nothrow) StopGrid(), [](StopGrid*) { return true; });
}

void StopGrid::startWithTarget(Node* target)
{
    ActionInstant::startWithTarget(target);
    auto* nodeGrid = dynamic_cast<NodeGrid*>(target);
    GridBase* grid = nodeGrid ? nodeGrid->getGrid() : nullptr;
    if (grid && grid->isActive())
        grid->setActive(false);
}

ReuseGrid* ReuseGrid::create(int times)
{
    return initAndAutorelease(new (std::nothrow) ReuseGrid(),
                              [&](ReuseGrid* action) { return action->initWithTimes(times); });
}

bool ReuseGrid::initWithTimes(int times)
{
    _times = times;
    return true;
}

void ReuseGrid::startWithTarget(Node* target)
{
    ActionInstant::startWithTarget(target);
    auto* nodeGrid = dynamic_cast<NodeGrid*>(target);
    GridBase* grid = nodeGrid ? nodeGrid->getGrid() : nullptr;
    if (grid && grid->isActive())
        grid->setReuseGrid(grid->getReuseGrid() + _times);
}

} // namespace ge
