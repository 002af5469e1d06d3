#include "RendererFixture.h"

#include "engine/foundation/Scheduler.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/FontDefinition.h"
#include "engine/platform/Image.h"
#include "engine/renderer/TextureCache.h"
#include "tests/engine/platform/ImageFixtures.h"
#include "tests/support/LoadAudit.h"
#include "tests/support/HangBound.h"
#include "tests/support/LogCapture.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ge {
namespace test {

TEST(TextureConversion, TableOfCases)
{
    const struct {
        PixelFormat from, to;
        std::vector<unsigned char> in;
        std::vector<unsigned char> out; // 16-bit results in machine (little-endian) order
    } cases[] = {
        {PixelFormat::RGB888, PixelFormat::RGB565, {255, 128, 0}, {0x00, 0xFC}},
        {PixelFormat::RGB888, PixelFormat::RGBA4444, {255, 128, 0}, {0x0F, 0xF8}},
        {PixelFormat::RGB888, PixelFormat::RGB5A1, {255, 128, 0}, {0x01, 0xFC}},
        {PixelFormat::RGB888, PixelFormat::I8, {255, 128, 0}, {151}},
        {PixelFormat::RGB888, PixelFormat::A8, {255, 128, 0}, {151}},
        {PixelFormat::RGB888, PixelFormat::AI88, {255, 128, 0}, {151, 255}},
        {PixelFormat::RGB888, PixelFormat::RGBA8888, {1, 2, 3}, {1, 2, 3, 255}},
        {PixelFormat::AI88, PixelFormat::RGBA8888, {200, 100}, {200, 200, 200, 100}},
        {PixelFormat::AI88, PixelFormat::A8, {200, 100}, {100}},
        {PixelFormat::AI88, PixelFormat::I8, {200, 100}, {200}},
        {PixelFormat::I8, PixelFormat::AI88, {7}, {7, 255}},
        {PixelFormat::I8, PixelFormat::RGB888, {7}, {7, 7, 7}},
        {PixelFormat::RGBA8888, PixelFormat::A8, {1, 2, 3, 4}, {4}},
        {PixelFormat::RGBA8888, PixelFormat::AI88, {255, 128, 0, 9}, {151, 9}},
        {PixelFormat::RGBA8888,
         PixelFormat::RGB888,
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {1, 2, 3, 5, 6, 7}}, // partial pixel ignored
    };
    for (const auto& c : cases) {
        unsigned char* out = nullptr;
        std::int64_t outLen = 0;
        EXPECT_EQ(Texture2D::convertDataToFormat(c.in.data(), c.in.size(), c.from, c.to, &out, &outLen), c.to);
        ASSERT_EQ(outLen, static_cast<std::int64_t>(c.out.size()));
        EXPECT_EQ(std::vector<unsigned char>(out, out + outLen), c.out)
            << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to);
        EXPECT_NE(out, c.in.data());
        delete[] out;
    }
    // No conversion: the input itself comes back with its own format.
    const unsigned char pixel[4] = {1, 2, 3, 4};
    const struct {
        PixelFormat from, to;
    } unchanged[] = {{PixelFormat::RGBA8888, PixelFormat::AUTO},
                     {PixelFormat::A8, PixelFormat::RGBA8888},
                     {PixelFormat::I8, PixelFormat::A8},
                     {PixelFormat::RGB565, PixelFormat::RGB888}};
    for (const auto& c : unchanged) {
        unsigned char* out = nullptr;
        std::int64_t outLen = 0;
        EXPECT_EQ(Texture2D::convertDataToFormat(pixel, 4, c.from, c.to, &out, &outLen), c.from);
        EXPECT_EQ(out, pixel);
    }
}

TEST(TextureConversion, UnpackAlignment)
{
    EXPECT_EQ(Texture2D::unpackAlignmentFor(3, 24), 1); // 9 bytes a row
    EXPECT_EQ(Texture2D::unpackAlignmentFor(4, 32), 8); // 16
    EXPECT_EQ(Texture2D::unpackAlignmentFor(2, 24), 2); // 6
    EXPECT_EQ(Texture2D::unpackAlignmentFor(1, 32), 4); // 4
}

