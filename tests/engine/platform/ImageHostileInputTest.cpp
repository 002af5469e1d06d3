// Image files arrive in downloaded updates: every cut-short or damaged file
// must fail cleanly (run under the sanitizers to see reads past the data).
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/Image.h"

#include "ImageFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace ge;
using namespace imagefixtures;

namespace {

bool load(const Bytes& bytes, std::size_t length)
{
    // A copy of exactly the given length, so a read past it is a heap overflow.
    Bytes copy(bytes.begin(), bytes.begin() + length);
    return Loaded(copy).ok;
}

} // namespace

TEST(ImageHostileInput, EveryFixtureLoadsWhole)
{
    for (const Fixture& f : hostileInputFixtures())
        EXPECT_TRUE(load(f.file, f.file.size())) << f.name;
}

TEST(ImageHostileInput, EveryCutShortFileFails)
{
    for (const Fixture& f : hostileInputFixtures()) {
        for (std::size_t length = 1; length < f.file.size(); ++length)
            ASSERT_FALSE(load(f.file, length)) << f.name << " cut to " << length << " of " << f.file.size();
    }
}

TEST(ImageHostileInput, DamagedBytesNeverCrash)
{
    for (const Fixture& f : hostileInputFixtures()) {
        for (std::size_t i = 0; i < f.file.size(); ++i) {
            for (unsigned char flip : {0x01, 0x80, 0xFF}) {
                Bytes damaged = f.file;
                damaged[i] ^= flip;
                load(damaged, damaged.size());
            }
        }
    }
}

namespace {

// The peak resident size of this process, in KiB.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Starts the peak over from the present size (where the kernel allows it),
// so that an earlier test's peak cannot hide this one's.
long resetPeakResidentKiB()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return peakResidentKiB();
}

} // namespace

// A progressive JPEG keeps every coefficient of the image: one that declares
// a size beyond the cap is refused at its header, before the decoder
// allocates (and clears) memory for all of them.
TEST(ImageHostileInput, DeclaredSizeIsCheckedBeforeDecoding)
{
    Bytes rgb(8 * 8 * 3, 0x80);
    Bytes jpeg = makeJpeg(8, 8, 3, rgb, 80, true);
    // The frame header (SOF2): marker, length, precision, height, width.
    const std::size_t sof = frameHeader(jpeg);
    ASSERT_NE(sof, 0u);
    for (std::size_t at : {sof + 5, sof + 7}) {
        jpeg[at] = 16000 >> 8;
        jpeg[at + 1] = 16000 & 0xFF;
    }
    const long before = peakResidentKiB();
    EXPECT_FALSE(load(jpeg, jpeg.size()));
    EXPECT_LT(peakResidentKiB() - before, 256L * 1024) << "KiB more at the peak";
}

// A progressive JPEG with only its DC scan, under a kilobyte: its decoder
// would keep every coefficient of the picture (648 MB for 18,000 x 18,000
// grey) before a single row comes out. It is refused at its header, by the
// pixel limit or by the load's bytes counting those coefficients, with one
// line naming the file and the limit, in a load or on its own, and nothing
// of that size is ever allocated.
TEST(ImageHostileInput, AProgressiveJpegIsRefusedAtItsHeaderBeforeItsCoefficients)
{
    struct Case {
        const char* what;
        Bytes file;
        bool inALoad;
        const char* named;
    };
    const Case cases[] = {
        {"18,000 x 18,000 grey, in a load", dcOnlyJpeg(1, 18000, 18000), true, "limit of 89478485 pixels"},
        {"18,000 x 18,000 grey, on its own", dcOnlyJpeg(1, 18000, 18000), false, "limit of 89478485 pixels"},
        {"10,500 x 10,500 colour, in a load", dcOnlyJpeg(3, 10500, 10500), true, "limit of 89478485 pixels"},
        {"10,500 x 10,500 colour, on its own", dcOnlyJpeg(3, 10500, 10500), false, "limit of 89478485 pixels"},
        // Under the pixel limit: 81 MB of pixels fit the load, the 162 MB of
        // coefficients beside them do not.
        {"9,000 x 9,000 grey, in a load", dcOnlyJpeg(1, 9000, 9000), true, "limit of 128 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        EXPECT_LT(c.file.size(), 1024u);
        const std::uint64_t refusals = LoadBudget::refusals();
        LogCapture log;
        const long before = resetPeakResidentKiB();
        bool ok = true;
        if (c.inALoad) {
            LoadBudget::Use load;
            ok = Loaded(c.file).ok;
            EXPECT_TRUE(load->spent());
            EXPECT_EQ(load->used(LoadBudget::Kind::Bytes), 0u);
        } else {
            ok = Loaded(c.file).ok;
        }
        EXPECT_FALSE(ok);
        EXPECT_LT(peakResidentKiB() - before, 32L * 1024) << "KiB more at the peak";
        EXPECT_EQ(LoadBudget::refusals(), refusals + 1);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.named), std::string::npos) << log.lines()[0];
    }
}

