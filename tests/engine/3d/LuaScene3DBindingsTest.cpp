// Scripts meet the 3D scene classes through the real Lua host: box and ray
// values, terrain from a description table, and billboards.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "Scene3DFixture.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"
#include "tests/engine/3d/LuaScene3DFixture.h"
#include "tests/engine/3d/ModelFixtures.h"

using namespace ge;

namespace {

// Adds nothing to its base class and only gives these tests their own suite name. Each test runs
// Lua chunks through eval and compares the text that comes back. Locals end with their chunk,
// while globals such as modelPath stay for later evals of the same test.
class LuaScene3DTest : public LuaScene3DFixture {};

// Results are joined into one string inside Lua, so a single comparison checks several values. A
// count from select('#', ...) tells a call that returns nothing from one that returns nil.
TEST_F(LuaScene3DTest, BoxesAndRaysAsValues)
{
    struct Case {
        const char* body;
        const char* result;
    };
    // A new box is inverted, its minimum at 99999, which is why it counts as empty. A table
    // without a field reads as 0 there, so {x = 4} gives y = 0. updateMinMax is told to use 2
    // points, so the third with x = 50 has no effect. The matrix carries its translation in the
    // 13th number: -1..1 moved by 10 gives 9..11. The overlapping boxes span -1..1 and 0.5..2.5 in
    // x. getCorners fills the first eight entries of the table it is given and leaves the ninth,
    // 42.
    const Case cases[] = {
        {"return tostring(ge.AABB:new():isEmpty())", "true"},
        {"local m = ge.AABB:new()._min return m.x .. ' ' .. m.y .. ' ' .. m.z", "99999 99999 99999"},
        {"local b = ge.AABB:new() b:set({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1}) "
         "local c = b:getCenter() return c.x .. ' ' .. c.y .. ' ' .. c.z .. ' ' .. tostring(b:containPoint({x = 1, y "
         "= 1, z = 1}))",
         "0.5 0.5 0.5 true"},
        // Fields take tables; other values leave them alone.
        {"local b = ge.AABB:new({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1}) b._max = {x = 4} b._min = 7 "
         "return b._max.x .. ' ' .. b._max.y .. ' ' .. b._min.x",
         "4 0 0"},
        {"local b = ge.AABB:new() b:updateMinMax({{x = 1, y = 2, z = 3}, {x = -1, y = 0, z = 9}, {x = 50}}, 2) "
         "return b._min.x .. ' ' .. b._max.z .. ' ' .. #b:getCorners(nil)",
         "-1 9 8"},
        {"local b = ge.AABB:new({x = -1, y = -1, z = -1}, {x = 1, y = 1, z = 1}) "
         "b:transform({1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1}) return b._min.x .. ' ' .. b._max.x",
         "9 11"},
        {"return ge.Ray:new({x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 5})._direction.z", "1"},
        {"local box = ge.OBB:new(ge.AABB:new({x = -1, y = -1, z = -1}, {x = 1, y = 1, z = 1})) "
         "local hit = ge.Ray:new({x = 0, y = 0, z = -5}, {x = 0, y = 0, z = 1}):intersects(box) "
         "local miss = ge.Ray:new({x = 0, y = 0, z = -5}, {x = 0, y = 0, z = -1}):intersects(box) "
         "return tostring(hit) .. ' ' .. tostring(miss)",
         "true false"},
        {"local a = ge.OBB:new(ge.AABB:new({x = -1, y = -1, z = -1}, {x = 1, y = 1, z = 1})) "
         "local b = ge.OBB:new() b:set({x = 1.5}, {x = 1}, {y = 1}, {z = 1}, {x = 1, y = 1, z = 1}) "
         "local corners = a:getCorners({1, 2, 3, 4, 5, 6, 7, 8, {x = 42}}) "
         "return tostring(a:intersects(b)) .. ' ' .. #corners .. ' ' .. corners[4].x .. ' ' .. corners[9].x",
         "true 9 1 42"},
        // Misuse is a Lua error, or no result where a value does not convert.
        {"return select('#', ge.AABB:new():containPoint(5))", "0"},
        {"return select('#', ge.OBB:new():intersects(ge.AABB:new()))", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.body), c.result) << c.body;
    // Each pair is a chunk and a piece of its error message. The piece is searched for rather than
    // compared whole, because the error text can carry more than the message.
    const char* errors[][2] = {
        {"ge.AABB:new(1)", "ge.AABB:AABB has wrong number of arguments: 1, was expecting 0"},
        {"ge.AABB:new():set({})", "ge.AABB:set has wrong number of arguments: 1, was expecting 2"},
        {"ge.OBB:new():getCorners({})", "Table's len equal 0"},
        {"ge.AABB.isEmpty(ge.Ray:new())", "invalid 'self'"},
    };
    for (const auto& e : errors) {
        const std::string text = eval(e[0]);
        EXPECT_NE(text.find(e[1]), std::string::npos) << e[0] << " -> " << text;
    }
}

TEST_F(LuaScene3DTest, TerrainFromADescriptionTable)
{
    // The grey rises by 3 per pixel along x and reaches 192 at x = 64, so it stays within a byte.
    // The 65 pixels make 64 cells, or two chunks of 32, and the height range is 192 / 255 * 2,
    // about 1.506.
    const std::string map = writeImage("height.png", 65, 65, [](int x, int) {
        const auto v = static_cast<unsigned char>(x * 3);
        return Color4B(v, v, v, 255);
    });
    const std::string detail = writeSolid("detail.png", Color4B(255, 0, 0, 255));
    // This is Lua source spliced into the chunks below, so the paths need their own quotes.
    const std::string description =
        "{_heightMapSrc = '" + map + "', _detailMaps = {{_detailMapSrc = '" + detail + "'}}}";
    // Defaults: chunks of 32, height 2, scale 0.1.
    EXPECT_EQ(eval("local t = ge.Terrain:create(" + description +
                   ") local s = t:getTerrainSize() "
                   "return t:getChunkRows() .. ' ' .. s.width .. ' ' .. t:getMaxHeight() - t:getMinHeight()"),
              "2 65 1.5058823823929");
    // A table as third argument makes getHeight return the normal as a second value. One pixel
    // step climbs about 0.0235 over a width of 0.1, which tilts the normal to y of about 0.97;
    // times ten and floored, that is 9.
    EXPECT_EQ(eval("local t = ge.Terrain:create(" + description +
                   ", 0) ge.Director:getInstance():getRunningScene():addChild(t) "
                   "return select('#', t:getHeight(0, 0)) .. ' ' .. select('#', t:getHeight(0, 0, {})) .. ' ' .. "
                   "math.floor(select(2, t:getHeight({x = 0, y = 0}, nil)).y * 10)"),
              "1 2 9");
    // The terrain is centred on its origin, so -3.25, half of 65 * 0.1, is the edge where the
    // image is black. Black lies half the height of 2 below zero, at -1.
    EXPECT_EQ(eval("local t = ge.Terrain:create(" + description + ") return math.floor(t:getHeight(-3.25, 0) * 1000)"),
              "-1000");
    EXPECT_EQ(eval("return tostring(ge.Terrain:create({_heightMapSrc = 'missing.png'}))"), "nil");
    // The chunk size must be a table with width and height; a plain number makes creation return
    // nil instead of raising an error.
    EXPECT_EQ(eval("return tostring(ge.Terrain:create({_heightMapSrc = '" + map + "', _chunkSize = 5}))"), "nil");
    EXPECT_NE(eval("ge.Terrain:create(5)").find("invalid arguments in function 'lua_ge_3d_Terrain_create'"),
              std::string::npos);
    // The count is right but the strings do not convert to numbers, so the call ends in the count
    // error, which then names 2 twice.
    EXPECT_NE(eval("ge.Terrain:create(" + description + "):getHeight('a', 'b')")
                  .find("ge.Terrain:getHeight has wrong number of arguments: 2, was expecting 2"),
              std::string::npos);
}

// Numbers beyond any int, NaN and infinities are refused (or clamped) as
// numbers, before any conversion.
TEST_F(LuaScene3DTest, TerrainNumbersOutOfRange)
{
    const std::string map = writeImage("height.png", 65, 65, [](int, int) { return Color4B(9, 9, 9, 255); });
    const std::string detail = writeSolid("detail.png", Color4B(255, 0, 0, 255));
    // 4294967297 is 2^32 + 1 and would wrap to a harmless-looking 1 if it were cut to 32 bits. The
    // expressions 0/0 and 1/0 give NaN and infinity in Lua.
    for (const char* size : {"1e30", "-1e30", "0/0", "1/0", "4294967297"})
        EXPECT_EQ(eval("return tostring(ge.Terrain:create({_heightMapSrc = '" + map +
                       "', _chunkSize = {width = " + size + ", height = " + size + "}}))"),
                  "nil")
            << size;
    // Unlike the chunk size, an extreme detail amount does not stop creation, so the check is for
    // a real terrain object.
    for (const char* amount : {"1e300", "-1e300", "0/0", "1/0"})
        EXPECT_EQ(eval("local t = ge.Terrain:create({_heightMapSrc = '" + map + "', _detailMapAmount = " + amount +
                       ", _detailMaps = {{_detailMapSrc = '" + detail + "'}}}) return tolua.type(t)"),
                  "ge.Terrain")
            << amount;
}

// The model area's values and handles a script may keep: a box that is its
// own, a bone tree that stays a tree, cube textures it can make and hand on.
TEST_F(LuaScene3DTest, ModelValuesAndHandlesFromScripts)
{
    const std::string model = dir + "/strip.c3b";
    // The strip's box starts at x = -0.5, the value the sprite must still report after the script
    // has overwritten its copy.
    model_fixtures::writeFile(model, model_fixtures::stripC3b());
    eval("modelPath = '" + model + "'");
    // Writing through a box leaves the sprite's own alone.
    EXPECT_EQ(eval("local s = ge.Sprite3D:create(modelPath) local box = s:getAABB() "
                   "box:set({x = 111, y = 111, z = 111}, {x = 222, y = 222, z = 222}) "
                   "return box._min.x .. ' ' .. s:getAABB()._min.x"),
              "111 -0.5");
    // A bone under itself or under its own child is refused; the walks end.
    EXPECT_EQ(eval("local b = ge.Bone3D:create('b') local c = ge.Bone3D:create('c') b:addChild(b) b:addChild(c) "
                   "c:addChild(b) b:resetToRestPose() b:setWorldDirty(true) "
                   "return b:getChildBoneCount() .. ' ' .. c:getChildBoneCount()"),
              "1 0");
    // The face paths become quoted Lua arguments separated by commas, such as 'a', 'b'; the first
    // gets no comma.
    const std::vector<std::string> faces = cubeFaces();
    std::string paths;
    for (const std::string& face : faces)
        paths += (paths.empty() ? "'" : ", '") + face + "'";
    // The equality check shows that the script gets back the very cube it set, not merely an
    // object of the same type.
    EXPECT_EQ(eval("local cube = ge.TextureCube:create(" + paths +
                   ") local sky = ge.Skybox:create() sky:setTexture(cube) "
                   "local brush = ge.CameraBackgroundSkyBoxBrush:create() brush:setTexture(cube) "
                   "return tolua.type(sky:getTexture()) .. ' ' .. tostring(sky:getTexture() == cube)"),
              "ge.TextureCube true");
    // An attach node keeps the bone it was made on, past the pool's drain.
    eval("loose = ge.AttachNode:create(ge.Bone3D:create('loose')) loose:retain() loose:setPositionY(3)");
    // Clearing the pool drops the references held for autoreleased objects. The node survives
    // through the script's retain, and the bone only if the node holds it.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    // Lua counts from 1, so entry 14 is the y translation of the matrix. Release balances the
    // retain above, and setting the global to nil drops the script's handle.
    EXPECT_EQ(eval("local y = loose:getNodeToParentTransform()[14] loose:release() loose = nil return y"), "3");
    // A bundle of the script's own, destroyed by the collector.
    EXPECT_EQ(eval("local b = ge.Bundle3D:new() local ok = b:load(modelPath) local v = b:getVersion() b:clear() "
                   "b = nil collectgarbage() collectgarbage() return tostring(ok) .. ' ' .. v .. ' ' .. "
                   "tostring(ge.Bundle3D.attribBytes)"),
              "true 0.7 nil");
    EXPECT_NE(eval("ge.Bundle3D:new(1)").find("ge.Bundle3D:new has wrong number of arguments: 1"), std::string::npos);
    // A wrong count is reported with nothing after the expected number.
    const std::string wrong = eval("ge.Sprite3D:createAsync(modelPath)");
    const std::string tail = "ge.Sprite3D:createAsync has wrong number of arguments: 1, was expecting 3";
    // The sizes are unsigned, so a shorter text would make the start position below wrap around
    // and substr throw.
    ASSERT_GE(wrong.size(), tail.size()) << wrong;
    // Comparing the end of the text catches anything printed after the 3, which a plain search
    // would let through.
    EXPECT_EQ(wrong.substr(wrong.size() - tail.size()), tail);
}

TEST_F(LuaScene3DTest, BillBoardsAndBackgroundsFromScripts)
{
    // The mode goes in through create and is changed by setMode, so reading it both times shows
    // that each path reaches the object.
    EXPECT_EQ(eval("local b = ge.BillBoard:create(1) local before = b:getMode() b:setMode(0) "
                   "return before .. ' ' .. b:getMode() .. ' ' .. tolua.type(b)"),
              "1 0 ge.BillBoard");
    // The script sees the concrete brush class although it called a factory on the base class.
    EXPECT_EQ(eval("local brush = ge.CameraBackgroundBrush:createColorBrush({r = 1, g = 0, b = 0, a = 1}, 1) "
                   "ge.Camera:getDefaultCamera():setBackgroundBrush(brush) return tolua.type(brush) .. ' ' .. "
                   "brush:getBrushType()"),
              "ge.CameraBackgroundColorBrush 2");
    // The axis is stored at unit length: a z of 2 comes back as 1.
    EXPECT_EQ(eval("local s = ge.MotionStreak3D:create(1, -1, 4, {r = 255, g = 0, b = 0}, '') "
                   "s:setSweepAxis({x = 0, y = 0, z = 2}) return s:getSweepAxis().z"),
              "1");
}

} // namespace
