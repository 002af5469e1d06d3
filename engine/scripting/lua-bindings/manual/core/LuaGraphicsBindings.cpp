// Hand-written functions of drawing classes: the two-number "setBlendFunc",
// polygons, multiplexed layers, GL programs, texture parameters, asynchronous
// texture loading and the sprites of a batch node.
#include "engine/foundation/WholeNumber.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/AtlasNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MotionStreak.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"
#include "engine/scripting/lua-bindings/manual/core/LuaGraphicsBindings.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/text/Font.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/Label.h"
#include "engine/particle2d/ParticleBatchNode.h"
#include "engine/particle2d/ParticleSystem.h"

#include <GLES2/gl2.h>
#include <lua.hpp>
#include <tolua++.h>

#include <memory>
#include <new>
#include <vector>

namespace {

// Every method here is called with its receiver at stack index 1, so the arguments start at index
// 2 and the receiver is taken off the count. For node:drawPoly(points, n, closed, color) the stack
// top is 5 and this gives 4.
int argumentCount(lua_State* L)
{
    return lua_gettop(L) - 1;
}

// luaL_error unwinds to the nearest protected call and does not come back. The int result exists
// only so that a binding can write "return errorD(...)" in one statement.
int errorD(lua_State* L, const char* name, int argc, int expected)
{
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n", name, argc, expected);
}

// setBlendFunc (src, dst) of a class; any other form goes to the generated
// function, kept as the closure's upvalue.
template <class T>
int setBlendFunc(lua_State* L)
{
    // A top of 3 means the receiver plus two arguments. Otherwise the generated function is slid
    // in beneath the arguments and called with all of them: with one table argument the top is 2,
    // becomes 3 after the insert, and the call passes 2. The call consumes everything it was
    // given, so afterwards the stack holds just the results and its top is their number.
    if (lua_gettop(L) != 3) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    // The second upvalue is the class name set by storeBlendFunc, so one template body can check
    // the receiver for whichever class it was stored into.
    auto* self = ge::lua::self<T>(L, lua_tostring(L, lua_upvalueindex(2)), "setBlendFunc");
    std::int32_t src = 0, dst = 0;
    // When either number cannot be read, the node keeps its present blend function and the script
    // gets no error.
    if (!lua_to_int32(L, 2, &src) || !lua_to_int32(L, 3, &dst))
        return 0;
    self->setBlendFunc(ge::BlendFunc{static_cast<std::uint32_t>(src), static_cast<std::uint32_t>(dst)});
    return 0;
}

// Swaps a class's "setBlendFunc" for a closure over the one it already has. The generated
// functions must be in the class table before this runs, because the raw read sees only what the
// table itself holds at that moment and the closure keeps that value for good.
template <class T>
void storeBlendFunc(lua_State* L, const char* className)
{
    lua_pushstring(L, className);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        // The name is pushed twice on purpose. The raw read replaces the upper copy with the
        // generated function, which becomes upvalue 1, and the class name pushed next becomes
        // upvalue 2. The lower copy stays as the key for the raw store, which finds the table
        // again at -3.
        lua_pushstring(L, "setBlendFunc");
        lua_pushstring(L, "setBlendFunc");
        lua_rawget(L, -3); // the generated one
        lua_pushstring(L, className);
        lua_pushcclosure(L, setBlendFunc<T>, 2);
        lua_rawset(L, -3);
    }
    // Takes off whatever the registry lookup left, the class table or a non-table value when the
    // class is not registered, so that the stack is level in both cases.
    lua_pop(L, 1);
}

