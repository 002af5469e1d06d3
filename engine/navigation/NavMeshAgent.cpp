/*
 * Ties a scene node to one agent of the Detour crowd. Setters and move() only record what is
 * wanted; the mesh's step passes it on in preUpdate() and brings the crowd's result back to the
 * node in postUpdate(). The two sync flags decide which of these directions is active. _state
 * mirrors Detour's agent state: 0 is not simulated, 1 walking and 2 crossing an off-mesh link. The
 * crowd works in world space while the node is placed in its parent's space, so positions are
 * converted on the way.
 */
#include "engine/navigation/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "engine/foundation/Log.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Quaternion.h"
#include "engine/navigation/CrowdAnimation.h"
#include "engine/navigation/NavMesh.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace ge {

namespace {

// Below this speed in every axis the agent keeps its orientation.
constexpr float kTurnSpeed = 0.3f;

// The crowd's neighbour grid is walked cell by cell over an agent's radius
// and query range: both are kept within this many cells of it.
constexpr float kMaxGridCells = 64.0f;

// The crowd squares and sums these in floats: undefined, negative or huge
// values would leave undefined positions behind.
constexpr float kMaxMagnitude = 1.0e6f;

bool finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// NaN, infinity, zero and negative values all become 0, and the rest is capped at limit.
float usable(float value, float limit)
{
    return std::isfinite(value) && value > 0 ? std::min(value, limit) : 0.0f;
}

dtCrowdAgentParams toDetour(const NavMeshAgentParam& p, const dtCrowd* crowd)
{
    // The reach follows the crowd's own grid: with cells of 1.5 units, radius and query range are
    // capped at 96.
    const float reach = crowd->getGrid()->getCellSize() * kMaxGridCells;
    dtCrowdAgentParams params{};
    params.radius = usable(p.radius, reach);
    params.height = usable(p.height, kMaxMagnitude);
    params.maxAcceleration = usable(p.maxAcceleration, kMaxMagnitude);
    params.maxSpeed = usable(p.maxSpeed, kMaxMagnitude);
    params.collisionQueryRange = usable(p.collisionQueryRange, reach);
    params.pathOptimizationRange = usable(p.pathOptimizationRange, kMaxMagnitude);
    params.separationWeight = usable(p.separationWeight, kMaxMagnitude);
    params.updateFlags = p.updateFlags;
    // The crowd indexes its avoidance settings and query filters with these.
    params.obstacleAvoidanceType =
        static_cast<unsigned char>(std::min<int>(p.obstacleAvoidanceType, DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS - 1));
    params.queryFilterType =
        static_cast<unsigned char>(std::min<int>(p.queryFilterType, DT_CROWD_MAX_QUERY_FILTER_TYPE - 1));
    params.userData = nullptr;
    return params;
}

// The transform from world space into the parent's space of the node.
Mat4 worldToParent(const Node* node)
{
    return node && node->getParent() ? node->getParent()->getWorldToNodeTransform() : Mat4();
}

Vec3 toParentPoint(const Node* node, const float* p)
{
    Vec3 out;
    // The fourth component of 1 makes this a point, so the parent's translation applies;
    // syncToNode() passes 0 for a direction.
    worldToParent(node).transformVector(p[0], p[1], p[2], 1.0f, &out);
    return out;
}

} // namespace

const std::string& NavMeshAgent::getNavMeshAgentComponentName()
{
    static const std::string name = "___NavMeshAgentComponent___";
    return name;
}

NavMeshAgent* NavMeshAgent::create(const NavMeshAgentParam& param)
{
    NavMeshAgent* agent = new (std::nothrow) NavMeshAgent();
    if (!agent)
        return nullptr;
    agent->_param = param;
    agent->setName(getNavMeshAgentComponentName());
    agent->autorelease();
    return agent;
}

NavMeshAgent::NavMeshAgent() = default;

NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::setRadius(float radius)
{
    _param.radius = radius;
    markChanged();
}

void NavMeshAgent::setHeight(float height)
{
    _param.height = height;
    markChanged();
}

void NavMeshAgent::setMaxAcceleration(float maxAcceleration)
{
    _param.maxAcceleration = maxAcceleration;
    markChanged();
}

void NavMeshAgent::setMaxSpeed(float maxSpeed)
{
    _param.maxSpeed = maxSpeed;
    markChanged();
}

void NavMeshAgent::setSeparationWeight(float weight)
{
    _param.separationWeight = weight;
    markChanged();
}

void NavMeshAgent::setObstacleAvoidanceType(unsigned char type)
{
    _param.obstacleAvoidanceType = type;
    markChanged();
}

