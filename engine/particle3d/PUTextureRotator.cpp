/*
 * Sets a start angle and a speed on each particle at emission, then adds speed times frame time to
 * the angle on every update. Both values come from dynamic attributes that the rotator owns. The
 * speed attribute is evaluated at emission, and again on each update unless particles use their
 * own speed.
 */
#include "engine/particle3d/PUTextureRotator.h"

#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUParticleSystem3D.h"

namespace ge {

// Fixed defaults, angle 0 and speed 10, give emission something to evaluate before any setter is
// called.
PUTextureRotator::PUTextureRotator()
    : _dynRotation(new PUDynamicAttributeFixed(0.0f)), _dynRotationSpeed(new PUDynamicAttributeFixed(10.0f))
{}

PUTextureRotator::~PUTextureRotator()
{
    // The check is needed because copyAttributesTo can pass null to either setter.
    for (PUDynamicAttribute* attribute : {_dynRotation, _dynRotationSpeed})
        if (attribute)
            attribute->release();
}

void PUTextureRotator::setRotation(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynRotation, attribute);
}

void PUTextureRotator::setRotationSpeed(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynRotationSpeed, attribute);
}

void PUTextureRotator::initParticleForEmission(PUParticle3D* particle)
{
    PUParticleSystem3D* system = getParticleSystem();
    const float sinceStart = system ? system->getTimeElapsedSinceStart() : 0.0f;
    particle->zRotation = PUDynamicAttributeEvaluator::calculate(_dynRotation, sinceStart);
    // Stored even when own speeds are off, so the flag can be turned on while particles are alive.
    // The particle's timeFraction must already be valid here.
    particle->zRotationSpeed = PUDynamicAttributeEvaluator::calculate(_dynRotationSpeed, particle->timeFraction);
}

void PUTextureRotator::affectParticle(PUParticle3D* particle, float deltaTime)
{
    const float speed = _useOwnRotationSpeed
                            ? particle->zRotationSpeed
                            : PUDynamicAttributeEvaluator::calculate(_dynRotationSpeed, particle->timeFraction);
    // A member, but overwritten for each particle, so it holds only the latest particle's step.
    _scaledRotationSpeed = speed * deltaTime;
    const float r = _scaledRotationSpeed + particle->zRotation;
    // Speed 10 over 0.1 adds 1: an angle of 6 becomes 7 and wraps to about 0.717. Negative angles
    // pass through unchanged.
    particle->zRotation = r > kTwoPi ? r - kTwoPi : r;
}

void PUTextureRotator::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* rotator = static_cast<PUTextureRotator*>(affector);
    // The setters take ownership, so each rotator needs its own clone; sharing the pointer would
    // make both destructors release one attribute.
    rotator->setRotation(_dynRotation ? _dynRotation->clone() : nullptr);
    rotator->setRotationSpeed(_dynRotationSpeed ? _dynRotationSpeed->clone() : nullptr);
    rotator->_useOwnRotationSpeed = _useOwnRotationSpeed;
}

const PUPropertyTable& PUTextureRotator::propertyTable() const
{
    using A = PUTextureRotator;
    static const PUPropertyTable table(
        baseProperties(),
        {
            puRow<A, &A::setUseOwnRotationSpeed, &A::isUseOwnRotationSpeed>("use_own_rotation"),
            puRow<A, &A::setUseOwnRotationSpeed, &A::isUseOwnRotationSpeed>("tex_rot_use_own_rotation"),
            puRow<A, &A::setRotationSpeed, &A::getRotationSpeed>("rotation_speed"),
            puRow<A, &A::setRotationSpeed, &A::getRotationSpeed>("tex_rot_speed"),
            puRow<A, &A::setRotation, &A::getRotation>("rotation"),
            puRow<A, &A::setRotation, &A::getRotation>("tex_rot_rotation"),
        });
    return table;
}

PUTextureRotator* PUTextureRotator::create()
{
    return puAutoreleased(new PUTextureRotator());
}

PUAffector* PUTextureRotator::clone()
{
    return puCopied(this, create());
}

} // namespace ge
