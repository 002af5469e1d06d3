/*
 * Runs the life cycle of a particle system and holds one reference to its emitter, its renderer
 * and each affector. Starting schedules the per-frame update, which takes every active particle
 * through the emitter and then the affectors; drawing is left to the renderer. Back pointers are
 * set when a part joins and cleared before it is released.
 */
#include "engine/particle3d/ParticleSystem3D.h"

#include <algorithm>

#include "engine/foundation/Log.h"
#include "engine/particle3d/Particle3DEmitter.h"
#include "engine/particle3d/Particle3DRender.h"

namespace ge {

ParticleSystem3D::ParticleSystem3D() = default;

ParticleSystem3D::~ParticleSystem3D()
{
    removeAllAffector();
    if (_emitter) {
        // Cleared before the release, since someone else may still hold the emitter and would be
        // left with a pointer to a dead system.
        _emitter->_particleSystem = nullptr;
        _emitter->release();
    }
    if (_render) {
        _render->_particleSystem = nullptr;
        _render->release();
    }
    // The particles belong to the subclass that made them.
}

void ParticleSystem3D::setParticleQuota(unsigned int quota)
{
    // A script's 250000 becomes 100000.
    _particleQuota = std::min(quota, kMaxParticleQuota);
}

void ParticleSystem3D::startParticleSystem()
{
    // A paused system gets past this test, so starting it also resumes it and notifies the
    // renderer again.
    if (_state == State::RUNNING)
        return;
    if (_render)
        _render->notifyStart();
    scheduleUpdate();
    _state = State::RUNNING;
}

void ParticleSystem3D::stopParticleSystem()
{
    if (_state == State::STOP)
        return;
    if (_render)
        _render->notifyStop();
    unscheduleUpdate();
    _state = State::STOP;
}

// The update stays scheduled and the renderer is not told: update returns early, so the particles
// stand still but are still drawn.
void ParticleSystem3D::pauseParticleSystem()
{
    if (_state == State::RUNNING)
        _state = State::PAUSE;
}

void ParticleSystem3D::resumeParticleSystem()
{
    if (_state == State::PAUSE)
        _state = State::RUNNING;
}

// Null takes the emitter off. Ownership is asked through the virtual holdsEmitter, so a subclass
// that keeps further emitters can answer for them too; a back pointer alone does not block the
// move.
void ParticleSystem3D::setEmitter(Particle3DEmitter* emitter)
{
    if (emitter == _emitter)
        return;
    // Shared, it would outlive the system its back pointer names.
    if (ParticleSystem3D* owner = emitter ? emitter->_particleSystem.get() : nullptr;
        owner && owner != this && owner->holdsEmitter(emitter)) {
        log("Particle system '%s': the emitter belongs to '%s', not set", getName().c_str(), owner->getName().c_str());
        return;
    }
    if (emitter) {
        emitter->retain();
        emitter->_particleSystem = this;
    }
    if (_emitter) {
        if (_emitter->_particleSystem.get() == this)
            _emitter->_particleSystem = nullptr; // free to join another system
        _emitter->release();
    }
    _emitter = emitter;
}

// A renderer set while the system runs gets no notifyStart until the system is stopped or paused
// and started again.
void ParticleSystem3D::setRender(Particle3DRender* render)
{
    if (render == _render)
        return;
    if (render) {
        render->retain();
        render->_particleSystem = this;
    }
    if (_render) {
        _render->_particleSystem = nullptr;
        _render->release();
    }
    _render = render;
}

void ParticleSystem3D::addAffector(Particle3DAffector* affector)
{
    // A second entry would apply the affector twice to each particle.
    if (!affector || std::find(_affectors.begin(), _affectors.end(), affector) != _affectors.end())
        return;
    // Shared, it would outlive the system its back pointer names.
    if (ParticleSystem3D* owner = affector->_particleSystem.get(); owner && owner != this && owner->holds(affector)) {
        log("Particle system '%s': the affector belongs to '%s', not added", getName().c_str(),
            owner->getName().c_str());
        return;
    }
    affector->_particleSystem = this;
    affector->retain();
    _affectors.push_back(affector);
}

void ParticleSystem3D::removeAffector(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= _affectors.size())
        return;
    Particle3DAffector* affector = _affectors[static_cast<std::size_t>(index)];
    // Later affectors move down one index. The entry goes before the release, which may destroy
    // the affector.
    _affectors.erase(_affectors.begin() + index);
    dropAffector(affector);
}

void ParticleSystem3D::removeAllAffector()
{
    std::vector<Particle3DAffector*> affectors;
    // The member list is emptied first, so code run by a release finds no affector that is already
    // gone.
    affectors.swap(_affectors);
    for (Particle3DAffector* affector : affectors)
        dropAffector(affector);
}

bool ParticleSystem3D::holds(Particle3DAffector* affector) const
{
    return std::find(_affectors.begin(), _affectors.end(), affector) != _affectors.end();
}

void ParticleSystem3D::dropAffector(Particle3DAffector* affector)
{
    if (affector->_particleSystem.get() == this)
        affector->_particleSystem = nullptr; // free to join another system
    affector->release();
}

Particle3DAffector* ParticleSystem3D::getAffectorAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= _affectors.size())
        return nullptr;
    return _affectors[static_cast<std::size_t>(index)];
}

void ParticleSystem3D::update(float delta)
{
    if (_state != State::RUNNING)
        return;
    // The pool's cursor drives this loop: a particle released during its own turn does not make
    // getNext skip its follower, but a nested pass over the pool would upset it.
    for (Particle3D* particle = _particlePool.getFirst(); particle; particle = _particlePool.getNext()) {
        if (_emitter)
            _emitter->updateEmitter(particle, delta);
        // The size is read again each round, so an affector appended meanwhile is applied too.
        for (std::size_t i = 0; i < _affectors.size(); ++i)
            _affectors[i]->updateAffector(particle, delta);
    }
}

void ParticleSystem3D::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    // The base class reports no live particles, so nothing is drawn unless a subclass overrides
    // the count.
    if (getAliveParticleCount() > 0 && _render)
        _render->render(renderer, transform, this);
}

} // namespace ge
