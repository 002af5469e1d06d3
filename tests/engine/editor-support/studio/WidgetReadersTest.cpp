// The widget readers' rules where they differ by road, by version or by
// widget kind, and what they do with files that do not hold.
#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/text/Label.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"
#include "tests/engine/editor-support/studio/WidgetLayoutFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace ge;
using namespace ge::test;
using studio::GUIReader;

namespace {

TEST(GUIReaderNames, VersionTextsAsIntegers)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"0.2.5.0", 250},
        {"0.2.4.9", 249},
        {"1.2.0.0", 1200},
        {"0.2.4.1", 241},
        {"1.6.0.0", 1600},
        {"2.5.0", 0},
        {"1.0.0", 0},
        {"", 0},
        {nullptr, 0},
        {"abcdefg", 0},
        // Without dots each part is the rest less its last character:
        // 1234567 * 1000 + 123456 * 100 + 12345 * 10 + 1234.
        {"1234567", 1247037284},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUIReader::getVersionInteger(c.text), c.value) << (c.text ? c.text : "null");
}

// A class that was not renamed passes through unchanged, as "DragPanel" does. The reader's name is
// the translated class plus "Reader": "TextArea" becomes "Text" and then "TextReader". Two old
// names, "Label" and "TextArea", share that one.
TEST(GUIReaderNames, OldClassNamesAndTheirReaders)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Panel", "Layout"},  {"TextArea", "Text"},        {"TextButton", "Button"},
        {"Label", "Text"},    {"LabelAtlas", "TextAtlas"}, {"LabelBMFont", "TextBMFont"},
        {"Slider", "Slider"}, {"DragPanel", "DragPanel"},
    };
    for (const auto& [old, now] : cases) {
        EXPECT_EQ(GUIReader::translateOldClassName(old), now);
        EXPECT_EQ(GUIReader::readerNameForClassName(old), std::string(now) + "Reader");
    }
}

// Each read helper writes the given text to a layout file and reads that file back by its path, so
// path handling is under test along with parsing. They share the GUIReader singleton, whose file
// path and registered classes carry over from one read to the next.
class WidgetReaders : public WidgetLayoutFixture {
protected:
    // The default name matters: image names in the file resolve beside the layout, so "img.png" in
    // "ui/case.json" becomes "ui/img.png".
    ui::Widget* readJson(const std::string& json, const std::string& name = "ui/case.json")
    {
        return GUIReader::getInstance()->widgetFromJsonFile(writeLayout(name, json, "widget-json"));
    }
    ui::Widget* readBinary(const std::string& json, const std::string& name = "ui/case.bin")
    {
        return GUIReader::getInstance()->widgetFromBinaryFile(
            writeLayout(name, BinaryJsonFromJson::convert(json), "widget-binary"));
    }
    // A layout of one widget entry (and its children) of the given version.
    static std::string oneWidget(const std::string& entry, const std::string& version = "1.6.0.0")
    {
        // The entry is pasted in unquoted, so it must be a whole JSON object. The default version
        // counts as 1600, well above the 250 at which the oldest reader stops.
        return R"({"version":")" + version + R"(","widgetTree":)" + entry + "}";
    }
};

// A page view is a list view, a list view a scroll view, a scroll view a
// layout: each is named before its bases.
class CustomPages : public ui::PageView {
public:
    // The engine's two-step creation: init sets the widget up after the constructor, and
    // autorelease gives the reference from new to the pool, so a test does not release the widget
    // itself. The class exists to be a kind the readers have no name for.
    static CustomPages* create()
    {
        auto* pages = new CustomPages();
        pages->init();
        pages->autorelease();
        return pages;
    }
};

// The answer comes from the widget's class and not from a name in a file. A class the readers do
// not know takes its nearest known base, so CustomPages reads as a PageView; a plain Widget gets
// the general reader, and null an empty name.
TEST_F(WidgetReaders, ReaderNameFollowsTheMostDerivedKnownKind)
{
    const std::pair<ui::Widget*, const char*> cases[] = {
        {ui::Button::create(), "ButtonReader"},         {ui::CheckBox::create(), "CheckBoxReader"},
        {ui::ImageView::create(), "ImageViewReader"},   {ui::TextAtlas::create(), "TextAtlasReader"},
        {ui::TextBMFont::create(), "TextBMFontReader"}, {ui::Text::create(), "TextReader"},
        {ui::LoadingBar::create(), "LoadingBarReader"}, {ui::Slider::create(), "SliderReader"},
        {ui::TextField::create(), "TextFieldReader"},   {ui::PageView::create(), "PageViewReader"},
        {CustomPages::create(), "PageViewReader"},      {ui::ListView::create(), "ListViewReader"},
        {ui::ScrollView::create(), "ScrollViewReader"}, {ui::Layout::create(), "LayoutReader"},
        {ui::Widget::create(), "WidgetReader"},         {nullptr, ""},
    };
    for (const auto& [widget, reader] : cases)
        EXPECT_EQ(GUIReader::readerNameForWidget(widget), reader);
}

TEST_F(WidgetReaders, VersionChoosesTheReaderOfTheFile)
{
    // Only the oldest reader knows "DragPanel"; later files name it nowhere.
    const std::string dragPanel = R"({"classname":"DragPanel","options":{"innerWidth":90,"innerHeight":70}})";
    // The oldest reader turns a DragPanel into a ScrollView, with innerWidth and innerHeight as
    // the size of its inner container.
    auto* old = dynamic_cast<ui::ScrollView*>(readJson(oneWidget(dragPanel, "0.2.4.9")));
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->getInnerContainerSize().equals(Size(90, 70)));
    EXPECT_NE(readJson(R"({"widgetTree":)" + dragPanel + "}"), nullptr) << "no version is the oldest reader";
    EXPECT_EQ(readJson(oneWidget(dragPanel, "0.2.5.0")), nullptr);
    EXPECT_EQ(readJson(oneWidget(dragPanel, "2.5.0")) != nullptr, true) << "a short version text counts as 0";

    // The same tree in binary JSON needs a version of 250 or more.
    const std::string panel = R"({"classname":"Panel","options":{"name":"p","width":5,"height":6}})";
    // This road takes no files of the oldest kind: a missing version and 249 both give null, where
    // the JSON road above still gives a widget.
    EXPECT_EQ(readBinary(R"({"widgetTree":)" + panel + "}"), nullptr);
    EXPECT_EQ(readBinary(oneWidget(panel, "0.2.4.9")), nullptr);
    ui::Widget* binary = readBinary(oneWidget(panel, "0.2.5.0"));
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->getName(), "p");
}

TEST_F(WidgetReaders, OldestFilesSetEachKindsPropertiesThemselves)
{
    // With no "version" key this goes to the oldest reader. The root and "inner" both lack a size,
    // which tells them apart: the root falls back to the design size of 300 x 200, while the child
    // stays at 0 x 0.
    ui::Widget* root = readJson(R"({"designWidth":300,"designHeight":200,"widgetTree":{"classname":"Panel",
        "options":{"name":"root"},"children":[
        {"classname":"Panel","options":{"name":"inner"}},
        {"classname":"TextButton","options":{"name":"b","colorR":10,"text":"go","normal":"img.png"}},
        {"classname":"LabelAtlas","options":{"name":"atlas","tag":4,"stringValue":"12","charMapFile":"",
            "itemWidth":25,"itemHeight":8,"startCharMap":"0"}},
        {"classname":"TextArea","options":{"name":"area","text":"words","fontSize":15}},
        {"classname":"CheckBox","options":{"name":"box","selectedState":true}}]}})");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->getContentSize().equals(Size(300, 200))) << "an empty root takes the design size";
    EXPECT_TRUE(dynamic_cast<ui::Widget*>(root->getChildByName("inner"))->getContentSize().equals(Size::ZERO));
    auto* button = dynamic_cast<ui::Button*>(root->getChildByName("b"));
    ASSERT_NE(button, nullptr);
    // Colour channels missing from the options read as 255, so colorR alone gives (10, 255, 255).
    EXPECT_EQ(button->getColor(), Color3B(10, 255, 255));
    EXPECT_EQ(button->getTitleText(), "go");
    auto* atlas = dynamic_cast<ui::TextAtlas*>(root->getChildByName("atlas"));
    ASSERT_NE(atlas, nullptr);
    // An empty charMapFile sets no map and with it no text, so "12" is dropped; common keys such
    // as the tag are still applied.
    EXPECT_EQ(atlas->getString(), "") << "no character map without its file";
    EXPECT_EQ(atlas->getTag(), 4);
    auto* area = dynamic_cast<ui::Text*>(root->getChildByName("area"));
    EXPECT_EQ(area->getString(), "words");
    EXPECT_EQ(area->getFontSize(), 15.0f);
    EXPECT_TRUE(dynamic_cast<ui::CheckBox*>(root->getChildByName("box"))->isSelected());
}

