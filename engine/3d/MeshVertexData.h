#pragma once
// The GPU side of one 3D mesh: one interleaved vertex buffer described by its
// attribute records, and one index buffer per mesh part. The vertex data owns
// its index datas; an index data points back at its owner without retaining it.
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge {

class IndexBuffer;
class VertexBuffer;
class VertexData;
class MeshVertexData;

// One component of a vertex; components follow one another in list order.
struct MeshVertexAttrib {
    // Slots 0 to 10: position, colour, texture coordinates 0 to 3, normal,
    // blend weight, blend index, tangent, binormal.
    static constexpr std::int32_t kSlotCount = 11;
    static bool isKnownSlot(std::int32_t slot) { return slot >= 0 && slot < kSlotCount; }

    std::int32_t size = 0; // components
    std::uint32_t type = 0; // GL component type
    std::int32_t attribute = -1; // slot; -1 when the model file named none we know
    std::int32_t sizeInBytes = 0;
};

class MeshIndexData : public Ref {
public:
    // Retains the index buffer; the owner is not retained.
    static MeshIndexData* create(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer);
    ~MeshIndexData() override;

    IndexBuffer* getIndexBuffer() const { return _indexBuffer; }
    VertexBuffer* getVertexBuffer() const;
    MeshVertexData* getMeshVertexData() const { return _vertexData; }
    const std::string& getId() const { return _id; }
    std::uint32_t getPrimitiveType() const { return _primitiveType; }
    void setPrimitiveType(std::uint32_t primitiveType) { _primitiveType = primitiveType; }

private:
    MeshIndexData() = default;

    IndexBuffer* _indexBuffer = nullptr;
    MeshVertexData* _vertexData = nullptr;
    std::string _id;
    std::uint32_t _primitiveType = 4; // GL_TRIANGLES
};

class MeshVertexData : public Ref {
public:
    // Uploads vertexCount interleaved vertices laid out as the attributes say.
    // Null when the attributes describe no bytes or the buffer cannot be made.
    static MeshVertexData* create(const std::vector<MeshVertexAttrib>& attribs, const void* vertices, int vertexCount);
    ~MeshVertexData() override;

    // Appends one mesh part of 16-bit indices; null (nothing appended) when the list is empty.
    MeshIndexData* addMeshIndexData(const std::string& id, const std::vector<std::uint16_t>& indices);

    VertexBuffer* getVertexBuffer() const { return _vertexBuffer; }
    VertexData* getVertexData() const { return _vertexData; }
    std::size_t getMeshVertexAttribCount() const { return _attribs.size(); }
    const MeshVertexAttrib& getMeshVertexAttrib(std::size_t index) const { return _attribs[index]; }
    const std::vector<MeshVertexAttrib>& getMeshVertexAttribs() const { return _attribs; }
    std::size_t getMeshIndexDataCount() const { return _indices.size(); }
    MeshIndexData* getMeshIndexDataByIndex(std::size_t index) const { return _indices[index]; }
    MeshIndexData* getMeshIndexDataById(const std::string& id) const;
    int getSizePerVertex() const;
    bool hasVertexAttrib(std::int32_t attribute) const;

private:
    MeshVertexData() = default;

    VertexData* _vertexData = nullptr;
    VertexBuffer* _vertexBuffer = nullptr;
    std::vector<MeshIndexData*> _indices;
    std::vector<MeshVertexAttrib> _attribs;
};

} // namespace ge
