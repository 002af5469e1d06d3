#pragma once
// Root blocks of particle scripts: names the target system, reads its
// properties into a settings record the runtime applies, then hands the
// system's techniques to their translator.

#include "engine/foundation/Vec3.h"
#include "engine/particle3d/PUKeywordTable.h"

#include <optional>
#include <string>

namespace ge {

class Ref;

// What a system block sets; unset fields leave the system's own values.
struct PUSystemSettings {
    std::string name;
    std::optional<Vec3> scale;
    std::optional<float> scaleVelocity;
    std::optional<bool> keepLocal;
};

class PUParticleSystem3DTranslator : public PUScriptTranslator {
public:
    // Applies the settings to the target system (the runtime's side).
    using Applier = void (*)(Ref* system, const PUSystemSettings& settings);

    static void setApplier(Applier applier);
    static const PUKeywordTable<PUSystemSettings>& properties();

    // The system the next translated root block applies to; not retained.
    void setTarget(Ref* system) { _system = system; }

    // A root block without a name, or a root line that is not a block, changes nothing.
    void translate(PUScriptCompiler* compiler, PUAbstractNode* node) override;
    bool isSystemTranslator() const override { return true; }

    const PUSystemSettings& getSettings() const { return _settings; }

private:
    Ref* _system = nullptr;
    PUSystemSettings _settings;
};

} // namespace ge
