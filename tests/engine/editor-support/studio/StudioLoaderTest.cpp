/*
 * Converts small project files to binary layouts, loads them through StudioLoader and checks the
 * nodes, callbacks, timelines and log. The object() and root() helpers write XML, the fixture's
 * layout() converts it and stores it in a scratch folder, and the loader then finds it by name.
 * Readers registered below under custom class names put handlers, list views and callback-carrying
 * widgets into those layouts. Later tests measure limits instead: self-inclusion, nesting depth,
 * load budgets and growth in time. Layouts the XML helpers do not express are built directly with
 * FlatBuffers.
 */
#include "engine/actions/ActionManager.h"
#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/editor-support/studio/components/ComAudio.h"
#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/node-readers/NodeReader.h"
#include "engine/editor-support/studio/node-readers/NodeReaderProtocol.h"
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/editor-support/studio/loader/WidgetCallBackHandlerProtocol.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/scene/Sprite.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/TabControl.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/Growth.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ge;
using studio_test::convert;
using studio_test::dataOf;
using studio_test::project;
namespace csb = ge::studio::csb;
namespace fb = flatbuffers;

namespace {

// A node that supplies callbacks named "go" and records every name asked.
class TestHandler : public Node, public studio::WidgetCallBackHandlerProtocol {
public:
    static TestHandler* create()
    {
        auto* handler = new TestHandler();
        handler->init();
        // The count of one from new passes to the autorelease pool, so callers that need the
        // handler for longer retain it or add it to a parent.
        handler->autorelease();
        return handler;
    }
    ui::Widget::TouchCallback findTouchCallback(const std::string& name) override
    {
        // Recorded before the name is compared, so lookups that find nothing show up too. The
        // prefix tells which of the three kinds was asked for.
        asked.push_back("touch " + name);
        return name == "go" ? ui::Widget::TouchCallback([](Ref*, ui::Widget::TouchEventType) {}) : nullptr;
    }
    ui::Widget::ClickCallback findClickCallback(const std::string& name) override
    {
        asked.push_back("click " + name);
        // The callback holds this handler by plain pointer, so it must not be called once the
        // handler is gone.
        return name == "go" ? ui::Widget::ClickCallback([this](Ref*) { ++clicks; }) : nullptr;
    }
    ui::Widget::StudioEventCallback findEventCallback(const std::string& name) override
    {
        asked.push_back("event " + name);
        return name == "go" ? ui::Widget::StudioEventCallback([](Ref*, int) {}) : nullptr;
    }
    // In the order of the lookups, which lets tests check the order of binding as well as the
    // names.
    std::vector<std::string> asked;
    int clicks = 0;
};

// Test readers, found through custom class names: a handler node, a list
// view, and a widget that carries the callback named in its table.
template <class Make>
class TestReader : public Ref, public studio::NodeReaderProtocol {
public:
    // Options are written and applied by NodeReader, so the table these readers meet is a
    // WidgetOptions table. CallbackWidgetReader's cast relies on this.
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(const tinyxml2::XMLElement* element,
                                                                         flatbuffers::FlatBufferBuilder* b) override
    {
        return studio::NodeReader::getInstance()->createOptionsWithFlatBuffers(element, b);
    }
    void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options) override
    {
        studio::NodeReader::getInstance()->setPropsWithFlatBuffers(node, options);
    }
    // The Make parameter decides only the class of the node; the properties are then set as for a
    // plain node.
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override
    {
        Node* node = Make::make();
        setPropsWithFlatBuffers(node, options);
        return node;
    }
    // Each instantiation has its own reader, made on the first call. It is a static object and not
    // made with new, so its reference count must not be released down to zero.
    static Ref* instance()
    {
        static TestReader reader;
        return &reader;
    }
};

// Supplies the node for a reader that puts a callback handler anywhere in a layout, as its root or
// as a child.
struct MakeHandler {
    static Node* make() { return TestHandler::create(); }
};
// A ListView accepts only widgets as items, which gives a test a parent that refuses some of its
// children.
struct MakeList {
    static Node* make() { return ui::ListView::create(); }
};
// The callback is in the node's custom property: "type name".
struct MakeCallbackWidget {
    static Node* make() { return ui::Widget::create(); }
};

// Overrides creation so that the widget already carries its callback type and name when the loader
// receives it and looks for a handler to bind.
class CallbackWidgetReader : public TestReader<MakeCallbackWidget> {
public:
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override
    {
        auto* widget = ui::Widget::create();
        setPropsWithFlatBuffers(widget, options);
        // Valid because createOptionsWithFlatBuffers, inherited from TestReader, wrote this table
        // through NodeReader.
        const auto* common = reinterpret_cast<const csb::WidgetOptions*>(options);
        const std::string property = common->customProperty() ? common->customProperty()->str() : "";
        // Splits at the first space: "Click go" gives the type "Click" and the name "go". Without
        // a space neither is set, and the widget asks for no callback.
        const std::size_t space = property.find(' ');
        if (space != std::string::npos) {
            widget->setCallbackType(property.substr(0, space));
            widget->setCallbackName(property.substr(space + 1));
        }
        return widget;
    }
    // Hides the base class's instance(), which would return a plain TestReader whose widgets carry
    // no callback.
    static Ref* instance()
    {
        static CallbackWidgetReader reader;
        return &reader;
    }
};

// A class the factory can build but that does not implement NodeReaderProtocol, for the entry that
// must be dropped.
Ref* notAReader()
{
    return Node::create();
}

