/*
 * Loads PVR, PKM, DDS and KTX files built in memory and checks the format, the mipmap levels and
 * sample pixels that come out, or that the load is refused. What the GPU is said to support is
 * overridden per test, because it decides whether blocks stay compressed, are decoded to RGBA8888
 * or RGB888, or make the file fail. Refusal tests are tables of files, each with the reason it
 * must fail. The last two tests load under a LoadBudget and check how many bytes are counted, both
 * for good files and for headers that promise more than the file holds.
 */
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/ZipUtils.h"
#include "engine/platform/Image.h"
#include "engine/platform/TextureDecoders.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

using namespace ge;
using namespace imagefixtures;

namespace {

// Capability answers for the duration of a test.
struct SupportScope {
    // The override is given the address of this member, so the scope has to outlive the loads it
    // governs. The destructor clears the override and does not restore an earlier one, so two
    // scopes must not overlap; tests that need two put the first in its own block.
    Image::TextureSupport support;
    explicit SupportScope(Image::TextureSupport s) : support(s) { Image::setTextureSupportOverride(&support); }
    ~SupportScope() { Image::setTextureSupportOverride(nullptr); }
};

// The flags are positional, so a change to the order of the fields in TextureSupport would
// silently change what these three sets mean.
constexpr Image::TextureSupport kNone{false, false, false, false, false, false};
constexpr Image::TextureSupport kNPOT{true, false, false, false, false, false};
constexpr Image::TextureSupport kGPU{true, true, false, false, true, true};

// Repeats one pixel count times; the pixel may have any number of bytes, and a count of zero gives
// no bytes.
Bytes pixelRun(int count, std::initializer_list<unsigned char> pixel)
{
    Bytes b;
    for (int i = 0; i < count; ++i)
        b.insert(b.end(), pixel);
    return b;
}

// A uniform opaque-red PVRTC word (modulation 0 selects colour A).
const Bytes kRedWord = {0, 0, 0, 0, 0x00, 0xFC, 0x00, 0x80};

const Bytes kEtcBlock = {0xA5, 0x00, 0x00, 0x04, 0, 0, 0, 0};

} // namespace

TEST(PVRv2, PlainLevelsAreCutFromOneCopy)
{
    SupportScope scope(kNone);
    // 4 x 4 RGBA8888 with levels of 64, 16 and 4 bytes (a 1 x 1 level counts 2 x 2 but is clipped).
    const Bytes payload = pixelRun(21, {10, 20, 30, 40});
    Loaded img(pvr2(4, 4, 0x12, 84, payload));
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img->getFileType(), Image::Format::PVR);
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::RGBA8888);
    // The fixture writes 0 as the mipmap count, so the three levels can only come from dividing up
    // the 84 declared bytes: 64 + 16 + 4.
    ASSERT_EQ(img->getNumberOfMipmaps(), 3);
    EXPECT_EQ(img->getMipmaps()[0].len, 64);
    EXPECT_EQ(img->getMipmaps()[1].len, 16);
    EXPECT_EQ(img->getMipmaps()[2].len, 4);
    // Levels are pointers into the image's own buffer, not separate copies, so level 1 starts
    // right where the 64 bytes of level 0 end.
    EXPECT_EQ(img->getMipmaps()[1].address, img->getData() + 64);
    EXPECT_EQ(img->getDataLen(), 84);
    EXPECT_EQ(img->getData()[3], 40);
}

TEST(PVRv2, PremultipliedFlagFollowsTheProcessSetting)
{
    SupportScope scope(kNone);
    const Bytes file = pvr2(1, 1, 0x12, 4, {1, 2, 3, 4});
    Image::setPVRImagesHavePremultipliedAlpha(true);
    {
        Loaded img(file);
        ASSERT_TRUE(img.ok);
        EXPECT_TRUE(img->hasPremultipliedAlpha());
    }
    // The setting belongs to the process and not to an image, so the same bytes now load
    // differently. This also leaves it false for the tests that follow.
    Image::setPVRImagesHavePremultipliedAlpha(false);
    Loaded img(file);
    EXPECT_FALSE(img->hasPremultipliedAlpha());
}