// A level's size from any ints a script gives: none for an empty level or
// depth, and past the int64 range it stops at its end.
TEST(TextureConversion, LevelSizeOfAnyInts)
{
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const struct {
        int width, height, bits;
        std::int64_t bytes;
    } cases[] = {{3, 5, 24, 45},
                 {4096, 4096, 32, 67108864},
                 {0, 5, 32, 0},
                 {3, -1, 32, 0},
                 {3, 5, 0, 0},
                 {3, 5, -8, 0},
                 {INT_MAX, INT_MAX, INT_MAX, most},
                 {INT_MAX, INT_MAX, 8, std::int64_t{INT_MAX} * INT_MAX},
                 {INT_MAX, INT_MAX, 32, most}};
    for (const auto& c : cases)
        EXPECT_EQ(Texture2D::bytesForLevel(c.width, c.height, c.bits), c.bytes)
            << c.width << " x " << c.height << " x " << c.bits;
}

using TextureTest = RendererFixture;

TEST_F(TextureTest, UploadsOddRowsAndReportsRefusedUploads)
{
    // 3 x 5 RGB888 rows of 9 bytes upload with alignment 1 and read back intact.
    std::vector<unsigned char> rgb(3 * 5 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i * 5);
    Texture2D texture;
    ASSERT_TRUE(texture.initWithData(rgb.data(), rgb.size(), PixelFormat::RGB888, 3, 5, Size()));
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    EXPECT_STREQ(texture.getStringForFormat(), "RGB888");
    EXPECT_EQ(texture.getMaxS(), 1.0f);

    // A size GL refuses is a failure, not a stored texture.
    Texture2D refused;
    EXPECT_FALSE(refused.initWithData(rgb.data(), rgb.size(), PixelFormat::RGB888, -4, 5, Size()));
    EXPECT_FALSE(refused.initWithData(rgb.data(), rgb.size(), PixelFormat::ETC, 4, 4, Size()));

    Texture2D bgra;
    bgra.initWithData(rgb.data(), 4, PixelFormat::RGBA8888, 1, 1, Size());
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PixelFormat::AUTO), 0u);
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PixelFormat::RGB565), 16u);
}

TEST_F(TextureTest, ShortPixelDataIsRefusedBeforeGLReadsIt)
{
    // Eight bytes for a 16 x 16 RGBA level GL would read 1024 bytes of.
    std::vector<unsigned char> pixels(8, 0xff);
    Texture2D shortLevel;
    EXPECT_FALSE(shortLevel.initWithData(pixels.data(), pixels.size(), PixelFormat::RGBA8888, 16, 16, Size()));
    EXPECT_EQ(shortLevel.getName(), 0u);
    // A 3-pixel-wide RGB565 level needs 6 bytes a row.
    EXPECT_FALSE(shortLevel.initWithData(pixels.data(), pixels.size(), PixelFormat::RGB565, 3, 2, Size()));

    // No data at all leaves the pixels undefined (render targets start that way).
    Texture2D target;
    ASSERT_TRUE(target.initWithData(nullptr, 0, PixelFormat::RGBA8888, 4, 4, Size()));

    // Updates: a rectangle whose data is short or that leaves the texture is refused.
    std::vector<unsigned char> red(4 * 2 * 2, 0);
    for (std::size_t i = 0; i < red.size(); i += 4)
        red[i] = red[i + 3] = 255;
    EXPECT_FALSE(target.updateWithData(red.data(), 15, 0, 0, 2, 2));
    EXPECT_FALSE(target.updateWithData(red.data(), 3, 3, 2, 2));
    EXPECT_FALSE(target.updateWithData(red.data(), -1, 0, 2, 2));
    EXPECT_TRUE(target.updateWithData(red.data(), static_cast<std::int64_t>(red.size()), 2, 2, 2, 2));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A mipmap chain with one short level is refused as a whole.
    std::vector<unsigned char> base(4 * 4 * 4), small(4);
    MipmapInfo levels[2];
    levels[0].address = base.data();
    levels[0].len = static_cast<int>(base.size());
    levels[1].address = small.data();
    levels[1].len = static_cast<int>(small.size());
    Texture2D chain;
    EXPECT_FALSE(chain.initWithMipmaps(levels, 2, PixelFormat::RGBA8888, 4, 4));
    small.resize(16);
    levels[1].address = small.data();
    levels[1].len = 16;
    EXPECT_TRUE(chain.initWithMipmaps(levels, 2, PixelFormat::RGBA8888, 4, 4));
}