// Arguments by stack index: 2 the point table, 3 the count, 4 the fill colour, 5 the border width,
// 6 the border colour. The count is taken from the script and not from the table's length, so a
// table may hold more points than are drawn.
int drawPolygon(lua_State* L)
{
    auto* node = ge::lua::self<ge::DrawNode>(L, "ge.DrawNode", "lua_ge_DrawNode_drawPolygon");
    const int argc = argumentCount(L);
    // Any number reads as a count (infinity as the largest one).
    std::uint32_t n = 0;
    if (argc != 5 || !lua_to_uint32(L, 3, &n) || n == 0)
        return errorD(L, "ge.DrawNode:drawPolygon", argc, 5);
    // Bounds the allocation to 1,048,576 points. A larger count, including an infinite one, draws
    // nothing and raises nothing, unlike a zero count, which is an error.
    if (n > 1u << 20)
        return 0;
    // With nothrow a failed allocation gives null and the polygon is skipped, so no C++ exception
    // travels up through Lua's C frames.
    std::unique_ptr<ge::Vec2[]> points(new (std::nothrow) ge::Vec2[n]());
    if (!points)
        return 0;
    // Lua lists start at 1, so points[0] comes from entry 1. Each entry is popped before the next
    // is fetched, which keeps the stack flat however long the list is. One bad entry abandons the
    // whole polygon.
    for (std::uint32_t i = 0; i < n; ++i) {
        lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
        lua_gettable(L, 2);
        const bool ok = lua_istable(L, -1) && lua_to_vec2(L, -1, &points[i]);
        lua_pop(L, 1);
        if (!ok)
            return 0;
    }
    ge::Color4F fill, border;
    if (!lua_to_color4f(L, 4, &fill) || !lua_to_color4f(L, 6, &border))
        return 0;
    node->drawPolygon(points.get(), static_cast<int>(n), fill, static_cast<float>(lua_tonumber(L, 5)), border);
    return 0;
}

// The first count entries of the table at index 2 (count read from index 3);
// false when an entry is not a point. A zero or unreadable count is reported
// as a wrong count.
bool countedPoints(lua_State* L, const char* name, int expected, std::vector<ge::Vec2>* points)
{
    // The value of "expected" is used only in the error text. The callers have already checked
    // their own argument count before they come here.
    std::uint32_t count = 0;
    if (!lua_to_uint32(L, 3, &count) || count == 0) {
        ge::lua::wrongArgumentCount(L, name, argumentCount(L), expected);
        return false;
    }
    if (count > (1u << 20))
        return false;
    // Sizing the vector up front lets each entry be converted straight into its slot. After a
    // false return the vector may be partly filled, so callers must use it only when the result is
    // true.
    points->assign(count, ge::Vec2());
    for (std::uint32_t i = 0; i < count; ++i) {
        lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
        lua_gettable(L, 2);
        const bool ok = lua_istable(L, -1) && lua_to_vec2(L, -1, &(*points)[i]);
        lua_pop(L, 1);
        if (!ok)
            return false;
    }
    return true;
}

// Draws only when both the points and the colour convert; the && stops at the first that does not.
// The point count handed on is the vector's size, which equals the count the script gave.
int drawSolidPoly(lua_State* L)
{
    auto* node = ge::lua::self<ge::DrawNode>(L, "ge.DrawNode", "lua_ge_DrawNode_drawSolidPoly");
    const int argc = argumentCount(L);
    if (argc != 3)
        return ge::lua::wrongArgumentCount(L, "ge.DrawNode:drawSolidPoly", argc, 3);
    std::vector<ge::Vec2> points;
    ge::Color4F color;
    if (countedPoints(L, "ge.DrawNode:drawSolidPoly", 3, &points) && lua_to_color4f(L, 4, &color))
        node->drawSolidPoly(points.data(), static_cast<unsigned int>(points.size()), color);
    return 0;
}

// Stack order is points 2, count 3, closed flag 4, colour 5. All of them are converted before the
// node is touched, so a bad last argument leaves the drawing unchanged.
int drawPoly(lua_State* L)
{
    auto* node = ge::lua::self<ge::DrawNode>(L, "ge.DrawNode", "lua_ge_DrawNode_drawPoly");
    const int argc = argumentCount(L);
    if (argc != 4)
        return ge::lua::wrongArgumentCount(L, "ge.DrawNode:drawPoly", argc, 4);
    std::vector<ge::Vec2> points;
    bool closed = false;
    ge::Color4F color;
    if (countedPoints(L, "ge.DrawNode:drawPoly", 4, &points) && lua_to_boolean(L, 4, &closed) &&
        lua_to_color4f(L, 5, &color))
        node->drawPoly(points.data(), static_cast<unsigned int>(points.size()), closed, color);
    return 0;
}

