#include "engine/navigation/NavMeshObstacle.h"

#include <algorithm>
#include <new>

#include <recastnavigation/DetourTileCache.h>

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

} // namespace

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

void NavMeshObstacle::addTo(ObstacleRequests* requests)
{
    _requests = requests;
    if (!requests)
        return;
    const Vec3 position = ownerWorldPosition();
    requests->add(&position.x, cacheRadius(requests->cache(), _radius), _height, &_obstacleRef);
}

void NavMeshObstacle::removeFrom(ObstacleRequests* requests)
{
    if (requests && _obstacleRef != NO_OBSTACLE)
        requests->remove(_obstacleRef);
    _requests = nullptr;
    _obstacleRef = NO_OBSTACLE;
}

void NavMeshObstacle::preUpdate(float delta)
{
    if (_syncFlag & NODE_TO_OBSTACLE)
        syncToObstacle();
}

void NavMeshObstacle::postUpdate(float delta)
{
    if (_syncFlag & OBSTACLE_TO_NODE)
        syncToNode();
}

void NavMeshObstacle::syncToObstacle()
{
    const dtTileCacheObstacle* ob = _requests ? _requests->cache()->getObstacleByRef(_obstacleRef) : nullptr;
    if (!ob || !_owner)
        return;
    const Vec3 position = ownerWorldPosition();
    const float* pos = ob->cylinder.pos;
    const float radius = cacheRadius(_requests->cache(), _radius);
    if (position.x == pos[0] && position.y == pos[1] && position.z == pos[2] && ob->cylinder.radius == radius &&
        ob->cylinder.height == _height)
        return;
    // The cache cuts a moved or resized obstacle afresh under a new reference.
    _requests->remove(_obstacleRef);
    _obstacleRef = NO_OBSTACLE;
    _requests->add(&position.x, radius, _height, &_obstacleRef);
}

void NavMeshObstacle::syncToNode()
{
    const dtTileCacheObstacle* ob = _requests ? _requests->cache()->getObstacleByRef(_obstacleRef) : nullptr;
    if (!ob || !_owner)
        return;
    const Mat4 m = _owner->getParent() ? _owner->getParent()->getWorldToNodeTransform() : Mat4();
    Vec3 position;
    m.transformVector(ob->cylinder.pos[0], ob->cylinder.pos[1], ob->cylinder.pos[2], 1.0f, &position);
    _owner->setPosition3D(position);
    _radius = ob->cylinder.radius;
    _height = ob->cylinder.height;
}

} // namespace ge
