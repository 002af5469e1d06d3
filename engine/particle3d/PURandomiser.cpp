/*
 * Adds a random offset to particle directions or positions on frames where a clock has passed the
 * time step. preUpdateAffector advances the clock and raises _update, affectParticle acts while it
 * is raised, and postUpdateAffector lowers it. The three must run in that order each frame, so
 * that one decision covers all particles of the frame.
 */
#include "engine/particle3d/PURandomiser.h"

#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUUtil.h"

namespace ge {

namespace {

// Maps a draw from 0 to 1 onto -1 to 1: 0.25 gives -0.5.
float random11()
{
    return 2.0f * puUnitRandom() - 1.0f;
}

} // namespace

PURandomiser* PURandomiser::create()
{
    return puAutoreleased(new PURandomiser());
}

PUAffector* PURandomiser::clone()
{
    return puCopied(this, create());
}

void PURandomiser::setTimeStep(float step)
{
    _timeStep = step;
    _timeSinceLastUpdate = step;
}

void PURandomiser::preUpdateAffector(float deltaTime)
{
    // The clock only runs while there is something to jitter.
    PUParticleSystem3D* system = getParticleSystem();
    if (!system || system->getAliveParticleCount() < 1)
        return;
    _timeSinceLastUpdate += deltaTime;
    // After setTimeStep(0.5), a first frame of 0.1 takes the clock from 0.5 to 0.6, fires and
    // leaves 0.1. At most one step is taken off per call, so a long frame leaves a remainder that
    // fires on later frames.
    if (_timeSinceLastUpdate > _timeStep) {
        _timeSinceLastUpdate -= _timeStep;
        _update = true;
    }
}

void PURandomiser::affectParticle(PUParticle3D* particle, float deltaTime)
{
    if (!_update)
        return;
    // One draw per axis, x first; the jitter does not depend on the frame rate.
    if (_randomDirection) {
        // Separate statements fix the draw order, which C++ leaves open for the arguments of a
        // call.
        const float x = _maxDeviationX * random11();
        const float y = _maxDeviationY * random11();
        const float z = _maxDeviationZ * random11();
        particle->direction += Vec3(x, y, z);
        return;
    }
    // Frozen particles keep their position, yet the branch above still changes their direction.
    // The affector's scale applies to position offsets only.
    if (particle->frozen)
        return;
    const float x = _affectorScale.x * _maxDeviationX * random11();
    const float y = _affectorScale.y * _maxDeviationY * random11();
    const float z = _affectorScale.z * _maxDeviationZ * random11();
    particle->position += Vec3(x, y, z);
}

void PURandomiser::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* randomiser = static_cast<PURandomiser*>(affector);
    randomiser->_maxDeviationX = _maxDeviationX;
    randomiser->_maxDeviationY = _maxDeviationY;
    randomiser->_maxDeviationZ = _maxDeviationZ;
    randomiser->_randomDirection = _randomDirection;
    // Going through the setter gives the copy a full clock instead of the source's elapsed time.
    randomiser->setTimeStep(_timeStep);
}

const PUPropertyTable& PURandomiser::propertyTable() const
{
    using A = PURandomiser;
    static const PUPropertyTable table(
        baseProperties(), {
                              puRow<A, &A::setMaxDeviationX, &A::getMaxDeviationX>("max_deviation_x"),
                              puRow<A, &A::setMaxDeviationX, &A::getMaxDeviationX>("rand_aff_max_deviation_x"),
                              puRow<A, &A::setMaxDeviationY, &A::getMaxDeviationY>("max_deviation_y"),
                              puRow<A, &A::setMaxDeviationY, &A::getMaxDeviationY>("rand_aff_max_deviation_y"),
                              puRow<A, &A::setMaxDeviationZ, &A::getMaxDeviationZ>("max_deviation_z"),
                              puRow<A, &A::setMaxDeviationZ, &A::getMaxDeviationZ>("rand_aff_max_deviation_z"),
                              puRow<A, &A::setTimeStep, &A::getTimeStep>("time_step"),
                              puRow<A, &A::setTimeStep, &A::getTimeStep>("rand_aff_time_step"),
                              puRow<A, &A::setRandomDirection, &A::isRandomDirection>("use_direction"),
                              puRow<A, &A::setRandomDirection, &A::isRandomDirection>("rand_aff_direction"),
                          });
    return table;
}

} // namespace ge
