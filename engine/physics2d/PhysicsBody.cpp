#include "engine/physics2d/PhysicsBody.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/Retained.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/physics2d/PhysicsHelper.h"
#include "engine/physics2d/PhysicsJoint.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace ge {

using physics::isFinite;
using physics::toCP;
using physics::toVec2;

const char* const PhysicsBody::COMPONENT_NAME = "PhysicsBody";

namespace {

constexpr float kDefaultMass = 1.0f;
constexpr float kDefaultMoment = 200.0f;
constexpr double kDegreesToAngle = -0.017453292519943295;
// A moment far below the mass (a script's setMass(1e38) or setMoment(1e-30))
// leaves the library's joint equations without a solution, and it aborts:
// the library's moment stays within this share of the mass.
constexpr double kMinMomentPerMass = 1e-6;

void positionFunc(cpBody* body, cpFloat dt)
{
    physics::stopOverflowingMotion(body, cpvadd(body->p, cpvmult(cpvadd(body->v, body->v_bias), dt)),
                                   body->a + (body->w + body->w_bias) * dt);
    cpBodyUpdatePosition(body, dt);
}

// The library integrates with the space gravity only where the body wants it,
// then caps the speeds.
void velocityFunc(cpBody* cpBody, cpVect gravity, cpFloat damping, cpFloat dt)
{
    auto* body = static_cast<PhysicsBody*>(cpBodyGetUserData(cpBody));
    if (!body->isGravityEnabled())
        gravity = cpvzero;
    physics::stopOverflowingMotion(
        cpBody, cpvadd(cpvmult(cpBody->v, damping), cpvmult(cpvadd(gravity, cpvmult(cpBody->f, cpBody->m_inv)), dt)),
        cpBody->w * damping + cpBody->t * cpBody->i_inv * dt);
    cpBodyUpdateVelocity(cpBody, gravity, damping, dt);
    if (cpBodyGetType(cpBody) == CP_BODY_TYPE_KINEMATIC)
        return;
    // Limits a script left undefined or negative cap nothing.
    cpVect v = cpBodyGetVelocity(cpBody);
    const double limit = body->getVelocityLimit();
    const double speedSquared = cpvlengthsq(v);
    if (limit >= 0 && speedSquared > limit * limit)
        cpBodySetVelocity(cpBody, cpvmult(v, limit / (std::sqrt(speedSquared) + 1.1754944e-38)));
    const double angularLimit = body->getAngularVelocityLimit();
    const double w = cpBodyGetAngularVelocity(cpBody);
    if (angularLimit >= 0 && std::fabs(w) > angularLimit)
        cpBodySetAngularVelocity(cpBody, std::copysign(angularLimit, w));
    cpBodySetForce(cpBody, cpvzero);
    cpBodySetTorque(cpBody, 0);
}

// The world whose space holds the shape: taking it out tells listeners.
PhysicsWorld* spaceWorldOf(const PhysicsShape* shape)
{
    for (cpShape* cpShape : shape->getCPShapes())
        if (cpSpace* space = cpShapeGetSpace(cpShape))
            return static_cast<PhysicsWorld*>(cpSpaceGetUserData(space));
    return nullptr;
}

} // namespace

std::string physics::describeBody(const PhysicsBody* body)
{
    const Node* node = body->getNode();
    if (node && !node->getName().empty())
        return "the body of node '" + node->getName() + "'";
    return (node ? "the body of a node with no name, tag " : "a body on no node, tag ") +
           std::to_string(body->getTag());
}

template <class Init>
PhysicsBody* PhysicsBody::createBody(Init&& init)
{
    return initAndAutorelease(new (std::nothrow) PhysicsBody(), std::forward<Init>(init));
}

PhysicsBody::PhysicsBody()
{
    _name = COMPONENT_NAME;
}

