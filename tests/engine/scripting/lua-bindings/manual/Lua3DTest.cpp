// Scripts that load a 3D model, animate it and ask for its box, on the
// headless GL view of the director.
#include "engine/3d/Sprite3DCache.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaViewFixture.h"
#include "tests/support/LuaEval.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test gets the model written to disk and its path in the Lua global modelPath, from which
// the scripts build their sprites and bundles.
class Lua3DTest : public LuaViewFixture {
protected:
    Lua3DTest() : LuaViewFixture("3d") {}
    void SetUp() override
    {
        LuaViewFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it is checked here before
        // the Lua stack is used.
        if (IsSkipped())
            return;
        lua_register_engine_modules(stack->getLuaState());
        const std::string dir = model_fixtures::freshFolder("lua");
        // The texture lies next to the model as strip.png, the name the material check looks for
        // in the texture's filename.
        model_fixtures::writeSolidPng(dir + "strip.png", 0, 255, 0);
        model_fixtures::writeFile(dir + "strip.c3b", model_fixtures::stripC3b());
        eval("modelPath = '" + dir + "strip.c3b'");
    }
};

} // namespace

TEST_F(Lua3DTest, SpriteAnimatesAndReportsItsBox)
{
    // The sprite stands at x = 10 and its box runs from 9.5 to 10.5, so the model reaches half a
    // unit to each side. Bone 0 is tip, although tip hangs below root, so index 0 is not the top
    // of the skeleton.
    EXPECT_EQ(eval(R"(
        local sprite = ge.Sprite3D:create(modelPath)
        sprite:setPosition3D({x = 10, y = 0, z = 0})
        local box = sprite:getAABB()
        local clip = ge.Animation3D:create(modelPath, "bend")
        local action = ge.Animate3D:create(clip)
        sprite:runAction(action)
        local same = sprite:setBlendFunc(770, 771) == sprite
        local blend = sprite:getBlendFunc()
        return string.format("%g %g %g %g %s %g %s %d %d %s",
          box._min.x, box._max.x, box._max.y, clip:getDuration(), tostring(same), blend.src,
          tostring(sprite:isForceDepthWrite()), sprite:getMeshCount(), sprite:getSkeleton():getBoneCount(),
          sprite:getSkeleton():getBoneByIndex(0):getName())
    )"),
              "9.5 10.5 2 1 true 770 true 1 2 tip");
    // The box is the sprite's own: it follows the sprite.
    EXPECT_EQ(eval(R"(
        local sprite = ge.Sprite3D:create(modelPath)
        local box = sprite:getAABB()
        sprite:setPositionX(100)
        return tostring(sprite:getAABB()._min.x) .. " " .. #ge.Bundle3D:getTrianglesList(modelPath)
    )"),
              "99.5 12");
}

TEST_F(Lua3DTest, BoxValuesAndMisuse)
{
    // A new box is empty and has its minimum at 99999. The corner (1, 1, 1) counts as contained,
    // so the upper bound is inclusive.
    EXPECT_EQ(eval(R"(
        local box = ge.AABB:new()
        local empty = box:isEmpty()
        box:set({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1})
        local c = box:getCenter()
        return string.format("%s %g %s %s %g", tostring(empty), c.y, tostring(box:containPoint({x = 1, y = 1, z = 1})),
          tostring(box:isEmpty()), ge.AABB:new()._min.x)
    )"),
              "true 0.5 true false 99999");
    EXPECT_NE(eval("return ge.AABB:new(1)").find("ge.AABB:AABB"), std::string::npos);
    EXPECT_NE(eval("return ge.Sprite3D:create(modelPath):getAABB(1)").find("ge.Sprite3D:getAABB"), std::string::npos);
    EXPECT_NE(eval("return ge.Sprite3D:createAsync(modelPath)").find("ge.Sprite3D:createAsync"), std::string::npos);
    // A file that cannot be loaded gives nil, while the wrong arguments above raise an error.
    EXPECT_EQ(eval("return tostring(ge.Sprite3D:create('missing.c3b'))"), "nil");
    // One blend-function table goes to the generated setter.
    EXPECT_EQ(eval(R"(
        local sprite = ge.Sprite3D:create(modelPath)
        sprite:setBlendFunc({src = 1, dst = 771})
        return sprite:getBlendFunc().src
    )"),
              "1");
}

TEST_F(Lua3DTest, AsynchronousLoadCallsTheScriptBack)
{
    // Empties the cache so that this load starts from the file, not from a model an earlier test
    // left.
    ge::Sprite3DCache::getInstance()->removeAllSprite3DData();
    // probe holds the function weakly, so after this chunk only the pending load keeps it alive,
    // and the collection at the end can show that it was let go. The callback retains the sprite
    // because later chunks use it.
    EXPECT_EQ(eval(R"(
        loaded, probe = nil, setmetatable({}, {__mode = "v"})
        probe[1] = function(sprite)
          sprite:retain()
          loaded = sprite
        end
        ge.Sprite3D:createAsync(modelPath, probe[1])
        return tostring(loaded)
    )"),
              "nil");
    ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return tostring(loaded ~= nil)") == "true"; }));
    // The release pairs with the retain in the callback and comes after the last use of the
    // sprite.
    EXPECT_EQ(eval("local n = loaded:getMeshCount(); loaded:release(); loaded = nil; return n"), "1");
    // Called once, the function is let go.
    EXPECT_EQ(eval("collectgarbage() collectgarbage() return type(probe[1])"), "nil");
}

