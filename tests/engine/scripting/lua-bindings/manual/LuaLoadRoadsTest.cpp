// Every bound function the API reference marks as a load, and every one
// that takes a file name, met with a file naming a large picture (or a
// long sound) under small limits: each raises naming
// the file and the limit. Those that name a file and make nothing from it
// are listed with the reason; a function in neither table fails the test.
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/text/FontAtlasCache.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/engine/audio/AudioRender.h"
#include "tests/engine/editor-support/builder/BuilderDocumentWriter.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/GeneratedFile.h"
#include "tests/support/LoadAudit.h"
#include "tests/support/MainThreadPump.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>

namespace {

// The functions the reference marks as a load, or whose arguments name a file.
std::set<std::string> loadsAndFileNamers(const std::string& reference)
{
    // Matches one bullet of the reference, capturing class, function, argument list and the text
    // after the closing backtick. For "- `ge.Sprite:create(file: string) -> ge.Sprite` (a load:
    // ...)" the groups are "ge.Sprite", "create", "file: string" and the trailing note. The class
    // part is greedy, so with a dotted name the split falls at the last separator before the
    // function.
    static const std::regex form(R"(^- `([\w.]+)[:.](\w+)\(([^)]*)\) -> [^`]*`(.*)$)");
    // Searched for anywhere in the argument list, ignoring case, with no word boundary in front:
    // "imageFileName: string" counts, and so does "profileName: string", through its "file". A
    // function caught this way without loading anything belongs in kNoLoad with its reason, rather
    // than being filtered out here.
    static const std::regex fileArgument(R"((file|path|plist|image|texture|fnt|atlas|json|tmx)\w*: string)",
                                         std::regex::icase);
    // A set, so overloads that the reference gives on separate lines become one name, and one row
    // in a table answers for them together.
    std::set<std::string> found;
    std::istringstream lines(reference);
    // Reads line by line because the form is anchored at both ends. Headings, prose and bullets of
    // another shape don't match and are passed over without a word; the size check in the test
    // below is what notices if the format stops matching.
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // Either sign is enough: the note "(a load:" after the signature, or an argument that
        // looks like a file name. The match has to come first in the condition, since groups 3 and
        // 4 hold nothing useful until it succeeds.
        if (std::regex_match(line, m, form) &&
            (m[4].str().find("(a load:") != std::string::npos || std::regex_search(m[3].str(), fileArgument)))
            found.insert(m[1].str() + ":" + m[2].str());
    }
    // Names come back as "class:function" with a colon, even where the reference writes a dot, so
    // the tables have to use the colon form too.
    return found;
}

// A layout holding one ImageView whose picture is big.png, named directly with no sheet. It is
// kept apart from SetUp because it is written twice, as JSON text and in the binary form, so that
// both GUIReader roads meet the same layout.
const char* const uiJson = R"({"version": "1.6.0.0", "designWidth": 64, "designHeight": 64, "textures": [],
    "widgetTree": {"classname": "ImageView", "options": {"classname": "ImageView", "fileNameData":
    {"path": "big.png", "plistFile": "", "resourceType": 0}}, "children": []}})";

