// Text is measured before it is rendered: a glyph or a font size no glyph
// page can hold is refused with a line naming the font, its size and the
// character; each new character is rendered once however often a text
// repeats it; pages, faces and system-font areas count against the load in
// progress (or one of their own); the atlases' pages stay within the
// cache's bound. Beside each bound, the largest text a shipped game shows
// works whole under the defaults.
#include "LabelFixture.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/StringUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/Label.h"
#include "tests/support/FrameClock.h"
#include "tests/support/LogCapture.h"

#include <memory>
#include <string>

namespace ge {
namespace test {

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

using Kind = LoadBudget::Kind;

std::shared_ptr<LoadBudget> budgetOf(std::uint64_t megabytes)
{
    LoadBudget::Limits limits;
    limits.bytes = megabytes << 20;
    limits.bytesPerFileByte = 0;
    return std::make_shared<LoadBudget>(limits);
}

// `count` CJK characters from U+4E00 on (the CJK face has them all).
std::u16string cjk(int count, char16_t from = 0x4E00)
{
    std::u16string text;
    for (int i = 0; i < count; ++i)
        text += static_cast<char16_t>(from + i);
    return text;
}

std::string utf8(const std::u16string& text)
{
    std::string out;
    StringUtils::UTF32ToUTF8(std::u32string(text.begin(), text.end()), out);
    return out;
}

} // namespace

class TextBounds : public LabelFixture {
protected:
    void TearDown() override
    {
        FontAtlasCache::setMemoryLimit(FontAtlasCache::DEFAULT_MEMORY_LIMIT);
        LabelFixture::TearDown();
    }
};

// The probe of a glyph taller than a page: U+2588 (a full block, 1.2 em
// tall) at 480 px, a size whose em square a page holds. The block is
// refused before FreeType renders it, in one line naming the font, the size
// and the character; the pen still moves by its advance, and a letter of the
// same size that fits is placed.
TEST_F(TextBounds, AGlyphNoPageHoldsIsRefusedBeforeItIsRendered)
{
    FontAtlas* atlas = FontAtlasCache::atlasForTrueType(TTFConfig(kDejaVu, 480));
    ASSERT_NE(atlas, nullptr);
    LogCapture log;
    const std::uint64_t refusals = LoadBudget::refusals();
    atlas->prepareLetters(u"\u2588a");
    EXPECT_EQ(LoadBudget::refusals(), refusals + 1);
    EXPECT_TRUE(log.contains("DejaVuSans.ttf at 480 px: the glyph of U+2588 '\u2588' is")) << LoadBudget::lastRefusal();
    EXPECT_TRUE(log.contains("more than a 512 x 512 glyph page holds; it is left out"));
    const LetterDefinition* block = atlas->letterDefinition(u'\u2588');
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->width, 0);
    EXPECT_GT(block->advance, 0);
    LetterDefinition a;
    ASSERT_TRUE(atlas->findLetterDefinition(u'a', a));
    EXPECT_GT(a.width, 100);
    // Asked again, the block is neither measured nor said again.
    atlas->prepareLetters(u"\u2588");
    EXPECT_EQ(LoadBudget::refusals(), refusals + 1);
    FontAtlasCache::releaseAtlas(atlas);
}

// Sizes no page can hold, from a script or a file: the font is refused
// before its file is read, in a line naming it and the size; a label asked
// for it keeps its font and text and stays usable. Outline sizes are bounded
// the same way (the outline widens every glyph on both sides).
TEST_F(TextBounds, AFontSizeNoPageHoldsIsRefusedAndTheLabelKeepsItsFont)
{
    struct Case {
        float size;
        int outline;
        bool distanceField;
        const char* named;
    };
    for (const Case& c :
         {Case{30000, 0, false, "DejaVuSans.ttf at 30000 px:"}, Case{600, 0, false, "DejaVuSans.ttf at 600 px:"},
          Case{400, 60, false, "DejaVuSans.ttf at 400 px, outlined by 60:"},
          Case{20, 30000, false, "DejaVuSans.ttf at 20 px, outlined by 30000:"},
          Case{506, 0, true, "DejaVuSans.ttf at 506 px:"}}) {
        SCOPED_TRACE(c.named);
        LogCapture log;
        TTFConfig config(kDejaVu, c.size);
        config.outlineSize = c.outline;
        config.distanceFieldEnabled = c.distanceField;
        EXPECT_EQ(FontAtlasCache::atlasForTrueType(config), nullptr);
        EXPECT_TRUE(log.contains(std::string(c.named) + " its glyphs would pass the 512 x 512 pixels of a glyph page"))
            << LoadBudget::lastRefusal();

        Label* label = Label::createWithTTF("Hi", kDejaVu, 20);
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->setTTFConfig(config));
        EXPECT_EQ(label->getTTFConfig().fontSize, 20);
        EXPECT_EQ(label->getString(), "Hi");
        EXPECT_GT(label->getContentSize().width, 0);
    }
    // The largest sizes a page holds still make their atlas.
    FontAtlas* largest = FontAtlasCache::atlasForTrueType(TTFConfig(kDejaVu, 500));
    EXPECT_NE(largest, nullptr);
    FontAtlasCache::releaseAtlas(largest);
}

