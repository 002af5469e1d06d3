#include "engine/particle3d/PULineAffector.h"

#include <cmath>

#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUUtil.h"

namespace ge {

PULineAffector* PULineAffector::create()
{
    return puAutoreleased(new PULineAffector());
}

PUAffector* PULineAffector::clone()
{
    return puCopied(this, create());
}

void PULineAffector::setMaxDeviation(float deviation)
{
    _maxDeviation = deviation;
    _scaledMaxDeviation = deviation * _affectorScale.length();
}

void PULineAffector::setDrift(float drift)
{
    _drift = drift;
    _oneMinusDrift = 1.0f - drift;
}

void PULineAffector::notifyRescaled(const Vec3& scale)
{
    // The scale is kept too, so a deviation set later is scaled the same way.
    PUAffector::notifyRescaled(scale);
    _scaledMaxDeviation = _maxDeviation * scale.length();
}

void PULineAffector::preUpdateAffector(float deltaTime)
{
    PUParticleSystem3D* system = getParticleSystem();
    if (!system)
        return;
    if (system->getAliveParticleCount() > 0) {
        _timeSinceLastUpdate += deltaTime;
        if (_timeStep <= 0.0f) {
            // Without a step every frame deviates; subtracting it would never end.
            _timeSinceLastUpdate = 0.0f;
            _update = true;
        } else if (_timeSinceLastUpdate > _timeStep) {
            // Every whole step at once: taking a step far below the clock's
            // precision off one at a time would never finish. What is left is
            // in (0, step], as if the steps were taken off one by one.
            const float rest = std::fmod(_timeSinceLastUpdate, _timeStep);
            _timeSinceLastUpdate = rest > 0.0f ? rest : _timeStep;
            _update = true;
        }
    }
    // The end follows the system's rotation.
    system->rotationOffset(_end);
}

void PULineAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    PUParticleSystem3D* system = getParticleSystem();
    if (system)
        system->rotationOffset(particle->emissionPosition);
    // The first particle of a pass is never deviated; later ones about half the time.
    if (_update && puUnitRandom() > 0.5f && !_first) {
        Vec3 random;
        random.x = 2.0f * puUnitRandom() - 1.0f;
        random.y = 2.0f * puUnitRandom() - 1.0f;
        random.z = 2.0f * puUnitRandom() - 1.0f;
        Vec3 perpendicular;
        Vec3::cross(_end, random, &perpendicular);
        perpendicular.normalize();
        perpendicular *= _scaledMaxDeviation * puUnitRandom();
        const Vec3 target = particle->emissionPosition + perpendicular;
        particle->position = target * _drift + particle->position * _oneMinusDrift;
        if (system)
            system->rotationOffset(particle->position);
    }
    _first = false;
}

void PULineAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* line = static_cast<PULineAffector*>(affector);
    line->setMaxDeviation(_maxDeviation);
    line->_end = _end;
    line->_timeStep = _timeStep;
    line->setDrift(_drift);
}

const PUPropertyTable& PULineAffector::propertyTable() const
{
    using A = PULineAffector;
    static const PUPropertyTable table(baseProperties(),
                                       {
                                           puRow<A, &A::setMaxDeviation, &A::getMaxDeviation>("max_deviation"),
                                           puRow<A, &A::setMaxDeviation, &A::getMaxDeviation>("line_aff_max_deviation"),
                                           puRow<A, &A::setTimeStep, &A::getTimeStep>("time_step"),
                                           puRow<A, &A::setTimeStep, &A::getTimeStep>("line_aff_time_step"),
                                           puRow<A, &A::setEnd, &A::getEnd>("end"),
                                           puRow<A, &A::setEnd, &A::getEnd>("line_aff_end"),
                                           puRow<A, &A::setDrift, &A::getDrift>("drift"),
                                           puRow<A, &A::setDrift, &A::getDrift>("line_aff_drift"),
                                       });
    return table;
}

} // namespace ge
