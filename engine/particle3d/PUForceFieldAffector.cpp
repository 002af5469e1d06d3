/*
 * Adds a noise force to a particle's direction, sampled from a field that prepare() builds at the
 * affector's derived position. The noise settings are held twice: in the members, which prepare()
 * and cloning read, and in _forceField, which the setters also update unless generation is
 * suppressed. preUpdateAffector() shifts the field relative to _basePosition, so prepare() has to
 * run before it. The script rows at the end wrap their setters so that loading a script changes
 * the members alone.
 */
#include "engine/particle3d/PUForceFieldAffector.h"

#include <algorithm>
#include <cmath>

#include "engine/particle3d/PUParticle3D.h"

namespace ge {

PUForceFieldAffector* PUForceFieldAffector::create()
{
    return puAutoreleased(new PUForceFieldAffector());
}

PUAffector* PUForceFieldAffector::clone()
{
    return puCopied(this, create());
}

void PUForceFieldAffector::prepare()
{
    // Everything comes from the members, so a value set while generation was suppressed reaches
    // the field here.
    _forceField.initialise(_forceFieldType, getDerivedPosition(), _forceFieldSize, _octaves, _frequency, _amplitude,
                           _persistence, _worldSize);
    // Kept as the fixed origin of the movement: each frame's shift is measured from it, so shifts
    // never add up and the field cannot wander off.
    _basePosition = _forceField.getForceFieldPositionBase();
}

// _movementFrequency serves as the length of one cycle, in the unit of deltaTime, not as a rate.
// At 5 the field swings out by _movement, back through its base, out the other way and home again
// in 5 units, so a larger value moves it more slowly.
void PUForceFieldAffector::preUpdateAffector(float deltaTime)
{
    // A frame longer than a whole cycle leaves the field where it is.
    if (!_movementSet || !(_movementFrequency >= deltaTime))
        return;
    _movementFrequencyCount += deltaTime;
    // One subtraction is enough as long as the cycle length stays the same, since neither the old
    // count nor deltaTime exceeds it: with a cycle of 5, 4.9 + 0.2 = 5.1 wraps to 0.1.
    if (_movementFrequencyCount > _movementFrequency)
        _movementFrequencyCount -= _movementFrequency;
    // The count becomes an angle, one cycle being a full turn. At a count of 1.25 in a cycle of 5
    // that is a quarter turn, so s is 1 and the field stands a whole _movement from its base.
    const float s = static_cast<float>(
        std::sin(static_cast<double>(_movementFrequencyCount) * 6.283185307179586 / _movementFrequency));
    _displacement = _movement * s;
    _forceField.setForceFieldPositionBase(_basePosition + _displacement);
}

void PUForceFieldAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    if (!particle)
        return;
    // _force is a member reused from one particle to the next, so it means nothing outside this
    // call.
    _forceField.determineForce(particle->position, _force, _delta);
    if (_ignoreNegativeX)
        _force.x = 0.0f;
    if (_ignoreNegativeY)
        _force.y = 0.0f;
    if (_ignoreNegativeZ)
        _force.z = 0.0f;
    // Multiplying by deltaTime ties the change to the length of the frame: at a scale of 400 and a
    // frame of 0.02, a force of 0.5 adds 4 to the direction.
    particle->direction += _force * (_scaleForce * deltaTime);
}

void PUForceFieldAffector::copyAttributesTo(PUAffector* affector)
{
    // The cast below is unchecked, so the target must be a PUForceFieldAffector, as the one
    // clone() makes is.
    PUAffector::copyAttributesTo(affector);
    auto* field = static_cast<PUForceFieldAffector*>(affector);
    // Fields are assigned directly, not through the setters, so the target's _forceField is left
    // alone. The built field, its base position and the movement clock are not copied: a clone
    // needs its own prepare().
    field->_forceFieldType = _forceFieldType;
    field->_delta = _delta;
    field->_scaleForce = _scaleForce;
    field->_octaves = _octaves;
    field->_frequency = _frequency;
    field->_amplitude = _amplitude;
    field->_persistence = _persistence;
    field->_forceFieldSize = _forceFieldSize;
    field->_worldSize = _worldSize;
    field->_ignoreNegativeX = _ignoreNegativeX;
    field->_ignoreNegativeY = _ignoreNegativeY;
    field->_ignoreNegativeZ = _ignoreNegativeZ;
    // Copied as it stands, because the movement setters each overwrite this flag and the result
    // would depend on the order of the calls.
    field->_movementSet = _movementSet;
    field->_movementFrequency = _movementFrequency;
    field->_movement = _movement;
}

void PUForceFieldAffector::setForceFieldType(int type)
{
    // The member is written even when the field is not, so a suppressed change waits for
    // prepare(). The other field setters follow the same pattern.
    _forceFieldType = type;
    if (!_suppressGeneration)
        _forceField.setForceFieldType(type);
}

void PUForceFieldAffector::setOctaves(unsigned int octaves)
{
    // The cast comes before the cap, so 40 gives 32 but 65537 wraps to 1. The field below receives
    // this stored result, not the argument.
    _octaves = std::min(static_cast<std::uint16_t>(octaves), kMaxOctaves);
    if (!_suppressGeneration)
        _forceField.setOctaves(_octaves);
}

void PUForceFieldAffector::setFrequency(double frequency)
{
    _frequency = frequency;
    if (!_suppressGeneration)
        _forceField.setFrequency(frequency);
}

void PUForceFieldAffector::setAmplitude(double amplitude)
{
    _amplitude = amplitude;
    if (!_suppressGeneration)
        _forceField.setAmplitude(amplitude);
}

