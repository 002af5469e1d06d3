/*
 * Checks how pictures in several formats become an Image and how an Image is written back, using
 * small files built in memory. A Loaded made from bytes decodes them as it is constructed; the
 * tests then read its ok flag, its format and sizes, and chosen pixels through pixel(). A
 * default-made Loaded holds an Image that the test initialises itself, from a file, bytes or raw
 * pixels. The PNG premultiply flag, the decoded size cap, the load limits, the search paths and
 * the key and sign are shared by the whole process. A test that changes one has to put it back, or
 * later tests run under it.
 */
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/Image.h"
#include "engine/platform/ResourceDecoder.h"

#include "ImageFixtures.h"
#include "tests/support/LoadAudit.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using namespace ge;
using namespace imagefixtures;

namespace {

// Rows are taken as tightly packed, so the pixel starts at (y * width + x) * channels: in a 3-wide
// RGBA image, (1, 1) starts at byte 16. Nothing is range-checked: x, y and channels must fit the
// image, which must hold pixels. The values come back as ints so that a failed comparison prints
// numbers and EXPECT_NEAR can subtract them.
std::vector<int> pixel(const Image* image, int x, int y, int channels)
{
    const unsigned char* p = image->getData() + (std::size_t(y) * image->getWidth() + x) * channels;
    return std::vector<int>(p, p + channels);
}

// 3 x 2 RGBA: opaque, half and fully transparent pixels.
const Bytes kRGBA = {200, 100, 50, 255, 200, 100, 50,  128, 200, 100, 50, 0,
                     10,  20,  30, 255, 255, 255, 255, 1,   0,   0,   0,  64};

Bytes rgbaPng()
{
    return makePng(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, kRGBA);
}

// Owns a fresh directory and deletes it with all its contents when the test ends, even when an
// ASSERT returns early. Declare it before anything that still needs its files.
class TempDir {
public:
    TempDir() : path(makeTempDir()) {}
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

} // namespace

// With alpha 128, 200 becomes (200 * 129) >> 8 = 100, and 100 and 50 become 50 and 25. Adding one
// to the alpha keeps opaque colours exact, since c * 256 >> 8 is c, and alpha 0 still gives 0 for
// any byte. White at alpha 1 gives 510 >> 8 = 1.
TEST(ImagePNG, RGBAIsPremultipliedWhileTheFlagIsSet)
{
    Loaded img(rgbaPng());
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img->getFileType(), Image::Format::PNG);
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(img->getWidth(), 3);
    EXPECT_EQ(img->getHeight(), 2);
    EXPECT_EQ(img->getDataLen(), 24);
    EXPECT_TRUE(img->hasPremultipliedAlpha());
    // (c * (a + 1)) >> 8
    EXPECT_EQ(pixel(img.image, 0, 0, 4), (std::vector<int>{200, 100, 50, 255}));
    EXPECT_EQ(pixel(img.image, 1, 0, 4), (std::vector<int>{100, 50, 25, 128}));
    EXPECT_EQ(pixel(img.image, 2, 0, 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(img.image, 1, 1, 4), (std::vector<int>{1, 1, 1, 1}));

    // The flag is read while decoding, so it only has to be off while the second image is
    // constructed. It goes back on before the ASSERT, which could otherwise leave the test with
    // the flag still off.
    Image::setPNGPremultipliedAlphaEnabled(false);
    Loaded straight(rgbaPng());
    Image::setPNGPremultipliedAlphaEnabled(true);
    ASSERT_TRUE(straight.ok);
    EXPECT_FALSE(straight->hasPremultipliedAlpha());
    EXPECT_EQ(pixel(straight.image, 1, 0, 4), (std::vector<int>{200, 100, 50, 128}));
}

TEST(ImagePNG, ColourTypesAndDepths)
{
    // The expected pixels show the conversions: 16-bit samples keep their high byte (0x1234 gives
    // 0x12), a set 1-bit grey sample widens to 255, and a palette index is replaced by its colour,
    // so index 1 gives {1, 2, 3}. The transparent palette entry becomes RGBA and is premultiplied
    // to zero. Grey with alpha stays straight: 200 at alpha 100 would otherwise read 78.
    struct Case {
        const char* what;
        Bytes file;
        PixelFormat format;
        std::vector<int> firstPixel;
    } cases[] = {
        {"grey", makePng(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9}), PixelFormat::I8, {7}},
        {"grey alpha", makePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 100}), PixelFormat::AI88, {200, 100}},
        {"RGB", makePng(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}), PixelFormat::RGB888, {1, 2, 3}},
        {"16-bit RGB",
         makePng(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}),
         PixelFormat::RGB888,
         {0x12, 0x56, 0x9A}},
        {"1-bit grey", makePng(8, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}), PixelFormat::I8, {255}},
        {"palette",
         makePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{9, 8, 7}, {1, 2, 3}}),
         PixelFormat::RGB888,
         {1, 2, 3}},
        {"palette with transparency",
         makePng(1, 1, PNG_COLOR_TYPE_PALETTE, 8, {0}, {{200, 100, 50}}, {0}),
         PixelFormat::RGBA8888,
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Loaded img(c.file);
        ASSERT_TRUE(img.ok) << c.what;
        EXPECT_EQ(img->getRenderFormat(), c.format) << c.what;
        // Each format in the table uses whole bytes per channel, so bits / 8 is the channel count:
        // 1 for I8, 2 for AI88, 3 for RGB888 and 4 for RGBA8888.
        const int channels = img->getBitPerPixel() / 8;
        EXPECT_EQ(pixel(img.image, 0, 0, channels), c.firstPixel) << c.what;
        // Only RGB with alpha is ever premultiplied.
        EXPECT_EQ(img->hasPremultipliedAlpha(), c.format == PixelFormat::RGBA8888) << c.what;
    }
}

