/*
 * Feeds X11 key symbols into the host view and follows them along its separate paths: to keyboard
 * listeners as key codes, to the text input handler as typed text, and to the widget focus as
 * arrow moves. Text flows only while the IME keyboard state is on, whereas listeners receive codes
 * without it. The fixture supplies director and scene, and its helpers send a press with its
 * release and name the focused widget.
 */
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
        // The switch is static, so it is turned off here for tests that do not expect arrow keys
        // to move the focus.
        Widget::enableDpadNavigation(false);
        SceneGLFixture::TearDown();
    }
    // The cast is unchecked and relies on the fixture having given the director a GLViewImpl.
    host::EGLView* view() { return static_cast<GLViewImpl*>(director->getOpenGLView())->getHostView(); }
    void press(unsigned long keySym)
    {
        view()->keyEvent(keySym, true);
        view()->keyEvent(keySym, false);
    }
    static Widget* item(const char* name)
    {
        Widget* w = Widget::create();
        // The widget must stop sizing itself by its content first, or the size set next would not
        // hold.
        w->ignoreContentAdaptWithSize(false);
        w->setContentSize(Size(10, 10));
        w->setName(name);
        w->setFocusEnabled(true);
        return w;
    }
    static std::string focused()
    {
        Widget* w = Widget::getCurrentFocusedWidget();
        // A placeholder for no focus lets a failed comparison print something instead of reading
        // through null.
        return w ? w->getName() : "(none)";
    }
};