void PUForceFieldAffector::setPersistence(double persistence)
{
    _persistence = persistence;
    if (!_suppressGeneration)
        _forceField.setPersistence(persistence);
}

void PUForceFieldAffector::setForceFieldSize(unsigned int size)
{
    _forceFieldSize = size;
    if (!_suppressGeneration)
        _forceField.setForceFieldSize(size);
}

void PUForceFieldAffector::setWorldSize(const Vec3& size)
{
    _worldSize = size;
    if (!_suppressGeneration)
        _forceField.setWorldSize(size);
}

void PUForceFieldAffector::setMovement(const Vec3& movement)
{
    _movement = movement;
    _movementSet = movement != Vec3::ZERO;
}

void PUForceFieldAffector::setMovementFrequency(float frequency)
{
    _movementFrequency = frequency;
    _movementSet = frequency > 0.0f;
}

namespace {

using A = PUForceFieldAffector;

// Script rows run their setter with generation suppressed, so the field is
// built once, when the affector is prepared.
bool runSuppressed(Ref& target, const PUValue& value, bool (*apply)(Ref&, const PUValue&))
{
    auto& affector = static_cast<A&>(target);
    affector.suppressGeneration(true);
    const bool applied = apply(target, value);
    // Reached also when apply refuses the value, so later direct calls to the setters update the
    // field again. The flag ends up false whatever it was before.
    affector.suppressGeneration(false);
    return applied;
}

// Gives each Apply a function of its own with the plain row signature, since a bare function
// pointer has no room to carry which setter to wrap.
template <bool (*Apply)(Ref&, const PUValue&)>
bool suppressed(Ref& target, const PUValue& value)
{
    return runSuppressed(target, value, Apply);
}

template <auto Set, auto Get>
PUProperty scriptRow(const char* name)
{
    PUProperty row = puRow<A, Set, Get>(name);
    // The lambda must capture nothing to convert to a function pointer, so the original setter is
    // kept in a static. Each Set and Get pair instantiates its own copy, which keeps the rows from
    // overwriting one another's pointer.
    static bool (*plain)(Ref&, const PUValue&) = nullptr;
    plain = row.set;
    row.set = [](Ref& target, const PUValue& value) { return runSuppressed(target, value, plain); };
    return row;
}

// The noise parameters are doubles, read from script reals.
template <void (A::*Set)(double)>
bool setNoise(Ref& target, const PUValue& v)
{
    (static_cast<A&>(target).*Set)(v.real);
    return true;
}

template <void (A::*Set)(double), double (A::*Get)() const>
PUProperty noiseRow(const char* name)
{
    // Reading back narrows the double to a float, so a value set from code with more digits than a
    // float holds comes back rounded.
    return {name, PUValue::Kind::REAL, &suppressed<&setNoise<Set>>,
            [](const Ref& target) { return PUValue(static_cast<float>((static_cast<const A&>(target).*Get)())); }};
}

bool applyType(Ref& target, const PUValue& v)
{
    // Unknown words are refused before the target is touched, which leaves the earlier type in
    // force.
    if (v.word != "realtime" && v.word != "matrix")
        return false;
    static_cast<A&>(target).setForceFieldType(v.word == "matrix" ? PUForceField::FF_MATRIX_CALC
                                                                 : PUForceField::FF_REALTIME_CALC);
    return true;
}

bool applyOctaves(Ref& target, const PUValue& v)
{
    static_cast<A&>(target).setOctaves(puCountOf(v));
    return true;
}

} // namespace

const PUPropertyTable& PUForceFieldAffector::propertyTable() const
{
    // Built on the first call and shared by all instances; the rows take the target as an argument
    // and hold no object.
    static const PUPropertyTable table(
        baseProperties(), {
                              {"forcefield_type", PUValue::Kind::WORD, &suppressed<&applyType>,
                               [](const Ref& target) {
                                   // A type other than matrix reads back as "realtime", even a
                                   // number that setForceFieldType() stored unchecked.
                                   const bool matrix = static_cast<const A&>(target).getForceFieldType() ==
                                                       PUForceField::FF_MATRIX_CALC;
                                   return PUValue(matrix ? "matrix" : "realtime");
                               }},
                              scriptRow<&A::setDelta, &A::getDelta>("delta"),
                              scriptRow<&A::setScaleForce, &A::getScaleForce>("force"),
                              {"octaves", PUValue::Kind::UNSIGNED, &suppressed<&applyOctaves>,
                               [](const Ref& target) { return PUValue(static_cast<const A&>(target).getOctaves()); }},
                              noiseRow<&A::setFrequency, &A::getFrequency>("frequency"),
                              noiseRow<&A::setAmplitude, &A::getAmplitude>("amplitude"),
                              noiseRow<&A::setPersistence, &A::getPersistence>("persistence"),
                              scriptRow<&A::setForceFieldSize, &A::getForceFieldSize>("forcefield_size"),
                              scriptRow<&A::setWorldSize, &A::getWorldSize>("worldsize"),
                              scriptRow<&A::setIgnoreNegativeX, &A::getIgnoreNegativeX>("ignore_negative_x"),
                              scriptRow<&A::setIgnoreNegativeY, &A::getIgnoreNegativeY>("ignore_negative_y"),
                              scriptRow<&A::setIgnoreNegativeZ, &A::getIgnoreNegativeZ>("ignore_negative_z"),
                              scriptRow<&A::setMovement, &A::getMovement>("movement"),
                              scriptRow<&A::setMovementFrequency, &A::getMovementFrequency>("movement_frequency"),
                          });
    return table;
}

} // namespace ge