// Fixture that writes one small input file for each format the rows use, nearly all leading to the
// same oversized picture, and that puts the load limits and the engine's caches back afterwards.
// The limits and the caches outlive a single call, so a test that changes them depends on reset()
// and on the saved limits to keep its rows independent of each other.
class LuaLoadRoads : public LuaHost {
protected:
    // Runs before each test, so the files are written afresh each time. The order inside matters
    // in a few places: sheet.plist has to exist before hero.plist is copied from it, and the XML
    // strings are built before the lines that convert them.
    void SetUp() override
    {
        // The base goes first: registering the modules on the next line, and the eval at the end,
        // need its Lua state.
        LuaHost::SetUp();
        lua_register_engine_modules(L);
        const std::string dir = folder.path() + "/";
        // The height map for the Terrain rows. At 33 by 33 it is tiny beside the limit, so those
        // terrains are built without trouble and only the call after `;;` meets the big picture.
        ge::test::writeSolidPng(dir + "height.png", 33, 33, ge::Color4B::GRAY);
        // 2048² (16 MB of pixels) in a few KB: past the 4 MB the rows allow.
        ge::test::writeSolidPng(dir + "big.png", 2048, 2048, ge::Color4B::RED);
        // 64 pixels, 256 bytes at four bytes each. It fills the arguments that need a real picture
        // but aren't the one under test, so a cut in such a row can come only from big.png.
        ge::test::writeSolidPng(dir + "small.png", 8, 8, ge::Color4B::GREEN);
        // A sheet with one 8 by 8 frame whose metadata names big.png. The frame is tiny on
        // purpose: what is weighed is the whole picture behind the sheet, not the part a frame
        // shows. "whole.png" is just the frame's name; no such file is written.
        folder.write("sheet.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict><key>whole.png</key><dict><key>frame</key><string>{{0,0},{8,8}}</string>
<key>offset</key><string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key><string>{8,8}</string>
</dict></dict>
<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>big.png</string>
</dict></dict></plist>)");
        // Adds one more step to the chain: the animation list names sheet.plist under
        // "spritesheets", and that sheet names big.png. Its single frame refers to "whole.png",
        // the name the sheet defines, so the two files have to be changed together.
        folder.write("anims.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>animations</key><dict><key>walk</key><dict><key>frames</key><array><dict><key>spriteframe</key>
<string>whole.png</string><key>delayUnits</key><real>1</real></dict></array><key>delayPerUnit</key><real>0.1</real>
</dict></dict>
<key>properties</key><dict><key>format</key><integer>2</integer><key>spritesheets</key><array>
<string>sheet.plist</string></array></dict></dict></plist>)");
        // A particle description with little in it but its picture. Ten particles weigh next to
        // nothing, which leaves the texture as the thing that passes the limit.
        ge::ValueMap sparks;
        sparks["maxParticles"] = ge::Value(10);
        sparks["particleLifespan"] = ge::Value(1.0f);
        sparks["textureFileName"] = ge::Value("big.png");
        ge::FileUtils::getInstance()->writeValueMapToFile(sparks, dir + "sparks.plist");
        // The same grid as the rows that pass it directly as (BIG, 8, 8, 32): cells of 8 by 8
        // starting at character 32, the space. Note the key "textureFilename", with a small n,
        // where the particle file and the sheet spell it "textureFileName".
        ge::ValueMap charMap;
        charMap["version"] = ge::Value(1);
        charMap["textureFilename"] = ge::Value("big.png");
        charMap["itemWidth"] = ge::Value(8);
        charMap["itemHeight"] = ge::Value(8);
        charMap["firstChar"] = ge::Value(32);
        ge::FileUtils::getInstance()->writeValueMapToFile(charMap, dir + "charmap.plist");
        // A text font with one page, big.png, and one glyph, id 97, which is the letter 'a' that
        // the label rows show. The scaleW and scaleH values repeat the picture's real size, so the
        // only thing out of the ordinary is its weight.
        folder.write("font.fnt", "info face=\"f\" size=8\ncommon lineHeight=8 base=8 scaleW=2048 scaleH=2048 pages=1\n"
                                 "page id=0 file=\"big.png\"\nchars count=1\nchar id=97 x=0 y=0 width=8 height=8 "
                                 "xoffset=0 yoffset=0 xadvance=8 page=0\n");
        // A map of one cell. The layer's data is the single id 1, equal to the tileset's firstgid,
        // so the layer really uses the tileset's first tile and with it big.png; an id of 0 would
        // mean an empty cell.
        folder.write("map.tmx", "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"1\" "
                                "height=\"1\" tilewidth=\"8\" tileheight=\"8\"><tileset firstgid=\"1\" name=\"t\" "
                                "tilewidth=\"8\" tileheight=\"8\"><image source=\"big.png\"/></tileset><layer "
                                "name=\"g\" width=\"1\" height=\"1\"><data encoding=\"csv\">1</data></layer></map>");
        // Kept as a string because two roads read it: converted to sprite.csb for the ordinary
        // loader, and as plain XML in sprite.csd for the simulator calls.
        const std::string sprite = "<ObjectData Name=\"screen\"><Children><AbstractNodeData Name=\"s\" "
                                   "ctype=\"SpriteObjectData\"><FileData Type=\"Normal\" Path=\"big.png\" />"
                                   "</AbstractNodeData></Children></ObjectData>";
        folder.write("sprite.csb", studio_test::convert(studio_test::project(sprite)));
        // Here the screen itself is empty and the picture is named only by a texture frame of the
        // timeline, at frame 0. A cut on these rows therefore comes from reading the animation,
        // not from building a node. It too is written both converted and as XML.
        const std::string framesXml = studio_test::project(
            "<ObjectData Name=\"screen\" />",
            "<Animation Duration=\"1\" Speed=\"1\"><Timeline ActionTag=\"5\" Property=\"FileData\"><TextureFrame "
            "FrameIndex=\"0\"><TextureFile Type=\"Normal\" Path=\"big.png\" /></TextureFrame></Timeline></Animation>");
        folder.write("frames.csb", studio_test::convert(framesXml));
        // The JSON counterpart of the same scene: a plain Node with one Sprite child that names
        // big.png. Both createNodeFromJson and loadNodeWithFile are given it.
        folder.write("sprite.json", R"({"engineVersion": "3.x", "nodeTree": {"classname": "Node", "options": {},
            "children": [{"classname": "Sprite", "options": {"fileName": "big.png"}}]}})");
        using namespace ge::test::builder;
        // A builder document of one node with one sprite, whose display frame has an empty sheet
        // name and big.png as the picture. It is saved as sprite.gebi, while its row asks for
        // 'sprite' with no extension.
        Document doc;
        doc.root = node("GENode", {}, {node("GESprite", {spriteFrame("displayFrame", "", "big.png")})});
        folder.write("sprite.gebi", encode(doc));
        // The c3t model carries the picture's name itself. The obj model below gets it from
        // cube.mtl beside it, which is why only cubeMtl is handed the name.
        folder.write("cube.c3t", model_fixtures::cubeC3t("big.png"));
        // Also the model for the setTexture rows, which create it with small.png as its texture so
        // that the model can be made before the limits go down.
        folder.write("cube.obj", model_fixtures::cubeObj());
        folder.write("cube.mtl", model_fixtures::cubeMtl("big.png"));
        // Its material is called glow, the name that glow.pu refers to. The two PUParticleSystem3D
        // rows that pass a material file use this one.
        folder.write("glow.material", "material glow {\n technique {\n  pass {\n   texture_unit {\n    texture "
                                      "big.png\n   }\n  }\n }\n}\n");
        // The material's picture is decoded when first drawn; what the call
        // builds is the script's techniques: 20,000 affectors hold some 5 MB.
        std::string affectors;
        // Each line is 28 characters, so the text comes to 560,000 bytes, far below 4 MB; it is
        // the objects made from it, roughly 260 bytes apiece, that pass the limit. If affectors
        // ever get lighter, raise the count, or the glow.pu rows will load without an error.
        for (int i = 0; i < 20000; ++i)
            affectors += "  affector LinearForce a {}\n";
        // One technique with a renderer and an emitter, then the long run of affectors. Since the
        // weight lies in the script and not in a picture, the rows that read this file expect the
        // error to name glow.pu.
        folder.write("glow.pu", "system glow {\n technique t {\n  material glow\n  renderer Billboard {}\n  "
                                "emitter Point {}\n" +
                                    affectors + " }\n}\n");
        // An armature of 1,100 bones (some 4.3 MB as nodes) and a sheet whose
        // picture, by the exports' rule, is the plist's name with .png.
        ge::test::writeSolidPng(dir + "hero.png", 2048, 2048, ge::Color4B::RED);
        // A byte copy of sheet.plist, so its metadata still says big.png. The armature loader is
        // expected to go by the plist's own name instead, which is why that row looks for hero.png
        // in the error.
        folder.write("hero.plist", ge::FileUtils::getInstance()->getStringFromFile(dir + "sheet.plist"));
        std::string bones;
        // Builds entries such as {"name": "b0", "display_data": []}, with a comma before each but
        // the first, up to b1099. Spread over 1,100 bones, 4 MB is about 3.8 KB a bone, and a bone
        // weighs only a little more than that, so a leaner bone would need a higher count here to
        // keep the Armature row over the limit.
        for (int i = 0; i < 1100; ++i)
            bones += std::string(i ? "," : "") + R"({"name": "b)" + std::to_string(i) + R"(", "display_data": []})";
        // Serves two rows in different ways. Under the small limits, addArmatureFileInfo is cut by
        // the picture that goes with hero.plist. For Armature:create the file is read under the
        // default limits, and the cut comes later, when the 1,100 bones are turned into nodes;
        // that error names "armature hero" and no file.
        folder.write("hero.json", R"({"armature_data": [{"name": "hero", "bone_data": [)" + bones +
                                      R"(]}], "animation_data": [{"name": "hero", "mov_data": []}], )"
                                      R"("config_file_path": ["hero.plist"]})");
        // An atlas whose first line names the page picture, followed by the page's settings and
        // one region "a" of 8 by 8. The page size matches the real size of big.png.
        folder.write("hero.atlas", "big.png\nsize: 2048,2048\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                                   "a\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n"
                                   "  index: -1\n");
        // The least skeleton that goes with the atlas: one root bone, no slots and no skins. It
        // adds almost nothing to the load, so the atlas page decides the outcome.
        folder.write("hero.skel.json", R"({"skeleton": {}, "bones": [{"name": "root"}], "slots": [], "skins": {}})");
        // A scene in which the picture sits two levels down, in the GESprite component of a child
        // object, so the limit has to hold through the nested read. One row passes the file's name
        // and another passes its text.
        folder.write("scene.json", R"({"classname": "GENode", "name": "scene", "components": [], "gameobjects": [
            {"classname": "GENode", "name": "s", "gameobjects": [], "components": [{"classname": "GESprite",
            "name": "s", "fileData": {"path": "big.png", "plistFile": "", "resourceType": 0}}]}]})");
        // 30 seconds of stereo (5 MB of samples), past the 4 MB the rows allow.
        const std::vector<unsigned char> wav =
            ge::test::wavBytes(44100, 2, 16, std::vector<std::int16_t>(30 * 44100 * 2, 1000));
        // Built from the iterators and not from a C string, because the bytes of a WAV contain
        // zeros and the text would end at the first one. The samples are 30 x 44,100 x 2 values of
        // two bytes, 5,292,000 bytes in all.
        folder.write("loud.wav", std::string(wav.begin(), wav.end()));
        // A 24-bit map of one tile.
        folder.write("map.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\1\0\0", 21));
        // The XML sources as they stand, for the two simulator calls, which take the .csd file
        // itself.
        folder.write("sprite.csd", studio_test::project(sprite));
        folder.write("frames.csd", framesXml);
        folder.write("ui.json", uiJson);
        // Converted from the same text as ui.json, so the two files can't drift apart.
        folder.write("ui.csb", ge::test::BinaryJsonFromJson::convert(uiJson, true));
        // Globals, because each later eval is a chunk of its own and would not see locals from
        // this one. They last for the whole test: reset() clears the engine's caches but leaves
        // the Lua state alone.
        eval("BIG = 'big.png' WHITE = {r = 255, g = 255, b = 255} RECT = {x = 0, y = 0, width = 8, height = 8}");
    }
    // Runs after a failed ASSERT as well, so small limits set by a test don't reach the tests that
    // follow it.
    void TearDown() override
    {
        ge::LoadBudget::setDefaults(saved);
        // Has to happen while the Lua state is still open, since the last step of reset() is an
        // eval.
        reset();
    }
    // Forgets what earlier calls loaded. Without this a row could be answered from a cache, with
    // no decode and so nothing to cut, and it would fail or pass depending on the rows before it.
    void reset()
    {
        ge::StudioLoader::destroyInstance();
        // Drops the armature data parsed from hero.json, which two rows load: one to be cut by its
        // picture, the other to build from it.
        ge::studio::ArmatureDataManager::destroyInstance();
        // Frames hold on to their textures, so the sheets are emptied as well as the texture cache
        // on the next line.
        ge::SpriteFrameCache::getInstance()->removeSpriteFrames();
        ge::Director::getInstance()->getTextureCache()->removeAllTextures();
        // Font atlases are cached apart from the texture cache. Several rows ask for the same
        // font.fnt or the same character map, and each has to build its atlas anew.
        ge::FontAtlasCache::purgeCachedData();
        // Cleared through the bindings, unlike the caches above. Several rows read frames.csb, and
        // a timeline kept from one would spare the next its load.
        eval("ges.ActionTimelineCache:getInstance():purge()");
    }

    // Read when the fixture object is made, before SetUp and before a test changes anything. The
    // test framework makes a new object for each test, so this holds the ordinary limits only as
    // long as each test puts them back.
    const ge::LoadBudget::Limits saved = ge::LoadBudget::defaults();
    // Holds the files written in SetUp. As a member it is there before SetUp begins and is
    // destroyed only after TearDown has run.
    studio_test::LayoutFolder folder;
};