// The loader looks for the custom class name with "Reader" appended: "TestList" finds
// "TestListReader". That is why the class "TestNotAReader" is registered with the word twice.
const ObjectFactory::TypeEntry testReaders[] = {
    {"TestHandlerReader", &TestReader<MakeHandler>::instance},
    {"TestListReader", &TestReader<MakeList>::instance},
    {"TestWidgetReader", &CallbackWidgetReader::instance},
    {"TestNotAReaderReader", &notAReader},
};

// One child entry as XML. Attributes and inner elements are pasted in unescaped, and the Children
// element is left out when there are none. Calls nest, so a tree is written as object(...,
// object(...)).
std::string object(const std::string& attributes, const std::string& children = "", const std::string& inner = "")
{
    return "<AbstractNodeData " + attributes + ">" + inner +
           (children.empty() ? "" : "<Children>" + children + "</Children>") + "</AbstractNodeData>";
}

// The same for the file's top object, which differs only in its element name.
std::string root(const std::string& attributes, const std::string& children = "", const std::string& inner = "")
{
    return "<ObjectData " + attributes + ">" + inner +
           (children.empty() ? "" : "<Children>" + children + "</Children>") + "</ObjectData>";
}

// Copies the bytes out, so the result stays valid after the builder is gone. The builder must be
// finished first.
std::string bytesOf(fb::FlatBufferBuilder& b)
{
    return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
}

// Options holds its payload as an untyped OptionData offset, so the typed offset is rewrapped
// through its raw value. The options themselves are all defaults.
fb::Offset<csb::Options> widgetOptions(fb::FlatBufferBuilder& b)
{
    return csb::CreateOptions(b, fb::Offset<csb::OptionData>(csb::CreateWidgetOptions(b).o));
}

// A tab control whose one tab holds a panel holding a tab control, levels deep.
std::string nestedTabs(int levels)
{
    fb::FlatBufferBuilder b;
    // Null at first, so the innermost panel gets no children.
    fb::Offset<csb::NodeTree> inner;
    // Works from the inside out, because FlatBuffers needs a child finished before the table that
    // refers to it. Each round adds two tree nodes, a tab control and the panel in its tab, which
    // is why the depth checks count two for each level.
    for (int i = 0; i < levels; ++i) {
        std::vector<fb::Offset<csb::NodeTree>> children;
        if (!inner.IsNull())
            children.push_back(inner);
        auto panelOptions = csb::CreatePanelOptions(b, csb::CreateWidgetOptions(b));
        auto panel = csb::CreateNodeTree(b, b.CreateString("Panel"), b.CreateVector(children),
                                         csb::CreateOptions(b, fb::Offset<csb::OptionData>(panelOptions.o)));
        auto header = csb::CreateTabHeaderOption(b, csb::CreateWidgetOptions(b));
        std::vector<fb::Offset<csb::TabItemOption>> items{csb::CreateTabItemOption(b, header, panel)};
        auto control =
            csb::CreateTabControlOption(b, csb::CreateWidgetOptions(b), 0, 50, 20, 0, 0, true, b.CreateVector(items));
        // This control becomes the content of the next round's panel; after the last round it is
        // the outermost one and the root of the file.
        inner = csb::CreateNodeTree(b, b.CreateString("TabControl"), 0,
                                    csb::CreateOptions(b, fb::Offset<csb::OptionData>(control.o)));
    }
    b.Finish(csb::CreateCsbRoot(b, 0, 0, 0, inner));
    return bytesOf(b);
}

// Tab controls nested in the tree below the node, along first tabs.
int tabNesting(Node* node)
{
    // The loop ends at the first node that is not a tab control, and also at null, for which the
    // dynamic_cast gives null. A control cut off before its tabs were filled is still counted.
    int levels = 0;
    while (auto* control = dynamic_cast<ui::TabControl*>(node)) {
        ++levels;
        ui::Layout* content = control->getTabCount() > 0 ? control->getTabContainer(0) : nullptr;
        node = content && content->getChildrenCount() > 0 ? content->getChildren().at(0) : nullptr;
    }
    return levels;
}

// Fixture for the binary layouts. GoogleTest runs TearDown before destroying the folder member, so
// the loader goes while the scratch folder still exists.
class StudioLoad : public SceneGLFixture {
protected:
    void TearDown() override
    {
        StudioLoader::destroyInstance();
        SceneGLFixture::TearDown();
    }
    // Takes XML to a loadable file in one step. The conversion also keeps the project text and its
    // bytes as fuzz seeds.
    std::string layout(const std::string& name, const std::string& objectData, const std::string& animation = "")
    {
        return folder.write(name, convert(project(objectData, animation)));
    }

    studio_test::LayoutFolder folder;
};

} // namespace

