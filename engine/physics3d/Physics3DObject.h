#pragma once
// What the 3D physics world simulates: the common object (kind, user data,
// world link, collision callback, mask) and the rigid body, which owns its
// library body and lists the constraints the world attached to it.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec3.h"

class btCollisionObject;
class btRigidBody;

namespace ge {

class Physics3DConstraint;
class Physics3DObject;
class Physics3DShape;
class Physics3DWorld;

// One contact manifold, handed to collision callbacks; valid only during the
// calls for that manifold.
struct Physics3DCollisionInfo {
    struct CollisionPoint {
        Vec3 localPositionOnA;
        Vec3 worldPositionOnA;
        Vec3 localPositionOnB;
        Vec3 worldPositionOnB;
        Vec3 worldNormalOnB;
    };
    Physics3DObject* objA = nullptr;
    Physics3DObject* objB = nullptr;
    std::vector<CollisionPoint> collisionPointList;
};

struct Physics3DRigidBodyInfo {
    float mass = 0.0f; // 0 makes a static body
    Vec3 localInertia; // used only by static bodies; others take the shape's
    Physics3DShape* shape = nullptr; // required; not retained by the record
    Mat4 originalTransform;
    bool disableSleep = false;
};

class Physics3DObject : public Ref {
public:
    enum class ObjType {
        NONE = 0,
        RIGID_BODY,
        GHOST_OBJECT
    };
    using CollisionCallbackFunc = std::function<void(const Physics3DCollisionInfo&)>;

    virtual ObjType getObjType() const { return _type; }
    virtual Mat4 getWorldTransform() const = 0;
    // The library object the world adds and matches; null before it is built.
    virtual btCollisionObject* getCollisionObject() const = 0;

    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }
    void setPhysicsWorld(Physics3DWorld* world) { _physicsWorld = world; }
    Physics3DWorld* getPhysicsWorld() const { return _physicsWorld; }
    void setMask(unsigned int mask) { _mask = mask; }
    unsigned int getMask() const { return _mask; }

    // Takes effect at the world's next step, also for a listed object.
    void setCollisionCallback(const CollisionCallbackFunc& func);
    const CollisionCallbackFunc& getCollisionCallback() const { return _collisionCallback; }
    bool needCollisionCallback() const { return static_cast<bool>(_collisionCallback); }

protected:
    Physics3DObject() = default;

    ObjType _type = ObjType::NONE;
    void* _userData = nullptr;
    Physics3DWorld* _physicsWorld = nullptr; // not retained: the world clears it when the object leaves
    CollisionCallbackFunc _collisionCallback;
    unsigned int _mask = 0xFFFFFFFFu;
};

class Physics3DRigidBody : public Physics3DObject {
public:
    // Null without a shape.
    static Physics3DRigidBody* create(Physics3DRigidBodyInfo* info);

    btRigidBody* getRigidBody() const { return _btRigidBody; }
    Physics3DShape* getShape() const { return _physics3DShape; }
    Mat4 getWorldTransform() const override;
    btCollisionObject* getCollisionObject() const override;

    void applyForce(const Vec3& force, const Vec3& relPos);
    void applyCentralForce(const Vec3& force);
    void applyCentralImpulse(const Vec3& impulse);
    void applyTorque(const Vec3& torque);
    void applyTorqueImpulse(const Vec3& torque);
    void applyImpulse(const Vec3& impulse, const Vec3& relPos);
    void applyDamping(float timeStep);
    void setLinearVelocity(const Vec3& linVel);
    Vec3 getLinearVelocity() const;
    void setLinearFactor(const Vec3& linearFactor);
    Vec3 getLinearFactor() const;
    void setAngularFactor(const Vec3& angFac);
    void setAngularFactor(float angFac);
    Vec3 getAngularFactor() const;
    void setAngularVelocity(const Vec3& angVel);
    Vec3 getAngularVelocity() const;
    void setCenterOfMassTransform(const Mat4& xform);
    Mat4 getCenterOfMassTransform() const;
    void setDamping(float linDamping, float angDamping);
    float getLinearDamping() const;
    float getAngularDamping() const;
    void setGravity(const Vec3& acceleration);
    Vec3 getGravity() const;
    void setInvInertiaDiagLocal(const Vec3& diagInvInertia);
    Vec3 getInvInertiaDiagLocal() const;
    void setMassProps(float mass, const Vec3& inertia);
    float getInvMass() const;
    Vec3 getTotalForce() const;
    Vec3 getTotalTorque() const;
    void setRestitution(float rest);
    float getRestitution() const;
    void setFriction(float frict);
    float getFriction() const;
    void setRollingFriction(float frict);
    float getRollingFriction() const;
    void setHitFraction(float hitFraction);
    float getHitFraction() const;
    void setCcdMotionThreshold(float ccdMotionThreshold);
    float getCcdMotionThreshold() const;
    void setCcdSweptSphereRadius(float radius);
    float getCcdSweptSphereRadius() const;

    void setActive(bool active);
    void setKinematic(bool kinematic);
    bool isKinematic() const;

    // The world's bookkeeping of the constraints attached to this body.
    void addConstraint(Physics3DConstraint* constraint);
    void removeConstraint(Physics3DConstraint* constraint);
    // Nothing for an index past the end.
    void removeConstraint(unsigned int idx);
    // Null for an index past the end.
    Physics3DConstraint* getConstraint(unsigned int idx) const;
    unsigned int getConstraintCount() const { return static_cast<unsigned int>(_constraintList.size()); }

    bool init(Physics3DRigidBodyInfo* info);

protected:
    Physics3DRigidBody() = default;
    ~Physics3DRigidBody() override;

private:
    btRigidBody* _btRigidBody = nullptr; // owned, with its motion state
    Physics3DShape* _physics3DShape = nullptr; // retained
    std::vector<Physics3DConstraint*> _constraintList; // each retained once
};

} // namespace ge
