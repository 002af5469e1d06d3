#include "engine/particle3d/PUSphereCollider.h"

#include "engine/particle3d/PUParticle3D.h"

namespace ge {

PUSphereCollider* PUSphereCollider::create()
{
    return puAutoreleased(new PUSphereCollider());
}

PUAffector* PUSphereCollider::clone()
{
    return puCopied(this, create());
}

void PUSphereCollider::setRadius(float radius)
{
    _radius = radius;
    _sphere.radius = radius;
}

float PUSphereCollider::scaledRadius() const
{
    return _radius * ((_affectorScale.x + _affectorScale.y + _affectorScale.z) * 0.3333f);
}

void PUSphereCollider::preUpdateAffector(float deltaTime)
{
    PUBaseCollider::preUpdateAffector(deltaTime);
    _sphere.centre = getDerivedPosition();
}

void PUSphereCollider::affectParticle(PUParticle3D* particle, float deltaTime)
{
    // A particle as a box has no test against the sphere: it passes.
    if (_intersectionType != INTERSECTION_POINT)
        return;
    const Vec3 step = particle->direction * _velocityScale;
    _predictedPosition = particle->position + step;
    const float r = scaledRadius();
    Vec3 offset = particle->position - _derivedPosition;
    float distance = offset.length();
    if (_innerCollision == (distance > r)) {
        // Already on the wrong side. One heading back is let go: sending it
        // back and turning it would trap it there.
        const float outward = particle->direction.dot(offset);
        if (_innerCollision ? outward < 0.0f : outward > 0.0f)
            return;
        particle->position -= step; // back to where it came from
    } else {
        offset = _predictedPosition - _derivedPosition;
        distance = offset.length();
        if (_innerCollision != (distance > r))
            return;
    }
    calculateDirectionAfterCollision(particle, offset, distance);
    finishCollision(particle);
}

void PUSphereCollider::calculateDirectionAfterCollision(PUParticle3D* particle, Vec3 offset, float distance) const
{
    if (_collisionType == COLLISION_BOUNCE) {
        const float speed = particle->direction.length();
        Vec3 d = particle->direction.getNormalized();
        offset.normalize();
        d -= offset * (2.0f * d.dot(offset));
        particle->direction = d * (speed * _bouncyness);
    } else if (_collisionType == COLLISION_FLOW) {
        // Onto the surface along the line from the centre; at the centre
        // itself there is no such line and the particle stays.
        if (distance > 0.0f)
            particle->position = _derivedPosition + offset * (scaledRadius() / distance);
    }
}

void PUSphereCollider::copyAttributesTo(PUAffector* affector)
{
    PUBaseCollider::copyAttributesTo(affector);
    auto* sphere = static_cast<PUSphereCollider*>(affector);
    sphere->_radius = _radius;
    sphere->_sphere = _sphere;
    sphere->_innerCollision = _innerCollision;
}

const PUPropertyTable& PUSphereCollider::propertyTable() const
{
    using A = PUSphereCollider;
    static const PUPropertyTable table(colliderProperties(),
                                       {
                                           puRow<A, &A::setRadius, &A::getRadius>("radius"),
                                           puRow<A, &A::setRadius, &A::getRadius>("sphere_collider_radius"),
                                           puRow<A, &A::setInnerCollision, &A::isInnerCollision>("inner_collision"),
                                       });
    return table;
}

} // namespace ge
