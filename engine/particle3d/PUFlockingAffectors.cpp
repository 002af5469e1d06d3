/*
 * Steers or places particles in relation to the flock or to the particle handled just before.
 * affectParticle runs particle by particle and leaves state behind for the next call. Flock
 * centering carries its totals into the following frame, while align and follower remember only
 * the preceding particle or its position, so their results depend on processing order. The two
 * radius classes just store a number and expose it through their property tables.
 */
#include "engine/particle3d/PUFlockingAffectors.h"

#include "engine/particle3d/PUParticle3D.h"

namespace ge {

// ---------------------------------------------------------------- flock centering

PUFlockCenteringAffector* PUFlockCenteringAffector::create()
{
    return puAutoreleased(new PUFlockCenteringAffector());
}

PUAffector* PUFlockCenteringAffector::clone()
{
    return puCopied(this, create());
}

// Averages last frame's totals, because the centre of the current flock is known only once its
// last particle has been seen. Particles at x = 0 and x = 4 leave a sum of 4 and a count of 2, so
// the next frame steers towards x = 2.
void PUFlockCenteringAffector::preUpdateAffector(float deltaTime)
{
    // After a frame without particles the flock gathers at the affector.
    if (_count == 0.0f)
        _average = getDerivedPosition();
    else
        _average = _sum * (1.0f / _count);
    // Cleared only after the average has been taken; affectParticle refills both totals during
    // this frame.
    _sum = Vec3();
    _count = 0.0f;
}

void PUFlockCenteringAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    _sum += particle->position;
    _count += 1.0f;
    // The pull grows with the distance to the centre. At x = 4 with the centre at 2 and a
    // deltaTime of 0.1, direction.x changes by -0.2.
    particle->direction += (_average - particle->position) * deltaTime;
}

void PUFlockCenteringAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* flock = static_cast<PUFlockCenteringAffector*>(affector);
    // The running totals go along too, so the copy's next frame steers towards the same centre as
    // the source would.
    flock->_sum = _sum;
    flock->_average = _average;
    flock->_count = _count;
}

// ---------------------------------------------------------------- align

PUAlignAffector* PUAlignAffector::create()
{
    return puAutoreleased(new PUAlignAffector());
}

PUAffector* PUAlignAffector::clone()
{
    return puCopied(this, create());
}

// Points the particle at its predecessor. With the predecessor at (3, 4, 0) and the particle at
// the origin, the height becomes 5 if resizing is on, and the orientation's x, y and z become 0.6,
// 0.8 and 0.
void PUAlignAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    // A pass that did not start with this particle's predecessor treats it as the first.
    const PUParticle3D* previous = _previousParticle ? _previousParticle : particle;
    Vec3 offset = previous->position - particle->position;
    // Must come before normalize(), which discards the length used as the height.
    if (_resize)
        particle->setOwnDimensions(particle->width, offset.length(), particle->depth);
    offset.normalize(); // a zero offset stays zero
    particle->orientation.x = offset.x;
    particle->orientation.y = offset.y;
    particle->orientation.z = offset.z;
    _previousParticle = particle;
}

void PUAlignAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    // _previousParticle is left out, so the copy does not start with a pointer to one of the
    // source's particles.
    static_cast<PUAlignAffector*>(affector)->_resize = _resize;
}

const PUPropertyTable& PUAlignAffector::propertyTable() const
{
    using A = PUAlignAffector;
    // Built on the first call, with the shared base rows as parent. Both names lead to the same
    // setter and getter.
    static const PUPropertyTable table(baseProperties(), {
                                                             puRow<A, &A::setResize, &A::isResize>("resize"),
                                                             puRow<A, &A::setResize, &A::isResize>("align_aff_resize"),
                                                         });
    return table;
}

// ---------------------------------------------------------------- particle follower

PUParticleFollower* PUParticleFollower::create()
{
    return puAutoreleased(new PUParticleFollower());
}

PUAffector* PUParticleFollower::clone()
{
    return puCopied(this, create());
}

// Pulls a particle that trails too far behind up to the minimum distance, along the line to its
// predecessor. With the default minimum of 10 and a scale of (1, 1, 1), a particle 20 away ends up
// 9.999 away. Particles nearer than the minimum or beyond the maximum stay where they are.
void PUParticleFollower::affectParticle(PUParticle3D* particle, float deltaTime)
{
    if (!_first) {
        const float distance = particle->position.distance(_previousPosition);
        const float scale = (_affectorScale.x + _affectorScale.y + _affectorScale.z) * 0.3333f;
        const float minimum = _minDistance * scale;
        // A particle on top of its predecessor has no line to be pulled along.
        if (distance > minimum && distance < _maxDistance * scale && distance > 0.0f)
            particle->position = _previousPosition + (particle->position - _previousPosition) * (minimum / distance);
    }
    // Stored after the pull, so the next particle follows the corrected position and the chain
    // closes up within one pass.
    _previousPosition = particle->position;
    _first = false;
}

void PUParticleFollower::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* follower = static_cast<PUParticleFollower*>(affector);
    // Only the limits are copied; the copy begins its own chain with _first still true.
    follower->_maxDistance = _maxDistance;
    follower->_minDistance = _minDistance;
}

const PUPropertyTable& PUParticleFollower::propertyTable() const
{
    using A = PUParticleFollower;
    static const PUPropertyTable table(baseProperties(),
                                       {
                                           puRow<A, &A::setMinDistance, &A::getMinDistance>("min_distance"),
                                           puRow<A, &A::setMinDistance, &A::getMinDistance>("follower_min_distance"),
                                           puRow<A, &A::setMaxDistance, &A::getMaxDistance>("max_distance"),
                                           puRow<A, &A::setMaxDistance, &A::getMaxDistance>("follower_max_distance"),
                                       });
    return table;
}

// ---------------------------------------------------------------- radius only

void PURadiusAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    // The cast is unchecked: the target must be a PURadiusAffector or derived from it.
    static_cast<PURadiusAffector*>(affector)->_radius = _radius;
}

PUVelocityMatchingAffector* PUVelocityMatchingAffector::create()
{
    return puAutoreleased(new PUVelocityMatchingAffector());
}

PUAffector* PUVelocityMatchingAffector::clone()
{
    return puCopied(this, create());
}

const PUPropertyTable& PUVelocityMatchingAffector::propertyTable() const
{
    using A = PURadiusAffector;
    // The rows name PURadiusAffector because the radius and its accessors live there.
    static const PUPropertyTable table(baseProperties(),
                                       {
                                           puRow<A, &A::setRadius, &A::getRadius>("radius"),
                                           puRow<A, &A::setRadius, &A::getRadius>("velocity_matching_radius"),
                                       });
    return table;
}

PUCollisionAvoidanceAffector* PUCollisionAvoidanceAffector::create()
{
    return puAutoreleased(new PUCollisionAvoidanceAffector());
}

PUAffector* PUCollisionAvoidanceAffector::clone()
{
    return puCopied(this, create());
}

const PUPropertyTable& PUCollisionAvoidanceAffector::propertyTable() const
{
    using A = PURadiusAffector;
    static const PUPropertyTable table(baseProperties(), {puRow<A, &A::setRadius, &A::getRadius>("avoidance_radius")});
    return table;
}

} // namespace ge
