#pragma once
// The observer kinds: each one is a condition over a particle or over the
// whole technique.
#include "engine/particle3d/PUObserver.h"

namespace ge {

// Makes T autoreleased, its type word already set so copies made in code
// find their kind in the registry.
template <class T>
T* puCreateObserver(const char* type)
{
    auto* observer = new T();
    observer->setObserverType(type);
    observer->autorelease();
    return observer;
}

// Once per frame, not per particle: fires when a unit random exceeds the threshold.
class PUOnRandomObserver : public PUObserver {
public:
    static PUOnRandomObserver* create() { return puCreateObserver<PUOnRandomObserver>("OnRandom"); }
    void preUpdateObserver(float deltaTime) override;
    void updateObserver(PUParticle3D*, float, bool) override {}
    bool observe(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUObserver* observer) override;
    float getThreshold() const { return _threshold; }
    void setThreshold(float threshold) { _threshold = threshold; }

private:
    float _threshold = 0.5f;
};

// Counts the particles emitted in the current frame.
class PUOnCountObserver : public PUObserver {
public:
    static PUOnCountObserver* create() { return puCreateObserver<PUOnCountObserver>("OnCount"); }
    void notifyStart() override;
    bool observe(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUObserver* observer) override;
    unsigned int getThreshold() const { return _countThreshold; }
    void setThreshold(unsigned int threshold) { _countThreshold = threshold; }
    PUComparisonOperator getCompare() const { return _compare; }
    void setCompare(PUComparisonOperator compare) { _compare = compare; }

private:
    unsigned int _count = 1;
    unsigned int _countThreshold = 0;
    PUComparisonOperator _compare = CO_LESS_THAN;
};

// Fires once in the frame the technique's last particle goes.
class PUOnClearObserver : public PUObserver {
public:
    static PUOnClearObserver* create() { return puCreateObserver<PUOnClearObserver>("OnClear"); }
    void notifyStart() override;
    void updateObserver(PUParticle3D* particle, float deltaTime, bool firstParticle) override;
    void postUpdateObserver(float deltaTime) override;
    bool observe(PUParticle3D*, float) override { return false; }

private:
    bool _continue = false;
};

class PUOnEmissionObserver : public PUObserver {
public:
    static PUOnEmissionObserver* create() { return puCreateObserver<PUOnEmissionObserver>("OnEmission"); }
    bool observe(PUParticle3D* particle, float deltaTime) override;
};

class PUOnExpireObserver : public PUObserver {
public:
    static PUOnExpireObserver* create() { return puCreateObserver<PUOnExpireObserver>("OnExpire"); }
    bool observe(PUParticle3D* particle, float deltaTime) override;
};

class PUOnCollisionObserver : public PUObserver {
public:
    static PUOnCollisionObserver* create() { return puCreateObserver<PUOnCollisionObserver>("OnCollision"); }
    bool observe(PUParticle3D* particle, float deltaTime) override;
};

// Fires for particles whose event flags share a bit with the mask.
class PUOnEventFlagObserver : public PUObserver {
public:
    static PUOnEventFlagObserver* create() { return puCreateObserver<PUOnEventFlagObserver>("OnEventFlag"); }
    bool observe(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUObserver* observer) override;
    std::uint32_t getEventFlag() const { return _eventFlag; }
    void setEventFlag(std::uint32_t flag) { _eventFlag = flag; }

private:
    std::uint32_t _eventFlag = 0;
};

// Fires while the technique's live count has reached its quota (as of the
// end of the previous frame).
class PUOnQuotaObserver : public PUObserver {
public:
    static PUOnQuotaObserver* create() { return puCreateObserver<PUOnQuotaObserver>("OnQuota"); }
    void postUpdateObserver(float deltaTime) override;
    bool observe(PUParticle3D*, float) override { return _quotaReached; }

private:
    bool _quotaReached = false;
};

// Compares a particle's age, or the time since the technique started.
class PUOnTimeObserver : public PUObserver {
public:
    static PUOnTimeObserver* create() { return puCreateObserver<PUOnTimeObserver>("OnTime"); }
    void preUpdateObserver(float deltaTime) override;
    bool observe(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUObserver* observer) override;
    float getThreshold() const { return _threshold; }
    void setThreshold(float threshold) { _threshold = threshold; }
    PUComparisonOperator getCompare() const { return _compare; }
    void setCompare(PUComparisonOperator compare) { _compare = compare; }
    bool isSinceStartSystem() const { return _sinceStartSystem; }
    void setSinceStartSystem(bool sinceStart) { _sinceStartSystem = sinceStart; }

private:
    float _threshold = 0.0f;
    PUComparisonOperator _compare = CO_GREATER_THAN;
    bool _sinceStartSystem = false;
};

class PUOnVelocityObserver : public PUObserver {
public:
    static PUOnVelocityObserver* create() { return puCreateObserver<PUOnVelocityObserver>("OnVelocity"); }
    bool observe(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUObserver* observer) override;
    float getThreshold() const { return _threshold; }
    void setThreshold(float threshold) { _threshold = threshold; }
    PUComparisonOperator getCompare() const { return _compare; }
    void setCompare(PUComparisonOperator compare) { _compare = compare; }

private:
    float _threshold = 0.0f;
    PUComparisonOperator _compare = CO_LESS_THAN;
};

// Compares each axis that has a threshold; the first that holds fires.
class PUOnPositionObserver : public PUObserver {
public:
    static PUOnPositionObserver* create() { return puCreateObserver<PUOnPositionObserver>("OnPosition"); }
    bool observe(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUObserver* observer) override;
    // Axis 0, 1, 2 = x, y, z.
    void setPositionThreshold(int axis, float threshold);
    void setComparePosition(int axis, PUComparisonOperator compare);
    void setPositionXThreshold(float threshold) { setPositionThreshold(0, threshold); }
    void setPositionYThreshold(float threshold) { setPositionThreshold(1, threshold); }
    void setPositionZThreshold(float threshold) { setPositionThreshold(2, threshold); }
    const Vec3& getPositionThreshold() const { return _positionThreshold; }
    bool isPositionThresholdSet(int axis) const { return _thresholdSet[axis]; }
    PUComparisonOperator getComparePosition(int axis) const { return _compare[axis]; }

private:
    Vec3 _positionThreshold;
    bool _thresholdSet[3] = {false, false, false};
    PUComparisonOperator _compare[3] = {CO_LESS_THAN, CO_LESS_THAN, CO_LESS_THAN};
};

} // namespace ge