int drawPoints(lua_State* L)
{
    auto* node = ge::lua::self<ge::DrawNode>(L, "ge.DrawNode", "lua_ge_DrawNode_drawPoints");
    const int argc = argumentCount(L);
    if (argc != 3 && argc != 4)
        return ge::lua::wrongArgumentCount(L, "ge.DrawNode:drawPoints", argc, 3);
    std::vector<ge::Vec2> points;
    if (!countedPoints(L, "ge.DrawNode:drawPoints", 3, &points))
        return 0;
    ge::Color4F color;
    // The optional point size sits before the colour, not after it. With 3 arguments the colour is
    // at index 4; with 4 arguments the size takes index 4 and the colour moves to 5.
    if (!lua_to_color4f(L, argc == 4 ? 5 : 4, &color))
        return 0;
    if (argc == 4)
        node->drawPoints(points.data(), static_cast<unsigned int>(points.size()),
                         static_cast<float>(lua_tonumber(L, 4)), color);
    else
        node->drawPoints(points.data(), static_cast<unsigned int>(points.size()), color);
    return 0;
}

// A spline's control points: the whole table; an empty list draws nothing.
bool splinePoints(lua_State* L, std::vector<ge::Vec2>* points)
{
    ge::Vec2* array = nullptr;
    int n = 0;
    if (!lua_to_vec2_array(L, 2, &array, &n))
        return false;
    // The converter passes ownership of the array to this function. The unique_ptr releases it
    // with delete[] once the points have been copied into the vector.
    std::unique_ptr<ge::Vec2[]> owned(array);
    points->assign(array, array + n);
    return !points->empty();
}

// No count argument is taken here, unlike the polygon functions, because the converter reports how
// many points the table held. That puts tension at index 3, segments at 4 and the colour at 5.
int drawCardinalSpline(lua_State* L)
{
    auto* node = ge::lua::self<ge::DrawNode>(L, "ge.DrawNode", "lua_ge_DrawNode_drawCardinalSpline");
    const int argc = argumentCount(L);
    if (argc != 4)
        return ge::lua::wrongArgumentCount(L, "ge.DrawNode:drawCardinalSpline", argc, 4);
    std::vector<ge::Vec2> points;
    double tension = 0;
    std::uint32_t segments = 0;
    ge::Color4F color;
    if (splinePoints(L, &points) && lua_to_number(L, 3, &tension) && lua_to_uint32(L, 4, &segments) &&
        lua_to_color4f(L, 5, &color))
        node->drawCardinalSpline(points, static_cast<float>(tension), segments, color);
    return 0;
}

// The same steps as drawCardinalSpline without the tension, so segments and colour each sit one
// index lower, at 3 and 4.
int drawCatmullRom(lua_State* L)
{
    auto* node = ge::lua::self<ge::DrawNode>(L, "ge.DrawNode", "lua_ge_DrawNode_drawCatmullRom");
    const int argc = argumentCount(L);
    if (argc != 3)
        return ge::lua::wrongArgumentCount(L, "ge.DrawNode:drawCatmullRom", argc, 3);
    std::vector<ge::Vec2> points;
    std::uint32_t segments = 0;
    ge::Color4F color;
    if (splinePoints(L, &points) && lua_to_uint32(L, 3, &segments) && lua_to_color4f(L, 4, &color))
        node->drawCatmullRom(points, segments, color);
    return 0;
}

int layerMultiplexCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc < 1)
        return errorD(L, "ge.LayerMultiplex:create", argc, 1);
    ge::Vector<ge::Layer*> layers;
    tolua_Error error;
    // Nils (an old list's terminator, or a misspelt local) are left out;
    // anything else must be a live layer, since the multiplex adds and
    // switches what it is given.
    for (int i = 2; i <= argc + 1; ++i) {
        if (lua_isnil(L, i)) {
            ge::lua::logLeftOut(L, "ge.LayerMultiplex:create", "argument", i - 1, i, "ge.Layer");
            continue;
        }
        // The type is checked before the pointer is read, so the cast to ge::Layer happens only
        // for a userdata that tolua knows as a layer. A matching userdata that holds a null
        // pointer ends in the same error as a wrong type.
        auto* layer = lua_type(L, i) == LUA_TUSERDATA && tolua_isusertype(L, i, "ge.Layer", 0, &error)
                          ? static_cast<ge::Layer*>(tolua_tousertype(L, i, nullptr))
                          : nullptr;
        if (!layer)
            return luaL_error(L, "error in tolua_ge_LayerMultiplex_create \n");
        layers.pushBack(layer);
    }
    push_object_to_lua(L, "ge.LayerMultiplex", ge::LayerMultiplex::createWithArray(layers));
    return 1;
}

int glProgramCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 2)
        return luaL_error(L, "%s wrong number of arguments: %d, was expecting %d\n", "ge.GLProgram:create", argc, 2);
    std::string vertexFile, fragmentFile;
    lua_to_std_string(L, 2, &vertexFile);
    lua_to_std_string(L, 3, &fragmentFile);
    // A program whose shaders do not build is not handed out (nil).
    push_object_to_lua(L, "ge.GLProgram", ge::GLProgram::createWithFilenames(vertexFile, fragmentFile));
    return 1;
}

int glProgramGetProgram(lua_State* L)
{
    auto* program = ge::lua::self<ge::GLProgram>(L, "ge.GLProgram", "lua_ge_GLProgram_getProgram");
    const int argc = argumentCount(L);
    if (argc != 0)
        return errorD(L, "ge.GLProgram:getProgram", argc, 0);
    lua_pushnumber(L, program->getProgram());
    return 1;
}

// The number of values picks the setter: the location is at index 2 and one to four floats follow.
// With 3 arguments the loop reads indexes 3 and 4 and the two-float setter is called. A value that
// is not a number reads as 0.
int glProgramSetUniformLocationF32(lua_State* L)
{
    auto* program = ge::lua::self<ge::GLProgram>(L, "ge.GLProgram", "lua_ge_GLProgram_setUniformLocationF32");
    const int argc = argumentCount(L);
    if (argc < 2 || argc > 5)
        return luaL_error(L, " %s has wrong number of arguments: %d, was expecting %d\n",
                          "ge.GLProgram:setUniformLocationF32", argc, 2);
    const std::int32_t location = ge::lua::integerAt(L, 2);
    float f[4] = {};
    for (int i = 0; i < argc - 1; ++i)
        f[i] = static_cast<float>(lua_tonumber(L, i + 3));
    switch (argc) {
    case 2: program->setUniformLocationWith1f(location, f[0]); break;
    case 3: program->setUniformLocationWith2f(location, f[0], f[1]); break;
    case 4: program->setUniformLocationWith3f(location, f[0], f[1], f[2]); break;
    default: program->setUniformLocationWith4f(location, f[0], f[1], f[2], f[3]); break;
    }
    return 0;
}

// A name the program does not have gives nil, while a name that cannot be read as a string gives
// no result at all.
int glProgramGetUniform(lua_State* L)
{
    auto* program = ge::lua::self<ge::GLProgram>(L, "ge.GLProgram", "lua_ge_GLProgram_getUniform");
    const int argc = argumentCount(L);
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.GLProgram:getUniform:getUniform", argc, 1);
    std::string name;
    if (!lua_to_std_string(L, 2, &name))
        return 0;
    const ge::Uniform* uniform = program->getUniform(name);
    if (uniform)
        push_uniform_to_lua(L, *uniform);
    else
        lua_pushnil(L);
    return 1;
}

