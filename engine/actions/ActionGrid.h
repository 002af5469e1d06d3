#pragma once

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/scene/Grid.h"

namespace ge {

class NodeGrid;

// One tile of a tiled grid: bottom-left, bottom-right, top-left, top-right.
using TileQuad = TiledGrid3D::Quad3;

// Base of the grid effects: installs its grid on the node grid it runs on
// (or keeps the installed one while the grid's reuse count asks for it).
// On any other kind of target an effect does nothing.
class GridAction : public ActionInterval {
public:
    // False for a grid of a negative or not finite size.
    bool initWithDuration(float duration, const Size& gridSize);
    // A new grid for this effect, or null.
    virtual GridBase* getGrid() { return nullptr; }

    GridAction* clone() const override { return nullptr; }
    // The same effect played backwards.
    ActionInterval* reverse() const override;
    // A random whole offset in [-range, range - 1] from the engine's
    // generator; none for a range of 0.
    static float shakeOffset(int range);

    void startWithTarget(Node* target) override;

protected:
    GridAction() = default;
    // The grid installed on the target node grid, or null (also while it is
    // a kept grid of another size, whose cells this effect would miss).
    GridBase* installedGrid() const;

    Size _gridSize;
    WeakHandle<NodeGrid> _gridNodeTarget;
    bool _gridRefused = false;
};

// Effects that move the shared vertices of a 3D grid.
class Grid3DAction : public GridAction {
public:
    GridBase* getGrid() override;
    Rect getGridRect() const;
    // Both act on the installed grid, which refuses positions outside it.
    Vec3 originalVertexAt(const Vec2& position) const;
    void setVertexAt(const Vec2& position, const Vec3& vertex);

protected:
    Grid3DAction() = default;
    Grid3D* grid3D() const;
};

// Effects that move the tiles of a tiled grid.
class TiledGrid3DAction : public GridAction {
public:
    GridBase* getGrid() override;
    TileQuad originalTileAt(const Vec2& position) const;
    void setTileAt(const Vec2& position, const TileQuad& tile);

protected:
    TiledGrid3DAction() = default;
    TiledGrid3D* tiledGrid() const;
    // The tiles the walks visit: those of the installed grid, which was
    // built within its limits (none when no grid is installed), never the
    // size a script asked for.
    Size tiledGridSize() const;
};

// The wave-like effects of either grid kind: an amplitude scaled by a rate
// (1 after init), both read anew at each update.
template <class GridKind>
class AmplitudeGridAction : public GridKind {
public:
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float rate) { _amplitudeRate = rate; }

protected:
    AmplitudeGridAction() = default;
    bool initWithAmplitude(float duration, const Size& gridSize, float amplitude)
    {
        if (!GridAction::initWithDuration(duration, gridSize))
            return false;
        _amplitude = amplitude;
        _amplitudeRate = 1.0f;
        return true;
    }
    // The phase of a wave repeated count times over the effect, at progress t.
    static float wavePhase(float t, unsigned int count)
    {
        return ((t * 3.1415927f) * static_cast<float>(count)) * 2.0f;
    }

    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// The wave effects set by a count (of waves, jumps) and an amplitude alone.
template <class GridKind>
class WaveGridAction : public AmplitudeGridAction<GridKind> {
public:
    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude)
    {
        _waves = waves;
        return this->initWithAmplitude(duration, gridSize, amplitude);
    }

protected:
    WaveGridAction() = default;

    unsigned int _waves = 0;
};

// Deactivates the grid of its node grid (the grid stays installed).
class StopGrid : public ActionInstant {
public:
    static StopGrid* create();
    StopGrid* clone() const override { return create(); }
    StopGrid* reverse() const override { return create(); }
    void startWithTarget(Node* target) override;

protected:
    StopGrid() = default;
};

// Lets the next grid effects of the same size go on from the installed grid.
class ReuseGrid : public ActionInstant {
public:
    static ReuseGrid* create(int times);
    bool initWithTimes(int times);
    ReuseGrid* clone() const override { return create(_times); }
    ReuseGrid* reverse() const override { return create(_times); }
    void startWithTarget(Node* target) override;

protected:
    ReuseGrid() = default;

    int _times = 0;
};

} // namespace ge