TEST_F(StudioLoad, FileSuffixPicksTheRoad)
{
    // Each file gets its own tag, so the tag of the loaded node proves which file was read.
    layout("screen.csb", root("Tag=\"1\""));
    const std::string json = R"({"nodeTree": {"classname": "Node", "options": {"tag": 2}}})";
    folder.write("screen.json", json);
    folder.write("screen.ExportJson", R"({"nodeTree": {"classname": "Node", "options": {"tag": 3}}})");
    folder.write("screen.CSB", convert(project(root("Tag=\"4\""))));
    folder.write("screen", convert(project(root("Tag=\"5\""))));
    const std::pair<const char*, int> cases[] = {
        {"screen.csb", 1},  {"screen.json", 2}, {"screen.ExportJson", 3},
        {"screen.CSB", -1}, {"screen", -1},     {"missing.csb", -1},
    };
    // The files "screen.CSB" and "screen" hold valid layout bytes, so their failure is down to the
    // name: the suffix is compared with its case, and the content is not examined to make up for
    // it.
    for (const auto& [name, tag] : cases) {
        Node* node = StudioLoader::createNode(name);
        EXPECT_EQ(node ? node->getTag() : -1, tag) << name;
    }
    int seen = 0;
    // The overload with a callback builds from binary layouts only: the JSON file that loaded
    // above gives null here.
    EXPECT_EQ(StudioLoader::createNode("screen.json", [&](Ref*) { ++seen; }), nullptr);
    EXPECT_NE(StudioLoader::createNode("screen.csb", [&](Ref*) { ++seen; }), nullptr);
    EXPECT_EQ(StudioLoader::createNodeWithVisibleSize("missing.csb"), nullptr);
    Node* sized = StudioLoader::createNodeWithVisibleSize("screen.csb");
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->getContentSize().width, director->getVisibleSize().width);
}

TEST_F(StudioLoad, VisibleSizeLaysOutRelativeChildren)
{
    // Position and width are enabled as percentages and the height is not. On a visible area 800
    // wide, X = 0.5 puts the child at 400 with a width of 400.
    layout(
        "relative.csb",
        root(
            "",
            object(
                R"(Name="centred" PositionPercentXEnabled="True" PositionPercentYEnabled="True" PercentWidthEnabled="True")",
                "", R"(<PrePosition X="0.5" Y="0.25" /><PreSize X="0.5" Y="0" /><Size X="10" Y="10" />)")));
    Node* screen = StudioLoader::createNodeWithVisibleSize("relative.csb");
    ASSERT_NE(screen, nullptr);
    const Size visible = director->getVisibleSize();
    Node* centred = screen->getChildByName("centred");
    ASSERT_NE(centred, nullptr);
    EXPECT_EQ(centred->getPosition(), Vec2(visible.width * 0.5f, visible.height * 0.25f));
    EXPECT_EQ(centred->getContentSize().width, visible.width * 0.5f);
    // PreSize gives 0 for Y, but percent height is not enabled, so the fixed height of 10 stands.
    EXPECT_EQ(centred->getContentSize().height, 10);
    // Without the visible size the layout is not run.
    EXPECT_EQ(StudioLoader::createNode("relative.csb")->getChildByName("centred")->getPosition(), Vec2(0, 0));
}

TEST_F(StudioLoad, NodeTreePropertyByProperty)
{
    // The expected values differ from a new node's defaults wherever they can, so a property that
    // was not applied does not pass unnoticed.
    layout(
        "tree.csb",
        root(
            "Name=\"root\"",
            object(
                R"(Name="hero" ActionTag="12" Tag="7" ZOrder="3" RotationSkewX="10" Alpha="128" UserData="tall" VisibleForFrame="False" HorizontalEdge="BothEdge" VerticalEdge="TopEdge" LeftMargin="4" TopMargin="6")",
                "",
                R"(<Position X="10" Y="20" /><Scale ScaleX="2" ScaleY="1" /><AnchorPoint ScaleX="0.5" ScaleY="0.7" />
                          <CColor A="255" R="255" G="0" B="255" /><Size X="30" Y="40" />)") +
                object("Name=\"centred\"", "", "<AnchorPoint ScaleX=\"0.5\" ScaleY=\"0.5\" />")));
    Node* tree = StudioLoader::createNode("tree.csb");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getName(), "root");
    Node* hero = tree->getChildByName("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->getPosition(), Vec2(10, 20));
    EXPECT_EQ(hero->getScaleX(), 2);
    EXPECT_EQ(hero->getScaleY(), 1);
    EXPECT_EQ(hero->getRotationSkewX(), 10);
    EXPECT_EQ(hero->getAnchorPoint(), Vec2(0.5f, 0.7f));
    EXPECT_EQ(hero->getLocalZOrder(), 3);
    EXPECT_FALSE(hero->isVisible());
    EXPECT_EQ(hero->getContentSize().width, 30);
    EXPECT_EQ(hero->getOpacity(), 128);
    EXPECT_EQ(hero->getColor(), Color3B(255, 0, 255));
    EXPECT_EQ(hero->getTag(), 7);
    // Neither cascade flag is written in the project file; loading turns both on.
    EXPECT_TRUE(hero->isCascadeColorEnabled());
    EXPECT_TRUE(hero->isCascadeOpacityEnabled());
    // Besides the node's own fields, the entry's UserData and action tag are carried by a
    // component found under this fixed name.
    auto* extension = dynamic_cast<studio::ComExtensionData*>(hero->getComponent("ComExtensionData"));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getCustomProperty(), "tall");
    EXPECT_EQ(extension->getActionTag(), 12);
    auto* layoutComponent = dynamic_cast<ui::LayoutComponent*>(hero->getComponent(ui::LayoutComponent::NAME));
    ASSERT_NE(layoutComponent, nullptr);
    // An entry held at both edges comes out as Center in the component.
    EXPECT_EQ(layoutComponent->getHorizontalEdge(), ui::LayoutComponent::HorizontalEdge::Center);
    EXPECT_EQ(layoutComponent->getVerticalEdge(), ui::LayoutComponent::VerticalEdge::Top);
    EXPECT_EQ(layoutComponent->getLeftMargin(), 4);
    EXPECT_EQ(layoutComponent->getTopMargin(), 6);
    // An anchor of (0.5, 0.5) is not applied: a plain node keeps its own.
    EXPECT_EQ(tree->getChildByName("centred")->getAnchorPoint(), Vec2(0, 0));
}

