// A GL node drawn by a Lua function through the "gl" table, on the headless
// GL surface of the director.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/core/LuaOpenGL.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaViewFixture.h"
#include "tests/support/LuaEval.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace {

// A draw handler runs only while the director renders a frame, so the first three tests register
// one, call director->mainLoop() and then read what it left. The values must be Lua globals, since
// each eval is a separate chunk whose locals end with it.
class GLNodeTest : public LuaViewFixture {
protected:
    GLNodeTest() : LuaViewFixture("gl node") {}
};

// Lua: a global useOneTriangle() that makes a program read its positions
// from a new buffer of three vertices, inside a draw handler, and returns the
// buffer; and try(f, ...), what a draw gave.
const char* const kOneTriangle = R"(
    function useOneTriangle()
      local GL_FLOAT, GL_ARRAY_BUFFER, GL_STATIC_DRAW = 0x1406, 0x8892, 0x88E4
      local program = ge.GLProgramCache:getInstance():getGLProgram('ShaderPosition_uColor'):getProgram()
      gl._useProgram(program)
      local position = gl._getAttribLocation(program, 'a_position')
      local vertices = gl._createBuffer()
      gl._bindBuffer(GL_ARRAY_BUFFER, vertices)
      gl.bufferData(GL_ARRAY_BUFFER, 9, {-1, -1, 0, 1, -1, 0, -1, 1, 0}, GL_STATIC_DRAW)
      gl.vertexAttribPointer(position, 3, GL_FLOAT, false, 12, 0)
      gl.enableVertexAttribArray(position)
      return vertices
    end
    -- What a draw gave: 'drawn', or the error it raised.
    function try(...)
      local ok, message = pcall(...)
      return ok and 'drawn' or message
    end
    return true)";

} // namespace