// JPEG is lossy, so values are compared within a small tolerance. Both pictures are a single flat
// colour, which makes any sample position as good as another and keeps the coding error small.
TEST(ImageJPEG, GreyAndColour)
{
    Bytes grey(16 * 8, 90);
    Loaded g(makeJpeg(16, 8, 1, grey));
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g->getFileType(), Image::Format::JPG);
    EXPECT_EQ(g->getRenderFormat(), PixelFormat::I8);
    EXPECT_EQ(g->getDataLen(), 16 * 8);
    EXPECT_NEAR(g->getData()[5], 90, 2);

    Bytes colour;
    for (int i = 0; i < 16 * 8; ++i)
        colour.insert(colour.end(), {200, 40, 90});
    Loaded c(makeJpeg(16, 8, 3, colour));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c->getRenderFormat(), PixelFormat::RGB888);
    EXPECT_EQ(c->getDataLen(), 16 * 8 * 3);
    const auto p = pixel(c.image, 7, 5, 3);
    EXPECT_NEAR(p[0], 200, 3);
    EXPECT_NEAR(p[1], 40, 3);
    EXPECT_NEAR(p[2], 90, 3);
    EXPECT_FALSE(c->hasPremultipliedAlpha());
}

// The picture with alpha is allowed to be off by one in the half-transparent pixel, because 200 *
// 128 / 255 is 100.4 and rounding may differ from the PNG path. The opaque picture has to match
// exactly: pixel (1, 1) of a 2 x 2 image is the fourth one, the bytes 10, 11, 12.
TEST(ImageWebP, AlphaIsPremultipliedOpaqueIsRGB)
{
    Loaded withAlpha(makeWebp(3, 2, kRGBA, true));
    ASSERT_TRUE(withAlpha.ok);
    EXPECT_EQ(withAlpha->getFileType(), Image::Format::WEBP);
    EXPECT_EQ(withAlpha->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(withAlpha->hasPremultipliedAlpha());
    EXPECT_EQ(pixel(withAlpha.image, 0, 0, 4), (std::vector<int>{200, 100, 50, 255}));
    const auto half = pixel(withAlpha.image, 1, 0, 4);
    EXPECT_NEAR(half[0], 100, 1);
    EXPECT_EQ(half[3], 128);

    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Loaded opaque(makeWebp(2, 2, rgb, false));
    ASSERT_TRUE(opaque.ok);
    EXPECT_EQ(opaque->getRenderFormat(), PixelFormat::RGB888);
    EXPECT_FALSE(opaque->hasPremultipliedAlpha());
    EXPECT_EQ(pixel(opaque.image, 1, 1, 3), (std::vector<int>{10, 11, 12}));
}

// The two rows of kRGBA start with different colours, so a raster delivered bottom row first would
// swap the pixels expected at (0, 0) and (0, 1).
TEST(ImageTIFF, RGBARasterTopRowFirst)
{
    TempDir dir;
    Loaded img(makeTiff(3, 2, kRGBA, dir.file("scratch.tif")));
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img->getFileType(), Image::Format::TIFF);
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(img->hasPremultipliedAlpha());
    EXPECT_EQ(pixel(img.image, 0, 0, 4), (std::vector<int>{200, 100, 50, 255}));
    EXPECT_EQ(pixel(img.image, 0, 1, 4), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(pixel(img.image, 2, 0, 4)[3], 0);
}

// The type reported is that of the unpacked contents, PNG, and not of the wrapper. The damaged
// copies, a gzip stream cut in half and a GEZ file with one byte inverted, have to fail as a whole
// instead of yielding a partial picture.
TEST(ImageData, PackedInputUnpacksFirst)
{
    const Bytes png = rgbaPng();
    for (const Bytes& packed : {gzipBytes(png), gezBytes(png)}) {
        Loaded img(packed);
        ASSERT_TRUE(img.ok);
        EXPECT_EQ(img->getFileType(), Image::Format::PNG);
        EXPECT_EQ(pixel(img.image, 1, 0, 4), (std::vector<int>{100, 50, 25, 128}));
    }
    Bytes damaged = gzipBytes(png);
    damaged.resize(damaged.size() / 2);
    Loaded broken(damaged);
    EXPECT_FALSE(broken.ok);
    Bytes damagedGez = gezBytes(png);
    damagedGez[20] ^= 0xFF;
    Loaded brokenGez(damagedGez);
    EXPECT_FALSE(brokenGez.ok);
}

TEST(ImageData, DetectionEdges)
{
    // Four bytes starting FF D8 are not a JPEG (nor anything else).
    const Bytes fourBytes = {0xFF, 0xD8, 0xFF, 0xE0};
    Loaded jpegStub(fourBytes);
    EXPECT_FALSE(jpegStub.ok);
    // Holds an Image with no pixels yet. Null data with a positive length and real data with
    // length zero are both refused.
    Loaded none;
    EXPECT_FALSE(none->initWithImageData(nullptr, 10));
    EXPECT_FALSE(none->initWithImageData(fourBytes.data(), 0));

    // Unrecognised bytes that form a TGA load as TGA.
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0};
    // The file stores each pixel blue first, so the second one, 60, 50, 40, has to come back as
    // 40, 50, 60. Two pixels of three bytes make the data length of 6.
    tga.insert(tga.end(), {30, 20, 10, 60, 50, 40});
    Loaded t(tga);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t->getFileType(), Image::Format::TGA);
    EXPECT_EQ(t->getRenderFormat(), PixelFormat::RGB888);
    EXPECT_EQ(t->getDataLen(), 6);
    EXPECT_EQ(pixel(t.image, 1, 0, 3), (std::vector<int>{40, 50, 60}));
}

