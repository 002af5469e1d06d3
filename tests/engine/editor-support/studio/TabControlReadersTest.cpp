// Tab controls from the editor's XML: the control's attributes, its tab
// items (headers and content panels) and what an item list may hold.
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/editor-support/studio/widget-readers/TabControlReaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/TabControl.h"
#include "tests/engine/editor-support/studio/WidgetLayoutFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ge;
using namespace ge::studio;

namespace {

// Turns short XML snippets into live tab controls and checks what arrives, going through a
// FlatBuffer in between. The registered reader first serialises the root element into the
// fixture's builder, then creates the widget from that same buffer. Content panels pass through
// two hooks: one writes a node tree labelled with the container's name and child count, the other
// turns that tree into a layout of the same name, so a panel's name shows what was serialised. The
// hooks are set on the reader classes rather than on an instance, so each test installs them at
// its start and clears them at its end.
class TabControlReaders : public ge::test::WidgetLayoutFixture {
protected:
    void SetUp() override
    {
        WidgetLayoutFixture::SetUp();
        // Stand-ins for the converter and loader: a content panel's node
        // tree carries its name as the class name, and becomes a panel of
        // that name.
        TabItemReader::setNodeTreeBuilder([this](const tinyxml2::XMLElement* element, const std::string&) {
            const char* name = element->Attribute("Name");
            // Counts direct child elements, not deeper ones. A container without a Children
            // element gives 0, so a panel named "x" would become "x/0".
            int children = 0;
            if (const tinyxml2::XMLElement* list = element->FirstChildElement("Children"))
                for (const tinyxml2::XMLElement* c = list->FirstChildElement(); c; c = c->NextSiblingElement())
                    ++children;
            // The offset is valid only inside the buffer it was made in, so this must be the
            // builder that read() passes to the reader. The string is an argument and so is
            // finished before the table starts, as FlatBuffers forbids creating a string while a
            // table is open.
            return csb::CreateNodeTree(
                builder, builder.CreateString(std::string(name ? name : "") + "/" + std::to_string(children)));
        });
        TabControlReader::setContentBuilder([](const csb::NodeTree* tree) -> Node* {
            ui::Layout* panel = ui::Layout::create();
            // An absent string field reads back as a null pointer, which becomes an empty name
            // here.
            panel->setName(tree->classname() ? tree->classname()->str() : "");
            return panel;
        });
    }
    void TearDown() override
    {
        // The node tree hook captures this fixture, so leaving it set would keep a dangling
        // pointer once the test's fixture is destroyed.
        TabItemReader::setNodeTreeBuilder(nullptr);
        TabControlReader::setContentBuilder(nullptr);
        WidgetLayoutFixture::TearDown();
    }

    ui::TabControl* read(const std::string& xml)
    {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        // Looks the reader up by its class name, as a string, so the test also depends on that
        // name being registered with the factory.
        auto* reader =
            dynamic_cast<NodeReaderProtocol*>(ObjectFactory::getInstance()->createObject("TabControlReader"));
        // Drops the previous result so that one test can call read() several times. Pointers into
        // the earlier buffer are invalid from here on.
        builder.Clear();
        builder.Finish(reader->createOptionsWithFlatBuffers(document.RootElement(), &builder));
        // The builder fills its memory from the end downwards, so pointer and size are final only
        // after Finish. The scope has to stay alive while the node is created from the buffer.
        CsbBufferScope scope(builder.GetBufferPointer(), builder.GetSize());
        return dynamic_cast<ui::TabControl*>(
            reader->createNodeWithFlatBuffers(flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer())));
    }

    // Builds one tab item. The extra text lands inside the Header's start tag, so it must be
    // attributes, and neither argument is escaped. A and B sit beside the Container, not in it: a
    // panel name ending in "/2" shows that they were moved.
    static std::string item(const std::string& title, const std::string& extra = "")
    {
        return R"(<AbstractNodeData ctype="TabItemObjectData"><Header TitleText=")" + title + R"(" )" + extra +
               R"(/><Container Name="panel-)" + title + R"("/><Children><A/><B/></Children></AbstractNodeData>)";
    }

    flatbuffers::FlatBufferBuilder builder;
};