// setUniformLocationWith{Matrix2,3,4}fv and With{2,3,4}iv: (location, values,
// count); elements x count values are read from the table.
template <class T, void (ge::GLProgram::*Set)(std::int32_t, const T*, unsigned), int Elements>
int uniformArray(lua_State* L, const char* luaName)
{
    // The full name is for the argument count message; the other messages build on the bare
    // luaName.
    const std::string name = std::string("ge.GLProgram:") + luaName;
    auto* program = ge::lua::self<ge::GLProgram>(L, "ge.GLProgram", luaName);
    const int argc = argumentCount(L);
    if (argc != 3)
        return ge::lua::wrongArgumentCount(L, name.c_str(), argc, 3);
    std::int32_t location = 0;
    std::uint32_t count = 0;
    if (!lua_to_int32(L, 2, &location) || !lua_to_uint32(L, 4, &count))
        return luaL_error(L, "Parse params error in the lua_ge_GLProgram_%s", luaName);
    // Counted in 64 bits and capped, so a huge count cannot wrap into a
    // small array that GL then reads past.
    const std::uint64_t total = static_cast<std::uint64_t>(count) * Elements;
    // The cap applies to values, not to count: a 4x4 matrix call may pass at most 65,536 matrices.
    // In 32 bits, a count of 1,073,741,824 with 4 elements would wrap to 0. A count of 0 gives an
    // empty but non-null array, so the setter is still called, with 0.
    std::unique_ptr<T[]> values(total <= (1u << 20) ? new (std::nothrow) T[total]() : nullptr);
    if (!values)
        return luaL_error(L, "Allocate %s in the lua_ge_GLProgram_%s failed!",
                          std::is_floating_point_v<T> ? "matrixArry" : "intArray", luaName);
    // The table is one flat list: two 3x3 matrices are entries 1 to 18, not two nested tables.
    // Entries that are missing or not numbers read as 0.
    for (std::uint64_t i = 0; i < total; ++i) {
        lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
        lua_gettable(L, 3);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        // Integers go through wholeNumber because a plain cast of NaN or of a double outside the
        // integer's range is undefined in C++. Floats need no such step.
        if constexpr (std::is_floating_point_v<T>)
            values[i] = static_cast<T>(value);
        else
            values[i] = static_cast<T>(ge::wholeNumber(value, 0));
    }
    (program->*Set)(location, values.get(), count);
    // Cuts the stack back to the receiver and returns it, so that calls can be chained.
    lua_settop(L, 1);
    return 1;
}

int glProgramGetVertexAttrib(lua_State* L)
{
    auto* program = ge::lua::self<ge::GLProgram>(L, "ge.GLProgram", "lua_ge_GLProgram_getVertexAttrib");
    const int argc = argumentCount(L);
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.GLProgram:getVertexAttrib", argc, 1);
    std::string name;
    if (!lua_to_std_string(L, 2, &name))
        return 0;
    const ge::VertexAttrib* attribute = program->getVertexAttrib(name);
    if (attribute)
        push_vertex_attrib_to_lua(L, *attribute);
    else
        lua_pushnil(L);
    return 1;
}

