#pragma once

#include <cstdint>

namespace ge {

struct Color4B;
struct Color4F;

// Colours: bytes (packed, carried to the GPU in vertex records) or floats nominally 0..1.
// Float to byte conversions truncate channel * 255 and keep the low 8 bits.
struct Color3B {
    uint8_t r = 0, g = 0, b = 0;

    constexpr Color3B() = default;
    constexpr Color3B(uint8_t rr, uint8_t gg, uint8_t bb) : r(rr), g(gg), b(bb) {}
    explicit Color3B(const Color4B& color);
    explicit Color3B(const Color4F& color);

    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color3B& o) const { return !(*this == o); }
    bool equals(const Color3B& o) const { return *this == o; }

    static const Color3B WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

struct Color4B {
    uint8_t r = 0, g = 0, b = 0, a = 0;

    constexpr Color4B() = default;
    constexpr Color4B(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) : r(rr), g(gg), b(bb), a(aa) {}
    constexpr Color4B(const Color3B& color, uint8_t aa) : r(color.r), g(color.g), b(color.b), a(aa) {}
    explicit Color4B(const Color4F& color);

    bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color4B& o) const { return !(*this == o); }
    // Every channel: int(float * 255) equals the byte.
    bool operator==(const Color4F& o) const;
    bool operator!=(const Color4F& o) const { return !(*this == o); }

    static const Color4B WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

struct Color4F {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}
    Color4F(const Color3B& color, float aa);
    explicit Color4F(const Color4B& color);

    bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color4F& o) const { return !(*this == o); }
    // Every channel: the float equals byte / 255 exactly.
    bool operator==(const Color4B& o) const;
    bool operator!=(const Color4B& o) const { return !(*this == o); }
    bool equals(const Color4F& o) const { return *this == o; }

    static const Color4F WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

// A float channel (nominally 0..1) as a byte, saturating: channel * 255
// truncated, below 0 (and NaN) giving 0 and above 1 giving 255. For numbers
// that may come from scripts, where the wrapping conversions above would turn
// 1.01 into 2.
uint8_t clampedColorByte(float channel);

} // namespace ge