TEST(PVRv2, NonPowerOfTwoNeedsSupport)
{
    // Only the width is not a power of two. The payload has 256 bytes more than the 25600
    // declared, so a lack of data cannot be what refuses the first load.
    const Bytes file = pvr2(100, 64, 0x12, 100 * 64 * 4, Bytes(100 * 64 * 4 + 64 * 4, 1));
    {
        SupportScope scope(kNone);
        Loaded img(file);
        EXPECT_FALSE(img.ok);
    }
    SupportScope scope(kNPOT);
    Loaded img(file);
    EXPECT_TRUE(img.ok);
}

TEST(PVRv2, PVRTCWithoutSupportIsDecodedPerLevel)
{
    SupportScope scope(kNone);
    // 8 x 8 PVRTC 4 bpp: level 0 is 4 words, level 1 (4 x 4) still 2 x 2 words.
    Loaded img(pvr2(8, 8, 0x19, 64, repeat(kRedWord, 8)));
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::RGBA8888);
    ASSERT_EQ(img->getNumberOfMipmaps(), 2);
    EXPECT_EQ(img->getData(), img->getMipmaps()[0].address);
    // When PVRTC is decoded, the data length covers level 0 alone, 256 bytes. For plain pixels it
    // covers the whole chain, as the 84 bytes in the first test show.
    EXPECT_EQ(img->getDataLen(), 8 * 8 * 4);
    EXPECT_EQ(img->getMipmaps()[1].len, 4 * 4 * 4);
    const unsigned char* p = img->getMipmaps()[1].address;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255}));
}

TEST(PVRv2, PVRTCWithSupportStaysCompressed)
{
    SupportScope scope(kGPU);
    Loaded img(pvr2(8, 8, 0x19, 64, repeat(kRedWord, 8)));
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::PVRTC4A);
    EXPECT_TRUE(img->isCompressed());
    ASSERT_EQ(img->getNumberOfMipmaps(), 2);
    // Four words of 8 bytes make up level 0, so level 1 starts 32 bytes in, still compressed.
    EXPECT_EQ(img->getMipmaps()[1].address, img->getData() + 32);
}

TEST(PVRv2, BGRANeedsSupport)
{
    // The same file is refused or kept as BGRA depending on support alone; without it the channels
    // are not reordered to make the file loadable.
    const Bytes file = pvr2(1, 1, 0x1A, 4, {1, 2, 3, 4});
    {
        SupportScope scope(kNone);
        Loaded img(file);
        EXPECT_FALSE(img.ok);
    }
    SupportScope scope(kGPU);
    Loaded img(file);
    EXPECT_TRUE(img.ok);
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::BGRA8888);
}

TEST(PVRv3, ETC1LevelsDecodeToRGB888)
{
    SupportScope scope(kNone);
    // 16 x 16 with three levels: 16, 4 and 1 blocks of 8 bytes.
    Loaded img(pvr3(16, 16, 6, 3, 0, repeat(kEtcBlock, 21), 5));
    // The file carries 5 bytes of metadata between header and blocks. Unless exactly those are
    // skipped, each block is read from the wrong place and the red checked below comes out
    // different.
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::RGB888);
    ASSERT_EQ(img->getNumberOfMipmaps(), 3);
    EXPECT_EQ(img->getMipmaps()[0].len, 16 * 16 * 3);
    EXPECT_EQ(img->getMipmaps()[1].len, 8 * 8 * 3);
    EXPECT_EQ(img->getMipmaps()[2].len, 4 * 4 * 3);
    EXPECT_EQ(img->getMipmaps()[2].address[0], 172);
    EXPECT_FALSE(img->hasPremultipliedAlpha());
}