// The offset is a byte offset into the array buffer bound now: without one,
// GL would read client memory at that address when the state is applied.
int glProgramStateSetVertexAttribPointer(lua_State* L)
{
    static const char* const kName = "ge.GLProgramState:setVertexAttribPointer";
    auto* state =
        ge::lua::self<ge::GLProgramState>(L, "ge.GLProgramState", "lua_ge_GLProgramState_setVertexAttribPointer");
    const int argc = argumentCount(L);
    if (argc != 6)
        return ge::lua::wrongArgumentCount(L, kName, argc, 6);
    std::string name;
    std::int32_t size = 0, stride = 0;
    std::uint32_t type = 0;
    bool normalized = false;
    long offset = 0;
    if (!lua_to_std_string(L, 2, &name) || !lua_to_int32(L, 3, &size) || !lua_to_uint32(L, 4, &type) ||
        !lua_to_boolean(L, 5, &normalized) || !lua_to_int32(L, 6, &stride) || !lua_to_long(L, 7, &offset))
        return 0;
    // Asks GL for the current binding, so this must run on the thread that owns the GL context,
    // with the vertex buffer already bound by the script.
    GLint buffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    if (buffer == 0)
        return luaL_error(L, "%s: no array buffer is bound; the offset points into the bound buffer", kName);
    if (offset < 0 || stride < 0)
        return luaL_error(L, "%s: offset and stride must not be negative", kName);
    // GL takes the byte offset in the form of a pointer: an offset of 12 becomes the address 12,
    // meaning 12 bytes into the buffer.
    state->setVertexAttribPointer(name, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
    lua_settop(L, 1);
    return 1;
}

int texture2DSetTexParameters(lua_State* L)
{
    auto* texture = ge::lua::self<ge::Texture2D>(L, "ge.Texture2D", "lua_ge_Texture2D_setTexParameters");
    const int argc = argumentCount(L);
    if (argc != 4)
        return luaL_error(
            L, "'setTexParameters' function of Texture2D wrong number of arguments: %d, was expecting %d\n", argc, 4);
    // The conversion result is not looked at and the value starts from 0, so one unreadable
    // argument does not stop the call as it would in setBlendFunc.
    auto param = [L](int index) {
        std::uint32_t value = 0;
        lua_to_uint32(L, index, &value);
        return value;
    };
    texture->setTexParameters(ge::Texture2D::TexParams{param(2), param(3), param(4), param(5)});
    return 0;
}

int textureCacheAddImageAsync(lua_State* L)
{
    auto* cache = ge::lua::self<ge::TextureCache>(L, "ge.TextureCache", "lua_ge_TextureCache_addImageAsync");
    const int argc = argumentCount(L);
    if (argc != 2)
        return luaL_error(L, "%s function of TextureCache has wrong number of arguments: %d, was expecting %d\n",
                          "ge.TextureCache:addImageAsync", argc, 2);
    std::string path;
    // Leaves before the script's function is taken up, so with an empty or unreadable path the
    // callback is not called.
    if (!lua_to_std_string(L, 2, &path) || path.empty())
        return 0;
    // Held by the request: one dropped unanswered (the director ended) lets
    // the function go too.
    const std::shared_ptr<ge::lua::LuaHandler> handler =
        ge::lua::handlerArgument(L, 3, "lua_ge_TextureCache_addImageAsync", "ge.TextureCache:addImageAsync", 2);
    // The answer comes later, so the lambda keeps the shared handler and not L, which may belong
    // to a coroutine that has ended by then. When the handler no longer has a stack, the texture
    // is not reported.
    cache->addImageAsync(path, [handler](ge::Texture2D* texture) {
        ge::LuaStack* stack = handler->stack();
        if (!stack)
            return;
        // The texture must be on the stack before the call, since the 1 tells the engine to take
        // one argument from there.
        push_object_to_lua(stack->getLuaState(), "ge.Texture2D", texture);
        stack->executeFunctionByHandler(handler->handler(), 1);
    });
    return 0;
}

int spriteBatchNodeGetDescendants(lua_State* L)
{
    auto* batch = ge::lua::self<ge::SpriteBatchNode>(L, "ge.SpriteBatchNode", "lua_ge_SpriteBatchNode_getDescendants");
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.SpriteBatchNode:getDescendants", argc, 0);
    // A copy: pushing may run scripts that change the batch node. The sprites
    // are not given extra references that nothing would release.
    const std::vector<ge::Sprite*> sprites = batch->getDescendants();
    lua_newtable(L);
    int index = 1;
    for (ge::Sprite* sprite : sprites) {
        // index moves only when a sprite is stored, so the list has no holes: a, null, b becomes
        // entries 1 and 2. A hole would make Lua's length operator unreliable.
        if (!sprite)
            continue;
        push_object_to_lua(L, "ge.Sprite", sprite);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

// A text alignment argument (0 to 2); another number raises.
int labelAlignment(lua_State* L, int lo)
{
    const std::int32_t value = ge::lua::integerAt(L, lo);
    // The last comparison refuses fractions: 1.5 cannot equal any whole value, so it raises
    // instead of being rounded to a valid alignment.
    if (value < 0 || value > 2 || value != lua_tonumber(L, lo))
        ge::lua::argumentError(L, "lua_ge_Label_createWithTTF", "ge.Label:createWithTTF", lo - 1, lo,
                               "alignment (0 to 2)");
    return value;
}

// Label:createWithTTF: (text, font file, size [, dimensions [, h [, v]]]) on
// the class table, else (configuration, text [, alignment [, max width]]).
int labelCreateWithTTF(lua_State* L)
{
    tolua_Error error;
    const int top = lua_gettop(L);
    auto isText = [L](int i) { return lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER; };
    auto optional = [L](int i, int type) { return lua_isnoneornil(L, i) || lua_type(L, i) == type; };
    // The first form is chosen by the number and types of its arguments. Whatever does not fit
    // falls through to the configuration form and gets that form's errors. Numbers count as text
    // because lua_tostring turns them into strings.
    if (tolua_isusertable(L, 1, "ge.Label", 0, &error) && top >= 4 && top <= 7 && isText(2) && isText(3) &&
        lua_isnumber(L, 4) && optional(5, LUA_TTABLE) && optional(6, LUA_TNUMBER) && optional(7, LUA_TNUMBER)) {
        ge::Size dimensions;
        if (lua_istable(L, 5))
            lua_to_size(L, 5, &dimensions);
        // A missing alignment means 0 in this form, whereas the configuration form below falls
        // back to 1.
        auto alignment = [L](int i) { return lua_isnumber(L, i) ? labelAlignment(L, i) : 0; };
        float size = 0;
        ge::lua::read(L, 4, &size);
        push_object_to_lua(L, "ge.Label",
                           ge::Label::createWithTTF(lua_tostring(L, 2), lua_tostring(L, 3), size, dimensions,
                                                    static_cast<ge::TextHAlignment>(alignment(6)),
                                                    static_cast<ge::TextVAlignment>(alignment(7))));
        return 1;
    }
    const int argc = top - 1;
    if (argc < 2 || argc > 4)
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ", "ge.Label:createWithTTF",
                          argc, 2);
    ge::TTFConfig config;
    std::string text;
    if (!lua_to_ttf_config(L, 2, &config) || !lua_to_std_string(L, 3, &text))
        return 0;
    // With just a configuration and a text, argc is 2, so the alignment is 1 and the maximum width
    // 0. A third argument replaces the first default and a fourth the second.
    const int alignment = argc >= 3 ? labelAlignment(L, 4) : 1;
    const int maxWidth = argc >= 4 ? ge::lua::integerAt(L, 5) : 0;
    push_object_to_lua(L, "ge.Label",
                       ge::Label::createWithTTF(config, text, static_cast<ge::TextHAlignment>(alignment), maxWidth));
    return 1;
}

// The atlas cache's getters and a render texture's newImage hand their
// receiver a reference to give back (labels do); a script's goes to the
// autorelease pool instead, as with any object a script makes, so one it
// drops is not kept for ever.
int referenceHandedToThePool(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    // All arguments are passed on, but exactly one result is kept, which puts the returned object
    // at the top for the checks below.
    lua_call(L, lua_gettop(L) - 1, 1);
    tolua_Error error;
    // The null test matters as well as the type test, since a getter may have nothing to return.
    // The value itself is handed back to the script either way.
    if (tolua_isusertype(L, lua_gettop(L), "ge.Ref", 0, &error))
        if (auto* object = static_cast<ge::Ref*>(tolua_tousertype(L, lua_gettop(L), nullptr)))
            object->autorelease();
    return 1;
}

using ge::lua::store;
using ge::lua::wrapMethod;

} // namespace

// Run this after the generated bindings, because the wrappers capture functions that must already
// be in the class tables.
void register_graphics_bindings(lua_State* L)
{
    for (const char* getter : {"atlasForTrueType", "atlasForBitmapFont", "atlasForCharMap"})
        wrapMethod(L, "ge.FontAtlasCache", getter, referenceHandedToThePool);
    wrapMethod(L, "ge.RenderTexture", "newImage", referenceHandedToThePool);
    // Each class needs its own instantiation, since the receiver is cast to exactly that type
    // before its setBlendFunc is called.
    storeBlendFunc<ge::DrawNode>(L, "ge.DrawNode");
    storeBlendFunc<ge::Sprite>(L, "ge.Sprite");
    storeBlendFunc<ge::LayerColor>(L, "ge.LayerColor");
    storeBlendFunc<ge::ParticleSystem>(L, "ge.ParticleSystem");
    storeBlendFunc<ge::SpriteBatchNode>(L, "ge.SpriteBatchNode");
    storeBlendFunc<ge::MotionStreak>(L, "ge.MotionStreak");
    storeBlendFunc<ge::AtlasNode>(L, "ge.AtlasNode");
    storeBlendFunc<ge::ParticleBatchNode>(L, "ge.ParticleBatchNode");
    store(L, "ge.DrawNode", "drawPolygon", drawPolygon);
    store(L, "ge.DrawNode", "drawSolidPoly", drawSolidPoly);
    store(L, "ge.DrawNode", "drawPoly", drawPoly);
    store(L, "ge.DrawNode", "drawCardinalSpline", drawCardinalSpline);
    store(L, "ge.DrawNode", "drawCatmullRom", drawCatmullRom);
    store(L, "ge.DrawNode", "drawPoints", drawPoints);
    store(L, "ge.LayerMultiplex", "create", layerMultiplexCreate);
    store(L, "ge.GLProgram", "create", glProgramCreate);
    store(L, "ge.GLProgram", "getProgram", glProgramGetProgram);
    store(L, "ge.GLProgram", "setUniformLocationF32", glProgramSetUniformLocationF32);
    store(L, "ge.GLProgram", "getUniform", glProgramGetUniform);
    // uniformArray takes a name besides the state, so a lambda without captures, which converts to
    // a plain Lua C function, supplies it. The last template number is the values per item: 4, 9
    // and 16 for the square matrices.
    store(L, "ge.GLProgram", "setUniformLocationWithMatrix2fv", [](lua_State* S) {
        return uniformArray<float, &ge::GLProgram::setUniformLocationWithMatrix2fv, 4>(
            S, "setUniformLocationWithMatrix2fv");
    });
    store(L, "ge.GLProgram", "setUniformLocationWithMatrix3fv", [](lua_State* S) {
        return uniformArray<float, &ge::GLProgram::setUniformLocationWithMatrix3fv, 9>(
            S, "setUniformLocationWithMatrix3fv");
    });
    store(L, "ge.GLProgram", "setUniformLocationWithMatrix4fv", [](lua_State* S) {
        return uniformArray<float, &ge::GLProgram::setUniformLocationWithMatrix4fv, 16>(
            S, "setUniformLocationWithMatrix4fv");
    });
    // For the integer vectors the number is the vector's width, so a count of 3 here reads 6 table
    // entries.
    store(L, "ge.GLProgram", "setUniformLocationWith2iv", [](lua_State* S) {
        return uniformArray<std::int32_t, &ge::GLProgram::setUniformLocationWith2iv, 2>(S, "setUniformLocationWith2iv");
    });
    store(L, "ge.GLProgram", "setUniformLocationWith3iv", [](lua_State* S) {
        return uniformArray<std::int32_t, &ge::GLProgram::setUniformLocationWith3iv, 3>(S, "setUniformLocationWith3iv");
    });
    store(L, "ge.GLProgram", "setUniformLocationWith4iv", [](lua_State* S) {
        return uniformArray<std::int32_t, &ge::GLProgram::setUniformLocationWith4iv, 4>(S, "setUniformLocationWith4iv");
    });
    store(L, "ge.GLProgram", "getVertexAttrib", glProgramGetVertexAttrib);
    store(L, "ge.GLProgramState", "setVertexAttribPointer", glProgramStateSetVertexAttribPointer);
    store(L, "ge.Texture2D", "setTexParameters", texture2DSetTexParameters);
    store(L, "ge.TextureCache", "addImageAsync", textureCacheAddImageAsync);
    store(L, "ge.SpriteBatchNode", "getDescendants", spriteBatchNodeGetDescendants);
    store(L, "ge.Label", "createWithTTF", labelCreateWithTTF);
}