// Every case must fail cleanly: no crash, no reads past the data, no huge allocation.
TEST(ImageData, TruncatedAndOversizedFilesAreRefused)
{
    TempDir dir;
    Bytes colour;
    for (int i = 0; i < 64 * 64; ++i)
        colour.insert(colour.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7)});
    const Bytes png = makePng(64, 64, PNG_COLOR_TYPE_RGB, 8, colour);
    const Bytes jpeg = makeJpeg(64, 64, 3, colour, 90);
    const Bytes webp = makeWebp(64, 64, colour, false);
    Bytes rgba(64 * 64 * 4, 77);
    const Bytes tiff = makeTiff(64, 64, rgba, dir.file("big.tif"));

    // keep must not exceed the size of the data, as the end iterator is formed without a check.
    auto cut = [](const Bytes& b, std::size_t keep) { return Bytes(b.begin(), b.begin() + keep); };
    // A PNG claiming 100000 x 100000: its IHDR patched (the CRC is then wrong
    // too, so either check refuses it).
    Bytes hugePng = makePng(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
    // Offsets 16 and 20 hold the width and height in a PNG's IHDR, four bytes each with the high
    // byte first: 0x000186A0 is 100000. At three bytes a pixel that claims 30 GB, more than 32-bit
    // arithmetic can hold.
    for (int i : {16, 20}) {
        hugePng[i] = 0x00;
        hugePng[i + 1] = 0x01;
        hugePng[i + 2] = 0x86;
        hugePng[i + 3] = 0xA0;
    }
    // A JPEG whose frame header claims 65000 x 65000.
    Bytes hugeJpeg = jpeg;
    // Looks for the baseline frame header, FF C0, whose height and width sit 5 and 7 bytes after
    // the marker's start, high byte first: 0xFDE8 is 65000. The bound i + 8 keeps the last of the
    // four writes inside the file, and the search stops at the first match so that nothing later
    // is altered.
    for (std::size_t i = 0; i + 8 < hugeJpeg.size(); ++i) {
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) {
            hugeJpeg[i + 5] = 0xFD;
            hugeJpeg[i + 6] = 0xE8;
            hugeJpeg[i + 7] = 0xFD;
            hugeJpeg[i + 8] = 0xE8;
            break;
        }
    }
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"PNG cut in its pixel data", cut(png, png.size() - 40)},
        {"PNG cut in its header", cut(png, 20)},
        {"PNG with huge dimensions", hugePng},
        {"JPEG cut in its scan", cut(jpeg, jpeg.size() / 2)},
        {"JPEG cut in its header", cut(jpeg, 30)},
        {"JPEG with huge dimensions", hugeJpeg},
        {"WebP cut short", cut(webp, webp.size() / 2)},
        {"WebP header only", cut(webp, 20)},
        {"TIFF cut in its strip", cut(tiff, tiff.size() / 2)},
        {"TIFF cut in its header", cut(tiff, 8)},
    };
    for (const Case& c : cases) {
        Loaded img(c.file);
        EXPECT_FALSE(img.ok) << c.what;
    }
}

