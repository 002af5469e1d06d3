/*
 * Keeps quads in a plain memory array and draws them from a GL vertex buffer that is brought up to
 * date at draw time. The editing methods change memory and raise the dirty mark through changed();
 * the next draw that has something to show uploads the quads and then issues indexed draws. The
 * index array follows a fixed pattern, so it is rebuilt on initialising and resizing, not on
 * edits. Edits with a position or amount out of range return without changing anything.
 * Initialising, resizing, drawing and destruction call GL and need its context.
 */
#include "engine/renderer/TextureAtlas.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <vector>

namespace ge {

namespace {

// Points the attributes at the quads from firstQuad on (the bound array buffer).
void setQuadLayout(std::int64_t firstQuad)
{
    // One vertex is three position floats (12 bytes), four colour bytes and two texture floats,
    // hence the offsets 0, 12 and 16. They must match the layout of V3F_C4B_T2F.
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    const auto at = [firstQuad](std::size_t offset) {
        return reinterpret_cast<const void*>(static_cast<std::size_t>(firstQuad) * sizeof(V3F_C4B_T2F_Quad) + offset);
    };
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride, at(0));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(12));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride, at(16));
}

// True means refused. Both ends of the range are allowed, so a capacity of 0 passes.
bool refuseCapacity(std::int64_t capacity, std::int64_t most)
{
    if (capacity <= most && capacity >= 0)
        return false;
    log("TextureAtlas: a capacity of %lld quads is outside 0 to %lld", static_cast<long long>(capacity),
        static_cast<long long>(most));
    return true;
}

} // namespace

TextureAtlas::~TextureAtlas()
{
    releaseStorage();
    if (_texture)
        _texture->release();
}

void TextureAtlas::releaseStorage()
{
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
    // Both buffers are generated by one call, so the first name answers for the pair.
    if (_buffersVBO[0])
        glDeleteBuffers(2, _buffersVBO);
    _buffersVBO[0] = _buffersVBO[1] = 0;
    if (_vao) {
        GL::ext().deleteVertexArrays(1, &_vao);
        GL::bindVAO(0);
    }
    _vao = 0;
}

std::string TextureAtlas::getDescription() const
{
    char text[64];
    std::snprintf(text, sizeof text, "<TextureAtlas | totalQuads = %d>", static_cast<int>(_totalQuads));
    return text;
}

bool TextureAtlas::initWithTexture(Texture2D* texture, std::int64_t capacity)
{
    // Checked before anything is released, so a refused capacity leaves the atlas as it was.
    if (refuseCapacity(capacity, _mostQuads))
        return false;
    // Initialised again (a script may): the quads and buffers before go.
    releaseStorage();
    _capacity = _totalQuads = 0;
    auto* quads =
        static_cast<V3F_C4B_T2F_Quad*>(std::calloc(static_cast<std::size_t>(capacity), sizeof(V3F_C4B_T2F_Quad)));
    auto* indices = static_cast<unsigned short*>(
        std::calloc(static_cast<std::size_t>(std::min(capacity, QUADS_PER_DRAW)) * 6, sizeof(unsigned short)));
    // A calloc of zero elements may return null, which is no failure; hence the test on the
    // capacity.
    if ((!quads || !indices) && capacity > 0) {
        // The atlas stays empty: no capacity over storage that is not there.
        std::free(quads);
        std::free(indices);
        setTexture(nullptr);
        return false;
    }
    _quads = quads;
    _indices = indices;
    _capacity = capacity;
    setTexture(texture);
    setupIndices();
    if (GL::useVAO())
        setupVBOandVAO();
    else {
        glGenBuffers(2, _buffersVBO);
        mapBuffers();
    }
    changed();
    return true;
}

void TextureAtlas::setTexture(Texture2D* texture)
{
    assignRetained(_texture, texture);
}

std::int64_t TextureAtlas::indexedQuads() const
{
    // With a capacity of 20000 this is 16384 quads, or 98304 indices; the other 3616 quads reuse
    // them from a later vertex base.
    return std::min(_capacity, QUADS_PER_DRAW);
}

void TextureAtlas::setupIndices()
{
    fillQuadIndices(_indices, indexedQuads());
}

