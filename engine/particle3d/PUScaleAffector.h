#pragma once
// Grows or shrinks particle dimensions at a rate that varies over the
// particle's life (or the system's time): all three axes together, or each
// axis by its own rate. A dimension that would reach zero keeps its last size.
#include "engine/particle3d/PUAffector.h"

namespace ge {

class PUDynamicAttribute;

class PUScaleAffector : public PUAffector {
public:
    static PUScaleAffector* create();
    PUAffector* clone() override;
    ~PUScaleAffector() override;

    // Each takes ownership, deletes the attribute it replaces and switches
    // its axis on.
    void setDynScaleX(PUDynamicAttribute* attribute);
    void setDynScaleY(PUDynamicAttribute* attribute);
    void setDynScaleZ(PUDynamicAttribute* attribute);
    void setDynScaleXYZ(PUDynamicAttribute* attribute);
    PUDynamicAttribute* getDynScaleX() const { return _dynScaleX; }
    PUDynamicAttribute* getDynScaleY() const { return _dynScaleY; }
    PUDynamicAttribute* getDynScaleZ() const { return _dynScaleZ; }
    PUDynamicAttribute* getDynScaleXYZ() const { return _dynScaleXYZ; }
    bool isDynScaleXSet() const { return _dynScaleXSet; }
    bool isDynScaleYSet() const { return _dynScaleYSet; }
    bool isDynScaleZSet() const { return _dynScaleZSet; }
    bool isDynScaleXYZSet() const { return _dynScaleXYZSet; }
    void setSinceStartSystem(bool sinceStart) { _sinceStartSystem = sinceStart; }
    bool isSinceStartSystem() const { return _sinceStartSystem; }

    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUScaleAffector();

    // The rate of an attribute now: over the system's time or the particle's life.
    float rate(PUDynamicAttribute* attribute, const PUParticle3D* particle) const;

    PUDynamicAttribute* _dynScaleX = nullptr;
    PUDynamicAttribute* _dynScaleY = nullptr;
    PUDynamicAttribute* _dynScaleZ = nullptr;
    PUDynamicAttribute* _dynScaleXYZ = nullptr;
    bool _dynScaleXSet = false;
    bool _dynScaleYSet = false;
    bool _dynScaleZSet = false;
    bool _dynScaleXYZSet = false;
    bool _sinceStartSystem = false;
};

} // namespace ge
