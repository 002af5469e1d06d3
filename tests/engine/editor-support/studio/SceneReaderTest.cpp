// Scene files read into node trees on both roads (JSON text and binary JSON)
// from one fixture: properties and their defaults, components, attach types,
// lookups by tag, and what a malformed or hostile file gets.
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/editor-support/studio/components/ComAttribute.h"
#include "engine/editor-support/studio/components/ComController.h"
#include "engine/editor-support/studio/scene-reader/ComRender.h"
#include "engine/editor-support/studio/scene-reader/SceneReader.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/scene-reader/TriggerMng.h"
#include "engine/editor-support/studio/common/BinaryVisits.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/platform/Image.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/engine/editor-support/studio/SceneFixtures.h"
#include "tests/engine/scene/SpriteFixture.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

using namespace ge;
using namespace ge::studio;
using ge::test::SearchPathFolder;

namespace {

// The nodes of a tree, its root included (walked without recursion: the trees
// here may be deep).
std::size_t countNodes(Node* root)
{
    std::size_t nodes = 0;
    std::vector<Node*> pending{root};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        ++nodes;
        pending.insert(pending.end(), node->getChildren().begin(), node->getChildren().end());
    }
    return nodes;
}

// Members sit where the binary form looks for them: a root's children at 11,
// triggers at 13, components at 15; a child's class at 1, children at 12,
// components at 13; a component's class at 1, name at 2, file data at 3
// (attribute) or 4.
const char* const kScene = R"({
  "classname": "GENode", "name": "root", "objecttag": 1, "x": 0, "y": 0, "visible": 1,
  "zorder": 0, "scalex": 1, "scaley": 1, "rotation": 0,
  "CanvasSize": {"_width": 960, "_height": 640},
  "gameobjects": [
    {"name": "hero", "classname": "GENode", "objecttag": 10, "x": 5, "y": 6, "visible": 0, "zorder": 3,
     "scalex": 2, "scaley": 0.5, "rotation": 45, "p10": 0, "p11": 0,
     "gameobjects": [
       {"name": "hand", "classname": "GENode", "objecttag": 7, "p3": 0, "p4": 0, "p5": 0, "p6": 0, "p7": 0,
        "p8": 0, "p9": 0, "p10": 0, "p11": 0, "gameobjects": [], "components": []}
     ],
     "components": [
       {"id": 0, "classname": "GEComAttribute", "name": "stats",
        "fileData": {"path": "stats.json", "plistFile": "", "resourceType": 0}},
       {"id": 0, "classname": "GEComController", "name": "brain"},
       {"id": 0, "classname": "GEUnknown", "name": "odd"},
       {"id": 0, "classname": "GEComAttribute", "name": "broken",
        "fileData": {"path": "absent.json", "plistFile": "", "resourceType": 0}}
     ]},
    {"name": "prop", "classname": "GENode", "objecttag": 7, "p3": 0, "p4": 0, "p5": 0, "p6": 0, "p7": 0,
     "p8": 0, "p9": 0, "p10": 0, "p11": 0, "gameobjects": [], "components": []},
    {"name": "ghost", "classname": "GESprite", "objecttag": 99, "p3": 0, "p4": 0, "p5": 0, "p6": 0, "p7": 0,
     "p8": 0, "p9": 0, "p10": 0, "p11": 0,
     "gameobjects": [{"name": "ghostchild", "classname": "GENode", "objecttag": 98}], "components": []}
  ],
  "version": "1.0",
  "Triggers": [],
  "dataVersion": 1,
  "components": [{"id": 0, "classname": "GEComController", "name": "director"}]
})";

class SceneReaderTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        Director::getInstance(); // its log sink first, so that a test's capture comes after it
        dir.write("stats.json", R"({"hp": 30})");
    }
    void TearDown() override
    {
        SceneReader::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    bool binary() const { return GetParam(); }

    // Writes the scene in this test's form and reads it.
    Node* load(const std::string& json, int attach = SceneReader::EMPTY_NODE)
    {
        const std::string name = binary() ? "scene.csb" : "scene.json";
        const std::string bytes = binary() ? ge::test::binaryJson(json) : json;
        ge::test::keepAsFuzzSeed(binary() ? "scene-binary" : "scene-json", bytes);
        dir.write(name, bytes);
        FileUtils::getInstance()->purgeCachedEntries();
        return SceneReader::getInstance()->createNodeWithSceneFile(name, attach);
    }

    static Node* child(Node* parent, const std::string& name)
    {
        for (Node* node : parent->getChildren())
            if (node->getName() == name)
                return node;
        return nullptr;
    }

    SearchPathFolder dir{"scene-reader"};
};

} // namespace

