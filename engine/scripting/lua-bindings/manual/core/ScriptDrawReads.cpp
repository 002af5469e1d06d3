/*
 * Works out how far a draw call would make GL read, using the current GL state and copies of what
 * scripts uploaded. recordBufferData keeps those copies in one map keyed by buffer name, and
 * largestBoundIndex scans the copy of the bound element buffer. That largest index plus one is the
 * vertex count drawReadsPastArrays expects, which it compares with the size of each buffer the
 * program reads. ClientArraysOff changes the enabled arrays for the span of a draw and puts them
 * back. The functions that query GL need a current context, and the map has no lock.
 */
#include "engine/scripting/lua-bindings/manual/core/ScriptDrawReads.h"

// The targets of later versions, which the context may offer.
#include <GLES3/gl32.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace ge::lua {
namespace {

// The zero start matters: GL writes nothing for a query it rejects, so a binding the context does
// not know reads as no buffer bound.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLint attribute(GLuint index, GLenum name)
{
    GLint value = 0;
    glGetVertexAttribiv(index, name, &value);
    return value;
}

// Serves vertex components and indices alike. GL_FLOAT, GL_FIXED and GL_UNSIGNED_INT take the
// default of 4.
std::int64_t bytesOf(GLenum type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    default: return 4;
    }
}

// How many attribute locations a program input of this type takes.
GLint locationsOf(GLenum type)
{
    // A matrix input takes one location for each column.
    switch (type) {
    case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_MAT3: return 3;
    case GL_FLOAT_MAT4: return 4;
    default: return 1;
    }
}

// The attribute locations the program in use reads, as bits.
std::vector<bool> locationsRead(GLuint program, GLint most)
{
    // With program 0 the queries below fail and the count stays 0, so no location is marked.
    std::vector<bool> read(static_cast<std::size_t>(most), false);
    GLint count = 0;
    GLint length = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &length);
    // At least one character, so that name.back() is valid for a program without attributes.
    std::vector<GLchar> name(static_cast<std::size_t>(std::max(length, 1)), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), nullptr, &size, &type,
                          name.data());
        name.back() = '\0';
        const GLint location = glGetAttribLocation(program, name.data());
        // Built-in inputs have location -1 and are skipped. A mat3 at location 2 marks 2, 3 and 4,
        // an array repeats that for each element, and `most` keeps the writes inside the vector.
        for (GLint l = location; location >= 0 && l < location + locationsOf(type) * std::max(size, 1) && l < most; ++l)
            read[static_cast<std::size_t>(l)] = true;
    }
    return read;
}

// Borrows the GL_ARRAY_BUFFER binding and restores it, so the caller's next upload still reaches
// its own buffer. Attribute arrays keep the buffer they were set up with and are not affected.
std::int64_t bufferSize(GLuint buffer)
{
    const GLint bound = integer(GL_ARRAY_BUFFER_BINDING);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
    return size;
}

// Pairs the value given to glBindBuffer with the different value that glGetIntegerv needs to tell
// which buffer is bound there.
struct BufferTarget {
    GLenum target;
    GLenum binding; // the query of the buffer bound there
    const char* name;
};

// Every target glBindBuffer takes up to ES 3.2: a script fills the buffer
// bound at any of them through gl.bufferData and gl.bufferSubData, and may
// bind it for indices later.
constexpr BufferTarget kBufferTargets[] = {
    {GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, "GL_ARRAY_BUFFER"},
    {GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING, "GL_ELEMENT_ARRAY_BUFFER"},
    {GL_COPY_READ_BUFFER, GL_COPY_READ_BUFFER_BINDING, "GL_COPY_READ_BUFFER"},
    {GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER_BINDING, "GL_COPY_WRITE_BUFFER"},
    {GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING, "GL_PIXEL_PACK_BUFFER"},
    {GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING, "GL_PIXEL_UNPACK_BUFFER"},
    {GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING, "GL_UNIFORM_BUFFER"},
    {GL_TRANSFORM_FEEDBACK_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, "GL_TRANSFORM_FEEDBACK_BUFFER"},
    {GL_ATOMIC_COUNTER_BUFFER, GL_ATOMIC_COUNTER_BUFFER_BINDING, "GL_ATOMIC_COUNTER_BUFFER"},
    {GL_SHADER_STORAGE_BUFFER, GL_SHADER_STORAGE_BUFFER_BINDING, "GL_SHADER_STORAGE_BUFFER"},
    {GL_DRAW_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER_BINDING, "GL_DRAW_INDIRECT_BUFFER"},
    {GL_DISPATCH_INDIRECT_BUFFER, GL_DISPATCH_INDIRECT_BUFFER_BINDING, "GL_DISPATCH_INDIRECT_BUFFER"},
    {GL_TEXTURE_BUFFER, GL_TEXTURE_BUFFER_BINDING, "GL_TEXTURE_BUFFER"},
};