// A text of one letter repeated (4,000 "W" at 400 px, a page a glyph) renders
// and places the letter once.
TEST_F(TextBounds, ARepeatedCharacterIsRenderedOnce)
{
    FontAtlas* atlas = FontAtlasCache::atlasForTrueType(TTFConfig(kDejaVu, 400));
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(atlas->prepareLetters(std::u16string(4000, u'W') + u"iW"));
    EXPECT_EQ(atlas->letterDefinitions().size(), 2u);
    EXPECT_LE(atlas->pages().size(), 2u);
    LetterDefinition w;
    ASSERT_TRUE(atlas->findLetterDefinition(u'W', w));
    EXPECT_GT(w.width, 300);
    FontAtlasCache::releaseAtlas(atlas);
}

// The probe: the 5,400 CJK characters at 64 px (about 60 pages of 256 KB)
// under a load of 8 MB (the font file takes 5). The face, its atlas and the pages that fit are
// charged to the load; the page past it is refused with the load's line
// naming the font and size, the characters it would hold stay without a
// definition, and the characters already placed draw.
TEST_F(TextBounds, GlyphPagesCountAgainstTheLoadInProgress)
{
    auto budget = budgetOf(8);
    LogCapture log;
    FontAtlas* atlas = nullptr;
    {
        LoadBudget::Use load(budget);
        atlas = FontAtlasCache::atlasForTrueType(TTFConfig(kMicroHei, 64));
        ASSERT_NE(atlas, nullptr);
        atlas->prepareLetters(cjk(5400));
    }
    EXPECT_TRUE(budget->spent());
    EXPECT_LE(budget->used(Kind::Bytes), budget->limit(Kind::Bytes));
    EXPECT_GE(budget->used(Kind::Bytes), FontAtlas::newAtlasBytes(false) + 2 * FontAtlas::pageBytes(false));
    EXPECT_TRUE(log.contains("wqy-microhei.ttc at 64 px: the load passes its limit of 8 MB"))
        << LoadBudget::lastRefusal();
    EXPECT_GE(atlas->pages().size(), 2u);
    EXPECT_LE(atlas->pages().size(), 16u);
    LetterDefinition first, last;
    EXPECT_TRUE(atlas->findLetterDefinition(0x4E00, first));
    EXPECT_FALSE(atlas->findLetterDefinition(0x4E00 + 5399, last));
    // Outside the load, the rest comes in a load of its own.
    EXPECT_TRUE(atlas->prepareLetters(cjk(100, 0x4E00 + 5300)));
    EXPECT_TRUE(atlas->findLetterDefinition(0x4E00 + 5399, last));
    FontAtlasCache::releaseAtlas(atlas);
}

// Many sizes of one font, each an atlas with its face, under a 16 MB load:
// each atlas is charged when it is made; past the limit the size is refused
// naming the font and size, and the labels already made keep theirs.
TEST_F(TextBounds, EachSizeOfAFontIsChargedToTheLoad)
{
    auto budget = budgetOf(16);
    LogCapture log;
    int made = 0;
    {
        LoadBudget::Use load(budget);
        for (int size = 10; size < 1010; ++size)
            if (Label* label = Label::createWithTTF("A", kDejaVu, static_cast<float>(size))) {
                label->getContentSize();
                ++made;
            }
    }
    EXPECT_GE(made, 10);
    EXPECT_LE(made, 40);
    EXPECT_TRUE(budget->spent());
    EXPECT_LE(budget->used(Kind::Bytes), budget->limit(Kind::Bytes));
    EXPECT_TRUE(log.contains(" px: the load passes its limit of 16 MB")) << LoadBudget::lastRefusal();
}

