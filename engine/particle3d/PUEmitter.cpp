/*
 * Decides how many particles to ask for in each update and fills in the starting state of each
 * one. calculateRequestedParticles turns the rate and the elapsed time into a whole number and
 * also runs the duration and repeat timers that switch the emitter off and on.
 * initParticleForEmission then sets up a particle through a fixed chain of steps, with most
 * numbers read from dynamic attributes at the system's time since start. The emitter owns those
 * attributes, so copying clones them. postUpdateEmitter records the emitter's movement, which
 * makeParticleLocal adds to particles that have to follow it.
 */
#include "engine/particle3d/PUEmitter.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUParticleSystem3D.h"

namespace ge {

// Every attribute slot starts filled, so one is null only after a null was put in. For duration,
// repeat delay and the dimensions, a filled slot is not enough: the code looks at the matching Set
// flag, which the setter raises.
PUEmitter::PUEmitter()
    : _dynAngle(new PUDynamicAttributeFixed(20.0f)),
      _dynEmissionRate(new PUDynamicAttributeFixed(10.0f)),
      _dynTotalTimeToLive(new PUDynamicAttributeFixed(3.0f)),
      _dynParticleMass(new PUDynamicAttributeFixed(PUParticle3D::DEFAULT_MASS)),
      _dynVelocity(new PUDynamicAttributeFixed(100.0f)),
      _dynDuration(new PUDynamicAttributeFixed(0.0f)),
      _dynRepeatDelay(new PUDynamicAttributeFixed(0.0f)),
      _dynParticleAllDimensions(new PUDynamicAttributeFixed(0.0f)),
      _dynParticleWidth(new PUDynamicAttributeFixed(0.0f)),
      _dynParticleHeight(new PUDynamicAttributeFixed(0.0f)),
      _dynParticleDepth(new PUDynamicAttributeFixed(0.0f))
{}

PUEmitter::~PUEmitter()
{
    for (PUDynamicAttribute* attribute :
         {_dynAngle, _dynEmissionRate, _dynTotalTimeToLive, _dynParticleMass, _dynVelocity, _dynDuration,
          _dynRepeatDelay, _dynParticleAllDimensions, _dynParticleWidth, _dynParticleHeight, _dynParticleDepth})
        if (attribute)
            attribute->release();
}

// The cast is unchecked, so the system stored here has to be a PUParticleSystem3D. Without a
// system the result is null, which callers must test for.
PUParticleSystem3D* PUEmitter::getParticleSystem() const
{
    return static_cast<PUParticleSystem3D*>(_particleSystem.get());
}

float PUEmitter::timeSinceStart() const
{
    return _particleSystem ? getParticleSystem()->getTimeElapsedSinceStart() : 0.0f;
}

Mat4 PUEmitter::systemRotation() const
{
    Mat4 rotation;
    if (_particleSystem)
        Mat4::createRotation(getParticleSystem()->getDerivedOrientation(), &rotation);
    return rotation;
}

// Loads the timer for the state the emitter is in: the time left to emit when enabled, the wait
// when disabled. With a duration of 2 and a repeat delay of 1, enabling loads 2, running out
// disables the emitter and loads 1, and the end of that wait enables it again. The attributes are
// evaluated on each switch, so a random duration differs from cycle to cycle.
void PUEmitter::initTimeBased()
{
    if (_isEnabled) {
        if (_dynDurationSet)
            _durationRemain = PUDynamicAttributeEvaluator::calculate(_dynDuration, timeSinceStart());
        if (_durationRemain > 0.0f) {
            _isEnabled = true;
            _repeatDelayRemain = 0.0f;
        }
    } else if (_dynRepeatDelaySet) {
        _repeatDelayRemain = PUDynamicAttributeEvaluator::calculate(_dynRepeatDelay, timeSinceStart());
    }
}

void PUEmitter::setEnabled(bool enabled)
{
    _isEnabled = enabled;
    // Only the first call records the state to return to on a restart. The later switching by
    // duration and repeat delay comes through here too and must not overwrite it.
    if (!_originEnabledSet) {
        _originEnabled = enabled;
        _originEnabledSet = true;
    }
    initTimeBased();
}

// Returns to the recorded starting state, so an emitter that its duration had switched off runs
// again. The timers are cleared before setEnabled, because that call loads them afresh; the other
// way round the new duration would be lost.
void PUEmitter::notifyStart()
{
    _forceEmission = _originalForceEmission;
    _forceEmissionExecuted = _originalForceEmissionExecuted;
    _remainder = 0.0f;
    _durationRemain = 0.0f;
    _repeatDelayRemain = 0.0f;
    setEnabled(_originEnabled);
}

void PUEmitter::prepare()
{
    // Finds what it emits; the system marks it once it accepts the emission
    // (a copy whose emission is refused must not freeze the original).
    PUParticleSystem3D* system = getParticleSystem();
    // An entity already found is kept, so the search runs again only after the pointer is cleared,
    // as setEmitsName does.
    if (!_emitsEntity && system) {
        if (_emitsType == PUParticle3D::TECHNIQUE) {
            if (PUParticleSystem3D* parent = system->getParentParticleSystem()) {
                // Techniques are looked for among the children of the parent system, and the first
                // with the right name wins. The dynamic cast skips children that are not particle
                // systems.
                for (Node* child : parent->getChildren()) {
                    auto* technique = dynamic_cast<PUParticleSystem3D*>(child);
                    if (technique && technique->getName() == _emitsName) {
                        _emitsEntity = technique;
                        break;
                    }
                }
            }
        } else if (_emitsType == PUParticle3D::EMITTER) {
            if (PUEmitter* emitter = system->getEmitter(_emitsName))
                _emitsEntity = emitter;
        }
    }
    // Starts the movement record at the present place; otherwise the first difference would
    // include any move made before this call.
    _latestPosition = getDerivedPosition();
}

// Keeps the present force setting as the one notifyStart restores, and marks its single shot as
// not yet fired, so the next start can fire it again.
void PUEmitter::unprepare()
{
    _originalForceEmission = _forceEmission;
    _forceEmissionExecuted = false;
    _originalForceEmissionExecuted = false;
}

// Going from (1, 0, 0) to (3, 0, 0) leaves a difference of (2, 0, 0), which stays in force for
// makeParticleLocal until the next call.
void PUEmitter::postUpdateEmitter(float deltaTime)
{
    const Vec3 derived = getDerivedPosition();
    _latestPositionDiff = derived - _latestPosition;
    _latestPosition = derived;
}

unsigned short PUEmitter::calculateRequestedParticles(float timeElapsed)
{
    if (!_isEnabled) {
        if (_dynRepeatDelaySet) {
            // The update in which the wait ends only enables the emitter and still asks for
            // nothing; emission begins with the next call.
            _repeatDelayRemain -= timeElapsed;
            if (_repeatDelayRemain <= 0.0f)
                setEnabled(true);
        }
        return 0;
    }
    float requested = 0.0f;
    // Without a rate attribute nothing is requested, yet the duration below still runs down.
    if (_dynEmissionRate) {
        const float rate = _dynEmissionRate->getValue(timeSinceStart());
        if (_forceEmission) {
            if (!_forceEmissionExecuted) {
                // A forced emission takes the rate as a count and ignores the elapsed time: a rate
                // of 10 asks for 10 particles once, then for none until the executed flag is
                // reset.
                requested = std::trunc(rate);
                _forceEmissionExecuted = true;
            }
        } else {
            // Fractions carry over between updates. At a rate of 10 and steps of 0.25, the first
            // sum is 2.5, so 2 are requested and 0.5 stays; the next sum is 3.0 and gives 3.
            _remainder += rate * timeElapsed;
            requested = std::trunc(_remainder);
        }
        // A forced shot, or a negative rate, must not leave a debt that turns
        // into a huge request later.
        _remainder = std::max(0.0f, _remainder - requested);
    }
    // Checked after the count is made, so the update in which the duration runs out still emits
    // its particles. A duration set to 0 therefore lasts for one update.
    if (_dynDurationSet) {
        _durationRemain -= timeElapsed;
        if (_durationRemain <= 0.0f)
            setEnabled(false);
    }
    // Written as a negated comparison so that a value that is not a number also ends here. The
    // remainder recovers from it as well, since std::max returns its first argument, 0, when the
    // comparison fails.
    if (!(requested > 0.0f))
        return 0;
    // Converting a float beyond the range of unsigned short is undefined, hence the cap. What lies
    // above it is dropped, as the remainder was already reduced by the full request.
    return static_cast<unsigned short>(std::min(requested, 65535.0f));
}

// Recomputes the position on each call and returns a reference to the member, so a caller that
// needs the old value must copy it. An emitter that is itself marked for emission uses its own
// position unchanged, without the system's scale, rotation or place.
const Vec3& PUEmitter::getDerivedPosition()
{
    if (_isMarkedForEmission || !_particleSystem) {
        _derivedPosition = _position;
        return _derivedPosition;
    }
    // Scale comes first, then rotation, then the system's position. Position (1, 0, 0) with scale
    // 2 becomes (2, 0, 0); a quarter turn about z makes it (0, 2, 0), and a system at (5, 0, 0)
    // puts the emitter at (5, 2, 0).
    Vec3 offset(_position.x * _emitterScale.x, _position.y * _emitterScale.y, _position.z * _emitterScale.z);
    systemRotation().transformVector(&offset);
    _derivedPosition = getParticleSystem()->getDerivedPosition() + offset;
    return _derivedPosition;
}

// Keeps the vector as given for the property table to read back, while emission uses the unit
// vector, so that speed alone decides how fast a particle moves. The up vector is rebuilt with it
// because initParticleDirection passes both to randomDeviant.
void PUEmitter::setParticleDirection(const Vec3& direction)
{
    _particleDirection = direction;
    _originalParticleDirection = direction;
    _particleDirection.normalize();
    _upVector = perpendicular(_particleDirection);
    _upVector.normalize();
}

// Setting either end switches to the range and makes initParticleOrientation ignore the single
// orientation; the other end is used with whatever it holds. The colour and texture coordinate
// ranges follow the same rule.
void PUEmitter::setParticleOrientationRangeStart(const Quaternion& orientation)
{
    _particleOrientationRangeStart = orientation;
    _particleOrientationRangeSet = true;
}

void PUEmitter::setParticleOrientationRangeEnd(const Quaternion& orientation)
{
    _particleOrientationRangeEnd = orientation;
    _particleOrientationRangeSet = true;
}

void PUEmitter::setParticleColorRangeStart(const Vec4& color)
{
    _particleColorRangeStart = color;
    _particleColorRangeSet = true;
}

void PUEmitter::setParticleColorRangeEnd(const Vec4& color)
{
    _particleColorRangeEnd = color;
    _particleColorRangeSet = true;
}

void PUEmitter::setParticleTextureCoordsRangeStart(unsigned short coords)
{
    _particleTextureCoordsRangeStart = coords;
    _particleTextureCoordsRangeSet = true;
}

void PUEmitter::setParticleTextureCoordsRangeEnd(unsigned short coords)
{
    _particleTextureCoordsRangeEnd = coords;
    _particleTextureCoordsRangeSet = true;
}

// Takes ownership of the attribute, as the other setters of this group do. Null is accepted:
// particles then leave exactly along the emitter's direction.
void PUEmitter::setDynAngle(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynAngle, attribute);
}

