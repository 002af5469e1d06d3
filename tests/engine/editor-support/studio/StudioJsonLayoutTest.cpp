/*
 * Builds scenes from JSON layout texts and checks the resulting nodes and the log. Short texts go
 * through the fixture's load() straight to StudioLoader from memory; tests about paths, embedding
 * or messages write files into a scratch folder on the search path and load them by name. The
 * loader, the GUIReader, the timeline cache and the sprite frame cache are shared instances, so
 * tests that change them destroy or restore them before they end. The localisation test stands
 * apart: it writes binary language files and queries the current manager.
 */
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/editor-support/studio/components/ComAudio.h"
#include "engine/editor-support/studio/widget-readers/WidgetReader.h"
#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/LanguageData_generated.h"
#include "engine/editor-support/studio/common/LocalizationManager.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/platform/Image.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/editor-support/studio/timeline/ActionTimelineCache.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/Text.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace ge;
using studio_test::convert;
using studio_test::project;

namespace {

// A custom widget class: 100 x 50, anchored at its centre.
Ref* makePlate()
{
    auto* plate = ui::Widget::create();
    plate->setContentSize(Size(100, 50));
    plate->setAnchorPoint(Vec2(0.5f, 0.5f));
    return plate;
}
// Constructed during static initialisation, before a test runs, so layouts can name "TestPlate" as
// a widget's class and have makePlate called for it.
const ObjectFactory::TypeEntry plateType("TestPlate", &makePlate);

// Fixture for the JSON tests. GoogleTest calls TearDown before it destroys the fixture's members,
// so the loader is gone before the folder member restores the search paths.
class JsonLayout : public SceneGLFixture {
protected:
    // The loader keeps settings between loads, such as the recorded JSON path and the switch set
    // by setRecordJsonPath(false). Destroying it here keeps one test's settings from reaching the
    // next, and it goes before the GL fixture it was used under is torn down.
    void TearDown() override
    {
        StudioLoader::destroyInstance();
        SceneGLFixture::TearDown();
    }
    // Loads from memory, so there is no file name to take a folder from or to put into messages.
    // The text is kept as a fuzz seed first, which saves it even when the load then crashes. The
    // tests do not release the returned node.
    Node* load(const std::string& text)
    {
        studio_test::keepSeed("json", text);
        return StudioLoader::getInstance()->loadNodeWithContent(text);
    }
    // Writes an opaque white 4 x 4 PNG. The name may hold a subfolder, as in "ui/white.png".
    void writeImage(const std::string& name)
    {
        // Sixteen pixels of four channels make 64 bytes; this has to agree with the width, height
        // and bit depth passed to initWithRawData below.
        std::vector<unsigned char> pixels(4 * 4 * 4, 255);
        Image* image = new Image();
        image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 4, 4, 8);
        // The image is saved by full path and not through folder.write, so the subfolder has to
        // exist before saveToFile runs.
        std::filesystem::create_directories(std::filesystem::path(folder.path() + "/" + name).parent_path());
        EXPECT_TRUE(image->saveToFile(folder.path() + "/" + name, false));
        // Balances the new above; the image never enters an autorelease pool here.
        image->release();
    }

    studio_test::LayoutFolder folder;
};

// Joins the pieces without escaping, so nodeTree must itself be JSON text. The version matters to
// the result: loads with "2.1" place widget children differently from loads with "3.x".
std::string tree(const std::string& nodeTree, const std::string& version = "3.x")
{
    return R"({"engineVersion": ")" + version + R"(", "nodeTree": )" + nodeTree + "}";
}

} // namespace

