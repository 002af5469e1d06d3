/*
 * Tests the cache that turns property-list sprite sheets into named frames. Small builders compose
 * the sheet text; a test hands it to the cache with a ready texture through load(), or writes it
 * beside PNG files in a folder of its own, so that finding textures is tested too. The checks then
 * ask which names resolve, which texture a frame has and whether the sheet file counts as loaded.
 * Frames are reference counted, so tests about unused frames clear the autorelease pool first: a
 * reference waiting there would make a frame look used.
 */
#include "SpriteFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/foundation/Log.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/support/FuzzSeeds.h"

namespace fs = std::filesystem;

namespace ge {
namespace test {

namespace {

// Property-list text builders.
std::string key(const std::string& name, const std::string& value)
{
    // The value must already be an element, such as the result of str() or dict(). Neither part is
    // escaped, so a "<" or "&" in it would reach the parser as markup.
    return "<key>" + name + "</key>" + value;
}
std::string str(const std::string& text)
{
    return "<string>" + text + "</string>";
}
std::string integer(int value)
{
    return "<integer>" + std::to_string(value) + "</integer>";
}
std::string real(float value)
{
    // std::to_string writes six decimals, so real(-1) gives -1.000000 and anything finer is lost.
    return "<real>" + std::to_string(value) + "</real>";
}
std::string dict(const std::string& body)
{
    return "<dict>" + body + "</dict>";
}
std::string sheet(const std::string& frames, const std::string& metadata)
{
    // Both arguments are bare contents, that is, runs of key() results. The dictionaries around
    // them are added here, so a caller that passes dict(...) would nest one level too deep.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" +
           dict(key("frames", dict(frames)) + key("metadata", dict(metadata))) + "</plist>";
}

class SpriteFrameCacheTest : public SpriteFixture {
protected:
    void SetUp() override
    {
        // A skip in the base returns only from the base's SetUp, so it has to be checked again
        // here. After one, cache stays null, which TearDown allows for.
        SpriteFixture::SetUp();
        if (IsSkipped())
            return;
        cache = SpriteFrameCache::getInstance();
        cache->removeSpriteFrames();
        // The process id and the test's name keep the folders of parallel runs and of different
        // tests apart. What an earlier process with the same id left behind is removed before the
        // folder is made.
        dir = fs::temp_directory_path() / ("ge-sheets-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The frames go while the director still exists; the base's TearDown ends it and therefore
        // comes last.
        if (cache)
            cache->removeSpriteFrames();
        fs::remove_all(dir);
        SpriteFixture::TearDown();
    }

    std::string write(const std::string& rel, const std::string& text)
    {
        const fs::path path = dir / rel;
        fs::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned. An existing file is replaced, which lets a test
        // write the same sheet again with other contents.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // An RGBA PNG of the pixels (rows top first).
    std::string writePng(const std::string& rel, int width, int height, const std::vector<Color4B>& pixels)
    {
        const fs::path path = dir / rel;
        fs::create_directories(path.parent_path());
        auto* image = new Image();
        // The length is in bytes, four to a pixel: a 4 x 4 picture passes 16 pixels as 64 bytes.
        // The vector must hold width * height entries.
        image->initWithRawData(reinterpret_cast<const unsigned char*>(pixels.data()),
                               static_cast<std::int64_t>(pixels.size() * 4), width, height, 8, false);
        EXPECT_TRUE(image->saveToFile(path.string(), false));
        image->release();
        return path.string();
    }

    // Loads sheet text, and keeps it as a fuzzing seed when asked to.
    void load(const std::string& text, Texture2D* tex)
    {
        ge::test::keepAsFuzzSeed("sheet", text);
        cache->addSpriteFramesWithFileContent(text, tex);
    }

    Texture2D* sheetTexture() { return texture("sheet", 64, 64, std::vector<Color4B>(64 * 64, kWhite)); }

    // Borrowed from the singleton. A test that makes the director drop the singleton must fetch it
    // again, because TearDown uses this pointer.
    SpriteFrameCache* cache = nullptr;
    fs::path dir;
};

// Each format's way of writing the same trimmed frame: rectangle (2, 4, 10, 6)
// in the texture, offset (1, -1), untrimmed 12 x 9.
struct FormatCase {
    int format;
    std::string frame;
    // What isRotated() should answer, which is not always what the text says: the format 1 case
    // writes a true flag and expects false.
    bool rotated;
};

} // namespace

TEST_F(SpriteFrameCacheTest, ReadsAllFourSheetFormats)
{
    // Format 0 gives plain numbers, and its original width of -12 has to come out as 12. Formats 1
    // and 2 have the same text and differ only in whether the rotated flag counts. Format 3 takes
    // just the origin from textureRect: the 99 x 99 there gives way to the spriteSize of 10 x 6.
    const FormatCase cases[] = {
        {0,
         key("x", real(2)) + key("y", real(4)) + key("width", real(10)) + key("height", real(6)) +
             key("offsetX", real(1)) + key("offsetY", real(-1)) + key("originalWidth", integer(-12)) +
             key("originalHeight", integer(9)),
         false},
        {1,
         key("frame", str("{{2,4},{10,6}}")) + key("offset", str("{1,-1}")) + key("sourceSize", str("{12,9}")) +
             key("rotated", "<true/>"),
         false},
        {2,
         key("frame", str("{{2,4},{10,6}}")) + key("offset", str("{1,-1}")) + key("sourceSize", str("{12,9}")) +
             key("rotated", "<true/>"),
         true},
        {3,
         key("spriteSize", str("{10,6}")) + key("spriteOffset", str("{1,-1}")) +
             key("spriteSourceSize", str("{12,9}")) + key("textureRect", str("{{2,4},{99,99}}")) +
             key("textureRotated", "<false/>") + key("aliases", "<array/>"),
         false},
    };
    Texture2D* tex = sheetTexture();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        // Each case uses the name f.png, and the first frame of a name stays. Without this, later
        // rounds would go on checking the frame of format 0.
        cache->removeSpriteFrames();
        load(sheet(key("f.png", dict(c.frame)), key("format", integer(c.format))), tex);
        SpriteFrame* frame = cache->getSpriteFrameByName("f.png");
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->getRectInPixels().equals(Rect(2, 4, 10, 6)));
        EXPECT_EQ(frame->getOffsetInPixels(), Vec2(1, -1));
        EXPECT_TRUE(frame->getOriginalSizeInPixels().equals(Size(12, 9)));
        EXPECT_EQ(frame->isRotated(), c.rotated);
        EXPECT_EQ(frame->getTexture(), tex);
        EXPECT_FALSE(frame->hasAnchorPoint());
    }
}

TEST_F(SpriteFrameCacheTest, SheetFileFindsItsTextureBesideIt)
{
    // The metadata below names no texture, so the cache has to find this picture by the sheet's
    // own name, ui. Its width of 4 identifies it afterwards.
    writePng("sheets/ui.png", 4, 4, std::vector<Color4B>(16, kRed));
    const std::string frames = key("a.png", dict(key("frame", str("{{0,0},{2,2}}")) + key("sourceSize", str("{2,2}"))));
    const std::string plist = write("sheets/ui.plist", sheet(frames, key("format", integer(2))));
    cache->addSpriteFramesWithFile(plist);
    ASSERT_NE(cache->getSpriteFrameByName("a.png"), nullptr);
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded(plist));
    EXPECT_EQ(cache->getSpriteFrameByName("a.png")->getTexture()->getPixelsWide(), 4);

