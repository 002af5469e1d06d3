#pragma once
// Settings for collisions between the particles of a technique. No pairwise
// test runs: the collider carries and copies its settings for scripts and
// never changes a particle.
#include "engine/particle3d/PUBaseCollider.h"

namespace ge {

class PUParticle3DInterParticleCollider : public PUBaseCollider {
public:
    enum CollisionResponse : std::int32_t {
        RESPONSE_AVERAGE_VELOCITY = 0,
        RESPONSE_ANGLE_BASED_VELOCITY = 1,
    };

    static PUParticle3DInterParticleCollider* create();
    PUAffector* clone() override;

    void setAdjustment(float adjustment) { _adjustment = adjustment; }
    float getAdjustment() const { return _adjustment; }
    void setCollisionResponse(CollisionResponse response) { _collisionResponse = response; }
    CollisionResponse getCollisionResponse() const { return _collisionResponse; }

    void copyAttributesTo(PUAffector* affector) override;
    // Its own keywords only: the shared collider keywords are not read here.
    const PUPropertyTable& propertyTable() const override;

protected:
    PUParticle3DInterParticleCollider() = default;

    float _adjustment = 1.0f;
    CollisionResponse _collisionResponse = RESPONSE_AVERAGE_VELOCITY;
};

} // namespace ge
