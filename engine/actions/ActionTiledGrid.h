#pragma once

#include "engine/actions/ActionGrid.h"

#include <cstdint>
#include <random>
#include <vector>

namespace ge {

// The effects that move, shake, hide or slide the tiles of a tiled grid.
// Random draws come from the engine's generator; the shuffling effects draw
// from a generator of their own seeded with their seed (the same order on
// every machine), or from the engine's shared one for the seed -1.

class ShakyTiles3D : public TiledGrid3DAction {
public:
    static ShakyTiles3D* create(float duration, const Size& gridSize, int range, bool shakeZ);
    bool initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ);
    ShakyTiles3D* clone() const override { return create(_duration, _gridSize, _randrange, _shakeZ); }
    void update(float t) override;

protected:
    ShakyTiles3D() = default;

    int _randrange = 0;
    bool _shakeZ = false;
};

// Displaces the tiles once, on the first update, and leaves them so.
class ShatteredTiles3D : public TiledGrid3DAction {
public:
    static ShatteredTiles3D* create(float duration, const Size& gridSize, int range, bool shatterZ);
    bool initWithDuration(float duration, const Size& gridSize, int range, bool shatterZ);
    ShatteredTiles3D* clone() const override { return create(_duration, _gridSize, _randrange, _shatterZ); }
    void update(float t) override;

protected:
    ShatteredTiles3D() = default;

    int _randrange = 0;
    bool _once = false;
    bool _shatterZ = false;
};

struct ShuffledTileState {
    Vec2 position;
    Size delta;
};

// The tile order of the shuffling effects, drawn at every start.
class TileOrder {
public:
    // n tiles in an order shuffled with the seed (the shared generator for -1).
    void shuffle(unsigned int count, int seed);
    unsigned int count() const { return static_cast<unsigned int>(_order.size()); }
    unsigned int operator[](std::size_t i) const { return _order[i]; }

private:
    std::vector<unsigned int> _order;
    std::mt19937 _generator;
};

// Sends every tile to another cell of the grid.
class ShuffleTiles : public TiledGrid3DAction {
public:
    static ShuffleTiles* create(float duration, const Size& gridSize, int seed);
    bool initWithDuration(float duration, const Size& gridSize, int seed);
    // The whole offset, in cells, from the tile's cell to where it travels.
    Size getDelta(const Size& pos) const;

    ShuffleTiles* clone() const override { return create(_duration, _gridSize, _seed); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ShuffleTiles() = default;

    int _seed = 0;
    TileOrder _tilesOrder;
    std::vector<ShuffledTileState> _tiles;
};

// Shrinks and hides the tiles in a sweep from the bottom left to the top right.
class FadeOutTRTiles : public TiledGrid3DAction {
public:
    static FadeOutTRTiles* create(float duration, const Size& gridSize);
    virtual float testFunc(const Size& pos, float time);
    virtual void transformTile(const Vec2& pos, float distance);
    void turnOnTile(const Vec2& pos);
    void turnOffTile(const Vec2& pos);

    FadeOutTRTiles* clone() const override { return create(_duration, _gridSize); }
    void update(float t) override;

protected:
    FadeOutTRTiles() = default;
};

// From the top right to the bottom left.
class FadeOutBLTiles : public FadeOutTRTiles {
public:
    static FadeOutBLTiles* create(float duration, const Size& gridSize);
    float testFunc(const Size& pos, float time) override;
    FadeOutBLTiles* clone() const override { return create(_duration, _gridSize); }

protected:
    FadeOutBLTiles() = default;
};

// From the bottom row upward, the tiles shrinking vertically.
class FadeOutUpTiles : public FadeOutTRTiles {
public:
    static FadeOutUpTiles* create(float duration, const Size& gridSize);
    float testFunc(const Size& pos, float time) override;
    void transformTile(const Vec2& pos, float distance) override;
    FadeOutUpTiles* clone() const override { return create(_duration, _gridSize); }

protected:
    FadeOutUpTiles() = default;
};

// From the top row downward.
class FadeOutDownTiles : public FadeOutUpTiles {
public:
    static FadeOutDownTiles* create(float duration, const Size& gridSize);
    float testFunc(const Size& pos, float time) override;
    FadeOutDownTiles* clone() const override { return create(_duration, _gridSize); }

protected:
    FadeOutDownTiles() = default;
};

// Switches the tiles off one by one in a shuffled order.
class TurnOffTiles : public TiledGrid3DAction {
public:
    static TurnOffTiles* create(float duration, const Size& gridSize);
    static TurnOffTiles* create(float duration, const Size& gridSize, int seed);
    bool initWithDuration(float duration, const Size& gridSize, int seed);
    void turnOnTile(const Vec2& pos);
    void turnOffTile(const Vec2& pos);

    TurnOffTiles* clone() const override { return create(_duration, _gridSize, _seed); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    TurnOffTiles() = default;

    int _seed = 0;
    TileOrder _tilesOrder;
};

class WavesTiles3D : public TiledGrid3DAction {
public:
    static WavesTiles3D* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float rate) { _amplitudeRate = rate; }
    WavesTiles3D* clone() const override { return create(_duration, _gridSize, _waves, _amplitude); }
    void update(float t) override;

protected:
    WavesTiles3D() = default;

    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// Neighbouring tiles jump in opposite phase, like the squares of a chessboard.
class JumpTiles3D : public TiledGrid3DAction {
public:
    static JumpTiles3D* create(float duration, const Size& gridSize, unsigned int jumps, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int jumps, float amplitude);
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float rate) { _amplitudeRate = rate; }
    JumpTiles3D* clone() const override { return create(_duration, _gridSize, _jumps, _amplitude); }
    void update(float t) override;

protected:
    JumpTiles3D() = default;

    unsigned int _jumps = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// Even rows leave to the left, odd rows to the right, by a window width.
class SplitRows : public TiledGrid3DAction {
public:
    static SplitRows* create(float duration, unsigned int rows);
    bool initWithDuration(float duration, unsigned int rows);
    SplitRows* clone() const override { return create(_duration, _rows); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    SplitRows() = default;

    unsigned int _rows = 0;
    Size _winSize;
};

// Even columns move down, odd columns up, by a window height.
class SplitCols : public TiledGrid3DAction {
public:
    static SplitCols* create(float duration, unsigned int cols);
    bool initWithDuration(float duration, unsigned int cols);
    SplitCols* clone() const override { return create(_duration, _cols); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    SplitCols() = default;

    unsigned int _cols = 0;
    Size _winSize;
};

} // namespace ge