    // Loaded once per name; removing the sheet lets it load again.
    cache->removeSpriteFrameByName("a.png");
    // Losing one frame is enough for the sheet to stop counting as loaded, so the next call reads
    // the file again and puts the frame back.
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(plist));
    cache->addSpriteFramesWithFile(plist);
    EXPECT_NE(cache->getSpriteFrameByName("a.png"), nullptr);
    // A frame that is not from the sheet brings the count to two, a.png and extra.
    cache->addSpriteFrame(SpriteFrame::createWithTexture(sheetTexture(), Rect(0, 0, 1, 1)), "extra");
    cache->addSpriteFramesWithFile(plist); // already loaded: nothing happens
    EXPECT_EQ(cache->getSpriteFrameCount(), 2u);
    cache->removeSpriteFramesFromFile(plist);
    EXPECT_EQ(cache->getSpriteFrameByName("a.png"), nullptr);
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(plist));
    cache->addSpriteFramesWithFile(plist);
    EXPECT_NE(cache->getSpriteFrameByName("a.png"), nullptr);

    // "textureFileName" is read relative to the sheet.
    writePng("sheets/art/pic.png", 8, 8, std::vector<Color4B>(64, kBlue));
    const std::string named =
        write("sheets/named.plist", sheet(key("b.png", dict(key("frame", str("{{0,0},{2,2}}")))),
                                          key("format", integer(1)) + key("textureFileName", str("art/pic.png"))));
    cache->addSpriteFramesWithFile(named);
    ASSERT_NE(cache->getSpriteFrameByName("b.png"), nullptr);
    // The width of 8 shows that the picture in the art folder was used, not the 4 pixel wide
    // ui.png.
    EXPECT_EQ(cache->getSpriteFrameByName("b.png")->getTexture()->getPixelsWide(), 8);

    EXPECT_TRUE(cache->reloadTexture(named));
    EXPECT_NE(cache->getSpriteFrameByName("b.png"), nullptr);
    // The file exists but was never loaded through the cache, and that alone makes the reload
    // answer false.
    EXPECT_FALSE(cache->reloadTexture(write("sheets/never.plist", "")));
}