// A script's own bundle hands out the model's records as tables.
TEST_F(Lua3DTest, BundleRecordsAsTables)
{
    // Entry 14 of a matrix is its y translation: tip sits 1 above root, and its inverse bind pose
    // undoes that with -1. Before load() the bundle has no animation to give and returns nil.
    EXPECT_EQ(eval(R"(
        local bundle = ge.Bundle3D:new()
        local before = tostring(bundle:loadAnimationData("bend"))
        assert(bundle:load(modelPath))
        local n = bundle:loadNodes()
        local root = n.skeleton[1]
        local part = n.nodes[1].parts[1]
        return string.format("%s %d %s>%s y%g %s %s %s/%s %d %g", before, #n.skeleton, root.id, root.children[1].id,
          root.children[1].transform[14], n.nodes[1].id, part.meshPartId, part.bones[1], part.bones[2],
          #part.inverseBindPoses, part.inverseBindPoses[2][14])
    )"),
              "nil 1 root>tip y1 strip strip_part root/tip 2 -1");
    // The second rotation key of tip has z = sqrt(0.5), about 0.7071, the sine of 45 degrees,
    // which in a quaternion is a turn of 90 degrees about z. The comparison allows 1e-6 for float
    // rounding.
    EXPECT_EQ(eval(R"(
        local bundle = ge.Bundle3D:new()
        bundle:load(modelPath)
        local m = bundle:loadMaterials().materials
        local t = m[1].textures[1]
        local a = bundle:loadAnimationData("bend")
        local tip = a.rotationKeys.tip
        return string.format("%d %s %s %d %d %s %g %d %g %s %g %s", #m, m[1].id,
          tostring(t.filename:find("strip.png", 1, true) ~= nil), t.type, t.wrapS, tostring(bundle:loadSkinData("")),
          a.totalTime, #tip, tip[2].time, tostring(math.abs(tip[2].key.z - math.sqrt(0.5)) < 1e-6), a.translationKeys.tip[1].key.y,
          tostring(bundle:loadAnimationData("walk")))
    )"),
              "1 strip_mat true 2 33071 nil 1 2 1 true 1 nil");
    // An older file keeps its skin in a section of its own: bone "b0" with
    // "b1" and "b2" chained below it.
    using namespace model_fixtures;
    const std::string dir = freshFolder("lua-skin");
    Bytes skin;
    // The order of the writes is the layout of the section: one skin bone, b0, with its inverse
    // bind matrix, then the root's name and matrix, then two records of child, parent and matrix.
    skin.str("skin").matrix().u32(1).str("b0").matrix(Bytes::translation(0, -1, 0));
    skin.str("b0").matrix().u32(2);
    skin.str("b1").str("b0").matrix(Bytes::translation(0, 1, 0));
    skin.str("b2").str("b1").matrix(Bytes::translation(0, 1, 0));
    writeFile(dir + "chain.c3b", c3b(0, 2, {{"skin", 36, skin.bytes()}}));
    // Bones are numbered from 0 across both name lists, skin bones first: b0 is 0, b1 is 1, b2 is
    // 2. So 0:1 puts b1 below b0, and 1:2 puts b2 below b1. The sort is needed because pairs has
    // no fixed order.
    EXPECT_EQ(eval("skinPath = '" + dir + R"(chain.c3b'
        local bundle = ge.Bundle3D:new()
        bundle:load(skinPath)
        local s = bundle:loadSkinData("")
        local children = {}
        for parent, list in pairs(s.boneChildren) do
            children[#children + 1] = parent .. ":" .. table.concat(list, ",")
        end
        table.sort(children)
        return string.format("%s|%s|%d %g|%s|%d", table.concat(s.skinBoneNames, ","), table.concat(s.nodeBoneNames, ","),
          #s.inverseBindPoses, s.inverseBindPoses[1][14], table.concat(children, " "), s.rootBoneIndex)
    )"),
              "b0|b1,b2|1 -1|0:1 1:2|0");
    // Misuse is a script error.
    EXPECT_NE(eval("return ge.Bundle3D:new():loadNodes(1)").find("ge.Bundle3D:loadNodes"), std::string::npos);
    EXPECT_NE(eval("return ge.Bundle3D:new():loadSkinData()").find("ge.Bundle3D:loadSkinData"), std::string::npos);
    EXPECT_NE(eval("return ge.Bundle3D:new():loadAnimationData({})").find("lua_ge_3d_Bundle3D_loadAnimationData"),
              std::string::npos);
    // Called with a dot and a Node, the method must refuse the receiver by its type.
    EXPECT_NE(eval("return ge.Bundle3D.loadMaterials(ge.Node:create())").find("invalid 'self'"), std::string::npos);
}
