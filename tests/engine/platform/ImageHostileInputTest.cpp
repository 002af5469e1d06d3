// Image files arrive in downloaded updates: every cut-short or damaged file
// must fail cleanly (run under the sanitizers to see reads past the data).
#include "engine/platform/Image.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace ge;
using namespace imagefixtures;

namespace {

struct Fixture {
    const char* name;
    Bytes file;
};

std::vector<Fixture> fixtures()
{
    Bytes rgba;
    for (int i = 0; i < 6 * 5; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 9), uint8_t(i * 5), uint8_t(255 - i), uint8_t(i * 8)});
    Bytes rgb;
    for (int i = 0; i < 16 * 8; ++i)
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3)});
    const std::string scratch = makeTempDir() + "/scratch.tif";
    Bytes tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0};
    tga.insert(tga.end(), {0x83, 1, 2, 3, 0x03, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    const Bytes block = dxt1Block(0xF800, 0x001F, 0x1B1B1B1B);
    Bytes pkm = {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 8, 0, 4, 0, 7, 0, 3};
    append(pkm, repeat({0x87, 0x10, 0x22, 0x02, 1, 2, 3, 4}, 2));
    std::vector<Fixture> list = {
        {"PNG", makePng(6, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba)},
        {"JPEG", makeJpeg(16, 8, 3, rgb, 80)},
        {"WebP", makeWebp(6, 5, rgba, true)},
        {"TIFF", makeTiff(6, 5, rgba, scratch)},
        {"TGA", tga},
        {"PVR2", pvr2(8, 8, 0x19, 64, repeat(block, 8))},
        {"PVR3", pvr3(8, 4, 6, 2, 0, repeat(block, 3), 4)},
        {"PKM", pkm},
        {"DDS", dds(8, 8, 2, "DXT1", repeat(block, 5))},
        {"KTX", ktx(8, 4, 0x8C92, {repeat(block, 2), block})},
    };
    rmdir(scratch.substr(0, scratch.rfind('/')).c_str());
    return list;
}

bool load(const Bytes& bytes, std::size_t length)
{
    // A copy of exactly the given length, so a read past it is a heap overflow.
    Bytes copy(bytes.begin(), bytes.begin() + length);
    return Loaded(copy).ok;
}

} // namespace

TEST(ImageHostileInput, EveryFixtureLoadsWhole)
{
    for (const Fixture& f : fixtures())
        EXPECT_TRUE(load(f.file, f.file.size())) << f.name;
}

TEST(ImageHostileInput, EveryCutShortFileFails)
{
    for (const Fixture& f : fixtures()) {
        for (std::size_t length = 1; length < f.file.size(); ++length)
            ASSERT_FALSE(load(f.file, length)) << f.name << " cut to " << length << " of " << f.file.size();
    }
}

TEST(ImageHostileInput, DamagedBytesNeverCrash)
{
    for (const Fixture& f : fixtures()) {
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

} // namespace

// A progressive JPEG keeps every coefficient of the image: one that declares
// a size beyond the cap is refused at its header, before the decoder
// allocates (and clears) memory for all of them.
TEST(ImageHostileInput, DeclaredSizeIsCheckedBeforeDecoding)
{
    Bytes rgb(8 * 8 * 3, 0x80);
    Bytes jpeg = makeJpeg(8, 8, 3, rgb, 80, true);
    // The frame header (SOF2): marker, length, precision, height, width.
    std::size_t sof = 0;
    for (std::size_t i = 0; i + 8 < jpeg.size() && !sof; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2)
            sof = i;
    ASSERT_NE(sof, 0u);
    for (std::size_t at : {sof + 5, sof + 7}) {
        jpeg[at] = 16000 >> 8;
        jpeg[at + 1] = 16000 & 0xFF;
    }
    const long before = peakResidentKiB();
    EXPECT_FALSE(load(jpeg, jpeg.size()));
    EXPECT_LT(peakResidentKiB() - before, 256L * 1024) << "KiB more at the peak";
}