TEST_P(SceneReaderTest, BuildsTheTreeWithPropertiesAndComponents)
{
    Node* root = load(kScene);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("root", root->getName());
    EXPECT_EQ(1, root->getTag());
    // A controller reads nothing, so it keeps its own name.
    EXPECT_NE(nullptr, dynamic_cast<ComController*>(root->getComponent("GEComController")));
    // The canvas size is read on the JSON road only.
    EXPECT_TRUE((binary() ? Size() : Size(960, 640)).equals(root->getContentSize()));

    // The game object of another class is skipped with its subtree.
    ASSERT_EQ(2u, root->getChildrenCount());
    Node* hero = child(root, "hero");
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(10, hero->getTag());
    EXPECT_EQ(Vec2(5, 6), hero->getPosition());
    EXPECT_FALSE(hero->isVisible());
    EXPECT_EQ(3, hero->getLocalZOrder());
    EXPECT_FLOAT_EQ(2.0f, hero->getScaleX());
    EXPECT_FLOAT_EQ(0.5f, hero->getScaleY());
    EXPECT_FLOAT_EQ(45.0f, hero->getRotation());

    auto* stats = dynamic_cast<ComAttribute*>(hero->getComponent("stats"));
    ASSERT_NE(nullptr, stats);
    EXPECT_EQ(30, stats->getInt("hp"));
    EXPECT_NE(nullptr, dynamic_cast<ComController*>(hero->getComponent("GEComController")));
    EXPECT_EQ(nullptr, hero->getComponent("odd"));
    EXPECT_EQ(nullptr, hero->getComponent("broken")); // its file does not read

    Node* hand = child(hero, "hand");
    ASSERT_NE(nullptr, hand);
    EXPECT_EQ(7, hand->getTag());
    EXPECT_EQ(nullptr, SceneReader::getInstance()->getNodeByTag(98));
}

TEST_P(SceneReaderTest, AbsentPropertiesKeepTheirDefaults)
{
    Node* root = load(R"({"classname": "GENode"})");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(-1, root->getTag());
    EXPECT_TRUE(root->isVisible());
    EXPECT_FLOAT_EQ(1.0f, root->getScaleX());
    EXPECT_FLOAT_EQ(1.0f, root->getScaleY());
    EXPECT_EQ(Vec2::ZERO, root->getPosition());
    EXPECT_EQ("", root->getName());
    EXPECT_TRUE(Size().equals(root->getContentSize()));
}

TEST_P(SceneReaderTest, TagsAreFoundDepthFirstInChildOrder)
{
    ASSERT_NE(nullptr, load(kScene));
    SceneReader* reader = SceneReader::getInstance();
    EXPECT_EQ("root", reader->getNodeByTag(1)->getName());
    // Tag 7 is used by hero's child and by the later sibling: the child comes first.
    ASSERT_NE(nullptr, reader->getNodeByTag(7));
    EXPECT_EQ("hand", reader->getNodeByTag(7)->getName());
    EXPECT_EQ(nullptr, reader->getNodeByTag(12345));

    // Once the scene is gone, lookups answer null instead of walking freed nodes.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(nullptr, reader->getNodeByTag(1));
}

TEST_P(SceneReaderTest, TheTargetHearsEveryComponentEntry)
{
    std::vector<std::string> heard;
    int records = 0;
    SceneReader::getInstance()->setTarget([&](Ref* component, void* data) {
        auto* named = dynamic_cast<Component*>(component);
        heard.push_back(named ? named->getName() : "-");
        records += data != nullptr;
    });
    ASSERT_NE(nullptr, load(kScene));
    // Components are read before the children: the root's own entry comes first.
    // A component whose data does not read reaches the target on the JSON
    // road only; the binary road hands over the entry's record instead.
    const std::string broken = binary() ? "-" : "broken";
    EXPECT_EQ((std::vector<std::string>{"GEComController", "stats", "GEComController", "-", broken}), heard);
    EXPECT_EQ(binary() ? 5 : 0, records);
}

