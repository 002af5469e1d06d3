#pragma once
// A collider that keeps particles out of a sphere around the affector, or
// inside it (inner collision), and the sphere value it keeps.
#include "engine/particle3d/PUBaseCollider.h"

namespace ge {

struct PUBoundingSphere {
    float radius = 1.0f;
    Vec3 centre;
};

class PUSphereCollider : public PUBaseCollider {
public:
    static constexpr float DEFAULT_RADIUS = 100.0f;

    static PUSphereCollider* create();
    PUAffector* clone() override;

    void setRadius(float radius);
    float getRadius() const { return _radius; }
    void setInnerCollision(bool inner) { _innerCollision = inner; }
    bool isInnerCollision() const { return _innerCollision; }
    // Follows the derived position every frame and the radius on setRadius.
    const PUBoundingSphere& getSphere() const { return _sphere; }

    void preUpdateAffector(float deltaTime) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUSphereCollider() = default;
    // offset is the particle's (or its predicted) position from the centre.
    void calculateDirectionAfterCollision(PUParticle3D* particle, Vec3 offset, float distance) const;
    // The radius as the affector's mean scale stretches it.
    float scaledRadius() const;

    float _radius = DEFAULT_RADIUS;
    PUBoundingSphere _sphere;
    Vec3 _predictedPosition;
    bool _innerCollision = false;
};

} // namespace ge
