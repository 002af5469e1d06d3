// Rich text reads the images and font files its markup names at the call
// that sets the markup, in one load, and holds them: laying the text out
// later reads nothing again. A cut at the call leaves the rest out and is
// recorded for the caller; a cut while laying out elements added later is
// one line, and the element is left out. Beside them, what a shipped game
// shows: a chat list of 1,000 lines and a page of 8 pictures, whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/Label.h"
#include "engine/widgets/RichText.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using namespace ge;
using namespace ge::ui;

namespace {

class RichTextLoadTest : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        searchPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath(folder.path(), true);
        std::filesystem::create_directories(folder.file("fonts"));
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder.file("fonts/chat.ttf"));
    }
    void TearDown() override
    {
        LoadBudget::setDefaults(saved);
        Director::getInstance()->getTextureCache()->removeAllTextures();
        FileUtils::getInstance()->setSearchPaths(searchPaths);
        WidgetFixture::TearDown();
    }
    // Limits of `megabytes` that the files read do not raise.
    static void limitTo(std::uint64_t megabytes)
    {
        LoadBudget::Limits limits;
        limits.bytes = megabytes << 20;
        limits.bytesPerFileByte = 0;
        LoadBudget::setDefaults(limits);
    }
    void picture(const std::string& name, int side) const
    {
        test::writeSolidPng(folder.file(name), side, side, Color4B::RED);
    }
    static std::size_t count(RichText* rich, RichElement::Type type)
    {
        std::size_t n = 0;
        for (RichElement* element : rich->getElements())
            n += element->equalType(type) ? 1 : 0;
        return n;
    }
    // The sprites the text shows once laid out.
    static std::vector<Sprite*> shownSprites(RichText* rich)
    {
        rich->formatText();
        std::vector<Sprite*> out;
        for (Node* child : rich->getProtectedChildren())
            if (auto* sprite = dynamic_cast<Sprite*>(child))
                out.push_back(sprite);
        return out;
    }
    static std::size_t shownLabels(RichText* rich)
    {
        rich->formatText();
        std::size_t n = 0;
        for (Node* child : rich->getProtectedChildren())
            n += dynamic_cast<Label*>(child) ? 1 : 0;
        return n;
    }

    test::ScratchFolder folder{"rich-text-load"};
    const LoadBudget::Limits saved = LoadBudget::defaults();
    std::vector<std::string> searchPaths;
};

// A page of 8 pictures of 1024² (32 MB of pixels) with a title, under the
// defaults: read whole at the call. The widget holds what it read: with the
// files gone and the texture cache emptied, the layout still shows them all.
TEST_F(RichTextLoadTest, APageOfEightPicturesIsReadWholeAtTheCall)
{
    std::string markup = "<font face=\"fonts/chat.ttf\" size=\"30\">Album</font><br/>";
    for (int i = 0; i < 8; ++i) {
        picture("p" + std::to_string(i) + ".png", 1024);
        markup += "<img src=\"p" + std::to_string(i) + ".png\" width=\"100\" height=\"100\"/>";
    }
    const std::uint64_t refusals = LoadBudget::refusals();
    const std::size_t atlases = FontAtlasCache::size();
    RichText* rich = RichText::createWithXML(markup);
    ASSERT_NE(rich, nullptr);
    rich->retain();
    EXPECT_EQ(LoadBudget::refusals(), refusals);
    EXPECT_EQ(count(rich, RichElement::Type::IMAGE), 8u);
    EXPECT_NE(Director::getInstance()->getTextureCache()->getTextureForKey(
                  FileUtils::getInstance()->fullPathForFilename("p7.png")),
              nullptr);
    EXPECT_EQ(FontAtlasCache::size(), atlases + 1); // the title's font, read at the call

    for (int i = 0; i < 8; ++i)
        std::filesystem::remove(folder.file("p" + std::to_string(i) + ".png"));
    Director::getInstance()->getTextureCache()->removeAllTextures();
    drainPool();
    const std::vector<Sprite*> sprites = shownSprites(rich);
    ASSERT_EQ(sprites.size(), 8u);
    for (Sprite* sprite : sprites)
        EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 1024);
    EXPECT_EQ(shownLabels(rich), 1u);
    EXPECT_EQ(FontAtlasCache::size(), atlases + 1);
    EXPECT_EQ(LoadBudget::refusals(), refusals);
    rich->release();
}