const BufferTarget* bufferTarget(GLenum target)
{
    for (const BufferTarget& t : kBufferTargets)
        if (t.target == target)
            return &t;
    return nullptr;
}

// What scripts put in buffers, by buffer name.
std::unordered_map<GLuint, std::vector<unsigned char>>& bufferData()
{
    // No entry means the contents are unknown, which differs from an entry of zero bytes. Entries
    // stay until forgetBufferData removes them.
    static std::unordered_map<GLuint, std::vector<unsigned char>> data;
    return data;
}

} // namespace

std::string drawReadsPastArrays(std::int64_t vertices)
{
    const GLuint program = static_cast<GLuint>(integer(GL_CURRENT_PROGRAM));
    // Tested before the vertex count, so a missing program is reported even for an empty draw.
    if (program == 0)
        return "no program is in use";
    if (vertices <= 0)
        return {};
    const GLint most = integer(GL_MAX_VERTEX_ATTRIBS);
    const std::vector<bool> read = locationsRead(program, most);
    for (GLint i = 0; i < most; ++i) {
        const GLuint index = static_cast<GLuint>(i);
        // A disabled array makes GL use the attribute's constant value, and an array the program
        // does not read is not fetched, so neither can run past a buffer.
        if (!read[static_cast<std::size_t>(i)] || !attribute(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED))
            continue;
        const GLint buffer = attribute(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING);
        if (buffer == 0)
            return "attribute " + std::to_string(i) + " is an enabled array with no buffer behind it";
        void* pointer = nullptr;
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        // With a buffer behind the attribute, the "pointer" is a byte offset into that buffer.
        const auto offset = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(pointer));
        const std::int64_t element = attribute(index, GL_VERTEX_ATTRIB_ARRAY_SIZE) *
                                     bytesOf(static_cast<GLenum>(attribute(index, GL_VERTEX_ATTRIB_ARRAY_TYPE)));
        const std::int64_t stride = attribute(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE);
        // The last vertex needs only its element, not a full stride. Two floats at offset 12 with
        // stride 20 and 4 vertices need 12 + 20 * 3 + 8 = 80 bytes, so a buffer of exactly 80
        // passes. A stride of 0 means tightly packed, so the element size steps instead.
        const std::int64_t needed = offset + (stride ? stride : element) * (vertices - 1) + element;
        const std::int64_t held = bufferSize(static_cast<GLuint>(buffer));
        if (needed > held)
            return "attribute " + std::to_string(i) + " reads " + std::to_string(needed) + " bytes of a buffer of " +
                   std::to_string(held) + " for " + std::to_string(vertices) + " vertices";
    }
    return {};
}

// The choice depends on the program in use at this moment, so create the object after
// glUseProgram. Without a program every enabled array that has no buffer is switched off. Arrays
// the program does read stay on, and drawReadsPastArrays reports those.
ClientArraysOff::ClientArraysOff()
{
    const GLuint program = static_cast<GLuint>(integer(GL_CURRENT_PROGRAM));
    const GLint most = integer(GL_MAX_VERTEX_ATTRIBS);
    const std::vector<bool> read = locationsRead(program, most);
    for (GLint i = 0; i < most; ++i) {
        const GLuint index = static_cast<GLuint>(i);
        if (!read[static_cast<std::size_t>(i)] && attribute(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED) &&
            attribute(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) == 0) {
            glDisableVertexAttribArray(index);
            _off.push_back(index);
        }
    }
}

