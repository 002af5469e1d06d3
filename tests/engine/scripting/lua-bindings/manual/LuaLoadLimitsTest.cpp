// The limits of the loads a script runs: set and read from Lua, and a load a
// limit cuts raises an error naming the file, the limit and how to raise it,
// from hand-written and generated loaders alike.
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

class LuaLoadLimits : public LuaHost {
protected:
    void SetUp() override
    {
        LuaHost::SetUp();
        lua_register_engine_modules(L);
        std::string rows;
        for (int i = 0; i < 20; ++i)
            rows += "<AbstractNodeData Name=\"n" + std::to_string(i) + "\" />";
        folder.write("screen.csb", studio_test::convert(studio_test::project("<ObjectData Name=\"screen\"><Children>" +
                                                                             rows + "</Children></ObjectData>")));
        ge::test::writeSolidPng(folder.path() + "/wide.png", 64, 32, ge::Color4B::RED);
        const std::string cells =
            ge::test::base64(ge::test::deflateBytes(ge::test::gidBytes(std::vector<std::uint32_t>(128 * 128, 1)), 15));
        folder.write("m.tmx", "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"128\" "
                              "height=\"128\" tilewidth=\"8\" tileheight=\"8\"><tileset firstgid=\"1\" name=\"t\" "
                              "tilewidth=\"8\" tileheight=\"8\"><image source=\"wide.png\"/></tileset><layer "
                              "name=\"g\" width=\"128\" height=\"128\"><data encoding=\"base64\" "
                              "compression=\"zlib\">" +
                                  cells + "</data></layer></map>");
    }
    void TearDown() override
    {
        ge::LoadBudget::setDefaults(saved);
        ge::StudioLoader::destroyInstance();
        ge::SpriteFrameCache::getInstance()->removeSpriteFrames();
    }

    const ge::LoadBudget::Limits saved = ge::LoadBudget::defaults();
    studio_test::LayoutFolder folder;
};

} // namespace

TEST_F(LuaLoadLimits, ScriptsReadAndSetTheLimitsOfTheLoadsThatFollow)
{
    EXPECT_EQ(eval(R"(
        local l = ge.getLoadLimits()
        return string.format("%d %d %d %d %d %d", l.nodes, l.megabytes, l.bytesPerFileByte, l.clones, l.depth,
                             l.pixels))"),
              "1000000 128 128 100000 64 89478485");
    // The keys given change; the others stay.
    EXPECT_EQ(eval(R"(
        ge.setLoadLimits{megabytes = 512, nodes = 2000000}
        local l = ge.getLoadLimits()
        return string.format("%d %d %d", l.megabytes, l.nodes, l.bytesPerFileByte))"),
              "512 2000000 128");
    EXPECT_EQ(ge::LoadBudget::defaults().bytes, std::uint64_t{512} << 20);
    EXPECT_EQ(ge::LoadBudget().limit(ge::LoadBudget::Kind::Nodes), 2000000u);
    // Nothing is set when one key is wrong.
    const std::pair<const char*, const char*> mistakes[] = {
        {"ge.setLoadLimits{nodes = 5, node = 1}", "'node' is not a limit"},
        {"ge.setLoadLimits{nodes = 0}", "nodes must be a whole number from 1"},
        {"ge.setLoadLimits{depth = 1000}", "depth must be a whole number from 1 to 128"},
        {"ge.setLoadLimits{megabytes = 1.5}", "megabytes must be a whole number"},
        {"ge.setLoadLimits{pixels = 'many'}", "pixels must be a whole number"},
        {"ge.setLoadLimits{[1] = 5}", "is not a limit"},
        {"ge.setLoadLimits(5)", "expects one table of limits"},
    };
    for (const auto& [script, message] : mistakes) {
        SCOPED_TRACE(script);
        const std::string result = eval(script);
        EXPECT_NE(result.find("error:"), std::string::npos) << result;
        EXPECT_NE(result.find(message), std::string::npos) << result;
    }
    EXPECT_EQ(ge::LoadBudget::defaults().nodes, 2000000u);
}

// One way for every loader: a cut load raises; the limits raised, the same
// load comes back whole.
TEST_F(LuaLoadLimits, ACutLoadRaisesNamingTheFileTheLimitAndHowToRaiseIt)
{
    // A 4096² atlas (64 MB of pixels) in as few file bytes as a picture can
    // have: the default limits take it whole, a smaller byte limit cuts it.
    ge::test::writeSolidPng(folder.path() + "/atlas.png", 4096, 4096, ge::Color4B::RED);
    folder.write("atlas.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict><key>whole.png</key><dict><key>frame</key><string>{{0,0},{4096,4096}}</string>
<key>offset</key><string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key><string>{4096,4096}</string>
</dict></dict>
<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>atlas.png</string>
</dict></dict></plist>)");
    struct Case {
        const char* loader;
        const char* limits;
        const char* named;
        const char* whole;
    };
    const Case cases[] = {
        // Hand-written.
        {"ge.StudioLoader:createNode('screen.csb'):getChildrenCount()", "{nodes = 5}", "limit of 5 nodes", "20"},
        // Generated: a map's tiles, and an image's pixels.
        {"ge.TMXTiledMap:create('m.tmx'):getLayer('g'):getLayerSize().width", "{megabytes = 1, bytesPerFileByte = 0}",
         "limit of 1 MB (1 MB and 0 bytes for each byte", "128"},
        {"ge.Sprite:create('wide.png'):getContentSize().width", "{pixels = 2000}", "limit of 2000 pixels for an image",
         "64"},
        // Generated: a widget's image, and a sheet with its texture.
        {"(function() local v = geui.ImageView:create() v:loadTexture('atlas.png') "
         "return v:getVirtualRendererSize().width end)()",
         "{megabytes = 16}", "(16 MB and 128 bytes for each byte", "4096"},
        {"(function() local c = ge.SpriteFrameCache:getInstance() c:removeSpriteFrames() "
         "c:addSpriteFramesWithFile('atlas.plist') return c:getSpriteFrameByName('whole.png'):getRect().width end)()",
         "{megabytes = 16}", "(16 MB and 128 bytes for each byte", "4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loader);
        ge::LoadBudget::setDefaults(saved);
        const std::string whole = std::string("return ") + c.loader;
        EXPECT_EQ(eval(whole), c.whole);
        // A cached texture is not read again.
        ge::Director::getInstance()->getTextureCache()->removeAllTextures();
        LogCapture log;
        const std::string cut = eval(std::string("ge.setLoadLimits") + c.limits + " return " + c.loader);
        EXPECT_EQ(cut.find("error:"), 0u) << cut;
        EXPECT_NE(cut.find(c.named), std::string::npos) << cut;
        EXPECT_NE(cut.find("ge.setLoadLimits raises the limits"), std::string::npos) << cut;
        EXPECT_TRUE(log.contains(c.named)); // and logged once
        ge::LoadBudget::setDefaults(saved);
        EXPECT_EQ(eval(whole), c.whole);
    }
}