// The path is state of the reader, replaced on each read: a file without a directory resets it to
// empty instead of leaving "ui/deeper/" behind.
TEST_F(WidgetReaders, FilePathIsTheDirectoryOfTheLastFileRead)
{
    readJson(oneWidget(R"({"classname":"Panel","options":{}})"), "ui/deeper/case.json");
    EXPECT_EQ(GUIReader::getInstance()->getFilePath(), "ui/deeper/");
    readJson(oneWidget(R"({"classname":"Panel","options":{}})"), "top.json");
    EXPECT_EQ(GUIReader::getInstance()->getFilePath(), "");

    // Names in the file resolve beside it, also when the file is named by an
    // absolute path; a name that climbs out is taken as written.
    folder.write("ui/label.ttf", "not a font");
    // folder.file gives the absolute path, and the read below gets it in place of the short name
    // used elsewhere, so the directory taken from the layout is absolute as well.
    const std::string absolute = folder.file("ui/fonts.json");
    folder.write("ui/fonts.json", oneWidget(R"({"classname":"Panel","options":{},"children":[
        {"classname":"Label","options":{"name":"beside","fontName":"label.ttf"}},
        {"classname":"Label","options":{"name":"out","fontName":"../ui/label.ttf"}}]})"));
    ui::Widget* root = GUIReader::getInstance()->widgetFromJsonFile(absolute);
    ASSERT_NE(root, nullptr);
    // "label.ttf" is joined to the layout's absolute directory. "../ui/label.ttf" would lead to
    // the same file, but it is not joined and so stays relative.
    EXPECT_EQ(dynamic_cast<ui::Text*>(root->getChildByName("beside"))->getFontName(), folder.file("ui/label.ttf"));
    EXPECT_EQ(dynamic_cast<ui::Text*>(root->getChildByName("out"))->getFontName(), "../ui/label.ttf");
}

// Two uses of the design size part ways here. A zero side makes the stored design size fall back
// to the window's, while a root of 0 x 0 takes the raw values from the file, here 0 x 50.
TEST_F(WidgetReaders, DesignSizeAndZeroSizedRoot)
{
    ui::Widget* root = readJson(R"({"version":"1.6.0.0","designWidth":0,"designHeight":50,
        "widgetTree":{"classname":"Panel","options":{}}})");
    ASSERT_NE(root, nullptr);
    // The window size is stored, but the empty root gets the file's values.
    EXPECT_TRUE(GUIReader::getInstance()->getFileDesignSize("ui/case.json").equals(director->getWinSize()));
    EXPECT_TRUE(root->getContentSize().equals(Size(0, 50)));

    // In binary JSON only the design values met before the tree count.
    ui::Widget* late =
        readBinary(R"({"version":"1.6.0.0","widgetTree":{"classname":"Panel","options":{"width":0,"height":0}},
        "designWidth":30,"designHeight":40})");
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->getContentSize().equals(Size::ZERO));
}

// How a child is attached depends on the parent's kind: pages go to a PageView, items to a
// ListView, plain children to a Layout, and a widget that is no container needs the child's
// position shifted.
TEST_F(WidgetReaders, ChildrenJoinTheirParentTheWayItTakesThem)
{
    ui::Widget* root = readJson(oneWidget(R"({"classname":"Panel","options":{"width":100,"height":100},"children":[
        {"classname":"Button","options":{"name":"b","width":100,"height":40,"ignoreSize":false,
            "anchorPointX":0.5,"anchorPointY":0.5},
         "children":[{"classname":"Panel","options":{"name":"inner","x":10,"y":10}}]},
        {"classname":"PageView","options":{"name":"pages"},
         "children":[{"classname":"Panel","options":{}},{"classname":"Panel","options":{}}]},
        {"classname":"ListView","options":{"name":"list"},"children":[{"classname":"Panel","options":{}}]},
        {"classname":"NoSuchWidget","options":{},"children":[{"classname":"Panel","options":{"name":"lost"}}]}]})"));
    ASSERT_NE(root, nullptr);
    // Under a widget that is no container, a child moves by the parent's anchor.
    ui::Widget* inner = dynamic_cast<ui::Widget*>(root->getChildByName("b")->getChildByName("inner"));
    ASSERT_NE(inner, nullptr);
    // The button is 100 x 40 with its anchor in the middle, so the child moves by 100 * 0.5 = 50
    // and 40 * 0.5 = 20: its own (10, 10) becomes (60, 30).
    EXPECT_TRUE(inner->getPosition().equals(Vec2(60, 30)));
    EXPECT_EQ(dynamic_cast<ui::PageView*>(root->getChildByName("pages"))->getItems().size(), 2u);
    EXPECT_EQ(dynamic_cast<ui::ListView*>(root->getChildByName("list"))->getItems().size(), 1u);
    // Of the four entries three join. "lost" is not handed up to the root when its parent's class
    // is unknown.
    EXPECT_EQ(root->getChildrenCount(), 3) << "an unknown class and its children are dropped";
}

TEST_F(WidgetReaders, CommonJsonDefaultsAndLayoutParameters)
{
    ui::Widget* root = readJson(oneWidget(R"({"classname":"Panel","options":{"width":64,"height":64},"children":[
        {"classname":"Panel","options":{"name":"bare"}},
        {"classname":"Panel","options":{"name":"screen","adaptScreen":true,"width":5,"height":5}},
        {"classname":"Panel","options":{"name":"linear","layoutParameter":{"type":1,"gravity":2,"marginLeft":3}}},
        {"classname":"Panel","options":{"name":"relative","layoutParameter":{"type":2,"relativeName":"r",
            "relativeToName":"t","align":4,"marginDown":7}}},
        {"classname":"Panel","options":{"name":"none","layoutParameter":{"type":0,"marginLeft":3}}},
        {"classname":"Panel","options":{"name":"anchorY","anchorPointY":0.75}},
        {"classname":"Panel","options":{"name":"anchorText","anchorPointX":"left","anchorPointY":0.25}},
        {"classname":"Button","options":{"name":"greenless","colorR":10,"colorB":30}}]})"));
    ASSERT_NE(root, nullptr);
    auto child = [&](const char* name) { return dynamic_cast<ui::Widget*>(root->getChildByName(name)); };
    ui::Widget* bare = child("bare");
    EXPECT_EQ(bare->getSizeType(), ui::Widget::SizeType::ABSOLUTE);
    EXPECT_TRUE(bare->getContentSize().equals(Size::ZERO));
    EXPECT_EQ(bare->getScaleX(), 1.0f);
    EXPECT_EQ(bare->getLayoutParameter(), nullptr);
    // adaptScreen wins over the width and height of 5 given beside it.
    EXPECT_TRUE(child("screen")->getContentSize().equals(director->getWinSize()));
    auto* linear = dynamic_cast<ui::LinearLayoutParameter*>(child("linear")->getLayoutParameter());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->getMargin().left, 3.0f);
    auto* relative = dynamic_cast<ui::RelativeLayoutParameter*>(child("relative")->getLayoutParameter());
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(relative->getRelativeName(), "r");
    EXPECT_EQ(relative->getRelativeToWidgetName(), "t");
    EXPECT_EQ(relative->getMargin().bottom, 7.0f);
    EXPECT_EQ(child("none")->getLayoutParameter(), nullptr);
    const Vec2 defaultAnchor = ui::Layout::create()->getAnchorPoint();
    // The two anchor sides are read one by one: a missing side and one that holds text both keep
    // the widget's own value, and the other side is still set.
    EXPECT_TRUE(child("anchorY")->getAnchorPoint().equals(Vec2(defaultAnchor.x, 0.75f)));
    EXPECT_TRUE(child("anchorText")->getAnchorPoint().equals(Vec2(defaultAnchor.x, 0.25f)))
        << "a side that is no number stays";
    // Only the missing channel falls back to 255; red and blue keep the file's 10 and 30.
    EXPECT_EQ(child("greenless")->getColor(), Color3B(10, 255, 30));
}

