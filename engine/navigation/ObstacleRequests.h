#pragma once
// The obstacle requests of a tile cache, checked before the cache rebuilds
// tiles for them. The cache takes all waiting requests at once when no tile
// rebuild is queued, then rebuilds each touched tile from its stored layer with
// the cells of its obstacles made unwalkable. Its builder has fixed tables for
// the regions of a layer; obstacles split regions. So the requests wait here
// until that moment, and every tile whose obstacles they change is marked and
// checked as the builder would take it first: an added obstacle that would make
// a tile fail is refused, and a removal that would is kept back (the obstacle
// stays) until the tile passes without it.
#include <vector>

#include <recastnavigation/DetourTileCache.h>

class dtNavMesh;

namespace ge {

class ObstacleRequests {
public:
    // Added obstacles waiting at once (refusing each takes a request too).
    static constexpr int MAX_WAITING_ADDS = 32;

    explicit ObstacleRequests(dtTileCache* cache);

    dtTileCache* cache() const { return _cache; }

    // A cylinder obstacle, cut out once checked. Fails with no reference when
    // every obstacle slot of the cache is held (DT_OUT_OF_MEMORY) or the
    // waiting list is full (DT_BUFFER_TOO_SMALL); the caller tries again later.
    // A cylinder over no tile has nothing to cut out and is not made: it
    // succeeds with the reference 0. (The cache changes an obstacle's state
    // only as it rebuilds the obstacle's tiles: one over none would never be
    // taken, nor removed, and would hold its slot for good.)
    dtStatus add(const float* pos, float radius, float height, dtObstacleRef* ref);
    void remove(dtObstacleRef ref);

    // An added obstacle not yet handed to the cache.
    bool isWaiting(dtObstacleRef ref) const;

    // The mesh's obstacles, each holding at most one place in the cache
    // and one asked for.
    void join() { ++_members; }
    void leave() { --_members; }
    // A held slot will come back without an obstacle giving up its place: a
    // removal waits or is under way, or there are fewer obstacles than slots
    // (so some slot holds a place asked for, whose old place then goes).
    bool slotWillFree() const;

    // The cache's step: the waiting requests are checked and handed over
    // when the cache is about to take them.
    void update(float delta, dtNavMesh* navMesh);

private:
    struct Removal {
        dtObstacleRef ref;
        bool reported; // kept back already, with a log line
    };
    struct Change;

    bool rebuildQueued() const;
    void checkAndHandOver();
    const char* checkTile(dtCompressedTileRef tile, const std::vector<Change>& changes) const;

    dtTileCache* _cache; // the navigation mesh's, which outlives every call here
    std::vector<dtObstacleRef> _adds;
    std::vector<Removal> _removes;
    int _members = 0;
};

} // namespace ge
