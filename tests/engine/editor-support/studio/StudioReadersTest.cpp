/*
 * Checks what StudioLoader builds from single layout entries: node type, properties, fallbacks for
 * absent files, and the handling of damaged buffers. Most tests write a short XML entry, convert
 * it to the binary layout and inspect the node that comes back. Where XML can't express the case,
 * the FlatBuffers tables are put together by hand and passed to the same createNode call.
 * Resources named by an entry are first written to the fixture's scratch folder, and messages are
 * read through a LogCapture that must exist before the load.
 */
#include "engine/3d/CameraBackgroundBrush.h"
#include "engine/3d/Sprite3D.h"
#include "engine/editor-support/studio/node-readers/Node3DReaders.h"
#include "engine/editor-support/studio/timeline/BoneNode.h"
#include "engine/editor-support/studio/timeline/SkeletonNode.h"
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/platform/Image.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/widgets/Button.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

using namespace ge;
using studio_test::convert;
using studio_test::dataOf;
using studio_test::project;
namespace csb = ge::studio::csb;
namespace fb = flatbuffers;

namespace {

// Gives each test a GL scene, a scratch folder and a loader that doesn't outlive the test. The
// loader is a singleton, so TearDown destroys it before the base fixture takes down its own part.
class StudioReaders : public SceneGLFixture {
protected:
    void TearDown() override
    {
        StudioLoader::destroyInstance();
        SceneGLFixture::TearDown();
    }
    // The root of a converted one-object layout.
    Node* build(const std::string& objectData)
    {
        // The XML is wrapped into a project, converted to bytes and loaded from memory, so no
        // layout file is written. Images and other resources the entry names must already be in
        // the folder. The result is null when the loader refuses the buffer, and callers don't
        // release it.
        return StudioLoader::createNode(dataOf(convert(project(objectData))), nullptr);
    }
    void writeImage(const std::string& name)
    {
        // Sixteen pixels of four bytes, all 255, make an opaque white 4 x 4 image. The checks
        // below are EXPECT and not ASSERT, since an early return would skip the release that
        // balances the new.
        std::vector<unsigned char> pixels(4 * 4 * 4, 255);
        Image* image = new Image();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 4, 4, 8));
        EXPECT_TRUE(image->saveToFile(folder.path() + "/" + name, false));
        image->release();
    }

    studio_test::LayoutFolder folder;
};

// Call this only after Finish, since the buffer pointer isn't valid before. The size is passed
// along because the bytes contain zeros, and the copy stays usable once the builder is gone.
std::string bytesOf(fb::FlatBufferBuilder& b)
{
    return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
}

// A layout whose root holds the given entries (plain nodes around them).
std::string rootWith(fb::FlatBufferBuilder& b, const std::vector<fb::Offset<csb::NodeTree>>& children)
{
    // The children must come from this same builder, as an offset means nothing in another one.
    // The options field is declared as OptionData whatever table it really holds, so the raw
    // offset is retyped; the class name beside it, here "Node", tells the loader how to read it.
    // Finish closes the builder, so this works once for each builder.
    auto common = csb::CreateWidgetOptions(b, b.CreateString("root"));
    auto options = csb::CreateOptions(b, fb::Offset<csb::OptionData>(common.o));
    auto tree = csb::CreateNodeTree(b, b.CreateString("Node"), b.CreateVector(children), options);
    b.Finish(csb::CreateCsbRoot(b, 0, 0, 0, tree));
    return bytesOf(b);
}

// A childless node that loads without trouble, used as a root, as the innermost leaf, or as the
// neighbour that must survive a bad entry. The offset is valid only in the builder passed in.
fb::Offset<csb::NodeTree> plainEntry(fb::FlatBufferBuilder& b, const char* name)
{
    auto common = csb::CreateWidgetOptions(b, b.CreateString(name));
    return csb::CreateNodeTree(b, b.CreateString("Node"), 0,
                               csb::CreateOptions(b, fb::Offset<csb::OptionData>(common.o)));
}

} // namespace