TEST_F(SpriteFrameCacheTest, TextureNamedOutsideTheSheetsFolderIsRefused)
{
    // A tampered sheet may not make the cache read any file beyond its folder.
    writePng("outside.png", 8, 8, std::vector<Color4B>(64, kBlue));
    const std::string frames = key("a.png", dict(key("frame", str("{{0,0},{2,2}}"))));
    // Three ways out of the sheets folder: a parent step, a path that enters art and then climbs
    // two levels, and an absolute path. The picture does exist at that place, so a missing frame
    // means the name was refused and not that the file could not be found.
    for (const std::string& name :
         {std::string("../outside.png"), std::string("art/../../outside.png"), (dir / "outside.png").string()}) {
        SCOPED_TRACE(name);
        cache->removeSpriteFrames();
        const std::string plist = write("sheets/tampered.plist",
                                        sheet(frames, key("format", integer(1)) + key("textureFileName", str(name))));
        cache->addSpriteFramesWithFile(plist);
        EXPECT_EQ(cache->getSpriteFrameByName("a.png"), nullptr);
    }
}

TEST_F(SpriteFrameCacheTest, FirstFrameOfANameStays)
{
    Texture2D* first = sheetTexture();
    Texture2D* second = texture("second", 8, 8, std::vector<Color4B>(64, kRed));
    const std::string frame = key("same.png", dict(key("frame", str("{{0,0},{2,2}}"))));
    // Name and rectangle are the same in both sheets, so the texture is what tells the two frames
    // apart.
    load(sheet(frame, key("format", integer(1))), first);
    load(sheet(frame, key("format", integer(1))), second);
    EXPECT_EQ(cache->getSpriteFrameByName("same.png")->getTexture(), first);
}