// One row of the table. The name has to be spelled just as loadsAndFileNamers() gives it, because
// the first test compares the two as text. Leaving out the last field means big.png; a row whose
// weight lies elsewhere gives what its error should contain, which is searched for as a plain
// substring.
struct Road {
    // The function, as the reference names it.
    const char* function;
    // Run under the small limits; what comes before `;;` runs under the defaults.
    const char* call;
    // The file the error names.
    const char* file = "big.png";
};

// Each call below is one road to a picture or a sound.
const Road kRoads[] = {
    // A picture named by the call.
    {"ge.Sprite:create", "ge.Sprite:create(BIG)"},
    {"ge.Sprite:initWithFile", "ge.Sprite:create():initWithFile(BIG)"},
    {"ge.Sprite:setTexture", "ge.Sprite:create():setTexture(BIG)"},
    {"ge.BillBoard:create", "ge.BillBoard:create(BIG)"},
    {"ge.MotionStreak:create", "ge.MotionStreak:create(1, 1, 8, WHITE, BIG)"},
    {"ge.MotionStreak:initWithFade",
     "ge.MotionStreak:create(1, 1, 8, WHITE, 'small.png'):initWithFade(1, 1, 8, WHITE, BIG)"},
    {"ge.MotionStreak3D:create", "ge.MotionStreak3D:create(1, 1, 8, WHITE, BIG)"},
    {"ge.MotionStreak3D:initWithFade",
     "ge.MotionStreak3D:create(1, 1, 8, WHITE, 'small.png'):initWithFade(1, 1, 8, WHITE, BIG)"},
    {"ge.ParticleBatchNode:create", "ge.ParticleBatchNode:create(BIG)"},
    {"ge.ParticleBatchNode:initWithFile", "ge.ParticleBatchNode:create('small.png'):initWithFile(BIG, 10)"},
    {"ge.SpriteBatchNode:create", "ge.SpriteBatchNode:create(BIG)"},
    {"ge.SpriteBatchNode:initWithFile", "ge.SpriteBatchNode:create('small.png'):initWithFile(BIG)"},
    {"ge.Animation:addSpriteFrameWithFile", "ge.Animation:create():addSpriteFrameWithFile(BIG)"},
    {"ge.TextureCache:addImage", "ge.Director:getInstance():getTextureCache():addImage(BIG)"},
    {"ge.TextureCache:reloadTexture", "ge.Director:getInstance():getTextureCache():reloadTexture(BIG)"},
    {"ge.Image:initWithImageFile", "ge.Image:new():initWithImageFile(BIG)"},
    {"ge.Image:initWithImageFileThreadSafe",
     "ge.Image:new():initWithImageFileThreadSafe(ge.FileUtils:getInstance():fullPathForFilename(BIG))"},
    {"ge.Sprite3D:create", "ge.Sprite3D:create('cube.c3t')"},
    {"ge.Sprite3D:initWithFile", "ge.Sprite3D:create():initWithFile('cube.obj')"},
    {"ge.Sprite3D:setTexture", "local s = ge.Sprite3D:create('cube.obj', 'small.png');; s:setTexture(BIG)"},
    {"ge.Mesh:setTexture", "local s = ge.Sprite3D:create('cube.obj', 'small.png');; s:getMesh():setTexture(BIG)"},
    {"ge.Terrain:setLightMap", "local t = ge.Terrain:create({_heightMapSrc = 'height.png'});; t:setLightMap(BIG)"},
    {"ge.Terrain:resetHeightMap",
     "local t = ge.Terrain:create({_heightMapSrc = 'height.png'});; t:resetHeightMap(BIG)"},
    {"ge.TextureCube:create", "ge.TextureCube:create(BIG, BIG, BIG, BIG, BIG, BIG)"},
    {"ge.Skybox:create", "ge.Skybox:create(BIG, BIG, BIG, BIG, BIG, BIG)"},
    {"ge.Skybox:init", "ge.Skybox:create():init(BIG, BIG, BIG, BIG, BIG, BIG)"},
    {"ge.ControlSlider:create", "ge.ControlSlider:create(BIG, 'small.png', 'small.png')"},
    {"ge.ControlPotentiometer:create", "ge.ControlPotentiometer:create(BIG, 'small.png', 'small.png')"},
    {"ge.Label:createWithCharMap", "ge.Label:createWithCharMap(BIG, 8, 8, 32)"},
    {"ge.Label:setCharMap", "ge.Label:create():setCharMap('charmap.plist')"},
    {"ge.LabelAtlas:create", "ge.LabelAtlas:create('a', BIG, 8, 8, 32)"},
    {"ge.LabelAtlas:initWithString", "ge.LabelAtlas:create():initWithString('a', 'charmap.plist')"},
    {"ge.MenuItemAtlasFont:create", "ge.MenuItemAtlasFont:create('a', BIG, 8, 8, 32)"},
    {"ge.FontCharMap:create", "ge.FontCharMap:create(BIG, 8, 8, 32)"},
    {"ge.FontAtlasCache:atlasForCharMap", "ge.FontAtlasCache:atlasForCharMap(BIG, 8, 8, 32)"},
    {"ge.TileMapAtlas:create", "ge.TileMapAtlas:create(BIG, 'map.tga', 8, 8)"},
    {"ge.TileMapAtlas:initWithTileFile",
     "ge.TileMapAtlas:create('small.png', 'map.tga', 8, 8):initWithTileFile(BIG, 'map.tga', 8, 8)"},
    {"geui.Button:create", "geui.Button:create(BIG)"},
    {"geui.Button:init", "geui.Button:create():init(BIG, '', '')"},
    {"geui.Button:loadTextureNormal", "geui.Button:create():loadTextureNormal(BIG)"},
    {"geui.Button:loadTexturePressed", "geui.Button:create():loadTexturePressed(BIG)"},
    {"geui.Button:loadTextureDisabled", "geui.Button:create():loadTextureDisabled(BIG)"},
    {"geui.AbstractCheckButton:loadTextureBackGround", "geui.CheckBox:create():loadTextureBackGround(BIG)"},
    {"geui.AbstractCheckButton:loadTextureBackGroundSelected",
     "geui.CheckBox:create():loadTextureBackGroundSelected(BIG)"},
    {"geui.AbstractCheckButton:loadTextureBackGroundDisabled",
     "geui.CheckBox:create():loadTextureBackGroundDisabled(BIG)"},
    {"geui.AbstractCheckButton:loadTextureFrontCross", "geui.CheckBox:create():loadTextureFrontCross(BIG)"},
    {"geui.AbstractCheckButton:loadTextureFrontCrossDisabled",
     "geui.CheckBox:create():loadTextureFrontCrossDisabled(BIG)"},
    {"geui.RichText:createWithXML", "geui.RichText:createWithXML('<img src=\"big.png\"/>')"},
    {"geui.RichText:initWithXML", "geui.RichText:create():initWithXML('a<img src=\"big.png\"/>')"},
    {"geui.ImageView:create", "geui.ImageView:create(BIG)"},
    {"geui.ImageView:init", "geui.ImageView:create():init(BIG, 0)"},
    {"geui.ImageView:loadTexture", "geui.ImageView:create():loadTexture(BIG)"},
    {"geui.Layout:setBackGroundImage", "geui.Layout:create():setBackGroundImage(BIG)"},
    {"geui.LoadingBar:create", "geui.LoadingBar:create(BIG)"},
    {"geui.LoadingBar:loadTexture", "geui.LoadingBar:create():loadTexture(BIG)"},
    {"geui.Scale9Sprite:create", "geui.Scale9Sprite:create(BIG)"},
    {"geui.Scale9Sprite:initWithFile", "geui.Scale9Sprite:create():initWithFile(BIG)"},
    {"geui.Slider:create", "geui.Slider:create(BIG, 'small.png')"},
    {"geui.Slider:loadBarTexture", "geui.Slider:create():loadBarTexture(BIG)"},
    {"geui.Slider:loadProgressBarTexture", "geui.Slider:create():loadProgressBarTexture(BIG)"},
    {"geui.EditBox:create", "geui.EditBox:create({width = 8, height = 8}, BIG)"},
    {"geui.TextAtlas:create", "geui.TextAtlas:create('a', BIG, 8, 8, ' ')"},
    {"geui.TextAtlas:setProperty", "geui.TextAtlas:create():setProperty('a', BIG, 8, 8, ' ')"},
    {"ges.Skin:create", "ges.Skin:create(BIG)"},
    {"ges.Skin:initWithFile", "ges.Skin:create():initWithFile(BIG)"},
    // A font naming its page.
    {"ge.Label:createWithBMFont", "ge.Label:createWithBMFont('font.fnt', 'a')"},
    {"ge.Label:setBMFontFilePath", "ge.Label:create():setBMFontFilePath('font.fnt')"},
    {"ge.LabelBMFont:create", "ge.LabelBMFont:create('a', 'font.fnt')"},
    {"ge.LabelBMFont:initWithString", "ge.LabelBMFont:create():initWithString('a', 'font.fnt')"},
    {"ge.LabelBMFont:setFntFile", "ge.LabelBMFont:create():setFntFile('font.fnt')"},
    {"ge.FontFNT:create", "ge.FontFNT:create('font.fnt')"},
    {"ge.FontAtlasCache:atlasForBitmapFont", "ge.FontAtlasCache:atlasForBitmapFont('font.fnt', {x = 0, y = 0})"},
    {"ge.ControlButton:setTitleBMFontForState", "ge.ControlButton:create():setTitleBMFontForState('font.fnt', 1)"},
    {"geui.TextBMFont:create", "geui.TextBMFont:create('a', 'font.fnt')"},
    {"geui.TextBMFont:setFntFile", "geui.TextBMFont:create():setFntFile('font.fnt')"},
    // Sheets, animation lists and armature exports naming their pictures.
    {"ge.SpriteFrameCache:addSpriteFramesWithFile",
     "ge.SpriteFrameCache:getInstance():addSpriteFramesWithFile('sheet.plist')"},
    {"ge.SpriteFrameCache:addSpriteFramesWithDictionary",
     "ge.SpriteFrameCache:getInstance():addSpriteFramesWithDictionary({frames = {a = {frame = '{{0,0},{8,8}}', "
     "offset = '{0,0}', rotated = false, sourceSize = '{8,8}'}}, metadata = {format = 2}}, BIG)"},
    {"ge.SpriteFrameCache:reloadTexture",
     "local c = ge.SpriteFrameCache:getInstance() c:addSpriteFramesWithFile('sheet.plist') "
     "ge.Director:getInstance():getTextureCache():removeAllTextures();; c:reloadTexture('sheet.plist')"},
    {"ge.AnimationCache:addAnimationsWithFile", "ge.AnimationCache:getInstance():addAnimationsWithFile('anims.plist')"},
    {"ge.AnimationCache:addAnimationsWithDictionary",
     "ge.AnimationCache:getInstance():addAnimationsWithDictionary(ge.FileUtils:getInstance():getValueMapFromFile("
     "'anims.plist'), 'anims.plist')"},
    {"ges.ArmatureDataManager:addArmatureFileInfo",
     "ges.ArmatureDataManager:getInstance():addArmatureFileInfo('hero.json')", "hero.png"},
    {"ges.ArmatureDataManager:addSpriteFrameFromFile",
     "ges.ArmatureDataManager:getInstance():addSpriteFrameFromFile('sheet.plist', BIG)"},
    {"sk.SkeletonAnimation:create", "sk.SkeletonAnimation:create('hero.skel.json', 'hero.atlas')"},
    {"sk.SkeletonAnimation:createWithFile", "sk.SkeletonAnimation:createWithFile('hero.skel.json', 'hero.atlas')"},
    {"sk.SkeletonRenderer:createWithFile", "sk.SkeletonRenderer:createWithFile('hero.skel.json', 'hero.atlas')"},
    {"sk.SkeletonRenderer:initWithFile", "sk.SkeletonRenderer:create():initWithFile('hero.skel.json', 'hero.atlas')"},
    // Particles, maps, models and layouts naming theirs.
    {"ge.ParticleSystem:create", "ge.ParticleSystem:create('sparks.plist')"},
    {"ge.ParticleSystem:initWithFile", "ge.ParticleSystemQuad:create():initWithFile('sparks.plist')"},
    {"ge.ParticleSystemQuad:create", "ge.ParticleSystemQuad:create('sparks.plist')"},
    {"ge.PUParticleSystem3D:create", "ge.PUParticleSystem3D:create('glow.pu', 'glow.material')", "glow.pu"},
    {"ge.PUParticleSystem3D:initWithFilePath", "ge.PUParticleSystem3D:create():initWithFilePath('glow.pu')", "glow.pu"},
    {"ge.PUParticleSystem3D:initWithFilePathAndMaterialPath",
     "ge.PUParticleSystem3D:create():initWithFilePathAndMaterialPath('glow.pu', 'glow.material')", "glow.pu"},
    {"ge.PUParticleSystem3D:initSystem",
     "ge.PUParticleSystem3D:create():initSystem(ge.FileUtils:getInstance():fullPathForFilename('glow.pu'))", "glow.pu"},
    {"ge.TMXTiledMap:create", "ge.TMXTiledMap:create('map.tmx')"},
    {"ge.TMXTiledMap:createWithXML",
     "ge.TMXTiledMap:createWithXML(ge.FileUtils:getInstance():getStringFromFile('map.tmx'), '')"},
    {"ge.TMXTiledMap:initWithTMXFile", "local m = ge.TMXTiledMap:create('map.tmx');; m:initWithTMXFile('map.tmx')"},
    {"ge.TMXTiledMap:initWithXML", "local m = ge.TMXTiledMap:create('map.tmx');; "
                                   "m:initWithXML(ge.FileUtils:getInstance():getStringFromFile('map.tmx'), '')"},
    {"geexp.TMXTiledMap:create", "geexp.TMXTiledMap:create('map.tmx')"},
    {"geexp.TMXTiledMap:createWithXML",
     "geexp.TMXTiledMap:createWithXML(ge.FileUtils:getInstance():getStringFromFile('map.tmx'), '')"},
    {"ge.StudioLoader:createNode", "ge.StudioLoader:createNode('sprite.csb')"},
    {"ge.StudioLoader:createNodeWithVisibleSize", "ge.StudioLoader:createNodeWithVisibleSize('sprite.csb')"},
    {"ge.StudioLoader:createNodeWithFlatBuffersFile",
     "ge.StudioLoader:getInstance():createNodeWithFlatBuffersFile('sprite.csb')"},
    {"ge.StudioLoader:createNodeFromJson", "ge.StudioLoader:getInstance():createNodeFromJson('sprite.json')"},
    {"ge.StudioLoader:loadNodeWithFile", "ge.StudioLoader:getInstance():loadNodeWithFile('sprite.json')"},
    {"ge.StudioLoader:createTimeline", "ge.StudioLoader:createTimeline('frames.csb')"},
    {"ge.StudioLoader:createNodeWithFlatBuffersForSimulator",
     "ge.StudioLoader:getInstance():createNodeWithFlatBuffersForSimulator('sprite.csd')"},
    {"ges.ActionTimelineCache:createActionWithFlatBuffersForSimulator",
     "ges.ActionTimelineCache:getInstance():createActionWithFlatBuffersForSimulator('frames.csd')"},
    {"ges.GUIReader:widgetFromJsonFile", "ges.GUIReader:getInstance():widgetFromJsonFile('ui.json')"},
    {"ges.GUIReader:widgetFromJsonText",
     "ges.GUIReader:getInstance():widgetFromJsonText(ge.FileUtils:getInstance():getStringFromFile('ui.json'), "
     "'ui.json')"},
    {"ges.GUIReader:widgetFromBinaryFile", "ges.GUIReader:getInstance():widgetFromBinaryFile('ui.csb')"},
    {"ges.SceneReader:createNodeWithSceneText",
     "ges.SceneReader:getInstance():createNodeWithSceneText(ge.FileUtils:getInstance():getStringFromFile("
     "'scene.json'))"},
    {"ges.Armature:create",
     "ges.ArmatureDataManager:getInstance():addArmatureFileInfo('hero.json');; ges.Armature:create('hero')",
     "armature hero"},
    {"ges.ActionTimelineCache:createAction", "ges.ActionTimelineCache:getInstance():createAction('frames.csb')"},
    {"ges.ActionTimelineCache:createActionWithFlatBuffersFile",
     "ges.ActionTimelineCache:getInstance():createActionWithFlatBuffersFile('frames.csb')"},
    {"ges.ActionTimelineCache:loadAnimationActionWithFlatBuffersFile",
     "ges.ActionTimelineCache:getInstance():loadAnimationActionWithFlatBuffersFile('frames.csb')"},
    {"ge.BuilderProxy:readBuilderFromFile",
     "local p = ge.BuilderProxy:create();; p:readBuilderFromFile('sprite', p:createBuilderReader())"},
    {"ges.SceneReader:createNodeWithSceneFile", "ges.SceneReader:getInstance():createNodeWithSceneFile('scene.json')"},
    // Sounds whose samples pass the limit.
    {"ge.SimpleAudioEngine:preloadEffect", "ge.SimpleAudioEngine:getInstance():preloadEffect('loud.wav')", "loud.wav"},
    {"ge.SimpleAudioEngine:playEffect", "ge.SimpleAudioEngine:getInstance():playEffect('loud.wav')", "loud.wav"},
    {"ge.SimpleAudioEngine:preloadBackgroundMusic",
     "ge.SimpleAudioEngine:getInstance():preloadBackgroundMusic('loud.wav')", "loud.wav"},
    {"ge.SimpleAudioEngine:playBackgroundMusic", "ge.SimpleAudioEngine:getInstance():playBackgroundMusic('loud.wav')",
     "loud.wav"},
    {"ges.ComAudio:preloadEffect", "ges.ComAudio:create():preloadEffect('loud.wav')", "loud.wav"},
    {"ges.ComAudio:playEffect", "ges.ComAudio:create():playEffect('loud.wav')", "loud.wav"},
    {"ges.ComAudio:preloadBackgroundMusic", "ges.ComAudio:create():preloadBackgroundMusic('loud.wav')", "loud.wav"},
    {"ges.ComAudio:playBackgroundMusic", "ges.ComAudio:create():playBackgroundMusic('loud.wav')", "loud.wav"},
};

