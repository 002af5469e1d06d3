/*
 * Drives real Button widgets in a small window with sent touches and checks them by the colour of
 * drawn pixels. The fixture's button uses one plain colour for each state, so a single pixel tells
 * which image is showing. Tests change state, call frame() to draw, and only then read pixels,
 * while sizes, titles and click counts can be read straight away. The cases cover missing images,
 * nine-slice sizing, cloning and title fonts.
 */
#include <gtest/gtest.h>

#include "ImageFiles.h"
#include "engine/text/Label.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Scale9Sprite.h"

using namespace ge;
using namespace ge::ui;

namespace {

class ButtonTest : public ImageFileFixture {
protected:
    // A 20 x 20 button centred in the window: red normal, green pressed, blue disabled.
    Button* colouredButton(bool withPressed = true, bool withDisabled = true)
    {
        // Leaving out the pressed or disabled image makes the button fall back on its normal one,
        // which several tests below rely on.
        Button* button = Button::create(image(20, 20, 255, 0, 0, "normal.png"),
                                        withPressed ? image(20, 20, 0, 255, 0, "pressed.png") : "",
                                        withDisabled ? image(20, 20, 0, 0, 255, "disabled.png") : "");
        button->setPosition(Vec2(32, 32));
        scene->addChild(button);
        return button;
    }
};

TEST_F(ButtonTest, DrawsEachStateThroughTheDispatcher)
{
    Button* button = colouredButton();
    EXPECT_EQ(button->getDescription(), "Button");
    EXPECT_EQ(button->getContentSize(), Size(20, 20));
    TouchLog log;
    log.attach(button);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    // The button is 20 wide and centred at 32, so it covers 22 to 42. A point at 50 shows the bare
    // background.
    EXPECT_RGB(pixel(32, 50), 0, 0, 0);

    TouchSender touch;
    touch.began(32, 32);
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 255, 0);
    touch.moved(60, 60); // off the button: back to normal, no click
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    touch.ended(60, 60);
    // The letters stand for began, moved and cancelled. Letting go outside the button ends the
    // touch as cancelled, not ended, so no click is counted.
    EXPECT_EQ(log.phases, "BMC");
    EXPECT_EQ(log.clicks, 0);

    touch.began(30, 30);
    // The finger may move a little between press and release. Both points lie within the button,
    // so this one is a click.
    touch.ended(31, 31);
    EXPECT_EQ(log.clicks, 1);

    button->setEnabled(false);
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 0, 255);
    touch.began(32, 32);
    touch.ended(32, 32);
    EXPECT_EQ(log.clicks, 1) << "a disabled button takes no touches";
}

TEST_F(ButtonTest, WithoutPressedOrDisabledImagesTheNormalImageStandsIn)
{
    Button* button = colouredButton(false, false);
    TouchSender touch;
    touch.began(32, 32);
    // With no pressed image there is nothing to switch to, so the pressed look is made by scaling
    // the normal renderer, which has to stay visible. Letting go must bring the scale back to 1.
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.1f) << "pressed look zooms the normal image";
    EXPECT_TRUE(button->getRendererNormal()->isVisible());
    touch.ended(32, 32);
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.0f);

    button->setBright(false);
    frame();
    EXPECT_TRUE(isGrey(pixel(32, 32))) << "the normal image drawn grey";
}

// A file that is not there must not pass for a loaded image: the state would
// hide the normal image and show nothing.
TEST_F(ButtonTest, MissingImagesDoNotCountAsLoaded)
{
    Button* button = colouredButton(false, false);
    button->loadTexturePressed(missing());
    button->loadTextureDisabled(missing());
    // The path is remembered although the load failed, so a stored file name is no proof that an
    // image is there.
    EXPECT_EQ(button->getPressedFile().file, missing());
    TouchSender touch;
    touch.began(32, 32);
    frame();
    // Red while pressed shows that the normal image was kept on screen in place of the missing
    // green one.
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    touch.ended(32, 32);
    button->setBright(false);
    frame();
    EXPECT_TRUE(isGrey(pixel(32, 32)));

    // A missing normal image does not change the button's size either.
    button->loadTextureNormal(missing());
    EXPECT_EQ(button->getContentSize(), Size(20, 20));
}