TEST_F(JsonLayout, CommonKeysInTheirOrder)
{
    // One load with many keys at once; anchorPointY is left out, and opacity and colorB are beyond
    // 255 on purpose.
    Node* node = load(tree(R"({"classname": "Node", "options": {"x": 10, "y": 20.5, "scaleX": 2, "rotationSkewY": 15,
        "anchorPointX": 0.25, "width": 30, "height": 40, "ZOrder": 4, "visible": true, "opacity": 300,
        "colorR": 255, "colorG": 0, "colorB": 511, "tag": 8, "actionTag": 77}})"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getPosition(), Vec2(10, 20.5f));
    EXPECT_EQ(node->getScaleX(), 2);
    EXPECT_EQ(node->getRotationSkewY(), 15);
    // The missing anchorPointY reads as 0.5. It is not the node's own value left alone, since a
    // plain node's anchor is (0, 0).
    EXPECT_EQ(node->getAnchorPoint(), Vec2(0.25f, 0.5f));
    EXPECT_EQ(node->getContentSize().height, 40);
    EXPECT_EQ(node->getLocalZOrder(), 4);
    EXPECT_TRUE(node->isVisible());
    // Values wrap to their low byte and are not clamped: 300 is 0x12C, which leaves 0x2C, or 44. A
    // clamp would give 255.
    EXPECT_EQ(node->getOpacity(), 300 & 0xff);
    // 511 is 0x1FF, whose low byte is 255. Clamping would give the same, so the opacity above is
    // the value that tells the two apart.
    EXPECT_EQ(node->getColor(), Color3B(255, 0, 255));
    EXPECT_EQ(node->getTag(), 8);
    // The action tag is no property of Node: it travels in an ActionTimelineData set as the node's
    // user object.
    auto* data = dynamic_cast<studio::timeline::ActionTimelineData*>(node->getUserObject());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getActionTag(), 77);

    // Without "visible" (or with a value that is not the literal true) a
    // node is hidden, as the editor's files were read.
    const char* hidden[] = {R"({})", R"({"visible": false})", R"({"visible": 1})", R"({"visible": "true"})"};
    // Hiding is not a failure, so each of the four texts must still build its node.
    for (const char* options : hidden) {
        Node* h = load(tree(std::string(R"({"classname": "Node", "options": )") + options + "}"));
        ASSERT_NE(h, nullptr) << options;
        EXPECT_FALSE(h->isVisible()) << options;
    }
}

TEST_F(JsonLayout, LoadersByClassNameAndChildren)
{
    // Eight entries, each taking another path through the loader. A widget entry names its class
    // twice, once on the entry and once in its options. The sprite's component list also holds an
    // unknown type and a bare number, which must not stop the audio component before them from
    // being attached.
    Node* root = load(tree(R"({"classname": "Node", "options": {"visible": true}, "children": [
        {"classname": "Label", "options": {"classname": "Label", "actionTag": 3}},
        {"classname": "Panel", "options": {"classname": "Panel"}},
        {"classname": "Nobody", "options": {}},
        {"options": {}},
        {"classname": "PageView", "options": {"classname": "PageView"}, "children": [
            {"classname": "Node", "options": {}},
            {"classname": "Layout", "options": {"classname": "Layout"}}]},
        {"classname": "Particle", "options": {"plistFile": "absent.plist", "tag": 5}},
        {"classname": "TMXTiledMap", "options": {"tmxFile": "absent.tmx"}},
        {"classname": "Sprite", "options": {"tag": 6, "flipY": true, "components": [
            {"componentType": "ComAudio", "componentName": "steps", "componentEnabled": true,
             "comAudioFilePath": "steps.wav", "comAudioloop": true}, {"componentType": "Nobody"}, 5]}}]})"));
    ASSERT_NE(root, nullptr);
    // With three of the eight entries dropped the rest close up: label 0, panel 1, page view 2,
    // particle 3, sprite 4. The indexes below depend on that order.
    const auto& children = root->getChildren();
    ASSERT_EQ(children.size(), 5u); // the unknown, the nameless and the absent map are left out
    EXPECT_NE(dynamic_cast<ui::Text*>(children.at(0)), nullptr);
    EXPECT_EQ(dynamic_cast<studio::timeline::ActionTimelineData*>(children.at(0)->getUserObject())->getActionTag(), 3);
    EXPECT_NE(dynamic_cast<ui::Layout*>(children.at(1)), nullptr);
    auto* pages = dynamic_cast<ui::PageView*>(children.at(2));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->getItems().size(), 1u); // only the layout became a page
    EXPECT_EQ(children.at(3)->getTag(), 5); // a particle file that is not there: a plain node
    auto* sprite = dynamic_cast<Sprite*>(children.at(4));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isFlippedY());
    // Components are looked up by their "componentName", not by their type.
    auto* steps = dynamic_cast<studio::ComAudio*>(sprite->getComponent("steps"));
    ASSERT_NE(steps, nullptr);
    EXPECT_STREQ(steps->getFile(), "steps.wav");
    EXPECT_TRUE(steps->isLoop());
    EXPECT_TRUE(steps->isEnabled());
    // The version is still readable after the load, exactly as the text spelt it.
    EXPECT_EQ(StudioLoader::getInstance()->getEditorVersion(), "3.x");
}