TEST_F(GLNodeTest, DrawHandlerRunsWithTheTransformAndDrawsThroughGl)
{
    // The count is exact, so changing the set of functions that gl_function_count() counts means
    // changing this number too.
    EXPECT_EQ(gl_function_count(), 128);
    // The scissor box limits the red clear to the 8 by 8 corner, and pixel (2, 2) inside it is
    // read back. The second read wants 2 x 2 pixels of 4 bytes, 16 in all, but offers only 4. The
    // extra parentheses there cut the call to one result before tostring. pcall keeps the expected
    // _createFramebuffer error from ending the handler, so the buffer after it is still created.
    EXPECT_EQ(eval(R"(
        local GL_SCISSOR_TEST, GL_COLOR_BUFFER_BIT, GL_RGBA, GL_UNSIGNED_BYTE = 0x0C11, 0x4000, 0x1908, 0x1401
        local scene = ge.Scene:create()
        local node = ge.GLNode:create()
        node:setPosition(7, 9)
        scene:addChild(node)
        draws = 0
        node:registerScriptDrawHandler(function(m, flags)
          draws = draws + 1
          translation = m[13] .. ',' .. m[14] .. ',' .. #m
          gl.enable(GL_SCISSOR_TEST)
          gl.scissor(0, 0, 8, 8)
          gl.clearColor(1, 0, 0, 1)
          gl.clear(GL_COLOR_BUFFER_BIT)
          gl.disable(GL_SCISSOR_TEST)
          pixel = table.concat(gl.readPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4), ',')
          short = tostring((gl.readPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 4)))
          local ok, message = pcall(gl._createFramebuffer)
          genError = message
          buffer = gl._createBuffer()
        end)
        glnode = node
        ge.Director:getInstance():runWithScene(scene)
        return 'ready')"),
              "ready");
    director->mainLoop();
    director->mainLoop();
    EXPECT_EQ(eval("return draws"), "2");
    // The transform arrives as 16 numbers, column by column, so the x and y translation are
    // entries 13 and 14, counting from 1. The node sits at (7, 9) directly under the scene, which
    // adds no offset.
    EXPECT_EQ(eval("return translation"), "7,9,16");
    EXPECT_EQ(eval("return pixel"), "255,0,0,255");
    EXPECT_EQ(eval("return short"), "nil") << "a buffer too small for the rectangle is refused";
    // The message carries the GL name of the function, not the script's name _createFramebuffer.
    EXPECT_NE(eval("return genError").find("error in function 'glGenFramebuffers'"), std::string::npos);
    EXPECT_NE(eval("return buffer"), "0");

    // DrawPrimitives from a draw handler, and its argument checks.
    eval(R"(
        glnode:registerScriptDrawHandler(function()
          local dp = ge.DrawPrimitives
          dp.drawSolidRect({x = 20, y = 20}, {x = 40, y = 40}, {r = 0, g = 1, b = 0, a = 1})
          green = table.concat(gl.readPixels(30, 30, 1, 1, 0x1908, 0x1401, 4), ',')
          dp.drawPoints({}, 0)
          local ok, message = pcall(dp.drawPoly, {{x = 1}}, 1, 5)
          polyError = message
          ok, message = pcall(dp.drawPoints, {{x = 1}}, 2)
          pointsError = message
          dp.drawCatmullRom({}, 4)
          dp.drawCatmullRom({'x'}, 4)
        end)
        return true)");
    director->mainLoop();
    EXPECT_EQ(eval("return green"), "0,255,0,255");
    // drawPoly reports itself as geDrawPoly, while drawPoints below goes by its own name. Both
    // errors are caught inside the handler, so the calls after them still run.
    EXPECT_NE(eval("return polyError").find("error in function 'geDrawPoly'"), std::string::npos);
    EXPECT_NE(eval("return pointsError").find("error in function 'drawPoints'"), std::string::npos);

    // Uniform arrays and attributes of a built program.
    EXPECT_EQ(eval(R"(
        local p = ge.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor')
        local a = p:getVertexAttrib('a_position')
        local same = p:setUniformLocationWith2iv(0, {3.9, -2.7}, 1) == p
        return a.name .. ' ' .. tostring(p:getVertexAttrib('nope')) .. ' ' .. tostring(same))"),
              "a_position nil true");
    // The count in the message leaves self out: location 0 and the table make 2, and the matrix
    // count is the argument left off.
    EXPECT_NE(
        eval("ge.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor')"
             ":setUniformLocationWithMatrix3fv(0, {})")
            .find("ge.GLProgram:setUniformLocationWithMatrix3fv has wrong number of arguments: 2, was expecting 3 \n"),
        std::string::npos);
    EXPECT_NE(eval("ge.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor')"
                   ":setUniformLocationWith4iv('x', {}, 1)")
                  .find("Parse params error in the lua_ge_GLProgram_setUniformLocationWith4iv"),
              std::string::npos);
    // A 4x4 matrix of floats takes 64 bytes, so this count asks for 256,000,000,000 bytes, more
    // than 32 bits can express. A size cut down to 32 bits would give a block too small for the
    // copy that follows.
    EXPECT_NE(eval("ge.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor')"
                   ":setUniformLocationWithMatrix4fv(0, {}, 4000000000)")
                  .find("Allocate matrixArry in the lua_ge_GLProgram_setUniformLocationWithMatrix4fv failed!"),
              std::string::npos)
        << "a count that would wrap is refused";

    eval("glnode:unregisterScriptDrawHandler() return true");
    director->mainLoop();
    EXPECT_EQ(eval("return draws"), "2") << "the command runs but calls no Lua";
    EXPECT_EQ(eval("return type(ge.DrawPrimitives.drawCardinalSpline)"), "function");
    // Registering nil does not mean unregistering: it raises an error, and taking a handler away
    // has its own method.
    EXPECT_NE(eval("glnode:registerScriptDrawHandler(nil)").find("error in function 'registerScriptDrawHandler'"),
              std::string::npos);
    eval("glnode = nil return true");
}

