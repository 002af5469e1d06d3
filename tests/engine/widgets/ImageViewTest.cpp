/*
 * Runs an image widget against real PNG files and checks what it reports and what reaches the
 * screen. Each test has the fixture write a red file into its temporary folder, builds a view from
 * the path, and reads sizes and insets back. Tests that look at pixels add the view to the scene
 * and run a frame first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "WidgetFixture.h"
#include "engine/platform/Image.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/Scale9Sprite.h"

using namespace ge;
using namespace ge::ui;

namespace {

class ImageViewTest : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // The process id keeps test programs running side by side out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("image-view-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        WidgetFixture::TearDown();
        // With an error code passed in, remove_all reports failure there instead of throwing, so a
        // failed clean-up does not fail the test.
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    // A red PNG file of the given size, by its full path.
    std::string redImage(int w, int h, const char* name)
    {
        // The cast comes first so the product is computed as size_t. The vector starts zeroed, so
        // the loop sets just red and alpha.
        std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 255;
            pixels[i + 3] = 255;
        }
        Image* image = new Image();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), w, h, 8));
        const std::string path = (dir / name).string();
        EXPECT_TRUE(image->saveToFile(path, false));
        image->release();
        return path;
    }

    std::filesystem::path dir;
};

TEST_F(ImageViewTest, LoadsAndFollowsTheImageSize)
{
    const std::string file = redImage(20, 10, "a.png");
    ImageView* view = ImageView::create(file);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getDescription(), "ImageView");
    EXPECT_EQ(view->getContentSize(), Size(20, 10));
    EXPECT_EQ(view->getRenderFile().file, file);
    view->loadTexture(""); // keeps the image
    EXPECT_EQ(view->getRenderFile().file, file);
    // The 20 x 10 image is centred here and covers rows 27 to 37, so row 40 stays black.
    view->setPosition(Vec2(32, 32));
    scene->addChild(view);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    EXPECT_RGB(pixel(32, 40), 0, 0, 0);
}

// With a custom size in use but none set yet, the first image loaded supplies it.
TEST_F(ImageViewTest, FreshCustomSizeTakesTheFirstImage)
{
    ImageView* view = ImageView::create();
    view->ignoreContentAdaptWithSize(false);
    view->loadTexture(redImage(12, 8, "b.png"));
    EXPECT_EQ(view->getCustomSize(), Size(12, 8));
    EXPECT_EQ(view->getContentSize(), Size(12, 8));
}

TEST_F(ImageViewTest, NineSliceForcesSizeAndRestoresIt)
{
    ImageView* view = ImageView::create(redImage(12, 12, "c.png"));
    EXPECT_TRUE(view->isIgnoreContentAdaptWithSize());
    view->setScale9Enabled(true);
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize());
    view->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize()) << "refused while sliced";
    view->setContentSize(Size(40, 30));
    view->setPosition(Vec2(32, 32));
    scene->addChild(view);
    frame();
    EXPECT_EQ(view->getContentSize(), Size(40, 30));
    // Centred at (32, 32), 40 x 30 covers 12..52 by 17..47. Unstretched, 12 x 12 would cover
    // 26..38 and miss this pixel.
    EXPECT_RGB(pixel(14, 20), 255, 0, 0) << "the image stretched to the widget";
    // Switching slicing off brings back the flag's earlier value, true, and with it the image's
    // own size.
    view->setScale9Enabled(false);
    EXPECT_TRUE(view->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(view->getContentSize(), Size(12, 12));
}

TEST_F(ImageViewTest, CapInsetsAreRestrictedToTheImage)
{
    ImageView* view = ImageView::create(redImage(10, 40, "d.png"));
    // Each axis is limited separately: a width of 30 does not fit in 10, so the inset becomes one
    // unit at 10 / 2 = 5, while a height of 30 fits in 40 and stays.
    view->setCapInsets(Rect(2, 2, 30, 30));
    EXPECT_FLOAT_EQ(view->getCapInsets().origin.x, 5);
    EXPECT_FLOAT_EQ(view->getCapInsets().size.width, 1);
    EXPECT_FLOAT_EQ(view->getCapInsets().size.height, 30);
    ImageView* empty = ImageView::create();
    empty->setCapInsets(Rect(1, 1, 5, 5));
    EXPECT_FLOAT_EQ(empty->getCapInsets().size.width, 0);
}

TEST_F(ImageViewTest, CloneShowsTheSameImage)
{
    ImageView* view = ImageView::create(redImage(16, 6, "e.png"));
    view->setScale9Enabled(true);
    view->setCapInsets(Rect(2, 2, 2, 2));
    auto* copy = dynamic_cast<ImageView*>(view->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_EQ(copy->getVirtualRendererSize(), Size(16, 6));
    EXPECT_FLOAT_EQ(copy->getCapInsets().size.width, 2);
}

// A failed load still yields a widget, of zero size, and it must get through a frame.
TEST_F(ImageViewTest, MissingFileLeavesAnEmptyImage)
{
    ImageView* view = ImageView::create((dir / "missing.png").string());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getContentSize(), Size(0, 0));
    scene->addChild(view);
    frame();
}

} // namespace
