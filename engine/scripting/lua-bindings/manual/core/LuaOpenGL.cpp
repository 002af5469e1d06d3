// The "gl" table: one Lua function per OpenGL ES 2 entry point, for the draw
// handlers of GL nodes. Plain entry points are bound from their C signature
// (numbers converted to each parameter's type); the ones that take arrays,
// strings or give results have functions of their own. Every size a script
// gives is checked against what GL will read or write before GL is called.
#include "engine/foundation/WholeNumber.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/scripting/lua-bindings/manual/core/LuaOpenGL.h"
#include "engine/scripting/lua-bindings/manual/core/ScriptDrawReads.h"

#include <GLES2/gl2.h>
#include <lua.hpp>
#include <tolua++.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// ---- argument checks and reads

[[noreturn]] void argumentError(lua_State* L, const char* glName, tolua_Error* error)
{
    lua_argument_error(L, glName, error);
    std::abort(); // the error unwinds; this is never reached
}

// Bindings call this before they read anything. Once it returns, the arguments have the types
// given by the letters and none is left over; otherwise a script error has been raised.
void check(lua_State* L, const char* glName, const char* types)
{
    lua_check_arguments(L, glName, types);
}

// Numbers are truncated toward zero to 32 bits, unsigned for enumerations
// and names, signed for the rest; floats stay floats.
template <class T>
T numberArg(lua_State* L, int index)
{
    const double value = lua_tonumber(L, index);
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(value);
    } else {
        if constexpr (std::is_unsigned_v<T>) {
            // NaN would pass both comparisons below unclamped, and converting it to an integer is
            // undefined, so it is caught first.
            if (std::isnan(value))
                return 0;
            // Values outside the range are clamped because converting them directly would be
            // undefined: 3.9 gives 3, -1 gives 0 and 4294967296 gives 4294967295.
            const double t = std::trunc(value);
            return static_cast<T>(static_cast<std::uint32_t>(t <= 0 ? 0 : t >= 4294967295.0 ? 4294967295.0 : t));
        } else {
            return static_cast<T>(ge::wholeNumber(value, 0));
        }
    }
}

// A count of table elements the binding copies for GL (and GL reads):
// beyond what any script table holds it is refused as a negative one is,
// rather than sizing an allocation of gigabytes.
constexpr GLint kMostElements = 1 << 24;
GLint countArg(lua_State* L, int index)
{
    // The limit is 16777216 elements: that many pass, one more becomes -1. Negative counts come
    // through as they are, so callers need a single test for below zero.
    const GLint n = numberArg<GLint>(L, index);
    return n > kMostElements ? -1 : n;
}

// Entries 1 to n of the table at the index as elements of type T.
template <class T>
std::vector<T> arrayArg(lua_State* L, int index, std::int32_t n)
{
    // A count of zero or less gives an empty vector. Holes in the table and values that are not
    // numbers read as 0, so the result always has n elements and the size checks made on n stay
    // valid.
    std::vector<T> values(static_cast<size_t>(n > 0 ? n : 0));
    for (std::int32_t i = 0; i < n; ++i) {
        lua_rawgeti(L, index, i + 1);
        const double value = lua_tonumber(L, -1);
        // Popping each value keeps the stack level; otherwise a long table would overrun the few
        // slots Lua guarantees a C function.
        lua_pop(L, 1);
        if constexpr (std::is_floating_point_v<T>)
            values[static_cast<size_t>(i)] = static_cast<T>(value);
        else
            values[static_cast<size_t>(i)] = static_cast<T>(ge::wholeNumber(value, 0));
    }
    return values;
}

