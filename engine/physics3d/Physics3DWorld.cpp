/*
 * Runs a Bullet dynamics world over a retained list of objects and reports their contacts to
 * callbacks. A step installs or removes the ghost pair hook, lets the components sync, advances
 * the simulation, syncs them again and then delivers collisions. Adding or removing objects only
 * raises two flags, and the next step works out from the list what they stand for. Constraints
 * have no list here: they are found through the bodies they join, so they must leave before or
 * together with those bodies.
 */
#include "engine/physics3d/Physics3DWorld.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/physics3d/Physics3DComponent.h"
#include "engine/physics3d/Physics3DConstraint.h"
#include "engine/physics3d/Physics3DDebugDrawer.h"
#include "engine/physics3d/Physics3DHelper.h"
#include "engine/physics3d/Physics3DObject.h"

namespace ge {

namespace {

// Time is simulated in whole steps of 1/60 s, at most three per call, and Bullet carries a
// remainder over. A delta of 0.02 runs one step and keeps about 0.003 s; a delta of 0.11 would
// need six, so three run and the time of the other three is lost, which slows the simulation
// instead of stalling the frame.
constexpr float kFixedStep = 1.0f / 60.0f;
constexpr int kMaxSubSteps = 3;

// A collision record that keeps its objects alive while callbacks run.
struct PendingCollision {
    Physics3DCollisionInfo info;

