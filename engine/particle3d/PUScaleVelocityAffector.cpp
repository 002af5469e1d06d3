/*
 * Changes a particle's speed without turning it: each step lengthens or shortens its direction
 * vector by a rate times the elapsed time. The rate is an owned dynamic attribute, read at the
 * particle's time fraction or the system's elapsed time. The property table binds the setters to
 * script words, and copying clones the attribute.
 */
#include "engine/particle3d/PUScaleVelocityAffector.h"

#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUParticleSystem3D.h"

namespace ge {

namespace {

bool oppositeSigns(float a, float b)
{
    // Zero has no sign here, so a component that lands exactly on zero is not a flip and the
    // particle may come to rest.
    return (a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f);
}

} // namespace

PUScaleVelocityAffector::PUScaleVelocityAffector() : _dynScaleVelocity(new PUDynamicAttributeFixed(1.0f)) {}

PUScaleVelocityAffector::~PUScaleVelocityAffector()
{
    if (_dynScaleVelocity)
        _dynScaleVelocity->release();
}

void PUScaleVelocityAffector::setDynScaleVelocity(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynScaleVelocity, attribute);
}

void PUScaleVelocityAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    // A particle at rest has no direction to speed up along; dividing by its
    // zero length would fill it with NaN that spreads to its position.
    const float length = particle->direction.length();
    if (!(length > 0.0f))
        return;
    PUParticleSystem3D* system = getParticleSystem();
    const float x = _sinceStartSystem && system ? system->getTimeElapsedSinceStart() : particle->timeFraction;
    const float d = PUDynamicAttributeEvaluator::calculate(_dynScaleVelocity, x) * deltaTime;
    const Vec3& old = particle->direction;
    // Scaling by 1 + d / length changes the length by d: (3, 4, 0) has length 5, so d = 1 gives
    // (3.6, 4.8, 0), length 6. With d = -6 the factor is -0.2, and stop-at-flip keeps the old
    // direction.
    const Vec3 next = old + old * (d / length);
    if (_stopAtFlip && (oppositeSigns(old.x, next.x) || oppositeSigns(old.y, next.y) || oppositeSigns(old.z, next.z)))
        return;
    particle->direction = next;
}

void PUScaleVelocityAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* scale = static_cast<PUScaleVelocityAffector*>(affector);
    // The setter takes ownership, so the copy needs its own clone.
    scale->setDynScaleVelocity(_dynScaleVelocity ? _dynScaleVelocity->clone() : nullptr);
    scale->_sinceStartSystem = _sinceStartSystem;
    scale->_stopAtFlip = _stopAtFlip;
}

const PUPropertyTable& PUScaleVelocityAffector::propertyTable() const
{
    using A = PUScaleVelocityAffector;
    static const PUPropertyTable table(
        baseProperties(), {
                              puRow<A, &A::setDynScaleVelocity, &A::getDynScaleVelocity>("velocity_scale"),
                              puRow<A, &A::setSinceStartSystem, &A::isSinceStartSystem>("since_start_system"),
                              puRow<A, &A::setStopAtFlip, &A::isStopAtFlip>("stop_at_flip"),
                          });
    return table;
}

PUScaleVelocityAffector* PUScaleVelocityAffector::create()
{
    return puAutoreleased(new PUScaleVelocityAffector());
}

PUAffector* PUScaleVelocityAffector::clone()
{
    return puCopied(this, create());
}

} // namespace ge
