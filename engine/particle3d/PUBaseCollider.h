#pragma once
// What every collider shares: how a particle bounces off or flows along a
// shape, how much of its spin the contact takes, and the frame's step length
// used to predict where a particle is heading.
#include <cstdint>

#include "engine/particle3d/PUAffector.h"

namespace ge {

class AABB;

class PUBaseCollider : public PUAffector {
public:
    enum IntersectionType : std::int32_t {
        INTERSECTION_POINT = 0, // the particle is a point
        INTERSECTION_BOX = 1, // the particle is a box of its width, height and depth
    };
    enum CollisionType : std::int32_t {
        COLLISION_NONE = 0,
        COLLISION_BOUNCE = 1,
        COLLISION_FLOW = 2,
    };

    void setFriction(float friction) { _friction = friction; }
    float getFriction() const { return _friction; }
    void setBouncyness(float bouncyness) { _bouncyness = bouncyness; }
    float getBouncyness() const { return _bouncyness; }
    void setIntersectionType(IntersectionType type) { _intersectionType = type; }
    IntersectionType getIntersectionType() const { return _intersectionType; }
    void setCollisionType(CollisionType type) { _collisionType = type; }
    CollisionType getCollisionType() const { return _collisionType; }
    // The frame's delta time times the system's scale velocity; 1 before the first frame.
    float getVelocityScale() const { return _velocityScale; }

    // The box from centre - half extents to centre + half extents.
    static void populateAlignedBox(AABB& box, const Vec3& centre, float width, float height, float depth);
    // Visual particles keep or flip their spin at random, damped by friction.
    void calculateRotationSpeedAfterCollision(PUParticle3D* particle) const;

    void preUpdateAffector(float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    static const PUPropertyTable& colliderProperties();
    const PUPropertyTable& propertyTable() const override { return colliderProperties(); }

protected:
    PUBaseCollider() = default;

    // After the direction changed: the spin, then the flag observers look for.
    void finishCollision(PUParticle3D* particle) const;

    float _friction = 0.0f;
    float _bouncyness = 1.0f;
    IntersectionType _intersectionType = INTERSECTION_POINT;
    CollisionType _collisionType = COLLISION_BOUNCE;
    float _velocityScale = 1.0f;
};

} // namespace ge
