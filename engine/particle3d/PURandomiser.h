#pragma once
// Jitters every particle's direction, or its position, by a random amount
// once per time step.
#include "engine/particle3d/PUAffector.h"

namespace ge {

class PURandomiser : public PUAffector {
public:
    static PURandomiser* create();
    PUAffector* clone() override;

    void setMaxDeviationX(float deviation) { _maxDeviationX = deviation; }
    float getMaxDeviationX() const { return _maxDeviationX; }
    void setMaxDeviationY(float deviation) { _maxDeviationY = deviation; }
    float getMaxDeviationY() const { return _maxDeviationY; }
    void setMaxDeviationZ(float deviation) { _maxDeviationZ = deviation; }
    float getMaxDeviationZ() const { return _maxDeviationZ; }
    // The clock starts full, so the first frame with a living particle jitters.
    void setTimeStep(float step);
    float getTimeStep() const { return _timeStep; }
    float getTimeSinceLastUpdate() const { return _timeSinceLastUpdate; }
    // True: directions are jittered; false: positions are.
    void setRandomDirection(bool randomDirection) { _randomDirection = randomDirection; }
    bool isRandomDirection() const { return _randomDirection; }

    void preUpdateAffector(float deltaTime) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void postUpdateAffector(float deltaTime) override { _update = false; }
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PURandomiser() = default;

    float _maxDeviationX = 0.0f;
    float _maxDeviationY = 0.0f;
    float _maxDeviationZ = 0.0f;
    float _timeSinceLastUpdate = 0.0f;
    float _timeStep = 0.0f;
    bool _randomDirection = true;
    bool _update = true;
};

} // namespace ge