PhysicsBody::~PhysicsBody()
{
    // Joints still linked here go with the body; the world forgets them first.
    std::vector<PhysicsJoint*> joints;
    joints.swap(_joints);
    // A joint to a body in the world can keep this body's library body in a
    // locked space's solver, even when this body is in no world.
    PhysicsWorld* stepping = nullptr;
    for (PhysicsJoint* joint : joints) {
        for (cpConstraint* constraint : joint->_cpConstraints)
            if (PhysicsWorld* world = PhysicsWorld::lockedWorldOf(cpConstraintGetSpace(constraint)))
                stepping = world;
        if (joint->_world)
            joint->_world->forgetJoint(joint);
        PhysicsBody* other = joint->getBodyA() == this ? joint->getBodyB() : joint->getBodyA();
        if (other && other != this)
            other->removeJoint(joint);
        delete joint;
    }
    std::vector<PhysicsJoint*> takenOut;
    takenOut.swap(_takenOutJoints);
    for (PhysicsJoint* joint : takenOut) {
        PhysicsBody* other = joint->getBodyA() == this ? joint->getBodyB() : joint->getBodyA();
        if (other && other != this)
            other->_takenOutJoints.erase(
                std::remove(other->_takenOutJoints.begin(), other->_takenOutJoints.end(), joint),
                other->_takenOutJoints.end());
        delete joint;
    }
    for (PhysicsShape* shape : _shapes)
        shape->_body = nullptr;
    _shapes.clear();
    if (!_cpBody)
        return;
    cpBodySetUserData(_cpBody, nullptr);
    if (stepping)
        stepping->runWhenUnlocked([body = _cpBody] { cpBodyFree(body); });
    else
        cpBodyFree(_cpBody);
}

PhysicsBody* PhysicsBody::create()
{
    return createBody([](PhysicsBody* body) { return body->init(); });
}

PhysicsBody* PhysicsBody::create(float mass)
{
    return createBody([&](PhysicsBody* body) {
        body->_mass = mass;
        body->_massDefault = false;
        return body->init();
    });
}

PhysicsBody* PhysicsBody::create(float mass, float moment)
{
    return createBody([&](PhysicsBody* body) {
        body->_mass = mass;
        body->_moment = moment;
        body->_massDefault = false;
        body->_momentDefault = false;
        return body->init();
    });
}

PhysicsBody* PhysicsBody::createWithShape(PhysicsShape* shape, bool edge)
{
    if (!shape)
        return nullptr;
    PhysicsBody* body = create();
    if (!body)
        return nullptr;
    body->addShape(shape, true);
    if (edge)
        body->setDynamic(false);
    return body;
}

PhysicsBody* PhysicsBody::createCircle(float radius, const PhysicsMaterial& material, const Vec2& offset)
{
    return createWithShape(PhysicsShapeCircle::create(radius, material, offset), false);
}

PhysicsBody* PhysicsBody::createBox(const Size& size, const PhysicsMaterial& material, const Vec2& offset)
{
    return createWithShape(PhysicsShapeBox::create(size, material, offset), false);
}

PhysicsBody* PhysicsBody::createPolygon(const Vec2* points, int count, const PhysicsMaterial& material,
                                        const Vec2& offset)
{
    return createWithShape(PhysicsShapePolygon::create(points, count, material, offset), false);
}

PhysicsBody* PhysicsBody::createEdgeSegment(const Vec2& a, const Vec2& b, const PhysicsMaterial& material, float border)
{
    return createWithShape(PhysicsShapeEdgeSegment::create(a, b, material, border), true);
}

PhysicsBody* PhysicsBody::createEdgeBox(const Size& size, const PhysicsMaterial& material, float border,
                                        const Vec2& offset)
{
    return createWithShape(PhysicsShapeEdgeBox::create(size, material, border, offset), true);
}

PhysicsBody* PhysicsBody::createEdgePolygon(const Vec2* points, int count, const PhysicsMaterial& material,
                                            float border)
{
    return createWithShape(PhysicsShapeEdgePolygon::create(points, count, material, border), true);
}

PhysicsBody* PhysicsBody::createEdgeChain(const Vec2* points, int count, const PhysicsMaterial& material, float border)
{
    return createWithShape(PhysicsShapeEdgeChain::create(points, count, material, border), true);
}