// Functions that name a file and make no picture, sound, model or node
// from it, by why.
const std::map<std::string, std::vector<const char*>> kNoLoad = {
    {"look a name up, or read, write or remove bytes as they are",
     {"ge.FileUtils:addSearchPath",
      "ge.FileUtils:createDirectory",
      "ge.FileUtils:fullPathForFilename",
      "ge.FileUtils:fullPathForLoading",
      "ge.FileUtils:fullPathForReading",
      "ge.FileUtils:fullPathFromRelativeFile",
      "ge.FileUtils:getFileExtension",
      "ge.FileUtils:getFileSize",
      "ge.FileUtils:getSuitableFOpen",
      "ge.FileUtils:getValueMapFromFile",
      "ge.FileUtils:getValueVectorFromFile",
      "ge.FileUtils:isAbsolutePath",
      "ge.FileUtils:isDirectoryExist",
      "ge.FileUtils:isFileExist",
      "ge.FileUtils:loadFilenameLookupDictionaryFromFile",
      "ge.FileUtils:removeDirectory",
      "ge.FileUtils:removeFile",
      "ge.FileUtils:renameFile",
      "ge.FileUtils:replaceFileContents",
      "ge.FileUtils:setDefaultResourceRootPath",
      "ge.FileUtils:setWritablePath",
      "ge.FileUtils:writeStringToFile",
      "ge.FileUtils:writeToFile",
      "ge.FileUtils:writeValueMapToFile",
      "ge.FileUtils:writeValueVectorToFile",
      "ge.BuilderReader:setBuilderRootPath",
      "ge.BuilderReader:stripDirectory",
      "ge.BuilderReader:stripExtension",
      "ge.StudioLoader:setJsonPath",
      "ges.GUIReader:setFilePath",
      "ges.GUIReader:getFileDesignSize",
      "ges.GUIReader:saveFileDesignSize",
      "geexp.VideoPlayer:setFileName",
      "geexp.WebView:loadFile"}},
    {"keep the picture's name: it is decoded when first drawn, as a load of its own (a cut is logged)",
     {"ge.SpriteFrame:create", "ge.SpriteFrame:initWithTextureFilename", "ge.PUBeamRender:create",
      "ge.PUParticle3DBoxRender:create", "ge.PUParticle3DQuadRender:create", "ge.PURibbonTrailRender:create",
      "ge.PUSphereRender:create", "ge.PUParticle3DModelRender:create", "geui.RichElementImage:create",
      "RichElementImageEx:create", "RichElementImageEx:init"}},
    {"the game modules' texts and downloads: JSON sent to the game server, a package or voice clip fetched, an XML "
     "document read into tables",
     {"LuaNetWork:sendGameData", "LuaNetWork:sendJsonData", "WebSocketClient:send", "CheckAssetsManager:checkVersion",
      "CheckAssetsManager:download", "PlayVoice:downFile", "xml:load"}},
    {"read a JSON timeline, whose frames decode no picture",
     {"ges.ActionTimelineCache:createActionFromJson", "ges.ActionTimelineCache:createActionFromContent",
      "ges.ActionTimelineCache:loadAnimationActionWithContent", "ges.ActionTimelineCache:loadAnimationActionWithFile"}},
    {"decode on a loading thread after the call returns: a cut reaches the callback as false, with the limit's "
     "line logged",
     {"geexp.AudioEngine:preload", "geexp.AudioEngine:play2d"}},
    {"write a picture of what is already drawn", {"ge.Image:saveToFile", "ge.RenderTexture:saveToFile"}},
    {"downloads: names of folders and addresses",
     {"ge.AssetsManager:downloadPackage", "ge.AssetsManager:finishInterruptedCommit", "ge.AssetsManager:isUnpacking",
      "ge.AssetsManager:new", "ge.AssetsManager:setStoragePath", "ge.AssetsManagerEx:create"}},
    {"a script, a shader's source, a font's outlines or navigation data, none of them held beyond their bytes",
     {"ge.ComponentLua:create", "ge.GLProgram:createWithFilenames", "ge.GLProgram:initWithFilenames",
      "ge.GLProgramState:getOrCreateWithShaders", "ge.Label:initWithTTF", "ge.NavMesh:create",
      "ges.ComAttribute:parse"}},
    {"a name kept or looked up: what it names was loaded by another call, or is loaded by one that follows",
     {"ge.SpriteFrameCache:isSpriteFramesWithFileLoaded",
      "ge.SpriteFrameCache:removeSpriteFramesFromFile",
      "ge.SpriteFrameCache:removeSpriteFramesFromFileContent",
      "ge.SpriteFrameCache:addSpriteFramesWithFileContent",
      "ge.TextureCache:unbindImageAsync",
      "ges.ActionTimelineCache:removeAction",
      "ges.ActionManagerEx:getActionByName",
      "ges.ActionManagerEx:playActionByName",
      "ges.ActionManagerEx:stopActionByName",
      "ges.ArmatureDataManager:addAnimationData",
      "ges.ArmatureDataManager:addArmatureData",
      "ges.ArmatureDataManager:addTextureData",
      "ges.ArmatureDataManager:removeArmatureFileInfo",
      "ges.TextureFrame:setLoadedPicture",
      "ges.TextureFrame:setTextureName",
      "ge.ParticleSystem:setTotalParticles",
      "ge.ParticleSystemQuad:setTotalParticles",
      "geexp.AudioEngine:uncache",
      "geexp.AudioEngine:getProfile",
      "ge.SimpleAudioEngine:unloadEffect",
      "ges.ComAudio:unloadEffect",
      "ges.ComAudio:setFile",
      "geui.RichElementImage:create",
      "ge.Bundle3D:load",
      "ge.Animation3D:create",
      "ge.Animation3D:initWithFile",
      "ge.TMXMapInfo:create",
      "ge.TMXMapInfo:createWithXML",
      "ge.TMXMapInfo:initWithTMXFile",
      "ge.TMXMapInfo:initWithXML",
      "ge.TMXMapInfo:parseXMLFile",
      "ge.TMXMapInfo:setTMXFileName"}},
};

} // namespace