void PUEmitter::setDynEmissionRate(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynEmissionRate, attribute);
}

void PUEmitter::setDynTotalTimeToLive(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynTotalTimeToLive, attribute);
}

void PUEmitter::setDynParticleMass(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynParticleMass, attribute);
}

// With null, particles get a speed of 1.
void PUEmitter::setDynVelocity(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynVelocity, attribute);
}

void PUEmitter::setDynDuration(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynDuration, attribute);
    // The flag and the new attribute must both be in place before initTimeBased, which reads them
    // to restart the time left if the emitter is enabled.
    _dynDurationSet = true;
    initTimeBased();
}

void PUEmitter::setDynRepeatDelay(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynRepeatDelay, attribute);
    _dynRepeatDelaySet = true;
    // Loads the wait at once if the emitter is disabled now; if it is enabled, the delay is read
    // at the next switch-off.
    initTimeBased();
}

// A non-null attribute set here outranks separate width, height and depth; after a null, those
// count again.
void PUEmitter::setDynParticleAllDimensions(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynParticleAllDimensions, attribute);
    _dynParticleAllDimensionsSet = true;
}

// Once one of width, height and depth is set, the system's default size no longer applies, and
// those left unset become 0.
void PUEmitter::setDynParticleWidth(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynParticleWidth, attribute);
    _dynParticleWidthSet = true;
}

