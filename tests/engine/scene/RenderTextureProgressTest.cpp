#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "SceneGLFixture.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"

using namespace ge;
namespace fs = std::filesystem;

namespace {

// Pixel (x, y) of an image whose first row is the top.
test::RGBA imagePixel(const Image* image, int x, int yFromTop)
{
    const unsigned char* p = image->getData() + (static_cast<std::size_t>(yFromTop) * image->getWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

class RenderTextureTest : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        if (IsSkipped())
            return;
        dir = fs::temp_directory_path() / ("ge-rt-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        FileUtils::getInstance()->setWritablePath(dir.string() + "/");
    }
    void TearDown() override
    {
        SceneGLFixture::TearDown();
        FileUtils::getInstance()->setWritablePath("");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    fs::path dir;
};

TEST_F(RenderTextureTest, ClearDrawReadBackAndShow)
{
    RenderTexture* rt = RenderTexture::create(32, 32);
    ASSERT_NE(rt, nullptr);
    rt->setPosition(32, 32); // the sprite is centred on the node's origin: it covers 16..48
    scene->addChild(rt);

    GLfloat clearBefore[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearBefore);
    rt->clear(1, 0, 0, 1);
    // A green square drawn into the bottom-left quarter of the texture.
    LayerColor* square = LayerColor::create(Color4B(0, 255, 0, 255), 16, 16);
    rt->begin();
    square->visit();
    rt->end();
    frame();
    GLfloat clearAfter[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearAfter);
    EXPECT_EQ(clearBefore[0], clearAfter[0]);

    Image* image = rt->newImage(true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 32);
    const test::RGBA topLeft = imagePixel(image, 2, 2);
    EXPECT_TRUE(rgbIs(topLeft, 255, 0, 0));
    EXPECT_TRUE(rgbIs(imagePixel(image, 4, 27), 0, 255, 0)); // bottom rows come last
    image->release();
    Image* unflipped = rt->newImage(false);
    ASSERT_NE(unflipped, nullptr);
    EXPECT_TRUE(rgbIs(imagePixel(unflipped, 4, 4), 0, 255, 0));
    unflipped->release();

    // On screen through the sprite, the right way up.
    EXPECT_RGB(pixel(20, 20), 0, 255, 0);
    EXPECT_RGB(pixel(40, 40), 255, 0, 0);
    EXPECT_RGB(pixel(5, 5), 0, 0, 0);
}

// A new texture starts transparent black whatever the clear colour and the
// scissor were when it was made.
TEST_F(RenderTextureTest, ANewTextureStartsClear)
{
    glClearColor(1, 1, 1, 1);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    RenderTexture* rt = RenderTexture::create(8, 8);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_NE(rt, nullptr);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 1.0f);
    Image* image = rt->newImage(true);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const test::RGBA p = imagePixel(image, x, y);
            EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0) << x << ", " << y;
        }
    image->release();
    glClearColor(0, 0, 0, 1);
}

// The sprite that shows the texture is visited with it: one holding the
// texture would loop, and with none the texture draws only into itself.
TEST_F(RenderTextureTest, ASpriteHoldingTheTextureIsRefusedAndNoSpriteShowsNothing)
{
    RenderTexture* rt = RenderTexture::create(16, 16);
    ASSERT_NE(rt, nullptr);
    Sprite* own = rt->getSprite();
    Sprite* holder = Sprite::create();
    holder->addChild(rt);
    scene->addChild(holder);
    rt->setSprite(holder);
    EXPECT_EQ(rt->getSprite(), own);

    // A sprite the texture shows may not take the texture below it either.
    Sprite* shown = Sprite::create();
    rt->removeFromParent();
    rt->setSprite(shown);
    shown->addChild(rt);
    EXPECT_EQ(rt->getParent(), nullptr);
    scene->addChild(rt);

    rt->setSprite(nullptr);
    frame();
    EXPECT_EQ(rt->getSprite(), nullptr);
}

TEST_F(RenderTextureTest, AutoDrawRedrawsTheChildrenEveryFrame)
{
    RenderTexture* rt = RenderTexture::create(16, 16);
    ASSERT_NE(rt, nullptr);
    rt->setPosition(8, 8); // the sprite covers 0..16
    // Children draw into the texture in the node's own space: this one covers texels 0..8.
    LayerColor* child = LayerColor::create(Color4B(0, 0, 255, 255), 8, 16);
    child->setPosition(-8, -8);
    rt->addChild(child);
    scene->addChild(rt);
    frame();
    EXPECT_RGB(pixel(4, 4), 0, 0, 0); // not drawn into the texture, not drawn on screen

    rt->setAutoDraw(true);
    rt->setClearFlags(GL_COLOR_BUFFER_BIT);
    rt->setClearColor(Color4F(1, 1, 0, 1));
    frame(); // the sprite is drawn before the texture is redrawn: it shows the previous frame
    frame();
    EXPECT_RGB(pixel(4, 4), 0, 0, 255);
    EXPECT_RGB(pixel(12, 4), 255, 255, 0);
}