TEST_F(StudioReaders, SpriteTakesItsFileColourAndFlags)
{
    writeImage("white.png");
    // Alpha and the colour's A differ on purpose: 10 on the node and 200 on the colour show which
    // of the two is applied last. FlipY is left out to show that one flag doesn't set the other.
    auto* sprite = dynamic_cast<Sprite*>(build(R"(<ObjectData ctype="SpriteObjectData" FlipX="True" Alpha="10">
        <CColor A="200" R="255" G="0" B="255" /><FileData Type="Normal" Path="white.png" /><BlendFunc Src="770" Dst="1" /></ObjectData>)"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize().width, 4); // the image's size
    EXPECT_EQ(sprite->getColor(), Color3B(255, 0, 255));
    EXPECT_EQ(sprite->getOpacity(), 200); // the colour's alpha is applied after the node's
    EXPECT_TRUE(sprite->isFlippedX());
    EXPECT_FALSE(sprite->isFlippedY());
    EXPECT_EQ(sprite->getBlendFunc().src, 770u);
    EXPECT_EQ(sprite->getBlendFunc().dst, 1u);

    // A missing file or an unknown sheet frame: the sprite stays without,
    // with its node properties.
    const char* missing[] = {"<FileData Type=\"Normal\" Path=\"absent.png\" />",
                             "<FileData Type=\"PlistSubImage\" Path=\"frame.png\" Plist=\"absent.plist\" />"};
    // One entry names a plain image and the other a frame of a sheet, because they are looked up
    // in different ways. The tag proves that the remaining properties are still applied after the
    // lookup fails.
    for (const char* file : missing) {
        auto* bare = dynamic_cast<Sprite*>(
            build(std::string("<ObjectData ctype=\"SpriteObjectData\" Tag=\"4\">") + file + "</ObjectData>"));
        ASSERT_NE(bare, nullptr) << file;
        EXPECT_EQ(bare->getTag(), 4);
        EXPECT_EQ(bare->getColor(), Color3B(255, 255, 255));
        EXPECT_EQ(bare->getBlendFunc().dst, 771u); // no BlendFunc element: (1, 771)
    }
}

TEST_F(StudioReaders, FileNamesStayInsideTheResourceFolders)
{
    writeImage("white.png");
    LogCapture log;
    // Whatever texture a sprite without a file has is the yardstick: a refused name must leave the
    // sprite with exactly this one. In the third name "a/.." cancels out and the second ".." then
    // climbs out of the folder, so looking at the start of the name alone wouldn't catch it.
    Texture2D* none = Sprite::create()->getTexture();
    const char* names[] = {"../white.png", "/etc/passwd", "a/../../white.png"};
    for (const char* name : names) {
        auto* sprite = dynamic_cast<Sprite*>(
            build(std::string("<ObjectData ctype=\"SpriteObjectData\"><FileData Type=\"Normal\" Path=\"") + name +
                  "\" /></ObjectData>"));
        ASSERT_NE(sprite, nullptr) << name;
        EXPECT_EQ(sprite->getTexture(), none) << name;
    }
    EXPECT_TRUE(log.contains("outside the resource folders"));

    // Sheets named by the layout are checked the same way.
    fb::FlatBufferBuilder b;
    auto tree = plainEntry(b, "root");
    // The converter isn't used here; the sheet list is written straight into the root table, where
    // it stands apart from any entry.
    std::vector<fb::Offset<fb::String>> sheets{b.CreateString("../../secret.plist")};
    b.Finish(csb::CreateCsbRoot(b, 0, b.CreateVector(sheets), 0, tree));
    // Emptied so that the next match can only come from the sheet list. A refused sheet doesn't
    // stop the layout: the root is still built.
    log.clear();
    EXPECT_NE(StudioLoader::createNode(dataOf(bytesOf(b)), nullptr), nullptr);
    EXPECT_TRUE(log.contains("secret.plist"));

    // A button's title font too, though the file is there.
    const ge::test::NoFuzzSeeds namesTheScratchFolder;
    folder.write("beside.ttf", "not read");
    // The path leaves the folder and comes back in by its name: for a folder called "x" it is
    // "../x/beside.ttf". The file can therefore be found on disk, and a refusal can't be mistaken
    // for a missing file.
    const std::string climbing = "../" + std::filesystem::path(folder.path()).filename().string() + "/beside.ttf";
    auto* button =
        dynamic_cast<ui::Button*>(build(R"(<ObjectData ctype="ButtonObjectData"><FontResource Type="Normal" Path=")" +
                                        climbing + R"(" /></ObjectData>)"));
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->getTitleFontName(), climbing);
}

