#pragma once
// Spins each particle's orientation about one axis for all, or about a random
// axis given to each particle at its emission.
#include "engine/foundation/Quaternion.h"
#include "engine/particle3d/PUAffector.h"

namespace ge {

class PUDynamicAttribute;

class PUGeometryRotator : public PUAffector {
public:
    static PUGeometryRotator* create();
    PUAffector* clone() override;
    ~PUGeometryRotator() override;

    // From then on emitted particles keep their orientation and axis.
    void setRotationAxis(const Vec3& axis);
    const Vec3& getRotationAxis() const { return _rotationAxis; }
    bool isRotationAxisSet() const { return _rotationAxisSet; }
    // Radians per second. Takes ownership; deletes the attribute it replaces.
    void setRotationSpeed(PUDynamicAttribute* attribute);
    PUDynamicAttribute* getRotationSpeed() const { return _dynRotationSpeed; }
    // True: each particle keeps the speed drawn when it was emitted.
    void setUseOwnRotationSpeed(bool useOwn) { _useOwnRotationSpeed = useOwn; }
    bool useOwnRotationSpeed() const { return _useOwnRotationSpeed; }

    void initParticleForEmission(PUParticle3D* particle) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUGeometryRotator();

    float _scaledRotationSpeed = 0.0f;
    bool _useOwnRotationSpeed = false;
    PUDynamicAttribute* _dynRotationSpeed = nullptr;
    Quaternion _rotation;
    Vec3 _rotationAxis;
    bool _rotationAxisSet = false;
};

} // namespace ge