TEST_F(RenderTextureTest, SavesPngAndJpegUnderTheWritablePath)
{
    RenderTexture* rt = RenderTexture::create(16, 8);
    ASSERT_NE(rt, nullptr);
    scene->addChild(rt);
    rt->clear(0, 0, 1, 1);
    std::vector<std::string> saved;
    auto callback = [&saved](RenderTexture*, const std::string& path) { saved.push_back(path); };
    EXPECT_TRUE(rt->saveToFile("Shot.PNG", true, callback));
    frame();
    EXPECT_TRUE(rt->saveToFile("shot.jpg", true, callback));
    frame();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], (dir / "Shot.PNG").string());

    for (const std::string& path : saved) {
        Image* image = new Image();
        ASSERT_TRUE(image->initWithImageFile(path)) << path;
        EXPECT_EQ(image->getWidth(), 16);
        EXPECT_EQ(image->getHeight(), 8);
        EXPECT_TRUE(rgbIs(imagePixel(image, 8, 4), 0, 0, 255, 8)) << path;
        EXPECT_EQ(image->getFileType() == Image::Format::PNG, path.find(".PNG") != std::string::npos);
        image->release();
    }
}

// Saves asked for in one frame are each written, each reported to its own
// callback, in the order asked.
TEST_F(RenderTextureTest, SeveralSavesInOneFrameAreAllWritten)
{
    RenderTexture* rt = RenderTexture::create(8, 8);
    ASSERT_NE(rt, nullptr);
    scene->addChild(rt);
    rt->clear(1, 0, 0, 1);
    std::vector<std::string> calls;
    auto callbackFor = [&calls](const std::string& tag) {
        return [&calls, tag](RenderTexture* texture, const std::string& path) {
            calls.push_back(tag + " " + fs::path(path).filename().string() +
                            (texture->isLastSaveSucceeded() ? " ok" : " failed"));
        };
    };
    const char* const names[] = {"one.png", "two.jpg", "three.png"};
    for (const char* name : names)
        EXPECT_TRUE(rt->saveToFile(name, true, callbackFor(std::string("cb-") + name)));
    EXPECT_TRUE(rt->saveToFile("four.png")); // no callback, written all the same
    frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"cb-one.png one.png ok", "cb-two.jpg two.jpg ok",
                                               "cb-three.png three.png ok"}));
    for (const char* name : {"one.png", "two.jpg", "three.png", "four.png"}) {
        Image* image = new Image();
        ASSERT_TRUE(image->initWithImageFile((dir / name).string())) << name;
        EXPECT_TRUE(rgbIs(imagePixel(image, 4, 4), 255, 0, 0, 8)) << name;
        image->release();
    }
    // The next frame saves nothing again.
    calls.clear();
    frame();
    EXPECT_TRUE(calls.empty());
}

TEST_F(RenderTextureTest, WorkQueuedForTheFrameOutlivesTheNodeThatQueuedIt)
{
    RenderTexture* rt = RenderTexture::create(8, 8);
    ASSERT_NE(rt, nullptr);
    scene->addChild(rt);
    frame();
    PoolManager::getInstance()->getCurrentPool()->clear(); // now only the scene holds it
    int calls = 0;
    rt->clear(1, 0, 0, 1);
    rt->begin();
    rt->end();
    EXPECT_TRUE(rt->saveToFile("last.png", true, [&calls](RenderTexture*, const std::string&) { ++calls; }));
    rt->removeFromParent(); // the last reference goes before the frame is drawn
    frame();
    EXPECT_EQ(calls, 1);
    Image* image = new Image();
    ASSERT_TRUE(image->initWithImageFile((dir / "last.png").string()));
    EXPECT_TRUE(rgbIs(imagePixel(image, 4, 4), 255, 0, 0));
    image->release();
}

