/*
 * Keeps the uniform values and vertex attribute pointers to be used with one GLProgram and sends
 * them to the GL at draw time. Setters only record values; apply() then selects the program, sets
 * the attribute pointers and uploads the uniforms, in that order. Uniforms are stored by location,
 * with a second map leading from name to location. Auto-bindings let registered resolvers supply
 * values once a node is bound. GLProgramStateCache holds one shared state per program, while
 * create() and clone() give separate ones.
 */
#include "engine/renderer/GLProgramState.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Texture2D.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace ge {

namespace {

struct Resolver {
    int id;
    GLProgramState::AutoBindingResolver resolve;
};

// A function-local static is built on first use, so resolvers can be registered from static
// initialisers in other source files.
std::vector<Resolver>& resolvers()
{
    static std::vector<Resolver> list;
    return list;
}

GLProgramStateCache* s_stateCache = nullptr;

} // namespace

// ---------------------------------------------------------------- UniformValue

void UniformValue::setBytes(const void* bytes, std::size_t size)
{
    // The members of _value overlay one another, so the bytes can be read back through the member
    // that apply() picks. Nothing checks the setter against the uniform's GL type: setInt(1) on a
    // GL_FLOAT uniform would send the bit pattern 0x00000001, about 1.4e-45, not 1.0.
    std::memcpy(&_value, bytes, size);
    _type = Type::VALUE;
}

void UniformValue::setInt(int value)
{
    setBytes(&value, sizeof value);
}
void UniformValue::setFloat(float value)
{
    setBytes(&value, sizeof value);
}
void UniformValue::setVec2(const Vec2& value)
{
    const float v[] = {value.x, value.y};
    setBytes(v, sizeof v);
}
void UniformValue::setVec3(const Vec3& value)
{
    const float v[] = {value.x, value.y, value.z};
    setBytes(v, sizeof v);
}
void UniformValue::setVec4(const Vec4& value)
{
    const float v[] = {value.x, value.y, value.z, value.w};
    setBytes(v, sizeof v);
}
void UniformValue::setMat4(const Mat4& value)
{
    setBytes(value.m, sizeof value.m);
}

void UniformValue::setFloatv(std::int32_t size, const float* pointer)
{
    // Only the address is kept, so the array has to outlive each apply() that uses it, and later
    // changes to its contents show up there. The size counts elements of the uniform's type: 2 for
    // a vec3 array means six floats.
    _value.floatv.pointer = pointer;
    _value.floatv.size = size;
    _type = Type::POINTER;
}

void UniformValue::setTexture(std::uint32_t textureId, std::uint32_t textureUnit)
{
    _value.tex.textureId = textureId;
    _value.tex.textureUnit = textureUnit;
    _type = Type::VALUE;
}

