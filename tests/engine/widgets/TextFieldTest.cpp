#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/platform/IMEDispatcher.h"
#include "engine/widgets/TextField.h"

using namespace ge;
using namespace ge::ui;

namespace {

class TextFieldTest : public WidgetFixture {
protected:
    // A field in the scene, holding the keyboard, with its events recorded as
    // digits (the event codes).
    TextField* focusedField()
    {
        TextField* field = TextField::create();
        field->addEventListener([this](Ref*, TextField::EventType type) { events += char('0' + int(type)); });
        scene->addChild(field);
        field->attachWithIME();
        frame();
        events.clear();
        return field;
    }
    static void type(const std::string& text)
    {
        IMEDispatcher::instance()->dispatchInsertText(text.data(), text.size());
    }
    static void backspace() { IMEDispatcher::instance()->dispatchDeleteBackward(); }

    std::string events;
};

TEST_F(TextFieldTest, NewFieldShowsThePlaceholder)
{
    TextField* field = TextField::create();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getDescription(), "TextField");
    EXPECT_EQ(field->getPlaceHolder(), "input words here");
    EXPECT_EQ(field->getFontSize(), 10);
    EXPECT_TRUE(field->isTouchEnabled());
    EXPECT_NE(dynamic_cast<TextField*>(ObjectFactory::getInstance()->createObject("TextField")), nullptr);
}

TEST_F(TextFieldTest, MaxLengthCutsTypedText)
{
    TextField* field = focusedField();
    field->setMaxLengthEnabled(true);
    field->setMaxLength(5);
    type("abc");
    type("defg");
    EXPECT_EQ(field->getString(), "abcde");
    type("x");
    EXPECT_EQ(field->getString(), "abcde");
    frame();
    EXPECT_EQ(events, "2");

    // Characters, not bytes, count.
    field->setString("");
    type("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(field->getString(), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    field->setMaxLength(2); // the text is cut again
    EXPECT_EQ(field->getString(), "\xC3\xA9\xC3\xA9");
}

TEST_F(TextFieldTest, PasswordModeShowsTheStyleText)
{
    TextField* field = focusedField();
    field->setPasswordEnabled(true);
    field->setPasswordStyleText("*");
    field->setMaxLengthEnabled(true);
    field->setMaxLength(3);
    field->setString("secret");
    EXPECT_EQ(field->getString(), "sec");
    auto* label = static_cast<Label*>(field->getVirtualRenderer());
    EXPECT_EQ(label->Label::getString(), "***");
    backspace();
    EXPECT_EQ(field->getString(), "se");
    EXPECT_EQ(label->Label::getString(), "**");
    type("x");
    EXPECT_EQ(label->Label::getString(), "***");
}

TEST_F(TextFieldTest, EventsArriveNextFrameInOrder)
{
    TextField* field = focusedField();
    type("ab");
    backspace();
    EXPECT_EQ(events, ""); // nothing before the next frame
    frame();
    EXPECT_EQ(events, "32"); // delete before insert
    EXPECT_EQ(field->getString(), "a");

    // Several flags in one frame: detach, attach, delete, insert.
    field->setInsertText(true);
    field->setDeleteBackward(true);
    field->setAttachWithIME(true);
    field->setDetachWithIME(true);
    events.clear();
    frame();
    EXPECT_EQ(events, "1032");
}

TEST_F(TextFieldTest, NewlineDetachesWithoutInserting)
{
    TextField* field = focusedField();
    type("a");
    frame();
    events.clear();
    type("\n");
    frame();
    EXPECT_EQ(events, "1");
    EXPECT_EQ(field->getString(), "a");
}

TEST_F(TextFieldTest, TouchesTakeAndLeaveTheKeyboard)
{
    TextField* field = TextField::create();
    field->ignoreContentAdaptWithSize(false);
    field->setContentSize(Size(30, 20));
    field->setAnchorPoint(Vec2::ZERO);
    field->setPosition(Vec2(0, 0));
    field->addEventListener([this](Ref*, TextField::EventType type) { events += char('0' + int(type)); });
    scene->addChild(field);
    frame();
    TouchSender touch;
    touch.began(10, 10);
    touch.ended(10, 10);
    frame();
    EXPECT_EQ(events, "0");
    touch.began(50, 50); // outside
    touch.ended(50, 50);
    frame();
    EXPECT_EQ(events, "01");

    // A touch area smaller than the widget.
    field->setTouchAreaEnabled(true);
    field->setTouchSize(Size(10, 10));
    events.clear();
    // The area sits at the anchor's share of the spare size: here the origin.
    touch.began(20, 15); // inside the widget, outside the area
    touch.ended(20, 15);
    frame();
    EXPECT_EQ(events, "");
    touch.began(5, 5);
    touch.ended(5, 5);
    frame();
    EXPECT_EQ(events, "0");
}

TEST_F(TextFieldTest, CallbackMayRemoveTheField)
{
    TextField* field = TextField::create();
    field->addEventListener([](Ref* sender, TextField::EventType) { static_cast<Node*>(sender)->removeFromParent(); });
    scene->addChild(field);
    field->attachWithIME();
    type("a");
    frame(); // the field goes in its own callback
    EXPECT_EQ(field->getParent(), nullptr);
    frame();
}

// Once only the scene holds the field, a listener that removes it ends the
// frame's update: nothing noted afterwards is delivered, and the field goes
// when the frame ends.
TEST_F(TextFieldTest, ListenerFreeingTheFieldEndsTheUpdate)
{
    TextField* field = TextField::create();
    std::string seen;
    field->addEventListener([&seen](Ref* sender, TextField::EventType type) {
        seen += char('0' + int(type));
        static_cast<Node*>(sender)->removeFromParent();
    });
    scene->addChild(field);
    frame();
    drainPool();
    const WeakHandle<TextField> weak = field;
    field->setInsertText(true);
    field->setDeleteBackward(true);
    field->attachWithIME();
    frame();
    EXPECT_EQ(seen, "0");
    drainPool(); // the frame's end: the field was held for the methods on the stack
    EXPECT_EQ(weak.get(), nullptr);
}

// A listener that replaces itself keeps running in a whole copy.
TEST_F(TextFieldTest, ListenerMayReplaceItself)
{
    struct Probe {
        int* live;
        explicit Probe(int* count) : live(count) { ++*live; }
        Probe(const Probe& other) : live(other.live) { ++*live; }
        ~Probe() { --*live; }
    };
    int live = 0;
    int liveAfterReplacing = -1;
    TextField* field = focusedField();
    field->addEventListener([field, &live, &liveAfterReplacing, probe = Probe(&live)](Ref*, TextField::EventType) {
        field->addEventListener(nullptr);
        liveAfterReplacing = live;
    });
    type("a");
    frame();
    EXPECT_GE(liveAfterReplacing, 1) << "the running listener was destroyed under itself";
    EXPECT_EQ(live, 0);
}

} // namespace