void PUEmitter::setDynParticleHeight(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynParticleHeight, attribute);
    _dynParticleHeightSet = true;
}

void PUEmitter::setDynParticleDepth(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynParticleDepth, attribute);
    _dynParticleDepthSet = true;
}

// Returns true when nothing is left to do: the particle is null or has been moved along with the
// emitter. False means that the emitter does not keep its particles local and the position is
// unchanged.
bool PUEmitter::makeParticleLocal(PUParticle3D* particle)
{
    if (!particle)
        return true;
    if (!_keepLocal)
        return false;
    particle->position += _latestPositionDiff;
    return true;
}

// Writes the current and the restored state alike, so the setting survives notifyStart, and allows
// a fresh shot even if one was already fired.
void PUEmitter::setForceEmission(bool forceEmission)
{
    _forceEmission = forceEmission;
    _originalForceEmission = forceEmission;
    _forceEmissionExecuted = false;
    _originalForceEmissionExecuted = false;
}

void PUEmitter::setEmitsName(const std::string& name)
{
    _emitsName = name;
    // The entity found under the old name no longer fits; clearing it makes prepare search again.
    _emitsEntity = nullptr;
}

// The attribute is in degrees and the result in radians. A fixed angle is scaled by a random
// number so that particles spread out instead of all leaving at the same slant: 20 with a draw of
// 0.5 gives 10 degrees, about 0.175. The other kinds are taken as they come.
float PUEmitter::generateAngle()
{
    float angle = PUDynamicAttributeEvaluator::calculate(_dynAngle, timeSinceStart()) * 0.017453292f;
    if (_dynAngle && _dynAngle->getType() == PUDynamicAttribute::FIXED)
        angle *= puUnitRandom();
    return angle;
}

