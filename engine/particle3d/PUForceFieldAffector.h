#pragma once
// Pushes particles along the gradient of a fractal noise laid over a box of
// world space centred on the affector, optionally moving the box to and fro
// on a sine.
#include <cstdint>

#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUForceField.h"

namespace ge {

class PUForceFieldAffector : public PUAffector {
public:
    // Each octave doubles the frequency: past this many the noise is all
    // rounding, and every particle pays six samples per octave.
    static constexpr std::uint16_t kMaxOctaves = 32;

    static PUForceFieldAffector* create();
    PUAffector* clone() override;

    void notifyStart() override { _movementFrequencyCount = 0.0f; }
    void prepare() override;
    void preUpdateAffector(float deltaTime) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

    // The field setters pass on to a prepared field unless generation is suppressed.
    void setForceFieldType(int type);
    int getForceFieldType() const { return _forceFieldType; }
    void setDelta(float delta) { _delta = delta; }
    float getDelta() const { return _delta; }
    void setScaleForce(float scale) { _scaleForce = scale; }
    float getScaleForce() const { return _scaleForce; }
    // Values beyond 16 bits wrap; more than kMaxOctaves are capped.
    void setOctaves(unsigned int octaves);
    std::uint16_t getOctaves() const { return _octaves; }
    void setFrequency(double frequency);
    double getFrequency() const { return _frequency; }
    void setAmplitude(double amplitude);
    double getAmplitude() const { return _amplitude; }
    void setPersistence(double persistence);
    double getPersistence() const { return _persistence; }
    void setForceFieldSize(unsigned int size);
    unsigned int getForceFieldSize() const { return _forceFieldSize; }
    void setWorldSize(const Vec3& size);
    const Vec3& getWorldSize() const { return _worldSize; }
    void setIgnoreNegativeX(bool ignore) { _ignoreNegativeX = ignore; }
    bool getIgnoreNegativeX() const { return _ignoreNegativeX; }
    void setIgnoreNegativeY(bool ignore) { _ignoreNegativeY = ignore; }
    bool getIgnoreNegativeY() const { return _ignoreNegativeY; }
    void setIgnoreNegativeZ(bool ignore) { _ignoreNegativeZ = ignore; }
    bool getIgnoreNegativeZ() const { return _ignoreNegativeZ; }
    // Movement is on while both the movement and its frequency are non-zero;
    // whichever setter runs last decides.
    void setMovement(const Vec3& movement);
    const Vec3& getMovement() const { return _movement; }
    void setMovementFrequency(float frequency);
    float getMovementFrequency() const { return _movementFrequency; }
    bool isMovementSet() const { return _movementSet; }
    void suppressGeneration(bool suppress) { _suppressGeneration = suppress; }

    PUForceField& getForceField() { return _forceField; }
    const Vec3& getDisplacement() const { return _displacement; }

protected:
    PUForceFieldAffector() = default;

    PUForceField _forceField;
    int _forceFieldType = PUForceField::FF_REALTIME_CALC;
    float _delta = 1.0f;
    Vec3 _force;
    float _scaleForce = 400.0f;
    std::uint16_t _octaves = 2;
    double _frequency = 1.0;
    double _amplitude = 1.0;
    double _persistence = 3.0;
    unsigned int _forceFieldSize = 64;
    Vec3 _worldSize{500.0f, 500.0f, 500.0f};
    bool _ignoreNegativeX = false;
    bool _ignoreNegativeY = false;
    bool _ignoreNegativeZ = false;
    Vec3 _movement{500.0f, 0.0f, 0.0f};
    bool _movementSet = false;
    float _movementFrequency = 5.0f;
    float _movementFrequencyCount = 0.0f;
    Vec3 _displacement;
    Vec3 _basePosition;
    bool _suppressGeneration = false;
};

} // namespace ge
