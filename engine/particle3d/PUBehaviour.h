#pragma once
// Per-particle logic: a technique keeps templates and every particle carries
// its own copies. The slave behaviour makes a particle follow a master one.
#include <cstdint>
#include <string>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/particle3d/PUKindTranslator.h"

namespace ge {

class PUParticle3D;
class PUParticleSystem3D;

class PUBehaviour : public Ref {
public:
    static PUBehaviour* create();

    virtual void notifyRescaled(const Vec3& scale) { _behaviourScale = scale; }
    virtual void prepare() {}
    virtual void unprepare() {}
    virtual void updateBehaviour(PUParticle3D* particle, float deltaTime) {}
    virtual void initParticleForEmission(PUParticle3D* particle) {}
    virtual void initParticleForExpiration(PUParticle3D* particle, float timeElapsed) {}
    // Autoreleased.
    virtual PUBehaviour* clone();
    virtual void copyAttributesTo(PUBehaviour* behaviour);

    void setBehaviourType(const std::string& type) { _behaviourType = type; }
    const std::string& getBehaviourType() const { return _behaviourType; }
    const Vec3& getBehaviourScale() const { return _behaviourScale; }
    PUParticleSystem3D* getParticleSystem() const { return _particleSystem; }

protected:
    friend class PUParticleSystem3D;
    PUBehaviour() = default;

    PUParticleSystem3D* _particleSystem = nullptr;
    std::string _behaviourType;
    Vec3 _behaviourScale{1.0f, 1.0f, 1.0f};
};

class PUSlaveBehaviour : public PUBehaviour {
public:
    static PUSlaveBehaviour* create();
    void updateBehaviour(PUParticle3D* particle, float deltaTime) override;
    PUBehaviour* clone() override;

    // Set by the slave emitter: a particle of the master technique's pools,
    // followed while that emission of it lives and the pools are the same.
    void setMaster(PUParticle3D* particle, PUParticleSystem3D* technique);
    PUParticle3D* getMaster() const;

protected:
    PUSlaveBehaviour() = default;

    // Points into the master technique's pool; read only through getMaster.
    PUParticle3D* _masterParticle = nullptr;
    WeakHandle<PUParticleSystem3D> _masterTechnique;
    unsigned int _masterGeneration = 0;
    std::uint32_t _masterEmission = 0;
};

// Behaviour kinds by their script type word ("Slave").
class PUBehaviourManager {
public:
    // Autoreleased; null for a word that names no kind.
    static PUBehaviour* createBehaviour(const std::string& type);
    static const PUTypeRegistry<PUBehaviour>& registry();
};

// "behaviour" blocks: the kind from the block name, added to the technique
// being built as a template.
class PUBehaviourTranslator : public PUKindTranslator<PUBehaviour> {
public:
    PUBehaviourTranslator();
};

} // namespace ge
