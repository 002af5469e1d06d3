#pragma once
// The script-driven particle system. One class plays two roles: a system node
// whose children are techniques, and a technique that owns emitters,
// affectors, observers, behaviour templates, listeners and a renderer, keeps
// its particles in pools and may emit emitter or technique copies as particles.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/ParticleSystem3D.h"

namespace ge {

class PUAffector;
class PUBehaviour;
class PUEmitter;
class PUObserver;
class PURender;

class PUParticleSystem3D : public ParticleSystem3D {
public:
    using ParticlePoolMap = std::map<std::string, ParticlePool>;

    // Emitted-emitter and emitted-technique copies per template are capped:
    // each technique copy carries pools of its own.
    static constexpr unsigned int kMaxEmittedQuota = 1000;
    // How deep technique copies may nest.
    static constexpr std::size_t kMaxEmissionDepth = 4;
    // Particles one system may hold in all its pools together: every
    // technique, emitted emitter and technique copy, at every level. Scripts
    // arrive with downloads, and per-object caps do not bound their product.
    // They count as nodes of the load the system came from, and every copy
    // a pool makes (emitters, techniques, each particle's behaviours) counts
    // as cloned objects and by the bytes it copies.
    static constexpr unsigned int kParticleBudget = LoadBudget::kMaxNodes;

    static PUParticleSystem3D* create();
    // A system loaded from a particle script; null when it cannot be loaded.
    static PUParticleSystem3D* create(const std::string& filePath);
    static PUParticleSystem3D* create(const std::string& filePath, const std::string& materialPath);
    PUParticleSystem3D();
    ~PUParticleSystem3D() override;

    // Loads the script's system into this one, first the materials of the
    // "materials" folder beside the script's folder (each folder once).
    bool initWithFilePath(const std::string& filePath);
    bool initWithFilePathAndMaterialPath(const std::string& filePath, const std::string& materialPath);
    bool initSystem(const std::string& fullPath);

    void update(float delta) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void startParticleSystem() override;
    void stopParticleSystem() override;
    void pauseParticleSystem() override;
    void resumeParticleSystem() override;
    int getAliveParticleCount() const override;
    // Autoreleased copy with copies of every component and child technique.
    virtual PUParticleSystem3D* clone();
    virtual void copyAttributesTo(PUParticleSystem3D* system);

    void forceUpdate(float delta);
    // Only with one of this system's own emitters.
    void forceEmission(PUEmitter* emitter, unsigned requested);
    void clearAllParticles();

    // An emitter that another system holds is refused.
    void addEmitter(PUEmitter* emitter);
    PUEmitter* getEmitter(const std::string& name) const;
    const std::vector<PUEmitter*>& getEmitters() const { return _emitters; }
    void removeAllEmitter();
    bool holdsEmitter(const Particle3DEmitter* emitter) const override;
    void addAffector(PUAffector* affector);
    PUAffector* getAffector(const std::string& name) const;
    // Observers are retained; one may be removed from inside its own handlers.
    void addObserver(PUObserver* observer);
    PUObserver* getObserver(const std::string& name) const;
    const std::vector<PUObserver*>& getObservers() const { return _observers; }
    void removeObserver(PUObserver* observer);
    void removeAllObservers();
    void addBehaviourTemplate(PUBehaviour* behaviour);
    void removeAllBehaviourTemplate();
    const std::vector<PUBehaviour*>& getBehaviourTemplates() const { return _behaviourTemplates; }
    // Listeners are not retained; one may remove itself while being told.
    void addListener(PUListener* listener);
    void removeListener(PUListener* listener);
    void removeAllListener();
    void setRender(PURender* render);
    PURender* getPURender() const;

    const Vec3& getDerivedPosition();
    const Quaternion& getDerivedOrientation();
    const Vec3& getDerivedScale();
    void calulateRotationOffset();
    void rotationOffset(Vec3& pos) const;
    bool makeParticleLocal(PUParticle3D* particle);

    float getDefaultWidth() const { return _defaultWidth; }
    void setDefaultWidth(float width) { _defaultWidth = width; }
    float getDefaultHeight() const { return _defaultHeight; }
    void setDefaultHeight(float height) { _defaultHeight = height; }
    float getDefaultDepth() const { return _defaultDepth; }
    void setDefaultDepth(float depth) { _defaultDepth = depth; }
    float getMaxVelocity() const { return _maxVelocity; }
    void setMaxVelocity(float velocity);
    float getParticleSystemScaleVelocity() const { return _particleSystemScaleVelocity; }
    void setParticleSystemScaleVelocity(float scale) { _particleSystemScaleVelocity = scale; }
    float getTimeElapsedSinceStart() const { return _timeElapsedSinceStart; }
    unsigned int getEmittedEmitterQuota() const { return _emittedEmitterQuota; }
    void setEmittedEmitterQuota(unsigned int quota);
    unsigned int getEmittedSystemQuota() const { return _emittedSystemQuota; }
    void setEmittedSystemQuota(unsigned int quota);
    const std::string& getMaterialName() const { return _matName; }
    void setMaterialName(const std::string& name) { _matName = name; }
    bool isMarkedForEmission() const { return _isMarkedForEmission; }
    // Changes whenever the pools are emptied or freed.
    unsigned int getPoolGeneration() const { return _generation; }
    void setMarkedForEmission(bool marked) { _isMarkedForEmission = marked; }
    PUParticleSystem3D* getParentParticleSystem() const { return _parentParticleSystem.get(); }
    // Particles this system's budget still allows.
    unsigned int getParticleBudgetLeft();
    void setParent(Node* parent) override;