// The cache's bound: atlases no label drew lately give back their pages
// first; past that, a new page is refused in a line naming the font and the
// size, and the atlas keeps what it placed.
TEST_F(TextBounds, TheCacheGivesBackIdlePagesFirstThenRefusesNamingTheFont)
{
    FontAtlas* idle = FontAtlasCache::atlasForTrueType(TTFConfig(kMicroHei, 40));
    ASSERT_NE(idle, nullptr);
    idle->prepareLetters(cjk(600));
    ASSERT_GE(idle->pages().size(), 4u);
    stepFrame();
    stepFrame();
    // Room for a new atlas and one page beside the idle one.
    FontAtlasCache::setMemoryLimit(FontAtlasCache::heldBytes() + FontAtlas::newAtlasBytes(false) +
                                   FontAtlas::pageBytes(false));

    FontAtlas* busy = FontAtlasCache::atlasForTrueType(TTFConfig(kMicroHei, 41));
    ASSERT_NE(busy, nullptr);
    LogCapture log;
    busy->prepareLetters(cjk(600));
    // The idle atlas gave its pages back; the busy one took their room.
    EXPECT_TRUE(idle->pages().empty());
    EXPECT_GE(busy->pages().size(), 4u);
    EXPECT_FALSE(log.contains("font atlases hold"));
    EXPECT_LE(FontAtlasCache::heldBytes(), FontAtlasCache::memoryLimit());

    // Nothing idle is left: the next pages are refused.
    busy->noteShown();
    const std::size_t pages = busy->pages().size();
    busy->prepareLetters(cjk(2000, 0x5000));
    EXPECT_TRUE(log.contains("wqy-microhei.ttc at 41 px: the font atlases hold")) << LoadBudget::lastRefusal();
    EXPECT_LE(FontAtlasCache::heldBytes(), FontAtlasCache::memoryLimit());
    EXPECT_GE(busy->pages().size(), pages);
    LetterDefinition placed;
    EXPECT_TRUE(busy->findLetterDefinition(0x4E00, placed));
    FontAtlasCache::releaseAtlas(busy);
    FontAtlasCache::releaseAtlas(idle);
}

// A purge to make room takes only atlases not in use, and lays no label out.
// Two idle atlases, each with a label and a letter handed out: the first
// grown to four pages, the second's text grown since it was drawn, under a
// bound of the bytes held. The first atlas places new glyphs and asks for a
// page, which purges the second; laying the second label out there would
// ask for a page in turn and purge the first atlas under the glyph it is
// placing, its own label's layout rendering over the glyph FreeType just
// gave. The second label is laid out at its next draw instead, its letter
// with it. (About 150 glyphs of these sizes fill a page.)
TEST_F(TextBounds, APurgeForRoomTakesNoAtlasInUseAndLaysNoLabelOut)
{
    Label* first = Label::createWithTTF(utf8(cjk(2)), kMicroHei, 40);
    Label* second = Label::createWithTTF(utf8(cjk(200, 0x5000)), kMicroHei, 41);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->getLetter(0), nullptr);
    ASSERT_NE(second->getLetter(0), nullptr);
    FontAtlas* busy = first->getFontAtlas();
    FontAtlas* idle = second->getFontAtlas();
    busy->prepareLetters(cjk(460));
    ASSERT_EQ(busy->pages().size(), 4u);
    ASSERT_EQ(idle->pages().size(), 2u);
    second->setString(utf8(cjk(320, 0x5000)));
    stepFrame();
    stepFrame();
    FontAtlasCache::setMemoryLimit(FontAtlasCache::heldBytes());

    busy->prepareLetters(cjk(620));
    EXPECT_EQ(busy->pages().size(), 5u) << "the busy atlas took the idle one's room";
    for (char16_t unit : cjk(620)) {
        LetterDefinition placed;
        ASSERT_TRUE(busy->findLetterDefinition(unit, placed)) << static_cast<int>(unit);
    }
    EXPECT_TRUE(idle->pages().empty());
    EXPECT_TRUE(idle->letterDefinitions().empty()) << "the purged label waits for its next draw";
    EXPECT_LE(FontAtlasCache::heldBytes(), FontAtlasCache::memoryLimit());

    // Drawn, it is laid out again, its letter with it.
    FontAtlasCache::setMemoryLimit(FontAtlasCache::DEFAULT_MEMORY_LIMIT);
    draw(second);
    auto* letter = dynamic_cast<LabelLetter*>(second->getLetter(0));
    ASSERT_NE(letter, nullptr);
    EXPECT_NE(letter->getTextureAtlas(), nullptr);
    LetterDefinition placed;
    EXPECT_TRUE(second->getFontAtlas()->findLetterDefinition(0x5000 + 319, placed));
    EXPECT_EQ(second->getFontAtlas()->pages().size(), 3u);
}

