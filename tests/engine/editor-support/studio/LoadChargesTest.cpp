// What a layout builds from its content after its entries are read (the
// particle pools its counts ask for, the pictures its timeline's frames
// name) counts against the load that read it: a few bytes asking for a
// million particles or naming many large pictures are cut at the load's
// limit, with a line naming the file, and playing what was loaded reads
// nothing more.
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/Label.h"
#include "engine/widgets/Text.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace ge {
namespace {

using Kind = LoadBudget::Kind;

// `part` `times` times, each "#" replaced by its number.
std::string repeated(const std::string& part, int times, const char* separator = "")
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        std::string one = part;
        for (std::size_t at = one.find('#'); at != std::string::npos; at = one.find('#'))
            one.replace(at, 1, std::to_string(i));
        text += (i ? separator : "") + one;
    }
    return text;
}

class LoadCharges : public SceneGLFixture {
protected:
    void TearDown() override
    {
        StudioLoader::destroyInstance();
        director->getTextureCache()->removeAllTextures();
        SceneGLFixture::TearDown();
    }

    // A property list of `particles` particles, no texture.
    void plist(const std::string& name, int particles)
    {
        ValueMap d;
        d["maxParticles"] = Value(particles);
        d["duration"] = Value(-1.0f);
        d["particleLifespan"] = Value(1.0f);
        d["speed"] = Value(10.0f);
        d["startParticleSize"] = Value(4.0f);
        ASSERT_TRUE(FileUtils::getInstance()->writeValueMapToFile(d, folder.path() + "/" + name));
    }

    // The particle systems below the root, and their particles.
    static int systems(Node* root, std::uint64_t* particles)
    {
        int count = 0;
        for (Node* child : root->getChildren())
            if (auto* system = dynamic_cast<ParticleSystemQuad*>(child)) {
                ++count;
                *particles += static_cast<std::uint64_t>(system->getTotalParticles());
            }
        return count;
    }

    studio_test::LayoutFolder folder;
};

