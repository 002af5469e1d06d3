/*
 * Builds the GPU buffers of a mesh from raw vertices or from a loaded mesh record. The attribute
 * list gives the stride and one stream per known slot; then the vertices are uploaded, and each
 * part's indices become an index data appended to the owner. The vertex data holds a reference to
 * its vertex buffer, its streams and each index data, and its destructor drops them. An index data
 * retains its index buffer but reaches the vertex buffer only through its owner.
 */
#include "engine/3d/MeshVertexData.h"

#include "engine/3d/Bundle3D.h"
#include "engine/renderer/VertexIndexBuffer.h"

#include <GLES2/gl2.h>
#include <new>

namespace ge {

// ---------------------------------------------------------------- MeshIndexData

MeshIndexData* MeshIndexData::create(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer)
{
    return create(id, vertexData, indexBuffer, AABB());
}

MeshIndexData* MeshIndexData::create(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer,
                                     const AABB& box)
{
    auto* data = new (std::nothrow) MeshIndexData();
    if (!data)
        return nullptr;
    data->_id = id;
    data->_vertexData = vertexData;
    data->_indexBuffer = indexBuffer;
    data->_aabb = box;
    if (indexBuffer)
        indexBuffer->retain();
    // The caller gets an autoreleased object and must retain it to keep it, as addMeshIndexData
    // does.
    data->autorelease();
    return data;
}

MeshIndexData::~MeshIndexData()
{
    if (_indexBuffer)
        _indexBuffer->release();
}

VertexBuffer* MeshIndexData::getVertexBuffer() const
{
    // The weak handle tests false once the owner is gone, so a part that outlives its mesh data
    // gets null here.
    return _vertexData ? _vertexData->getVertexBuffer() : nullptr;
}

// ---------------------------------------------------------------- MeshVertexData

MeshVertexData* MeshVertexData::create(const std::vector<MeshVertexAttrib>& attribs, const void* vertices,
                                       int vertexCount)
{
    // The stride is the sum of all attribute sizes, unknown slots included. A 12-byte position
    // followed by an 8-byte texture coordinate gives a stride of 20, with offsets 0 and 12.
    int stride = 0;
    for (const MeshVertexAttrib& attrib : attribs)
        stride += attrib.sizeInBytes;
    if (stride <= 0 || vertexCount <= 0)
        return nullptr;
    VertexBuffer* buffer = VertexBuffer::create(stride, vertexCount, GL_STATIC_DRAW);
    VertexData* streams = VertexData::create();
    auto* data = buffer && streams ? new (std::nothrow) MeshVertexData() : nullptr;
    if (!data)
        return nullptr;
    data->_vertexBuffer = buffer;
    buffer->retain();
    data->_vertexData = streams;
    streams->retain();

    int offset = 0;
    for (const MeshVertexAttrib& attrib : attribs) {
        // A component of an unknown slot keeps its bytes but gets no stream.
        if (!MeshVertexAttrib::isKnownSlot(attrib.attribute)) {
            // Without this step every later attribute would be read from too low an offset.
            offset += attrib.sizeInBytes;
            continue;
        }
        VertexStreamAttribute stream;
        stream.offset = offset;
        stream.semantic = attrib.attribute;
        stream.type = static_cast<int>(attrib.type);
        stream.size = attrib.size;
        streams->setStream(buffer, stream);
        offset += attrib.sizeInBytes;
    }
    data->_attribs = attribs;
    // Null vertices are allowed: the buffer is created at full size and nothing is uploaded into
    // it.
    if (vertices)
        buffer->updateVertices(vertices, vertexCount, 0);
    data->autorelease();
    return data;
}

MeshVertexData* MeshVertexData::create(const MeshData& meshdata)
{
    const std::int32_t stride = meshdata.getVertexStride();
    const int vertexCount = static_cast<int>(meshdata.getVertexCount());
    MeshVertexData* data = create(meshdata.attributes, meshdata.vertices.data(), vertexCount);
    if (!data)
        return nullptr;
    // Boxes are taken all together or not at all, since with differing counts there is no telling
    // which box belongs to which part. Three boxes for four parts means all four are computed.
    const bool boxesMatch = meshdata.partAABBs.size() == meshdata.partIndices.size();
    for (std::size_t i = 0; i < meshdata.partIndices.size(); ++i) {
        const auto& indices = meshdata.partIndices[i];
        // Parts beyond the end of the id list get an empty id.
        const std::string id = i < meshdata.partIds.size() ? meshdata.partIds[i] : std::string();
        const AABB box = boxesMatch ? meshdata.partAABBs[i] : Bundle3D::computeAABB(meshdata.vertices, stride, indices);
        data->addMeshIndexData(id, indices, box);
    }
    return data;
}

MeshVertexData::~MeshVertexData()
{
    // This drops only the owner's reference; an index data retained elsewhere lives on, with its
    // index buffer.
    for (MeshIndexData* index : _indices)
        index->release();
    if (_vertexData)
        _vertexData->release();
    if (_vertexBuffer)
        _vertexBuffer->release();
}

MeshIndexData* MeshVertexData::addMeshIndexData(const std::string& id, const std::vector<std::uint16_t>& indices)
{
    return addMeshIndexData(id, indices, AABB());
}

MeshIndexData* MeshVertexData::addMeshIndexData(const std::string& id, const std::vector<std::uint16_t>& indices,
                                                const AABB& box)
{
    const int count = static_cast<int>(indices.size());
    IndexBuffer* buffer = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, count, GL_STATIC_DRAW);
    if (!buffer)
        return nullptr;
    buffer->updateIndices(indices.data(), count, 0);
    MeshIndexData* index = MeshIndexData::create(id, this, buffer, box);
    if (!index)
        return nullptr;
    // Balances the release in the destructor; _indices holds plain pointers and retains nothing
    // itself.
    index->retain();
    _indices.push_back(index);
    return index;
}

MeshIndexData* MeshVertexData::getMeshIndexDataById(const std::string& id) const
{
    // Ids are not checked for uniqueness, so the first part added under an id wins.
    for (MeshIndexData* index : _indices)
        if (index->getId() == id)
            return index;
    return nullptr;
}

int MeshVertexData::getSizePerVertex() const
{
    return _vertexBuffer ? _vertexBuffer->getSizePerVertex() : 0;
}

bool MeshVertexData::hasVertexAttrib(std::int32_t attribute) const
{
    for (const MeshVertexAttrib& attrib : _attribs)
        if (attrib.attribute == attribute)
            return true;
    return false;
}

} // namespace ge