// A script's draw reads only what is there: the arrays the program reads come
// from buffers that hold every vertex named, and the indices from a table or
// from an element buffer the script filled. Anything else raises, before the
// driver reads past an array (a draw of 50 million vertices through the
// arrays a layer's draw left behind crashed inside the driver).
TEST_F(GLNodeTest, DrawsReadOnlyWhatTheirArraysAndIndicesHold)
{
    // Defines the globals useOneTriangle and try, which the handler below calls, so nothing after
    // a failure here would mean anything.
    ASSERT_EQ(eval(kOneTriangle), "true");
    // The layer has z order 0 and the node 1, so the handler runs after the layer's draw and meets
    // the array state it left. The steps depend on their order: the index buffer is bound empty,
    // then filled, then overwritten in part and as a whole, and each draw sees what the step
    // before it left. Every draw goes through try, so a raised error becomes a recorded text and
    // the handler goes on. Both buffers are unbound and deleted before the last draw, which then
    // has no source of indices.
    EXPECT_EQ(eval(R"(
        local GL_TRIANGLES, GL_FLOAT, GL_UNSIGNED_SHORT = 0x0004, 0x1406, 0x1403
        local GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW = 0x8892, 0x8893, 0x88E4
        local scene = ge.Scene:create()
        -- Half see-through: the layer is drawn through its arrays, not cleared.
        scene:addChild(ge.LayerColor:create({r = 0, g = 0, b = 255, a = 128}))
        local node = ge.GLNode:create()
        scene:addChild(node, 1)
        results = {}
        node:registerScriptDrawHandler(function()
          -- Through whatever the layer's draw left set up.
          results.left = try(gl.drawArrays, GL_TRIANGLES, 0, 50000000)
          results.leftIndexed = try(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 3, {0, 1, 50000})

          local vertices = useOneTriangle()
          gl.getError()
          results.three = try(gl.drawArrays, GL_TRIANGLES, 0, 3)
          results.four = try(gl.drawArrays, GL_TRIANGLES, 1, 3)
          results.negative = try(gl.drawArrays, GL_TRIANGLES, -1, 3)

          local indices = gl._createBuffer()
          gl._bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices)
          results.table = try(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 3, {0, 1, 2})
          results.tableError = gl.getError()
          results.tablePast = try(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 3, {0, 1, 3})
          results.unfilled = try(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0)
          -- Two floats of 0: eight zero bytes, four indices of 0.
          gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, 2, {0, 0}, GL_STATIC_DRAW)
          results.buffer = try(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0)
          results.bufferShort = try(gl.drawElements, GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0)
          -- The float 1 is the indices 0 and 16256.
          gl.bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 1, 1, {1})
          results.bufferPast = try(gl.drawElements, GL_TRIANGLES, 4, GL_UNSIGNED_SHORT, 0)
          -- Filled again through the array target, then drawn from as indices:
          -- the float 1e30 is the indices 62154 and 29001.
          gl._bindBuffer(GL_ARRAY_BUFFER, indices)
          gl.bufferData(GL_ARRAY_BUFFER, 2, {1e30, 1e30}, GL_STATIC_DRAW)
          gl._bindBuffer(GL_ARRAY_BUFFER, vertices)
          results.refilled = try(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0)
          gl._bindBuffer(GL_ARRAY_BUFFER, indices)
          gl.bufferSubData(GL_ARRAY_BUFFER, 0, 2, {0, 0})
          gl._bindBuffer(GL_ARRAY_BUFFER, vertices)
          results.refilledZeros = try(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0)

          gl._bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)
          gl._bindBuffer(GL_ARRAY_BUFFER, 0)
          gl._deleteBuffer(indices)
          gl._deleteBuffer(vertices)
          results.unbound = try(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0)
        end)
        ge.Director:getInstance():runWithScene(scene)
        return 'ready')"),
              "ready");
    director->mainLoop();
    // A vertex is three floats, 12 bytes, and the buffer holds three, 36 bytes. The check takes
    // the highest vertex named plus one: drawArrays from 1 for 3 reaches vertex 3, thus 4 vertices
    // and 48 bytes, and so does index 3 in the table. Six 16-bit indices need 12 bytes of 8. In
    // bufferPast the offset counts floats, so the second float is replaced and the indices read 0,
    // 0, 0, 16256, giving 16257 x 12 = 195084 bytes.
    const struct {
        const char* draw;
        const char* result;
    } cases[] = {
        {"left", "gl.drawArrays: attribute 0 is an enabled array with no buffer behind it"},
        {"leftIndexed", "gl.drawElements: attribute 0 is an enabled array with no buffer behind it"},
        {"three", "drawn"},
        {"four", "gl.drawArrays: attribute 0 reads 48 bytes of a buffer of 36 for 4 vertices"},
        {"negative", "drawn"}, // GL refuses it and reads nothing
        {"table", "drawn"},
        {"tableError", "0"}, // the table's indices, not an offset into the bound buffer
        {"tablePast", "gl.drawElements: attribute 0 reads 48 bytes of a buffer of 36 for 4 vertices"},
        {"unfilled", "gl.drawElements: the bound element array buffer holds no indices given through gl.bufferData"},
        {"buffer", "drawn"},
        {"bufferShort", "gl.drawElements: 6 indices read past the element array buffer's 8 bytes"},
        {"bufferPast", "gl.drawElements: attribute 0 reads 195084 bytes of a buffer of 36 for 16257 vertices"},
        {"refilled", "gl.drawElements: attribute 0 reads 745860 bytes of a buffer of 36 for 62155 vertices"},
        {"refilledZeros", "drawn"},
        {"unbound", "gl.drawElements: no element array buffer is bound and no index table given"},
    };
    // A step the handler never reached has no entry and reads as nil, so it fails under its own
    // name.
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return tostring(results.") + c.draw + ")"), c.result) << c.draw;
}

