#include "engine/navigation/NavMeshObstacle.h"

#include <algorithm>
#include <new>

#include <recastnavigation/DetourTileCache.h>

#include "engine/foundation/Log.h"
#include "engine/foundation/Mat4.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/ObstacleRequests.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace ge {

namespace {

// The cache walks every tile under an obstacle (and records at most eight):
// the radius it is given stays within a few tiles.
float cacheRadius(const dtTileCache* cache, float radius)
{
    const dtTileCacheParams* p = cache->getParams();
    return std::min(radius, 4.0f * p->cs * static_cast<float>(std::min(p->width, p->height)));
}

// An obstacle the cache holds or is cutting out (not one on its way out).
const dtTileCacheObstacle* liveObstacle(dtTileCache* cache, unsigned int ref)
{
    const dtTileCacheObstacle* ob = ref == NavMeshObstacle::NO_OBSTACLE ? nullptr : cache->getObstacleByRef(ref);
    return ob && (ob->state == DT_OBSTACLE_PROCESSING || ob->state == DT_OBSTACLE_PROCESSED) ? ob : nullptr;
}

} // namespace

NavMeshObstacle::Place NavMeshObstacle::placeOf(const dtTileCacheObstacle* ob)
{
    return {Vec3(ob->cylinder.pos[0], ob->cylinder.pos[1], ob->cylinder.pos[2]), ob->cylinder.radius,
            ob->cylinder.height};
}

const std::string& NavMeshObstacle::getNavMeshObstacleComponentName()
{
    static const std::string name = "___NavMeshObstacleComponent___";
    return name;
}

NavMeshObstacle* NavMeshObstacle::create(float radius, float height)
{
    NavMeshObstacle* obstacle = new (std::nothrow) NavMeshObstacle();
    if (!obstacle)
        return nullptr;
    obstacle->initWith(radius, height);
    obstacle->autorelease();
    return obstacle;
}

bool NavMeshObstacle::initWith(float radius, float height)
{
    _radius = radius;
    _height = height;
    setName(getNavMeshObstacleComponentName());
    return true;
}

Vec3 NavMeshObstacle::ownerWorldPosition() const
{
    if (!_owner)
        return Vec3();
    const Mat4 world = _owner->getNodeToWorldTransform();
    return Vec3(world.m[12], world.m[13], world.m[14]);
}

void NavMeshObstacle::onEnter()
{
    if (isInTileCache())
        return;
    Component::onEnter();
    Scene* scene = _owner ? _owner->getScene() : nullptr;
    if (scene && scene->getNavMesh())
        scene->getNavMesh()->addNavMeshObstacle(this);
}

void NavMeshObstacle::onExit()
{
    if (!isInTileCache())
        return;
    Component::onExit();
    Scene* scene = _owner ? _owner->getScene() : nullptr;
    if (scene && scene->getNavMesh())
        scene->getNavMesh()->removeNavMeshObstacle(this);
}

NavMeshObstacle::Place NavMeshObstacle::wantedPlace() const
{
    return {ownerWorldPosition(), cacheRadius(_requests->cache(), _radius), _height};
}

void NavMeshObstacle::addTo(ObstacleRequests* requests)
{
    _requests = requests;
    if (!requests)
        return;
    requests->join();
    _place = wantedPlace();
    _waiting = true;
    requestPlace();
}

void NavMeshObstacle::removeFrom(ObstacleRequests* requests)
{
    if (requests && _requests) {
        for (unsigned int ref : {_obstacleRef, _movingRef})
            if (ref != NO_OBSTACLE)
                requests->remove(ref);
        requests->leave();
    }
    _requests = nullptr;
    _obstacleRef = NO_OBSTACLE;
    _movingRef = NO_OBSTACLE;
    _waiting = false;
    _reported = false;
}

void NavMeshObstacle::preUpdate(float delta)
{
    settleMove();
    if (_syncFlag & NODE_TO_OBSTACLE)
        syncToObstacle();
}