bool PhysicsBody::init()
{
    // A second library body would leave the first in the space, pointing here.
    if (_cpBody)
        return false;
    // Values given to create() must not reach the library's hard checks.
    if (!(_mass > 0) || !std::isfinite(_mass))
        _mass = kDefaultMass;
    if (!(_moment > 0))
        _moment = kDefaultMoment;
    _cpBody = cpBodyNew(_mass, _moment);
    if (!_cpBody)
        return false;
    cpBodySetMass(_cpBody, _mass);
    cpBodySetUserData(_cpBody, this);
    cpBodySetVelocityUpdateFunc(_cpBody, velocityFunc);
    cpBodySetPositionUpdateFunc(_cpBody, positionFunc);
    return true;
}

cpBody* PhysicsBody::settled() const
{
    physics::stopOverflowingMotion(_cpBody, _cpBody->v, _cpBody->w);
    return _cpBody;
}

bool PhysicsBody::waitForUnlock(void (PhysicsBody::*apply)())
{
    PhysicsWorld* world = PhysicsWorld::lockedWorldOf(cpBodyGetSpace(_cpBody));
    if (!world)
        return false;
    // A body in its destructor has nothing left to apply and no reference
    // to hold: taking one would free it a second time when the change ran.
    if (getReferenceCount() == 0)
        return true;
    // The queued change holds the body until it runs, or until the world drops it.
    const Retained<PhysicsBody> body = this;
    world->runWhenUnlocked([body, apply] { (body->*apply)(); });
    return true;
}

void PhysicsBody::applyInertiaToLibrary()
{
    // Inside a step the joints are already checked against this step's
    // masses (the library aborts on one it cannot solve): changes made from
    // a contact handler wait for the unlock, as type changes do.
    if (waitForUnlock(&PhysicsBody::applyInertiaToLibrary))
        return;
    if (!_dynamic || cpBodyGetType(_cpBody) != CP_BODY_TYPE_DYNAMIC)
        return;
    settled();
    // A body made dynamic has no mass in the library until given one; sums
    // left undefined (infinite masses added and taken off) give the defaults.
    const double mass = std::isnan(_mass) || _mass <= 0 ? kDefaultMass : std::min(_mass, PHYSICS_INFINITY);
    double moment = _rotationEnabled ? _moment : PHYSICS_INFINITY;
    if (std::isnan(moment) || moment <= 0)
        moment = kDefaultMoment;
    cpBodySetMass(_cpBody, mass);
    cpBodySetMoment(_cpBody, std::max(moment, mass * kMinMomentPerMass));
}

// --- membership

void PhysicsBody::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    if (_world) {
        if (enabled)
            _world->addBodyOrDelay(this);
        else
            _world->removeBodyOrDelay(this);
    }
}

PhysicsWorld* PhysicsBody::ownerSceneWorld() const
{
    Scene* scene = _owner ? _owner->getScene() : nullptr;
    return scene ? scene->getPhysicsWorld() : nullptr;
}

void PhysicsBody::onAdd()
{
    if (!_owner)
        return;
    _owner->_physicsBody = this;
    const Size& size = _owner->getContentSize();
    _ownerCenterOffset = Vec3(size.width * 0.5f, size.height * 0.5f, 0);
    setRotationOffset(_owner->getRotation());
    if (PhysicsWorld* world = ownerSceneWorld())
        world->addBody(this);
}

void PhysicsBody::onEnter()
{
    if (PhysicsWorld* world = ownerSceneWorld())
        world->addBody(this);
}

void PhysicsBody::onExit()
{
    // The world the body is in, which is the scene's: it may be leaving it.
    if (_world)
        _world->removeBody(this);
}

void PhysicsBody::onRemove()
{
    if (_world)
        _world->removeBody(this);
    if (_owner && _owner->_physicsBody == this)
        _owner->_physicsBody = nullptr;
}

void PhysicsBody::removeFromWorld()
{
    if (_world)
        _world->removeBody(this);
}

// --- shapes