TEST_F(StudioLoad, NodeReaderReplacesTheExtensionAndBindsLayoutOnlyWhenWritten)
{
    flatbuffers::FlatBufferBuilder b;
    const csb::Position position(3, 4);
    // The table is finished as the root of its own buffer, without the tree around it. The 5 is
    // the action tag checked below, and no layout component is written.
    b.Finish(csb::CreateWidgetOptions(b, b.CreateString("bare"), 5, nullptr, 0, true, 255, 0, &position));
    const studio_test::LayoutFolder unused;
    // The table pointer below points into this string, so the string has to outlive each use of
    // it.
    const std::string bytes(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
    const auto* table =
        reinterpret_cast<const flatbuffers::Table*>(flatbuffers::GetRoot<csb::WidgetOptions>(bytes.data()));
    auto* reader = studio::NodeReader::getInstance();
    // Outside a layout there are no bytes to verify the table against.
    EXPECT_EQ(reader->createNodeWithFlatBuffers(table), nullptr);

    Node* node = Node::create();
    // Applied twice on purpose: the second pass must replace the extension component and not add
    // another.
    reader->setPropsWithFlatBuffers(node, table);
    reader->setPropsWithFlatBuffers(node, table);
    EXPECT_EQ(node->getPosition(), Vec2(3, 4));
    // A LayoutComponent appears only when the options hold one.
    EXPECT_EQ(node->getComponent(ui::LayoutComponent::NAME), nullptr);
    auto* extension = dynamic_cast<studio::ComExtensionData*>(node->getComponent("ComExtensionData"));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getActionTag(), 5);
    // Removing one component and finding none left is what shows that the second pass did not
    // leave a duplicate.
    node->removeComponent("ComExtensionData");
    EXPECT_EQ(node->getComponent("ComExtensionData"), nullptr); // there was exactly one
}

TEST_F(StudioLoad, CallbackSeesEachChildAfterItsSubtree)
{
    // The tree is root with a and b, and a with a1 and a2.
    layout("three.csb", root("Name=\"root\"", object("Name=\"a\"", object("Name=\"a1\"") + object("Name=\"a2\"")) +
                                                  object("Name=\"b\"")));
    std::vector<std::string> seen;
    Node* tree = StudioLoader::createNode("three.csb", [&](Ref* ref) {
        auto* node = static_cast<Node*>(ref);
        // Each node is already in its parent when the callback sees it.
        seen.push_back(node->getName() + (node->getParent() ? "+" : "-"));
    });
    ASSERT_NE(tree, nullptr);
    // Children come before their parent and siblings in file order. The root is not reported: the
    // caller gets it as the return value.
    EXPECT_EQ(seen, (std::vector<std::string>{"a1+", "a2+", "a+", "b+"}));
}

TEST_F(StudioLoad, ListViewTakesWidgetsOnlyAndTheCallbackSeesTheRest)
{
    // "plain" has no custom class and becomes an ordinary node, which a list cannot hold as an
    // item. "item" goes through the test reader and is a widget.
    layout("list.csb", root("CustomClassName=\"TestList\"",
                            object("Name=\"plain\"") + object("Name=\"item\" CustomClassName=\"TestWidget\"")));
    std::vector<std::string> seen;
    Node* tree =
        StudioLoader::createNode("list.csb", [&](Ref* ref) { seen.push_back(static_cast<Node*>(ref)->getName()); });
    auto* list = dynamic_cast<ui::ListView*>(tree);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItems().size(), 1u);
    EXPECT_EQ(list->getItems().at(0)->getName(), "item");
    // The callback gets "plain" as well, although the list did not take it, so the callback is no
    // proof that a node is in the tree.
    EXPECT_EQ(seen, (std::vector<std::string>{"plain", "item"}));
}

TEST_F(StudioLoad, CustomClassNamesPickTheirReaderOrDropTheEntry)
{
    // Three ways to have no usable reader: no class registered under the name, a registered class
    // that is not a reader, and an object type the format does not know. Good entries stand before
    // and after them, so a bad one must not end the loop.
    layout("custom.csb",
           root("", object("Name=\"handler\" CustomClassName=\"TestHandler\"") +
                        object("Name=\"nobody\" CustomClassName=\"Nobody\"", object("Name=\"lost child\"")) +
                        object("Name=\"impostor\" CustomClassName=\"TestNotAReader\"") +
                        object("Name=\"unknown\" ctype=\"MysteryObjectData\"") + object("Name=\"kept\"")));
    Node* tree = StudioLoader::createNode("custom.csb");
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(dynamic_cast<TestHandler*>(tree->getChildByName("handler")), nullptr);
    EXPECT_EQ(tree->getChildByName("nobody"), nullptr);
    EXPECT_EQ(tree->getChildByName("impostor"), nullptr);
    EXPECT_EQ(tree->getChildByName("unknown"), nullptr);
    EXPECT_NE(tree->getChildByName("kept"), nullptr);
    // The count also shows that the child of the dropped "nobody" entry went with it and was not
    // moved up to the root.
    EXPECT_EQ(tree->getChildrenCount(), 2u);
}

