/*
 * Common part of the particle colliders. Before the particles are processed, preUpdateAffector
 * stores the frame's step length. A concrete collider then changes a particle's direction and
 * calls finishCollision, which adjusts the spin and marks the particle as collided. The property
 * table extends the base affector's with the contact settings.
 */
#include "engine/particle3d/PUBaseCollider.h"

#include "engine/3d/AABB.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUUtil.h"
#include "engine/particle3d/PUWordRow.h"

namespace ge {

namespace {

using C = PUBaseCollider;
constexpr PUWord<C::IntersectionType> kIntersections[] = {
    {"point", C::INTERSECTION_POINT},
    {"box", C::INTERSECTION_BOX},
};
// "none" is not a script word: a collider from a script always reacts.
constexpr PUWord<C::CollisionType> kCollisions[] = {
    {"bounce", C::COLLISION_BOUNCE},
    {"flow", C::COLLISION_FLOW},
};

} // namespace

void PUBaseCollider::populateAlignedBox(AABB& box, const Vec3& centre, float width, float height, float depth)
{
    // The sizes are full extents, so they are halved: width 4 around x = 10 spans 8 to 12.
    const Vec3 half(width * 0.5f, height * 0.5f, depth * 0.5f);
    box.set(centre - half, centre + half);
}

void PUBaseCollider::calculateRotationSpeedAfterCollision(PUParticle3D* particle) const
{
    if (particle->particleType != PUParticle3D::VISUAL)
        return;
    // Both outcomes have the same magnitude and differ only in sign. Friction 0.25 gives 0.75 or
    // -0.75; friction 0 keeps the speed, and friction 1 stops the spin.
    const float factor = puUnitRandom() > 0.5f ? 1.0f - _friction : _friction - 1.0f;
    particle->rotationSpeed *= factor;
    particle->zRotationSpeed *= factor;
}

void PUBaseCollider::finishCollision(PUParticle3D* particle) const
{
    calculateRotationSpeedAfterCollision(particle);
    particle->eventFlags |= PUParticle3D::COLLIDED;
}

void PUBaseCollider::preUpdateAffector(float deltaTime)
{
    PUParticleSystem3D* system = getParticleSystem();
    // Without a system the scale counts as 1, leaving the plain delta time.
    _velocityScale = deltaTime * (system ? system->getParticleSystemScaleVelocity() : 1.0f);
}

void PUBaseCollider::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    // The cast is unchecked: the target must itself be a collider. _velocityScale is not copied,
    // because preUpdateAffector sets it again.
    auto* collider = static_cast<PUBaseCollider*>(affector);
    collider->_friction = _friction;
    collider->_bouncyness = _bouncyness;
    collider->_intersectionType = _intersectionType;
    collider->_collisionType = _collisionType;
}

const PUPropertyTable& PUBaseCollider::colliderProperties()
{
    // Several settings answer to two words, a short one and one starting with "collision_". Both
    // reach the same setter, so the one applied last wins.
    static const PUPropertyTable table(
        baseProperties(),
        {
            puRow<C, &C::setFriction, &C::getFriction>("friction"),
            puRow<C, &C::setFriction, &C::getFriction>("collision_friction"),
            puRow<C, &C::setBouncyness, &C::getBouncyness>("bouncyness"),
            puRow<C, &C::setBouncyness, &C::getBouncyness>("collision_bouncyness"),
            puWordRow<C, kIntersections, &C::setIntersectionType, &C::getIntersectionType>("intersection"),
            puWordRow<C, kIntersections, &C::setIntersectionType, &C::getIntersectionType>("collision_intersection"),
            puWordRow<C, kCollisions, &C::setCollisionType, &C::getCollisionType>("collision_type"),
        });
    return table;
}

} // namespace ge