bool PhysicsBody::deferWhileLocked(PhysicsShape* shape, bool add, bool reduce)
{
    // Decided from the spaces the library bodies and shapes are in: a body
    // that has left its world stays in the space until the next update.
    PhysicsWorld* world = PhysicsWorld::lockedWorldOf(cpBodyGetSpace(_cpBody));
    if (!world && _world && _world->isLocked())
        world = _world;
    if (!world)
        world = shape->lockedWorld();
    if (!world)
        return false;
    // The queued change holds both until it runs, or until the world drops it.
    const Retained<PhysicsBody> body = this;
    const Retained<PhysicsShape> held = shape;
    world->runWhenUnlocked([body, held, add, reduce] {
        if (add)
            body->addShape(held, reduce);
        else
            body->removeShape(held, reduce);
    });
    return true;
}

PhysicsShape* PhysicsBody::addShape(PhysicsShape* shape, bool addMassAndMoment)
{
    if (!shape)
        return nullptr;
    if (_shapes.contains(shape)) {
        logOnce("PhysicsBody:addShape: the shape (tag %d) is on %s already; it is not added twice", shape->getTag(),
                physics::describeBody(this).c_str());
        return shape;
    }
    if (deferWhileLocked(shape, true, addMassAndMoment))
        return shape;
    // Taking the shape from its body tells listeners of its separations:
    // what they change waits until it is on this body, and dropping the
    // old body's hold or this body's owner frees neither meanwhile.
    const KeepAlive alive(this);
    const KeepAlive keepShape(shape);
    const PhysicsWorld::SpaceEdit edit(spaceWorldOf(shape));
    shape->setBody(this);
    if (addMassAndMoment) {
        _area += shape->getArea();
        addMass(shape->getMass());
        addMoment(shape->getMoment());
    }
    if (_world && cpBodyGetSpace(_cpBody))
        _world->addShape(shape);
    _shapes.pushBack(shape);
    return shape;
}

void PhysicsBody::removeShape(PhysicsShape* shape, bool reduceMassAndMoment)
{
    if (!shape || !_shapes.contains(shape))
        return;
    if (deferWhileLocked(shape, false, reduceMassAndMoment))
        return;
    // Leaving the space tells the listeners of the shape's separations; what
    // they change waits until the shape has left this body, and a listener
    // that drops the body's last owner cannot free it meanwhile.
    const KeepAlive alive(this);
    const PhysicsWorld::SpaceEdit edit(spaceWorldOf(shape));
    if (reduceMassAndMoment) {
        _area -= shape->getArea();
        addMass(-shape->getMass());
        addMoment(-shape->getMoment());
    }
    if (_world) {
        _world->removeShape(shape);
    } else {
        // A body that has left its world stays in the space until the next
        // update; its shape leaves at once, before it changes body.
        for (cpShape* cpShape : shape->getCPShapes())
            if (cpSpace* space = cpShapeGetSpace(cpShape))
                cpSpaceRemoveShape(space, cpShape);
    }
    shape->_body = nullptr;
    shape->setBody(nullptr);
    _shapes.eraseObject(shape);
}

void PhysicsBody::removeShape(int tag, bool reduceMassAndMoment)
{
    removeShape(getShape(tag), reduceMassAndMoment);
}

void PhysicsBody::removeAllShapes(bool reduceMassAndMoment)
{
    Vector<PhysicsShape*> shapes = _shapes;
    for (PhysicsShape* shape : shapes)
        removeShape(shape, reduceMassAndMoment);
}

PhysicsShape* PhysicsBody::getShape(int tag) const
{
    for (PhysicsShape* shape : _shapes)
        if (shape->getTag() == tag)
            return shape;
    return nullptr;
}

void PhysicsBody::removeJoint(PhysicsJoint* joint)
{
    auto it = std::find(_joints.begin(), _joints.end(), joint);
    if (it != _joints.end())
        _joints.erase(it);
}

// --- mass and moment

