#include "engine/physics2d/PhysicsWorld.h"

#include "engine/foundation/Retained.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <typeinfo>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/physics2d/PhysicsContact.h"
#include "engine/physics2d/PhysicsHelper.h"
#include "engine/physics2d/PhysicsJoint.h"
#include "engine/physics2d/PhysicsShape.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"

namespace ge {

using physics::toCP;
using physics::toVec2;

const int PhysicsWorld::DEBUGDRAW_NONE = 0;
const int PhysicsWorld::DEBUGDRAW_SHAPE = 1;
const int PhysicsWorld::DEBUGDRAW_JOINT = 2;
const int PhysicsWorld::DEBUGDRAW_CONTACT = 4;
const int PhysicsWorld::DEBUGDRAW_ALL = 7;

namespace {

constexpr float kMinDelta = 1.1920929e-7f;
// After a long stall a fixed-rate world catches up this much time at most,
// so one frame never runs hundreds of steps.
constexpr float kMaxFixedBacklog = 0.25f;
// Step counts a frame can finish: beyond them a script's number would hang
// the client in one update.
constexpr int kMaxFixedRate = 1000;
constexpr int kMaxSubsteps = 100;

// The share of a pivot's turning terms its bodies' inverse masses must reach
// for the library's matrix to keep a usable determinant.
constexpr double kSolvableShare = 1e-12;

const cpShapeFilter kPassAll = {CP_NO_GROUP, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES};

// One query's state: its own continue flag, so a query run from another's
// callback cannot stop or resume the outer one.
template <class F>
struct Query {
    PhysicsWorld* world;
    const F* func;
    void* data;
    bool goOn;
    Vec2 start;
    Vec2 end;
};

// The library aborts on a constraint that neither of its bodies can answer:
// both kinematic, or for the rotary kinds both without rotation (a type set
// or rotation switched off from a script). Such constraints sit out the step.
bool solvable(const cpConstraint* constraint)
{
    const cpBody* a = cpConstraintGetBodyA(constraint);
    const cpBody* b = cpConstraintGetBodyB(constraint);
    const bool rotary = cpConstraintIsGearJoint(constraint) || cpConstraintIsDampedRotarySpring(constraint) ||
                        cpConstraintIsRotaryLimitJoint(constraint) || cpConstraintIsRatchetJoint(constraint) ||
                        cpConstraintIsSimpleMotor(constraint);
    const double turning = a->i_inv + b->i_inv;
    if (rotary)
        return turning > 0;
    // The pivot kinds invert a 2x2 matrix: far-off anchors on bodies that
    // hardly move (huge masses) cancel it to zero in the library's doubles.
    double reach = 0;
    if (cpConstraintIsPivotJoint(constraint))
        reach = a->i_inv * cpvlengthsq(cpPivotJointGetAnchorA(constraint)) +
                b->i_inv * cpvlengthsq(cpPivotJointGetAnchorB(constraint));
    else if (cpConstraintIsGrooveJoint(constraint))
        reach = a->i_inv * std::max(cpvlengthsq(cpGrooveJointGetGrooveA(constraint)),
                                    cpvlengthsq(cpGrooveJointGetGrooveB(constraint))) +
                b->i_inv * cpvlengthsq(cpGrooveJointGetAnchorB(constraint));
    const double moving = a->m_inv + b->m_inv;
    return moving > 0 ? moving >= kSolvableShare * reach : turning > 0;
}

PhysicsShape* shapeOf(const cpShape* shape)
{
    return static_cast<PhysicsShape*>(cpShapeGetUserData(shape));
}

} // namespace

// The library's collision callbacks, with the world as their user data.
struct PhysicsWorldCallbacks {
    static cpBool begin(cpArbiter* arbiter, cpSpace* space, cpDataPointer data)
    {
        auto* world = static_cast<PhysicsWorld*>(data);
        CP_ARBITER_GET_SHAPES(arbiter, a, b);
        PhysicsContact* contact = PhysicsContact::construct(shapeOf(a), shapeOf(b));
        if (!contact)
            return cpTrue;
        cpArbiterSetUserData(arbiter, contact);
        contact->_contactInfo = arbiter;
        return world->collisionBeginCallback(*contact);
    }