void PUEmitter::initParticlePosition(PUParticle3D* particle)
{
    particle->position = getDerivedPosition();
    particle->emissionPosition = particle->position;
    particle->latestPosition = particle->position;
}

// Must run before initParticleVelocity, which scales the direction in place. The length stored
// here is therefore the one without speed.
void PUEmitter::initParticleDirection(PUParticle3D* particle)
{
    const float angle = generateAngle();
    particle->direction = angle != 0.0f ? randomDeviant(_particleDirection, angle, _upVector) : _particleDirection;
    particle->emissionDirection = particle->direction;
    particle->emissionDirectionLength = particle->direction.length();
}

void PUEmitter::initParticleVelocity(PUParticle3D* particle)
{
    const float speed = PUDynamicAttributeEvaluator::calculate(_dynVelocity, timeSinceStart(), 1.0f);
    // From here on the direction carries the speed too: a unit direction at speed 100 has length
    // 100.
    particle->direction *= speed;
    particle->emissionVelocity = speed;
    particle->emissionScaledDirectionLength = particle->direction.length();
}

void PUEmitter::initParticleOrientation(PUParticle3D* particle)
{
    if (_particleOrientationRangeSet) {
        // One draw serves all four components, so the result lies on the line between the two
        // ends: 0 gives the start, 0.5 the midpoint.
        const float r = puUnitRandom();
        const Quaternion& a = _particleOrientationRangeStart;
        const Quaternion& b = _particleOrientationRangeEnd;
        particle->orientation = Quaternion(a.x * (1 - r) + b.x * r, a.y * (1 - r) + b.y * r, a.z * (1 - r) + b.z * r,
                                           a.w * (1 - r) + b.w * r);
    } else {
        particle->orientation = _particleOrientation;
    }
    particle->emissionOrientation = particle->orientation;
}

