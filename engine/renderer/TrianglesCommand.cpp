/*
 * Turns geometry and its material into commands the renderer can sort and merge. init stores the
 * triangles and passes the material through setMaterial, which calls changeMaterial, and so
 * generateMaterialID, only when a part differs. The quad commands build on this: QuadCommand
 * describes its quads as triangles over one index array shared by all its instances, while
 * QuadRunCommand takes a material and a range of quads already stored elsewhere. The base command
 * holds its program state and program as plain pointers, so they must outlive its use.
 */
#include "engine/renderer/TrianglesCommand.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Texture2D.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <xxhash.h>

namespace ge {

const BlendFunc BlendFunc::DISABLE = {GL_ONE, GL_ZERO};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ADDITIVE = {GL_SRC_ALPHA, GL_ONE};

TrianglesCommand::TrianglesCommand() : _blendType(BlendFunc::DISABLE)
{
    _type = Type::TRIANGLES_COMMAND;
}

TrianglesCommand::~TrianglesCommand() = default;

void TrianglesCommand::init(float globalOrder, std::uint32_t textureID, GLProgramState* glProgramState,
                            BlendFunc blendType, const Triangles& triangles, const Mat4& mv, std::uint32_t flags)
{
    RenderCommand::init(globalOrder, mv, flags);
    _triangles = triangles;
    // Leftover indices that form no whole triangle are dropped: 8 becomes 6.
    if (_triangles.indexCount % 3 != 0)
        _triangles.indexCount -= _triangles.indexCount % 3;
    _mv = mv;
    setMaterial(textureID, _alphaTextureID, glProgramState, glProgramState ? glProgramState->getGLProgram() : nullptr,
                blendType);
}

void TrianglesCommand::changeMaterial(std::uint32_t textureID, GLProgramState* glProgramState, GLProgram* program,
                                      BlendFunc blendType)
{
    _textureID = textureID;
    _blendType = blendType;
    _glProgramState = glProgramState;
    _glProgram = program;
    generateMaterialID();
}

void TrianglesCommand::init(float globalOrder, Texture2D* texture, GLProgramState* glProgramState, BlendFunc blendType,
                            const Triangles& triangles, const Mat4& mv, std::uint32_t flags)
{
    init(globalOrder, texture ? texture->getName() : 0, glProgramState, blendType, triangles, mv, flags);
    // Stored last because the overload above knows only the texture name and leaves the alpha name
    // as it was.
    _alphaTextureID = texture ? texture->getAlphaTextureName() : 0;
}

bool TrianglesCommand::batchesWith(const GLProgramState* glProgramState)
{
    return !glProgramState || glProgramState->getUniformCount() == 0;
}

// Equal keys give equal identities, which lets neighbours merge. A state with its own uniforms
// gets identity 0 and skips batching, because one draw can carry only one set of uniform values.
void TrianglesCommand::generateMaterialID()
{
    _skipBatching = false;
    if (!batchesWith(_glProgramState)) {
        _materialID = 0;
        _skipBatching = true;
        return;
    }
    const std::uint32_t key[4] = {_glProgram ? _glProgram->getProgram() : 0, _textureID, _blendType.src,
                                  _blendType.dst};
    _materialID = XXH32(key, sizeof key, 0);
}

void TrianglesCommand::useMaterial() const
{
    GL::bindTexture2D(_textureID);
    if (_alphaTextureID)
        GL::bindTexture2DN(1, _alphaTextureID);
    GL::blendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState)
        _glProgramState->apply(_mv);
}

// ---------------------------------------------------------------- QuadRunCommand

QuadRunCommand::~QuadRunCommand()
{
    finish();
}

// Calls changeMaterial directly, so the identity is worked out even when the pointers match those
// of the previous run. count starts at 0 and is left for the owner to raise.
void QuadRunCommand::begin(const QuadMaterial& material, float globalOrder, const Mat4& mv, std::size_t first)
{
    _alphaTextureID = material.alphaTextureID;
    changeMaterial(material.textureID, material.glProgramState, material.glProgram, material.blend);
    assignRetained(_keptState, _glProgramState);
    _globalOrder = globalOrder;
    _mv = mv;
    this->first = first;
    count = 0;
}

// Drops only the kept reference; _glProgramState still holds the plain pointer, so useMaterial
// belongs between begin and finish.
void QuadRunCommand::finish()
{
    assignRetained(_keptState, static_cast<GLProgramState*>(nullptr));
}

// ---------------------------------------------------------------- QuadCommand

unsigned short* QuadCommand::s_indices = nullptr;
// -1 means that no array exists yet.
int QuadCommand::s_indexCapacity = -1;

QuadCommand::~QuadCommand()
{
    for (unsigned short* indices : _ownedIndices)
        delete[] indices;
}

long QuadCommand::clampQuads(long quadCount)
{
    if (quadCount > kMaxQuads) {
        log("QuadCommand: %ld quads exceed the %d a command can index; the rest are not drawn", quadCount, kMaxQuads);
        return kMaxQuads;
    }
    return quadCount < 0 ? 0 : quadCount;
}

// Makes the shared array hold at least indicesCount indices and records how many this command may
// use without asking again. The first call asks for 2048 or more, which with the spare quarter
// allocates 2560, enough for 426 quads.
void QuadCommand::reIndex(int indicesCount)
{
    if (s_indexCapacity == -1 && indicesCount < 2048)
        indicesCount = 2048;
    bool replaced = false;
    if (indicesCount > s_indexCapacity) {
        const int capacity = std::min(static_cast<int>(indicesCount * 1.25), 65536);
        // The outgrown array is not freed here, since commands set up earlier may still point into
        // it; it goes when this command is destroyed. The first entry is null, which delete[]
        // accepts.
        _ownedIndices.push_back(s_indices);
        s_indices = new unsigned short[capacity];
        s_indexCapacity = capacity;
        replaced = true;
    }
    fillQuadIndices(s_indices, s_indexCapacity / 6);
    _indexSize = replaced ? s_indexCapacity : indicesCount;
}

void QuadCommand::init(float globalOrder, std::uint32_t textureID, GLProgramState* shader, const BlendFunc& blendType,
                       V3F_C4B_T2F_Quad* quads, long quadCount, const Mat4& mv, std::uint32_t flags)
{
    quadCount = clampQuads(quadCount);
    const int indices = static_cast<int>(quadCount * 6);
    // _indexSize starts at -1, so even a first init with no quads gets here and leaves s_indices
    // set.
    if (indices > _indexSize)
        reIndex(indices);
    Triangles triangles;
    triangles.verts = &quads->tl;
    triangles.vertCount = static_cast<int>(quadCount * 4);
    triangles.indices = s_indices;
    triangles.indexCount = indices;
    TrianglesCommand::init(globalOrder, textureID, shader, blendType, triangles, mv, flags);
}

void QuadCommand::init(float globalOrder, Texture2D* texture, GLProgramState* shader, const BlendFunc& blendType,
                       V3F_C4B_T2F_Quad* quads, long quadCount, const Mat4& mv, std::uint32_t flags)
{
    init(globalOrder, texture ? texture->getName() : 0, shader, blendType, quads, quadCount, mv, flags);
    _alphaTextureID = texture ? texture->getAlphaTextureName() : 0;
}

} // namespace ge
