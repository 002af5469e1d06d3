#pragma once
// Connects the vertex layout of one 3D mesh part to the attributes of one
// program state, so that a pass sets every attribute pointer with one call;
// recorded once in a vertex-array object when the GL offers them. One binding
// per (mesh index data, program state) pair for the whole process.
#include "engine/foundation/Ref.h"
#include "engine/renderer/GLProgramState.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace ge {

class MeshIndexData;
class MeshVertexData;

class VertexAttribBinding : public Ref {
public:
    // The live binding of the pair, or a new autoreleased one; null (nothing
    // kept) when the binding cannot be set up.
    static VertexAttribBinding* create(MeshIndexData* meshIndexData, GLProgramState* glProgramState);
    ~VertexAttribBinding() override;

    bool init(MeshIndexData* meshIndexData, GLProgramState* glProgramState);
    void bind();
    void unbind();

    std::uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }
    void setVertexAttribPointer(const std::string& name, std::int32_t size, std::uint32_t type, bool normalized,
                                std::int32_t stride, const void* pointer);

private:
    VertexAttribBinding() = default;
    void recordVAO();

    std::uint32_t _handle = 0;
    MeshIndexData* _meshIndexData = nullptr;
    // Kept too: the mesh part only points at the vertex data that owns it.
    MeshVertexData* _meshVertexData = nullptr;
    GLProgramState* _glProgramState = nullptr;
    // The attribute values point into this program's records; kept even if
    // the state moves to another program.
    GLProgram* _glProgram = nullptr;
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    std::uint32_t _vertexAttribsFlags = 0;
};

} // namespace ge
