#pragma once
// Material scripts: every root block becomes one PUMaterial, registered in a
// material cache; its techniques, passes and texture units all write into
// that one material, later blocks overwriting what earlier ones set.

#include "engine/particle3d/PUScriptTranslator.h"

namespace ge {

class PUMaterialCache;

class GEPUMaterialTranslator : public PUScriptTranslator {
public:
    void setMaterialCache(PUMaterialCache* cache) { _cache = cache; }
    void translate(PUScriptCompiler* compiler, PUAbstractNode* node) override;

private:
    PUMaterialCache* _cache = nullptr;
};

class PUMaterialTechniqueTranslator : public PUScriptTranslator {
public:
    void translate(PUScriptCompiler* compiler, PUAbstractNode* node) override;
};

class PUMaterialPassTranslator : public PUScriptTranslator {
public:
    void translate(PUScriptCompiler* compiler, PUAbstractNode* node) override;
};

class PUMaterialTextureUnitTranslator : public PUScriptTranslator {
public:
    void translate(PUScriptCompiler* compiler, PUAbstractNode* node) override;
};

} // namespace ge
