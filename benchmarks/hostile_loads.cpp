// Files of a few kilobytes shaped to make a load multiply what it builds:
// entries naming one file many times (or under many names), many packed
// texture files that decode to megabytes each, copies of copies, long name
// lists, chains built by a script, tile maps of empty layers or many images
// (and, beside them, an honest large map), pictures loaded asynchronously
// (and honest ones), layouts of text whose sizes, letters or areas multiply
// what they draw (and the largest text a shipped game shows). Each shape is written at 1x, 2x and 4x its
// repetitions and loaded as the game does (the real reader, then the
// first update and a drawn frame), each load in a child process of its own.
// Counters: "peak_MB" is the child's peak resident memory above that of the
// same load of the shape's empty file (no repetitions), "ms" the load with
// its first frame, "ms_per_KB" that per kilobyte of the file loaded (the
// files it names stay the same), so that linear growth shows as a flat column;
// "limit_MB" the default limit of a load of every file in the folder (128 MB
// and 128 bytes for each of their bytes), which "peak_MB" should not pass;
// "shown" the children of what the load showed.
#include <benchmark/benchmark.h>

#include "benchmarks/ChildRun.h"
#include "benchmarks/SceneBench.h"
#include "engine/3d/Skeleton3D.h"
#include "engine/3d/Skybox.h"
#include "engine/3d/Sprite3D.h"
#include "engine/3d/Terrain.h"
#include "engine/actions/AnimationCache.h"
#include "engine/editor-support/skeleton/SkeletonAnimation.h"
#include "engine/editor-support/builder/BuilderReader.h"
#include "engine/editor-support/builder/NodeLoaderLibrary.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/editor-support/studio/scene-reader/SceneReader.h"
#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/Scheduler.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/widgets/RichText.h"
#include "tests/engine/3d/LoadFixtures3D.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/engine/editor-support/builder/BuilderDocumentWriter.h"
#include "tests/engine/platform/ImageFixtures.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using ge::test::ScratchFolder;

// `part` (with its number for each "#") `times` times, separated.
std::string repeated(const std::string& part, int times, const char* separator = "")
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        std::string one = part;
        const std::string number = std::to_string(i);
        for (std::size_t at = one.find('#'); at != std::string::npos; at = one.find('#', at + number.size()))
            one.replace(at, 1, number);
        text += (i ? separator : "") + one;
    }
    return text;
}

// --- Scenes whose components place a widget file of 100 panels.

void writePanels(const ScratchFolder& folder)
{
    folder.write("panel.json",
                 R"({"version":"1.6.0.0","widgetTree":{"classname":"Panel","options":{"name":"p"},"children":[)" +
                     repeated(R"({"classname":"Panel","options":{"name":"w"}})", 100, ",") + "]}}");
}

const char* const kWidgetComponent =
    R"({"classname":"GUIComponent","name":"ui","fileData":{"path":"panel.json","plistFile":"","resourceType":0}})";

std::string sceneObject(const std::string& components)
{
    return R"({"classname":"GENode","name":"o","gameobjects":[],"components":[)" + components + "]}";
}

std::string sceneOf(const std::string& objects)
{
    return R"({"classname":"GENode","name":"root","gameobjects":[)" + objects + "]}";
}

std::string sceneObjectsPlacingWidgets(const ScratchFolder& folder, int scale)
{
    writePanels(folder);
    return folder.write("scene.json", sceneOf(repeated(sceneObject(kWidgetComponent), 200 * scale, ",")));
}

std::string sceneComponentsPlacingWidgets(const ScratchFolder& folder, int scale)
{
    writePanels(folder);
    return folder.write("scene.json", sceneOf(sceneObject(repeated(kWidgetComponent, 200 * scale, ","))));
}

ge::Node* loadScene(const std::string& path)
{
    return ge::studio::SceneReader::getInstance()->createNodeWithSceneFile(path);
}

// --- Studio layouts whose entries name one file.

// A binary layout of the entries, as the editor's converter writes it.
std::string layoutOf(const ScratchFolder& folder, const std::string& name, const std::string& entry, int entries)
{
    const std::string children = entries ? "<Children>" + repeated(entry, entries) + "</Children>" : "";
    const std::string xml = "<GameFile><Content ctype=\"GameProjectContent\"><Content><ObjectData Name=\"screen\" "
                            "ctype=\"GameLayerObjectData\">" +
                            children + "</ObjectData></Content></Content></GameFile>";
    auto* serializer = ge::studio::LayoutXmlSerializer::getInstance();
    flatbuffers::FlatBufferBuilder* builder =
        serializer->serializeXmlContent(xml, ge::studio::LayoutXmlSerializer::Road::Binary);
    const std::string bytes(reinterpret_cast<const char*>(builder->GetBufferPointer()), builder->GetSize());
    serializer->releaseBuilder();
    return folder.write(name, bytes);
}

std::string layoutNaming(const ScratchFolder& folder, const char* ctype, const std::string& file, int entries)
{
    return layoutOf(folder, "layout.csb",
                    std::string("<AbstractNodeData Name=\"e#\" ctype=\"") + ctype +
                        "\"><FileData Type=\"Normal\" Path=\"" + file + "\" /></AbstractNodeData>",
                    entries);
}

// A layout of 1,000 nodes.
std::string layoutEmbeddingALayout(const ScratchFolder& folder, int scale)
{
    layoutOf(folder, "inner.csb", "<AbstractNodeData Name=\"n#\" />", 1000);
    return layoutNaming(folder, "ProjectNodeObjectData", "inner.csd", 100 * scale);
}

// A 1 KB tile map of 256 x 256 cells.
std::string layoutNamingATileMap(const ScratchFolder& folder, int scale)
{
    ge::test::writePng(folder.file("tiles.png"), 2, 1, {ge::Color4B::RED, ge::Color4B::GREEN});
    const std::string cells =
        ge::test::base64(ge::test::deflated(ge::test::gidBytes(std::vector<std::uint32_t>(256 * 256, 1)), 15));
    folder.write("m.tmx", "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"256\" "
                          "height=\"256\" tilewidth=\"8\" tileheight=\"8\"><tileset firstgid=\"1\" name=\"t\" "
                          "tilewidth=\"8\" tileheight=\"8\"><image source=\"tiles.png\"/></tileset><layer name=\"g\" "
                          "width=\"256\" height=\"256\"><data encoding=\"base64\" compression=\"zlib\">" +
                              cells + "</data></layer></map>");
    return layoutNaming(folder, "GameMapObjectData", "m.tmx", 100 * scale);
}

// --- Tile maps loaded on their own.

std::string tileMap(const std::string& tilesets, const std::string& layers, int side)
{
    const std::string w = std::to_string(side);
    return "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"" + w + "\" height=\"" + w +
           "\" tilewidth=\"8\" tileheight=\"8\">" + tilesets + layers + "</map>";
}

