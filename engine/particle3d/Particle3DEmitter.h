#pragma once
// Roots of the parts a 3D particle system holds: the emitter and the
// affector. Each keeps a weak pointer back to its system: Lua may keep a
// component after its system is gone.
#include <cstdint>

#include "engine/foundation/Ref.h"
#include "engine/foundation/WeakHandle.h"

namespace ge {

class Particle3D;
class ParticleSystem3D;

class Particle3DEmitter : public Ref {
public:
    ~Particle3DEmitter() override = default;

    virtual void updateEmitter(Particle3D* particle, float deltaTime) {}
    virtual void emit(int count) {}

    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }
    ParticleSystem3D* getParticleSystem() const { return _particleSystem; }

protected:
    friend class ParticleSystem3D;
    friend class PUParticleSystem3D;
    Particle3DEmitter() = default;

    WeakHandle<ParticleSystem3D> _particleSystem;
    std::int32_t _emitterType = 0; // unused by the systems
    bool _isEnabled = true;
};

class Particle3DAffector : public Ref {
public:
    ~Particle3DAffector() override = default;

    virtual void updateAffector(Particle3D* particle, float deltaTime) {}

    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }
    ParticleSystem3D* getParticleSystem() const { return _particleSystem; }

protected:
    friend class ParticleSystem3D;
    Particle3DAffector() = default;

    WeakHandle<ParticleSystem3D> _particleSystem;
    bool _isEnabled = true;
};

} // namespace ge