void UniformValue::apply()
{
    // Without a descriptor or a program there is no location to send to, so the value is skipped.
    if (!_uniform || !_program)
        return;
    const std::int32_t location = _uniform->location;
    if (_type == Type::POINTER) {
        const float* p = _value.floatv.pointer;
        // A negative size would become a huge count here, -1 turning into 4294967295, so callers
        // must pass zero or more.
        const unsigned n = static_cast<unsigned>(_value.floatv.size);
        switch (_uniform->type) {
        case GL_FLOAT: _program->setUniformLocationWith1fv(location, p, n); break;
        case GL_FLOAT_VEC2: _program->setUniformLocationWith2fv(location, p, n); break;
        case GL_FLOAT_VEC3: _program->setUniformLocationWith3fv(location, p, n); break;
        case GL_FLOAT_VEC4: _program->setUniformLocationWith4fv(location, p, n); break;
        // Pointer values are sent only for float and float vector uniforms; a matrix or integer
        // array set this way is dropped without a message.
        default: break;
        }
        return;
    }
    switch (_uniform->type) {
    case GL_INT: _program->setUniformLocationWith1i(location, _value.intValue); break;
    case GL_FLOAT: _program->setUniformLocationWith1f(location, _value.floatValue); break;
    case GL_FLOAT_VEC2: _program->setUniformLocationWith2f(location, _value.v2Value[0], _value.v2Value[1]); break;
    case GL_FLOAT_VEC3:
        _program->setUniformLocationWith3f(location, _value.v3Value[0], _value.v3Value[1], _value.v3Value[2]);
        break;
    case GL_FLOAT_VEC4:
        _program->setUniformLocationWith4f(location, _value.v4Value[0], _value.v4Value[1], _value.v4Value[2],
                                           _value.v4Value[3]);
        break;
    case GL_FLOAT_MAT4: _program->setUniformLocationWithMatrix4fv(location, _value.matrixValue, 1); break;
    case GL_SAMPLER_2D:
        // A sampler uniform holds the number of a texture unit, not the texture's name; the
        // texture itself is bound to that unit separately.
        _program->setUniformLocationWith1i(location, static_cast<std::int32_t>(_value.tex.textureUnit));
        GL::bindTexture2DN(_value.tex.textureUnit, _value.tex.textureId);
        break;
    case GL_SAMPLER_CUBE:
        _program->setUniformLocationWith1i(location, static_cast<std::int32_t>(_value.tex.textureUnit));
        GL::bindTextureN(_value.tex.textureUnit, _value.tex.textureId, GL_TEXTURE_CUBE_MAP);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- VertexAttribValue

void VertexAttribValue::setPointer(std::int32_t size, std::uint32_t type, bool normalized, std::int32_t stride,
                                   const void* pointer)
{
    // Nothing goes to the GL yet. glVertexAttribPointer takes the array buffer bound when apply()
    // runs, and with a buffer bound it reads the pointer as a byte offset into it.
    _size = size;
    _type = type;
    _normalized = normalized;
    _stride = stride;
    _pointer = pointer;
    _enabled = true;
}

void VertexAttribValue::apply()
{
    if (_enabled && _vertexAttrib)
        glVertexAttribPointer(_vertexAttrib->index, _size, _type, _normalized ? GL_TRUE : GL_FALSE, _stride, _pointer);
}

// ---------------------------------------------------------------- GLProgramState

int GLProgramState::addAutoBindingResolver(AutoBindingResolver resolver)
{
    static int s_nextId = 0;
    // The increment comes first, so ids start at 1, and an id is not handed out again after its
    // resolver is removed.
    resolvers().push_back({++s_nextId, std::move(resolver)});
    return s_nextId;
}

void GLProgramState::removeAutoBindingResolver(int id)
{
    auto& list = resolvers();
    // The remaining resolvers keep their order, which matters because the first one to accept a
    // binding wins. An unknown id changes nothing.
    list.erase(std::remove_if(list.begin(), list.end(), [id](const Resolver& r) { return r.id == id; }), list.end());
}

GLProgramState::GLProgramState() = default;

GLProgramState::~GLProgramState()
{
    if (_glprogram)
        _glprogram->release();
}

GLProgramState* GLProgramState::create(GLProgram* program)
{
    auto* state = new (std::nothrow) GLProgramState();
    if (!state)
        return nullptr;
    state->init(program);
    // The caller has to retain the state to keep it. Each call gives a new one, so its values are
    // not shared with other users of the program.
    state->autorelease();
    return state;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program)
{
    // The state is shared: a uniform set on it shows up for everyone drawing with that program's
    // cached state. Use create() or clone() for values of your own.
    return GLProgramStateCache::getInstance()->getGLProgramState(program);
}

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& key)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* program = cache ? cache->getGLProgram(key) : nullptr;
    return program ? getOrCreateWithGLProgram(program) : nullptr;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& key, Texture2D* texture)
{
    // A texture with a separate alpha texture needs a shader that reads both, so three known keys
    // are swapped for their alpha versions below. Other keys are used as they are.
    if (!texture || texture->getAlphaTextureName() == 0)
        return getOrCreateWithGLProgramName(key);
    static const struct {
        const char* from;
        const char* to;
    } kAlphaKeys[] = {
        {"ShaderPositionTextureColor", "#ShaderETC1ASPositionTextureColor"},
        {"ShaderPositionTextureColor_noMVP", "#ShaderETC1ASPositionTextureColor_noMVP"},
        {"ShaderUIGrayScale", "#ShaderETC1ASPositionTextureGray_noMVP"},
    };
    for (const auto& entry : kAlphaKeys)
        if (key == entry.from)
            return getOrCreateWithGLProgramName(entry.to);
    return getOrCreateWithGLProgramName(key);
}

GLProgramState* GLProgramState::getOrCreateWithShaders(const std::string& vertexFile, const std::string& fragmentFile,
                                                       const std::string& defines)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    if (!cache)
        return nullptr;
    // With no defines, "a.vert" and "a.frag" give the key "a.vert+a.frag+". Defines are part of
    // the key because they change the compiled program.
    const std::string key = vertexFile + "+" + fragmentFile + "+" + defines;
    GLProgram* program = cache->getGLProgram(key);
    if (!program) {
        program = GLProgram::createWithFilenames(vertexFile, fragmentFile, defines);
        // The cache takes its own reference, which keeps the program for later calls. A null from
        // a failed build is stored as well, but reads back as missing, so the next call tries
        // again.
        cache->addGLProgram(program, key);
    }
    // Only the program is reused; the state is new on each call, despite the method's name.
    return program ? create(program) : nullptr;
}