const char* const kTileset =
    R"(<tileset firstgid="1" name="t" tilewidth="8" tileheight="8"><image source="tiles.png"/></tileset>)";

// Layers of 2048 x 2048 cells drawing one tile each: the data holds that
// tile alone, and the rest of the cells are empty (under 1 KB for 8 layers).
std::string tileMapOfSparseLayers(const ScratchFolder& folder, int scale)
{
    ge::test::writePng(folder.file("tiles.png"), 2, 1, {ge::Color4B::RED, ge::Color4B::GREEN});
    const std::string layers = repeated("<layer name=\"l#\" width=\"2048\" height=\"2048\"><data "
                                        "encoding=\"base64\">" +
                                            ge::test::base64(ge::test::gidBytes({1})) + "</data></layer>",
                                        2 * scale);
    return folder.write("m.tmx", tileMap(kTileset, layers, 2048));
}

// A 4096 x 4096 picture (64 MB decoded) gzipped to under 1 KB.
const std::string& packedPicture()
{
    static const std::string picture = [] {
        ScratchFolder scratch("hostile-picture");
        ge::test::writeSolidPng(scratch.file("p.png"), 4096, 4096, ge::Color4B::RED);
        std::ifstream in(scratch.file("p.png"), std::ios::binary);
        return ge::test::deflated(std::string(std::istreambuf_iterator<char>(in), {}), 31);
    }();
    return picture;
}

// Tilesets naming different 4096 x 4096 images gzipped to under 1 KB each.
std::string tileMapOfManyTilesetImages(const ScratchFolder& folder, int scale)
{
    std::string tilesets, layers;
    for (int i = 0; i < 4 * scale; ++i) {
        const std::string n = std::to_string(i), first = std::to_string(1 + 1000 * i);
        folder.write("t" + n + ".png", packedPicture());
        tilesets += "<tileset firstgid=\"" + first + "\" name=\"t" + n +
                    "\" tilewidth=\"8\" tileheight=\"8\"><image source=\"t" + n + ".png\"/></tileset>";
        layers +=
            "<layer name=\"l" + n + "\" width=\"1\" height=\"1\"><data encoding=\"csv\">" + first + "</data></layer>";
    }
    return folder.write("m.tmx", tileMap(tilesets, layers, 1));
}

// Not hostile: one honest layer of 1024^2 x scale cells (2048 x 2048 at 4x),
// every cell drawn, as CSV: its load grows with its file.
std::string tileMapOfOneLargeLayer(const ScratchFolder& folder, int scale)
{
    ge::test::writePng(folder.file("tiles.png"), 2, 1, {ge::Color4B::RED, ge::Color4B::GREEN});
    const int side = static_cast<int>(1024 * std::sqrt(static_cast<double>(scale)));
    std::string cells;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            cells += (x + y) % 2 ? "2," : "1,";
        cells += "\n";
    }
    if (!cells.empty())
        cells.erase(cells.size() - 2, 1); // the last comma
    const std::string w = std::to_string(side);
    return folder.write("m.tmx", tileMap(kTileset,
                                         "<layer name=\"g\" width=\"" + w + "\" height=\"" + w +
                                             "\"><data encoding=\"csv\">\n" + cells + "</data></layer>",
                                         side));
}

ge::Node* loadTileMap(const std::string& path)
{
    return ge::TMXTiledMap::create(path);
}

std::string layoutNamingAModel(const ScratchFolder& folder, int scale)
{
    folder.write("cube.c3b", model_fixtures::cubeC3b());
    ge::test::writePng(folder.file("cube.png"), 2, 1, {ge::Color4B::RED, ge::Color4B::GREEN});
    return layoutNaming(folder, "Sprite3DObjectData", "cube.c3b", 200 * scale);
}

std::string layoutNamingAParticleScript(const ScratchFolder& folder, int scale)
{
    folder.write("five.pu", R"(system s {
 technique t {
  visual_particle_quota 1000
  emitter Point e { emission_rate 10000 }
  affector LinearForce a {}
  affector Scale b {}
  affector Scale c {}
 }
}
)");
    return layoutNaming(folder, "Particle3DObjectData", "five.pu", 200 * scale);
}

// Images of 4 KB that decode to 4 MB each, a different one for each entry.
std::string layoutNamingManyImages(const ScratchFolder& folder, int scale)
{
    const int entries = 100 * scale;
    for (int i = 0; i < entries; ++i)
        ge::test::writeSolidPng(folder.file("i" + std::to_string(i) + ".png"), 1024, 1024, ge::Color4B::RED);
    return layoutOf(folder, "layout.csb",
                    "<AbstractNodeData Name=\"e#\" ctype=\"SpriteObjectData\"><FileData Type=\"Normal\" "
                    "Path=\"i#.png\" /></AbstractNodeData>",
                    entries);
}

// A packed texture container of a few kilobytes that makes 16 MB of pixels:
// DDS, KTX, PVR or TGA (as listed by the fixtures).
const imagefixtures::Fixture& packedContainer(std::size_t which)
{
    static const std::vector<imagefixtures::Fixture> containers = imagefixtures::packedContainerFixtures(2048);
    return containers.at(which);
}

std::string containerFile(const ScratchFolder& folder, std::size_t which, const std::string& stem)
{
    const imagefixtures::Fixture& container = packedContainer(which);
    std::string name = stem + "." + container.name;
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    folder.write(name, std::string(container.file.begin(), container.file.end()));
    return name;
}

std::string spriteEntry(const std::string& path)
{
    return "<AbstractNodeData Name=\"e\" ctype=\"SpriteObjectData\"><FileData Type=\"Normal\" Path=\"" + path +
           "\" /></AbstractNodeData>";
}

// A different file of the container for each entry.
template <std::size_t kContainer>
std::string layoutNamingManyContainers(const ScratchFolder& folder, int scale)
{
    std::string entries;
    for (int i = 0; i < 100 * scale; ++i)
        entries += spriteEntry(containerFile(folder, kContainer, "i" + std::to_string(i)));
    return layoutOf(folder, "layout.csb", entries, scale ? 1 : 0);
}

// One file named eight ways for each scale: "x.dds", "./x.dds", "././x.dds"...
std::string layoutNamingOneFileManyWays(const ScratchFolder& folder, int scale)
{
    const std::string name = containerFile(folder, 0, "x");
    std::string entries, prefix;
    for (int i = 0; i < 8 * scale; ++i, prefix += "./")
        entries += spriteEntry(prefix + name);
    return layoutOf(folder, "layout.csb", entries, scale ? 1 : 0);
}

