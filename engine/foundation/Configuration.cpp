/*
 * Keeps the engine's start-up values and the GPU's capabilities in one shared object. The first
 * getInstance call creates it and seeds the "engine." keys; gatherGPUInfo later adds the "gl."
 * keys, storing limits and capability flags both in typed members and in the dictionary. The
 * extension string must be stored before the flags are worked out, because hasGLExtension searches
 * it.
 */
#include "engine/foundation/Configuration.h"

#include "engine/foundation/Event.h"

#include <GLES2/gl2.h>

#include <new>

namespace ge {

namespace {

// Not in the GLES 2 headers; GLES 3 drivers and the multisample extensions answer it.
constexpr GLenum kMaxSamples = 0x8D57;

// glGetString gives null on failure, and a std::string must not be built from null, so that case
// becomes an empty string.
std::string glString(GLenum name)
{
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// Reading the error also clears it, so one failed query does not spoil the next. An error pending
// from before the call would make a good value come back as 0.
int glInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    // A query the driver does not know leaves an error and no value.
    return glGetError() == GL_NO_ERROR ? value : 0;
}

} // namespace

Configuration* Configuration::s_sharedConfiguration = nullptr;

Configuration::Configuration() : _loadedEvent(new (std::nothrow) EventCustom("config_file_loaded"))
{
    _valueDict.max_load_factor(1.0f);
}

Configuration::~Configuration()
{
    delete _loadedEvent;
}

Configuration* Configuration::getInstance()
{
    // The keys are seeded only on creation, so after destroyInstance the next call starts again
    // without any "gl." entries.
    if (!s_sharedConfiguration) {
        s_sharedConfiguration = new (std::nothrow) Configuration();
        if (!s_sharedConfiguration)
            return nullptr;
        auto& dict = s_sharedConfiguration->_valueDict;
        dict["engine.version"] = Value("engine-3.13.1");
        dict["engine.compiled_with_profiler"] = Value(false);
        dict["engine.compiled_with_gl_state_cache"] = Value(true);
        dict["engine.build_type"] = Value("RELEASE");
    }
    return s_sharedConfiguration;
}

void Configuration::destroyInstance()
{
    if (s_sharedConfiguration)
        s_sharedConfiguration->release();
    s_sharedConfiguration = nullptr;
}

void Configuration::gatherGPUInfo()
{
    // Drains errors left by earlier GL calls, which glInteger would otherwise take for failures of
    // its own queries.
    while (glGetError() != GL_NO_ERROR) {
    }
    _valueDict["gl.vendor"] = Value(glString(GL_VENDOR));
    _valueDict["gl.renderer"] = Value(glString(GL_RENDERER));
    _valueDict["gl.version"] = Value(glString(GL_VERSION));

    const GLubyte* extensions = glGetString(GL_EXTENSIONS);
    _glExtensionsGathered = extensions != nullptr;
    _glExtensions = extensions ? reinterpret_cast<const char*>(extensions) : "";

    _maxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
    _valueDict["gl.max_texture_size"] = Value(_maxTextureSize);
    _maxTextureUnits = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    _valueDict["gl.max_texture_units"] = Value(_maxTextureUnits);
    _maxSamplesAllowed = glInteger(kMaxSamples);
    _valueDict["gl.max_samples_allowed"] = Value(_maxSamplesAllowed);

    // Each row ties a dictionary key to an extension and a member; a null extension means the
    // feature is reported as present without asking. The keys hold the driver's answer, so
    // "gl.supports_ETC1" may be true while supportsETC() returns false.
    const struct {
        const char* key;
        const char* extension;
        bool* flag;
    } flags[] = {
        {"gl.supports_ETC1", "GL_OES_compressed_ETC1_RGB8_texture", &_supportsETC1},
        {"gl.supports_S3TC", "GL_EXT_texture_compression_s3tc", &_supportsS3TC},
        {"gl.supports_ATITC", "GL_AMD_compressed_ATC_texture", &_supportsATITC},
        {"gl.supports_PVRTC", "GL_IMG_texture_compression_pvrtc", &_supportsPVRTC},
        {"gl.supports_NPOT", nullptr, &_supportsNPOT},
        {"gl.supports_BGRA8888", "GL_IMG_texture_format_BGRA888", &_supportsBGRA8888},
        {"gl.supports_discard_framebuffer", "GL_EXT_discard_framebuffer", &_supportsDiscardFramebuffer},
        {"gl.supports_vertex_array_object", "vertex_array_object", &_supportsShareableVAO},
        {"gl.supports_OES_map_buffer", "GL_OES_mapbuffer", &_supportsOESMapBuffer},
        {"gl.supports_OES_depth24", "GL_OES_depth24", &_supportsOESDepth24},
        {"gl.supports_OES_packed_depth_stencil", "GL_OES_packed_depth_stencil", &_supportsOESPackedDepthStencil},
    };
    for (const auto& f : flags) {
        *f.flag = f.extension ? hasGLExtension(f.extension) : true;
        _valueDict[f.key] = Value(*f.flag);
    }
}

bool Configuration::hasGLExtension(const std::string& searchName) const
{
    // A name without its prefix matches any vendor's form: "vertex_array_object" is found in
    // "GL_OES_vertex_array_object".
    return _glExtensionsGathered && _glExtensions.find(searchName) != std::string::npos;
}

const Value& Configuration::getValue(const std::string& key, const Value& defaultValue) const
{
    auto it = _valueDict.find(key);
    // With a temporary as the default, the returned reference lasts only to the end of the
    // caller's full expression.
    return it == _valueDict.end() ? defaultValue : it->second;
}

std::string Configuration::getInfo() const
{
    return Value(_valueDict).getDescription();
}

} // namespace ge
