/*
 * Colours particles from a time-sorted table of colours, blending between the two entries around
 * the particle's time fraction. Script values reach the table through addTimeColour and addColor;
 * affectParticle reads it through colorAt and either sets the result or multiplies it with the
 * emission colour.
 */
#include "engine/particle3d/PUColorAffector.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUWordRow.h"

namespace ge {

// A time that is already present gets the new colour. NaN is kept out because it would break the
// ordering of the keys.
void PUColorAffector::addColor(float timeFraction, const Vec4& color)
{
    if (std::isfinite(timeFraction))
        _colorMap[timeFraction] = color;
}

Vec4 PUColorAffector::colorAt(float timeFraction) const
{
    // The last entry not after the time, or the first when all are after it:
    // before the first entry the first two extrapolate backwards.
    auto a = _colorMap.upper_bound(timeFraction);
    if (a != _colorMap.begin())
        --a;
    // The map must not be empty here; affectParticle checks that. Past the last entry, or with
    // just one, its colour is held.
    auto b = std::next(a);
    if (b == _colorMap.end())
        return a->second;
    // Keys are distinct, so the divisor is not zero. With entries at 0.2 and 0.6, time 0.5 gives
    // 0.75, and time 0.1 gives -0.25.
    const float f = (timeFraction - a->first) / (b->first - a->first);
    return a->second + (b->second - a->second) * f;
}

void PUColorAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    if (_colorMap.empty())
        return;
    const Vec4 color = colorAt(particle->timeFraction);
    if (_colorOperation == CAO_SET) {
        particle->color = color;
        return;
    }
    // Starting from the emission colour rather than the current one keeps the product from
    // building up frame after frame.
    const Vec4& original = particle->emissionColor;
    particle->color = Vec4(color.x * original.x, color.y * original.y, color.z * original.z, color.w * original.w);
}

void PUColorAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    auto* color = static_cast<PUColorAffector*>(affector);
    color->_colorMap = _colorMap;
    color->_colorOperation = _colorOperation;
}

namespace {

constexpr PUWord<PUColorAffector::ColorOperation> kOperations[] = {
    {"set", PUColorAffector::CAO_SET},
    {"multiply", PUColorAffector::CAO_MULTIPLY},
};

// "time r g b [a]": four or five values; a value that is not a number counts
// as 0, and so does a missing alpha.
bool addTimeColour(Ref& target, const PUValue& value)
{
    std::istringstream in(value.word);
    std::vector<std::string> parts;
    for (std::string part; in >> part;)
        parts.push_back(part);
    if (parts.size() < 4 || parts.size() > 5)
        return false;
    float numbers[5] = {};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        char* end = nullptr;
        const float n = std::strtof(parts[i].c_str(), &end);
        // A number followed by other characters counts by its leading part, and infinities become
        // 0. So "0.5 1 0 0" adds red at 0.5 with alpha 0.
        if (end != parts[i].c_str() && std::isfinite(n))
            numbers[i] = n;
    }
    static_cast<PUColorAffector&>(target).addColor(numbers[0], Vec4(numbers[1], numbers[2], numbers[3], numbers[4]));
    return true;
}

} // namespace

const PUPropertyTable& PUColorAffector::propertyTable() const
{
    using A = PUColorAffector;
    // Both time colour names run the same function, and each successful call adds or replaces one
    // entry.
    static const PUPropertyTable table(
        baseProperties(),
        {
            {"time_colour", PUValue::Kind::WORD, &addTimeColour, nullptr},
            {"colour_aff_time_colour", PUValue::Kind::WORD, &addTimeColour, nullptr},
            puWordRow<A, kOperations, &A::setColorOperation, &A::getColorOperation>("colour_operation"),
        });
    return table;
}

PUColorAffector* PUColorAffector::create()
{
    return puAutoreleased(new PUColorAffector());
}

PUAffector* PUColorAffector::clone()
{
    return puCopied(this, create());
}

} // namespace ge