// Under 12 MB, pictures of 4 MB each: the call's load takes the first ones
// and is cut; the picture that passed the limit and every picture after it
// are left out, the text stays, and laying it out reads none of them again.
TEST_F(RichTextLoadTest, ACutAtTheCallLeavesTheRestOutForGood)
{
    for (int i = 0; i < 6; ++i)
        picture("q" + std::to_string(i) + ".png", 1024);
    limitTo(12);
    std::string markup;
    for (int i = 0; i < 6; ++i)
        markup += "line " + std::to_string(i) + "<img src=\"q" + std::to_string(i) + ".png\"/>";
    const std::uint64_t refusals = LoadBudget::refusals();
    RichText* rich = RichText::createWithXML(markup);
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(LoadBudget::refusals(), refusals + 1);
    EXPECT_NE(LoadBudget::lastRefusal().find(".png: the load passes its limit of 12 MB"), std::string::npos)
        << LoadBudget::lastRefusal();
    const std::size_t kept = count(rich, RichElement::Type::IMAGE);
    EXPECT_GE(kept, 1u);
    EXPECT_LT(kept, 3u);
    EXPECT_EQ(count(rich, RichElement::Type::TEXT), 6u);

    LogCapture log;
    EXPECT_EQ(shownSprites(rich).size(), kept);
    EXPECT_EQ(LoadBudget::refusals(), refusals + 1);
    EXPECT_TRUE(log.lines().empty());
}

// Elements a script adds after the call are read when the text is laid out,
// in one load for the layout: the one that passes the limit is one line
// naming it and the limit, and is left out; the rest shows.
TEST_F(RichTextLoadTest, AnElementLaidOutLaterThatIsCutIsOneLineAndLeftOut)
{
    picture("huge.png", 2048); // 16 MB of pixels
    picture("icon.png", 16);
    limitTo(6);
    RichText* rich = RichText::createWithXML("hello");
    ASSERT_NE(rich, nullptr);
    rich->pushBackElement(RichElementImage::create(0, Color3B::WHITE, 255, "huge.png"));
    rich->pushBackElement(RichElementImage::create(0, Color3B::WHITE, 255, "icon.png"));
    LogCapture log;
    const std::vector<Sprite*> sprites = shownSprites(rich);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0]->getTexture()->getPixelsWide(), 16);
    EXPECT_EQ(shownLabels(rich), 1u);
    std::vector<std::string> said;
    for (const std::string& line : log.lines())
        if (line.find("huge.png") != std::string::npos)
            said.push_back(line);
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_NE(said[0].find("the load passes its limit of 6 MB"), std::string::npos) << said[0];

    // Left out for good: laid out again (at a new width), it is not read again.
    EXPECT_EQ(count(rich, RichElement::Type::IMAGE), 1u);
    log.clear();
    rich->ignoreContentAdaptWithSize(false);
    rich->setContentSize(Size(300, 100));
    EXPECT_EQ(shownSprites(rich).size(), 1u);
    EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
}

// A chat list of 1,000 lines in 3 sizes with outlines, shadows and small
// pictures, each line a call of its own under the defaults: every line is
// whole, and its layout makes no font atlas the call did not.
TEST_F(RichTextLoadTest, AChatListOfAThousandLinesIsWhole)
{
    picture("smile.png", 24);
    picture("star.png", 32);
    const char* const sizes[] = {"14", "18", "24"};
    const std::uint64_t refusals = LoadBudget::refusals();
    Vector<RichText*> lines;
    for (int i = 0; i < 1000; ++i) {
        const std::string size = sizes[i % 3];
        const std::string markup =
            "<font face=\"fonts/chat.ttf\" size=\"" + size + "\"><outline color=\"#000000\" size=\"1\">player" +
            std::to_string(i) + "</outline>: <shadow>good game, well played " + std::to_string(i * 7919) +
            "</shadow><img src=\"" + (i % 2 ? "smile.png" : "star.png") + "\" width=\"16\" height=\"16\"/></font>";
        RichText* line = RichText::createWithXML(markup);
        ASSERT_NE(line, nullptr) << i;
        ASSERT_EQ(line->getElements().size(), 4u) << i;
        line->ignoreContentAdaptWithSize(false);
        line->setContentSize(Size(1000, 30));
        lines.pushBack(line);
    }
    EXPECT_EQ(LoadBudget::refusals(), refusals);
    const std::size_t atlases = FontAtlasCache::size();
    for (RichText* line : lines) {
        ASSERT_EQ(shownSprites(line).size(), 1u);
        ASSERT_EQ(shownLabels(line), 3u);
    }
    EXPECT_EQ(FontAtlasCache::size(), atlases);
    EXPECT_EQ(LoadBudget::refusals(), refusals);
}

} // namespace