// An entry's layout parameter reads the same from JSON and binary JSON: its
// type picks the linear or the relative one, any other type none.
TEST_F(WidgetReaders, LayoutParametersOnBothOldRoads)
{
    const std::string json = oneWidget(R"({"classname":"Panel","options":{"width":64,"height":64},"children":[
        {"classname":"Panel","options":{"name":"linear","layoutParameter":{"type":1,"gravity":2,"align":3,
            "relativeName":"n","marginLeft":1,"marginTop":2,"marginRight":3,"marginDown":4}}},
        {"classname":"Panel","options":{"name":"relative","layoutParameter":{"type":2,"relativeName":"r",
            "relativeToName":"t","align":4,"gravity":1,"marginLeft":5,"marginTop":6,"marginRight":7,"marginDown":8}}},
        {"classname":"Panel","options":{"name":"other","layoutParameter":{"type":3,"marginLeft":3}}},
        {"classname":"Panel","options":{"name":"untyped","layoutParameter":{"gravity":2}}}]})");
    for (ui::Widget* root : {readJson(json), readBinary(json)}) {
        ASSERT_NE(root, nullptr);
        auto parameter = [&](const char* name) {
            return dynamic_cast<ui::Widget*>(root->getChildByName(name))->getLayoutParameter();
        };
        // The linear entry also carries align and relativeName, which belong to the relative kind,
        // and the relative one carries gravity: keys of the other kind do not change which
        // parameter is made.
        auto* linear = dynamic_cast<ui::LinearLayoutParameter*>(parameter("linear"));
        ASSERT_NE(linear, nullptr);
        EXPECT_EQ(int(linear->getGravity()), 2);
        const ui::Margin m = linear->getMargin();
        EXPECT_TRUE(m.left == 1 && m.top == 2 && m.right == 3 && m.bottom == 4);
        auto* relative = dynamic_cast<ui::RelativeLayoutParameter*>(parameter("relative"));
        ASSERT_NE(relative, nullptr);
        EXPECT_EQ(relative->getRelativeName(), "r");
        EXPECT_EQ(relative->getRelativeToWidgetName(), "t");
        EXPECT_EQ(int(relative->getAlign()), 4);
        const ui::Margin r = relative->getMargin();
        EXPECT_TRUE(r.left == 5 && r.top == 6 && r.right == 7 && r.bottom == 8);
        EXPECT_EQ(parameter("other"), nullptr);
        EXPECT_EQ(parameter("untyped"), nullptr);
    }
}

TEST_F(WidgetReaders, PercentSizeAndPositionFollowTheParent)
{
    ui::Widget* root = readJson(oneWidget(R"({"classname":"Panel","options":{"width":64,"height":32},"children":[
        {"classname":"Panel","options":{"name":"half","sizeType":1,"sizePercentX":0.5,"sizePercentY":0.25,
            "positionType":1,"positionPercentX":0.5,"positionPercentY":1}}]})"));
    ASSERT_NE(root, nullptr);
    auto* half = dynamic_cast<ui::Widget*>(root->getChildByName("half"));
    // Percentages need the parent's size, which the test passes in by hand. With a parent of 64 x
    // 32 the size is 64 * 0.5 = 32 by 32 * 0.25 = 8, and the position is 64 * 0.5 = 32 and 32 * 1
    // = 32.
    half->updateSizeAndPosition(root->getContentSize());
    EXPECT_TRUE(half->getContentSize().equals(Size(32, 8)));
    EXPECT_TRUE(half->getPosition().equals(Vec2(32, 32)));
}

TEST_F(WidgetReaders, BinaryPassRules)
{
    // The order of the children matters, because the second one relies on what the first one left
    // behind in the reader.
    ui::Widget* root = readBinary(oneWidget(R"({"classname":"Panel","options":{"width":64,"height":64},"children":[
        {"classname":"Button","options":{"name":"","touchAble":"true","width":40,"height":20,"ignoreSize":false}},
        {"classname":"Button","options":{"name":"second","height":10,"ignoreSize":false}},
        {"classname":"ImageView","options":{"name":"ignoring","ignoreSize":true,"width":50,"height":50}}]})",
                                            "1.6.0.0"));
    ASSERT_NE(root, nullptr);
    auto* first = dynamic_cast<ui::Widget*>(root->getChildByName("default"));
    ASSERT_NE(first, nullptr) << "an empty name reads as \"default\"";
    EXPECT_FALSE(first->isTouchEnabled()) << "only \"1\" is true";
    // The pass state is the reader's: a widget without "width" takes the last one.
    auto* second = dynamic_cast<ui::Widget*>(root->getChildByName("second"));
    // The width of 40 comes from the first button, which had replaced the root's 64; the height of
    // 10 is the widget's own. Clearing the state between widgets would give a different width
    // here.
    EXPECT_TRUE(second->getContentSize().equals(Size(40, 10)));
    auto* ignoring = dynamic_cast<ui::Widget*>(root->getChildByName("ignoring"));
    // With ignoreSize true the widget follows its content, so the file's 50 x 50 is not applied.
    EXPECT_FALSE(ignoring->getContentSize().equals(Size(50, 50)));
}

// Most entries give a key without the partner it needs, or leave out one value of a pair. Where a
// missing key leaves the widget's own value alone, the check compares with a freshly created
// widget instead of a fixed number.
TEST_F(WidgetReaders, BinaryRoadKindRules)
{
    ui::Widget* root = readBinary(oneWidget(R"({"classname":"Panel","options":{"width":64,"height":64},"children":[
        {"classname":"Button","options":{"name":"nine","scale9Enable":true,"width":30,"height":30,"ignoreSize":false}},
        {"classname":"ImageView","options":{"name":"image","capInsetsX":3,"capInsetsWidth":4,
            "fileNameData":{"path":"img.png","plistFile":"","resourceType":0}}},
        {"classname":"Slider","options":{"name":"slider","length":99}},
        {"classname":"LoadingBar","options":{"name":"bar","direction":1}},
        {"classname":"ListView","options":{"name":"list","direction":1}},
        {"classname":"TextField","options":{"name":"field","touchSizeHeight":12}},
        {"classname":"Label","options":{"name":"label","areaHeight":20}}]})"));
    ASSERT_NE(root, nullptr);
    auto at = [&](const char* name) { return root->getChildByName(name); };
    // The nine-slice size has keys of its own here; without them it counts as 0 x 0 and replaces
    // the width and height of 30.
    EXPECT_TRUE(dynamic_cast<ui::Button*>(at("nine"))->getContentSize().equals(Size::ZERO))
        << "a nine-slice button without its sizes is 0 by 0";
    EXPECT_TRUE(dynamic_cast<ui::ImageView*>(at("image"))->getCapInsets().equals(Rect::ZERO))
        << "cap insets only with nine-slicing";
    auto* slider = dynamic_cast<ui::Slider*>(at("slider"));
    EXPECT_EQ(slider->getPercent(), ui::Slider::create()->getPercent()) << "no percent keeps the slider's";
    // length is the slider's width only when nine-slicing is on, so 99 must not turn up.
    EXPECT_NE(slider->getContentSize().width, 99.0f) << "a length without nine-slicing";
    auto* bar = dynamic_cast<ui::LoadingBar*>(at("bar"));
    EXPECT_EQ(bar->getPercent(), ui::LoadingBar::create()->getPercent());
    // Direction numbers are per kind: 1 is RIGHT for a loading bar and VERTICAL for the list
    // below.
    EXPECT_EQ(bar->getDirection(), ui::LoadingBar::Direction::RIGHT);
    auto* list = dynamic_cast<ui::ListView*>(at("list"));
    EXPECT_EQ(list->getDirection(), ui::ScrollView::Direction::VERTICAL);
    auto* field = dynamic_cast<ui::TextField*>(at("field"));
    // One side alone is enough to set a size: the touch width stays what a new field has, and for
    // the label below a missing area width is 0.
    EXPECT_EQ(field->getTouchSize().height, 12.0f);
    EXPECT_EQ(field->getTouchSize().width, ui::TextField::create()->getTouchSize().width);
    auto* label = dynamic_cast<ui::Text*>(at("label"));
    EXPECT_EQ(label->getTextAreaSize().height, 20.0f);
    EXPECT_EQ(label->getTextAreaSize().width, 0.0f);
}

