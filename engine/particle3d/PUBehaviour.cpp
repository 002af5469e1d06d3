#include "engine/particle3d/PUBehaviour.h"

#include "engine/particle3d/PUParticle3D.h"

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

void PUSlaveBehaviour::updateBehaviour(PUParticle3D* particle, float deltaTime)
{
    if (masterParticle && !masterParticle->hasEventFlags(PUParticle3D::EXPIRED)) {
        particle->position = masterParticle->position;
        particle->direction = masterParticle->direction;
    }
}

PUBehaviour* PUSlaveBehaviour::clone()
{
    PUSlaveBehaviour* copy = create();
    copyAttributesTo(copy);
    return copy;
}

PUBehaviour* PUBehaviourManager::createBehaviour(const std::string& type)
{
    if (type == "Slave") {
        PUSlaveBehaviour* behaviour = PUSlaveBehaviour::create();
        behaviour->setBehaviourType(type);
        return behaviour;
    }
    return nullptr;
}

} // namespace ge