    static cpBool preSolve(cpArbiter* arbiter, cpSpace* space, cpDataPointer data)
    {
        auto* contact = static_cast<PhysicsContact*>(cpArbiterGetUserData(arbiter));
        return contact ? static_cast<PhysicsWorld*>(data)->collisionPreSolveCallback(*contact) : cpTrue;
    }

    static void postSolve(cpArbiter* arbiter, cpSpace* space, cpDataPointer data)
    {
        if (auto* contact = static_cast<PhysicsContact*>(cpArbiterGetUserData(arbiter)))
            static_cast<PhysicsWorld*>(data)->collisionPostSolveCallback(*contact);
    }

    static void separate(cpArbiter* arbiter, cpSpace* space, cpDataPointer data)
    {
        auto* contact = static_cast<PhysicsContact*>(cpArbiterGetUserData(arbiter));
        if (!contact)
            return;
        // Cleared first: a listener may remove the pair's shapes, and the
        // library must not hand this contact out again.
        cpArbiterSetUserData(arbiter, nullptr);
        static_cast<PhysicsWorld*>(data)->collisionSeparateCallback(*contact);
        delete contact;
    }

    static void postStep(cpSpace* space, void* key, void* data) { static_cast<PhysicsWorld*>(data)->runDeferred(); }

    static void rayHit(cpShape* shape, cpVect point, cpVect normal, cpFloat alpha, void* data)
    {
        auto* query = static_cast<Query<PhysicsRayCastCallbackFunc>*>(data);
        if (!query->goOn)
            return;
        PhysicsRayCastInfo info;
        info.shape = shapeOf(shape);
        info.start = query->start;
        info.end = query->end;
        info.contact = toVec2(point);
        info.normal = toVec2(normal);
        info.fraction = static_cast<float>(alpha);
        query->goOn = (*query->func)(*query->world, info, query->data);
    }

    static void shapeHit(cpShape* shape, void* data)
    {
        auto* query = static_cast<Query<PhysicsQueryRectCallbackFunc>*>(data);
        if (query->goOn)
            query->goOn = (*query->func)(*query->world, *shapeOf(shape), query->data);
    }

    static void pointHit(cpShape* shape, cpVect point, cpFloat distance, cpVect gradient, void* data)
    {
        shapeHit(shape, data);
    }

