/*
 * Changes particle motion by forces, acceleration or rotation. Where a value is the same for all
 * particles of a frame, preUpdateAffector works it out once and affectParticle applies it, so the
 * first must run before the second. Linear and sine force share a vector and a way of applying it
 * through their base class. Jet and vortex each own a dynamic attribute, which they clone when
 * copied and release when destroyed. The property tables link script names to the setters and
 * getters.
 */
#include "engine/particle3d/PUForceAffectors.h"

#include <cmath>

#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUWordRow.h"

namespace ge {

// ---------------------------------------------------------------- shared force

void PUBaseForceAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* force = static_cast<PUBaseForceAffector*>(affector);
    // _scaledVector is not copied, since the linear and sine classes recompute it in
    // preUpdateAffector before they use it.
    force->_forceVector = _forceVector;
    force->_forceApplication = _forceApplication;
}

namespace {

// Kept at namespace scope because puWordRow takes the table as a template argument, which needs an
// object with static storage duration.
constexpr PUWord<PUBaseForceAffector::ForceApplication> kApplications[] = {
    {"average", PUBaseForceAffector::FA_AVERAGE},
    {"add", PUBaseForceAffector::FA_ADD},
};

} // namespace

// Static, so that a derived class can use these rows as the parent of its own table, as the sine
// force does. The table is built once, on the first call.
const PUPropertyTable& PUBaseForceAffector::forceProperties()
{
    using A = PUBaseForceAffector;
    static const PUPropertyTable table(
        baseProperties(),
        {
            puRow<A, &A::setForceVector, &A::getForceVector>("force_vector"),
            puRow<A, &A::setForceVector, &A::getForceVector>("force_aff_vector"),
            puWordRow<A, kApplications, &A::setForceApplication, &A::getForceApplication>("force_application"),
            puWordRow<A, kApplications, &A::setForceApplication, &A::getForceApplication>("force_aff_application"),
        });
    return table;
}

// Adding uses the vector already multiplied by deltaTime, weighted for this particle. Averaging
// takes the midpoint between direction and the unscaled force on each call: (4, 0, 0) with a force
// of (0, 2, 0) gives (2, 1, 0).
void PULinearForceAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    if (_forceApplication == FA_ADD)
        particle->direction += _scaledVector * calculateAffectSpecialisationFactor(particle);
    else
        particle->direction = (particle->direction + _forceVector) * 0.5f;
}

// ---------------------------------------------------------------- sine force

void PUSineForceAffector::setFrequencyMin(float frequency)
{
    _frequencyMin = frequency;
    // Raises the running frequency only when the new minimum exceeds the maximum. Otherwise the
    // current cycle finishes at its old frequency.
    if (frequency > _frequencyMax)
        _frequency = frequency;
}

void PUSineForceAffector::setFrequencyMax(float frequency)
{
    _frequencyMax = frequency;
    // Takes effect at once, in the middle of a cycle. A value between minimum and maximum is drawn
    // only when the angle next wraps.
    _frequency = frequency;
}

// Advances the phase and derives this frame's force from it. With a force of (0, 10, 0), a
// deltaTime of 0.1 and an angle of a quarter turn, the sine is 1 and the scaled vector is (0, 1,
// 0).
void PUSineForceAffector::preUpdateAffector(float deltaTime)
{
    _angle += _frequency * deltaTime;
    const float s = static_cast<float>(std::sin(static_cast<double>(_angle)));
    _scaledVector = _forceVector * deltaTime * s;
    // Past a full turn the phase restarts at zero and drops the overshoot. The sine above has
    // already used the larger angle, so the restart shows only from the next frame. A new
    // frequency is drawn here, which keeps it constant within a cycle.
    if (static_cast<double>(_angle) > 6.283185307179586) {
        _angle = 0.0f;
        if (_frequencyMin != _frequencyMax)
            _frequency = puUniformBetween(_frequencyMin, _frequencyMax);
    }
}

void PUSineForceAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    if (_forceApplication == FA_ADD)
        particle->direction += _scaledVector;
    else
        particle->direction = (particle->direction + _forceVector) * 0.5f;
}

