#include "TextTestSupport.h"

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Event.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "tests/engine/renderer/RendererFixture.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace ge {
namespace test {

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kCJK = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

} // namespace

class FontAtlasTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        Director::getInstance()->getEventDispatcher()->setEnabled(true);
    }
    void TearDown() override
    {
        FontAtlasCache::purgeCachedData();
        drainPool();
        RendererFixture::TearDown();
    }

    // One surface-sized tile of a page, drawn over white and read back.
    std::vector<std::uint8_t> tile(Texture2D* page, int x, int y)
    {
        Sprite* sprite = Sprite::createWithTexture(page, Rect(x, y, kSize, kSize));
        sprite->setAnchorPoint(Vec2::ZERO);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        sprite->visit(renderer, Mat4::IDENTITY, Node::TransformDirtyFlag);
        renderer->render();
        return readPixels(0, 0, kSize, kSize);
    }
};

TEST_F(FontAtlasTest, GlyphsArePackedOnceAndOnlyNewRowsUploaded)
{
    FontAtlas* atlas = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 20));
    ASSERT_NE(atlas, nullptr);
    auto* font = static_cast<FontFreeType*>(atlas->font());
    EXPECT_GT(atlas->atlasLineHeight(), 20);
    EXPECT_TRUE(atlas->prepareLetters(u"AB A"));
    EXPECT_EQ(atlas->lastUpload().page, 0);
    EXPECT_EQ(atlas->lastUpload().firstRow, 0);
    const int firstRows = atlas->lastUpload().rows;
    EXPECT_GT(firstRows, 0);
    EXPECT_LT(firstRows, FontAtlas::PAGE_HEIGHT);

    LetterDefinition a, b, space;
    ASSERT_TRUE(atlas->findLetterDefinition(u'A', a));
    ASSERT_TRUE(atlas->findLetterDefinition(u'B', b));
    EXPECT_NE(a.u, b.u);
    EXPECT_GT(a.width, 0);
    EXPECT_GT(a.advance, 0);
    // A space: valid, no cell, an advance.
    ASSERT_TRUE(atlas->findLetterDefinition(u' ', space));
    EXPECT_EQ(space.width, 0);
    EXPECT_GT(space.advance, 0);
    // A character the face lacks has neither.
    atlas->prepareLetters(u"\uE000");
    LetterDefinition missing;
    EXPECT_FALSE(atlas->findLetterDefinition(u'\uE000', missing));
    EXPECT_EQ(missing.advance, 0);

    // The same text again renders nothing.
    EXPECT_FALSE(atlas->prepareLetters(u"BA"));
    // A new glyph uploads from the row the last upload started at.
    EXPECT_TRUE(atlas->prepareLetters(u"C"));
    EXPECT_EQ(atlas->lastUpload().firstRow, 0);
    EXPECT_EQ(font->maxHeight(), static_cast<int>(atlas->atlasLineHeight()));
    FontAtlasCache::releaseAtlas(atlas);
}

TEST_F(FontAtlasTest, FullPageStartsTheNextAndItsLettersCarryIt)
{
    FontAtlas* atlas = FontAtlasCache::atlasForTrueType(TTFConfig(kCJK, 48));
    ASSERT_NE(atlas, nullptr);
    // No text yet, no page memory.
    EXPECT_TRUE(atlas->pages().empty());
    EXPECT_EQ(atlas->bufferBytes(), 0u);
    std::u16string text;
    for (char16_t c = 0x4E00; c < 0x4E00 + 200; ++c)
        text += c;
    EXPECT_TRUE(atlas->prepareLetters(text));
    EXPECT_GE(atlas->pages().size(), 2u);
    // Only the rows of the current line stay on the CPU.
    EXPECT_GT(atlas->bufferBytes(), 0u);
    EXPECT_LT(atlas->bufferBytes(), FontAtlas::pageBytes(false) / 4);
    LetterDefinition first, last;
    ASSERT_TRUE(atlas->findLetterDefinition(text.front(), first));
    ASSERT_TRUE(atlas->findLetterDefinition(text.back(), last));
    EXPECT_EQ(last.page, static_cast<int>(atlas->pages().size()) - 1);
    for (const auto& entry : atlas->letterDefinitions()) {
        const LetterDefinition& d = entry.second;
        if (!d.valid || d.width == 0)
            continue;
        EXPECT_LE(d.u + d.width, FontAtlas::PAGE_WIDTH);
        EXPECT_LE(d.v + d.height, FontAtlas::PAGE_HEIGHT);
        EXPECT_NE(atlas->pageTexture(d.page), nullptr);
    }
    FontAtlasCache::releaseAtlas(atlas);
}