void PhysicsBody::setMass(float mass)
{
    if (!(mass > 0)) {
        logOnce("PhysicsBody:setMass: mass %g is not above 0; %s keeps mass %g", mass,
                physics::describeBody(this).c_str(), _mass);
        return;
    }
    _mass = mass;
    _massDefault = false;
    _massSetByUser = true;
    if (mass == PHYSICS_INFINITY)
        _density = PHYSICS_INFINITY;
    else
        _density = _area > 0 ? _mass / _area : 0.0f;
    applyInertiaToLibrary();
}

void PhysicsBody::addMass(float mass)
{
    if (mass == -PHYSICS_INFINITY || std::isnan(mass))
        return;
    if (mass == PHYSICS_INFINITY) {
        _mass = PHYSICS_INFINITY;
        _density = PHYSICS_INFINITY;
        _massDefault = false;
    } else {
        if (_massDefault) {
            _mass = 0;
            _massDefault = false;
        }
        _mass += mass;
        if (_mass <= 0) {
            _mass = kDefaultMass;
            _massDefault = true;
        }
        _density = _area > 0 ? _mass / _area : 0.0f;
    }
    applyInertiaToLibrary();
}

void PhysicsBody::setMoment(float moment)
{
    // The library aborts on negative or undefined moments, and a zero one
    // makes undefined angular velocities.
    if (!(moment > 0))
        return;
    _moment = moment;
    _momentDefault = false;
    _momentSetByUser = true;
    applyInertiaToLibrary();
}

void PhysicsBody::addMoment(float moment)
{
    if (moment == -PHYSICS_INFINITY || std::isnan(moment))
        return;
    if (moment == PHYSICS_INFINITY) {
        _moment = PHYSICS_INFINITY;
        _momentDefault = false;
    } else if (_moment != PHYSICS_INFINITY) {
        if (_momentDefault) {
            _moment = 0;
            _momentDefault = false;
        }
        _moment += moment;
        if (_moment <= 0) {
            _moment = kDefaultMoment;
            _momentDefault = true;
        }
    }
    applyInertiaToLibrary();
}

void PhysicsBody::setScale(float scaleX, float scaleY)
{
    for (PhysicsShape* shape : _shapes) {
        _area -= shape->getArea();
        if (!_massSetByUser)
            addMass(-shape->getMass());
        if (!_momentSetByUser)
            addMoment(-shape->getMoment());
        shape->setScale(scaleX, scaleY);
        _area += shape->getArea();
        if (!_massSetByUser)
            addMass(shape->getMass());
        if (!_momentSetByUser)
            addMoment(shape->getMoment());
    }
}

// --- motion

void PhysicsBody::applyDamping(float delta)
{
    if (!_isDamping || !_dynamic || cpBodyIsSleeping(_cpBody))
        return;
    const double linear = std::clamp(1.0 - delta * _linearDamping, 0.0, 1.0);
    const double angular = std::clamp(1.0 - delta * _angularDamping, 0.0, 1.0);
    cpBody* body = settled();
    cpBodySetVelocity(body, cpvmult(cpBodyGetVelocity(body), linear));
    cpBodySetAngularVelocity(body, cpBodyGetAngularVelocity(body) * angular);
}

void PhysicsBody::setLinearDamping(float damping)
{
    if (!std::isfinite(damping))
        return;
    _linearDamping = damping;
    _isDamping = _linearDamping != 0 || _angularDamping != 0;
}

void PhysicsBody::setAngularDamping(float damping)
{
    if (!std::isfinite(damping))
        return;
    _angularDamping = damping;
    _isDamping = _linearDamping != 0 || _angularDamping != 0;
}

void PhysicsBody::applyForce(const Vec2& force, const Vec2& offset)
{
    if (_dynamic && _mass != PHYSICS_INFINITY && isFinite(force) && isFinite(offset))
        cpBodyApplyForceAtLocalPoint(_cpBody, toCP(force), toCP(offset));
}

void PhysicsBody::resetForces()
{
    cpBodySetForce(_cpBody, cpvzero);
}

void PhysicsBody::applyImpulse(const Vec2& impulse, const Vec2& offset)
{
    if (isFinite(impulse) && isFinite(offset))
        cpBodyApplyImpulseAtLocalPoint(_cpBody, toCP(impulse), toCP(offset));
}