TEST_P(SceneReaderTest, RefusedFilesGiveNull)
{
    struct Case {
        const char* what;
        std::string text;
        bool cut;
    } cases[] = {
        {"an empty file", "", false},
        {"a cut file", kScene, true},
        {"a root that is not an object", "[1, 2]", false},
        {"a root without members", "{}", false},
        // The binary road takes the root's class as it is.
        {"a root of another class", binary() ? "{}" : R"({"classname": "GESprite"})", false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = binary() ? ge::test::binaryJson(c.text) : c.text;
        if (c.cut)
            bytes.resize(bytes.size() / 2);
        const std::string name = binary() ? "bad.csb" : "bad.json";
        dir.write(name, bytes);
        ge::test::keepAsFuzzSeed(binary() ? "scene-binary" : "scene-json", bytes);
        FileUtils::getInstance()->purgeCachedEntries();
        EXPECT_EQ(nullptr, SceneReader::getInstance()->createNodeWithSceneFile(name));
        EXPECT_EQ(nullptr, SceneReader::getInstance()->getNodeByTag(-1));
    }
}

TEST_P(SceneReaderTest, DeepNestingStopsAtTheLimit)
{
    // Each level is one child deeper: far more levels than the reader takes.
    std::string json = R"({"classname": "GENode", "p1": 0, "p2": 0, "p3": 0, "p4": 0, "p5": 0, "p6": 0,)"
                       R"( "p7": 0, "p8": 0, "p9": 0, "p10": 0, "gameobjects": [)";
    const int levels = binary() ? 100 : 5000;
    for (int i = 0; i < levels; ++i)
        json += R"({"name": "n", "classname": "GENode", "p2": 0, "p3": 0, "p4": 0, "p5": 0, "p6": 0, "p7": 0,)"
                R"( "p8": 0, "p9": 0, "p10": 0, "p11": 0, "gameobjects": [)";
    json += R"({"classname": "GENode"})";
    for (int i = 0; i < levels; ++i)
        json += "]}";
    json += "]}";
    LogCapture log;
    Node* root = load(json);
    ASSERT_NE(nullptr, root);
    int depth = 0;
    for (Node* at = root; !at->getChildren().empty(); at = at->getChildren().at(0))
        ++depth;
    EXPECT_EQ(SceneReader::kMaxDepth - 1, depth); // the root is a level of its own
    EXPECT_TRUE(log.contains("levels of nesting"));
}

INSTANTIATE_TEST_SUITE_P(Roads, SceneReaderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Json"; });

TEST(SceneReader, FileKindComesFromTheExtensionInAnyCase)
{
    SearchPathFolder dir("scene-reader-kind");
    dir.write("upper.JSON", R"({"classname": "GENode", "name": "upper"})");
    dir.write("scene.txt", R"({"classname": "GENode"})");
    SceneReader* reader = SceneReader::getInstance();
    Node* upper = reader->createNodeWithSceneFile("upper.JSON");
    ASSERT_NE(nullptr, upper);
    EXPECT_EQ("upper", upper->getName());

    LogCapture log;
    EXPECT_EQ(nullptr, reader->createNodeWithSceneFile("scene.txt"));
    EXPECT_TRUE(log.contains("read file [scene.txt] error!"));
    EXPECT_EQ(nullptr, reader->createNodeWithSceneFile("absent.csb"));
    EXPECT_STREQ("1.0.0.0", SceneReader::sceneReaderVersion());
    SceneReader::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// A binary child whose two children are both itself: without a bound on the
// objects read, the tree would be 2^64 nodes.
TEST(SceneReader, BinaryTreeThatPointsBackAtItselfEnds)
{
    ge::test::BinaryJsonWriter w;
    std::vector<std::pair<char, std::string>> rootAttributes(12, {'T', "p"});
    rootAttributes[11] = {'R', "gameobjects"};
    std::vector<std::pair<char, std::string>> childAttributes(13, {'T', "p"});
    childAttributes[1] = {'S', "classname"};
    childAttributes[12] = {'R', "gameobjects"};
    const auto rootObject = std::int16_t(w.object("root", rootAttributes));
    const auto childObject = std::int16_t(w.object("child", childAttributes));
    using Record = ge::test::BinaryJsonWriter::Node;
    const std::uint32_t rootAt = w.nodes({Record{rootObject, -1, 12, w.text(""), 0}});
    std::vector<Record> rootMembers(12, Record{rootObject, 0, 0, w.text("0"), 0});
    std::vector<Record> childMembers(13, Record{childObject, 0, 0, w.text("0"), 0});
    for (int i = 0; i < 12; ++i)
        rootMembers[i].attribute = std::int16_t(i);
    for (int i = 0; i < 13; ++i)
        childMembers[i].attribute = std::int16_t(i);
    childMembers[1].value = w.text("GENode");
    const std::uint32_t members = w.nodes(rootMembers);
    const std::uint32_t elements =
        w.nodes({Record{childObject, -1, 13, w.text(""), 0}, Record{childObject, -1, 13, w.text(""), 0}});
    const std::uint32_t childAt = w.nodes(childMembers);
    w.nodeAt(rootAt).children = members;
    w.nodeAt(members + 11 * 16).childCount = 2;
    w.nodeAt(members + 11 * 16).children = elements;
    w.nodeAt(elements).children = childAt;
    w.nodeAt(elements + 16).children = childAt;
    w.nodeAt(childAt + 12 * 16).childCount = 2;
    w.nodeAt(childAt + 12 * 16).children = elements;
    const std::string image = w.image(false);
    ge::test::keepAsFuzzSeed("scene-binary", image);

    Director::getInstance(); // installs its log sink before ours
    LogCapture log;
    Node* root = SceneReader::getInstance()->createNodeWithSceneBinary(image.data(), image.size());
    ASSERT_NE(nullptr, root);
    const std::size_t nodes = countNodes(root);
    // Each node counts its bytes: the byte limit is reached first.
    EXPECT_EQ(std::size_t(LoadBudget::kMaxBytes / LoadBudget::kNodeBytes), nodes);
    EXPECT_TRUE(log.contains("passes its limit of 128 MB"));
    SceneReader::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// --------------------------------------------------------------- attach types

namespace {

class SceneReaderRenderTest : public ge::test::SpriteFixture {
protected:
    void SetUp() override
    {
        SpriteFixture::SetUp();
        if (IsSkipped())
            return;
        Image* image = new Image();
        const unsigned char pixels[4] = {255, 0, 0, 255};
        ASSERT_TRUE(image->initWithRawData(pixels, sizeof pixels, 1, 1, 8, false));
        ASSERT_TRUE(image->saveToFile(dir.file("hero.png"), false));
        image->release();
    }
    void TearDown() override
    {
        SceneReader::destroyInstance();
        SpriteFixture::TearDown();
    }

    SearchPathFolder dir{"scene-reader-render"};
};

// The root and one child each carry a sprite and a controller.
const char* const kSpriteScene = R"({
  "classname": "GENode", "name": "root",
  "gameobjects": [
    {"name": "hero", "classname": "GENode", "objecttag": 10,
     "components": [
       {"id": 0, "classname": "GESprite", "name": "look", "pad": 0,
        "fileData": {"path": "hero.png", "plistFile": "", "resourceType": 0}},
       {"id": 0, "classname": "GEComController", "name": "brain"}
     ]}
  ],
  "components": [
    {"id": 0, "classname": "GESprite", "name": "backdrop", "pad": 0,
     "fileData": {"path": "hero.png", "plistFile": "", "resourceType": 0}}
  ]
})";

} // namespace

TEST_F(SceneReaderRenderTest, AttachTypeDecidesWhetherTheSpriteIsTheNodeOrItsChild)
{
    SceneReader* reader = SceneReader::getInstance();
    const std::string text = kSpriteScene;
    Node* root = reader->createNodeWithSceneText(text, SceneReader::EMPTY_NODE);
    ASSERT_NE(nullptr, root);
    // The root's render component is not attached to it.
    EXPECT_EQ(nullptr, root->getComponent("backdrop"));
    ASSERT_EQ(1u, root->getChildrenCount());
    Node* hero = root->getChildren().at(0);
    EXPECT_EQ(nullptr, dynamic_cast<Sprite*>(hero));
    auto* look = dynamic_cast<ComRender*>(hero->getComponent("look"));
    ASSERT_NE(nullptr, look);
    ASSERT_NE(nullptr, dynamic_cast<Sprite*>(look->getNode()));
    EXPECT_EQ(hero, look->getNode()->getParent());
    EXPECT_EQ(SceneReader::EMPTY_NODE, reader->getAttachComponentType());

    root = reader->createNodeWithSceneText(text, SceneReader::RENDER_NODE);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1u, root->getChildrenCount());
    auto* sprite = dynamic_cast<Sprite*>(root->getChildren().at(0));
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(10, sprite->getTag());
    EXPECT_EQ(nullptr, sprite->getComponent("look"));
    EXPECT_NE(nullptr, sprite->getComponent("GEComController"));
    EXPECT_EQ(SceneReader::RENDER_NODE, reader->getAttachComponentType());
    // The tree alone holds the sprite: nothing else kept a reference.
    root->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(1u, sprite->getReferenceCount());
    root->release();
}

// The records a binary scene's trigger list makes the reader visit count
// against the scene's load rather than a budget of the list's own.
TEST(SceneReader, BinaryTriggerListsCountAgainstTheLoad)
{
    std::string triggers;
    for (int i = 0; i < 200; ++i)
        triggers += std::string(i ? "," : "") + R"({"id": )" + std::to_string(i + 1) + "}";
    const std::string image = ge::test::BinaryJsonFromJson::convert(R"({"Triggers": [)" + triggers + "]}");
    StudioBinLoader loader;
    ASSERT_TRUE(loader.loadBinaryBuffer(image.data(), image.size()));
    stExpBinNode* list = loader.getRootNode()->getChildArray(&loader);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getChildNum(), 200);

    Director::getInstance(); // installs its log sink before ours
    // Room for the list's 200 records and the members of 50 triggers.
    constexpr std::uint64_t kBytes = (200 + 50) * BinaryVisits::kRecordBytes;
    auto budget = std::make_shared<LoadBudget>(LoadBudget::Limits{100, kBytes, 100, 64});
    LogCapture log;
    rapidjson::Document document;
    {
        LoadBudget::Use load(budget);
        TriggerMng::getInstance()->buildTriggerJson(document, &loader, list);
    }
    ASSERT_TRUE(document.IsArray());
    int withId = 0;
    for (const rapidjson::Value& trigger : document.GetArray())
        withId += trigger.HasMember("id") ? 1 : 0;
    EXPECT_EQ(withId, 50);
    EXPECT_EQ(budget->used(LoadBudget::Kind::Bytes), kBytes);
    EXPECT_TRUE(log.contains("the scene's triggers: the load passes its limit"));
    TriggerMng::destroyInstance();
}