TEST(ImageData, DecodedSizeCap)
{
    Bytes colour(64 * 64 * 3, 5);
    const Bytes png = makePng(64, 64, PNG_COLOR_TYPE_RGB, 8, colour);
    // The picture decodes to 64 * 64 * 3 = 12288 bytes, so a cap of 12287 is the largest that must
    // refuse it. The cap matters only while an image is decoded, so it is raised to 256 MB as soon
    // as the refused one is constructed and before anything is checked.
    Image::setMaxDecodedSize(64 * 64 * 3 - 1);
    Loaded refused(png);
    Image::setMaxDecodedSize(std::int64_t(256) << 20);
    EXPECT_FALSE(refused.ok);
    Loaded accepted(png);
    EXPECT_TRUE(accepted.ok);
}

// A few bytes of image decode to far more: decoded inside a load (a layout
// naming many small images), the pixels count against it, twice (they
// become a texture), beyond what a plain picture of the file's size decodes
// to, and an image past the load's limit is not decoded.
TEST(ImageData, PixelsDecodedInALoadCountAgainstIt)
{
    constexpr std::uint64_t kPixels = 64 * 64 * 3;
    const Bytes flat = makePng(64, 64, PNG_COLOR_TYPE_RGB, 8, Bytes(kPixels, 5));
    // The byte limit is two and a half pictures: 24576 + 6144 = 30720. Two decodes leave 24576
    // counted, and a third would need 36864, so it is refused.
    auto budget = std::make_shared<LoadBudget>(LoadBudget::Limits{10, 2 * kPixels + kPixels / 2, 10, 4});
    std::vector<bool> decoded;
    {
        // Makes the budget the current one until the block closes. Each Loaded inside is gone by
        // the end of its statement, yet its bytes stay counted, which is why the third decode
        // fails although no earlier image is still alive. The shared pointer keeps the budget
        // readable after the block.
        LoadBudget::Use load(budget);
        for (int i = 0; i < 3; ++i)
            decoded.push_back(Loaded(flat).ok);
    }
    EXPECT_EQ(decoded, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(budget->used(LoadBudget::Kind::Bytes), 2 * kPixels);
    // Outside a load, each decode is a load of its own.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Loaded(flat).ok);
}

// A decode with no load in progress opens one of its own, under the limits
// of the moment, whatever road leads to it: a file, bytes, raw pixels, or a
// packed file whose unpacked copy alone passes the limit.
TEST(ImageData, ADecodeOutsideALoadOpensOneOfItsOwn)
{
    TempDir dir;
    const Bytes flat = makePng(64, 64, PNG_COLOR_TYPE_RGB, 8, Bytes(64 * 64 * 3, 5));
    ASSERT_TRUE(writeWholeFile(dir.file("flat.png"), flat));
    const Bytes raw(64 * 64 * 4, 7);
    const Bytes packed = gzipBytes(Bytes(64 << 10, 0));
    // Each road needs more than the 8192 bytes allowed below: the file and the bytes decode to
    // 12288, the raw pixels take 16384, and the packed zeros unpack to 65536. The name is what the
    // log line must start with: the path when a file was given, otherwise just "image".
    const struct {
        const char* road;
        std::function<bool(Image&)> init;
        std::string named;
    } roads[] = {
        {"file", [&](Image& i) { return i.initWithImageFileThreadSafe(dir.file("flat.png")); }, dir.file("flat.png")},
        {"bytes", [&](Image& i) { return i.initWithImageData(flat.data(), std::int64_t(flat.size())); }, "image"},
        {"raw", [&](Image& i) { return i.initWithRawData(raw.data(), std::int64_t(raw.size()), 64, 64, 8); }, "image"},
        {"packed", [&](Image& i) { return i.initWithImageData(packed.data(), std::int64_t(packed.size())); }, "image"},
    };
    const LoadBudget::Limits saved = LoadBudget::defaults();
    LoadBudget::Limits small = saved;
    small.bytes = 8 << 10;
    // With nothing added for the size of the file, the limit stays at exactly 8192 bytes, which
    // the log line shows as 0.007812 MB.
    small.bytesPerFileByte = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        Loaded image;
        LoadBudget::setDefaults(small);
        const std::uint64_t before = LoadBudget::refusals();
        LogCapture log;
        EXPECT_FALSE(road.init(*image.image));
        // The usual limits return before the results are checked and before the second attempt
        // below. That attempt uses the same Image, so a refused initialisation must leave it fit
        // to be initialised again.
        LoadBudget::setDefaults(saved);
        EXPECT_EQ(LoadBudget::refusals(), before + 1);
        EXPECT_TRUE(log.contains(road.named + ": the load passes its limit of 0.007812 MB"));
        // The load that the decode opened for itself has to be closed again even though the decode
        // failed; otherwise later decodes would be charged to it.
        EXPECT_EQ(LoadBudget::current(), nullptr);
        // Under the defaults the same picture decodes (the packed zeros are none).
        EXPECT_EQ(road.init(*image.image), std::string(road.road) != "packed");
    }
}