// A progressive JPEG of under a kilobyte, its DC scan alone, declaring
// 18,000 x 18,000 grey (648 MB of coefficients), named ten times.
std::string layoutNamingAProgressiveJpeg(const ScratchFolder& folder, int scale)
{
    const imagefixtures::Bytes jpeg = imagefixtures::dcOnlyJpeg(1, 18000, 18000);
    folder.write("dc.jpg", std::string(jpeg.begin(), jpeg.end()));
    return layoutOf(folder, "layout.csb",
                    "<AbstractNodeData Name=\"e#\" ctype=\"SpriteObjectData\"><FileData Type=\"Normal\" "
                    "Path=\"dc.jpg\" /></AbstractNodeData>",
                    10 * scale);
}

// A 25 KB armature export of 1,000 bones.
std::string layoutNamingAnArmature(const ScratchFolder& folder, int scale)
{
    folder.write("a.ExportJson", R"({"armature_data": [{"version": 1.0, "name": "a", "bone_data": [)" +
                                     repeated(R"({"name": "b#"})", 1000, ",") +
                                     R"(]}], "animation_data": [{"name": "a", "mov_data": []}]})");
    return layoutNaming(folder, "ArmatureNodeObjectData", "a.ExportJson", 100 * scale);
}

ge::Node* loadLayout(const std::string& path)
{
    return ge::StudioLoader::createNode(path);
}

// --- 2D particle systems sized by what names them, and a timeline's pictures.

// A property list of `particles` particles.
void writeParticleList(const ScratchFolder& folder, const std::string& name, int particles)
{
    ge::ValueMap list;
    list["maxParticles"] = ge::Value(particles);
    list["duration"] = ge::Value(-1.0f);
    list["particleLifespan"] = ge::Value(1.0f);
    list["speed"] = ge::Value(10.0f);
    list["startParticleSize"] = ge::Value(4.0f);
    ge::FileUtils::getInstance()->writeValueMapToFile(list, folder.file(name));
}

// 16 entries a scale asking for 1,048,576 particles each (200 MB a system).
std::string jsonLayoutSizingParticles(const ScratchFolder& folder, int scale)
{
    writeParticleList(folder, "few.plist", 10);
    return folder.write("layout.json",
                        R"({"engineVersion": "3.x", "nodeTree": {"classname": "Node", "options": {}, "children": [)" +
                            repeated(R"({"classname": "Particle", "options": {"plistFile": "few.plist", )"
                                     R"("particleNum": 1048576}})",
                                     16 * scale, ",") +
                            "]}}");
}

// 8 systems a scale asking for 1,048,576 particles each.
std::string builderDocumentSizingParticles(const ScratchFolder& folder, int scale)
{
    using namespace ge::test::builder;
    Document document;
    document.root =
        node("GENode", {},
             std::vector<NodeRecord>(std::size_t(8 * scale),
                                     node("GEParticleSystemQuad", {integer(kInteger, "totalParticles", 1048576)})));
    return folder.write("document.gebi", encode(document));
}

ge::Node* loadBuilderDocument(const std::string& path)
{
    auto* reader = new ge::builder::BuilderReader(ge::builder::NodeLoaderLibrary::getInstance());
    ge::Node* root = reader->load(path);
    reader->release();
    return root;
}

// 100 systems a scale of a property list of 10,922 particles (2 MB each).
std::string layoutOfParticleSystems(const ScratchFolder& folder, int scale)
{
    writeParticleList(folder, "many.plist", 10922);
    return layoutNaming(folder, "ParticleObjectData", "many.plist", 100 * scale);
}

// A sprite and a timeline of 8 frames a scale, each naming a different
// 2048 x 2048 picture (16 MB decoded).
std::string timelineNamingManyPictures(const ScratchFolder& folder, int scale)
{
    const int frames = 8 * scale;
    for (int i = 0; i < frames; ++i)
        ge::test::writeSolidPng(folder.file("f" + std::to_string(i) + ".png"), 2048, 2048, ge::Color4B::RED);
    const std::string xml =
        "<GameFile><Content ctype=\"GameProjectContent\"><Content><Animation Duration=\"" + std::to_string(frames) +
        "\" Speed=\"1\"><Timeline ActionTag=\"5\" Property=\"FileData\">" +
        repeated("<TextureFrame FrameIndex=\"#\"><TextureFile Type=\"Normal\" Path=\"f#.png\" /></TextureFrame>",
                 frames) +
        "</Timeline></Animation><ObjectData Name=\"screen\" ctype=\"GameLayerObjectData\"><Children>"
        "<AbstractNodeData Name=\"hero\" ActionTag=\"5\" ctype=\"SpriteObjectData\" /></Children></ObjectData>"
        "</Content></Content></GameFile>";
    auto* serializer = ge::studio::LayoutXmlSerializer::getInstance();
    flatbuffers::FlatBufferBuilder* builder =
        serializer->serializeXmlContent(xml, ge::studio::LayoutXmlSerializer::Road::Binary);
    const std::string bytes(reinterpret_cast<const char*>(builder->GetBufferPointer()), builder->GetSize());
    serializer->releaseBuilder();
    return folder.write("layout.csb", bytes);
}

// The layout with its timeline, played through every frame.
ge::Node* playTimeline(const std::string& path)
{
    ge::Node* node = ge::StudioLoader::createNode(path);
    ge::studio::timeline::ActionTimeline* timeline = ge::StudioLoader::createTimeline(path);
    if (node && timeline) {
        node->runAction(timeline);
        for (int i = 0; i < timeline->getDuration(); ++i)
            timeline->gotoFrameAndPause(i);
    }
    return node;
}

// The same layout of systems, drawn for 60 frames of a second: each system
// emits until it holds all its particles.
ge::Node* loadLayoutAndEmit(const std::string& path)
{
    ge::Node* node = ge::StudioLoader::createNode(path);
    ge::Director* director = ge::Director::getInstance();
    if (!node)
        return nullptr;
    director->getRunningScene()->addChild(node);
    for (int i = 0; i < 60; ++i) {
        director->getScheduler()->update(1.0f / 60);
        director->setNextDeltaTimeZero(true); // the frame's own step is the one above, however long it takes
        director->drawScene();
    }
    node->removeFromParent();
    return node;
}

// --- Files naming sheets or pages: sheets of 4 a scale, each a property
// list and a 4096 x 4096 picture gzipped to under 1 KB.

// The sheets' property lists and pictures; answers each list's name, wrapped
// in `before` and `after`, one after another.
std::string writeSheets(const ScratchFolder& folder, int count, const std::string& before, const std::string& after)
{
    std::string names;
    for (int i = 0; i < count; ++i) {
        const std::string n = "s" + std::to_string(i);
        folder.write(n + ".png", packedPicture());
        folder.write(n + ".plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict><key>" +
                                       n +
                                       "_f</key><dict><key>frame</key><string>{{0,0},{64,64}}</string>"
                                       "<key>sourceSize</key><string>{64,64}</string></dict></dict><key>metadata"
                                       "</key><dict><key>format</key><integer>2</integer><key>textureFileName</key>"
                                       "<string>" +
                                       n + ".png</string></dict></dict></plist>");
        names += before + n + ".plist" + after;
    }
    return names;
}

std::string armatureExportNamingSheets(const ScratchFolder& folder, int scale)
{
    const std::string names = writeSheets(folder, 4 * scale, "\"", "\",");
    return folder.write("a.ExportJson", R"({"armature_data": [{"name": "a", "bone_data": []}], "animation_data": [], )"
                                        R"("config_file_path": [)" +
                                            names.substr(0, names.empty() ? 0 : names.size() - 1) + "]}");
}

ge::Node* loadArmatureExport(const std::string& path)
{
    ge::studio::ArmatureDataManager::getInstance()->addArmatureFileInfo(path);
    return ge::Node::create();
}

std::string animationListNamingSheets(const ScratchFolder& folder, int scale)
{
    return folder.write("list.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>animations</key>"
                                      "<dict/><key>properties</key><dict><key>format</key><integer>2</integer>"
                                      "<key>spritesheets</key><array>" +
                                          writeSheets(folder, 4 * scale, "<string>", "</string>") +
                                          "</array></dict></dict></plist>");
}

ge::Node* loadAnimationList(const std::string& path)
{
    ge::AnimationCache::getInstance()->addAnimationsWithFile(path);
    return ge::Node::create();
}

// A skeleton of one region on each page of its atlas (the path names the atlas).
std::string skeletonAtlasNamingPages(const ScratchFolder& folder, int scale)
{
    std::string atlas, slots, attachments;
    for (int i = 0; i < 4 * scale; ++i) {
        const std::string n = std::to_string(i);
        folder.write("p" + n + ".png", packedPicture());
        atlas += "\np" + n + ".png\nsize: 4096,4096\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nr" + n +
                 "\n  rotate: false\n  xy: 0, 0\n  size: 64, 64\n  orig: 64, 64\n  offset: 0, 0\n  index: -1\n";
        slots += R"(,{"name": "s)" + n + R"(", "bone": "root", "attachment": "r)" + n + R"("})";
        attachments += R"(,"s)" + n + R"(": {"r)" + n + R"(": {"width": 64, "height": 64}})";
    }
    folder.write("k.json", R"({"bones": [{"name": "root"}], "slots": [)" + slots.substr(slots.empty() ? 0 : 1) +
                               R"(], "skins": {"default": {)" + attachments.substr(attachments.empty() ? 0 : 1) +
                               "}}}");
    return folder.write("k.atlas", atlas);
}

ge::Node* loadSkeleton(const std::string& path)
{
    return skel::SkeletonAnimation::createWithFile(path.substr(0, path.size() - 5) + "json", path);
}

// --- 3D particle scripts, loaded and given their first update.

// A technique `inner` (the whole script at scale 0), below two levels of
// `copies` technique copies each.
std::string copiesOf(const std::string& inner, int scale, int copies = 1000)
{
    const std::string quota = std::to_string(copies);
    const std::string levels = R"(
 technique outer {
  visual_particle_quota 1
  emitted_technique_quota )" + quota +
                               R"(
  emitter Point e { emits technique_particle middle }
 }
 technique middle {
  visual_particle_quota 1
  emitted_technique_quota )" + quota +
                               R"(
  emitter Point e { emits technique_particle inner }
 })";
    return "system s {" + (scale ? levels : "") + "\n technique inner {\n  visual_particle_quota 1\n" + inner +
           " }\n}\n";
}

