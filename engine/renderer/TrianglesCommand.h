#pragma once
// Batched triangles (and quads) of sprites and labels: geometry the renderer
// copies into its shared buffers, merged with neighbours of equal material.
#include "engine/foundation/Mat4.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/RenderTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ge {

class GLProgram;
class GLProgramState;
class Texture2D;

// What a quad in the renderer's quad store is drawn with: the texture,
// program and blend, as a drawable reads them from its parts each frame.
struct QuadMaterial {
    std::uint32_t textureID = 0;
    std::uint32_t alphaTextureID = 0;
    GLProgramState* glProgramState = nullptr;
    GLProgram* glProgram = nullptr;
    BlendFunc blend;
};

class TrianglesCommand : public RenderCommand {
public:
    struct Triangles {
        V3F_C4B_T2F* verts = nullptr;
        unsigned short* indices = nullptr;
        int vertCount = 0;
        int indexCount = 0;
    };

    TrianglesCommand();
    ~TrianglesCommand() override;

    void init(float globalOrder, std::uint32_t textureID, GLProgramState* glProgramState, BlendFunc blendType,
              const Triangles& triangles, const Mat4& mv, std::uint32_t flags);
    void init(float globalOrder, Texture2D* texture, GLProgramState* glProgramState, BlendFunc blendType,
              const Triangles& triangles, const Mat4& mv, std::uint32_t flags);

    // The material alone (texture, program, blend); the identity is worked
    // out again only when a part changes.
    void setMaterial(std::uint32_t textureID, std::uint32_t alphaTextureID, GLProgramState* glProgramState,
                     GLProgram* program, BlendFunc blendType)
    {
        _alphaTextureID = alphaTextureID;
        if (_textureID != textureID || _blendType != blendType || _glProgramState != glProgramState ||
            _glProgram != program)
            changeMaterial(textureID, glProgramState, program, blendType);
    }

    // Whether geometry drawn with the program state may share a draw with
    // other geometry: not when the state has uniforms of its own.
    static bool batchesWith(const GLProgramState* glProgramState);

    void useMaterial() const;
    std::uint32_t getMaterialID() const { return _materialID; }
    std::uint32_t getTextureID() const { return _textureID; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    BlendFunc getBlendType() const { return _blendType; }
    const V3F_C4B_T2F* getVertices() const { return _triangles.verts; }
    const unsigned short* getIndices() const { return _triangles.indices; }
    int getVertexCount() const { return _triangles.vertCount; }
    int getIndexCount() const { return _triangles.indexCount; }
    const Mat4& getModelView() const { return _mv; }

protected:
    void changeMaterial(std::uint32_t textureID, GLProgramState* glProgramState, GLProgram* program,
                        BlendFunc blendType);
    void generateMaterialID();

    std::uint32_t _materialID = 0;
    std::uint32_t _textureID = 0;
    std::uint32_t _alphaTextureID = 0;
    BlendFunc _blendType;
    GLProgramState* _glProgramState = nullptr;
    GLProgram* _glProgram = nullptr;
    Triangles _triangles;
    Mat4 _mv;
};

// Quads the renderer moved into its quad store as they arrived, drawn
// straight from there: `count` quads from quad `first`, one material.
class QuadRunCommand : public TrianglesCommand {
public:
    // As many quads as 65,536 indices hold.
    static constexpr int kMaxQuads = 65536 / 6;

    QuadRunCommand() { _type = Type::QUAD_RUN_COMMAND; }
    ~QuadRunCommand() override;

    // Opens the run with `material`, whose program state it keeps alive
    // until finish: the node that queued the quads may go first.
    void begin(const QuadMaterial& material, float globalOrder, const Mat4& mv, std::size_t first);
    void finish();
    // Whether quads of `material` may join the run: the parts its identity
    // is made of are the run's.
    bool drawsWith(const QuadMaterial& material) const
    {
        return _textureID == material.textureID && _alphaTextureID == material.alphaTextureID &&
               _glProgram == material.glProgram && _blendType == material.blend;
    }

    std::size_t first = 0;
    int count = 0;

private:
    GLProgramState* _keptState = nullptr;
};

class QuadCommand : public TrianglesCommand {
public:
    // The shared index array never grows past 65,536 indices.
    static constexpr int kMaxQuads = 65536 / 6;

    QuadCommand() = default;
    ~QuadCommand() override;

    // More than kMaxQuads quads are cut to kMaxQuads, with a log line.
    void init(float globalOrder, std::uint32_t textureID, GLProgramState* shader, const BlendFunc& blendType,
              V3F_C4B_T2F_Quad* quads, long quadCount, const Mat4& mv, std::uint32_t flags);
    void init(float globalOrder, Texture2D* texture, GLProgramState* shader, const BlendFunc& blendType,
              V3F_C4B_T2F_Quad* quads, long quadCount, const Mat4& mv, std::uint32_t flags);

private:
    long clampQuads(long quadCount);
    void reIndex(int indicesCount);

    int _indexSize = -1;
    std::vector<unsigned short*> _ownedIndices;
    static unsigned short* s_indices;
    static int s_indexCapacity;
};

} // namespace ge