// resourceType 0 names a file beside the layout. "../../img.png" from "ui/" would end up above the
// folder the layouts are read from, so it sets no file, and neither do an empty path and type 2.
TEST_F(WidgetReaders, ResourceTypesAndNamesOnTheJsonRoad)
{
    ui::Widget* root = readJson(oneWidget(R"({"classname":"Panel","options":{},"children":[
        {"classname":"ImageView","options":{"name":"file","fileNameData":{"path":"img.png","resourceType":0}}},
        {"classname":"ImageView","options":{"name":"empty","fileNameData":{"path":"","resourceType":0}}},
        {"classname":"ImageView","options":{"name":"escape","fileNameData":{"path":"../../img.png","resourceType":0}}},
        {"classname":"ImageView","options":{"name":"other","fileNameData":{"path":"img.png","resourceType":2}}}]})"));
    ASSERT_NE(root, nullptr);
    auto file = [&](const char* name) {
        return dynamic_cast<ui::ImageView*>(root->getChildByName(name))->getRenderFile().file;
    };
    EXPECT_EQ(file("file"), "ui/img.png") << "local files are beside the layout";
    EXPECT_EQ(file("empty"), "");
    EXPECT_EQ(file("escape"), "");
    EXPECT_EQ(file("other"), "");
}

// Pins the defaults for missing keys, which are not the same on the two roads: a loading bar reads
// as 100 percent from JSON and as 80 from an option table. Merging the two sets of defaults would
// change how existing layouts look.
TEST_F(WidgetReaders, KindDefaultsDifferByRoad)
{
    ui::Widget* root = readJson(oneWidget(R"({"classname":"Panel","options":{},"children":[
        {"classname":"LoadingBar","options":{"name":"bar"}},
        {"classname":"Slider","options":{"name":"slider","scale9Enable":true,"height":10}},
        {"classname":"ListView","options":{"name":"list"}},
        {"classname":"ScrollView","options":{"name":"scroll"}},
        {"classname":"ImageView","options":{"name":"image","scale9Enable":true,"fileNameData":{"path":"img.png"}}},
        {"classname":"Text","options":{"name":"text"}},
        {"classname":"TextField","options":{"name":"field"}}]})"));
    ASSERT_NE(root, nullptr);
    auto at = [&](const char* name) { return root->getChildByName(name); };
    EXPECT_EQ(dynamic_cast<ui::LoadingBar*>(at("bar"))->getPercent(), 100.0f);
    // The file gives the height only; with nine-slicing on, the missing width reads as 290.
    EXPECT_EQ(dynamic_cast<ui::Slider*>(at("slider"))->getContentSize().width, 290.0f);
    auto* list = dynamic_cast<ui::ListView*>(at("list"));
    EXPECT_EQ(list->getDirection(), ui::ScrollView::Direction::HORIZONTAL);
    EXPECT_EQ(list->getGravity(), ui::ListView::Gravity::TOP);
    auto* scroll = dynamic_cast<ui::ScrollView*>(at("scroll"));
    EXPECT_EQ(scroll->getDirection(), ui::ScrollView::Direction::VERTICAL);
    EXPECT_TRUE(scroll->getInnerContainerSize().equals(Size(200, 200)));
    auto* image = dynamic_cast<ui::ImageView*>(at("image"));
    EXPECT_TRUE(image->getContentSize().equals(Size(80, 80)));
    EXPECT_TRUE(image->getCapInsets().equals(Rect(0, 0, 1, 1)));
    EXPECT_EQ(dynamic_cast<ui::Text*>(at("text"))->getString(), "Text Label");
    EXPECT_EQ(dynamic_cast<ui::TextField*>(at("field"))->getString(), "Text Tield");

    // The same kinds from option tables of elements without those attributes.
    auto* slider = dynamic_cast<ui::Slider*>(widgetFromXml("Slider", "<E/>"));
    // An empty element still gives a table with values in it: the converter stores 0 for the
    // slider, where a table that lacks the field reads as 50.
    EXPECT_EQ(slider->getPercent(), 0) << "the converter writes 0";
    auto* fbList = dynamic_cast<ui::ListView*>(widgetFromXml("ListView", R"(<E ItemMargin="7.5"/>)"));
    // The margin travels as a whole number, so 7.5 loses its fraction.
    EXPECT_EQ(fbList->getItemsMargin(), 7.0f);
    EXPECT_EQ(fbList->getGravity(), ui::ListView::Gravity::TOP);
    EXPECT_TRUE(fbList->getInnerContainerSize().equals(Size(200, 300)));
    auto* vertical = dynamic_cast<ui::ListView*>(widgetFromXml("ListView", R"(<E DirectionType="Vertical"/>)"));
    // The gravity default follows the direction: TOP for a horizontal list, LEFT for a vertical
    // one.
    EXPECT_EQ(vertical->getDirection(), ui::ScrollView::Direction::VERTICAL);
    EXPECT_EQ(vertical->getGravity(), ui::ListView::Gravity::LEFT);
    auto* fbBar = dynamic_cast<ui::LoadingBar*>(widgetFromXml("LoadingBar", "<E/>"));
    EXPECT_EQ(fbBar->getPercent(), 80.0f);
    auto* fbText = dynamic_cast<ui::Text*>(widgetFromXml("Text", R"(<E FontName="Arial"/>)"));
    EXPECT_EQ(fbText->getString(), "Text Label");
    // A font given by FontName alone does not become the font in use: on this road a text without
    // a font file gets this fixed path, and the button title below does too.
    EXPECT_EQ(fbText->getFontName(), "res/UI/msyh.ttf");
    auto* button = dynamic_cast<ui::Button*>(widgetFromXml("Button", R"(<E FontName="Arial" DisplayState="False"/>)"));
    EXPECT_EQ(button->getTitleFontName(), "res/UI/msyh.ttf");
    EXPECT_FALSE(button->isBright());
    EXPECT_FALSE(button->isEnabled());
    auto* box = dynamic_cast<ui::CheckBox*>(widgetFromXml("CheckBox", "<E/>"));
    EXPECT_FALSE(box->isSelected());
}

