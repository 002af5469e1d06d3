/*
 * Turns particles by multiplying a small rotation onto their orientation each update. Without a
 * set axis, emission gives the particle a random orientation and an axis of its own, which
 * affectParticle() then reads back. The speed comes from a dynamic attribute, evaluated either
 * once at emission and stored in the particle or anew at each update.
 */
#include "engine/particle3d/PUGeometryRotator.h"

#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUUtil.h"

namespace ge {

PUGeometryRotator::PUGeometryRotator() : _dynRotationSpeed(new PUDynamicAttributeFixed(10.0f)) {}

PUGeometryRotator::~PUGeometryRotator()
{
    // Gives up the reference this object owns, whether it is the default made in the constructor
    // or one handed to setRotationSpeed().
    if (_dynRotationSpeed)
        _dynRotationSpeed->release();
}

PUGeometryRotator* PUGeometryRotator::create()
{
    return puAutoreleased(new PUGeometryRotator());
}

PUAffector* PUGeometryRotator::clone()
{
    return puCopied(this, create());
}

void PUGeometryRotator::setRotationAxis(const Vec3& axis)
{
    _rotationAxis = axis;
    // Set for a zero vector too: particles then get no random axis, and affectParticle() leaves
    // them unturned.
    _rotationAxisSet = true;
}

void PUGeometryRotator::setRotationSpeed(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynRotationSpeed, attribute);
}

void PUGeometryRotator::initParticleForEmission(PUParticle3D* particle)
{
    if (!_rotationAxisSet) {
        // Each draw a call of its own, in the order x, y, z, w.
        Quaternion orientation;
        // Stretches a draw from 0..1 to -1..1, so 0.75 becomes 0.5, and components of both signs
        // can occur.
        orientation.x = 2.0f * puUnitRandom() - 1.0f;
        orientation.y = 2.0f * puUnitRandom() - 1.0f;
        orientation.z = 2.0f * puUnitRandom() - 1.0f;
        orientation.w = 2.0f * puUnitRandom() - 1.0f;
        orientation.normalize();
        particle->orientation = orientation;
        Vec3 axis;
        axis.x = puUnitRandom();
        axis.y = puUnitRandom();
        axis.z = puUnitRandom();
        axis.normalize();
        particle->rotationAxis = axis;
    }
    // Outside the axis test, since a particle may need its own speed about a shared axis as well.
    if (_useOwnRotationSpeed)
        particle->rotationSpeed = PUDynamicAttributeEvaluator::calculate(_dynRotationSpeed, particle->timeFraction);
}

void PUGeometryRotator::affectParticle(PUParticle3D* particle, float deltaTime)
{
    // Evaluated here, the attribute follows the particle's current timeFraction, so the speed can
    // vary over its life; the particle's own speed stays fixed.
    const float speed = _useOwnRotationSpeed
                            ? particle->rotationSpeed
                            : PUDynamicAttributeEvaluator::calculate(_dynRotationSpeed, particle->timeFraction);
    // The angle for this frame: a speed of 10 over 0.02 seconds gives 0.2 radians.
    _scaledRotationSpeed = speed * deltaTime;
    const Vec3& axis = _rotationAxisSet ? _rotationAxis : particle->rotationAxis;
    // A zero axis names no turn; its quaternion would shrink the orientation.
    if (axis.isZero())
        return;
    _rotation = Quaternion(axis, _scaledRotationSpeed);
    // Quaternion products do not commute, so swapping the factors would turn the particle about a
    // different axis.
    particle->orientation = _rotation * particle->orientation;
}

void PUGeometryRotator::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* rotator = static_cast<PUGeometryRotator*>(affector);
    // The attribute is cloned because each rotator releases its own; sharing the pointer would
    // release one reference twice.
    rotator->setRotationSpeed(_dynRotationSpeed ? _dynRotationSpeed->clone() : nullptr);
    rotator->_useOwnRotationSpeed = _useOwnRotationSpeed;
    // Assigned directly, since setRotationAxis() would raise the flag and end the random axes in a
    // copy whose source has none set.
    rotator->_rotationAxis = _rotationAxis;
    rotator->_rotationAxisSet = _rotationAxisSet;
}

const PUPropertyTable& PUGeometryRotator::propertyTable() const
{
    using A = PUGeometryRotator;
    static const PUPropertyTable table(
        baseProperties(),
        {
            puRow<A, &A::setUseOwnRotationSpeed, &A::useOwnRotationSpeed>("use_own_rotation"),
            puRow<A, &A::setUseOwnRotationSpeed, &A::useOwnRotationSpeed>("geom_rot_use_own_rotation"),
            puRow<A, &A::setRotationSpeed, &A::getRotationSpeed>("rotation_speed"),
            puRow<A, &A::setRotationSpeed, &A::getRotationSpeed>("geom_rot_rotation_speed"),
            puRow<A, &A::setRotationAxis, &A::getRotationAxis>("rotation_axis"),
            puRow<A, &A::setRotationAxis, &A::getRotationAxis>("geom_rot_axis"),
        });
    return table;
}

} // namespace ge