TEST_F(RenderTextureTest, ASaveCallbackMayStartTheNextSave)
{
    RenderTexture* rt = RenderTexture::create(8, 8);
    ASSERT_NE(rt, nullptr);
    scene->addChild(rt);
    rt->clear(0, 1, 0, 1);
    std::vector<std::string> saved;
    RenderTexture::SaveCallback second = [&saved](RenderTexture*, const std::string& path) { saved.push_back(path); };
    // The path is read after the next save has replaced the work that passed it.
    auto first = [&saved, &second](RenderTexture* texture, const std::string& path) {
        EXPECT_TRUE(texture->saveToFile("second-shot-of-the-chain.png", true, second));
        saved.push_back(path);
    };
    EXPECT_TRUE(rt->saveToFile("first-shot-of-the-chain.png", true, first));
    frame();
    frame();
    EXPECT_EQ(saved, (std::vector<std::string>{(dir / "first-shot-of-the-chain.png").string(),
                                               (dir / "second-shot-of-the-chain.png").string()}));
}

TEST_F(RenderTextureTest, EachDrawingOfAFrameLandsOnce)
{
    RenderTexture* rt = RenderTexture::create(8, 8);
    ASSERT_NE(rt, nullptr);
    scene->addChild(rt);
    rt->clear(0, 0, 0, 1);
    frame();
    // Two drawings in one frame, the first half-transparent: blended once it is half red.
    LayerColor* veil = LayerColor::create(Color4B(255, 0, 0, 128), 8, 8);
    rt->begin();
    veil->visit();
    rt->end();
    rt->begin();
    rt->end();
    frame();
    Image* image = rt->newImage(true);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(rgbIs(imagePixel(image, 4, 4), 128, 0, 0, 3));
    image->release();
}

TEST_F(RenderTextureTest, NamesOutsideTheWritablePathAndFailedWrites)
{
    RenderTexture* rt = RenderTexture::create(8, 8);
    ASSERT_NE(rt, nullptr);
    int calls = 0;
    auto callback = [&calls](RenderTexture*, const std::string&) { ++calls; };
    for (const char* name : {"../escape.png", "/tmp/absolute.png", "", "a/../../b.png", "..", "x/.."})
        EXPECT_FALSE(rt->saveToFile(name, true, callback)) << name;
    frame();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.png"));

    // A name that may not be written (no such folder): queued, then reported.
    EXPECT_TRUE(rt->saveToFile("missing/folder.png", true, callback));
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(rt->isLastSaveSucceeded());
    EXPECT_TRUE(rt->saveToFile("ok..png", true, callback)); // dots inside a name are fine
    frame();
    EXPECT_TRUE(rt->isLastSaveSucceeded());

    EXPECT_EQ(RenderTexture::create(0, 8), nullptr);
    EXPECT_EQ(RenderTexture::create(-4, 8), nullptr);
}

class ProgressTimerTest : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        if (IsSkipped())
            return;
        const std::vector<unsigned char> red = [] {
            std::vector<unsigned char> p(32 * 32 * 4);
            for (std::size_t i = 0; i < p.size(); i += 4) {
                p[i] = 255;
                p[i + 3] = 255;
            }
            return p;
        }();
        texture = new Texture2D();
        texture->initWithData(red.data(), static_cast<std::int64_t>(red.size()), PixelFormat::RGBA8888, 32, 32,
                              Size(32, 32));
    }
    void TearDown() override
    {
        SceneGLFixture::TearDown();
        if (texture)
            texture->release();
    }

    // A timer over a 32 x 32 red sprite, covering 16..48 on screen.
    ProgressTimer* timer()
    {
        ProgressTimer* t = ProgressTimer::create(Sprite::createWithTexture(texture));
        t->setPosition(32, 32);
        scene->addChild(t);
        return t;
    }

    Texture2D* texture = nullptr;
};

std::vector<Vec2> positions(const ProgressTimer* t)
{
    std::vector<Vec2> out;
    for (const V2F_C4B_T2F& v : t->getVertices())
        out.push_back(v.vertices);
    return out;
}

TEST_F(ProgressTimerTest, RadialGeometry)
{
    ProgressTimer* t = timer();
    EXPECT_TRUE(t->getVertices().empty());
    t->setPercentage(25);
    EXPECT_EQ(positions(t), (std::vector<Vec2>{Vec2(16, 16), Vec2(16, 32), Vec2(32, 32), Vec2(32, 16)}));
    t->setPercentage(0);
    EXPECT_EQ(t->getVertices().size(), 3u);
    t->setPercentage(150);
    EXPECT_EQ(t->getPercentage(), 100);
    EXPECT_EQ(t->getVertices().size(), 7u);

    t->setReverseProgress(true);
    EXPECT_TRUE(t->getVertices().empty());
    t->setPercentage(25);
    const std::vector<Vec2> reversed = positions(t);
    ASSERT_FALSE(reversed.empty());
    EXPECT_NEAR(reversed.back().x, 0, 1e-4);
    EXPECT_NEAR(reversed.back().y, 16, 1e-4);

    // A midpoint change shows at the next rebuild even when the count stays.
    t->setReverseProgress(false);
    t->setPercentage(30);
    t->setMidpoint(Vec2(0.25f, 0.5f));
    t->setPercentage(31);
    EXPECT_EQ(positions(t)[0], Vec2(8, 16));
}