void TextureAtlas::setupVBOandVAO()
{
    GL::ext().genVertexArrays(1, &_vao);
    GL::bindVAO(_vao);
    glGenBuffers(2, _buffersVBO);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F_Quad) * _capacity, _quads, GL_DYNAMIC_DRAW);
    for (int i = 0; i < 3; ++i)
        glEnableVertexAttribArray(i);
    setQuadLayout(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(unsigned short) * indexedQuads() * 6, _indices, GL_STATIC_DRAW);
    // The vertex array records its index buffer binding, so it is unbound first. Clearing
    // GL_ELEMENT_ARRAY_BUFFER while it was still bound would strip the indices from it.
    GL::bindVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TextureAtlas::mapBuffers()
{
    // With no vertex array bound, the index buffer bindings below cannot alter one. The buffer
    // names stay the same, so a layout recorded earlier remains valid for the new storage.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F_Quad) * _capacity, _quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(unsigned short) * indexedQuads() * 6, _indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TextureAtlas::updateQuad(const V3F_C4B_T2F_Quad& quad, std::int64_t index)
{
    if (index < 0 || index >= _capacity)
        return;
    // Writing past the count extends it: index 5 in an atlas of 3 quads makes the count 6, and
    // quads 3 and 4 show whatever the array holds there.
    _totalQuads = std::max(index + 1, _totalQuads);
    _quads[index] = quad;
    changed();
}

void TextureAtlas::insertQuad(const V3F_C4B_T2F_Quad& quad, std::int64_t index)
{
    if (index < 0 || index > _totalQuads || _totalQuads >= _capacity)
        return;
    ++_totalQuads;
    // The count is already raised here. Inserting at 1 into 4 quads gives 5 - 1 - 1 = 3, so quads
    // 1 to 3 move to 2 to 4.
    const std::int64_t remaining = _totalQuads - 1 - index;
    if (remaining > 0)
        std::memmove(&_quads[index + 1], &_quads[index], sizeof(V3F_C4B_T2F_Quad) * remaining);
    _quads[index] = quad;
    changed();
}

void TextureAtlas::removeQuadAtIndex(std::int64_t index)
{
    removeQuadsAtIndex(index, 1);
}

void TextureAtlas::removeQuadsAtIndex(std::int64_t index, std::int64_t amount)
{
    if (index < 0 || amount < 1 || index + amount > _totalQuads)
        return;
    // Removing 3 quads at 2 from 10 leaves 5 behind the gap, and quads 5 to 9 move to 2 to 6.
    // Slots past the new count keep their old contents.
    const std::int64_t remaining = _totalQuads - (index + amount);
    _totalQuads -= amount;
    if (remaining > 0)
        std::memmove(&_quads[index], &_quads[index + amount], sizeof(V3F_C4B_T2F_Quad) * remaining);
    changed();
}

bool TextureAtlas::resizeCapacity(std::int64_t capacity)
{
    if (capacity == _capacity)
        return true;
    if (refuseCapacity(capacity, _mostQuads))
        return false;
    const std::int64_t old = _capacity;
    _totalQuads = std::min(_totalQuads, capacity);
    // Set before the reallocations because indexedQuads() reads it.
    _capacity = capacity;
    // A capacity of 0 still asks for one element: realloc to size zero may return null, which
    // would read as a failure below.
    auto* quads = static_cast<V3F_C4B_T2F_Quad*>(
        std::realloc(_quads, sizeof(V3F_C4B_T2F_Quad) * static_cast<std::size_t>(capacity ? capacity : 1)));
    auto* indices = static_cast<unsigned short*>(
        std::realloc(_indices, sizeof(unsigned short) * static_cast<std::size_t>(capacity ? indexedQuads() * 6 : 1)));
    if (!quads || !indices) {
        // A failed realloc leaves the old block allocated while a successful one has replaced it,
        // so whichever pointer is live is freed. The atlas ends up empty with a capacity of 0.
        std::free(quads ? quads : _quads);
        std::free(indices ? indices : _indices);
        _quads = nullptr;
        _indices = nullptr;
        _capacity = _totalQuads = 0;
        return false;
    }
    _quads = quads;
    _indices = indices;
    // realloc leaves the added part uninitialised; growing from 4 to 10 clears quads 4 to 9.
    if (capacity > old)
        std::fill_n(&_quads[old], capacity - old, V3F_C4B_T2F_Quad());
    setupIndices();
    mapBuffers();
    changed();
    return true;
}

void TextureAtlas::moveQuadsFromIndex(std::int64_t oldIndex, std::int64_t amount, std::int64_t newIndex)
{
    if (oldIndex == newIndex || amount < 1 || oldIndex < 0 || newIndex < 0 || oldIndex + amount > _totalQuads ||
        newIndex + amount > _totalQuads)
        return;
    // The moved run is set aside, the quads between the two places close the gap, and the run is
    // written back. Moving 2 quads from 1 to 4 shifts quads 3 to 5 down to 1 to 3, then fills 4
    // and 5.
    std::vector<V3F_C4B_T2F_Quad> saved(_quads + oldIndex, _quads + oldIndex + amount);
    if (newIndex > oldIndex)
        std::memmove(&_quads[oldIndex], &_quads[oldIndex + amount], sizeof(V3F_C4B_T2F_Quad) * (newIndex - oldIndex));
    else
        std::memmove(&_quads[newIndex + amount], &_quads[newIndex], sizeof(V3F_C4B_T2F_Quad) * (oldIndex - newIndex));
    std::memcpy(&_quads[newIndex], saved.data(), sizeof(V3F_C4B_T2F_Quad) * amount);
    changed();
}

void TextureAtlas::moveQuadsFromIndex(std::int64_t index, std::int64_t newIndex)
{
    // Moves the whole tail from index on and leaves the count alone. The bound is the capacity, so
    // a gap can be opened: with 6 quads, moving 2 to 5 puts quads 2 to 5 at 5 to 8 and needs a
    // capacity of 9.
    if (index < 0 || newIndex < 0 || index > _totalQuads || newIndex + (_totalQuads - index) > _capacity)
        return;
    std::memmove(&_quads[newIndex], &_quads[index], sizeof(V3F_C4B_T2F_Quad) * (_totalQuads - index));
    changed();
}

void TextureAtlas::clearQuadRange(std::int64_t index, std::int64_t amount)
{
    // Bounded by the capacity rather than the count, so slots not yet in use can be cleared as
    // well.
    if (index < 0 || amount < 1 || index + amount > _capacity)
        return;
    std::fill_n(&_quads[index], amount, V3F_C4B_T2F_Quad());
    changed();
}

void TextureAtlas::addToTotalQuads(std::int64_t amount)
{
    _totalQuads = std::min(std::max(_totalQuads + amount, std::int64_t{0}), _capacity);
    ++_changes;
}

void TextureAtlas::drawNumberOfQuads(std::int64_t count, std::int64_t start)
{
    const QuadRange range{start, count};
    drawQuadRanges(&range, 1);
}

void TextureAtlas::drawQuadRanges(const QuadRange* ranges, std::size_t rangeCount)
{
    // A range that starts outside the capacity is skipped whole; one that merely runs over the end
    // is cut in the loop below.
    const auto drawable = [this](const QuadRange& range) {
        return range.first >= 0 && range.first < _capacity && range.count > 0;
    };
    if (!_texture || std::none_of(ranges, ranges + rangeCount, drawable))
        return;
    GL::bindTexture2D(_texture->getName());
    const bool vao = GL::useMapBuffer();
    if (vao) {
        if (_dirty) {
            glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
            // Passing null gives the buffer fresh storage, so the driver need not wait for earlier
            // draws that still read the old contents.
            glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F_Quad) * _capacity, nullptr, GL_DYNAMIC_DRAW);
            void* buffer = GL::ext().mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
            if (buffer)
                std::memcpy(buffer, _quads, sizeof(V3F_C4B_T2F_Quad) * _totalQuads);
            GL::ext().unmapBuffer(GL_ARRAY_BUFFER);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            _dirty = false;
        }
        GL::bindVAO(_vao);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        if (_dirty) {
            glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(V3F_C4B_T2F_Quad) * _totalQuads, _quads);
            _dirty = false;
        }
        GL::enableVertexAttribs(0b111);
        setQuadLayout(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    }
    // Past the first QUADS_PER_DRAW quads the attributes start further on,
    // so that the same indices reach every run of quads.
    std::int64_t layoutBase = 0, draws = 0, drawn = 0;
    for (std::size_t r = 0; r < rangeCount; ++r) {
        if (!drawable(ranges[r]))
            continue;
        const std::int64_t start = ranges[r].first;
        // The count is compared with the room left rather than added to the start first, so a huge
        // count cannot overflow.
        const std::int64_t end = start + std::min(ranges[r].count, _capacity - start);
        for (std::int64_t first = start; first < end; ++draws) {
            // A draw stops at a multiple of QUADS_PER_DRAW. For 1000 quads from 16000, the first
            // pass has base 0 and draws 384 quads from byte offset 192000 of the indices; the
            // second has base 16384 and draws the other 616 from offset 0.
            const std::int64_t base = first / QUADS_PER_DRAW * QUADS_PER_DRAW;
            const std::int64_t quads = std::min(end, base + QUADS_PER_DRAW) - first;
            if (base != layoutBase) {
                // glVertexAttribPointer takes the buffer bound at the call, and the vertex array
                // path has none bound by now.
                glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
                setQuadLayout(base);
                layoutBase = base;
            }
            const auto offset = reinterpret_cast<const void*>(static_cast<std::intptr_t>(first - base) * 6 *
                                                              static_cast<std::intptr_t>(sizeof(unsigned short)));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT, offset);
            first += quads;
            drawn += quads;
        }
    }
    if (vao) {
        if (layoutBase != 0)
            setQuadLayout(0); // the vertex array keeps the layout for the next draw
        GL::bindVAO(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!vao)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GL::callCounts().drawCalls += draws;
    if (Director::hasInstance())
        if (Renderer* renderer = Director::getInstance()->getRenderer()) {
            renderer->addDrawnBatches(draws);
            renderer->addDrawnVertices(drawn * 6);
        }
}

} // namespace ge
