#pragma once
// Spins each particle's texture about its centre: a start angle from the
// system's time at emission, then a speed over the particle's life, or the
// speed each particle was given at its emission.
#include "engine/particle3d/PUAffector.h"

namespace ge {

class PUDynamicAttribute;

class PUTextureRotator : public PUAffector {
public:
    static constexpr float kTwoPi = 6.2831855f;

    static PUTextureRotator* create();
    PUAffector* clone() override;
    ~PUTextureRotator() override;

    void setUseOwnRotationSpeed(bool useOwn) { _useOwnRotationSpeed = useOwn; }
    bool isUseOwnRotationSpeed() const { return _useOwnRotationSpeed; }
    // Each takes ownership and deletes the attribute it replaces.
    void setRotation(PUDynamicAttribute* attribute);
    PUDynamicAttribute* getRotation() const { return _dynRotation; }
    void setRotationSpeed(PUDynamicAttribute* attribute);
    PUDynamicAttribute* getRotationSpeed() const { return _dynRotationSpeed; }

    void initParticleForEmission(PUParticle3D* particle) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUTextureRotator();

    bool _useOwnRotationSpeed = false;
    float _scaledRotationSpeed = 0.0f;
    PUDynamicAttribute* _dynRotation = nullptr;
    PUDynamicAttribute* _dynRotationSpeed = nullptr;
};

} // namespace ge
