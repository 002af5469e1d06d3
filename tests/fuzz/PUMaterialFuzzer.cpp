// Feeds arbitrary text to the material script road: compiled, then every
// root block translated into a material cache of its own. Each material
// found is then worn by a running technique that is updated and drawn.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/foundation/Director.h"
#include "engine/particle3d/PUMaterial.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUParticle3DEntityRender.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUScriptCompiler.h"
#include "engine/particle3d/PUShapeEmitters.h"
#include "engine/particle3d/PUTranslateManager.h"
#include "engine/renderer/Renderer.h"
#include "tests/support/GLTestContext.h"

namespace {
// One input becomes a node list, then materials in a cache, then one short-lived technique for
// each material that is found by name. The compiler, cache and node list last for a single input,
// while this flag is set once at startup and decides whether the last stage runs. Without a GL
// context the text is still compiled and translated, but nothing is worn.
bool s_gl = false;

// A technique with the material's render settings (its texture name is not
// opened: the text could name any file), started, updated and drawn.
void wear(const ge::PUMaterial& material)
{
    ge::PUParticleSystem3D* technique = ge::PUParticleSystem3D::create();
    technique->setMaterialName(material.name);
    technique->setParticleQuota(8);
    technique->addEmitter(ge::PUPointEmitter::create());
    ge::PUParticle3DQuadRender* render = ge::PUParticle3DQuadRender::create();
    render->setDepthTest(material.depthTest);
    render->setDepthWrite(material.depthWrite);
    render->setBlendFunc(material.blendFunc);
    technique->setRender(render);
    technique->startParticleSystem();
    ge::Renderer* renderer = ge::Director::getInstance()->getRenderer();
    // Two steps of 0.1 advance the technique by 0.2 in all, and each step is drawn before the next
    // update.
    for (int frame = 0; frame < 2; ++frame) {
        technique->update(0.1f);
        technique->visit(renderer, ge::Mat4::IDENTITY, ge::Node::TransformDirtyFlag);
        renderer->render();
        ge::test::finishFrame();
    }
    technique->stopParticleSystem();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("pu-material", {{"flare", "material fx/flare {\n technique {\n  pass {\n"
                                                      "   lighting off\n   scene_blend alpha_blend one\n"
                                                      "   specular 1 1 1 1 8\n   ambient 1 0 0 1\n"
                                                      "   texture_unit {\n    texture a.png\n"
                                                      "    tex_address_mode mirror\n   }\n  }\n }\n}\n"}});
    s_gl = ge::test::useGLContext();
    if (s_gl) {
        ge::Renderer* renderer = ge::Director::getInstance()->getRenderer();
        // The director's renderer may already have its view, so it is attached only when missing.
        if (!renderer->isGLViewAttached())
            renderer->attachGLView();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The limit is 1048576 bytes; an input of exactly that size still runs.
    if (size > (1 << 20))
        return 0;
    ge::PUScriptCompiler compiler;
    // The cache is given the compiler's address, so it is declared after it and destroyed before
    // it.
    ge::PUMaterialCache cache(&compiler);
    bool first = false;
    const ge::PUAbstractNodeList* nodes =
        compiler.compileText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.material", first);
    if (nodes) {
        // Translation must come first, because the loop below looks materials up in the cache it
        // fills. Only object nodes may be cast to read a name, and a name for which the cache
        // returns null is skipped.
        ge::PUTranslateManager::Instance()->translateMaterialSystem(&cache, nodes);
        if (s_gl)
            for (const ge::PUAbstractNode* node : *nodes)
                if (node->type == ge::ANT_OBJECT)
                    if (const ge::PUMaterial* material =
                            cache.getMaterial(static_cast<const ge::PUObjectAbstractNode*>(node)->name))
                        wear(*material);
    }
    // Runs even when compiling gave no nodes, so nothing autoreleased is carried into the next
    // input.
    fuzz::releaseAutoreleased();
    return 0;
}