TEST_F(TabControlReaders, AttributesAndTheirDefaults)
{
    ui::TabControl* bare = read(R"(<E><Size X="100" Y="80"/></E>)");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getHeaderDockPlace(), ui::TabControl::Dock::TOP);
    EXPECT_EQ(bare->getHeaderWidth(), 50.0f);
    EXPECT_EQ(bare->getHeaderHeight(), 20.0f);
    EXPECT_EQ(bare->getHeaderSelectedZoom(), 0.0f);
    EXPECT_TRUE(bare->isIgnoreHeadersTextureSize());
    EXPECT_EQ(bare->getTabCount(), 0);
    EXPECT_TRUE(bare->getContentSize().equals(Size(100, 80))) << "the widget options come after the tabs";

    // Matching is case sensitive: "right" is not recognised and falls back to TOP, the same value
    // as when the attribute is absent.
    const std::pair<const char*, ui::TabControl::Dock> places[] = {{"RIGHT", ui::TabControl::Dock::RIGHT},
                                                                   {"right", ui::TabControl::Dock::TOP},
                                                                   {"LEFT", ui::TabControl::Dock::LEFT},
                                                                   {"BOTTOM", ui::TabControl::Dock::BOTTOM}};
    for (const auto& [text, dock] : places)
        EXPECT_EQ(read(std::string(R"(<E HeaderPlace=")") + text + R"("/>)")->getHeaderDockPlace(), dock) << text;
}

TEST_F(TabControlReaders, ItemsUpToTheFirstObjectThatIsNoItem)
{
    // The element without a ctype is skipped, while the button, whose ctype is not a tab item's,
    // ends the list. Tabs one, two and three are therefore kept and four is dropped.
    ui::TabControl* tabs =
        read(R"(<E SelectedTabIndex="1" HeaderWidth="40" IgnoreHeaderTextureSize="False"><Children>)" +
             item("one", R"(FontSize="16")") + "<NoType/>" + item("two") + item("three") +
             R"(<Button ctype="ButtonObjectData"/>)" + item("four") + "</Children></E>");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->getTabCount(), 3);
    // The index counts from zero over the tabs kept, so 1 selects "two".
    EXPECT_EQ(tabs->getSelectedTabIndex(), 1);
    EXPECT_FALSE(tabs->isIgnoreHeadersTextureSize());
    EXPECT_EQ(tabs->getTabHeader(0)->getTitleText(), "one");
    EXPECT_EQ(tabs->getTabHeader(0)->getTitleFontSize(), 16.0f);
    EXPECT_EQ(tabs->getTabHeader(1)->getTitleFontSize(), 12.0f);
    // The tab's objects were moved into its container before conversion.
    EXPECT_EQ(tabs->getTabContainer(2)->getName(), "panel-three/2");
}

TEST_F(TabControlReaders, HeaderColourAndSelectionOutOfRange)
{
    // Index 5 lies beyond the two tabs, which leaves nothing selected (-1) instead of clamping to
    // the last one. The second item also has no Children element, so its container has nothing to
    // take over.
    ui::TabControl* tabs = read(
        R"(<E SelectedTabIndex="5"><Children>)" + item("a") +
        R"(<AbstractNodeData ctype="TabItemObjectData"><Header TitleText="b"><TextColor R="256" G="10"/></Header><Container Name="x"/></AbstractNodeData>)" +
        "</Children></E>");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->getSelectedTabIndex(), -1);
    const Color4B white = tabs->getTabHeader(0)->getTitleColor();
    // The channels add up as ints, and 765 is reached only when all three are 255.
    EXPECT_EQ(white.r + white.g + white.b, 3 * 255);
    const Color4B coloured = tabs->getTabHeader(1)->getTitleColor();
    EXPECT_EQ(coloured.r, 0) << "the low 8 bits of 256";
    EXPECT_EQ(coloured.g, 10);
    // Blue is not named in the XML and keeps its default of 255.
    EXPECT_EQ(coloured.b, 255);
}

