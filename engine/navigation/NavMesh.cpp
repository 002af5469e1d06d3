/*
 * Loads a tiled navigation mesh and steps the agents and obstacles that live on it. Loading reads
 * the off-mesh connections first, because the tile build is given them, then checks the file
 * header, sets up the tile cache, builds each usable tile, and creates the crowd and the query
 * last, on the finished mesh. Agents and obstacles sit in fixed slot lists that hold a reference
 * to them. Each step lets them push their state in, advances the crowd and the obstacle requests,
 * then lets them read results back. The debug drawing reads the same objects and changes none of
 * them.
 */
#include "engine/navigation/NavMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <recastnavigation/DebugDraw.h>
#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourDebugDraw.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>

#include "engine/foundation/Data.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Vector.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshFile.h"
#include "engine/navigation/NavMeshObstacle.h"
#include "engine/navigation/NavMeshUtils.h"
#include "engine/navigation/ObstacleRequests.h"
#include "engine/navigation/TileLayer.h"
#include "engine/foundation/FileUtils.h"

namespace ge {

namespace {

constexpr int kAllocatorCapacity = 32000;
// Scratch grows for tiles whose build needs more, up to this.
constexpr int kAllocatorMaxCapacity = 16 << 20;
constexpr int kMaxQueryNodes = 2048;

// The lists keep their full length with null for free slots, so size() would give the capacity
// instead of the number in use.
template <class T>
int countStored(const std::vector<T*>& list)
{
    int n = 0;
    for (T* item : list)
        n += item != nullptr;
    return n;
}

// Walks a retained copy: a callback may remove what is walked or the mesh.
template <class T, class Step>
void forEachStored(const std::vector<T*>& list, Step step)
{
    Vector<T*> copy(list.size());
    for (T* item : list)
        if (item)
            copy.pushBack(item);
    // An item that an earlier callback removed is still alive through the copy, but is no longer
    // in the list and is passed over. Items added during the walk wait for the next one.
    for (T* item : copy)
        if (std::find(list.begin(), list.end(), item) != list.end())
            step(item);
}

} // namespace

NavMesh* NavMesh::create(const std::string& navFilePath, const std::string& geomFilePath)
{
    NavMesh* mesh = new (std::nothrow) NavMesh();
    if (mesh && mesh->initWithFiles(navFilePath, geomFilePath)) {
        mesh->autorelease();
        return mesh;
    }
    // Releasing a mesh whose load failed runs the destructor, which frees whatever parts were
    // already allocated.
    if (mesh)
        mesh->release();
    return nullptr;
}

NavMesh::NavMesh() = default;

NavMesh::~NavMesh()
{
    // The components leave first, so none keeps a pointer to what is freed below.
    for (NavMeshAgent*& agent : _agentList) {
        if (agent) {
            agent->removeFrom(_crowd);
            agent->setNavMeshQuery(nullptr);
            agent->release();
            agent = nullptr;
        }
    }
    for (NavMeshObstacle*& obstacle : _obstacleList) {
        if (obstacle) {
            obstacle->removeFrom(_obstacleRequests.get());
            obstacle->release();
            obstacle = nullptr;
        }
    }
    // The tile cache was initialised with raw pointers to the allocator, the compressor and the
    // mesh process. Those members are destroyed only after this body has run, so they outlive the
    // cache. After a failed load some of these four pointers are still null, which Detour's free
    // functions accept.
    dtFreeTileCache(_tileCache);
    dtFreeCrowd(_crowd);
    dtFreeNavMesh(_navMesh);
    dtFreeNavMeshQuery(_navMeshQuery);
}

bool NavMesh::initWithFiles(const std::string& navFilePath, const std::string& geomFilePath)
{
    // A loaded mesh keeps what it loaded: its agents and obstacles point into it.
    if (_navMesh || _geomData)
        return false;
    _navFilePath = navFilePath;
    _geomFilePath = geomFilePath;
    // The order matters: loadNavMeshFile() hands the parsed connections to the mesh process. Once
    // the geometry has loaded, a failure in the second half still leaves _geomData set, so the
    // same object refuses another attempt and a new one has to be created.
    return loadGeomFile() && loadNavMeshFile();
}

bool NavMesh::loadGeomFile()
{
    const Data data = FileUtils::getInstance()->getDataFromFile(_geomFilePath);
    if (data.isNull()) {
        logOnce("NavMesh: cannot read the geometry file '%s' (missing, empty or unreadable); no navigation mesh",
                _geomFilePath.c_str());
        return false;
    }
    _geomData.reset(new (std::nothrow) OffMeshConnectionSet());
    if (!_geomData)
        return false;
    _geomData->parse(reinterpret_cast<const char*>(data.getBytes()), data.getSize());
    return true;
}

bool NavMesh::loadNavMeshFile()
{
    const Data data = FileUtils::getInstance()->getDataFromFile(_navFilePath);
    if (data.isNull()) {
        logOnce("NavMesh: cannot read the navigation file '%s' (missing, empty or unreadable); no navigation mesh",
                _navFilePath.c_str());
        return false;
    }
    navfile::Header header;
    // The header is copied out as raw bytes, so the size is checked first. Copying, instead of
    // casting the pointer, also avoids any demand on the alignment of the file buffer.
    if (data.getSize() < static_cast<std::int64_t>(sizeof header)) {
        log("NavMesh: %s is too short for a navigation file", _navFilePath.c_str());
        return false;
    }
    std::memcpy(&header, data.getBytes(), sizeof header);
    if (header.magic != navfile::kMagic || header.version != navfile::kVersion) {
        logOnce("NavMesh: %s is not a navigation file (magic %08x version %d; %08x version %d expected)",
                _navFilePath.c_str(), static_cast<unsigned>(header.magic), static_cast<int>(header.version),
                static_cast<unsigned>(navfile::kMagic), static_cast<int>(navfile::kVersion));
        return false;
    }
    // Both parameter blocks come straight from the file and size Detour's tables, so they are
    // checked before either init() sees them. A null result means they are usable.
    if (const char* why = navfile::checkParams(header.meshParams, header.cacheParams)) {
        log("NavMesh: %s has unusable mesh or tile-cache parameters: %s", _navFilePath.c_str(), why);
        return false;
    }

    _navMesh = dtAllocNavMesh();
    if (!_navMesh || dtStatusFailed(_navMesh->init(&header.meshParams)))
        return false;
    _tileCache = dtAllocTileCache();
    if (!_tileCache)
        return false;
    // These helpers must exist before the cache's init(), which stores their addresses and calls
    // them during every later tile build. The results are tested together below, because any of
    // the allocations may yield null.
    _allocator.reset(new (std::nothrow) LinearAllocator(kAllocatorCapacity));
    _compressor.reset(new (std::nothrow) FastLZCompressor());
    _meshProcess.reset(new (std::nothrow) MeshProcess(_geomData.get()));
    _obstacleRequests.reset(new (std::nothrow) ObstacleRequests(_tileCache));
    if (!_allocator || !_compressor || !_meshProcess || !_obstacleRequests ||
        dtStatusFailed(_tileCache->init(&header.cacheParams, _allocator.get(), _compressor.get(), _meshProcess.get())))
        return false;

    if (!buildTiles(data.getBytes() + sizeof header, data.getSize() - static_cast<std::int64_t>(sizeof header),
                    header.numTiles))
        return false;

    // The crowd takes the mesh's walkable radius as its largest agent radius, and Detour derives
    // its grid cell and search box from that. Changing it therefore also changes how far from the
    // mesh a move target may lie.
    _crowd = dtAllocCrowd();
    if (!_crowd || !_crowd->init(MAX_AGENTS, header.cacheParams.walkableRadius, _navMesh))
        return false;
    _navMeshQuery = dtAllocNavMeshQuery();
    if (!_navMeshQuery || dtStatusFailed(_navMeshQuery->init(_navMesh, kMaxQueryNodes)))
        return false;
    _agentList.assign(MAX_AGENTS, nullptr);
    // One slot for each obstacle the cache can hold, so the list is full no later than the cache's
    // own pool.
    _obstacleList.assign(header.cacheParams.maxObstacles, nullptr);
    return true;
}

// Walks the bytes after the header as a sequence of tile records, each followed by dataSize bytes
// of layer data. Broken framing ends the load with false, since the position of the next record is
// then unknown. A tile that is bad in itself is skipped, because its size still leads to the next
// one, so true does not mean that every tile was built.
bool NavMesh::buildTiles(const unsigned char* bytes, std::int64_t size, int tileCount)
{
    if (tileCount < 0) {
        log("NavMesh: %s has a negative tile count", _navFilePath.c_str());
        return false;
    }
    const dtTileCacheParams* params = _tileCache->getParams();
    // The climb is turned from world units into whole cells of height and rounded down: a climb of
    // 1.0 with cells of 0.3 gives 3.
    const int climb = static_cast<int>(params->walkableClimb / params->ch);
    std::int64_t pos = 0;
    for (int i = 0; i < tileCount && pos < size; ++i) {
        navfile::TileRecord record;
        if (size - pos < static_cast<std::int64_t>(sizeof record)) {
            log("NavMesh: %s ends inside a tile record", _navFilePath.c_str());
            return false;
        }
        std::memcpy(&record, bytes + pos, sizeof record);
        pos += sizeof record;
        const int dataSize = record.dataSize;
        // A zero reference or a zero size ends the list early without an error, whatever tileCount
        // says.
        if (!record.tileRef || !dataSize)
            break;
        // Compared with what remains, not by adding to pos. A negative size has to be refused
        // here, as it would move pos backwards.
        if (dataSize < 0 || dataSize > size - pos) {
            log("NavMesh: %s has a tile of %d bytes where %lld remain", _navFilePath.c_str(), dataSize,
                static_cast<long long>(size - pos));
            return false;
        }
        const unsigned char* tileBytes = bytes + pos;
        // Advanced before the tile is examined, so each continue below already stands at the next
        // record.
        pos += dataSize;
        // The cache gets the layer as settled here, never the file's bytes.
        TileLayer layer;
        if (!layer.decode(tileBytes, dataSize)) {
            log("NavMesh: %s has a malformed tile (record %d); skipped", _navFilePath.c_str(), i);
            continue;
        }
        if (const char* why = layer.settle(climb)) {
            log("NavMesh: %s has a tile the builder cannot take (record %d: %s); skipped", _navFilePath.c_str(), i,
                why);
            continue;
        }
        if (layer.droppedPortals())
            logOnce("NavMesh: %s: tile record %d links %d cell sides inside its grid to other layers; unlinked, so "
                    "the floors on either side are not joined there and agents cannot walk from one to the other "
                    "(give the builder the solid level, not only its walkable tops)",
                    _navFilePath.c_str(), i, layer.droppedPortals());
        int tileSize = 0;
        unsigned char* tileData = layer.encode(_compressor.get(), &tileSize);
        if (!tileData)
            continue;
        dtCompressedTileRef ref = 0;
        // With this flag the cache owns tileData and frees it along with the tile, but only once
        // the call succeeds. After a failure the buffer is still ours and is freed here.
        if (dtStatusFailed(_tileCache->addTile(tileData, tileSize, DT_COMPRESSEDTILE_FREE_DATA, &ref))) {
            dtFree(tileData);
            continue;
        }
        if (!ref)
            continue;
        // Tiles larger than the scratch buffer get a larger one.
        dtStatus status;
        // Only running out of scratch memory is worth another try; any other failure would repeat
        // itself. The capacity doubles each time, 32000, 64000, 128000 and so on, and the larger
        // buffer serves the tiles that follow.
        while (dtStatusDetail(status = _tileCache->buildNavMeshTile(ref, _navMesh), DT_OUT_OF_MEMORY) &&
               _allocator->capacity() < kAllocatorMaxCapacity)
            _allocator->resize(_allocator->capacity() * 2);
        // The compressed tile stays in the cache and loading goes on; the mesh merely lacks this
        // tile's polygons.
        if (dtStatusFailed(status))
            log("NavMesh: %s: tile record %d does not build", _navFilePath.c_str(), i);
    }
    return true;
}

int NavMesh::getAgentCount() const
{
    return countStored(_agentList);
}

int NavMesh::getWalkingAgentCount() const
{
    return static_cast<int>(std::count_if(_agentList.begin(), _agentList.end(),
                                          [](const NavMeshAgent* agent) { return agent && !agent->isHalted(); }));
}

int NavMesh::getObstacleCount() const
{
    return countStored(_obstacleList);
}

void NavMesh::addNavMeshAgent(NavMeshAgent* agent)
{
    // An agent already in a crowd would take a second slot and a second reference. Without a
    // crowd, as after a failed load, there is nothing to join.
    if (!agent || agent->isInCrowd() || !_crowd)
        return;
    auto slot = std::find(_agentList.begin(), _agentList.end(), nullptr);
    if (slot == _agentList.end())
        return;
    // The list's own reference, given back by removeNavMeshAgent() or the destructor. It is taken
    // before the agent learns of the crowd, so the agent cannot go away while the crowd has an
    // entry for it.
    agent->retain();
    *slot = agent;
    agent->addTo(_crowd);
    agent->setNavMeshQuery(_navMeshQuery);
}

void NavMesh::removeNavMeshAgent(NavMeshAgent* agent)
{
    auto slot = std::find(_agentList.begin(), _agentList.end(), agent);
    // The null test is needed although find() ran: searching for null stops at a free slot and
    // would look like a hit.
    if (!agent || slot == _agentList.end())
        return;
    *slot = nullptr;
    // The slot is already empty here, so a walk in progress skips this agent. The release comes
    // last because it may destroy the agent.
    agent->removeFrom(_crowd);
    agent->setNavMeshQuery(nullptr);
    agent->release();
}

void NavMesh::addNavMeshObstacle(NavMeshObstacle* obstacle)
{
    if (!obstacle || obstacle->isInTileCache() || !_obstacleRequests)
        return;
    // Mirrors the agent list: first free slot, one reference for the list, and silence when the
    // list is full.
    auto slot = std::find(_obstacleList.begin(), _obstacleList.end(), nullptr);
    if (slot == _obstacleList.end())
        return;
    obstacle->retain();
    *slot = obstacle;
    obstacle->addTo(_obstacleRequests.get());
}

void NavMesh::removeNavMeshObstacle(NavMeshObstacle* obstacle)
{
    auto slot = std::find(_obstacleList.begin(), _obstacleList.end(), obstacle);
    if (!obstacle || slot == _obstacleList.end())
        return;
    *slot = nullptr;
    // The removal goes to the request queue, not straight to the tile cache, and the reference is
    // dropped only after the obstacle has been detached.
    obstacle->removeFrom(_obstacleRequests.get());
    obstacle->release();
}

void NavMesh::update(float delta)
{
    // Written as a negated comparison so that NaN is refused along with negative values; infinity
    // needs the second test. A delta of zero passes and runs a full step.
    if (!(delta >= 0) || !std::isfinite(delta))
        return;
    // A move callback may release the mesh (a scene that drops it).
    retain();
    // Nodes and new move targets must reach the crowd before it is stepped, or they would take
    // effect one step late. The postUpdate() walks further down then hand out this step's results.
    forEachStored(_agentList, [delta](NavMeshAgent* agent) { agent->preUpdate(delta); });
    forEachStored(_obstacleList, [delta](NavMeshObstacle* obstacle) { obstacle->preUpdate(delta); });
    if (_crowd)
        _crowd->update(delta, nullptr);
    if (_obstacleRequests)
        _obstacleRequests->update(delta, _navMesh);
    forEachStored(_agentList, [delta](NavMeshAgent* agent) { agent->postUpdate(delta); });
    forEachStored(_obstacleList, [delta](NavMeshObstacle* obstacle) { obstacle->postUpdate(delta); });
    // Must stay the last statement: if a callback dropped the mesh, this destroys it.
    release();
}

void NavMesh::debugDraw(Renderer* renderer)
{
    if (!_isDebugDrawEnabled)
        return;
    // The drawer collects primitives until draw() at the end, so the previous frame's are thrown
    // away first.
    _debugDraw.clear();
    drawObstacles();
    // The surface and the agents are translucent and overlap; with depth writes off they do not
    // hide one another. The setting is restored before the batch is drawn.
    _debugDraw.depthMask(false);
    if (_navMesh && _navMeshQuery)
        duDebugDrawNavMeshWithClosedList(&_debugDraw, *_navMesh, *_navMeshQuery,
                                         DU_DRAWNAVMESH_OFFMESHCONS | DU_DRAWNAVMESH_CLOSEDLIST);
    drawAgents();
    drawOffMeshConnections();
    _debugDraw.depthMask(true);
    _debugDraw.draw(renderer, this);
}

void NavMesh::drawObstacles()
{
    if (!_tileCache)
        return;
    for (NavMeshObstacle* obstacle : _obstacleList) {
        if (!obstacle)
            continue;
        const dtTileCacheObstacle* ob = _tileCache->getObstacleByRef(obstacle->getObstacleRef());
        // A request may not have reached the cache yet, or its entry may already be gone, so an
        // obstacle in the list can have nothing to draw.
        if (!ob || ob->state == DT_OBSTACLE_EMPTY)
            continue;
        float bmin[3], bmax[3];
        _tileCache->getObstacleBounds(ob, bmin, bmax);
        unsigned int color = duRGBA(0, 0, 0, 0);
        if (ob->state == DT_OBSTACLE_PROCESSING)
            color = duRGBA(255, 255, 0, 128);
        else if (ob->state == DT_OBSTACLE_PROCESSED)
            color = duRGBA(255, 192, 0, 192);
        else if (ob->state == DT_OBSTACLE_REMOVING)
            color = duRGBA(220, 0, 0, 128);
        duDebugDrawCylinder(&_debugDraw, bmin[0], bmin[1], bmin[2], bmax[0], bmax[1], bmax[2], color);
        duDebugDrawCylinderWire(&_debugDraw, bmin[0], bmin[1], bmin[2], bmax[0], bmax[1], bmax[2], duDarkenCol(color),
                                2);
    }
}

namespace {

// Colours of the crowd agent's target state (failed, valid, requesting,
// waiting for the queue, waiting for the path, velocity), at an alpha.
unsigned int targetStateColor(unsigned char state, int alpha)
{
    switch (state) {
    case DT_CROWDAGENT_TARGET_FAILED: return duRGBA(255, 32, 16, alpha);
    case DT_CROWDAGENT_TARGET_REQUESTING:
    case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE: return duRGBA(208, 192, 224, alpha);
    case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH: return duRGBA(173, 109, 237, alpha);
    case DT_CROWDAGENT_TARGET_VELOCITY: return duRGBA(141, 237, 109, alpha);
    // Covers both an agent without a target and one with a valid path.
    default: return duRGBA(220, 220, 220, alpha);
    }
}

} // namespace

void NavMesh::drawAgents()
{
    if (!_crowd)
        return;
    // Drawn in two passes, so the translucent bodies of all agents come before the rings and
    // velocity arrows. This pass takes the size set on the component, the second the size the
    // crowd really uses, which toDetour() may have limited.
    for (NavMeshAgent* agent : _agentList) {
        const dtCrowdAgent* ag =
            agent && agent->getAgentIndex() >= 0 ? _crowd->getAgent(agent->getAgentIndex()) : nullptr;
        if (!ag)
            continue;
        const float* p = ag->npos;
        const float r = agent->getRadius();
        const float h = agent->getHeight();
        duDebugDrawCircle(&_debugDraw, p[0], p[1], p[2], r, duRGBA(0, 0, 0, 32), 2.0f);
        duDebugDrawCylinder(&_debugDraw, p[0] - r, p[1] + r * 0.1f, p[2] - r, p[0] + r, p[1] + h, p[2] + r,
                            targetStateColor(ag->targetState, 128));
    }
    for (NavMeshAgent* agent : _agentList) {
        const dtCrowdAgent* ag =
            agent && agent->getAgentIndex() >= 0 ? _crowd->getAgent(agent->getAgentIndex()) : nullptr;
        if (!ag)
            continue;
        const float* p = ag->npos;
        const float r = ag->params.radius;
        const float h = ag->params.height;
        duDebugDrawCircle(&_debugDraw, p[0], p[1] + h, p[2], r, targetStateColor(ag->targetState, 192), 2.0f);
        // The arrow ends where the agent would be after one second at its present velocity.
        duDebugDrawArrow(&_debugDraw, p[0], p[1] + h, p[2], p[0] + ag->vel[0], p[1] + h + ag->vel[1], p[2] + ag->vel[2],
                         0.0f, 0.4f, duRGBA(0, 0, 0, 160), 2.0f);
    }
}

void NavMesh::drawOffMeshConnections()
{
    if (!_geomData)
        return;
    const unsigned int base = duRGBA(0, 0, 0, 64);
    const unsigned int arc = duRGBA(192, 0, 128, 192);
    _debugDraw.begin(DU_DRAW_LINES, 2.0f);
    for (int i = 0; i < _geomData->count; ++i) {
        // Six floats for each connection, start point then end point: connection 2 begins at index
        // 12 and its end at index 15.
        const float* v = &_geomData->verts[i * 6];
        _debugDraw.vertex(v[0], v[1], v[2], base);
        _debugDraw.vertex(v[0], v[1] + 0.2f, v[2], base);
        _debugDraw.vertex(v[3], v[4], v[5], base);
        _debugDraw.vertex(v[3], v[4] + 0.2f, v[5], base);
        duAppendCircle(&_debugDraw, v[0], v[1] + 0.1f, v[2], _geomData->radii[i], base);
        duAppendCircle(&_debugDraw, v[3], v[4] + 0.1f, v[5], _geomData->radii[i], base);
        // The two sizes are the arrow heads at the start and the end. Bit 0 of dirs marks a link
        // usable both ways, which gets a head at each end; a one-way link has one only at its end.
        duAppendArc(&_debugDraw, v[0], v[1], v[2], v[3], v[4], v[5], 0.25f, (_geomData->dirs[i] & 1) ? 0.6f : 0.0f,
                    0.6f, arc);
    }
    _debugDraw.end();
}

} // namespace ge