TEST(PVRv3, FullETC1ChainStaysAligned)
{
    SupportScope scope(kNone);
    // Levels 16, 8, 4, 2 and 1 pixels wide take 16, 4, 1, 1 and 1 blocks; each
    // level's blocks decode to a different red (table 0 adds 2).
    const Bytes levelBlocks[] = {{0xA5, 0, 0, 0x04, 0, 0, 0, 0},
                                 {0x87, 0, 0, 0x02, 0, 0, 0, 0},
                                 {0x55, 0, 0, 0x04, 0, 0, 0, 0},
                                 {0xF5, 0, 0, 0x04, 0, 0, 0, 0},
                                 {0x05, 0, 0, 0x04, 0, 0, 0, 0}};
    // A level narrower than 4 pixels still takes a whole block. Sizing the 2 x 2 level by its
    // pixels, at half a byte each, would advance 2 bytes instead of 8 and misread the last level.
    const int counts[] = {16, 4, 1, 1, 1};
    Bytes payload;
    for (int i = 0; i < 5; ++i)
        append(payload, repeat(levelBlocks[i], counts[i]));
    Loaded img(pvr3(16, 16, 6, 5, 0, payload));
    ASSERT_TRUE(img.ok);
    ASSERT_EQ(img->getNumberOfMipmaps(), 5);
    // The first block's red nibble A widens to 0xAA, or 170, and the added 2 makes 172. The fourth
    // starts at 255, so its sum is clamped, and the last starts at 0 and gives 2.
    const int reds[] = {172, 134, 87, 255, 2};
    for (int i = 0; i < 5; ++i) {
        // The decoded size follows the pixels and not the blocks: 768, 192, 48, 12 and 3 bytes.
        EXPECT_EQ(img->getMipmaps()[i].len, (16 >> i) * (16 >> i) * 3) << i;
        EXPECT_EQ(img->getMipmaps()[i].address[0], reds[i]) << i;
    }
}

TEST(PVRv3, FlagBitOneMeansPremultiplied)
{
    SupportScope scope(kNone);
    Loaded img(pvr3(1, 1, 0x0808080861626772ULL, 1, 2, {1, 2, 3, 4}));
    ASSERT_TRUE(img.ok);
    EXPECT_TRUE(img->hasPremultipliedAlpha());
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::RGBA8888);
}

TEST(PVRv3, Refusals)
{
    SupportScope scope(kNone);
    const std::uint64_t rgba = 0x0808080861626772ULL;
    // Where a count or a format is at fault, the payload is long enough, so that missing data is
    // not the reason. Where data is missing, it is just short: 63 bytes for a level of 64, 80 for
    // three levels that need 84, 31 for four blocks of 8.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"DXT5 without S3TC support", pvr3(4, 4, 11, 1, 0, Bytes(16, 0))},
        {"unknown format", pvr3(4, 4, 0x1234, 1, 0, Bytes(64, 0))},
        {"level 0 longer than the data", pvr3(4, 4, rgba, 1, 0, Bytes(63, 0))},
        {"more levels than the data holds", pvr3(4, 4, rgba, 3, 0, Bytes(64 + 16, 0))},
        {"more than 16 levels", pvr3(1, 1, rgba, 17, 0, Bytes(17 * 16, 0))},
        {"no levels", pvr3(4, 4, rgba, 0, 0, Bytes(64, 0))},
        {"metadata past the end", pvr3(4, 4, rgba, 1, 0, {}, 0)},
        {"zero width", pvr3(0, 4, rgba, 1, 0, Bytes(64, 0))},
        {"ETC1 level short of its blocks", pvr3(8, 8, 6, 1, 0, Bytes(31, 0))},
    };
    // Index 6 is the metadata row, so rows added or moved above it must be matched here. The file
    // is cut to its 52-byte header, whose last field, the metadata length, starts at byte 48.
    cases[6].file.resize(52);
    cases[6].file[48] = 0xFF; // metadata length 255 with nothing behind the header
    for (const Case& c : cases) {
        Loaded img(c.file);
        EXPECT_FALSE(img.ok) << c.what;
    }
}

