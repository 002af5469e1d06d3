/*
 * Stateless functions that work from their arguments alone. Colour components run from 0 to 1 as
 * doubles and hue is in degrees; hsvFromRgb() and rgbFromHsv() form a pair, with the second
 * recognising the special hues the first gives for black and grey. color3BFromRgb() is the last
 * step towards a displayable colour, and holdsOwner() is the test assignPart() makes before it
 * retains anything.
 */
#include "engine/extensions/ControlHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/foundation/Log.h"
#include "engine/scene/Sprite.h"

namespace ge::extension {

Sprite* ControlHelpers::addSpriteToTarget(const std::string& frameName, Node* target, const Vec2& position,
                                          const Vec2& anchor)
{
    Sprite* sprite = Sprite::createWithSpriteFrameName(frameName);
    if (!sprite)
        return nullptr;
    sprite->setPosition(position);
    sprite->setAnchorPoint(anchor);
    // The target must not be null. It holds the sprite as a child, so a caller that keeps the
    // returned pointer has to retain it separately.
    target->addChild(sprite);
    return sprite;
}

HsvColor ControlHelpers::hsvFromRgb(RgbaColor in)
{
    const double max = std::max(std::max(in.r, in.g), in.b);
    const double min = std::min(std::min(in.r, in.g), in.b);
    HsvColor out;
    out.v = max;
    // Written as a negation so that a NaN maximum also ends here, before the division by max.
    if (!(max > 0.0)) {
        out.h = -1.0;
        out.s = 0.0;
        return out;
    }
    const double delta = max - min;
    out.s = delta / max;
    // For a grey, delta is 0 and this becomes 0/0, the NaN hue that rgbFromHsv() looks for.
    if (in.r >= max)
        out.h = (in.g - in.b) / delta;
    else if (in.g >= max)
        out.h = 2.0 + (in.b - in.r) / delta;
    else
        out.h = 4.0 + (in.r - in.g) / delta;
    out.h *= 60.0;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5, then -30, and is turned into
    // 330.
    if (out.h < 0.0)
        out.h += 360.0;
    return out;
}

RgbaColor ControlHelpers::rgbFromHsv(HsvColor in)
{
    RgbaColor out;
    out.a = 1.0;
    if (in.s <= 0.0) {
        const double grey = std::isnan(in.h) ? in.v : 0.0;
        out.r = out.g = out.b = grey;
        return out;
    }
    const double hh = in.h >= 360.0 ? 0.0 : in.h / 60.0;
    // A NaN hue is sector 0; a hue too large for the integer lands in the
    // last case instead of an undefined conversion.
    std::int64_t i = 0;
    if (std::fabs(hh) < 1e15)
        i = static_cast<std::int64_t>(hh);
    else if (!std::isnan(hh))
        i = -1;
    const double ff = hh - static_cast<double>(i);
    const double p = in.v * (1.0 - in.s);
    const double q = in.v * (1.0 - in.s * ff);
    const double t = in.v * (1.0 - in.s * (1.0 - ff));
    // Hue 330 with s and v at 1 gives hh 5.5, sector 5 and ff 0.5, so q is 0.5 and the default
    // case returns (1, 0, 0.5).
    switch (i) {
    case 0: out.r = in.v, out.g = t, out.b = p; break;
    case 1: out.r = q, out.g = in.v, out.b = p; break;
    case 2: out.r = p, out.g = in.v, out.b = t; break;
    case 3: out.r = p, out.g = q, out.b = in.v; break;
    case 4: out.r = t, out.g = p, out.b = in.v; break;
    default: out.r = in.v, out.g = p, out.b = q; break;
    }
    return out;
}

Color3B ControlHelpers::color3BFromRgb(const RgbaColor& rgba)
{
    const auto toByte = [](double component) {
        const double scaled = component * 255.0;
        // The cast cuts off the fraction: 0.5 becomes 127.5 and then 127. Limiting first matters,
        // as converting an out-of-range double to a byte is undefined.
        return static_cast<std::uint8_t>(scaled > 0.0 ? std::min(scaled, 255.0) : 0.0);
    };
    return Color3B(toByte(rgba.r), toByte(rgba.g), toByte(rgba.b));
}

Rect ControlHelpers::unionRect(const Rect& a, const Rect& b)
{
    const float x = std::min(a.getMinX(), b.getMinX());
    const float y = std::min(a.getMinY(), b.getMinY());
    const float w = std::max(a.getMaxX(), b.getMaxX()) - x;
    const float h = std::max(a.getMaxY(), b.getMaxY()) - y;
    // The size comes from the far edges: (0, 0, 10, 10) joined with (20, 5, 10, 10) gives (0, 0,
    // 30, 15), gap included.
    return Rect(x, y, w, h);
}

float ControlHelpers::clampValue(float value, float minimum, float maximum)
{
    // A NaN compares false with both limits, so it needs its own test. With minimum 10 and maximum
    // 5, a value of 7 becomes 10 here and then 5.
    if (std::isnan(value) || value < minimum)
        value = minimum;
    // Checked last, as a range set upside down gives the maximum.
    if (value > maximum)
        value = maximum;
    return value;
}

bool ControlHelpers::holdsOwner(const Node* owner, const Node* part)
{
    // A null part passes, which lets assignPart() clear a field.
    if (!part || !part->holds(owner))
        return false;
    log("a control's part that holds the control is refused");
    return true;
}

} // namespace ge::extension