    const std::vector<PUListener*>& getListeners() const { return _listeners; }
    const ParticlePoolMap& getEmittedEmitterParticlePool() const { return _emittedEmitterParticlePool; }
    const ParticlePoolMap& getEmittedSystemParticlePool() const { return _emittedSystemParticlePool; }

protected:
    // What one copy of this technique clones: itself, its components and
    // its child techniques, once each and by the bytes of their strings.
    struct CloneCost {
        std::uint64_t objects = 0;
        std::uint64_t bytes = 0;
    };
    CloneCost cloneCost() const;

    void prepared();
    void unprepared();
    void forceStopParticleSystem();
    void emitParticles(ParticlePool& pool, PUEmitter* emitter, unsigned requested, float elapsedTime);
    void emitFor(PUEmitter* emitter, unsigned requested, float elapsedTime);
    void processParticle(ParticlePool& pool, bool& firstActiveParticle, bool& firstParticle, float elapsedTime);
    bool observeParticle(PUParticle3D* particle, float elapsedTime, bool firstParticle, unsigned int generation);
    void processMotion(PUParticle3D* particle, float timeElapsed, const Vec3& scale, bool firstActiveParticle);
    void preUpdator(float elapsedTime);
    void updator(float elapsedTime);
    void postUpdator(float elapsedTime);
    void emitParticles(float elapsedTime);
    void notifyRescaled(const Vec3& scale);
    void releaseEmittedPools();
    // The budget this system's pools count against: its root system's, the
    // one of the load the root came from (or was first prepared in).
    LoadBudget& budget();
    PUParticleSystem3D* rootSystem();
    // Takes what up to the wanted number of pooled copies cost, each one
    // particle and cloning that much; how many the budget allows, leaving
    // room for the pool each copy takes when it is prepared.
    unsigned int grantCopies(unsigned int wanted, CloneCost clonesEach, const std::string& what,
                             std::uint64_t poolEach = 0);
    template <class F>
    void forEachListener(F&& tell);
    template <class F>
    void forEachObserver(F&& tell);

    std::vector<PUEmitter*> _emitters;
    ParticlePoolMap _emittedEmitterParticlePool;
    ParticlePoolMap _emittedSystemParticlePool;
    unsigned int _emittedEmitterQuota = 50;
    unsigned int _emittedSystemQuota = 10;
    std::vector<PUBehaviour*> _behaviourTemplates;
    std::vector<PUObserver*> _observers;
    std::vector<PUListener*> _listeners;
    bool _prepared = false;
    bool _poolPrepared = false;
    float _particleSystemScaleVelocity = 1.0f;
    float _timeElapsedSinceStart = 0.0f;
    Quaternion _rotationOffset;
    Vec3 _rotationCentre;
    float _defaultWidth = 50.0f;
    float _defaultHeight = 50.0f;
    float _defaultDepth = 50.0f;
    float _maxVelocity = 9999.0f;
    bool _maxVelocitySet = false;
    std::string _matName;
    bool _isMarkedForEmission = false;
    Vec3 _latestPositionDiff;
    Vec3 _latestPosition;
    Quaternion _latestOrientation;
    // Weak: a technique may outlive the system it was started by.
    WeakHandle<PUParticleSystem3D> _parentParticleSystem;
    // The root's own budget, or the one this system's pools were taken from:
    // shared, so each can give back the particles it took whichever goes first.
    std::shared_ptr<LoadBudget> _budget;
    std::uint64_t _budgetTaken = 0;
    // The script a root system was loaded from, as its budget's log lines name it.
    std::string _scriptPath;
    // Derived transform of the latest query.
    Vec3 _derivedPosition;
    Quaternion _derivedOrientation;
    Vec3 _derivedScale{1.0f, 1.0f, 1.0f};
    // The techniques whose copies carry this one, outermost first: a technique
    // found among them would emit copies of itself without end.
    std::vector<std::string> _emissionChain;
    // Bumped whenever the pools are emptied, so a pass that called out (a
    // listener restarting or clearing the system) knows to stop.
    unsigned int _generation = 0;
};

} // namespace ge
