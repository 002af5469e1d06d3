#pragma once
// Speeds particles up or slows them down along their own direction by a rate
// that varies over the particle's life (or the system's time); optionally
// stops before a slowing step would turn a particle around.
#include "engine/particle3d/PUAffector.h"

namespace ge {

class PUDynamicAttribute;

class PUScaleVelocityAffector : public PUAffector {
public:
    static PUScaleVelocityAffector* create();
    PUAffector* clone() override;
    ~PUScaleVelocityAffector() override;

    // Takes ownership; deletes the attribute it replaces.
    void setDynScaleVelocity(PUDynamicAttribute* attribute);
    PUDynamicAttribute* getDynScaleVelocity() const { return _dynScaleVelocity; }
    void setSinceStartSystem(bool sinceStart) { _sinceStartSystem = sinceStart; }
    bool isSinceStartSystem() const { return _sinceStartSystem; }
    void setStopAtFlip(bool stop) { _stopAtFlip = stop; }
    bool isStopAtFlip() const { return _stopAtFlip; }

    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUScaleVelocityAffector();

    PUDynamicAttribute* _dynScaleVelocity = nullptr;
    bool _sinceStartSystem = false;
    bool _stopAtFlip = false;
};

} // namespace ge