void NavMeshObstacle::postUpdate(float delta)
{
    if (_syncFlag & OBSTACLE_TO_NODE)
        syncToNode();
}

// Once the requests have handed the place asked for to the cache: taken, the
// old place goes; refused, the old place stays (and the refused one is not
// asked for again until the node leaves it). A place that could not be asked
// for yet is tried again.
void NavMeshObstacle::settleMove()
{
    if (!_requests)
        return;
    if (_movingRef != NO_OBSTACLE && !_requests->isWaiting(_movingRef)) {
        if (liveObstacle(_requests->cache(), _movingRef)) {
            if (_obstacleRef != NO_OBSTACLE)
                _requests->remove(_obstacleRef);
            _obstacleRef = _movingRef;
        }
        _movingRef = NO_OBSTACLE;
    }
    requestPlace();
}

// One place is asked for at a time; one that cannot be is tried again at the
// next update. The first wait is logged: one moving every frame could wait
// at every move.
void NavMeshObstacle::requestPlace()
{
    if (!_waiting || _movingRef != NO_OBSTACLE)
        return;
    dtObstacleRef ref = 0;
    const dtStatus status = _requests->add(&_place.position.x, _place.radius, _place.height, &ref);
    if (dtStatusSucceed(status)) {
        _waiting = false;
        if (ref) {
            _movingRef = ref;
            return;
        }
        // Off the tiles: nothing stands for it, and the old place goes.
        if (_obstacleRef != NO_OBSTACLE)
            _requests->remove(_obstacleRef);
        _obstacleRef = NO_OBSTACLE;
        return;
    }
    const bool noSlot = dtStatusDetail(status, DT_OUT_OF_MEMORY);
    if (!_reported) {
        const Vec3& p = _place.position;
        if (noSlot)
            log("NavMesh: all %d obstacle slots are held; the obstacle for (%g, %g, %g) waits for one",
                _requests->cache()->getParams()->maxObstacles, p.x, p.y, p.z);
        else
            log("NavMesh: %d obstacles wait to be cut out already; the obstacle for (%g, %g, %g) waits its turn",
                ObstacleRequests::MAX_WAITING_ADDS, p.x, p.y, p.z);
        _reported = true;
    }
    // With no slot coming back, the old place gives its own up for the new
    // one: in a mesh of one slot there is no other way to move.
    if (noSlot && _obstacleRef != NO_OBSTACLE && !_requests->slotWillFree()) {
        _requests->remove(_obstacleRef);
        _obstacleRef = NO_OBSTACLE;
    }
}

void NavMeshObstacle::syncToObstacle()
{
    if (!_requests || !_owner)
        return;
    const Place wanted = wantedPlace();
    if (wanted == _place)
        return;
    _place = wanted;
    // Moved back to where it stands: nothing to ask for.
    const dtTileCacheObstacle* standing =
        _movingRef == NO_OBSTACLE ? liveObstacle(_requests->cache(), _obstacleRef) : nullptr;
    _waiting = !standing || !(placeOf(standing) == wanted);
    requestPlace();
}

void NavMeshObstacle::syncToNode()
{
    // A place still to be asked for is the node's own: the node stays.
    if (!_requests || !_owner || _waiting)
        return;
    const dtTileCacheObstacle* ob = liveObstacle(_requests->cache(), _movingRef);
    if (!ob)
        ob = liveObstacle(_requests->cache(), _obstacleRef);
    if (!ob)
        return;
    const Mat4 m = _owner->getParent() ? _owner->getParent()->getWorldToNodeTransform() : Mat4();
    Vec3 position;
    m.transformVector(ob->cylinder.pos[0], ob->cylinder.pos[1], ob->cylinder.pos[2], 1.0f, &position);
    _owner->setPosition3D(position);
    _radius = ob->cylinder.radius;
    _height = ob->cylinder.height;
}

} // namespace ge