// A list's gravity follows the entry's own direction text; a direction the
// editor does not name for lists leaves direction and gravity as they were.
TEST_F(WidgetReaders, ListDirectionTextDecidesDirectionAndGravity)
{
    // Gives the values a list has before a reader touches it, for the rows whose direction is not
    // accepted.
    const ui::ListView* fresh = ui::ListView::create();
    using D = ui::ScrollView::Direction;
    using G = ui::ListView::Gravity;
    struct Case {
        const char* attributes;
        D direction;
        G gravity;
    };
    // The direction picks which alignment counts: a vertical list takes its gravity from
    // HorizontalType, a horizontal one from VerticalType, so the same pair gives RIGHT in the
    // first row and BOTTOM in the second. An empty or missing direction counts as horizontal. In
    // the last row Align_Right is ignored because the direction is not accepted.
    const Case cases[] = {
        {R"(DirectionType="Vertical" HorizontalType="Align_Right" VerticalType="Align_Bottom")", D::VERTICAL, G::RIGHT},
        {R"(DirectionType="" HorizontalType="Align_Right" VerticalType="Align_Bottom")", D::HORIZONTAL, G::BOTTOM},
        {R"(HorizontalType="Align_HorizontalCenter" VerticalType="Align_VerticalCenter")", D::HORIZONTAL,
         G::CENTER_VERTICAL},
        {R"(DirectionType="Vertical_Horizontal" HorizontalType="" VerticalType="")", fresh->getDirection(),
         fresh->getGravity()},
        {R"(DirectionType="Vertical_Horizontal" HorizontalType="Align_Right")", fresh->getDirection(),
         fresh->getGravity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        auto* list = dynamic_cast<ui::ListView*>(widgetFromXml("ListView", std::string("<E ") + c.attributes + "/>"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getDirection(), c.direction);
        EXPECT_EQ(list->getGravity(), c.gravity);
    }
}

TEST_F(WidgetReaders, LocalisedTextsAndOptionTableSizes)
{
    // The localizer is static and outlives the widgets, so it is set back to null below; otherwise
    // later tests would have their texts translated by it. This one gives back an unknown key
    // unchanged, which is why "nokey" ends up as the button's title.
    studio::WidgetReader::setLocalizer(
        [](const std::string& key) { return key == "greeting" ? std::string("Hello\nWorld") : key; });
    auto* field =
        dynamic_cast<ui::TextField*>(widgetFromXml("TextField", R"(<E LabelText="greeting" IsLocalized="True"/>)"));
    // The cut needs both a text field and a localised text: the plain field below keeps its two
    // lines, and so does the label with the same greeting.
    EXPECT_EQ(field->getString(), "Hello") << "a localised field text ends at its first line feed";
    auto* plain = dynamic_cast<ui::TextField*>(widgetFromXml("TextField", R"(<E LabelText="a&#10;b"/>)"));
    EXPECT_EQ(plain->getString(), "a\nb");
    auto* label = dynamic_cast<ui::Text*>(widgetFromXml("Text", R"(<E LabelText="greeting" IsLocalized="True"/>)"));
    EXPECT_EQ(label->getString(), "Hello\nWorld");
    auto* missing = dynamic_cast<ui::Button*>(widgetFromXml("Button", R"(<E ButtonText="nokey" IsLocalized="True"/>)"));
    EXPECT_EQ(missing->getTitleText(), "nokey");
    studio::WidgetReader::setLocalizer(nullptr);

    // Nine-slice sizes come from the "Size" child only when the flag came
    // first; otherwise the widget options' size holds.
    auto* image = widgetFromXml("ImageView", R"(<E Scale9Enable="True"><Size X="100" Y="50"/></E>)");
    // The flag is an attribute of the element and so is met before the Size child.
    EXPECT_TRUE(image->getContentSize().equals(Size(100, 50)));
    auto* flat =
        widgetFromXml("ImageView", R"(<E><Size X="30" Y="20"/><FileData Path="ui/img.png" Type="Normal"/></E>)");
    EXPECT_TRUE(flat->getContentSize().equals(Size(30, 20)));
    auto* button = widgetFromXml("Button", R"(<E><Size X="70" Y="30"/></E>)");
    EXPECT_TRUE(button->getContentSize().equals(Size(70, 30)));

    // A scroll bar switched off keeps its own auto-hide settings.
    auto* scroll = dynamic_cast<ui::ScrollView*>(
        widgetFromXml("ScrollView", R"(<E BarEnabled="False" BarAutoHide="False" BarAutoHideTime="3"/>)"));
    EXPECT_FALSE(scroll->isScrollBarEnabled());
    auto* shown = dynamic_cast<ui::ScrollView*>(widgetFromXml("ScrollView", "<E/>"));
    EXPECT_TRUE(shown->isScrollBarEnabled());
    // The defaults when the element says nothing: a bar, auto-hide on, and 0.2 as the time.
    EXPECT_TRUE(shown->isScrollBarAutoHideEnabled());
    EXPECT_FLOAT_EQ(shown->getScrollBarAutoHideTime(), 0.2f);
    auto* timed = dynamic_cast<ui::ScrollView*>(widgetFromXml("ScrollView", R"(<E BarAutoHideTime="3"/>)"));
    EXPECT_FLOAT_EQ(timed->getScrollBarAutoHideTime(), 3.0f);
}

// Some attributes only look as if they counted. Visible and Rotation are passed over because
// others carry those values, so a widget with Visible="False" stays visible. Colour and opacity
// fall back to white and 255.
TEST_F(WidgetReaders, CommonOptionTableRules)
{
    ui::Widget* visible = widgetFromXml("Widget", R"(<E Visible="False" Rotation="45" Tag="3"/>)");
    ASSERT_NE(visible, nullptr);
    EXPECT_TRUE(visible->isVisible()) << "visibility travels in VisibleForFrame";
    EXPECT_EQ(visible->getRotationSkewX(), 0.0f) << "rotation travels in RotationSkew";
    EXPECT_EQ(visible->getColor(), Color3B::WHITE);
    EXPECT_EQ(visible->getOpacity(), 255);
    ui::Widget* rotated = widgetFromXml("Widget", R"(<E RotationSkewX="45" RotationSkewY="45" Alpha="300"/>)");
    EXPECT_EQ(rotated->getRotationSkewX(), 45.0f);
    // 300 is 256 + 44, and the opacity keeps one byte, which leaves 44.
    EXPECT_EQ(rotated->getOpacity(), 44) << "the low 8 bits";

    // The numbers are the enum's: horizontally left is 1, right 2 and both 3, but vertically
    // bottom is 1 and top 2. A text that is not an edge name, such as "Top" without "Edge", gives
    // 0, no edge.
    const std::pair<const char*, std::pair<int, int>> edges[] = {
        {R"(HorizontalEdge="LeftEdge" VerticalEdge="TopEdge")", {1, 2}},
        {R"(HorizontalEdge="BothEdge" VerticalEdge="BottomEdge")", {3, 1}},
        {R"(HorizontalEdge="RightEdge" VerticalEdge="Top")", {2, 0}},
    };
    for (const auto& [attributes, expected] : edges) {
        ui::Widget* widget = widgetFromXml("Widget", std::string("<E ") + attributes + "/>");
        auto* component = dynamic_cast<ui::LayoutComponent*>(widget->getComponent(ui::LayoutComponent::NAME));
        ASSERT_NE(component, nullptr) << attributes;
        EXPECT_EQ(int(component->getHorizontalEdge()), expected.first) << attributes;
        EXPECT_EQ(int(component->getVerticalEdge()), expected.second) << attributes;
    }
}

// Every common property an entry's XML writes into its option table comes
// back from it; a table that holds none of them resets what has a default
// and keeps what is a struct.
TEST_F(WidgetReaders, EveryCommonOptionTableProperty)
{
    ui::Widget* w = widgetFromXml("Widget", R"(<E Name="w" ActionTag="7" Tag="3" ZOrder="4" VisibleForFrame="False"
        Alpha="128" FlipX="True" FlipY="True" TouchEnable="True" UserData="ud" FrameEvent="fe" CallBackType="Click"
        CallBackName="onTap" RotationSkewX="10" RotationSkewY="20" PositionPercentXEnabled="True"
        PositionPercentYEnabled="True" PercentWidthEnabled="True" StretchHeightEnable="True" HorizontalEdge="RightEdge"
        LeftMargin="1" RightMargin="2" TopMargin="3" BottomMargin="4"><Position X="5" Y="6"/>
        <Scale ScaleX="2" ScaleY="3"/><AnchorPoint ScaleX="0.5" ScaleY="0.25"/><CColor A="9" R="10" G="20" B="30"/>
        <Size X="40" Y="50"/><PrePosition X="0.1" Y="0.2"/><PreSize X="0.3" Y="0.4"/></E>)");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getName(), "w");
    EXPECT_EQ(w->getActionTag(), 7);
    EXPECT_EQ(w->getTag(), 3);
    EXPECT_EQ(w->getLocalZOrder(), 4);
    EXPECT_FALSE(w->isVisible());
    // Opacity comes from the Alpha attribute; the A of 9 in CColor has no part in it.
    EXPECT_EQ(w->getOpacity(), 128);
    EXPECT_TRUE(w->isFlippedX());
    EXPECT_TRUE(w->isFlippedY());
    EXPECT_TRUE(w->isTouchEnabled());
    EXPECT_EQ(w->getCallbackType(), "Click");
    EXPECT_EQ(w->getCallbackName(), "onTap");
    EXPECT_EQ(w->getRotationSkewX(), 10.0f);
    EXPECT_EQ(w->getRotationSkewY(), 20.0f);
    EXPECT_TRUE(w->getPosition().equals(Vec2(5, 6)));
    EXPECT_EQ(w->getScaleX(), 2.0f);
    EXPECT_EQ(w->getScaleY(), 3.0f);
    EXPECT_TRUE(w->getAnchorPoint().equals(Vec2(0.5f, 0.25f)));
    EXPECT_EQ(w->getColor(), Color3B(10, 20, 30));
    EXPECT_TRUE(w->getContentSize().equals(Size(40, 50)));
    EXPECT_FALSE(w->isIgnoreContentAdaptWithSize());
    auto* extension = dynamic_cast<studio::ComExtensionData*>(w->getComponent(studio::ComExtensionData::ComponentName));
    ASSERT_NE(extension, nullptr);
    // UserData lands in an extension component attached to the widget, together with a second copy
    // of the action tag.
    EXPECT_EQ(extension->getCustomProperty(), "ud");
    EXPECT_EQ(extension->getActionTag(), 7);
    auto* layout = dynamic_cast<ui::LayoutComponent*>(w->getComponent(ui::LayoutComponent::NAME));
    ASSERT_NE(layout, nullptr);
    // Setting a horizontal edge switches the percent position on that axis off, so
    // PositionPercentXEnabled="True" is lost. No VerticalEdge is given, so the Y flag survives.
    // Swapping the two steps in the reader could change the result for existing layouts.
    EXPECT_FALSE(layout->isPositionPercentXEnabled()) << "the edge comes after it and turns it off";
    EXPECT_TRUE(layout->isPositionPercentYEnabled());
    // The flag goes off but the percentage itself is kept.
    EXPECT_FLOAT_EQ(layout->getPositionPercentX(), 0.1f);
    EXPECT_FLOAT_EQ(layout->getPositionPercentY(), 0.2f);
    EXPECT_TRUE(layout->isPercentWidthEnabled());
    EXPECT_FALSE(layout->isPercentHeightEnabled());
    EXPECT_FLOAT_EQ(layout->getPercentWidth(), 0.3f);
    EXPECT_FLOAT_EQ(layout->getPercentHeight(), 0.4f);
    EXPECT_FALSE(layout->isStretchWidthEnabled());
    EXPECT_TRUE(layout->isStretchHeightEnabled());
    EXPECT_EQ(layout->getHorizontalEdge(), ui::LayoutComponent::HorizontalEdge::Right);
    EXPECT_EQ(layout->getVerticalEdge(), ui::LayoutComponent::VerticalEdge::None);
    EXPECT_EQ(layout->getLeftMargin(), 1.0f);
    EXPECT_EQ(layout->getRightMargin(), 2.0f);
    EXPECT_EQ(layout->getTopMargin(), 3.0f);
    EXPECT_EQ(layout->getBottomMargin(), 4.0f);

    // Starts with values that are not defaults, so the checks can tell a property that was reset
    // from one that was left alone. The name, tag, visibility, opacity, colour, flip and callback
    // name are reset by a table that lacks them, while the position of (7, 8) and the scale of 4
    // stay.
    ui::Widget* kept = ui::Widget::create();
    kept->setName("old");
    kept->setTag(5);
    kept->setVisible(false);
    kept->setOpacity(10);
    kept->setColor(Color3B(1, 2, 3));
    kept->setPosition(Vec2(7, 8));
    kept->setScale(4);
    kept->setFlippedX(true);
    kept->setCallbackName("old");
    flatbuffers::FlatBufferBuilder builder;
    // Opening and closing a table without adding a field gives a valid table in which each field
    // is absent. The Offset wrapper names the type of the root, which Finish needs.
    builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(builder.StartTable())));
    studio::WidgetReader::getInstance()->setPropsWithFlatBuffers(
        kept, flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer()));
    EXPECT_EQ(kept->getName(), "");
    EXPECT_EQ(kept->getTag(), 0);
    EXPECT_TRUE(kept->isVisible());
    EXPECT_EQ(kept->getOpacity(), 255);
    EXPECT_EQ(kept->getColor(), Color3B::WHITE);
    EXPECT_FALSE(kept->isFlippedX());
    EXPECT_EQ(kept->getCallbackName(), "");
    EXPECT_TRUE(kept->getPosition().equals(Vec2(7, 8)));
    EXPECT_EQ(kept->getScaleX(), 4.0f);
    EXPECT_TRUE(kept->getAnchorPoint().equals(Vec2::ZERO));
    EXPECT_EQ(kept->getComponent(ui::LayoutComponent::NAME), nullptr);
}

// The table goes onto the same widget twice. The second time the reader has to find the extension
// component from the first and update it. Removing one component at the end and finding none left
// shows that no second one was attached.
TEST_F(WidgetReaders, ApplyingATableTwiceKeepsOneExtensionComponent)
{
    tinyxml2::XMLDocument document;
    document.Parse(R"(<E UserData="custom" ActionTag="9"/>)");
    auto* reader = studio::WidgetReader::getInstance();
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(reader->createOptionsWithFlatBuffers(document.RootElement(), &builder));
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer());
    ui::Widget* widget = ui::Widget::create();
    reader->setPropsWithFlatBuffers(widget, table);
    reader->setPropsWithFlatBuffers(widget, table);
    auto* extension =
        dynamic_cast<studio::ComExtensionData*>(widget->getComponent(studio::ComExtensionData::ComponentName));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getCustomProperty(), "custom");
    EXPECT_EQ(extension->getActionTag(), 9);
    widget->removeComponent(studio::ComExtensionData::ComponentName);
    EXPECT_EQ(widget->getComponent(studio::ComExtensionData::ComponentName), nullptr) << "only one was added";
}