// The probes: a JSON layout of 16 systems asking for 1,048,576 particles each
// (about 800 MB a system), and a binary layout of 400 systems of a property
// list of 10,922 particles (8.3 MB each) under a 48 MB limit. Each system that
// is built holds only particles its load counted; what passes the limit is
// left out with one line naming the file.
TEST_F(LoadCharges, ParticlePoolsCountAgainstTheLoadThatReadTheirCounts)
{
    plist("few.plist", 10);
    plist("many.plist", QuadCommand::kMaxQuads);
    folder.write("probe.json",
                 R"({"engineVersion": "3.x", "nodeTree": {"classname": "Node", "options": {}, "children": [)" +
                     repeated(R"({"classname": "Particle", "options": {"plistFile": "few.plist", "particleNum": )" +
                                  std::to_string(ParticleSystem::MAX_PARTICLES) + "}}",
                              16, ",") +
                     "]}}");
    folder.write("probe.csb",
                 studio_test::convert(studio_test::project(
                     "<ObjectData Name=\"screen\"><Children>" +
                     repeated("<AbstractNodeData Name=\"p#\" ctype=\"ParticleObjectData\"><FileData Type=\"Normal\" "
                              "Path=\"many.plist\" /></AbstractNodeData>",
                              400) +
                     "</Children></ObjectData>")));
    struct Case {
        const char* layout;
        std::uint64_t megabytes;
        const char* named; // in the line of the cut
        const char* limit;
        int fewestSystems, mostSystems;
        int particlesEach;
    };
    // Each of the JSON layout's systems passes the node limit at once.
    for (const Case& c :
         {Case{"probe.json", 128, "probe.json (1048576 particles)", "1000000 nodes", 16, 16, 10},
          Case{"probe.csb", 48, "many.plist (10922 particles)", "48 MB", 5, 8, QuadCommand::kMaxQuads}}) {
        SCOPED_TRACE(c.layout);
        LoadBudget::Limits limits;
        limits.bytes = c.megabytes << 20;
        limits.bytesPerFileByte = 0;
        LoadBudget::Use load(std::make_shared<LoadBudget>(limits));
        LogCapture log;
        Node* root = StudioLoader::createNode(c.layout);
        ASSERT_NE(root, nullptr);
        std::uint64_t particles = 0;
        const int count = systems(root, &particles);
        EXPECT_GE(count, c.fewestSystems);
        EXPECT_LE(count, c.mostSystems);
        EXPECT_EQ(particles, std::uint64_t(count) * c.particlesEach);
        // Every particle held was counted, and the count stayed in the limit.
        EXPECT_GE(load->used(Kind::Nodes), particles);
        EXPECT_LE(load->used(Kind::Bytes), load->limit(Kind::Bytes));
        EXPECT_TRUE(load->spent());
        EXPECT_TRUE(log.contains(c.named)) << LoadBudget::lastRefusal();
        EXPECT_TRUE(log.contains(std::string("the load passes its limit of ") + c.limit));
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// The probe: a timeline of 16 frames naming 16 different pictures of 256 KB
// each under a 1 MB limit. Reading it decodes what fits and refuses the rest
// with a line; playing every frame then decodes nothing, so what the play
// holds stays within the load's limit.
TEST_F(LoadCharges, TimelinePicturesDecodeWithinTheLoadThatReadsThem)
{
    for (int i = 0; i < 16; ++i)
        test::writeSolidPng(folder.path() + "/f" + std::to_string(i) + ".png", 256, 256, Color4B::RED);
    folder.write("frames.csb",
                 studio_test::convert(studio_test::project(
                     "<ObjectData Name=\"screen\"><Children><AbstractNodeData Name=\"hero\" ActionTag=\"5\" "
                     "ctype=\"SpriteObjectData\"><FileData Type=\"Normal\" Path=\"f0.png\" /></AbstractNodeData>"
                     "</Children></ObjectData>",
                     "<Animation Duration=\"16\" Speed=\"1\"><Timeline ActionTag=\"5\" Property=\"FileData\">" +
                         repeated("<TextureFrame FrameIndex=\"#\" Tween=\"False\"><TextureFile Type=\"Normal\" "
                                  "Path=\"f#.png\" /></TextureFrame>",
                                  16) +
                         "</Timeline></Animation>")));
    LoadBudget::Limits limits;
    limits.bytes = 1 << 20;
    limits.bytesPerFileByte = 0;
    auto budget = std::make_shared<LoadBudget>(limits);
    studio::timeline::ActionTimeline* timeline = nullptr;
    Node* root = nullptr;
    LogCapture log;
    {
        LoadBudget::Use load(budget);
        root = StudioLoader::createNode("frames.csb");
        timeline = StudioLoader::createTimeline("frames.csb");
    }
    ASSERT_NE(root, nullptr);
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(budget->spent());
    EXPECT_LE(budget->used(Kind::Bytes), budget->limit(Kind::Bytes));
    EXPECT_TRUE(log.contains(".png: the load passes its limit of 1 MB")) << LoadBudget::lastRefusal();
    TextureCache* textures = director->getTextureCache();
    auto decoded = [&] {
        int count = 0;
        for (int i = 0; i < 16; ++i)
            count += textures->getTextureForKey(
                         FileUtils::getInstance()->fullPathForFilename("f" + std::to_string(i) + ".png")) != nullptr;
        return count;
    };
    const int loaded = decoded();
    EXPECT_GE(loaded, 2);
    EXPECT_LE(loaded, 4);

    auto* hero = dynamic_cast<Sprite*>(root->getChildByName("hero"));
    ASSERT_NE(hero, nullptr);
    scene->addChild(root);
    root->runAction(timeline);
    for (int i = 0; i < 16; ++i) {
        timeline->gotoFrameAndPause(i);
        frame();
    }
    EXPECT_EQ(decoded(), loaded);
    // The frames that came play their own picture.
    timeline->gotoFrameAndPause(1);
    EXPECT_EQ(hero->getTexture(), textures->getTextureForKey(FileUtils::getInstance()->fullPathForFilename("f1.png")));
}

// The text of a layout is drawn inside its load. The probes: a Text asking
// for a full block at 30,000 px, system-font Texts of 8192 x 8192 (256 MB
// each), and 1,000 Texts each in its own size from 10 px (an atlas each).
// Each is cut with a line naming the font and its size (or the label's
// area), the count the Lua binding raises from moves, and the Texts made are
// usable: a new string is taken.
TEST_F(LoadCharges, TextOfALayoutIsMeasuredAndChargedToItsLoad)
{
    std::ifstream sans("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    folder.write("sans.ttf", std::string(std::istreambuf_iterator<char>(sans), {}));
    auto text = [](const std::string& label, int size, const std::string& more) {
        return "<AbstractNodeData Name=\"t\" ctype=\"TextObjectData\" FontSize=\"" + std::to_string(size) +
               "\" LabelText=\"" + label + "\" " + more + ">" +
               (more.empty() ? "<FontResource Type=\"Normal\" Path=\"sans.ttf\" />" : "") + "</AbstractNodeData>";
    };
    std::string sizes;
    for (int size = 10; size < 1010; ++size)
        sizes += text("A", size, "");
    struct Case {
        const char* layout;
        std::string entries;
        const char* named;
        std::size_t texts; // at least: a load cut leaves the rest of its entries out
    };
    for (const Case& c : {Case{"block.csb", text("\xE2\x96\x88", 30000, ""),
                               "sans.ttf at 30000 px: its glyphs would pass the 512 x 512 pixels of a glyph page", 1},
                          Case{"areas.csb",
                               text("x", 20, "IsCustomSize=\"True\" AreaWidth=\"8192\" AreaHeight=\"8192\"") +
                                   text("y", 20, "IsCustomSize=\"True\" AreaWidth=\"8192\" AreaHeight=\"8192\""),
                               "of 8192 x 8192 pixels: the load passes its limit of ", 2},
                          Case{"sizes.csb", sizes, " px: the load passes its limit of ", 200}}) {
        SCOPED_TRACE(c.layout);
        folder.write(c.layout, studio_test::convert(studio_test::project("<ObjectData Name=\"screen\"><Children>" +
                                                                         c.entries + "</Children></ObjectData>")));
        LogCapture log;
        const std::uint64_t refusals = LoadBudget::refusals();
        Node* root = StudioLoader::createNode(c.layout);
        ASSERT_NE(root, nullptr);
        EXPECT_GT(LoadBudget::refusals(), refusals);
        EXPECT_TRUE(log.contains(c.named)) << LoadBudget::lastRefusal();
        ASSERT_GE(root->getChildrenCount(), c.texts);
        auto* first = dynamic_cast<ui::Text*>(root->getChildren().at(0));
        ASSERT_NE(first, nullptr);
        first->setString("fine");
        EXPECT_EQ(first->getString(), "fine");
        scene->addChild(root);
        frame();
        root->removeFromParent();
        PoolManager::getInstance()->getCurrentPool()->clear();
        FontAtlasCache::purgeCachedData();
    }
}

// An armature export naming four sheets of 1 MB each under a 3 MB limit,
// read at once or on the loading thread: its sheets are one load with the
// export (delivered later, they still count against the call's load), so
// the last is refused with a line, and what the progress call loads is a
// load of its own.
TEST_F(LoadCharges, AnArmatureExportAndItsSheetsAreOneLoad)
{
    std::string names;
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        test::writeSolidPng(folder.path() + "/s" + n + ".png", 512, 512, Color4B::RED);
        folder.write("s" + n + ".plist",
                     "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict><key>s" + n +
                         "_f</key><dict><key>frame</key><string>{{0,0},{64,64}}</string><key>sourceSize</key>"
                         "<string>{64,64}</string></dict></dict><key>metadata</key><dict><key>format</key><integer>2"
                         "</integer><key>textureFileName</key><string>s" +
                         n + ".png</string></dict></dict></plist>");
        names += std::string(i ? "," : "") + "\"s" + n + ".plist\"";
    }
    const std::string file = folder.write("a.ExportJson", R"({"armature_data": [{"name": "a", "bone_data": []}], )"
                                                          R"("animation_data": [], "config_file_path": [)" +
                                                              names + "]}");
    test::writeSolidPng(folder.path() + "/other.png", 512, 512, Color4B::GREEN);
    const LoadBudget::Limits saved = LoadBudget::defaults();
    LoadBudget::Limits limits = saved;
    limits.bytes = std::uint64_t{3} << 20;
    limits.bytesPerFileByte = 0;
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "on the loading thread" : "at once");
        studio::ArmatureDataManager::destroyInstance();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        director->getTextureCache()->removeAllTextures();
        LoadBudget::setDefaults(limits);
        LogCapture log;
        Sprite* other = nullptr;
        if (later) {
            bool called = false;
            studio::ArmatureDataManager::getInstance()->addArmatureFileInfoAsync(file, [&](float) {
                other = Sprite::create("other.png");
                called = true;
            });
            ASSERT_TRUE(test::pumpUntil([&] { return called; }));
        } else
            studio::ArmatureDataManager::getInstance()->addArmatureFileInfo(file);
        LoadBudget::setDefaults(saved);
        int sheets = 0;
        for (int i = 0; i < 4; ++i)
            sheets += SpriteFrameCache::getInstance()->getSpriteFrameByName("s" + std::to_string(i) + "_f") ? 1 : 0;
        EXPECT_EQ(sheets, 2);
        EXPECT_TRUE(log.contains("the load passes its limit of 3 MB"));
        if (later)
            EXPECT_NE(other, nullptr);
    }
    studio::ArmatureDataManager::destroyInstance();
}

} // namespace
} // namespace ge
