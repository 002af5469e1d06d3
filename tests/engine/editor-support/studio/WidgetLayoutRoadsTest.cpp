// The same screen read on each road (JSON, binary JSON, option tables built
// from the editor's XML) gives the same widgets, property by property.
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"
#include "tests/engine/editor-support/studio/WidgetLayoutFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace ge;
using namespace ge::test;

namespace {

using Properties = std::map<std::string, std::string>;

template <class T>
std::string str(const T& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}
std::string str(const Vec2& v)
{
    return str(v.x) + "," + str(v.y);
}
std::string str(const Size& s)
{
    return str(s.width) + "x" + str(s.height);
}
std::string str(const Color3B& c)
{
    return str(int(c.r)) + "/" + str(int(c.g)) + "/" + str(int(c.b));
}
std::string str(const Rect& r)
{
    return str(r.origin) + "+" + str(r.size);
}

// Every property the readers set that the roads share, keyed by the widget's
// name and the property's.
void describe(ui::Widget* w, Properties& out)
{
    const std::string n = w->getName() + ".";
    out[n + "tag"] = str(w->getTag());
    out[n + "actionTag"] = str(w->getActionTag());
    out[n + "position"] = str(w->getPosition());
    out[n + "scale"] = str(Vec2(w->getScaleX(), w->getScaleY()));
    out[n + "rotation"] = str(Vec2(w->getRotationSkewX(), w->getRotationSkewY()));
    out[n + "visible"] = str(w->isVisible());
    out[n + "zOrder"] = str(w->getLocalZOrder());
    out[n + "opacity"] = str(int(w->getOpacity()));
    out[n + "anchor"] = str(w->getAnchorPoint());
    if (!dynamic_cast<ui::Text*>(w))
        out[n + "colour"] = str(w->getColor());
    // Text widgets follow their renderer's size on some roads only.
    if (!dynamic_cast<ui::Text*>(w) && !dynamic_cast<ui::TextAtlas*>(w) && !dynamic_cast<ui::TextBMFont*>(w))
        out[n + "size"] = str(w->getContentSize());
    if (auto* b = dynamic_cast<ui::Button*>(w)) {
        out[n + "title"] = b->getTitleText();
        out[n + "titleColour"] = str(b->getTitleColor());
        out[n + "titleSize"] = str(b->getTitleFontSize());
        out[n + "bright"] = str(b->isBright());
    }
    if (auto* c = dynamic_cast<ui::CheckBox*>(w))
        out[n + "selected"] = str(c->isSelected());
    if (auto* i = dynamic_cast<ui::ImageView*>(w)) {
        out[n + "scale9"] = str(i->isScale9Enabled());
        out[n + "capInsets"] = str(i->getCapInsets());
    }
    if (auto* bar = dynamic_cast<ui::LoadingBar*>(w)) {
        out[n + "percent"] = str(bar->getPercent());
        out[n + "direction"] = str(int(bar->getDirection()));
    }
    if (auto* s = dynamic_cast<ui::Slider*>(w))
        out[n + "percent"] = str(s->getPercent());
    if (auto* t = dynamic_cast<ui::Text*>(w)) {
        out[n + "string"] = t->getString();
        out[n + "fontSize"] = str(t->getFontSize());
        out[n + "hAlignment"] = str(int(t->getTextHorizontalAlignment()));
    }
    if (auto* a = dynamic_cast<ui::TextAtlas*>(w))
        out[n + "string"] = a->getString();
    if (auto* bm = dynamic_cast<ui::TextBMFont*>(w))
        out[n + "string"] = bm->getString();
    if (auto* f = dynamic_cast<ui::TextField*>(w)) {
        out[n + "placeHolder"] = f->getPlaceHolder();
        out[n + "string"] = f->getString();
        out[n + "fontSize"] = str(f->getFontSize());
        out[n + "maxLength"] = str(f->isMaxLengthEnabled()) + ":" + str(f->getMaxLength());
        out[n + "password"] = str(f->isPasswordEnabled()) + ":" + f->getPasswordStyleText();
    }
    if (auto* l = dynamic_cast<ui::Layout*>(w)) {
        out[n + "clip"] = str(l->isClippingEnabled());
        out[n + "colourType"] = str(int(l->getBackGroundColorType()));
        out[n + "bgColour"] = str(l->getBackGroundColor());
        out[n + "bgOpacity"] = str(int(l->getBackGroundColorOpacity()));
        out[n + "bgVector"] = str(l->getBackGroundColorVector());
    }
    if (auto* s = dynamic_cast<ui::ScrollView*>(w)) {
        out[n + "inner"] = str(s->getInnerContainerSize());
        out[n + "scrollDirection"] = str(int(s->getDirection()));
        out[n + "bounce"] = str(s->isBounceEnabled());
    }
    if (auto* list = dynamic_cast<ui::ListView*>(w)) {
        if (!dynamic_cast<ui::PageView*>(w)) {
            out[n + "gravity"] = str(int(list->getGravity()));
            out[n + "itemMargin"] = str(list->getItemsMargin());
        }
    }
    for (Node* child : w->getChildren())
        if (auto* widget = dynamic_cast<ui::Widget*>(child); widget && !widget->getName().empty())
            describe(widget, out);
}

class WidgetLayoutRoads : public WidgetLayoutFixture {};

TEST_F(WidgetLayoutRoads, EveryWidgetKindReadsTheSameOnEachRoad)
{
    const std::string json = screenJson();
    const std::string jsonFile = writeLayout("ui/screen.json", json, "widget-json");
    const std::string binaryFile =
        writeLayout("ui/screen.bin", BinaryJsonFromJson::convert(json, true), "widget-binary");

    struct Road {
        const char* name;
        ui::Widget* root;
    };
    const Road roads[] = {
        {"json", studio::GUIReader::getInstance()->widgetFromJsonFile(jsonFile)},
        {"binary json", studio::GUIReader::getInstance()->widgetFromBinaryFile(binaryFile)},
        {"option tables", screenFromOptionTables()},
    };
    Properties expected;
    ASSERT_NE(roads[0].root, nullptr);
    describe(roads[0].root, expected);
    // Each entry of the screen came out, with its kind's properties.
    for (const LayoutEntry& e : screenEntries())
        EXPECT_EQ(expected[std::string(e.name) + ".tag"], std::to_string(e.tag)) << e.className;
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
    const std::string json = R"({"version":"1.6.0.0","widgetTree":{"classname":"Panel","options":{"name":"root",
        "width":64,"height":64,"colorType":1,"bgColorR":0,"bgColorG":0,"bgColorB":255,"bgColorOpacity":255},
        "children":[
        {"classname":"Panel","options":{"name":"red","x":8,"y":8,"width":16,"height":16,"colorType":1,
            "bgColorR":255,"bgColorG":0,"bgColorB":0,"bgColorOpacity":255}},
        {"classname":"ImageView","options":{"name":"green","x":40,"y":40,"width":8,"height":8,"ignoreSize":false,
            "anchorPointX":0,"anchorPointY":0,"colorR":0,"colorG":255,"colorB":0,
            "fileNameData":{"path":"img.png","plistFile":"","resourceType":0}}}]}})";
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
        scene->addChild(root);
        frame();
        EXPECT_RGB(pixel(2, 2), 0, 0, 255);
        EXPECT_RGB(pixel(15, 15), 255, 0, 0);
        EXPECT_RGB(pixel(25, 25), 0, 0, 255) << "the red panel ends at 24";
        EXPECT_RGB(pixel(43, 43), 0, 255, 0);
        EXPECT_RGB(pixel(49, 49), 0, 0, 255) << "the image ends at 48";
        root->removeFromParent();
    }
}

} // namespace
