/*
 * Tests particles against an axis-aligned box and changes the direction of those that would cross
 * its surface, or are already on the wrong side. preUpdateAffector has to run first in a frame,
 * since it places the box that affectParticle and its helpers read. The intersection type chooses
 * between testing a point and testing the particle's own box, and the collision type chooses the
 * response.
 */
#include "engine/particle3d/PUBoxCollider.h"

#include "engine/particle3d/PUParticle3D.h"

namespace ge {

PUBoxCollider* PUBoxCollider::create()
{
    return puAutoreleased(new PUBoxCollider());
}

PUAffector* PUBoxCollider::clone()
{
    return puCopied(this, create());
}

void PUBoxCollider::preUpdateAffector(float deltaTime)
{
    PUBaseCollider::preUpdateAffector(deltaTime);
    populateAlignedBox(_box, getDerivedPosition(), _affectorScale.x * _width, _affectorScale.y * _height,
                       _affectorScale.z * _depth);
}

bool PUBoxCollider::touches(const PUParticle3D* particle, const Vec3& position) const
{
    // Point mode ignores the particle's size. In box mode a partial overlap already counts as
    // inside, for inner collision as well.
    if (_intersectionType == INTERSECTION_POINT)
        return _box.containPoint(position);
    AABB own;
    populateAlignedBox(own, position, particle->width, particle->height, particle->depth);
    return _box.intersects(own);
}

void PUBoxCollider::affectParticle(PUParticle3D* particle, float deltaTime)
{
    if (_intersectionType != INTERSECTION_POINT && _intersectionType != INTERSECTION_BOX)
        return;
    const Vec3 step = particle->direction * _velocityScale;
    _predictedPosition = particle->position + step;
    if (_innerCollision != touches(particle, particle->position)) {
        // Already on the wrong side. One heading back through its nearest
        // face is let go: sending it back and turning it would trap it there.
        const int face = nearestFace(particle->position);
        // Odd faces are the max sides, so the sign makes a positive value mean leaving the box,
        // whichever face it is.
        const float outward = (face % 2 ? 1.0f : -1.0f) * axisOf(particle->direction, face);
        if (_innerCollision ? outward < 0.0f : outward > 0.0f)
            return;
        // In a box from -50 to 50 on each axis, a particle at (49, 0, 0) with step and direction
        // (-3, 0, 0) goes back to x = 52. The nearest face is still x max, and a bounce turns its
        // direction to +3.
        particle->position -= step; // back to where it came from
    } else if (_innerCollision == touches(particle, _predictedPosition)) {
        return;
    }
    calculateDirectionAfterCollision(particle);
    finishCollision(particle);
}

int PUBoxCollider::nearestFace(const Vec3& p) const
{
    // Most negative when outside; ties go to x, then y, then z.
    const float distances[6] = {p.x - _box._min.x, _box._max.x - p.x, p.y - _box._min.y,
                                _box._max.y - p.y, p.z - _box._min.z, _box._max.z - p.z};
    int face = 0;
    for (int i = 1; i < 6; ++i)
        if (distances[i] < distances[face])
            face = i;
    return face;
}

float& PUBoxCollider::axisOf(Vec3& v, int face)
{
    return face < 2 ? v.x : face < 4 ? v.y : v.z;
}

void PUBoxCollider::calculateDirectionAfterCollision(PUParticle3D* particle) const
{
    // A reference into the direction, so the change on the face's axis is in place before the
    // whole vector is scaled. Bouncing (3, 1, 0) off an x face with _bouncyness 0.5 gives (-1.5,
    // 0.5, 0). Collision types other than these two leave the direction alone.
    float& component = axisOf(particle->direction, nearestFace(particle->position));
    if (_collisionType == COLLISION_BOUNCE) {
        component = -component;
        particle->direction *= _bouncyness;
    } else if (_collisionType == COLLISION_FLOW) {
        component = 0.0f;
        particle->direction *= -_friction;
    }
}

void PUBoxCollider::copyAttributesTo(PUAffector* affector)
{
    PUBaseCollider::copyAttributesTo(affector);
    // The target must be a box collider, as it is when clone calls this. The box itself is not
    // copied, because preUpdateAffector rebuilds it.
    auto* box = static_cast<PUBoxCollider*>(affector);
    box->_width = _width;
    box->_height = _height;
    box->_depth = _depth;
    box->_innerCollision = _innerCollision;
}

const PUPropertyTable& PUBoxCollider::propertyTable() const
{
    using A = PUBoxCollider;
    // Both spellings of a size set the same field, so the one applied last wins.
    static const PUPropertyTable table(colliderProperties(),
                                       {
                                           puRow<A, &A::setWidth, &A::getWidth>("box_width"),
                                           puRow<A, &A::setWidth, &A::getWidth>("box_collider_width"),
                                           puRow<A, &A::setHeight, &A::getHeight>("box_height"),
                                           puRow<A, &A::setHeight, &A::getHeight>("box_collider_height"),
                                           puRow<A, &A::setDepth, &A::getDepth>("box_depth"),
                                           puRow<A, &A::setDepth, &A::getDepth>("box_collider_depth"),
                                           puRow<A, &A::setInnerCollision, &A::isInnerCollision>("inner_collision"),
                                       });
    return table;
}

} // namespace ge