TEST(PVRv2, Refusals)
{
    SupportScope scope(kNone);
    // The declared length is a limit of its own: 65 over a 64-byte payload fails, and so does 60,
    // although the file does hold the 64 bytes that level 0 needs.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"declared data length past the end", pvr2(4, 4, 0x12, 65, Bytes(64, 0))},
        {"level 0 longer than the declared data", pvr2(4, 4, 0x12, 60, Bytes(64, 0))},
        {"RGB555 is not in the table", pvr2(4, 4, 0x14, 32, Bytes(32, 0))},
        {"more than 16 levels", pvr2(1, 1, 0x12, 17 * 16, Bytes(17 * 16, 0))},
        {"PVRTC data short of its words", pvr2(8, 8, 0x19, 31, Bytes(31, 0))},
        {"header only", pvr2(4, 4, 0x12, 0, {})},
    };
    for (const Case& c : cases) {
        Loaded img(c.file);
        EXPECT_FALSE(img.ok) << c.what;
    }
}

TEST(PKM, DecodesToRGB888AndRefusesBadFiles)
{
    auto pkm = [](int w, int h, const Bytes& blocks) {
        // Dimensions rounded up to whole blocks: 5 x 3 becomes 8 x 4, which is two blocks. The
        // header carries both pairs, each value high byte first.
        const int ew = (w + 3) / 4 * 4, eh = (h + 3) / 4 * 4;
        Bytes b = {'P', 'K', 'M', ' ', '1', '0', 0, 0};
        for (int v : {ew, eh, w, h}) {
            b.push_back((v >> 8) & 0xFF);
            b.push_back(v & 0xFF);
        }
        append(b, blocks);
        return b;
    };
    {
        Loaded img(pkm(5, 3, repeat(kEtcBlock, 2)));
        ASSERT_TRUE(img.ok);
        EXPECT_EQ(img->getFileType(), Image::Format::ETC);
        EXPECT_EQ(img->getRenderFormat(), PixelFormat::RGB888);
        EXPECT_EQ(img->getWidth(), 5);
        EXPECT_EQ(img->getDataLen(), 5 * 3 * 3);
        // The last pixel, column 4 of row 2, comes from the second block. Finding it at byte 42
        // shows that rows are packed at 5 pixels and not at the padded 8.
        EXPECT_EQ(img->getData()[(2 * 5 + 4) * 3], 172);
    }
    Loaded truncated(pkm(5, 3, repeat(kEtcBlock, 1)));
    EXPECT_FALSE(truncated.ok);
    // A file with zero dimensions needs no blocks, so a check for missing data alone would let it
    // pass.
    Loaded empty(pkm(0, 0, {}));
    EXPECT_FALSE(empty.ok);
}

TEST(DDS, LevelsDecodeIntoOneBuffer)
{
    const Bytes red = dxt1Block(0xF800, 0xF800, 0);
    // Count 0 means one level; a 2 x 2 level takes one block.
    {
        Loaded img(dds(2, 2, 0, "DXT1", red));
        ASSERT_TRUE(img.ok);
        EXPECT_EQ(img->getFileType(), Image::Format::S3TC);
        EXPECT_EQ(img->getRenderFormat(), PixelFormat::RGBA8888);
        ASSERT_EQ(img->getNumberOfMipmaps(), 1);
        EXPECT_EQ(img->getDataLen(), 2 * 2 * 4);
        // Byte 12 is the red of the fourth and last pixel. The 5-bit value 31 becomes 248, as it
        // is shifted left by 3 with the low bits left at zero.
        EXPECT_EQ(img->getData()[12], 248);
    }
    // 8 x 4 with levels 8x4, 4x2, 2x1, 1x1: 2 + 1 + 1 + 1 blocks.
    Loaded img(dds(8, 4, 4, "DXT1", repeat(red, 5)));
    ASSERT_TRUE(img.ok);
    ASSERT_EQ(img->getNumberOfMipmaps(), 4);
    // Here the data length spans all the levels: 43 pixels of 4 bytes, or 172.
    EXPECT_EQ(img->getDataLen(), (32 + 8 + 2 + 1) * 4);
    EXPECT_EQ(img->getMipmaps()[2].address, img->getData() + (32 + 8) * 4);
    EXPECT_EQ(img->getMipmaps()[3].len, 4);
    EXPECT_EQ(img->getMipmaps()[3].address[3], 255);
}

