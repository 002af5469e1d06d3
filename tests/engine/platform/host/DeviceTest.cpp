/*
 * Checks three services of the host platform: screen density, accelerometer events and text drawn
 * into bitmaps. The density and acceleration tests change process-wide state, so each sets what it
 * needs and puts things in order at its end. Acceleration samples go from the injected values
 * through the event dispatcher to a listener that records them. The text tests build a
 * FontDefinition with font(), draw with render(), and mostly compare sizes and ink boxes between
 * two renderings, so that few exact font measurements are written into them.
 */
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/platform/Device.h"
#include "engine/platform/FontDefinition.h"
#include "engine/platform/host/device/Accelerometer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

using namespace ge;

namespace {

// Each change of metrics must replace the cached density, while the repeated call must return the
// same value again.
TEST(DeviceTest, DensityFromIdiomAndScaleIsCached)
{
    Device::setDisplayMetrics(Device::Idiom::PAD, 2.0f);
    EXPECT_EQ(Device::getDPI(), 264);
    Device::setDisplayMetrics(Device::Idiom::PHONE, 3.0f);
    EXPECT_EQ(Device::getDPI(), 489);
    EXPECT_EQ(Device::getDPI(), 489);
    Device::setDisplayMetrics(Device::Idiom::OTHER, 1.0f);
    EXPECT_EQ(Device::getDPI(), 160);
    // The metrics outlast this test, so it leaves a plain scale of 1 behind.
    Device::setDisplayMetrics(Device::Idiom::PHONE, 1.0f);
}

TEST(DeviceTest, InjectedAccelerationFollowsTheOrientation)
{
    Director* director = Director::getInstance();
    director->getEventDispatcher()->setEnabled(true);
    // The callback copies the numbers out, so the checks do not depend on the Acceleration pointer
    // after the event is over.
    struct Sample {
        double x, y, z, timestamp;
    };
    std::vector<Sample> samples;
    // The lambda refers to the local samples vector, so no event may reach this listener after the
    // test returns.
    auto* listener = EventListenerAcceleration::create([&samples](Acceleration* acc, Event*) {
        samples.push_back({acc->x, acc->y, acc->z, acc->timestamp});
    });
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    auto* accelerometer = host::Accelerometer::getInstance();
    accelerometer->injectSample(1, 1, 1, 0); // disabled: nothing
    Device::setAccelerometerEnabled(true);
    // In this orientation the axes turn: the new x is the old y and the new y is the negated old
    // x, so (0.5, 0.1) arrives as (0.1, -0.5). z and the timestamp pass through. Portrait leaves x
    // as it is.
    accelerometer->setOrientation(host::Accelerometer::LANDSCAPE_LEFT);
    accelerometer->injectSample(0.5, 0.1, -1, 2.5);
    accelerometer->setOrientation(host::Accelerometer::PORTRAIT);
    accelerometer->injectSample(0.5, 0.1, -1, 3);
    Device::setAccelerometerEnabled(false);

    // Three samples were injected but the one sent while disabled must be missing. The ASSERT also
    // guards the indexing below.
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_DOUBLE_EQ(samples[0].x, 0.1);
    EXPECT_DOUBLE_EQ(samples[0].y, -0.5);
    EXPECT_DOUBLE_EQ(samples[0].z, -1);
    EXPECT_DOUBLE_EQ(samples[0].timestamp, 2.5);
    EXPECT_DOUBLE_EQ(samples[1].x, 0.5);

    director->end();
    director->mainLoop();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// One rendered text: tightly packed RGBA rows, top row first, four bytes per pixel. When rendering
// fails, data is null and the other fields keep these defaults.
struct Bitmap {
    Data data;
    int width = 0;
    int height = 0;
    bool premultiplied = false;

    // There is no bounds check; x and y must lie inside the bitmap.
    const unsigned char* at(int x, int y) const { return data.getBytes() + (y * width + x) * 4; }
    // The box of pixels with any alpha: x0, y0, x1, y1 (exclusive); all -1 when blank.
    std::array<int, 4> ink() const
    {
        // The box starts inside out, so the first inked pixel sets all four sides: a single pixel
        // at (3, 5) gives 3, 5, 4, 6. Only alpha above 40 counts, which keeps faint edge pixels
        // from moving the box. If no pixel qualifies, box[2] is still -1.
        std::array<int, 4> box{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y)[3] > 40) {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x + 1);
                    box[3] = std::max(box[3], y + 1);
                }
        if (box[2] < 0)
            box = {-1, -1, -1, -1};
        return box;
    }
};

// Size and premultiplied flag come back through reference parameters. Check data.isNull() before
// reading pixels.
Bitmap render(const char* text, const FontDefinition& def, Device::TextAlign align = Device::TextAlign::TOP_LEFT)
{
    Bitmap b;
    b.data = Device::getTextureDataForText(text, def, align, b.width, b.height, b.premultiplied);
    return b;
}