// A widget class registered by the game (from a script, say) is read by the
// reader of its nearest engine class, then gets its own custom property.
TEST_F(JsonLayout, CustomWidgetClassesGetTheirCustomProperty)
{
    // A Ref, because the registration takes its target as a Ref pointer and hands it back to the
    // callback. The fields record what the callback was given.
    struct Receiver : Ref {
        std::string className;
        int stars = 0;
    };
    auto* receiver = new Receiver();
    studio::GUIReader::getInstance()->registerCustomWidgetReader(
        "Badge", &ui::Layout::createInstance, receiver,
        [](Ref* object, const std::string& className, ui::Widget*, const rapidjson::Value& custom) {
            // The cast holds because the object passed back is the receiver registered just above.
            auto* r = static_cast<Receiver*>(object);
            r->className = className;
            // Tells three outcomes apart: 0 means the callback never ran, -1 that it ran without a
            // "stars" member, and 3 is the value in the layout.
            r->stars = custom.IsObject() && custom.HasMember("stars") ? custom["stars"].GetInt() : -1;
        });
    // The custom property is JSON inside a JSON string. The raw literal passes the backslashes on
    // to the parser, which decodes the string to {"stars": 3}; the callback then gets that text
    // already parsed. The entry says "Panel" while its options name the registered "Badge".
    Node* root = load(tree(R"({"classname": "Node", "options": {}, "children": [
        {"classname": "Panel", "options": {"classname": "Badge", "name": "badge", "customProperty": "{\"stars\": 3}"}}]})"));
    ASSERT_NE(root, nullptr);
    EXPECT_NE(dynamic_cast<ui::Layout*>(root->getChildByName("badge")), nullptr);
    EXPECT_EQ(receiver->className, "Badge");
    EXPECT_EQ(receiver->stars, 3);
    // The registration refers to the receiver, so the reader goes first and the receiver is
    // released after it. This also keeps "Badge" from staying registered for later tests.
    studio::GUIReader::destroyInstance();
    receiver->release();
}

TEST_F(JsonLayout, OlderEditorsPlaceWidgetChildrenFromTheParentsAnchor)
{
    // The parent is 100 x 50 with its anchor at the centre, so its anchor lies at (50, 25) from
    // its corner. The first child is a widget without a position of its own; the second is a plain
    // node at x = 1.
    const std::string plates = R"({"classname": "Widget", "options": {"classname": "TestPlate", "skewX": 5,
        "width": 100, "height": 50, "anchorPointX": 0.5, "anchorPointY": 0.5},
        "children": [{"classname": "Widget", "options": {"classname": "TestPlate"}},
                     {"classname": "Node", "options": {"x": 1}}]})";
    // An empty version stands for a text without "engineVersion". It counts as an old editor, like
    // "2.1": the child at (0, 0) moves by 100 * 0.5 and 50 * 0.5 to (50, 25). With "3.x" it stays
    // at (0, 0).
    const std::pair<const char*, Vec2> cases[] = {{"", Vec2(50, 25)}, {"2.1", Vec2(50, 25)}, {"3.x", Vec2(0, 0)}};
    for (const auto& [version, expected] : cases) {
        // tree() writes an "engineVersion" key even for an empty string, so the text without the
        // key is put together by hand.
        const std::string text = *version ? tree(plates, version) : R"({"nodeTree": )" + plates + "}";
        Node* parent = load(text);
        ASSERT_NE(dynamic_cast<ui::Widget*>(parent), nullptr) << version;
        EXPECT_EQ(parent->getSkewX(), 5);
        ASSERT_EQ(parent->getChildrenCount(), 2u);
        EXPECT_EQ(parent->getChildren().at(0)->getPosition(), expected) << version;
        EXPECT_EQ(parent->getChildren().at(1)->getPositionX(), 1) << version; // not a widget: not moved
    }
    // An unknown custom class, or a class that is no widget, builds nothing.
    EXPECT_EQ(load(tree(R"({"classname": "Widget", "options": {"classname": "Nobody"}})")), nullptr);
    EXPECT_EQ(load(tree(R"({"classname": "Widget", "options": {"classname": "ComExtensionData"}})")), nullptr);
}

