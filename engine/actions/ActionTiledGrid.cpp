/*
 * Animates the tiles of a tiled grid: for a progress t, an update takes the tiles as they
 * originally stood, moves, shrinks, lifts or blanks them and stores the result. Working from the
 * original corners rather than the last frame's keeps displacements from building up. The
 * fade-outs share one update and differ in how a tile is rated and shrunk. Shuffling and switching
 * off draw a tile order at start which the updates read, so the start must come first. That order
 * numbers the tiles column by column, as column * rows + row.
 */
#include "engine/actions/ActionTiledGrid.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Random.h"
#include "engine/foundation/WholeNumber.h"

#include <cmath>
#include <new>
#include <utility>

namespace ge {

namespace {

constexpr float kPi = 3.1415927f;

// Calls visit(x, y) for every tile, columns outer, rows inner.
template <class Visit>
void forEachTile(const Size& size, Visit visit)
{
    // The sides are floats, so a fractional one takes in the cell it cuts: a width of 2.5 visits
    // columns 0, 1 and 2.
    for (int x = 0; static_cast<float>(x) < size.width; ++x)
        for (int y = 0; static_cast<float>(y) < size.height; ++y)
            visit(x, y);
}

Vec2 cell(int x, int y)
{
    return Vec2(static_cast<float>(x), static_cast<float>(y));
}

void offsetCorners(TileQuad& q, float dx, float dy)
{
    for (Vec3* corner : {&q.bl, &q.br, &q.tl, &q.tr}) {
        corner->x += dx;
        corner->y += dy;
    }
}

// Shakes every tile of the grid around its original place.
template <class Action>
void shakeTiles(Action* action, const Size& size, int range, bool shakeZ)
{
    forEachTile(size, [&](int x, int y) {
        // The offsets go onto a copy of the original tile; shaking the current one would let it
        // drift away over the updates.
        TileQuad q = action->originalTileAt(cell(x, y));
        // Each corner has its own draw, so a tile changes shape as well as place. Reordering the
        // x, y and z loops would give other results from the same random sequence.
        for (Vec3* corner : {&q.bl, &q.br, &q.tl, &q.tr})
            corner->x += GridAction::shakeOffset(range);
        for (Vec3* corner : {&q.bl, &q.br, &q.tl, &q.tr})
            corner->y += GridAction::shakeOffset(range);
        if (shakeZ)
            for (Vec3* corner : {&q.bl, &q.br, &q.tl, &q.tr})
                corner->z += GridAction::shakeOffset(range);
        action->setTileAt(cell(x, y), q);
    });
}

} // namespace

// ---------------------------------------------------------------- ShakyTiles3D, ShatteredTiles3D

ShakyTiles3D* ShakyTiles3D::create(float duration, const Size& gridSize, int range, bool shakeZ)
{
    return initAndAutorelease(new (std::nothrow) ShakyTiles3D(), [&](ShakyTiles3D* action) {
        return action->initWithDuration(duration, gridSize, range, shakeZ);
    });
}

bool ShakyTiles3D::initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ)
{
    if (!GridAction::initWithDuration(duration, gridSize))
        return false;
    _randrange = range;
    _shakeZ = shakeZ;
    return true;
}

void ShakyTiles3D::update(float t)
{
    // t plays no part: new offsets are drawn at every update, which makes the tiles tremble.
    shakeTiles(this, tiledGridSize(), _randrange, _shakeZ);
}

ShatteredTiles3D* ShatteredTiles3D::create(float duration, const Size& gridSize, int range, bool shatterZ)
{
    return initAndAutorelease(new (std::nothrow) ShatteredTiles3D(), [&](ShatteredTiles3D* action) {
        return action->initWithDuration(duration, gridSize, range, shatterZ);
    });
}

bool ShatteredTiles3D::initWithDuration(float duration, const Size& gridSize, int range, bool shatterZ)
{
    if (!GridAction::initWithDuration(duration, gridSize))
        return false;
    // Lets the next update displace the tiles. clone gets here through create, so a copy starts
    // with the flag cleared.
    _once = false;
    _randrange = range;
    _shatterZ = shatterZ;
    return true;
}