void PUSineForceAffector::copyAttributesTo(PUAffector* affector)
{
    PUBaseForceAffector::copyAttributesTo(affector);
    auto* sine = static_cast<PUSineForceAffector*>(affector);
    // Phase and current frequency are copied as well, so the copy carries on at the same point of
    // the wave.
    sine->_angle = _angle;
    sine->_frequencyMin = _frequencyMin;
    sine->_frequencyMax = _frequencyMax;
    sine->_frequency = _frequency;
}

const PUPropertyTable& PUSineForceAffector::propertyTable() const
{
    using A = PUSineForceAffector;
    static const PUPropertyTable table(
        forceProperties(), {
                               puRow<A, &A::setFrequencyMin, &A::getFrequencyMin>("min_frequency"),
                               puRow<A, &A::setFrequencyMin, &A::getFrequencyMin>("sinef_aff_frequency_min"),
                               puRow<A, &A::setFrequencyMax, &A::getFrequencyMax>("max_frequency"),
                               puRow<A, &A::setFrequencyMax, &A::getFrequencyMax>("sinef_aff_frequency_max"),
                           });
    return table;
}

// ---------------------------------------------------------------- gravity

void PUGravityAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    const Vec3 offset = _derivedPosition - particle->position;
    const float lengthSquared = offset.lengthSquared();
    // Avoids dividing by zero for a particle exactly at the affector. Written as a negation, so a
    // NaN distance returns here as well.
    if (!(lengthSquared > 0.0f))
        return;
    PUParticleSystem3D* system = getParticleSystem();
    const float scaleVelocity = system ? system->getParticleSystemScaleVelocity() : 1.0f;
    const float force = scaleVelocity * _gravity * particle->mass * _mass / lengthSquared;
    // The offset is not normalised, so the change in direction falls with the distance rather than
    // its square. With all factors at 1 and an offset of (2, 0, 0), force is 0.25 and a deltaTime
    // of 0.1 adds 0.05 to x.
    particle->direction += offset * (force * deltaTime * calculateAffectSpecialisationFactor(particle));
}

void PUGravityAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    static_cast<PUGravityAffector*>(affector)->_gravity = _gravity;
}

const PUPropertyTable& PUGravityAffector::propertyTable() const
{
    using A = PUGravityAffector;
    static const PUPropertyTable table(baseProperties(), {puRow<A, &A::setGravity, &A::getGravity>("gravity")});
    return table;
}

// ---------------------------------------------------------------- jet

PUJetAffector::PUJetAffector() : _dynAcceleration(new PUDynamicAttributeFixed(1.0f)) {}

PUJetAffector::~PUJetAffector()
{
    if (_dynAcceleration)
        _dynAcceleration->release();
}

void PUJetAffector::setDynAcceleration(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynAcceleration, attribute);
}

// Speeds the particle up along its own path in proportion to its current speed. An acceleration of
// 2 over a deltaTime of 0.5 gives a factor of 1, which doubles direction.
void PUJetAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    _scaled = PUDynamicAttributeEvaluator::calculate(_dynAcceleration, particle->timeFraction) * deltaTime;
    // A zero direction scaled by anything stays zero, so a particle at rest is started along its
    // emission direction instead.
    if (particle->direction.isZero())
        particle->direction += particle->emissionDirection * _scaled;
    else
        particle->direction += particle->direction * _scaled;
}

void PUJetAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* jet = static_cast<PUJetAffector*>(affector);
    // The attribute is cloned because each affector releases its own; sharing one pointer would
    // release it twice.
    jet->setDynAcceleration(_dynAcceleration ? _dynAcceleration->clone() : nullptr);
}

const PUPropertyTable& PUJetAffector::propertyTable() const
{
    using A = PUJetAffector;
    static const PUPropertyTable table(baseProperties(),
                                       {
                                           puRow<A, &A::setDynAcceleration, &A::getDynAcceleration>("acceleration"),
                                           puRow<A, &A::setDynAcceleration, &A::getDynAcceleration>("jet_aff_accel"),
                                       });
    return table;
}

// ---------------------------------------------------------------- vortex

