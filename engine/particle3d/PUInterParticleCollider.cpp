/*
 * Carries an adjustment factor and a collision response through cloning and script access, adding
 * both to what the base collider already copies.
 */
#include "engine/particle3d/PUInterParticleCollider.h"

#include "engine/particle3d/PUWordRow.h"

namespace ge {

namespace {

using A = PUParticle3DInterParticleCollider;
// Used by both response rows below, so the short and the prefixed keyword accept the same words.
constexpr PUWord<A::CollisionResponse> kResponses[] = {
    {"average_velocity", A::RESPONSE_AVERAGE_VELOCITY},
    {"angle_based_velocity", A::RESPONSE_ANGLE_BASED_VELOCITY},
};

} // namespace

PUParticle3DInterParticleCollider* PUParticle3DInterParticleCollider::create()
{
    return puAutoreleased(new PUParticle3DInterParticleCollider());
}

PUAffector* PUParticle3DInterParticleCollider::clone()
{
    return puCopied(this, create());
}

void PUParticle3DInterParticleCollider::copyAttributesTo(PUAffector* affector)
{
    // The base copies its share first; the unchecked cast after it requires a target of this
    // class.
    PUBaseCollider::copyAttributesTo(affector);
    auto* collider = static_cast<PUParticle3DInterParticleCollider*>(affector);
    collider->_adjustment = _adjustment;
    collider->_collisionResponse = _collisionResponse;
}

const PUPropertyTable& PUParticle3DInterParticleCollider::propertyTable() const
{
    // Both spellings of a keyword reach the same setter, so when a script uses both, the one
    // applied last wins.
    static const PUPropertyTable table(
        baseProperties(),
        {
            puRow<A, &A::setAdjustment, &A::getAdjustment>("adjustment"),
            puRow<A, &A::setAdjustment, &A::getAdjustment>("ip_adjustment"),
            puWordRow<A, kResponses, &A::setCollisionResponse, &A::getCollisionResponse>("collision_response"),
            puWordRow<A, kResponses, &A::setCollisionResponse, &A::getCollisionResponse>("ip_collision_response"),
        });
    return table;
}

} // namespace ge
