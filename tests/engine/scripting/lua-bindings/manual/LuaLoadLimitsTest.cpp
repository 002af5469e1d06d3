// The limits of the loads a script runs: set and read from Lua, and a load a
// limit cuts raises an error naming the file, the limit and how to raise it,
// from hand-written and generated loaders alike.
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/editor-support/builder/BuilderDocumentWriter.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

// Runs Lua scripts against files built to pass one load limit or another, and checks both what a
// script gets when a load is cut and what it gets when the load fits. SetUp writes the layouts,
// maps, particle files and images into a folder, and the scripts name them by bare file name. The
// limits are defaults shared by the whole process: ge.setLoadLimits changes them, and loads that
// start later follow them. Each test therefore leaves them altered, and TearDown puts back the
// copy taken when the fixture was built. The first test covers reading and setting the limits, the
// second loads every file of a table whole, cut and whole again.
class LuaLoadLimits : public LuaHost {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below need its Lua state L, for registering the
        // modules and for eval.
        LuaHost::SetUp();
        lua_register_engine_modules(L);
        std::string rows;
        // Twenty plain children, so a limit of 5 nodes stops screen.csb partway and a whole load
        // reports 20.
        for (int i = 0; i < 20; ++i)
            rows += "<AbstractNodeData Name=\"n" + std::to_string(i) + "\" />";
        folder.write("screen.csb", studio_test::convert(studio_test::project("<ObjectData Name=\"screen\"><Children>" +
                                                                             rows + "</Children></ObjectData>")));
        // 64 × 32 is 2048 pixels, just over the 2000 that the image case allows. The same picture
        // serves as the tileset of m.tmx, so changing its size touches both.
        ge::test::writeSolidPng(folder.path() + "/wide.png", 64, 32, ge::Color4B::RED);
        // 128 × 128 gives 16384 cells, all holding gid 1, the first tile of the tileset below. The
        // data is deflated and then base64 encoded, to match the encoding and compression the
        // layer declares.
        const std::string cells =
            ge::test::base64(ge::test::deflated(ge::test::gidBytes(std::vector<std::uint32_t>(128 * 128, 1)), 15));
        folder.write("m.tmx", "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"128\" "
                              "height=\"128\" tilewidth=\"8\" tileheight=\"8\"><tileset firstgid=\"1\" name=\"t\" "
                              "tilewidth=\"8\" tileheight=\"8\"><image source=\"wide.png\"/></tileset><layer "
                              "name=\"g\" width=\"128\" height=\"128\"><data encoding=\"base64\" "
                              "compression=\"zlib\">" +
                                  cells + "</data></layer></map>");
        // A small map whose three tilesets name images of 512 KB each.
        std::string sets, layers;
        // At four bytes a pixel 512 × 256 comes to 524288 bytes, so two images reach 1 MB and the
        // third passes it. The sum has to cross the limit, since no single image does.
        for (int i = 0; i < 3; ++i) {
            // The first gids are 1, 1001 and 2001. Each layer's one cell holds the first gid of
            // its own set, so every tileset is used and the whole map has three children.
            const std::string n = std::to_string(i), first = std::to_string(1 + 1000 * i);
            ge::test::writeSolidPng(folder.path() + "/set" + n + ".png", 512, 256, ge::Color4B::GREEN);
            sets += "<tileset firstgid=\"" + first + "\" name=\"s" + n +
                    "\" tilewidth=\"8\" tileheight=\"8\"><image source=\"set" + n + ".png\"/></tileset>";
            layers += "<layer name=\"l" + n + "\" width=\"1\" height=\"1\"><data encoding=\"csv\">" + first +
                      "</data></layer>";
        }
        folder.write("sets.tmx", "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"1\" "
                                 "height=\"1\" tilewidth=\"8\" tileheight=\"8\">" +
                                     sets + layers + "</map>");
        // Particle counts read from a JSON layout, a builder document and a
        // binary layout's property list, and a timeline's pictures.
        ge::ValueMap sparks;
        // Large enough to pass a limit of 500 by itself, small enough that several systems must
        // add up to pass 5000.
        sparks["maxParticles"] = ge::Value(1000);
        sparks["particleLifespan"] = ge::Value(1.0f);
        ge::FileUtils::getInstance()->writeValueMapToFile(sparks, folder.path() + "/sparks.plist");
        // The layout asks for 20000 particles while its property list says 1000. The whole load is
        // expected to report 20000, so the layout's number wins, and it is also the number held
        // against the limit.
        folder.write("burst.json", R"({"engineVersion": "3.x", "nodeTree": {"classname": "Node", "options": {},
            "children": [{"classname": "Particle", "options": {"plistFile": "sparks.plist", "particleNum": 20000}}]}})");
        using namespace ge::test::builder;
        Document burst;
        // The same 20000 particles, this time as an integer property of a builder document, which
        // takes a different reader.
        burst.root = node("GENode", {}, {node("GEParticleSystemQuad", {integer(kInteger, "totalParticles", 20000)})});
        folder.write("burst.gebi", encode(burst));
        std::string systems, frames;
        // One loop feeds two files. Eight systems of 1000 particles make 8000, past a limit of
        // 5000 though each system fits. Eight pictures of 512 × 512 at four bytes a pixel make 8
        // MB, past a limit of 2 MB though each takes 1 MB.
        for (int i = 0; i < 8; ++i) {
            const std::string n = std::to_string(i);
            systems +=
                "<AbstractNodeData Name=\"p" + n +
                "\" ctype=\"ParticleObjectData\"><FileData Type=\"Normal\" Path=\"sparks.plist\" /></AbstractNodeData>";
            ge::test::writeSolidPng(folder.path() + "/f" + n + ".png", 512, 512, ge::Color4B::RED);
            frames += "<TextureFrame FrameIndex=\"" + n + "\"><TextureFile Type=\"Normal\" Path=\"f" + n +
                      ".png\" /></TextureFrame>";
        }
        folder.write("sparks.csb", studio_test::convert(studio_test::project("<ObjectData Name=\"screen\"><Children>" +
                                                                             systems + "</Children></ObjectData>")));
        // The root has no children, so the timeline's pictures are what this file has to load. The
        // duration of 8 is what the whole load reports.
        folder.write("frames.csb", studio_test::convert(studio_test::project(
                                       "<ObjectData Name=\"screen\" />",
                                       "<Animation Duration=\"8\" Speed=\"1\"><Timeline ActionTag=\"5\" "
                                       "Property=\"FileData\">" +
                                           frames + "</Timeline></Animation>")));
        // A JSON layout whose entries nest 70 deep.
        std::string deep = R"({"classname": "Node", "options": {}})";
        // Starts at 1 because the innermost node already counts as a level: 69 wrappings give 70.
        // That is past the default of 64 and exactly at the raised limit of 70, which shows that a
        // load may reach its limit.
        for (int i = 1; i < 70; ++i)
            deep = R"({"classname": "Node", "options": {}, "children": [)" + deep + "]}";
        folder.write("deep.json", R"({"engineVersion": "3.x", "nodeTree": )" + deep + "}");
        // Four layouts, each placing the next.
        for (int i = 0; i < 4; ++i) {
            // e0 places e1, e1 places e2 and e2 places e3, where the chain ends with no child.
            // Counting the root, depthOf finds 4 levels when all are loaded.
            const std::string next = i < 3 ? "<AbstractNodeData Name=\"p\" ctype=\"ProjectNodeObjectData\"><FileData "
                                             "Type=\"Normal\" Path=\"e" +
                                                 std::to_string(i + 1) + ".csd\" /></AbstractNodeData>"
                                           : std::string();
            folder.write("e" + std::to_string(i) + ".csb",
                         studio_test::convert(studio_test::project("<ObjectData Name=\"e\"><Children>" + next +
                                                                   "</Children></ObjectData>")));
        }
        // Three affectors in one technique give the system enough parts to copy that a limit of 3
        // cloned objects is passed.
        folder.write("five.pu", "system s {\n technique t {\n  affector LinearForce a {}\n  affector Scale b {}\n  "
                                "affector Scale c {}\n }\n}\n");
        // How deep a tree goes along its first children.
        eval(R"(function depthOf(node)
            local depth = 0
            while node do
                depth = depth + 1
                node = node:getChildren()[1]
            end
            return depth
        end)");
    }
    void TearDown() override
    {
        // The limits outlive the fixture, so without this a test that runs later would start from
        // whatever the last script set.
        ge::LoadBudget::setDefaults(saved);
        ge::StudioLoader::destroyInstance();
        // Frames of the atlas would otherwise stay in the shared cache after the folder that held
        // their files is done with.
        ge::SpriteFrameCache::getInstance()->removeSpriteFrames();
    }

    // Copied while the fixture is constructed, before SetUp or any script runs, so it holds the
    // limits as they stood before the test.
    const ge::LoadBudget::Limits saved = ge::LoadBudget::defaults();
    studio_test::LayoutFolder folder;
};

} // namespace

