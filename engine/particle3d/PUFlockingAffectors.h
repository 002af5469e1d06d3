#pragma once
// Affectors that move particles relative to each other: towards the flock's
// centre, turned towards or kept near the particle processed just before, and
// the radius-only velocity matching and collision avoidance.
#include "engine/particle3d/PUAffector.h"

namespace ge {

class PUFlockCenteringAffector : public PUAffector {
public:
    static PUFlockCenteringAffector* create();
    PUAffector* clone() override;

    // Steers towards the average position of the previous frame's particles.
    void preUpdateAffector(float deltaTime) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;

protected:
    PUFlockCenteringAffector() = default;

    Vec3 _sum;
    Vec3 _average;
    float _count = 0.0f;
};

class PUAlignAffector : public PUAffector {
public:
    static PUAlignAffector* create();
    PUAffector* clone() override;

    // True: each particle's height becomes its distance to the previous one.
    void setResize(bool resize) { _resize = resize; }
    bool isResize() const { return _resize; }

    void onFirstParticle(PUParticle3D* particle, float deltaTime) override { _previousParticle = particle; }
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    // No particle pointer outlives its pass.
    void postUpdateAffector(float deltaTime) override { _previousParticle = nullptr; }
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUAlignAffector() = default;

    bool _resize = false;
    PUParticle3D* _previousParticle = nullptr;
};

class PUParticleFollower : public PUAffector {
public:
    static PUParticleFollower* create();
    PUAffector* clone() override;

    void setMinDistance(float distance) { _minDistance = distance; }
    float getMinDistance() const { return _minDistance; }
    void setMaxDistance(float distance) { _maxDistance = distance; }
    float getMaxDistance() const { return _maxDistance; }

    void onFirstParticle(PUParticle3D* particle, float deltaTime) override { _first = true; }
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    // The next pass never follows this pass's last particle.
    void postUpdateAffector(float deltaTime) override { _first = true; }
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUParticleFollower() = default;

    float _minDistance = 10.0f;
    float _maxDistance = 3.40282e+38f;
    Vec3 _previousPosition;
    bool _first = true;
};

// Holds a radius for scripts; particles are left as they are.
class PURadiusAffector : public PUAffector {
public:
    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }
    void copyAttributesTo(PUAffector* affector) override;

protected:
    PURadiusAffector() = default;

    float _radius = 100.0f;
};

class PUVelocityMatchingAffector : public PURadiusAffector {
public:
    static PUVelocityMatchingAffector* create();
    PUAffector* clone() override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUVelocityMatchingAffector() = default;
};

class PUCollisionAvoidanceAffector : public PURadiusAffector {
public:
    static PUCollisionAvoidanceAffector* create();
    PUAffector* clone() override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUCollisionAvoidanceAffector() = default;
};

} // namespace ge