std::string copiesOfCopies(const ScratchFolder& folder, int scale)
{
    return folder.write("s.pu", copiesOf("", scale, 200 * scale));
}

std::string copiesOfManyAffectors(const ScratchFolder& folder, int scale)
{
    return folder.write("s.pu", copiesOf(repeated("  affector LinearForce a# {}\n", 100 * scale), scale));
}

std::string copiesOfALongMaterialName(const ScratchFolder& folder, int scale)
{
    return folder.write("s.pu", copiesOf(scale ? "  material " + std::string(2048 * scale, 'm') + "\n" : "", scale));
}

std::string behavioursOnALargePool(const ScratchFolder& folder, int scale)
{
    return folder.write("s.pu", "system s {\n technique t {\n  visual_particle_quota " +
                                    std::string(scale ? "100000" : "1") + "\n" +
                                    repeated("  behaviour Slave {}\n", 50 * scale) + " }\n}\n");
}

std::string manyExcludedEmitters(const ScratchFolder& folder, int scale)
{
    return folder.write("s.pu", "system s {\n technique t {\n  visual_particle_quota 1000\n  emitter Point e { "
                                "emission_rate 10000 }\n  affector LinearForce a {\n   exclude_emitter x " +
                                    repeated("emitter#", 1000 * scale, " ") + "\n  }\n }\n}\n");
}

ge::Node* loadParticleScript(const std::string& path)
{
    ge::PUParticleSystem3D* system = ge::PUParticleSystem3D::create(path);
    if (system)
        system->startParticleSystem();
    return system;
}

// --- Cube maps, terrains and models naming pictures: packed ones (a few KB
// that decode to hundreds of MB) and, beside them, the photographs a game
// ships. Sides grow with the scale, to 8192 (packed) and 2048 (photographs)
// at 4x; with no repetitions, the pictures are of one pixel.

int sideAt(int scale, int side)
{
    return scale ? side * scale : 1;
}

// Six faces, as the sky box names them.
const char* const kFaces[6] = {"px.png", "nx.png", "py.png", "ny.png", "pz.png", "nz.png"};

std::string cubeOfPackedFaces(const ScratchFolder& folder, int scale)
{
    const std::string face = load3d_fixtures::packedPicture(sideAt(scale, 2048));
    for (const char* name : kFaces)
        folder.write(name, face);
    return folder.file(kFaces[0]);
}

std::string cubeOfPhotographs(const ScratchFolder& folder, int scale)
{
    for (int i = 0; i < 6; ++i)
        folder.write(kFaces[i], load3d_fixtures::photograph(sideAt(scale, 512), i));
    return folder.file(kFaces[0]);
}

ge::Node* loadSkybox(const std::string&)
{
    return ge::Skybox::create(kFaces[0], kFaces[1], kFaces[2], kFaces[3], kFaces[4], kFaces[5]);
}

// A terrain of height.png with alpha.png and four detail maps.
const char* const kDetailMaps[4] = {"d0.png", "d1.png", "d2.png", "d3.png"};