TEST_F(StudioReaders, MissingFilesAreNamedInTheLog)
{
    // Each layout names files that are not there: one log line for each.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {R"(<ObjectData ctype="SpriteObjectData"><FileData Type="Normal" Path="gone-sprite.png" /></ObjectData>)",
         {"gone-sprite.png"}},
        {R"(<ObjectData ctype="SpriteObjectData"><FileData Type="PlistSubImage" Path="gone-frame.png"
             Plist="gone-sheet.plist" /></ObjectData>)",
         {"gone-frame.png", "gone-sheet.plist"}},
        {R"(<ObjectData ctype="ImageViewObjectData"><FileData Type="Normal" Path="gone-view.png" /></ObjectData>)",
         {"gone-view.png"}},
        {R"(<ObjectData ctype="ButtonObjectData"><NormalFileData Type="Normal" Path="gone-button.png" />
             <FontResource Type="Normal" Path="gone-font.ttf" /></ObjectData>)",
         {"gone-button.png", "gone-font.ttf"}},
        {R"(<ObjectData ctype="TextBMFontObjectData"><LabelBMFontFile_CNB Type="Normal" Path="gone.fnt" />
             </ObjectData>)",
         {"gone.fnt"}},
        {R"(<ObjectData ctype="PanelObjectData"><FileData Type="Normal" Path="gone-panel.png" /></ObjectData>)",
         {"gone-panel.png"}},
        {R"(<ObjectData><Children><AbstractNodeData ctype="ProjectNodeObjectData"><FileData Path="gone-layout.csd" />
             </AbstractNodeData></Children></ObjectData>)",
         {"gone-layout.csb"}},
        {R"(<ObjectData ctype="GameMapObjectData"><FileData Path="gone.tmx" /></ObjectData>)", {"gone.tmx"}},
        {R"(<ObjectData ctype="ParticleObjectData"><FileData Path="gone-particle.plist" /></ObjectData>)",
         {"gone-particle.plist"}},
        {R"(<ObjectData ctype="ArmatureNodeObjectData"><FileData Type="Normal" Path="gone.ExportJson" />
             </ObjectData>)",
         {"gone.ExportJson"}},
        {R"(<ObjectData ctype="Sprite3DObjectData"><FileData Path="gone.c3b" /></ObjectData>)", {"gone.c3b"}},
        {R"(<ObjectData ctype="Particle3DObjectData"><FileData Path="gone.pu" /></ObjectData>)", {"gone.pu"}},
    };
    // The capture is made anew for each case, so lines from earlier layouts aren't counted. The
    // built node is ignored, as only the log matters here.
    for (const auto& [objectData, names] : cases) {
        LogCapture log;
        build(objectData);
        for (const std::string& name : names) {
            // Lines are counted instead of searched for one match, so a file reported twice fails
            // just like one that isn't reported. The embedded layout is expected under its .csb
            // name although the entry says .csd, since that is the file looked for.
            int lines = 0;
            for (const std::string& line : log.lines())
                lines += line.find(name) != std::string::npos ? 1 : 0;
            EXPECT_EQ(lines, 1) << name;
        }
    }
}

TEST_F(StudioReaders, ParticleFromItsFileOrAPlainNode)
{
    // The description holds no blend function, so the 770 and 1 checked below can only come from
    // the entry, while the particle count of 5 can only come from this file.
    ValueMap description;
    description["maxParticles"] = Value(5);
    description["duration"] = Value(-1.0f);
    description["particleLifespan"] = Value(1.0f);
    description["startParticleSize"] = Value(4.0f);
    ASSERT_TRUE(FileUtils::getInstance()->writeValueMapToFile(description, folder.path() + "/fire.plist"));
    auto* fire = dynamic_cast<ParticleSystemQuad*>(build(R"(<ObjectData ctype="ParticleObjectData" Tag="8">
        <FileData Type="Normal" Path="fire.plist" /><BlendFunc Src="770" Dst="1" /></ObjectData>)"));
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->getPositionType(), ParticleSystem::PositionType::GROUPED);
    EXPECT_EQ(fire->getBlendFunc().src, 770u);
    EXPECT_EQ(fire->getBlendFunc().dst, 1u);
    EXPECT_EQ(fire->getTag(), 8);
    EXPECT_EQ(fire->getTotalParticles(), 5);

    Node* node =
        build(R"(<ObjectData ctype="ParticleObjectData" Tag="9"><FileData Path="absent.plist" /></ObjectData>)");
    ASSERT_NE(node, nullptr);
    // The fallback is a node of another type, so code that casts the result to a particle system
    // has to expect null. The tag is applied all the same.
    EXPECT_EQ(dynamic_cast<ParticleSystemQuad*>(node), nullptr);
    EXPECT_EQ(node->getTag(), 9);
}