TEST_F(TextureTest, DrawsItselfOutsideTheQueue)
{
    Texture2D* red = solidTexture(Color4B(255, 0, 0, 255));
    Director::getInstance()->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    red->drawInRect(Rect(0, 0, 32, 32));
    red->drawAtPoint(Vec2(40, 40)); // 2 x 2 pixels at (40, 40)
    EXPECT_EQ(pixelAt(16, 16).r, 255);
    EXPECT_EQ(pixelAt(48, 16).r, 0);
    EXPECT_EQ(pixelAt(41, 41).r, 255);
    EXPECT_EQ(pixelAt(43, 43).r, 0);
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
}

// An alpha companion is one plain texture: a texture given itself, a texture
// that already serves as one, or one with a companion of its own, would make
// a texture hold itself (never freed) or a chain freed by deep recursion.
TEST_F(TextureTest, AlphaCompanionsStayOneLevelDeep)
{
    Texture2D* a = solidTexture(Color4B(1, 1, 1, 1));
    Texture2D* b = solidTexture(Color4B(2, 2, 2, 2));
    Texture2D* c = solidTexture(Color4B(3, 3, 3, 3));
    a->setAlphaTexture(a);
    EXPECT_EQ(a->getAlphaTextureName(), 0u);
    EXPECT_EQ(a->getReferenceCount(), 1u);

    a->setAlphaTexture(b);
    EXPECT_EQ(a->getAlphaTextureName(), b->getName());
    EXPECT_EQ(b->getReferenceCount(), 2u);
    const struct {
        const char* what;
        Texture2D* texture;
        Texture2D* alpha;
    } refused[] = {
        {"a companion given its owner", b, a},
        {"a companion given one of its own", b, c},
        {"a texture given a companion that has one", c, a},
    };
    for (const auto& r : refused) {
        const unsigned count = r.alpha->getReferenceCount();
        r.texture->setAlphaTexture(r.alpha);
        EXPECT_EQ(r.texture->getAlphaTextureName(), 0u) << r.what;
        EXPECT_EQ(r.alpha->getReferenceCount(), count) << r.what;
    }
    EXPECT_EQ(a->getAlphaTextureName(), b->getName());
}

namespace {

// This process's peak resident size in KiB (a write of 5 to clear_refs
// starts it over from the present size).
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

class TextureCacheTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        if (IsSkipped())
            return;
        char pattern[] = "/tmp/ge_texcache_XXXXXX";
        dir = mkdtemp(pattern);
        writePng(dir + "/a.png", 4);
        writePng(dir + "/b.png", 8);
    }
    void TearDown() override
    {
        std::remove((dir + "/a.png").c_str());
        std::remove((dir + "/b.png").c_str());
        rmdir(dir.c_str());
        RendererFixture::TearDown();
    }
    static void writePng(const std::string& path, int size)
    {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 4, 200);
        Image* image = new Image();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), pixels.size(), size, size, 8));
        ASSERT_TRUE(image->saveToFile(path, false));
        image->release();
    }
    // Runs frames of the scheduler until the cache has delivered everything
    // (or the hang bound passes).
    static void pump(TextureCache& cache)
    {
        const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
        while (cache.getPendingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            usleep(1000);
            Director::getInstance()->getScheduler()->update(0.016f);
        }
    }
    std::string dir;
};

