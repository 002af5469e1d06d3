/*
 * Carries out the actions of the event handlers. Some act directly on the particle they are given;
 * others look up a component by name, first in their own technique and then among its siblings,
 * and do nothing when it is not found. Placement is the kind that keeps state between events: it
 * remembers the technique that holds its emitter, registers itself as a listener while it forces
 * an emission, and fills in the new particles in particleEmitted before handle returns. The
 * copyAttributesTo overrides pass configuration on to a copy of the same kind.
 */
#include "engine/particle3d/PUEventHandlers.h"

#include <algorithm>

#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUParticleSystem3D.h"

namespace ge {

namespace {

// The first technique among the parent's children (a retained copy of the
// list, so a lookup with side effects cannot break the walk) for which find
// answers a component.
template <class T, class Find>
T* findInSiblings(PUParticleSystem3D* system, Find&& find, PUParticleSystem3D** owner = nullptr)
{
    // A technique without a parent has no siblings, so the search ends here with null. The walk
    // does not skip the starting technique, so it can be found too when it is in the parent's
    // list.
    PUParticleSystem3D* parent = system ? system->getParentParticleSystem() : nullptr;
    if (!parent)
        return nullptr;
    const Vector<Node*> children = parent->getChildren();
    for (Node* child : children) {
        // Children of other node types give null here and are passed over.
        auto* technique = dynamic_cast<PUParticleSystem3D*>(child);
        if (!technique)
            continue;
        if (T* found = find(technique)) {
            // Written on success only, so after a failed search the caller's variable keeps its
            // earlier value.
            if (owner)
                *owner = technique;
            return found;
        }
    }
    return nullptr;
}

// Looks in the technique first, then in its siblings.
template <class T, class Find>
T* findComponent(PUParticleSystem3D* system, Find&& find, PUParticleSystem3D** owner = nullptr)
{
    if (!system)
        return nullptr;
    if (T* found = find(system)) {
        if (owner)
            *owner = system;
        return found;
    }
    // The callable is passed on as an lvalue because it is called again for the siblings, after
    // its first use above.
    return findInSiblings<T>(system, find, owner);
}

} // namespace

// ---------------------------------------------------------------- simple kinds

void PUDoExpireEventHandler::handle(PUParticleSystem3D*, PUParticle3D* particle, float)
{
    // Zeroes the remaining life without removing the particle, so it stays valid for whatever else
    // handles the same event.
    if (particle)
        particle->timeToLive = 0.0f;
}

void PUDoFreezeEventHandler::handle(PUParticleSystem3D*, PUParticle3D* particle, float)
{
    // Raises a flag and leaves the direction as it was, so the particle's velocity is not lost.
    if (particle)
        particle->frozen = true;
}

void PUDoStopSystemEventHandler::handle(PUParticleSystem3D* particleSystem, PUParticle3D*, float)
{
    // The stop goes to the parent, not to the technique passed in; without a parent nothing is
    // stopped.
    if (PUParticleSystem3D* parent = particleSystem ? particleSystem->getParentParticleSystem() : nullptr)
        parent->stopParticleSystem();
}

void PUDoScaleEventHandler::handle(PUParticleSystem3D*, PUParticle3D* particle, float timeElapsed)
{
    if (!particle)
        return;
    // The change is relative to the current value, so it compounds from call to call. With a scale
    // fraction of 0.2 and a step of 0.5 s the fraction is 0.1: a remaining life of 10 s becomes 9
    // s, or a speed of 10 becomes 11.
    const float fraction = _scaleFraction * timeElapsed;
    if (_scaleType == ST_TIME_TO_LIVE)
        particle->timeToLive -= fraction * particle->timeToLive;
    else if (_scaleType == ST_VELOCITY)
        particle->direction += particle->direction * fraction;
}

void PUDoScaleEventHandler::copyAttributesTo(PUEventHandler* handler)
{
    // The base fields go first, then the cast to this kind. The cast is unchecked, so the target
    // must be a handler of the same kind; the other overrides in this file rely on the same rule.
    PUEventHandler::copyAttributesTo(handler);
    auto* scale = static_cast<PUDoScaleEventHandler*>(handler);
    scale->_scaleFraction = _scaleFraction;
    scale->_scaleType = _scaleType;
}

// ---------------------------------------------------------------- enable component

void PUDoEnableComponentEventHandler::handle(PUParticleSystem3D* particleSystem, PUParticle3D*, float)
{
    const std::string& name = _componentName;
    // A type outside these cases changes nothing.
    switch (_componentType) {
    case CT_TECHNIQUE: {
        // Here the technique itself is the component, so the lambda answers the technique whose
        // name matches. The search goes through the parent's children alone, so a technique
        // without a parent finds nothing, not even itself.
        auto* technique = findInSiblings<PUParticleSystem3D>(
            particleSystem, [&name](PUParticleSystem3D* t) { return t->getName() == name ? t : nullptr; });
        if (technique)
            technique->setEnabled(_enabled);
        break;
    }
    case CT_EMITTER:
        // Just the first match is switched: with the same name in two siblings, the one earlier in
        // the parent's list changes and the other does not.
        if (PUEmitter* emitter = findComponent<PUEmitter>(
                particleSystem, [&name](PUParticleSystem3D* t) { return t->getEmitter(name); }))
            emitter->setEnabled(_enabled);
        break;
    case CT_AFFECTOR:
        if (PUAffector* affector = findComponent<PUAffector>(
                particleSystem, [&name](PUParticleSystem3D* t) { return t->getAffector(name); }))
            affector->setEnabled(_enabled);
        break;
    case CT_OBSERVER:
        if (PUObserver* observer = findComponent<PUObserver>(
                particleSystem, [&name](PUParticleSystem3D* t) { return t->getObserver(name); }))
            observer->setEnabled(_enabled);
        break;
    }
}

void PUDoEnableComponentEventHandler::copyAttributesTo(PUEventHandler* handler)
{
    PUEventHandler::copyAttributesTo(handler);
    auto* enable = static_cast<PUDoEnableComponentEventHandler*>(handler);
    enable->_componentName = _componentName;
    enable->_componentType = _componentType;
    enable->_enabled = _enabled;
}

// ---------------------------------------------------------------- affector

void PUDoAffectorEventHandler::handle(PUParticleSystem3D* particleSystem, PUParticle3D* particle, float timeElapsed)
{
    const std::string& name = _affectorName;
    // Looked up at each event and not stored, so an affector removed or replaced in between leaves
    // no stale pointer.
    PUAffector* affector =
        findComponent<PUAffector>(particleSystem, [&name](PUParticleSystem3D* t) { return t->getAffector(name); });
    if (!affector)
        return;
    // Keeps the affector alive until the end of the call, even if one of the steps below makes its
    // technique drop it.
    KeepAlive keep(affector);
    // With the flag set, the affector goes through a whole update cycle for this one particle, in
    // the order pre, affect, post. Otherwise it works with whatever state its last pre-update
    // left.
    if (_prePost) {
        affector->preUpdateAffector(timeElapsed);
        affector->affectParticle(particle, timeElapsed);
        affector->postUpdateAffector(timeElapsed);
    } else {
        affector->affectParticle(particle, timeElapsed);
    }
}

void PUDoAffectorEventHandler::copyAttributesTo(PUEventHandler* handler)
{
    PUEventHandler::copyAttributesTo(handler);
    auto* affector = static_cast<PUDoAffectorEventHandler*>(handler);
    affector->_affectorName = _affectorName;
    affector->_prePost = _prePost;
}

// ---------------------------------------------------------------- placement

void PUDoPlacementParticleEventHandler::setNumberOfParticles(unsigned int number)
{
    // Limits from above only: 25000 becomes 10000, while 0 is kept as it is.
    _numberOfParticles = std::min(number, kMaxNumberOfParticles);
}

// The technique the search found: the handler's own, or a sibling that is
// still a child of the same system (never dereferenced before that check, so
// a sibling destroyed since is simply searched for again).
PUParticleSystem3D* PUDoPlacementParticleEventHandler::foundTechnique(PUParticleSystem3D* own)
{
    // The handler's own technique is alive, as the caller passed it in, so it needs no check
    // against the parent's list.
    if (_system == own)
        return own;
    if (PUParticleSystem3D* parent = own->getParentParticleSystem())
        for (Node* child : parent->getChildren())
            if (child == _system)
                return _system;
    // Forgets the stale pointer. The null result makes handle search again within the same event,
    // so no event is lost to the reset.
    _found = false;
    _system = nullptr;
    return nullptr;
}

void PUDoPlacementParticleEventHandler::handle(PUParticleSystem3D* particleSystem, PUParticle3D* particle, float)
{
    if (!particle || !particleSystem)
        return;
    const std::string& name = _forceEmitterName;
    PUParticleSystem3D* technique = _found ? foundTechnique(particleSystem) : nullptr;
    if (!technique) {
        // The emitter found is not kept; the search is run for the technique that holds it, which
        // arrives through the last argument.
        if (!findComponent<PUEmitter>(
                particleSystem, [&name](PUParticleSystem3D* t) { return t->getEmitter(name); }, &technique))
            return; // searched again at the next event
        _found = true;
        _system = technique;
    }
    // Looked up by name each time: the technique may have dropped the emitter.
    PUEmitter* emitter = technique->getEmitter(name);
    if (!emitter)
        return;
    // Listening only while this handler emits: the technique never holds a
    // listener that could be gone by its next emission.
    KeepAlive keepTechnique(technique);
    // The emission can run other code that drops the last reference to this handler, yet its
    // members are still written afterwards.
    KeepAlive keepSelf(this);
    // Both must be set before the emission starts, because particleEmitted reads them for each new
    // particle.
    _emitter = emitter;
    _baseParticle = particle;
    technique->addListener(this);
    // The new particles have to be reported during this call, since the listener and the base
    // particle are gone right after it.
    technique->forceEmission(emitter, _numberOfParticles);
    technique->removeListener(this);
    // Cleared so that no pointer to a particle outlives the event; particleEmitted ignores calls
    // while it is null.
    _baseParticle = nullptr;
    _emitter = nullptr;
}

void PUDoPlacementParticleEventHandler::particleEmitted(PUParticleSystem3D*, PUParticle3D* particle)
{
    const PUParticle3D* base = _baseParticle;
    // The listener hears of the technique's other emitters too, so particles that do not come from
    // the forced emitter are left alone.
    if (!particle || !base || particle->parentEmitter != _emitter)
        return;
    // Orientation, texture, colour and size pass between visual particles only. If either one is
    // an emitter or technique copy, the flags for these are ignored, while position, direction,
    // life and mass still pass on.
    const bool visual = particle->particleType == PUParticle3D::VISUAL && base->particleType == PUParticle3D::VISUAL;
    if (_inheritPosition) {
        // The emission position is set as well, so the particle counts as emitted at the new place
        // and not where its emitter stands.
        particle->position = base->position;
        particle->emissionPosition = base->position;
    }
    if (_inheritDirection) {
        particle->direction = base->direction;
        // Takes the base particle's current direction, not the one it was emitted with;
        // orientation and colour below follow the same rule.
        particle->emissionDirection = base->direction;
        particle->emissionDirectionLength = base->emissionDirectionLength;
        particle->emissionScaledDirectionLength = base->emissionScaledDirectionLength;
        particle->emissionVelocity = base->emissionVelocity;
    }
    if (_inheritOrientation && visual) {
        particle->orientation = base->orientation;
        particle->emissionOrientation = base->orientation;
    }
    if (_inheritTimeToLive) {
        // The three values move together so they stay consistent: a base with 2 s left of 5 gives
        // a particle with 2 s left of 5, not a fresh 5 s.
        particle->timeToLive = base->timeToLive;
        particle->totalTimeToLive = base->totalTimeToLive;
        particle->timeFraction = base->timeFraction;
    }
    if (_inheritMass)
        particle->mass = base->mass;
    if (_inheritTextureCoordinate && visual) {
        // Copies the progress of the texture animation along with the current coordinates, so the
        // new particle goes on from the same frame.
        particle->textureAnimationTimeStep = base->textureAnimationTimeStep;
        particle->textureAnimationTimeStepCount = base->textureAnimationTimeStepCount;
        particle->textureCoordsCurrent = base->textureCoordsCurrent;
        particle->textureAnimationDirectionUp = base->textureAnimationDirectionUp;
    }
    if (_inheritColour && visual) {
        particle->color = base->color;
        particle->emissionColor = base->color;
    }
    if (visual) {
        // Each flag replaces one dimension and passes the particle's own values for the other two,
        // so the flags combine freely. A 1 by 1 by 1 particle with width and height inherited from
        // a 4 by 5 by 6 base ends as 4 by 5 by 1.
        if (_inheritParticleWidth)
            particle->setOwnDimensions(base->width, particle->height, particle->depth);
        if (_inheritParticleHeight)
            particle->setOwnDimensions(particle->width, base->height, particle->depth);
        if (_inheritParticleDepth)
            particle->setOwnDimensions(particle->width, particle->height, base->depth);
    }
}

void PUDoPlacementParticleEventHandler::copyAttributesTo(PUEventHandler* handler)
{
    PUEventHandler::copyAttributesTo(handler);
    auto* placement = static_cast<PUDoPlacementParticleEventHandler*>(handler);
    // Configuration only: the found technique and the emitter and particle in progress are left
    // out, as they belong to this handler's own run. A new inherit flag has to be added here, or
    // copies fall back to its default.
    placement->_forceEmitterName = _forceEmitterName;
    placement->_numberOfParticles = _numberOfParticles;
    placement->_inheritPosition = _inheritPosition;
    placement->_inheritDirection = _inheritDirection;
    placement->_inheritOrientation = _inheritOrientation;
    placement->_inheritTimeToLive = _inheritTimeToLive;
    placement->_inheritMass = _inheritMass;
    placement->_inheritTextureCoordinate = _inheritTextureCoordinate;
    placement->_inheritColour = _inheritColour;
    placement->_inheritParticleWidth = _inheritParticleWidth;
    placement->_inheritParticleHeight = _inheritParticleHeight;
    placement->_inheritParticleDepth = _inheritParticleDepth;
}

} // namespace ge