TEST_F(StudioReaders, BonesAndSkeletons)
{
    using studio::timeline::BoneNode;
    using studio::timeline::SkeletonNode;
    // Only Src is given, so the 771 expected for the destination is the default that fills the
    // missing half.
    auto* bone = dynamic_cast<BoneNode*>(
        build(R"(<ObjectData ctype="BoneNodeObjectData" Length="30" Name="arm"><BlendFunc Src="770" /></ObjectData>)"));
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->getDebugDrawLength(), 30);
    EXPECT_EQ(bone->getBlendFunc().src, 770u);
    EXPECT_EQ(bone->getBlendFunc().dst, 771u);
    EXPECT_EQ(bone->getName(), "arm");
    auto* skeleton = dynamic_cast<SkeletonNode*>(build(R"(<ObjectData ctype="SkeletonNodeObjectData" />)"));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->getDebugDrawLength(), 0);

    // A file's length beyond what the bone keeps is held to a sane range.
    const std::pair<float, float> lengths[] = {
        {1e30f, 1e6f}, {-1e30f, -1e6f}, {std::nanf(""), 0.0f}, {INFINITY, 0.0f}, {12.5f, 12.0f}};
    // Finite lengths are cut to plus or minus a million and keep their sign, while NaN and
    // infinity become 0 and not the nearest limit. Fractions are dropped, so 12.5 is kept as 12.
    // The table is built by hand so that the odd floats reach the reader without passing through
    // XML text.
    for (const auto& [length, kept] : lengths) {
        fb::FlatBufferBuilder b;
        auto common = csb::CreateWidgetOptions(b, b.CreateString("bone"));
        // The common widget options are nested inside the bone's own table, unlike in a plain
        // node, where they are the option table themselves.
        auto options = csb::CreateBoneNodeOptions(b, common, length);
        auto entry = csb::CreateNodeTree(b, b.CreateString("BoneNode"), 0,
                                         csb::CreateOptions(b, fb::Offset<csb::OptionData>(options.o)));
        Node* tree = StudioLoader::createNode(dataOf(rootWith(b, {entry})), nullptr);
        ASSERT_NE(tree, nullptr);
        auto* hostileBone = dynamic_cast<BoneNode*>(tree->getChildByName("bone"));
        ASSERT_NE(hostileBone, nullptr) << length;
        EXPECT_EQ(hostileBone->getDebugDrawLength(), kept) << length;
    }

    // A negative blend factor is taken as the unsigned number it is stored as.
    fb::FlatBufferBuilder b;
    // BlendFunc is a FlatBuffers struct, stored inline and passed by pointer, so it needs no
    // offset from the builder. Stored as 32 bits, -1 reads back as 0xffffffff when taken as
    // unsigned.
    const csb::BlendFunc blend(-1, 771);
    auto options = csb::CreateBoneNodeOptions(b, csb::CreateWidgetOptions(b, b.CreateString("bone")), 1, &blend);
    auto entry = csb::CreateNodeTree(b, b.CreateString("BoneNode"), 0,
                                     csb::CreateOptions(b, fb::Offset<csb::OptionData>(options.o)));
    Node* tree = StudioLoader::createNode(dataOf(rootWith(b, {entry})), nullptr);
    ASSERT_NE(tree, nullptr);
    auto* blended = dynamic_cast<BoneNode*>(tree->getChildByName("bone"));
    ASSERT_NE(blended, nullptr);
    EXPECT_EQ(blended->getBlendFunc().src, 0xffffffffu);
    EXPECT_EQ(blended->getBlendFunc().dst, 771u);
}