// An image past the pixel limit is refused before the decoder's library
// allocates or says anything: one line of ours, none of libpng's.
TEST(ImageData, AnImagePastThePixelLimitIsRefusedWithOurLineAlone)
{
    const Bytes flat = makePng(64, 32, PNG_COLOR_TYPE_RGB, 8, Bytes(64 * 32 * 3, 5));
    LoadBudget::Limits limits;
    // The picture has 64 * 32 = 2048 pixels, so 2047 is the highest limit that still refuses it,
    // and the number the log line must show.
    limits.pixels = 64 * 32 - 1;
    for (const bool inALoad : {true, false}) {
        SCOPED_TRACE(inALoad ? "in a load" : "on its own");
        const LoadBudget::Limits saved = LoadBudget::defaults();
        // Has to come before the load is opened or the decode starts, as both take their limits
        // from the defaults.
        LoadBudget::setDefaults(limits);
        const std::uint64_t before = LoadBudget::refusals();
        LogCapture log;
        // libpng writes its own messages to stderr by default, outside the log, so that stream is
        // captured separately. The capture has to be ended by the matching call below; only EXPECT
        // checks, which do not return, may stand between the two.
        testing::internal::CaptureStderr();
        bool ok = true;
        if (inALoad) {
            LoadBudget::Use load;
            ok = Loaded(flat).ok;
            EXPECT_TRUE(load->spent());
        } else {
            ok = Loaded(flat).ok;
        }
        const std::string stderrText = testing::internal::GetCapturedStderr();
        LoadBudget::setDefaults(saved);
        EXPECT_FALSE(ok);
        EXPECT_EQ(stderrText.find("libpng"), std::string::npos) << stderrText;
        EXPECT_TRUE(log.contains("the load passes its limit of 2047 pixels for an image"));
        EXPECT_EQ(LoadBudget::refusals(), before + 1);
    }
    // Under the limit it decodes.
    EXPECT_TRUE(Loaded(flat).ok);
}

