#pragma once
// Fractal 3-D noise: octaves of the absolute value of improved gradient
// noise, each octave at twice the frequency and `persistence` times the
// amplitude of the one before.
#include <cstdint>

namespace ge {

class PUNoise3D {
public:
    PUNoise3D();
    virtual ~PUNoise3D() = default;

    void initialise(std::uint16_t octaves, double frequency = 1.0, double amplitude = 1.0, double persistence = 1.0);
    double noise(double x, double y, double z) const;
    // |improved noise| at one point, in [0, 1].
    double baseNoise(double x, double y, double z) const;

private:
    int _permutation[512];
    std::uint16_t _octaves = 2;
    double _frequency = 1.0;
    double _amplitude = 1.0;
    double _persistence = 1.0;
};

} // namespace ge