TEST_F(StudioReaders, ThreeDimensionalEntries)
{
    Node* node3D = build(R"(<ObjectData ctype="Node3DObjectData" CameraFlagMode="4">
        <Position3D X="1" Y="2" Z="3" /><Scale3D X="2" Y="2" Z="2" /></ObjectData>)");
    ASSERT_NE(node3D, nullptr);
    EXPECT_EQ(node3D->getPositionZ(), 3);
    EXPECT_EQ(node3D->getScaleZ(), 2);
    EXPECT_EQ(node3D->getCameraMask(), 4);
    // Without Scale3D the table carries (0, 0, 0) and the common scale of 1
    // does not undo it.
    EXPECT_EQ(build("<ObjectData ctype=\"Node3DObjectData\" />")->getScaleX(), 0);

    // The light flag becomes a bit in the mask: LIGHT3 gives 1 << 3 = 8, and an entry without a
    // flag gets bit 0, which is 1. The model file is absent, which shows that the mask doesn't
    // depend on a loaded model.
    auto* model = dynamic_cast<Sprite3D*>(build(
        R"(<ObjectData ctype="Sprite3DObjectData" LightFlag="LIGHT3"><FileData Path="absent.c3b" /></ObjectData>)"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getLightMask(), 8u);
    EXPECT_EQ(dynamic_cast<Sprite3D*>(build("<ObjectData ctype=\"Sprite3DObjectData\" />"))->getLightMask(), 1u);

    // A light entry becomes a holder node with the light as its single child, so light properties
    // have to be read from the child. OuterAngle is the full cone in degrees, while the light
    // keeps half of it in radians: 60 becomes 30 degrees, about 0.5236.
    Node* holder =
        build(R"(<ObjectData ctype="Light3DObjectData" Type="SPOT" OuterAngle="60" Intensity="0.5" Flag="LIGHT2" />)");
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->getChildrenCount(), 1u);
    auto* spot = dynamic_cast<SpotLight*>(holder->getChildren().at(0));
    ASSERT_NE(spot, nullptr);
    EXPECT_NEAR(spot->getOuterAngle(), 0.5236f, 1e-3);
    EXPECT_EQ(spot->getInnerAngle(), 0);
    EXPECT_EQ(spot->getIntensity(), 0.5f);
    EXPECT_TRUE(spot->isEnabled());
    EXPECT_EQ(spot->getLightFlag(), LightFlag::LIGHT2);
    // An entry without a Type gets a directional light.
    Node* plain = build("<ObjectData ctype=\"Light3DObjectData\" />");
    ASSERT_NE(dynamic_cast<DirectionLight*>(plain->getChildren().at(0)), nullptr);

    // No numeric CameraFlagData is given, so the flag comes from the name: USER1 yields 2.
    // ClipPlane carries the near plane in X and the far plane in Y.
    auto* camera = dynamic_cast<Camera*>(build(
        R"(<ObjectData ctype="UserCameraObjectData" Fov="45" UserCameraFlagMode="USER1"><ClipPlane X="2" Y="50" /></ObjectData>)"));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getCameraFlag(), 2);
    EXPECT_EQ(camera->getNearPlane(), 2);
    EXPECT_EQ(camera->getFarPlane(), 50);

    Node* sceneRoot = build(R"(<ObjectData ctype="GameNode3DObjectData" Name="world" UserData="" />)");
    ASSERT_NE(sceneRoot, nullptr);
    EXPECT_EQ(sceneRoot->getName(), "world");
    EXPECT_NE(sceneRoot->getComponent("ComExtensionData"), nullptr);
}

// A 3D particle entry is a started system of its script, or an empty started
// system when the script is missing.
TEST_F(StudioReaders, ParticleSystemsFromTheirScripts)
{
    folder.write("fx/spark.pu", R"(system spark
{
    technique
    {
        visual_particle_quota 20
        emitter Point
        {
            emission_rate 10
        }
        renderer Billboard
        {
        }
    }
})");
    // The test never starts the system itself, so the RUNNING state shows that loading did. The
    // path includes a subfolder, which is looked up below the scratch folder.
    auto* spark = dynamic_cast<PUParticleSystem3D*>(build(
        R"(<ObjectData ctype="Particle3DObjectData" Name="fx"><Position3D X="1" Y="2" Z="3" /><FileData Type="Normal" Path="fx/spark.pu" /></ObjectData>)"));
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->getName(), "fx");
    EXPECT_EQ(spark->getPosition3D(), Vec3(1, 2, 3));
    EXPECT_EQ(spark->getState(), static_cast<int>(ParticleSystem3D::State::RUNNING));
    EXPECT_EQ(spark->getChildrenCount(), 1u); // its technique

    auto* empty = dynamic_cast<PUParticleSystem3D*>(
        build(R"(<ObjectData ctype="Particle3DObjectData"><FileData Path="fx/absent.pu" /></ObjectData>)"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getChildrenCount(), 0u);
    EXPECT_EQ(empty->getState(), static_cast<int>(ParticleSystem3D::State::RUNNING));
}