void ShatteredTiles3D::update(float t)
{
    if (_once)
        return;
    shakeTiles(this, tiledGridSize(), _randrange, _shatterZ);
    _once = true;
}

// ---------------------------------------------------------------- TileOrder

void TileOrder::shuffle(unsigned int count, int seed)
{
    _order.resize(count);
    for (unsigned int i = 0; i < count; ++i)
        _order[i] = i;
    // A generator of our own for a given seed, so that the shared one is never reseeded.
    if (seed != -1)
        _generator.seed(static_cast<std::mt19937::result_type>(seed));
    // Seeding at every call restarts the sequence, so the same seed and count give the same order
    // at each start.
    std::mt19937& generator = seed != -1 ? _generator : getRandomEngine();
    // Walks from the last place down and swaps each with a place at or below it: with 4 tiles,
    // place 3 draws modulo 4, then place 2 modulo 3. A plain remainder gives the same order with
    // every standard library, which the standard distributions don't promise. Testing before the
    // decrement ends the loop for an unsigned index, also when count is 0.
    for (unsigned int i = count; i-- > 0;)
        std::swap(_order[i], _order[generator() % (i + 1)]);
}

// ---------------------------------------------------------------- ShuffleTiles

ShuffleTiles* ShuffleTiles::create(float duration, const Size& gridSize, int seed)
{
    return initAndAutorelease(new (std::nothrow) ShuffleTiles(),
                              [&](ShuffleTiles* action) { return action->initWithDuration(duration, gridSize, seed); });
}

bool ShuffleTiles::initWithDuration(float duration, const Size& gridSize, int seed)
{
    if (!GridAction::initWithDuration(duration, gridSize))
        return false;
    _seed = seed;
    return true;
}

// Finds the tile's number in the shuffled order and turns it back into a cell. With 4 columns and
// 3 rows, tile (1, 2) has index 1 * 3 + 2 = 5; if place 5 holds 10, the tile travels to column 10
// / 3 = 3, row 10 % 3 = 1, an offset of (2, -1).
Size ShuffleTiles::getDelta(const Size& pos) const
{
    const int rows = wholeNumber(tiledGridSize().height, 0);
    const int k = wholeNumber(pos.width * static_cast<float>(rows) + pos.height, -1);
    // No tile of that index, or a grid less than one row high: the tile stays.
    if (k < 0 || static_cast<unsigned int>(k) >= _tilesOrder.count() || rows <= 0)
        return Size(0, 0);
    const auto h = static_cast<unsigned int>(rows);
    const unsigned int v = _tilesOrder[static_cast<unsigned int>(k)];
    return Size(std::trunc(static_cast<float>(v / h) - pos.width), std::trunc(static_cast<float>(v % h) - pos.height));
}

void ShuffleTiles::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    const Size tiles = tiledGridSize();
    const auto count = static_cast<unsigned int>(tiles.width * tiles.height);
    // Must be drawn before the loop below, since getDelta reads the order.
    _tilesOrder.shuffle(count, _seed);
    _tiles.assign(count, ShuffledTileState{});
    std::size_t k = 0;
    forEachTile(tiledGridSize(), [&](int x, int y) {
        // The bound matters when the sides aren't whole: 2.5 by 2 counts 5 tiles, yet the walk
        // makes 6 visits.
        if (k < _tiles.size())
            _tiles[k++].delta = getDelta(Size(static_cast<float>(x), static_cast<float>(y)));
    });
}

void ShuffleTiles::update(float t)
{
    GridBase* grid = installedGrid();
    if (!grid)
        return;
    const Vec2 step = grid->getStep();
    std::size_t k = 0;
    forEachTile(tiledGridSize(), [&](int x, int y) {
        if (k >= _tiles.size())
            return;
        // States are matched to tiles by visiting order alone, so this walk must stay the same as
        // the one in startWithTarget.
        ShuffledTileState& tile = _tiles[k++];
        tile.position = Vec2(tile.delta.width * t, tile.delta.height * t);
        TileQuad q = originalTileAt(cell(x, y));
        // The step turns cells into a distance, cut to whole units: a step of 32, an offset of 2
        // cells and t 0.3 give 19.2, so 19.
        offsetCorners(q, std::trunc(step.x * tile.position.x), std::trunc(step.y * tile.position.y));
        setTileAt(cell(x, y), q);
    });
}