// Every load and every function naming a file is in one table or the other.
TEST_F(LuaLoadRoads, EveryFunctionThatNamesAFileIsARoadOrSaysWhyNot)
{
    // Works from the generated reference and not from a list kept by hand, so a newly bound
    // function that takes a file name shows up here without anyone adding it.
    const std::set<std::string> found = loadsAndFileNamers(ge::test::generatedBindingsFile("lua-api.md"));
    // Guards the parsing. If the reference changed its line format, few or no lines would match,
    // and the failure would look like a long list of stale names; stopping here points to the real
    // cause.
    ASSERT_GT(found.size(), 100u);
    // Rows and reasons are merged into one set, so a function listed under two reasons counts
    // once.
    std::set<std::string> listed;
    for (const Road& road : kRoads)
        listed.insert(road.function);
    // The reason is there for people reading the table; only the names below it take part in the
    // comparison.
    for (const auto& [reason, functions] : kNoLoad)
        listed.insert(functions.begin(), functions.end());
    // Names are gathered first and checked once at the end, so a single run shows the complete
    // list to be fixed.
    std::string missing, stale;
    // Catches a binding nobody has classified. The remedy is a row in kRoads if the call loads
    // something, or an entry in kNoLoad under the reason that fits.
    for (const std::string& function : found)
        if (!listed.count(function))
            missing += " " + function;
    // The other direction, for names that the reference no longer has or no longer shows as naming
    // a file. A renamed function turns up in both lists: the new name as missing, the old one as
    // stale.
    for (const std::string& function : listed)
        if (!found.count(function))
            stale += " " + function;
    // Compared with the empty string so that a failure prints the names themselves. Both checks
    // are EXPECTs, so the second list appears even when the first isn't empty.
    EXPECT_EQ(missing, "") << "name a file but are in neither table";
    EXPECT_EQ(stale, "") << "are in a table but not in the reference";
}