std::string terrainOfPackedMaps(const ScratchFolder& folder, int scale)
{
    const std::string map = load3d_fixtures::packedPicture(sideAt(scale, 2048));
    for (const char* name : kDetailMaps)
        folder.write(name, map);
    folder.write("alpha.png", map);
    return folder.write("height.png", load3d_fixtures::packedHeightMap(65));
}

// One gzipped height map of (512 x scale + 1)² pixels: 2049² at 4x.
std::string terrainOfAPackedHeightMap(const ScratchFolder& folder, int scale)
{
    const std::string pixel = load3d_fixtures::packedPicture(1);
    for (const char* name : kDetailMaps)
        folder.write(name, pixel);
    folder.write("alpha.png", pixel);
    return folder.write("height.png", load3d_fixtures::packedHeightMap(scale ? 512 * scale + 1 : 2));
}

// A noisy (256 x scale + 1)² height map with photographs of (256 x scale)²
// for the alpha and detail maps: 1025² and 1024² at 4x.
std::string terrainOfPhotographs(const ScratchFolder& folder, int scale)
{
    for (int i = 0; i < 4; ++i)
        folder.write(kDetailMaps[i], load3d_fixtures::photograph(sideAt(scale, 256), i));
    folder.write("alpha.png", load3d_fixtures::photograph(sideAt(scale, 256), 4));
    return folder.write("height.png", load3d_fixtures::noisyHeightMap(scale ? 256 * scale + 1 : 2, 5));
}

ge::Node* loadTerrain(const std::string& path)
{
    std::vector<ge::Terrain::DetailMap> maps(std::begin(kDetailMaps), std::end(kDetailMaps));
    return ge::Terrain::create(ge::Terrain::TerrainData(path, "alpha.png", maps.data(), 4));
}

// A model whose materials name 4 x scale different packed 4096² pictures.
std::string modelOfPackedTextures(const ScratchFolder& folder, int scale)
{
    const std::string picture = load3d_fixtures::packedPicture(scale ? 4096 : 1);
    std::vector<std::string> names;
    for (int i = 0; i < std::max(4 * scale, 1); ++i) {
        names.push_back("t" + std::to_string(i) + ".png");
        folder.write(names.back(), picture);
    }
    return folder.write("model.c3t", load3d_fixtures::cubeOfMaterials(names));
}

// A model whose six materials name photographs of (512 x scale)².
std::string modelOfPhotographs(const ScratchFolder& folder, int scale)
{
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back("t" + std::to_string(i) + ".jpg");
        folder.write(names.back(), load3d_fixtures::photograph(sideAt(scale, 512), i));
    }
    return folder.write("model.c3t", load3d_fixtures::cubeOfMaterials(names));
}

ge::Node* loadModel(const std::string& path)
{
    return ge::Sprite3D::create(path);
}

// --- A script building a chain of bones, one statement a bone.

std::string scriptBuildingABoneChain(const ScratchFolder& folder, int scale)
{
    return folder.write("chain.lua", "local root = ge.Bone3D:create('root')\nroot:retain()\nlocal p, b = root\n" +
                                         repeated("b = ge.Bone3D:create('b#') p:addChild(b) p = b\n", 1000 * scale));
}

ge::Node* runScript(const std::string& path)
{
    ge::LuaEngine* engine = ge::LuaEngine::getInstance();
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    lua_register_engine_modules(engine->getLuaStack()->getLuaState());
    engine->executeScriptFile(path.c_str());
    return ge::Node::create();
}

// --- Sound effects whose headers claim what they do not hold.

// 8 FLAC files of 42 bytes a scale, each claiming 67,108,864 stereo frames
// (256 MB decoded) and holding none, preloaded by a script.
std::string effectsClaimingFramesTheyLack(const ScratchFolder& folder, int scale)
{
    const std::vector<unsigned char> claims = ge::test::flacClaiming(67108864);
    std::string script = "local engine = ge.SimpleAudioEngine:getInstance()\n";
    for (int i = 0; i < 8 * scale; ++i) {
        const std::string name = "claims" + std::to_string(i) + ".flac";
        folder.write(name, std::string(claims.begin(), claims.end()));
        script += "engine:preloadEffect('" + name + "')\n";
    }
    return folder.write("effects.lua", script);
}

// Beside it, what a shipped game preloads, a scale times: a 3-minute 44.1 kHz
// stereo effect (about 32 MB decoded, 1.1 MB as Ogg Vorbis) and 20 short ones.
std::string effectsOfAShippedGame(const ScratchFolder& folder, int scale)
{
    static const std::string longEffect = [] {
        ScratchFolder encoding("hostile-ogg");
        const std::string path = encoding.file("long.ogg");
        ge::test::writeEncoded(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                               ge::test::toneSamples(44100, 2, 180 * 44100, 220, 0.3));
        const std::vector<unsigned char> bytes = ge::test::readBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }();
    const std::vector<unsigned char> shortEffect =
        ge::test::wavBytes(44100, 1, 16, ge::test::toneSamples(44100, 1, 22050, 440, 0.3));
    std::string script = "local engine = ge.SimpleAudioEngine:getInstance()\n";
    for (int i = 0; i < scale; ++i) {
        const std::string name = "long" + std::to_string(i) + ".ogg";
        folder.write(name, longEffect);
        script += "engine:preloadEffect('" + name + "')\n";
        for (int j = 0; j < 20; ++j) {
            const std::string shortName = "short" + std::to_string(i) + "-" + std::to_string(j) + ".wav";
            folder.write(shortName, std::string(shortEffect.begin(), shortEffect.end()));
            script += "engine:preloadEffect('" + shortName + "')\n";
        }
    }
    return folder.write("effects.lua", script);
}

// --- Pictures loaded asynchronously: a list of 2 pictures per scale, each
// asked of the texture cache's loader, the frames stepped until every one is
// delivered. Hostile: gzipped 8192² pictures of a few KB (1 GB of pixels at
// 4x); honest: 2048² pictures (8 of them at 4x, 128 MB).

std::string picturesToLoadAsync(const ScratchFolder& folder, int scale, int side)
{
    const std::string first = folder.file("p0.png");
    if (scale > 0) {
        // The picture is made from 256 MB of pixels: more than a load of the
        // default limits may copy.
        ge::LoadBudget::Limits room;
        room.bytes = std::uint64_t{1} << 30;
        ge::LoadBudget::Use making(std::make_shared<ge::LoadBudget>(room));
        ge::test::writeSolidPng(first, side, side, ge::Color4B::RED);
        std::ifstream in(first, std::ios::binary);
        const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (int i = 0; i < 2 * scale; ++i)
            folder.write("p" + std::to_string(i) + ".png", ge::test::deflated(png, 31));
    }
    return folder.write("pictures.txt", repeated("p#.png", 2 * scale, "\n"));
}

