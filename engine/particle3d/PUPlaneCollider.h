#pragma once
// A collider that keeps particles on the front side of a plane through the
// affector's position.
#include "engine/particle3d/PUBaseCollider.h"

namespace ge {

class PUPlaneCollider : public PUBaseCollider {
public:
    // The plane as a unit normal and the offset along it: the signed distance
    // of p is normal . p + distance, negative behind the plane.
    struct Plane {
        Vec3 normal;
        float distance = 0.0f;
        float signedDistance(const Vec3& point) const { return normal.dot(point) + distance; }
    };

    static PUPlaneCollider* create();
    PUAffector* clone() override;

    // Sets the plane through the current derived position; the plane stays
    // there until the next setNormal or rescale. A zero normal means no plane.
    void setNormal(const Vec3& normal);
    const Vec3& getNormal() const { return _normal; }
    const Plane& getPlane() const { return _plane; }

    void notifyRescaled(const Vec3& scale) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUPlaneCollider() = default;
    void rebuildPlane();

    Vec3 _normal;
    Vec3 _predictedPosition;
    Plane _plane;
};

} // namespace ge