// ---------------------------------------------------------------- the fade-out family

FadeOutTRTiles* FadeOutTRTiles::create(float duration, const Size& gridSize)
{
    return initAndAutorelease(new (std::nothrow) FadeOutTRTiles(),
                              [&](FadeOutTRTiles* action) { return action->initWithDuration(duration, gridSize); });
}

float FadeOutTRTiles::testFunc(const Size& pos, float time)
{
    // The front n grows with t and a tile is rated by its diagonal x + y against it. On a 4 by 4
    // grid at t 0.5, n is 4: tile (2, 2) gives 1 and stays whole, tile (1, 1) gives 0.5 to the
    // sixth power, about 0.016, and is nearly gone. At t 0, returning 1 avoids a division by zero
    // and shows the tiles whole.
    const float n = _gridSize.width * time + _gridSize.height * time;
    return n == 0.0f ? 1.0f : std::pow((pos.width + pos.height) / n, 6.0f);
}

void FadeOutTRTiles::turnOnTile(const Vec2& pos)
{
    setTileAt(pos, originalTileAt(pos));
}

void FadeOutTRTiles::turnOffTile(const Vec2& pos)
{
    setTileAt(pos, TileQuad{});
}

void FadeOutTRTiles::transformTile(const Vec2& pos, float distance)
{
    GridBase* grid = installedGrid();
    if (!grid)
        return;
    TileQuad q = originalTileAt(pos);
    const Vec2 step = grid->getStep();
    // Both sides move in by half of what is lost, so the tile shrinks towards its centre. With a
    // step of 20 and a distance of 0.25 the inset is 7.5 and a width of 20 becomes 5.
    const float dx = (1.0f - distance) * (step.x * 0.5f);
    const float dy = (1.0f - distance) * (step.y * 0.5f);
    q.bl.x += dx;
    q.bl.y += dy;
    q.br.x -= dx;
    q.br.y += dy;
    q.tl.x += dx;
    q.tl.y -= dy;
    q.tr.x -= dx;
    q.tr.y -= dy;
    setTileAt(pos, q);
}

void FadeOutTRTiles::update(float t)
{
    forEachTile(tiledGridSize(), [&](int x, int y) {
        // testFunc and transformTile are virtual: a derived effect changes the sweep or the
        // shrinking and keeps the choice below.
        const float distance = testFunc(Size(static_cast<float>(x), static_cast<float>(y)), t);
        if (distance == 0.0f)
            turnOffTile(cell(x, y));
        else if (distance < 1.0f)
            transformTile(cell(x, y), distance);
        else
            turnOnTile(cell(x, y));
    });
}

FadeOutBLTiles* FadeOutBLTiles::create(float duration, const Size& gridSize)
{
    return initAndAutorelease(new (std::nothrow) FadeOutBLTiles(),
                              [&](FadeOutBLTiles* action) { return action->initWithDuration(duration, gridSize); });
}

float FadeOutBLTiles::testFunc(const Size& pos, float time)
{
    const float sum = pos.width + pos.height;
    // Tile (0, 0) would divide by zero; rated 1, it counts as whole at every t.
    if (sum == 0.0f)
        return 1.0f;
    // The front falls to 0 as t grows, so high diagonals drop below 1 first. On a 4 by 4 grid at t
    // 0.5 it is 4: tile (3, 3) gives 4 / 6 to the sixth power, about 0.09, while tile (2, 2) is
    // still whole.
    return std::pow(((1.0f - time) * _gridSize.height + (1.0f - time) * _gridSize.width) / sum, 6.0f);
}

FadeOutUpTiles* FadeOutUpTiles::create(float duration, const Size& gridSize)
{
    return initAndAutorelease(new (std::nothrow) FadeOutUpTiles(),
                              [&](FadeOutUpTiles* action) { return action->initWithDuration(duration, gridSize); });
}