// A buffer filled through any target it can be bound at is drawn from as
// indices by what it holds: the binding follows every buffer target the
// context takes, and refuses to bind at one it does not follow.
TEST_F(GLNodeTest, IndicesFilledThroughAnyTargetAreTheOnesDrawn)
{
    ASSERT_EQ(eval(kOneTriangle), "true");
    // Each round draws zeros through the element target, then binds the same buffer at the target
    // under test and fills it there. The recorded text has three parts: the draw of the zeros,
    // whether GL reported an error for the fill, and the draw afterwards. getError also clears the
    // error, so a refused target does not affect the next round. bufferData leaves 62154, 29001,
    // 62154 as the first three indices and bufferSubData leaves 62154, 29001, 0; the highest is
    // the same, so both fills expect one message.
    EXPECT_EQ(eval(R"(
        local GL_TRIANGLES, GL_FLOAT, GL_UNSIGNED_SHORT = 0x0004, 0x1406, 0x1403
        local GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW = 0x8892, 0x8893, 0x88E4
        local targets = {
          GL_ARRAY_BUFFER = GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER = GL_ELEMENT_ARRAY_BUFFER,
          GL_COPY_READ_BUFFER = 0x8F36, GL_COPY_WRITE_BUFFER = 0x8F37,
          GL_PIXEL_PACK_BUFFER = 0x88EB, GL_PIXEL_UNPACK_BUFFER = 0x88EC,
          GL_UNIFORM_BUFFER = 0x8A11, GL_TRANSFORM_FEEDBACK_BUFFER = 0x8C8E,
          GL_ATOMIC_COUNTER_BUFFER = 0x92C0, GL_SHADER_STORAGE_BUFFER = 0x90D2,
          GL_DRAW_INDIRECT_BUFFER = 0x8F3F, GL_DISPATCH_INDIRECT_BUFFER = 0x90EE, GL_TEXTURE_BUFFER = 0x8C2A,
        }
        local scene = ge.Scene:create()
        local node = ge.GLNode:create()
        scene:addChild(node)
        results = {}
        node:registerScriptDrawHandler(function()
          local vertices = useOneTriangle()
          local indices = gl._createBuffer()
          gl.getError()
          -- Four indices of 0, then the float 1e30 (the indices 62154 and
          -- 29001) through the target, as a whole and as a part.
          for name, target in pairs(targets) do
            for _, fill in ipairs({'bufferData', 'bufferSubData'}) do
              gl._bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices)
              gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, 2, {0, 0}, GL_STATIC_DRAW)
              local zeros = try(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0)
              gl._bindBuffer(target, indices)
              if fill == 'bufferData' then
                gl.bufferData(target, 2, {1e30, 1e30}, GL_STATIC_DRAW)
              else
                gl.bufferSubData(target, 0, 1, {1e30})
              end
              local taken = gl.getError() == 0 and 'taken' or 'refused by GL'
              if target ~= GL_ELEMENT_ARRAY_BUFFER then gl._bindBuffer(target, 0) end
              gl._bindBuffer(GL_ARRAY_BUFFER, vertices)
              gl._bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices)
              results[name .. ' ' .. fill] = zeros .. ', ' .. taken .. ', ' ..
                try(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0)
            end
          end
          results.unfollowed = try(gl._bindBuffer, 0x9192, indices)
          results.unfollowedError = gl.getError()
          gl._bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)
          gl._bindBuffer(GL_ARRAY_BUFFER, 0)
          gl._deleteBuffer(indices)
          gl._deleteBuffer(vertices)
          node:unregisterScriptDrawHandler()
        end)
        ge.Director:getInstance():runWithScene(scene)
        return 'ready')"),
              "ready");
    director->mainLoop();
    // Index 62154 is the highest, so the draw spans vertices 0 to 62154: 62155 of them at 12 bytes
    // each make 745860.
    const std::string past = "gl.drawElements: attribute 0 reads 745860 bytes of a buffer of 36 for 62155 vertices";
    // The targets of ES 3.0 are always there; later ones as the context offers.
    const struct {
        const char* target;
        // When true, a refusal by GL fails the row; when false, either complete outcome passes.
        bool always;
    } targets[] = {
        {"GL_ARRAY_BUFFER", true},           {"GL_ELEMENT_ARRAY_BUFFER", true},
        {"GL_COPY_READ_BUFFER", true},       {"GL_COPY_WRITE_BUFFER", true},
        {"GL_PIXEL_PACK_BUFFER", true},      {"GL_PIXEL_UNPACK_BUFFER", true},
        {"GL_UNIFORM_BUFFER", true},         {"GL_TRANSFORM_FEEDBACK_BUFFER", true},
        {"GL_ATOMIC_COUNTER_BUFFER", false}, {"GL_SHADER_STORAGE_BUFFER", false},
        {"GL_DRAW_INDIRECT_BUFFER", false},  {"GL_DISPATCH_INDIRECT_BUFFER", false},
        {"GL_TEXTURE_BUFFER", false},
    };
    for (const auto& t : targets) {
        for (const char* fill : {"bufferData", "bufferSubData"}) {
            const std::string key = std::string(t.target) + " " + fill;
            const std::string result = eval("return tostring(results['" + key + "'])");
            // A fill that GL took must be seen by the draw after it, which then refuses index
            // 62154. A refused fill leaves the buffer as it was, so the zeros must still draw; a
            // binding that noted the new contents anyway would fail here.
            if (t.always || result.find("refused by GL") == std::string::npos)
                EXPECT_EQ(result, "drawn, taken, " + past) << key;
            else
                EXPECT_EQ(result, "drawn, refused by GL, drawn") << key;
        }
    }
    // The message lists the same names in the same order as the table above, so following another
    // target means extending the Lua table, the C++ table and this text together.
    EXPECT_EQ(eval("return results.unfollowed"),
              "gl._bindBuffer: target 0x9192 is not one of GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, "
              "GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER, "
              "GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_ATOMIC_COUNTER_BUFFER, GL_SHADER_STORAGE_BUFFER, "
              "GL_DRAW_INDIRECT_BUFFER, GL_DISPATCH_INDIRECT_BUFFER, GL_TEXTURE_BUFFER");
    EXPECT_EQ(eval("return results.unfollowedError"), "0") << "refused before GL is called";
}