TEST_F(StudioReaders, HostileBuffersBuildNothingOrSkipTheEntry)
{
    // Opened before the first load so that it gathers the messages of the whole test, up to the
    // check at the end.
    LogCapture log;
    const std::string good = convert(project(R"(<ObjectData Name="root"><Children>
        <AbstractNodeData Name="a" ctype="SpriteObjectData"><FileData Type="Normal" Path="x.png" /></AbstractNodeData>
        <AbstractNodeData Name="b" ctype="BoneNodeObjectData" /></Children></ObjectData>)"));
    // The unharmed layout has to load first; otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_NE(StudioLoader::createNode(dataOf(good), nullptr), nullptr);
    const std::string cases[] = {"", "x", std::string(64, '\0'), std::string(64, '\xff'),
                                 good.substr(0, good.size() / 2)};
    for (const std::string& bytes : cases)
        EXPECT_EQ(StudioLoader::createNode(dataOf(bytes), nullptr), nullptr) << bytes.size();
    EXPECT_EQ(StudioLoader::createNode(Data(), nullptr), nullptr);
    // Every single changed byte either builds something or nothing, never
    // a read past the buffer (the sanitizer run checks that part).
    for (std::size_t i = 0; i < good.size(); ++i) {
        // XOR with a nonzero mask always alters the byte: 0x00 becomes 0x5a and 0x5a becomes 0x00.
        // Each turn starts from a fresh copy, so exactly one byte differs. The result isn't
        // checked, because some changes still leave a valid layout.
        std::string changed = good;
        changed[i] = static_cast<char>(changed[i] ^ 0x5a);
        StudioLoader::createNode(dataOf(changed), nullptr);
    }
    // Nodes built in the loop wait in the autorelease pool, since no frame ends in between to
    // empty it. Earlier nodes go with them, so pointers obtained above this line are dead after
    // it.
    PoolManager::getInstance()->getCurrentPool()->clear();

    // An option table that is not the class's own: its offsets point out of
    // the buffer, so the entry is left out and its sibling stays.
    fb::FlatBufferBuilder b;
    const auto start = b.StartTable();
    // Slot 6 is where field 1 lives in a vtable: two 16-bit header entries take 4 bytes and each
    // field takes 2, so 4 + 2 * 1. The low-level calls are needed because the generated helpers
    // only write offsets to objects that exist in the builder.
    b.AddElement<std::int32_t>(6, 0x7ffffff0, 0); // field 1 of SpriteOptions: an offset
    const fb::Offset<fb::Table> bogus(b.EndTable(start));
    auto hostile = csb::CreateNodeTree(b, b.CreateString("Sprite"), 0,
                                       csb::CreateOptions(b, fb::Offset<csb::OptionData>(bogus.o)));
    auto sibling = plainEntry(b, "sibling");
    // The bad entry comes first, so finding the sibling proves that the loader carries on after
    // skipping it.
    const std::string mixed = rootWith(b, {hostile, sibling});
    studio_test::keepSeed("csb", mixed);
    Node* tree = StudioLoader::createNode(dataOf(mixed), nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getChildrenCount(), 1u);
    EXPECT_NE(tree->getChildByName("sibling"), nullptr);

    // An entry without options: no reader can read it.
    fb::FlatBufferBuilder bare;
    // Leaving out the argument leaves the options field absent from the table, which a reader sees
    // as a null pointer. Both entries use the same builder as the root they are placed in.
    auto noOptions = csb::CreateNodeTree(bare, bare.CreateString("Sprite"));
    Node* withBare = StudioLoader::createNode(dataOf(rootWith(bare, {noOptions, plainEntry(bare, "kept")})), nullptr);
    ASSERT_NE(withBare, nullptr);
    EXPECT_NE(withBare->getChildByName("kept"), nullptr);

    // A tree nested beyond what the verifier takes is refused whole.
    fb::FlatBufferBuilder deep;
    fb::Offset<csb::NodeTree> entry = plainEntry(deep, "leaf");
    // FlatBuffers are written from the inside out, so the loop starts at the leaf and wraps it 200
    // times, each new node holding the previous one as its only child. Unlike a bad option table,
    // which costs one entry, too much depth costs the whole layout.
    for (int i = 0; i < 200; ++i) {
        std::vector<fb::Offset<csb::NodeTree>> one{entry};
        entry = csb::CreateNodeTree(deep, deep.CreateString("Node"), deep.CreateVector(one));
    }
    deep.Finish(csb::CreateCsbRoot(deep, 0, 0, 0, entry));
    EXPECT_EQ(StudioLoader::createNode(dataOf(bytesOf(deep)), nullptr), nullptr);
    EXPECT_TRUE(log.contains("Not a studio layout"));
}

// A map is accepted only if each visible layer has a tile and its gids belong to a tileset;
// otherwise a plain node with an error label takes its place. Gid 0 is an empty cell. The flipped
// map's 2147483650 is 2^31 + 2, so without the top bit it is gid 2, the tileset's first.
TEST_F(StudioReaders, GameMapsAreCheckedForTilesBeforeTheyAreBuilt)
{
    writeImage("tiles.png");
    // Layers: (name, visible, gids) in a 2 x 1 map with a tileset from gid 2.
    const auto mapFile = [&](const std::string& name,
                             const std::vector<std::tuple<std::string, bool, std::string>>& layers,
                             bool withTileset = true) {
        std::string text = "<map version=\"1.0\" orientation=\"orthogonal\" width=\"2\" height=\"1\" tilewidth=\"4\" "
                           "tileheight=\"4\">";
        if (withTileset)
            text += "<tileset firstgid=\"2\" name=\"t\" tilewidth=\"4\" tileheight=\"4\"><image source=\"tiles.png\" "
                    "width=\"4\" height=\"4\"/></tileset>";
        for (const auto& [layer, visible, gids] : layers)
            text += "<layer name=\"" + layer + "\" width=\"2\" height=\"1\"" + (visible ? "" : " visible=\"0\"") +
                    "><data encoding=\"csv\">" + gids + "</data></layer>";
        folder.write(name, text + "</map>");
        return name;
    };
    // The 100 x 100 size is deliberately unlike any map made here, so the width check can tell
    // whose size was used. Tag 7 shows that entry properties reach maps and fallback nodes alike.
    const auto entry = [&](const std::string& file) {
        return build("<ObjectData ctype=\"GameMapObjectData\" Tag=\"7\"><Size X=\"100\" Y=\"100\" /><FileData Path=\"" +
                     file + "\" /></ObjectData>");
    };
    // Returns the label's text only when the node has exactly one child and that child is a Label;
    // a null node or any other shape gives an empty string.
    const auto errorOf = [](Node* node) -> std::string {
        if (!node || node->getChildrenCount() != 1)
            return "";
        auto* label = dynamic_cast<Label*>(node->getChildren().at(0));
        return label ? label->getString() : "";
    };

    // The hidden layer is all zeros and still passes, while the visible "blank" layer below fails
    // with the same data. The expected width of 8 is two tiles of 4 pixels.
    Node* good = entry(mapFile("good.tmx", {{"ground", true, "0,2"}, {"hidden", false, "0,0"}}));
    auto* map = dynamic_cast<TMXTiledMap*>(good);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getTag(), 7);
    EXPECT_EQ(map->getContentSize().width, 8); // its own size, not the entry's
    // A flipped tile is compared without its flip bits.
    EXPECT_NE(dynamic_cast<TMXTiledMap*>(entry(mapFile("flipped.tmx", {{"ground", true, "0,2147483650"}}))), nullptr);

    // Each file fails in its own way: a visible layer without tiles, a gid of 1 below the first
    // gid of 2, no layers, tiles without a tileset, and text that can't be parsed. The message
    // names the layer at fault, and the quotes stay empty when there is no layer to name.
    const std::pair<std::string, std::string> failing[] = {
        {mapFile("empty.tmx", {{"first", true, "0,2"}, {"blank", true, "0,0"}}), "'blank'"},
        {mapFile("below.tmx", {{"low", true, "1,1"}}), "'low'"},
        {mapFile("none.tmx", {}), "''"},
        {mapFile("bare.tmx", {{"lonely", true, "2,2"}}, false), "'lonely'"},
        {folder.write("broken.tmx", "<map><layer"), "''"},
    };
    for (const auto& [file, named] : failing) {
        Node* node = entry(file);
        ASSERT_NE(node, nullptr) << file;
        EXPECT_EQ(dynamic_cast<TMXTiledMap*>(node), nullptr) << file;
        EXPECT_EQ(node->getTag(), 7) << file;
        EXPECT_EQ(errorOf(node), "Some error of gid are in TMX Layer " + named) << file;
    }
    // No file: a plain node with the entry's properties.
    Node* missing = entry("absent.tmx");
    // An absent file isn't treated as a bad map: the node has no error label, only the entry's
    // properties.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getChildrenCount(), 0u);
    EXPECT_EQ(missing->getTag(), 7);
}

