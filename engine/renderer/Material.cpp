/*
 * Builds the material tree from properties text or around one program state, copies it, and binds
 * its passes for drawing. Parsing goes down the nesting: parseProperties reads techniques,
 * parsePass reads passes, and parseShader creates the program state before it fills in uniforms
 * and samplers. The create and clone functions return autoreleased objects; addTechnique and
 * addPass retain what they are given, and the destructors release it. For a draw, Pass::bind must
 * return true first, and Pass::unbind follows the draw.
 */
#include "engine/renderer/Material.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Properties.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/foundation/FileUtils.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/VertexAttribBinding.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

namespace ge {

namespace {

std::string upper(std::string text)
{
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Matches without regard to case, so "linear" gives GL_LINEAR. A missing value gives the fallback,
// as does an unknown one.
GLenum parseGLEnum(const char* value, GLenum fallback)
{
    static const struct {
        const char* name;
        GLenum value;
    } kEnums[] = {
        {"REPEAT", GL_REPEAT},
        {"CLAMP_TO_EDGE", GL_CLAMP_TO_EDGE},
        {"NEAREST", GL_NEAREST},
        {"LINEAR", GL_LINEAR},
        {"NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST},
        {"LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST},
        {"NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR},
        {"LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR},
    };
    if (!value)
        return fallback;
    const std::string key = upper(value);
    for (const auto& entry : kEnums)
        if (key == entry.name)
            return entry.value;
    // An unknown value keeps the default.
    return fallback;
}

// A value that names an undefined ${variable} reads as null: the property is
// left out, with a line saying so.
bool missingValue(const char* name, const char* value)
{
    if (value)
        return false;
    log("Material: property \"%s\" has no value; ignored", name);
    return true;
}

void parseRenderState(RenderState::StateBlock* block, Properties* properties)
{
    const char* name;
    while ((name = properties->getNextProperty())) {
        // Without a name, getString reads the property that getNextProperty has just moved to.
        const char* value = properties->getString();
        if (!missingValue(name, value))
            block->setState(name, value);
    }
}

// Returns false when there is no path, no texture cache or no loadable image. The uniform is then
// left unset, and parseShader carries on with the next sampler.
bool parseSampler(GLProgramState* state, Properties* properties)
{
    const char* path = properties->getString("path");
    if (!path || !*path)
        return false;
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache ? cache->addImage(path) : nullptr;
    if (!texture)
        return false;
    const char* mipmap = properties->getString("mipmap", "false");
    const bool usesMipmaps = upper(mipmap) == "TRUE";
    if (usesMipmaps)
        texture->generateMipmap();
    Texture2D::TexParams params;
    params.wrapS = parseGLEnum(properties->getString("wrapS"), GL_CLAMP_TO_EDGE);
    params.wrapT = parseGLEnum(properties->getString("wrapT"), GL_CLAMP_TO_EDGE);
    // The default depends on whether mipmaps were built: a mipmap filter on a texture without its
    // smaller levels makes it incomplete, and GL would not sample it properly.
    params.minFilter =
        parseGLEnum(properties->getString("minFilter"), usesMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    params.magFilter = parseGLEnum(properties->getString("magFilter"), GL_LINEAR);
    // Wrap and filter settings belong to the texture object, so anyone else using the same
    // Texture2D gets them too.
    texture->setTexParameters(params);
    // The id of the sampler namespace is the name of the uniform that receives the texture.
    state->setUniformTexture(properties->getId(), texture);
    return true;
}

void parseUniform(GLProgramState* state, Properties* properties, const char* name)
{
    // The form of the value picks the setter, not the uniform's declaration in the shader. There
    // is no integer case: a single number goes out through setUniformFloat.
    switch (properties->getType(name)) {
    case Properties::Type::NUMBER: state->setUniformFloat(name, properties->getFloat(name)); break;
    case Properties::Type::VECTOR2: {
        Vec2 v;
        properties->getVec2(name, &v);
        state->setUniformVec2(name, v);
        break;
    }
    case Properties::Type::VECTOR3: {
        Vec3 v;
        properties->getVec3(name, &v);
        state->setUniformVec3(name, v);
        break;
    }
    case Properties::Type::VECTOR4: {
        Vec4 v;
        properties->getVec4(name, &v);
        state->setUniformVec4(name, v);
        break;
    }
    case Properties::Type::MATRIX: {
        Mat4 m;
        properties->getMat4(name, &m);
        state->setUniformMat4(name, m);
        break;
    }
    // Text that is not a number, vector or matrix is taken as the name of an automatic binding for
    // this uniform.
    default: {
        // Read by name: a name holding a zero byte finds no property.
        const char* value = properties->getString(name);
        if (!missingValue(name, value))
            state->setParameterAutoBinding(name, value);
        break;
    }
    }
}

void parseShader(Pass* pass, Properties* properties)
{
    const char* vertex = properties->getString("vertexShader");
    const char* fragment = properties->getString("fragmentShader");
    const char* defines = properties->getString("defines", "");
    // Both shader files are needed. Without them the pass stays in its technique but has no
    // program state, and Pass::bind returns false for it.
    if (!vertex || !fragment)
        return;
    // The value can be null in spite of the "" default, when it names an undefined variable, and a
    // std::string must not be built from null.
    GLProgramState* state = GLProgramState::getOrCreateWithShaders(vertex, fragment, defines ? defines : "");
    if (!state)
        return;
    pass->setGLProgramState(state);

    // Starts the walk at the first property again, so that no uniform is passed over.
    properties->rewind();
    const char* name;
    while ((name = properties->getNextProperty())) {
        // These three were used above. Let through, they would reach the default case of
        // parseUniform and be registered as automatic bindings.
        if (std::strcmp(name, "vertexShader") != 0 && std::strcmp(name, "fragmentShader") != 0 &&
            std::strcmp(name, "defines") != 0)
            parseUniform(state, properties, name);
    }
    Properties* space;
    while ((space = properties->getNextNamespace()))
        if (std::strcmp(space->getNamespace(), "sampler") == 0)
            parseSampler(state, space);
}

void parsePass(Technique* technique, Properties* properties)
{
    Pass* pass = Pass::create(technique);
    technique->addPass(pass);
    Properties* space;
    // The first namespace that is neither shader nor renderState ends the loop, so anything after
    // it in the pass is not read.
    while ((space = properties->getNextNamespace())) {
        const char* keyword = space->getNamespace();
        if (std::strcmp(keyword, "shader") == 0)
            parseShader(pass, space);
        else if (std::strcmp(keyword, "renderState") == 0)
            parseRenderState(pass->getStateBlock(), space);
        else
            break;
    }
}

} // namespace

// ---------------------------------------------------------------- Material

Material* Material::createWithFilename(const std::string& path)
{
    // The file and every texture its samplers name are one load.
    const LoadBudget::Use load;
    FileUtils* files = FileUtils::getInstance();
    // The part from '#' on selects a namespace inside the file and is cut off for the file check:
    // "a.material#red" is looked up as "a.material". With no '#', find returns npos and substr
    // keeps the whole path. The uncut path goes to createNonRefCounted below.
    const std::string full = files->fullPathForFilename(path.substr(0, path.find('#')));
    if (full.empty() || !files->isFileExist(full))
        return nullptr;
    auto* material = new (std::nothrow) Material();
    if (!material)
        return nullptr;
    // Not reference counted, so the unique_ptr frees the tree on return; the material must copy
    // what it needs, as it does with its name.
    std::unique_ptr<Properties> properties(Properties::createNonRefCounted(path));
    if (properties) {
        Properties* root = properties.get();
        // A root without a namespace name is just the container for the file, so its first child
        // is the material. A named root is the material itself.
        Properties* space = *root->getNamespace() ? root : root->getNextNamespace();
        if (space)
            material->parseProperties(space);
    }
    // The caller gets no reference of its own and must retain the material to keep it.
    material->autorelease();
    return material;
}

Material* Material::createWithProperties(Properties* materialProperties)
{
    auto* material = new (std::nothrow) Material();
    if (!material)
        return nullptr;
    if (materialProperties)
        material->parseProperties(materialProperties);
    material->autorelease();
    return material;
}

Material* Material::createWithGLStateProgram(GLProgramState* programState)
{
    auto* material = new (std::nothrow) Material();
    if (!material)
        return nullptr;
    if (!material->initWithGLProgramState(programState)) {
        // Deleted directly because it has not been autoreleased yet; after autorelease the pool
        // would release it a second time.
        delete material;
        return nullptr;
    }
    material->autorelease();
    return material;
}

Material::~Material()
{
    for (Technique* technique : _techniques)
        technique->release();
}

// A null state does not make this fail: the technique and its pass are still created, and the pass
// then refuses to bind.
bool Material::initWithGLProgramState(GLProgramState* state)
{
    Technique* technique = Technique::createWithGLProgramState(this, state);
    if (!technique)
        return false;
    addTechnique(technique);
    // A plain pointer with no reference of its own; the one taken by addTechnique keeps the
    // technique alive.
    _currentTechnique = technique;
    return true;
}

bool Material::parseProperties(Properties* materialProperties)
{
    _name = materialProperties->getId();
    Properties* space;
    while ((space = materialProperties->getNextNamespace())) {
        const char* keyword = space->getNamespace();
        if (std::strcmp(keyword, "technique") == 0) {
            Technique* technique = Technique::create(this);
            addTechnique(technique);
            // The first technique in the file becomes the current one; later ones have to be
            // chosen with setTechnique.
            if (!_currentTechnique)
                _currentTechnique = technique;
            technique->setName(space->getId());
            Properties* child;
            while ((child = space->getNextNamespace())) {
                if (std::strcmp(child->getNamespace(), "pass") == 0)
                    parsePass(technique, child);
                else if (std::strcmp(child->getNamespace(), "renderState") == 0)
                    parseRenderState(technique->getStateBlock(), child);
            }
        } else if (std::strcmp(keyword, "renderState") == 0) {
            parseRenderState(getStateBlock(), space);
        }
    }
    return true;
}

Material* Material::clone() const
{
    auto* copy = new (std::nothrow) Material();
    if (!copy)
        return nullptr;
    RenderState::cloneInto(copy);
    // The copy starts without a name, even when the original has one.
    copy->_name.clear();
    for (Technique* technique : _techniques) {
        Technique* techniqueCopy = technique->clone();
        // Inherited settings are found through the parent, so the copied technique has to point at
        // the new material and not at the original.
        techniqueCopy->setParent(copy);
        copy->addTechnique(techniqueCopy);
        // Carries the selection over by position: if the second technique is current here, the
        // second copy becomes current there.
        if (technique == _currentTechnique)
            copy->_currentTechnique = techniqueCopy;
    }
    copy->autorelease();
    return copy;
}

Technique* Material::getTechniqueByIndex(std::size_t index) const
{
    return index < _techniques.size() ? _techniques[index] : nullptr;
}

// When several techniques share a name, the first one added is returned; null means no match.
Technique* Material::getTechniqueByName(const std::string& name) const
{
    for (Technique* technique : _techniques)
        if (technique->getName() == name)
            return technique;
    return nullptr;
}

void Material::setTechnique(const std::string& techniqueName)
{
    // An unknown name leaves the current technique as it was.
    if (Technique* technique = getTechniqueByName(techniqueName))
        _currentTechnique = technique;
}

// Neither sets the parent nor selects the technique; callers do both where they need it.
void Material::addTechnique(Technique* technique)
{
    technique->retain();
    _techniques.push_back(technique);
}

// ---------------------------------------------------------------- Technique

Technique* Technique::create(Material* parent)
{
    auto* technique = new (std::nothrow) Technique();
    if (!technique)
        return nullptr;
    technique->setParent(parent);
    technique->autorelease();
    return technique;
}

Technique* Technique::createWithGLProgramState(Material* parent, GLProgramState* state)
{
    Technique* technique = create(parent);
    if (technique)
        technique->addPass(Pass::createWithGLProgramState(technique, state));
    return technique;
}

Technique::~Technique()
{
    for (Pass* pass : _passes)
        pass->release();
}

Technique* Technique::clone() const
{
    auto* copy = new (std::nothrow) Technique();
    if (!copy)
        return nullptr;
    RenderState::cloneInto(copy);
    for (Pass* pass : _passes) {
        Pass* passCopy = pass->clone();
        // As in Material::clone, the copy is attached to its new parent so that it inherits from
        // the copied technique.
        passCopy->setParent(copy);
        copy->addPass(passCopy);
    }
    copy->autorelease();
    return copy;
}

// Accepts null and adds nothing, which covers a failed Pass::createWithGLProgramState passed
// straight in.
void Technique::addPass(Pass* pass)
{
    if (!pass)
        return;
    pass->retain();
    _passes.push_back(pass);
}

// Gives null for an index past the end.
Pass* Technique::getPassByIndex(std::size_t index) const
{
    return index < _passes.size() ? _passes[index] : nullptr;
}

// ---------------------------------------------------------------- Pass

Pass* Pass::create(Technique* parent)
{
    auto* pass = new (std::nothrow) Pass();
    if (!pass)
        return nullptr;
    pass->setParent(parent);
    pass->autorelease();
    return pass;
}

Pass* Pass::createWithGLProgramState(Technique* parent, GLProgramState* programState)
{
    Pass* pass = create(parent);
    if (pass)
        pass->setGLProgramState(programState);
    return pass;
}

Pass::~Pass()
{
    if (_glProgramState)
        _glProgramState->release();
    if (_vertexAttribBinding)
        _vertexAttribBinding->release();
}

Pass* Pass::clone() const
{
    auto* copy = new (std::nothrow) Pass();
    if (!copy)
        return nullptr;
    RenderState::cloneInto(copy);
    // The copy gets its own program state object, whereas the vertex binding below is shared by
    // both passes.
    if (_glProgramState)
        copy->setGLProgramState(_glProgramState->clone());
    copy->setVertexAttribBinding(_vertexAttribBinding);
    copy->autorelease();
    return copy;
}

void Pass::setGLProgramState(GLProgramState* programState)
{
    // Setting the same state again must not mark the hash dirty or touch the reference count.
    if (programState == _glProgramState)
        return;
    // The pass holds a reference to the new state from here on, which its destructor releases.
    assignRetained(_glProgramState, programState);
    _hashDirty = true;
}

void Pass::setVertexAttribBinding(VertexAttribBinding* binding)
{
    if (binding == _vertexAttribBinding)
        return;
    assignRetained(_vertexAttribBinding, binding);
}

// Combines program name, texture name and state hash with XOR. Program 5, texture 3 and a state
// hash of 0 give 6; without a texture the same pass gives 0xFFFFFFFA. Program 3 with texture 5
// also gives 6, so equal hashes do not prove equal passes.
std::uint32_t Pass::getHash() const
{
    const std::uint32_t program =
        _glProgramState && _glProgramState->getGLProgram() ? _glProgramState->getGLProgram()->getProgram() : 0;
    const std::uint32_t texture = _texture ? _texture->getName() : 0xFFFFFFFFu;
    return program ^ texture ^ (_state ? _state->getHash() : 0);
}

bool Pass::bind(const Mat4& modelView, bool bindAttributes)
{
    // A state without a program (a script's nil program) has no binding of
    // the mesh's buffers either: drawn, the driver would read indices from
    // whatever the last draw left bound, or from address zero.
    if (!_glProgramState || !_glProgramState->getGLProgram())
        return false;
    // Attribute pointers come only from the binding; without one they stay as they are.
    if (bindAttributes && _vertexAttribBinding)
        _vertexAttribBinding->bind();
    // The program has to be in use before applyUniforms, because GL writes uniform values to the
    // current program.
    _glProgramState->applyGLProgram(modelView);
    _glProgramState->applyUniforms();
    RenderState::bind(this);
    return true;
}

// Leaves the program and its uniforms in place; the next bind replaces them if it needs others.
void Pass::unbind()
{
    RenderState::StateBlock::restore(0);
    if (_vertexAttribBinding)
        _vertexAttribBinding->unbind();
}

} // namespace ge
