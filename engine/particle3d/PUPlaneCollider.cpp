#include "engine/particle3d/PUPlaneCollider.h"

#include "engine/particle3d/PUParticle3D.h"

namespace ge {

PUPlaneCollider* PUPlaneCollider::create()
{
    return puAutoreleased(new PUPlaneCollider());
}

PUAffector* PUPlaneCollider::clone()
{
    return puCopied(this, create());
}

void PUPlaneCollider::setNormal(const Vec3& normal)
{
    _normal = normal;
    rebuildPlane();
}

void PUPlaneCollider::notifyRescaled(const Vec3& scale)
{
    // The plane moves with the system only here; the scale itself is not kept.
    rebuildPlane();
}

void PUPlaneCollider::rebuildPlane()
{
    // Distances and the reflection need a unit normal; the normal as given is
    // kept for copies and scripts.
    _plane.normal = _normal.getNormalized();
    if (!(_plane.normal.lengthSquared() > 0.5f))
        _plane.normal = Vec3::ZERO;
    _plane.distance = -_plane.normal.dot(getDerivedPosition());
}

void PUPlaneCollider::affectParticle(PUParticle3D* particle, float deltaTime)
{
    // Without a normal there is no plane to collide with.
    if (_plane.normal.isZero() || _intersectionType != INTERSECTION_POINT)
        return;
    const Vec3 step = particle->direction * _velocityScale;
    _predictedPosition = particle->position + step;
    if (_plane.signedDistance(particle->position) <= 0.0f) {
        // Already through. One heading back out (say, emitted on the plane)
        // is let go: sending it back and turning it would trap it behind.
        if (particle->direction.dot(_plane.normal) > 0.0f)
            return;
        particle->position -= step; // back to where it came from
    } else if (!(_plane.signedDistance(_predictedPosition) <= 0.0f))
        return;

    const Vec3& n = _plane.normal;
    const float speed = particle->direction.length();
    if (_collisionType == COLLISION_BOUNCE) {
        Vec3 d = particle->direction.getNormalized();
        d -= n * (2.0f * d.dot(n));
        particle->direction = d * (speed * _bouncyness);
    } else if (_collisionType == COLLISION_FLOW) {
        particle->position += n * (speed * deltaTime);
    }
    finishCollision(particle);
}

void PUPlaneCollider::copyAttributesTo(PUAffector* affector)
{
    PUBaseCollider::copyAttributesTo(affector);
    auto* plane = static_cast<PUPlaneCollider*>(affector);
    plane->_normal = _normal;
    plane->rebuildPlane();
}

const PUPropertyTable& PUPlaneCollider::propertyTable() const
{
    using A = PUPlaneCollider;
    static const PUPropertyTable table(colliderProperties(),
                                       {
                                           puRow<A, &A::setNormal, &A::getNormal>("normal"),
                                           puRow<A, &A::setNormal, &A::getNormal>("plane_collider_normal"),
                                       });
    return table;
}

} // namespace ge