// Width 0 is refused whatever the length. 3 x 2 pixels of four 8-bit channels need 24 bytes, so 23
// is one too few. The last argument states that the pixels are premultiplied, and the image
// reports that back. Raw pixels have no file format, hence UNKNOWN.
TEST(ImageRaw, CopiesExactlyWidthTimesHeightPixels)
{
    Loaded img;
    EXPECT_FALSE(img->initWithRawData(kRGBA.data(), 24, 0, 2, 8));
    // The given length must cover the pixels.
    EXPECT_FALSE(img->initWithRawData(kRGBA.data(), 23, 3, 2, 8));
    ASSERT_TRUE(img->initWithRawData(kRGBA.data(), 24, 3, 2, 8, true));
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(img->getDataLen(), 24);
    EXPECT_TRUE(img->hasPremultipliedAlpha());
    EXPECT_EQ(img->getFileType(), Image::Format::UNKNOWN);
    EXPECT_EQ(pixel(img.image, 2, 1, 4), (std::vector<int>{0, 0, 0, 64}));
    EXPECT_TRUE(img->hasAlpha());
    EXPECT_FALSE(img->isCompressed());
    EXPECT_EQ(img->getBitPerPixel(), 32);
}

// An image initialised again (scripts may) holds only its new pixels; the
// old ones are freed (the sanitized run reports them otherwise).
TEST(ImageRaw, InitialisedAgainHoldsOnlyItsNewPixels)
{
    Loaded img;
    ASSERT_TRUE(img->initWithRawData(kRGBA.data(), 24, 3, 2, 8));
    const Bytes png = rgbaPng();
    ASSERT_TRUE(img->initWithImageData(png.data(), static_cast<std::int64_t>(png.size())));
    EXPECT_EQ(img->getFileType(), Image::Format::PNG);
    ASSERT_TRUE(img->initWithRawData(kRGBA.data(), 24, 3, 2, 8));
    EXPECT_EQ(img->getDataLen(), 24);
    EXPECT_EQ(pixel(img.image, 2, 1, 4), (std::vector<int>{0, 0, 0, 64}));
}