TEST_F(TextureCacheTest, SynchronousLoadsShareOneTexture)
{
    TextureCache cache;
    Texture2D* a = cache.addImage(dir + "/a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPixelsWide(), 4);
    EXPECT_EQ(cache.addImage(dir + "/a.png"), a);
    EXPECT_EQ(cache.getTextureForKey(dir + "/a.png"), a);
    EXPECT_EQ(cache.addImage(dir + "/missing.png"), nullptr);
    EXPECT_NE(cache.getCachedTextureInfo().find("TextureCache dumpDebugInfo: 1 textures"), std::string::npos);

    a->retain();
    cache.addImage(dir + "/b.png");
    cache.removeUnusedTextures();
    EXPECT_EQ(cache.getTextureForKey(dir + "/a.png"), a);
    EXPECT_EQ(cache.getTextureForKey(dir + "/b.png"), nullptr);
    a->release();
}

TEST_F(TextureCacheTest, RelativeNamesFindTexturesStoredUnderFullPaths)
{
    FileUtils* files = FileUtils::getInstance();
    const std::vector<std::string> saved = files->getSearchPaths();
    files->addSearchPath(dir);
    TextureCache cache;
    Texture2D* texture = cache.addImage("a.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache.getTextureFilePath(texture), dir + "/a.png");
    EXPECT_EQ(cache.getTextureForKey("a.png"), texture);
    EXPECT_TRUE(cache.reloadTexture("a.png"));
    EXPECT_EQ(cache.getTextureForKey("a.png"), texture);
    cache.removeTextureForKey("a.png");
    EXPECT_EQ(cache.getTextureForKey(dir + "/a.png"), nullptr);
    files->setSearchPaths(saved);
}

// However a name spells its way to a file, the file decodes once: a layout
// naming it eight ways makes one texture. The names callers used still find it.
TEST_F(TextureCacheTest, EveryNameOfOneFileIsOneTexture)
{
    FileUtils* files = FileUtils::getInstance();
    const std::vector<std::string> saved = files->getSearchPaths();
    files->addSearchPath(dir);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    TextureCache cache;
    Texture2D* texture = cache.addImage("a.png");
    ASSERT_NE(texture, nullptr);
    for (const std::string& name : {std::string("./a.png"), std::string("././a.png"), std::string(".//a.png"),
                                    std::string("sub/../a.png"), dir + "/./a.png", dir + "//a.png"}) {
        EXPECT_EQ(cache.addImage(name), texture) << name;
        EXPECT_EQ(cache.getTextureForKey(name), texture) << name;
    }
    EXPECT_NE(cache.getCachedTextureInfo().find(": 1 textures"), std::string::npos);
    Texture2D* answered = nullptr;
    cache.addImageAsync("./././a.png", [&](Texture2D* t) { answered = t; });
    EXPECT_EQ(answered, texture);
    EXPECT_TRUE(cache.reloadTexture("././a.png"));
    cache.removeTextureForKey("./a.png");
    EXPECT_EQ(cache.getTextureForKey("a.png"), nullptr);
    rmdir((dir + "/sub").c_str());
    files->setSearchPaths(saved);
}

TEST_F(TextureCacheTest, EtcImagesTakeTheirAlphaCompanion)
{
    // A 4 x 4 PKM file: header, then one 8-byte ETC1 block.
    const unsigned char pkm[24] = {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 4, 0, 4, 0, 4, 0, 4};
    for (const char* name : {"/e.pkm", "/e.pkm@alpha", "/f.pkm"}) {
        FILE* file = std::fopen((dir + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(pkm, 1, sizeof pkm, file);
        std::fclose(file);
    }
    TextureCache cache;
    Texture2D* withAlpha = cache.addImage(dir + "/e.pkm");
    ASSERT_NE(withAlpha, nullptr);
    EXPECT_NE(withAlpha->getAlphaTextureName(), 0u);
    EXPECT_TRUE(withAlpha->hasPremultipliedAlpha());
    Texture2D* without = cache.addImage(dir + "/f.pkm");
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->getAlphaTextureName(), 0u);

    TextureCache::setETC1AlphaFileSuffix("");
    TextureCache other;
    Texture2D* suffixOff = other.addImage(dir + "/e.pkm");
    TextureCache::setETC1AlphaFileSuffix("@alpha");
    ASSERT_NE(suffixOff, nullptr);
    EXPECT_EQ(suffixOff->getAlphaTextureName(), 0u);

    // The loading thread looks for the companion named when the load was
    // asked for, whatever the suffix has become since. The suffixes are too
    // long for the string's inline buffer, so the new one is copied over the
    // bytes the loader reads.
    std::rename((dir + "/e.pkm@alpha").c_str(), (dir + "/e.pkm@alpha-of-this-atlas").c_str());
    TextureCache::setETC1AlphaFileSuffix("@alpha-of-this-atlas");
    TextureCache async;
    Texture2D* loaded = nullptr;
    async.addImageAsync(dir + "/e.pkm", [&](Texture2D* texture) { loaded = texture; });
    TextureCache::setETC1AlphaFileSuffix("@alpha-of-next-atlas");
    pump(async);
    TextureCache::setETC1AlphaFileSuffix("@alpha");
    async.waitForQuit();
    std::rename((dir + "/e.pkm@alpha-of-this-atlas").c_str(), (dir + "/e.pkm@alpha").c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->getAlphaTextureName(), 0u);
    for (const char* name : {"/e.pkm", "/e.pkm@alpha", "/f.pkm"})
        std::remove((dir + name).c_str());
}

TEST_F(TextureCacheTest, NinePatchFilesGetCapInsets)
{
    // 6 x 6, transparent, with opaque black border markers over pixels 2 and 3.
    const int size = 6;
    std::vector<unsigned char> pixels(size * size * 4, 0);
    auto mark = [&](int x, int y) { pixels[(y * size + x) * 4 + 3] = 255; };
    mark(2, 0);
    mark(3, 0);
    mark(0, 2);
    mark(0, 3);
    Image* image = new Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), pixels.size(), size, size, 8));
    ASSERT_TRUE(image->saveToFile(dir + "/n.9.png", false));
    image->release();

    TextureCache cache;
    Texture2D* patched = cache.addImage(dir + "/n.9.png");
    ASSERT_NE(patched, nullptr);
    EXPECT_TRUE(patched->isContain9PatchInfo());
    const Rect insets = patched->getSpriteFrameCapInset(nullptr);
    EXPECT_GT(insets.size.width, 0.0f);
    Texture2D* plain = cache.addImage(dir + "/a.png");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isContain9PatchInfo());
    std::remove((dir + "/n.9.png").c_str());
}

