// The same screen read on each road (JSON, binary JSON, option tables built
// from the editor's XML) gives the same widgets, property by property.
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "tests/engine/editor-support/studio/WidgetLayoutFixture.h"
#include "tests/engine/editor-support/studio/WidgetProperties.h"

#include <gtest/gtest.h>

using namespace ge;
using namespace ge::test;

namespace {

// Adds nothing to the fixture; it gives the tests in this file a suite name of their own.
class WidgetLayoutRoads : public WidgetLayoutFixture {};

TEST_F(WidgetLayoutRoads, EveryWidgetKindReadsTheSameOnEachRoad)
{
    // One text feeds two roads, written as it is and converted to binary, so a difference between
    // them cannot come from the input.
    const std::string json = screenJson();
    const std::string jsonFile = writeLayout("ui/screen.json", json, "widget-json");
    const std::string binaryFile =
        writeLayout("ui/screen.bin", BinaryJsonFromJson::convert(json, true), "widget-binary");

    struct Road {
        const char* name;
        ui::Widget* root;
    };
    // The JSON road comes first because its widgets supply the expected values for the others.
    const Road roads[] = {
        {"json", studio::GUIReader::getInstance()->widgetFromJsonFile(jsonFile)},
        {"binary json", studio::GUIReader::getInstance()->widgetFromBinaryFile(binaryFile)},
        {"option tables", screenFromOptionTables()},
    };
    Properties expected;
    // Checked ahead of the loop below, since describe() is about to walk this root to collect the
    // reference.
    ASSERT_NE(roads[0].root, nullptr);
    describe(roads[0].root, expected);
    // Each entry of the screen came out, with its kind's properties.
    for (const LayoutEntry& e : screenEntries())
        EXPECT_EQ(expected[std::string(e.name) + ".tag"], std::to_string(e.tag)) << e.className;
    // Pins the reference to the values in the entry table. Comparing the roads with each other
    // would not reveal an option that all of them lose in the same way. The cap insets read as x
    // 1, y 2, width 3 and height 4.
    EXPECT_EQ(expected["button.title"], "OK");
    EXPECT_EQ(expected["bar.percent"], "40");
    EXPECT_EQ(expected["list.itemMargin"], "5");
    EXPECT_EQ(expected["scroll.inner"], "40x60");
    EXPECT_EQ(expected["image.capInsets"], "1,2+3x4");

    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_NE(road.root, nullptr);
        Properties got;
        describe(road.root, got);
        // Finds properties that are missing or different on this road; the size check after the
        // loop finds those it has in excess.
        for (const auto& [property, value] : expected)
            EXPECT_EQ(got[property], value) << property;
        EXPECT_EQ(got.size(), expected.size());
    }
}

} // namespace

namespace {

// A small screen drawn after it was read: a blue root panel, a red panel
// and a white image tinted green, the same pixels on every road.
TEST_F(WidgetLayoutRoads, LoadedScreenDrawsItsPanelsAndImages)
{
    // The red panel starts at 8 and is 16 wide and high, so it covers 8 to 24 on both axes. The
    // image starts at 40 and is 8 wide and high, so it covers 40 to 48. The pixels tested below
    // depend on these numbers.
    const std::string json = R"({"version":"1.6.0.0","widgetTree":{"classname":"Panel","options":{"name":"root",
        "width":64,"height":64,"colorType":1,"bgColorR":0,"bgColorG":0,"bgColorB":255,"bgColorOpacity":255},
        "children":[
        {"classname":"Panel","options":{"name":"red","x":8,"y":8,"width":16,"height":16,"colorType":1,
            "bgColorR":255,"bgColorG":0,"bgColorB":0,"bgColorOpacity":255}},
        {"classname":"ImageView","options":{"name":"green","x":40,"y":40,"width":8,"height":8,"ignoreSize":false,
            "anchorPointX":0,"anchorPointY":0,"colorR":0,"colorG":255,"colorB":0,
            "fileNameData":{"path":"img.png","plistFile":"","resourceType":0}}}]}})";
    // The same three widgets in XML. The panels are read as "Layout" here and as "Panel" in the
    // JSON, and ComboBoxIndex 1 matches colorType 1, a solid fill.
    const char* xmlRoot = R"(<E Name="root" ComboBoxIndex="1"><Size X="64" Y="64"/><SingleColor R="0" G="0" B="255"/>
        <Scale ScaleX="1" ScaleY="1"/></E>)";
    const char* xmlRed = R"(<E Name="red" ComboBoxIndex="1"><Position X="8" Y="8"/><Size X="16" Y="16"/>
        <SingleColor R="255" G="0" B="0"/><Scale ScaleX="1" ScaleY="1"/></E>)";
    const char* xmlGreen = R"(<E Name="green"><Position X="40" Y="40"/><Size X="8" Y="8"/>
        <CColor A="255" R="0" G="255" B="0"/><Scale ScaleX="1" ScaleY="1"/>
        <FileData Type="Normal" Path="ui/img.png" Plist=""/></E>)";

    const std::string jsonFile = writeLayout("ui/small.json", json, "widget-json");
    const std::string binaryFile = writeLayout("ui/small.bin", BinaryJsonFromJson::convert(json), "widget-binary");
    ui::Widget* fromTables = widgetFromXml("Layout", xmlRoot);
    ASSERT_NE(fromTables, nullptr);
    // Added in the order of the JSON children, red panel first and image second.
    fromTables->addChild(widgetFromXml("Layout", xmlRed));
    fromTables->addChild(widgetFromXml("ImageView", xmlGreen));

    const std::pair<const char*, ui::Widget*> roads[] = {
        {"json", studio::GUIReader::getInstance()->widgetFromJsonFile(jsonFile)},
        {"binary json", studio::GUIReader::getInstance()->widgetFromBinaryFile(binaryFile)},
        {"option tables", fromTables},
    };
    for (const auto& [road, root] : roads) {
        SCOPED_TRACE(road);
        ASSERT_NE(root, nullptr);
        // One root at a time is in the scene. Leaving the previous one there would let its pixels
        // pass for those of the next road.
        scene->addChild(root);
        // Draws the scene with the new root; without it the pixels would still show the previous
        // state.
        frame();
        // The points lie outside both children, inside the red panel, just past its edge, inside
        // the image and just past that. A wrong position or size therefore shows up as well as a
        // wrong colour.
        EXPECT_RGB(pixel(2, 2), 0, 0, 255);
        EXPECT_RGB(pixel(15, 15), 255, 0, 0);
        EXPECT_RGB(pixel(25, 25), 0, 0, 255) << "the red panel ends at 24";
        EXPECT_RGB(pixel(43, 43), 0, 255, 0);
        EXPECT_RGB(pixel(49, 49), 0, 0, 255) << "the image ends at 48";
        root->removeFromParent();
    }
}

} // namespace