float FadeOutUpTiles::testFunc(const Size& pos, float time)
{
    // The column plays no part, so a row changes together. With 4 rows at t 0.5, row 0 is hidden,
    // row 1 gives 1/64 and row 2 is whole.
    const float n = _gridSize.height * time;
    return n == 0.0f ? 1.0f : std::pow(pos.height / n, 6.0f);
}

void FadeOutUpTiles::transformTile(const Vec2& pos, float distance)
{
    GridBase* grid = installedGrid();
    if (!grid)
        return;
    TileQuad q = originalTileAt(pos);
    // x is left alone, so the tiles keep their width and close towards their horizontal middle
    // line.
    const float dy = (1.0f - distance) * (grid->getStep().y * 0.5f);
    q.bl.y += dy;
    q.br.y += dy;
    q.tl.y -= dy;
    q.tr.y -= dy;
    setTileAt(pos, q);
}

FadeOutDownTiles* FadeOutDownTiles::create(float duration, const Size& gridSize)
{
    return initAndAutorelease(new (std::nothrow) FadeOutDownTiles(),
                              [&](FadeOutDownTiles* action) { return action->initWithDuration(duration, gridSize); });
}

float FadeOutDownTiles::testFunc(const Size& pos, float time)
{
    // Row 0 gets a small height to keep the division defined. With 4 rows it begins to shrink
    // after t 0.975, when (1 - t) * 4 falls below 0.1; at t 1 the numerator is 0 and the rows are
    // hidden.
    const float y = pos.height > 0.0f ? pos.height : 0.1f;
    return std::pow((1.0f - time) * _gridSize.height / y, 6.0f);
}

// ---------------------------------------------------------------- TurnOffTiles

TurnOffTiles* TurnOffTiles::create(float duration, const Size& gridSize)
{
    // 0 is a fixed seed like any other except -1, so the same grid size gives the same order each
    // time.
    return create(duration, gridSize, 0);
}

TurnOffTiles* TurnOffTiles::create(float duration, const Size& gridSize, int seed)
{
    return initAndAutorelease(new (std::nothrow) TurnOffTiles(),
                              [&](TurnOffTiles* action) { return action->initWithDuration(duration, gridSize, seed); });
}

bool TurnOffTiles::initWithDuration(float duration, const Size& gridSize, int seed)
{
    if (!GridAction::initWithDuration(duration, gridSize))
        return false;
    _seed = seed;
    return true;
}

void TurnOffTiles::turnOnTile(const Vec2& pos)
{
    setTileAt(pos, originalTileAt(pos));
}

void TurnOffTiles::turnOffTile(const Vec2& pos)
{
    setTileAt(pos, TileQuad{});
}

void TurnOffTiles::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    const Size tiles = tiledGridSize();
    _tilesOrder.shuffle(static_cast<unsigned int>(tiles.width * tiles.height), _seed);
}

void TurnOffTiles::update(float t)
{
    // The installed grid's rows: the shuffled order counts its tiles.
    const int rows = wholeNumber(tiledGridSize().height, 0);
    // The rows divide the tile numbers below, so zero must not get through.
    if (rows <= 0)
        return;
    const auto h = static_cast<unsigned int>(rows);
    const unsigned int count = _tilesOrder.count();
    // The tiles at the front of the order are off: 12 tiles at t 0.5 blank places 0 to 5 and
    // restore the rest. Writing both kinds each time lets t run backwards too.
    const int off = wholeNumber(static_cast<float>(count) * t, 0);
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int c = _tilesOrder[i];
        const Vec2 tile(static_cast<float>(c / h), static_cast<float>(c % h));
        // The sign is checked before the cast, which would turn a negative number into a huge one
        // and blank every tile.
        if (off > 0 && i < static_cast<unsigned int>(off))
            turnOffTile(tile);
        else
            turnOnTile(tile);
    }
}

// ---------------------------------------------------------------- WavesTiles3D, JumpTiles3D

WavesTiles3D* WavesTiles3D::create(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    return initAndAutorelease(new (std::nothrow) WavesTiles3D(), [&](WavesTiles3D* action) {
        return action->initWithDuration(duration, gridSize, waves, amplitude);
    });
}

