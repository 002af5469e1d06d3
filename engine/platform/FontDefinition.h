/*
 * Groups the font, box, colour, shadow and stroke settings of a text request in plain value
 * structs. The defaults give opaque white, wrapped text without shadow or stroke.
 */
#pragma once

#include "engine/foundation/Color.h"
#include "engine/foundation/Geometry.h"

#include <cstdint>
#include <string>

namespace ge {

// Blur and opacity start at zero, so enabling the shadow without setting them leaves its opacity
// at zero.
struct FontShadow {
    bool _shadowEnabled = false;
    Size _shadowOffset;
    float _shadowBlur = 0.0f;
    float _shadowOpacity = 0.0f;
};

struct FontStroke {
    bool _strokeEnabled = false;
    Color3B _strokeColor = Color3B(0, 0, 0);
    std::uint8_t _strokeAlpha = 255;
    float _strokeSize = 0.0f;
};

// The parameters of a text drawn by the platform's text renderer.
struct FontDefinition {
    static constexpr std::int32_t OVERFLOW_CLAMP = 1;
    static constexpr std::int32_t OVERFLOW_SHRINK = 2;

    std::string _fontName;
    std::int32_t _fontSize = 0;
    std::int32_t _alignment = 1; // horizontal: centre
    std::int32_t _vertAlignment = 0; // top
    Size _dimensions;
    Color3B _fontFillColor = Color3B(255, 255, 255);
    std::uint8_t _fontAlpha = 255;
    FontShadow _shadow;
    FontStroke _stroke;
    bool _enableWrap = true;
    // The default matches neither overflow constant.
    std::int32_t _overflow = 0;
};

} // namespace ge