// A dimension of 0 leaves that side to the text: font(16, 50, 0) gives a bitmap 50 wide and as
// tall as its lines need.
FontDefinition font(int size, float w = 0, float h = 0)
{
    FontDefinition def;
    def._fontName = "fonts/DejaVu Sans.ttf";
    def._fontSize = size;
    def._dimensions = Size(w, h);
    return def;
}

TEST(TextBitmapTest, PlainTextIsPremultipliedRGBA)
{
    FontDefinition def = font(20);
    def._fontFillColor = Color3B(255, 128, 0);
    def._fontAlpha = 128;
    const Bitmap b = render("Hello", def);
    ASSERT_FALSE(b.data.isNull());
    EXPECT_TRUE(b.premultiplied);
    EXPECT_EQ(b.data.getSize(), static_cast<std::int64_t>(b.width) * b.height * 4);
    EXPECT_GT(b.width, 40);
    EXPECT_GE(b.height, 20);
    int maxAlpha = 0;
    for (int i = 0; i < b.width * b.height; ++i) {
        const unsigned char* p = b.data.getBytes() + i * 4;
        // Premultiplied colour cannot exceed alpha. Where a glyph covers a pixel fully, red is 255
        // * 128 / 255 = 128, equal to its alpha; a plain 255 would fail here.
        ASSERT_LE(p[0], p[3]);
        ASSERT_LE(p[2], p[3]);
        maxAlpha = std::max<int>(maxAlpha, p[3]);
    }
    // Some pixel must be fully covered and so reach the font's alpha; the 2 allows for rounding.
    EXPECT_NEAR(maxAlpha, 128, 2);
}

TEST(TextBitmapTest, FailuresLeaveTheOutputsAlone)
{
    // No successful rendering reports a size of -7, so any write to the outputs would show.
    int w = -7, h = -7;
    bool premultiplied = false;
    EXPECT_TRUE(
        Device::getTextureDataForText(nullptr, font(20), Device::TextAlign::CENTER, w, h, premultiplied).isNull());
    EXPECT_TRUE(Device::getTextureDataForText("", font(20), Device::TextAlign::CENTER, w, h, premultiplied).isNull());
    // 0xC3 opens a two-byte UTF-8 sequence whose second byte is missing, so the string is
    // malformed.
    EXPECT_TRUE(
        Device::getTextureDataForText("bad \xC3", font(20), Device::TextAlign::CENTER, w, h, premultiplied).isNull());
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    EXPECT_FALSE(premultiplied);
}

TEST(TextBitmapTest, AlignmentPlacesTheTextInTheDimensions)
{
    const Bitmap natural = render("Ab", font(16));
    ASSERT_FALSE(natural.data.isNull());
    // The free space goes before the text: none at top left, half at the centre, all of it at
    // bottom right. A natural width of 20 would start at 40 when centred in 100.
    const struct {
        Device::TextAlign align;
        float x, y; // expected text start
    } cases[] = {
        {Device::TextAlign::TOP_LEFT, 0, 0},
        {Device::TextAlign::CENTER, (100.0f - natural.width) / 2, (40.0f - natural.height) / 2},
        {Device::TextAlign::BOTTOM_RIGHT, 100.0f - natural.width, 40.0f - natural.height},
    };
    // Glyphs need not touch the edge of their own bitmap. Adding the ink position of the natural
    // rendering cancels that margin, and the tolerance of one pixel covers halves that get
    // rounded.
    const auto reference = natural.ink();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        const Bitmap b = render("Ab", font(16, 100, 40), c.align);
        ASSERT_EQ(b.width, 100);
        ASSERT_EQ(b.height, 40);
        const auto ink = b.ink();
        EXPECT_NEAR(ink[0], reference[0] + c.x, 1.0);
        EXPECT_NEAR(ink[1], reference[1] + c.y, 1.0);
    }
}

TEST(TextBitmapTest, WrapsAtTheDimensionWidth)
{
    const Bitmap oneLine = render("aaa bbb ccc ddd", font(16));
    const Bitmap wrapped = render("aaa bbb ccc ddd", font(16, 50, 0));
    ASSERT_FALSE(wrapped.data.isNull());
    EXPECT_EQ(wrapped.width, 50);
    EXPECT_GE(wrapped.height, oneLine.height * 3);
    EXPECT_LE(wrapped.ink()[2], 50);

    // Clamp without wrapping keeps one line.
    FontDefinition clamp = font(16, 50, 0);
    clamp._overflow = FontDefinition::OVERFLOW_CLAMP;
    clamp._enableWrap = false;
    EXPECT_EQ(render("aaa bbb ccc ddd", clamp).height, oneLine.height);
}