void WavesTiles3D::update(float t)
{
    const float phase = wavePhase(t, _waves);
    forEachTile(tiledGridSize(), [&](int x, int y) {
        TileQuad q = originalTileAt(cell(x, y));
        // One height serves all four corners, so the tile stays flat. It depends on the bottom
        // left corner's x + y, so the wave runs along the diagonal; tiles 100 apart in that sum
        // differ by one radian.
        const float z = std::sin(phase + (q.bl.y + q.bl.x) * 0.01f) * _amplitude * _amplitudeRate;
        q.bl.z = q.br.z = q.tl.z = q.tr.z = z;
        setTileAt(cell(x, y), q);
    });
}

JumpTiles3D* JumpTiles3D::create(float duration, const Size& gridSize, unsigned int jumps, float amplitude)
{
    return initAndAutorelease(new (std::nothrow) JumpTiles3D(), [&](JumpTiles3D* action) {
        return action->initWithDuration(duration, gridSize, jumps, amplitude);
    });
}

void JumpTiles3D::update(float t)
{
    const float jumps = static_cast<float>(_waves);
    const float even = std::sin(wavePhase(t, _waves)) * _amplitude * _amplitudeRate;
    const float odd = _amplitudeRate * (_amplitude * std::sin(((jumps * t) * 2.0f + 1.0f) * kPi));
    forEachTile(tiledGridSize(), [&](int x, int y) {
        TileQuad q = originalTileAt(cell(x, y));
        // Tiles sharing an edge differ by 1 in x + y, so one is even and the other odd.
        const float dz = (x + y) % 2 == 0 ? even : odd;
        for (Vec3* corner : {&q.bl, &q.br, &q.tl, &q.tr})
            corner->z += dz;
        setTileAt(cell(x, y), q);
    });
}

// ---------------------------------------------------------------- SplitRows, SplitCols

SplitRows* SplitRows::create(float duration, unsigned int rows)
{
    return initAndAutorelease(new (std::nothrow) SplitRows(),
                              [&](SplitRows* action) { return action->initWithDuration(duration, rows); });
}

bool SplitRows::initWithDuration(float duration, unsigned int rows)
{
    _rows = rows;
    // With a single column each tile is a strip across the grid, so update walks the rows alone.
    return GridAction::initWithDuration(duration, Size(1.0f, static_cast<float>(rows)));
}

void SplitRows::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    _winSize = Director::getInstance()->getWinSizeInPixels();
}

void SplitRows::update(float t)
{
    const float rows = tiledGridSize().height;
    for (int y = 0; static_cast<float>(y) < rows; ++y) {
        TileQuad q = originalTileAt(cell(0, y));
        // With a window 800 wide at t 0.25, row 0 is 200 to the left and row 1 200 to the right of
        // its original place.
        const float direction = y % 2 == 0 ? -1.0f : 1.0f;
        offsetCorners(q, direction * _winSize.width * t, 0.0f);
        setTileAt(cell(0, y), q);
    }
}

SplitCols* SplitCols::create(float duration, unsigned int cols)
{
    return initAndAutorelease(new (std::nothrow) SplitCols(),
                              [&](SplitCols* action) { return action->initWithDuration(duration, cols); });
}

bool SplitCols::initWithDuration(float duration, unsigned int cols)
{
    // Kept as a whole number for clone, which passes on the column count instead of a grid size.
    _cols = cols;
    return GridAction::initWithDuration(duration, Size(static_cast<float>(cols), 1.0f));
}

void SplitCols::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    _winSize = Director::getInstance()->getWinSizeInPixels();
}

void SplitCols::update(float t)
{
    const float columns = tiledGridSize().width;
    for (int x = 0; static_cast<float>(x) < columns; ++x) {
        TileQuad q = originalTileAt(cell(x, 0));
        // The sign applies to y here: with a window 600 high at t 0.5, column 0 is 300 down and
        // column 1 300 up.
        const float direction = x % 2 == 0 ? -1.0f : 1.0f;
        offsetCorners(q, 0.0f, direction * _winSize.height * t);
        setTileAt(cell(x, 0), q);
    }
}

} // namespace ge