GLProgramState* GLProgramState::clone() const
{
    auto* copy = new (std::nothrow) GLProgramState();
    if (!copy)
        return nullptr;
    // Copied field by field instead of through init(), which would start with fresh values. The
    // extra retain balances the release in the copy's destructor. Array uniforms still point at
    // the same caller memory, and the node binding is not carried over.
    copy->_glprogram = _glprogram;
    if (_glprogram)
        _glprogram->retain();
    copy->_uniformsByName = _uniformsByName;
    copy->_uniforms = _uniforms;
    copy->_attributes = _attributes;
    copy->_boundTextureUnits = _boundTextureUnits;
    copy->_textureUnitIndex = _textureUnitIndex;
    copy->_vertexAttribsFlags = _vertexAttribsFlags;
    copy->_uniformAttributeValueDirty = _uniformAttributeValueDirty;
    copy->_autoBindings = _autoBindings;
    copy->autorelease();
    return copy;
}

bool GLProgramState::init(GLProgram* program)
{
    // A null program is refused before anything is touched, so the state keeps the program and
    // values it had.
    if (!program)
        return false;
    // Initialised again (a script may): the program held before goes, after
    // the new one is held, which may be the same.
    program->retain();
    resetGLProgram();
    _glprogram = program;
    // The new values point at descriptors inside the program's own maps, which is one reason the
    // state has to hold a reference to the program.
    for (const auto& entry : program->getVertexAttribs())
        _attributes[entry.first] = VertexAttribValue(&entry.second);
    for (const auto& entry : program->getUniforms()) {
        // The value is stored once, under its location; the name map only leads there, so setting
        // by name and setting by location reach the same entry.
        _uniforms[entry.second.location] = UniformValue(&entry.second, program);
        _uniformsByName[entry.first] = entry.second.location;
    }
    return true;
}

// Forgets what belongs to the old program. The auto-bindings stay, but with the node cleared they
// are not resolved for the new program until setNodeBinding() is called again.
void GLProgramState::resetGLProgram()
{
    if (_glprogram)
        _glprogram->release();
    _glprogram = nullptr;
    _uniformsByName.clear();
    _uniforms.clear();
    _attributes.clear();
    _boundTextureUnits.clear();
    _vertexAttribsFlags = 0;
    _nodeBinding = nullptr;
    // Units given to named textures start at 4, so 0 to 3 are never handed out here.
    _textureUnitIndex = 4;
}

void GLProgramState::setGLProgram(GLProgram* program)
{
    // Setting the same program again keeps the recorded values. A null program, by contrast,
    // leaves the state empty, because init() refuses it after the reset.
    if (program == _glprogram)
        return;
    resetGLProgram();
    init(program);
}

// Looks the descriptors up again by name while keeping the recorded values. It runs only while the
// dirty flag is up, so the accessors and apply methods can call it each time at little cost.
void GLProgramState::updateUniformsAndAttributes()
{
    if (!_uniformAttributeValueDirty || !_glprogram)
        return;
    for (const auto& entry : _uniformsByName) {
        auto it = _uniforms.find(entry.second);
        if (it != _uniforms.end())
            it->second.setUniform(_glprogram->getUniform(entry.first));
    }
    _vertexAttribsFlags = 0;
    for (auto& entry : _attributes) {
        const VertexAttrib* attrib = _glprogram->getVertexAttrib(entry.first);
        entry.second.setVertexAttrib(attrib);
        // Bit n stands for attribute index n: enabled attributes at indices 0 and 2 give 1 | 4 =
        // 5. An attribute that the program lacks, or that has no pointer yet, adds no bit.
        if (attrib && entry.second.isEnabled())
            _vertexAttribsFlags |= 1u << attrib->index;
    }
    _uniformAttributeValueDirty = false;
}

void GLProgramState::apply(const Mat4& modelView)
{
    // Must come first, because the uniform uploads below act on the program in use.
    applyGLProgram(modelView);
    applyAttributes(true);
    applyUniforms();
}

void GLProgramState::applyGLProgram(const Mat4& modelView)
{
    updateUniformsAndAttributes();
    if (!_glprogram)
        return;
    _glprogram->use();
    _glprogram->setUniformsForBuiltins(modelView);
}

