#pragma once
// Observers watch a technique every frame and, when their condition holds,
// run their event handlers on the particle (or the whole technique). The base
// owns the handlers, the timing rules and the particle-type filter; a kind
// supplies only the condition.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec3.h"
#include "engine/particle3d/PUParticle3D.h"

namespace ge {

class PUObserver;
class PUParticleSystem3D;

enum PUComparisonOperator : std::int32_t {
    CO_LESS_THAN = 0,
    CO_EQUALS = 1,
    CO_GREATER_THAN = 2,
};

// The script word of a comparison; false (and *result untouched) for any other.
bool puComparisonFromWord(const std::string& word, PUComparisonOperator* result);
// |value - threshold| within 1 % of the larger magnitude.
bool puRoughlyEqual(float value, float threshold);
bool puCompare(float value, float threshold, PUComparisonOperator compare);

class PUEventHandler : public Ref {
public:
    virtual void notifyRescaled(const Vec3& scale) { _eventHandlerScale = scale; }
    // The handler's action: particle is null for observers of the whole technique.
    virtual void handle(PUParticleSystem3D* particleSystem, PUParticle3D* particle, float timeElapsed) = 0;
    virtual void copyAttributesTo(PUEventHandler* handler);

    PUObserver* getParentObserver() const { return _parentObserver; }
    void setParentObserver(PUObserver* observer) { _parentObserver = observer; }
    const std::string& getEventHandlerType() const { return _eventHandlerType; }
    void setEventHandlerType(const std::string& type) { _eventHandlerType = type; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    const Vec3& getEventHandlerScale() const { return _eventHandlerScale; }

protected:
    PUEventHandler() = default;

    PUObserver* _parentObserver = nullptr;
    std::string _eventHandlerType;
    std::string _name;
    Vec3 _eventHandlerScale{1.0f, 1.0f, 1.0f};
};

class PUObserver : public Ref {
public:
    ~PUObserver() override;

    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled);
    virtual void notifyStart();
    virtual void notifyStop() {}
    virtual void notifyRescaled(const Vec3& scale);
    virtual void preUpdateObserver(float deltaTime);
    virtual void updateObserver(PUParticle3D* particle, float deltaTime, bool firstParticle);
    virtual void postUpdateObserver(float deltaTime) {}
    virtual void firstParticleUpdate(PUParticle3D* particle, float deltaTime) {}
    virtual bool observe(PUParticle3D* particle, float deltaTime) = 0;
    virtual void copyAttributesTo(PUObserver* observer);
    virtual void handleObserve(PUParticle3D* particle, float deltaTime);
    virtual void handleEvent(PUParticle3D* particle, float deltaTime);

    // Autoreleased copy made through the observer registry from the type
    // word; null for a type the registry does not know.
    PUObserver* clone();

    void addEventHandler(PUEventHandler* handler);
    // Safe from inside one of the handlers being run.
    void destroyAllEventHandlers();
    const std::vector<PUEventHandler*>& getEventHandlers() const { return _eventHandlers; }

    PUParticleSystem3D* getParticleSystem() const { return _particleSystem; }
    void setParticleSystem(PUParticleSystem3D* system) { _particleSystem = system; }
    const std::string& getObserverType() const { return _observerType; }
    void setObserverType(const std::string& type) { _observerType = type; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    const Vec3& getObserverScale() const { return _observerScale; }
    PUParticle3D::ParticleType getParticleTypeToObserve() const { return _particleTypeToObserve; }
    void setParticleTypeToObserve(PUParticle3D::ParticleType type);
    bool isParticleTypeToObserveSet() const { return _particleTypeToObserveSet; }
    float getObserveInterval() const { return _observeInterval; }
    void setObserveInterval(float interval);
    bool isObserveIntervalSet() const { return _observeIntervalSet; }
    bool getObserveUntilEvent() const { return _observeUntilEvent; }
    void setObserveUntilEvent(bool untilEvent) { _observeUntilEvent = untilEvent; }
    bool isObserving() const { return _observe; }
    bool getEventHandlersExecuted() const { return _eventHandlersExecuted; }

protected:
    PUObserver() = default;

    PUParticleSystem3D* _particleSystem = nullptr;
    std::string _observerType;
    std::string _name;
    bool _enabled = true;
    bool _originalEnabled = true;
    bool _originalEnabledSet = false;
    bool _observe = true;
    bool _observeUntilEvent = false;
    bool _eventHandlersExecuted = false;
    Vec3 _observerScale{1.0f, 1.0f, 1.0f};
    PUParticle3D::ParticleType _particleTypeToObserve = PUParticle3D::VISUAL;
    bool _particleTypeToObserveSet = false;
    std::vector<PUEventHandler*> _eventHandlers;
    float _observeInterval = 0.05f;
    float _observeIntervalRemainder = 0.0f;
    bool _observeIntervalSet = false;
};

} // namespace ge