TEST_F(JsonLayout, SpriteFilesFollowTheJsonPath)
{
    // The image exists as "ui/white.png" while the layout asks for "white.png". The name resolves
    // only when the folder of the JSON file is put in front of it.
    writeImage("ui/white.png");
    const std::string layout = tree(R"({"classname": "Sprite", "options": {"fileName": "white.png"}})");
    folder.write("ui/screen.json", layout);
    StudioLoader* loader = StudioLoader::getInstance();
    auto* withPath = dynamic_cast<Sprite*>(loader->createNodeFromJson("ui/screen.json"));
    ASSERT_NE(withPath, nullptr);
    EXPECT_EQ(loader->getJsonPath(), "ui/");
    EXPECT_EQ(withPath->getContentSize().width, 4);
    EXPECT_EQ(studio::GUIReader::getInstance()->getFilePath(), "ui/"); // the widget readers' prefix too

    // With recording off, the "ui/" left by the first load must be cleared and not merely left
    // unchanged, in the loader and in the GUIReader. The image is then not found, yet a sprite is
    // still built, with no size.
    loader->setRecordJsonPath(false);
    auto* without = dynamic_cast<Sprite*>(loader->createNodeFromJson("ui/screen.json"));
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(loader->getJsonPath(), "");
    EXPECT_EQ(without->getContentSize().width, 0);
    EXPECT_EQ(studio::GUIReader::getInstance()->getFilePath(), "");

    // A frame the cache holds wins, without any path.
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create("ui/white.png", Rect(0, 0, 2, 3)), "white.png");
    // Recording is still off, so the name alone cannot reach the file. The height of 3 comes from
    // the 2 x 3 frame; the image itself would give 4.
    auto* framed = dynamic_cast<Sprite*>(loader->createNodeFromJson("ui/screen.json"));
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->getContentSize().height, 3);
    // The frame cache outlives this test, and a leftover "white.png" would win over files in later
    // ones.
    SpriteFrameCache::getInstance()->removeSpriteFrameByName("white.png");
}

TEST_F(JsonLayout, SubGraphsEmbedOtherLayoutsButNotThemselves)
{
    // A binary layout embedded in a JSON one, so the embedded file's own suffix has to choose how
    // it is read.
    folder.write("part.csb", convert(project("<ObjectData Name=\"part\" Tag=\"12\" />")));
    folder.write("whole.json", tree(R"({"classname": "Node", "options": {}, "children": [
        {"classname": "SubGraph", "options": {"fileName": "part.csb", "x": 3}},
        {"classname": "SubGraph", "options": {"fileName": "whole.json", "tag": 4}},
        {"classname": "SubGraph", "options": {"fileName": "../part.csb", "tag": 5}}]})"));
    // Captures from here on, so it has to exist before the load that logs.
    LogCapture log;
    Node* whole = StudioLoader::createNode("whole.json");
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->getChildrenCount(), 3u);
    // The entry gives no name, so the name comes from the embedded file's root, while the position
    // comes from the entry.
    EXPECT_EQ(whole->getChildren().at(0)->getName(), "part");
    EXPECT_EQ(whole->getChildren().at(0)->getPositionX(), 3);
    // The self-inclusion and the escaping name leave plain nodes.
    EXPECT_EQ(whole->getChildren().at(1)->getTag(), 4);
    // An inner copy of whole.json would bring three children with it; none shows that the file was
    // not opened again.
    EXPECT_EQ(whole->getChildren().at(1)->getChildrenCount(), 0u);
    EXPECT_EQ(whole->getChildren().at(2)->getTag(), 5);
    EXPECT_TRUE(log.contains("includes itself"));
}

