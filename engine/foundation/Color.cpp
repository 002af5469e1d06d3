/*
 * Converts colours between byte and float channels, compares the two forms and defines the named
 * constants. Float to byte drops the fraction and wraps out-of-range values, whereas
 * clampedColorByte pins them to 0 or 255. Each mixed comparison converts its argument to the left
 * operand's form, so the order matters: 127 equals 0.5 with the Color4B on the left, since 127.5
 * truncates to 127, but not with the Color4F on the left.
 */
#include "engine/foundation/Color.h"

#include <limits>

namespace ge {

namespace {
// channel * 255 toward zero; beyond the range of int (and NaN) the nearest
// end or 0, since converting such a float to int is undefined.
inline int truncated(float channel)
{
    const float scaled = channel * 255.0f;
    // The negated test also catches NaN, which fails every comparison and so ends up as 0.
    if (!(scaled > -2147483648.0f))
        return scaled < 0 ? std::numeric_limits<int>::min() : 0;
    // 2147483648 is a power of two and exact as a float, which the largest int is not.
    if (scaled >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    return static_cast<int>(scaled);
}
// Only the low 8 bits are kept, so out-of-range channels wrap.
inline uint8_t toByte(float channel)
{
    // 1.1 scales to 280 and wraps to 24; -0.1 gives -25 and wraps to 231.
    return static_cast<uint8_t>(truncated(channel) & 0xFF);
}
inline float toFloat(uint8_t channel)
{
    return channel / 255.0f;
}
} // namespace

Color3B::Color3B(const Color4B& c) : r(c.r), g(c.g), b(c.b) {}
Color3B::Color3B(const Color4F& c) : r(toByte(c.r)), g(toByte(c.g)), b(toByte(c.b)) {}

Color4B::Color4B(const Color4F& c) : r(toByte(c.r)), g(toByte(c.g)), b(toByte(c.b)), a(toByte(c.a)) {}

bool Color4B::operator==(const Color4F& o) const
{
    // Compares before the wrap, so 1.1 does not equal 24 although converting it gives 24.
    return truncated(o.r) == r && truncated(o.g) == g && truncated(o.b) == b && truncated(o.a) == a;
}

Color4F::Color4F(const Color3B& c, float aa) : r(toFloat(c.r)), g(toFloat(c.g)), b(toFloat(c.b)), a(aa) {}
Color4F::Color4F(const Color4B& c) : r(toFloat(c.r)), g(toFloat(c.g)), b(toFloat(c.b)), a(toFloat(c.a)) {}

bool Color4F::operator==(const Color4B& o) const
{
    // Exact equality holds for floats made from the same bytes, as both sides then come from the
    // same division.
    return r == toFloat(o.r) && g == toFloat(o.g) && b == toFloat(o.b) && a == toFloat(o.a);
}

uint8_t clampedColorByte(float channel)
{
    const float scaled = channel * 255.0f;
    // Negated so that NaN returns 0 along with zero and negative values.
    if (!(scaled > 0))
        return 0;
    return scaled >= 255 ? 255 : static_cast<uint8_t>(scaled);
}

const Color3B Color3B::WHITE(255, 255, 255);
const Color3B Color3B::YELLOW(255, 255, 0);
const Color3B Color3B::GREEN(0, 255, 0);
const Color3B Color3B::BLUE(0, 0, 255);
const Color3B Color3B::RED(255, 0, 0);
const Color3B Color3B::MAGENTA(255, 0, 255);
const Color3B Color3B::BLACK(0, 0, 0);
const Color3B Color3B::ORANGE(255, 127, 0);
const Color3B Color3B::GRAY(166, 166, 166);

const Color4B Color4B::WHITE(255, 255, 255, 255);
const Color4B Color4B::YELLOW(255, 255, 0, 255);
const Color4B Color4B::GREEN(0, 255, 0, 255);
const Color4B Color4B::BLUE(0, 0, 255, 255);
const Color4B Color4B::RED(255, 0, 0, 255);
const Color4B Color4B::MAGENTA(255, 0, 255, 255);
const Color4B Color4B::BLACK(0, 0, 0, 255);
const Color4B Color4B::ORANGE(255, 127, 0, 255);
const Color4B Color4B::GRAY(166, 166, 166, 255);

const Color4F Color4F::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const Color4F Color4F::YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const Color4F Color4F::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const Color4F Color4F::BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const Color4F Color4F::RED(1.0f, 0.0f, 0.0f, 1.0f);
const Color4F Color4F::MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);
const Color4F Color4F::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
const Color4F Color4F::ORANGE(1.0f, 0.5f, 0.0f, 1.0f);
// 0.65 truncates to 165 as a byte, one below the 166 of the byte constants.
const Color4F Color4F::GRAY(0.65f, 0.65f, 0.65f, 1.0f);

} // namespace ge