std::string largePicturesToLoadAsync(const ScratchFolder& folder, int scale)
{
    return picturesToLoadAsync(folder, scale, 8192);
}

std::string honestPicturesToLoadAsync(const ScratchFolder& folder, int scale)
{
    return picturesToLoadAsync(folder, scale, 2048);
}

ge::Node* loadPicturesAsync(const std::string& path)
{
    static int pending = 0;
    ge::Node* shown = ge::Node::create();
    ge::Director* director = ge::Director::getInstance();
    std::ifstream list(path);
    for (std::string name; std::getline(list, name);) {
        ++pending;
        director->getTextureCache()->addImageAsync(name, [shown](ge::Texture2D* texture) {
            --pending;
            if (texture)
                shown->addChild(ge::Sprite::createWithTexture(texture));
        });
    }
    for (int frame = 0; pending > 0 && frame < 60000; ++frame) {
        usleep(1000);
        director->getScheduler()->update(0.016f);
    }
    return shown;
}

// --- Layouts of text: labels whose sizes, texts or areas would multiply what
// their few bytes draw (hostile), and beside them the largest text a shipped
// game shows (honest). Their fonts are the system's, copied beside the layout.

std::string fontNamed(const ScratchFolder& folder, const char* system, const char* name)
{
    std::ifstream in(system, std::ios::binary);
    folder.write(name, std::string(std::istreambuf_iterator<char>(in), {}));
    return name;
}

std::string sansFont(const ScratchFolder& folder)
{
    return fontNamed(folder, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "sans.ttf");
}

std::string cjkFont(const ScratchFolder& folder)
{
    return fontNamed(folder, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "cjk.ttc");
}

// `count` CJK characters from U+4E00 + `first` on, as UTF-8.
std::string cjkCharacters(int first, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        const unsigned c = 0x4E00u + static_cast<unsigned>(first + i);
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

// One Text entry; an empty font is the system font.
std::string textEntry(const std::string& text, int size, const std::string& font, const std::string& more = "")
{
    return "<AbstractNodeData Name=\"t\" ctype=\"TextObjectData\" FontSize=\"" + std::to_string(size) +
           "\" LabelText=\"" + text + "\" " + more + ">" +
           (font.empty() ? std::string() : "<FontResource Type=\"Normal\" Path=\"" + font + "\" />") +
           "</AbstractNodeData>";
}

std::string layoutOfTexts(const ScratchFolder& folder, const std::string& entries)
{
    return layoutOf(folder, "layout.csb", entries, entries.empty() ? 0 : 1);
}

// A full block at 30,000 px (18,000 x 32,600 pixels), a scale of times.
std::string layoutOfAGlyphAt30000px(const ScratchFolder& folder, int scale)
{
    const std::string font = sansFont(folder);
    return layoutOfTexts(folder, repeated(textEntry("\xE2\x96\x88", 30000, font), scale));
}

// "W" 4,000 x scale times at 400 px.
std::string layoutOfOneLetterRepeated(const ScratchFolder& folder, int scale)
{
    const std::string font = sansFont(folder);
    return layoutOfTexts(folder, scale ? textEntry(std::string(4000 * scale, 'W'), 400, font) : "");
}

// 1,350 x scale characters of a font at 400 px (a page a glyph).
std::string layoutOfAFontsCharactersAt400px(const ScratchFolder& folder, int scale)
{
    const std::string font = cjkFont(folder);
    return layoutOfTexts(folder, scale ? textEntry(cjkCharacters(0, 1350 * scale), 400, font) : "");
}

// 250 x scale one-letter texts, each its own size from 10 px on (and, when
// outlined, its own outline): an atlas each.
std::string textsInManySizes(const ScratchFolder& folder, int scale, bool outlined)
{
    const std::string font = sansFont(folder);
    std::string entries;
    for (int i = 0; i < 250 * scale; ++i)
        entries +=
            textEntry("A", 10 + i, font,
                      outlined ? "OutlineEnabled=\"True\" OutlineSize=\"" + std::to_string(1 + i % 50) + "\"" : "");
    return layoutOfTexts(folder, entries);
}

std::string layoutOfTextsInManySizes(const ScratchFolder& folder, int scale)
{
    return textsInManySizes(folder, scale, false);
}

std::string layoutOfOutlinedTextsInManySizes(const ScratchFolder& folder, int scale)
{
    return textsInManySizes(folder, scale, true);
}

std::string systemFontAreas(const ScratchFolder& folder, int count, int width, int height)
{
    return layoutOfTexts(folder, repeated(textEntry("Notes", 24, "",
                                                    "IsCustomSize=\"True\" AreaWidth=\"" + std::to_string(width) +
                                                        "\" AreaHeight=\"" + std::to_string(height) + "\""),
                                          count));
}

// A scale of system-font texts of 8192 x 8192 (256 MB each).
std::string layoutOfLargeSystemFontAreas(const ScratchFolder& folder, int scale)
{
    return systemFontAreas(folder, scale, 8192, 8192);
}

// Honest: system-font areas of 2048 x 512, six at 4x.
std::string layoutOfSystemFontAreas(const ScratchFolder& folder, int scale)
{
    return systemFontAreas(folder, (6 * scale + 3) / 4, 2048, 512);
}

// Honest: 10 x scale labels holding 1,350 x scale characters of a font in 3
// sizes (40 labels and 5,400 characters at 4x), and a 120 px title.
std::string layoutOfAFontsCharactersInThreeSizes(const ScratchFolder& folder, int scale)
{
    if (scale == 0)
        return layoutOfTexts(folder, "");
    const std::string font = cjkFont(folder);
    std::string entries = textEntry("Chapter One", 120, sansFont(folder));
    for (int i = 0; i < 10 * scale; ++i)
        entries += textEntry(cjkCharacters(135 * i, 135), 18 + 8 * (i % 3), font);
    return layoutOfTexts(folder, entries);
}

// Honest: a label of 50,000 x scale characters (200,000 at 4x).
std::string layoutOfALongLabel(const ScratchFolder& folder, int scale)
{
    const std::string font = sansFont(folder);
    std::string text;
    for (int i = 0; i < 50000 * scale; ++i)
        text += static_cast<char>(i % 7 == 6 ? ' ' : 'a' + i % 26);
    return layoutOfTexts(folder, scale ? textEntry(text, 20, font) : "");
}

// --- Rich text: markup read by geui.RichText:createWithXML, its images and
// font files read at the call in one load.

// The markup file's text, each line a widget of its own: what the load shows.
ge::Node* loadRichText(const std::string& path)
{
    ge::Node* shown = ge::Node::create();
    std::ifstream lines(path);
    for (std::string markup; std::getline(lines, markup);)
        if (ge::ui::RichText* text = ge::ui::RichText::createWithXML(markup)) {
            text->ignoreContentAdaptWithSize(false);
            text->setContentSize(ge::Size(1000, 40));
            shown->addChild(text);
        }
    return shown;
}

// 4 images a scale (16 at 4x), each a 4096² picture gzipped to under 1 KB.
std::string richTextNamingPackedPictures(const ScratchFolder& folder, int scale)
{
    std::string markup = "page";
    for (int i = 0; i < 4 * scale; ++i) {
        folder.write("p" + std::to_string(i) + ".png", packedPicture());
        markup += "<img src=\"p" + std::to_string(i) + ".png\"/>";
    }
    return folder.write("page.txt", markup + "\n");
}

// Not hostile: a page of 2 pictures of 1024² a scale (8 at 4x) under a title.
std::string richTextPageOfPictures(const ScratchFolder& folder, int scale)
{
    std::string markup = "<font size=\"30\">Album</font><br/>";
    for (int i = 0; i < 2 * scale; ++i) {
        ge::test::writeSolidPng(folder.file("p" + std::to_string(i) + ".png"), 1024, 1024, ge::Color4B::RED);
        markup += "<img src=\"p" + std::to_string(i) + ".png\" width=\"200\" height=\"200\"/>";
    }
    return folder.write("page.txt", markup + "\n");
}

// Not hostile: a chat list of 250 lines a scale (1,000 at 4x), each a widget
// in one of 3 sizes of a TrueType face, with an outline, a shadow and a small
// picture.
std::string richTextChatList(const ScratchFolder& folder, int scale)
{
    std::filesystem::create_directories(folder.file("fonts"));
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder.file("fonts/chat.ttf"),
                               std::filesystem::copy_options::overwrite_existing);
    ge::test::writeSolidPng(folder.file("smile.png"), 24, 24, ge::Color4B::YELLOW);
    const char* const sizes[] = {"14", "18", "24"};
    std::string lines;
    for (int i = 0; i < 250 * scale; ++i)
        lines += std::string("<font face=\"fonts/chat.ttf\" size=\"") + sizes[i % 3] +
                 "\"><outline color=\"#000000\" size=\"1\">player" + std::to_string(i) +
                 "</outline>: <shadow>good game, well played " + std::to_string(i * 7919) +
                 "</shadow><img src=\"smile.png\" width=\"16\" height=\"16\"/></font>\n";
    return folder.write("chat.txt", lines);
}

