/*
 * Emits in answer to another technique's emissions and not on its own schedule. prepare finds the
 * master technique by name among the parent's children and registers as its listener.
 * particleEmitted then stores the master particle's position and direction and forces one
 * emission, during which the init methods copy those values to the new particle. The emitter is
 * enabled only for that moment. unprepare, the destructor and listenedSystemDestroyed end the
 * link, so neither side keeps a pointer to one that is gone.
 */
#include "engine/particle3d/PUSlaveEmitter.h"

#include "engine/particle3d/PUBehaviour.h"
#include "engine/particle3d/PUParticleSystem3D.h"

namespace ge {

PUSlaveEmitter* PUSlaveEmitter::create()
{
    return puAutoreleased(new PUSlaveEmitter());
}

PUEmitter* PUSlaveEmitter::clone()
{
    return puCopied(this, create());
}

PUSlaveEmitter::~PUSlaveEmitter()
{
    // The technique holds a pointer to this listener and would call into a dead object if it were
    // left registered.
    detach();
}

void PUSlaveEmitter::setMasterEmitterName(const std::string& name)
{
    _masterEmitterName = name;
    // The flag and not the text turns the name filter on; until a name is set, particles from
    // every emitter of the master technique count.
    _masterEmitterNameSet = true;
}

void PUSlaveEmitter::notifyStart()
{
    PUEmitter::notifyStart();
    // Comes after the base call so that the emitter ends up disabled whatever the base start does.
    setEnabled(false);
}

void PUSlaveEmitter::prepare()
{
    PUEmitter::prepare();
    PUParticleSystem3D* system = getParticleSystem();
    PUParticleSystem3D* parent = system ? system->getParentParticleSystem() : nullptr;
    if (!parent)
        return;
    for (Node* child : parent->getChildren()) {
        auto* technique = dynamic_cast<PUParticleSystem3D*>(child);
        if (technique && technique->getName() == _masterTechniqueName) {
            if (technique != _masterTechnique) {
                // Leaves the former technique before the pointer is overwritten; afterwards there
                // would be no way to unregister from it.
                detach();
                _masterTechnique = technique;
            }
            technique->addListener(this);
            // The first child with the name wins, even if others share it.
            break;
        }
    }
    // Only the master's emissions make this emitter emit.
    _isEnabled = false;
}

void PUSlaveEmitter::unprepare()
{
    PUEmitter::unprepare();
    detach();
}

void PUSlaveEmitter::detach()
{
    if (!_masterTechnique)
        return;
    PUParticleSystem3D* technique = _masterTechnique;
    // Cleared before the call, so a detach that comes in during removeListener finds nothing to
    // do.
    _masterTechnique = nullptr;
    technique->removeListener(this);
}

void PUSlaveEmitter::listenedSystemDestroyed(PUParticleSystem3D* particleSystem)
{
    if (particleSystem == _masterTechnique)
        _masterTechnique = nullptr;
}

void PUSlaveEmitter::particleEmitted(PUParticleSystem3D* particleSystem, PUParticle3D* particle)
{
    // With a name set, a particle that has no parent emitter cannot match and is passed over.
    if (_masterEmitterNameSet && (!particle->parentEmitter || particle->parentEmitter->getName() != _masterEmitterName))
        return;
    _masterPosition = particle->position;
    _masterDirection = particle->direction;
    _masterParticle = particle;
    PUParticleSystem3D* own = getParticleSystem();
    if (!own || _emitting)
        return;
    _emitting = true;
    // Enabled just for this call, so that the forced emission goes through while regular updates
    // still find the emitter disabled.
    _isEnabled = true;
    own->forceEmission(this, 1);
    _isEnabled = false;
    _emitting = false;
    _masterParticle = nullptr; // the master's pool may reuse it
}

void PUSlaveEmitter::initParticlePosition(PUParticle3D* particle)
{
    particle->position = _masterPosition;
    particle->emissionPosition = _masterPosition;
}

void PUSlaveEmitter::initParticleDirection(PUParticle3D* particle)
{
    particle->direction = _masterDirection;
    particle->emissionDirection = _masterDirection;
    particle->emissionDirectionLength = _masterDirection.length();
    // The type name is checked before the cast, as a particle can carry other behaviours.
    // _masterParticle is set only around the forced emission, so the link has to be made here.
    for (PUBehaviour* behaviour : particle->behaviours)
        if (behaviour->getBehaviourType() == "Slave")
            static_cast<PUSlaveBehaviour*>(behaviour)->setMaster(_masterParticle, _masterTechnique);
}

void PUSlaveEmitter::copyAttributesTo(PUEmitter* emitter)
{
    PUEmitter::copyAttributesTo(emitter);
    auto* slave = static_cast<PUSlaveEmitter*>(emitter);
    // Only the names are copied, not the technique found, so a copy looks up its own master in
    // prepare.
    slave->_masterTechniqueName = _masterTechniqueName;
    slave->_masterEmitterName = _masterEmitterName;
    slave->_masterEmitterNameSet = _masterEmitterNameSet;
}

const PUPropertyTable& PUSlaveEmitter::propertyTable() const
{
    using E = PUSlaveEmitter;
    static const PUPropertyTable table(
        baseProperties(),
        {
            puAtMost(1, puRow<E, &E::setMasterTechniqueName, &E::getMasterTechniqueName>("master_technique_name")),
            puAtMost(1, puRow<E, &E::setMasterEmitterName, &E::getMasterEmitterName>("master_emitter_name")),
        });
    return table;
}

} // namespace ge