    // Both objects must be non-null here; collisionChecking drops a manifold with an unknown side
    // before it makes a record.
    explicit PendingCollision(Physics3DCollisionInfo i) : info(std::move(i))
    {
        info.objA->retain();
        info.objB->retain();
    }
    PendingCollision(PendingCollision&& other) noexcept : info(std::move(other.info))
    {
        // The two references move along with the record. Without this the emptied source, left
        // behind when the vector grows, would release them a second time.
        other.info.objA = other.info.objB = nullptr;
    }
    PendingCollision(const PendingCollision&) = delete;
    PendingCollision& operator=(const PendingCollision&) = delete;
    PendingCollision& operator=(PendingCollision&&) = delete;
    ~PendingCollision()
    {
        if (info.objA)
            info.objA->release();
        if (info.objB)
            info.objB->release();
    }
};

bool listsConstraint(const Physics3DRigidBody* body, const Physics3DConstraint* constraint)
{
    if (!body)
        return false;
    for (unsigned int i = 0; i < body->getConstraintCount(); ++i)
        if (body->getConstraint(i) == constraint)
            return true;
    return false;
}

} // namespace

Physics3DWorld* Physics3DWorld::create(Physics3DWorldInfo* info)
{
    auto* world = new (std::nothrow) Physics3DWorld();
    if (world && world->init(info)) {
        world->autorelease();
        return world;
    }
    delete world;
    return nullptr;
}

bool Physics3DWorld::init(Physics3DWorldInfo* info)
{
    if (_btPhyiscsWorld || !info)
        return false;
    // The dispatcher needs the configuration and the world needs all four parts, so the order is
    // fixed. The world merely points to them; this object owns them and deletes them itself.
    _collisionConfiguration = new btDefaultCollisionConfiguration();
    _dispatcher = new btCollisionDispatcher(_collisionConfiguration);
    _broadphase = new btDbvtBroadphase();
    _constraintSolver = new btSequentialImpulseConstraintSolver();
    _ghostCallback = new btGhostPairCallback();
    _btPhyiscsWorld = new btDiscreteDynamicsWorld(_dispatcher, _broadphase, _constraintSolver, _collisionConfiguration);
    _btPhyiscsWorld->setGravity(toBulletVector(info->gravity));
    if (info->debugDrawEnabled)
        setDebugDrawEnable(true);
    return true;
}

Physics3DWorld::~Physics3DWorld()
{
    // Constraints are found through the bodies in _objects, so they go while that list is still
    // filled.
    removeAllPhysics3DConstraints();
    removeAllPhysics3DObjects();
    // Bullet's world clears its broadphase proxies as it is destroyed, using the broadphase and
    // the dispatcher, so it has to go before them.
    delete _btPhyiscsWorld;
    delete _ghostCallback;
    delete _constraintSolver;
    delete _broadphase;
    delete _dispatcher;
    delete _collisionConfiguration;
    delete _debugDrawer;
    // The components lose their objects and their place in this world.
    const std::vector<Physics3DComponent*> components = std::move(_physicsComponents);
    _physicsComponents.clear();
    for (Physics3DComponent* component : components) {
        // The link is cut first, so that the component no longer points to this dying world when
        // it drops its object. The loop runs over a local list, which nothing called from here can
        // change.
        component->_listedIn = nullptr;
        component->setPhysics3DObject(nullptr);
    }
}

void Physics3DWorld::setGravity(const Vec3& gravity)
{
    // One NaN or infinite component would spread through the velocities into the body positions,
    // so such a vector leaves the old gravity in place.
    if (!isFinite(gravity))
        return;
    _btPhyiscsWorld->setGravity(toBulletVector(gravity));
}

Vec3 Physics3DWorld::getGravity() const
{
    return fromBulletVector(_btPhyiscsWorld->getGravity());
}

// Makes the next step look again for collision callbacks and for ghost objects, so that several
// changes between two steps cost one scan of the list.
void Physics3DWorld::markObjectsChanged()
{
    _collisionCheckingFlag = true;
    _needGhostPairCallbackChecking = true;
}

void Physics3DWorld::addPhysics3DObject(Physics3DObject* physicsObj)
{
    if (!physicsObj || !_btPhyiscsWorld || !physicsObj->getCollisionObject() ||
        std::find(_objects.begin(), _objects.end(), physicsObj) != _objects.end())
        return;
    physicsObj->retain();
    _objects.push_back(physicsObj);
    // A rigid body has to enter through addRigidBody to get gravity and be moved by the solver.
    // Other objects are just collided with, in group 1 and with every bit of the mask set.
    if (physicsObj->getObjType() == Physics3DObject::ObjType::RIGID_BODY)
        _btPhyiscsWorld->addRigidBody(static_cast<Physics3DRigidBody*>(physicsObj)->getRigidBody());
    else
        _btPhyiscsWorld->addCollisionObject(physicsObj->getCollisionObject(), 1, -1);
    markObjectsChanged();
}

// Undoes the library side of an add. The callers take the object out of _objects beforehand and
// release it afterwards, so it is still alive throughout.
void Physics3DWorld::removeFromDynamics(Physics3DObject* physicsObj)
{
    if (physicsObj->getObjType() == Physics3DObject::ObjType::RIGID_BODY) {
        auto* body = static_cast<Physics3DRigidBody*>(physicsObj);
        // A constraint left behind would have the solver act on a body the
        // world no longer steps, and would keep both bodies alive.
        std::vector<Physics3DConstraint*> constraints;
        // Works from a copy, since each removal below shortens the body's own list.
        for (unsigned int i = 0; i < body->getConstraintCount(); ++i)
            constraints.push_back(body->getConstraint(i));
        for (Physics3DConstraint* constraint : constraints)
            removePhysics3DConstraint(constraint);
        _btPhyiscsWorld->removeRigidBody(body->getRigidBody());
    } else {
        _btPhyiscsWorld->removeCollisionObject(physicsObj->getCollisionObject());
    }
    // The link is left alone if it already names another world.
    if (physicsObj->getPhysicsWorld() == this)
        physicsObj->setPhysicsWorld(nullptr);
}

void Physics3DWorld::removePhysics3DObject(Physics3DObject* physicsObj)
{
    auto it = std::find(_objects.begin(), _objects.end(), physicsObj);
    if (it == _objects.end())
        return;
    // The pointer is not dereferenced until it has been found in the list, so null or an object of
    // another world does nothing. The release comes after the last use, as it may destroy the
    // object.
    _objects.erase(it);
    removeFromDynamics(physicsObj);
    physicsObj->release();
    markObjectsChanged();
}

void Physics3DWorld::removeAllPhysics3DObjects()
{
    std::vector<Physics3DObject*> objects;
    // The list is emptied up front, so code run by a release cannot find a half-removed object in
    // it.
    objects.swap(_objects);
    for (Physics3DObject* object : objects) {
        removeFromDynamics(object);
        object->release();
    }
    markObjectsChanged();
}

void Physics3DWorld::addPhysics3DConstraint(Physics3DConstraint* constraint, bool disableCollisionsBetweenLinkedObjs)
{
    if (!constraint || !constraint->getbtContraint() || !_btPhyiscsWorld)
        return;
    Physics3DRigidBody* bodyA = constraint->getBodyA();
    Physics3DRigidBody* bodyB = constraint->getBodyB();
    // Added once: the library would solve a twice-added constraint twice.
    if (listsConstraint(bodyA, constraint) || listsConstraint(bodyB, constraint))
        return;
    // Only between bodies this world holds: it takes a constraint out of the
    // bodies' lists as they leave, and nothing else breaks the references
    // the bodies and the constraint keep to each other.
    const auto holds = [this](Physics3DRigidBody* body) {
        return !body || std::find(_objects.begin(), _objects.end(), body) != _objects.end();
    };
    if (!holds(bodyA) || !holds(bodyB))
        return;
    // Either side may be null, for a constraint that has a single body. Each body lists the
    // constraint, which is how it is found again when that body leaves.
    if (bodyA)
        bodyA->addConstraint(constraint);
    if (bodyB)
        bodyB->addConstraint(constraint);
    _btPhyiscsWorld->addConstraint(constraint->getbtContraint(), disableCollisionsBetweenLinkedObjs);
}

void Physics3DWorld::removePhysics3DConstraint(Physics3DConstraint* constraint)
{
    if (!constraint || !constraint->getbtContraint() || !_btPhyiscsWorld)
        return;
    // The bodies' lists may hold the last references to it.
    constraint->retain();
    _btPhyiscsWorld->removeConstraint(constraint->getbtContraint());
    if (Physics3DRigidBody* bodyA = constraint->getBodyA())
        bodyA->removeConstraint(constraint);
    if (Physics3DRigidBody* bodyB = constraint->getBodyB())
        bodyB->removeConstraint(constraint);
    constraint->release();
}

void Physics3DWorld::removeAllPhysics3DConstraints()
{
    for (Physics3DObject* object : _objects) {
        if (object->getObjType() != Physics3DObject::ObjType::RIGID_BODY)
            continue;
        auto* body = static_cast<Physics3DRigidBody*>(object);
        // Removal takes the constraint out of both bodies' lists, so one that joins two bodies is
        // handled at the first and no longer met at the second.
        while (body->getConstraintCount() > 0)
            removePhysics3DConstraint(body->getConstraint(body->getConstraintCount() - 1));
    }
}

void Physics3DWorld::stepSimulate(float dt)
{
    if (!_btPhyiscsWorld)
        return;
    // A collision callback may drop the last outside reference to this world.
    retain();
    // Has to come before the simulation, which is where new overlaps are handed to ghost objects.
    setGhostPairCallback();
    // By index: a component may join or leave while nodes are moved.
    for (size_t i = 0; i < _physicsComponents.size(); ++i)
        _physicsComponents[i]->syncBeforeStep();
    // The library counts its sub-steps from the delta as an integer.
    if (dt >= 0 && std::isfinite(dt))
        _btPhyiscsWorld->stepSimulation(dt, kMaxSubSteps, kFixedStep);
    for (size_t i = 0; i < _physicsComponents.size(); ++i)
        _physicsComponents[i]->syncAfterStep();
    // Callbacks run last, when the components have already synced, so they see the results of this
    // step. A rejected delta skips the simulation alone; this part still runs.
    if (needCollisionChecking())
        collisionChecking();
    release();
}

// Gives the cached answer unless the flag was raised, so a world without callbacks does not walk
// its objects or manifolds at every step.
bool Physics3DWorld::needCollisionChecking()
{
    if (_collisionCheckingFlag) {
        _needCollisionChecking = std::any_of(_objects.begin(), _objects.end(),
                                             [](Physics3DObject* object) { return object->needCollisionCallback(); });
        _collisionCheckingFlag = false;
    }
    return _needCollisionChecking;
}

void Physics3DWorld::collisionChecking()
{
    // Every record is taken before the first callback runs: a callback may
    // remove or destroy objects, which frees the library's manifolds.
    std::vector<PendingCollision> pending;
    const int count = _dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* manifold = _dispatcher->getManifoldByIndexInternal(i);
        // A manifold can exist with no contacts, when the bounding boxes overlap but the shapes do
        // not touch.
        const int points = manifold->getNumContacts();
        if (points == 0)
            continue;
        Physics3DObject* objA = findPhysics3DObject(manifold->getBody0());
        Physics3DObject* objB = findPhysics3DObject(manifold->getBody1());
        // One side with a callback is enough. A library object that is not in _objects has no
        // counterpart to report.
        if (!objA || !objB || !(objA->needCollisionCallback() || objB->needCollisionCallback()))
            continue;
        Physics3DCollisionInfo info;
        info.objA = objA;
        info.objB = objB;
        info.collisionPointList.reserve(points);
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            info.collisionPointList.push_back(
                {fromBulletVector(point.m_localPointA), fromBulletVector(point.getPositionWorldOnA()),
                 fromBulletVector(point.m_localPointB), fromBulletVector(point.getPositionWorldOnB()),
                 fromBulletVector(point.m_normalWorldOnB)});
        }
        pending.emplace_back(std::move(info));
    }
    // Both sides get the same record in the same order, so a callback must compare objA and objB
    // to learn which one is its own. An object removed by an earlier callback is still called for
    // its remaining records; the references are dropped when pending goes out of scope.
    for (const PendingCollision& collision : pending) {
        // Copies: a callback may replace itself or the other object's.
        const Physics3DObject::CollisionCallbackFunc callbackA = collision.info.objA->getCollisionCallback();
        if (callbackA)
            callbackA(collision.info);
        const Physics3DObject::CollisionCallbackFunc callbackB = collision.info.objB->getCollisionCallback();
        if (callbackB)
            callbackB(collision.info);
    }
}

