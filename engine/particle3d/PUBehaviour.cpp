/*
 * Supplies the logic objects attached to particles, and one concrete kind that makes a particle
 * copy the position and direction of a master particle. Objects are made through the type
 * registry, either by createBehaviour or by the script translator, which hands them to a technique
 * as templates; clone and copyAttributesTo turn a template into further copies. A follower does
 * nothing until setMaster has recorded whom to follow, and it checks that record again on each
 * update.
 */
#include "engine/particle3d/PUBehaviour.h"

#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PUParticleSystem3D.h"

namespace ge {

PUBehaviour* PUBehaviour::create()
{
    auto* behaviour = new PUBehaviour();
    behaviour->autorelease();
    return behaviour;
}

PUBehaviour* PUBehaviour::clone()
{
    PUBehaviour* copy = create();
    copyAttributesTo(copy);
    return copy;
}

void PUBehaviour::copyAttributesTo(PUBehaviour* behaviour)
{
    behaviour->_particleSystem = _particleSystem;
    behaviour->_behaviourType = _behaviourType;
    behaviour->_behaviourScale = _behaviourScale;
}

PUSlaveBehaviour* PUSlaveBehaviour::create()
{
    auto* behaviour = new PUSlaveBehaviour();
    behaviour->autorelease();
    return behaviour;
}

void PUSlaveBehaviour::setMaster(PUParticle3D* particle, PUParticleSystem3D* technique)
{
    // Without a technique there is nothing to check the particle's lifetime against, so the
    // particle is dropped as well. Generation and emission are snapshots that getMaster compares
    // later.
    _masterParticle = technique ? particle : nullptr;
    _masterTechnique = technique;
    _masterGeneration = technique ? technique->getPoolGeneration() : 0;
    _masterEmission = particle ? particle->emission : 0;
}

PUParticle3D* PUSlaveBehaviour::getMaster() const
{
    // Gone with its technique, its pools, or back in the pool and emitted anew.
    PUParticleSystem3D* technique = _masterTechnique.get();
    // The order matters: the particle's memory belongs to the technique's pools, so emission may
    // be read only once the technique is known to live with the same pools. A master recorded at
    // emission 7 that now reads 8 is a different particle.
    if (!_masterParticle || !technique || technique->getPoolGeneration() != _masterGeneration ||
        _masterParticle->emission != _masterEmission)
        return nullptr;
    return _masterParticle;
}

void PUSlaveBehaviour::updateBehaviour(PUParticle3D* particle, float deltaTime)
{
    PUParticle3D* master = getMaster();
    // With no live master the particle keeps its own position and direction.
    if (master && !master->hasEventFlags(PUParticle3D::EXPIRED)) {
        particle->position = master->position;
        particle->direction = master->direction;
    }
}

PUBehaviour* PUSlaveBehaviour::clone()
{
    PUSlaveBehaviour* copy = create();
    // The master is not copied, so a clone follows nobody until its own setMaster call.
    copyAttributesTo(copy);
    return copy;
}

const PUTypeRegistry<PUBehaviour>& PUBehaviourManager::registry()
{
    static const PUTypeRegistry<PUBehaviour> registry = [] {
        PUTypeRegistry<PUBehaviour> made;
        made.add<PUSlaveBehaviour>(
            "Slave", []() -> PUBehaviour* { return PUSlaveBehaviour::create(); }, PUKeywordTable<PUSlaveBehaviour>{});
        return made;
    }();
    return registry;
}

PUBehaviour* PUBehaviourManager::createBehaviour(const std::string& type)
{
    PUBehaviour* behaviour = registry().create(type);
    // An unknown word gives null, which is passed on to the caller.
    if (behaviour)
        behaviour->setBehaviourType(type);
    return behaviour;
}

namespace {
PUKindFamily<PUBehaviour> behaviourFamily()
{
    PUKindFamily<PUBehaviour> family;
    family.label = "behaviour";
    family.registry = &PUBehaviourManager::registry();
    // A behaviour has no name: the block's values are not read.
    family.adopt = [](Ref* parent, PUBehaviour& behaviour, const std::string& type, const std::string&) {
        behaviour.setBehaviourType(type);
        // Under any other parent the behaviour gets its type but is added nowhere.
        if (auto* technique = dynamic_cast<PUParticleSystem3D*>(parent))
            technique->addBehaviourTemplate(&behaviour);
    };
    return family;
}
} // namespace

PUBehaviourTranslator::PUBehaviourTranslator() : PUKindTranslator<PUBehaviour>(behaviourFamily()) {}

} // namespace ge
