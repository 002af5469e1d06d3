#pragma once
// Routes every object block of a compiled script to the translator of its
// class: one translator per block class, picked from the class keyword and
// the enclosing block's class by a routing table.

#include "engine/particle3d/PUScriptCompiler.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace ge {

class GEPUMaterialTranslator;
class PUMaterialCache;
class PUScriptTranslator;
class PUTechniqueTranslator;
class Ref;

class PUTranslateManager {
public:
    // The object translators, in the order the manager holds them.
    enum Slot : std::size_t {
        SYSTEM,
        TECHNIQUE,
        RENDERER,
        EMITTER,
        AFFECTOR,
        MATERIAL,
        EVENT_HANDLER,
        OBSERVER,
        BEHAVIOUR,
        SLOT_COUNT
    };

    static PUTranslateManager* Instance();

    PUTranslateManager();
    virtual ~PUTranslateManager();
    PUTranslateManager(const PUTranslateManager&) = delete;
    PUTranslateManager& operator=(const PUTranslateManager&) = delete;

    // The translator for an object node, or null (not an object, or a class
    // that is not routed inside its parent's class).
    virtual PUScriptTranslator* getTranslator(PUAbstractNode* node);

    // Offers every root node to the system translator, with the system as its target.
    void translateParticleSystem(Ref* system, const PUAbstractNodeList* nodes);
    // Makes the materials of every root block and adds them to the cache.
    void translateMaterialSystem(PUMaterialCache* cache, const PUAbstractNodeList* nodes);

    // Installs the object translator of a slot (the runtime's system, emitter,
    // affector... translators), replacing the one there. Safe from inside a
    // translation: the replaced translator stays alive until the manager goes.
    void setTranslator(Slot slot, std::unique_ptr<PUScriptTranslator> translator);
    PUScriptTranslator* getSlotTranslator(Slot slot) const { return _translators[slot].get(); }
    PUTechniqueTranslator* getTechniqueTranslator() const;
    GEPUMaterialTranslator* getMaterialTranslator() const;

private:
    // Held in slot order and destroyed in reverse.
    std::array<std::unique_ptr<PUScriptTranslator>, SLOT_COUNT> _translators;
    std::vector<std::unique_ptr<PUScriptTranslator>> _retired;
};

} // namespace ge