// Tables written by other tools leave out the fields that hold the schema's
// default; such a field reads as that default, not as zero.
TEST_F(WidgetReaders, AbsentTableFieldsReadAsTheSchemaDefaults)
{
    // Creates the reader by its registered class name and applies a table without fields to the
    // widget. The buffer dies with the builder when the lambda returns, so the checks below rely
    // on values that the widget holds itself.
    auto apply = [](const char* readerName, ui::Widget* widget) {
        auto* reader = dynamic_cast<studio::WidgetReader*>(ObjectFactory::getInstance()->createObject(readerName));
        flatbuffers::FlatBufferBuilder builder;
        builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(builder.StartTable())));
        reader->setPropsWithFlatBuffers(widget, flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer()));
        return widget;
    };
    auto* box = dynamic_cast<ui::CheckBox*>(apply("CheckBoxReader", ui::CheckBox::create()));
    // The schema's default for a check box is selected, while the converter writes an unselected
    // one for an element that says nothing. Reading an absent field as zero would uncheck the box
    // and would also give the slider 0 instead of 50.
    EXPECT_TRUE(box->isSelected());
    EXPECT_TRUE(box->isEnabled());
    auto* slider = dynamic_cast<ui::Slider*>(apply("SliderReader", ui::Slider::create()));
    EXPECT_EQ(slider->getPercent(), 50);
    EXPECT_TRUE(slider->isBright());
    auto* bar = dynamic_cast<ui::LoadingBar*>(apply("LoadingBarReader", ui::LoadingBar::create()));
    EXPECT_EQ(bar->getPercent(), 80.0f);
    EXPECT_EQ(bar->getDirection(), ui::LoadingBar::Direction::LEFT);
    auto* image = dynamic_cast<ui::ImageView*>(apply("ImageViewReader", ui::ImageView::create()));
    EXPECT_FALSE(image->isScale9Enabled());

    // A disabled, unchecked box written by the converter reads back so.
    auto* written = dynamic_cast<ui::CheckBox*>(widgetFromXml("CheckBox", R"(<E DisplayState="False"/>)"));
    // Here false differs from the schema's default of true, so the table has to carry it
    // explicitly; left out, it would read back as true.
    EXPECT_FALSE(written->isSelected());
    EXPECT_FALSE(written->isEnabled());
    auto* checked = dynamic_cast<ui::CheckBox*>(widgetFromXml("CheckBox", R"(<E CheckedState="True"/>)"));
    EXPECT_TRUE(checked->isSelected());
    EXPECT_TRUE(checked->isEnabled());
}

