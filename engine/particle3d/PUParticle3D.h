#pragma once
// The particle of script-driven systems: visual, or standing for an emitted
// emitter or technique copy that moves with it.
#include <cstdint>
#include <vector>

#include "engine/particle3d/Particle3D.h"

namespace ge {

class PUBehaviour;
class PUEmitter;
class Ref;

class PUParticle3D : public Particle3D {
public:
    static constexpr float DEFAULT_TTL = 10.0f;
    static constexpr float DEFAULT_MASS = 1.0f;

    enum ParticleType : std::int32_t {
        VISUAL = 0,
        TECHNIQUE = 1,
        EMITTER = 2,
        AFFECTOR = 3,
        SYSTEM = 4,
    };

    enum EventFlag : std::uint32_t {
        EXPIRED = 1 << 0,
        EMITTED = 1 << 1,
        COLLIDED = 1 << 2,
    };

    PUParticle3D() = default;
    ~PUParticle3D() override;

    void copyBehaviours(const std::vector<PUBehaviour*>& templates);
    void process(float timeElapsed);
    float calculateVelocity() const;
    void setOwnDimensions(float newWidth, float newHeight, float newDepth);
    void calculateBoundingSphereRadius();

    bool hasEventFlags(std::uint32_t flags) const { return (eventFlags & flags) != 0; }

    // Retained by the particle's system, which releases it.
    Ref* particleEntity = nullptr;
    PUEmitter* parentEmitter = nullptr;
    // Kept for the particle by its renderer.
    Ref* visualData = nullptr;
    ParticleType particleType = VISUAL;
    Vec3 emissionPosition;
    Vec3 latestPosition;
    Vec3 direction;
    Vec3 emissionDirection;
    float emissionDirectionLength = 0.0f;
    float emissionVelocity = 0.0f;
    float emissionScaledDirectionLength = 0.0f;
    Vec3 rotationAxis{0.0f, 0.0f, 1.0f};
    Vec4 emissionColor{1.0f, 1.0f, 1.0f, 1.0f};
    float zRotationSpeed = 0.0f;
    Quaternion emissionOrientation;
    float rotationSpeed = 0.0f;
    float radius = 0.87f;
    std::vector<PUBehaviour*> behaviours;
    bool ownDimensions = false;
    std::uint32_t eventFlags = 0;
    // Counts the particle's emissions, so a pointer kept to it can tell a
    // later emission of the same record from the one it knew.
    std::uint32_t emission = 0;
    bool frozen = false;
    float timeToLive = DEFAULT_TTL;
    float totalTimeToLive = DEFAULT_TTL;
    float timeFraction = 0.0f;
    float mass = DEFAULT_MASS;
    float textureAnimationTimeStep = 0.1f;
    float textureAnimationTimeStepCount = 0.0f;
    unsigned short textureCoordsCurrent = 0;
    bool textureAnimationDirectionUp = true;
    float zRotation = 0.0f;
};

// Told of every particle a technique emits and every one that expires.
class PUListener {
public:
    virtual ~PUListener() = default;
    virtual void particleEmitted(class PUParticleSystem3D* particleSystem, PUParticle3D* particle) = 0;
    virtual void particleExpired(class PUParticleSystem3D* particleSystem, PUParticle3D* particle) = 0;
    // The system is going away: a listener that keeps a pointer to it drops it.
    virtual void listenedSystemDestroyed(class PUParticleSystem3D* particleSystem) {}
};

} // namespace ge