// A cut raises naming the file and the limit, and leaves the script running.
TEST_F(LuaLoadRoads, EveryRoadRaisesNamingTheFileAndTheLimit)
{
    // Failures are collected over the whole table, so one broken road doesn't hide those after it.
    std::string failing;
    for (const Road& road : kRoads) {
        // Once per row, so no row depends on its place in the table.
        reset();
        std::string call = road.call, before;
        // Splits a row into what has to exist beforehand and the call under test. From "local t =
        // ge.Terrain:create({...});; t:setLightMap(BIG)" come the creation as `before` and "
        // t:setLightMap(BIG)" as `call`. A row without `;;` keeps an empty `before` and is run
        // whole under the small limits.
        const std::size_t split = call.find(";;");
        if (split != std::string::npos) {
            // Taken before the next line, which overwrites `call` with its own tail; the 2 there
            // skips the two semicolons.
            before = call.substr(0, split);
            call = call.substr(split + 2);
        }
        // The preparation has to succeed: several rows first load the very file that is to be cut
        // afterwards, such as map.tmx with its 16 MB picture.
        ge::LoadBudget::setDefaults(saved);
        // One chunk, so that a local made in the first part is still in scope for the call.
        // Textures are dropped in between because the preparation may have decoded big.png
        // already, and a cached copy would cost nothing. The call follows `return`, so it must be
        // a single expression; further statements belong before `;;`.
        const std::string result = eval(before +
                                        " ge.Director:getInstance():getTextureCache():removeAllTextures() "
                                        "ge.setLoadLimits{megabytes = 4, bytesPerFileByte = 0} return " +
                                        call);
        // The script's ge.setLoadLimits changed the shared defaults, which stay changed after the
        // chunk ends, so they are put back before the result is looked at.
        ge::LoadBudget::setDefaults(saved);
        // A raised error comes back from eval as text starting with "error:"; rfind with position
        // 0 tests just that prefix. The text must also contain the row's file and the limit, so a
        // call that fails for another reason, a missing file or a wrong argument, doesn't pass as
        // a cut. "limit of 4 MB" has to agree with the megabytes set in the chunk.
        const bool named = result.rfind("error:", 0) == 0 && result.find(road.file) != std::string::npos &&
                           result.find("limit of 4 MB") != std::string::npos;
        // Shows the start of what came back, cut to 160 characters so that a long error with a
        // traceback doesn't bury the other rows. A road that wasn't cut at all shows its return
        // value here.
        if (!named)
            failing += std::string("\n  ") + road.function + ": " + result.substr(0, 160);
    }
    EXPECT_EQ(failing, "");
}