void Physics3DWorld::setGhostPairCallback()
{
    if (!_needGhostPairCallbackChecking)
        return;
    const bool hasGhost = std::any_of(_objects.begin(), _objects.end(), [](Physics3DObject* object) {
        return object->getObjType() == Physics3DObject::ObjType::GHOST_OBJECT;
    });
    // The hook is what fills a ghost object's list of overlapping objects. It costs work for every
    // new or lost pair, so it is taken out again once the last ghost has left.
    _broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(hasGhost ? _ghostCallback : nullptr);
    _needGhostPairCallbackChecking = false;
}

// A linear search that passes over objects of kind NONE, so those show up in neither collision
// records nor ray hits.
Physics3DObject* Physics3DWorld::findPhysics3DObject(const btCollisionObject* btObj) const
{
    for (Physics3DObject* object : _objects)
        if (object->getObjType() != Physics3DObject::ObjType::NONE && object->getCollisionObject() == btObj)
            return object;
    return nullptr;
}

void Physics3DWorld::setDebugDrawEnable(bool enableDebugDraw)
{
    if (!_btPhyiscsWorld)
        return;
    // The drawer is made at the first enabling and kept when drawing is turned off, which just
    // detaches it; enabling again reuses it.
    if (enableDebugDraw) {
        if (!_debugDrawer)
            _debugDrawer = new Physics3DDebugDrawer();
        _btPhyiscsWorld->setDebugDrawer(_debugDrawer);
    } else {
        _btPhyiscsWorld->setDebugDrawer(nullptr);
    }
}

