/*
 * Keeps one table of widget entries and turns it into loadable layouts. screenEntries() is the
 * common source: screenJson() wraps the JSON half of each entry into a widget tree, while
 * xmlElement() wraps the XML half for widgetFromXml(), which converts, verifies and builds a
 * single widget. The two halves are written by hand and must state the same values, because tests
 * compare the widgets they produce. WidgetLayoutFixture registers the readers and writes the image
 * before a test loads anything, and puts the search paths back afterwards.
 */
#pragma once
// One screen with every widget kind the studio readers know, written for
// each road a layout reaches the readers by: a JSON widget layout, the same
// tree as binary JSON, and the editor's XML elements turned into option
// tables. A scratch folder on the search paths holds the files and an 8 x 8
// image the textures use.
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/editor-support/studio/widget-readers/WidgetReader.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/widgets/Widget.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/engine/widgets/WidgetFixture.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/ScratchFolder.h"

#include <flatbuffers/flatbuffers.h>
#include <tinyxml2.h>

#include <sstream>
#include <string>
#include <vector>

namespace ge::test {

// One entry of the screen: its class, its own JSON options and its own XML
// attributes and child elements (the common ones are added to each).
struct LayoutEntry {
    // Used as the JSON "classname" and, with "Reader" appended, as the name looked up in the
    // object factory: "Button" leads to "ButtonReader".
    const char* className;
    // Inserted into JSON and XML without escaping, so it must not contain quotes or markup
    // characters. Tests also use it to find a widget's properties, as in "button.tag".
    const char* name;
    // The action tag is derived from it by adding 100, so tag 11 gives action tag 111 on both
    // roads.
    int tag;
    float x, y, width, height;
    // Members without the enclosing braces. It must not be empty or start or end with a comma,
    // since screenJson() puts a comma before it and a brace after it.
    std::string json;
    // Goes inside the start tag after the shared attributes; may be empty, as may xmlChildren.
    std::string xmlAttributes;
    std::string xmlChildren;
};

// Built on the first call and kept until the program ends, so the reference and the entries in it
// stay valid for callers.
inline const std::vector<LayoutEntry>& screenEntries()
{
    // The halves pair up by value: "direction":1 goes with Right_To_Left and "hAlignment":1 with
    // HT_Center. For ImageView the names mislead: the JSON scale9Width of 16 is the widget's
    // width, while the XML Scale9Width of 3 is the JSON capInsetsWidth. The JSON names the image
    // img.png, beside the layout files that tests write under ui/, and the XML names it
    // ui/img.png, from the search path.
    static const std::vector<LayoutEntry> entries = {
        {"Button", "button", 11, 4, 4, 20, 10,
         R"("scale9Enable":false,"normalData":{"path":"img.png","plistFile":"","resourceType":0},
            "text":"OK","textColorR":10,"textColorG":20,"textColorB":30,"fontSize":12)",
         R"(ButtonText="OK" FontSize="12" DisplayState="True")",
         R"(<TextColor A="255" R="10" G="20" B="30"/><NormalFileData Type="Normal" Path="ui/img.png" Plist=""/>)"},
        {"CheckBox", "check", 12, 30, 4, 8, 8,
         R"("backGroundBoxData":{"path":"img.png","plistFile":"","resourceType":0})", R"(DisplayState="True")",
         R"(<NormalBackFileData Type="Normal" Path="ui/img.png" Plist=""/>)"},
        {"ImageView", "image", 13, 40, 4, 16, 12,
         R"("fileNameData":{"path":"img.png","plistFile":"","resourceType":0},"scale9Enable":true,
            "scale9Width":16,"scale9Height":12,"capInsetsX":1,"capInsetsY":2,"capInsetsWidth":3,"capInsetsHeight":4)",
         R"(Scale9Enable="True" Scale9OriginX="1" Scale9OriginY="2" Scale9Width="3" Scale9Height="4")",
         R"(<FileData Type="Normal" Path="ui/img.png" Plist=""/>)"},
        {"LoadingBar", "bar", 14, 4, 20, 24, 6,
         R"("textureData":{"path":"img.png","plistFile":"","resourceType":0},"direction":1,"percent":40)",
         R"(ProgressType="Right_To_Left" ProgressInfo="40")",
         R"(<ImageFileData Type="Normal" Path="ui/img.png" Plist=""/>)"},
        {"Slider", "slider", 15, 32, 20, 24, 6,
         R"("barFileNameData":{"path":"img.png","plistFile":"","resourceType":0},"percent":30)",
         R"(PercentInfo="30" DisplayState="True")", R"(<BackGroundData Type="Normal" Path="ui/img.png" Plist=""/>)"},
        {"Text", "label", 16, 4, 30, 30, 10, R"("text":"Hello","fontSize":18,"hAlignment":1)",
         R"(LabelText="Hello" FontSize="18" HorizontalAlignmentType="HT_Center")", ""},
        {"TextAtlas", "atlas", 17, 4, 40, 16, 8,
         R"("charMapFileData":{"path":"img.png","plistFile":"","resourceType":0},"stringValue":"12",
            "itemWidth":4,"itemHeight":8,"startCharMap":"0")",
         R"(LabelText="12" CharWidth="4" CharHeight="8" StartChar="0")",
         R"(<LabelAtlasFileImage_CNB Type="Normal" Path="ui/img.png" Plist=""/>)"},
        {"TextBMFont", "bmfont", 18, 24, 40, 16, 8, R"("text":"bm")", R"(LabelText="bm")", ""},
        {"TextField", "field", 19, 4, 50, 30, 10,
         R"("placeHolder":"name?","text":"abc","fontSize":14,"maxLengthEnable":true,"maxLength":5,
            "passwordEnable":true,"passwordStyleText":"#")",
         R"(PlaceHolderText="name?" LabelText="abc" FontSize="14" MaxLengthEnable="True" MaxLengthText="5"
            PasswordEnable="True" PasswordStyleText="#")",
         ""},
        {"Layout", "panel", 20, 40, 30, 20, 20,
         R"("clipAble":true,"colorType":1,"bgColorR":200,"bgColorG":0,"bgColorB":0,"bgColorOpacity":255,
            "bgStartColorR":1,"bgStartColorG":2,"bgStartColorB":3,"bgEndColorR":4,"bgEndColorG":5,"bgEndColorB":6,
            "vectorX":0,"vectorY":-1)",
         R"(ClipAble="True" ComboBoxIndex="1" BackColorAlpha="255")",
         R"(<SingleColor A="255" R="200" G="0" B="0"/><FirstColor R="1" G="2" B="3"/><EndColor R="4" G="5" B="6"/>
            <ColorVector ScaleX="0" ScaleY="-1"/>)"},
        {"ScrollView", "scroll", 21, 0, 56, 20, 8,
         R"("clipAble":false,"colorType":0,"bgColorOpacity":255,"innerWidth":40,"innerHeight":60,"direction":1,"bounceEnable":true,
            "vectorX":0,"vectorY":-0.5,"bgColorR":0,"bgColorG":0,"bgColorB":0,
            "bgStartColorR":0,"bgStartColorG":0,"bgStartColorB":0,"bgEndColorR":0,"bgEndColorG":0,"bgEndColorB":0)",
         R"(ScrollDirectionType="Vertical" IsBounceEnabled="True")", R"(<InnerNodeSize Width="40" Height="60"/>)"},
        {"PageView", "pages", 22, 20, 56, 20, 8,
         R"("clipAble":false,"colorType":0,"bgColorOpacity":255,"vectorX":0,"vectorY":-0.5,"bgColorR":0,"bgColorG":0,"bgColorB":0,
            "bgStartColorR":0,"bgStartColorG":0,"bgStartColorB":0,"bgEndColorR":0,"bgEndColorG":0,"bgEndColorB":0)",
         "", ""},
        {"ListView", "list", 23, 40, 56, 20, 8,
         R"("clipAble":false,"colorType":0,"bgColorOpacity":255,"innerWidth":20,"innerHeight":30,"direction":1,"gravity":0,
            "itemMargin":5,"vectorX":0,"vectorY":-0.5,"bgColorR":0,"bgColorG":0,"bgColorB":0,
            "bgStartColorR":0,"bgStartColorG":0,"bgStartColorB":0,"bgEndColorR":0,"bgEndColorG":0,"bgEndColorB":0)",
         R"(DirectionType="Vertical" ItemMargin="5")", R"(<InnerNodeSize Width="20" Height="30"/>)"},
    };
    return entries;
}

