#pragma once
// The 3D rigid-body world of a physics scene: one library dynamics world, the
// objects that take part in it (retained), the components whose nodes follow
// their bodies, collision callbacks after each step, ray casts and the
// library's debug drawing.
#include <vector>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec3.h"

class btCollisionObject;
class btDbvtBroadphase;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;
class btSequentialImpulseConstraintSolver;

namespace ge {

class Physics3DComponent;
class Physics3DConstraint;
class Physics3DDebugDrawer;
class Physics3DObject;
class Renderer;

struct Physics3DWorldInfo {
    bool debugDrawEnabled = false;
    Vec3 gravity{0.0f, -9.8f, 0.0f};
};

struct Physics3DRayHit {
    Vec3 hitPosition;
    Vec3 hitNormal;
    Physics3DObject* hitObj = nullptr; // not retained
};

class Physics3DWorld : public Ref {
public:
    static Physics3DWorld* create(Physics3DWorldInfo* info);

    void setGravity(const Vec3& gravity);
    Vec3 getGravity() const;

    // Adding twice keeps one entry; the caller also sets the object's world link.
    void addPhysics3DObject(Physics3DObject* physicsObj);
    // A body that leaves takes its constraints out of the world with it.
    void removePhysics3DObject(Physics3DObject* physicsObj);
    void removeAllPhysics3DObjects();
    const std::vector<Physics3DObject*>& getPhysicsObjects() const { return _objects; }

    void addPhysics3DConstraint(Physics3DConstraint* constraint, bool disableCollisionsBetweenLinkedObjs = true);
    void removePhysics3DConstraint(Physics3DConstraint* constraint);
    void removeAllPhysics3DConstraints();

    // Syncs nodes to bodies, steps (at most 3 fixed sub-steps of 1/60 s),
    // syncs bodies to nodes, then delivers collision callbacks.
    void stepSimulate(float dt);
    // On (the default), the scene steps the world every frame, while the
    // director is paused too; off, the world holds its bodies as they are,
    // velocities kept, until it is turned on again or a script steps it.
    void setAutoStep(bool autoStep) { _autoStep = autoStep; }
    bool isAutoStep() const { return _autoStep; }

    void setDebugDrawEnable(bool enableDebugDraw);
    bool isDebugDrawEnabled() const;
    void debugDraw(Renderer* renderer);
    Physics3DDebugDrawer* getDebugDrawer() const { return _debugDrawer; }

    // Closest hit; on a miss hitObj is null and the rest of result is untouched.
    bool rayCast(const Vec3& startPos, const Vec3& endPos, Physics3DRayHit* result);

    // The listed object of a library collision object, else null.
    Physics3DObject* findPhysics3DObject(const btCollisionObject* btObj) const;
    bool needCollisionChecking();
    void collisionChecking();
    void setGhostPairCallback();
    // The object list (or a listed object's callback) changed.
    void markObjectsChanged();

    // The components synchronised around each step (not retained); the
    // component keeps its own place in this list.
    const std::vector<Physics3DComponent*>& getComponents() const { return _physicsComponents; }

protected:
    Physics3DWorld() = default;
    ~Physics3DWorld() override;
    bool init(Physics3DWorldInfo* info);

private:
    friend class Physics3DComponent;

    void removeFromDynamics(Physics3DObject* physicsObj);

    std::vector<Physics3DObject*> _objects; // each retained once
    std::vector<Physics3DComponent*> _physicsComponents;
    bool _autoStep = true;
    bool _needCollisionChecking = false;
    bool _collisionCheckingFlag = false;
    bool _needGhostPairCallbackChecking = false;
    btDiscreteDynamicsWorld* _btPhyiscsWorld = nullptr;
    btDefaultCollisionConfiguration* _collisionConfiguration = nullptr;
    btCollisionDispatcher* _dispatcher = nullptr;
    btDbvtBroadphase* _broadphase = nullptr;
    btSequentialImpulseConstraintSolver* _constraintSolver = nullptr;
    btGhostPairCallback* _ghostCallback = nullptr;
    Physics3DDebugDrawer* _debugDrawer = nullptr; // owned, made on first need
};

} // namespace ge