void GLProgramState::applyAttributes(bool applyAttribFlags)
{
    updateUniformsAndAttributes();
    // With no attribute pointers set, the arrays enabled by earlier code are left as they are.
    if (!_vertexAttribsFlags)
        return;
    // Passing false leaves enabling to the caller: the pointers are still set, but an array that
    // is not enabled is not read by the draw.
    if (applyAttribFlags)
        GL::enableVertexAttribs(_vertexAttribsFlags);
    for (auto& entry : _attributes)
        entry.second.apply();
}

void GLProgramState::applyUniforms()
{
    updateUniformsAndAttributes();
    for (auto& entry : _uniforms)
        entry.second.apply();
}

void GLProgramState::setVertexAttribPointer(const std::string& name, std::int32_t size, std::uint32_t type,
                                            bool normalized, std::int32_t stride, const void* pointer)
{
    // Refreshing first matters: a pending refresh would otherwise rebuild the mask after the bit
    // is added.
    updateUniformsAndAttributes();
    auto it = _attributes.find(name);
    // A name that is not an active attribute is ignored without a message, so a mistyped name
    // shows only in the drawing.
    if (it == _attributes.end() || !it->second.getVertexAttrib())
        return;
    it->second.setPointer(size, type, normalized, stride, pointer);
    _vertexAttribsFlags |= 1u << it->second.getVertexAttrib()->index;
}

// The result points into _uniforms and must not be kept across resetGLProgram(), which clears that
// map.
UniformValue* GLProgramState::getUniformValue(const std::string& name)
{
    updateUniformsAndAttributes();
    auto it = _uniformsByName.find(name);
    if (it == _uniformsByName.end())
        return nullptr;
    auto value = _uniforms.find(it->second);
    return value == _uniforms.end() ? nullptr : &value->second;
}

UniformValue* GLProgramState::getUniformValue(std::int32_t location)
{
    updateUniformsAndAttributes();
    auto it = _uniforms.find(location);
    return it == _uniforms.end() ? nullptr : &it->second;
}

void GLProgramState::setUniformInt(const std::string& name, int value)
{
    // Unknown names are skipped silently here and in the setters that follow. That is common in
    // practice, since GLSL compilers drop uniforms a shader does not use.
    if (UniformValue* v = getUniformValue(name))
        v->setInt(value);
}
void GLProgramState::setUniformFloat(const std::string& name, float value)
{
    if (UniformValue* v = getUniformValue(name))
        v->setFloat(value);
}
void GLProgramState::setUniformFloatv(const std::string& name, std::int32_t size, const float* pointer)
{
    if (UniformValue* v = getUniformValue(name))
        v->setFloatv(size, pointer);
}
void GLProgramState::setUniformVec2(const std::string& name, const Vec2& value)
{
    if (UniformValue* v = getUniformValue(name))
        v->setVec2(value);
}
void GLProgramState::setUniformVec2v(const std::string& name, std::int32_t size, const Vec2* pointer)
{
    // The Vec2 array is handed on as a flat run of floats, which relies on x and y lying next to
    // each other without padding. The size stays the number of vectors.
    if (UniformValue* v = getUniformValue(name))
        v->setFloatv(size, &pointer->x);
}
void GLProgramState::setUniformVec3(const std::string& name, const Vec3& value)
{
    if (UniformValue* v = getUniformValue(name))
        v->setVec3(value);
}
void GLProgramState::setUniformVec3v(const std::string& name, std::int32_t size, const Vec3* pointer)
{
    if (UniformValue* v = getUniformValue(name))
        v->setFloatv(size, &pointer->x);
}
void GLProgramState::setUniformVec4(const std::string& name, const Vec4& value)
{
    if (UniformValue* v = getUniformValue(name))
        v->setVec4(value);
}
void GLProgramState::setUniformVec4v(const std::string& name, std::int32_t size, const Vec4* pointer)
{
    if (UniformValue* v = getUniformValue(name))
        v->setFloatv(size, &pointer->x);
}
void GLProgramState::setUniformMat4(const std::string& name, const Mat4& value)
{
    if (UniformValue* v = getUniformValue(name))
        v->setMat4(value);
}
void GLProgramState::setUniformInt(std::int32_t location, int value)
{
    // Setting by location saves the lookup from name to location, but a location belongs to one
    // program and means something else after a switch.
    if (UniformValue* v = getUniformValue(location))
        v->setInt(value);
}
void GLProgramState::setUniformFloat(std::int32_t location, float value)
{
    if (UniformValue* v = getUniformValue(location))
        v->setFloat(value);
}
void GLProgramState::setUniformVec4(std::int32_t location, const Vec4& value)
{
    if (UniformValue* v = getUniformValue(location))
        v->setVec4(value);
}
void GLProgramState::setUniformMat4(std::int32_t location, const Mat4& value)
{
    if (UniformValue* v = getUniformValue(location))
        v->setMat4(value);
}

