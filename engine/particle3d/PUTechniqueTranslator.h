#pragma once
// Technique blocks of particle scripts: reads the technique's properties into
// a settings record, has the runtime build the technique from it, then hands
// the nested emitter, affector, observer, behaviour and renderer blocks on.

#include "engine/particle3d/PUKeywordTable.h"
#include "engine/renderer/RenderTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ge {

class Ref;

// What a technique block sets; unset fields leave the technique's own values.
struct PUTechniqueSettings {
    std::string name;
    std::optional<bool> enabled;
    std::optional<Vec3> position;
    std::optional<bool> keepLocal;
    std::optional<std::uint32_t> visualParticleQuota;
    std::optional<std::uint32_t> emittedEmitterQuota;
    std::optional<std::uint32_t> emittedTechniqueQuota;
    std::optional<std::string> materialName;
    // The named material's blend function, when the material cache has it.
    std::optional<BlendFunc> blendFunc;
    std::optional<float> defaultWidth;
    std::optional<float> defaultHeight;
    std::optional<float> defaultDepth;
    std::optional<float> maxVelocity;
};

class PUTechniqueTranslator : public PUScriptTranslator {
public:
    // Makes the technique from the settings and attaches it under the object
    // the enclosing block made (null at the top level); returns it, or null.
    using Builder = Ref* (*)(Ref* parent, const PUTechniqueSettings& settings);

    // The runtime's builder; without one, techniques are read but not built.
    static void setBuilder(Builder builder);
    static const PUKeywordTable<PUTechniqueSettings>& properties();

    // Properties apply before the nested blocks are translated, so an emitter
    // or renderer sees the technique's quota and material whatever the line order.
    void translate(PUScriptCompiler* compiler, PUAbstractNode* node) override;

    // The settings of the technique translated last.
    const PUTechniqueSettings& getSettings() const { return _settings; }
    Ref* getTechnique() const { return _technique; }

private:
    PUTechniqueSettings _settings;
    Ref* _technique = nullptr;
};

} // namespace ge