TEST_F(TextureCacheTest, AsyncRequestsLoadOnceAndCallBackInOrder)
{
    TextureCache cache;
    std::vector<std::string> calls;
    std::vector<Texture2D*> delivered;
    const std::thread::id mainThread = std::this_thread::get_id();
    auto record = [&](const char* name) {
        return [&, name](Texture2D* texture) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            calls.push_back(name);
            delivered.push_back(texture);
        };
    };
    cache.addImageAsync(dir + "/a.png", record("a1"));
    cache.addImageAsync(dir + "/b.png", record("b"));
    cache.addImageAsync(dir + "/a.png", record("a2"));
    cache.addImageAsync(dir + "/missing.png", record("missing"));
    // The missing file is answered at once, before anything loads.
    ASSERT_EQ(calls, std::vector<std::string>({"missing"}));
    EXPECT_EQ(delivered[0], nullptr);
    pump(cache);
    ASSERT_EQ(calls, std::vector<std::string>({"missing", "a1", "b", "a2"}));
    EXPECT_NE(delivered[1], nullptr);
    EXPECT_EQ(delivered[1], delivered[3]);
    EXPECT_EQ(cache.getTextureForKey(dir + "/a.png"), delivered[1]);
    EXPECT_NE(cache.getCachedTextureInfo().find("2 textures"), std::string::npos);

    // A cached file answers before the call returns.
    calls.clear();
    cache.addImageAsync(dir + "/a.png", record("cached"));
    EXPECT_EQ(calls, std::vector<std::string>({"cached"}));
    cache.waitForQuit();
    cache.addImageAsync(dir + "/nothing-served.png", record("after quit"));
    EXPECT_EQ(calls.back(), "after quit");
}