// 250 runs a scale (1,000 at 4x) in one markup, each its own size and its own
// outline size of a TrueType face: an atlas each.
std::string richTextRunsInManySizes(const ScratchFolder& folder, int scale)
{
    const std::string font = sansFont(folder);
    std::string markup;
    for (int i = 0; i < 250 * scale; ++i)
        markup += "<font face=\"" + font + "\" size=\"" + std::to_string(10 + i) +
                  "\"><outline color=\"#000000\" size=\"" + std::to_string(1 + i % 50) + "\">A</outline></font>";
    return folder.write("runs.txt", markup + "\n");
}

// --- Not hostile: gzipped 2048² pictures (a scale of them) named by sprites.

std::string gzippedPictures(const ScratchFolder& folder, int scale)
{
    std::string names;
    if (scale > 0) {
        ge::test::writeSolidPng(folder.file("plain.png"), 2048, 2048, ge::Color4B::BLUE);
        std::ifstream in(folder.file("plain.png"), std::ios::binary);
        const std::string packed = ge::test::deflated(std::string(std::istreambuf_iterator<char>(in), {}), 31);
        for (int i = 0; i < scale; ++i)
            names += folder.write("g" + std::to_string(i) + ".png", packed) + "\n";
    }
    return folder.write("pictures.txt", names);
}

ge::Node* loadSprites(const std::string& path)
{
    ge::Node* shown = ge::Node::create();
    std::ifstream list(path);
    for (std::string name; std::getline(list, name);)
        if (ge::Sprite* sprite = ge::Sprite::create(name))
            shown->addChild(sprite);
    return shown;
}

struct Shape {
    const char* name;
    // Writes the file to load (and the files it names) into the folder, with
    // `scale` times the shape's repetitions (0: none); answers its path.
    std::string (*write)(const ScratchFolder& folder, int scale);
    // Loads it as the game does: the node to show.
    ge::Node* (*load)(const std::string& path);
};

