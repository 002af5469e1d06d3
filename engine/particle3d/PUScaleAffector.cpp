/*
 * Adds a rate times the frame time to a particle's width, height and depth. Rates come from
 * dynamic attributes that the affector owns; a flag per attribute says whether it was set, and the
 * joint one, once set, overrides the single axes. New sizes are clamped at zero and written in one
 * setOwnDimensions call, where zero means no change.
 */
#include "engine/particle3d/PUScaleAffector.h"

#include <algorithm>

#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUParticleSystem3D.h"

namespace ge {

// The attributes start as a fixed 1, but with the flags off they have no effect, so an unset
// affector changes nothing.
PUScaleAffector::PUScaleAffector()
    : _dynScaleX(new PUDynamicAttributeFixed(1.0f)),
      _dynScaleY(new PUDynamicAttributeFixed(1.0f)),
      _dynScaleZ(new PUDynamicAttributeFixed(1.0f)),
      _dynScaleXYZ(new PUDynamicAttributeFixed(1.0f))
{}

PUScaleAffector::~PUScaleAffector()
{
    // A slot may be null, since copyAttributesTo passes an empty one on as null.
    for (PUDynamicAttribute* attribute : {_dynScaleX, _dynScaleY, _dynScaleZ, _dynScaleXYZ})
        if (attribute)
            attribute->release();
}

void PUScaleAffector::setDynScaleX(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynScaleX, attribute);
    _dynScaleXSet = true;
}

void PUScaleAffector::setDynScaleY(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynScaleY, attribute);
    _dynScaleYSet = true;
}

void PUScaleAffector::setDynScaleZ(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynScaleZ, attribute);
    _dynScaleZSet = true;
}

void PUScaleAffector::setDynScaleXYZ(PUDynamicAttribute* attribute)
{
    puReplaceAttribute(_dynScaleXYZ, attribute);
    _dynScaleXYZSet = true;
}

// Without a system the particle's own time fraction is used, even when the system's time was asked
// for.
float PUScaleAffector::rate(PUDynamicAttribute* attribute, const PUParticle3D* particle) const
{
    PUParticleSystem3D* system = getParticleSystem();
    const float x = _sinceStartSystem && system ? system->getTimeElapsedSinceStart() : particle->timeFraction;
    return PUDynamicAttributeEvaluator::calculate(attribute, x);
}

// Width 10 at a rate of 2 over 0.5 s and a scale of 1 becomes 11. Width 1 at a rate of -4 would be
// -1, is clamped to 0 and therefore stays 1.
void PUScaleAffector::affectParticle(PUParticle3D* particle, float deltaTime)
{
    // A zero leaves that dimension as it is (see setOwnDimensions).
    float width = 0.0f, height = 0.0f, depth = 0.0f;
    const Vec3& s = _affectorScale;
    if (_dynScaleXYZSet) {
        // Evaluated once, so the three axes take the same step apart from their scale.
        const float d = rate(_dynScaleXYZ, particle) * deltaTime * calculateAffectSpecialisationFactor(particle);
        width = std::max(particle->width + d * s.x, 0.0f);
        height = std::max(particle->height + d * s.y, 0.0f);
        depth = std::max(particle->depth + d * s.z, 0.0f);
    } else {
        // An axis whose flag is off yields 0 and so keeps its size.
        const auto axis = [&](bool set, PUDynamicAttribute* attribute, float current, float scale) {
            return set ? std::max(current + rate(attribute, particle) * deltaTime * scale, 0.0f) : 0.0f;
        };
        width = axis(_dynScaleXSet, _dynScaleX, particle->width, s.x);
        height = axis(_dynScaleYSet, _dynScaleY, particle->height, s.y);
        depth = axis(_dynScaleZSet, _dynScaleZ, particle->depth, s.z);
    }
    particle->setOwnDimensions(width, height, depth);
}

void PUScaleAffector::copyAttributesTo(PUAffector* affector)
{
    PUAffector::copyAttributesTo(affector);
    // The target must be a PUScaleAffector; the cast does not check.
    auto* scale = static_cast<PUScaleAffector*>(affector);
    // Straight into the slots: the setters would switch every axis on.
    const auto cloneOf = [](PUDynamicAttribute* attribute) { return attribute ? attribute->clone() : nullptr; };
    // Cloned, as each affector releases its own attributes.
    puReplaceAttribute(scale->_dynScaleX, cloneOf(_dynScaleX));
    puReplaceAttribute(scale->_dynScaleY, cloneOf(_dynScaleY));
    puReplaceAttribute(scale->_dynScaleZ, cloneOf(_dynScaleZ));
    puReplaceAttribute(scale->_dynScaleXYZ, cloneOf(_dynScaleXYZ));
    // Replacing the slots leaves the flags alone, so they are copied one by one.
    scale->_dynScaleXSet = _dynScaleXSet;
    scale->_dynScaleYSet = _dynScaleYSet;
    scale->_dynScaleZSet = _dynScaleZSet;
    scale->_dynScaleXYZSet = _dynScaleXYZSet;
    scale->_sinceStartSystem = _sinceStartSystem;
}

// A scale row goes through its setter, so naming it in a script also switches that rate on.
const PUPropertyTable& PUScaleAffector::propertyTable() const
{
    using A = PUScaleAffector;
    static const PUPropertyTable table(
        baseProperties(), {
                              puRow<A, &A::setDynScaleXYZ, &A::getDynScaleXYZ>("xyz_scale"),
                              puRow<A, &A::setDynScaleX, &A::getDynScaleX>("x_scale"),
                              puRow<A, &A::setDynScaleY, &A::getDynScaleY>("y_scale"),
                              puRow<A, &A::setDynScaleZ, &A::getDynScaleZ>("z_scale"),
                              puRow<A, &A::setSinceStartSystem, &A::isSinceStartSystem>("since_start_system"),
                          });
    return table;
}

PUScaleAffector* PUScaleAffector::create()
{
    return puAutoreleased(new PUScaleAffector());
}

PUAffector* PUScaleAffector::clone()
{
    return puCopied(this, create());
}

} // namespace ge