TEST_F(WidgetReaders, ButtonTitleAndNineSliceFromAnOptionTable)
{
    // The localizer marks what it handles, so "text of ok" proves that the title went through it.
    // It is set back to null before the first ASSERT, because a failing ASSERT leaves the test at
    // once and would leave the static localizer in place for other tests.
    studio::WidgetReader::setLocalizer([](const std::string& key) { return "text of " + key; });
    auto* button = dynamic_cast<ui::Button*>(widgetFromXml("Button", R"(<E Scale9Enable="True" ButtonText="ok"
        IsLocalized="True" OutlineEnabled="True" OutlineSize="3" ShadowEnabled="True" ShadowOffsetX="4"
        ShadowOffsetY="-5" DisplayState="False" Scale9OriginX="1" Scale9OriginY="2" Scale9Width="3"
        Scale9Height="4"><Size X="50" Y="20"/><TextColor R="10" G="20" B="30"/>
        <NormalFileData Type="Normal" Path="ui/img.png" Plist=""/></E>)"));
    studio::WidgetReader::setLocalizer(nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTitleText(), "text of ok");
    EXPECT_EQ(button->getTitleColor(), Color3B(10, 20, 30));
    EXPECT_EQ(button->getTitleFontSize(), 14.0f);
    ASSERT_NE(button->getTitleRenderer(), nullptr);
    // Outline and shadow belong to the label that draws the title, so they are checked there; the
    // plain button below shows that both stay off without their flags.
    EXPECT_EQ(button->getTitleRenderer()->getOutlineSize(), 3.0f);
    EXPECT_TRUE(button->getTitleRenderer()->isShadowEnabled());
    EXPECT_TRUE(button->getTitleRenderer()->getShadowOffset().equals(Size(4, -5)));
    EXPECT_TRUE(button->getContentSize().equals(Size(50, 20))) << "the nine-slice size after the common size";
    EXPECT_TRUE(button->getCapInsetsNormalRenderer().equals(Rect(1, 2, 3, 4)));
    EXPECT_FALSE(button->isBright());
    EXPECT_FALSE(button->isEnabled());

    auto* plain = dynamic_cast<ui::Button*>(widgetFromXml("Button", R"(<E ButtonText="ok"><Size X="50" Y="20"/></E>)"));
    EXPECT_EQ(plain->getTitleText(), "ok");
    EXPECT_EQ(plain->getTitleRenderer()->getOutlineSize(), 0.0f);
    EXPECT_FALSE(plain->getTitleRenderer()->isShadowEnabled());
    EXPECT_TRUE(plain->isBright());
}

// The character map, text, cell size and start character are set together,
// with each road's own defaults; a map that is no local file sets none. The
// 8 x 8 map holds two cells of 4 x 8 from its start character on: the
// renderer's size shows which characters of the text it found.
TEST_F(WidgetReaders, CharacterMapTextOnEachRoad)
{
    // These pieces of JSON start with a key and end without a comma, so rows can add more keys
    // behind them. resourceType 0 names a file and 1 a sprite frame.
    const std::string map = R"("charMapFileData":{"path":"img.png","plistFile":"","resourceType":0})";
    const std::string frame = R"("charMapFileData":{"path":"img.png","plistFile":"","resourceType":1})";
    const std::string full = map + R"(,"stringValue":"12","itemWidth":4,"itemHeight":8,"startCharMap":"1")";
    const char* file = R"(<LabelAtlasFileImage_CNB Type="Normal" Path="ui/img.png" Plist=""/>)";
    const char* xmlFull = R"(LabelText="12" CharWidth="4" CharHeight="8" StartChar="1")";
    enum Road {
        Json,
        Binary,
        Table
    };
    // The first JSON row draws both characters: two cells of 4 make 8 wide by 8 high. The row with
    // only a map takes the JSON defaults, whose characters the map does not hold, so it is 0 wide
    // by the default cell height of 32. In the binary row with 4.9 and 8.9 the cells are cut to 4
    // x 8, and "123" keeps its text though 3 has no cell, so the width stays 2 * 4 = 8.
    const struct {
        Road road;
        // A Table row must close the element's start tag with ">" itself, because the loop puts
        // "<E " before it and a Size child and "</E>" behind it; the last row therefore ends in a
        // bare ">".
        std::string options; // JSON options, or the XML element's attributes and children
        const char* text;
        const char* file;
        Size renderer;
    } cases[] = {
        {Json, full, "12", "ui/img.png", Size(8, 8)},
        {Json, map, "12345678", "ui/img.png", Size(0, 32)},
        {Json, frame + R"(,"stringValue":"12")", "", "", Size::ZERO},
        {Json, R"("charMapFileData":{"resourceType":0},"stringValue":"12")", "", "", Size::ZERO},
        {Json, R"("stringValue":"12")", "", "", Size::ZERO},
        {Binary, full, "12", "ui/img.png", Size(8, 8)},
        {Binary, map + R"(,"stringValue":"123","itemWidth":4.9,"itemHeight":8.9,"startCharMap":"1")", "123",
         "ui/img.png", Size(8, 8)},
        {Binary, map, "", "ui/img.png", Size::ZERO},
        {Binary, frame + R"(,"stringValue":"12")", "", "", Size::ZERO},
        {Binary, R"("stringValue":"12","itemWidth":4)", "", "", Size::ZERO},
        {Table, std::string(xmlFull) + ">" + file, "12", "ui/img.png", Size(8, 8)},
        {Table, std::string(R"(CharWidth="2" CharHeight="8">)") + file, "0123456789", "ui/img.png", Size(0, 8)},
        {Table, std::string(xmlFull) + R"(><LabelAtlasFileImage_CNB Path="ui/none.png"/>)", "", "", Size::ZERO},
        {Table, std::string(xmlFull) + ">", "", "", Size::ZERO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ui::TextAtlas* atlas = nullptr;
        if (c.road == Table) {
            atlas = dynamic_cast<ui::TextAtlas*>(
                widgetFromXml("TextAtlas", "<E " + c.options + R"(<Size X="50" Y="50"/></E>)"));
            ASSERT_NE(atlas, nullptr);
            EXPECT_TRUE(atlas->isIgnoreContentAdaptWithSize()) << "the table road follows the renderer's size";
        } else {
            const std::string json = oneWidget(R"({"classname":"Panel","options":{},"children":[
                {"classname":"LabelAtlas","options":{"name":"atlas",)" +
                                               c.options + "}}]}");
            ui::Widget* root = c.road == Json ? readJson(json) : readBinary(json);
            ASSERT_NE(root, nullptr);
            atlas = dynamic_cast<ui::TextAtlas*>(root->getChildByName("atlas"));
            ASSERT_NE(atlas, nullptr);
        }
        EXPECT_EQ(atlas->getString(), c.text);
        // JSON rows name "img.png" beside the layout and table rows the whole "ui/img.png", and
        // both end at the same file.
        EXPECT_EQ(atlas->getRenderFile().file, c.file);
        EXPECT_TRUE(atlas->getVirtualRendererSize().equals(c.renderer))
            << atlas->getVirtualRendererSize().width << "x" << atlas->getVirtualRendererSize().height;
    }
}

// A table written elsewhere may name the character map as a sprite frame: no
// map, and no file of that name is looked for.
TEST_F(WidgetReaders, CharacterMapFromAFrameIsNoFileLookedFor)
{
    flatbuffers::FlatBufferBuilder builder;
    // In FlatBuffers a string or another table cannot be started while a table is being built, so
    // the strings and the resource entry are made before the options builder below. The last
    // argument, 1, marks the map as a sprite frame.
    const auto map = studio::csb::CreateResourceData(builder, builder.CreateString("digits.png"),
                                                     builder.CreateString("sheet.plist"), 1);
    const auto text = builder.CreateString("12");
    studio::csb::TextAtlasOptionsBuilder options(builder);
    options.add_charMapFileData(map);
    options.add_stringValue(text);
    options.add_itemWidth(4);
    options.add_itemHeight(8);
    builder.Finish(options.Finish());
    auto* reader = dynamic_cast<studio::WidgetReader*>(ObjectFactory::getInstance()->createObject("TextAtlasReader"));
    ui::TextAtlas* atlas = ui::TextAtlas::create();
    // Starts capturing before the table is applied, so that a log line about the frame's name
    // would be seen.
    LogCapture log;
    reader->setPropsWithFlatBuffers(atlas, flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer()));
    EXPECT_EQ(atlas->getString(), "");
    EXPECT_FALSE(log.contains("digits.png"));
}

// The panel's image tint comes from the common colour keys on both old
// roads; the layout type and the nine-slice insets from the panel's own.
TEST_F(WidgetReaders, PanelImageTintAndLayoutTypeOnTheOldRoads)
{
    const std::string json = oneWidget(R"({"classname":"Panel","options":{"name":"p","width":20,"height":20,
        "colorR":10,"colorG":20,"colorB":30,"opacity":40,"layoutType":2,"backGroundScale9Enable":true,
        "capInsetsX":1,"capInsetsY":2,"capInsetsWidth":3,"capInsetsHeight":4,"bgColorOpacity":50,
        "backGroundImageData":{"path":"img.png","plistFile":"","resourceType":0}}})");
    const std::pair<const char*, ui::Widget*> roads[] = {{"json", readJson(json)}, {"binary json", readBinary(json)}};
    for (const auto& [road, widget] : roads) {
        SCOPED_TRACE(road);
        auto* panel = dynamic_cast<ui::Layout*>(widget);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getBackGroundImageColor(), Color3B(10, 20, 30));
        // Two opacities are in play: opacity 40 goes to the background image, while bgColorOpacity
        // 50 goes to the colour fill checked below.
        EXPECT_EQ(panel->getBackGroundImageOpacity(), 40);
        EXPECT_EQ(panel->getColor(), Color3B(10, 20, 30)) << "the common keys still tint the panel";
        EXPECT_EQ(panel->getLayoutType(), ui::Layout::Type::HORIZONTAL);
        EXPECT_EQ(panel->getBackGroundColorOpacity(), 50);
        EXPECT_TRUE(panel->isBackGroundImageScale9Enabled());
        EXPECT_TRUE(panel->getBackGroundImageCapInsets().equals(Rect(1, 2, 3, 4)));
    }
}