TEST_F(StudioLoad, BindCallbackByType)
{
    TestHandler* handler = TestHandler::create();
    ui::Widget* widget = ui::Widget::create();
    StudioLoader* loader = StudioLoader::getInstance();
    // Types are matched with their case, so "click" binds nothing. A known type still fails when
    // the handler has no callback of that name.
    const struct {
        const char* name;
        const char* type;
        bool bound;
    } cases[] = {
        {"go", "Click", true}, {"go", "Touch", true},    {"go", "Event", true}, {"go", "click", false},
        {"go", "", false},     {"nope", "Click", false}, {"", "Click", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loader->bindCallback(c.name, c.type, widget, handler), c.bound) << c.name << " " << c.type;
    // A node that does not implement the handler protocol and no handler at all both give false,
    // not a crash.
    EXPECT_FALSE(loader->bindCallback("go", "Click", widget, Node::create()));
    EXPECT_FALSE(loader->bindCallback("go", "Click", widget, nullptr));
}

TEST_F(StudioLoad, WidgetsBindToTheHandlerAboveThemForOneFileOnly)
{
    // The handler is not the file's root: it must not outlive its file.
    layout("inner-handler.csb", root("", object("Name=\"h\" CustomClassName=\"TestHandler\"") +
                                             object("CustomClassName=\"TestWidget\" UserData=\"Click go\"")));
    layout("later.csb", root("CustomClassName=\"TestWidget\" UserData=\"Click go\""));
    // The handler is the widget's sibling and comes earlier in the file, so it is already current
    // when the widget is bound.
    Node* first = StudioLoader::createNode("inner-handler.csb");
    ASSERT_NE(first, nullptr);
    auto* handler = static_cast<TestHandler*>(first->getChildByName("h"));
    EXPECT_EQ(handler->asked, (std::vector<std::string>{"click go"}));
    // The handler belongs to this tree. Retaining the tree keeps the handler readable after the
    // second load.
    first->retain();
    EXPECT_NE(StudioLoader::createNode("later.csb"), nullptr);
    // The widget in later.csb also wants "Click go"; had the old handler still been current, a
    // second entry would stand here.
    EXPECT_EQ(handler->asked.size(), 1u);
    first->release();

    // A root handler binds its own subtree and is gone after its file.
    layout("root-handler.csb", root("CustomClassName=\"TestHandler\"",
                                    object("CustomClassName=\"TestWidget\" UserData=\"Touch go\"") +
                                        object("CustomClassName=\"TestWidget\" UserData=\"Event nope\"")));
    auto* rootHandler = dynamic_cast<TestHandler*>(StudioLoader::createNode("root-handler.csb"));
    ASSERT_NE(rootHandler, nullptr);
    // The second widget's name finds nothing, yet it was asked for, in file order. A root handler
    // therefore serves its whole subtree.
    EXPECT_EQ(rootHandler->asked, (std::vector<std::string>{"touch go", "event nope"}));
    EXPECT_NE(StudioLoader::createNode("later.csb"), nullptr);
    EXPECT_EQ(rootHandler->asked.size(), 2u);
}

TEST_F(StudioLoad, CallbacksMayDestroyTheLoaderOrMoveNodes)
{
    // The callback sees a1, a, b and c, in that order, and disturbs the load at the first and the
    // third.
    layout("busy.csb", root("Name=\"root\"",
                            object("Name=\"a\"", object("Name=\"a1\"")) + object("Name=\"b\"") + object("Name=\"c\"")));
    int calls = 0;
    Node* tree = StudioLoader::createNode("busy.csb", [&](Ref* ref) {
        auto* node = static_cast<Node*>(ref);
        // Destroys the loader in the middle of its own build. The build must finish without
        // touching the freed instance's state.
        if (++calls == 1)
            StudioLoader::destroyInstance();
        // Takes a node out of the parent whose children are still being built, so the walk cannot
        // rely on the parent's child list to find its place.
        if (node->getName() == "b")
            node->removeFromParent();
    });
    ASSERT_NE(tree, nullptr);
    // All four calls arrive: neither the lost loader nor the removed sibling ends the walk, and c
    // is still built after b.
    EXPECT_EQ(calls, 4);
    EXPECT_NE(tree->getChildByName("c"), nullptr);
    EXPECT_EQ(tree->getChildByName("b"), nullptr);
    // A fresh loader afterwards.
    EXPECT_NE(StudioLoader::createNode("busy.csb"), nullptr);
}

TEST_F(StudioLoad, EmbeddedLayoutRunsItsTimelinePausedAtTheStart)
{
    // The timeline moves the node with action tag 5 from x = 0 to x = 100 over ten frames, so its
    // position shows which frame has been applied.
    layout("inner.csb", root("Name=\"inner root\"", object("Name=\"mover\" ActionTag=\"5\"")),
           R"(<Animation Duration="10" Speed="1"><Timeline ActionTag="5" Property="Position">
                <PointFrame FrameIndex="0" X="0" Y="0" /><PointFrame FrameIndex="10" X="100" Y="0" /></Timeline></Animation>)");
    // Entries name project files ending in .csd, and the loader reads the .csb of the same name.
    // The four entries are a good file, a missing one, a path that climbs out, and a sound.
    layout("outer.csb",
           root("", object("Name=\"embed\" Tag=\"3\" InnerActionSpeed=\"2\" ctype=\"ProjectNodeObjectData\"", "",
                           "<Position X=\"5\" Y=\"6\" /><FileData Type=\"Normal\" Path=\"inner.csd\" />") +
                        object("Name=\"missing\" ctype=\"ProjectNodeObjectData\"", "",
                               "<Position X=\"7\" Y=\"8\" /><FileData Path=\"gone.csd\" />") +
                        object("Name=\"escape\" ctype=\"ProjectNodeObjectData\"", "",
                               "<FileData Path=\"../../outer.csd\" />") +
                        object("Name=\"sound\" ctype=\"SimpleAudioObjectData\"")));
    LogCapture log;
    Node* tree = StudioLoader::createNode("outer.csb");
    ASSERT_NE(tree, nullptr);
    Node* embed = tree->getChildByName("embed");
    ASSERT_NE(embed, nullptr);
    EXPECT_EQ(embed->getTag(), 3);
    EXPECT_EQ(embed->getPosition(), Vec2(5, 6));
    ASSERT_NE(embed->getChildByName("mover"), nullptr);
    // The timeline counts as a running action even while it is paused.
    ASSERT_EQ(embed->getNumberOfRunningActions(), 1);
    // The timeline takes the node's tag when it starts on it.
    auto* timeline =
        dynamic_cast<studio::timeline::ActionTimeline*>(embed->getActionManager()->getActionByTag(3, embed));
    ASSERT_NE(timeline, nullptr);
    // The speed comes from the entry's InnerActionSpeed of 2, not from the 1 written in the
    // embedded animation.
    EXPECT_EQ(timeline->getTimeSpeed(), 2.0f);
    EXPECT_FALSE(timeline->isPlaying());
    EXPECT_EQ(timeline->getCurrentFrame(), 0);
    // Starting at frame 0 has already applied that frame's position.
    EXPECT_EQ(embed->getChildByName("mover")->getPosition(), Vec2(0, 0));

    // A missing file: an empty node with the entry's own properties.
    Node* missing = tree->getChildByName("missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getPosition(), Vec2(7, 8));
    EXPECT_EQ(missing->getChildrenCount(), 0u);
    // Without an embedded file there is no timeline to run.
    EXPECT_EQ(missing->getNumberOfRunningActions(), 0);
    // A name that climbs out of the resource folders is not followed.
    ASSERT_NE(tree->getChildByName("escape"), nullptr);
    // The path leads towards a file name that does exist in the folder, outer.csb, so an empty
    // node shows that the climbing path was refused.
    EXPECT_EQ(tree->getChildByName("escape")->getChildrenCount(), 0u);
    EXPECT_TRUE(log.contains("outside the resource folders"));
    // A sound entry: an empty node carrying its audio component under the
    // name timeline play frames look for.
    Node* sound = tree->getChildByName("sound");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getChildrenCount(), 0u);
    EXPECT_NE(dynamic_cast<studio::ComAudio*>(sound->getComponent("playable_extension")), nullptr);
}

TEST_F(StudioLoad, LayoutsThatIncludeThemselvesAreCut)
{
    // Two shapes of loop: a file that embeds itself, and two files that embed each other.
    const std::string self = "<FileData Path=\"self.csd\" />";
    layout("self.csb", root("Name=\"self\"", object("Name=\"again\" ctype=\"ProjectNodeObjectData\"", "", self)));
    layout("a.csb", root("Name=\"a\"",
                         object("Name=\"to b\" ctype=\"ProjectNodeObjectData\"", "", "<FileData Path=\"b.csd\" />")));
    layout("b.csb", root("Name=\"b\"",
                         object("Name=\"to a\" ctype=\"ProjectNodeObjectData\"", "", "<FileData Path=\"a.csd\" />")));
    LogCapture log;
    Node* tree = StudioLoader::createNode("self.csb");
    ASSERT_NE(tree, nullptr);
    Node* again = tree->getChildByName("again");
    ASSERT_NE(again, nullptr);
    // The entry keeps its node and its name; only the content of the repeated file is missing.
    EXPECT_EQ(again->getChildrenCount(), 0u); // the inner copy is left out
    EXPECT_TRUE(log.contains("includes itself"));

    Node* a = StudioLoader::createNode("a.csb");
    ASSERT_NE(a, nullptr);
    Node* b = a->getChildByName("to b");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->getChildByName("to a"), nullptr);
    // The loop is noticed through another file as well: a holds b, and b holds an empty node where
    // a would come again. Comparing a file only with its direct parent would miss this.
    EXPECT_EQ(b->getChildByName("to a")->getChildrenCount(), 0u);
}