TEST_F(ProgressTimerTest, RadialAndBarInPixels)
{
    ProgressTimer* t = timer();
    t->setPercentage(25);
    frame();
    EXPECT_RGB(pixel(42, 42), 255, 0, 0);
    EXPECT_RGB(pixel(22, 42), 0, 0, 0);
    EXPECT_RGB(pixel(42, 22), 0, 0, 0);
    t->setPercentage(75);
    frame();
    EXPECT_RGB(pixel(42, 22), 255, 0, 0);
    EXPECT_RGB(pixel(22, 22), 255, 0, 0);
    EXPECT_RGB(pixel(22, 42), 0, 0, 0);

    t->setType(ProgressTimer::Type::BAR);
    frame();
    EXPECT_RGB(pixel(42, 42), 0, 0, 0); // no geometry until the percentage changes
    t->setBarChangeRate(Vec2(1, 0));
    t->setMidpoint(Vec2(0, 0.5f));
    t->setPercentage(50);
    frame();
    EXPECT_RGB(pixel(20, 20), 255, 0, 0);
    EXPECT_RGB(pixel(20, 45), 255, 0, 0);
    EXPECT_RGB(pixel(36, 32), 0, 0, 0);

    // Growing from the right edge.
    t->setMidpoint(Vec2(1, 0.5f));
    t->setPercentage(49);
    frame();
    EXPECT_RGB(pixel(45, 32), 255, 0, 0);
    EXPECT_RGB(pixel(20, 32), 0, 0, 0);

    // Reversed bar: the sprite outside the bar, in two batches.
    t->setReverseProgress(true);
    t->setMidpoint(Vec2(0.5f, 0.5f));
    t->setPercentage(50);
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 0, 0);
    EXPECT_RGB(pixel(18, 32), 255, 0, 0);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 2);
}

TEST_F(ProgressTimerTest, WithoutASpriteNothingIsBuiltOrDrawn)
{
    ProgressTimer* t = timer();
    t->setPercentage(40);
    t->setSprite(nullptr);
    EXPECT_EQ(t->getContentSize().width, 0);
    t->setPercentage(60);
    t->setColor(Color3B(1, 2, 3));
    frame();
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0);
    EXPECT_EQ(ProgressTimer::create(nullptr)->getSprite(), nullptr);

    t->setSprite(Sprite::createWithTexture(texture));
    t->setPercentage(100);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
}

// A sprite may have no texture (as one made while no texture cache exists):
// the timer shows it as the sprite does, by drawing nothing.
TEST_F(ProgressTimerTest, ASpriteWithoutATextureDrawsNothing)
{
    struct Untextured : Sprite {};
    auto* bare = new Untextured();
    bare->autorelease();
    ASSERT_EQ(bare->getTexture(), nullptr);
    ProgressTimer* t = timer();
    t->setPercentage(100);
    t->setSprite(bare);
    frame();
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0);
}

} // namespace

namespace {

using MenuItemImageTest = RenderTextureTest;

TEST_F(MenuItemImageTest, ImagesFromFilesAndAnEmptyDisabledName)
{
    // Two small images written by a render texture, then read back as sprites.
    RenderTexture* rt = RenderTexture::create(8, 4);
    ASSERT_NE(rt, nullptr);
    rt->clear(1, 0, 0, 1);
    ASSERT_TRUE(rt->saveToFile("normal.png"));
    frame();
    rt->clear(0, 1, 0, 1);
    ASSERT_TRUE(rt->saveToFile("selected.png"));
    frame();

    MenuItemImage* item = MenuItemImage::create((dir / "normal.png").string(), (dir / "selected.png").string());
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->getNormalImage(), nullptr);
    ASSERT_NE(item->getSelectedImage(), nullptr);
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    EXPECT_EQ(item->getContentSize().width, 8);
    item->setEnabled(false);
    EXPECT_TRUE(item->getNormalImage()->isVisible());
    EXPECT_FALSE(item->getSelectedImage()->isVisible());

    Menu* menu = Menu::create({item});
    scene->addChild(menu);
    item->setEnabled(true);
    item->selected();
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 255, 0);
    item->unselected();
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
}

} // namespace
