#pragma once

#include "engine/foundation/Data.h"

#include <cstdint>

namespace ge {

struct FontDefinition;

// The small services the engine asks of the device: density, accelerometer,
// screen-awake, vibration, and text drawn into RGBA bitmaps.
class Device {
public:
    // Low nibble: horizontal (1 left, 2 right, 3 centre); high nibble:
    // vertical (1 top, 2 bottom, 3 centre).
    enum class TextAlign : std::uint8_t {
        CENTER = 0x33,
        TOP = 0x13,
        TOP_RIGHT = 0x12,
        RIGHT = 0x32,
        BOTTOM_RIGHT = 0x22,
        BOTTOM = 0x23,
        BOTTOM_LEFT = 0x21,
        LEFT = 0x31,
        TOP_LEFT = 0x11,
    };

    enum class Idiom {
        PHONE,
        PAD,
        OTHER
    };

    // Computed on first use from the idiom and screen scale, then cached.
    static int getDPI();
    // The host has no screen: these describe the one it stands in for and
    // drop the cached value.
    static void setDisplayMetrics(Idiom idiom, float screenScale);

    static void setAccelerometerEnabled(bool isEnabled);
    static void setAccelerometerInterval(float interval);
    static void setKeepScreenOn(bool keepScreenOn);
    static void vibrate(float duration);

    // RGBA rows top to bottom, alpha premultiplied. Empty (outputs untouched)
    // when the text is null, has no size or cannot be drawn.
    static Data getTextureDataForText(const char* text, const FontDefinition& textDefinition, TextAlign align,
                                      int& width, int& height, bool& hasPremultipliedAlpha);
};

} // namespace ge