TEST_F(StudioLoad, LayoutsThatMultiplyStopAtTheBudget)
{
    // Three levels, each embedding the next fifty times: 127,550 nodes, each
    // counting its bytes.
    for (int level = 0; level < 3; ++level) {
        // Levels 0 and 1 hold fifty entries naming the next file, and level 2 holds fifty plain
        // nodes. That makes 50 + 2,500 + 125,000 nodes from three small files, none of which
        // includes itself, so the check for loops does not help.
        std::string entries;
        for (int i = 0; i < 50; ++i)
            entries += level == 2 ? object("")
                                  : object("ctype=\"ProjectNodeObjectData\"", "",
                                           "<FileData Path=\"level" + std::to_string(level + 1) + ".csd\" />");
        layout("level" + std::to_string(level) + ".csb", root("", entries));
    }
    LogCapture log;
    Node* top = StudioLoader::createNode("level0.csb");
    // Passing the budget cuts the tree short but still returns it.
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(log.contains("MB (128 MB and 128 bytes for each byte of the"));
    // A later load starts counting afresh.
    log.clear();
    // The node count shows that the second load was not charged for the first.
    EXPECT_EQ(StudioLoader::createNode("level2.csb")->getChildrenCount(), 50u);
    EXPECT_FALSE(log.contains("passes its limit"));
}

