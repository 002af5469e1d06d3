#pragma once
// A scene-graph node that owns one emitter, affectors applied in order, one
// renderer and a pool of particles, with a stopped/running/paused life cycle.
#include <cstdint>
#include <vector>

#include "engine/particle3d/Particle3D.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

namespace ge {

class Particle3DAffector;
class Particle3DEmitter;
class Particle3DRender;

class ParticleSystem3D : public Node, public BlendProtocol {
public:
    enum class State : std::int32_t {
        STOP = 0,
        RUNNING = 1,
        PAUSE = 2,
    };

    ParticleSystem3D();
    ~ParticleSystem3D() override;

    void update(float delta) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    void setBlendFunc(const BlendFunc& blendFunc) override { _blend = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blend; }

    virtual void startParticleSystem();
    virtual void stopParticleSystem();
    virtual void pauseParticleSystem();
    virtual void resumeParticleSystem();
    virtual int getAliveParticleCount() const { return 0; }

    // An emitter that another system holds is refused.
    void setEmitter(Particle3DEmitter* emitter);
    Particle3DEmitter* getEmitter() const { return _emitter; }
    // Whether the emitter is one this system keeps.
    virtual bool holdsEmitter(const Particle3DEmitter* emitter) const { return emitter && emitter == _emitter; }
    void setRender(Particle3DRender* render);
    Particle3DRender* getRender() const { return _render; }
    // An affector that another system holds is refused.
    void addAffector(Particle3DAffector* affector);
    void removeAffector(int index);
    void removeAllAffector();
    std::size_t getAffectorCount() const { return _affectors.size(); }
    Particle3DAffector* getAffectorAt(int index) const;

    ParticlePool& getParticlePool() { return _particlePool; }
    // Counts, quotas and rates come from scripts: a quota is capped here.
    static constexpr unsigned int kMaxParticleQuota = 100000;
    void setParticleQuota(unsigned int quota);
    unsigned int getParticleQuota() const { return _particleQuota; }
    void setKeepLocal(bool keepLocal) { _keepLocal = keepLocal; }
    bool isKeepLocal() const { return _keepLocal; }
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }
    int getState() const { return static_cast<int>(_state); }

protected:
    bool holds(Particle3DAffector* affector) const;
    // Releases one of this system's affectors, freeing its back pointer.
    void dropAffector(Particle3DAffector* affector);

    State _state = State::STOP;
    Particle3DEmitter* _emitter = nullptr;
    std::vector<Particle3DAffector*> _affectors;
    Particle3DRender* _render = nullptr;
    ParticlePool _particlePool;
    unsigned int _particleQuota = 0;
    BlendFunc _blend{0x0302, 0x0303};
    bool _keepLocal = false;
    bool _isEnabled = true;
};

} // namespace ge