TEST(ImageFile, ScrambledFilesLoadLikePlainOnes)
{
    TempDir dir;
    const Bytes png = rgbaPng();
    const std::string key = ResourceDecoder::getKey(), sign = ResourceDecoder::getSign();
    // The sign goes in front of the picture and the whole is XORed with the repeating key. The key
    // position counts from the first byte of the file, sign included, so the picture starts at key
    // index sign.size() % key.size() and not at 0. XOR undoes itself, so the decoder applies the
    // same step.
    Bytes scrambled(sign.begin(), sign.end());
    append(scrambled, png);
    for (std::size_t i = 0; i < scrambled.size(); ++i)
        scrambled[i] ^= static_cast<unsigned char>(key[i % key.size()]);
    ASSERT_TRUE(writeWholeFile(dir.file("plain.png"), png));
    ASSERT_TRUE(writeWholeFile(dir.file("scrambled.png"), scrambled));

    for (const char* name : {"plain.png", "scrambled.png"}) {
        Loaded a;
        ASSERT_TRUE(a->initWithImageFile(dir.file(name))) << name;
        EXPECT_EQ(a->getFilePath(), dir.file(name));
        EXPECT_EQ(pixel(a.image, 1, 0, 4), (std::vector<int>{100, 50, 25, 128}));
        Loaded b;
        ASSERT_TRUE(b->initWithImageFileThreadSafe(dir.file(name))) << name;
        EXPECT_EQ(b->getFilePath(), dir.file(name));
        EXPECT_EQ(b->getDataLen(), 24);
    }
    Loaded missing;
    EXPECT_FALSE(missing->initWithImageFile(dir.file("missing.png")));
}

TEST(ImageFile, RelativeNameIsFoundThroughTheSearchPaths)
{
    TempDir dir;
    ASSERT_TRUE(writeWholeFile(dir.file("found.png"), rgbaPng()));
    FileUtils* fileUtils = FileUtils::getInstance();
    // The search paths belong to the shared FileUtils, so they are saved here and set back at the
    // end. The checks in between are EXPECTs, which let the test run on to that point after a
    // failure. The image must report the full path it was found at, not the name it was given.
    const std::vector<std::string> saved = fileUtils->getSearchPaths();
    fileUtils->setSearchPaths({dir.path + "/"});
    {
        Loaded image;
        EXPECT_TRUE(image->initWithImageFile("found.png"));
        EXPECT_EQ(image->getFilePath(), dir.file("found.png"));
        EXPECT_EQ(image->getWidth(), 3);
    }
    fileUtils->setSearchPaths(saved);
}

TEST(ResourceDecoderTest, KeyRunsOnByFileOffset)
{
    const ResourceDecoder* decoder = ResourceDecoder::getInstance();
    const std::string key = ResourceDecoder::getKey(), sign = ResourceDecoder::getSign();
    Bytes file(sign.begin(), sign.end());
    file.insert(file.end(), {'a', 'b', 'c', 'd', 'e', 'f', 'g'});
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] ^= static_cast<unsigned char>(key[i % key.size()]);
    // Starts at a value no result can have, so a decoder that forgets to set the size is noticed.
    // The returned array belongs to the caller and is freed with delete[].
    std::int64_t size = -1;
    unsigned char* out = decoder->decodeBuffer(file.data(), std::int64_t(file.size()), &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), std::size_t(size)), "abcdefg");
    delete[] out;

    // The sign alone: an empty result. Short or unsigned files come back unchanged.
    out = decoder->decodeBuffer(file.data(), std::int64_t(sign.size()), &size);
    EXPECT_EQ(size, 0);
    delete[] out;
    const Bytes plain = {1, 2, 3, 4, 5};
    // Unsigned input also comes back as a new array and not as the input pointer, since the caller
    // frees the result while the vector still owns its bytes.
    out = decoder->decodeBuffer(plain.data(), 5, &size);
    ASSERT_EQ(size, 5);
    EXPECT_EQ(Bytes(out, out + 5), plain);
    delete[] out;

    // The pair is a setting.
    EXPECT_FALSE(ResourceDecoder::setKeyAndSign("", "x"));
    ASSERT_TRUE(ResourceDecoder::setKeyAndSign("k", "SIGN"));
    // With a one-letter key each byte is XORed with the same 'k'. Four bytes of sign are dropped
    // and one byte, 'z', remains. The decoder pointer was fetched before the change, so it has to
    // use the pair in force when it decodes.
    Bytes other = {'S' ^ 'k', 'I' ^ 'k', 'G' ^ 'k', 'N' ^ 'k', 'z' ^ 'k'};
    out = decoder->decodeBuffer(other.data(), 5, &size);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(out[0], 'z');
    delete[] out;
    // The pair is shared by the whole process; files scrambled under the former one could not be
    // read if it were not put back.
    ResourceDecoder::setKeyAndSign(key, sign);
}

