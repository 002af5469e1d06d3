/*
 * Runs the frame logic that the observer kinds share and owns their event handlers.
 * preUpdateObserver sets _observe from the interval timer, updateObserver filters particles by
 * type, and handleObserve asks the kind's observe() and passes a true answer to handleEvent.
 * notifyStart brings back the starting enabled state and clears the record of executed handlers.
 * Copies are built through the two registries, so the stored type words decide which classes a
 * clone is made of.
 */
#include "engine/particle3d/PUObserver.h"

#include <algorithm>
#include <cmath>

#include "engine/particle3d/PUObserverManager.h"

namespace ge {

bool puComparisonFromWord(const std::string& word, PUComparisonOperator* result)
{
    static const struct {
        const char* word;
        PUComparisonOperator value;
    } words[] = {{"less_than", CO_LESS_THAN}, {"equals", CO_EQUALS}, {"greater_than", CO_GREATER_THAN}};
    for (const auto& entry : words)
        if (word == entry.word) {
            *result = entry.value;
            return true;
        }
    return false;
}

bool puRoughlyEqual(float value, float threshold)
{
    // The tolerance follows the larger magnitude: 100 against 99.5 matches, as 0.5 is below about
    // 1, while a threshold of 0 is matched only by 0 itself.
    const double v = value;
    const double t = threshold;
    return std::fabs(v - t) <= std::max(std::fabs(v), std::fabs(t)) * static_cast<double>(0.01f);
}

bool puCompare(float value, float threshold, PUComparisonOperator compare)
{
    switch (compare) {
    case CO_LESS_THAN: return value < threshold;
    case CO_GREATER_THAN: return value > threshold;
    case CO_EQUALS: return puRoughlyEqual(value, threshold);
    }
    // Reached only when compare holds a number outside the three enumerators.
    return false;
}

// ---------------------------------------------------------------- handler

void PUEventHandler::copyAttributesTo(PUEventHandler* handler)
{
    handler->_eventHandlerType = _eventHandlerType;
    handler->_name = _name;
    // When PUObserver::copyAttributesTo makes the copy, addEventHandler later replaces this parent
    // with the new observer.
    handler->_parentObserver = _parentObserver;
    handler->_eventHandlerScale = _eventHandlerScale;
}

// ---------------------------------------------------------------- observer

PUObserver::~PUObserver()
{
    destroyAllEventHandlers();
}

void PUObserver::setEnabled(bool enabled)
{
    _enabled = enabled;
    // Only the first call records the value that notifyStart restores. A later switch, say from a
    // handler, lasts until the next start.
    if (!_originalEnabledSet) {
        _originalEnabled = enabled;
        _originalEnabledSet = true;
    }
}

void PUObserver::notifyStart()
{
    _eventHandlersExecuted = false;
    _observe = true;
    setEnabled(_originalEnabled);
}

void PUObserver::notifyRescaled(const Vec3& scale)
{
    _observerScale = scale;
    for (PUEventHandler* handler : _eventHandlers)
        handler->notifyRescaled(scale);
}

void PUObserver::preUpdateObserver(float deltaTime)
{
    // Without an interval _observe is left alone, so the true set by notifyStart holds for each
    // frame.
    if (!_enabled || !_observeIntervalSet)
        return;
    // With interval 0.05 and frames of 0.02 the remainder goes 0.03 (observe), 0.01 (skip), then
    // -0.01, which becomes 0.04 (observe). One interval at most is added back per call, so after a
    // long frame the remainder can stay negative and the next frames observe as well.
    _observeIntervalRemainder -= deltaTime;
    if (_observeIntervalRemainder < 0.0f) {
        _observeIntervalRemainder += _observeInterval;
        _observe = true;
    } else {
        _observe = false;
    }
}

void PUObserver::updateObserver(PUParticle3D* particle, float deltaTime, bool firstParticle)
{
    if (!_enabled)
        return;
    // Comes before the type filter, so the hook runs even if the first particle is of another
    // type.
    if (firstParticle)
        firstParticleUpdate(particle, deltaTime);
    // A null particle passes only while no type filter is set.
    if (!_particleTypeToObserveSet || (particle && particle->particleType == _particleTypeToObserve))
        handleObserve(particle, deltaTime);
}

void PUObserver::handleObserve(PUParticle3D* particle, float deltaTime)
{
    // observe() is tested last because it may change state, as the counter in PUOnCountObserver
    // does; skipped frames must not advance it.
    if (_enabled && _observe && !(_observeUntilEvent && _eventHandlersExecuted) && observe(particle, deltaTime))
        handleEvent(particle, deltaTime);
}

void PUObserver::handleEvent(PUParticle3D* particle, float deltaTime)
{
    if (_eventHandlers.empty())
        return;
    // A handler may clear this list, remove this observer from its technique
    // or stop the system: walk retained copies and keep this one alive.
    KeepAlive keep(this);
    const std::vector<PUEventHandler*> handlers = _eventHandlers;
    for (PUEventHandler* handler : handlers)
        handler->retain();
    // A handler that an earlier one removed is skipped, and one added during the walk waits for
    // the next event.
    for (PUEventHandler* handler : handlers)
        if (std::find(_eventHandlers.begin(), _eventHandlers.end(), handler) != _eventHandlers.end())
            handler->handle(_particleSystem, particle, deltaTime);
    for (PUEventHandler* handler : handlers)
        handler->release();
    _eventHandlersExecuted = true;
}

void PUObserver::copyAttributesTo(PUObserver* observer)
{
    observer->_name = _name;
    observer->_observerType = _observerType;
    observer->_particleTypeToObserve = _particleTypeToObserve;
    observer->_particleTypeToObserveSet = _particleTypeToObserveSet;
    observer->_particleSystem = _particleSystem;
    observer->_observerScale = _observerScale;
    observer->_observeInterval = _observeInterval;
    observer->_observeIntervalRemainder = _observeIntervalRemainder;
    observer->_observeIntervalSet = _observeIntervalSet;
    observer->_observeUntilEvent = _observeUntilEvent;
    observer->_eventHandlersExecuted = _eventHandlersExecuted;
    observer->_enabled = _enabled;
    observer->_originalEnabled = _originalEnabled;
    observer->_originalEnabledSet = _originalEnabledSet;
    // Handlers are recreated from their type words and appended to the target's list; one whose
    // type is unknown to the registry is left out.
    for (PUEventHandler* handler : _eventHandlers) {
        PUEventHandler* copy = PUEventHandlerManager::Instance()->createEventHandler(handler->getEventHandlerType());
        if (!copy)
            continue;
        handler->copyAttributesTo(copy);
        observer->addEventHandler(copy);
    }
}

PUObserver* PUObserver::clone()
{
    PUObserver* copy = PUObserverManager::Instance()->createObserver(_observerType);
    // This virtual call also copies the kind's own fields. The overrides cast the target to their
    // own class, so _observerType must name this object's kind.
    if (copy)
        copyAttributesTo(copy);
    return copy;
}

void PUObserver::addEventHandler(PUEventHandler* handler)
{
    if (!handler)
        return;
    // The list holds one reference per entry, which destroyAllEventHandlers gives back. Adding the
    // same handler twice makes it run twice.
    handler->retain();
    _eventHandlers.push_back(handler);
    handler->setParentObserver(this);
    handler->notifyRescaled(_observerScale);
}

void PUObserver::destroyAllEventHandlers()
{
    // Emptied before the releases, so a handler's destructor sees no stale list.
    std::vector<PUEventHandler*> handlers;
    handlers.swap(_eventHandlers);
    for (PUEventHandler* handler : handlers) {
        // A handler kept elsewhere must not point at an observer that may go.
        if (handler->getParentObserver() == this)
            handler->setParentObserver(nullptr);
        handler->release();
    }
}

void PUObserver::setParticleTypeToObserve(PUParticle3D::ParticleType type)
{
    _particleTypeToObserve = type;
    _particleTypeToObserveSet = true;
}

void PUObserver::setObserveInterval(float interval)
{
    _observeInterval = interval;
    _observeIntervalSet = true;
}

} // namespace ge
