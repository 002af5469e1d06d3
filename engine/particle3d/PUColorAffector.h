#pragma once
// Colours particles from a table of colours over their life: the colour at a
// particle's time fraction, interpolated between the surrounding entries,
// replaces the particle's colour or tints the colour it was emitted with.
#include <cstdint>
#include <map>

#include "engine/foundation/Vec4.h"
#include "engine/particle3d/PUAffector.h"

namespace ge {

class PUColorAffector : public PUAffector {
public:
    enum ColorOperation : std::int32_t {
        CAO_MULTIPLY = 0,
        CAO_SET = 1,
    };
    using ColorMap = std::map<float, Vec4>;

    static PUColorAffector* create();
    PUAffector* clone() override;

    // Replaces the colour of an entry at the same time; a time that is not
    // a number is ignored (it would break the table's order).
    void addColor(float timeFraction, const Vec4& color);
    const ColorMap& getTimeAndColor() const { return _colorMap; }
    void clearColorMap() { _colorMap.clear(); }
    void setColorOperation(ColorOperation operation) { _colorOperation = operation; }
    ColorOperation getColorOperation() const { return _colorOperation; }

    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUColorAffector() = default;

    // The table's colour at a time fraction; the table must not be empty.
    Vec4 colorAt(float timeFraction) const;

    ColorMap _colorMap;
    ColorOperation _colorOperation = CAO_SET;
};

} // namespace ge
