/*
 * Builds a Bullet rigid body from an info struct, owns it together with its motion state, and
 * forwards engine calls to it with the math types converted. create runs init, which checks the
 * input before it allocates library objects, and the destructor takes everything down in
 * dependency order. The body also keeps a list of retained constraints, which it clears from the
 * world before it dies. Setters that take numbers drop a call with non-finite values whole,
 * leaving the old state in place.
 */
#include "engine/physics3d/Physics3DObject.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/Log.h"
#include "engine/physics3d/Physics3DConstraint.h"
#include "engine/physics3d/Physics3DHelper.h"
#include "engine/physics3d/Physics3DShape.h"
#include "engine/physics3d/Physics3DWorld.h"

namespace ge {

void Physics3DObject::setCollisionCallback(const CollisionCallbackFunc& func)
{
    _collisionCallback = func;
    // The world caches whether any object listens; a listed object that
    // starts listening would otherwise go unheard until the list changes.
    if (_physicsWorld)
        _physicsWorld->markObjectsChanged();
}

// Returns an autoreleased body that the caller must retain to keep, or null when allocation or
// init fails.
Physics3DRigidBody* Physics3DRigidBody::create(Physics3DRigidBodyInfo* info)
{
    auto* body = new (std::nothrow) Physics3DRigidBody();
    if (body && body->init(info)) {
        body->autorelease();
        return body;
    }
    delete body;
    return nullptr;
}

bool Physics3DRigidBody::init(Physics3DRigidBodyInfo* info)
{
    // Also refuses a second init, which would leak the first library body. Nothing is allocated
    // before this check, so a failed object can simply be deleted.
    if (_btRigidBody || !info || !info->shape || !info->shape->getbtShape())
        return false;
    btCollisionShape* shape = info->shape->getbtShape();
    // A mass below 0, NaN or infinite would sink the body through what holds
    // it, or poison the world's numbers: the body is made static instead.
    float mass = info->mass;
    // Written as a negated range test so that NaN, which fails every comparison, is caught too.
    if (!(mass >= 0.0f && std::isfinite(mass))) {
        logOnce("Physics3DRigidBody: mass %g is no mass; 0 is used, so the body is static (a body that moves has a "
                "mass above 0)",
                static_cast<double>(mass));
        mass = 0.0f;
    }
    // For a body with mass, the shape overwrites this with its own inertia; the value from info is
    // used only when the mass is 0.
    btVector3 inertia = toBulletVector(info->localInertia);
    if (mass != 0.0f)
        shape->calculateLocalInertia(mass, inertia);
    // Bullet reads the starting transform from the motion state but never frees it, so the
    // destructor has to.
    auto* motionState = new btDefaultMotionState(toBulletTransform(info->originalTransform));
    btRigidBody::btRigidBodyConstructionInfo rbInfo(mass, motionState, shape, inertia);
    _btRigidBody = new btRigidBody(rbInfo);
    _type = ObjType::RIGID_BODY;
    _physics3DShape = info->shape;
    // The library body keeps only a bare pointer to the collision shape, so this reference keeps
    // the shape alive as long as the body.
    _physics3DShape->retain();
    if (info->disableSleep)
        _btRigidBody->setActivationState(DISABLE_DEACTIVATION);
    return true;
}

Physics3DRigidBody::~Physics3DRigidBody()
{
    if (_physicsWorld) {
        // The loop runs over a copy, because a removal that edits _constraintList would invalidate
        // iteration over the list itself.
        const std::vector<Physics3DConstraint*> constraints = _constraintList;
        for (Physics3DConstraint* constraint : constraints)
            _physicsWorld->removePhysics3DConstraint(constraint);
    }
    // Gives back the references from addConstraint for whatever is still listed, including the
    // case where the body is in no world.
    for (Physics3DConstraint* constraint : _constraintList)
        constraint->release();
    _constraintList.clear();
    if (_btRigidBody) {
        // The motion state is reached through the body, so it goes first; the shape is released
        // after the body that points to it.
        delete _btRigidBody->getMotionState();
        delete _btRigidBody;
    }
    if (_physics3DShape)
        _physics3DShape->release();
}

Mat4 Physics3DRigidBody::getWorldTransform() const
{
    // Needs a successful init, as do the other forwarding calls without a null check; bodies from
    // create meet this.
    return fromBulletTransform(_btRigidBody->getWorldTransform());
}

btCollisionObject* Physics3DRigidBody::getCollisionObject() const
{
    return _btRigidBody;
}

// WANTS_DEACTIVATION lets the body fall asleep with its island and does not freeze it at once.
// Bullet ignores the request for a body in DISABLE_DEACTIVATION, so one made with disableSleep
// stays awake.
void Physics3DRigidBody::setActive(bool active)
{
    if (_btRigidBody)
        _btRigidBody->setActivationState(active ? ACTIVE_TAG : WANTS_DEACTIVATION);
}

void Physics3DRigidBody::setKinematic(bool kinematic)
{
    if (!_btRigidBody)
        return;
    const int flags = _btRigidBody->getCollisionFlags();
    if (kinematic) {
        // Only the kinematic bit changes: a static body with flags 1 becomes 3, and clearing the
        // bit gives 1 again.
        _btRigidBody->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        // A kinematic body is moved by code, not by forces, so it must not fall asleep between
        // moves.
        _btRigidBody->setActivationState(DISABLE_DEACTIVATION);
    } else {
        _btRigidBody->setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        _btRigidBody->setActivationState(ACTIVE_TAG);
    }
}

bool Physics3DRigidBody::isKinematic() const
{
    return _btRigidBody && _btRigidBody->isKinematicObject();
}

void Physics3DRigidBody::addConstraint(Physics3DConstraint* constraint)
{
    // Refusing duplicates keeps exactly one reference per list entry, which removeConstraint
    // relies on.
    if (!constraint || std::find(_constraintList.begin(), _constraintList.end(), constraint) != _constraintList.end())
        return;
    constraint->retain();
    _constraintList.push_back(constraint);
}

void Physics3DRigidBody::removeConstraint(Physics3DConstraint* constraint)
{
    auto it = std::find(_constraintList.begin(), _constraintList.end(), constraint);
    if (it == _constraintList.end())
        return;
    // Erased before the release, since that may destroy the constraint and the list must not still
    // name it.
    _constraintList.erase(it);
    constraint->release();
}

void Physics3DRigidBody::removeConstraint(unsigned int idx)
{
    // Entries are unique, so the search by pointer finds this same index. An index past the end is
    // ignored.
    if (idx < _constraintList.size())
        removeConstraint(_constraintList[idx]);
}

Physics3DConstraint* Physics3DRigidBody::getConstraint(unsigned int idx) const
{
    return idx < _constraintList.size() ? _constraintList[idx] : nullptr;
}

// --- forwarding to the library body

void Physics3DRigidBody::applyForce(const Vec3& force, const Vec3& relPos)
{
    // relPos is the offset from the centre of mass along world axes. A force (0,10,0) at (1,0,0)
    // also adds a torque of (0,0,10).
    if (!(isFinite(force) && isFinite(relPos)))
        return;
    _btRigidBody->applyForce(toBulletVector(force), toBulletVector(relPos));
}

void Physics3DRigidBody::applyCentralForce(const Vec3& force)
{
    if (!(isFinite(force)))
        return;
    // Forces add up in Bullet until the world clears them after stepping, so a lasting push must
    // be applied again.
    _btRigidBody->applyCentralForce(toBulletVector(force));
}

void Physics3DRigidBody::applyCentralImpulse(const Vec3& impulse)
{
    if (!(isFinite(impulse)))
        return;
    // An impulse changes the velocity at once: (4,0,0) on a mass of 2 adds 2 to the x velocity
    // when the linear factor is 1.
    _btRigidBody->applyCentralImpulse(toBulletVector(impulse));
}

void Physics3DRigidBody::applyTorque(const Vec3& torque)
{
    if (!(isFinite(torque)))
        return;
    _btRigidBody->applyTorque(toBulletVector(torque));
}

void Physics3DRigidBody::applyTorqueImpulse(const Vec3& torque)
{
    if (!(isFinite(torque)))
        return;
    _btRigidBody->applyTorqueImpulse(toBulletVector(torque));
}

void Physics3DRigidBody::applyImpulse(const Vec3& impulse, const Vec3& relPos)
{
    if (!(isFinite(impulse) && isFinite(relPos)))
        return;
    _btRigidBody->applyImpulse(toBulletVector(impulse), toBulletVector(relPos));
}

void Physics3DRigidBody::applyDamping(float timeStep)
{
    if (!(std::isfinite(timeStep)))
        return;
    // Bullet scales velocity by (1 - damping) to the power of timeStep, so damping 0.5 over 1
    // second halves it.
    _btRigidBody->applyDamping(timeStep);
}

void Physics3DRigidBody::setLinearVelocity(const Vec3& linVel)
{
    if (!(isFinite(linVel)))
        return;
    _btRigidBody->setLinearVelocity(toBulletVector(linVel));
}

Vec3 Physics3DRigidBody::getLinearVelocity() const
{
    return fromBulletVector(_btRigidBody->getLinearVelocity());
}

void Physics3DRigidBody::setLinearFactor(const Vec3& linearFactor)
{
    if (!(isFinite(linearFactor)))
        return;
    // The factor scales motion per axis: (1,1,0) keeps forces and impulses from moving the body
    // along z.
    _btRigidBody->setLinearFactor(toBulletVector(linearFactor));
}

Vec3 Physics3DRigidBody::getLinearFactor() const
{
    return fromBulletVector(_btRigidBody->getLinearFactor());
}

void Physics3DRigidBody::setAngularFactor(const Vec3& angFac)
{
    if (!isFinite(angFac))
        return;
    _btRigidBody->setAngularFactor(toBulletVector(angFac));
}

void Physics3DRigidBody::setAngularFactor(float angFac)
{
    if (!std::isfinite(angFac))
        return;
    // Applies one value to all three axes; 0 stops forces from turning the body.
    _btRigidBody->setAngularFactor(angFac);
}

Vec3 Physics3DRigidBody::getAngularFactor() const
{
    return fromBulletVector(_btRigidBody->getAngularFactor());
}

void Physics3DRigidBody::setAngularVelocity(const Vec3& angVel)
{
    if (!(isFinite(angVel)))
        return;
    _btRigidBody->setAngularVelocity(toBulletVector(angVel));
}

Vec3 Physics3DRigidBody::getAngularVelocity() const
{
    return fromBulletVector(_btRigidBody->getAngularVelocity());
}

void Physics3DRigidBody::setCenterOfMassTransform(const Mat4& xform)
{
    if (!(isFinite(xform)))
        return;
    // Places the body directly and leaves its velocities as they are, so a moving body continues
    // from the new place.
    _btRigidBody->setCenterOfMassTransform(toBulletTransform(xform));
}

Mat4 Physics3DRigidBody::getCenterOfMassTransform() const
{
    return fromBulletTransform(_btRigidBody->getCenterOfMassTransform());
}

void Physics3DRigidBody::setDamping(float linDamping, float angDamping)
{
    if (!(std::isfinite(linDamping) && std::isfinite(angDamping)))
        return;
    // Bullet clamps both values to 0..1, so 1.5 is stored as 1.
    _btRigidBody->setDamping(linDamping, angDamping);
}

float Physics3DRigidBody::getLinearDamping() const
{
    return _btRigidBody->getLinearDamping();
}

float Physics3DRigidBody::getAngularDamping() const
{
    return _btRigidBody->getAngularDamping();
}

void Physics3DRigidBody::setGravity(const Vec3& acceleration)
{
    if (!(isFinite(acceleration)))
        return;
    // Bullet's world gives a dynamic body its own gravity when the body is added, so a custom
    // value has to be set after that.
    _btRigidBody->setGravity(toBulletVector(acceleration));
}

Vec3 Physics3DRigidBody::getGravity() const
{
    return fromBulletVector(_btRigidBody->getGravity());
}

void Physics3DRigidBody::setInvInertiaDiagLocal(const Vec3& diagInvInertia)
{
    if (!(isFinite(diagInvInertia)))
        return;
    // Takes the inverse inertia: a 0 component means torque cannot turn the body about that local
    // axis.
    _btRigidBody->setInvInertiaDiagLocal(toBulletVector(diagInvInertia));
}

Vec3 Physics3DRigidBody::getInvInertiaDiagLocal() const
{
    return fromBulletVector(_btRigidBody->getInvInertiaDiagLocal());
}

void Physics3DRigidBody::setMassProps(float mass, const Vec3& inertia)
{
    // Unlike init, a bad mass is refused here and the body keeps its old one. The inertia is taken
    // as given and not derived from the shape.
    if (!(mass >= 0 && std::isfinite(mass) && isFinite(inertia)))
        return;
    _btRigidBody->setMassProps(mass, toBulletVector(inertia));
}

float Physics3DRigidBody::getInvMass() const
{
    // 0 for a static body; a mass of 4 reads as 0.25.
    return _btRigidBody->getInvMass();
}

Vec3 Physics3DRigidBody::getTotalForce() const
{
    return fromBulletVector(_btRigidBody->getTotalForce());
}

Vec3 Physics3DRigidBody::getTotalTorque() const
{
    return fromBulletVector(_btRigidBody->getTotalTorque());
}

void Physics3DRigidBody::setRestitution(float rest)
{
    if (!(std::isfinite(rest)))
        return;
    // Bullet by default multiplies the values of the two touching bodies: 0.5 against 0.8 bounces
    // with 0.4.
    _btRigidBody->setRestitution(rest);
}

float Physics3DRigidBody::getRestitution() const
{
    return _btRigidBody->getRestitution();
}

void Physics3DRigidBody::setFriction(float frict)
{
    if (!(std::isfinite(frict)))
        return;
    _btRigidBody->setFriction(frict);
}

float Physics3DRigidBody::getFriction() const
{
    return _btRigidBody->getFriction();
}

void Physics3DRigidBody::setRollingFriction(float frict)
{
    if (!(std::isfinite(frict)))
        return;
    _btRigidBody->setRollingFriction(frict);
}

float Physics3DRigidBody::getRollingFriction() const
{
    return _btRigidBody->getRollingFriction();
}

void Physics3DRigidBody::setHitFraction(float hitFraction)
{
    if (!(std::isfinite(hitFraction)))
        return;
    _btRigidBody->setHitFraction(hitFraction);
}

float Physics3DRigidBody::getHitFraction() const
{
    return _btRigidBody->getHitFraction();
}

void Physics3DRigidBody::setCcdMotionThreshold(float ccdMotionThreshold)
{
    if (!(std::isfinite(ccdMotionThreshold)))
        return;
    // Bullet sweeps a body only when it moves farther than this in one step, and 0 turns the test
    // off. At 60 steps a second, a speed of 60 covers 1 unit per step and exceeds a threshold of
    // 0.5.
    _btRigidBody->setCcdMotionThreshold(ccdMotionThreshold);
}

float Physics3DRigidBody::getCcdMotionThreshold() const
{
    return _btRigidBody->getCcdMotionThreshold();
}

void Physics3DRigidBody::setCcdSweptSphereRadius(float radius)
{
    if (!(std::isfinite(radius)))
        return;
    // The radius of the sphere used for that sweep; it should fit inside the shape, or the body
    // stops short of surfaces.
    _btRigidBody->setCcdSweptSphereRadius(radius);
}

float Physics3DRigidBody::getCcdSweptSphereRadius() const
{
    return _btRigidBody->getCcdSweptSphereRadius();
}

} // namespace ge