// Every node of a layout cascades its colour and opacity; each item added
// takes them alone, so a layout of many items loads in time linear in them.
TEST_F(StudioLoad, ManyItemsLoadInLinearTime)
{
    // Both sizes are written before the measurement, which loads 1000 items and then four times as
    // many.
    for (int items : {1000, 4000}) {
        std::string entries;
        for (int i = 0; i < items; ++i)
            entries += object("Name=\"item" + std::to_string(i) + "\"");
        layout("items" + std::to_string(items) + ".csb", root("", entries));
    }
    const double ratio = test::growthOverFourTimesTheInput(1000, [](int items) {
        // Frees the nodes of each run within that run, so they do not pile up and weigh on the
        // next measurement.
        AutoreleasePool pool("layout growth");
        Node* top = StudioLoader::createNode("items" + std::to_string(items) + ".csb");
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->getChildrenCount(), std::size_t(items));
    });
    // Over four times the input, linear work grows about fourfold and quadratic work about
    // sixteenfold.
    EXPECT_LT(ratio, test::kLinearGrowthLimit);
}

TEST_F(StudioLoad, TabContentsNestWithinTheDepthOfTheWholeBuild)
{
    // Each tab's content is built apart from the layout's tree, so only a
    // count across every road into the walk bounds it.
    folder.write("tabs.csb", nestedTabs(400));
    LogCapture log;
    Node* tabs = StudioLoader::createNode("tabs.csb");
    ASSERT_NE(tabs, nullptr);
    const int levels = tabNesting(tabs);
    // A lower bound, so that a load which stops right at the start does not pass.
    EXPECT_GT(levels, 8);
    // Each level costs two steps of depth, the control and its panel, so a limit of 64 leaves room
    // for at most 32 levels.
    EXPECT_LE(2 * levels, StudioLoader::kMaxDepth);
    EXPECT_TRUE(log.contains("limit of 64 levels of nesting"));

    // Tab controls inside an embedded layout count from the host's depth.
    std::string chain = object("ctype=\"ProjectNodeObjectData\"", "", "<FileData Path=\"tabs.csd\" />");
    // Thirty plain nodes around the embedding entry, which puts it 31 steps below the root of
    // host.csb.
    for (int i = 0; i < 30; ++i)
        chain = object("", chain);
    layout("host.csb", root("", chain));
    Node* host = StudioLoader::createNode("host.csb");
    ASSERT_NE(host, nullptr);
    Node* embedded = host;
    // Goes down those 31 steps; it arrives at the embedded file's root, which is its outermost tab
    // control.
    for (int i = 0; i < 31 && embedded; ++i)
        embedded = embedded->getChildrenCount() > 0 ? embedded->getChildren().at(0) : nullptr;
    ASSERT_NE(embedded, nullptr);
    // 64 less the 31 steps already used leaves 33, so at most 16 levels of tabs. A count restarted
    // for the embedded file would allow twice as many.
    EXPECT_LE(2 * tabNesting(embedded), StudioLoader::kMaxDepth - 31);
}

TEST_F(StudioLoad, EmbeddedLayoutsShareTheBuildsByteBudget)
{
    // A 3 MB layout embedded 30 times: 90 MB to read for one build.
    fb::FlatBufferBuilder b;
    // A single plain node; the size of the file comes from the 3 MB string put beside the tree
    // below. The node limits are therefore far away, and reading the bytes is what uses up the
    // budget.
    auto tree = csb::CreateNodeTree(b, b.CreateString("Node"), 0, widgetOptions(b));
    b.Finish(csb::CreateCsbRoot(b, b.CreateString(std::string(3 << 20, 'v')), 0, 0, tree));
    folder.write("heavy.csb", bytesOf(b));
    std::string entries;
    for (int i = 0; i < 30; ++i)
        entries += object("ctype=\"ProjectNodeObjectData\"", "", "<FileData Path=\"heavy.csd\" />");
    layout("many.csb", root("", entries));
    // A floor of 64 MB and no share of the files read.
    constexpr std::uint64_t kBytes = 64u << 20;
    LogCapture log;
    Node* many = nullptr;
    {
        // The budget applies while this Use object lives, so the braces end it right after the one
        // load.
        LoadBudget::Use load(std::make_shared<LoadBudget>(LoadBudget::Limits{100000, kBytes, 100000, 64, 0}));
        many = StudioLoader::createNode("many.csb");
    }
    ASSERT_NE(many, nullptr);
    // 64 MB divided by a file of slightly more than 3 MB is 21 after rounding down.
    const std::size_t fit = kBytes / bytesOf(b).size();
    // The remaining nine entries are left out entirely, unlike a missing file, which leaves an
    // empty node in its place.
    EXPECT_EQ(many->getChildrenCount(), fit);
    EXPECT_TRUE(log.contains("heavy.csb: the load passes its limit of 64 MB"));
    // The next build has its own budget.
    EXPECT_NE(StudioLoader::createNode("heavy.csb"), nullptr);
}