// The CPU keeps only the rows glyphs may still be drawn into, so the pages
// must come out the same however a text's letters arrive: all in one call,
// or one a call, rows and pages turning between calls, taller letters
// joining a row later. Letters of mixed heights, plain and outlined, fill
// three pages both ways; every page is then read back tile by tile.
TEST_F(FontAtlasTest, LettersPlacedOneAtATimeMakeTheSamePagesAsAllAtOnce)
{
    std::u16string text;
    for (int i = 0; i < 360; ++i) {
        text += static_cast<char16_t>(0x4E00 + i);
        text += static_cast<char16_t>(u'!' + i % 94);
    }
    for (const int outline : {0, 2}) {
        SCOPED_TRACE(outline);
        auto make = [&] {
            return new FontAtlas(
                FontFreeType::create(kCJK, 36, GlyphSet::GLYPHS_DYNAMIC, nullptr, false, static_cast<float>(outline)));
        };
        FontAtlas* whole = make();
        FontAtlas* piecemeal = make();
        EXPECT_TRUE(whole->prepareLetters(text));
        for (char16_t unit : text)
            piecemeal->prepareLetters(std::u16string(1, unit));
        ASSERT_GE(whole->pages().size(), 3u);
        ASSERT_EQ(piecemeal->pages().size(), whole->pages().size());
        for (char16_t unit : text) {
            LetterDefinition a, b;
            ASSERT_EQ(whole->findLetterDefinition(unit, a), piecemeal->findLetterDefinition(unit, b));
            ASSERT_TRUE(a.u == b.u && a.v == b.v && a.page == b.page) << static_cast<int>(unit);
        }
        bool inked = false;
        for (int page = 0; page < static_cast<int>(whole->pages().size()); ++page)
            for (int y = 0; y < FontAtlas::PAGE_HEIGHT; y += kSize)
                for (int x = 0; x < FontAtlas::PAGE_WIDTH; x += kSize) {
                    const std::vector<std::uint8_t> expected = tile(whole->pageTexture(page), x, y);
                    ASSERT_EQ(tile(piecemeal->pageTexture(page), x, y), expected)
                        << "page " << page << " at " << x << ", " << y;
                    inked = inked || std::any_of(expected.begin(), expected.end(), [](auto v) { return v != 255; });
                }
        EXPECT_TRUE(inked);
        for (FontAtlas* atlas : {whole, piecemeal}) {
            atlas->font()->release();
            atlas->release();
        }
    }
}

TEST_F(FontAtlasTest, OutlineAndDistanceFieldRoads)
{
    FontAtlas* plain = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 20));
    TTFConfig outlined(kSans, 20);
    outlined.outlineSize = 2;
    FontAtlas* outline = FontAtlasCache::atlasForTrueType(outlined);
    TTFConfig df(kSans, 20);
    df.distanceFieldEnabled = true;
    FontAtlas* field = FontAtlasCache::atlasForTrueType(df);
    ASSERT_TRUE(plain && outline && field);
    EXPECT_FLOAT_EQ(outline->atlasLineHeight(), plain->atlasLineHeight() + 4);
    for (FontAtlas* atlas : {plain, outline, field})
        atlas->prepareLetters(u"H");
    EXPECT_EQ(outline->pageTexture(0)->getPixelFormat(), PixelFormat::AI88);
    EXPECT_EQ(plain->pageTexture(0)->getPixelFormat(), PixelFormat::A8);
    LetterDefinition p, o, d;
    ASSERT_TRUE(plain->findLetterDefinition(u'H', p));
    ASSERT_TRUE(outline->findLetterDefinition(u'H', o));
    ASSERT_TRUE(field->findLetterDefinition(u'H', d));
    EXPECT_GT(o.width, p.width);
    // The distance field adds the spread on both sides.
    EXPECT_NEAR(d.width, p.width + 6, 1);
    for (FontAtlas* atlas : {plain, outline, field})
        FontAtlasCache::releaseAtlas(atlas);
}

