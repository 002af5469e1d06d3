#pragma once
// The small white images the widgets draw without any file: the scroll bar's
// half-disc cap and body strip, and the page indicator's dot. Each is drawn
// once and kept in the texture cache under a fixed key.
namespace ge {

class Sprite;

namespace ui {

enum class BuiltinImage {
    HalfCircle, // 12 x 6, "/__halfCircleImage"
    Body, // 12 x 1, "/__bodyImage"
    Circle, // 32 x 32, "/__circleImage"
};

// A sprite on the cached image; null without a texture cache.
Sprite* createBuiltinSprite(BuiltinImage image);

} // namespace ui
} // namespace ge
