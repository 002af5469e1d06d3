// A GL node drawn by a Lua function through the "gl" table, on the headless
// GL surface of the director.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/core/LuaOpenGL.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace {

class GLNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        // A director left by an earlier test built its programs and buffers
        // without this view's GL context; the view gets a fresh one.
        if (ge::Director::hasInstance()) {
            ge::Director::getInstance()->end();
            ge::Director::getInstance()->mainLoop();
        }
        director = ge::Director::getInstance();
        view = ge::GLViewImpl::createWithRect("gl node", ge::Rect(0, 0, 64, 64));
        if (!view)
            GTEST_SKIP() << "no EGL display";
        director->setOpenGLView(view);
    }
    void TearDown() override
    {
        if (view) {
            director->end();
            director->mainLoop();
        }
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    ge::LuaStack* stack = nullptr;
    ge::Director* director = nullptr;
    ge::GLViewImpl* view = nullptr;
};

} // namespace

TEST_F(GLNodeTest, DrawHandlerRunsWithTheTransformAndDrawsThroughGl)
{
    EXPECT_EQ(gl_function_count(), 128);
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
    EXPECT_EQ(eval("return translation"), "7,9,16");
    EXPECT_EQ(eval("return pixel"), "255,0,0,255");
    EXPECT_EQ(eval("return short"), "nil") << "a buffer too small for the rectangle is refused";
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
    EXPECT_NE(eval("return polyError").find("error in function 'geDrawPoly'"), std::string::npos);
    EXPECT_NE(eval("return pointsError").find("error in function 'drawPoints'"), std::string::npos);

    // Uniform arrays and attributes of a built program.
    EXPECT_EQ(eval(R"(
        local p = ge.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor')
        local a = p:getVertexAttrib('a_position')
        local same = p:setUniformLocationWith2iv(0, {3.9, -2.7}, 1) == p
        return a.name .. ' ' .. tostring(p:getVertexAttrib('nope')) .. ' ' .. tostring(same))"),
              "a_position nil true");
    EXPECT_NE(
        eval("ge.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor')"
             ":setUniformLocationWithMatrix3fv(0, {})")
            .find("ge.GLProgram:setUniformLocationWithMatrix3fv has wrong number of arguments: 2, was expecting 3 \n"),
        std::string::npos);
    EXPECT_NE(eval("ge.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor')"
                   ":setUniformLocationWith4iv('x', {}, 1)")
                  .find("Parse params error in the lua_ge_GLProgram_setUniformLocationWith4iv"),
              std::string::npos);
    EXPECT_NE(eval("ge.GLProgramCache:getInstance():getGLProgram('ShaderPositionTextureColor')"
                   ":setUniformLocationWithMatrix4fv(0, {}, 4000000000)")
                  .find("Allocate matrixArry in the lua_ge_GLProgram_setUniformLocationWithMatrix4fv failed!"),
              std::string::npos)
        << "a count that would wrap is refused";

    eval("glnode:unregisterScriptDrawHandler() return true");
    director->mainLoop();
    EXPECT_EQ(eval("return draws"), "2") << "the command runs but calls no Lua";
    EXPECT_EQ(eval("return type(ge.DrawPrimitives.drawCardinalSpline)"), "function");
    EXPECT_NE(eval("glnode:registerScriptDrawHandler(nil)").find("error in function 'registerScriptDrawHandler'"),
              std::string::npos);
    eval("glnode = nil return true");
}

TEST_F(GLNodeTest, DrawElementsNeedsIndicesFromATableOrAnElementBuffer)
{
    EXPECT_EQ(eval(R"(
        local GL_TRIANGLES, GL_UNSIGNED_SHORT, GL_ELEMENT_ARRAY_BUFFER = 0x0004, 0x1403, 0x8893
        local scene = ge.Scene:create()
        local node = ge.GLNode:create()
        scene:addChild(node)
        node:registerScriptDrawHandler(function()
          gl._bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)
          local ok, message = pcall(gl.drawElements, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0)
          unbound = tostring(ok) .. ' ' .. message
          local buffer = gl._createBuffer()
          gl._bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer)
          gl.getError()
          gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 3, {0, 1, 2})
          withTable = gl.getError()
          gl._bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)
          gl._deleteBuffer(buffer)
        end)
        ge.Director:getInstance():runWithScene(scene)
        return 'ready')"),
              "ready");
    director->mainLoop();
    EXPECT_NE(eval("return unbound").find("false"), std::string::npos);
    EXPECT_NE(eval("return unbound").find("gl.drawElements"), std::string::npos);
    EXPECT_EQ(eval("return withTable"), "0") << "the table's indices, not an offset into the bound buffer";
}

TEST_F(GLNodeTest, VertexAttribPointerOffsetsNeedABoundArrayBuffer)
{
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