void NavMeshAgent::move(const Vec3& destination, const MoveCallback& callback)
{
    // The crowd would steer towards, and leave the agent at, an undefined place.
    if (!finite(destination))
        return;
    _destination = destination;
    _moveCallback = callback;
    markChanged();
    // Only a request. preUpdate() looks the target up on the mesh, so an agent that is not in a
    // crowd yet keeps it until it joins one.
    _moveRequested = true;
    // Only the mesh's step moves an agent: on a scene without one it would wait forever.
    Scene* scene = _owner ? _owner->getScene() : nullptr;
    if (scene && !scene->getNavMesh())
        logOnce("NavMeshAgent:move: the agent's scene has no navigation mesh (Scene:setNavMesh); it does not move");
}

void NavMeshAgent::stop()
{
    // The agent keeps its place in the crowd, but Detour steers only walking agents, so it stands
    // still. The new state reaches the crowd with the next syncToAgent().
    if (_state != 0) {
        _state = 0;
        markChanged();
    }
}

void NavMeshAgent::pause()
{
    stop();
}

void NavMeshAgent::resume()
{
    // Acts on a halted agent only, so it cannot break off a link crossing, which is state 2.
    if (_state == 0) {
        _state = 1;
        markChanged();
    }
}

Vec3 NavMeshAgent::getCurrentVelocity() const
{
    const dtCrowdAgent* agent = _crowd && _agentIndex >= 0 ? _crowd->getAgent(_agentIndex) : nullptr;
    return agent ? Vec3(agent->vel[0], agent->vel[1], agent->vel[2]) : Vec3();
}

void NavMeshAgent::completeOffMeshLink()
{
    // For a crossing the game animates itself: it returns the agent to walking, and the crowd
    // learns of it through the next syncToAgent().
    if (_crowd && _state == 2) {
        _state = 1;
        markChanged();
    }
}

void NavMeshAgent::setAutoTraverseOffMeshLink(bool enabled)
{
    // The switch belongs to the crossing in progress and is not remembered for later ones; outside
    // state 2 the call has no effect. While active is false the crowd leaves the agent where it is
    // on the link.
    if (!_crowd || _state != 2)
        return;
    if (dtCrowdAgentAnimation* anim = crowdAgentAnimation(_crowd, _agentIndex))
        anim->active = enabled;
}

OffMeshLinkData NavMeshAgent::getCurrentOffMeshLinkData() const
{
    OffMeshLinkData data;
    if (!_crowd || _state != 2)
        return data;
    if (const dtCrowdAgentAnimation* anim = crowdAgentAnimation(_crowd, _agentIndex)) {
        // Given in the parent's space, the one setPosition3D() takes, so the owner can be moved
        // between the two points directly.
        data.startPosition = toParentPoint(_owner, anim->startPos);
        data.endPosition = toParentPoint(_owner, anim->endPos);
    }
    return data;
}

Vec3 NavMeshAgent::ownerWorldPosition() const
{
    if (!_owner)
        return Vec3();
    const Mat4 world = _owner->getNodeToWorldTransform();
    // Elements 12 to 14 hold the translation of the column-major matrix.
    return Vec3(world.m[12], world.m[13], world.m[14]);
}

void NavMeshAgent::onEnter()
{
    if (isInCrowd())
        return;
    Component::onEnter();
    Scene* scene = _owner ? _owner->getScene() : nullptr;
    // The agent does not join by itself: the mesh assigns a slot, takes a reference and calls back
    // into addTo().
    if (scene && scene->getNavMesh())
        scene->getNavMesh()->addNavMeshAgent(this);
}

void NavMeshAgent::onExit()
{
    if (!isInCrowd())
        return;
    Component::onExit();
    Scene* scene = _owner ? _owner->getScene() : nullptr;
    if (scene && scene->getNavMesh())
        scene->getNavMesh()->removeNavMeshAgent(this);
}

void NavMeshAgent::addTo(dtCrowd* crowd)
{
    _crowd = crowd;
    if (!crowd)
        return;
    const Vec3 position = ownerWorldPosition();
    const dtCrowdAgentParams params = toDetour(_param, _crowd);
    // The position is passed as three floats, which relies on x, y and z lying next to each other
    // in Vec3. A full crowd returns -1, which is why other methods test the index as well as
    // _crowd.
    _agentIndex = crowd->addAgent(&position.x, &params);
}

void NavMeshAgent::removeFrom(dtCrowd* crowd)
{
    if (crowd && _agentIndex >= 0)
        crowd->removeAgent(_agentIndex);
    _crowd = nullptr;
    _agentIndex = -1;
}

