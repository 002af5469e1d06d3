/*
 * Declares reference-counted wrappers for vertex buffers, index buffers, attribute layouts and
 * drawable primitives. Buffers are created with a fixed capacity and filled by update calls; a
 * VertexData ties them to attribute locations, and a Primitive draws a range of the result. The
 * create functions return autoreleased objects, and the constructors are private so that objects
 * come only from there.
 */
#pragma once
// Geometry in GL buffers of its own, described attribute by attribute, and
// drawn as a primitive.
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <map>

namespace ge {

class VertexBuffer : public Ref {
public:
    // Null when either number is 0.
    static VertexBuffer* create(int sizePerVertex, int vertexNumber, std::uint32_t usage);
    ~VertexBuffer() override;

    // False for null data or a count below 1; the range is clipped to the buffer.
    bool updateVertices(const void* verts, int count, int begin);
    int getSizePerVertex() const { return _sizePerVertex; }
    int getVertexNumber() const { return _vertexNumber; }
    std::uint32_t getVBO() const { return _vbo; }

private:
    VertexBuffer() = default;
    std::uint32_t _vbo = 0;
    int _sizePerVertex = 0;
    int _vertexNumber = 0;
    std::uint32_t _usage = 0;
};

class IndexBuffer : public Ref {
public:
    enum class IndexType : std::int32_t {
        INDEX_TYPE_SHORT_16 = 0,
        INDEX_TYPE_UINT_32 = 1
    };

    // Null when number is below 1. The capacity is counted in indices, not bytes.
    static IndexBuffer* create(IndexType type, int number, std::uint32_t usage);
    ~IndexBuffer() override;

    // Same rules as updateVertices, with count and begin in indices.
    bool updateIndices(const void* indices, int count, int begin);
    IndexType getType() const { return _type; }
    int getSizePerIndex() const { return _type == IndexType::INDEX_TYPE_UINT_32 ? 4 : 2; }
    int getIndexNumber() const { return _indexNumber; }
    std::uint32_t getVBO() const { return _vbo; }

private:
    IndexBuffer() = default;
    std::uint32_t _vbo = 0;
    IndexType _type = IndexType::INDEX_TYPE_SHORT_16;
    int _indexNumber = 0;
    std::uint32_t _usage = 0;
};

struct VertexStreamAttribute {
    bool normalize = false;
    // Bytes from the start of a vertex to this attribute.
    int offset = 0;
    // The attribute location given to GL and also the key in VertexData, so two attributes with
    // the same semantic cannot coexist.
    int semantic = 0;
    int type = 0;
    int size = 0;
};

class VertexData : public Ref {
public:
    static VertexData* create();
    ~VertexData() override;

    // Replaces any stream with the same semantic; false only for a null buffer.
    bool setStream(VertexBuffer* buffer, const VertexStreamAttribute& stream);
    // Enables exactly the streams' attribute arrays and points them at their buffers.
    void use();
    std::size_t getStreamCount() const { return _streams.size(); }

private:
    VertexData() = default;
    struct Stream {
        VertexBuffer* buffer;
        VertexStreamAttribute attribute;
    };
    std::map<int, Stream> _streams;
};

class Primitive : public Ref {
public:
    // Null without vertex data; indices may be null.
    static Primitive* create(VertexData* verts, IndexBuffer* indices, int type);
    ~Primitive() override;

    void draw();
    void setStart(int start) { _start = start; }
    void setCount(int count) { _count = count; }
    int getStart() const { return _start; }
    int getCount() const { return _count; }
    int getType() const { return _type; }

private:
    Primitive() = default;
    VertexData* _verts = nullptr;
    IndexBuffer* _indices = nullptr;
    // Start and count are in indices when there is an index buffer, otherwise in vertices.
    int _start = 0;
    // Stays 0 until setCount, so a new primitive draws nothing.
    int _count = 0;
    int _type = 0;
};

} // namespace ge