    static void collect(cpShape* shape, cpVect point, cpFloat distance, cpVect gradient, void* data)
    {
        static_cast<Vector<PhysicsShape*>*>(data)->pushBack(shapeOf(shape));
    }
};

PhysicsWorld::PhysicsWorld(Scene& scene) : _scene(&scene) {}

PhysicsWorld* PhysicsWorld::construct(Scene& scene)
{
    auto* world = new (std::nothrow) PhysicsWorld(scene);
    if (world && !world->init()) {
        delete world;
        return nullptr;
    }
    if (world)
        world->_eventDispatcher = scene.getEventDispatcher();
    return world;
}

bool PhysicsWorld::init()
{
    // The library's debug build prints a banner with its first space.
    quietUnlessVerbose([this] { _cpSpace = cpHastySpaceNew(); });
    if (!_cpSpace)
        return false;
    cpHastySpaceSetThreads(_cpSpace, 0);
    cpSpaceSetUserData(_cpSpace, this);
    cpSpaceSetGravity(_cpSpace, toCP(_gravity));
    cpCollisionHandler* handler = cpSpaceAddDefaultCollisionHandler(_cpSpace);
    handler->beginFunc = PhysicsWorldCallbacks::begin;
    handler->preSolveFunc = PhysicsWorldCallbacks::preSolve;
    handler->postSolveFunc = PhysicsWorldCallbacks::postSolve;
    handler->separateFunc = PhysicsWorldCallbacks::separate;
    handler->userData = this;
    return true;
}

PhysicsWorld::~PhysicsWorld()
{
    // Pairs still touching get their separate callback as their shapes leave
    // the space: their contacts are freed without reaching the listeners of
    // a scene being torn down.
    _destroying = true;
    removeAllJoints(true);
    // Joints still waiting to be built belong to this world: unlink and free them.
    std::vector<PhysicsJoint*> waiting;
    waiting.swap(_delayAddJoints);
    for (PhysicsJoint* joint : waiting) {
        unlinkJoint(joint);
        delete joint;
    }
    std::vector<PhysicsJoint*> leaving;
    leaving.swap(_delayRemoveJoints);
    for (PhysicsJoint* joint : leaving)
        doRemoveJoint(joint);
    removeAllBodies();
    updateBodies();
    // Changes still queued (the world went before its space unlocked) are
    // made now that the space holds no body: they free library objects and
    // let go of what they hold. Only a space still locked drops them.
    if (!isLocked())
        runDeferred();
    _deferred.clear();
    if (_cpSpace)
        cpHastySpaceFree(_cpSpace);
    if (_debugDraw)
        _debugDraw->release();
    // Not a Ref: a script still holding the world must be told here.
    ScriptEngineRegistry::dropNativeBinding(this, typeid(PhysicsWorld).name());
}

// --- settings

void PhysicsWorld::setGravity(const Vec2& gravity)
{
    // The library aborts on the undefined velocities a step would make.
    if (!physics::isFinite(gravity))
        return;
    _gravity = gravity;
    cpSpaceSetGravity(_cpSpace, toCP(gravity));
}

void PhysicsWorld::setSpeed(float speed)
{
    if (speed >= 0.0f && std::isfinite(speed))
        _speed = speed;
}

void PhysicsWorld::setUpdateRate(int rate)
{
    if (rate > 0)
        _updateRate = rate;
}

void PhysicsWorld::setFixedUpdateRate(int rate)
{
    if (rate > 0 && rate <= kMaxFixedRate)
        _fixedUpdateRate = rate;
}

void PhysicsWorld::setSubsteps(int steps)
{
    if (steps < 1 || steps > kMaxSubsteps)
        return;
    _substeps = steps;
    if (steps != 1)
        _updateRate = 1;
}

void PhysicsWorld::step(float delta)
{
    if (!_autoStep)
        update(delta, true);
}

bool PhysicsWorld::isLocked() const
{
    return _cpSpace && cpSpaceIsLocked(_cpSpace);
}

void PhysicsWorld::runWhenUnlocked(std::function<void()> f)
{
    if (!isLocked()) {
        f();
        return;
    }
    _deferred.push_back(std::move(f));
    // One callback per space unlock drains everything queued meanwhile.
    cpSpaceAddPostStepCallback(_cpSpace, PhysicsWorldCallbacks::postStep, this, this);
}

PhysicsWorld* PhysicsWorld::lockedWorldOf(cpSpace* space)
{
    return space && cpSpaceIsLocked(space) ? static_cast<PhysicsWorld*>(cpSpaceGetUserData(space)) : nullptr;
}

void PhysicsWorld::runDeferred()
{
    // Inside an edit its end drains; inside a drain its loop picks up what
    // the running changes queue.
    if (_edits > 0 || _draining)
        return;
    _draining = true;
    while (!_deferred.empty()) {
        std::vector<std::function<void()>> batch;
        batch.swap(_deferred);
        for (auto& f : batch)
            f();
    }
    _draining = false;
}

PhysicsWorld::SpaceEdit::SpaceEdit(PhysicsWorld* world) : _world(world)
{
    if (_world)
        ++_world->_edits;
}

PhysicsWorld::SpaceEdit::~SpaceEdit()
{
    if (_world && --_world->_edits == 0 && !_world->isLocked())
        _world->runDeferred();
}

// --- bodies

void PhysicsWorld::addBody(PhysicsBody* body)
{
    if (!body || body->_world == this)
        return;
    if (body->_world)
        body->_world->removeBody(body);
    addBodyOrDelay(body);
    _bodies.pushBack(body);
    body->_world = this;
}

void PhysicsWorld::addBodyOrDelay(PhysicsBody* body)
{
    if (_delayRemoveBodies.contains(body)) {
        _delayRemoveBodies.eraseObject(body);
        return;
    }
    if (!_delayAddBodies.contains(body))
        _delayAddBodies.pushBack(body);
}

void PhysicsWorld::removeBody(PhysicsBody* body)
{
    if (!body || body->_world != this)
        return;
    // Kept alive across the walk: removing the joints or the lists' entries
    // may drop the last other reference.
    const KeepAlive keepBody(body);
    // Each removal unlinks its joint from the body; one deferred while the
    // space is locked stays listed, so that the body's destruction, should it
    // come first, still finds and frees it.
    std::vector<PhysicsJoint*> joints = body->_joints;
    for (PhysicsJoint* joint : joints)
        removeJoint(joint, true);
    removeBodyOrDelay(body);
    body->_world = nullptr;
    _bodies.eraseObject(body);
}

void PhysicsWorld::removeBody(int tag)
{
    if (PhysicsBody* body = getBody(tag))
        removeBody(body);
}

void PhysicsWorld::removeBodyOrDelay(PhysicsBody* body)
{
    if (_delayAddBodies.contains(body)) {
        _delayAddBodies.eraseObject(body);
        return;
    }
    if (!isLocked())
        doRemoveBody(body);
    else if (!_delayRemoveBodies.contains(body))
        _delayRemoveBodies.pushBack(body);
}

void PhysicsWorld::removeAllBodies()
{
    Vector<PhysicsBody*> bodies = _bodies;
    for (PhysicsBody* body : bodies) {
        removeBodyOrDelay(body);
        body->_world = nullptr;
    }
    _bodies.clear();
}

PhysicsBody* PhysicsWorld::getBody(int tag) const
{
    for (PhysicsBody* body : _bodies)
        if (body->getTag() == tag)
            return body;
    return nullptr;
}

void PhysicsWorld::updateBodies()
{
    if (isLocked())
        return;
    Vector<PhysicsBody*> adding;
    std::swap(adding, _delayAddBodies);
    for (PhysicsBody* body : adding)
        doAddBody(body);
    Vector<PhysicsBody*> removing;
    std::swap(removing, _delayRemoveBodies);
    for (PhysicsBody* body : removing)
        doRemoveBody(body);
}

void PhysicsWorld::doAddBody(PhysicsBody* body)
{
    if (!body->isEnabled())
        return;
    if (!cpSpaceContainsBody(_cpSpace, body->_cpBody))
        cpSpaceAddBody(_cpSpace, body->_cpBody);
    for (PhysicsShape* shape : body->_shapes)
        addShape(shape);
}

void PhysicsWorld::doRemoveBody(PhysicsBody* body)
{
    const SpaceEdit edit(this);
    Vector<PhysicsShape*> shapes = body->_shapes;
    for (PhysicsShape* shape : shapes)
        removeShape(shape);
    if (cpSpaceContainsBody(_cpSpace, body->_cpBody))
        cpSpaceRemoveBody(_cpSpace, body->_cpBody);
}

void PhysicsWorld::addShape(PhysicsShape* shape)
{
    if (!shape)
        return;
    if (isLocked()) {
        // The queued change holds the shape until it runs, or until the world drops it.
        const Retained<PhysicsShape> held = shape;
        runWhenUnlocked([this, held] {
            PhysicsBody* body = held->getBody();
            if (body && body->_world == this && cpSpaceContainsBody(_cpSpace, body->_cpBody))
                addShape(held);
        });
        return;
    }
    for (cpShape* cpShape : shape->getCPShapes())
        if (!cpSpaceContainsShape(_cpSpace, cpShape))
            cpSpaceAddShape(_cpSpace, cpShape);
}

void PhysicsWorld::removeShape(PhysicsShape* shape)
{
    if (!shape)
        return;
    if (isLocked()) {
        const Retained<PhysicsShape> held = shape;
        runWhenUnlocked([this, held] { removeShape(held); });
        return;
    }
    const SpaceEdit edit(this);
    for (cpShape* cpShape : shape->getCPShapes())
        if (cpSpaceContainsShape(_cpSpace, cpShape))
            cpSpaceRemoveShape(_cpSpace, cpShape);
}

// --- joints

void PhysicsWorld::addJoint(PhysicsJoint* joint)
{
    if (!joint)
        return;
    // Its constraints are in that world's space, which they cannot leave for this one's.
    if (joint->_world && joint->_world != this) {
        logOnce("PhysicsWorld:addJoint: the joint (tag %d) is in another physics world; it is left there",
                joint->getTag());
        return;
    }
    // A joint taken out is its bodies' own joint again.
    for (PhysicsBody* body : {joint->_bodyA, joint->_bodyB}) {
        if (!body)
            continue;
        auto kept = std::find(body->_takenOutJoints.begin(), body->_takenOutJoints.end(), joint);
        if (kept == body->_takenOutJoints.end())
            continue;
        body->_takenOutJoints.erase(kept);
        if (std::find(body->_joints.begin(), body->_joints.end(), joint) == body->_joints.end())
            body->_joints.push_back(joint);
    }
    joint->_world = this;
    auto waiting = std::find(_delayRemoveJoints.begin(), _delayRemoveJoints.end(), joint);
    if (waiting != _delayRemoveJoints.end()) {
        _delayRemoveJoints.erase(waiting);
        return;
    }
    if (std::find(_delayAddJoints.begin(), _delayAddJoints.end(), joint) == _delayAddJoints.end())
        _delayAddJoints.push_back(joint);
}

void PhysicsWorld::removeJoint(PhysicsJoint* joint, bool destroy)
{
    if (!joint || (!joint->_world && destroy))
        return;
    // Another world's joint stays its world's: filed here as taken out, its
    // bodies would free it while that world still steps it.
    if (joint->_world && joint->_world != this) {
        logOnce("PhysicsWorld:removeJoint: the joint (tag %d) is in another physics world; it is left there",
                joint->getTag());
        return;
    }
    joint->_destroyMark = destroy;
    bool wasWaiting = false;
    auto waiting = std::find(_delayAddJoints.begin(), _delayAddJoints.end(), joint);
    if (waiting != _delayAddJoints.end()) {
        _delayAddJoints.erase(waiting);
        wasWaiting = true;
    }
    // A joint still waiting to be built has nothing in the space: it goes at
    // once, or it would stay linked to this world from no list of it.
    if (!isLocked() || wasWaiting) {
        doRemoveJoint(joint);
        return;
    }
    if (std::find(_delayRemoveJoints.rbegin(), _delayRemoveJoints.rend(), joint) == _delayRemoveJoints.rend())
        _delayRemoveJoints.push_back(joint);
}

void PhysicsWorld::removeAllJoints(bool destroy)
{
    std::list<PhysicsJoint*> joints = _joints;
    for (PhysicsJoint* joint : joints)
        removeJoint(joint, destroy);
}

void PhysicsWorld::updateJoints()
{
    if (isLocked())
        return;
    std::vector<PhysicsJoint*> adding;
    adding.swap(_delayAddJoints);
    for (PhysicsJoint* joint : adding) {
        joint->_world = this;
        if (!admitJointBodies(joint)) {
            joint->_world = nullptr;
            continue;
        }
        if (!joint->initJoint()) {
            unlinkJoint(joint);
            delete joint;
            continue;
        }
        // A joint taken out with its constraints kept is linked again.
        for (PhysicsBody* body : {joint->_bodyA, joint->_bodyB})
            if (std::find(body->_joints.begin(), body->_joints.end(), joint) == body->_joints.end())
                body->_joints.push_back(joint);
        if (std::find(_joints.begin(), _joints.end(), joint) == _joints.end())
            _joints.push_back(joint);
    }
    std::vector<PhysicsJoint*> removing;
    removing.swap(_delayRemoveJoints);
    for (PhysicsJoint* joint : removing)
        doRemoveJoint(joint);
}

bool PhysicsWorld::admitJointBodies(PhysicsJoint* joint) const
{
    // A body of another world is stepped by that world's space: one
    // constraint in two spaces breaks both. A joint to a body in no world is
    // built, as games have used such a body for an anchor.
    for (PhysicsBody* body : {joint->_bodyA, joint->_bodyB}) {
        if (!body || body->_world == this)
            continue;
        if (body->_world) {
            logOnce("PhysicsWorld:addJoint: %s is in another physics world; the joint (tag %d) is not built",
                    physics::describeBody(body).c_str(), joint->getTag());
            return false;
        }
        logOnce("PhysicsWorld:addJoint: %s is in no physics world; the joint (tag %d) is built, but that "
                "body does not move with this world",
                physics::describeBody(body).c_str(), joint->getTag());
    }
    return true;
}

void PhysicsWorld::unlinkJoint(PhysicsJoint* joint)
{
    joint->_world = nullptr;
    if (joint->_bodyA)
        joint->_bodyA->removeJoint(joint);
    if (joint->_bodyB)
        joint->_bodyB->removeJoint(joint);
}

void PhysicsWorld::doRemoveJoint(PhysicsJoint* joint)
{
    forgetJoint(joint);
    unlinkJoint(joint);
    if (joint->_destroyMark) {
        delete joint;
        return;
    }
    // Kept for the caller to add again; until then its bodies still own it,
    // so a joint a script takes out and drops goes with them.
    for (PhysicsBody* body : {joint->_bodyA, joint->_bodyB})
        if (body &&
            std::find(body->_takenOutJoints.begin(), body->_takenOutJoints.end(), joint) == body->_takenOutJoints.end())
            body->_takenOutJoints.push_back(joint);
}

void PhysicsWorld::forgetJoint(PhysicsJoint* joint)
{
    if (isLocked()) {
        // The step still walks the constraints: they leave and go once it
        // ends, and the joint (perhaps about to be deleted) no longer has them.
        std::vector<cpConstraint*> constraints;
        constraints.swap(joint->_cpConstraints);
        joint->_initDirty = true;
        runWhenUnlocked([this, constraints] {
            for (cpConstraint* constraint : constraints) {
                if (cpSpaceContainsConstraint(_cpSpace, constraint))
                    cpSpaceRemoveConstraint(_cpSpace, constraint);
                cpConstraintFree(constraint);
            }
        });
    } else {
        for (cpConstraint* constraint : joint->_cpConstraints)
            if (cpSpaceContainsConstraint(_cpSpace, constraint))
                cpSpaceRemoveConstraint(_cpSpace, constraint);
    }
    _joints.remove(joint);
    _delayAddJoints.erase(std::remove(_delayAddJoints.begin(), _delayAddJoints.end(), joint), _delayAddJoints.end());
    _delayRemoveJoints.erase(std::remove(_delayRemoveJoints.begin(), _delayRemoveJoints.end(), joint),
                             _delayRemoveJoints.end());
    joint->_world = nullptr;
}

// --- stepping

void PhysicsWorld::syncBeforeStep(Node* node, const Mat4& parentToWorld, float scaleX, float scaleY, float rotation)
{
    const Mat4 nodeToWorld = parentToWorld * node->getNodeToParentTransform();
    scaleX *= node->getScaleX();
    scaleY *= node->getScaleY();
    rotation += node->getRotation();
    if (PhysicsBody* body = node->getPhysicsBody())
        body->beforeSimulation(parentToWorld, nodeToWorld, scaleX, scaleY, rotation);
    const Vector<Node*>& children = node->getChildren();
    for (std::size_t i = 0; i < children.size(); ++i)
        syncBeforeStep(children.at(i), nodeToWorld, scaleX, scaleY, rotation);
}

void PhysicsWorld::syncAfterStep(Node* node, const Mat4& parentToWorld, float parentRotation)
{
    const Mat4 nodeToWorld = parentToWorld * node->getNodeToParentTransform();
    const float rotation = node->getRotation();
    if (PhysicsBody* body = node->getPhysicsBody())
        body->afterSimulation(parentToWorld, parentRotation);
    const Vector<Node*>& children = node->getChildren();
    for (std::size_t i = 0; i < children.size(); ++i)
        syncAfterStep(children.at(i), nodeToWorld, parentRotation + rotation);
}

void PhysicsWorld::stepSpace(float dt)
{
    benchUnsolvableJoints();
    cpHastySpaceStep(_cpSpace, dt);
    // The solver's impulses come after the bodies' own checks.
    cpSpaceEachBody(
        _cpSpace, [](cpBody* body, void*) { physics::stopOverflowingMotion(body, body->v, body->w); }, nullptr);
}

void PhysicsWorld::benchUnsolvableJoints()
{
    for (PhysicsJoint* joint : _joints) {
        for (cpConstraint* constraint : joint->_cpConstraints) {
            const bool canSolve = solvable(constraint);
            const bool inSpace = cpSpaceContainsConstraint(_cpSpace, constraint);
            if (!canSolve && inSpace)
                cpSpaceRemoveConstraint(_cpSpace, constraint);
            else if (canSolve && !inSpace)
                cpSpaceAddConstraint(_cpSpace, constraint);
        }
    }
}

void PhysicsWorld::update(float delta, bool userCall)
{
    // Contact listeners run scripts, which may drop the scene that owns this world.
    const KeepAlive keepScene(_scene);
    // A step asked for from a contact or query callback would run inside
    // the library's own.
    if (isLocked())
        return;
    if (!_delayAddBodies.empty() || !_delayRemoveBodies.empty())
        updateBodies();
    syncBeforeStep(_scene, Mat4::IDENTITY, 1.0f, 1.0f, 0.0f);
    if (!_delayAddJoints.empty() || !_delayRemoveJoints.empty())
        updateJoints();
    // NaN and infinite deltas (a script's 0/0 or 1/0) would reach the
    // library's integration, and a fixed-rate clock would keep the NaN.
    if (!(delta >= kMinDelta) || !std::isfinite(delta))
        return;

    if (userCall) {
        stepSpace(delta);
    } else if (_fixedUpdateRate) {
        _updateTime = std::min(_updateTime + delta, kMaxFixedBacklog);
        const float dt = 1.0f / _fixedUpdateRate;
        while (_updateTime > dt) {
            _updateTime -= dt;
            stepSpace(dt * _speed);
        }
    } else {
        _updateTime += delta;
        if (++_updateRateCount >= _updateRate) {
            if (_substeps >= 1) {
                const float dt = _updateTime * _speed / _substeps;
                for (int i = 0; i < _substeps; ++i) {
                    stepSpace(dt);
                    for (PhysicsBody* body : _bodies)
                        body->applyDamping(dt);
                }
            }
            _updateRateCount = 0;
            _updateTime = 0.0f;
        }
    }

    if (_debugDrawMask != DEBUGDRAW_NONE)
        debugDraw();
    syncAfterStep(_scene, Mat4::IDENTITY, 0.0f);
}

// --- contacts

void PhysicsWorld::dispatch(PhysicsContact& contact, int eventCode)
{
    contact._eventCode = static_cast<PhysicsContact::EventCode>(eventCode);
    contact._world = this;
    if (_eventDispatcher && !_destroying)
        _eventDispatcher->dispatchEvent(&contact);
}

// Contacts are reported only between bodies whose contact test bitmasks
// name each other's category, and every body starts with none: a game that
// listens for contacts without setting one hears nothing. Told once, at the
// first contact that goes unheard for it.
void PhysicsWorld::adviseOnUnheardContact()
{
    if (_contactAdviceGiven || !_eventDispatcher || !_eventDispatcher->hasEventListener(PhysicsContact::EVENT_NAME))
        return;
    _contactAdviceGiven = true;
    for (PhysicsBody* body : _bodies)
        if (body->getContactTestBitmask() != 0)
            return;
    log("physics: a contact listener hears nothing: no body in its world has a contact test bitmask. Contacts "
        "are reported only when each body's contact test bitmask shares a bit with the other's category bitmask "
        "(setContactTestBitmask on both bodies)");
}

bool PhysicsWorld::collisionBeginCallback(PhysicsContact& contact)
{
    PhysicsShape* a = contact.getShapeA();
    PhysicsShape* b = contact.getShapeB();
    PhysicsBody* bodyA = a->getBody();
    PhysicsBody* bodyB = b->getBody();
    if (bodyA && bodyB) {
        std::vector<PhysicsJoint*> joints = bodyA->getJoints();
        for (PhysicsJoint* joint : joints) {
            if (joint->isCollisionEnabled() || std::find(_joints.begin(), _joints.end(), joint) == _joints.end())
                continue;
            PhysicsBody* other = joint->getBodyA() == bodyA ? joint->getBodyB() : joint->getBodyA();
            if (other == bodyB) {
                contact._notificationEnable = false;
                return false;
            }
        }
    }
    if ((a->getCategoryBitmask() & b->getContactTestBitmask()) == 0 ||
        (a->getContactTestBitmask() & b->getCategoryBitmask()) == 0) {
        contact._notificationEnable = false;
        adviseOnUnheardContact();
    }
    bool collide;
    if (a->getGroup() != 0 && a->getGroup() == b->getGroup())
        collide = a->getGroup() > 0;
    else
        collide = (a->getCategoryBitmask() & b->getCollisionBitmask()) != 0 &&
                  (b->getCategoryBitmask() & a->getCollisionBitmask()) != 0;
    if (contact._notificationEnable)
        dispatch(contact, static_cast<int>(PhysicsContact::EventCode::BEGIN));
    if (!collide)
        return false;
    const bool result = contact._result;
    contact._result = true;
    return result;
}

bool PhysicsWorld::collisionPreSolveCallback(PhysicsContact& contact)
{
    if (!contact._notificationEnable)
        return true;
    dispatch(contact, static_cast<int>(PhysicsContact::EventCode::PRESOLVE));
    const bool result = contact._result;
    contact._result = true;
    return result;
}

void PhysicsWorld::collisionPostSolveCallback(PhysicsContact& contact)
{
    if (contact._notificationEnable)
        dispatch(contact, static_cast<int>(PhysicsContact::EventCode::POSTSOLVE));
}

void PhysicsWorld::collisionSeparateCallback(PhysicsContact& contact)
{
    if (contact._notificationEnable)
        dispatch(contact, static_cast<int>(PhysicsContact::EventCode::SEPARATE));
}

// --- queries

void PhysicsWorld::rayCast(const PhysicsRayCastCallbackFunc& func, const Vec2& point1, const Vec2& point2, void* data)
{
    if (!func)
        return;
    if (!_delayAddBodies.empty() || !_delayRemoveBodies.empty())
        updateBodies();
    const KeepAlive keepScene(_scene); // the callback runs a script, which may drop the scene
    Query<PhysicsRayCastCallbackFunc> query{this, &func, data, true, point1, point2};
    cpSpaceSegmentQuery(_cpSpace, toCP(point1), toCP(point2), 0, kPassAll, PhysicsWorldCallbacks::rayHit, &query);
}

void PhysicsWorld::queryRect(const PhysicsQueryRectCallbackFunc& func, const Rect& rect, void* data)
{
    if (!func)
        return;
    if (!_delayAddBodies.empty() || !_delayRemoveBodies.empty())
        updateBodies();
    const KeepAlive keepScene(_scene); // the callback runs a script, which may drop the scene
    Query<PhysicsQueryRectCallbackFunc> query{this, &func, data, true, Vec2(), Vec2()};
    const cpBB box =
        cpBBNew(rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width, rect.origin.y + rect.size.height);
    cpSpaceBBQuery(_cpSpace, box, kPassAll, PhysicsWorldCallbacks::shapeHit, &query);
}

void PhysicsWorld::queryPoint(const PhysicsQueryPointCallbackFunc& func, const Vec2& point, void* data)
{
    if (!func)
        return;
    if (!_delayAddBodies.empty() || !_delayRemoveBodies.empty())
        updateBodies();
    const KeepAlive keepScene(_scene); // the callback runs a script, which may drop the scene
    Query<PhysicsQueryPointCallbackFunc> query{this, &func, data, true, Vec2(), Vec2()};
    cpSpacePointQuery(_cpSpace, toCP(point), 0, kPassAll, PhysicsWorldCallbacks::pointHit, &query);
}

Vector<PhysicsShape*> PhysicsWorld::getShapes(const Vec2& point) const
{
    Vector<PhysicsShape*> shapes;
    cpSpacePointQuery(_cpSpace, toCP(point), 0, kPassAll, PhysicsWorldCallbacks::collect, &shapes);
    return shapes;
}

PhysicsShape* PhysicsWorld::getShape(const Vec2& point) const
{
    cpShape* shape = cpSpacePointQueryNearest(_cpSpace, toCP(point), 0, kPassAll, nullptr);
    return shape ? shapeOf(shape) : nullptr;
}

} // namespace ge