TEST_F(FontAtlasTest, DistanceMapIsBrightInsideAndDarkOutside)
{
    std::vector<unsigned char> square(10 * 12, 0);
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 8; ++x)
            square[y * 10 + x] = 255;
    auto map = FontFreeType::buildDistanceMap(square.data(), 10, 12);
    const int w = 16;
    EXPECT_LT(map[0], 128);
    EXPECT_LT(map[17 * w + 15], 128);
    EXPECT_GT(map[(3 + 6) * w + 3 + 5], 128);
}

TEST_F(FontAtlasTest, CacheKeysShareRoundedSizesAndSeparateDistanceFields)
{
    FontAtlas* a = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 20));
    FontAtlas* b = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 20.004f));
    FontAtlas* c = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 20.01f));
    TTFConfig df(kSans, 20);
    df.distanceFieldEnabled = true;
    FontAtlas* d = FontAtlasCache::atlasForTrueType(df);
    TTFConfig outlined(kSans, 20);
    outlined.outlineSize = 1;
    FontAtlas* e = FontAtlasCache::atlasForTrueType(outlined);
    outlined.distanceFieldEnabled = true;
    FontAtlas* f = FontAtlasCache::atlasForTrueType(outlined);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    EXPECT_EQ(e, f); // with an outline the distance-field flag does not count
    EXPECT_EQ(FontAtlasCache::size(), 4u);
    // One file read for all of them.
    EXPECT_EQ(FontFreeType::cachedFontDataCount(), 1u);

    // Shared: giving one reference back keeps it cached; with the last one
    // it stays, idle, and the next asker gets it and that reference back.
    EXPECT_TRUE(FontAtlasCache::releaseAtlas(b));
    EXPECT_EQ(FontAtlasCache::idleCount(), 0u);
    EXPECT_TRUE(FontAtlasCache::releaseAtlas(a));
    EXPECT_EQ(FontAtlasCache::size(), 4u);
    EXPECT_EQ(FontAtlasCache::idleCount(), 1u);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 20)), a);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(FontAtlasCache::idleCount(), 0u);
    for (FontAtlas* atlas : {a, c, d, e, f})
        FontAtlasCache::releaseAtlas(atlas);
    EXPECT_EQ(FontAtlasCache::idleCount(), 4u);
    // A purge lets the idle atlases go, and the font's file with them.
    FontAtlasCache::purgeCachedData();
    drainPool(); // the fonts were handed to the pool when their atlases took them
    EXPECT_EQ(FontAtlasCache::size(), 0u);
    EXPECT_EQ(FontAtlasCache::idleCount(), 0u);
    EXPECT_EQ(FontFreeType::cachedFontDataCount(), 0u);

    // An atlas the cache never handed out is not released.
    auto* stranger = new FontAtlas(FontFreeType::create(kSans, 10, GlyphSet::GLYPHS_DYNAMIC, nullptr, false, 0));
    stranger->font()->release();
    EXPECT_FALSE(FontAtlasCache::releaseAtlas(stranger));
    EXPECT_EQ(stranger->getReferenceCount(), 1u);
    stranger->release();
    EXPECT_FALSE(FontAtlasCache::releaseAtlas(nullptr));
    EXPECT_EQ(FontAtlasCache::atlasForTrueType(TTFConfig("/no/such/font.ttf", 12)), nullptr);
}

// Idle atlases are bounded: past the most kept, the longest idle goes; and
// when the atlases' memory runs short, idle ones go before anything is
// purged or refused.
TEST_F(FontAtlasTest, IdleAtlasesAreTheFirstToGo)
{
    const int extra = 3;
    std::vector<FontAtlas*> atlases;
    for (int i = 0; i < static_cast<int>(FontAtlasCache::KEPT_IDLE) + extra; ++i)
        atlases.push_back(FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 10.0f + i)));
    FontAtlas* held = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 40));
    ASSERT_NE(held, nullptr);
    held->prepareLetters(u"held");
    for (FontAtlas* atlas : atlases) {
        atlas->prepareLetters(u"a");
        FontAtlasCache::releaseAtlas(atlas);
    }
    EXPECT_EQ(FontAtlasCache::idleCount(), FontAtlasCache::KEPT_IDLE);
    EXPECT_EQ(FontAtlasCache::size(), FontAtlasCache::KEPT_IDLE + 1);
    // The first ones let go are the ones gone: asked again, one is new and
    // empty, where a kept one comes back with its letters.
    FontAtlas* gone = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 10.0f + extra - 1));
    FontAtlas* kept = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 10.0f + extra));
    ASSERT_TRUE(gone && kept);
    EXPECT_TRUE(gone->letterDefinitions().empty());
    EXPECT_FALSE(kept->letterDefinitions().empty());
    for (FontAtlas* atlas : {gone, kept})
        FontAtlasCache::releaseAtlas(atlas);

    // Room for one more atlas beside the held one and no more: the idle ones
    // make way for it, the held one keeps its page.
    FontAtlasCache::setMemoryLimit(held->heldBytes() + FontAtlas::newAtlasBytes(false));
    LogCapture log;
    FontAtlas* fresh = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 60));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(FontAtlasCache::idleCount(), 0u);
    EXPECT_EQ(held->pages().size(), 1u);
    EXPECT_FALSE(log.contains("font atlases hold"));
    FontAtlasCache::setMemoryLimit(FontAtlasCache::DEFAULT_MEMORY_LIMIT);
    for (FontAtlas* atlas : {held, fresh})
        FontAtlasCache::releaseAtlas(atlas);
}