// The data must really be an array of GLfloat or GLint as the flag says, since the pointer has
// lost its type. Element 0 goes to table entry 1.
void pushNumbers(lua_State* L, const void* data, size_t count, bool isFloat)
{
    lua_createtable(L, static_cast<int>(count), 0);
    for (size_t i = 0; i < count; ++i) {
        lua_pushnumber(L, isFloat ? static_cast<const GLfloat*>(data)[i] : static_cast<const GLint*>(data)[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

// ---- entry points bound from their signature

template <auto F>
struct Simple;

// Matching on the function pointer yields the result type and parameter types, so each entry point
// gets its own instance with its own name and its own lua_CFunction.
template <class R, class... Args, R (*F)(Args...)>
struct Simple<F> {
    // Null until simple() fills it, which happens while the list of functions is made and so
    // before a script can reach the function.
    static const char* name;

    template <size_t... I>
    static int call(lua_State* L, std::index_sequence<I...>)
    {
        // One 'n' for each parameter: glClearColor takes four, so its string is "nnnn" and a fifth
        // argument is an error.
        static const std::string types(sizeof...(Args), 'n');
        check(L, name, types.c_str());
        if constexpr (std::is_void_v<R>) {
            // Expands to one read per parameter, with pack index 0 reading Lua argument 1. The
            // reads leave the stack unchanged, so the unspecified order in which C++ evaluates
            // them does not matter.
            F(numberArg<Args>(L, static_cast<int>(I) + 1)...);
            return 0;
        } else if constexpr (std::is_same_v<R, GLboolean>) {
            // A GLboolean has to become a Lua boolean. Pushed as a number, a GL_FALSE from
            // glIsBuffer would be 0, which counts as true in Lua.
            lua_pushboolean(L, F(numberArg<Args>(L, static_cast<int>(I) + 1)...));
            return 1;
        } else {
            lua_pushnumber(L, static_cast<lua_Number>(F(numberArg<Args>(L, static_cast<int>(I) + 1)...)));
            return 1;
        }
    }
    static int function(lua_State* L) { return call(L, std::index_sequence_for<Args...>()); }
};

template <class R, class... Args, R (*F)(Args...)>
const char* Simple<F>::name = nullptr;

struct GlFunction {
    const char* luaName;
    lua_CFunction function;
};

// Binds the entry point and records its GL name for the error text.
template <auto F>
GlFunction simple(const char* luaName, const char* glName)
{
    Simple<F>::name = glName;
    return {luaName, &Simple<F>::function};
}

// ---- entry points with arrays, strings or results

int getSupportedExtensions(lua_State* L)
{
    check(L, "glGetSupportedExtensions", "");
    // glGetString gives null when it fails, for example with no current context; the script then
    // gets an empty table.
    const char* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::string extensions = text ? text : "";
    lua_newtable(L);
    int index = 1;
    size_t start = 0;
    // The loop runs one step past the last character so that the final word is ended too. Repeated
    // or trailing separators leave i equal to start and add no empty entry.
    for (size_t i = 0; i <= extensions.size(); ++i) {
        if (i == extensions.size() || extensions[i] == ' ' || extensions[i] == ',') {
            if (i > start) {
                lua_pushlstring(L, extensions.data() + start, i - start);
                lua_rawseti(L, -2, index++);
            }
            start = i + 1;
        }
    }
    return 1;
}

int bindAttribLocation(lua_State* L)
{
    check(L, "glBindAttribLocation", "nns");
    glBindAttribLocation(numberArg<GLuint>(L, 1), numberArg<GLuint>(L, 2), lua_tostring(L, 3));
    return 0;
}

int bindBuffer(lua_State* L)
{
    check(L, "glBindBuffer", "nn");
    const GLenum target = numberArg<GLenum>(L, 1);
    // What is filled through a target the binding does not follow could be
    // drawn from as indices it never saw.
    if (!ge::lua::followsBufferTarget(target)) {
        // Sixteen characters are enough: a 32-bit value needs at most "0x", eight digits and the
        // terminator, 11 in all. The text is made here because luaL_error has no hexadecimal
        // format.
        char named[16];
        std::snprintf(named, sizeof named, "0x%04X", target);
        return luaL_error(L, "gl._bindBuffer: target %s is not one of %s", named,
                          ge::lua::followedBufferTargets().c_str());
    }
    glBindBuffer(target, numberArg<GLuint>(L, 2));
    return 0;
}

int bufferData(lua_State* L)
{
    check(L, "glBufferData", "nntn");
    // The count is in floats, not bytes: 6 makes a buffer of 24 bytes. A negative or too large
    // count returns without calling GL.
    const GLint n = countArg(L, 2);
    if (n < 0)
        return 0;
    const std::vector<GLfloat> data = arrayArg<GLfloat>(L, 3, n);
    const GLenum target = numberArg<GLenum>(L, 1);
    glBufferData(target, static_cast<GLsizeiptr>(n) * 4, data.data(), numberArg<GLenum>(L, 4));
    // The same bytes go to the binding's own record, because the draw checks need to know what a
    // buffer holds. True marks a whole new content, while bufferSubData passes false for a part.
    ge::lua::recordBufferData(target, 0, data.data(), static_cast<GLsizeiptr>(n) * 4, true);
    return 0;
}

int bufferSubData(lua_State* L)
{
    check(L, "glBufferSubData", "nnnt");
    const GLint n = countArg(L, 3);
    if (n < 0)
        return 0;
    const std::vector<GLfloat> data = arrayArg<GLfloat>(L, 4, n);
    const GLenum target = numberArg<GLenum>(L, 1);
    // The offset is counted in floats like the length, so 3 starts at byte 12.
    const GLintptr offset = static_cast<GLintptr>(numberArg<GLint>(L, 2)) * 4;
    glBufferSubData(target, offset, static_cast<GLsizeiptr>(n) * 4, data.data());
    // The record gets the same byte offset as GL, or later index checks would look at different
    // contents from those drawn.
    ge::lua::recordBufferData(target, offset, data.data(), static_cast<GLsizeiptr>(n) * 4, false);
    return 0;
}

// The image size, float count and floats of a compressed upload, from
// sizeIndex on; false when GL would read past the floats given.
bool compressedData(lua_State* L, int sizeIndex, GLsizei* imageSize, std::vector<GLfloat>* data)
{
    // Three arguments in a row are read: the byte size at sizeIndex, the float count after it and
    // the table after that. With 3 floats, 12 bytes, an image size of 10 passes; with 2 floats, 8
    // bytes, it is refused.
    const GLint n = countArg(L, sizeIndex + 1);
    *imageSize = numberArg<GLsizei>(L, sizeIndex);
    // GL reads imageSize bytes from a buffer of n floats.
    if (n < 0 || *imageSize < 0 || static_cast<std::int64_t>(*imageSize) > static_cast<std::int64_t>(n) * 4)
        return false;
    *data = arrayArg<GLfloat>(L, sizeIndex + 2, n);
    return true;
}

int compressedTexImage2D(lua_State* L)
{
    check(L, "glCompressedTexImage2D", "nnnnnnnnt");
    GLsizei imageSize = 0;
    std::vector<GLfloat> data;
    // The data starts at argument 7 here, after six plain ones. In compressedTexSubImage2D it
    // starts at 8, because that call has an offset pair and no border.
    if (!compressedData(L, 7, &imageSize, &data))
        return 0;
    glCompressedTexImage2D(numberArg<GLenum>(L, 1), numberArg<GLint>(L, 2), numberArg<GLenum>(L, 3),
                           numberArg<GLsizei>(L, 4), numberArg<GLsizei>(L, 5), numberArg<GLint>(L, 6), imageSize,
                           data.data());
    return 0;
}

int compressedTexSubImage2D(lua_State* L)
{
    check(L, "glCompressedTexSubImage2D", "nnnnnnnnnt");
    GLsizei imageSize = 0;
    std::vector<GLfloat> data;
    if (!compressedData(L, 8, &imageSize, &data))
        return 0;
    glCompressedTexSubImage2D(numberArg<GLenum>(L, 1), numberArg<GLint>(L, 2), numberArg<GLint>(L, 3),
                              numberArg<GLint>(L, 4), numberArg<GLsizei>(L, 5), numberArg<GLsizei>(L, 6),
                              numberArg<GLenum>(L, 7), imageSize, data.data());
    return 0;
}

// One new object name from a glGen* entry point.
template <void (*Gen)(GLsizei, GLuint*)>
int generate(lua_State* L, const char* glName, const char* types)
{
    // Framebuffers and renderbuffers pass "n", so the script must give one number there, which is
    // checked but not used. Buffers and textures take no argument.
    check(L, glName, types);
    // Stays 0 if GL creates nothing, and 0 is never the name of a generated object.
    GLuint name = 0;
    Gen(1, &name);
    lua_pushnumber(L, name);
    return 1;
}

int createBuffer(lua_State* L)
{
    return generate<glGenBuffers>(L, "glGenBuffers", "");
}
int createFramebuffer(lua_State* L)
{
    return generate<glGenFramebuffers>(L, "glGenFramebuffers", "n");
}
int createRenderbuffer(lua_State* L)
{
    return generate<glGenRenderbuffers>(L, "glGenRenderbuffers", "n");
}
int createTexture(lua_State* L)
{
    return generate<glGenTextures>(L, "glGenTextures", "");
}

template <void (*Delete)(GLsizei, const GLuint*)>
int remove(lua_State* L, const char* glName)
{
    // The name is handed over as a list of one. GL silently ignores 0 and names that are not in
    // use.
    check(L, glName, "n");
    const GLuint name = numberArg<GLuint>(L, 1);
    Delete(1, &name);
    return 0;
}

int deleteBuffer(lua_State* L)
{
    remove<glDeleteBuffers>(L, "glDeleteBuffers");
    // The record must go with the buffer: GL may give the same name to a new buffer, which would
    // otherwise be checked against the old contents. The argument is still on the stack, so it can
    // be read again.
    ge::lua::forgetBufferData(numberArg<GLuint>(L, 1));
    return 0;
}
int deleteFramebuffer(lua_State* L)
{
    return remove<glDeleteFramebuffers>(L, "glDeleteFramebuffers");
}
int deleteRenderbuffer(lua_State* L)
{
    return remove<glDeleteRenderbuffers>(L, "glDeleteRenderbuffers");
}
int deleteTexture(lua_State* L)
{
    return remove<glDeleteTextures>(L, "glDeleteTextures");
}

// Returns 0 when no element array buffer is bound, which callers use as false.
GLuint boundElementBuffer()
{
    GLint buffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
    return static_cast<GLuint>(buffer);
}

// Pushes why a draw of the vertices up to `vertices` would read past the
// arrays set up for it; false when it would not.
bool pushWhyPast(lua_State* L, const char* luaName, std::int64_t vertices)
{
    // An empty text means the draw is allowed. Otherwise the message is left on top of the stack,
    // where the caller's lua_error picks it up.
    const std::string why = ge::lua::drawReadsPastArrays(vertices);
    if (why.empty())
        return false;
    lua_pushfstring(L, "%s: %s", luaName, why.c_str());
    return true;
}

// The same for indices read from the bound element array buffer.
bool pushWhyBoundIndicesPast(lua_State* L, GLsizei count, GLenum type)
{
    std::string why;
    // A negative result means the indices could not be accepted, with the reason in why. Otherwise
    // the largest index plus one is the number of vertices the arrays must hold: index 5 needs 6.
    const std::int64_t largest = ge::lua::largestBoundIndex(count, type, &why);
    if (largest < 0) {
        lua_pushfstring(L, "gl.drawElements: %s", why.c_str());
        return true;
    }
    return pushWhyPast(L, "gl.drawElements", largest + 1);
}

// The vertices checked run up to first + count: first 4 and count 6 need 10. The sum is made in 64
// bits because two large GLint values could overflow.
int drawArrays(lua_State* L)
{
    check(L, "glDrawArrays", "nnn");
    const GLenum mode = numberArg<GLenum>(L, 1);
    const GLint first = numberArg<GLint>(L, 2);
    const GLsizei count = numberArg<GLsizei>(L, 3);
    // GL refuses a negative first or count and draws nothing.
    if (first >= 0 && count > 0 && pushWhyPast(L, "gl.drawArrays", std::int64_t{first} + count))
        return lua_error(L);
    // Created after the check on purpose: a Lua error may leave the function without running
    // destructors, and this object has to be destroyed after the draw.
    ge::lua::ClientArraysOff off;
    glDrawArrays(mode, first, count);
    return 0;
}

template <class Index>
int drawIndexed(lua_State* L, GLenum mode, GLsizei count, GLenum type, GLint n)
{
    // With a table, GL reads count indices from it.
    if (n < count)
        return 0;
    // All n entries are copied, but only the first count are searched for the largest, since GL
    // reads no more than those. The test above makes sure that many exist.
    const std::vector<Index> indices = arrayArg<Index>(L, 5, n);
    if (count > 0) {
        const Index largest = *std::max_element(indices.begin(), indices.begin() + count);
        // Widened before adding 1: an index of 4294967295 would wrap to 0 in 32 bits and make the
        // draw look harmless.
        if (pushWhyPast(L, "gl.drawElements", std::int64_t{largest} + 1))
            return lua_error(L);
    }
    ge::lua::ClientArraysOff off;
    // A bound element buffer would turn the table's address into an offset
    // into that buffer.
    const GLuint buffer = boundElementBuffer();
    if (buffer)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // With no element buffer bound, the last argument is a real address, so the vector must stay
    // alive until the call returns. The buffer bound before is then put back, leaving the script's
    // binding unchanged.
    glDrawElements(mode, count, type, indices.data());
    if (buffer)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    return 0;
}

// The fourth argument selects the source of the indices: above 0 it is the length of the table
// given fifth, while 0 or less means the bound element array buffer, read from its start.
int drawElements(lua_State* L)
{
    check(L, "glDrawElements", "nnnno");
    const GLenum mode = numberArg<GLenum>(L, 1);
    const GLsizei count = numberArg<GLsizei>(L, 2);
    const GLenum type = numberArg<GLenum>(L, 3);
    const GLint n = numberArg<GLint>(L, 4);
    // The three types fix how wide an index is, and both paths below need that width. Any other
    // type or an excessive count draws nothing and raises no error.
    if (n > kMostElements || (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT))
        return 0;
    if (n <= 0) {
        // Without an element buffer GL would read the indices from address 0.
        if (!boundElementBuffer())
            return luaL_error(L, "gl.drawElements: no element array buffer is bound and no index table given");
        // These indices are not in the script's arguments, so the largest one is taken from the
        // bound buffer. A count of zero or less is left to GL.
        if (count > 0 && pushWhyBoundIndicesPast(L, count, type))
            return lua_error(L);
        ge::lua::ClientArraysOff off;
        // With a buffer bound, the null pointer means offset 0 in it.
        glDrawElements(mode, count, type, nullptr);
        return 0;
    }
    // The argument check also lets nil through for the fifth argument, which is fine for a bound
    // buffer but not once a table length is given.
    if (!lua_istable(L, 5))
        return 0;
    // The element type must match the GL type exactly, because GL reads the copied vector as
    // tightly packed values of that width.
    if (type == GL_UNSIGNED_BYTE)
        return drawIndexed<GLubyte>(L, mode, count, type, n);
    if (type == GL_UNSIGNED_SHORT)
        return drawIndexed<GLushort>(L, mode, count, type, n);
    return drawIndexed<GLuint>(L, mode, count, type, n);
}

template <void (*Active)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*), GLenum MaxLength>
int getActive(lua_State* L, const char* glName)
{
    check(L, glName, "nn");
    const GLuint program = numberArg<GLuint>(L, 1);
    GLint length = 0;
    // GL's maximum length includes the terminator, so a buffer of that size holds the longest
    // name. One byte is kept even for length 0, which makes name.back() below valid.
    glGetProgramiv(program, MaxLength, &length);
    std::vector<GLchar> name(static_cast<size_t>(length > 0 ? length : 1), '\0');
    // These starting values reach the script when GL refuses the call, for instance for an index
    // out of range: it then gets size -1 and an empty name.
    GLint size = -1;
    GLenum type = static_cast<GLenum>(-1);
    Active(program, numberArg<GLuint>(L, 2), static_cast<GLsizei>(name.size()), nullptr, &size, &type, name.data());
    name.back() = '\0';
    lua_pushnumber(L, size);
    lua_pushnumber(L, type);
    lua_pushstring(L, name.data());
    return 3;
}

int getActiveAttrib(lua_State* L)
{
    return getActive<glGetActiveAttrib, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH>(L, "glGetActiveAttrib");
}
int getActiveUniform(lua_State* L)
{
    return getActive<glGetActiveUniform, GL_ACTIVE_UNIFORM_MAX_LENGTH>(L, "glGetActiveUniform");
}

int getAttachedShaders(lua_State* L)
{
    check(L, "glGetAttachedShaders", "n");
    const GLuint program = numberArg<GLuint>(L, 1);
    // Stays 0 if the program is not valid. The second query is then skipped and the script gets an
    // empty table.
    GLint count = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    std::vector<GLuint> shaders(static_cast<size_t>(count > 0 ? count : 0), 0);
    if (!shaders.empty())
        glGetAttachedShaders(program, count, nullptr, shaders.data());
    lua_createtable(L, static_cast<int>(shaders.size()), 0);
    for (size_t i = 0; i < shaders.size(); ++i) {
        lua_pushnumber(L, shaders[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

template <GLint (*Location)(GLuint, const GLchar*)>
int location(lua_State* L, const char* glName)
{
    check(L, glName, "ns");
    // A name GL does not find gives -1, which is passed on to the script unchanged.
    lua_pushnumber(L, Location(numberArg<GLuint>(L, 1), lua_tostring(L, 2)));
    return 1;
}

int getAttribLocation(lua_State* L)
{
    return location<glGetAttribLocation>(L, "glGetAttribLocation");
}
int getUniformLocation(lua_State* L)
{
    return location<glGetUniformLocation>(L, "glGetUniformLocation");
}

// A text an object gives: its length first, then the text.
template <void (*Query)(GLuint, GLenum, GLint*), void (*Read)(GLuint, GLsizei, GLsizei*, GLchar*), GLenum LengthName>
int textOf(lua_State* L, const char* glName)
{
    check(L, glName, "n");
    const GLuint object = numberArg<GLuint>(L, 1);
    GLint length = 0;
    // The length GL reports includes the terminator, but written does not: the text "ok" has
    // length 3 and written 2. Pushing by written keeps the terminator out of the Lua string.
    Query(object, LengthName, &length);
    // At least one byte is kept so that an empty text still gives GL a valid place for its
    // terminator.
    std::vector<GLchar> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    GLsizei written = 0;
    Read(object, static_cast<GLsizei>(text.size()), &written, text.data());
    lua_pushlstring(L, text.data(), static_cast<size_t>(written > 0 ? written : 0));
    return 1;
}

int getProgramInfoLog(lua_State* L)
{
    return textOf<glGetProgramiv, glGetProgramInfoLog, GL_INFO_LOG_LENGTH>(L, "glGetProgramInfoLog");
}
int getShaderInfoLog(lua_State* L)
{
    return textOf<glGetShaderiv, glGetShaderInfoLog, GL_INFO_LOG_LENGTH>(L, "glGetShaderInfoLog");
}
int getShaderSource(lua_State* L)
{
    return textOf<glGetShaderiv, glGetShaderSource, GL_SHADER_SOURCE_LENGTH>(L, "glGetShaderSource");
}

template <void (*Query)(GLuint, GLenum, GLint*)>
int parameter(lua_State* L, const char* glName)
{
    check(L, glName, "nn");
    // GL leaves the value alone on an error, so a bad object or parameter name reads as 0;
    // getError tells the difference.
    GLint value = 0;
    Query(numberArg<GLuint>(L, 1), numberArg<GLenum>(L, 2), &value);
    lua_pushnumber(L, value);
    return 1;
}

int getProgramParameter(lua_State* L)
{
    return parameter<glGetProgramiv>(L, "glGetProgramiv");
}
int getShaderParameter(lua_State* L)
{
    return parameter<glGetShaderiv>(L, "glGetShaderiv");
}

int getTexParameter(lua_State* L)
{
    check(L, "glGetTexParameterfv", "nn");
    // The float form serves all parameters: enumerated ones such as the filters come back as the
    // number of the constant.
    GLfloat value = 0;
    glGetTexParameterfv(numberArg<GLenum>(L, 1), numberArg<GLenum>(L, 2), &value);
    lua_pushnumber(L, value);
    return 1;
}

int getUniform(lua_State* L)
{
    check(L, "glGetUniformfv", "nn");
    const GLuint program = numberArg<GLuint>(L, 1);
    const GLint location = numberArg<GLint>(L, 2);
    GLint length = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &length);
    std::vector<GLchar> name(static_cast<size_t>(length > 0 ? length : 1), '\0');
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(location), static_cast<GLsizei>(name.size()), nullptr, &size, &type,
                       name.data());
    // Describes how a uniform type is returned: how many elements go into the result table and
    // whether GL is asked for floats or integers.
    struct Shape {
        GLenum type;
        int count;
        bool isFloat;
    };
    static const Shape shapes[] = {{GL_INT, 1, false},       {GL_INT_VEC2, 2, false},  {GL_INT_VEC3, 3, false},
                                   {GL_INT_VEC4, 4, false},  {GL_FLOAT, 1, true},      {GL_FLOAT_VEC2, 2, true},
                                   {GL_FLOAT_VEC3, 3, true}, {GL_FLOAT_VEC4, 4, true}, {GL_FLOAT_MAT2, 4, true},
                                   {GL_FLOAT_MAT3, 9, true}, {GL_FLOAT_MAT4, 16, true}};
    for (const Shape& shape : shapes) {
        if (shape.type != type)
            continue;
        // Sixteen elements hold the largest type in the table, GL_FLOAT_MAT4. They start as zeros,
        // so whatever GL does not write reads as 0.
        union {
            GLfloat floats[16];
            GLint ints[16];
        } values{};
        if (shape.isFloat)
            glGetUniformfv(program, location, values.floats);
        else
            glGetUniformiv(program, location, values.ints);
        pushNumbers(L, shape.isFloat ? static_cast<const void*>(values.floats) : values.ints,
                    static_cast<size_t>(shape.count), shape.isFloat);
        return 1;
    }
    // Reached when the type matches no row, as with samplers and booleans; the script gets an
    // argument error that names argument 2.
    tolua_Error error{2, 0, "a uniform of a number type"};
    argumentError(L, "glGetUniformfv", &error);
}

// Bytes per pixel of a format and type pair; 0 for a pair GL ES 2 does not read.
int bytesPerPixel(GLenum format, GLenum type)
{
    // These packed types hold a whole pixel in one 16-bit value, so the format does not change the
    // size. It is not checked against the type here; GL does that itself.
    if (type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1)
        return 2;
    if (type != GL_UNSIGNED_BYTE)
        return 0;
    // With GL_UNSIGNED_BYTE each channel takes one byte, so the size is the number of channels.
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
    }
}

// The bytes GL touches for a rectangle (rows padded to the unpack or pack
// alignment); -1 when the pair is unknown or the size does not fit.
std::int64_t imageBytes(GLint width, GLint height, GLenum format, GLenum type, GLenum alignmentName)
{
    const int bpp = bytesPerPixel(format, type);
    if (bpp == 0 || width < 0 || height < 0)
        return -1;
    // Starts at 4, GL's own default, in case the query writes nothing. The test below keeps a
    // value under 1 from causing a division by zero.
    GLint alignment = 4;
    glGetIntegerv(alignmentName, &alignment);
    if (alignment < 1)
        alignment = 1;
    // Each row is rounded up to the alignment except the last, which GL does not pad. For 3 by 2
    // pixels of GL_RGB at alignment 4 a row has 9 bytes, padded to 12, and the total is 12 + 9 =
    // 21.
    const std::int64_t row = (static_cast<std::int64_t>(width) * bpp + alignment - 1) / alignment * alignment;
    return height == 0 ? 0 : row * (height - 1) + static_cast<std::int64_t>(width) * bpp;
}

int readPixels(lua_State* L)
{
    check(L, "glReadPixels", "nnnnnnn");
    // Arguments are x, y, width, height, format, type and the length of the result in bytes.
    const GLint width = numberArg<GLint>(L, 3), height = numberArg<GLint>(L, 4);
    const GLenum format = numberArg<GLenum>(L, 5), type = numberArg<GLenum>(L, 6);
    const GLint length = countArg(L, 7);
    if (length < 0)
        return 0;
    // GL writes the whole rectangle: the buffer must hold it.
    const std::int64_t needed = imageBytes(width, height, format, type, GL_PACK_ALIGNMENT);
    // A length of 0 skips GL and returns an empty table. Otherwise 2 by 2 pixels of GL_RGBA need
    // 16 bytes, and a length of 15 returns nothing.
    if (length > 0 && (needed < 0 || needed > length))
        return 0;
    std::vector<GLubyte> pixels(static_cast<size_t>(length), 0);
    if (length > 0)
        glReadPixels(numberArg<GLint>(L, 1), numberArg<GLint>(L, 2), width, height, format, type, pixels.data());
    // One table entry per byte, not per pixel. Bytes beyond the rectangle, and padding that GL
    // leaves alone, stay 0.
    lua_createtable(L, length, 0);
    for (GLint i = 0; i < length; ++i) {
        lua_pushnumber(L, pixels[static_cast<size_t>(i)]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int shaderSource(lua_State* L)
{
    check(L, "glShaderSource", "ns");
    const GLchar* source = lua_tostring(L, 2);
    // A null length array tells GL that the text ends at its first zero byte. GL copies it during
    // the call, so the Lua string need only live on the stack until then.
    glShaderSource(numberArg<GLuint>(L, 1), 1, &source, nullptr);
    return 0;
}

int texImage2D(lua_State* L)
{
    check(L, "glTexImage2D", "nnnnnnnnnt");
    const GLsizei width = numberArg<GLsizei>(L, 4), height = numberArg<GLsizei>(L, 5);
    const GLenum format = numberArg<GLenum>(L, 7), type = numberArg<GLenum>(L, 8);
    // A refused count becomes 0 here instead of returning at once, so the call goes on only if the
    // image itself needs no bytes.
    GLint n = countArg(L, 9);
    if (n < 0)
        n = 0;
    const std::int64_t needed = imageBytes(width, height, format, type, GL_UNPACK_ALIGNMENT);
    // More bytes than needed are accepted; fewer, or a format and type pair of unknown size,
    // return without touching the texture.
    if (needed < 0 || needed > n)
        return 0;
    const std::vector<GLubyte> pixels = arrayArg<GLubyte>(L, 10, n);
    glTexImage2D(numberArg<GLenum>(L, 1), numberArg<GLint>(L, 2), numberArg<GLint>(L, 3), width, height,
                 numberArg<GLint>(L, 6), format, type, pixels.data());
    return 0;
}

int texSubImage2D(lua_State* L)
{
    check(L, "glTexSubImage2D", "nnnnnnnnn");
    // This call has no internal format or border but an offset pair, so width and height are
    // arguments 5 and 6, not 4 and 5 as in texImage2D.
    const GLsizei width = numberArg<GLsizei>(L, 5), height = numberArg<GLsizei>(L, 6);
    const GLenum format = numberArg<GLenum>(L, 7), type = numberArg<GLenum>(L, 8);
    const GLint n = countArg(L, 9);
    if (n < 0)
        return 0;
    const std::int64_t needed = imageBytes(width, height, format, type, GL_UNPACK_ALIGNMENT);
    if (needed < 0 || needed > n)
        return 0;
    const std::vector<GLubyte> zeros(static_cast<size_t>(n), 0);
    glTexSubImage2D(numberArg<GLenum>(L, 1), numberArg<GLint>(L, 2), numberArg<GLint>(L, 3), numberArg<GLint>(L, 4),
                    width, height, format, type, zeros.data());
    lua_createtable(L, n, 0);
    for (GLint i = 0; i < n; ++i) {
        lua_pushnumber(L, 0);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// glUniform{1,2,3,4}{f,i}v: (location, count, n, table); GL reads count x
// components elements.
template <class T, void (*Set)(GLint, GLsizei, const T*), int Components>
int uniformVector(lua_State* L, const char* glName)
{
    check(L, glName, "nnnt");
    const GLsizei count = numberArg<GLsizei>(L, 2);
    // The count at index 2 is in vectors and this one in single elements. Two vec3 values need 6
    // elements, so n of 5 is refused. The product is made in 64 bits since count has no upper
    // limit.
    const GLint n = countArg(L, 3);
    if (n < 0 || count < 0 || static_cast<std::int64_t>(count) * Components > n)
        return 0;
    const std::vector<T> values = arrayArg<T>(L, 4, n);
    Set(numberArg<GLint>(L, 1), count, values.data());
    return 0;
}

// glUniformMatrix{2,3,4}fv with one matrix; the 4x4 form takes a boolean.
template <void (*Set)(GLint, GLsizei, GLboolean, const GLfloat*), int Size, char TransposeType>
int uniformMatrix(lua_State* L, const char* glName)
{
    // Gives "nnnt" or "nbnt", depending on whether the form takes its transpose flag as a number
    // or as a boolean.
    static const char types[] = {'n', TransposeType, 'n', 't', '\0'};
    check(L, glName, types);
    const GLint n = countArg(L, 3);
    // Size is the number of elements in the matrix, such as 9 for 3 by 3. A longer table is
    // accepted, but the count passed to GL is fixed at 1, so only the first matrix is used.
    if (n < Size)
        return 0;
    const GLboolean transpose =
        TransposeType == 'b' ? static_cast<GLboolean>(lua_toboolean(L, 2)) : numberArg<GLboolean>(L, 2);
    const std::vector<GLfloat> values = arrayArg<GLfloat>(L, 4, n);
    Set(numberArg<GLint>(L, 1), 1, transpose, values.data());
    return 0;
}

template <void (*Set)(GLuint, const GLfloat*), int Components>
int vertexAttribVector(lua_State* L, const char* glName)
{
    check(L, glName, "nnt");
    const GLint n = countArg(L, 2);
    // GL reads a fixed number of floats here and is given no length, so a shorter table must be
    // turned away; extra elements are ignored.
    if (n < Components)
        return 0;
    const std::vector<GLfloat> values = arrayArg<GLfloat>(L, 3, n);
    Set(numberArg<GLuint>(L, 1), values.data());
    return 0;
}

int vertexAttribPointer(lua_State* L)
{
    check(L, "glVertexAttribPointer", "nnnbnn");
    // Without a bound array buffer the offset would be an address in this
    // process: such a call is refused.
    GLint buffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    if (buffer == 0)
        return 0;
    // In bytes, unlike the float counts of bufferData and bufferSubData: the third float of a
    // vertex is at 8. GL wants the offset in the form of a pointer, hence the cast below.
    const GLuint offset = numberArg<GLuint>(L, 6);
    glVertexAttribPointer(numberArg<GLuint>(L, 1), numberArg<GLint>(L, 2), numberArg<GLenum>(L, 3),
                          static_cast<GLboolean>(lua_toboolean(L, 4)), numberArg<GLsizei>(L, 5),
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)));
    return 0;
}

int enableVertexAttribs(lua_State* L)
{
    check(L, "glEnableVertexAttribs", "n");
    // Goes through the engine's ge::GL functions, whereas enableVertexAttribArray in the same
    // table calls GL directly.
    ge::GL::enableVertexAttribs(numberArg<std::uint32_t>(L, 1));
    return 0;
}

// The entry point is used twice, as the template argument and as text, so the name in error
// messages cannot differ from the function called.
#define GL_SIMPLE(lua, gl) simple<&gl>(lua, #gl)
// Adds the GL name to functions that need it as a second argument. Callers put the body in
// parentheses because the commas in its template arguments would otherwise split the macro
// argument.
#define GL_WITH(lua, name, body)                                                                                       \
    GlFunction                                                                                                         \
    {                                                                                                                  \
        lua, [](lua_State* L) { return body(L, name); }                                                                \
    }

// Builds the whole list anew on each call, which also sets the names of the Simple instances again
// to the same values. Each key here is the field a script sees in the gl table.
std::vector<GlFunction> glFunctions()
{
    return {
        {"getSupportedExtensions", getSupportedExtensions},
        GL_SIMPLE("activeTexture", glActiveTexture),
        GL_SIMPLE("_attachShader", glAttachShader),
        {"_bindAttribLocation", bindAttribLocation},
        {"_bindBuffer", bindBuffer},
        GL_SIMPLE("_bindFramebuffer", glBindFramebuffer),
        GL_SIMPLE("_bindRenderbuffer", glBindRenderbuffer),
        GL_SIMPLE("_bindTexture", glBindTexture),
        GL_SIMPLE("blendColor", glBlendColor),
        GL_SIMPLE("blendEquation", glBlendEquation),
        GL_SIMPLE("blendEquationSeparate", glBlendEquationSeparate),
        GL_SIMPLE("blendFunc", glBlendFunc),
        GL_SIMPLE("blendFuncSeparate", glBlendFuncSeparate),
        {"bufferData", bufferData},
        {"bufferSubData", bufferSubData},
        GL_SIMPLE("checkFramebufferStatus", glCheckFramebufferStatus),
        GL_SIMPLE("clear", glClear),
        GL_SIMPLE("clearColor", glClearColor),
        GL_SIMPLE("clearDepthf", glClearDepthf),
        GL_SIMPLE("clearStencil", glClearStencil),
        GL_SIMPLE("colorMask", glColorMask),
        GL_SIMPLE("_compileShader", glCompileShader),
        {"compressedTexImage2D", compressedTexImage2D},
        {"compressedTexSubImage2D", compressedTexSubImage2D},
        GL_SIMPLE("copyTexImage2D", glCopyTexImage2D),
        GL_SIMPLE("copyTexSubImage2D", glCopyTexSubImage2D),
        GL_SIMPLE("_createProgram", glCreateProgram),
        GL_SIMPLE("_createShader", glCreateShader),
        GL_SIMPLE("cullFace", glCullFace),
        {"_deleteBuffer", deleteBuffer},
        {"_deleteFramebuffer", deleteFramebuffer},
        GL_SIMPLE("_deleteProgram", glDeleteProgram),
        {"_deleteRenderbuffer", deleteRenderbuffer},
        GL_SIMPLE("_deleteShader", glDeleteShader),
        {"_deleteTexture", deleteTexture},
        GL_SIMPLE("depthFunc", glDepthFunc),
        GL_SIMPLE("depthMask", glDepthMask),
        GL_SIMPLE("depthRangef", glDepthRangef),
        GL_SIMPLE("detachShader", glDetachShader),
        GL_SIMPLE("disable", glDisable),
        GL_SIMPLE("disableVertexAttribArray", glDisableVertexAttribArray),
        {"drawArrays", drawArrays},
        {"drawElements", drawElements},
        GL_SIMPLE("enable", glEnable),
        GL_SIMPLE("enableVertexAttribArray", glEnableVertexAttribArray),
        GL_SIMPLE("finish", glFinish),
        GL_SIMPLE("flush", glFlush),
        GL_SIMPLE("framebufferRenderbuffer", glFramebufferRenderbuffer),
        GL_SIMPLE("framebufferTexture2D", glFramebufferTexture2D),
        GL_SIMPLE("frontFace", glFrontFace),
        {"_createBuffer", createBuffer},
        {"_createFramebuffer", createFramebuffer},
        {"_createRenderbuffer", createRenderbuffer},
        {"_createTexture", createTexture},
        GL_SIMPLE("generateMipmap", glGenerateMipmap),
        {"_getActiveAttrib", getActiveAttrib},
        {"_getActiveUniform", getActiveUniform},
        {"_getAttachedShaders", getAttachedShaders},
        {"_getAttribLocation", getAttribLocation},
        GL_SIMPLE("getError", glGetError),
        {"_getProgramInfoLog", getProgramInfoLog},
        {"_getProgramParameter", getProgramParameter},
        {"_getShaderInfoLog", getShaderInfoLog},
        {"_getShaderSource", getShaderSource},
        {"_getShaderParameter", getShaderParameter},
        {"getTexParameter", getTexParameter},
        {"_getUniformLocation", getUniformLocation},
        {"_getUniform", getUniform},
        GL_SIMPLE("hint", glHint),
        GL_SIMPLE("isBuffer", glIsBuffer),
        GL_SIMPLE("isEnabled", glIsEnabled),
        GL_SIMPLE("isFramebuffer", glIsFramebuffer),
        GL_SIMPLE("isProgram", glIsProgram),
        GL_SIMPLE("isRenderbuffer", glIsRenderbuffer),
        GL_SIMPLE("isShader", glIsShader),
        GL_SIMPLE("isTexture", glIsTexture),
        GL_SIMPLE("lineWidth", glLineWidth),
        GL_SIMPLE("_linkProgram", glLinkProgram),
        GL_SIMPLE("pixelStorei", glPixelStorei),
        GL_SIMPLE("polygonOffset", glPolygonOffset),
        {"readPixels", readPixels},
        GL_SIMPLE("releaseShaderCompiler", glReleaseShaderCompiler),
        GL_SIMPLE("renderbufferStorage", glRenderbufferStorage),
        GL_SIMPLE("sampleCoverage", glSampleCoverage),
        GL_SIMPLE("scissor", glScissor),
        {"_shaderSource", shaderSource},
        GL_SIMPLE("stencilFunc", glStencilFunc),
        GL_SIMPLE("stencilFuncSeparate", glStencilFuncSeparate),
        GL_SIMPLE("stencilMask", glStencilMask),
        GL_SIMPLE("stencilMaskSeparate", glStencilMaskSeparate),
        GL_SIMPLE("stencilOp", glStencilOp),
        GL_SIMPLE("stencilOpSeparate", glStencilOpSeparate),
        {"_texImage2D", texImage2D},
        GL_SIMPLE("texParameterf", glTexParameterf),
        GL_SIMPLE("texParameteri", glTexParameteri),
        {"_texSubImage2D", texSubImage2D},
        GL_SIMPLE("uniform1f", glUniform1f),
        GL_WITH("uniform1fv", "glUniform1fv", (uniformVector<GLfloat, glUniform1fv, 1>)),
        GL_SIMPLE("uniform1i", glUniform1i),
        GL_WITH("uniform1iv", "glUniform1iv", (uniformVector<GLint, glUniform1iv, 1>)),
        GL_SIMPLE("uniform2f", glUniform2f),
        GL_WITH("uniform2fv", "glUniform2fv", (uniformVector<GLfloat, glUniform2fv, 2>)),
        GL_SIMPLE("uniform2i", glUniform2i),
        GL_WITH("uniform2iv", "glUniform2iv", (uniformVector<GLint, glUniform2iv, 2>)),
        GL_SIMPLE("uniform3f", glUniform3f),
        GL_WITH("uniform3fv", "glUniform3fv", (uniformVector<GLfloat, glUniform3fv, 3>)),
        GL_SIMPLE("uniform3i", glUniform3i),
        GL_WITH("uniform3iv", "glUniform3iv", (uniformVector<GLint, glUniform3iv, 3>)),
        GL_SIMPLE("uniform4f", glUniform4f),
        GL_WITH("uniform4fv", "glUniform4fv", (uniformVector<GLfloat, glUniform4fv, 4>)),
        GL_SIMPLE("uniform4i", glUniform4i),
        GL_WITH("uniform4iv", "glUniform4iv", (uniformVector<GLint, glUniform4iv, 4>)),
        GL_WITH("uniformMatrix2fv", "glUniformMatrix2fv", (uniformMatrix<glUniformMatrix2fv, 4, 'n'>)),
        GL_WITH("uniformMatrix3fv", "glUniformMatrix3fv", (uniformMatrix<glUniformMatrix3fv, 9, 'n'>)),
        GL_WITH("uniformMatrix4fv", "glUniformMatrix4fv", (uniformMatrix<glUniformMatrix4fv, 16, 'b'>)),
        GL_SIMPLE("_useProgram", glUseProgram),
        GL_SIMPLE("_validateProgram", glValidateProgram),
        GL_SIMPLE("vertexAttrib1f", glVertexAttrib1f),
        GL_WITH("vertexAttrib1fv", "glVertexAttrib1fv", (vertexAttribVector<glVertexAttrib1fv, 1>)),
        GL_SIMPLE("vertexAttrib2f", glVertexAttrib2f),
        GL_WITH("vertexAttrib2fv", "glVertexAttrib2fv", (vertexAttribVector<glVertexAttrib2fv, 2>)),
        GL_SIMPLE("vertexAttrib3f", glVertexAttrib3f),
        GL_WITH("vertexAttrib3fv", "glVertexAttrib3fv", (vertexAttribVector<glVertexAttrib3fv, 3>)),
        GL_SIMPLE("vertexAttrib4f", glVertexAttrib4f),
        GL_WITH("vertexAttrib4fv", "glVertexAttrib4fv", (vertexAttribVector<glVertexAttrib4fv, 4>)),
        {"vertexAttribPointer", vertexAttribPointer},
        GL_SIMPLE("viewport", glViewport),
        {"glEnableVertexAttribs", enableVertexAttribs},
    };
}

} // namespace

void lua_argument_error(lua_State* L, const char* functionName, tolua_Error* error)
{
    // The leading "#f" is a tolua++ marker: tolua_error strips it and adds the argument number
    // with the expected and actual types taken from the error record.
    const std::string message = std::string("#ferror in function '") + functionName + "'.";
    tolua_error(L, message.c_str(), error);
}

// One letter per argument from index 1: n number, s string, t table, b boolean. N and o are a
// number and a table that may also be nil or absent. A letter that is not listed accepts anything.
void lua_check_arguments(lua_State* L, const char* functionName, const char* types)
{
    tolua_Error error;
    int index = 1;
    for (const char* t = types; *t; ++t, ++index) {
        bool ok = true;
        switch (*t) {
        case 'n': ok = tolua_isnumber(L, index, 0, &error); break;
        case 'N': ok = tolua_isnumber(L, index, 1, &error); break;
        case 's': ok = tolua_isstring(L, index, 0, &error); break;
        case 't': ok = tolua_istable(L, index, 0, &error); break;
        case 'b': ok = tolua_isboolean(L, index, 0, &error); break;
        case 'o': ok = tolua_istable(L, index, 1, &error); break;
        }
        if (!ok)
            lua_argument_error(L, functionName, &error);
    }
    // The index now points just past the last described argument, so a further value is an error:
    // with "nn" a third argument fails here.
    if (!tolua_isnoobj(L, index, &error))
        lua_argument_error(L, functionName, &error);
}

void register_gl_table(lua_State* L)
{
    lua_newtable(L);
    for (const GlFunction& function : glFunctions()) {
        lua_pushcfunction(L, function.function);
        // The new function is on top and the table below it at -2; the call pops the function, so
        // the table is on top again for the next round and for lua_setglobal.
        lua_setfield(L, -2, function.luaName);
    }
    lua_setglobal(L, "gl");
}

int gl_function_count()
{
    // Counted from the same list that fills the table, so the number follows when entries are
    // added or removed.
    return static_cast<int>(glFunctions().size());
}