// The loader decodes inside a load made at the call, with the limits of that
// moment: a picture they cut is named in the log and delivered as null, and
// the same picture asked for under the defaults loads.
TEST_F(TextureCacheTest, AnAsyncLoadIsMadeAtTheCallWithItsLimits)
{
    writePng(dir + "/big.png", 256);
    TextureCache cache;
    const LoadBudget::Limits saved = LoadBudget::defaults();
    LoadBudget::Limits small = saved;
    small.bytes = 64 << 10;
    small.bytesPerFileByte = 0;
    LogCapture log;
    std::vector<Texture2D*> delivered;
    LoadBudget::setDefaults(small);
    cache.addImageAsync(dir + "/big.png", [&](Texture2D* texture) { delivered.push_back(texture); });
    LoadBudget::setDefaults(saved);
    pump(cache);
    cache.addImageAsync(dir + "/big.png", [&](Texture2D* texture) { delivered.push_back(texture); });
    pump(cache);
    cache.waitForQuit();
    std::remove((dir + "/big.png").c_str());
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], nullptr);
    EXPECT_TRUE(log.contains("big.png: the load passes its limit of 0.0625 MB"));
    ASSERT_NE(delivered[1], nullptr);
    EXPECT_EQ(delivered[1]->getPixelsWide(), 256);
}

// A gzipped file of 120 KB that unpacks to 120 MB, named through the
// cache's two roads under a 4 MB load: each is refused with the limit's line
// before the unpacked copy passes the limit, on the loader thread too.
TEST_F(TextureCacheTest, APackedBombIsRefusedOnBothRoadsBeforeItUnpacks)
{
    const std::string bomb = dir + "/bomb.png";
    {
        const imagefixtures::Bytes packed = imagefixtures::gzipBytes(imagefixtures::Bytes(std::size_t{120} << 20, 0));
        ASSERT_TRUE(imagefixtures::writeWholeFile(bomb, packed));
    }
    const LoadBudget::Limits saved = LoadBudget::defaults();
    LoadBudget::Limits small = saved;
    small.bytes = 4 << 20;
    small.bytesPerFileByte = 0;
    LoadBudget::setDefaults(small);
    TextureCache cache;
    LogCapture log;
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = peakResidentKiB();
    EXPECT_EQ(cache.addImage(bomb), nullptr);
    std::vector<Texture2D*> delivered;
    cache.addImageAsync(bomb, [&](Texture2D* texture) { delivered.push_back(texture); });
    pump(cache);
    const long peak = peakResidentKiB() - before;
    cache.waitForQuit();
    LoadBudget::setDefaults(saved);
    std::remove(bomb.c_str());
    EXPECT_LT(peak, 32L * 1024) << "KiB more at the peak";
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], nullptr);
    int said = 0;
    for (const std::string& line : log.lines())
        said += line.find("bomb.png: the load passes its limit of 4 MB") != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 2) << testing::PrintToString(log.lines());
}

TEST_F(TextureCacheTest, UnbindSuppressesTheCallbackButStillCaches)
{
    TextureCache cache;
    int called = 0;
    cache.addImageAsync(dir + "/b.png", [&](Texture2D*) { ++called; });
    cache.unbindImageAsync(dir + "/b.png");
    pump(cache);
    EXPECT_EQ(called, 0);
    EXPECT_NE(cache.getTextureForKey(dir + "/b.png"), nullptr);
    cache.waitForQuit();
}

} // namespace test
} // namespace ge

namespace ge {
namespace test {

TEST(TextureText, AlignmentCodes)
{
    const struct {
        int horizontal, vertical, code;
    } cases[] = {
        {1, 0, 0x13}, {0, 0, 0x11}, {2, 0, 0x12}, {1, 1, 0x33}, {0, 1, 0x31},
        {2, 1, 0x32}, {1, 2, 0x23}, {0, 2, 0x21}, {2, 2, 0x22}, {1, 7, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texture2D::alignmentCodeFor(c.horizontal, c.vertical), c.code) << c.horizontal << "," << c.vertical;
}

TEST_F(TextureTest, TextBecomesATexture)
{
    FontDefinition definition;
    definition._fontSize = 16;
    Texture2D empty;
    EXPECT_FALSE(empty.initWithString("", definition));
    definition._vertAlignment = 9;
    EXPECT_FALSE(empty.initWithString("Hi", definition));
    definition._vertAlignment = 0;
    Texture2D text;
    if (!text.initWithString("Hi", definition))
        GTEST_SKIP() << "no font to draw with";
    EXPECT_GT(text.getPixelsWide(), 0);
    EXPECT_GT(text.getPixelsHigh(), 0);
    EXPECT_NE(text.getName(), 0u);
}

} // namespace test
} // namespace ge
