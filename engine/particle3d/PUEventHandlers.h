#pragma once
// The event handler kinds: what an observer does when its condition holds.
#include <string>

#include "engine/particle3d/PUObserver.h"

namespace ge {

class PUAffector;
class PUEmitter;

// Makes T autoreleased, its type word already set so copies made in code
// find their kind in the registry.
template <class T>
T* puCreateEventHandler(const char* type)
{
    auto* handler = new T();
    handler->setEventHandlerType(type);
    handler->autorelease();
    return handler;
}

// Ends the particle's life at the next update.
class PUDoExpireEventHandler : public PUEventHandler {
public:
    static PUDoExpireEventHandler* create() { return puCreateEventHandler<PUDoExpireEventHandler>("DoExpire"); }
    void handle(PUParticleSystem3D* particleSystem, PUParticle3D* particle, float timeElapsed) override;
};

// The particle stops moving for the rest of its life.
class PUDoFreezeEventHandler : public PUEventHandler {
public:
    static PUDoFreezeEventHandler* create() { return puCreateEventHandler<PUDoFreezeEventHandler>("DoFreeze"); }
    void handle(PUParticleSystem3D* particleSystem, PUParticle3D* particle, float timeElapsed) override;
};

// Stops the system that holds the technique (all its techniques).
class PUDoStopSystemEventHandler : public PUEventHandler {
public:
    static PUDoStopSystemEventHandler* create()
    {
        return puCreateEventHandler<PUDoStopSystemEventHandler>("DoStopSystem");
    }
    void handle(PUParticleSystem3D* particleSystem, PUParticle3D* particle, float timeElapsed) override;
};

// Shrinks the particle's remaining life or grows its speed by a fraction per second.
class PUDoScaleEventHandler : public PUEventHandler {
public:
    enum ScaleType : std::int32_t {
        ST_TIME_TO_LIVE = 0,
        ST_VELOCITY = 1,
    };

    static PUDoScaleEventHandler* create() { return puCreateEventHandler<PUDoScaleEventHandler>("DoScale"); }
    void handle(PUParticleSystem3D* particleSystem, PUParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PUEventHandler* handler) override;
    float getScaleFraction() const { return _scaleFraction; }
    void setScaleFraction(float fraction) { _scaleFraction = fraction; }
    ScaleType getScaleType() const { return _scaleType; }
    void setScaleType(ScaleType type) { _scaleType = type; }

private:
    float _scaleFraction = 0.2f;
    ScaleType _scaleType = ST_TIME_TO_LIVE;
};

// Enables or disables a named technique, emitter, affector or observer, of
// this technique or a sibling.
class PUDoEnableComponentEventHandler : public PUEventHandler {
public:
    enum ComponentType : std::int32_t {
        CT_TECHNIQUE = 2,
        CT_EMITTER = 3,
        CT_AFFECTOR = 4,
        CT_OBSERVER = 5,
    };

    static PUDoEnableComponentEventHandler* create()
    {
        return puCreateEventHandler<PUDoEnableComponentEventHandler>("DoEnableComponent");
    }
    void handle(PUParticleSystem3D* particleSystem, PUParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PUEventHandler* handler) override;
    const std::string& getComponentName() const { return _componentName; }
    void setComponentName(const std::string& name) { _componentName = name; }
    ComponentType getComponentType() const { return _componentType; }
    void setComponentType(ComponentType type) { _componentType = type; }
    bool isComponentEnabled() const { return _enabled; }
    void setComponentEnabled(bool enabled) { _enabled = enabled; }

private:
    std::string _componentName;
    ComponentType _componentType = CT_EMITTER;
    bool _enabled = true;
};

// Applies a named affector of this technique or a sibling to the particle,
// whether that affector is enabled or not.
class PUDoAffectorEventHandler : public PUEventHandler {
public:
    static PUDoAffectorEventHandler* create() { return puCreateEventHandler<PUDoAffectorEventHandler>("DoAffector"); }
    void handle(PUParticleSystem3D* particleSystem, PUParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PUEventHandler* handler) override;
    const std::string& getAffectorName() const { return _affectorName; }
    void setAffectorName(const std::string& name) { _affectorName = name; }
    bool getPrePost() const { return _prePost; }
    void setPrePost(bool prePost) { _prePost = prePost; }

private:
    std::string _affectorName;
    bool _prePost = false;
};

// Makes a named emitter emit particles at the observed particle, which pass
// on the properties chosen by the inherit flags.
class PUDoPlacementParticleEventHandler : public PUEventHandler, public PUListener {
public:
    // A script asking for more gets this many per event.
    static constexpr unsigned int kMaxNumberOfParticles = 10000;