// With no array buffer bound, GL takes the last argument of glVertexAttribPointer as a memory
// address, so an offset of 64 would become a pointer to address 64.
TEST_F(GLNodeTest, VertexAttribPointerOffsetsNeedABoundArrayBuffer)
{
    // The four words say, in order: the call without a buffer fails, its message names the missing
    // array buffer, offset -4 fails even with a buffer bound, and offset 0 succeeds and returns
    // the state itself for chaining.
    EXPECT_EQ(eval(R"(
        local GL_ARRAY_BUFFER, GL_FLOAT = 0x8892, 0x1406
        local state = ge.GLProgramState:getOrCreateWithGLProgramName('ShaderPositionTextureColor_noMVP')
        gl._bindBuffer(GL_ARRAY_BUFFER, 0)
        local ok, message = pcall(state.setVertexAttribPointer, state, 'a_position', 2, GL_FLOAT, false, 8, 64)
        local buffer = gl._createBuffer()
        gl._bindBuffer(GL_ARRAY_BUFFER, buffer)
        local negative = pcall(state.setVertexAttribPointer, state, 'a_position', 2, GL_FLOAT, false, 8, -4)
        local same = state:setVertexAttribPointer('a_position', 2, GL_FLOAT, false, 8, 0) == state
        gl._bindBuffer(GL_ARRAY_BUFFER, 0)
        gl._deleteBuffer(buffer)
        return tostring(ok) .. ' ' .. tostring(message:find('no array buffer') ~= nil) .. ' ' ..
               tostring(negative) .. ' ' .. tostring(same))"),
              "false true false true");
}