TEST_F(FontAtlasTest, PurgeSendsBothEventsAndHoldersMayLetGoDuringIt)
{
    FontAtlas* atlas = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 16));
    FontAtlas* kept = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 16));
    ASSERT_EQ(atlas, kept);
    atlas->prepareLetters(u"xyz");
    std::vector<std::string> events;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // The first holder gives its reference back while the purge runs.
    auto* purge = EventListenerCustom::create(FontAtlas::CMD_PURGE_FONTATLAS, [&](EventCustom* e) {
        events.push_back("purge");
        EXPECT_EQ(e->getUserData(), atlas);
        FontAtlasCache::releaseAtlas(static_cast<FontAtlas*>(e->getUserData()));
    });
    auto* reset = EventListenerCustom::create(FontAtlas::CMD_RESET_FONTATLAS, [&](EventCustom* e) {
        events.push_back("reset");
        EXPECT_EQ(e->getUserData(), atlas);
    });
    dispatcher->addEventListenerWithFixedPriority(purge, 1);
    dispatcher->addEventListenerWithFixedPriority(reset, 2);
    FontAtlasCache::purgeCachedData();
    EXPECT_EQ((std::vector<std::string>{"purge", "reset"}), events);
    EXPECT_EQ(FontAtlasCache::size(), 0u);
    // The other holder still has a working, empty atlas and can give it back.
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_TRUE(kept->letterDefinitions().empty());
    // Its memory went with the purge; the next text brings a page back.
    EXPECT_TRUE(kept->pages().empty());
    EXPECT_EQ(kept->bufferBytes(), 0u);
    EXPECT_TRUE(kept->prepareLetters(u"a"));
    EXPECT_NE(kept->pageTexture(0), nullptr);
    EXPECT_TRUE(FontAtlasCache::releaseAtlas(kept));
    dispatcher->removeEventListener(purge);
    dispatcher->removeEventListener(reset);
    // A new request after the purge builds a fresh atlas.
    FontAtlas* fresh = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 16));
    ASSERT_NE(fresh, nullptr);
    FontAtlasCache::releaseAtlas(fresh);
}

// A holder told of the first atlas a purge of the cache takes lets every
// atlas go, the ones the purge has yet to reach among them: it is told once
// the purge is over, and each atlas's holders are told once.
TEST_F(FontAtlasTest, APurgeListenerMayLetGoOfTheAtlasesThePurgeHasYetToReach)
{
    std::vector<FontAtlas*> held;
    for (float size : {16.0f, 17.0f, 18.0f}) {
        held.push_back(FontAtlasCache::atlasForTrueType(TTFConfig(kSans, size)));
        ASSERT_NE(held.back(), nullptr);
        held.back()->prepareLetters(u"abc");
    }
    std::vector<FontAtlas*> heard;
    auto* purge = EventListenerCustom::create(FontAtlas::CMD_PURGE_FONTATLAS, [&](EventCustom* e) {
        heard.push_back(static_cast<FontAtlas*>(e->getUserData()));
        EXPECT_TRUE(static_cast<FontAtlas*>(e->getUserData())->pages().empty()) << "told after its purge";
        for (FontAtlas* atlas : held)
            EXPECT_TRUE(atlas->pages().empty()) << "told after every purge";
        for (FontAtlas* atlas : held)
            FontAtlasCache::releaseAtlas(atlas);
        held.clear();
    });
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithFixedPriority(purge, 1);
    FontAtlasCache::purgeCachedData();
    dispatcher->removeEventListener(purge);
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(std::set<FontAtlas*>(heard.begin(), heard.end()).size(), 3u);
    EXPECT_EQ(FontAtlasCache::size(), 0u);
}