void PUEmitter::initParticleMass(PUParticle3D* particle)
{
    particle->mass =
        PUDynamicAttributeEvaluator::calculate(_dynParticleMass, timeSinceStart(), PUParticle3D::DEFAULT_MASS);
}

void PUEmitter::initParticleColor(PUParticle3D* particle)
{
    if (_particleColorRangeSet) {
        // The channels are reached by stepping from x, which relies on Vec4 holding its four
        // floats next to each other in the order x, y, z, w.
        const float* start = &_particleColorRangeStart.x;
        const float* end = &_particleColorRangeEnd.x;
        float* out = &particle->color.x;
        for (int i = 0; i < 4; ++i) {
            // Each channel is sorted and drawn separately, so the ends may be given in either
            // order. Between (1, 0, 0, 1) and (0, 0, 1, 1), red and blue vary independently while
            // green stays 0 and alpha 1.
            const float lo = std::min(start[i], end[i]);
            const float hi = std::max(start[i], end[i]);
            out[i] = puUniformBetween(lo, hi);
        }
    } else {
        particle->color = _particleColor;
    }
    // Later colour changes overwrite the current colour, so this copy is what an affector can
    // still tint from.
    particle->emissionColor = particle->color;
}

void PUEmitter::initParticleTextureCoords(PUParticle3D* particle)
{
    if (_particleTextureCoordsRangeSet) {
        const float start = _particleTextureCoordsRangeStart;
        // The cast below cuts off the fraction. For a range of 0 to 3 the draw goes up to 3.999,
        // which gives 3 about the same share as 0, 1 and 2; without the addition 3 would hardly
        // ever come up.
        const float end = _particleTextureCoordsRangeEnd + 0.999f;
        particle->textureCoordsCurrent = static_cast<unsigned short>(puUniformBetween(start, end));
    } else {
        particle->textureCoordsCurrent = _particleTextureCoords;
    }
}

float PUEmitter::initParticleTimeToLive()
{
    return PUDynamicAttributeEvaluator::calculate(_dynTotalTimeToLive, timeSinceStart(), PUParticle3D::DEFAULT_TTL);
}

// Three cases in order of rank: one value for all dimensions, the system's default size when no
// dimension is set, or separate values. The emitter's scale applies in each: a width of 5 with an
// x scale of 2 gives 10.
void PUEmitter::initParticleDimensions(PUParticle3D* particle)
{
    const float t = timeSinceStart();
    if (_dynParticleAllDimensionsSet && _dynParticleAllDimensions) {
        const float v = PUDynamicAttributeEvaluator::calculate(_dynParticleAllDimensions, t);
        particle->setOwnDimensions(v * _emitterScale.x, v * _emitterScale.y, v * _emitterScale.z);
        return;
    }
    if (!_dynParticleWidthSet && !_dynParticleHeightSet && !_dynParticleDepthSet) {
        PUParticleSystem3D* system = getParticleSystem();
        particle->width = _emitterScale.x * (system ? system->getDefaultWidth() : 0.0f);
        particle->height = _emitterScale.y * (system ? system->getDefaultHeight() : 0.0f);
        particle->depth = _emitterScale.z * (system ? system->getDefaultDepth() : 0.0f);
        // This case writes the fields directly, so the bounding radius has to be brought up to
        // date here.
        particle->calculateBoundingSphereRadius();
        return;
    }
    const float w = _dynParticleWidthSet ? PUDynamicAttributeEvaluator::calculate(_dynParticleWidth, t) : 0.0f;
    const float h = _dynParticleHeightSet ? PUDynamicAttributeEvaluator::calculate(_dynParticleHeight, t) : 0.0f;
    const float d = _dynParticleDepthSet ? PUDynamicAttributeEvaluator::calculate(_dynParticleDepth, t) : 0.0f;
    particle->setOwnDimensions(w * _emitterScale.x, h * _emitterScale.y, d * _emitterScale.z);
}