// The properties every entry shares, the same on each road.
inline std::string jsonCommon(const LayoutEntry& e)
{
    std::ostringstream text;
    // Yields members without braces or a trailing comma, ready to be followed by a comma and the
    // entry's own options. A value changed here has to be changed in xmlElement() too, or the
    // roads stop matching.
    text << R"("name":")" << e.name << R"(","tag":)" << e.tag << R"(,"actiontag":)" << e.tag + 100 << R"(,"x":)" << e.x
         << R"(,"y":)" << e.y << R"(,"width":)" << e.width << R"(,"height":)" << e.height
         << R"(,"ignoreSize":false,"scaleX":1,"scaleY":1,"rotation":0,"visible":true,"ZOrder":2,"opacity":255,)"
         << R"("colorR":255,"colorG":255,"colorB":255,"anchorPointX":0,"anchorPointY":0)";
    return text.str();
}

inline std::string xmlElement(const LayoutEntry& e)
{
    std::ostringstream text;
    // The size is written as X and Y and the anchor as ScaleX and ScaleY, unlike width, height and
    // anchorPointX in the JSON. Rotation and ignoreSize are given in the JSON alone, so for those
    // this road depends on the converter's defaults.
    text << R"(<AbstractNodeData Name=")" << e.name << R"(" Tag=")" << e.tag << R"(" ActionTag=")" << e.tag + 100
         << R"(" ZOrder="2" VisibleForFrame="True" )" << e.xmlAttributes << ">"
         << R"(<Position X=")" << e.x << R"(" Y=")" << e.y
         << R"("/><Scale ScaleX="1" ScaleY="1"/><AnchorPoint ScaleX="0" ScaleY="0"/>)"
         << R"(<CColor A="255" R="255" G="255" B="255"/><Size X=")" << e.width << R"(" Y=")" << e.height << R"("/>)"
         << e.xmlChildren << "</AbstractNodeData>";
    return text.str();
}

