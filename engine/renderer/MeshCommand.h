/*
 * Holds what one mesh draw needs between init and drawing; init only stores values and issues no
 * GL calls. The buffers, program state, material and state block are kept as plain names and
 * pointers, and the destructor frees nothing but the vertex array. The caller must therefore keep
 * the rest alive until the command has been drawn.
 */
#pragma once
// A 3D mesh with its own buffers, drawn pass by pass through a material or
// with a program state, texture and state block of its own; runs of equal
// material ids share one batch setup.
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Vec4.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/RenderTypes.h"

#include <cstdint>

namespace ge {

class GLProgramState;
class Material;

class MeshCommand : public RenderCommand {
public:
    MeshCommand();
    ~MeshCommand() override;

    void init(float globalZOrder, Material* material, std::uint32_t vertexBuffer, std::uint32_t indexBuffer,
              std::uint32_t primitive, std::uint32_t indexFormat, std::int64_t indexCount, const Mat4& mv,
              std::uint32_t flags);
    void init(float globalZOrder, std::uint32_t textureID, GLProgramState* glProgramState,
              RenderState::StateBlock* stateBlock, std::uint32_t vertexBuffer, std::uint32_t indexBuffer,
              std::uint32_t primitive, std::uint32_t indexFormat, std::int64_t indexCount, const Mat4& mv,
              std::uint32_t flags);

    // Stores a hash of the arguments, not of the fields set by init. The id stays 0 until this is
    // called, and init does not refresh it.
    void genMaterialID(std::uint32_t texID, void* glProgramState, std::uint32_t vertexBuffer, std::uint32_t indexBuffer,
                       BlendFunc blend);
    std::uint32_t getMaterialID() const { return _materialID; }

    // Call these three in the order pre, draw, post; execute is the self-contained alternative.
    void preBatchDraw();
    void batchDraw();
    void postBatchDraw();
    void execute();

    void setDisplayColor(const Vec4& color) { _displayColor = color; }

private:
    void draw();
    void drawPasses();
    void releaseVAO();

    Vec4 _displayColor{1.0f, 1.0f, 1.0f, 1.0f};
    std::uint32_t _materialID = 0;
    // 0 means no vertex array yet; preBatchDraw creates it on first use when GL::useVAO() allows,
    // and draws with plain buffer bindings otherwise.
    std::uint32_t _vao = 0;
    std::uint32_t _vertexBuffer = 0;
    std::uint32_t _indexBuffer = 0;
    std::uint32_t _primitive = 0;
    std::uint32_t _indexFormat = 0;
    std::int64_t _indexCount = 0;
    Mat4 _mv;
    Material* _material = nullptr;
    GLProgramState* _glProgramState = nullptr;
    RenderState::StateBlock* _stateBlock = nullptr;
    std::uint32_t _textureID = 0;
};

} // namespace ge
