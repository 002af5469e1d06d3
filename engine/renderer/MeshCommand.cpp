/*
 * Turns stored mesh parameters into GL draw calls by one of two routes. A command either runs
 * alone through execute, which binds and unbinds its own buffers, or in a batch, where
 * preBatchDraw binds the buffers, batchDraw issues the draw and postBatchDraw puts the bindings
 * and fixed-function state back. On both routes a material, when set, takes precedence and draws
 * once per pass; otherwise the program state, texture and optional state block are used. Each draw
 * ends in countDraw, which feeds the statistics.
 */
#include "engine/renderer/MeshCommand.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/Renderer.h"

#include <GLES2/gl2.h>
#include <cstring>
#include <xxhash.h>

namespace ge {

namespace {

void countDraw(std::int64_t indices)
{
    ++GL::callCounts().drawCalls;
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(indices);
    }
}

} // namespace

MeshCommand::MeshCommand()
{
    _type = Type::MESH_COMMAND;
}

MeshCommand::~MeshCommand()
{
    releaseVAO();
}

void MeshCommand::releaseVAO()
{
    if (!_vao)
        return;
    // Needs the GL context that made the array to be current, which also holds for destroying a
    // command that has one.
    GL::ext().deleteVertexArrays(1, &_vao);
    _vao = 0;
    GL::bindVAO(0);
}

void MeshCommand::init(float globalZOrder, Material* material, std::uint32_t vertexBuffer, std::uint32_t indexBuffer,
                       std::uint32_t primitive, std::uint32_t indexFormat, std::int64_t indexCount, const Mat4& mv,
                       std::uint32_t flags)
{
    RenderCommand::init(globalZOrder, mv, flags);
    _globalOrder = globalZOrder;
    _material = material;
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    _primitive = primitive;
    _indexFormat = indexFormat;
    _indexCount = indexCount;
    _mv = mv;
    // Set after the base init, which clears the flag when flags lacks the 3D bit; at global order
    // 0 this sends the mesh to the 3D lists.
    _is3D = true;
}

void MeshCommand::init(float globalZOrder, std::uint32_t textureID, GLProgramState* glProgramState,
                       RenderState::StateBlock* stateBlock, std::uint32_t vertexBuffer, std::uint32_t indexBuffer,
                       std::uint32_t primitive, std::uint32_t indexFormat, std::int64_t indexCount, const Mat4& mv,
                       std::uint32_t flags)
{
    // The null material is what selects the program-state route in the draw methods.
    init(globalZOrder, nullptr, vertexBuffer, indexBuffer, primitive, indexFormat, indexCount, mv, flags);
    _textureID = textureID;
    _glProgramState = glProgramState;
    _stateBlock = stateBlock;
}

void MeshCommand::genMaterialID(std::uint32_t texID, void* glProgramState, std::uint32_t vertexBuffer,
                                std::uint32_t indexBuffer, BlendFunc blend)
{
    std::uint32_t record[7];
    const std::uint64_t pointer = reinterpret_cast<std::uintptr_t>(glProgramState);
    record[0] = texID;
    // The pointer is widened to 64 bits first, so it fills record[1] and record[2] on 32-bit
    // targets too and no hashed word is left unset.
    std::memcpy(&record[1], &pointer, sizeof pointer);
    record[3] = vertexBuffer;
    record[4] = indexBuffer;
    record[5] = blend.src;
    record[6] = blend.dst;
    _materialID = XXH32(record, sizeof record, 0);
}

void MeshCommand::draw()
{
    // A null offset reads from the start of the bound element buffer, so the index buffer or a
    // vertex array holding it must be bound by now. The count must fit GLsizei.
    glDrawElements(_primitive, static_cast<GLsizei>(_indexCount), _indexFormat, nullptr);
    countDraw(_indexCount);
}

void MeshCommand::drawPasses()
{
    Technique* technique = _material->getTechnique();
    if (!technique)
        return;
    for (Pass* pass : technique->getPasses()) {
        // A pass that fails to bind is skipped without unbind; the remaining passes still draw.
        if (!pass->bind(_mv, true))
            continue;
        draw();
        pass->unbind();
    }
}

void MeshCommand::preBatchDraw()
{
    if (_material || !_glProgramState)
        return;
    if (GL::useVAO() && !_vao) {
        releaseVAO();
        GL::ext().genVertexArrays(1, &_vao);
        GL::bindVAO(_vao);
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        // One bit per attribute index: flags of 5 (binary 101) enable attributes 0 and 2, and the
        // loop ends once no higher bits remain.
        const std::uint32_t flags = _glProgramState->getVertexAttribsFlags();
        for (int i = 0; flags >> i; ++i)
            if (flags & (1u << i))
                glEnableVertexAttribArray(i);
        _glProgramState->applyAttributes(false);
        // The element buffer binding is recorded in the vertex array, so it is made while the
        // array is bound. The array is unbound before the buffers are cleared, or it would record
        // buffer 0 for its indices.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
        GL::bindVAO(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (_vao) {
        GL::bindVAO(_vao);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        _glProgramState->applyAttributes(true);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    }
}

void MeshCommand::batchDraw()
{
    if (_material) {
        drawPasses();
        return;
    }
    if (!_glProgramState)
        return;
    _glProgramState->applyGLProgram(_mv);
    GL::bindTexture2D(_textureID);
    if (_stateBlock)
        _stateBlock->bind();
    draw();
}

void MeshCommand::postBatchDraw()
{
    if (_material)
        return;
    if (_vao) {
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // Overriding no bits returns each marked setting to the baseline, so the state block bound in
    // batchDraw does not leak into later commands.
    RenderState::StateBlock::restore(0);
}

void MeshCommand::execute()
{
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    if (_material) {
        drawPasses();
    } else if (_glProgramState) {
        _glProgramState->apply(_mv);
        GL::bindTexture2D(_textureID);
        if (_stateBlock)
            _stateBlock->bind();
        draw();
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace ge
