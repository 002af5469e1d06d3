#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/platform/host/display/EGLView.h"
#include "engine/widgets/LayoutBoxes.h"
#include "tests/engine/scene/SceneGLFixture.h"

using namespace ge;
using namespace ge::ui;

namespace {

// Keys as the host's view receives them from its window (X11 key symbols).
class HostKeysTest : public SceneGLFixture {
protected:
    void TearDown() override
    {
        Widget::enableDpadNavigation(false);
        SceneGLFixture::TearDown();
    }
    host::EGLView* view() { return static_cast<GLViewImpl*>(director->getOpenGLView())->getHostView(); }
    void press(unsigned long keySym)
    {
        view()->keyEvent(keySym, true);
        view()->keyEvent(keySym, false);
    }
    static Widget* item(const char* name)
    {
        Widget* w = Widget::create();
        w->ignoreContentAdaptWithSize(false);
        w->setContentSize(Size(10, 10));
        w->setName(name);
        w->setFocusEnabled(true);
        return w;
    }
    static std::string focused()
    {
        Widget* w = Widget::getCurrentFocusedWidget();
        return w ? w->getName() : "(none)";
    }
};

TEST_F(HostKeysTest, ArrowKeysReachScriptsWithTheirCodesAndOtherKeysDoNot)
{
    std::vector<std::pair<int, bool>> seen;
    auto* listener = EventListenerKeyboard::create();
    listener->keyPressed = [&](EventKeyboard::KeyCode code, Event*) { seen.emplace_back(int(code), true); };
    listener->keyReleased = [&](EventKeyboard::KeyCode code, Event*) { seen.emplace_back(int(code), false); };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    const struct {
        unsigned long keySym;
        int code; // 0: not delivered
    } keys[] = {{0xFF51, 159}, {0xFF53, 160}, {0xFF52, 161}, {0xFF54, 162}, // Left Right Up Down
                {0xFF96, 159}, {0xFF98, 160}, {0xFF97, 161}, {0xFF99, 162}, // the keypad's
                {'a', 0},      {0xFF0D, 0},   {0xFF50, 0}}; // a letter, Return, Home
    for (const auto& key : keys) {
        seen.clear();
        press(key.keySym);
        if (key.code)
            EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{key.code, true}, {key.code, false}})) << key.keySym;
        else
            EXPECT_TRUE(seen.empty()) << key.keySym;
    }
    view()->pollEvents(); // an off-screen surface has no window keys: nothing happens
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(HostKeysTest, KeysTypeOnlyWhileTheViewTakesText)
{
    std::string typed;
    view()->setTextInputHandler(
        {[&typed](const char* text, std::size_t length) { typed.append(text, length); }, [&typed] { typed += "<"; }});
    view()->keyEvent('a', true, "a");
    EXPECT_EQ(typed, "") << "no text input was asked for";

    director->getOpenGLView()->setIMEKeyboardState(true);
    view()->keyEvent('a', true, "a");
    view()->keyEvent('a', false); // releases type nothing
    view()->keyEvent(0xE9, true, "\xc3\xa9");
    view()->keyEvent(0xFF08, true); // BackSpace
    view()->keyEvent(0xFF0D, true); // Return
    view()->keyEvent(0xFFE1, true); // Shift: no text
    view()->keyEvent(0xFF51, true); // Left goes to the key path, not the text
    EXPECT_EQ(typed, "a\xc3\xa9<\n");

    director->getOpenGLView()->setIMEKeyboardState(false);
    view()->keyEvent('b', true, "b");
    EXPECT_EQ(typed, "a\xc3\xa9<\n");
}

TEST_F(HostKeysTest, ArrowKeysMoveTheWidgetFocus)
{
    HBox* row = HBox::create(Size(20, 10));
    Widget *a = item("a"), *b = item("b");
    row->addChild(a);
    row->addChild(b);
    scene->addChild(row);
    frame();
    a->requestFocus();
    Widget::enableDpadNavigation(true);
    press(0xFF53); // Right
    EXPECT_EQ(focused(), "b");
    press(0xFF96); // keypad Left
    EXPECT_EQ(focused(), "a");
    press(0xFF52); // Up: nothing above in a row
    EXPECT_EQ(focused(), "a");
}

} // namespace
