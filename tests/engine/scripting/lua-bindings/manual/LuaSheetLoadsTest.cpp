// A call that reads a file naming other files (an armature export naming
// sheets, an animation list naming sheets, a skeleton atlas naming pages) is
// one load around all of them, and a particle pool or a batch's quads a
// script sizes is a load of its own: each sheet here fits the limit alone,
// together they do not, and the call raises naming the limit. Under the
// default limits each comes whole.
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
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

class LuaSheetLoads : public LuaHost {
protected:
    void SetUp() override
    {
        LuaHost::SetUp();
        lua_register_engine_modules(L);
        // Four sheets of one 512 x 512 picture each (1 MB decoded), and the
        // files naming them all.
        std::string exportNames, listNames, atlas, slots, attachments;
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i);
            ge::test::writeSolidPng(folder.path() + "/s" + n + ".png", 512, 512, ge::Color4B::RED);
            folder.write("s" + n + ".plist",
                         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict><key>s" + n +
                             "_f</key><dict><key>frame</key><string>{{0,0},{64,64}}</string><key>sourceSize</key>"
                             "<string>{64,64}</string></dict></dict><key>metadata</key><dict><key>format</key>"
                             "<integer>2</integer><key>textureFileName</key><string>s" +
                             n + ".png</string></dict></dict></plist>");
            exportNames += std::string(i ? "," : "") + "\"s" + n + ".plist\"";
            listNames += "<string>s" + n + ".plist</string>";
            atlas += "\ns" + n + ".png\nsize: 512,512\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nr" + n +
                     "\n  rotate: false\n  xy: 0, 0\n  size: 64, 64\n  orig: 64, 64\n  offset: 0, 0\n  index: -1\n";
            slots += std::string(i ? "," : "") + R"({"name": "s)" + n + R"(", "bone": "root", "attachment": "r)" + n +
                     R"("})";
            attachments +=
                std::string(i ? "," : "") + R"("s)" + n + R"(": {"r)" + n + R"(": {"width": 64, "height": 64}})";
        }
        folder.write("a.ExportJson", R"({"armature_data": [{"name": "a", "bone_data": []}], )"
                                     R"("animation_data": [], "config_file_path": [)" +
                                         exportNames + "]}");
        folder.write("list.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>animations</key><dict/>"
                                   "<key>properties</key><dict><key>format</key><integer>2</integer><key>spritesheets"
                                   "</key><array>" +
                                       listNames + "</array></dict></dict></plist>");
        folder.write("k.atlas", atlas);
        folder.write("k.json", R"({"bones": [{"name": "root"}], "slots": [)" + slots + R"(], "skins": {"default": {)" +
                                   attachments + "}}}");
        // Whether every sheet's frame is there.
        eval(R"(function allSheets()
            local cache = ge.SpriteFrameCache:getInstance()
            for i = 0, 3 do
                if not cache:getSpriteFrameByName('s' .. i .. '_f') then return false end
            end
            return true
        end)");
    }
    void TearDown() override
    {
        ge::LoadBudget::setDefaults(saved);
        ge::studio::ArmatureDataManager::destroyInstance();
        ge::SpriteFrameCache::getInstance()->removeSpriteFrames();
        ge::Director::getInstance()->getTextureCache()->removeAllTextures();
    }

    const ge::LoadBudget::Limits saved = ge::LoadBudget::defaults();
    studio_test::LayoutFolder folder;
};

} // namespace

TEST_F(LuaSheetLoads, ACallNamingManySheetsIsOneLoad)
{
    struct Case {
        const char* loader;
        const char* whole;
    };
    const Case cases[] = {
        {"(function() local m = ges.ArmatureDataManager:getInstance() m:removeArmatureFileInfo('a.ExportJson') "
         "m:addArmatureFileInfo('a.ExportJson') return allSheets() end)()",
         "true"},
        {"(function() ge.AnimationCache:getInstance():addAnimationsWithFile('list.plist') return allSheets() end)()",
         "true"},
        {"(function() local s = sk.SkeletonAnimation:create('k.json', 'k.atlas') "
         "return s ~= nil and ge.Director:getInstance():getTextureCache():getTextureForKey('s3.png') ~= nil end)()",
         "true"},
        // Pools sized by a script: 20,000 particles hold some 16 MB.
        {"ge.ParticleSystemQuad:createWithTotalParticles(20000):getTotalParticles()", "20000"},
        {"ge.ParticleFire:createWithTotalParticles(20000):getTotalParticles()", "20000"},
        {"(function() local p = ge.ParticleSystemQuad:createWithTotalParticles(10) p:setTotalParticles(20000) "
         "return p:getTotalParticles() end)()",
         "20000"},
        // A batch's quads, made at once (some 11 MB).
        {"ge.ParticleBatchNode:create('s0.png', 100000) ~= nil", "true"},
    };
    const auto reset = [this] {
        ge::LoadBudget::setDefaults(saved);
        ge::SpriteFrameCache::getInstance()->removeSpriteFrames();
        ge::Director::getInstance()->getTextureCache()->removeAllTextures();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loader);
        reset();
        EXPECT_EQ(eval(std::string("return ") + c.loader), c.whole);
        reset();
        // Each sheet (1 MB) fits 3 MB; the four do not.
        LogCapture log;
        const std::string cut =
            eval(std::string("ge.setLoadLimits{megabytes = 3, bytesPerFileByte = 0} return ") + c.loader);
        EXPECT_EQ(cut.find("error:"), 0u) << cut;
        EXPECT_NE(cut.find("the load passes its limit of 3 MB"), std::string::npos) << cut;
        EXPECT_TRUE(log.contains("the load passes its limit of 3 MB"));
    }
    // A pool cut stays as it was.
    ge::LoadBudget::setDefaults(saved);
    EXPECT_EQ(eval("ge.setLoadLimits{megabytes = 3, bytesPerFileByte = 0} p = "
                   "ge.ParticleSystemQuad:createWithTotalParticles(10) "
                   "return tostring(pcall(p.setTotalParticles, p, 20000)) .. ' ' .. p:getTotalParticles()"),
              "false 10");
}