namespace {

// awaitDecode(path): returns once the loading thread has decoded the sound
// preloaded from `path`, whether it loaded or not.
int awaitDecode(lua_State* L)
{
    // Raises a Lua error if the argument is missing or isn't a string or number. It comes first,
    // before the shared flag exists.
    const std::string path = luaL_checkstring(L, 1);
    // Shared and not a plain local, because callbacks queued by the loop below may run after this
    // function has returned; each holds its own reference. Atomic, so that it can be set from
    // another thread than the one waiting here.
    const auto decoded = std::make_shared<std::atomic<bool>>(false);
    // A hang bound only.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    // Asks again on each pass instead of waiting for one callback, since this loop keeps its
    // thread busy and a queued answer might not be delivered until it returns. The callback
    // ignores its argument, so a failed decode ends the wait as well. Reaching the bound isn't
    // reported here; the checks in the test decide.
    while (!*decoded && std::chrono::steady_clock::now() < bound) {
        // Answered at once when the decode has ended, else queued (and let go
        // of) with the others.
        ge::experimental::AudioEngine::preload(path, [decoded](bool) { *decoded = true; });
        // Skips the pause when the preload has just answered; otherwise gives the loading thread a
        // millisecond before asking again.
        if (!*decoded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Nothing is returned to Lua.
    return 0;
}

} // namespace

// A sound preloaded from inside a scene's read decodes on the loading thread
// in a load of its own, with the scene's limits: it takes nothing from the
// scene's load (where the scene's pictures would cut it), and the scene's own
// cut still raises, naming the picture.
TEST_F(LuaLoadRoads, ASoundPreloadedInsideASceneReadIsALoadOfItsOwn)
{
    // Closes the device the other roads opened, so the loopback one opens.
    simpleaudio::SimpleAudioEngine::end();
    // There are two audio engines, and both are shut before the output is switched.
    ge::experimental::AudioEngine::end();
    // An ASSERT, because the rest of the test needs an output it can count on, whatever sound
    // device the machine has.
    ASSERT_TRUE(ge::host::AudioOutput::useLoopback(ge::test::kLoopbackRate));
    const std::string dir = folder.path() + "/";
    // 4 MB of pixels before the sound, then 16 MB: past the scene's 5 MB.
    ge::test::writeSolidPng(dir + "mid.png", 1024, 1024, ge::Color4B::BLUE);
    // 5 s of stereo: 861 KB of samples, decoded whole.
    ASSERT_TRUE(ge::test::writeToneWav(dir + "tone.wav", 44100, 2, 5.0));
    // Two sprites in order: "a" with mid.png, then "b" with big.png. The first fits, 4 MB under a
    // limit of 5, and the second takes the scene to 20 MB. The order keeps the read going long
    // enough for the sound to be preloaded in the middle of it.
    folder.write("two.json", R"({"classname": "GENode", "name": "scene", "components": [], "gameobjects": [
        {"classname": "GENode", "name": "a", "gameobjects": [], "components": [{"classname": "GESprite",
        "name": "a", "fileData": {"path": "mid.png", "plistFile": "", "resourceType": 0}}]},
        {"classname": "GENode", "name": "b", "gameobjects": [], "components": [{"classname": "GESprite",
        "name": "b", "fileData": {"path": "big.png", "plistFile": "", "resourceType": 0}}]}]})");
    // Makes the helper above callable from the chunk below, so it must be registered first.
    lua_register(L, "awaitDecode", awaitDecode);
    // `loaded` is global because the callback comes after the chunk has ended and later evals read
    // it. The reader calls the target while it builds the scene; `first` keeps the preload to one.
    // awaitDecode then holds the read open until the sound is decoded, so the two loads surely
    // overlap. The method is passed to pcall as a function with the reader as its first argument,
    // and the result reads "false <message>" when the cut raises. The target is removed afterwards
    // so that the reader doesn't keep the closure.
    const std::string result = eval(R"(
        loaded = nil
        ge.setLoadLimits{megabytes = 5, bytesPerFileByte = 0}
        local reader = ges.SceneReader:getInstance()
        local first = true
        reader:setTarget(function()
          if first then
            first = false
            geexp.AudioEngine:preload('tone.wav', function(ok) loaded = ok end)
            awaitDecode('tone.wav')
          end
        end)
        local ok, message = pcall(reader.createNodeWithSceneFile, reader, 'two.json')
        reader:setTarget(nil)
        return tostring(ok) .. ' ' .. tostring(message))");
    // Back to the ordinary limits before the checks, so that the evals and the waiting below don't
    // run under 5 MB.
    ge::LoadBudget::setDefaults(saved);
    // The text starts with pcall's first result, so "false " at position 0 means the read raised.
    EXPECT_EQ(result.rfind("false ", 0), 0u) << result;
    // The message has to name big.png, not mid.png or tone.wav: the first picture fitted, and the
    // sound's decode neither caused the cut nor took its place.
    EXPECT_NE(result.find("big.png: the load passes its limit of 5 MB"), std::string::npos) << result;
    // The preload's callback is delivered while the main thread is pumped, which didn't happen
    // during the read. Until then `loaded` is nil. An ASSERT, since without an answer the next
    // check would have nothing to judge.
    ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return tostring(loaded)") != "nil"; }));
    // The sound is 5 x 44,100 x 2 samples of two bytes, 882,000 bytes, well within 5 MB when it is
    // counted by itself, so it has to succeed although the scene around it was cut.
    EXPECT_EQ(eval("return tostring(loaded)"), "true") << "the sound loads as it does outside the read";
    // Both engines are closed again before the default device is chosen, so that neither goes on
    // using the loopback and a later test opens the ordinary output.
    simpleaudio::SimpleAudioEngine::end();
    ge::experimental::AudioEngine::end();
    ge::host::AudioOutput::useDefaultDevice();
}