TEST_F(JsonLayout, HostileTextBuildsNothingOrStopsDeep)
{
    const std::string cases[] = {
        "",
        "{",
        "[]",
        "null",
        R"({"nodeTree": 5})",
        R"({"nodeTree": {"classname": 5}})",
        R"({"textures": [5, "../x.plist"], "texturesPng": [], "nodeTree": {"classname": "Node"}})"};
    for (const std::string& text : cases)
        load(text); // nothing to check beyond surviving it
    EXPECT_EQ(load(""), nullptr);
    // Index 6 is the last text: a number and a climbing path among the textures and an empty
    // "texturesPng" do not keep the node from being built. A case inserted before it shifts this
    // index.
    EXPECT_NE(load(cases[6]), nullptr);

    // Built outside in, in linear time: wrapping the text 5000 times over
    // copies a gigabyte, which takes a sanitizer build most of a minute.
    std::string deep;
    // Each level opens an object and an array, so the finished text nests about 10,000 brackets
    // deep. The load must neither overflow the stack nor give up: it returns the upper nodes and
    // logs where it stopped.
    for (int i = 0; i < 5000; ++i)
        deep += R"({"classname": "Node", "children": [)";
    deep += R"({"classname": "Node", "options": {}})";
    for (int i = 0; i < 5000; ++i)
        deep += "]}";
    LogCapture log;
    Node* node = load(tree(deep));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(log.contains("limit of 64 levels of nesting"));
}

TEST_F(JsonLayout, OneDepthForTheWholeLoadAndNoDeepSecondRead)
{
    // Two layouts 40 nodes deep, the upper embedding the lower at its
    // bottom: the depth is counted across both.
    const auto chain = [](int levels, const std::string& bottom) {
        // Wraps from the bottom up: two levels around X give a node holding a node holding X, so
        // the bottom has exactly that many nodes above it.
        std::string node = bottom;
        for (int i = 0; i < levels; ++i)
            node = R"({"classname": "Node", "options": {"visible": true}, "children": [)" + node + "]}";
        return node;
    };
    // The lower file is 41 nodes deep and the upper has 40 above its embedding entry. Each stays
    // under 64 alone, and together they pass it, so a count that restarted for each file would
    // miss this.
    folder.write("lower.json", tree(chain(40, R"({"classname": "Node", "options": {}})")));
    folder.write("upper.json", tree(chain(40, R"({"classname": "SubGraph", "options": {"fileName": "lower.json"}})")));
    LogCapture log;
    Node* upper = StudioLoader::createNode("upper.json");
    ASSERT_NE(upper, nullptr);
    // The root counts as one, and each step follows the first child, the one child a chain node
    // has.
    int depth = 1;
    for (Node* node = upper; node->getChildrenCount() > 0; node = node->getChildren().at(0))
        ++depth;
    // More than 40 shows that the upper file's chain was built in full, and the next check that
    // the embedded part was cut within the shared limit.
    EXPECT_GT(depth, 40);
    EXPECT_LE(depth, StudioLoader::kMaxDepth);
    EXPECT_TRUE(log.contains("limit of 64 levels of nesting"));

    // The timeline cache reads the text of a layout file again, recursively:
    // a text of brackets must not reach it.
    folder.write("brackets.json", R"({"nodeTree": {"classname": "Node", "options": {}}, "deep": )" +
                                      std::string(200000, '[') + std::string(200000, ']') + "}");
    // The load above left its own nesting message, which must not mix with what the next load
    // logs.
    log.clear();
    // The brackets sit in a member beside "nodeTree", so the node itself is still built.
    EXPECT_NE(StudioLoader::createNode("brackets.json"), nullptr);
    EXPECT_TRUE(log.contains("brackets.json nests deeper than"));
}

