/*
 * Stores vertex and index data in GL buffer objects and issues the draw calls that read them. A
 * buffer gets its full storage when it is created, and update calls then fill clipped ranges of
 * it. VertexData maps attribute locations to buffers; Primitive has it set the attribute pointers,
 * binds the optional index buffer and draws. References run downwards: a Primitive retains its
 * VertexData and IndexBuffer, and a VertexData retains its buffers. Creating, updating, drawing
 * and destroying buffers need a current GL context.
 */
#include "engine/renderer/VertexIndexBuffer.h"

#include "engine/renderer/GLStateCache.h"

#include <GLES2/gl2.h>
#include <new>

namespace ge {

namespace {

// Clips (count, begin) to a buffer of total elements; false when nothing is left.
bool clipRange(int total, int* count, int* begin)
{
    if (*begin < 0)
        *begin = 0;
    // With total 10, count 5 and begin 8, count becomes 2. With begin 12 it becomes -2, which the
    // final test reports as nothing left.
    if (*begin + *count > total)
        *count = total - *begin;
    return *count > 0;
}

void deleteBuffer(std::uint32_t* name)
{
    // Name 0 stands for no buffer, so GL is asked only about a real name. Resetting it to 0 makes
    // a second call harmless.
    if (*name && glIsBuffer(*name))
        glDeleteBuffers(1, name);
    *name = 0;
}

} // namespace

VertexBuffer* VertexBuffer::create(int sizePerVertex, int vertexNumber, std::uint32_t usage)
{
    if (sizePerVertex <= 0 || vertexNumber <= 0)
        return nullptr;
    auto* buffer = new (std::nothrow) VertexBuffer();
    if (!buffer)
        return nullptr;
    buffer->_sizePerVertex = sizePerVertex;
    buffer->_vertexNumber = vertexNumber;
    buffer->_usage = usage;
    glGenBuffers(1, &buffer->_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->_vbo);
    // Null data reserves the whole store without filling it; glBufferSubData in updateVertices can
    // write into a store but not enlarge it. The cast comes before the multiplication so that the
    // byte size is not computed in int.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizePerVertex) * vertexNumber, nullptr, usage);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The creation reference goes to the autorelease pool, so a caller that keeps the buffer must
    // retain it.
    buffer->autorelease();
    return buffer;
}

VertexBuffer::~VertexBuffer()
{
    deleteBuffer(&_vbo);
}

bool VertexBuffer::updateVertices(const void* verts, int count, int begin)
{
    if (!verts || count < 1 || !clipRange(_vertexNumber, &count, &begin))
        return false;
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    // GL counts in bytes here: with 20-byte vertices, begin 3 and count 2 write 40 bytes at offset
    // 60.
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(begin) * _sizePerVertex,
                    static_cast<GLsizeiptr>(count) * _sizePerVertex, verts);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

IndexBuffer* IndexBuffer::create(IndexType type, int number, std::uint32_t usage)
{
    if (number < 1)
        return nullptr;
    auto* buffer = new (std::nothrow) IndexBuffer();
    if (!buffer)
        return nullptr;
    // Must be set before the allocation below, because getSizePerIndex reads it: 100 indices take
    // 200 bytes as 16-bit and 400 as 32-bit.
    buffer->_type = type;
    buffer->_indexNumber = number;
    buffer->_usage = usage;
    glGenBuffers(1, &buffer->_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->_vbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(number) * buffer->getSizePerIndex(), nullptr, usage);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    buffer->autorelease();
    return buffer;
}

IndexBuffer::~IndexBuffer()
{
    deleteBuffer(&_vbo);
}

bool IndexBuffer::updateIndices(const void* indices, int count, int begin)
{
    if (!indices || count < 1 || !clipRange(_indexNumber, &count, &begin))
        return false;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _vbo);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(begin) * getSizePerIndex(),
                    static_cast<GLsizeiptr>(count) * getSizePerIndex(), indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

VertexData* VertexData::create()
{
    auto* data = new (std::nothrow) VertexData();
    if (data)
        data->autorelease();
    return data;
}

VertexData::~VertexData()
{
    for (auto& entry : _streams)
        entry.second.buffer->release();
}

bool VertexData::setStream(VertexBuffer* buffer, const VertexStreamAttribute& stream)
{
    if (!buffer)
        return false;
    // Retained before the old entry is released, so setting the same buffer again for a semantic
    // cannot destroy it in between.
    buffer->retain();
    auto it = _streams.find(stream.semantic);
    if (it != _streams.end()) {
        it->second.buffer->release();
        it->second = {buffer, stream};
    } else {
        _streams[stream.semantic] = {buffer, stream};
    }
    return true;
}

void VertexData::use()
{
    std::uint32_t flags = 0;
    // One bit per attribute location: semantics 0 and 2 give flags 5. The shift is defined only
    // for semantics 0 to 31.
    for (const auto& entry : _streams)
        flags |= 1u << entry.first;
    GL::enableVertexAttribs(flags);
    std::uint32_t lastVBO = 0;
    bool first = true;
    for (const auto& entry : _streams) {
        const Stream& s = entry.second;
        // glVertexAttribPointer records whichever array buffer is bound, so the right one has to
        // be bound first. Consecutive streams from one buffer share a bind, and first forces the
        // initial one whatever the buffer's name is.
        if (first || s.buffer->getVBO() != lastVBO) {
            glBindBuffer(GL_ARRAY_BUFFER, s.buffer->getVBO());
            lastVBO = s.buffer->getVBO();
            first = false;
        }
        // While a buffer is bound, GL takes the last argument as a byte offset into it and not as
        // an address.
        glVertexAttribPointer(s.attribute.semantic, s.attribute.size, s.attribute.type,
                              s.attribute.normalize ? GL_TRUE : GL_FALSE, s.buffer->getSizePerVertex(),
                              reinterpret_cast<const void*>(static_cast<std::intptr_t>(s.attribute.offset)));
    }
}

Primitive* Primitive::create(VertexData* verts, IndexBuffer* indices, int type)
{
    if (!verts)
        return nullptr;
    auto* primitive = new (std::nothrow) Primitive();
    if (!primitive)
        return nullptr;
    verts->retain();
    primitive->_verts = verts;
    // Indices are optional; without them draw takes the vertices in order.
    if (indices)
        indices->retain();
    primitive->_indices = indices;
    primitive->_type = type;
    primitive->autorelease();
    return primitive;
}

Primitive::~Primitive()
{
    if (_verts)
        _verts->release();
    if (_indices)
        _indices->release();
}

void Primitive::draw()
{
    if (!_verts)
        return;
    _verts->use();
    if (_indices) {
        const GLenum type =
            _indices->getType() == IndexBuffer::IndexType::INDEX_TYPE_UINT_32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices->getVBO());
        // _start counts indices but GL wants bytes: start 6 with 16-bit indices is offset 12.
        glDrawElements(_type, _count, type,
                       reinterpret_cast<const void*>(static_cast<std::intptr_t>(_start) * _indices->getSizePerIndex()));
    } else {
        glDrawArrays(_type, _start, _count);
    }
    ++GL::callCounts().drawCalls;
    // Leaves both targets unbound, so that later client-side pointers are not read as offsets into
    // these buffers.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace ge