// Text set in pieces (rich text) sits each piece after the previous one's
// width, so a piece's trailing space must count; a space where a line wraps
// must not, or wrapped lines would not align on their last word.
TEST(TextBitmapTest, TrailingSpacesCountUnlessTheLineWraps)
{
    const Bitmap word = render("with", font(16));
    const Bitmap spaced = render("with  ", font(16));
    ASSERT_FALSE(spaced.data.isNull());
    EXPECT_GT(spaced.width, word.width + 4);

    // "aaa " wraps before "bbb": right-aligned, its ink ends where a lone
    // "aaa" ends, not a space's width further left.
    const Bitmap right = render("aaa bbb", font(16, 60, 0), Device::TextAlign::TOP_RIGHT);
    const Bitmap alone = render("aaa", font(16, 60, 0), Device::TextAlign::TOP_RIGHT);
    ASSERT_FALSE(right.data.isNull());
    // Proves that the text did wrap; on a single line the comparison below would measure "bbb"
    // instead.
    ASSERT_GE(right.height, 2 * alone.height);
    // Scans the rows of the first line only, since "bbb" below has its own right end. The
    // threshold is the one ink() uses, so both ends are measured alike.
    int inkEnd = -1;
    for (int y = 0; y < alone.height; ++y)
        for (int x = 0; x < right.width; ++x)
            if (right.at(x, y)[3] > 40)
                inkEnd = std::max(inkEnd, x + 1);
    EXPECT_EQ(inkEnd, alone.ink()[2]);
}

TEST(TextBitmapTest, ChineseTextRendersThroughTheSystemFont)
{
    FontDefinition def = font(24);
    // No such font file exists, so getting glyphs at all depends on the fallback.
    def._fontName = "res/UI/NoSuchFont.ttf";
    const Bitmap b = render("你好世界", def);
    ASSERT_FALSE(b.data.isNull());
    const auto ink = b.ink();
    EXPECT_GT(ink[2] - ink[0], 24 * 3) << "four ideographs are about four ems wide";
    EXPECT_GT(ink[3] - ink[1], 24 / 2);

    // Wrapping breaks between ideographs.
    const Bitmap wrapped = render("你好世界你好世界", font(24, 60, 0));
    // Two ideographs of about 24 pixels fit in 60 and three do not, so eight take about four
    // lines; three are required. There are no spaces to break at.
    EXPECT_GE(wrapped.height, b.height * 3);
}

TEST(TextBitmapTest, UnknownFontFallsBackAndKnownFontIsUsed)
{
    FontDefinition serif = font(20);
    serif._fontName = "fonts/DejaVu Serif.ttf";
    FontDefinition unknown = font(20);
    unknown._fontName = "Gill Sans";
    const Bitmap a = render("Rag", serif);
    const Bitmap b = render("Rag", unknown);
    ASSERT_FALSE(a.data.isNull());
    ASSERT_FALSE(b.data.isNull());
    // Identical bitmaps would mean that the serif name had been ignored and both texts drawn with
    // the same font. The bytes are compared only if the widths agree.
    EXPECT_FALSE(a.width == b.width && std::memcmp(a.data.getBytes(), b.data.getBytes(), a.data.getSize()) == 0);
}

TEST(TextBitmapTest, ShrinkFitsTheLimitsAndKeepsAFittingSize)
{
    FontDefinition big = font(40, 60, 20);
    big._overflow = FontDefinition::OVERFLOW_SHRINK;
    big._enableWrap = false;
    const Bitmap shrunk = render("Shrink me", big);
    ASSERT_FALSE(shrunk.data.isNull());
    const auto ink = shrunk.ink();
    EXPECT_LE(ink[2], 60);
    EXPECT_LE(ink[3], 20);

    // This text already fits, so shrinking must leave its size alone and give the same bytes as a
    // rendering without it.
    FontDefinition fits = font(12, 200, 60);
    fits._overflow = FontDefinition::OVERFLOW_SHRINK;
    const Bitmap kept = render("ok", fits);
    const Bitmap plain = render("ok", font(12, 200, 60));
    // Equal sizes have to be established first, because memcmp reads that many bytes from both.
    ASSERT_EQ(kept.data.getSize(), plain.data.getSize());
    EXPECT_EQ(std::memcmp(kept.data.getBytes(), plain.data.getBytes(), kept.data.getSize()), 0);
}

TEST(TextBitmapTest, StrokeWidensTheInkInItsColour)
{
    // The box is much larger than the letter, which leaves room for the stroke to grow on both
    // sides without being cut off.
    FontDefinition def = font(20, 80, 40);
    const Bitmap plain = render("I", def, Device::TextAlign::CENTER);
    def._stroke._strokeEnabled = true;
    def._stroke._strokeSize = 4;
    def._stroke._strokeColor = Color3B(0, 0, 255);
    const Bitmap stroked = render("I", def, Device::TextAlign::CENTER);
    const auto a = plain.ink(), b = stroked.ink();
    EXPECT_GE((b[2] - b[0]) - (a[2] - a[0]), 3);
    // One pixel of strong blue with little red is enough. White has as much red as blue, so white
    // pixels cannot satisfy the test.
    bool blue = false;
    for (int y = 0; y < stroked.height; ++y)
        for (int x = 0; x < stroked.width; ++x)
            blue = blue || (stroked.at(x, y)[2] > 200 && stroked.at(x, y)[0] < 50);
    EXPECT_TRUE(blue);
}

} // namespace