void NavMeshAgent::preUpdate(float delta)
{
    // Time does not run while the agent is halted, and accepting a new target sets it back to
    // zero.
    if (_state != 0)
        _totalTimeAfterMove += delta;
    if (_moveCallback && _state != 0) {
        // A copy: the callback may replace itself through move(). The mesh's
        // walk holds the agent, so a callback that removes it leaves it alive.
        const MoveCallback callback = _moveCallback;
        callback(this, _totalTimeAfterMove);
    }
    if (_syncFlag & NODE_TO_AGENT)
        syncToAgent();
    // During a link crossing the request is kept and served once the agent walks again.
    if (_moveRequested && _crowd && _query && _agentIndex >= 0 && _state != 2) {
        // Cleared before the search, so a refused target is not searched for again in each step.
        _moveRequested = false;
        dtPolyRef ref = 0;
        float nearest[3] = {};
        bool over = false;
        const float* extents = _crowd->getQueryHalfExtents();
        _query->findNearestPoly(&_destination.x, extents, _crowd->getFilter(0), &ref, nearest, &over);
        // Said once for every agent and target: a game clicks off the mesh again and again.
        if (!ref) {
            logOnceFor("NavMeshAgent:move refused",
                       "NavMeshAgent:move: the target (%g, %g, %g) is off the navigation mesh, with no point of it "
                       "within (%g, %g, %g) of it; refused, the agent keeps what it was doing",
                       _destination.x, _destination.y, _destination.z, extents[0], extents[1], extents[2]);
            return;
        }
        // The point found may lie beside the target; over is true only when the target is above or
        // below the polygon itself.
        if (!over)
            logOnceFor("NavMeshAgent:move to the nearest point",
                       "NavMeshAgent:move: the target (%g, %g, %g) is off the navigation mesh; the agent goes to "
                       "its nearest point (%g, %g, %g)",
                       _destination.x, _destination.y, _destination.z, nearest[0], nearest[1], nearest[2]);
        _state = 1;
        _totalTimeAfterMove = 0.0f;
        _crowd->requestMoveTarget(_agentIndex, ref, nearest);
    }
}

void NavMeshAgent::syncToAgent()
{
    // Without a node (the component was taken off it) there is nothing to follow.
    dtCrowdAgent* agent = _crowd && _agentIndex >= 0 ? _crowd->getEditableAgent(_agentIndex) : nullptr;
    if (!agent || !_owner)
        return;
    const Vec3 position = ownerWorldPosition();
    // Returning here also leaves _paramChanged set, so changed parameters wait for a step with a
    // usable position.
    if (!finite(position))
        return;
    agent->npos[0] = position.x;
    agent->npos[1] = position.y;
    agent->npos[2] = position.z;
    if (_paramChanged) {
        const dtCrowdAgentParams params = toDetour(_param, _crowd);
        _crowd->updateAgentParameters(_agentIndex, &params);
        // The one place where stop(), resume() and completeOffMeshLink() take effect in the crowd.
        // It is written only after a change, so that the crowd's own transitions are not
        // overwritten in each step.
        agent->state = _state;
        _paramChanged = false;
    }
}

void NavMeshAgent::postUpdate(float delta)
{
    if (_syncFlag & AGENT_TO_NODE)
        syncToNode();
}

void NavMeshAgent::syncToNode()
{
    const dtCrowdAgent* agent = _crowd && _agentIndex >= 0 ? _crowd->getAgent(_agentIndex) : nullptr;
    if (!agent || !_owner)
        return;
    const Mat4 m = worldToParent(_owner);
    Vec3 position;
    m.transformVector(agent->npos[0], agent->npos[1], agent->npos[2], 1.0f, &position);
    _owner->setPosition3D(position);
    // Picks up transitions the crowd made itself, such as stepping onto an off-mesh link or
    // finishing one.
    _state = agent->state;
    const float* v = agent->vel;
    if (!_autoOrientation ||
        (std::fabs(v[0]) <= kTurnSpeed && std::fabs(v[1]) <= kTurnSpeed && std::fabs(v[2]) <= kTurnSpeed))
        return;
    // Builds the rotation that takes the reference axis onto the direction of travel. With axis
    // (0, 0, 1) and velocity (3, 0, 0) under an unrotated parent, the cross product is (0, 1, 0)
    // and the cosine 0: a quarter turn about y.
    Vec3 axis = _refAxis;
    axis.normalize();
    Vec3 direction;
    m.transformVector(v[0], v[1], v[2], 0.0f, &direction);
    direction.normalize();
    // Rounding can push the product of two unit vectors slightly past 1, where acos() would return
    // NaN.
    const float cosine = std::max(-1.0f, std::min(1.0f, axis.dot(direction)));
    Vec3 turnAxis;
    Vec3::cross(axis, direction, &turnAxis);
    // Parallel vectors have no cross product to turn about. A positive cosine means the axis
    // already points the right way, so the rotation is reset to none.
    if (turnAxis.lengthSquared() < 1e-12f) {
        if (cosine > 0.0f) {
            _owner->setRotationQuat(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
            return;
        }
        // Opposite directions: half a turn about any axis across the reference one.
        Vec3::cross(axis, std::fabs(axis.y) < 0.9f ? Vec3(0.0f, 1.0f, 0.0f) : Vec3(1.0f, 0.0f, 0.0f), &turnAxis);
    }
    // For opposite directions the cosine is -1 and the angle half a turn: axis (0, 0, 1) then
    // turns about (-1, 0, 0).
    _owner->setRotationQuat(Quaternion(turnAxis, std::acos(cosine)));
}

} // namespace ge
