#pragma once
// The GPU side of one 3D mesh: one interleaved vertex buffer described by its
// attribute records, and one index buffer per mesh part. The vertex data owns
// its index datas; an index data points back at its owner without retaining
// it, and reads no owner once the owner is gone.
#include "engine/3d/Bundle3DData.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/WeakHandle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge {

class IndexBuffer;
class VertexBuffer;
class VertexData;
class MeshVertexData;

class MeshIndexData : public Ref {
public:
    // Retains the index buffer; the owner is not retained.
    static MeshIndexData* create(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer);
    static MeshIndexData* create(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer,
                                 const AABB& box);
    ~MeshIndexData() override;

    IndexBuffer* getIndexBuffer() const { return _indexBuffer; }
    VertexBuffer* getVertexBuffer() const;
    // Null once the owning vertex data is gone (a mesh may keep the part longer).
    MeshVertexData* getMeshVertexData() const { return _vertexData; }
    const std::string& getId() const { return _id; }
    // The part's box in model space; empty unless given.
    const AABB& getAABB() const { return _aabb; }
    std::uint32_t getPrimitiveType() const { return _primitiveType; }
    void setPrimitiveType(std::uint32_t primitiveType) { _primitiveType = primitiveType; }

private:
    MeshIndexData() = default;

    IndexBuffer* _indexBuffer = nullptr;
    WeakHandle<MeshVertexData> _vertexData;
    AABB _aabb;
    std::string _id;
    std::uint32_t _primitiveType = 4; // GL_TRIANGLES
};

class MeshVertexData : public Ref {
public:
    // Uploads vertexCount interleaved vertices laid out as the attributes say.
    // Null when the attributes describe no bytes or the buffer cannot be made.
    static MeshVertexData* create(const std::vector<MeshVertexAttrib>& attribs, const void* vertices, int vertexCount);
    // One vertex buffer for the mesh record and one index data per part, with
    // the part's id and box (computed from its indices when the record's
    // boxes do not match its parts one to one).
    static MeshVertexData* create(const MeshData& meshdata);
    ~MeshVertexData() override;

    // Appends one mesh part of 16-bit indices; null (nothing appended) when the list is empty.
    MeshIndexData* addMeshIndexData(const std::string& id, const std::vector<std::uint16_t>& indices);
    MeshIndexData* addMeshIndexData(const std::string& id, const std::vector<std::uint16_t>& indices, const AABB& box);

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
