/*
 * Turns a world position into a force by sampling noise around the matching point of a box.
 * PUForceField moves the position into box coordinates and passes it to the calculation it owns,
 * which scales it to the range 0 to 1 and takes noise differences along each axis. Both classes
 * keep the parameters: the field to rebuild a calculation, the calculation to regenerate its noise
 * after a single change. Without a calculation the field only stores settings and answers with
 * zero force.
 */
#include "engine/particle3d/PUForceField.h"

namespace ge {

// Reruns generate with the stored parameters, so a setter must store its new value before calling
// this. Each setter call sets up the noise again.
void PUForceFieldCalculationFactory::regenerate(std::uint32_t forceFieldSize)
{
    generate(forceFieldSize, _octaves, _frequency, _amplitude, _persistence, _worldSize);
}

void PUForceFieldCalculationFactory::setOctaves(std::uint16_t octaves)
{
    _octaves = octaves;
    regenerate(getForceFieldSize());
}

void PUForceFieldCalculationFactory::setFrequency(double frequency)
{
    _frequency = frequency;
    regenerate(getForceFieldSize());
}

void PUForceFieldCalculationFactory::setAmplitude(double amplitude)
{
    _amplitude = amplitude;
    regenerate(getForceFieldSize());
}

void PUForceFieldCalculationFactory::setPersistence(double persistence)
{
    _persistence = persistence;
    regenerate(getForceFieldSize());
}

void PUForceFieldCalculationFactory::setForceFieldSize(std::uint32_t forceFieldSize)
{
    // A size of zero is ignored and the present field stays as it is.
    if (forceFieldSize != 0)
        regenerate(forceFieldSize);
}

void PUForceFieldCalculationFactory::setWorldSize(const Vec3& worldSize)
{
    // A zero size would leave no box to scale positions by, so the old size is kept.
    if (worldSize == Vec3::ZERO)
        return;
    _worldSize = worldSize;
    regenerate(getForceFieldSize());
}

void PURealTimeForceFieldCalculationFactory::generate(std::uint32_t, std::uint16_t octaves, double frequency,
                                                      double amplitude, double persistence, const Vec3& worldSize)
{
    _octaves = octaves;
    _frequency = frequency;
    _amplitude = amplitude;
    _persistence = persistence;
    _worldSize = worldSize;
    _noise.initialise(octaves, frequency, amplitude, persistence);
    // Scale from box coordinates to the range 0 to 1: a side of 500 gives 0.002, which maps 250 to
    // 0.5. For a zero size the previous scale remains.
    if (worldSize != Vec3::ZERO)
        _mapScale = Vec3(1.0f / worldSize.x, 1.0f / worldSize.y, 1.0f / worldSize.z);
}

// Leaves force untouched outside the box, so the caller must clear it first, as PUForceField does.
void PURealTimeForceFieldCalculationFactory::determineForce(const Vec3& position, Vec3& force, float delta)
{
    _mapPosition = Vec3(_mapScale.x * position.x, _mapScale.y * position.y, _mapScale.z * position.z);
    const Vec3& m = _mapPosition;
    // Outside the box (or a NaN position): no force.
    if (!(m.x >= 0 && m.x <= 1 && m.y >= 0 && m.y <= 1 && m.z >= 0 && m.z <= 1))
        return;
    const auto n = [this](float x, float y, float z) { return _noise.noise(x, y, z); };
    // Differences between two samples on either side of the point, not divided by their spacing,
    // so delta also influences the strength. It is measured in box fractions: 0.01 in a box 500
    // wide reaches 5 world units each way. A delta of zero gives no force.
    force.x = static_cast<float>(n(m.x + delta, m.y, m.z) - n(m.x - delta, m.y, m.z));
    force.y = static_cast<float>(n(m.x, m.y + delta, m.z) - n(m.x, m.y - delta, m.z));
    force.z = static_cast<float>(n(m.x, m.y, m.z + delta) - n(m.x, m.y, m.z - delta));
}

void PUForceField::initialise(int type, const Vec3& position, std::uint32_t forceFieldSize, std::uint16_t octaves,
                              double frequency, double amplitude, double persistence, const Vec3& worldSize)
{
    initialise(type, forceFieldSize, octaves, frequency, amplitude, persistence, worldSize);
    // The base is the box's lower corner. Position (0, 0, 0) with sides of 500 gives -250 on each
    // axis, so the world origin maps to the middle of the box. The other overload leaves the base
    // as it was.
    _forceFieldPositionBase = position - worldSize * 0.5f;
}

void PUForceField::initialise(int type, std::uint32_t forceFieldSize, std::uint16_t octaves, double frequency,
                              double amplitude, double persistence, const Vec3& worldSize)
{
    // Kept, so the getters tell what the calculation uses and a later type
    // change rebuilds the same field rather than one of the defaults.
    _forceFieldSize = forceFieldSize;
    _octaves = octaves;
    _frequency = frequency;
    _amplitude = amplitude;
    _persistence = persistence;
    _worldSize = worldSize;
    // Null when the matrix type is asked for and no calculation exists yet; the parameters are
    // then only stored.
    if (PUForceFieldCalculationFactory* calculation = createForceFieldCalculationFactory(type))
        calculation->generate(forceFieldSize, octaves, frequency, amplitude, persistence, worldSize);
}

// The returned pointer stays owned by the field and dangles once a later call replaces the
// calculation. A new calculation holds its own defaults until generate or a setter is called.
PUForceFieldCalculationFactory* PUForceField::createForceFieldCalculationFactory(int type)
{
    _forceFieldType = type;
    if (type == FF_MATRIX_CALC)
        return _calculation.get();
    _calculation = std::make_unique<PURealTimeForceFieldCalculationFactory>();
    return _calculation.get();
}

void PUForceField::determineForce(const Vec3& position, Vec3& force, float delta)
{
    // Cleared first, because the calculation returns without writing for points outside the box.
    force = Vec3::ZERO;
    if (_calculation)
        _calculation->determineForce(position - _forceFieldPositionBase, force, delta);
}

// Rebuilds the calculation from the stored parameters if there is one; before that, only the type
// is noted.
void PUForceField::setForceFieldType(int type)
{
    _forceFieldType = type;
    if (_calculation)
        initialise(type, _forceFieldSize, _octaves, _frequency, _amplitude, _persistence, _worldSize);
}

// This setter and those below store the value for the getter and for later rebuilds, then forward
// it to an existing calculation. A later initialise overwrites it with its own arguments.
void PUForceField::setOctaves(std::uint16_t octaves)
{
    _octaves = octaves;
    if (_calculation)
        _calculation->setOctaves(octaves);
}

void PUForceField::setFrequency(double frequency)
{
    _frequency = frequency;
    if (_calculation)
        _calculation->setFrequency(frequency);
}

void PUForceField::setAmplitude(double amplitude)
{
    _amplitude = amplitude;
    if (_calculation)
        _calculation->setAmplitude(amplitude);
}

void PUForceField::setPersistence(double persistence)
{
    _persistence = persistence;
    if (_calculation)
        _calculation->setPersistence(persistence);
}

void PUForceField::setForceFieldSize(std::uint32_t forceFieldSize)
{
    _forceFieldSize = forceFieldSize;
    if (_calculation)
        _calculation->setForceFieldSize(forceFieldSize);
}

// The base position is not moved, so the box changes size from its lower corner.
void PUForceField::setWorldSize(const Vec3& worldSize)
{
    _worldSize = worldSize;
    if (_calculation)
        _calculation->setWorldSize(worldSize);
}

} // namespace ge