// A FlatBuffers table does not record its kind: read as the wrong one, a slot that holds one thing
// is taken for another. verifyOptions therefore has to run before a reader follows the fields.
TEST_F(WidgetReaders, OptionTableOfAnotherKindIsRefused)
{
    // An image view table offered to the character-map reader: the cap
    // insets would be followed as the offset of its text.
    tinyxml2::XMLDocument document;
    document.Parse(R"(<E Scale9OriginX="1"/>)");
    auto* image = dynamic_cast<studio::WidgetReader*>(ObjectFactory::getInstance()->createObject("ImageViewReader"));
    auto* atlas = dynamic_cast<studio::WidgetReader*>(ObjectFactory::getInstance()->createObject("TextAtlasReader"));
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(image->createOptionsWithFlatBuffers(document.RootElement(), &builder));
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer());
    // Each check gets a new Verifier, since it keeps running counts while it works and those would
    // carry over to the next check.
    flatbuffers::Verifier imageCheck(builder.GetBufferPointer(), builder.GetSize());
    EXPECT_TRUE(image->verifyOptions(imageCheck, table));
    flatbuffers::Verifier atlasCheck(builder.GetBufferPointer(), builder.GetSize());
    EXPECT_FALSE(atlas->verifyOptions(atlasCheck, table));
    // A truncated buffer fails too.
    flatbuffers::Verifier shortCheck(builder.GetBufferPointer(), builder.GetSize() / 2);
    EXPECT_FALSE(image->verifyOptions(shortCheck, table));

    // Node creation checks the table against the layout being read: none
    // being read, or a table of another kind, gives no widget.
    EXPECT_EQ(image->createNodeWithFlatBuffers(table), nullptr);
    // For as long as the scope lives, node creation takes this buffer as the layout being read.
    // The same table then gives a widget from its own reader, and null with a log line from the
    // other.
    studio::CsbBufferScope scope(builder.GetBufferPointer(), builder.GetSize());
    LogCapture log;
    EXPECT_EQ(atlas->createNodeWithFlatBuffers(table), nullptr);
    EXPECT_TRUE(log.contains("does not verify"));
    EXPECT_NE(image->createNodeWithFlatBuffers(table), nullptr);
}

// A registered class has two parts: a function that creates the widget and a callback that gets
// the entry's customProperty. The usual options are read first, then the custom ones are handed
// over with the class name and the widget.
TEST_F(WidgetReaders, CustomClassesGetTheirPropertiesThroughTheRegistry)
{
    struct Receiver : Ref {
        std::string className, property;
        ui::Widget* widget = nullptr;
    };
    auto* receiver = new Receiver();
    GUIReader::getInstance()->registerCustomWidgetReader(
        "FancyPanel", &ui::Layout::createInstance, receiver,
        [](Ref* object, const std::string& className, ui::Widget* widget, const rapidjson::Value& custom) {
            auto* r = static_cast<Receiver*>(object);
            r->className = className;
            r->widget = widget;
            // customProperty is a string that itself holds JSON, and it arrives here already
            // parsed: the text {"hp":7} gives "7". The "?" marks custom data that is no object or
            // has no hp.
            r->property = custom.IsObject() && custom.HasMember("hp") ? std::to_string(custom["hp"].GetInt()) : "?";
        });
    // Without an object the callback is not called, even though the entry has custom data; the
    // widget is still created and joins the root.
    GUIReader::getInstance()->registerCustomWidgetReader(
        "SilentPanel", &ui::Layout::createInstance, nullptr,
        [](Ref*, const std::string&, ui::Widget*, const rapidjson::Value&) { FAIL() << "no object"; });
    ui::Widget* root = readJson(oneWidget(R"({"classname":"Panel","options":{},"children":[
        {"classname":"FancyPanel","options":{"name":"fancy","width":12,"customProperty":"{\"hp\":7}"}},
        {"classname":"SilentPanel","options":{"name":"silent","customProperty":"{\"hp\":1}"}}]})"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(receiver->className, "FancyPanel");
    EXPECT_EQ(receiver->property, "7");
    EXPECT_EQ(receiver->widget, root->getChildByName("fancy"));
    EXPECT_EQ(receiver->widget->getContentSize().width, 12.0f) << "read by the layout reader first";
    EXPECT_NE(root->getChildByName("silent"), nullptr);
    // The registry holds the object until the reader goes.
    EXPECT_EQ(receiver->getReferenceCount(), 2u);
    // new gave the first reference and the registration the second. Destroying the reader drops
    // the registry's, so the count falls from 2 to 1, and the release below frees the object.
    GUIReader::destroyInstance();
    EXPECT_EQ(receiver->getReferenceCount(), 1u);
    receiver->release();
}

TEST_F(WidgetReaders, FilesThatDoNotHoldGiveNoWidgetAndALogLine)
{
    // One capture serves the whole test and is cleared before each of the two nesting cases, so a
    // line logged earlier cannot satisfy their checks.
    LogCapture log;
    EXPECT_EQ(readJson("{\"version\":\"1.6.0.0\",\"widgetTree\":{"), nullptr);
    // The text has 35 characters and ends where a member's name is due, so the parser reports
    // column 36.
    EXPECT_TRUE(log.contains("GUIReader: cannot load 'ui/case.json': Missing a name for object member at line 1, "
                             "column 36"));
    EXPECT_EQ(GUIReader::getInstance()->widgetFromJsonFile("ui/missing.json"), nullptr);
    EXPECT_EQ(GUIReader::getInstance()->widgetFromBinaryFile("ui/missing.bin"), nullptr);

    // A JSON tree nested past the bound stops there; deep arrays do not
    // exhaust the parser's stack either.
    std::string deep = R"({"classname":"Panel","options":{}})";
    // Each round wraps the entry in one more panel, which makes 201 panels inside each other. The
    // reader stops going down at its bound and logs it, but still returns a widget.
    for (int i = 0; i < 200; ++i)
        deep = R"({"classname":"Panel","options":{},"children":[)" + deep + "]}";
    log.clear();
    ui::Widget* root = readJson(oneWidget(deep));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log.contains("levels of nesting"));
    EXPECT_EQ(readJson(std::string(100000, '[')), nullptr);

    // Binary JSON: a cut file, and a tree whose children point back at the
    // node itself (a cycle) are both bounded.
    const std::string image = BinaryJsonFromJson::convert(oneWidget(R"({"classname":"Panel","options":{}})"));
    EXPECT_EQ(GUIReader::getInstance()->widgetFromBinaryFile(
                  writeLayout("ui/cut.bin", image.substr(0, 100), "widget-binary")),
              nullptr);
    BinaryJsonWriter writer;
    const int object = writer.object("object", {});
    // Nodes are reserved before they are filled, because they point at one another by offset: the
    // offsets must be known before the cycle can be written.
    const std::uint32_t rootNode = writer.nodes({BinaryJsonWriter::Node{}});
    const std::uint32_t members = writer.nodes(std::vector<BinaryJsonWriter::Node>(3));
    const std::uint32_t tree = writer.nodes(std::vector<BinaryJsonWriter::Node>(2));
    // In a leaf, children holds the offset of the key's text and not of child nodes, while value
    // holds the text of the value.
    auto leaf = [&](const char* key, const char* value) {
        BinaryJsonWriter::Node n;
        n.attribute = 0;
        n.childCount = 5;
        n.value = writer.text(value);
        n.children = writer.text(key);
        return n;
    };
    // Nodes in a block lie 16 bytes apart, so members + 16 is the second one. The root has two
    // children, the version leaf and the widgetTree object, and the tree again has two, the
    // classname leaf and the children array.
    writer.nodeAt(rootNode) = {static_cast<std::int16_t>(object), -1, 2, writer.text(""), members};
    writer.nodeAt(members) = leaf("version", "1.6.0.0");
    writer.nodeAt(members + 16) = {static_cast<std::int16_t>(object), -1, 2, writer.text("widgetTree"), tree};
    writer.nodeAt(tree) = leaf("classname", "Panel");
    // "children": an array whose one element is the widget tree itself.
    writer.nodeAt(tree + 16) = {-1, -1, 1, writer.text("children"), members + 16};
    // The walk goes from widgetTree to children and back to widgetTree, and the nesting bound is
    // what ends it. As with the deep JSON tree, a widget still comes back.
    log.clear();
    ui::Widget* cyclic = GUIReader::getInstance()->widgetFromBinaryFile(
        writeLayout("ui/cycle.bin", writer.image(false), "widget-binary"));
    ASSERT_NE(cyclic, nullptr);
    EXPECT_TRUE(log.contains("levels of nesting"));
}

} // namespace
