/*
 * Declares the shape emitters as siblings that differ mainly in how they override
 * initParticlePosition. Settings come in through setters, which the property tables also expose by
 * name, and copyAttributesTo hands them on to another emitter of the same class. Some members are
 * not settings but results kept between calls: the circle, line and sphere hold the last direction
 * for initParticleDirection, and the line and position emitters hold their progress until
 * notifyStart resets it.
 */
#pragma once
// The emitters that place new particles on a shape: a point, inside a box, on
// a circle, along a line, on a sphere's surface, or at listed positions.
#include <vector>

#include "engine/particle3d/PUEmitter.h"

namespace ge {

// Adds no placement of its own, so particles start wherever PUEmitter puts them.
class PUPointEmitter : public PUEmitter {
public:
    static PUPointEmitter* create();
    PUEmitter* clone() override;

protected:
    // Protected like the other constructors here, so outside code obtains an emitter through
    // create().
    PUPointEmitter() = default;
};

class PUBoxEmitter : public PUEmitter {
public:
    static PUBoxEmitter* create();
    PUEmitter* clone() override;
    void setWidth(float width);
    void setHeight(float height);
    void setDepth(float depth);
    float getWidth() const { return _width; }
    float getHeight() const { return _height; }
    float getDepth() const { return _depth; }

    void initParticlePosition(PUParticle3D* particle) override;
    void copyAttributesTo(PUEmitter* emitter) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUBoxEmitter() = default;

    float _height = 100.0f;
    float _width = 100.0f;
    float _depth = 100.0f;
    // Half of the width, height and depth, kept in step by the setters; a changed default above
    // needs a matching change here.
    float _xRange = 50.0f;
    float _yRange = 50.0f;
    float _zRange = 50.0f;
};

class PUCircleEmitter : public PUEmitter {
public:
    static PUCircleEmitter* create();
    PUEmitter* clone() override;
    // Takes effect with the next particle, as the radius is applied at placement and nothing is
    // derived from it in advance.
    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }
    void setCircleAngle(float angle);
    float getCircleAngle() const { return _circleAngle; }
    void setStep(float step) { _step = step; }
    float getStep() const { return _step; }
    void setRandom(bool random) { _random = random; }
    bool isRandom() const { return _random; }
    // Turns the circle so that +Y points along the normal.
    void setNormal(const Vec3& normal);
    const Vec3& getNormal() const { return _normal; }
    // Derived from the normal by setNormal alone; it does not include the particle system's own
    // orientation.
    const Quaternion& getOrientation() const { return _orientation; }

    void notifyStart() override;
    void initParticlePosition(PUParticle3D* particle) override;
    void initParticleDirection(PUParticle3D* particle) override;
    void copyAttributesTo(PUEmitter* emitter) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUCircleEmitter() = default;

    float _radius = 100.0f;
    // The running angle in radians, moved by _step for each particle when _random is off.
    float _circleAngle = 0.0f;
    // The angle as last set, to which notifyStart returns the running one.
    float _originalCircleAngle = 0.0f;
    float _step = 0.1f;
    // Cosine and sine of the last particle's angle, passed from initParticlePosition to
    // initParticleDirection.
    float _x = 0.0f;
    float _z = 0.0f;
    bool _random = true;
    Quaternion _orientation;
    Vec3 _normal;
};

class PULineEmitter : public PUEmitter {
public:
    static PULineEmitter* create();
    PUEmitter* clone() override;
    void setEnd(const Vec3& end);
    const Vec3& getEnd() const { return _end; }
    void setMaxDeviation(float deviation);
    float getMaxDeviation() const { return _maxDeviation; }
    void setMinIncrement(float increment);
    float getMinIncrement() const { return _minIncrement; }
    void setMaxIncrement(float increment);
    float getMaxIncrement() const { return _maxIncrement; }

    void notifyStart() override;
    void notifyRescaled(const Vec3& scale) override;
    unsigned short calculateRequestedParticles(float timeElapsed) override;
    void initParticlePosition(PUParticle3D* particle) override;
    void initParticleDirection(PUParticle3D* particle) override;
    void copyAttributesTo(PUEmitter* emitter) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PULineEmitter() = default;

    // The far end as an offset from the emitter's position, before scaling.
    Vec3 _end;
    // Unit vector at right angles to the line, chosen anew for a particle when a deviation or
    // _autoDirection calls for it.
    Vec3 _perpendicular;
    float _maxDeviation = 0.0f;
    float _minIncrement = 0.0f;
    float _maxIncrement = 0.0f;
    // Distance marched along the scaled line since the last start.
    float _increment = 0.0f;
    float _length = 0.0f;
    // Becomes false when the march reaches the end of the line, which stops further requests until
    // notifyStart.
    bool _incrementsLeft = true;
    // True until one particle has been placed after a start; that one begins the march at fraction
    // 0.
    bool _first = true;
    // This and the scaled values below are derived from the settings above and the emitter scale,
    // so a change to either has to refresh them.
    Vec3 _scaledEnd;
    float _scaledMaxDeviation = 0.0f;
    float _scaledMinIncrement = 0.0f;
    float _scaledMaxIncrement = 0.0f;
    float _scaledLength = 0.0f;
};

class PUSphereSurfaceEmitter : public PUEmitter {
public:
    static PUSphereSurfaceEmitter* create();
    PUEmitter* clone() override;
    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }

    void initParticlePosition(PUParticle3D* particle) override;
    void initParticleDirection(PUParticle3D* particle) override;
    void copyAttributesTo(PUEmitter* emitter) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUSphereSurfaceEmitter() = default;

    float _radius = 10.0f;
    // Unit direction of the last particle from the centre, before scale and rotation, kept for
    // initParticleDirection.
    Vec3 _randomVector;
};

class PUPositionEmitter : public PUEmitter {
public:
    static PUPositionEmitter* create();
    PUEmitter* clone() override;
    // Offsets beyond this many are ignored: scripts add them one by one.
    static constexpr std::size_t kMaxPositions = 10000;

    void addPosition(const Vec3& position);
    const std::vector<Vec3>& getPositions() const { return _positionList; }
    void setRandomized(bool randomized) { _randomized = randomized; }
    bool isRandomized() const { return _randomized; }

    void notifyStart() override;
    unsigned short calculateRequestedParticles(float timeElapsed) override;
    void initParticlePosition(PUParticle3D* particle) override;
    void copyAttributesTo(PUEmitter* emitter) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUPositionEmitter() = default;

    std::vector<Vec3> _positionList;
    // When true, positions are drawn at random without end; when false, each is used once in list
    // order.
    bool _randomized = true;
    // Next position to use in ordered mode; equal to the list size once all are used.
    std::size_t _index = 0;
};

} // namespace ge