TEST_F(ButtonTest, NineSliceKeepsTheCustomSizeAndRestoresIgnoreSize)
{
    Button* button = colouredButton();
    EXPECT_TRUE(button->isIgnoreContentAdaptWithSize());
    // Slicing turns the ignore flag off and remembers that it was on. While sliced, a request to
    // turn it on has no effect, and switching slicing off restores the remembered value together
    // with the image's size.
    button->setScale9Enabled(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize());
    button->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize()) << "a sliced button keeps its size";
    button->setContentSize(Size(40, 10));
    frame();
    // At 40 x 10 around (32, 32) the button covers x 12 to 52 and y 27 to 37, so (14, 32) is
    // inside and (32, 40) outside. At the image's 20 x 20 both results would be the other way
    // round.
    EXPECT_RGB(pixel(14, 32), 255, 0, 0);
    EXPECT_RGB(pixel(32, 40), 0, 0, 0);
    button->setScale9Enabled(false);
    EXPECT_TRUE(button->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(button->getContentSize(), Size(20, 20));
}

TEST_F(ButtonTest, TitleAndClone)
{
    Button* button = colouredButton();
    EXPECT_EQ(button->getTitleText(), "");
    // The label is only created once a title is set. Until then the getters must answer without
    // it, with an empty text and white.
    EXPECT_EQ(button->getTitleRenderer(), nullptr);
    EXPECT_EQ(button->getTitleColor(), Color3B::WHITE);
    button->setTitleText("OK");
    button->setTitleFontSize(14.7f);
    button->setTitleColor(Color3B(1, 2, 3));
    button->setZoomScale(0.25f);
    ASSERT_NE(button->getTitleRenderer(), nullptr);
    EXPECT_EQ(button->getTitleText(), "OK");
    // Title sizes are cut to whole numbers, so 14.7 reads back as 14.
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 14.0f);
    EXPECT_EQ(button->getTitleColor(), Color3B(1, 2, 3));
    // The title is centred in the 20 x 20 button, at half its size each way.
    EXPECT_EQ(button->getTitleRenderer()->getPosition(), Vec2(10, 10));

    // The clone comes back as a base type pointer, so the cast also checks that a real Button was
    // made.
    auto* copy = dynamic_cast<Button*>(button->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTitleText(), "OK");
    EXPECT_FLOAT_EQ(copy->getTitleFontSize(), 14.0f);
    EXPECT_EQ(copy->getTitleColor(), Color3B(1, 2, 3));
    EXPECT_FLOAT_EQ(copy->getZoomScale(), 0.25f);
    EXPECT_EQ(copy->getContentSize(), Size(20, 20));
    EXPECT_EQ(copy->getNormalFile().file, "") << "file names stay with the original";
    copy->setPosition(Vec2(32, 32));
    // The original stands on the same spot, so it is removed first. Otherwise it could take the
    // touch or cover the pixel being read.
    button->removeFromParent();
    scene->addChild(copy);
    TouchSender touch;
    touch.began(32, 32);
    frame();
    // Sampled at the button's left edge, 32 - 10 = 22, because the title is drawn over the middle.
    EXPECT_RGB(pixel(22, 32), 0, 255, 0) << "the clone's pressed image";
    touch.ended(32, 32);
}

TEST_F(ButtonTest, TitleOnlyButtonTakesTheTitleSize)
{
    Button* button = Button::create();
    button->setTitleText("Hello");
    const Size title = button->getTitleRenderer()->getContentSize();
    EXPECT_GT(title.width, 0);
    // Without any image the title is the only thing that can give a size, so content size and
    // renderer size both follow the label.
    EXPECT_EQ(button->getContentSize(), title);
    EXPECT_EQ(button->getVirtualRendererSize(), title);
}

} // namespace

namespace {

// A TrueType font refused at size 0 leaves the title as it was; the next
// valid size applies the font.
TEST_F(ButtonTest, RefusedTitleFontSizeKeepsTheTitle)
{
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    Button* button = Button::create();
    button->setTitleText("abc");
    // The size is set to 0 before the font name, so the name arrives while no valid font can be
    // built. The text must survive that.
    button->setTitleFontSize(0);
    button->setTitleFontName(ttf);
    EXPECT_EQ(button->getTitleText(), "abc");
    button->setTitleFontSize(14);
    EXPECT_EQ(button->getTitleText(), "abc");
    // The name given while the size was 0 was remembered, so setting a valid size is enough and
    // the name need not be set again.
    EXPECT_EQ(button->getTitleFontName(), ttf);
    EXPECT_GT(button->getTitleRenderer()->getContentSize().width, 0);

    Label* label = Label::create();
    label->setString("xyz");
    // The same rule on the label itself: the refusal is reported as false and the string is left
    // alone.
    EXPECT_FALSE(label->setTTFConfig(TTFConfig(ttf, 0)));
    EXPECT_EQ(label->getString(), "xyz");
}

} // namespace
