/*
 * Builds the built-in GL programs when the shared cache is first asked for and hands programs out
 * by key. The table owns one reference to each program it holds. Rebuilding resets and refills the
 * existing GLProgram objects instead of replacing them, so pointers held elsewhere keep working. A
 * "config_file_loaded" event triggers such a rebuild for the kinds that depend on light counts,
 * because those counts are compiled into the shader text as defines.
 */
#include "engine/renderer/GLProgramCache.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/BuiltinShaders.h"
#include "engine/renderer/GLProgram.h"

#include <cstdio>
#include <new>

namespace ge {

namespace {

GLProgramCache* s_sharedCache = nullptr;

const char* const kNormalMappingDefine = "\n#define USE_NORMAL_MAPPING 1 \n";

} // namespace

GLProgramCache* GLProgramCache::getInstance()
{
    if (!s_sharedCache) {
        // The pointer is set before init() runs, so a nested getInstance() call gets this same
        // cache rather than creating a second one.
        s_sharedCache = new (std::nothrow) GLProgramCache();
        if (s_sharedCache && !s_sharedCache->init()) {
            delete s_sharedCache;
            s_sharedCache = nullptr;
        }
    }
    return s_sharedCache;
}

void GLProgramCache::destroyInstance()
{
    // Only the shared reference is dropped; a holder that retained the cache keeps it alive, while
    // the next getInstance() builds a new one.
    if (s_sharedCache)
        s_sharedCache->release();
    s_sharedCache = nullptr;
}

GLProgramCache::~GLProgramCache()
{
    if (_lightsListener) {
        // The listener's callback captures this, so it has to leave the dispatcher before the
        // cache is gone. hasInstance() is asked first so that getInstance() is called only while a
        // Director exists.
        if (Director::hasInstance())
            if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher())
                dispatcher->removeEventListener(_lightsListener);
        _lightsListener->release();
    }
    for (auto& entry : _programs)
        if (entry.second)
            entry.second->release();
}

bool GLProgramCache::init()
{
    loadDefaultGLPrograms();
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (dispatcher) {
        _lightsListener = EventListenerCustom::create(
            "config_file_loaded", [this](EventCustom*) { reloadDefaultGLProgramsRelativeToLights(); });
        if (_lightsListener) {
            // The cache keeps its own reference because the destructor needs the listener again to
            // remove it.
            _lightsListener->retain();
            dispatcher->addEventListenerWithFixedPriority(_lightsListener, -1);
        }
    }
    return true;
}

std::string GLProgramCache::lightDefines() const
{
    const Configuration* config = Configuration::getInstance();
    // The fixed text takes 98 characters and three ints at most 11 each, 131 in all, so the buffer
    // cannot cut it short.
    char text[255];
    std::snprintf(text, sizeof text,
                  "\n#define MAX_DIRECTIONAL_LIGHT_NUM %d \n\n#define MAX_POINT_LIGHT_NUM %d \n\n#define "
                  "MAX_SPOT_LIGHT_NUM %d \n",
                  config->getMaxDirLightsInShader(), config->getMaxPointLightsInShader(),
                  config->getMaxSpotLightsInShader());
    return text;
}

void GLProgramCache::loadDefaultGLPrograms()
{
    _failedBuiltins = 0;
    std::size_t count = 0;
    const BuiltinProgram* rows = builtinPrograms(&count);
    for (std::size_t i = 0; i < count; ++i) {
        auto* program = new (std::nothrow) GLProgram();
        if (!program)
            continue;
        // A program that fails to build is counted but still stored, so a later reload can find it
        // by key and try again.
        if (!loadBuiltinProgram(program, rows[i].kind))
            ++_failedBuiltins;
        // The first program under a key wins: a duplicate row, or a second call of this method,
        // gives up its new object. Otherwise the reference from new passes to the table.
        if (_programs.count(rows[i].key))
            program->release();
        else
            _programs[rows[i].key] = program;
    }
}

bool GLProgramCache::loadBuiltinProgram(GLProgram* program, int kind)
{
    const BuiltinProgram* row = builtinProgramOfKind(kind);
    if (!row)
        return false;
    std::string vertex = row->vertex;
    std::string fragment = row->fragment;
    if (row->lit) {
        // The defines go in front of both sources, since the preprocessor must have seen them
        // before the shader text uses them.
        const std::string prefix = lightDefines() + (row->normalMapping ? kNormalMappingDefine : "");
        vertex = prefix + vertex;
        fragment = prefix + fragment;
    }
    bool ok = program->initWithByteArrays(vertex.c_str(), fragment.c_str());
    // Has to sit between compiling and linking, because an attribute binding takes effect only at
    // the next link.
    if (kind == 10)
        program->bindAttribLocation("aVertex", 0);
    // link() stands on the left so that it runs even after a failed compile, while ok still ends
    // up false.
    ok = program->link() && ok;
    program->updateUniforms();
    if (!ok)
        log("GLProgramCache: built-in program \"%s\" failed to build", row->key);
    return ok;
}

void GLProgramCache::reloadDefaultGLPrograms()
{
    reloadBuiltinPrograms(0, 29);
}

void GLProgramCache::reloadDefaultGLProgramsRelativeToLights()
{
    // Both ends are included, so five kinds are rebuilt. A row marked lit with a kind outside 20
    // to 24 would keep its old light counts after the event.
    reloadBuiltinPrograms(20, 24);
}

void GLProgramCache::reloadBuiltinPrograms(int firstKind, int lastKind)
{
    for (int kind = firstKind; kind <= lastKind; ++kind) {
        const BuiltinProgram* row = builtinProgramOfKind(kind);
        // The lookup goes by key, so a program that addGLProgram() put under a built-in key is the
        // one reset and rebuilt as the built-in.
        GLProgram* program = row ? getGLProgram(row->key) : nullptr;
        if (!program)
            continue;
        program->reset();
        loadBuiltinProgram(program, kind);
    }
}

GLProgram* GLProgramCache::getGLProgram(const std::string& key) const
{
    auto it = _programs.find(key);
    return it == _programs.end() ? nullptr : it->second;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key)
{
    auto it = _programs.find(key);
    if (it != _programs.end()) {
        // Adding the same program again must not change its reference count, as the table holds
        // just one reference per key.
        if (it->second == program)
            return;
        if (it->second)
            it->second->release();
    }
    if (program)
        program->retain();
    // A null program is stored too; getGLProgram() then answers null, just as for an unknown key.
    _programs[key] = program;
}

} // namespace ge