// A system-font label's area is charged before it is drawn, and bounded by
// the driver's largest texture: an 8192² area (256 MB) passes a load of the
// default limits and is refused in the load's line; an area past the
// largest texture is refused naming it. Either way the label stays usable.
TEST_F(TextBounds, SystemFontAreasAreChargedAndBoundedByTheLargestTexture)
{
    const int largest = Configuration::getInstance()->getMaxTextureSize();
    struct Case {
        float side;
        const char* said;
    };
    const std::string pastLargest = "passes the largest texture side of ";
    for (const Case& c : {Case{8192, "the load passes its limit of 128 MB"},
                          Case{static_cast<float>(std::max(largest, 8192) + 1), pastLargest.c_str()}}) {
        SCOPED_TRACE(c.side);
        LogCapture log;
        Label* label = nullptr;
        {
            LoadBudget::Use load(std::make_shared<LoadBudget>());
            label = Label::createWithSystemFont("Hi", "sans", 30, Size(c.side, c.side));
            ASSERT_NE(label, nullptr);
            label->getContentSize();
            EXPECT_TRUE(load->spent());
        }
        EXPECT_TRUE(log.contains("the system font label 'sans' at 30 px of ")) << LoadBudget::lastRefusal();
        EXPECT_TRUE(log.contains(c.said)) << LoadBudget::lastRefusal();
        label->setDimensions(256, 64);
        EXPECT_EQ(label->getContentSize().width, 256);
        label->setString("Hi there");
        draw(label);
    }
}

// Honest content, under the default limits: a layout's worth of 40 labels
// holding 5,400 characters of one font in 3 sizes and a 120 px title, read
// in one load; six system-font areas of 2048 x 512; and a label of 200,000
// characters. Every character gets its glyph.
TEST_F(TextBounds, TheLargestTextOfAShippedGameIsWhole)
{
    auto budget = std::make_shared<LoadBudget>();
    std::vector<Label*> labels;
    {
        LoadBudget::Use load(budget);
        const std::u16string all = cjk(5400);
        for (int i = 0; i < 40; ++i) {
            const std::u16string part = all.substr(static_cast<std::size_t>(i) * 135, 135);
            Label* label = Label::createWithTTF(utf8(part), kMicroHei, static_cast<float>(18 + 8 * (i % 3)));
            ASSERT_NE(label, nullptr);
            label->getContentSize();
            labels.push_back(label);
        }
        labels.push_back(Label::createWithTTF("Victory", kDejaVu, 120));
        labels.back()->getContentSize();
        for (int i = 0; i < 6; ++i) {
            Label* area = Label::createWithSystemFont("Notes " + std::to_string(i), "sans", 24, Size(2048, 512));
            area->getContentSize();
            labels.push_back(area);
        }
    }
    EXPECT_FALSE(budget->spent()) << LoadBudget::lastRefusal();
    for (int i = 0; i < 40; ++i) {
        FontAtlas* atlas = labels[static_cast<std::size_t>(i)]->getFontAtlas();
        ASSERT_NE(atlas, nullptr);
        LetterDefinition d;
        for (char16_t c = static_cast<char16_t>(0x4E00 + i * 135); c < 0x4E00 + (i + 1) * 135; ++c)
            ASSERT_TRUE(atlas->findLetterDefinition(c, d)) << i;
    }
    LetterDefinition v;
    EXPECT_TRUE(labels[40]->getFontAtlas()->findLetterDefinition(u'V', v));
    EXPECT_GT(v.width, 60);
    for (std::size_t i = 41; i < labels.size(); ++i)
        EXPECT_TRUE(labels[i]->getContentSize().equals(Size(2048, 512))) << i;

    std::string longText;
    for (int i = 0; i < 200000; ++i)
        longText += static_cast<char>(i % 61 == 60 ? '\n' : 'a' + i % 26);
    LogCapture log;
    Label* chapter = Label::createWithTTF(longText, kDejaVu, 12);
    ASSERT_NE(chapter, nullptr);
    EXPECT_EQ(chapter->getStringLength(), 200000);
    EXPECT_GT(chapter->getContentSize().height, 3000);
    EXPECT_EQ(chapter->getFontAtlas()->letterDefinitions().size(), 27u);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

} // namespace test
} // namespace ge
