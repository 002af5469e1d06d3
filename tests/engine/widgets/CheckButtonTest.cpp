/*
 * Drives check boxes, radio buttons and radio groups with simulated touches and checks their
 * selection, events, drawn pixels and lifetimes. The images are flat colours made on the spot, so
 * a single pixel tells which one shows. The fixture puts buttons into the scene; a test hooks up
 * its listeners, sends touch phases at window points and draws a frame before it reads pixels. The
 * tests on clones and on a group's end also drop references and drain the pool, so that objects
 * die at a chosen moment.
 */
#include <gtest/gtest.h>

#include "ImageFiles.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/RadioButton.h"

using namespace ge;
using namespace ge::ui;

namespace {

class CheckButtonTest : public ImageFileFixture {
protected:
    // A 20 x 20 red background with an 8 x 8 green cross, centred in the window.
    template <typename T>
    T* place(T* button, float x = 32, float y = 32)
    {
        // Placed at (32, 32), the background spans 22 to 42 and the cross 28 to 36 on both axes.
        // So (24, 32) shows the background alone, while (32, 32) shows the cross if it is visible.
        button->setPosition(Vec2(x, y));
        scene->addChild(button);
        return button;
    }
    CheckBox* checkBox() { return place(CheckBox::create(background(), cross())); }
    RadioButton* radio(float x) { return place(RadioButton::create(background(), cross()), x, 32); }
    std::string background() { return image(20, 20, 255, 0, 0, "back.png"); }
    std::string cross() { return image(8, 8, 0, 255, 0, "cross.png"); }
};

TEST_F(CheckButtonTest, CheckBoxTogglesOnEveryClaimedRelease)
{
    CheckBox* box = checkBox();
    EXPECT_EQ(box->getDescription(), "CheckBox");
    EXPECT_FALSE(box->isSelected());
    EXPECT_FALSE(box->getRendererFrontCross()->isVisible());
    std::string events;
    // The event type is used as an index into "SU": value 0 appends S for selected, value 1
    // appends U for unselected. A string then holds the whole order of events.
    box->addEventListener([&](Ref*, CheckBox::EventType type) { events += "SU"[static_cast<int>(type)]; });
    std::vector<int> studio;
    box->addStudioEventListener([&](Ref*, int code) { studio.push_back(code); });
    TouchLog log;
    log.attach(box);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);

    TouchSender touch;
    touch.began(32, 32);
    touch.ended(32, 32);
    EXPECT_TRUE(box->isSelected());
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 255, 0);
    EXPECT_RGB(pixel(24, 32), 255, 0, 0);

    // Sliding off still toggles and reports, but is no click.
    touch.began(32, 32);
    touch.moved(60, 60);
    touch.ended(60, 60);
    EXPECT_FALSE(box->isSelected());
    EXPECT_EQ(events, "SU");
    EXPECT_EQ(studio, (std::vector<int>{0, 1}));
    EXPECT_EQ(log.clicks, 1);
    // B, E, B, M, C: the first touch begins and ends, the second begins, moves and is cancelled.
    // The box toggles on both releases, but only the first counts as a click.
    EXPECT_EQ(log.phases, "BEBMC");

    box->setSelected(true); // no event
    EXPECT_EQ(events, "SU");
}

TEST_F(CheckButtonTest, PressedAndDisabledLooks)
{
    CheckBox* box = checkBox();
    box->setSelected(true);
    TouchSender touch;
    touch.began(32, 32);
    // Without an image for the pressed background, pressing shows as a zoom to 1.1 of both
    // background and cross. Cancelling restores the scale and must not toggle the box.
    EXPECT_FLOAT_EQ(box->getRendererBackground()->getScaleX(), 1.1f);
    EXPECT_FLOAT_EQ(box->getRendererFrontCross()->getScaleY(), 1.1f);
    touch.cancelled(32, 32);
    EXPECT_FLOAT_EQ(box->getRendererBackground()->getScaleX(), 1.0f);

    // Once a pressed image exists it replaces the zoom: the point beside the cross turns blue and
    // the scale stays at 1.
    box->loadTextureBackGroundSelected(image(20, 20, 0, 0, 255, "selected.png"));
    touch.began(32, 32);
    frame();
    EXPECT_RGB(pixel(24, 32), 0, 0, 255);
    EXPECT_FLOAT_EQ(box->getRendererBackground()->getScaleX(), 1.0f);
    touch.cancelled(32, 32);

    box->setEnabled(false);
    frame();
    EXPECT_TRUE(isGrey(pixel(24, 32))) << "background through the grey program";
    EXPECT_FALSE(box->getRendererFrontCross()->isVisible());
    // The disabled cross sprite is switched on although it has no image, so it draws nothing and
    // the grey background shows through at the centre.
    EXPECT_TRUE(box->getRendererFrontCrossDisabled()->isVisible());
    EXPECT_TRUE(isGrey(pixel(32, 32))) << "the disabled cross has no image";
}