TEST_F(LuaLoadLimits, ScriptsReadAndSetTheLimitsOfTheLoadsThatFollow)
{
    // These are the engine's own defaults, so a change to one of them has to be made here too.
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
    // Scripts speak in megabytes while the budget keeps bytes: 512 becomes 512 × 1048576 =
    // 536870912.
    EXPECT_EQ(ge::LoadBudget::defaults().bytes, std::uint64_t{512} << 20);
    // A budget made with no arguments takes the defaults current at that moment, which is how a
    // script's setting reaches the loads after it.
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
        // A raised error comes back from eval as text holding "error:", so it can be searched like
        // any other result.
        const std::string result = eval(script);
        EXPECT_NE(result.find("error:"), std::string::npos) << result;
        EXPECT_NE(result.find(message), std::string::npos) << result;
    }
    // Still the value set before the mistakes. Had any key been applied ahead of the failure, this
    // would read 5 or 0.
    EXPECT_EQ(ge::LoadBudget::defaults().nodes, 2000000u);
}

// One way for every loader and every limit: a cut load raises; the limits
// raised, the same load comes back whole.
TEST_F(LuaLoadLimits, ACutLoadRaisesNamingTheFileTheLimitAndHowToRaiseIt)
{
    // A 4096² atlas (64 MB of pixels) in as few file bytes as a picture can
    // have: the default limits take it whole, a smaller byte limit cuts it.
    ge::test::writeSolidPng(folder.path() + "/atlas.png", 4096, 4096, ge::Color4B::RED);
    // The one frame covers the whole texture, so its width of 4096 tells that the sheet was read.
    folder.write("atlas.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict><key>whole.png</key><dict><key>frame</key><string>{{0,0},{4096,4096}}</string>
<key>offset</key><string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key><string>{4096,4096}</string>
</dict></dict>
<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>atlas.png</string>
</dict></dict></plist>)");
    struct Case {
        // A Lua expression, placed after "return", so a case needing several statements wraps them
        // in a function called on the spot.
        const char* loader;
        // A Lua table written out as text and set just before the load that must be cut. "{}"
        // keeps the defaults, for a file that already passes them.
        const char* limits;
        // Text that both the raised error and the log must contain.
        const char* named;
        // What the expression gives, as text, when nothing is cut.
        const char* whole;
        // The limits under which it is whole (the defaults when empty).
        const char* raised = "{}";
    };
    // Small byte limits also set bytesPerFileByte to 0, which makes them flat. Otherwise the
    // allowance grows with the file: at 128 bytes for each, an 8 KB file would add a whole
    // megabyte to a limit of 1 MB and the load might fit.
    const Case cases[] = {
        // Hand-written.
        {"ge.StudioLoader:createNode('screen.csb'):getChildrenCount()", "{nodes = 5}", "limit of 5 nodes", "20"},
        // Entries nesting past the depth limit, the defaults' among them.
        {"depthOf(ge.StudioLoader:createNode('deep.json'))", "{}", "deep.json: the load passes its limit of 64 levels",
         "70", "{depth = 70}"},
        {"depthOf(ge.StudioLoader:createNode('deep.json'))", "{depth = 8}", "limit of 8 levels of nesting", "70",
         "{depth = 70}"},
        {"depthOf(ge.StudioLoader:createNode('e0.csb'))", "{embedding = 2}",
         "e2.csb: the load passes its limit of 2 files embedded in one another", "4"},
        // Generated: a map's tiles and its tilesets' images, of either map
        // kind, an image's pixels and a script's copies.
        {"ge.TMXTiledMap:create('m.tmx'):getLayer('g'):getLayerSize().width", "{megabytes = 1, bytesPerFileByte = 0}",
         "limit of 1 MB (1 MB and 0 bytes for each byte", "128"},
        {"geexp.TMXTiledMap:create('m.tmx'):getLayer('g'):getLayerSize().width",
         "{megabytes = 1, bytesPerFileByte = 0}", "limit of 1 MB (1 MB and 0 bytes for each byte", "128"},
        {"ge.TMXTiledMap:create('sets.tmx'):getChildrenCount()", "{megabytes = 1, bytesPerFileByte = 0}",
         "limit of 1 MB (1 MB and 0 bytes for each byte", "3"},
        {"geexp.TMXTiledMap:create('sets.tmx'):getChildrenCount()", "{megabytes = 1, bytesPerFileByte = 0}",
         "limit of 1 MB (1 MB and 0 bytes for each byte", "3"},
        {"ge.Sprite:create('wide.png'):getContentSize().width", "{pixels = 2000}", "limit of 2000 pixels for an image",
         "64"},
        // Particles a layout, a document or a property list asks for.
        {"ge.StudioLoader:createNode('burst.json'):getChildren()[1]:getTotalParticles()", "{nodes = 10000}",
         "burst.json (20000 particles): the load passes its limit of 10000 nodes", "20000"},
        {"(function() local p = ge.BuilderProxy:create() return p:readBuilderFromFile('burst', "
         "p:createBuilderReader()) end)():getChildren()[1]:getTotalParticles()",
         "{nodes = 10000}", "burst.gebi (20000 particles): the load passes its limit of 10000 nodes", "20000"},
        {"ge.StudioLoader:createNode('sparks.csb'):getChildrenCount()", "{nodes = 5000}",
         "sparks.plist (1000 particles): the load passes its limit of 5000 nodes", "8"},
        {"ge.ParticleSystemQuad:create('sparks.plist'):getTotalParticles()", "{nodes = 500}",
         "sparks.plist (1000 particles): the load passes its limit of 500 nodes", "1000"},
        // A timeline's pictures (a cached timeline is not read again).
        {"(function() ges.ActionTimelineCache:getInstance():purge() return "
         "ge.StudioLoader:createTimeline('frames.csb') end)():getDuration()",
         "{megabytes = 2, bytesPerFileByte = 0}", ".png: the load passes its limit of", "8"},
        {"ge.PUParticleSystem3D:create('five.pu'):getChildrenCount()", "{clones = 3}",
         "five.pu: the load passes its limit of 3 cloned objects", "1"},
        // A widget's image, and a sheet with its texture.
        {"(function() local v = geui.ImageView:create() v:loadTexture('atlas.png') "
         "return v:getVirtualRendererSize().width end)()",
         "{megabytes = 16}", "(16 MB and 128 bytes for each byte", "4096"},
        {"(function() local c = ge.SpriteFrameCache:getInstance() c:removeSpriteFrames() "
         "c:addSpriteFramesWithFile('atlas.plist') return c:getSpriteFrameByName('whole.png'):getRect().width end)()",
         "{megabytes = 16}", "(16 MB and 128 bytes for each byte", "4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.loader) + " " + c.limits);
        ge::LoadBudget::setDefaults(saved);
        const std::string whole = std::string("ge.setLoadLimits") + c.raised + " return " + c.loader;
        // Loading whole first proves that the file and the expression work, so the error that
        // follows can be put down to the limit.
        EXPECT_EQ(eval(whole), c.whole);
        // Setting limits changes just the keys given, so a raised depth of 70 would carry over.
        // The deep.json case whose limits are "{}" would then load whole instead of being cut.
        ge::LoadBudget::setDefaults(saved);
        // A cached texture is not read again.
        ge::Director::getInstance()->getTextureCache()->removeAllTextures();
        // Created after the whole load, so the message found below belongs to the cut one.
        LogCapture log;
        const std::string cut = eval(std::string("ge.setLoadLimits") + c.limits + " return " + c.loader);
        // The error must open the result, so a value returned with an error mentioned further on
        // does not pass.
        EXPECT_EQ(cut.find("error:"), 0u) << cut;
        EXPECT_NE(cut.find(c.named), std::string::npos) << cut;
        EXPECT_NE(cut.find("ge.setLoadLimits raises the limits"), std::string::npos) << cut;
        EXPECT_TRUE(log.contains(c.named)); // and logged once
        ge::LoadBudget::setDefaults(saved);
        // Loads again without clearing the caches, so a half-built texture, sheet or timeline left
        // behind by the cut load would show here as a wrong result.
        EXPECT_EQ(eval(whole), c.whole);
    }
}