// A header's textures are strict (a missing file is no frame of its name);
// its font file, when there, is a TrueType font of the header's size; its
// colour elements each set the channels they name, always opaque.
TEST_F(TabControlReaders, HeaderTexturesFontAndColourElements)
{
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder.file("ui/title.ttf"));
    auto* texture = new Texture2D();
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 4, 4)),
                                                    "frame.png");
    // A decoy: this frame bears the name of a file that does not exist. If a Normal reference fell
    // back to the frame cache, the pressed texture would come out as "ui/missing.png" instead of
    // empty.
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 4, 4)),
                                                    "ui/missing.png");
    // Gives up the reference that came with new; the frames hold the texture from here.
    texture->release();
    ui::TabControl* tabs = read(R"(<E><Children><AbstractNodeData ctype="TabItemObjectData">
        <Header TitleText="t" FontSize="16">
          <TextColor A="100" R="1" G="9"/><TextColor G="2"/>
          <FontResource Type="Normal" Path="ui/title.ttf" Plist=""/>
          <NormalBackFileData Type="Normal" Path="ui/img.png" Plist=""/>
          <PressedBackFileData Type="Normal" Path="ui/missing.png" Plist=""/>
          <DisableBackFileData Type="PlistSubImage" Path="nope.png" Plist="sheet.plist"/>
          <NodeNormalFileData Type="PlistSubImage" Path="frame.png" Plist="sheet.plist"/>
          <NodeDisableFileData Type="Normal" Path="../img.png" Plist=""/>
        </Header><Container Name="c"/></AbstractNodeData>
        <AbstractNodeData ctype="TabItemObjectData"><Header TitleText="u">
          <FontResource Type="Normal" Path="ui/none.ttf" Plist=""/></Header><Container Name="d"/></AbstractNodeData>
        </Children></E>)");
    // The cache is shared by the whole process, so the frames go before the first ASSERT, which
    // would leave the test early on failure.
    SpriteFrameCache::getInstance()->removeSpriteFrameByName("frame.png");
    SpriteFrameCache::getInstance()->removeSpriteFrameByName("ui/missing.png");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->getTabCount(), 2);
    ui::TabHeader* header = tabs->getTabHeader(0);
    // Empty names are expected for the missing file, for the frame that is not in the cache and
    // for the path that starts with "..".
    const std::pair<ui::RenderFile, const char*> textures[] = {
        {header->getBackNormalFile(), "ui/img.png"}, {header->getBackPressedFile(), ""},
        {header->getBackDisabledFile(), ""},         {header->getCrossNormalFile(), "frame.png"},
        {header->getCrossDisabledFile(), ""},
    };
    for (const auto& [file, name] : textures)
        EXPECT_EQ(file.file, name);
    EXPECT_EQ(header->getCrossNormalFile().type, 1);
    EXPECT_EQ(header->getTitleFontName(), "ui/title.ttf");
    EXPECT_EQ(header->getTitleRenderer()->getTTFConfig().fontSize, 16.0f) << "the size comes before the font";
    const Color4B colour = header->getTitleColor();
    // The first TextColor sets red 1 and green 9, the second overrides green with 2. Blue stays
    // 255, and the A="100" has no effect on alpha.
    EXPECT_EQ(Color4B(colour.r, colour.g, colour.b, colour.a), Color4B(1, 2, 255, 255));
    // Compares with a freshly created header, so the check holds whatever the default font name
    // is.
    EXPECT_EQ(tabs->getTabHeader(1)->getTitleFontName(), ui::TabHeader::create()->getTitleFontName())
        << "a font file that is not there keeps the header's font";
}

TEST_F(TabControlReaders, WithoutTheLoaderAnEmptyPanelStandsIn)
{
    // Removes the hook that SetUp installed, while the node tree hook stays, so serialising still
    // works and just the creation of the panel lacks its builder.
    TabControlReader::setContentBuilder(nullptr);
    // Has to exist before read(), as the message is logged during that call.
    LogCapture log;
    ui::TabControl* tabs = read("<E><Children>" + item("a") + "</Children></E>");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->getTabCount(), 1);
    // The tab is kept and its container is not null, so callers can use it as usual.
    EXPECT_NE(tabs->getTabContainer(0), nullptr);
    EXPECT_TRUE(log.contains("no content panel"));
}

} // namespace