// Widget files placed by a scene's components count against the scene's one
// load: a few kilobytes of scene naming one widget file over and over,
// through many objects or many components on one object, build no more
// nodes than the budget holds, and the file that passes it is named.
TEST(SceneReader, WidgetFilesOfItsComponentsCountAgainstTheScenesBudget)
{
    SearchPathFolder dir("scene-budget");
    std::string widgets;
    for (int i = 0; i < 99; ++i)
        widgets += std::string(i ? "," : "") + R"({"classname":"Panel","options":{"name":"w"}})";
    dir.write("panel.json",
              R"({"version":"1.6.0.0","widgetTree":{"classname":"Panel","options":{"name":"p"},"children":[)" +
                  widgets + "]}}");
    const std::string component =
        R"({"classname":"GUIComponent","name":"ui","fileData":{"path":"panel.json","plistFile":"","resourceType":0}})";
    auto object = [](const std::string& components) {
        return R"({"classname":"GENode","name":"o","gameobjects":[],"components":[)" + components + "]}";
    };
    auto repeated = [](const std::string& part, int times) {
        std::string list;
        for (int i = 0; i < times; ++i)
            list += (i ? "," : "") + part;
        return list;
    };
    const struct {
        const char* shape;
        std::string scene;
    } cases[] = {
        {"200 objects placing the file",
         R"({"classname":"GENode","name":"root","gameobjects":[)" + repeated(object(component), 200) + "]}"},
        {"one object carrying the component 100 times",
         R"({"classname":"GENode","name":"root","gameobjects":[)" + object(repeated(component, 100)) + "]}"},
    };
    constexpr std::uint64_t kNodes = 3000;
    Director::getInstance(); // installs its log sink before ours
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_LT(c.scene.size(), 40u << 10);
        dir.write("scene.json", c.scene);
        auto budget = std::make_shared<LoadBudget>(LoadBudget::Limits{kNodes, 64u << 20, 10, 64});
        LogCapture log;
        Node* root = nullptr;
        {
            LoadBudget::Use load(budget);
            root = SceneReader::getInstance()->createNodeWithSceneFile("scene.json");
        }
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(kNodes, budget->used(LoadBudget::Kind::Nodes));
        EXPECT_TRUE(log.contains("panel.json: the load passes its limit of 3000 nodes"));
        const std::size_t nodes = countNodes(root);
        EXPECT_LE(nodes, kNodes);
        // The scene file and each widget file read count their bytes.
        EXPECT_GE(budget->used(LoadBudget::Kind::Bytes), c.scene.size());
    }
    SceneReader::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
}
