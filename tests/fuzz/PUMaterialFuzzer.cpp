// Feeds arbitrary text to the material script road: compiled, then every
// root block translated into a material cache of its own.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUScriptCompiler.h"
#include "engine/particle3d/PUTranslateManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("pu-material", {{"flare", "material fx/flare {\n technique {\n  pass {\n"
                                                      "   lighting off\n   scene_blend alpha_blend one\n"
                                                      "   specular 1 1 1 1 8\n   ambient 1 0 0 1\n"
                                                      "   texture_unit {\n    texture a.png\n"
                                                      "    tex_address_mode mirror\n   }\n  }\n }\n}\n"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    ge::PUScriptCompiler compiler;
    ge::PUMaterialCache cache(&compiler);
    bool first = false;
    const ge::PUAbstractNodeList* nodes =
        compiler.compileText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.material", first);
    if (nodes)
        ge::PUTranslateManager::Instance()->translateMaterialSystem(&cache, nodes);
    fuzz::releaseAutoreleased();
    return 0;
}