TEST_F(SpriteFrameCacheTest, AliasesNameTheSameFrame)
{
    const std::string frame =
        key("hero.png",
            dict(key("spriteSize", str("{4,4}")) + key("spriteSourceSize", str("{4,4}")) +
                 key("textureRect", str("{{0,0},{4,4}}")) +
                 key("aliases", "<array>" + str("a") + str("b") + "</array>") + key("anchor", str("{0.25,0.75}"))));
    load(sheet(frame, key("format", integer(3))), sheetTexture());
    // The aliases have to give this very object, not a copy. The name c, which the sheet does not
    // list, checks that a lookup doesn't answer for unknown names.
    SpriteFrame* hero = cache->getSpriteFrameByName("hero.png");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("a"), hero);
    EXPECT_EQ(cache->getSpriteFrameByName("b"), hero);
    EXPECT_EQ(hero->getAnchorPoint(), Vec2(0.25f, 0.75f));
    EXPECT_EQ(cache->getSpriteFrameByName("c"), nullptr);

    // Removing by an alias removes the frame and every name of it.
    cache->removeSpriteFrameByName("b");
    EXPECT_EQ(cache->getSpriteFrameByName("hero.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("a"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("b"), nullptr);
}

TEST_F(SpriteFrameCacheTest, UnusedFramesGoOnPurge)
{
    Texture2D* tex = sheetTexture();
    const std::string frames = key("kept.png", dict(key("frame", str("{{0,0},{2,2}}")))) +
                               key("dropped.png", dict(key("frame", str("{{2,0},{2,2}}"))));
    const std::string plist = write("purge.plist", sheet(frames, key("format", integer(1))));
    cache->addSpriteFramesWithFile(plist, tex);
    Sprite* sprite = Sprite::createWithSpriteFrameName("kept.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getResourceName(), "");
    root->addChild(sprite);
    // This drops the references left from creation. The cache alone then holds dropped.png, while
    // the sprite holds kept.png as well, and the purge tells them apart by that.
    PoolManager::getInstance()->getCurrentPool()->clear(); // the end of a frame

    director->purgeCachedData();
    EXPECT_NE(cache->getSpriteFrameByName("kept.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("dropped.png"), nullptr);
    // One frame of the sheet is gone, so the file no longer counts as loaded and could be read
    // again to bring dropped.png back.
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(plist));

    // Unlike the purge, removal by texture does not spare a frame in use, so the count falls to
    // zero.
    cache->removeSpriteFramesFromTexture(tex);
    EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
    EXPECT_EQ(sprite->getSpriteFrame()->getTexture(), tex); // the sprite still holds its frame
}

TEST_F(SpriteFrameCacheTest, PolygonFramesCarryTheirMesh)
{
    const std::string mesh = key("spriteSize", str("{10,10}")) + key("spriteSourceSize", str("{10,10}")) +
                             key("textureRect", str("{{0,0},{10,10}}")) + key("aliases", "<array/>");
    // The first mesh is sound. In badindex.png the triangle names vertex 3 although only 0 to 2
    // exist, and shortuv.png gives one texture coordinate pair for three vertices.
    const std::string frames =
        key("tri.png", dict(mesh + key("vertices", str("0 0 10 0 10 10")) + key("verticesUV", str("0 0 10 0 10 10")) +
                            key("triangles", str("0 1 2")))) +
        key("badindex.png", dict(mesh + key("vertices", str("0 0 10 0 10 10")) +
                                 key("verticesUV", str("0 0 10 0 10 10")) + key("triangles", str("0 1 3")))) +
        key("shortuv.png", dict(mesh + key("vertices", str("0 0 10 0 10 10")) + key("verticesUV", str("0 0")) +
                                key("triangles", str("0 1 2"))));
    // Texture coordinates are divided by the size in the metadata, not by the 64 x 64 of the
    // texture: the point (10, 10) becomes (10 / 20, 10 / 40) = (0.5, 0.25).
    load(sheet(frames, key("format", integer(3)) + key("size", str("{20,40}"))), sheetTexture());
    SpriteFrame* tri = cache->getSpriteFrameByName("tri.png");
    ASSERT_NE(tri, nullptr);
    ASSERT_TRUE(tri->hasPolygonInfo());
    const PolygonInfo& info = tri->getPolygonInfo();
    ASSERT_EQ(info.getVertCount(), 3u);
    EXPECT_EQ(info.getTrianglesCount(), 1u);
    // In the sheet y runs downwards and in the mesh upwards, so each y is taken from the height of
    // 10: (0, 0) becomes (0, 10), and (10, 10) becomes (10, 0).
    EXPECT_EQ(info.triangles.verts[0].vertices, Vec3(0, 10, 0));
    EXPECT_EQ(info.triangles.verts[1].vertices, Vec3(10, 10, 0));
    EXPECT_EQ(info.triangles.verts[2].vertices, Vec3(10, 0, 0));
    EXPECT_EQ(info.triangles.verts[2].texCoords, Vec2(0.5f, 0.25f));
    EXPECT_TRUE(info.getRect().equals(Rect(0, 0, 10, 10)));

    // Meshes that do not hold together leave their frames plain quads.
    ASSERT_NE(cache->getSpriteFrameByName("badindex.png"), nullptr);
    EXPECT_FALSE(cache->getSpriteFrameByName("badindex.png")->hasPolygonInfo());
    ASSERT_NE(cache->getSpriteFrameByName("shortuv.png"), nullptr);
    EXPECT_FALSE(cache->getSpriteFrameByName("shortuv.png")->hasPolygonInfo());

    // A sprite of the polygon frame draws its triangle.
    Sprite* sprite = Sprite::createWithSpriteFrame(tri);
    EXPECT_EQ(sprite->getPolygonInfo().getVertCount(), 3u);

    std::vector<int> list;
    SpriteFrameCache::parseIntegerList("", list);
    EXPECT_EQ(list, std::vector<int>{0});
    // The text is split at each single space into "3", an empty piece, "-4" and "x". Pieces that
    // are not numbers read as 0, which gives 3, 0, -4, 0. The earlier content of the list is
    // replaced, not extended.
    SpriteFrameCache::parseIntegerList("3  -4 x", list);
    EXPECT_EQ(list, (std::vector<int>{3, 0, -4, 0}));
}

TEST_F(SpriteFrameCacheTest, NinePatchFramesGiveTheirTextureCapInsets)
{
    // An 8 x 8 picture: opaque markers on the top row at x 3..4 and on the
    // left column at y 2..5; the rest transparent.
    std::vector<Color4B> pixels(64, kClear);
    pixels[3] = pixels[4] = kWhite;
    // Rows are 8 pixels long, so y * 8 is the leftmost pixel of row y: indices 16, 24, 32 and 40.
    for (int y = 2; y <= 5; ++y)
        pixels[y * 8] = kWhite;
    const std::string png = writePng("nine.png", 8, 8, pixels);
    const std::string frame = dict(key("frame", str("{{0,0},{8,8}}")));
    // The three frames share one rectangle and differ only in name. A single character before
    // ".9.png" is enough to make a nine-patch; with nothing before it, the frame is treated as a
    // plain one and has zero insets.
    const std::string plist =
        write("nine.plist", sheet(key("button.9.png", frame) + key("x.9.png", frame) + key(".9.png", frame),
                                  key("format", integer(1)) + key("textureFileName", str("nine.png"))));
    cache->addSpriteFramesWithFile(plist);
    // The texture is cached under the full path of the picture, although the sheet names it only
    // as nine.png.
    Texture2D* tex = director->getTextureCache()->getTextureForKey(png);
    ASSERT_NE(tex, nullptr);
    const Rect button = tex->getSpriteFrameCapInset(cache->getSpriteFrameByName("button.9.png"));
    // The markers give the stretchable part: x 3 to 4 means origin 3 and width 2, and y 2 to 5
    // means origin 2 and height 4.
    EXPECT_TRUE(button.equals(Rect(3, 2, 2, 4)))
        << button.origin.x << "," << button.origin.y << " " << button.size.width << "x" << button.size.height;
    EXPECT_TRUE(tex->getSpriteFrameCapInset(cache->getSpriteFrameByName("x.9.png")).equals(button));
    EXPECT_TRUE(tex->getSpriteFrameCapInset(cache->getSpriteFrameByName(".9.png")).equals(Rect::ZERO));
}

// The insets are keyed by the frame: whichever way a frame leaves the cache,
// they go when the frame does, and no later frame can inherit them.
TEST_F(SpriteFrameCacheTest, CapInsetsGoWithTheirFrame)
{
    std::vector<Color4B> pixels(64, kClear);
    pixels[3] = pixels[4] = kWhite;
    for (int y = 2; y <= 5; ++y)
        pixels[y * 8] = kWhite;
    const std::string png = writePng("nine.png", 8, 8, pixels);
    // Kept in a variable of its own because one of the removals below works from the sheet's text
    // instead of its file.
    const std::string text = sheet(key("button.9.png", dict(key("frame", str("{{0,0},{8,8}}")))),
                                   key("format", integer(1)) + key("textureFileName", str("nine.png")));
    const std::string plist = write("nine.plist", text);
    const Rect insets(3, 2, 2, 4);
    // Each entry takes the frame out by another route. Only the last uses the texture it is given;
    // the lambdas capture the test's locals by reference, so they must run inside this test.
    const struct {
        const char* what;
        std::function<void(Texture2D*)> remove;
    } removals[] = {
        {"all frames", [&](Texture2D*) { cache->removeSpriteFrames(); }},
        {"unused frames", [&](Texture2D*) { cache->removeUnusedSpriteFrames(); }},
        {"by name", [&](Texture2D*) { cache->removeSpriteFrameByName("button.9.png"); }},
        {"by sheet file", [&](Texture2D*) { cache->removeSpriteFramesFromFile(plist); }},
        {"by sheet text", [&](Texture2D*) { cache->removeSpriteFramesFromFileContent(text); }},
        {"by texture", [&](Texture2D* tex) { cache->removeSpriteFramesFromTexture(tex); }},
    };
    for (const auto& removal : removals) {
        SCOPED_TRACE(removal.what);
        cache->removeSpriteFrames();
        cache->addSpriteFramesWithFile(plist);
        PoolManager::getInstance()->getCurrentPool()->clear(); // only the cache holds the frame
        Texture2D* tex = director->getTextureCache()->getTextureForKey(png);
        ASSERT_NE(tex, nullptr);
        // Held as a bare address on purpose: after the removal the frame is gone, and the pointer
        // serves only as a key for the lookup and must not be dereferenced.
        const void* frame = cache->getSpriteFrameByName("button.9.png");
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(tex->getSpriteFrameCapInset(frame).equals(insets));
        removal.remove(tex);
        EXPECT_EQ(cache->getSpriteFrameByName("button.9.png"), nullptr);
        EXPECT_TRUE(tex->getSpriteFrameCapInset(frame).equals(Rect::ZERO));
    }

    // A frame a sprite still shows keeps its insets until the sprite lets go.
    cache->removeSpriteFrames();
    cache->addSpriteFramesWithFile(plist);
    Sprite* sprite = Sprite::createWithSpriteFrameName("button.9.png");
    ASSERT_NE(sprite, nullptr);
    // The test's own reference carries the sprite past the clearing of the pool. Releasing it
    // later destroys the sprite, and with it the last hold on the frame.
    sprite->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    Texture2D* tex = director->getTextureCache()->getTextureForKey(png);
    const void* frame = sprite->getSpriteFrame();
    cache->removeSpriteFrames();
    EXPECT_TRUE(tex->getSpriteFrameCapInset(frame).equals(insets));
    sprite->release();
    EXPECT_TRUE(tex->getSpriteFrameCapInset(frame).equals(Rect::ZERO));
}

// A frame stored under several names is held only by the cache when all
// its references are those names'.
TEST_F(SpriteFrameCacheTest, UnusedFramesUnderSeveralNamesGoOnPurge)
{
    SpriteFrame* shared = SpriteFrame::createWithTexture(sheetTexture(), Rect(0, 0, 1, 1));
    cache->addSpriteFrame(shared, "first");
    cache->addSpriteFrame(shared, "second");
    // This frame also has two names, but the sprite adds a reference that no name accounts for, so
    // the first purge has to keep it under both.
    SpriteFrame* shown = SpriteFrame::createWithTexture(sheetTexture(), Rect(0, 0, 2, 2));
    cache->addSpriteFrame(shown, "third");
    cache->addSpriteFrame(shown, "fourth");
    Sprite* sprite = Sprite::createWithSpriteFrame(shown);
    root->addChild(sprite);
    // Without this, the pool's references from creation would make the first frame look used as
    // well.
    PoolManager::getInstance()->getCurrentPool()->clear();

    cache->removeUnusedSpriteFrames();
    EXPECT_EQ(cache->getSpriteFrameByName("first"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("second"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("third"), shown);
    EXPECT_EQ(cache->getSpriteFrameByName("fourth"), shown);

    // The root held the last reference to the sprite, so removing it frees the sprite and its hold
    // on the frame. The third and fourth names can then go.
    sprite->removeFromParent();
    cache->removeUnusedSpriteFrames();
    EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
}

// A sheet whose texture is not there yet (still downloading, say) is not
// recorded as loaded: once the texture arrives, loading it again works.
TEST_F(SpriteFrameCacheTest, ASheetWithoutItsTextureLoadsOnceTheTextureArrives)
{
    const std::string frames = key("late.png", dict(key("frame", str("{{0,0},{2,2}}"))));
    // The texture path comes from the sheet in the first way and from the caller in the second;
    // neither may record the sheet before its texture exists.
    const struct {
        const char* what;
        std::function<void(const std::string& plist)> add;
    } ways[] = {
        {"texture named by the sheet", [&](const std::string& plist) { cache->addSpriteFramesWithFile(plist); }},
        {"texture named by the caller",
         [&](const std::string& plist) { cache->addSpriteFramesWithFile(plist, (dir / "late.png").string()); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        cache->removeSpriteFrames();
        // The round before leaves the picture on disk and its texture in the texture cache. Both
        // must go, or the first call of this round would already succeed.
        fs::remove(dir / "late.png");
        director->getTextureCache()->removeTextureForKey((dir / "late.png").string());
        const std::string plist =
            write("late.plist", sheet(frames, key("format", integer(1)) + key("textureFileName", str("late.png"))));
        way.add(plist);
        EXPECT_EQ(cache->getSpriteFrameByName("late.png"), nullptr);
        EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(plist));

        // Only the picture is new. The second call is the same as the first, so it can succeed
        // only if the failed attempt left no record of the sheet.
        writePng("late.png", 4, 4, std::vector<Color4B>(16, kGreen));
        way.add(plist);
        EXPECT_NE(cache->getSpriteFrameByName("late.png"), nullptr);
        EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded(plist));
    }
}

TEST_F(SpriteFrameCacheTest, PixelFormatOfTheSheetIsUsedOnlyForItsTexture)
{
    writePng("fmt.png", 4, 4, std::vector<Color4B>(16, kGreen));
    const std::string plist =
        write("fmt.plist", sheet(key("g.png", dict(key("frame", str("{{0,0},{2,2}}")))),
                                 key("format", integer(1)) + key("pixelFormat", str("RGBA4444"))));
    // Read before the load, so that the last check can show the default for other textures to be
    // the same after the sheet's own format was used.
    const PixelFormat before = Texture2D::getDefaultAlphaPixelFormat();
    cache->addSpriteFramesWithFile(plist);
    ASSERT_NE(cache->getSpriteFrameByName("g.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("g.png")->getTexture()->getPixelFormat(), PixelFormat::RGBA4444);
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), before);
}

TEST_F(SpriteFrameCacheTest, MalformedSheetsAddNothing)
{
    Texture2D* tex = sheetTexture();
    // Among these are a frames entry that is a string, a single frame that is a string, a format
    // number of 7, which is outside the 0 to 3 read above, and a list cut off in the middle.
    const std::string texts[] = {
        "",
        "not a property list",
        "<plist><dict><key>frames</key><string>x</string></dict></plist>",
        sheet(key("a.png", str("not a dictionary")), key("format", integer(2))),
        sheet(key("a.png", dict(key("frame", str("{{0,0},{2,2}}")))), key("format", integer(7))),
        "<plist><dict><key>frames</key><dict><key>a.png</key><dict>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The texture is supplied, so a frame that fails to appear is down to the text alone.
        load(text, tex);
        EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
        // Removing by the same broken text is only required to return; there is nothing in the
        // cache for it to take out.
        cache->removeSpriteFramesFromFileContent(text);
    }
    // Malformed geometry reads as zero.
    load(sheet(key("z.png", dict(key("frame", str("{{1,2},{3")))), key("format", integer(1))), tex);
    ASSERT_NE(cache->getSpriteFrameByName("z.png"), nullptr);
    // The rectangle text breaks off after "{3". None of it is used, not even the readable origin
    // (1, 2), yet the frame itself is still added.
    EXPECT_TRUE(cache->getSpriteFrameByName("z.png")->getRectInPixels().equals(Rect::ZERO));

    // A missing sheet records nothing; a sheet whose texture is missing adds no frames.
    cache->addSpriteFramesWithFile((dir / "absent.plist").string());
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded((dir / "absent.plist").string()));
    // No texture is named in the metadata and no orphan.png is written beside the sheet, so there
    // is nothing to make frames from.
    const std::string orphan =
        write("orphan.plist", sheet(key("o.png", dict(key("frame", str("{{0,0},{2,2}}")))), key("format", integer(1))));
    cache->addSpriteFramesWithFile(orphan);
    EXPECT_EQ(cache->getSpriteFrameByName("o.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, DirectorResetDropsTheCache)
{
    cache->addSpriteFrame(SpriteFrame::createWithTexture(sheetTexture(), Rect(0, 0, 1, 1)), "x");
    // The extra reference keeps the old cache alive through the reset. Its address can then not be
    // given to the new one, which would make the comparison below fail by chance.
    cache->retain();
    director->restart();
    director->mainLoop();
    EXPECT_NE(SpriteFrameCache::getInstance(), cache);
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("x"), nullptr);
    // The old cache is let go only after the comparison, and the fixture's pointer moves to the
    // new one because TearDown clears the cache through it.
    cache->release();
    cache = SpriteFrameCache::getInstance();
}

} // namespace test
} // namespace ge
