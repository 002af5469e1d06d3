#pragma once
// Emits one particle for every particle that an emitter of a sibling
// technique emits, at its position and with its direction; the new
// particle's slave behaviours follow that master particle.
#include <string>

#include "engine/particle3d/PUEmitter.h"

namespace ge {

class PUSlaveEmitter : public PUEmitter, public PUListener {
public:
    static PUSlaveEmitter* create();
    PUEmitter* clone() override;
    ~PUSlaveEmitter() override;

    void setMasterTechniqueName(const std::string& name) { _masterTechniqueName = name; }
    const std::string& getMasterTechniqueName() const { return _masterTechniqueName; }
    void setMasterEmitterName(const std::string& name);
    const std::string& getMasterEmitterName() const { return _masterEmitterName; }

    void notifyStart() override;
    void prepare() override;
    void unprepare() override;
    void initParticlePosition(PUParticle3D* particle) override;
    void initParticleDirection(PUParticle3D* particle) override;
    void copyAttributesTo(PUEmitter* emitter) override;
    const PUPropertyTable& propertyTable() const override;

    void particleEmitted(PUParticleSystem3D* particleSystem, PUParticle3D* particle) override;
    void particleExpired(PUParticleSystem3D* particleSystem, PUParticle3D* particle) override {}
    void listenedSystemDestroyed(PUParticleSystem3D* particleSystem) override;

protected:
    PUSlaveEmitter() = default;
    // Stops listening to the master technique, if it listens to one.
    void detach();

    PUParticle3D* _masterParticle = nullptr;
    std::string _masterTechniqueName;
    std::string _masterEmitterName;
    Vec3 _masterPosition;
    Vec3 _masterDirection;
    bool _masterEmitterNameSet = false;
    // The technique this emitter listens to. Not retained (two techniques
    // may follow each other); each side tells the other when it goes.
    PUParticleSystem3D* _masterTechnique = nullptr;
    // Set while this emitter's own emission runs: two techniques that are
    // each other's slaves must not echo particles back and forth for ever.
    bool _emitting = false;
};

} // namespace ge