TEST(ImageSave, RoundTripsThroughPNGAndJPEG)
{
    TempDir dir;
    Loaded source(rgbaPng()); // premultiplied in memory
    ASSERT_TRUE(source.ok);

    // Upper-case PNG keeps alpha; the file holds straight colours again.
    ASSERT_TRUE(source->saveToFile(dir.file("shot.PNG"), false));
    // With premultiplying off, the pixels read back are those stored in the file. The
    // half-transparent red was 100 in memory; undoing the alpha gives 100 * 255 / 128, about 199,
    // so the rounding lost on the way needs the tolerance of 2.
    Image::setPNGPremultipliedAlphaEnabled(false);
    Loaded reread(readWholeFile(dir.file("shot.PNG")));
    Image::setPNGPremultipliedAlphaEnabled(true);
    ASSERT_TRUE(reread.ok);
    EXPECT_EQ(reread->getFileType(), Image::Format::PNG);
    EXPECT_EQ(reread->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(pixel(reread.image, 0, 0, 4), (std::vector<int>{200, 100, 50, 255}));
    const auto half = pixel(reread.image, 1, 0, 4);
    EXPECT_NEAR(half[0], 200, 2);
    EXPECT_EQ(half[3], 128);

    // To-RGB: 24 bits.
    ASSERT_TRUE(source->saveToFile(dir.file("rgb.png"), true));
    Loaded rgb(readWholeFile(dir.file("rgb.png")));
    ASSERT_TRUE(rgb.ok);
    EXPECT_EQ(rgb->getRenderFormat(), PixelFormat::RGB888);

    // ".png" anywhere in the name means PNG; anything else is JPEG without alpha.
    for (const char* name : {"a.png.bak", "shot.jpg", "shot.bmp"}) {
        ASSERT_TRUE(source->saveToFile(dir.file(name), false)) << name;
        Loaded back(readWholeFile(dir.file(name)));
        ASSERT_TRUE(back.ok) << name;
        const bool png = std::string(name).find(".png") != std::string::npos;
        EXPECT_EQ(back->getFileType(), png ? Image::Format::PNG : Image::Format::JPG) << name;
        if (!png) {
            EXPECT_EQ(back->getRenderFormat(), PixelFormat::RGB888);
            // The tolerance is wide because JPEG blends the sharply different neighbours of so
            // small a picture. The pixel at (0, 0) is opaque, so dropping the alpha does not
            // change its colour.
            EXPECT_NEAR(pixel(back.image, 0, 0, 3)[0], 200, 12);
        }
    }
}

// Covers a directory that does not exist for both writers, an image without pixels, and a grey one
// in I8. The pictures are built in memory, so the directory starts out empty and anything found in
// it at the end was left by a failed save.
TEST(ImageSave, ReportsFailure)
{
    TempDir dir;
    Loaded source(rgbaPng());
    EXPECT_FALSE(source->saveToFile(dir.file("no/such/dir/x.png"), false));
    EXPECT_FALSE(source->saveToFile(dir.file("no/such/dir/x.jpg"), false));
    Loaded empty;
    EXPECT_FALSE(empty->saveToFile(dir.file("empty.png"), false));
    // Formats other than RGBA8888 and RGB888 are not written.
    Loaded grey(makePng(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9}));
    EXPECT_FALSE(grey->saveToFile(dir.file("grey.png"), false));
    // A failed save leaves no stray temporary behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}