TEST_F(StudioReaders, CamerasFallBackToTheSceneRootsSkyBox)
{
    const char* faces[] = {"LeftImage", "RightImage", "UpImage", "DownImage", "ForwardImage", "BackImage"};
    // Writes the six face images and returns the elements that name them, so "scene" yields
    // sceneLeftImage.png and so on. Separate prefixes give the scene root and the camera their own
    // files.
    const auto skyOf = [&](const std::string& prefix) {
        std::string elements;
        for (const char* face : faces) {
            const std::string file = prefix + face + ".png";
            writeImage(file);
            elements += std::string("<") + face + " Type=\"Normal\" Path=\"" + file + "\" />";
        }
        return elements;
    };
    const std::string sceneSky = skyOf("scene");
    const std::string ownSky = skyOf("own");
    // The scene root has to be loaded before the cameras, because reading it is what sets the
    // brush that they fall back to.
    Node* sceneRoot =
        build("<ObjectData ctype=\"GameNode3DObjectData\" SkyBoxEnabled=\"True\">" + sceneSky + "</ObjectData>");
    ASSERT_NE(sceneRoot, nullptr);
    CameraBackgroundSkyBoxBrush* shared = studio::GameNode3DReader::getSharedSkyBoxBrush();
    ASSERT_NE(shared, nullptr);

    auto* plain = dynamic_cast<Camera*>(build("<ObjectData ctype=\"UserCameraObjectData\" />"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getBackgroundBrush(), shared);
    // A camera with a complete sky of its own gets a separate brush, and the shared one is left
    // alone.
    auto* own = dynamic_cast<Camera*>(
        build("<ObjectData ctype=\"UserCameraObjectData\" SkyBoxEnabled=\"True\">" + ownSky + "</ObjectData>"));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->getBackgroundBrush(), shared);
    EXPECT_NE(dynamic_cast<CameraBackgroundSkyBoxBrush*>(own->getBackgroundBrush()), nullptr);

    // The brush outlives the frame that made it: the reader holds it.
    PoolManager::getInstance()->getCurrentPool()->clear();
    // A count of 1 means that clearing the pool also removed the camera that was using the brush,
    // leaving only the reader's hold. The nodes built above must not be touched from here on.
    EXPECT_EQ(studio::GameNode3DReader::getSharedSkyBoxBrush()->getReferenceCount(), 1u);

    // A scene root whose sky is incomplete (or off) shares none.
    build("<ObjectData ctype=\"GameNode3DObjectData\" SkyBoxEnabled=\"True\"><LeftImage Path=\"absent.png\" "
          "/></ObjectData>");
    // Loading another scene root replaces the earlier share even when it brings none, so cameras
    // built later don't pick up the previous scene's sky.
    EXPECT_EQ(studio::GameNode3DReader::getSharedSkyBoxBrush(), nullptr);
}

