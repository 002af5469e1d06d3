// Feeds arbitrary text to the particle script road: lexer, parser and
// compiler, then the technique translator over every block, a deep copy
// of every root and a translation into a live system with its components,
// which is then started, updated and drawn for a few frames. Nesting,
// directives and numbers from the text must stay within what was read, and
// the runtime within its budgets.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/foundation/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUScriptCompiler.h"
#include "engine/particle3d/PUScriptLoader.h"
#include "engine/particle3d/PUTechniqueTranslator.h"
#include "engine/particle3d/PUTranslateManager.h"
#include "tests/support/GLTestContext.h"

namespace {
bool s_gl = false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("pu-script", {{"system", "system fire {\n technique t {\n  material m\n"
                                                     "  visual_particle_quota 10\n  emitter Box : base {\n"
                                                     "   position 1 2 3\n  }\n }\n}\nimport a from \"b.pu\"\n"
                                                     "set $v \"x\\\"y\"\n// c\n/* d */"}});
    // Renderers build GL state: without a display the systems still run.
    s_gl = ge::test::useGLContext();
    if (s_gl) {
        ge::Renderer* renderer = ge::Director::getInstance()->getRenderer();
        if (!renderer->isGLViewAttached())
            renderer->attachGLView();
    }
    return 0;
}

namespace {
// Starts the system, then updates every technique and draws the whole.
void run(ge::PUParticleSystem3D* system)
{
    system->startParticleSystem();
    ge::Renderer* renderer = ge::Director::getInstance()->getRenderer();
    for (int frame = 0; frame < 3; ++frame) {
        const ge::Vector<ge::Node*> children = system->getChildren();
        for (ge::Node* child : children)
            child->update(0.1f);
        if (s_gl) {
            system->visit(renderer, ge::Mat4::IDENTITY, ge::Node::TransformDirtyFlag);
            renderer->render();
            ge::test::finishFrame();
        }
    }
    system->stopParticleSystem();
}

void translateTechniques(ge::PUScriptCompiler& compiler, const ge::PUAbstractNodeList& nodes)
{
    ge::PUTechniqueTranslator translator;
    for (ge::PUAbstractNode* node : nodes) {
        if (node->type != ge::ANT_OBJECT)
            continue;
        auto* object = static_cast<ge::PUObjectAbstractNode*>(node);
        translator.translate(&compiler, object);
        translateTechniques(compiler, object->children);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    fuzz::InputLoad load;
    ge::PUScriptCompiler compiler;
    bool first = false;
    const ge::PUAbstractNodeList* nodes =
        compiler.compileText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.pu", first);
    if (nodes) {
        translateTechniques(compiler, *nodes);
        for (const ge::PUAbstractNode* node : *nodes)
            delete node->clone();
        ge::installPUScriptTranslators();
        ge::PUParticleSystem3D* system = ge::PUParticleSystem3D::create();
        ge::PUTranslateManager::Instance()->translateParticleSystem(system, nodes);
        run(system);
    }
    fuzz::releaseAutoreleased();
    return 0;
}