// What shipped games hold: a 4096 x 4096 picture, baseline and progressive,
// loads whole in a load of the default limits; the coefficients a
// progressive one kept while it decoded go back to the load.
TEST(ImageHostileInput, A4096PictureLoadsWholeBaselineOrProgressive)
{
    constexpr int kSide = 4096;
    Bytes rgb(std::size_t(kSide) * kSide * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        const std::size_t x = (i / 3) % kSide, y = (i / 3) / kSide;
        rgb[i] = static_cast<unsigned char>(x / 16);
        rgb[i + 1] = static_cast<unsigned char>(y / 16);
        rgb[i + 2] = static_cast<unsigned char>((x + y) / 32);
    }
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Bytes jpeg = makeJpeg(kSide, kSide, 3, rgb, 90, progressive);
        LoadBudget::Use load;
        Loaded image(jpeg);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image->getWidth(), kSide);
        EXPECT_EQ(image->getHeight(), kSide);
        EXPECT_FALSE(load->spent());
        EXPECT_EQ(load->used(LoadBudget::Kind::Bytes), rgb.size());
    }
}

// A few packed bytes that unpack to 120 MB (a gzip or GEZ copy of zeros),
// under a load of 4 MB: the unpacked copy is charged as it grows, before
// its memory is taken, so the file is refused near the limit with one line
// naming it and the limit, on every road to a picture (bytes in memory or a
// file), and what the copy took comes back. Beside it, a gzipped 2048²
// picture, as games ship them, loads whole under the defaults.
TEST(ImageHostileInput, PackedCopiesAreChargedAsTheyGrow)
{
    const Bytes zeros(std::size_t{120} << 20, 0);
    const struct {
        const char* what;
        Bytes file;
    } bombs[] = {{"gzip", gzipBytes(zeros)}, {"GEZ", gezBytes(zeros)}};
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    for (const auto& bomb : bombs) {
        EXPECT_LT(bomb.file.size(), 200u * 1024) << bomb.what;
        const std::string path = dir + "/bomb-" + bomb.what + ".png";
        ASSERT_TRUE(writeWholeFile(path, bomb.file));
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(bomb.what) + (fromFile ? " file" : " bytes"));
            LoadBudget::Limits limits;
            limits.bytes = 4u << 20;
            limits.bytesPerFileByte = 0;
            auto budget = std::make_shared<LoadBudget>(limits);
            LogCapture log;
            const long before = resetPeakResidentKiB();
            bool ok = true;
            {
                LoadBudget::Use load(budget);
                Image* image = new Image();
                ok = fromFile ? image->initWithImageFile(path)
                              : image->initWithImageData(bomb.file.data(), std::int64_t(bomb.file.size()));
                image->release();
            }
            EXPECT_FALSE(ok);
            EXPECT_LT(peakResidentKiB() - before, 16L * 1024) << "KiB more at the peak";
            EXPECT_TRUE(budget->spent());
            EXPECT_LE(budget->used(LoadBudget::Kind::Bytes), bomb.file.size());
            ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
            EXPECT_NE(log.lines()[0].find("the load passes its limit of 4 MB"), std::string::npos) << log.lines()[0];
            if (fromFile)
                EXPECT_NE(log.lines()[0].find(path), std::string::npos) << log.lines()[0];
        }
        std::remove(path.c_str());
    }
    rmdir(dir.c_str());

    const Bytes png = makePng(2048, 2048, PNG_COLOR_TYPE_RGB, 8, Bytes(std::size_t{2048} * 2048 * 3, 0x40));
    for (const Bytes& packed : {gzipBytes(png), gezBytes(png)}) {
        LoadBudget::Use load(std::make_shared<LoadBudget>());
        Loaded picture(packed);
        ASSERT_TRUE(picture.ok);
        EXPECT_EQ(picture->getWidth(), 2048);
        EXPECT_FALSE(load->spent());
    }
}
