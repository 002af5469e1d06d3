#pragma once
// Utilities the extension controls share: sprite placement, RGB/HSV
// conversions and the union of two rectangles.
#include <string>

#include "engine/foundation/Color.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Retained.h"

namespace ge {
class Node;
class Sprite;
} // namespace ge

namespace ge::extension {

struct RgbaColor {
    double r = 0, g = 0, b = 0, a = 0;
};

struct HsvColor {
    double h = 0, s = 0, v = 0;
};

class ControlHelpers {
public:
    static Sprite* addSpriteToTarget(const std::string& frameName, Node* target, const Vec2& position,
                                     const Vec2& anchor);
    // Black gives a hue of -1 and grey a NaN hue.
    static HsvColor hsvFromRgb(RgbaColor rgba);
    static RgbaColor rgbFromHsv(HsvColor hsv);
    // Each component times 255, clamped to a byte (a NaN component gives 0).
    static Color3B color3BFromRgb(const RgbaColor& rgba);
    static Rect unionRect(const Rect& a, const Rect& b);
    // A control's value kept inside its range; NaN gives the minimum.
    static float clampValue(float value, float minimum, float maximum);
    // Retains a part its owner keeps besides its children. A part that holds
    // the owner (the owner itself or an ancestor) is refused with a log line:
    // each would keep the other alive for good.
    template <class T>
    static void assignPart(const Node* owner, T*& field, T* part)
    {
        if (!holdsOwner(owner, part))
            assignRetained(field, part);
    }
    static bool holdsOwner(const Node* owner, const Node* part);
};

} // namespace ge::extension
