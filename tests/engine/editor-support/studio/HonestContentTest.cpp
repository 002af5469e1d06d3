// Content of the sizes shipped 2D games use, and twice its counts, loaded as
// a game loads it: each piece comes whole (every picture, layer, node,
// particle and bone). The files are made here: pictures mostly transparent
// with as many bytes as a real atlas of their size has, tile layers as CSV,
// small tiles. What the load's limits must stop is content that multiplies a
// few bytes; none of this does.
#include "engine/actions/AnimationCache.h"
#include "engine/editor-support/skeleton/SkeletonAnimation.h"
#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/platform/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/tilemap/TMXLayer.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ge {
namespace {

// One text of the captured lines, each ended by a line break. It is streamed into the assertions
// below, and gtest builds such a message only when the assertion fails.
std::string joined(const LogCapture& log)
{
    std::string text;
    for (const std::string& line : log.lines())
        text += line + "\n";
    return text;
}

class HonestContent : public SceneGLFixture {
protected:
    // The capture starts after the director, whose console takes the log
    // when it starts.
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        // The loader and the cached textures go first, while the director is still there to be
        // asked for its texture cache. The base class takes the scene down last.
        StudioLoader::destroyInstance();
        director->getTextureCache()->removeAllTextures();
        SceneGLFixture::TearDown();
    }

    // A binary layout of the children, as the editor's converter writes it
    // (no fuzz seeds: these are large).
    std::string layout(const std::string& name, const std::string& children)
    {
        // Only the children differ between callers: they are put below one game layer named
        // "screen", which becomes the root that createNode returns. An animation has no place in
        // this frame, so the timeline test writes its own XML.
        const std::string xml = "<GameFile><Content ctype=\"GameProjectContent\"><Content><ObjectData Name=\"screen\" "
                                "ctype=\"GameLayerObjectData\"><Children>" +
                                children + "</Children></ObjectData></Content></Content></GameFile>";
        auto* serializer = studio::LayoutXmlSerializer::getInstance();
        flatbuffers::FlatBufferBuilder* builder =
            serializer->serializeXmlContent(xml, studio::LayoutXmlSerializer::Road::Binary);
        // The bytes are copied out before releaseBuilder, since the buffer belongs to the builder.
        const std::string bytes(reinterpret_cast<const char*>(builder->GetBufferPointer()), builder->GetSize());
        serializer->releaseBuilder();
        return folder.write(name, bytes);
    }

    // A square RGBA atlas, transparent but for 1 row in 58 of noise: the
    // share of bytes a 4096 x 4096 UI atlas of 1.15 MB has.
    void atlas(const std::string& name, int size)
    {
        // The size is widened before multiplying: a 4096 atlas takes 4096 * 4096 * 4 = 67,108,864
        // bytes once decoded, while its file stays small.
        std::vector<unsigned char> pixels(std::size_t(size) * size * 4, 0);
        std::uint32_t seed = 12345;
        // Rows 0, 58, 116 and so on get noise. At 2048 that is 36 rows of 8,192 bytes, 294,912 in
        // all; at 4096 it is 71 rows of 16,384 bytes, 1,163,264. Noise hardly compresses, so the
        // PNG ends up near these sizes.
        for (int row = 0; row < size; row += 58)
            for (std::size_t i = 0; i < std::size_t(size) * 4; ++i) {
                // A linear congruential generator with a fixed start, so each run writes the same
                // pixels. The top byte is used because the low bits of such a generator repeat
                // after a short period.
                seed = seed * 1664525u + 1013904223u;
                pixels[std::size_t(row) * size * 4 + i] = static_cast<unsigned char>(seed >> 24);
            }
        auto* image = new Image();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), std::int64_t(pixels.size()), size, size, 8));
        EXPECT_TRUE(image->saveToFile(folder.path() + "/" + name, false));
        image->release();
    }

    // Sprites of a layout that came with their picture.
    static int sprites(Node* root, int* pictured)
    {
        // Looks at direct children only. A sprite whose texture is missing is still counted in the
        // result but not in *pictured, so the two numbers tell a lost node from a lost picture.
        // *pictured is added to, so the caller sets it to 0 first.
        int count = 0;
        for (Node* child : root->getChildren())
            if (auto* sprite = dynamic_cast<Sprite*>(child)) {
                ++count;
                *pictured += sprite->getTexture() && sprite->getTexture()->getPixelsWide() > 0 ? 1 : 0;
            }
        return count;
    }

    // Nodes below the root.
    static std::size_t nodesBelow(Node* root)
    {
        // Counts by recursion and leaves the root itself out: a root with one item that has two
        // children gives 3.
        std::size_t count = 0;
        for (Node* child : root->getChildren())
            count += 1 + nodesBelow(child);
        return count;
    }

    studio_test::LayoutFolder folder;
    std::unique_ptr<LogCapture> log;
};