    static PUDoPlacementParticleEventHandler* create()
    {
        return puCreateEventHandler<PUDoPlacementParticleEventHandler>("DoPlacementParticle");
    }
    void handle(PUParticleSystem3D* particleSystem, PUParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PUEventHandler* handler) override;
    void particleEmitted(PUParticleSystem3D* particleSystem, PUParticle3D* particle) override;
    void particleExpired(PUParticleSystem3D*, PUParticle3D*) override {}

    const std::string& getForceEmitterName() const { return _forceEmitterName; }
    void setForceEmitterName(const std::string& name) { _forceEmitterName = name; }
    unsigned int getNumberOfParticles() const { return _numberOfParticles; }
    void setNumberOfParticles(unsigned int number);
    // Whether a search has found the emitter (a copy starts a fresh search).
    bool isEmitterFound() const { return _found; }

    void setInheritPosition(bool value) { _inheritPosition = value; }
    void setInheritDirection(bool value) { _inheritDirection = value; }
    void setInheritOrientation(bool value) { _inheritOrientation = value; }
    void setInheritTimeToLive(bool value) { _inheritTimeToLive = value; }
    void setInheritMass(bool value) { _inheritMass = value; }
    void setInheritTextureCoordinate(bool value) { _inheritTextureCoordinate = value; }
    void setInheritColour(bool value) { _inheritColour = value; }
    void setInheritParticleWidth(bool value) { _inheritParticleWidth = value; }
    void setInheritParticleHeight(bool value) { _inheritParticleHeight = value; }
    void setInheritParticleDepth(bool value) { _inheritParticleDepth = value; }
    bool isInheritPosition() const { return _inheritPosition; }
    bool isInheritDirection() const { return _inheritDirection; }
    bool isInheritOrientation() const { return _inheritOrientation; }
    bool isInheritTimeToLive() const { return _inheritTimeToLive; }
    bool isInheritMass() const { return _inheritMass; }
    bool isInheritTextureCoordinate() const { return _inheritTextureCoordinate; }
    bool isInheritColour() const { return _inheritColour; }
    bool isInheritParticleWidth() const { return _inheritParticleWidth; }
    bool isInheritParticleHeight() const { return _inheritParticleHeight; }
    bool isInheritParticleDepth() const { return _inheritParticleDepth; }

private:
    PUParticleSystem3D* foundTechnique(PUParticleSystem3D* own);

    std::string _forceEmitterName;
    unsigned int _numberOfParticles = 1;
    // Not retained (its observers hold this handler): checked against the
    // system's children before each use.
    PUParticleSystem3D* _system = nullptr;
    // The emitter and the particle of the emission in progress, null between events.
    PUEmitter* _emitter = nullptr;
    bool _found = false;
    PUParticle3D* _baseParticle = nullptr;
    bool _inheritPosition = true;
    bool _inheritDirection = false;
    bool _inheritOrientation = false;
    bool _inheritTimeToLive = false;
    bool _inheritMass = false;
    bool _inheritTextureCoordinate = false;
    bool _inheritColour = false;
    bool _inheritParticleWidth = false;
    bool _inheritParticleHeight = false;
    bool _inheritParticleDepth = false;
};

} // namespace ge
