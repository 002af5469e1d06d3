/*
 * Picks the translator for an object node from its class and its direct parent's class, and feeds
 * root nodes to the system and material translators. The manager owns one translator per slot. The
 * constructor fills six of them; renderer, emitter and affector stay null until setTranslator
 * supplies them. Replaced translators are kept aside until destruction, so a pointer taken before
 * a swap stays valid.
 */
#include "engine/particle3d/PUTranslateManager.h"

#include "engine/particle3d/PUBehaviour.h"
#include "engine/particle3d/PUMaterialTranslator.h"
#include "engine/particle3d/PUObserverManager.h"
#include "engine/particle3d/PUParticleSystem3DTranslator.h"
#include "engine/particle3d/PUScriptTranslator.h"
#include "engine/particle3d/PUTechniqueTranslator.h"

namespace ge {

namespace {
// One row of the routing table. A renderer directly inside a technique matches its row, while one
// directly inside a system matches none.
struct Route {
    const char* cls;
    // The enclosing block's classes that route; none listed: any parent, or none.
    const char* parents[2];
    PUTranslateManager::Slot slot;
};

// First match wins.
const Route kRoutes[] = {
    {"system", {}, PUTranslateManager::SYSTEM},
    {"material", {}, PUTranslateManager::MATERIAL},
    {"technique", {"system", "alias"}, PUTranslateManager::TECHNIQUE},
    {"renderer", {"technique", "alias"}, PUTranslateManager::RENDERER},
    {"emitter", {"technique", "alias"}, PUTranslateManager::EMITTER},
    {"affector", {"technique", "alias"}, PUTranslateManager::AFFECTOR},
    {"behaviour", {"technique", "alias"}, PUTranslateManager::BEHAVIOUR},
    {"observer", {"technique", "alias"}, PUTranslateManager::OBSERVER},
    {"handler", {"observer", "alias"}, PUTranslateManager::EVENT_HANDLER},
};

bool routes(const Route& route, const PUObjectAbstractNode& object)
{
    if (object.cls != route.cls)
        return false;
    // Only the first entry is tested, so a row with a single parent class must put it first.
    if (!route.parents[0])
        return true;
    // Just the direct parent counts; a matching class further up does not route the node.
    const PUAbstractNode* parent = object.parent;
    if (!parent || parent->type != ANT_OBJECT)
        return false;
    const std::string& parentClass = static_cast<const PUObjectAbstractNode*>(parent)->cls;
    for (const char* allowed : route.parents)
        if (allowed && parentClass == allowed)
            return true;
    return false;
}
} // namespace

PUTranslateManager* PUTranslateManager::Instance()
{
    // Created on the first call and destroyed at program exit.
    static PUTranslateManager manager;
    return &manager;
}

PUTranslateManager::PUTranslateManager()
{
    _translators[SYSTEM] = std::make_unique<PUParticleSystem3DTranslator>();
    _translators[TECHNIQUE] = std::make_unique<PUTechniqueTranslator>();
    _translators[MATERIAL] = std::make_unique<GEPUMaterialTranslator>();
    _translators[EVENT_HANDLER] = std::make_unique<PUEventHandlerTranslator>();
    _translators[OBSERVER] = std::make_unique<PUObserverTranslator>();
    _translators[BEHAVIOUR] = std::make_unique<PUBehaviourTranslator>();
}

PUTranslateManager::~PUTranslateManager()
{
    // The test comes before the decrement, so the unsigned index runs from 8 down to 0 and then
    // stops. Retired translators go after the ones in use.
    for (std::size_t slot = SLOT_COUNT; slot-- > 0;)
        _translators[slot].reset();
    _retired.clear();
}

PUScriptTranslator* PUTranslateManager::getTranslator(PUAbstractNode* node)
{
    if (!node || node->type != ANT_OBJECT)
        return nullptr;
    const auto& object = *static_cast<PUObjectAbstractNode*>(node);
    for (const Route& route : kRoutes)
        if (routes(route, object))
            return _translators[route.slot].get();
    return nullptr;
}

void PUTranslateManager::translateParticleSystem(Ref* system, const PUAbstractNodeList* nodes)
{
    // Taken once, so the loop finishes with this translator even if a node's translation installs
    // another in the slot.
    PUScriptTranslator* translator = _translators[SYSTEM].get();
    if (!nodes || !translator)
        return;
    // A system translator of another class may be installed; it still receives the nodes, but no
    // target.
    auto* systemTranslator = dynamic_cast<PUParticleSystem3DTranslator*>(translator);
    for (PUAbstractNode* node : *nodes) {
        if (systemTranslator)
            systemTranslator->setTarget(system);
        translator->translate(PUScriptCompiler::Instance(), node);
    }
    // The target is not retained: a system block reached later by another
    // road (a technique translator's nested block) must not apply to it.
    if (systemTranslator)
        systemTranslator->setTarget(nullptr);
}

void PUTranslateManager::translateMaterialSystem(PUMaterialCache* cache, const PUAbstractNodeList* nodes)
{
    // Null as well when the slot holds a translator of another class, in which case no node is
    // translated.
    auto* translator = getMaterialTranslator();
    if (!nodes || !translator)
        return;
    for (PUAbstractNode* node : *nodes) {
        translator->setMaterialCache(cache);
        translator->translate(PUScriptCompiler::Instance(), node);
    }
}

void PUTranslateManager::setTranslator(Slot slot, std::unique_ptr<PUScriptTranslator> translator)
{
    // SLOT_COUNT is itself a value of the enum, so it can be passed and would index past the
    // array.
    if (slot >= SLOT_COUNT)
        return;
    // The one replaced may be translating right now (a runtime hook installing
    // its own): it lives on until the manager goes.
    if (_translators[slot])
        _retired.push_back(std::move(_translators[slot]));
    // Passing null empties the slot, and getTranslator then returns null for its class.
    _translators[slot] = std::move(translator);
}

PUTechniqueTranslator* PUTranslateManager::getTechniqueTranslator() const
{
    return dynamic_cast<PUTechniqueTranslator*>(_translators[TECHNIQUE].get());
}

GEPUMaterialTranslator* PUTranslateManager::getMaterialTranslator() const
{
    return dynamic_cast<GEPUMaterialTranslator*>(_translators[MATERIAL].get());
}

} // namespace ge