TEST_F(JsonLayout, MissingFilesAreNamedInTheLog)
{
    // Both entries name files that do not exist. The load goes on past the first, so both names
    // have to turn up in one log.
    folder.write("gaps.json", tree(R"({"classname": "Node", "options": {}, "children": [
        {"classname": "SubGraph", "options": {"fileName": "gone-part.json"}},
        {"classname": "TMXTiledMap", "options": {"tmxFile": "gone-map.tmx"}}]})"));
    LogCapture log;
    ASSERT_NE(StudioLoader::createNode("gaps.json"), nullptr);
    EXPECT_TRUE(log.contains("gone-part.json"));
    EXPECT_TRUE(log.contains("gone-map.tmx"));
}

// Uses no fixture and so no GL; it makes its own scratch folder to put the language files on the
// search path.
TEST(Localization, LookupsAndWholeTableReplacement)
{
    studio_test::LayoutFolder folder;
    // Writes the items in the order given, repeated and empty keys included, so what becomes of
    // those is up to the manager that reads them.
    const auto languageFile = [&](const std::string& name,
                                  const std::vector<std::pair<std::string, std::string>>& items) {
        flatbuffers::FlatBufferBuilder b;
        std::vector<flatbuffers::Offset<studio::lang::LanguageItem>> offsets;
        // FlatBuffers cannot nest unfinished objects: the strings come before their item, the
        // items before the vector, and the vector before the root table.
        for (const auto& [key, value] : items)
            offsets.push_back(studio::lang::CreateLanguageItem(b, b.CreateString(key), b.CreateString(value)));
        b.Finish(studio::lang::CreateLanguageSet(b, b.CreateVector(offsets)));
        // The length is passed along because binary data holds zero bytes, which would end a plain
        // C string early.
        folder.write(name, std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize()));
    };
    studio::ILocalizationManager* manager = studio::getCurrentLocalizationManager();
    ASSERT_EQ(manager, studio::BinLocalizationManager::getInstance());
    // Before anything is loaded a lookup returns the key itself.
    EXPECT_EQ(manager->getLocalizedText("hello"), "hello");

    // Covers a repeated key, where the last text wins, an empty key, which is skipped, and a known
    // key whose text is empty.
    languageFile("en.lang", {{"hello", "Hello"}, {"bye", "first"}, {"bye", "Bye"}, {"", "skipped"}, {"blank", ""}});
    languageFile("fr.lang", {{"hello", "Bonjour"}});
    languageFile("empty.lang", {});
    folder.write("junk.lang", "not a language file");
    ASSERT_TRUE(manager->loadLanguageData("en.lang"));
    // "blank" gives its empty text while "unknown" gives its own key, so a found empty text is not
    // mistaken for a missing one. An empty key gives an empty string and not "skipped".
    const std::pair<const char*, const char*> lookups[] = {
        {"hello", "Hello"}, {"bye", "Bye"}, {"blank", ""}, {"", ""}, {"unknown", "unknown"}};
    for (const auto& [key, text] : lookups)
        EXPECT_EQ(manager->getLocalizedText(key), text) << key;

    ASSERT_TRUE(manager->loadLanguageData("fr.lang"));
    EXPECT_EQ(manager->getLocalizedText("hello"), "Bonjour");
    // Widgets read localised texts through the current manager.
    EXPECT_EQ(studio::WidgetReader::localizedText("hello"), "Bonjour");
    EXPECT_EQ(manager->getLocalizedText("bye"), "bye"); // the first file's entries are gone

    const char* failing[] = {"empty.lang", "junk.lang", "absent.lang"};
    for (const char* name : failing) {
        // Reloaded before each failing file so that there is a "Bonjour" to lose; without it the
        // lookup after the second and third failure would prove nothing. The last failure also
        // leaves the shared manager empty, as the test found it.
        ASSERT_TRUE(manager->loadLanguageData("fr.lang"));
        EXPECT_FALSE(manager->loadLanguageData(name)) << name;
        EXPECT_EQ(manager->getLocalizedText("hello"), "hello") << name; // left empty
    }
}

