#pragma once

#include <cstdint>
#include <random>

namespace ge {

// The process-wide generator, seeded once from the system's entropy source.
std::mt19937& getRandomEngine();

// A float drawn uniformly from [min, max) (from (max, min] when min > max);
// min when both are equal.
float randomFloatInRange(float min, float max);

// Maps one 32-bit draw onto the range as randomFloatInRange does; the bound
// max itself is never returned.
float scaleRandomDraw(std::uint32_t draw, float min, float max);

} // namespace ge
