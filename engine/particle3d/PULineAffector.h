#pragma once
// Pulls particles now and then to a random point beside the line from their
// original position towards an end point.
#include "engine/particle3d/PUAffector.h"

namespace ge {

class PULineAffector : public PUAffector {
public:
    static PULineAffector* create();
    PUAffector* clone() override;

    // Also scales the deviation by the affector scale's length.
    void setMaxDeviation(float deviation);
    float getMaxDeviation() const { return _maxDeviation; }
    float getScaledMaxDeviation() const { return _scaledMaxDeviation; }
    void setEnd(const Vec3& end) { _end = end; }
    const Vec3& getEnd() const { return _end; }
    void setTimeStep(float step) { _timeStep = step; }
    float getTimeStep() const { return _timeStep; }
    float getTimeSinceLastUpdate() const { return _timeSinceLastUpdate; }
    // 0 leaves particles where they are, 1 moves them onto the target.
    void setDrift(float drift);
    float getDrift() const { return _drift; }

    void notifyRescaled(const Vec3& scale) override;
    void preUpdateAffector(float deltaTime) override;
    void onFirstParticle(PUParticle3D* particle, float deltaTime) override { _first = true; }
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void postUpdateAffector(float deltaTime) override { _update = false; }
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PULineAffector() = default;

    float _maxDeviation = 1.0f;
    float _scaledMaxDeviation = 1.0f;
    Vec3 _end;
    float _timeStep = 0.1f;
    float _timeSinceLastUpdate = 0.0f;
    float _drift = 0.0f;
    float _oneMinusDrift = 1.0f;
    bool _update = true;
    bool _first = true;
};

} // namespace ge