// Each key of the keyboard arrives with its code of EventKeyboard::KeyCode;
// symbols that have none are not delivered.
TEST_F(HostKeysTest, KeysReachScriptsWithTheirCodes)
{
    std::vector<std::pair<int, bool>> seen;
    auto* listener = EventListenerKeyboard::create();
    listener->keyPressed = [&](EventKeyboard::KeyCode code, Event*) { seen.emplace_back(int(code), true); };
    listener->keyReleased = [&](EventKeyboard::KeyCode code, Event*) { seen.emplace_back(int(code), false); };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    using K = EventKeyboard::KeyCode;
    // Letters are told apart by case, but several symbols can share a code: 0xFF51 and 0xFF96 both
    // arrive as left, and '9' and 0xFFB7 both arrive as plain digits. A listener therefore cannot
    // always tell which key was used.
    const struct {
        unsigned long keySym;
        K code; // KEY_NONE: not delivered
    } keys[] = {
        {0xFF51, K::KEY_DPAD_LEFT},
        {0xFF53, K::KEY_DPAD_RIGHT},
        {0xFF52, K::KEY_DPAD_UP}, // arrows
        {0xFF54, K::KEY_DPAD_DOWN},
        {0xFF96, K::KEY_DPAD_LEFT},
        {0xFF99, K::KEY_DPAD_DOWN}, // the keypad's
        {'a', K::KEY_A},
        {'z', K::KEY_Z},
        {'A', K::KEY_CAPITAL_A},
        {'Z', K::KEY_CAPITAL_Z},
        {'0', K::KEY_0},
        {'9', K::KEY_9},
        {' ', K::KEY_SPACE},
        {'%', K::KEY_PERCENT},
        {'&', K::KEY_AMPERSAND},
        {'@', K::KEY_AT},
        {']', K::KEY_RIGHT_BRACKET},
        {'^', K::KEY_CIRCUMFLEX},
        {'_', K::KEY_UNDERSCORE},
        {'`', K::KEY_GRAVE},
        {'~', K::KEY_TILDE},
        {0xFF1B, K::KEY_ESCAPE},
        {0xFF0D, K::KEY_RETURN},
        {0xFF09, K::KEY_TAB},
        {0xFF08, K::KEY_BACKSPACE},
        {0xFFFF, K::KEY_DELETE},
        {0xFF63, K::KEY_INSERT},
        {0xFF50, K::KEY_HOME},
        {0xFF57, K::KEY_END},
        {0xFF55, K::KEY_PG_UP},
        {0xFF56, K::KEY_PG_DOWN},
        {0xFFBE, K::KEY_F1},
        {0xFFC9, K::KEY_F12},
        {0xFFE1, K::KEY_SHIFT},
        {0xFFE2, K::KEY_RIGHT_SHIFT},
        {0xFFE3, K::KEY_CTRL},
        {0xFFE4, K::KEY_RIGHT_CTRL},
        {0xFFE9, K::KEY_ALT},
        {0xFFEA, K::KEY_RIGHT_ALT},
        {0xFFE5, K::KEY_CAPS_LOCK},
        {0xFF67, K::KEY_MENU},
        {0xFF8D, K::KEY_KP_ENTER},
        {0xFFAB, K::KEY_KP_PLUS},
        {0xFFAA, K::KEY_KP_MULTIPLY},
        {0xFF9F, K::KEY_KP_DELETE},
        {0xFFB7, K::KEY_7},
        {0xFE03, K::KEY_NONE},
        {0xE9, K::KEY_NONE}, // AltGr, e acute
        {0, K::KEY_NONE},
    };
    for (const auto& key : keys) {
        seen.clear();
        press(key.keySym);
        const int code = static_cast<int>(key.code);
        if (key.code != K::KEY_NONE)
            EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{code, true}, {code, false}})) << key.keySym;
        else
            EXPECT_TRUE(seen.empty()) << key.keySym;
    }
    // By name, as --key presses them.
    seen.clear();
    for (const char* name : {"Escape", "q", "F5", "Page_Down"})
        EXPECT_TRUE(view()->pressKey(name)) << name;
    // The codes are written as plain numbers, so renumbering the enum fails here even though the
    // table above would still pass.
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, bool>>{
                  {6, true}, {6, false}, {140, true}, {140, false}, {51, true}, {51, false}, {25, true}, {25, false}}));
    seen.clear();
    // The last two names stand for symbols that have no key code, so pressKey() refuses them just
    // like names it cannot find.
    for (const char* name : {"", "NoSuchKey", "eacute", "ISO_Level3_Shift"})
        EXPECT_FALSE(view()->pressKey(name)) << name;
    EXPECT_TRUE(seen.empty());
    // The keyboard's repeats of a held key reach no listener.
    seen.clear();
    view()->keyEvent(' ', true);
    // The fourth argument marks a repeat, so the three calls yield one press and one release of
    // code 59.
    view()->keyEvent(' ', true, " ", true);
    view()->keyEvent(' ', false);
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{59, true}, {59, false}}));
    // A name typed with Shift is Shift held around its key; held keys are released apart.
    seen.clear();
    // Both names bring their own Shift (12): it goes down before the key and comes up after it.
    // With 124 and 8 held together, Shift is therefore pressed twice and released twice.
    EXPECT_TRUE(view()->holdKey("A", true));
    EXPECT_TRUE(view()->holdKey("ISO_Left_Tab", true));
    EXPECT_TRUE(view()->holdKey("A", false));
    EXPECT_TRUE(view()->holdKey("ISO_Left_Tab", false));
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, bool>>{
                  {12, true}, {124, true}, {12, true}, {8, true}, {124, false}, {12, false}, {8, false}, {12, false}}));
    view()->pollEvents(); // an off-screen surface has no window keys: nothing happens
    // The listener writes to a local vector, so it must not outlive this test.
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(HostKeysTest, KeysTypeOnlyWhileTheViewTakesText)
{
    std::string typed;
    // A deletion is written as "<" into the same string, which keeps its order relative to the
    // typed text visible.
    view()->setTextInputHandler(
        {[&typed](const char* text, std::size_t length) { typed.append(text, length); }, [&typed] { typed += "<"; }});
    view()->keyEvent('a', true, "a");
    EXPECT_EQ(typed, "") << "no text input was asked for";

    director->getOpenGLView()->setIMEKeyboardState(true);
    view()->keyEvent('a', true, "a");
    view()->keyEvent('a', false); // releases type nothing
    // The two bytes are e acute in UTF-8. The symbol has no key code, yet its text is still typed.
    view()->keyEvent(0xE9, true, "\xc3\xa9");
    view()->keyEvent(0xFF08, true); // BackSpace
    view()->keyEvent(0xFF08, true, "", true); // and its repeat
    view()->keyEvent(0xE9, true, "\xc3\xa9", true); // a repeat types again
    view()->keyEvent(0xFF0D, true); // Return
    view()->keyEvent(0xFFE1, true); // Shift: no text
    view()->keyEvent(0xFF51, true); // Left goes to the key path, not the text
    // In order: "a", e acute, two deletions from BackSpace and its repeat, e acute again, and a
    // newline from Return, which was sent without any text.
    EXPECT_EQ(typed, "a\xc3\xa9<<\xc3\xa9\n");

    director->getOpenGLView()->setIMEKeyboardState(false);
    view()->keyEvent('b', true, "b");
    EXPECT_EQ(typed, "a\xc3\xa9<<\xc3\xa9\n");
}

TEST_F(HostKeysTest, ArrowKeysMoveTheWidgetFocus)
{
    HBox* row = HBox::create(Size(20, 10));
    Widget *a = item("a"), *b = item("b");
    row->addChild(a);
    row->addChild(b);
    scene->addChild(row);
    // Runs a frame so that the row is laid out, with a on the left and b on the right, before the
    // focus moves between them.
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