TEST_F(FontAtlasTest, KerningAndSharedFontData)
{
    FontFreeType* big = FontFreeType::create(kSans, 40, GlyphSet::GLYPHS_DYNAMIC, nullptr, false, 0);
    FontFreeType* small = FontFreeType::create(kSans, 10, GlyphSet::GLYPHS_DYNAMIC, nullptr, false, 0);
    ASSERT_TRUE(big && small);
    EXPECT_EQ(FontFreeType::cachedFontDataCount(), 1u);
    const std::vector<int> kerning = big->kerningForText(u"AVAV");
    ASSERT_EQ(kerning.size(), 4u);
    EXPECT_EQ(kerning[0], 0);
    EXPECT_TRUE(big->kerningForText(u"").empty());
    delete big;
    EXPECT_EQ(FontFreeType::cachedFontDataCount(), 1u);
    // The library may be asked to end while a font lives; that font stays usable.
    FontFreeType::shutdownLibrary();
    EXPECT_TRUE(small->glyphBitmap('a').bitmap != nullptr);
    delete small;
    EXPECT_EQ(FontFreeType::cachedFontDataCount(), 0u);
}

TEST_F(FontAtlasTest, GlyphsLargerThanAPageTakeNoCell)
{
    // A full block is 1.2 em tall: at 500 px no page holds it.
    FontAtlas* atlas = FontAtlasCache::atlasForTrueType(TTFConfig(kSans, 500));
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(atlas->prepareLetters(u"\u2588"));
    EXPECT_EQ(atlas->pages().size(), 1u);
    LetterDefinition m;
    EXPECT_TRUE(atlas->findLetterDefinition(u'\u2588', m)); // it still advances the pen
    EXPECT_EQ(m.width, 0);
    EXPECT_GT(m.advance, 256);
    FontAtlasCache::releaseAtlas(atlas);
}

// The largest cell a page holds with its edge (510 x 509) fits; a pixel more,
// a negative size or any int a script passes does not, with no overflow.
TEST_F(FontAtlasTest, FitsAPageOnlyWhatAPageHolds)
{
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    const struct {
        int width, height;
        bool fits;
    } cases[] = {
        {0, 0, true},       {510, 509, true},    {511, 509, false}, {510, 510, false},  {most, 100, false},
        {100, most, false}, {most, most, false}, {-1, 10, false},   {10, least, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontAtlas::fitsAPage(c.width, c.height), c.fits) << c.width << " x " << c.height;
}

TEST_F(FontAtlasTest, UnreadableOrBrokenFontFilesGiveNoFont)
{
    const std::string dir = freshFolder("fonts");
    writeFile(dir + "junk.ttf", std::string(300, 'x'));
    writeFile(dir + "empty.ttf", "");
    for (const std::string& file : {dir + "junk.ttf", dir + "empty.ttf", dir + "missing.ttf"})
        EXPECT_EQ(FontFreeType::create(file, 12, GlyphSet::GLYPHS_DYNAMIC, nullptr, false, 0), nullptr) << file;
    EXPECT_EQ(FontFreeType::cachedFontDataCount(), 0u);
    // A file that reads but is no font does not stay cached.
    EXPECT_EQ(FontFreeType::create(kSans, 0, GlyphSet::GLYPHS_DYNAMIC, nullptr, false, 0), nullptr);
}

// Scripts reach the font's creation with any outline: one wider than the
// largest pixel size is refused like such a size; no number means none.
TEST_F(FontAtlasTest, OutlinesBeyondThePixelSizesGiveNoFont)
{
    for (const float outline : {1e30f, 65536.0f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(FontFreeType::create(kSans, 12, GlyphSet::GLYPHS_DYNAMIC, nullptr, false, outline), nullptr)
            << outline;
    for (const float outline : {2.0f, -1e30f, std::nanf("")}) {
        FontFreeType* font = FontFreeType::create(kSans, 12, GlyphSet::GLYPHS_DYNAMIC, nullptr, false, outline);
        ASSERT_NE(font, nullptr) << outline;
        delete font;
    }
}

} // namespace test
} // namespace ge
