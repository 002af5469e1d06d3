#pragma once
// The rigid body a node has in the 2D world of its scene: a component that
// owns one library body and its shapes, sums their mass and moment, and
// converts between node space (degrees clockwise, parent-relative, anchored)
// and the library's (world centre, radians counter-clockwise).
#include <vector>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vector.h"
#include "engine/physics2d/PhysicsShape.h"
#include "engine/scene/Component.h"

struct cpBody;

namespace ge {

class Node;
class PhysicsJoint;
class PhysicsWorld;

class PhysicsBody : public Component {
public:
    static const char* const COMPONENT_NAME;

    static PhysicsBody* create();
    static PhysicsBody* create(float mass);
    static PhysicsBody* create(float mass, float moment);
    static PhysicsBody* createCircle(float radius, const PhysicsMaterial& material = DEFAULT_BODY_MATERIAL,
                                     const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createBox(const Size& size, const PhysicsMaterial& material = DEFAULT_BODY_MATERIAL,
                                  const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createPolygon(const Vec2* points, int count,
                                      const PhysicsMaterial& material = DEFAULT_BODY_MATERIAL,
                                      const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createEdgeSegment(const Vec2& a, const Vec2& b,
                                          const PhysicsMaterial& material = DEFAULT_BODY_MATERIAL, float border = 1);
    static PhysicsBody* createEdgeBox(const Size& size, const PhysicsMaterial& material = DEFAULT_BODY_MATERIAL,
                                      float border = 1, const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createEdgePolygon(const Vec2* points, int count,
                                          const PhysicsMaterial& material = DEFAULT_BODY_MATERIAL, float border = 1);
    static PhysicsBody* createEdgeChain(const Vec2* points, int count,
                                        const PhysicsMaterial& material = DEFAULT_BODY_MATERIAL, float border = 1);

    ~PhysicsBody() override;
    bool init() override;
    void setEnabled(bool enabled) override;
    void onEnter() override;
    void onExit() override;
    void onAdd() override;
    void onRemove() override;

    virtual PhysicsShape* addShape(PhysicsShape* shape, bool addMassAndMoment = true);
    void removeShape(PhysicsShape* shape, bool reduceMassAndMoment = true);
    void removeShape(int tag, bool reduceMassAndMoment = true);
    void removeAllShapes(bool reduceMassAndMoment = true);
    const Vector<PhysicsShape*>& getShapes() const { return _shapes; }
    PhysicsShape* getShape(int tag) const;

    const std::vector<PhysicsJoint*>& getJoints() const { return _joints; }
    void removeJoint(PhysicsJoint* joint);

    PhysicsWorld* getWorld() const { return _world; }
    void removeFromWorld();
    Node* getNode() const { return _owner; }

    void setMass(float mass);
    float getMass() const { return _mass; }
    void addMass(float mass);
    void setMoment(float moment);
    float getMoment() const { return _moment; }
    void addMoment(float moment);
    float getArea() const { return _area; }
    float getDensity() const { return _density; }

    virtual void applyForce(const Vec2& force, const Vec2& offset = Vec2::ZERO);
    virtual void resetForces();
    virtual void applyImpulse(const Vec2& impulse, const Vec2& offset = Vec2::ZERO);
    virtual void applyTorque(float torque);
    virtual void setVelocity(const Vec2& velocity);
    virtual Vec2 getVelocity();
    virtual void setAngularVelocity(float velocity);
    virtual Vec2 getVelocityAtLocalPoint(const Vec2& point);
    virtual Vec2 getVelocityAtWorldPoint(const Vec2& point);
    virtual float getAngularVelocity();
    virtual void setVelocityLimit(float limit) { _velocityLimit = limit; }
    virtual float getVelocityLimit() { return _velocityLimit; }
    virtual void setAngularVelocityLimit(float limit) { _angularVelocityLimit = limit; }
    virtual float getAngularVelocityLimit() { return _angularVelocityLimit; }
    void setLinearDamping(float damping);
    float getLinearDamping() const { return _linearDamping; }
    void setAngularDamping(float damping);
    float getAngularDamping() const { return _angularDamping; }

    void setDynamic(bool dynamic);
    bool isDynamic() const { return _dynamic; }
    void setRotationEnable(bool enable);
    bool isRotationEnabled() const { return _rotationEnabled; }
    void setGravityEnable(bool enable) { _gravityEnabled = enable; }
    bool isGravityEnabled() const { return _gravityEnabled; }
    void setResting(bool rest) const;
    bool isResting() const;
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    cpBody* getCPBody() const { return _cpBody; }

    Vec2 getPosition() const;
    void setPositionOffset(const Vec2& offset);
    const Vec2& getPositionOffset() const { return _positionOffset; }
    float getRotation();
    void setRotationOffset(float rotation);
    float getRotationOffset() const { return _rotationOffset; }
    Vec2 world2Local(const Vec2& point);
    Vec2 local2World(const Vec2& point);

    void setCategoryBitmask(int bitmask);
    void setContactTestBitmask(int bitmask);
    void setCollisionBitmask(int bitmask);
    void setGroup(int group);
    int getCategoryBitmask() const;
    int getContactTestBitmask() const;
    int getCollisionBitmask() const;
    int getGroup() const;

    // Called by the world around every step.
    void beforeSimulation(const Mat4& parentToWorld, const Mat4& nodeToWorld, float scaleX, float scaleY,
                          float rotation);
    void afterSimulation(const Mat4& parentToWorld, float parentRotation);

protected:
    PhysicsBody();

    virtual void setPosition(float x, float y);
    virtual void setRotation(float rotation);
    virtual void setScale(float scaleX, float scaleY);

private:
    friend class PhysicsJoint;
    friend class PhysicsWorld;

    template <class Init>
    static PhysicsBody* createBody(Init&& init);
    static PhysicsBody* createWithShape(PhysicsShape* shape, bool edge);
    // Chipmunk takes no mass for kinematic bodies and aborts on bad values.
    void applyInertiaToLibrary();
    // The library body, its motion stopped should the solver have left it
    // overflowing: the library's setters check the whole body and abort.
    cpBody* settled() const;
    void applyTypeToLibrary();
    // True (and apply queued for when the space unlocks) while the space
    // holding the library body is inside a step or a query.
    bool waitForUnlock(void (PhysicsBody::*apply)());
    // The damping pass, run by the world after each variable-rate sub-step
    // (not the component's update, which the node runs every frame too).
    void applyDamping(float delta);
    PhysicsWorld* ownerSceneWorld() const;
    // True (and the call queued for when the space unlocks) while the world
    // of this body or of the shape's body is inside a step or a query.
    bool deferWhileLocked(PhysicsShape* shape, bool add, bool reduce);

    std::vector<PhysicsJoint*> _joints;
    // Joints taken out of their world without being destroyed: no longer the
    // body's joints, but still deleted with it unless added to a world again.
    std::vector<PhysicsJoint*> _takenOutJoints;
    Vector<PhysicsShape*> _shapes;
    PhysicsWorld* _world = nullptr;
    cpBody* _cpBody = nullptr;
    bool _dynamic = true;
    bool _rotationEnabled = true;
    bool _gravityEnabled = true;
    bool _massDefault = true;
    bool _momentDefault = true;
    float _mass = 1.0f;
    float _area = 0.0f;
    float _density = 0.0f;
    float _moment = 200.0f;
    float _velocityLimit = PHYSICS_INFINITY;
    float _angularVelocityLimit = PHYSICS_INFINITY;
    bool _isDamping = false;
    float _linearDamping = 0.0f;
    float _angularDamping = 0.0f;
    int _tag = 0;
    bool _massSetByUser = false;
    bool _momentSetByUser = false;
    Vec2 _positionOffset;
    float _rotationOffset = 0.0f;
    float _recordedRotation = 0.0f;
    double _recordedAngle = 0.0;
    Vec3 _ownerCenterOffset;
    Vec2 _offset;
    float _recordedScaleX = 1.0f;
    float _recordedScaleY = 1.0f;
    Vec2 _recordedPosition;
};

} // namespace ge
