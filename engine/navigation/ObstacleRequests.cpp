#include "engine/navigation/ObstacleRequests.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/Log.h"
#include "engine/navigation/TileLayer.h"

namespace ge {

namespace {

// The requests the cache queues between two takes (a fixed table of its own).
constexpr int kCacheRequests = 64;
// Tile numbers beyond this are of no tile, and would not fit the cache's integers.
constexpr float kMaxTileNumber = 1 << 24;

// Whether a cylinder at pos covers a tile of the cache, found as the cache
// finds the tiles of an obstacle it takes.
bool touchesTile(const dtTileCache* cache, const float* pos, float radius, float height)
{
    const dtTileCacheParams* p = cache->getParams();
    const float bmin[3] = {pos[0] - radius, pos[1], pos[2] - radius};
    const float bmax[3] = {pos[0] + radius, pos[1] + height, pos[2] + radius};
    const float tileWidth = static_cast<float>(p->width) * p->cs, tileDepth = static_cast<float>(p->height) * p->cs;
    for (int axis : {0, 2}) {
        const float size = axis == 0 ? tileWidth : tileDepth;
        for (const float* bound : {bmin, bmax})
            if (!(std::fabs((bound[axis] - p->orig[axis]) / size) < kMaxTileNumber))
                return false;
    }
    if (!std::isfinite(bmin[1]) || !std::isfinite(bmax[1]))
        return false;
    dtCompressedTileRef tiles[DT_MAX_TOUCHED_TILES];
    int count = 0;
    cache->queryTiles(bmin, bmax, tiles, &count, DT_MAX_TOUCHED_TILES);
    return count > 0;
}

} // namespace

// A live obstacle of the cache, as the coming take leaves it.
struct ObstacleRequests::Change {
    enum Kind {
        KEPT,
        ADDED,
        REMOVED,
        WITHDRAWN
    }; // withdrawn: added and removed before the take

    const dtTileCacheObstacle* obstacle;
    dtObstacleRef ref;
    Kind kind;
    bool turned; // an addition refused, or a removal kept back
    int order; // of its request among the waiting ones of its kind
    dtCompressedTileRef touched[DT_MAX_TOUCHED_TILES];
    int touchedCount;