TEST(DDS, Refusals)
{
    const Bytes red = dxt1Block(0xF800, 0xF800, 0);
    Bytes headerCut = dds(4, 4, 1, "DXT1", red);
    // Less than the 128 bytes that the magic and the header take together.
    headerCut.resize(100);
    // The rows on missing data fall short by one block: three where 8 x 8 needs four, or four
    // where a second level needs a fifth. The DXT5 row has 8 of the 16 bytes one block takes.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"header cut short", headerCut},
        {"level 0 short of its blocks", dds(8, 8, 1, "DXT1", repeat(red, 3))},
        {"a later level missing", dds(8, 8, 2, "DXT1", repeat(red, 4))},
        {"DXT5 blocks are 16 bytes", dds(4, 4, 1, "DXT5", red)},
        {"more than 16 levels", dds(1, 1, 17, "DXT1", repeat(red, 17))},
        {"dimensions beyond the cap", dds(0x7FFFFFFF, 0x7FFFFFFF, 1, "DXT1", red)},
        {"decoded size beyond the cap", dds(16384, 16384, 1, "DXT1", Bytes(8))},
    };
    for (const Case& c : cases) {
        Loaded img(c.file);
        EXPECT_FALSE(img.ok) << c.what;
    }
}

TEST(KTX, ATCLevelsSkipTheirSizeWords)
{
    SupportScope scope(kNone);
    // Level 0 (4 x 4) blue, level 1 (2 x 2) red; ATC RGB mode 0, all index 0.
    const Bytes blue = dxt1Block(0x7C00, 0x7C00, 0), red = dxt1Block(0x000F, 0x000F, 0);
    // The 8 bytes of key-value data come before the first level's size word, and the loader has to
    // step over them.
    Loaded img(ktx(4, 4, 0x8C92, {blue, red}, 8));
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img->getFileType(), Image::Format::ATITC);
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::RGBA8888);
    ASSERT_EQ(img->getNumberOfMipmaps(), 2);
    EXPECT_EQ(img->getData()[2], 248);
    const unsigned char* level1 = img->getMipmaps()[1].address;
    // The 5-bit red is 15 here, which the shift by 3 turns into 120. Taking the size word for part
    // of the block would give other colours.
    EXPECT_EQ((std::vector<int>{level1[0], level1[1], level1[2], level1[3]}), (std::vector<int>{120, 0, 0, 255}));
}

TEST(KTX, WithATCSupportTheLevelsStayCompressed)
{
    SupportScope scope(kGPU);
    const Bytes a = repeat(dxt1Block(1, 2, 3), 2), b(16, 9);
    Loaded img(ktx(4, 4, 0x8C93, {a, b}));
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img->getRenderFormat(), PixelFormat::ATC_EXPLICIT_ALPHA);
    ASSERT_EQ(img->getNumberOfMipmaps(), 2);
    EXPECT_EQ(img->getMipmaps()[0].len, 16);
    // The levels keep the file's layout in memory, so the 4-byte size word of level 1 lies between
    // the 16 bytes of level 0 and its own.
    EXPECT_EQ(img->getMipmaps()[1].address, img->getData() + 16 + 4);
    EXPECT_EQ(img->getMipmaps()[1].address[0], 9);
}

TEST(KTX, Refusals)
{
    const Bytes block = dxt1Block(0x7C00, 0x7C00, 0);
    Bytes keyValuePastEnd = ktx(4, 4, 0x8C92, {block});
    // Byte 60 is the low byte of the last header word. The 240 bytes it claims run past the end of
    // this small file.
    keyValuePastEnd[60] = 0xF0; // key-value length 240
    Bytes levelCut = ktx(8, 8, 0x8C92, {repeat(block, 4)});
    levelCut.resize(levelCut.size() - 1);
    // Run both with and without support, since keeping the blocks and decoding them must refuse
    // the same files.
    for (const auto& support : {kNone, kGPU}) {
        SupportScope scope(support);
        // A format other than ATC has no blocks: its pixels would come from no data.
        const Bytes notATC = ktx(1024, 1024, 0x8058, {Bytes(4)});
        // The third file declares a second level of zero bytes, though a 4 x 4 level needs one
        // block.
        for (const Bytes& file : {keyValuePastEnd, levelCut, ktx(8, 8, 0x8C92, {repeat(block, 4), {}}), notATC}) {
            Loaded img(file);
            EXPECT_FALSE(img.ok);
        }
    }
}