TEST_F(StudioLoad, FilesNamedByEntriesCountAgainstTheLayoutsBudget)
{
    // A 1 KB tile map whose one layer of 256 x 256 cells inflates to 256 KB
    // of cells and builds about 15 MB to draw them, named by the 100 entries
    // of a 22 KB layout.
    ge::test::writePng(folder.path() + "/tiles.png", 2, 1, {Color4B::RED, Color4B::GREEN});
    // 65,536 cells of four bytes make 256 KB. All hold the same tile, so they deflate to very
    // little, and the file's size says nothing about what it costs to load.
    const std::string cells =
        ge::test::base64(ge::test::deflated(ge::test::gidBytes(std::vector<std::uint32_t>(256 * 256, 1)), 15));
    const std::string map = folder.write(
        "m.tmx", "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"256\" "
                 "height=\"256\" tilewidth=\"8\" tileheight=\"8\"><tileset firstgid=\"1\" name=\"t\" "
                 "tilewidth=\"8\" tileheight=\"8\"><image source=\"tiles.png\"/></tileset><layer name=\"g\" "
                 "width=\"256\" height=\"256\"><data encoding=\"base64\" compression=\"zlib\">" +
                     cells + "</data></layer></map>");
    std::string entries;
    for (int i = 0; i < 100; ++i)
        entries += object("ctype=\"GameMapObjectData\"", "", "<FileData Type=\"Normal\" Path=\"m.tmx\" />");
    layout("maps.csb", root("", entries));
    // Confirms the premise: the layout is far smaller than the memory its entries ask for.
    EXPECT_LT(FileUtils::getInstance()->getDataFromFile("maps.csb").getSize(), 32 << 10);

    constexpr std::uint64_t kBytes = 32u << 20;
    // Kept in a variable of its own so that used() can be read after the load has ended.
    auto budget = std::make_shared<LoadBudget>(LoadBudget::Limits{1000, kBytes, 1000, 64, 0});
    LogCapture log;
    Node* maps = nullptr;
    {
        LoadBudget::Use load(budget);
        maps = StudioLoader::createNode("maps.csb");
    }
    ASSERT_NE(maps, nullptr);
    // The charge is checked before it is made, so the count does not go past the limit even for
    // the load that fails.
    EXPECT_LE(budget->used(LoadBudget::Kind::Bytes), kBytes);
    EXPECT_TRUE(log.contains("m.tmx: the load passes its limit of 32 MB"));
    // Only the first maps hold their cells; the entries past the budget are
    // left out.
    EXPECT_GT(maps->getChildrenCount(), 2u);
    EXPECT_LT(maps->getChildrenCount(), 100u);
    // Counts the maps that have their layer, apart from the number of children, since a map node
    // may be present without it.
    int withCells = 0;
    for (Node* child : maps->getChildren())
        if (auto* tiled = dynamic_cast<TMXTiledMap*>(child))
            withCells += tiled->getLayer("g") ? 1 : 0;
    EXPECT_GT(withCells, 0);
    // Takes 200 bytes as the least a cell costs: 65,536 * 200 is 13,107,200, and 32 MB holds that
    // twice. So at most two maps may have their cells.
    EXPECT_LE(withCells, static_cast<int>(kBytes / (256 * 256 * 200)));
}

TEST_F(StudioLoad, SimulatorRoadBuildsFromProjectFiles)
{
    // This road reads the project files themselves, so they are written as XML and no .csb is made
    // for them.
    folder.write("panel.csd", project(root("Name=\"panel\"", object("Name=\"inside\""))));
    folder.write("scene.csd", project(root("Name=\"scene\"", object("Name=\"embedded\" ctype=\"ProjectNodeObjectData\"",
                                                                    "", "<FileData Path=\"panel.csd\" />") +
                                                                 object("Name=\"loop\" ctype=\"ProjectNodeObjectData\"",
                                                                        "", "<FileData Path=\"scene.csd\" />"))));
    StudioLoader* loader = StudioLoader::getInstance();
    Node* scene = loader->createNodeWithFlatBuffersForSimulator("scene.csd");
    ASSERT_NE(scene, nullptr);
    Node* embedded = scene->getChildByName("embedded");
    ASSERT_NE(embedded, nullptr);
    EXPECT_NE(embedded->getChildByName("inside"), nullptr);
    // Self-inclusion is cut on this road too: the entry's node stays, without content.
    EXPECT_EQ(scene->getChildByName("loop")->getChildrenCount(), 0u);
    EXPECT_EQ(loader->createNodeWithFlatBuffersForSimulator("absent.csd"), nullptr);
}

TEST_F(StudioLoad, TimelinesBySuffix)
{
    // A timeline needs no matching node to load; action tag 5 belongs to nothing in this tree.
    layout(
        "anim.csb", root(""),
        R"(<Animation Duration="10" Speed="1"><Timeline ActionTag="5" Property="Alpha"><IntFrame Value="3" /></Timeline></Animation>)");
    EXPECT_NE(StudioLoader::createTimeline("anim.csb"), nullptr);
    EXPECT_EQ(StudioLoader::createTimeline("anim.CSB"), nullptr);
    EXPECT_EQ(StudioLoader::createTimeline("anim.png"), nullptr);
    // The overload for bytes in memory takes a name as well, though no file of that name exists in
    // the folder.
    const std::string bytes = convert(project(root(""), R"(<Animation Duration="7" Speed="1" />)"));
    studio::timeline::ActionTimeline* fromBytes = StudioLoader::createTimeline(dataOf(bytes), "memory.csb");
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_EQ(fromBytes->getDuration(), 7);
    // The same bytes are refused under another suffix, so the name still decides even when the
    // content is at hand.
    EXPECT_EQ(StudioLoader::createTimeline(dataOf(bytes), "memory.txt"), nullptr);
}