// Enabled flags belong to the bound vertex array object, so the one bound at construction must be
// bound here too.
ClientArraysOff::~ClientArraysOff()
{
    for (GLuint index : _off)
        glEnableVertexAttribArray(index);
}

// Call it after the GL upload, while the buffer is still bound, since a whole upload is checked
// against the size GL now reports. A whole upload needs offset 0: with a larger one the bounds
// test below drops the data and leaves zeros.
void recordBufferData(GLenum target, GLintptr offset, const void* data, GLsizeiptr bytes, bool whole)
{
    const BufferTarget* followed = bufferTarget(target);
    if (!followed)
        return; // never bound: gl._bindBuffer refuses it
    const GLuint buffer = static_cast<GLuint>(integer(followed->binding));
    if (buffer == 0)
        return;
    if (whole) {
        // What GL took: a refused upload leaves the buffer as it was.
        GLint size = 0;
        glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
        if (size != bytes) {
            // The old copy goes too, so later indexed draws from this buffer are answered with -1
            // until a whole upload succeeds.
            forgetBufferData(buffer);
            return;
        }
        // Starts as zeros, and stays so when data is null, until partial updates fill it.
        bufferData()[buffer].assign(static_cast<std::size_t>(bytes), 0);
    }
    const auto found = bufferData().find(buffer);
    // A partial update to a buffer with no copy is ignored, because the rest of its contents would
    // be unknown.
    if (found == bufferData().end())
        return;
    std::vector<unsigned char>& copy = found->second;
    // GL refuses an update past the buffer's end; so does the copy.
    if (offset < 0 || bytes < 0 || static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(bytes) > copy.size())
        return;
    if (data && bytes > 0)
        std::memcpy(copy.data() + offset, data, static_cast<std::size_t>(bytes));
}

bool followsBufferTarget(GLenum target)
{
    return bufferTarget(target) != nullptr;
}

// Built from the table the check searches, so the message and the check agree.
std::string followedBufferTargets()
{
    std::string names;
    for (const BufferTarget& t : kBufferTargets)
        names += (names.empty() ? "" : ", ") + std::string(t.name);
    return names;
}

void forgetBufferData(GLuint buffer)
{
    bufferData().erase(buffer);
}

// `why` must not be null. A count of 0 also gives -1 but leaves *why untouched, so the caller has
// to tell that case apart by the count.
std::int64_t largestBoundIndex(GLsizei count, GLenum type, std::string* why)
{
    const GLuint buffer = static_cast<GLuint>(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    const auto found = bufferData().find(buffer);
    // Covers buffer 0 as well, since recordBufferData stores nothing under that name.
    if (found == bufferData().end()) {
        *why = "the bound element array buffer holds no indices given through gl.bufferData";
        return -1;
    }
    const std::vector<unsigned char>& bytes = found->second;
    const std::int64_t size = bytesOf(type);
    // Computed in 64 bits so a large count cannot wrap. Six GL_UNSIGNED_SHORT indices need 12
    // bytes, counted from the start of the buffer.
    if (static_cast<std::int64_t>(count) * size > static_cast<std::int64_t>(bytes.size())) {
        *why = std::to_string(count) + " indices read past the element array buffer's " + std::to_string(bytes.size()) +
               " bytes";
        return -1;
    }
    std::int64_t largest = -1;
    for (GLsizei i = 0; i < count; ++i) {
        const unsigned char* at = bytes.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
        std::uint32_t value = 0;
        if (size == 1)
            value = at[0];
        else if (size == 2) {
            std::uint16_t v = 0;
            // Copied rather than read through a cast pointer, which would break the alignment and
            // aliasing rules.
            std::memcpy(&v, at, 2);
            value = v;
        } else
            std::memcpy(&value, at, 4);
        // Compared in 64 bits, so an index of 4294967295 stays positive and cannot be mistaken for
        // the -1 of a failure.
        largest = std::max<std::int64_t>(largest, value);
    }
    return largest;
}

} // namespace ge::lua