void GLProgramState::setUniformTexture(const std::string& name, Texture2D* texture)
{
    // A null texture leaves the earlier one in place. Only the GL name is passed on and nothing is
    // retained here, so the caller must keep the texture alive while the state draws with it.
    if (texture)
        setUniformTexture(name, texture->getName());
}

void GLProgramState::setUniformTexture(const std::string& name, std::uint32_t textureId)
{
    // The uniform is looked up before a unit is chosen, so an unknown name does not use one up.
    UniformValue* v = getUniformValue(name);
    if (!v)
        return;
    // A name keeps the unit it was first given. The first texture name gets unit 4 and the next
    // gets 5; setting the first one again changes its texture but stays on 4.
    auto it = _boundTextureUnits.find(name);
    if (it != _boundTextureUnits.end()) {
        v->setTexture(textureId, static_cast<std::uint32_t>(it->second));
        return;
    }
    if (_textureUnitIndex >= GL::kMaxTextureUnits) {
        log("GLProgramState: no texture unit left for \"%s\" (units 4 to %d are taken)", name.c_str(),
            GL::kMaxTextureUnits - 1);
        return;
    }
    _boundTextureUnits[name] = _textureUnitIndex;
    v->setTexture(textureId, static_cast<std::uint32_t>(_textureUnitIndex));
    ++_textureUnitIndex;
}

void GLProgramState::setParameterAutoBinding(const std::string& uniformName, const std::string& autoBinding)
{
    // The binding is recorded even with no node bound, and setNodeBinding() resolves it later. A
    // second binding for the same uniform replaces the first.
    _autoBindings[uniformName] = autoBinding;
    if (_nodeBinding)
        applyAutoBinding(uniformName, autoBinding);
}

void GLProgramState::applyAutoBinding(const std::string& uniformName, const std::string& autoBinding)
{
    // Resolvers are asked in the order they were added until one answers true. They must not add
    // or remove resolvers while running, because that would invalidate this loop's iterators.
    for (auto& resolver : resolvers())
        if (resolver.resolve(this, _nodeBinding, uniformName, autoBinding))
            return;
}

void GLProgramState::setNodeBinding(Node* node)
{
    // The node is stored without being retained, so it has to stay alive while it is bound.
    // Passing null still runs the resolvers, which then receive a null node.
    _nodeBinding = node;
    for (const auto& entry : _autoBindings)
        applyAutoBinding(entry.first, entry.second);
}

// ---------------------------------------------------------------- GLProgramStateCache

GLProgramStateCache* GLProgramStateCache::getInstance()
{
    if (!s_stateCache)
        s_stateCache = new (std::nothrow) GLProgramStateCache();
    return s_stateCache;
}

void GLProgramStateCache::destroyInstance()
{
    delete s_stateCache;
    s_stateCache = nullptr;
}

GLProgramStateCache::~GLProgramStateCache()
{
    removeAllGLProgramState();
}

GLProgramState* GLProgramStateCache::getGLProgramState(GLProgram* program)
{
    auto it = _glProgramStates.find(program);
    // The cache keeps the reference, so a caller who stores the state must retain it, or a later
    // clean-up may free it.
    if (it != _glProgramStates.end())
        return it->second;
    auto* state = new (std::nothrow) GLProgramState();
    if (!state)
        return nullptr;
    state->init(program);
    // The state retains the program, so while it still holds that program the address used as the
    // key cannot be reused for another one.
    _glProgramStates[program] = state;
    return state;
}

void GLProgramStateCache::removeUnusedGLProgramState()
{
    for (auto it = _glProgramStates.begin(); it != _glProgramStates.end();) {
        // A count of 1 means only the cache still holds the state. erase() returns the next
        // position, so the loop steps forward itself only when it keeps an entry.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _glProgramStates.erase(it);
        } else {
            ++it;
        }
    }
}

void GLProgramStateCache::removeAllGLProgramState()
{
    // States retained elsewhere live on, but the cache forgets them, so the next request for the
    // same program creates a second state.
    for (auto& entry : _glProgramStates)
        entry.second->release();
    _glProgramStates.clear();
}

} // namespace ge