// The whole screen as a JSON widget layout of the given version.
inline std::string screenJson(const std::string& version = "1.6.0.0")
{
    std::string children;
    for (const LayoutEntry& e : screenEntries()) {
        // The comma goes in front of every child but the first, because JSON allows none after the
        // last.
        if (!children.empty())
            children += ",";
        // The first literal is made a std::string because it is followed by className, also a char
        // pointer, and two pointers cannot be added.
        children += std::string(R"({"classname":")") + e.className + R"(","options":{)" + jsonCommon(e) + "," + e.json +
                    R"(},"children":[]})";
    }
    // The root panel is 64 x 64 with a solid colour of 0, 0, 80. screenFromOptionTables() repeats
    // the same root in XML, so the two have to change together.
    return R"({"version":")" + version + R"(","designWidth":64,"designHeight":64,"textures":[],
               "widgetTree":{"classname":"Layout","options":{"name":"root","tag":0,"width":64,"height":64,"vectorX":0,"vectorY":-0.5,
               "colorType":1,"bgColorR":0,"bgColorG":0,"bgColorB":80,"bgColorOpacity":255},
               "children":[)" +
           children + "]}}";
}

// Builds one widget the way the binary layout loader does: the reader of
// the class writes its option table from the XML element, the table is
// verified as that reader's, and the reader makes the widget from it.
inline ui::Widget* widgetFromXml(const std::string& className, const std::string& xml)
{
    tinyxml2::XMLDocument document;
    // Null is the one failure signal of this function: text that does not parse, no reader of that
    // name, a table that fails verification or a result that is not a widget.
    if (document.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS)
        return nullptr;
    // The cast also turns an object of another type into null, which the next test catches.
    auto* reader =
        dynamic_cast<studio::WidgetReader*>(ObjectFactory::getInstance()->createObject(className + "Reader"));
    if (!reader)
        return nullptr;
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(reader->createOptionsWithFlatBuffers(document.RootElement(), &builder));
    flatbuffers::Verifier verifier(builder.GetBufferPointer(), builder.GetSize());
    // Read as a plain Table because the option type depends on the class. The reader itself knows
    // the type and checks it in verifyOptions().
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer());
    if (!reader->verifyOptions(verifier, table))
        return nullptr;
    // The loader's scope: the bytes the reader verifies the table against.
    studio::CsbBufferScope scope(builder.GetBufferPointer(), builder.GetSize());
    // The table points into the builder's bytes, so the widget has to be made here, while the
    // builder and the scope are both still alive.
    return dynamic_cast<ui::Widget*>(reader->createNodeWithFlatBuffers(table));
}

// Adds the readers, the search path and the image to the widget fixture. The base SetUp() runs
// first and the base TearDown() last, so the widget environment surrounds everything done here.
class WidgetLayoutFixture : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // If the base skips the test, nothing below has been set up and savedPaths stays empty;
        // TearDown() makes the same check before using it.
        if (IsSkipped())
            return;
        studio::GUIReader::registerWidgetReaders();
        // Taken before the scratch folder is added, so that restoring it removes the folder from
        // the list again.
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath(folder.path() + "/", true);
        // 8 * 8 * 4 = 256 bytes of 255, an opaque white square. White takes on a tint unchanged,
        // so a widget coloured 0, 255, 0 draws pure green.
        std::vector<unsigned char> pixels(8 * 8 * 4, 255);
        Image* image = new Image();
        image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 8, 8, 8);
        // The folder has to exist before the image is saved into it.
        std::filesystem::create_directories(folder.file("ui"));
        image->saveToFile(folder.file("ui/img.png"), false);
        // Gives back the reference from new; from here on the image is needed as a file alone.
        image->release();
    }

    void TearDown() override
    {
        // After a skipped SetUp() the saved list is empty, and setting it would wipe the real
        // search paths.
        if (!IsSkipped())
            FileUtils::getInstance()->setSearchPaths(savedPaths);
        studio::GUIReader::destroyInstance();
        WidgetFixture::TearDown();
    }

    // Writes a layout file into the scratch folder (and keeps it as a fuzz
    // seed of its road's target); its name relative to the search path.
    std::string writeLayout(const std::string& name, const std::string& bytes, const char* seedFolder)
    {
        // The bytes travel as a std::string with its length, so binary layouts containing zero
        // bytes are written whole.
        folder.write(name, bytes);
        keepAsFuzzSeedIn(seedFolder, fuzzSeedName(bytes), bytes);
        return name;
    }

    // The screen read from the editor's XML, one option table per entry.
    ui::Widget* screenFromOptionTables()
    {
        // The counterpart of the root in screenJson(): ComboBoxIndex 1 stands for colorType 1, and
        // the size and the 0, 0, 80 colour are the same.
        ui::Widget* root =
            widgetFromXml("Layout", R"(<AbstractNodeData Name="root" ComboBoxIndex="1" BackColorAlpha="255">
            <Size X="64" Y="64"/><SingleColor R="0" G="0" B="80"/><CColor A="255" R="255" G="255" B="255"/>
            <Scale ScaleX="1" ScaleY="1"/></AbstractNodeData>)");
        if (!root)
            return nullptr;
        // An entry that cannot be built is left out without a message. A test notices it when the
        // properties of that widget are missing from the comparison.
        for (const LayoutEntry& e : screenEntries())
            if (ui::Widget* child = widgetFromXml(e.className, xmlElement(e)))
                root->addChild(child);
        return root;
    }

    // Constructed with the fixture object, so its path is available when SetUp() runs.
    ScratchFolder folder{"widget-layouts"};
    std::vector<std::string> savedPaths;
};

} // namespace ge::test