    bool marks() const { return kind == KEPT || (kind == ADDED && !turned) || (kind == REMOVED && turned); }
    bool touches(dtCompressedTileRef tile) const
    {
        return std::find(touched, touched + touchedCount, tile) != touched + touchedCount;
    }
};

ObstacleRequests::ObstacleRequests(dtTileCache* cache) : _cache(cache) {}

dtStatus ObstacleRequests::add(const float* pos, float radius, float height, dtObstacleRef* ref)
{
    if (static_cast<int>(_adds.size()) >= MAX_WAITING_ADDS)
        return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    if (!touchesTile(_cache, pos, radius, height)) {
        *ref = 0;
        return DT_SUCCESS;
    }
    dtObstacleRef added = 0;
    const dtStatus status = _cache->addObstacle(pos, radius, height, &added);
    if (dtStatusFailed(status))
        return status;
    _adds.push_back(added);
    *ref = added;
    return status;
}

void ObstacleRequests::remove(dtObstacleRef ref)
{
    if (ref)
        _removes.push_back({ref, false});
}

bool ObstacleRequests::isWaiting(dtObstacleRef ref) const
{
    return std::find(_adds.begin(), _adds.end(), ref) != _adds.end();
}

bool ObstacleRequests::slotWillFree() const
{
    if (!_removes.empty() || _members < _cache->getParams()->maxObstacles)
        return true;
    for (int i = 0; i < _cache->getObstacleCount(); ++i)
        if (_cache->getObstacle(i)->state == DT_OBSTACLE_REMOVING)
            return true;
    return false;
}

void ObstacleRequests::update(float delta, dtNavMesh* navMesh)
{
    if ((!_adds.empty() || !_removes.empty()) && !rebuildQueued())
        checkAndHandOver();
    _cache->update(delta, navMesh);
}

// Each queued rebuild is a tile pending for an obstacle still in process; the
// cache takes requests only when none is.
bool ObstacleRequests::rebuildQueued() const
{
    for (int i = 0; i < _cache->getObstacleCount(); ++i) {
        const dtTileCacheObstacle* ob = _cache->getObstacle(i);
        if ((ob->state == DT_OBSTACLE_PROCESSING || ob->state == DT_OBSTACLE_REMOVING) && ob->npending > 0)
            return true;
    }
    return false;
}

void ObstacleRequests::checkAndHandOver()
{
    // The live obstacles, with the tiles each marks: an added one's as the
    // take will find them.
    std::vector<Change> changes;
    std::vector<int> changeOfSlot(static_cast<std::size_t>(_cache->getObstacleCount()), -1);
    for (int i = 0; i < _cache->getObstacleCount(); ++i) {
        const dtTileCacheObstacle* ob = _cache->getObstacle(i);
        if (ob->state != DT_OBSTACLE_PROCESSING && ob->state != DT_OBSTACLE_PROCESSED)
            continue;
        Change c{ob, _cache->getObstacleRef(ob), Change::KEPT, false, -1, {}, 0};
        const auto added = std::find(_adds.begin(), _adds.end(), c.ref);
        if (added != _adds.end()) {
            c.kind = Change::ADDED;
            c.order = static_cast<int>(added - _adds.begin());
            float bmin[3], bmax[3];
            _cache->getObstacleBounds(ob, bmin, bmax);
            _cache->queryTiles(bmin, bmax, c.touched, &c.touchedCount, DT_MAX_TOUCHED_TILES);
        } else {
            c.touchedCount = ob->ntouched;
            std::copy(ob->touched, ob->touched + ob->ntouched, c.touched);
        }
        changeOfSlot[static_cast<std::size_t>(i)] = static_cast<int>(changes.size());
        changes.push_back(c);
    }
    // The live obstacle a removal names, or -1 for one gone already.
    const auto changeOf = [&](dtObstacleRef ref) {
        const unsigned slot = _cache->decodeObstacleIdObstacle(ref);
        return _cache->getObstacleByRef(ref) && slot < changeOfSlot.size() ? changeOfSlot[slot] : -1;
    };
    // Removals as far as the cache's queue holds them beside the additions
    // and their refusals; the rest wait for the next take.
    int room = kCacheRequests - 2 * static_cast<int>(_adds.size());
    for (std::size_t i = 0; i < _removes.size(); ++i) {
        const Removal& r = _removes[i];
        const int at = changeOf(r.ref);
        if (at < 0)
            continue;
        Change& c = changes[static_cast<std::size_t>(at)];
        if (c.kind == Change::ADDED)
            c.kind = Change::WITHDRAWN;
        else if (c.kind == Change::KEPT && room > 0) {
            c.kind = Change::REMOVED;
            c.order = static_cast<int>(i);
            --room;
        }
    }

    // Every tile the take rebuilds passes, or one change on it is turned and
    // its tiles are checked again: additions first, the latest first.
    std::vector<dtCompressedTileRef> work;
    for (const Change& c : changes)
        if (c.kind != Change::KEPT)
            work.insert(work.end(), c.touched, c.touched + c.touchedCount);
    std::sort(work.begin(), work.end());
    work.erase(std::unique(work.begin(), work.end()), work.end());
    while (!work.empty()) {
        const dtCompressedTileRef tile = work.back();
        work.pop_back();
        const char* why = checkTile(tile, changes);
        if (!why)
            continue;
        Change* culprit = nullptr;
        for (Change::Kind kind : {Change::ADDED, Change::REMOVED}) {
            for (Change& c : changes)
                if (c.kind == kind && !c.turned && c.touches(tile) && (!culprit || c.order > culprit->order))
                    culprit = &c;
            if (culprit)
                break;
        }
        if (!culprit) {
            log("NavMesh: a tile under its obstacles fails the tile builder's check (%s)", why);
            continue;
        }
        culprit->turned = true;
        const float* pos = culprit->obstacle->cylinder.pos;
        if (culprit->kind == Change::ADDED)
            log("NavMesh: an obstacle at (%g, %g, %g) is refused: %s", pos[0], pos[1], pos[2], why);
        work.insert(work.end(), culprit->touched, culprit->touched + culprit->touchedCount);
    }

    // The take then finds exactly the checked requests.
    std::vector<Removal> keptBack;
    for (Removal& r : _removes) {
        const int at = changeOf(r.ref);
        if (at < 0)
            continue;
        const Change& c = changes[static_cast<std::size_t>(at)];
        if (c.kind == Change::KEPT || c.turned) {
            if (c.turned && !r.reported) {
                const float* pos = c.obstacle->cylinder.pos;
                log("NavMesh: the obstacle at (%g, %g, %g) stays until its tiles pass the tile builder's check "
                    "without it",
                    pos[0], pos[1], pos[2]);
                r.reported = true;
            }
            keptBack.push_back(r);
        }
    }
    for (const Change& c : changes)
        if ((c.kind == Change::ADDED && c.turned) || c.kind == Change::WITHDRAWN ||
            (c.kind == Change::REMOVED && !c.turned))
            _cache->removeObstacle(c.ref);
    _removes.swap(keptBack);
    _adds.clear();
}

// The tile's stored layer with the cells of the obstacles that will mark it
// taken out, through the builder's region sweep.
const char* ObstacleRequests::checkTile(dtCompressedTileRef tile, const std::vector<Change>& changes) const
{
    const dtCompressedTile* stored = _cache->getTileByRef(tile);
    if (!stored || !stored->header)
        return nullptr;
    TileLayer layer;
    if (!layer.decode(stored->data, stored->dataSize))
        return "its stored layer does not decode";
    const dtTileCacheParams* p = _cache->getParams();
    for (const Change& c : changes)
        if (c.marks() && c.touches(tile))
            layer.markCylinder(p->cs, p->ch, c.obstacle->cylinder.pos, c.obstacle->cylinder.radius,
                               c.obstacle->cylinder.height);
    return layer.checkRegions(static_cast<int>(p->walkableClimb / p->ch));
}

} // namespace ge
