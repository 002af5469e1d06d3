#include "engine/foundation/Random.h"

#include <cmath>

namespace ge {

std::mt19937& getRandomEngine()
{
    static std::random_device device("/dev/urandom");
    static std::mt19937 engine(device());
    return engine;
}

float randomFloatInRange(float min, float max)
{
    return scaleRandomDraw(static_cast<std::uint32_t>(getRandomEngine()()), min, max);
}

float scaleRandomDraw(std::uint32_t draw, float min, float max)
{
    const float unit = static_cast<float>(draw) * 0x1p-32f;
    const float value = min + (max - min) * unit;
    // Single precision rounds the largest draws up to max; keep the range open there.
    const bool reachedMax = min < max ? value >= max : (min > max && value <= max);
    return reachedMax ? std::nextafter(max, min) : value;
}

} // namespace ge