// The order matters for direction and velocity, since the second scales what the first wrote. The
// particle keeps a plain pointer to this emitter.
void PUEmitter::initParticleForEmission(PUParticle3D* particle)
{
    particle->parentEmitter = this;
    initParticlePosition(particle);
    initParticleDirection(particle);
    initParticleVelocity(particle);
    initParticleOrientation(particle);
    initParticleMass(particle);
    initParticleColor(particle);
    initParticleTextureCoords(particle);
    // One evaluation fills both fields. With a random attribute two calls would differ, and the
    // time left would not start equal to the total.
    particle->totalTimeToLive = particle->timeToLive = initParticleTimeToLive();
    initParticleDimensions(particle);
}

namespace {

PUDynamicAttribute* cloneOrNull(PUDynamicAttribute* attribute)
{
    return attribute ? attribute->clone() : nullptr;
}

} // namespace

// Writes onto an existing emitter, which must not be null. Plain fields go first, because the
// setters used for the timers further down read the target's enabled state and system.
void PUEmitter::copyAttributesTo(PUEmitter* emitter)
{
    emitter->_name = _name;
    emitter->_emitterType = _emitterType;
    emitter->_emitsName = _emitsName;
    // The target has to look up its own entity in prepare rather than take over the one found for
    // this emitter.
    emitter->_emitsEntity = nullptr;
    emitter->_emitsType = _emitsType;
    emitter->_position = _position;
    emitter->_isEnabled = _isEnabled;
    emitter->_originEnabled = _originEnabled;
    emitter->_originEnabledSet = _originEnabledSet;
    emitter->_particleDirection = _particleDirection;
    emitter->_originalParticleDirection = _originalParticleDirection;
    emitter->_particleOrientation = _particleOrientation;
    emitter->_particleOrientationRangeStart = _particleOrientationRangeStart;
    emitter->_particleOrientationRangeEnd = _particleOrientationRangeEnd;
    emitter->_particleOrientationRangeSet = _particleOrientationRangeSet;
    emitter->_isMarkedForEmission = _isMarkedForEmission;
    emitter->_particleSystem = _particleSystem;
    emitter->_autoDirection = _autoDirection;
    emitter->_forceEmission = _forceEmission;
    // The target starts from the force setting in effect now, with its shot not yet fired, even if
    // this emitter has already used its own.
    emitter->_originalForceEmission = _forceEmission;
    emitter->_forceEmissionExecuted = false;
    emitter->_originalForceEmissionExecuted = false;
    emitter->_dynDurationSet = _dynDurationSet;
    emitter->_dynRepeatDelaySet = _dynRepeatDelaySet;
    emitter->_dynParticleAllDimensionsSet = _dynParticleAllDimensionsSet;
    emitter->_dynParticleWidthSet = _dynParticleWidthSet;
    emitter->_dynParticleHeightSet = _dynParticleHeightSet;
    emitter->_dynParticleDepthSet = _dynParticleDepthSet;
    emitter->_emitterScale = _emitterScale;
    emitter->_particleColor = _particleColor;
    emitter->_particleColorRangeStart = _particleColorRangeStart;
    emitter->_particleColorRangeEnd = _particleColorRangeEnd;
    emitter->_particleColorRangeSet = _particleColorRangeSet;
    emitter->_keepLocal = _keepLocal;
    emitter->_particleTextureCoords = _particleTextureCoords;
    emitter->_particleTextureCoordsRangeStart = _particleTextureCoordsRangeStart;
    emitter->_particleTextureCoordsRangeEnd = _particleTextureCoordsRangeEnd;
    emitter->_particleTextureCoordsRangeSet = _particleTextureCoordsRangeSet;
    // Cloned because an attribute has a single holder; with a shared pointer both destructors
    // would release the same reference. A null stays null.
    puReplaceAttribute(emitter->_dynEmissionRate, cloneOrNull(_dynEmissionRate));
    puReplaceAttribute(emitter->_dynTotalTimeToLive, cloneOrNull(_dynTotalTimeToLive));
    puReplaceAttribute(emitter->_dynVelocity, cloneOrNull(_dynVelocity));
    puReplaceAttribute(emitter->_dynParticleMass, cloneOrNull(_dynParticleMass));
    puReplaceAttribute(emitter->_dynAngle, cloneOrNull(_dynAngle));
    // Uses the setter instead of a plain replacement so that the target's timer is loaded too.
    if (_dynDurationSet)
        emitter->setDynDuration(cloneOrNull(_dynDuration));
    if (_dynRepeatDelaySet)
        emitter->setDynRepeatDelay(cloneOrNull(_dynRepeatDelay));
    // The Set flags were copied above, so only the attribute is replaced. Where a flag is off, the
    // target keeps the attribute it has, which initParticleDimensions does not read.
    if (_dynParticleAllDimensionsSet)
        puReplaceAttribute(emitter->_dynParticleAllDimensions, cloneOrNull(_dynParticleAllDimensions));
    if (_dynParticleWidthSet)
        puReplaceAttribute(emitter->_dynParticleWidth, cloneOrNull(_dynParticleWidth));
    if (_dynParticleHeightSet)
        puReplaceAttribute(emitter->_dynParticleHeight, cloneOrNull(_dynParticleHeight));
    if (_dynParticleDepthSet)
        puReplaceAttribute(emitter->_dynParticleDepth, cloneOrNull(_dynParticleDepth));
}

