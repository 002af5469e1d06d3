/*
 * Declares affectors that share one pattern: setters hold the configuration, preUpdateAffector
 * prepares per-frame values, and affectParticle changes one particle from them. Besides the forces
 * there is a vortex, which rotates particles about an axis through the affector. The constructors
 * are protected, so outside code obtains instances through create() or clone(). Configuration has
 * to be carried over in copyAttributesTo, so a new field that a clone should keep must be added
 * there.
 */
#pragma once
// Affectors that change particle directions by a force: a constant vector
// (linear force), a pull towards the affector (gravity), an acceleration
// along each particle's own direction (jet), and a sine-varying vector.
#include "engine/foundation/Quaternion.h"
#include "engine/particle3d/PUAffector.h"

namespace ge {

// A forward declaration is enough here, as the header only handles pointers; the code that
// releases them sits in the source file.
class PUDynamicAttribute;

// Common part of the linear and sine forces. It stores how to apply the vector, but leaves
// affectParticle to the derived classes.
class PUBaseForceAffector : public PUAffector {
public:
    // FA_ADD accumulates the force over time, while FA_AVERAGE draws direction halfway to the
    // force vector on each call.
    enum ForceApplication : std::int32_t {
        FA_AVERAGE = 0,
        FA_ADD = 1,
    };

    void setForceVector(const Vec3& force) { _forceVector = force; }
    const Vec3& getForceVector() const { return _forceVector; }
    void setForceApplication(ForceApplication application) { _forceApplication = application; }
    ForceApplication getForceApplication() const { return _forceApplication; }

    void copyAttributesTo(PUAffector* affector) override;
    static const PUPropertyTable& forceProperties();
    const PUPropertyTable& propertyTable() const override { return forceProperties(); }

protected:
    PUBaseForceAffector() = default;

    Vec3 _forceVector;
    // Force for the current frame, valid only after the derived class has run preUpdateAffector.
    Vec3 _scaledVector;
    ForceApplication _forceApplication = FA_ADD;
};

class PULinearForceAffector : public PUBaseForceAffector {
public:
    static PULinearForceAffector* create();
    PUAffector* clone() override;
    // Scaled once here rather than for each particle.
    void preUpdateAffector(float deltaTime) override { _scaledVector = _forceVector * deltaTime; }
    void affectParticle(PUParticle3D* particle, float deltaTime) override;

protected:
    PULinearForceAffector() = default;
};

class PUSineForceAffector : public PUBaseForceAffector {
public:
    static PUSineForceAffector* create();
    PUAffector* clone() override;
    void setFrequencyMin(float frequency);
    float getFrequencyMin() const { return _frequencyMin; }
    void setFrequencyMax(float frequency);
    float getFrequencyMax() const { return _frequencyMax; }

    void preUpdateAffector(float deltaTime) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUSineForceAffector() = default;

    // Starts beyond a full turn in radians, so with the default frequency the first update resets
    // it to zero and begins a regular cycle.
    float _angle = 361.0f;
    float _frequencyMin = 1.0f;
    float _frequencyMax = 1.0f;
    // Frequency of the current cycle; the minimum and maximum only bound the next draw.
    float _frequency = 1.0f;
};

class PUGravityAffector : public PUAffector {
public:
    static PUGravityAffector* create();
    PUAffector* clone() override;
    void setGravity(float gravity) { _gravity = gravity; }
    float getGravity() const { return _gravity; }

    // Called for _derivedPosition, which affectParticle uses as the centre of the pull.
    void preUpdateAffector(float deltaTime) override { getDerivedPosition(); }
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUGravityAffector() = default;

    float _gravity = 1.0f;
};

class PUJetAffector : public PUAffector {
public:
    static PUJetAffector* create();
    PUAffector* clone() override;
    ~PUJetAffector() override;
    // Takes ownership; deletes the attribute it replaces.
    void setDynAcceleration(PUDynamicAttribute* attribute);
    PUDynamicAttribute* getDynAcceleration() const { return _dynAcceleration; }

    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUJetAffector();

    // Scratch value, recomputed for each particle because the acceleration may vary with the
    // particle's timeFraction.
    float _scaled = 0.0f;
    // Owned. The constructor fills it, and the copy and destructor code also accept null.
    PUDynamicAttribute* _dynAcceleration = nullptr;
};

class PUVortexAffector : public PUAffector {
public:
    static PUVortexAffector* create();
    PUAffector* clone() override;
    ~PUVortexAffector() override;

    void setRotationVector(const Vec3& axis) { _rotationVector = axis; }
    const Vec3& getRotationVector() const { return _rotationVector; }
    // Takes ownership; deletes the attribute it replaces.
    void setRotationSpeed(PUDynamicAttribute* attribute);
    PUDynamicAttribute* getRotationSpeed() const { return _dynRotationSpeed; }

    void preUpdateAffector(float deltaTime) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUVortexAffector();

    // Axis relative to the particle system; while it is zero the vortex turns nothing.
    Vec3 _rotationVector;
    // Turn for the current frame, rebuilt in preUpdateAffector.
    Quaternion _rotation;
    PUDynamicAttribute* _dynRotationSpeed = nullptr;
};

} // namespace ge
