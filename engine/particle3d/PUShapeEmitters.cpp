/*
 * Places new particles on a box, circle, line, sphere surface or list of points. For each
 * particle, initParticlePosition turns random draws or a running counter into an offset, scales it
 * and adds it to the derived position. The circle, line and sphere emitters keep the direction
 * found there in members, and initParticleDirection reads them when _autoDirection is set, so the
 * position has to be set first. The marching line and the ordered position list also cut the count
 * from calculateRequestedParticles to zero when they run out, and their notifyStart rewinds them.
 */
#include "engine/particle3d/PUShapeEmitters.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/Random.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUUtil.h"

namespace ge {

namespace {

// Kept in double so that the random angle is worked out in double and narrowed to float once, at
// the end.
constexpr double kTwoPi = 3.141592653589793 * 2.0;

// Multiplies component by component, so each axis stretches on its own: (1, 2, 3) by (2, 1, 0)
// gives (2, 2, 0).
Vec3 scaled(const Vec3& v, const Vec3& scale)
{
    return Vec3(v.x * scale.x, v.y * scale.y, v.z * scale.z);
}

template <class T>
T& as(Ref& target)
{
    return static_cast<T&>(target);
}

} // namespace

// ---------------------------------------------------------------- box

void PUBoxEmitter::setWidth(float width)
{
    _width = width;
    // The range is the half extent, because offsets run from minus to plus this value around the
    // centre: a width of 100 gives -50 to 50. Width and range must change together, as only the
    // range is used for placing.
    _xRange = width * 0.5f;
}

void PUBoxEmitter::setHeight(float height)
{
    _height = height;
    _yRange = height * 0.5f;
}

void PUBoxEmitter::setDepth(float depth)
{
    _depth = depth;
    _zRange = depth * 0.5f;
}

void PUBoxEmitter::initParticlePosition(PUParticle3D* particle)
{
    const Vec3 origin = getDerivedPosition();
    // Declarators run from left to right, so the draws reach x, y and z in a fixed order. Calls
    // placed directly in the constructor's argument list would run in an unspecified order.
    const float r1 = puUnitRandom(), r2 = puUnitRandom(), r3 = puUnitRandom();
    // 2 * r - 1 stretches a draw from 0..1 to -1..1. With a range of 50 and a scale of 1, a draw
    // of 0.25 gives -0.5 * 50 = -25.
    Vec3 offset((2 * r1 - 1) * _xRange * _emitterScale.x, (2 * r2 - 1) * _yRange * _emitterScale.y,
                (2 * r3 - 1) * _zRange * _emitterScale.z);
    // Turned while still relative to the centre; rotating after adding the origin would swing the
    // whole box around the world origin.
    systemRotation().transformVector(&offset);
    particle->position = origin + offset;
    particle->emissionPosition = particle->position;
}

void PUBoxEmitter::copyAttributesTo(PUEmitter* emitter)
{
    PUEmitter::copyAttributesTo(emitter);
    // The cast is unchecked, so the target must be a PUBoxEmitter. The ranges are copied directly
    // because the setters that derive them are not called here.
    auto* box = static_cast<PUBoxEmitter*>(emitter);
    box->_width = _width;
    box->_height = _height;
    box->_depth = _depth;
    box->_xRange = _xRange;
    box->_yRange = _yRange;
    box->_zRange = _zRange;
}

const PUPropertyTable& PUBoxEmitter::propertyTable() const
{
    using E = PUBoxEmitter;
    // Built on the first call and shared by every box emitter. Each dimension has two accepted
    // names that lead to the same setter and getter.
    static const PUPropertyTable table(baseProperties(), {
                                                             puRow<E, &E::setWidth, &E::getWidth>("box_width"),
                                                             puRow<E, &E::setWidth, &E::getWidth>("box_em_width"),
                                                             puRow<E, &E::setHeight, &E::getHeight>("box_height"),
                                                             puRow<E, &E::setHeight, &E::getHeight>("box_em_height"),
                                                             puRow<E, &E::setDepth, &E::getDepth>("box_depth"),
                                                             puRow<E, &E::setDepth, &E::getDepth>("box_em_depth"),
                                                         });
    return table;
}

// ---------------------------------------------------------------- circle

void PUCircleEmitter::setCircleAngle(float angle)
{
    _circleAngle = angle;
    // The second copy is the angle that notifyStart returns to, since _circleAngle itself moves
    // with every stepped particle.
    _originalCircleAngle = angle;
}

void PUCircleEmitter::setNormal(const Vec3& normal)
{
    // The circle lies in the XZ plane before it is turned, so +Y is its untilted normal and the
    // rotation sought is the one from +Y to n.
    const Vec3 s = Vec3(0.0f, 1.0f, 0.0f);
    Vec3 n = normal;
    n.normalize();
    const float dot = s.dot(n);
    // Already aligned; rounding can push the dot product of two unit vectors slightly above 1,
    // hence the inequality.
    if (dot >= 1.0f) {
        _orientation = Quaternion();
    } else if (dot < -0.999999f) {
        // Opposite to +Y the cross product vanishes and k nears zero, so the general formula would
        // divide by almost nothing. Any axis in the XZ plane serves for the half turn, and X is
        // used.
        _orientation = Quaternion(Vec3(1.0f, 0.0f, 0.0f), 3.14159265f);
    } else {
        // Builds the shortest rotation without trigonometry: the axis comes from the cross product
        // and k / 2 is the cosine of half the angle. For a normal of (1, 0, 0) the dot is 0, k is
        // 1.414 and c is (0, 0, -1), giving (0, 0, -0.707, 0.707), a quarter turn that takes +Y to
        // +X.
        const float k = std::sqrt((1.0f + dot) * 2.0f);
        Vec3 c;
        Vec3::cross(s, n, &c);
        _orientation = Quaternion(c.x / k, c.y / k, c.z / k, k * 0.5f).getNormalized();
    }
    // Stored as given, not normalised, so getNormal returns what the caller set.
    _normal = normal;
}

void PUCircleEmitter::notifyStart()
{
    // Only the angle goes back: the rest of the emitter's state carries over.
    _circleAngle = _originalCircleAngle;
}

void PUCircleEmitter::initParticlePosition(PUParticle3D* particle)
{
    float angle;
    if (_random) {
        std::mt19937& engine = getRandomEngine();
        const double u1 = engine(), u2 = engine();
        // Joins two 32-bit draws into one value, the second weighted by 2^32, then brings it down
        // to a fraction of a full turn. Both are held as doubles, so the multiplication cannot
        // overflow an integer.
        angle = static_cast<float>((u1 + u2 * 4294967296.0) * 5.421010862427522e-20 * kTwoPi);
    } else {
        // Steps before use, so the first particle after a start sits one step past the starting
        // angle. Going over a full turn wraps round: 6.25 + 0.1 = 6.35 becomes about 0.067.
        _circleAngle += _step;
        if (_circleAngle > static_cast<float>(kTwoPi))
            _circleAngle -= static_cast<float>(kTwoPi);
        angle = _circleAngle;
    }
    // Kept as members because initParticleDirection needs the same point on the unit circle for
    // the outward direction.
    _x = std::cos(angle);
    _z = std::sin(angle);
    Mat4 rotation;
    PUParticleSystem3D* system = getParticleSystem();
    // The circle's own tilt applies first and the system's orientation after it; swapping the
    // factors would tilt around the wrong axes. Without a system the tilt stands alone.
    Mat4::createRotation((system ? system->getDerivedOrientation() : Quaternion()) * _orientation, &rotation);
    // Scaled before the rotation, so the scale acts on the circle's own axes. Unequal x and z
    // scales make an ellipse.
    Vec3 offset(_x * _radius * _emitterScale.x, 0.0f, _z * _radius * _emitterScale.z);
    rotation.transformVector(&offset);
    particle->position = getDerivedPosition() + offset;
    particle->emissionPosition = particle->position;
}

void PUCircleEmitter::initParticleDirection(PUParticle3D* particle)
{
    if (!_autoDirection) {
        PUEmitter::initParticleDirection(particle);
        return;
    }
    const float angle = generateAngle();
    Mat4 rotation;
    Mat4::createRotation(_orientation, &rotation);
    // The unit point found for this particle's position, read as a direction away from the centre.
    // Called before initParticlePosition, this would use the previous particle's angle.
    Vec3 radial(_x, 0.0f, _z);
    rotation.transformVector(&radial);
    if (angle == 0.0f) {
        particle->direction = radial;
    } else {
        particle->direction = randomDeviant(radial, angle, _upVector);
        particle->emissionDirection = particle->direction;
    }
}

void PUCircleEmitter::copyAttributesTo(PUEmitter* emitter)
{
    PUEmitter::copyAttributesTo(emitter);
    auto* circle = static_cast<PUCircleEmitter*>(emitter);
    circle->_radius = _radius;
    // Both angles are copied: the target continues from the source's present angle, yet goes back
    // to the same starting angle when it is started.
    circle->_circleAngle = _circleAngle;
    circle->_originalCircleAngle = _originalCircleAngle;
    circle->_step = _step;
    circle->_random = _random;
    circle->_normal = _normal;
    circle->_orientation = _orientation;
}

const PUPropertyTable& PUCircleEmitter::propertyTable() const
{
    using E = PUCircleEmitter;
    static const PUPropertyTable table(baseProperties(),
                                       {
                                           puRow<E, &E::setRadius, &E::getRadius>("radius"),
                                           puRow<E, &E::setRadius, &E::getRadius>("circle_em_radius"),
                                           puRow<E, &E::setStep, &E::getStep>("step"),
                                           puRow<E, &E::setStep, &E::getStep>("circle_em_step"),
                                           puRow<E, &E::setCircleAngle, &E::getCircleAngle>("circle_em_angle"),
                                           puRow<E, &E::setRandom, &E::isRandom>("emit_random"),
                                           puRow<E, &E::setRandom, &E::isRandom>("circle_em_random"),
                                           puRow<E, &E::setNormal, &E::getNormal>("normal"),
                                           puRow<E, &E::setNormal, &E::getNormal>("circle_em_normal"),
                                       });
    return table;
}

// ---------------------------------------------------------------- line

void PULineEmitter::setEnd(const Vec3& end)
{
    _end = end;
    // The unscaled end stays in _end, so notifyRescaled can work from the original and repeated
    // scaling does not pile up.
    _scaledEnd = scaled(end, _emitterScale);
    _length = end.length();
}

void PULineEmitter::setMaxDeviation(float deviation)
{
    _maxDeviation = deviation;
    _scaledMaxDeviation = _emitterScale.length() * deviation;
}

void PULineEmitter::setMinIncrement(float increment)
{
    _minIncrement = increment;
    _scaledMinIncrement = _emitterScale.length() * increment;
}

void PULineEmitter::setMaxIncrement(float increment)
{
    _maxIncrement = increment;
    _scaledMaxIncrement = _emitterScale.length() * increment;
}

void PULineEmitter::notifyStart()
{
    PUEmitter::notifyStart();
    // Rewinds the march to the start of the line and lifts the stop that
    // calculateRequestedParticles applies once the end is reached.
    _increment = 0.0f;
    _incrementsLeft = true;
    _first = true;
}

void PULineEmitter::notifyRescaled(const Vec3& scale)
{
    PUEmitter::notifyRescaled(scale);
    // Distances that have no axis of their own are scaled by the length of the scale vector, while
    // the end point is scaled axis by axis.
    const float length = scale.length();
    _scaledEnd = scaled(_end, scale);
    _scaledMaxDeviation = length * _maxDeviation;
    _scaledMinIncrement = length * _minIncrement;
    // Holds the span above the minimum, because the march adds the minimum plus a random part of
    // this value. With a scale of length 1, a minimum of 2 and a maximum of 5 the span is 3, so
    // steps run from 2 to 5.
    _scaledMaxIncrement = length * (_maxIncrement - _minIncrement);
    _scaledLength = _scaledEnd.length();
}

unsigned short PULineEmitter::calculateRequestedParticles(float timeElapsed)
{
    const unsigned short requested = PUEmitter::calculateRequestedParticles(timeElapsed);
    // Only a marching line can run out. With no increment span the particles fall at random along
    // the line and the base count stands.
    if (_scaledMaxIncrement > 0.0f && !_incrementsLeft)
        return 0;
    return requested;
}

void PULineEmitter::initParticlePosition(PUParticle3D* particle)
{
    // The first particle with a deviation sits exactly on the origin and needs no sideways
    // direction, but _autoDirection needs one for every particle, as initParticleDirection sends
    // the particle along it.
    if (_autoDirection || (_scaledMaxDeviation > 0.0f && !_first)) {
        const float r1 = puUnitRandom(), r2 = puUnitRandom(), r3 = puUnitRandom();
        // The cross product with a random vector is at right angles to the line whatever that
        // vector is, so the draw only picks the side to which the particle goes.
        Vec3::cross(_end, Vec3(2 * r1 - 1, 2 * r2 - 1, 2 * r3 - 1), &_perpendicular);
        _perpendicular.normalize();
    }
    float fraction;
    if (_scaledMaxIncrement > 0.0f) {
        if (_first) {
            // The march begins exactly at the start of the line; the first step is taken by the
            // second particle.
            fraction = 0.0f;
        } else {
            // The distance adds up over particles, so they advance along the line in order. On a
            // line of length 10, steps of 3 and 4 give fractions 0.3 and 0.7.
            _increment += _scaledMinIncrement + puUnitRandom() * _scaledMaxIncrement;
            if (_increment >= _scaledLength)
                _incrementsLeft = false;
            // A line of no length (or not yet scaled) has nowhere to march.
            fraction = _scaledLength > 0.0f ? _increment / _scaledLength : 1.0f;
        }
    } else {
        fraction = puUnitRandom();
    }
    const Vec3 origin = getDerivedPosition();
    // The first branch keeps the point on the line as emissionPosition while the particle itself
    // is moved off it; the other branch leaves both on the line.
    if (_scaledMaxDeviation > 0.0f && _incrementsLeft) {
        if (_first) {
            particle->position = origin;
            particle->emissionPosition = origin;
        } else {
            const Vec3 base = origin + _scaledEnd * fraction;
            // The draw scales the distance between zero and the maximum deviation, and the
            // direction is already of unit length.
            particle->position = base + _perpendicular * (_scaledMaxDeviation * puUnitRandom());
            particle->emissionPosition = base;
        }
    } else {
        particle->position = origin + _scaledEnd * fraction;
        particle->emissionPosition = particle->position;
    }
    // Cleared last, since the tests above all need to know whether this particle was the first.
    _first = false;
}

void PULineEmitter::initParticleDirection(PUParticle3D* particle)
{
    if (!_autoDirection) {
        PUEmitter::initParticleDirection(particle);
        return;
    }
    const float angle = generateAngle();
    // Uses the perpendicular that initParticlePosition chose for this same particle, so a
    // displaced particle moves further away from the line on the side it was put.
    particle->direction = angle != 0.0f ? randomDeviant(_perpendicular, angle, _upVector) : _perpendicular;
    particle->emissionDirection = particle->direction;
}

void PULineEmitter::copyAttributesTo(PUEmitter* emitter)
{
    PUEmitter::copyAttributesTo(emitter);
    auto* line = static_cast<PULineEmitter*>(emitter);
    const float length = line->_emitterScale.length();
    line->_end = _end;
    // Rebuilt with the target's own scale, which may differ from the source's. The march state is
    // not copied, so the target keeps its own progress.
    line->_scaledEnd = scaled(_end, line->_emitterScale);
    line->_length = _length;
    line->_minIncrement = _minIncrement;
    line->_maxIncrement = _maxIncrement;
    line->_maxDeviation = _maxDeviation;
    line->_scaledMinIncrement = length * _minIncrement;
    line->_scaledMaxIncrement = length * _maxIncrement;
    line->_scaledMaxDeviation = length * _maxDeviation;
}

const PUPropertyTable& PULineEmitter::propertyTable() const
{
    using E = PULineEmitter;
    static const PUPropertyTable table(baseProperties(),
                                       {
                                           puRow<E, &E::setEnd, &E::getEnd>("end"),
                                           puRow<E, &E::setEnd, &E::getEnd>("line_em_end"),
                                           puRow<E, &E::setMaxIncrement, &E::getMaxIncrement>("max_increment"),
                                           puRow<E, &E::setMaxIncrement, &E::getMaxIncrement>("line_em_max_increment"),
                                           puRow<E, &E::setMinIncrement, &E::getMinIncrement>("min_increment"),
                                           puRow<E, &E::setMinIncrement, &E::getMinIncrement>("line_em_min_increment"),
                                           puRow<E, &E::setMaxDeviation, &E::getMaxDeviation>("max_deviation"),
                                           puRow<E, &E::setMaxDeviation, &E::getMaxDeviation>("line_em_max_deviation"),
                                       });
    return table;
}

// ---------------------------------------------------------------- sphere surface

void PUSphereSurfaceEmitter::initParticlePosition(PUParticle3D* particle)
{
    const float r1 = puUnitRandom(), r2 = puUnitRandom(), r3 = puUnitRandom();
    // Normalising drops the length of the random vector and leaves a unit direction, which
    // initParticleDirection reuses as the outward direction.
    _randomVector.set(2 * r1 - 1, 2 * r2 - 1, 2 * r3 - 1);
    _randomVector.normalize();
    // Scaling the unit direction before applying the radius turns the sphere into an ellipsoid
    // when the axes differ. With radius 10 and scale (2, 1, 1), the direction (1, 0, 0) gives (20,
    // 0, 0).
    Vec3 offset = scaled(_randomVector, _emitterScale) * _radius;
    systemRotation().transformVector(&offset);
    particle->position = getDerivedPosition() + offset;
    particle->emissionPosition = particle->position;
}

void PUSphereSurfaceEmitter::initParticleDirection(PUParticle3D* particle)
{
    if (!_autoDirection) {
        PUEmitter::initParticleDirection(particle);
        return;
    }
    const float angle = generateAngle();
    // An angle of zero keeps the outward direction exactly; otherwise it is varied by that angle.
    particle->direction = angle != 0.0f ? randomDeviant(_randomVector, angle, _upVector) : _randomVector;
    particle->emissionDirection = particle->direction;
}

void PUSphereSurfaceEmitter::copyAttributesTo(PUEmitter* emitter)
{
    PUEmitter::copyAttributesTo(emitter);
    static_cast<PUSphereSurfaceEmitter*>(emitter)->_radius = _radius;
}

const PUPropertyTable& PUSphereSurfaceEmitter::propertyTable() const
{
    using E = PUSphereSurfaceEmitter;
    static const PUPropertyTable table(baseProperties(),
                                       {
                                           puRow<E, &E::setRadius, &E::getRadius>("radius"),
                                           puRow<E, &E::setRadius, &E::getRadius>("sphere_surface_em_radius"),
                                       });
    return table;
}

// ---------------------------------------------------------------- positions

void PUPositionEmitter::addPosition(const Vec3& position)
{
    // At the limit the new position is dropped without notice and the list stays as it was.
    if (_positionList.size() < kMaxPositions)
        _positionList.push_back(position);
}

void PUPositionEmitter::notifyStart()
{
    PUEmitter::notifyStart();
    // Only the ordered mode reads _index, which makes the next run begin at the first position
    // again.
    _index = 0;
}

unsigned short PUPositionEmitter::calculateRequestedParticles(float timeElapsed)
{
    // An empty list must ask for nothing, as initParticlePosition would have no place to put the
    // particle.
    if (_positionList.empty())
        return 0;
    // Random choice never uses up the list, so the base count needs no limit.
    if (_randomized)
        return PUEmitter::calculateRequestedParticles(timeElapsed);
    if (_index >= _positionList.size())
        return 0;
    // In order, each position is used once per start. With 5 positions, _index at 3 and a base
    // count of 4, the result is 2. The minimum never exceeds the base count, so narrowing it to
    // unsigned short loses nothing.
    const std::size_t left = _positionList.size() - _index;
    return static_cast<unsigned short>(
        std::min<std::size_t>(PUEmitter::calculateRequestedParticles(timeElapsed), left));
}

void PUPositionEmitter::initParticlePosition(PUParticle3D* particle)
{
    if (_positionList.empty())
        return;
    if (_randomized) {
        // Every position equally likely, the last one included.
        const std::size_t count = _positionList.size();
        // Truncation maps equal parts of 0..1 to each index: with 4 positions, 0.6 gives 2. The
        // minimum catches a draw of exactly 1, which would give 4 and read past the end.
        const std::size_t i = std::min(count - 1, static_cast<std::size_t>(puUnitRandom() * count));
        particle->position = getDerivedPosition() + scaled(_positionList[i], _emitterScale);
    } else if (_index < _positionList.size()) {
        particle->position = getDerivedPosition() + scaled(_positionList[_index], _emitterScale);
        // Advanced here and not in calculateRequestedParticles, so the count there depends on the
        // particles really placed.
        ++_index;
    }
    particle->emissionPosition = particle->position;
}

void PUPositionEmitter::copyAttributesTo(PUEmitter* emitter)
{
    PUEmitter::copyAttributesTo(emitter);
    auto* positions = static_cast<PUPositionEmitter*>(emitter);
    positions->_randomized = _randomized;
    // Replaces the target's list instead of adding to it. _index is not copied, so progress
    // through the list stays with each emitter.
    positions->_positionList = _positionList;
}

const PUPropertyTable& PUPositionEmitter::propertyTable() const
{
    using E = PUPositionEmitter;
    static const PUPropertyTable table(baseProperties(),
                                       {
                                           puRow<E, &E::addPosition>("add_position"),
                                           puRow<E, &E::setRandomized, &E::isRandomized>("random_position"),
                                       });
    return table;
}

// ---------------------------------------------------------------- create and clone

PUPointEmitter* PUPointEmitter::create()
{
    return puAutoreleased(new PUPointEmitter());
}

PUEmitter* PUPointEmitter::clone()
{
    return puCopied(this, create());
}

PUBoxEmitter* PUBoxEmitter::create()
{
    return puAutoreleased(new PUBoxEmitter());
}

PUEmitter* PUBoxEmitter::clone()
{
    // create() resolves to this class's own version, so the new object has the type that the cast
    // in copyAttributesTo relies on. The other shapes follow the same pattern, and a new shape
    // needs its own pair.
    return puCopied(this, create());
}

PUCircleEmitter* PUCircleEmitter::create()
{
    return puAutoreleased(new PUCircleEmitter());
}

PUEmitter* PUCircleEmitter::clone()
{
    return puCopied(this, create());
}

PULineEmitter* PULineEmitter::create()
{
    return puAutoreleased(new PULineEmitter());
}

PUEmitter* PULineEmitter::clone()
{
    return puCopied(this, create());
}

PUSphereSurfaceEmitter* PUSphereSurfaceEmitter::create()
{
    return puAutoreleased(new PUSphereSurfaceEmitter());
}

PUEmitter* PUSphereSurfaceEmitter::clone()
{
    return puCopied(this, create());
}

PUPositionEmitter* PUPositionEmitter::create()
{
    return puAutoreleased(new PUPositionEmitter());
}

PUEmitter* PUPositionEmitter::clone()
{
    return puCopied(this, create());
}

} // namespace ge