namespace {

struct EmitsWord {
    const char* word;
    PUParticle3D::ParticleType type;
};
// Serves both directions of the "emits" property, reading words into types and writing types back
// as words, so a new type needs a single row here.
constexpr EmitsWord kEmitsWords[] = {
    {"visual_particle", PUParticle3D::VISUAL},   {"technique_particle", PUParticle3D::TECHNIQUE},
    {"emitter_particle", PUParticle3D::EMITTER}, {"affector_particle", PUParticle3D::AFFECTOR},
    {"system_particle", PUParticle3D::SYSTEM},
};

// The cast is unchecked: the "emits" row may only be applied to objects that are emitters.
PUEmitter& as(Ref& target)
{
    return static_cast<PUEmitter&>(target);
}

const PUEmitter& as(const Ref& target)
{
    return static_cast<const PUEmitter&>(target);
}

} // namespace

// The table is built on the first call and shared by all emitters afterwards. Rows for range ends
// name only a setter, some under two spellings, and "direction" reads back the vector as it was
// given, not the normalised one.
const PUPropertyTable& PUEmitter::baseProperties()
{
    using E = PUEmitter;
    static const PUPropertyTable table{
        puRow<E, &E::setLocalPosition, &E::getLocalPosition>("position"),
        puRow<E, &E::setParticleDirection, &E::getOriginalParticleDirection>("direction"),
        puRow<E, &E::setParticleOrientation, &E::getParticleOrientation>("orientation"),
        puRow<E, &E::setParticleOrientationRangeStart>("range_start_orientation"),
        puRow<E, &E::setParticleOrientationRangeStart>("start_orientation_range"),
        puRow<E, &E::setParticleOrientationRangeEnd>("range_end_orientation"),
        puRow<E, &E::setParticleOrientationRangeEnd>("end_orientation_range"),
        puRow<E, &E::setDynAngle, &E::getDynAngle>("angle"),
        puRow<E, &E::setDynEmissionRate, &E::getDynEmissionRate>("emission_rate"),
        puRow<E, &E::setDynTotalTimeToLive, &E::getDynTotalTimeToLive>("time_to_live"),
        puRow<E, &E::setDynParticleMass, &E::getDynParticleMass>("mass"),
        puRow<E, &E::setDynVelocity, &E::getDynVelocity>("velocity"),
        puRow<E, &E::setDynDuration, &E::getDynDuration>("duration"),
        puRow<E, &E::setDynRepeatDelay, &E::getDynRepeatDelay>("repeat_delay"),
        puRow<E, &E::setDynParticleAllDimensions, &E::getDynParticleAllDimensions>("all_particle_dimensions"),
        puRow<E, &E::setDynParticleWidth, &E::getDynParticleWidth>("particle_width"),
        puRow<E, &E::setDynParticleHeight, &E::getDynParticleHeight>("particle_height"),
        puRow<E, &E::setDynParticleDepth, &E::getDynParticleDepth>("particle_depth"),
        puRow<E, &E::setAutoDirection, &E::isAutoDirection>("auto_direction"),
        puRow<E, &E::setForceEmission, &E::isForceEmission>("force_emission"),
        puRow<E, &E::setParticleColor, &E::getParticleColor>("colour"),
        puRow<E, &E::setParticleColorRangeStart>("start_colour_range"),
        puRow<E, &E::setParticleColorRangeEnd>("end_colour_range"),
        puRow<E, &E::setKeepLocal, &E::isKeepLocal>("keep_local"),
        puRow<E, &E::setParticleTextureCoords, &E::getParticleTextureCoords>("texture_coords"),
        puRow<E, &E::setParticleTextureCoordsRangeStart>("start_texture_coords"),
        puRow<E, &E::setParticleTextureCoordsRangeStart>("start_texture_coords_range"),
        puRow<E, &E::setParticleTextureCoordsRangeEnd>("end_texture_coords"),
        puRow<E, &E::setParticleTextureCoordsRangeEnd>("end_texture_coords_range"),
        puRow<E, &E::setEnabled, &E::isEnabled>("enabled"),
        // "emits" takes the particle type word and, for emitted emitters and
        // techniques, the name of what is emitted. An unknown type word keeps
        // the type and still names what is emitted; a missing name keeps the name.
        puAtMost(2, {"emits", PUValue::Kind::WORD,
                     [](Ref& target, const PUValue& v) {
                         // "emitter_particle sparks" sets the type to EMITTER and the name to
                         // sparks. Words are split at white space, so a name ends at its first
                         // space.
                         std::istringstream words(v.word);
                         std::string type, name;
                         words >> type >> name;
                         bool changed = false;
                         for (const EmitsWord& row : kEmitsWords)
                             if (type == row.word) {
                                 as(target).setEmitsType(row.type);
                                 changed = true;
                             }
                         if (!name.empty()) {
                             as(target).setEmitsName(name);
                             changed = true;
                         }
                         // False only if the text gave neither a known type word nor a name, as
                         // with an empty text.
                         return changed;
                     },
                     [](const Ref& target) {
                         for (const EmitsWord& row : kEmitsWords)
                             if (row.type == as(target).getEmitsType()) {
                                 const std::string& name = as(target).getEmitsName();
                                 // Leaves out the space when there is no name, so the text has the
                                 // same form that the setter reads.
                                 return PUValue(name.empty() ? std::string(row.word)
                                                             : std::string(row.word) + " " + name);
                             }
                         // A type without a row in the word table yields an empty value.
                         return PUValue();
                     }}),
    };
    return table;
}

} // namespace ge