PUVortexAffector::PUVortexAffector() : _dynRotationSpeed(new PUDynamicAttributeFixed(1.0f)) {}

PUVortexAffector::~PUVortexAffector()
{
    if (_dynRotationSpeed)
        _dynRotationSpeed->release();
}

void PUVortexAffector::setRotationSpeed(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynRotationSpeed, attribute);
}

// Works out one rotation for the whole frame. The axis is turned along with the particle system,
// and the speed is evaluated at the system's elapsed time, so all particles share it. A speed of 2
// and a deltaTime of 0.5 give an angle of 1. Without a system the speed stays 0 and nothing turns.
void PUVortexAffector::preUpdateAffector(float deltaTime)
{
    PUParticleSystem3D* system = getParticleSystem();
    Vec3 axis = _rotationVector;
    float speed = 0.0f;
    if (system) {
        Mat4 turn;
        Mat4::createRotation(system->getDerivedOrientation(), &turn);
        turn.transformVector(&axis);
        speed = PUDynamicAttributeEvaluator::calculate(_dynRotationSpeed, system->getTimeElapsedSinceStart());
    }
    // Without an axis there is no turn.
    _rotation = axis.isZero() ? Quaternion() : Quaternion(axis, speed * deltaTime);
    // The return value is dropped; the call is made for _derivedPosition, which affectParticle
    // reads as the centre of rotation.
    getDerivedPosition();
}

void PUVortexAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    if (particle->frozen)
        return;
    Mat4 turn;
    Mat4::createRotation(_rotation, &turn);
    // The position is made relative to the centre before turning and moved back afterwards;
    // otherwise it would circle the origin. With the centre at x = 5, a half turn about z takes a
    // particle from x = 6 to x = 4.
    Vec3 offset = particle->position - _derivedPosition;
    turn.transformVector(&offset);
    particle->position = offset + _derivedPosition;
    // Direction turns too, so the particle's own motion follows the swirl.
    turn.transformVector(&particle->direction);
    particle->orientation = _rotation * particle->orientation;
}

void PUVortexAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* vortex = static_cast<PUVortexAffector*>(affector);
    vortex->_rotationVector = _rotationVector;
    vortex->_rotation = _rotation;
    // A clone is handed over because setRotationSpeed takes ownership.
    vortex->setRotationSpeed(_dynRotationSpeed ? _dynRotationSpeed->clone() : nullptr);
}

const PUPropertyTable& PUVortexAffector::propertyTable() const
{
    using A = PUVortexAffector;
    static const PUPropertyTable table(baseProperties(),
                                       {
                                           puRow<A, &A::setRotationVector, &A::getRotationVector>("rotation_axis"),
                                           puRow<A, &A::setRotationVector, &A::getRotationVector>("vortex_aff_vector"),
                                           puRow<A, &A::setRotationSpeed, &A::getRotationSpeed>("rotation_speed"),
                                           puRow<A, &A::setRotationSpeed, &A::getRotationSpeed>("vortex_aff_speed"),
                                       });
    return table;
}

PUVortexAffector* PUVortexAffector::create()
{
    return puAutoreleased(new PUVortexAffector());
}

PUAffector* PUVortexAffector::clone()
{
    return puCopied(this, create());
}

// ---------------------------------------------------------------- create and clone

PULinearForceAffector* PULinearForceAffector::create()
{
    return puAutoreleased(new PULinearForceAffector());
}

PUAffector* PULinearForceAffector::clone()
{
    return puCopied(this, create());
}

PUSineForceAffector* PUSineForceAffector::create()
{
    return puAutoreleased(new PUSineForceAffector());
}

PUAffector* PUSineForceAffector::clone()
{
    return puCopied(this, create());
}

PUGravityAffector* PUGravityAffector::create()
{
    return puAutoreleased(new PUGravityAffector());
}

PUAffector* PUGravityAffector::clone()
{
    return puCopied(this, create());
}

PUJetAffector* PUJetAffector::create()
{
    return puAutoreleased(new PUJetAffector());
}

PUAffector* PUJetAffector::clone()
{
    return puCopied(this, create());
}

} // namespace ge
