/*
 * Supplies the conditions of the observer kinds. Most answer observe() for one particle, and the
 * base class then runs the handlers. Random and time observers also call handleObserve from
 * preUpdateObserver with a null particle, while the clear and quota observers do their work in
 * postUpdateObserver. Kinds with per-run state reset it in notifyStart after the base has done its
 * part. The copyAttributesTo overrides call the base first and then cast the target, which must be
 * of the same kind.
 */
#include "engine/particle3d/PUObservers.h"

#include <cmath>

#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUUtil.h"

namespace ge {

namespace {

// Returns a reference, so it serves for reading and writing. Any index other than 0 or 1 selects
// z, so callers must check the range.
float& axisOf(Vec3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

// ---------------------------------------------------------------- on random

void PUOnRandomObserver::preUpdateObserver(float deltaTime)
{
    // The base call comes first because it refreshes _observe, which handleObserve tests on the
    // next line.
    PUObserver::preUpdateObserver(deltaTime);
    handleObserve(nullptr, deltaTime);
}

bool PUOnRandomObserver::observe(PUParticle3D*, float)
{
    return puUnitRandom() > _threshold;
}

void PUOnRandomObserver::copyAttributesTo(PUObserver* observer)
{
    PUObserver::copyAttributesTo(observer);
    static_cast<PUOnRandomObserver*>(observer)->_threshold = _threshold;
}

// ---------------------------------------------------------------- on count

void PUOnCountObserver::notifyStart()
{
    PUObserver::notifyStart();
    // Starting at 1 makes _count the ordinal of the next emitted particle, so "equals 3" matches
    // the third one.
    _count = 1;
}

bool PUOnCountObserver::observe(PUParticle3D* particle, float)
{
    // Only particles flagged as emitted move the counter, and a null particle never does.
    if (!particle || !particle->hasEventFlags(PUParticle3D::EMITTED))
        return false;
    switch (_compare) {
    case CO_LESS_THAN:
        // With threshold 3 the counts 1 and 2 pass and 3 fails, so the first two emitted particles
        // fire. The counter then stays at the threshold.
        if (_count < _countThreshold) {
            ++_count;
            return true;
        }
        return false;
    // The counter goes up whether or not it matches, so one particle fires and later ones run past
    // the threshold.
    case CO_EQUALS: return _count++ == _countThreshold;
    case CO_GREATER_THAN:
        // With threshold 3 the first three particles only raise the count to 4; from the fourth on
        // each one fires and the count stays put.
        if (_count > _countThreshold)
            return true;
        ++_count;
        return false;
    }
    return false;
}

void PUOnCountObserver::copyAttributesTo(PUObserver* observer)
{
    PUObserver::copyAttributesTo(observer);
    auto* count = static_cast<PUOnCountObserver*>(observer);
    // The progress of the count is copied too, so a clone carries on from the same point until its
    // next notifyStart.
    count->_count = _count;
    count->_countThreshold = _countThreshold;
    count->_compare = _compare;
}

// ---------------------------------------------------------------- on clear

void PUOnClearObserver::notifyStart()
{
    PUObserver::notifyStart();
    _continue = false;
}

// Replaces the base version entirely: the particle itself is not examined, only the fact that one
// was visited.
void PUOnClearObserver::updateObserver(PUParticle3D*, float, bool firstParticle)
{
    // Any particle visited this frame means there was something to clear.
    if (firstParticle)
        _continue = true;
}

void PUOnClearObserver::postUpdateObserver(float deltaTime)
{
    if (_continue && _particleSystem && _particleSystem->getAliveParticleCount() <= 0) {
        // Cleared before the handlers run, so one emptying gives one event; a particle must be
        // visited again before the next.
        _continue = false;
        handleEvent(nullptr, deltaTime);
    }
}

// ---------------------------------------------------------------- flags

bool PUOnEmissionObserver::observe(PUParticle3D* particle, float)
{
    return particle && particle->hasEventFlags(PUParticle3D::EMITTED);
}

bool PUOnExpireObserver::observe(PUParticle3D* particle, float)
{
    return particle && particle->hasEventFlags(PUParticle3D::EXPIRED);
}

bool PUOnCollisionObserver::observe(PUParticle3D* particle, float)
{
    return particle && particle->hasEventFlags(PUParticle3D::COLLIDED);
}

bool PUOnEventFlagObserver::observe(PUParticle3D* particle, float)
{
    return particle && particle->hasEventFlags(_eventFlag);
}

void PUOnEventFlagObserver::copyAttributesTo(PUObserver* observer)
{
    PUObserver::copyAttributesTo(observer);
    static_cast<PUOnEventFlagObserver*>(observer)->_eventFlag = _eventFlag;
}

// ---------------------------------------------------------------- on quota

void PUOnQuotaObserver::postUpdateObserver(float)
{
    // Reset first, so an observer without a particle system reports no full quota.
    _quotaReached = false;
    if (!_particleSystem)
        return;
    const PUParticleSystem3D& system = *_particleSystem;
    unsigned long long quota = 0;
    if (_particleTypeToObserveSet) {
        switch (_particleTypeToObserve) {
        case PUParticle3D::VISUAL: quota = system.getParticleQuota(); break;
        case PUParticle3D::TECHNIQUE: quota = system.getEmittedSystemQuota(); break;
        case PUParticle3D::EMITTER: quota = system.getEmittedEmitterQuota(); break;
        default: break;
        }
    } else {
        // The sum is made in a wider type, so three large quotas cannot wrap around. Quotas of
        // 500, 50 and 10 give 560, reached at 560 live particles but not at 559.
        quota = static_cast<unsigned long long>(system.getParticleQuota()) + system.getEmittedEmitterQuota() +
                system.getEmittedSystemQuota();
    }
    const int alive = system.getAliveParticleCount();
    // The sign is tested before the cast, since a negative count would turn into a huge unsigned
    // number and pass as reached.
    _quotaReached = alive >= 0 && static_cast<unsigned long long>(alive) >= quota;
}

// ---------------------------------------------------------------- on time

void PUOnTimeObserver::preUpdateObserver(float deltaTime)
{
    PUObserver::preUpdateObserver(deltaTime);
    // Lets a time-since-start condition fire while there are no particles.
    if (_particleSystem && _particleSystem->getAliveParticleCount() < 1)
        handleObserve(nullptr, deltaTime);
}

bool PUOnTimeObserver::observe(PUParticle3D* particle, float)
{
    float value = 0.0f;
    // Two clocks are possible: the system's running time, which needs no particle, or the
    // particle's age. A total life of 5 with 3.5 left gives an age of 1.5. If the chosen clock's
    // source is null, the condition is false.
    if (_sinceStartSystem && _particleSystem)
        value = _particleSystem->getTimeElapsedSinceStart();
    else if (particle && !_sinceStartSystem)
        value = particle->totalTimeToLive - particle->timeToLive;
    else
        return false;
    switch (_compare) {
    case CO_GREATER_THAN: return value > _threshold;
    case CO_LESS_THAN: return value < _threshold;
    // Equality allows about 1 percent, since frame steps seldom land on the exact time: for
    // threshold 2 a value of 1.99 matches.
    default: return puRoughlyEqual(value, _threshold);
    }
}

void PUOnTimeObserver::copyAttributesTo(PUObserver* observer)
{
    PUObserver::copyAttributesTo(observer);
    auto* time = static_cast<PUOnTimeObserver*>(observer);
    time->_threshold = _threshold;
    time->_compare = _compare;
    time->_sinceStartSystem = _sinceStartSystem;
}

// ---------------------------------------------------------------- on velocity

bool PUOnVelocityObserver::observe(PUParticle3D* particle, float)
{
    if (!particle)
        return false;
    // The threshold follows the system's velocity scale: 10 with a scale of 2 is compared as 20.
    // Without a system it is used as written.
    const float scale = _particleSystem ? _particleSystem->getParticleSystemScaleVelocity() : 1.0f;
    return puCompare(particle->calculateVelocity(), _threshold * scale, _compare);
}

void PUOnVelocityObserver::copyAttributesTo(PUObserver* observer)
{
    PUObserver::copyAttributesTo(observer);
    auto* velocity = static_cast<PUOnVelocityObserver*>(observer);
    velocity->_threshold = _threshold;
    velocity->_compare = _compare;
}

// ---------------------------------------------------------------- on position

void PUOnPositionObserver::setPositionThreshold(int axis, float threshold)
{
    // Needed for both lines below: axisOf would turn a bad index into z, and _thresholdSet would
    // be indexed out of bounds.
    if (axis < 0 || axis > 2)
        return;
    axisOf(_positionThreshold, axis) = threshold;
    _thresholdSet[axis] = true;
}

void PUOnPositionObserver::setComparePosition(int axis, PUComparisonOperator compare)
{
    // Setting a comparison does not make the axis watched; only setPositionThreshold does that.
    if (axis >= 0 && axis <= 2)
        _compare[axis] = compare;
}

bool PUOnPositionObserver::observe(PUParticle3D* particle, float)
{
    if (!particle)
        return false;
    // The axes are alternatives: the first watched one that satisfies its comparison decides, and
    // with no threshold set the result is false.
    for (int axis = 0; axis < 3; ++axis) {
        if (!_thresholdSet[axis])
            continue;
        const float position = axisOf(particle->position, axis);
        // Only the threshold is scaled, per axis: 10 on y with an observer scale of 2 is compared
        // as 20 with the particle's own position.
        const float threshold = axisOf(_positionThreshold, axis) * axisOf(_observerScale, axis);
        const PUComparisonOperator compare = _compare[axis];
        // Equality is exact here, unlike the other observers.
        if (compare == CO_EQUALS ? position == threshold : puCompare(position, threshold, compare))
            return true;
    }
    return false;
}

void PUOnPositionObserver::copyAttributesTo(PUObserver* observer)
{
    PUObserver::copyAttributesTo(observer);
    auto* position = static_cast<PUOnPositionObserver*>(observer);
    position->_positionThreshold = _positionThreshold;
    for (int axis = 0; axis < 3; ++axis) {
        position->_thresholdSet[axis] = _thresholdSet[axis];
        position->_compare[axis] = _compare[axis];
    }
}

} // namespace ge
