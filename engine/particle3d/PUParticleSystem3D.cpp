/*
 * Runs a particle system built by a script or in code, including emitters and whole systems that
 * are themselves emitted as particles. A frame goes from update through forceUpdate, which
 * prepares the pools on first use, measures how far the system moved, then emits, pre-updates,
 * walks the particles and post-updates. Pool sizes are granted from a load budget shared with the
 * systems above and below. Handlers may empty the pools in the middle of a walk, so emptying them
 * raises a generation counter, and the emitting and updating walks stop when it has changed.
 */
#include "engine/particle3d/PUParticleSystem3D.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/Log.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUScriptCompiler.h"
#include "engine/particle3d/PUScriptLoader.h"
#include "engine/particle3d/PUTranslateManager.h"
#include "engine/foundation/FileUtils.h"
#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUObserver.h"
#include "engine/particle3d/PUBehaviour.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PURender.h"
#include "engine/platform/LoaderFile.h"

namespace ge {

namespace {

// The list is emptied before the first release, so a destructor that reaches back into the system
// finds an empty list and not pointers already given up.
template <class T>
void releaseAll(std::vector<T*>& list)
{
    std::vector<T*> taken;
    taken.swap(list);
    for (T* item : taken)
        item->release();
}

// Visits direct children alone; deeper levels are reached when the call itself recurses, as
// stopParticleSystem does. Because the walk goes over a copy, the call may remove children, which
// initSystem relies on.
template <class F>
void forEachChildSystem(Node* node, F&& call)
{
    const Vector<Node*> children = node->getChildren(); // retained copy
    for (Node* child : children)
        if (auto* system = dynamic_cast<PUParticleSystem3D*>(child))
            call(system);
}

// What a cloned component costs beside its strings: its own fields, roughly.
// What a script can grow without bound is its strings.
constexpr std::uint64_t kComponentBytes = 256;

// The cast is unchecked. It holds because prepared fills the pools with PUParticle3D objects.
PUParticle3D* asParticle(Particle3D* particle)
{
    return static_cast<PUParticle3D*>(particle);
}

} // namespace

PUParticleSystem3D* PUParticleSystem3D::create()
{
    auto* system = new PUParticleSystem3D();
    system->autorelease();
    return system;
}

PUParticleSystem3D* PUParticleSystem3D::create(const std::string& filePath)
{
    if (!checkLoaderFile("PUParticleSystem3D", filePath))
        return nullptr;
    auto* system = new PUParticleSystem3D();
    if (!system->initWithFilePath(filePath)) {
        logUnparsedFile("PUParticleSystem3D", filePath);
        // Not yet autoreleased at this point, so the failed system is deleted directly;
        // autorelease follows only after a successful init.
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

PUParticleSystem3D* PUParticleSystem3D::create(const std::string& filePath, const std::string& materialPath)
{
    if (!checkLoaderFile("PUParticleSystem3D", filePath))
        return nullptr;
    auto* system = new PUParticleSystem3D();
    if (!system->initWithFilePathAndMaterialPath(filePath, materialPath)) {
        logUnparsedFile("PUParticleSystem3D", filePath);
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

bool PUParticleSystem3D::initWithFilePath(const std::string& filePath)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
    // The "materials" folder beside the script's folder.
    std::string materialFolder = "materials";
    // For "/res/scripts/fire.pu" the folder is "/res/scripts" and the result "/res/materials". A
    // path with fewer than two slashes, such as "scripts/fire.pu", keeps the plain "materials".
    const std::size_t slash = fullPath.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = fullPath.substr(0, slash);
        const std::size_t parent = folder.rfind('/');
        if (parent != std::string::npos)
            materialFolder = folder.substr(0, parent + 1) + "materials";
    }
    // Main thread only: scanned folders are remembered for the whole process.
    static std::vector<std::string> loadedFolders;
    if (std::find(loadedFolders.begin(), loadedFolders.end(), materialFolder) == loadedFolders.end()) {
        PUMaterialCache::getInstance()->loadMaterialsFromSearchPaths(materialFolder);
        loadedFolders.push_back(materialFolder);
    }
    return initSystem(fullPath);
}

// The material file is loaded on each call; the list of remembered folders in initWithFilePath
// plays no part here.
bool PUParticleSystem3D::initWithFilePathAndMaterialPath(const std::string& filePath, const std::string& materialPath)
{
    PUMaterialCache::getInstance()->loadMaterials(FileUtils::getInstance()->fullPathForFilename(materialPath));
    return initSystem(FileUtils::getInstance()->fullPathForFilename(filePath));
}

// Compiles the script, lets the translators build this system from its nodes, then charges the
// result to the budget. False means that there were no nodes or that the budget refused the
// charge; the create functions then delete the system.
bool PUParticleSystem3D::initSystem(const std::string& fullPath)
{
    // The script, and the system built from it, count against the load this
    // system is made in (a layout naming one script many times), or its own;
    // its pools count against the same budget later.
    LoadBudget::Use load;
    _budget = load.shared();
    _scriptPath = fullPath;
    bool isFirstCompile = false;
    const PUAbstractNodeList* nodes = PUScriptCompiler::Instance()->compile(fullPath, isFirstCompile);
    if (!nodes || nodes->empty()) {
        logOnce("PUParticleSystem3D: no particle system in %s", fullPath.c_str());
        return false;
    }
    installPUScriptTranslators();
    PUTranslateManager::Instance()->translateParticleSystem(this, nodes);
    // A compiled script is kept: what each system built from it makes is
    // counted as a copy of it.
    const CloneCost built = cloneCost();
    if (load->takeClone(built.objects, built.bytes, fullPath))
        return true;
    // Past the budget the system keeps nothing of the script.
    forEachChildSystem(this, [this](PUParticleSystem3D* child) { removeChild(child); });
    return false;
}

PUParticleSystem3D::PUParticleSystem3D()
{
    // The number of particle records prepared asks for unless the quota is changed before the
    // pools are built.
    _particleQuota = 500;
}

PUParticleSystem3D::~PUParticleSystem3D()
{
    // Listeners are told first, while emitters, pools and renderer still exist. The member list is
    // emptied beforehand, so a listener that removes itself during the call finds nothing to
    // erase.
    const std::vector<PUListener*> listeners = _listeners;
    _listeners.clear();
    for (PUListener* listener : listeners)
        listener->listenedSystemDestroyed(this);
    // Gives back the node count that grantCopies added up in _budgetTaken. It needs no budget of
    // its own when the system never asked for one.
    if (_budget)
        _budget->giveBack(LoadBudget::Kind::Nodes, _budgetTaken);
    _state = State::STOP;
    unprepared();
    // Particles point at their emitters without owning them, so the pools are emptied before the
    // emitters are released.
    _particlePool.removeAllData();
    releaseEmittedPools();
    removeAllEmitter();
    removeAllObservers();
    removeAllBehaviourTemplate();
    // The call to unprepared above returns early for a system that is not prepared, so the
    // renderer is told here in either case. It may outlive this system and must not keep anything
    // of it.
    if (_render)
        static_cast<PURender*>(_render)->unprepare();
}

// Destroys the pools of emitted emitters and systems together with the clones they carry.
// Releasing all data first puts the active particles among the unused ones, so one walk over that
// list reaches them all. The clones must be released before the records go, since particleEntity
// is where the reference taken in prepared is kept.
void PUParticleSystem3D::releaseEmittedPools()
{
    ++_generation;
    for (ParticlePoolMap* pools : {&_emittedEmitterParticlePool, &_emittedSystemParticlePool}) {
        for (auto& entry : *pools) {
            entry.second.releaseAllData();
            for (Particle3D* particle : entry.second.getUnActiveDataList())
                if (Ref* entity = asParticle(particle)->particleEntity)
                    entity->release();
            entry.second.removeAllData();
        }
        pools->clear();
    }
}

template <class F>
void PUParticleSystem3D::forEachListener(F&& tell)
{
    // A copy: a listener may remove itself, or others, while being told.
    const std::vector<PUListener*> listeners = _listeners;
    // Listeners are not retained, so one that an earlier listener removed may already be
    // destroyed. Looking it up in the current list before the call keeps such a pointer from being
    // used.
    for (PUListener* listener : listeners)
        if (std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end())
            tell(listener);
}

template <class F>
void PUParticleSystem3D::forEachObserver(F&& tell)
{
    // This runs for each particle walked, so a system without observers is spared the copy and the
    // loops.
    if (_observers.empty())
        return;
    // Retained copies: a handler may remove observers, stop or clear the system.
    const std::vector<PUObserver*> observers = _observers;
    for (PUObserver* observer : observers)
        observer->retain();
    // Tested right before the call, so an observer that an earlier handler disabled or removed is
    // passed over. The reference taken above keeps its pointer valid for the test.
    for (PUObserver* observer : observers)
        if (observer->isEnabled() && std::find(_observers.begin(), _observers.end(), observer) != _observers.end())
            tell(observer);
    for (PUObserver* observer : observers)
        observer->release();
}

// ---------------------------------------------------------------- components

void PUParticleSystem3D::addObserver(PUObserver* observer)
{
    // Null and repeated observers are ignored. Each one is listed and retained once, which matches
    // the single release in removeObserver.
    if (!observer || std::find(_observers.begin(), _observers.end(), observer) != _observers.end())
        return;
    observer->setParticleSystem(this);
    observer->retain();
    _observers.push_back(observer);
}

// Names need not be unique: the observer added first wins. Null when none matches.
PUObserver* PUParticleSystem3D::getObserver(const std::string& name) const
{
    for (PUObserver* observer : _observers)
        if (observer->getName() == name)
            return observer;
    return nullptr;
}

void PUParticleSystem3D::removeObserver(PUObserver* observer)
{
    auto it = std::find(_observers.begin(), _observers.end(), observer);
    if (it == _observers.end())
        return;
    // Taken off the list first and released last, because the release may destroy the observer,
    // and whoever else still holds it must not find a back pointer to this system.
    _observers.erase(it);
    observer->setParticleSystem(nullptr);
    observer->release();
}

void PUParticleSystem3D::removeAllObservers()
{
    std::vector<PUObserver*> observers;
    observers.swap(_observers);
    for (PUObserver* observer : observers) {
        observer->setParticleSystem(nullptr);
        observer->release();
    }
}

void PUParticleSystem3D::addEmitter(PUEmitter* emitter)
{
    if (!emitter || std::find(_emitters.begin(), _emitters.end(), emitter) != _emitters.end())
        return;
    // Shared, it would outlive the system its back pointer names.
    ParticleSystem3D* owner = emitter->_particleSystem.get();
    // A back pointer alone does not block the emitter: the other system must confirm that it still
    // holds it. One that was dropped without its pointer being cleared can therefore join here.
    if (owner && owner != this && owner->holdsEmitter(emitter)) {
        log("Particle technique '%s': emitter '%s' belongs to '%s', not added", getName().c_str(),
            emitter->getName().c_str(), owner->getName().c_str());
        return;
    }
    emitter->_particleSystem = this;
    emitter->retain();
    _emitters.push_back(emitter);
}

// Another system's addEmitter asks this before it takes an emitter over. The base class is asked
// as well, since it may hold an emitter that is not in _emitters.
bool PUParticleSystem3D::holdsEmitter(const Particle3DEmitter* emitter) const
{
    return ParticleSystem3D::holdsEmitter(emitter) ||
           std::find(_emitters.begin(), _emitters.end(), emitter) != _emitters.end();
}

PUEmitter* PUParticleSystem3D::getEmitter(const std::string& name) const
{
    for (PUEmitter* emitter : _emitters)
        if (emitter->getName() == name)
            return emitter;
    return nullptr;
}

void PUParticleSystem3D::removeAllEmitter()
{
    // Live particles must not keep pointing at emitters that may go away.
    auto forget = [](const ParticlePool& pool) {
        // Unused records are walked too, since they may still name the emitter they last came
        // from.
        for (const ParticlePool::PoolList* list : {&pool.getActiveDataList(), &pool.getUnActiveDataList()})
            for (Particle3D* particle : *list)
                asParticle(particle)->parentEmitter = nullptr;
    };
    forget(_particlePool);
    for (const auto& entry : _emittedEmitterParticlePool)
        forget(entry.second);
    for (const auto& entry : _emittedSystemParticlePool)
        forget(entry.second);
    // The pointer is cleared only where it names this system; an emitter that has since joined
    // another one keeps its new owner.
    for (PUEmitter* emitter : _emitters)
        if (emitter->_particleSystem.get() == this)
            emitter->_particleSystem = nullptr; // free to join another system
    releaseAll(_emitters);
}

// Narrows the accepted type to PUAffector, which the unchecked casts of _affectors elsewhere rest
// on.
void PUParticleSystem3D::addAffector(PUAffector* affector)
{
    ParticleSystem3D::addAffector(affector);
}

PUAffector* PUParticleSystem3D::getAffector(const std::string& name) const
{
    for (Particle3DAffector* affector : _affectors)
        if (static_cast<PUAffector*>(affector)->getName() == name)
            return static_cast<PUAffector*>(affector);
    return nullptr;
}

// Templates are not run on particles themselves: prepared copies them into each pooled particle.
// One added after the pools were built therefore does not reach the particles already there.
void PUParticleSystem3D::addBehaviourTemplate(PUBehaviour* behaviour)
{
    if (!behaviour ||
        std::find(_behaviourTemplates.begin(), _behaviourTemplates.end(), behaviour) != _behaviourTemplates.end())
        return;
    behaviour->retain();
    behaviour->_particleSystem = this;
    _behaviourTemplates.push_back(behaviour);
}

void PUParticleSystem3D::removeAllBehaviourTemplate()
{
    releaseAll(_behaviourTemplates);
}

// Listeners are held as plain pointers. A listener that goes away before the system must remove
// itself first; if the system goes first, it hears listenedSystemDestroyed.
void PUParticleSystem3D::addListener(PUListener* listener)
{
    if (listener && std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
        _listeners.push_back(listener);
}

void PUParticleSystem3D::removeListener(PUListener* listener)
{
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it != _listeners.end())
        _listeners.erase(it);
}

void PUParticleSystem3D::removeAllListener()
{
    _listeners.clear();
}

void PUParticleSystem3D::setRender(PURender* render)
{
    // The renderer going away gives back its records and listener slot while
    // this system can still take them; it may outlive the system.
    if (PURender* old = getPURender(); old && old != render)
        old->unprepare();
    ParticleSystem3D::setRender(render);
}

PURender* PUParticleSystem3D::getPURender() const
{
    return static_cast<PURender*>(_render);
}

// Any call turns the limit on. Until then processMotion does not look at the speed, so no special
// value has to stand for "unlimited".
void PUParticleSystem3D::setMaxVelocity(float velocity)
{
    _maxVelocity = velocity;
    _maxVelocitySet = true;
}

// A larger request is cut to kMaxEmittedQuota without a message. The value is read when prepared
// builds the pools, so a later change does not resize them.
void PUParticleSystem3D::setEmittedEmitterQuota(unsigned int quota)
{
    _emittedEmitterQuota = std::min(quota, kMaxEmittedQuota);
}

void PUParticleSystem3D::setEmittedSystemQuota(unsigned int quota)
{
    _emittedSystemQuota = std::min(quota, kMaxEmittedQuota);
}

// The records and their clones stay in the pools, ready to be emitted again; releaseEmittedPools,
// by contrast, destroys them. Raising the generation makes a walk that is under way stop at its
// next check.
void PUParticleSystem3D::clearAllParticles()
{
    ++_generation;
    _particlePool.releaseAllData();
    for (auto& entry : _emittedEmitterParticlePool)
        entry.second.releaseAllData();
    for (auto& entry : _emittedSystemParticlePool)
        entry.second.releaseAllData();
}

// ---------------------------------------------------------------- budget

PUParticleSystem3D* PUParticleSystem3D::rootSystem()
{
    // Climbs until a system has no parent system; for a top-level system the result is the system
    // itself.
    PUParticleSystem3D* root = this;
    while (PUParticleSystem3D* parent = root->getParentParticleSystem())
        root = parent;
    return root;
}

LoadBudget& PUParticleSystem3D::budget()
{
    // Once taken from, a system keeps the budget it took from.
    if (!_budget) {
        // The budget is settled at the root first and then shared downwards, so systems of one
        // tree that ask at different times draw on the same one.
        PUParticleSystem3D* root = rootSystem();
        if (!root->_budget)
            root->_budget = LoadBudget::currentOrOwn();
        _budget = root->_budget;
    }
    return *_budget;
}

unsigned int PUParticleSystem3D::getParticleBudgetLeft()
{
    // The minimum is taken in 64 bits before the cast, so a large remainder is not cut to a small
    // number.
    return static_cast<unsigned int>(std::min<std::uint64_t>(budget().left(LoadBudget::Kind::Nodes), kParticleBudget));
}

// Lowers the wanted count to what all three kinds of budget can pay for, takes that much and
// returns it. Example: 100 copies wanted with a poolEach of 9 cost 10 nodes each; 550 nodes left
// allow 55. At 2 clones each, 80 clones left lower that to 40, and 40 is returned. The result may
// be 0, which leaves the pool empty.
unsigned int PUParticleSystem3D::grantCopies(unsigned int wanted, CloneCost clonesEach, const std::string& what,
                                             std::uint64_t poolEach)
{
    LoadBudget& shared = budget();
    // Copies made while the system runs join the load that made it.
    const LoadBudget::Use held(_budget);
    std::uint64_t count = wanted;
    // Each copy is a particle record, with the records of its own pool.
    const std::uint64_t bytesEach = clonesEach.bytes + (1 + poolEach) * sizeof(PUParticle3D);
    const std::pair<LoadBudget::Kind, std::uint64_t> costs[] = {{LoadBudget::Kind::Nodes, 1 + poolEach},
                                                                {LoadBudget::Kind::Clones, clonesEach.objects},
                                                                {LoadBudget::Kind::Bytes, bytesEach}};
    for (const auto& [kind, each] : costs) {
        // A zero cost, such as the clones of particles without behaviours, sets no limit and must
        // not be divided by. The division rounds down, so count times each stays within what is
        // left.
        if (each == 0 || shared.left(kind) / each >= count)
            continue;
        count = shared.left(kind) / each;
        const std::string& script = rootSystem()->_scriptPath;
        shared.refuse(kind,
                      script + (script.empty() ? "" : ": ") + "particle technique '" + getName() + "' (" + what + ")");
    }
    // Within what is left, as computed: these cannot be refused.
    shared.take(LoadBudget::Kind::Nodes, count, getName());
    shared.take(LoadBudget::Kind::Clones, count * clonesEach.objects, getName());
    shared.take(LoadBudget::Kind::Bytes, count * bytesEach, getName());
    // Matches the nodes taken above, one per copy, so the destructor gives back the same number.
    // An emitted system's own pool is not in it: that copy takes the nodes for its particles when
    // its prepared runs.
    _budgetTaken += count;
    return static_cast<unsigned int>(count);
}

// Adds up what clone would duplicate: the system, its renderer, affectors, emitters, observers and
// behaviour templates, and child systems by recursion. A system named "fire" without a material,
// with a renderer and an emitter named "e1" that emits nothing by name, comes to 3 objects and 3 *
// 256 + sizeof(PUParticleSystem3D) + 6 bytes. A new kind of copied part has to be added here too,
// or the budget will not see it.
PUParticleSystem3D::CloneCost PUParticleSystem3D::cloneCost() const
{
    CloneCost cost;
    auto add = [&cost](std::uint64_t bytes) {
        ++cost.objects;
        cost.bytes += kComponentBytes + bytes;
    };
    // The technique itself, beside the strings it copies.
    add(sizeof(PUParticleSystem3D) + getName().size() + _matName.size());
    if (getPURender())
        add(0);
    for (Particle3DAffector* base : _affectors) {
        const auto* affector = static_cast<const PUAffector*>(base);
        std::uint64_t names = affector->getName().size();
        for (const std::string& excluded : affector->getExcludedEmitters())
            names += excluded.size();
        add(names);
    }
    for (const PUEmitter* emitter : _emitters)
        add(emitter->getName().size() + emitter->getEmitsName().size());
    for (const PUObserver* observer : _observers)
        add(observer->getName().size());
    for (std::size_t i = 0; i < _behaviourTemplates.size(); ++i)
        add(0);
    for (Node* child : getChildren())
        if (const auto* system = dynamic_cast<const PUParticleSystem3D*>(child)) {
            const CloneCost inner = system->cloneCost();
            cost.objects += inner.objects;
            cost.bytes += inner.bytes;
        }
    return cost;
}

// ---------------------------------------------------------------- life cycle

void PUParticleSystem3D::prepared()
{
    // Called every frame by forceUpdate, but this block runs once per start, because unprepared
    // clears the flag. The pools inside it have a flag of their own and are built once, to be
    // reused by later starts.
    if (!_prepared) {
        if (PURender* render = getPURender())
            render->prepare();
        // The size is read again on each pass, so a prepare call that changes the list leaves no
        // dangling iterator behind.
        for (std::size_t i = 0; i < _behaviourTemplates.size(); ++i)
            _behaviourTemplates[i]->prepare();
        for (std::size_t i = 0; i < _emitters.size(); ++i)
            _emitters[i]->prepare();
        for (std::size_t i = 0; i < _affectors.size(); ++i)
            static_cast<PUAffector*>(_affectors[i])->prepare();

        if (!_poolPrepared) {
            // Every pooled particle carries copies of the behaviour templates.
            const std::uint64_t behaviours = _behaviourTemplates.size();
            // The price of one pooled particle beside its record: with 3 templates, 3 objects and
            // 768 bytes.
            const CloneCost perParticle{behaviours, behaviours * kComponentBytes};
            const unsigned int visual = grantCopies(_particleQuota, perParticle, "particles");
            for (unsigned int i = 0; i < visual; ++i) {
                auto* particle = new PUParticle3D();
                particle->copyBehaviours(_behaviourTemplates);
                _particlePool.addData(particle);
            }
            for (PUEmitter* emitter : _emitters) {
                if (emitter->getEmitsType() == PUParticle3D::EMITTER) {
                    auto* emitted = static_cast<PUEmitter*>(emitter->getEmitsEntity());
                    if (!emitted)
                        continue;
                    // The mark makes emitParticles pass over the original, which now serves as the
                    // pattern for the copies. The copies emit from processParticle, which does not
                    // ask for the mark.
                    emitted->setMarkedForEmission(true);
                    // Filed under the entity's own name, while emitFor looks the pool up by
                    // getEmitsName. The two names must agree for the copies to be found.
                    ParticlePool& pool = _emittedEmitterParticlePool[emitted->getName()];
                    // One object more than a plain particle: the clone of the emitter.
                    const CloneCost perCopy{perParticle.objects + 1, perParticle.bytes + kComponentBytes};
                    const unsigned int count =
                        grantCopies(_emittedEmitterQuota, perCopy, "copies of emitter '" + emitted->getName() + "'");
                    for (unsigned int i = 0; i < count; ++i) {
                        auto* particle = new PUParticle3D();
                        particle->particleType = PUParticle3D::EMITTER;
                        PUEmitter* copy = emitted->clone();
                        // This reference belongs to the particle record and is given back by
                        // releaseEmittedPools.
                        copy->retain();
                        particle->particleEntity = copy;
                        particle->copyBehaviours(_behaviourTemplates);
                        pool.addData(particle);
                    }
                } else if (emitter->getEmitsType() == PUParticle3D::TECHNIQUE) {
                    auto* emitted = static_cast<PUParticleSystem3D*>(emitter->getEmitsEntity());
                    if (!emitted)
                        continue;
                    const std::string& name = emitted->getName();
                    // Stops endless copying. If A emits B and B emits A, the copy of B made here
                    // has A in its chain, so when that copy is prepared it finds A there and does
                    // not emit it. A technique that emits itself is caught by the first
                    // comparison.
                    if (name == getName() ||
                        std::find(_emissionChain.begin(), _emissionChain.end(), name) != _emissionChain.end()) {
                        log("Particle technique '%s' emits '%s', which carries it: not emitted", getName().c_str(),
                            name.c_str());
                        continue;
                    }
                    // The chain grows by one name per level of copies and is empty for a system
                    // that is not itself a copy, so its length is the depth reached so far.
                    if (_emissionChain.size() >= kMaxEmissionDepth) {
                        log("Particle technique '%s' emits '%s' deeper than %zu levels of copies: not emitted",
                            getName().c_str(), name.c_str(), kMaxEmissionDepth);
                        continue;
                    }
                    // Counted before cloning: each copy is a particle here,
                    // carries a pool of its own and clones the technique.
                    CloneCost perCopy = emitted->cloneCost();
                    perCopy.objects += perParticle.objects;
                    perCopy.bytes += perParticle.bytes;
                    // The emitted technique's quota counts as its pool: with a quota of 100, each
                    // copy is weighed as 101 nodes, so fewer copies are granted than the plain
                    // number of records would allow.
                    const unsigned int count =
                        grantCopies(_emittedSystemQuota, perCopy, "copies of '" + name + "'", emitted->_particleQuota);
                    // Set before cloning because copyAttributesTo hands the mark on. A marked copy
                    // ignores update and takes its own position, rotation and scale as the derived
                    // ones, which is how processParticle steers it.
                    emitted->setMarkedForEmission(true);
                    ParticlePool& pool = _emittedSystemParticlePool[name];
                    for (unsigned int i = 0; i < count; ++i) {
                        PUParticleSystem3D* copy = emitted->clone();
                        copy->retain();
                        // Budget and chain must be in place before the copy's prepared runs below,
                        // since it draws on the one and tests the other.
                        copy->_budget = _budget;
                        copy->_emissionChain = _emissionChain;
                        copy->_emissionChain.push_back(getName());
                        auto* particle = new PUParticle3D();
                        particle->particleType = PUParticle3D::TECHNIQUE;
                        particle->particleEntity = copy;
                        particle->copyBehaviours(_behaviourTemplates);
                        pool.addData(particle);
                        // Builds the copy's pools now, not at its first emission. The recursion
                        // ends through the chain and depth tests above.
                        copy->prepared();
                    }
                }
            }
            _poolPrepared = true;
        }
        _prepared = true;
        _timeElapsedSinceStart = 0.0f;
        // Makes the position difference of the first frame zero, so a system that was moved while
        // stopped does not drag its first particles along.
        _latestPosition = getDerivedPosition();
        if (PUParticleSystem3D* parent = getParentParticleSystem())
            _particleSystemScaleVelocity = parent->getParticleSystemScaleVelocity();
    }
    // Outside the block above, so the current scale reaches the parts on each call, not just at a
    // start.
    if (!_emitters.empty())
        notifyRescaled(getDerivedScale());
}

void PUParticleSystem3D::unprepared()
{
    if (!_prepared)
        return;
    // Raised before anything is let go, so that a walk higher up the call stack notices, even when
    // a handler stopped the system from inside it.
    ++_generation;
    if (PURender* render = getPURender())
        render->unprepare();
    for (std::size_t i = 0; i < _behaviourTemplates.size(); ++i)
        _behaviourTemplates[i]->unprepare();
    for (std::size_t i = 0; i < _emitters.size(); ++i)
        if (_emitters[i]->isEnabled())
            _emitters[i]->unprepare();
    for (std::size_t i = 0; i < _affectors.size(); ++i)
        if (_affectors[i]->isEnabled())
            static_cast<PUAffector*>(_affectors[i])->unprepare();
    _particlePool.releaseAllData();
    for (auto& entry : _emittedEmitterParticlePool) {
        // The clones of live particles are unprepared while the active list still names them;
        // after releaseAllData that list is empty. The records and clones stay in the pool for the
        // next start, as _poolPrepared is left set.
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PUEmitter*>(asParticle(particle)->particleEntity)->unprepare();
        entry.second.releaseAllData();
    }
    for (auto& entry : _emittedSystemParticlePool) {
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PUParticleSystem3D*>(asParticle(particle)->particleEntity)->unprepared();
        entry.second.releaseAllData();
    }
    _prepared = false;
}

// Ends the system at once: the parts are told, updates are unscheduled and live particles go back
// to the pools. With stopParticleSystem, by contrast, particles already emitted live out their
// time.
void PUParticleSystem3D::forceStopParticleSystem()
{
    if (_render)
        _render->notifyStop();
    for (std::size_t i = 0; i < _emitters.size(); ++i)
        _emitters[i]->notifyStop();
    for (std::size_t i = 0; i < _affectors.size(); ++i)
        static_cast<PUAffector*>(_affectors[i])->notifyStop();
    for (PUObserver* observer : _observers)
        observer->notifyStop();
    unscheduleUpdate();
    unprepared();
}

void PUParticleSystem3D::startParticleSystem()
{
    KeepAlive keep(this);
    // Starting a running system restarts it: the old particles are returned and the old update is
    // unscheduled before the parts hear notifyStart and a new update is scheduled.
    stopParticleSystem();
    forceStopParticleSystem();
    if (_render)
        _render->notifyStart();
    for (std::size_t i = 0; i < _emitters.size(); ++i)
        _emitters[i]->notifyStart();
    for (std::size_t i = 0; i < _affectors.size(); ++i)
        static_cast<PUAffector*>(_affectors[i])->notifyStart();
    for (PUObserver* observer : _observers)
        observer->notifyStart();
    scheduleUpdate();
    _state = State::RUNNING;
    // The link to this system is set before the child starts, because the child reads its parent
    // for the scale velocity, the budget and local motion.
    forEachChildSystem(this, [this](PUParticleSystem3D* child) {
        child->_parentParticleSystem = this;
        child->startParticleSystem();
    });
}

void PUParticleSystem3D::stopParticleSystem()
{
    // From here emitFor turns requests down, while update carries on with the live particles. Once
    // none is left, update calls forceStopParticleSystem.
    _state = State::STOP;
    forEachChildSystem(this, [](PUParticleSystem3D* child) { child->stopParticleSystem(); });
}

void PUParticleSystem3D::pauseParticleSystem()
{
    // The notices go out only on the change from running to paused, so a second pause does not
    // repeat them. Children are told regardless, since each keeps a state of its own.
    if (_state == State::RUNNING) {
        for (std::size_t i = 0; i < _emitters.size(); ++i)
            _emitters[i]->notifyPause();
        for (std::size_t i = 0; i < _affectors.size(); ++i)
            static_cast<PUAffector*>(_affectors[i])->notifyPause();
        _state = State::PAUSE;
    }
    forEachChildSystem(this, [](PUParticleSystem3D* child) { child->pauseParticleSystem(); });
}

void PUParticleSystem3D::resumeParticleSystem()
{
    // A stopped system is not revived by this; it needs startParticleSystem.
    if (_state == State::PAUSE) {
        for (std::size_t i = 0; i < _emitters.size(); ++i)
            _emitters[i]->notifyResume();
        for (std::size_t i = 0; i < _affectors.size(); ++i)
            static_cast<PUAffector*>(_affectors[i])->notifyResume();
        _state = State::RUNNING;
    }
    forEachChildSystem(this, [](PUParticleSystem3D* child) { child->resumeParticleSystem(); });
}

// ---------------------------------------------------------------- copies

void PUParticleSystem3D::copyAttributesTo(PUParticleSystem3D* system)
{
    if (!system || system == this)
        return;
    // The target is emptied first, so it ends up with copies of this system's parts alone. Its
    // listeners are dropped and this system's are not copied, as they registered for one
    // particular system.
    system->removeAllEmitter();
    system->removeAllAffector();
    system->removeAllBehaviourTemplate();
    system->removeAllObservers();
    system->removeAllListener();
    system->_particlePool.removeAllData();
    system->releaseEmittedPools();
    system->setName(getName());
    system->_state = _state;
    // Without a renderer here, the target keeps the one it has.
    if (PURender* render = getPURender())
        system->setRender(render->clone());
    system->_particleQuota = _particleQuota;
    system->_blend = _blend;
    system->_keepLocal = _keepLocal;
    system->_isEnabled = _isEnabled;
    // Each component copies itself, so parts built in code copy as well as
    // parts a script named by type.
    for (Particle3DAffector* affector : _affectors)
        if (PUAffector* copy = static_cast<PUAffector*>(affector)->clone())
            system->addAffector(copy);
    for (PUEmitter* emitter : _emitters)
        if (PUEmitter* copy = emitter->clone())
            system->addEmitter(copy);
    for (PUBehaviour* behaviour : _behaviourTemplates)
        system->addBehaviourTemplate(behaviour->clone());
    for (PUObserver* observer : _observers)
        system->addObserver(observer->clone());
    system->_emittedEmitterQuota = _emittedEmitterQuota;
    system->_emittedSystemQuota = _emittedSystemQuota;
    system->_particleSystemScaleVelocity = _particleSystemScaleVelocity;
    system->_defaultWidth = _defaultWidth;
    system->_defaultHeight = _defaultHeight;
    system->_defaultDepth = _defaultDepth;
    system->_maxVelocity = _maxVelocity;
    system->_maxVelocitySet = _maxVelocitySet;
    system->_matName = _matName;
    system->_isMarkedForEmission = _isMarkedForEmission;
    system->_parentParticleSystem = getParentParticleSystem();
    // The copy has to go through prepared itself, whatever state was copied above.
    system->_prepared = false;
}

void PUParticleSystem3D::setParent(Node* parent)
{
    // Taken out of its system, a technique no longer answers to it.
    if (parent != getParent())
        _parentParticleSystem = nullptr;
    ParticleSystem3D::setParent(parent);
}

// Child systems are added here and not in copyAttributesTo, so a direct call of that method copies
// a single technique without those below it.
PUParticleSystem3D* PUParticleSystem3D::clone()
{
    PUParticleSystem3D* system = create();
    copyAttributesTo(system);
    forEachChildSystem(this, [system](PUParticleSystem3D* child) { system->addChild(child->clone()); });
    return system;
}

// ---------------------------------------------------------------- transforms

const Vec3& PUParticleSystem3D::getDerivedPosition()
{
    // An emitted copy is placed by processParticle through its own position, so that value is used
    // as it stands and the node tree is not asked. The returned reference names a member that the
    // next call overwrites; forceUpdate takes a copy for this reason.
    if (_isMarkedForEmission)
        _derivedPosition = getPosition3D();
    else
        getNodeToWorldTransform().getTranslation(&_derivedPosition);
    return _derivedPosition;
}

const Quaternion& PUParticleSystem3D::getDerivedOrientation()
{
    if (_isMarkedForEmission)
        _derivedOrientation = getRotationQuat();
    else
        getNodeToWorldTransform().decompose(nullptr, &_derivedOrientation, nullptr);
    return _derivedOrientation;
}

const Vec3& PUParticleSystem3D::getDerivedScale()
{
    if (_isMarkedForEmission)
        _derivedScale.set(getScaleX(), getScaleY(), getScaleZ());
    else
        getNodeToWorldTransform().decompose(&_derivedScale, nullptr, nullptr);
    return _derivedScale;
}

// Works out how far the system has turned since the last frame, for rotationOffset. The offset is
// the current orientation times the inverse of the last one: 30 degrees about an axis last time
// and 50 now leave 20. It has to run before forceUpdate stores the new _latestOrientation, or the
// offset would vanish.
void PUParticleSystem3D::calulateRotationOffset()
{
    PUParticleSystem3D* parent = getParentParticleSystem();
    // An emitted copy turns about the system that carries it, not about itself.
    if (_isMarkedForEmission && parent)
        _rotationCentre = parent->getDerivedPosition();
    else
        _rotationCentre = getDerivedPosition();
    Quaternion latest = _latestOrientation;
    // A quaternion of almost no length cannot be inverted in a useful way and is left as it is.
    const float lengthSquared = latest.x * latest.x + latest.y * latest.y + latest.z * latest.z + latest.w * latest.w;
    if (lengthSquared >= 1e-6f)
        latest.inverse();
    _rotationOffset = getDerivedOrientation() * latest;
}

void PUParticleSystem3D::rotationOffset(Vec3& pos) const
{
    Mat4 rotation;
    Mat4::createRotation(_rotationOffset, &rotation);
    // Turned about the centre, not the origin. With the centre at (1,0,0) and a quarter turn about
    // z, the point (2,0,0) has the offset (1,0,0), which becomes (0,1,0), so the point ends at
    // (1,1,0).
    Vec3 offset = pos - _rotationCentre;
    rotation.transformVector(&offset);
    pos = offset + _rotationCentre;
}

// Carries the particle along with this frame's movement of the system when _keepLocal is set. True
// means the matter is settled, also for null; false lets processMotion go on and ask the parent
// system.
bool PUParticleSystem3D::makeParticleLocal(PUParticle3D* particle)
{
    if (!particle)
        return true;
    if (!_keepLocal)
        return false;
    particle->position += _latestPositionDiff;
    return true;
}

void PUParticleSystem3D::notifyRescaled(const Vec3& scale)
{
    if (_render)
        _render->notifyRescaled(scale);
    for (std::size_t i = 0; i < _emitters.size(); ++i)
        _emitters[i]->notifyRescaled(scale);
    for (std::size_t i = 0; i < _affectors.size(); ++i)
        static_cast<PUAffector*>(_affectors[i])->notifyRescaled(scale);
    for (PUObserver* observer : _observers)
        observer->notifyRescaled(scale);
    // Only live emitted parts are reached. One that is emitted later hears the scale on a
    // following frame, because prepared calls this each time while the system has emitters.
    for (auto& entry : _emittedEmitterParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PUEmitter*>(asParticle(particle)->particleEntity)->notifyRescaled(scale);
    for (auto& entry : _emittedSystemParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PUParticleSystem3D*>(asParticle(particle)->particleEntity)->notifyRescaled(scale);
}

// ---------------------------------------------------------------- frames

void PUParticleSystem3D::update(float delta)
{
    // A system marked for emission is driven through forceUpdate by the particle that carries it,
    // so a scheduled update must not advance it a second time.
    if (!_isEnabled || _isMarkedForEmission || _state == State::PAUSE)
        return;
    KeepAlive keep(this); // a listener may remove the system from the scene
    // The end of a soft stop: the last particle has expired, so the parts are shut down and the
    // update is unscheduled.
    if (_state == State::STOP && getAliveParticleCount() <= 0) {
        forceStopParticleSystem();
        return;
    }
    forceUpdate(delta);
}

void PUParticleSystem3D::forceUpdate(float delta)
{
    KeepAlive keep(this);
    // Runs ahead of the assignments below because it needs last frame's orientation.
    if (!_emitters.empty())
        calulateRotationOffset();
    prepared();
    const Vec3 derived = getDerivedPosition();
    // The movement since the last frame, which makeParticleLocal adds to particles that follow the
    // system.
    _latestPositionDiff = derived - _latestPosition;
    _latestPosition = derived;
    _latestOrientation = getDerivedOrientation();
    if (!_emitters.empty()) {
        // Emission comes first, so new particles already take part in this frame's walk. They
        // still carry the EMITTED flag there, which keeps processMotion from moving them on.
        emitParticles(delta);
        preUpdator(delta);
        updator(delta);
        postUpdator(delta);
    }
    _timeElapsedSinceStart += delta;
}

// Emits outside the frame loop. With an elapsed time of 0 the time step is 0 as well, so the
// particles are not spread along their path. A stopped system still emits nothing, as emitFor
// checks the state.
void PUParticleSystem3D::forceEmission(PUEmitter* emitter, unsigned requested)
{
    // Particles keep their emitter; another system's could go before them.
    if (_isEnabled && emitter && std::find(_emitters.begin(), _emitters.end(), emitter) != _emitters.end())
        emitFor(emitter, requested, 0.0f);
}

void PUParticleSystem3D::emitParticles(float elapsedTime)
{
    for (std::size_t i = 0; i < _emitters.size(); ++i) {
        PUEmitter* emitter = _emitters[i];
        if (!emitter->isMarkedForEmission())
            emitFor(emitter, emitter->calculateRequestedParticles(elapsedTime), elapsedTime);
    }
}

void PUParticleSystem3D::emitFor(PUEmitter* emitter, unsigned requested, float elapsedTime)
{
    // The test for zero also protects emitParticles, which divides the elapsed time by the
    // requested count.
    if (_state == State::STOP || requested == 0)
        return;
    switch (emitter->getEmitsType()) {
    case PUParticle3D::VISUAL: emitParticles(_particlePool, emitter, requested, elapsedTime); break;
    case PUParticle3D::EMITTER:
        emitParticles(_emittedEmitterParticlePool[emitter->getEmitsName()], emitter, requested, elapsedTime);
        break;
    case PUParticle3D::TECHNIQUE:
        emitParticles(_emittedSystemParticlePool[emitter->getEmitsName()], emitter, requested, elapsedTime);
        break;
    default: break;
    }
}

void PUParticleSystem3D::emitParticles(ParticlePool& pool, PUEmitter* emitter, unsigned requested, float elapsedTime)
{
    const Vec3 scale = getDerivedScale();
    Mat4 rotation;
    Mat4::createRotation(getDerivedOrientation(), &rotation);
    const unsigned int generation = _generation;
    // Spreads the particles over the frame as if emitted one after another: 4 particles in 0.1 s
    // give a step of 0.025, so they start 0, 0.025, 0.05 and 0.075 s along their way and not in
    // one clump.
    const float timeStep = elapsedTime / static_cast<float>(requested);
    float timePoint = 0.0f;
    // The state is tested on each pass because a listener may stop the system between two
    // particles.
    for (unsigned int i = 0; i < requested && _state != State::STOP; ++i) {
        auto* particle = asParticle(pool.createData());
        // The pool has no free record left: the rest of the request is dropped, not kept for the
        // next frame.
        if (!particle)
            return;
        particle->timeFraction = 0.0f;
        particle->eventFlags = PUParticle3D::EMITTED;
        ++particle->emission;
        particle->frozen = false;
        for (PUBehaviour* behaviour : particle->behaviours)
            behaviour->initParticleForEmission(particle);
        emitter->initParticleForEmission(particle);
        // Turned after the emitter has set the directions and before the affectors see them, so
        // affectors work with directions that already include the system's orientation.
        rotation.transformVector(&particle->direction);
        rotation.transformVector(&particle->emissionDirection);
        for (std::size_t a = 0; a < _affectors.size(); ++a)
            if (_affectors[a]->isEnabled())
                static_cast<PUAffector*>(_affectors[a])->initParticleForEmission(particle);
        forEachListener([this, particle](PUListener* listener) { listener->particleEmitted(this, particle); });
        if (generation != _generation)
            return; // a listener emptied the pools
        const Vec3& d = particle->direction;
        particle->position +=
            Vec3(d.x * scale.x, d.y * scale.y, d.z * scale.z) * (_particleSystemScaleVelocity * timePoint);
        timePoint += timeStep;
    }
}

void PUParticleSystem3D::preUpdator(float elapsedTime)
{
    for (std::size_t i = 0; i < _emitters.size(); ++i)
        if (!_emitters[i]->isEmitterDone())
            _emitters[i]->preUpdateEmitter(elapsedTime);
    for (std::size_t i = 0; i < _affectors.size(); ++i)
        if (_affectors[i]->isEnabled())
            static_cast<PUAffector*>(_affectors[i])->preUpdateAffector(elapsedTime);
    forEachObserver([elapsedTime](PUObserver* observer) { observer->preUpdateObserver(elapsedTime); });
    for (auto& entry : _emittedEmitterParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PUEmitter*>(asParticle(particle)->particleEntity)->preUpdateEmitter(elapsedTime);
    for (auto& entry : _emittedSystemParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PUParticleSystem3D*>(asParticle(particle)->particleEntity)->preUpdator(elapsedTime);
}

void PUParticleSystem3D::updator(float elapsedTime)
{
    // Both flags are shared by all the pools of this walk, so "first" means first in the whole
    // frame and not first in each pool.
    bool firstActiveParticle = true;
    bool firstParticle = true;
    const unsigned int generation = _generation;
    processParticle(_particlePool, firstActiveParticle, firstParticle, elapsedTime);
    for (ParticlePoolMap* pools : {&_emittedEmitterParticlePool, &_emittedSystemParticlePool})
        for (auto& entry : *pools) {
            // The walk before may have let a handler empty the pools; the rest of the frame's walk
            // is then given up.
            if (generation != _generation)
                return;
            processParticle(entry.second, firstActiveParticle, firstParticle, elapsedTime);
        }
}

void PUParticleSystem3D::processParticle(ParticlePool& pool, bool& firstActiveParticle, bool& firstParticle,
                                         float elapsedTime)
{
    const Vec3 scale = getDerivedScale();
    const unsigned int generation = _generation;
    // Particles emitted during the walk join the end of the list: they wait
    // for the next frame, or handlers that place particles would never stop.
    std::size_t left = pool.getActiveDataList().size();
    for (Particle3D* data = pool.getFirst(); data && left > 0; data = pool.getNext(), --left) {
        PUParticle3D* particle = asParticle(data);
        // A particle with 0.010 s left expires in a frame of 0.016 s. One with exactly 0.016 s
        // lives through the frame and is left with 0, so it expires in the next frame of any
        // length above zero.
        if (particle->timeToLive < elapsedTime) {
            particle->eventFlags |= PUParticle3D::EXPIRED;
            // The carried system or emitter is shut down with its particle, but stays in the
            // record for the next emission.
            if (particle->particleType == PUParticle3D::TECHNIQUE)
                static_cast<PUParticleSystem3D*>(particle->particleEntity)->unprepared();
            else if (particle->particleType == PUParticle3D::EMITTER)
                static_cast<PUEmitter*>(particle->particleEntity)->unprepare();
            for (PUBehaviour* behaviour : particle->behaviours)
                behaviour->initParticleForExpiration(particle, elapsedTime);
            forEachListener([this, particle](PUListener* listener) { listener->particleExpired(this, particle); });
            if (generation != _generation)
                return; // a listener emptied the pools
            // Observed before it goes back to the pool, so particles its
            // handlers emit cannot reuse it while they read it.
            if (!observeParticle(particle, elapsedTime, firstParticle, generation))
                return;
            pool.releaseCurrentData();
        } else {
            // Order matters: the particle's own processing comes first, then emitters, then
            // affectors, and the renderer sees the outcome of all three.
            particle->process(elapsedTime);
            for (std::size_t i = 0; i < _emitters.size(); ++i)
                if (_emitters[i]->isEnabled() && !_emitters[i]->isMarkedForEmission())
                    _emitters[i]->updateEmitter(particle, elapsedTime);
            for (std::size_t i = 0; i < _affectors.size(); ++i)
                if (_affectors[i]->isEnabled())
                    static_cast<PUAffector*>(_affectors[i])
                        ->processParticle(particle, elapsedTime, firstActiveParticle);
            if (PURender* render = getPURender())
                render->updateRender(particle, elapsedTime, firstActiveParticle);
            if (_isEnabled) {
                if (particle->particleType == PUParticle3D::TECHNIQUE) {
                    auto* technique = static_cast<PUParticleSystem3D*>(particle->particleEntity);
                    // Position and rotation are handed over before the update, because the copy
                    // takes them as its derived values while it emits and moves its own particles.
                    technique->setPosition3D(particle->position);
                    technique->setRotationQuat(particle->orientation);
                    technique->forceUpdate(elapsedTime);
                } else if (particle->particleType == PUParticle3D::EMITTER) {
                    auto* emitter = static_cast<PUEmitter*>(particle->particleEntity);
                    emitter->setLocalPosition(particle->position);
                    emitFor(emitter, emitter->calculateRequestedParticles(elapsedTime), elapsedTime);
                    // Emitting calls listeners, and one of them may have emptied the pool this
                    // walk goes through.
                    if (generation != _generation)
                        return;
                }
            }
            firstActiveParticle = false;
            // Taken before the motion step, so it holds where the particle was when the step
            // began.
            particle->latestPosition = particle->position;
            processMotion(particle, elapsedTime, scale, firstActiveParticle);
            if (!observeParticle(particle, elapsedTime, firstParticle, generation))
                return;
        }
        // Clears every flag but EXPIRED. EMITTED therefore lasts for one walk, and from the next
        // frame on processMotion moves the particle.
        particle->eventFlags &= PUParticle3D::EXPIRED;
        particle->timeToLive -= elapsedTime;
        firstParticle = false;
    }
}

bool PUParticleSystem3D::observeParticle(PUParticle3D* particle, float elapsedTime, bool firstParticle,
                                         unsigned int generation)
{
    forEachObserver([particle, elapsedTime, firstParticle](PUObserver* observer) {
        observer->updateObserver(particle, elapsedTime, firstParticle);
    });
    return generation == _generation; // false: a handler emptied the pools
}

void PUParticleSystem3D::processMotion(PUParticle3D* particle, float timeElapsed, const Vec3& scale,
                                       bool firstActiveParticle)
{
    if (particle->frozen)
        return;
    const bool justEmitted = particle->hasEventFlags(PUParticle3D::EMITTED);
    PUParticleSystem3D* parent = getParentParticleSystem();
    if (!justEmitted) {
        // The emitter is asked first, then this system, then the parent, and the first to claim
        // the particle ends the search. Otherwise it would be carried along more than once in a
        // frame.
        const bool local = particle->parentEmitter && particle->parentEmitter->makeParticleLocal(particle);
        if (!local && !makeParticleLocal(particle) && parent)
            parent->makeParticleLocal(particle);
    }
    // When only the parent keeps its particles local, they have to follow its rotation too. A
    // renderer that turns by itself would apply it twice, so those are left out.
    if (parent && parent->isKeepLocal() && !_keepLocal) {
        PURender* render = getPURender();
        if (render && !render->isAutoRotate())
            parent->rotationOffset(particle->position);
    }
    // A new particle gets its share of travel in emitParticles and waits here for the next frame.
    if (justEmitted)
        return;
    // Shortens the direction and keeps its heading: a length of 20 with a limit of 10 is
    // multiplied by 0.5.
    if (_maxVelocitySet && particle->calculateVelocity() > _maxVelocity)
        particle->direction *= _maxVelocity / particle->direction.length();
    // Scaled per axis: direction (1,2,0), scale (2,1,1), scale velocity 1 and 0.5 s move the
    // particle by (1,1,0).
    const Vec3& d = particle->direction;
    particle->position +=
        Vec3(d.x * scale.x, d.y * scale.y, d.z * scale.z) * (_particleSystemScaleVelocity * timeElapsed);
}

void PUParticleSystem3D::postUpdator(float elapsedTime)
{
    for (std::size_t i = 0; i < _emitters.size(); ++i)
        if (_emitters[i]->isEnabled())
            _emitters[i]->postUpdateEmitter(elapsedTime);
    for (std::size_t i = 0; i < _affectors.size(); ++i)
        if (_affectors[i]->isEnabled())
            static_cast<PUAffector*>(_affectors[i])->postUpdateAffector(elapsedTime);
    forEachObserver([elapsedTime](PUObserver* observer) { observer->postUpdateObserver(elapsedTime); });
    for (auto& entry : _emittedEmitterParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PUEmitter*>(asParticle(particle)->particleEntity)->postUpdateEmitter(elapsedTime);
    for (auto& entry : _emittedSystemParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PUParticleSystem3D*>(asParticle(particle)->particleEntity)->postUpdator(elapsedTime);
}

int PUParticleSystem3D::getAliveParticleCount() const
{
    std::uint32_t count = static_cast<std::uint32_t>(_particlePool.getActiveDataList().size());
    for (const auto& entry : _emittedEmitterParticlePool)
        count += static_cast<std::uint32_t>(entry.second.getActiveDataList().size());
    // An emitted system counts once as a particle and again through its own particles: 10 visual
    // particles and 2 systems with 5 each make 22. A stopped system thus waits for the particles
    // of its copies too.
    for (const auto& entry : _emittedSystemParticlePool) {
        count += static_cast<std::uint32_t>(entry.second.getActiveDataList().size());
        for (Particle3D* particle : entry.second.getActiveDataList())
            count += static_cast<std::uint32_t>(
                static_cast<PUParticleSystem3D*>(asParticle(particle)->particleEntity)->getAliveParticleCount());
    }
    return static_cast<int>(count);
}

void PUParticleSystem3D::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    if (!_isEnabled || getAliveParticleCount() <= 0)
        return;
    if (_render)
        _render->render(renderer, transform, this);
    // Emitted copies are not children in the node tree, so they are drawn from here, with the
    // transform this system was given.
    for (auto& entry : _emittedSystemParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PUParticleSystem3D*>(asParticle(particle)->particleEntity)->draw(renderer, transform, flags);
}

} // namespace ge
