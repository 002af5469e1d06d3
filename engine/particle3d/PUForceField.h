#pragma once
// A force field over a box of world space: the force at a point is the
// gradient of a fractal noise sampled where the point falls in the box. The
// field owns the calculation that samples the noise.
#include <cstdint>
#include <memory>

#include "engine/foundation/Vec3.h"
#include "engine/particle3d/PUNoise3D.h"

namespace ge {

class PUForceFieldCalculationFactory {
public:
    virtual ~PUForceFieldCalculationFactory() = default;

    virtual void generate(std::uint32_t forceFieldSize, std::uint16_t octaves, double frequency, double amplitude,
                          double persistence, const Vec3& worldSize) = 0;
    // The force at a position relative to the field's lower corner.
    virtual void determineForce(const Vec3& position, Vec3& force, float delta) = 0;

    virtual std::uint16_t getOctaves() const { return _octaves; }
    virtual void setOctaves(std::uint16_t octaves);
    virtual double getFrequency() const { return _frequency; }
    virtual void setFrequency(double frequency);
    virtual double getAmplitude() const { return _amplitude; }
    virtual void setAmplitude(double amplitude);
    virtual double getPersistence() const { return _persistence; }
    virtual void setPersistence(double persistence);
    virtual std::uint32_t getForceFieldSize() const { return 1; }
    virtual void setForceFieldSize(std::uint32_t forceFieldSize);
    virtual Vec3 getWorldSize() const { return _worldSize; }
    virtual void setWorldSize(const Vec3& worldSize);

protected:
    void regenerate(std::uint32_t forceFieldSize);

    PUNoise3D _noise;
    std::uint16_t _octaves = 2;
    double _frequency = 1.0;
    double _amplitude = 1.0;
    double _persistence = 1.0;
    Vec3 _mapScale;
    Vec3 _worldSize{500, 500, 500};
    Vec3 _mapPosition;
};

// Samples the noise on every request.
class PURealTimeForceFieldCalculationFactory : public PUForceFieldCalculationFactory {
public:
    void generate(std::uint32_t forceFieldSize, std::uint16_t octaves, double frequency, double amplitude,
                  double persistence, const Vec3& worldSize) override;
    void determineForce(const Vec3& position, Vec3& force, float delta) override;
};

class PUForceField {
public:
    enum ForceFieldType {
        FF_REALTIME_CALC = 0,
        FF_MATRIX_CALC = 1
    };

    PUForceField() = default;
    virtual ~PUForceField() = default;
    PUForceField(const PUForceField&) = delete;
    PUForceField& operator=(const PUForceField&) = delete;

    // Centres the field's box on the position.
    virtual void initialise(int type, const Vec3& position, std::uint32_t forceFieldSize, std::uint16_t octaves,
                            double frequency, double amplitude, double persistence, const Vec3& worldSize);
    virtual void initialise(int type, std::uint32_t forceFieldSize, std::uint16_t octaves, double frequency,
                            double amplitude, double persistence, const Vec3& worldSize);

    virtual std::uint16_t getOctaves() const { return _octaves; }
    virtual void setOctaves(std::uint16_t octaves);
    virtual double getFrequency() const { return _frequency; }
    virtual void setFrequency(double frequency);
    virtual double getAmplitude() const { return _amplitude; }
    virtual void setAmplitude(double amplitude);
    virtual double getPersistence() const { return _persistence; }
    virtual void setPersistence(double persistence);
    virtual std::uint32_t getForceFieldSize() const { return _forceFieldSize; }
    virtual void setForceFieldSize(std::uint32_t forceFieldSize);
    virtual Vec3 getWorldSize() const { return _worldSize; }
    virtual void setWorldSize(const Vec3& worldSize);

    // A real-time calculation for any type but the matrix one, which keeps
    // what the field has (there is no matrix calculation).
    PUForceFieldCalculationFactory* createForceFieldCalculationFactory(int type);
    const Vec3& getForceFieldPositionBase() const { return _forceFieldPositionBase; }
    void setForceFieldPositionBase(const Vec3& base) { _forceFieldPositionBase = base; }
    // Zero outside the box or without a calculation.
    void determineForce(const Vec3& position, Vec3& force, float delta);
    void setForceFieldType(int type);
    int getForceFieldType() const { return _forceFieldType; }

private:
    std::uint16_t _octaves = 2;
    double _frequency = 1.0;
    double _amplitude = 1.0;
    double _persistence = 1.0;
    Vec3 _worldSize{500, 500, 500};
    std::uint32_t _forceFieldSize = 64;
    std::unique_ptr<PUForceFieldCalculationFactory> _calculation;
    Vec3 _forceFieldPositionBase;
    int _forceFieldType = FF_REALTIME_CALC;
};

} // namespace ge