// Whether the pixels are decoded or kept as the GPU takes them, every
// container counts them against the load as any decoded image does: a few
// bytes of packed file that make megabytes cannot be named over and over.
TEST(Containers, PixelsCountAgainstTheLoad)
{
    constexpr std::uint32_t kSide = 256;
    for (const auto& support : {kNone, kGPU}) {
        SupportScope scope(support);
        for (const Fixture& f : packedContainerFixtures(kSide)) {
            std::uint64_t one = 0;
            {
                LoadBudget::Use load(std::make_shared<LoadBudget>());
                Loaded img(f.file);
                ASSERT_TRUE(img.ok) << f.name;
                // Read while the budget is still in use. It becomes the yardstick for the limit
                // set further down.
                one = load->used(LoadBudget::Kind::Bytes);
                // A single decoded buffer counts as allocateData counts it.
                if (img->getNumberOfMipmaps() <= 1 && std::string(f.name) != "PVR" && !img->isCompressed())
                    EXPECT_EQ(one, std::uint64_t(img->getDataLen())) << f.name;
            }
            EXPECT_GT(one, 0u) << f.name;
            // The unpacked copy counts while the picture decodes, by the
            // block it takes (256 KiB, doubled until the copy fits): the
            // first fits beside it, a second does not.
            unsigned char* raw = nullptr;
            // Unpacks the file a second time just to learn its size. The buffer belongs to the
            // caller and is freed at once.
            const auto unpacked = std::uint64_t(ZipUtils::inflateMemory(f.file.data(), f.file.size(), &raw));
            std::free(raw);
            // Repeats the loader's way of growing its buffer, so the two must change together. A
            // copy of 300 KiB, for example, would count as 512 KiB.
            std::uint64_t block = 256 << 10;
            while (block < unpacked)
                block *= 2;
            // For a picture of 256 KiB with a 256 KiB block the limit is 640 KiB. The first load
            // peaks at 512 and fits; the second starts with 256 already counted and would need
            // 768.
            auto budget = std::make_shared<LoadBudget>(LoadBudget::Limits{10, one + block + one / 2, 10, 4});
            {
                LoadBudget::Use load(budget);
                EXPECT_TRUE(Loaded(f.file).ok) << f.name;
                EXPECT_FALSE(Loaded(f.file).ok) << f.name;
            }
            // The refused load gives back what it took. The first picture still counts although
            // its image has been released, because the count follows the load and not live memory.
            EXPECT_EQ(budget->used(LoadBudget::Kind::Bytes), one) << f.name;
            // Outside a load, a decode opens one of its own.
            EXPECT_TRUE(Loaded(f.file).ok) << f.name;
        }
    }
}

// A header that declares more than the file holds is refused before its
// pixels are counted or made.
TEST(Containers, DeclaredSizesAreCheckedBeforeAnythingCounts)
{
    const Bytes block = dxt1Block(0x7C00, 0x7C00, 0);
    // In the second row level 0 is complete, with 256 * 256 blocks, and only the ten smaller
    // levels are missing. The check therefore has to cover the whole chain before the first level
    // is counted.
    const Fixture liars[] = {
        {"DDS", dds(4096, 4096, 1, "DXT1", block)},
        {"DDS levels", gzipBytes(dds(1024, 1024, 11, "DXT1", repeat(block, 256 * 256)))},
        {"KTX", ktx(4096, 4096, 0x8C92, {block})},
        {"PVR", pvr3(4096, 4096, 2, 1, 0, block)},
        {"PVR2", pvr2(4096, 4096, 0x19, 8, block)},
    };
    for (const auto& support : {kNone, kGPU}) {
        SupportScope scope(support);
        for (const Fixture& f : liars) {
            LoadBudget::Use load(std::make_shared<LoadBudget>());
            EXPECT_FALSE(Loaded(f.file).ok) << f.name;
            // Zero also means that whatever was counted for unpacking the gzip row has been given
            // back.
            EXPECT_EQ(load->used(LoadBudget::Kind::Bytes), 0u) << f.name;
        }
    }
}