// The sample of the README's section on layout files, as it stands there.
const char* const kSettingsSample = R"({
  "engineVersion": "3.x",
  "nodeTree": {
    "classname": "Panel",
    "options": {"classname": "Panel", "name": "settings", "width": 320, "height": 200},
    "children": [
      {"classname": "Text",
       "options": {"classname": "Text", "name": "title", "x": 160, "y": 170, "text": "Settings", "fontSize": 24}},
      {"classname": "CheckBox",
       "options": {"classname": "CheckBox", "name": "sound", "x": 40, "y": 110, "selectedState": true}},
      {"classname": "Button",
       "options": {"classname": "Button", "name": "back", "x": 160, "y": 40, "text": "Back", "fontSize": 20}}
    ]
  }
}
)";

TEST_F(JsonLayout, TheReadmeSampleLoadsAsItSays)
{
    studio_test::keepSeed("json", kSettingsSample);
    folder.write("settings.json", kSettingsSample);
    LogCapture log;
    // The root entry is a "Panel", so the node must be a Layout and not only a widget.
    auto* settings = dynamic_cast<ui::Layout*>(StudioLoader::createNode("settings.json"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getName(), "settings");
    EXPECT_EQ(settings->getContentSize(), Size(320, 200));
    // The sample's entry class is "Text" where an earlier test uses "Label"; both build a
    // ui::Text.
    auto* title = dynamic_cast<ui::Text*>(settings->getChildByName("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "Settings");
    auto* sound = dynamic_cast<ui::CheckBox*>(settings->getChildByName("sound"));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->isSelected()) << "\"selectedState\": true starts the box ticked";
    auto* back = dynamic_cast<ui::Button*>(settings->getChildByName("back"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getTitleText(), "Back");
    EXPECT_EQ(back->getPosition(), Vec2(160, 40));
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// What a layout file gets wrong is said once, naming the file, the entry and
// why, with the line and column of a syntax error; what can be built still is.
TEST_F(JsonLayout, LayoutMistakesAreSaidOnceNamingTheFileAndThePlace)
{
    // The three roads differ in what they return, so each is reduced to whether it built anything,
    // which lets one table drive them all.
    const auto viaLoader = [](const std::string& file) { return StudioLoader::createNode(file) != nullptr; };
    const auto viaWidgetReader = [](const std::string& file) {
        return GUIReader::getInstance()->widgetFromJsonFile(file) != nullptr;
    };
    const auto viaTimelines = [](const std::string& file) { return StudioLoader::createTimeline(file) != nullptr; };
    // ENTRY marks the spot for the entry under test. The Text named "kept" after it gives the load
    // something good to go on to, and gives the case of two equal names its second one.
    const std::string entries = R"({"engineVersion": "3.x", "nodeTree": {"classname": "Panel",
        "options": {"classname": "Panel"}, "children": [ENTRY,
        {"classname": "Text", "options": {"classname": "Text", "name": "kept"}}]}})";
    const auto withEntry = [&](const std::string& entry) {
        std::string text = entries;
        // The 5 is the length of the word ENTRY. A copy is changed, so the template serves each
        // case afresh.
        return text.replace(text.find("ENTRY"), 5, entry);
    };
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> load;
        std::string text;
        // Whether a node or timeline comes back despite the mistake: syntax errors and wrong forms
        // give nothing, a bad entry costs only itself.
        bool builds;
        std::string line; // "FILE" stands for the file's full path
    };
    const Case cases[] = {
        {"a comma missing", viaLoader, "{\"nodeTree\": {\"classname\": \"Node\"\n  \"options\": {}}}", false,
         "StudioLoader: cannot load 'case.json': Missing a comma or '}' after an object member at line 2, column 3"},
        {"a text cut short", viaLoader, withEntry("{}").substr(0, 60), false,
         "StudioLoader: cannot load 'case.json': Missing a name for object member at line 2, column 1"},
        {"an array", viaLoader, "[1, 2]", false,
         "StudioLoader: cannot load 'case.json': the text is not one JSON object"},
        {"the older form", viaLoader, R"({"version": "1.6.0.0", "widgetTree": {"classname": "Panel"}})", false,
         "StudioLoader: cannot load 'case.json': it holds a \"widgetTree\" (read by GUIReader), not the "
         "\"nodeTree\" this loader reads"},
        {"the newer form", viaWidgetReader, kSettingsSample, false,
         "GUIReader: cannot load 'case.json': it holds a \"nodeTree\" (read by StudioLoader), not the "
         "\"widgetTree\" this reader reads"},
        {"a misspelt widget class for the widget reader", viaWidgetReader,
         R"({"version": "1.6.0.0", "widgetTree": {"classname": "Panel", "options": {}, "children": [
             {"classname": "Buton", "options": {"name": "play"}}]}})",
         true, "GUIReader: case.json: an entry of class \"Buton\" names no widget class; it is left out"},
        {"a syntax error for the widget reader", viaWidgetReader, "{\"widgetTree\": {\n\n  \"classname\": Panel}}",
         false, "GUIReader: cannot load 'case.json': Invalid value at line 3, column 16"},
        {"a syntax error for the timelines", viaTimelines, "{\"action\": {\"duration\": 10,}}", false,
         "ActionTimelineCache: cannot load 'case.json': Missing a name for object member at line 1, column 28"},
        {"a widget entry without its options' class name", viaLoader,
         withEntry(R"({"classname": "Button", "options": {"name": "play", "text": "Play"}})"), true,
         "StudioLoader: FILE: the \"Button\" entry named \"play\" has no \"classname\" in its \"options\"; it is "
         "left out"},
        {"a misspelt class", viaLoader, withEntry(R"({"classname": "Buton", "options": {"classname": "Buton"}})"), true,
         "StudioLoader: FILE: the \"Buton\" entry names a class no loader builds; it is left out"},
        {"no class", viaLoader, withEntry(R"({"options": {"name": "lost"}})"), true,
         "StudioLoader: FILE: an entry named \"lost\" has no \"classname\"; it is left out"},
        {"two widgets of one name", viaLoader,
         withEntry(R"({"classname": "Text", "options": {"classname": "Text", "name": "kept"}})"), true,
         "StudioLoader: case.json: two children of 'default' are named 'kept'; getChildByName finds the first"},
        {"two widgets of one name for the widget reader", viaWidgetReader,
         R"({"version": "1.6.0.0", "widgetTree": {"classname": "Panel", "options": {"name": "menu"}, "children": [
             {"classname": "Button", "options": {"name": "play"}},
             {"classname": "Button", "options": {"name": "play"}}]}})",
         true, "GUIReader: case.json: two children of 'menu' are named 'play'; getChildByName finds the first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        studio_test::keepSeed("json", c.text);
        folder.write("case.json", c.text);
        std::string line = c.line;
        // The file is written before this, since its full path can be looked up only once it
        // exists.
        if (line.find("FILE") != std::string::npos)
            line.replace(line.find("FILE"), 4, FileUtils::getInstance()->fullPathForFilename("case.json"));
        LogCapture log;
        EXPECT_EQ(c.load("case.json"), c.builds);
        // Compares the whole list, so a second line fails the check as much as a wrong one.
        EXPECT_EQ(log.lines(), std::vector<std::string>{line});
        // Said once: the same file again adds nothing.
        log.clear();
        // Drops the loader and the cached timelines so that the second call reads the file again.
        // The silence asked for below then comes from remembering what was said, not from skipping
        // the work.
        StudioLoader::destroyInstance();
        studio::timeline::ActionTimelineCache::destroyInstance();
        EXPECT_EQ(c.load("case.json"), c.builds);
        // Silence the second time is asked only of files that build; those that fail are checked
        // just for failing again.
        if (c.builds)
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        // Each case rewrites the same file name, so what FileUtils cached about it is dropped
        // before the next one.
        FileUtils::getInstance()->purgeCachedEntries();
    }
}