bool Physics3DWorld::isDebugDrawEnabled() const
{
    return _btPhyiscsWorld && _btPhyiscsWorld->getDebugDrawer();
}

void Physics3DWorld::debugDraw(Renderer* renderer)
{
    if (!_debugDrawer || !_btPhyiscsWorld)
        return;
    // Bullet adds its lines to the drawer during debugDrawWorld, so the lines of the previous call
    // must be dropped first.
    _debugDrawer->clear();
    _btPhyiscsWorld->debugDrawWorld();
    _debugDrawer->draw(renderer, this);
}

bool Physics3DWorld::rayCast(const Vec3& startPos, const Vec3& endPos, Physics3DRayHit* result)
{
    if (!_btPhyiscsWorld || !result)
        return false;
    const btVector3 from = toBulletVector(startPos);
    const btVector3 to = toBulletVector(endPos);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    _btPhyiscsWorld->rayTest(from, to, callback);
    if (callback.hasHit()) {
        // The hit counts even if no listed object matches it: the call then returns true with
        // hitObj null, so callers must test the pointer too.
        result->hitObj = findPhysics3DObject(callback.m_collisionObject);
        result->hitPosition = fromBulletVector(callback.m_hitPointWorld);
        result->hitNormal = fromBulletVector(callback.m_hitNormalWorld);
        return true;
    }
    // After a miss the position and normal keep whatever values the caller had in them.
    result->hitObj = nullptr;
    return false;
}

} // namespace ge