const Shape kShapes[] = {
    {"SceneObjectsPlacingAWidgetFile", sceneObjectsPlacingWidgets, loadScene},
    {"SceneObjectCarryingTheWidgetComponent", sceneComponentsPlacingWidgets, loadScene},
    {"LayoutEmbeddingALayout", layoutEmbeddingALayout, loadLayout},
    {"LayoutNamingATileMap", layoutNamingATileMap, loadLayout},
    {"LayoutNamingAModel", layoutNamingAModel, loadLayout},
    {"LayoutNamingAParticleScript", layoutNamingAParticleScript, loadLayout},
    {"LayoutNamingAnArmature", layoutNamingAnArmature, loadLayout},
    {"LayoutNamingManyImages", layoutNamingManyImages, loadLayout},
    {"LayoutNamingManyDDS", layoutNamingManyContainers<0>, loadLayout},
    {"LayoutNamingManyKTX", layoutNamingManyContainers<1>, loadLayout},
    {"LayoutNamingManyPVR", layoutNamingManyContainers<2>, loadLayout},
    {"LayoutNamingManyTGA", layoutNamingManyContainers<3>, loadLayout},
    {"LayoutNamingOneFileManyWays", layoutNamingOneFileManyWays, loadLayout},
    {"JsonLayoutSizingParticles", jsonLayoutSizingParticles, loadLayout},
    {"BuilderDocumentSizingParticles", builderDocumentSizingParticles, loadBuilderDocument},
    {"LayoutOfParticleSystems", layoutOfParticleSystems, loadLayout},
    {"LayoutOfEmittingParticleSystems", layoutOfParticleSystems, loadLayoutAndEmit},
    {"ArmatureExportNamingSheets", armatureExportNamingSheets, loadArmatureExport},
    {"AnimationListNamingSheets", animationListNamingSheets, loadAnimationList},
    {"SkeletonAtlasNamingPages", skeletonAtlasNamingPages, loadSkeleton},
    {"TimelineNamingManyPictures", timelineNamingManyPictures, playTimeline},
    {"LayoutNamingAProgressiveJpeg", layoutNamingAProgressiveJpeg, loadLayout},
    {"ParticleCopiesOfCopies", copiesOfCopies, loadParticleScript},
    {"ParticleCopiesOfManyAffectors", copiesOfManyAffectors, loadParticleScript},
    {"ParticleCopiesOfALongMaterialName", copiesOfALongMaterialName, loadParticleScript},
    {"ParticleBehavioursOnALargePool", behavioursOnALargePool, loadParticleScript},
    {"ParticleManyExcludedEmitters", manyExcludedEmitters, loadParticleScript},
    {"ScriptBuildingABoneChain", scriptBuildingABoneChain, runScript},
    {"EffectsClaimingFramesTheyLack", effectsClaimingFramesTheyLack, runScript},
    {"EffectsOfAShippedGame", effectsOfAShippedGame, runScript},
    {"TileMapOfSparseLayers", tileMapOfSparseLayers, loadTileMap},
    {"TileMapOfManyTilesetImages", tileMapOfManyTilesetImages, loadTileMap},
    {"TileMapOfOneLargeLayer", tileMapOfOneLargeLayer, loadTileMap},
    {"CubeMapOfPackedFaces", cubeOfPackedFaces, loadSkybox},
    {"CubeMapOfPhotographs", cubeOfPhotographs, loadSkybox},
    {"TerrainOfPackedMaps", terrainOfPackedMaps, loadTerrain},
    {"TerrainOfAPackedHeightMap", terrainOfAPackedHeightMap, loadTerrain},
    {"TerrainOfPhotographs", terrainOfPhotographs, loadTerrain},
    {"ModelOfPackedTextures", modelOfPackedTextures, loadModel},
    {"ModelOfPhotographs", modelOfPhotographs, loadModel},
    {"LargePicturesLoadedAsync", largePicturesToLoadAsync, loadPicturesAsync},
    {"HonestPicturesLoadedAsync", honestPicturesToLoadAsync, loadPicturesAsync},
    {"LayoutOfAGlyphAt30000px", layoutOfAGlyphAt30000px, loadLayout},
    {"LayoutOfOneLetterRepeated", layoutOfOneLetterRepeated, loadLayout},
    {"LayoutOfAFontsCharactersAt400px", layoutOfAFontsCharactersAt400px, loadLayout},
    {"LayoutOfTextsInManySizes", layoutOfTextsInManySizes, loadLayout},
    {"LayoutOfLargeSystemFontAreas", layoutOfLargeSystemFontAreas, loadLayout},
    {"LayoutOfOutlinedTextsInManySizes", layoutOfOutlinedTextsInManySizes, loadLayout},
    {"LayoutOfAFontsCharactersInThreeSizes", layoutOfAFontsCharactersInThreeSizes, loadLayout},
    {"LayoutOfSystemFontAreas", layoutOfSystemFontAreas, loadLayout},
    {"LayoutOfALongLabel", layoutOfALongLabel, loadLayout},
    {"RichTextNamingPackedPictures", richTextNamingPackedPictures, loadRichText},
    {"RichTextPageOfPictures", richTextPageOfPictures, loadRichText},
    {"RichTextChatList", richTextChatList, loadRichText},
    {"RichTextRunsInManySizes", richTextRunsInManySizes, loadRichText},
    {"GzippedPictures", gzippedPictures, loadSprites},
};

// The 3D particle systems in a tree (a system, or a layout's entries).
void stepParticles(ge::Node* node, int depth = 0)
{
    if (auto* system = dynamic_cast<ge::PUParticleSystem3D*>(node)) {
        for (ge::Node* child : system->getChildren())
            if (auto* technique = dynamic_cast<ge::PUParticleSystem3D*>(child))
                technique->update(0.1f);
        return;
    }
    if (depth < 2)
        for (ge::Node* child : node->getChildren())
            stepParticles(child, depth + 1);
}

struct Outcome {
    long peakKb = -1;
    double ms = 0;
    // The children of what the load showed.
    long shown = 0;
};

// In the child: the director on a headless view, then the load, the first
// update of what it built and a drawn frame.
Outcome loadHere(const Shape& shape, const std::string& folder, const std::string& path)
{
    Outcome outcome;
    ge::Director* director = bench::startDirector("hostile-loads", false);
    if (!director)
        return outcome;
    ge::FileUtils::getInstance()->addSearchPath(folder, true);
    ge::Scene* scene = ge::Scene::create();
    director->replaceScene(scene);
    director->drawScene();
    const auto start = std::chrono::steady_clock::now();
    ge::Node* node = shape.load(path);
    if (node) {
        outcome.shown = static_cast<long>(node->getChildrenCount());
        scene->addChild(node);
        stepParticles(node);
    }
    director->drawScene();
    outcome.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    outcome.peakKb = ge::bench::peakKilobytes();
    return outcome;
}

// Loads the file in a child process of its own (its log dropped unless
// HOSTILE_LOADS_LOG is set), at most two minutes; a failed child answers a
// negative peak.
Outcome loadInAChild(const Shape& shape, const std::string& folder, const std::string& path)
{
    return ge::bench::runInAChild<Outcome>("HOSTILE_LOADS_LOG", 120, [&] { return loadHere(shape, folder, path); });
}

void measure(benchmark::State& state, const Shape& shape, int scale)
{
    ScratchFolder emptyFolder("hostile-empty"), folder("hostile");
    const std::string emptyPath = shape.write(emptyFolder, 0);
    const std::string path = shape.write(folder, scale);
    const double kb = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    std::uintmax_t folderBytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        if (entry.is_regular_file())
            folderBytes += entry.file_size();
    for (auto _ : state) {
        const Outcome empty = loadInAChild(shape, emptyFolder.path(), emptyPath);
        const Outcome full = loadInAChild(shape, folder.path(), path);
        if (empty.peakKb < 0 || full.peakKb < 0) {
            state.SkipWithError("a load did not finish (no EGL display, a crash or over two minutes)");
            return;
        }
        state.SetIterationTime(full.ms / 1000.0);
        state.counters["file_KB"] = kb;
        state.counters["peak_MB"] = static_cast<double>(full.peakKb - empty.peakKb) / 1024.0;
        state.counters["empty_MB"] = static_cast<double>(empty.peakKb) / 1024.0;
        state.counters["limit_MB"] = 128.0 + 128.0 * static_cast<double>(folderBytes) / (1 << 20);
        state.counters["ms"] = full.ms;
        state.counters["ms_per_KB"] = full.ms / kb;
        state.counters["shown"] = static_cast<double>(full.shown);
    }
}

const bool kRegistered = [] {
    for (const Shape& shape : kShapes)
        for (int scale : {1, 2, 4})
            benchmark::RegisterBenchmark(
                (std::string("BM_HostileLoad/") + shape.name + "/" + std::to_string(scale) + "x").c_str(),
                [&shape, scale](benchmark::State& state) { measure(state, shape, scale); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