void PhysicsBody::applyTorque(float torque)
{
    if (std::isfinite(torque))
        cpBodySetTorque(_cpBody, torque);
}

void PhysicsBody::setVelocity(const Vec2& velocity)
{
    if (_dynamic && isFinite(velocity))
        cpBodySetVelocity(settled(), toCP(velocity));
}

Vec2 PhysicsBody::getVelocity()
{
    return toVec2(cpBodyGetVelocity(_cpBody));
}

void PhysicsBody::setAngularVelocity(float velocity)
{
    if (_dynamic && std::isfinite(velocity))
        cpBodySetAngularVelocity(settled(), velocity);
}

float PhysicsBody::getAngularVelocity()
{
    return static_cast<float>(cpBodyGetAngularVelocity(_cpBody));
}

Vec2 PhysicsBody::getVelocityAtLocalPoint(const Vec2& point)
{
    return toVec2(cpBodyGetVelocityAtLocalPoint(_cpBody, toCP(point)));
}

Vec2 PhysicsBody::getVelocityAtWorldPoint(const Vec2& point)
{
    return toVec2(cpBodyGetVelocityAtWorldPoint(_cpBody, toCP(point)));
}

// --- switches

void PhysicsBody::setDynamic(bool dynamic)
{
    if (dynamic == _dynamic)
        return;
    _dynamic = dynamic;
    applyTypeToLibrary();
}

void PhysicsBody::applyTypeToLibrary()
{
    // The library refuses a type change inside a step (a contact handler's
    // "stop it on hit"): it waits for the space to unlock.
    if (waitForUnlock(&PhysicsBody::applyTypeToLibrary))
        return;
    const cpBodyType type = _dynamic ? CP_BODY_TYPE_DYNAMIC : CP_BODY_TYPE_KINEMATIC;
    if (cpBodyGetType(_cpBody) == type)
        return;
    cpBodySetType(settled(), type);
    //(_cpBody, type);
    if (!_dynamic)
        return;
    applyInertiaToLibrary();
}

void PhysicsBody::setRotationEnable(bool enable)
{
    if (enable == _rotationEnabled)
        return;
    _rotationEnabled = enable;
    applyInertiaToLibrary();
}

void PhysicsBody::setResting(bool rest) const
{
    // Only a dynamic body in an unlocked space that lets bodies sleep can
    // rest; the library aborts on any other.
    cpSpace* space = cpBodyGetSpace(_cpBody);
    if (!space || cpBodyGetType(_cpBody) != CP_BODY_TYPE_DYNAMIC || cpSpaceIsLocked(space) ||
        !std::isfinite(cpSpaceGetSleepTimeThreshold(space)))
        return;
    if (rest && !cpBodyIsSleeping(_cpBody))
        cpBodySleep(_cpBody);
    else if (!rest && cpBodyIsSleeping(_cpBody))
        cpBodyActivate(_cpBody);
}

bool PhysicsBody::isResting() const
{
    return cpBodyIsSleeping(_cpBody);
}

// --- transform

void PhysicsBody::setPosition(float x, float y)
{
    const Vec2 position(x + _positionOffset.x, y + _positionOffset.y);
    if (isFinite(position))
        cpBodySetPosition(settled(), cpv(x + _positionOffset.x, y + _positionOffset.y));
}

Vec2 PhysicsBody::getPosition() const
{
    return toVec2(cpBodyGetPosition(_cpBody)) - _positionOffset;
}

void PhysicsBody::setPositionOffset(const Vec2& offset)
{
    if (!isFinite(offset))
        return;
    if (std::fabs(offset.x - _positionOffset.x) <= 1.1920929e-7f &&
        std::fabs(offset.y - _positionOffset.y) <= 1.1920929e-7f)
        return;
    const Vec2 position = getPosition();
    _positionOffset = offset;
    setPosition(position.x, position.y);
}