// What the 3D entries' tables carry reaches their nodes, in the order the
// readers apply it.
TEST_F(StudioReaders, ThreeDimensionalPropertiesReachTheirNodes)
{
    // The two alphas are ordered the other way round from the 2D sprite: here the node's 100 wins
    // over the colour's 200, while a SpriteObjectData entry ends with the colour's value.
    auto* model = dynamic_cast<Sprite3D*>(build(
        R"(<ObjectData ctype="Sprite3DObjectData" Alpha="100" Tag="5"><CColor A="200" R="10" G="20" B="30" /><Rotation3D Y="45" /></ObjectData>)"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getOpacity(), 100); // the node's alpha comes after the colour's
    EXPECT_EQ(model->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(model->getTag(), 5);
    EXPECT_EQ(model->getRotation3D().y, 45);

    // The properties are split between two nodes: name and position go to the holder, while range
    // and the enabled state go to the light inside it.
    Node* holder = build(
        R"(<ObjectData ctype="Light3DObjectData" Type="POINT" Range="9" Enable="False" Name="lamp"><Position3D X="4" /></ObjectData>)");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->getName(), "lamp");
    EXPECT_EQ(holder->getPosition3D().x, 4);
    auto* point = dynamic_cast<PointLight*>(holder->getChildren().at(0));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getRange(), 9);
    EXPECT_FALSE(point->isEnabled());

    // The numbers differ so that a mix-up would show: CameraFlagData says which flag the camera
    // renders, and CameraFlagMode is the mask of the camera node itself.
    auto* camera = dynamic_cast<Camera*>(build(
        R"(<ObjectData ctype="UserCameraObjectData" CameraFlagData="16" CameraFlagMode="2"><Position3D Z="7" /></ObjectData>)"));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getCameraFlag(), 16);
    EXPECT_EQ(camera->getCameraMask(), 2);
    EXPECT_EQ(camera->getPositionZ(), 7);
}