TEST_F(HonestContent, AtlasesAndSheetsNamedByALayoutAllComeWithTheirPictures)
{
    for (int i = 0; i < 12; ++i) {
        const std::string name = "atlas2048_" + std::to_string(i);
        atlas(name + ".png", 2048);
        // A sheet of four 512 x 512 frames on the atlas of its name.
        std::string frames;
        // The frames lie side by side along the top, at x = 0, 512, 1024 and 1536. Their names
        // carry the sheet's number, as in f11_3, because the frame cache holds the frames of all
        // sheets under their names alone.
        for (int k = 0; k < 4; ++k)
            frames += "<key>f" + std::to_string(i) + "_" + std::to_string(k) +
                      "</key><dict><key>frame</key><string>{{" + std::to_string(512 * k) +
                      ",0},{512,512}}</string><key>sourceSize</key><string>{512,512}</string>"
                      "</dict>";
        // The metadata gives no textureFileName, so the picture has to be found from the sheet's
        // own name: atlas2048_3.plist goes with atlas2048_3.png.
        folder.write(name + ".plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>"
                                      "frames</key><dict>" +
                                          frames +
                                          "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                                          "</dict></dict></plist>");
    }
    atlas("atlas4096_0.png", 4096);
    struct Case {
        const char* shape;
        int size;
        int count; // pictures, or sheets of four sprites
        bool sheets;
    };
    // The 4096 atlas, six 2048 ones, and twelve sheets on 2048 atlases (twice
    // the six of a screen).
    for (const Case& c :
         {Case{"atlas", 4096, 1, false}, Case{"atlases", 2048, 6, false}, Case{"sheets", 2048, 12, true}}) {
        SCOPED_TRACE(std::to_string(c.count) + " " + c.shape);
        std::string entries;
        // Each picture gives one sprite and each sheet four, named a<i>_<k>. With sheets, Path is
        // the name of the frame and Plist the file that has it; without, Path is the picture
        // itself.
        for (int i = 0; i < c.count; ++i) {
            const std::string name = "atlas" + std::to_string(c.size) + "_" + std::to_string(i);
            for (int k = 0; k < (c.sheets ? 4 : 1); ++k)
                entries += "<AbstractNodeData Name=\"a" + std::to_string(i) + "_" + std::to_string(k) +
                           "\" ctype=\"SpriteObjectData\">" +
                           (c.sheets ? "<FileData Type=\"PlistSubImage\" Path=\"f" + std::to_string(i) + "_" +
                                           std::to_string(k) + "\" Plist=\"" + name + ".plist\" />"
                                     : "<FileData Type=\"Normal\" Path=\"" + name + ".png\" />") +
                           "</AbstractNodeData>";
        }
        // The second and third cases share the files atlas2048_0 to atlas2048_5. Without emptying
        // both caches the later case would find them decoded, and its load would not have to bring
        // them in. Frames hold on to their textures, so the frame cache must be emptied too.
        director->getTextureCache()->removeAllTextures();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        log->clear();
        Node* root = StudioLoader::createNode(layout("atlases.csb", entries));
        ASSERT_NE(root, nullptr);
        int pictured = 0;
        // This makes 1, 6 and 48 sprites for the three cases.
        const int expected = c.count * (c.sheets ? 4 : 1);
        EXPECT_EQ(sprites(root, &pictured), expected);
        EXPECT_EQ(pictured, expected);
        // a11_3 is the last frame of the last sheet. A width of 512 shows that the sprite got its
        // frame and not the whole 2048 atlas.
        if (c.sheets)
            EXPECT_EQ(root->getChildByName("a11_3")->getContentSize().width, 512.0f);
        // A load that is cut says so in the log, so the text is checked as well as the counts. The
        // captured log is printed if the check fails.
        EXPECT_FALSE(log->contains("passes its limit")) << joined(*log);
        EXPECT_FALSE(log->contains("too large")) << joined(*log);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

TEST_F(HonestContent, TileMapsKeepEveryLayer)
{
    // 16 tiles of 2 x 2 pixels; layers as the map editor writes them by
    // default (CSV, a row a line).
    std::vector<unsigned char> tiles(8 * 8 * 4, 255);
    // One opaque white picture of 8 x 8 pixels serves as the whole tileset. Being white, any tile
    // that is drawn can be told by its colour in the pixel check below.
    auto* image = new Image();
    ASSERT_TRUE(image->initWithRawData(tiles.data(), std::int64_t(tiles.size()), 8, 8, 8));
    ASSERT_TRUE(image->saveToFile(folder.path() + "/tiles.png", false));
    image->release();
    struct Case {
        int size;
        int layers;
    };
    // 2048 x 2048 is a layer of more tiles than an atlas usually holds.
    for (const Case& c : {Case{512, 2}, Case{512, 4}, Case{1024, 1}, Case{1024, 2}, Case{2048, 1}}) {
        SCOPED_TRACE(std::to_string(c.size) + " with " + std::to_string(c.layers) + " layers");
        std::string cells;
        // Tile numbers run from 1 to 16, with firstgid 1. Zero would mean an empty cell in this
        // format, so leaving it out gives every cell a tile and makes the expected quad count
        // simply width times height.
        for (int y = 0; y < c.size; ++y) {
            // A comma follows each cell but the very last of the layer, so a row ends in a comma
            // and a line break. For a size of 512 only the cell at x = 511, y = 511 goes without.
            for (int x = 0; x < c.size; ++x)
                cells += std::to_string(1 + (x + y) % 16) + (x + 1 < c.size || y + 1 < c.size ? "," : "");
            cells += "\n";
        }
        std::string map = "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"" +
                          std::to_string(c.size) + "\" height=\"" + std::to_string(c.size) +
                          "\" tilewidth=\"2\" tileheight=\"2\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"2\" "
                          "tileheight=\"2\"><image source=\"tiles.png\" width=\"8\" height=\"8\"/></tileset>";
        // The layers repeat the same cells under the names l0, l1 and so on, so the text grows
        // with the layer count and each layer can be asked for by name.
        for (int l = 0; l < c.layers; ++l)
            map += "<layer name=\"l" + std::to_string(l) + "\" width=\"" + std::to_string(c.size) + "\" height=\"" +
                   std::to_string(c.size) + "\"><data encoding=\"csv\">" + cells + "</data></layer>";
        folder.write("map.tmx", map + "</map>");
        log->clear();
        TMXTiledMap* tiled = TMXTiledMap::create("map.tmx");
        ASSERT_NE(tiled, nullptr) << joined(*log);
        for (int l = 0; l < c.layers; ++l) {
            TMXLayer* layer = tiled->getLayer("l" + std::to_string(l));
            ASSERT_NE(layer, nullptr) << l;
            // The far corner is the last cell in the text, so a layer cut short would show here.
            // At size 512, x + y is 1022, 1022 % 16 is 14, and the tile number is 15; the other
            // sizes give 15 as well.
            EXPECT_EQ(layer->getTileGIDAt(Vec2(float(c.size - 1), float(c.size - 1))), 1u + (2 * c.size - 2) % 16);
            // A quad for each cell: 262,144 at size 512 and 4,194,304 at size 2048. The count is
            // widened before the multiplication to match the 64-bit total.
            EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), std::int64_t(c.size) * c.size);
        }
        // The view shows the bottom rows, the last to get their quads.
        scene->addChild(tiled);
        frame();
        EXPECT_RGB(pixel(1, 1), 255, 255, 255);
        // The scene lets go of the map here and the pool does so below, so that one case's quads
        // are not held through the next.
        scene->removeChild(tiled);
        EXPECT_FALSE(log->contains("passes its limit")) << joined(*log);
        // Up to two lines of any kind are tolerated. A message for each tile, row or layer of a
        // big map would go past that.
        EXPECT_LE(log->lines().size(), 2u) << joined(*log);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

TEST_F(HonestContent, LayoutsOfManyItemsAndRowsBuildEveryNode)
{
    struct Case {
        const char* shape;
        int items;
        bool rows; // each item a row of three nodes
    };
    for (const Case& c : {Case{"grid", 20000, false}, Case{"grid", 40000, false}, Case{"list", 10000, true},
                          Case{"list", 20000, true}}) {
        SCOPED_TRACE(std::string(c.shape) + " of " + std::to_string(c.items));
        std::string entries;
        for (int i = 0; i < c.items; ++i) {
            const std::string n = std::to_string(i);
            // Items stand 100 to a row, 20 units apart: item 12345 is at X = 45 * 20 = 900 and Y =
            // 123 * 20 = 2460. They name no picture, so what these layouts weigh is their number
            // of nodes.
            entries += "<AbstractNodeData Name=\"i" + n + "\" Tag=\"" + n + "\"><Position X=\"" +
                       std::to_string(i % 100 * 20) + "\" Y=\"" + std::to_string(i / 100 * 20) + "\" />" +
                       (c.rows ? "<Children><AbstractNodeData Name=\"icon\" /><AbstractNodeData Name=\"label\" "
                                 "/></Children>"
                               : "") +
                       "</AbstractNodeData>";
        }
        log->clear();
        Node* root = StudioLoader::createNode(layout("items.csb", entries));
        ASSERT_NE(root, nullptr);
        // A list item counts as three nodes, itself with its icon and label, so the lists come to
        // 30,000 and 60,000 nodes and the grids to 20,000 and 40,000.
        EXPECT_EQ(nodesBelow(root), std::size_t(c.items) * (c.rows ? 3 : 1));
        EXPECT_FALSE(log->contains("passes its limit")) << joined(*log);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

TEST_F(HonestContent, AParticleScriptGetsEveryParticle)
{
    for (const int techniqueCount : {12, 24}) {
        SCOPED_TRACE(std::to_string(techniqueCount) + " techniques");
        // Techniques of 10,000 particles.
        std::string script = "system s {\n";
        // Each technique has a quota of its own, so the script asks for 120,000 particles in the
        // first round and 240,000 in the second, in a few lines of text.
        for (int t = 0; t < techniqueCount; ++t)
            script += " technique t" + std::to_string(t) +
                      " {\n  visual_particle_quota 10000\n  emitter Point e { emission_rate 100000 }\n }\n";
        // The count is part of the file name, so nothing kept under the first script's name can
        // answer for the second.
        const std::string name = "many" + std::to_string(techniqueCount) + ".pu";
        folder.write(name, script + "}\n");
        log->clear();
        PUParticleSystem3D* system = PUParticleSystem3D::create(name);
        ASSERT_NE(system, nullptr);
        scene->addChild(system);
        system->startParticleSystem();
        // One step of 0.1 seconds at 100,000 particles a second asks for 10,000, the full quota of
        // a technique.
        frame(0.1f);
        std::size_t techniques = 0, particles = 0;
        for (Node* child : system->getChildren())
            if (auto* technique = dynamic_cast<PUParticleSystem3D*>(child)) {
                ++techniques;
                const ParticlePool& pool = technique->getParticlePool();
                // A pool keeps its particles in two lists, in use and waiting. Adding both gives
                // the pool's size however many the step above has emitted.
                particles += pool.getActiveDataList().size() + pool.getUnActiveDataList().size();
            }
        EXPECT_EQ(techniques, std::size_t(techniqueCount));
        EXPECT_EQ(particles, std::size_t(techniqueCount) * 10000);
        EXPECT_FALSE(log->contains("passes its limit")) << joined(*log);
        system->removeFromParent();
    }
}

TEST_F(HonestContent, ParticleLayoutsGetEveryParticle)
{
    ValueMap burst;
    // The file asks for as many particles as one quad command can hold. The lifespan of one second
    // matters further down, where the particles are counted after a single step of 0.1 seconds.
    burst["maxParticles"] = Value(QuadCommand::kMaxQuads);
    burst["particleLifespan"] = Value(1.0f);
    ASSERT_TRUE(FileUtils::getInstance()->writeValueMapToFile(burst, folder.path() + "/burst.plist"));
    // 12 systems of 10,000 particles sized by a JSON layout (each holds the
    // 10,922 of its file), and 12 systems of the most particles a property
    // list may ask for: 100 MB held while they emit and draw.
    std::string json, binary;
    // One loop writes the children of both layouts. The JSON entries set particleNum, which must
    // win over the count in burst.plist; the binary ones give only the file, so its own count
    // applies.
    for (int i = 0; i < 12; ++i) {
        json += std::string(i ? "," : "") +
                R"({"classname": "Particle", "options": {"plistFile": "burst.plist", "particleNum": 10000}})";
        binary +=
            "<AbstractNodeData Name=\"p" + std::to_string(i) +
            "\" ctype=\"ParticleObjectData\"><FileData Type=\"Normal\" Path=\"burst.plist\" /></AbstractNodeData>";
    }
    folder.write("burst.json", R"({"engineVersion": "3.x", "nodeTree": {"classname": "Node", "options": {}, )"
                               R"("children": [)" +
                                   json + "]}}");
    struct Case {
        std::string file;
        std::size_t systems;
        int particles;
    };
    // layout() runs while the list of cases is built, so burst.csb is already on disk before the
    // first case starts.
    for (const Case& c :
         {Case{"burst.json", 12, 10000}, Case{layout("burst.csb", binary), 12, QuadCommand::kMaxQuads}}) {
        SCOPED_TRACE(c.file);
        log->clear();
        Node* root = StudioLoader::createNode(c.file);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getChildrenCount(), c.systems);
        for (Node* child : root->getChildren()) {
            auto* system = dynamic_cast<ParticleSystemQuad*>(child);
            // This assertion, made for each child, is what lets the two loops below use
            // static_cast without checking again.
            ASSERT_NE(system, nullptr);
            EXPECT_EQ(system->getTotalParticles(), c.particles);
        }
        // Drawn with every particle out: what each holds was charged.
        scene->addChild(root);
        // At 1e7 particles a second, a step of 0.1 seconds asks for a million, far above the
        // 10,922 of the larger case, so one frame fills each system.
        for (Node* child : root->getChildren())
            static_cast<ParticleSystemQuad*>(child)->setEmissionRate(1e7f);
        frame(0.1f);
        // The live count equals the capacity because no particle is older than 0.1 seconds and
        // each lives for one second.
        for (Node* child : root->getChildren())
            EXPECT_EQ(static_cast<ParticleSystemQuad*>(child)->getParticleCount(), c.particles);
        root->removeFromParent();
        EXPECT_FALSE(log->contains("passes its limit")) << joined(*log);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// Files naming the sheets or pages a shipped game's character uses, each
// call one load: an armature export naming 4 sheets of 2048 x 2048, an
// animation list naming 8 sheets of 1024 x 1024, and a skeleton atlas of 2
// pages of 2048 x 2048. Each comes whole under the default limits.
TEST_F(HonestContent, FilesNamingSheetsComeWithEverySheet)
{
    // A sheet of one frame on an atlas of its own; answers the sheet's name.
    const auto sheet = [this](const std::string& name, int size) {
        // The single frame covers the whole picture and is named after the sheet, as in arm0_f.
        // Here the metadata does name the texture, so the sheet does not depend on matching file
        // names.
        atlas(name + ".png", size);
        folder.write(name + ".plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>"
                                      "<key>" +
                                          name + "_f</key><dict><key>frame</key><string>{{0,0},{" +
                                          std::to_string(size) + "," + std::to_string(size) +
                                          "}}</string><key>sourceSize</key><string>{" + std::to_string(size) + "," +
                                          std::to_string(size) +
                                          "}</string></dict></dict><key>metadata</key><dict><key>format</key>"
                                          "<integer>2</integer><key>textureFileName</key><string>" +
                                          name + ".png</string></dict></dict></plist>");
        return name + ".plist";
    };
    std::string exportNames, listNames, pages;
    // One pass makes the files of all three cases: arm0 to arm3, anim0 to anim7, and page0 and
    // page1. The three prefixes keep the cases from sharing a picture.
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        if (i < 4)
            exportNames += std::string(i ? "," : "") + "\"" + sheet("arm" + n, 2048) + "\"";
        listNames += "<string>" + sheet("anim" + n, 1024) + "</string>";
        if (i < 2) {
            atlas("page" + n + ".png", 2048);
            // The leading line break leaves the empty line that parts one page from the next in
            // this atlas format. Each page has one region, r0 or r1, of 64 x 64 pixels.
            pages += "\npage" + n +
                     ".png\nsize: 2048,2048\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: "
                     "none\nr" +
                     n +
                     "\n  rotate: false\n  xy: 0, 0\n  size: 64, 64\n  orig: 64, 64\n  offset: 0, "
                     "0\n  index: -1\n";
        }
    }
    // The bone and animation lists are empty, so what this export brings in is its four sheets.
    folder.write("hero.ExportJson", R"({"armature_data": [{"name": "hero", "bone_data": []}], )"
                                    R"("animation_data": [], "config_file_path": [)" +
                                        exportNames + "]}");
    folder.write("walk.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>animations</key><dict/>"
                               "<key>properties</key><dict><key>format</key><integer>2</integer><key>spritesheets"
                               "</key><array>" +
                                   listNames + "</array></dict></dict></plist>");
    folder.write("hero.atlas", pages);
    // Two slots, one with an attachment on each page: r0 lies on page0 and r1 on page1, so the
    // skeleton makes use of both.
    folder.write("hero.json", R"({"bones": [{"name": "root"}], "slots": [{"name": "s0", "bone": "root", )"
                              R"("attachment": "r0"}, {"name": "s1", "bone": "root", "attachment": "r1"}], )"
                              R"("skins": {"default": {"s0": {"r0": {"width": 64, "height": 64}}, )"
                              R"("s1": {"r1": {"width": 64, "height": 64}}}}})");
    struct Case {
        const char* shape;
        // A std::function, because the loads are lambdas of different types and the last one
        // captures a variable.
        std::function<void()> load;
        // What comes whole: sheets' first frames, or pages' textures.
        const char* stem;
        int count, size;
        bool frames;
    };
    // Filled in by the third case through its captured reference. The node is checked only after
    // the loop, so the pool must not be emptied between the cases; that is done in the last line
    // of the test.
    Node* skeleton = nullptr;
    const Case cases[] = {
        {"armature export", [] { studio::ArmatureDataManager::getInstance()->addArmatureFileInfo("hero.ExportJson"); },
         "arm", 4, 2048, true},
        {"animation list", [] { AnimationCache::getInstance()->addAnimationsWithFile("walk.plist"); }, "anim", 8, 1024,
         true},
        {"skeleton atlas",
         [&skeleton] { skeleton = skel::SkeletonAnimation::createWithFile("hero.json", "hero.atlas"); }, "page", 2,
         2048, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        director->getTextureCache()->removeAllTextures();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        log->clear();
        c.load();
        for (int i = 0; i < c.count; ++i) {
            const std::string name = c.stem + std::to_string(i);
            Texture2D* texture = nullptr;
            // Sheets are looked up through their frame, as in anim7_f, and skeleton pages straight
            // in the texture cache by file name. If a frame is missing, texture stays null and the
            // assertion below names it.
            if (!c.frames)
                texture = director->getTextureCache()->getTextureForKey(name + ".png");
            else if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name + "_f"))
                texture = frame->getTexture();
            ASSERT_NE(texture, nullptr) << name;
            EXPECT_EQ(texture->getPixelsWide(), c.size) << name;
        }
        EXPECT_FALSE(log->contains("passes its limit")) << joined(*log);
    }
    ASSERT_NE(skeleton, nullptr);
    EXPECT_NE(static_cast<skel::SkeletonAnimation*>(skeleton)->getSkeleton(), nullptr);
    // The manager is a singleton and the fixture's TearDown does not touch it, so the test drops
    // what the export registered there.
    studio::ArmatureDataManager::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// A frame-by-frame animation of 24 different 1024 x 1024 pictures (96 MB
// decoded) comes whole, and each frame shows its own picture.
TEST_F(HonestContent, ATimelineOfManyPicturesGetsEveryPicture)
{
    std::string frames;
    for (int i = 0; i < 24; ++i) {
        atlas("walk" + std::to_string(i) + ".png", 1024);
        // Frame i shows walk<i>.png, so the frame number alone tells which picture to expect
        // later.
        frames += "<TextureFrame FrameIndex=\"" + std::to_string(i) + "\"><TextureFile Type=\"Normal\" Path=\"walk" +
                  std::to_string(i) + ".png\" /></TextureFrame>";
    }
    // ActionTag 5 ties the timeline to the sprite "hero", which carries the same tag. The sprite
    // starts with walk0.png, the picture of frame 0.
    const std::string xml = "<GameFile><Content ctype=\"GameProjectContent\"><Content><Animation Duration=\"24\" "
                            "Speed=\"1\"><Timeline ActionTag=\"5\" Property=\"FileData\">" +
                            frames +
                            "</Timeline></Animation><ObjectData Name=\"screen\" ctype=\"GameLayerObjectData\">"
                            "<Children><AbstractNodeData Name=\"hero\" ActionTag=\"5\" ctype=\"SpriteObjectData\">"
                            "<FileData Type=\"Normal\" Path=\"walk0.png\" /></AbstractNodeData></Children>"
                            "</ObjectData></Content></Content></GameFile>";
    auto* serializer = studio::LayoutXmlSerializer::getInstance();
    flatbuffers::FlatBufferBuilder* builder =
        serializer->serializeXmlContent(xml, studio::LayoutXmlSerializer::Road::Binary);
    folder.write("walk.csb",
                 std::string(reinterpret_cast<const char*>(builder->GetBufferPointer()), builder->GetSize()));
    serializer->releaseBuilder();
    log->clear();
    Node* root = StudioLoader::createNode("walk.csb");
    // The node and its timeline come from two calls on the same file. The pictures beyond
    // walk0.png are named only by the timeline's frames.
    studio::timeline::ActionTimeline* walk = StudioLoader::createTimeline("walk.csb");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(walk, nullptr);
    EXPECT_FALSE(log->contains("passes its limit")) << joined(*log);
    auto* hero = dynamic_cast<Sprite*>(root->getChildByName("hero"));
    ASSERT_NE(hero, nullptr);
    scene->addChild(root);
    // The timeline runs on the root, not on the sprite; the tag leads it to the child it changes.
    root->runAction(walk);
    for (int i = 0; i < 24; ++i) {
        // Going to a frame applies it at once, so the sprite's texture can be read without drawing
        // in between.
        walk->gotoFrameAndPause(i);
        Texture2D* picture = hero->getTexture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getPixelsWide(), 1024);
        // The textures are compared as objects, since atlas() fills files of one size with the
        // same pixels and a look at the colours could not tell them apart. The cache is asked by
        // full path.
        EXPECT_EQ(picture, director->getTextureCache()->getTextureForKey(
                               FileUtils::getInstance()->fullPathForFilename("walk" + std::to_string(i) + ".png")))
            << i;
    }
    root->removeFromParent();
}

TEST_F(HonestContent, AnArmaturePlacedByALayoutHasEveryBone)
{
    for (const int bones : {400, 800}) {
        SCOPED_TRACE(std::to_string(bones) + " bones");
        // Each bone with 40 frames of one movement.
        std::string boneData, movement;
        for (int b = 0; b < bones; ++b) {
            const std::string name = "b" + std::to_string(b);
            // Bone b hangs below bone (b - 1) / 4, so each parent has up to four children: b1 to
            // b4 are below b0, and b799 is below b199. A parent's number is smaller than its
            // child's, so it stands earlier in the file. Only b0 has no parent.
            boneData += std::string(b ? "," : "") + "{\"name\": \"" + name + "\"" +
                        (b ? ", \"parent\": \"b" + std::to_string((b - 1) / 4) + "\"" : "") + ", \"x\": 1.5}";
            std::string frames;
            // Frames 0 to 39, each with its own x, such as 7.25 for frame 7. With 800 bones this
            // makes 32,000 frames in one movement.
            for (int f = 0; f < 40; ++f)
                frames += std::string(f ? "," : "") + "{\"dI\": 0, \"fi\": " + std::to_string(f) +
                          ", \"x\": " + std::to_string(f) + ".25, \"y\": 2.5, \"cX\": 1, \"cY\": 1}";
            movement += std::string(b ? "," : "") + "{\"name\": \"" + name + "\", \"frame_data\": [" + frames + "]}";
        }
        // The bone count is part of the name because the data manager is asked by name and is not
        // emptied between the two rounds: hero400 must not answer for hero800.
        const std::string name = "hero" + std::to_string(bones);
        folder.write(name + ".ExportJson",
                     "{\"armature_data\": [{\"version\": 1.0, \"name\": \"" + name + "\", \"bone_data\": [" + boneData +
                         "]}], \"animation_data\": [{\"name\": \"" + name +
                         "\", \"mov_data\": [{\"name\": \"walk\", \"dr\": 40, \"mov_bone_data\": [" + movement +
                         "]}]}]}");
        log->clear();
        Node* root = StudioLoader::createNode(
            layout("hero.csb", "<AbstractNodeData Name=\"hero\" ctype=\"ArmatureNodeObjectData\"><FileData "
                               "Type=\"Normal\" Path=\"" +
                                   name + ".ExportJson\" /></AbstractNodeData>"));
        ASSERT_NE(root, nullptr);
        auto* armature = dynamic_cast<studio::Armature*>(root->getChildByName("hero"));
        ASSERT_NE(armature, nullptr) << joined(*log);
        // The placed armature and the registered data are checked apart: first the bones the node
        // was built with, then the movement's entries for them.
        EXPECT_EQ(armature->getBoneDic().size(), std::size_t(bones));
        studio::AnimationData* animation = studio::ArmatureDataManager::getInstance()->getAnimationData(name);
        ASSERT_NE(animation, nullptr);
        studio::MovementData* walk = animation->getMovement("walk");
        ASSERT_NE(walk, nullptr);
        EXPECT_EQ(walk->boneMovements.size(), std::size_t(bones));
        // The last bone comes last in the file, so its 40 frames would be the first to go if
        // reading stopped early.
        EXPECT_EQ(walk->getMovementBoneData("b" + std::to_string(bones - 1))->frames.size(), 40u);
        EXPECT_FALSE(log->contains("passes its limit")) << joined(*log);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

} // namespace
} // namespace ge
