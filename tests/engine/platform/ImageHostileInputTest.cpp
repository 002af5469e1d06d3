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