// Named but missing disabled images must not hide the background behind an
// empty sprite.
TEST_F(CheckButtonTest, MissingDisabledImagesFallBackToGrey)
{
    CheckBox* box = place(CheckBox::create(background(), "", cross(), missing(), missing()));
    EXPECT_EQ(box->getBackDisabledFile().file, missing());
    box->setEnabled(false);
    frame();
    EXPECT_TRUE(isGrey(pixel(24, 32)));

    box->loadTextures(background(), "", cross(), image(20, 20, 0, 0, 255, "d.png"), image(8, 8, 255, 255, 0, "dc.png"));
    box->setSelected(true);
    // The box is still disabled from the first half; enabling and disabling it again makes it
    // enter the disabled state with the new images loaded.
    box->setEnabled(true);
    box->setEnabled(false);
    frame();
    EXPECT_RGB(pixel(24, 32), 0, 0, 255);
    EXPECT_RGB(pixel(32, 32), 255, 255, 0);
}

TEST_F(CheckButtonTest, CustomSizeScalesEveryImage)
{
    CheckBox* box = checkBox();
    box->ignoreContentAdaptWithSize(false);
    box->setContentSize(Size(40, 10));
    frame();
    // The 20 x 20 image stretched to 40 x 10 gives scales of 40 / 20 = 2 and 10 / 20 = 0.5. It
    // then spans x 12 to 52 and y 27 to 37, so (13, 32) is inside and (32, 40) is outside.
    EXPECT_FLOAT_EQ(box->getRendererBackground()->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(box->getRendererBackground()->getScaleY(), 0.5f);
    EXPECT_RGB(pixel(13, 32), 255, 0, 0);
    EXPECT_RGB(pixel(32, 40), 0, 0, 0);
}

TEST_F(CheckButtonTest, RadioGroupKeepsOneSelected)
{
    RadioButtonGroup* group = RadioButtonGroup::create();
    scene->addChild(group);
    std::string events;
    std::vector<int> groupIndices;
    group->addEventListener([&](RadioButton*, int index, RadioButtonGroup::EventType type) {
        EXPECT_EQ(type, RadioButtonGroup::EventType::SELECT_CHANGED);
        groupIndices.push_back(index);
    });
    RadioButton* buttons[3];
    for (int i = 0; i < 3; ++i) {
        // Centres at 12, 32 and 52 put the 20-pixel buttons side by side without overlap, so each
        // touch point belongs to one button.
        buttons[i] = radio(12.0f + 20.0f * i);
        buttons[i]->addEventListener([&events, i](RadioButton*, RadioButton::EventType type) {
            events += std::to_string(i) + "SU"[static_cast<int>(type)];
        });
        group->addRadioButton(buttons[i]);
    }
    EXPECT_EQ(group->getDescription(), "RadioButtonGroup");
    EXPECT_EQ(group->getNumberOfRadioButtons(), 3);
    EXPECT_EQ(group->getSelectedButtonIndex(), 0) << "the first one is selected quietly";
    EXPECT_TRUE(buttons[0]->isSelected());
    EXPECT_EQ(events, "");

    TouchSender touch;
    touch.began(52, 32);
    touch.ended(52, 32);
    // The new button reports its selection before the old one reports losing it, and the group
    // reports once, with the new index.
    EXPECT_EQ(events, "2S0U");
    EXPECT_EQ(groupIndices, std::vector<int>{2});
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_TRUE(buttons[2]->isSelected());

    touch.began(52, 32); // a click never unselects
    touch.ended(52, 32);
    EXPECT_EQ(events, "2S0U");
    EXPECT_TRUE(buttons[2]->isSelected());

    // Indices outside the list select nothing.
    for (int index : {-1, 3, 100}) {
        group->setSelectedButton(index);
        group->setSelectedButtonWithoutEvent(index);
        EXPECT_EQ(group->getRadioButtonByIndex(index), nullptr);
    }
    EXPECT_EQ(group->getSelectedButtonIndex(), 2);
    EXPECT_EQ(groupIndices, std::vector<int>{2});

    // A button of no group changes nothing; the group repeats its selection.
    RadioButton* stranger = RadioButton::create();
    group->setSelectedButton(stranger);
    EXPECT_FALSE(stranger->isSelected());
    EXPECT_EQ(groupIndices, (std::vector<int>{2, 2}));
    // Drops the repeated entry, so that the expected lists below show only real changes.
    groupIndices = {2};

    group->setSelectedButton(1);
    EXPECT_EQ(groupIndices, (std::vector<int>{2, 1}));
    group->removeRadioButton(buttons[1]);
    EXPECT_EQ(buttons[1]->getGroup(), nullptr);
    // Removing the selected button may not leave the group without a selection, so it falls back
    // to index 0. Neither this nor adding the first button calls the group's listener.
    EXPECT_EQ(group->getSelectedButtonIndex(), 0) << "the first remaining one, quietly";
    EXPECT_EQ(groupIndices, (std::vector<int>{2, 1}));

    group->setAllowedNoSelection(true);
    group->setSelectedButton(nullptr);
    EXPECT_EQ(group->getSelectedButtonIndex(), -1);
    // Forbidding an empty selection while nothing is selected picks the first button at once.
    // Unlike the fallback after a removal, this one is reported, hence the final 0 after the -1.
    group->setAllowedNoSelection(false);
    EXPECT_EQ(group->getSelectedButtonIndex(), 0);
    EXPECT_EQ(groupIndices, (std::vector<int>{2, 1, -1, 0}));

    group->removeAllRadioButtons();
    EXPECT_EQ(group->getNumberOfRadioButtons(), 0);
    EXPECT_EQ(group->getSelectedButtonIndex(), -1);
}

// A clone of a grouped radio button is not in the group's list: it must not
// keep a reference the group never clears.
TEST_F(CheckButtonTest, ClonedRadioButtonOutlivesTheGroup)
{
    RadioButtonGroup* group = RadioButtonGroup::create();
    // The group is in no scene, so this reference keeps it alive until the release below, where
    // the test wants it to die.
    group->retain();
    RadioButton* original = radio(32);
    group->addRadioButton(original);
    auto* copy = dynamic_cast<RadioButton*>(original->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getGroup(), nullptr);
    EXPECT_TRUE(copy->isSelected());
    copy->setPosition(Vec2(32, 32));
    scene->addChild(copy);
    // Both buttons sit at (32, 32); with the original gone, the touch below can only reach the
    // copy.
    original->removeFromParent();
    group->release();
    drainPool();
    copy->setSelected(false);
    TouchSender touch;
    touch.began(32, 32);
    touch.ended(32, 32);
    EXPECT_TRUE(copy->isSelected());
}

// A cloned group shares its buttons; either group going leaves the other usable.
TEST_F(CheckButtonTest, ClonedGroupSharesButtonsSafely)
{
    RadioButtonGroup* group = RadioButtonGroup::create();
    group->retain();
    RadioButton* a = radio(12);
    RadioButton* b = radio(52);
    group->addRadioButton(a);
    group->addRadioButton(b);
    auto* copy = dynamic_cast<RadioButtonGroup*>(group->clone());
    ASSERT_NE(copy, nullptr);
    copy->retain();
    EXPECT_EQ(copy->getNumberOfRadioButtons(), 2);
    EXPECT_EQ(copy->getSelectedButtonIndex(), 0);
    copy->release();
    // Destroys the copied group while the original still lives. Its end must not clear the
    // buttons' link to the original, or the click below would no longer move that group's
    // selection.
    drainPool();
    EXPECT_EQ(a->getGroup(), group) << "the copy going leaves the original's buttons alone";
    TouchSender touch;
    touch.began(52, 32);
    touch.ended(52, 32);
    EXPECT_EQ(group->getSelectedButtonIndex(), 1);
    group->release();
}

TEST_F(CheckButtonTest, GroupCallbackMayDestroyTheGroup)
{
    RadioButtonGroup* group = RadioButtonGroup::create();
    scene->addChild(group);
    RadioButton* a = radio(12);
    RadioButton* b = radio(52);
    group->addRadioButton(a);
    group->addRadioButton(b);
    int calls = 0;
    group->addEventListener([&](RadioButton*, int, RadioButtonGroup::EventType) {
        ++calls;
        group->removeAllRadioButtons();
        group->removeFromParent();
    });
    // Gives up the pool's reference first, so that the scene is the group's remaining owner and
    // removeFromParent in the callback can really end it while it is still reporting.
    drainPool();
    TouchSender touch;
    touch.began(52, 32);
    touch.ended(52, 32);
    EXPECT_EQ(calls, 1);
    // The list was emptied inside the callback, so the button no longer points to the group. The
    // next click must work without one, and the call count was already checked at 1.
    EXPECT_EQ(b->getGroup(), nullptr);
    touch.began(12, 32);
    touch.ended(12, 32);
    EXPECT_TRUE(a->isSelected());
}

} // namespace