void PhysicsBody::setRotation(float rotation)
{
    const double angle = (static_cast<double>(rotation) + _rotationOffset) * kDegreesToAngle;
    if (!std::isfinite(static_cast<float>(angle)))
        return;
    _recordedRotation = rotation;
    _recordedAngle = angle;
    cpBodySetAngle(settled(), static_cast<float>(_recordedAngle));
}

float PhysicsBody::getRotation()
{
    const double angle = cpBodyGetAngle(_cpBody);
    if (angle != _recordedAngle) {
        _recordedAngle = angle;
        _recordedRotation = static_cast<float>(angle * -180.0 / M_PI - _rotationOffset);
    }
    return _recordedRotation;
}

void PhysicsBody::setRotationOffset(float rotation)
{
    if (!std::isfinite(rotation) || std::fabs(_rotationOffset - rotation) <= 0.5f)
        return;
    const float current = getRotation();
    _rotationOffset = rotation;
    setRotation(current);
}

Vec2 PhysicsBody::world2Local(const Vec2& point)
{
    return toVec2(cpBodyWorldToLocal(_cpBody, toCP(point)));
}

Vec2 PhysicsBody::local2World(const Vec2& point)
{
    return toVec2(cpBodyLocalToWorld(_cpBody, toCP(point)));
}

// --- filter masks

void PhysicsBody::setCategoryBitmask(int bitmask)
{
    for (PhysicsShape* shape : _shapes)
        shape->setCategoryBitmask(bitmask);
}

void PhysicsBody::setContactTestBitmask(int bitmask)
{
    for (PhysicsShape* shape : _shapes)
        shape->setContactTestBitmask(bitmask);
}

void PhysicsBody::setCollisionBitmask(int bitmask)
{
    for (PhysicsShape* shape : _shapes)
        shape->setCollisionBitmask(bitmask);
}

void PhysicsBody::setGroup(int group)
{
    for (PhysicsShape* shape : _shapes)
        shape->setGroup(group);
}

int PhysicsBody::getCategoryBitmask() const
{
    return _shapes.empty() ? -1 : _shapes.front()->getCategoryBitmask();
}

int PhysicsBody::getContactTestBitmask() const
{
    return _shapes.empty() ? 0 : _shapes.front()->getContactTestBitmask();
}

int PhysicsBody::getCollisionBitmask() const
{
    return _shapes.empty() ? -1 : _shapes.front()->getCollisionBitmask();
}

int PhysicsBody::getGroup() const
{
    return _shapes.empty() ? 0 : _shapes.front()->getGroup();
}

// --- synchronisation with the node

void PhysicsBody::beforeSimulation(const Mat4& parentToWorld, const Mat4& nodeToWorld, float scaleX, float scaleY,
                                   float rotation)
{
    if (!_owner)
        return;
    if (scaleX != _recordedScaleX || scaleY != _recordedScaleY) {
        _recordedScaleX = scaleX;
        _recordedScaleY = scaleY;
        setScale(scaleX, scaleY);
    }
    if (rotation != _recordedRotation)
        setRotation(rotation);
    Vec3 centre;
    nodeToWorld.transformPoint(_ownerCenterOffset, &centre);
    setPosition(centre.x, centre.y);
    _recordedPosition = Vec2(centre.x, centre.y);
    if (_owner->getAnchorPoint() != Vec2::ANCHOR_MIDDLE) {
        Vec3 local;
        parentToWorld.getInversed().transformPoint(Vec3(centre.x, centre.y, 0), &local);
        _offset = Vec2(local.x - _owner->getPositionX(), local.y - _owner->getPositionY());
    }
}

void PhysicsBody::afterSimulation(const Mat4& parentToWorld, float parentRotation)
{
    if (!_owner)
        return;
    const Vec2 position = getPosition();
    if (position != _recordedPosition) {
        Vec3 local;
        parentToWorld.getInversed().transformPoint(Vec3(position.x, position.y, 0), &local);
        _owner->setPosition(local.x - _offset.x, local.y - _offset.y);
    }
    _owner->setRotation(getRotation() - parentRotation);
}

} // namespace ge
