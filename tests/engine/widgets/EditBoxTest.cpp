/*
 * Exercises the edit box from its drawn labels down to the host control behind it. Text enters as
 * it would from a keyboard, through insertText on the host view, and comes back out through the
 * delegate, the labels and the control's settings. A tap on the box opens the keyboard, and the
 * tests follow the order of reports: began, changed, ended, return. Many of them end the editing
 * in some way and check that later keys no longer reach the box and that no input delegate stays
 * attached.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/platform/host/display/EGLView.h"
#include "engine/platform/host/native-widgets/EditBoxHost.h"
#include "engine/platform/IMEDispatcher.h"
#include "engine/text/Label.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/EditBoxImplHost.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/scene/Scene.h"
#include "tests/support/LogCapture.h"

using namespace ge;
using namespace ge::ui;
using host::EditBoxHost;

namespace {

// Records what the box tells its delegate; `then` runs after each record.
struct Recorder : EditBoxDelegate {
    // One string per report, with the text after a colon for changes and ends, so a test can
    // compare the whole order in one step.
    std::vector<std::string> events;
    std::function<void(EditBox*, const std::string& event)> then;

    // The record is written before the hook runs, so the event is kept even if the hook removes
    // the box and sets off further reports from inside this one.
    void note(EditBox* box, const std::string& event)
    {
        events.push_back(event);
        if (then)
            then(box, event);
    }
    void editBoxEditingDidBegin(EditBox* box) override { note(box, "began"); }
    void editBoxTextChanged(EditBox* box, const std::string& text) override { note(box, "changed:" + text); }
    void editBoxEditingDidEnd(EditBox* box) override { note(box, std::string("ended:") + box->getText()); }
    void editBoxReturn(EditBox* box) override { note(box, "return"); }
};

// Sets a flag when it dies: a child that tells when its edit box is gone.
struct Sentinel : Node {
    // Must point to a flag before the node dies, because the destructor writes through it without
    // a check. The flag has to outlive the node.
    bool* gone = nullptr;
    ~Sentinel() override { *gone = true; }
};

class EditBoxTest : public ImageFileFixture {
protected:
    // The box covers x 2 to 62 and y 22 to 52, measured from the lower left, which leaves room
    // below it for touches that miss.
    static constexpr float kX = 2, kY = 22, kW = 60, kH = 30;

    // A 60 x 30 box on a dark blue background, lower left corner at (2, 22),
    // in the scene, its delegate the recorder.
    EditBox* makeBox()
    {
        EditBox* box = EditBox::create(Size(kW, kH), image(8, 8, 0, 0, 96, "field.png"));
        EXPECT_NE(box, nullptr);
        box->setAnchorPoint(Vec2::ZERO);
        box->setPosition(Vec2(kX, kY));
        box->setDelegate(&recorder);
        // The scene holds the box from here on; a test that takes it out and still wants to use it
        // must retain it first.
        scene->addChild(box);
        frame();
        return box;
    }
    void tap()
    {
        // Aims at the centre of the box as makeBox places it, (32, 37). A test that moves the box
        // must keep this point inside it or open the keyboard another way.
        TouchSender touch;
        touch.began(kX + kW / 2, kY + kH / 2);
        touch.ended(kX + kW / 2, kY + kH / 2);
    }
    // Typing as the host's view delivers it.
    host::EGLView* view() { return static_cast<GLViewImpl*>(director->getOpenGLView())->getHostView(); }
    void type(const std::string& text) { view()->insertText(text); }
    // The labels belong to the implementation behind the box, not to its public interface, so the
    // tests reach them through a downcast. It holds as long as that implementation derives from
    // EditBoxImplCommon.
    static Label* textLabel(EditBox* box) { return static_cast<EditBoxImplCommon*>(box->getImpl())->getTextLabel(); }
    static Label* placeholderLabel(EditBox* box)
    {
        return static_cast<EditBoxImplCommon*>(box->getImpl())->getPlaceholderLabel();
    }

    // The box's pixels: how many show the text colour (white) and how many
    // the placeholder grey (166); anti-aliased edges are neither.
    struct Ink {
        int white = 0, grey = 0;
    };
    Ink ink()
    {
        frame();
        Ink result;
        const std::vector<uint8_t> pixels = test::readPixels(int(kX), int(kY), int(kW), int(kH));
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
            // Four bytes make a pixel, and the alpha byte is skipped. White needs all three
            // channels above 200. Grey needs red from 141 to 189 with green and blue close to it,
            // so (166, 166, 166) counts while the (0, 0, 96) background and red text count as
            // neither.
            if (r > 200 && g > 200 && b > 200)
                ++result.white;
            else if (r > 140 && r < 190 && std::abs(r - g) < 6 && std::abs(r - b) < 10)
                ++result.grey;
        }
        return result;
    }
    std::vector<uint8_t> boxPixels()
    {
        frame();
        return test::readPixels(int(kX), int(kY), int(kW), int(kH));
    }

    Recorder recorder;
    // A second delegate for the test with two boxes, so that their reports do not mix.
    Recorder other;
};

using Events = std::vector<std::string>;

TEST_F(EditBoxTest, DrawsThePlaceholderUntilThereIsTextThenTheText)
{
    EditBox* box = makeBox();
    EXPECT_EQ(box->getDescription(), "EditBox");
    const Ink blank = ink();
    EXPECT_EQ(blank.white + blank.grey, 0) << "an empty box without placeholder shows no text";
    box->setPlaceHolder("name");
    const Ink empty = ink();
    // A handful of pixels is enough: the exact number depends on how the font is rasterised, so
    // the tests ask only whether a colour is there.
    EXPECT_GT(empty.grey, 5) << "the placeholder in grey";
    EXPECT_EQ(empty.white, 0);

    box->setText("Hello");
    const Ink text = ink();
    EXPECT_GT(text.white, 5) << "the text in white";
    EXPECT_EQ(text.grey, 0) << "the placeholder is gone";

    box->setFontColor(Color3B(255, 0, 0));
    // Red text has green and blue near 0 and so fails the white test, although the text is still
    // drawn.
    EXPECT_EQ(ink().white, 0) << "the font colour replaces the white";

    box->setText("");
    EXPECT_GT(ink().grey, 5) << "emptied, the placeholder is back";
}

TEST_F(EditBoxTest, PasswordShowsOneDotPerByte)
{
    EditBox* box = makeBox();
    box->setText("abc");
    const std::vector<uint8_t> plain = boxPixels();
    // The dots are first drawn as ordinary text to get a reference picture. The password drawing
    // must match it pixel for pixel.
    box->setText("\xe2\x97\x8f\xe2\x97\x8f\xe2\x97\x8f"); // three dots, typed as text
    const std::vector<uint8_t> dots = boxPixels();
    // If both texts looked the same, the comparison below would prove nothing.
    ASSERT_NE(plain, dots);

    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    box->setText("abc");
    EXPECT_EQ(boxPixels(), dots) << "the password is drawn as three dots";
    EXPECT_STREQ(box->getText(), "abc") << "the text itself is kept";

    // Dots are counted in bytes, not letters: three letters of two bytes each give 3 x 2 = 6 dots.
    box->setText("\xc3\xa9\xc3\xa9\xc3\xa9"); // three two-byte letters
    std::string six;
    for (int i = 0; i < 6; ++i)
        six += "\xe2\x97\x8f";
    EXPECT_EQ(textLabel(box)->getString(), six);
}

TEST_F(EditBoxTest, TypingThroughTheViewReachesTheOpenBoxOnly)
{
    EditBox* box = makeBox();
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    type("lost"); // nobody holds the keyboard
    EXPECT_STREQ(box->getText(), "");
    EXPECT_TRUE(recorder.events.empty());

    tap();
    EXPECT_TRUE(box->isEditing());
    EXPECT_EQ(IMEDispatcher::instance()->getAttachedDelegate() != nullptr, true);
    type("hi");
    view()->deleteBackward();
    type("o");
    // One insertText call makes one report however long its text is: "hi" is reported once, not
    // letter by letter. Deleting is reported as a change too.
    EXPECT_EQ(recorder.events, (Events{"began", "changed:hi", "changed:h", "changed:ho"}));
    EXPECT_EQ(textLabel(box)->getString(), "ho") << "the label follows the typed text";
    EXPECT_GT(ink().white, 5) << "and is drawn while editing";

    recorder.events.clear();
    // The text in front of the line break goes in first and is reported, then the break ends the
    // editing. It does not become part of the text.
    type("!\n"); // the return key ends a single-line box
    EXPECT_EQ(recorder.events, (Events{"changed:ho!", "ended:ho!", "return"}));
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(IMEDispatcher::instance()->isAnyDelegateAttachedWithIME()) << "the keyboard is given back";
    type("more");
    EXPECT_STREQ(box->getText(), "ho!");
}

TEST_F(EditBoxTest, KeysAreFilteredAndCapitalisedAsTheInputModeAndFlagSay)
{
    using Mode = EditBox::InputMode;
    using Flag = EditBox::InputFlag;
    // Each row gives the keys and the text that must remain. DECIMAL keeps digits and the point,
    // so "1a2.3-4 5" becomes "12.345". A sentence starts only where a space follows the mark:
    // "a.b" gives "A.b", but the word after "e.g. " gets a capital. LOWERCASE_ALL_CHARACTERS
    // leaves "aBc" as typed, and capitalising leaves the two-byte letter alone.
    const struct {
        Mode mode;
        Flag flag;
        const char* typed;
        const char* text;
    } cases[] = {
        {Mode::DECIMAL, Flag::LOWERCASE_ALL_CHARACTERS, "1a2.3-4 5", "12.345"},
        {Mode::NUMERIC, Flag::LOWERCASE_ALL_CHARACTERS, "x9.e", "9."},
        {Mode::PHONE_NUMBER, Flag::LOWERCASE_ALL_CHARACTERS, "+1 (555) 0*#", "+15550*#"},
        {Mode::EMAIL_ADDRESS, Flag::LOWERCASE_ALL_CHARACTERS, "me @ host.net", "me@host.net"},
        {Mode::SINGLE_LINE, Flag::INITIAL_CAPS_WORD, "hello big  world", "Hello Big  World"},
        {Mode::SINGLE_LINE, Flag::INITIAL_CAPS_SENTENCE, "hi. so e.g. it? yes", "Hi. So e.g. It? Yes"},
        {Mode::SINGLE_LINE, Flag::INITIAL_CAPS_SENTENCE, "a.b", "A.b"},
        {Mode::SINGLE_LINE, Flag::INITIAL_CAPS_ALL_CHARACTERS, "abc1\xc3\xa9", "ABC1\xc3\xa9"},
        {Mode::SINGLE_LINE, Flag::LOWERCASE_ALL_CHARACTERS, "aBc", "aBc"},
        {Mode::URL, Flag::SENSITIVE, "a b\tc", "a bc"},
        {Mode::ANY, Flag::LOWERCASE_ALL_CHARACTERS, "two\nlines\r\nhere", "two\nlines\nhere"},
    };
    for (const auto& c : cases) {
        EditBox* box = makeBox();
        box->setInputMode(c.mode);
        box->setInputFlag(c.flag);
        tap();
        // Key by key, as a keyboard sends them, but a line break with its CR.
        const std::string typed = c.typed;
        for (std::size_t i = 0; i < typed.size(); ++i) {
            // Finds how many bytes make one key: a CR and LF pair counts as one, and UTF-8
            // continuation bytes (binary 10xxxxxx) stay with their first byte. The two-byte letter
            // is thus sent whole instead of as two broken halves.
            std::size_t n = typed.compare(i, 2, "\r\n") == 0 ? 2 : 1;
            while (i + n < typed.size() && (static_cast<unsigned char>(typed[i + n]) & 0xC0) == 0x80)
                ++n;
            type(typed.substr(i, n));
            // The loop adds one itself, so only the remaining n - 1 bytes are skipped here.
            i += n - 1;
        }
        EXPECT_STREQ(box->getText(), c.text) << c.typed;
        EXPECT_TRUE(box->isEditing()) << c.typed << ": a multi-line box keeps editing on a line break";
        // The next row puts a new box in the same place; this one must be gone by then, so that
        // the tap and the keys reach only the new one.
        box->removeFromParent();
        drainPool();
    }
}

TEST_F(EditBoxTest, MaxLengthRefusesWhatDoesNotFit)
{
    EditBox* box = makeBox();
    // The default of 0 means no limit, as the other tests type freely without setting one.
    EXPECT_EQ(box->getMaxLength(), 0);
    box->setMaxLength(3);
    tap();
    type("ab");
    // The box does not trim the input to fit: "ab" stays instead of becoming "abc". The single
    // letter that follows still fits.
    type("cd"); // would make four: refused whole
    EXPECT_STREQ(box->getText(), "ab");
    type("c");
    type("d");
    EXPECT_STREQ(box->getText(), "abc");
}

TEST_F(EditBoxTest, AnotherInputTakingTheKeyboardEndsEditing)
{
    EditBox* first = makeBox();
    EditBox* second = makeBox();
    first->setPosition(Vec2(kX, 0));
    second->setDelegate(&other);
    first->setDelegate(&recorder);
    // Opened directly, because tap() aims at (32, 37) and this box now covers y 0 to 30.
    first->getImpl()->openKeyboard();
    type("a");
    second->getImpl()->openKeyboard();
    // Opening the second box ends the first with its full set of reports, although nobody touched
    // or closed it.
    EXPECT_EQ(recorder.events, (Events{"began", "changed:a", "ended:a", "return"}));
    EXPECT_FALSE(first->isEditing());
    EXPECT_TRUE(second->isEditing());
    type("b");
    EXPECT_STREQ(first->getText(), "a");
    EXPECT_STREQ(second->getText(), "b");
}

// A delegate that takes the box out of the scene during its own report: the
// box lives until the report is over, then goes, and the keyboard with it.
TEST_F(EditBoxTest, DelegateRemovingTheBoxDuringItsReportIsSafe)
{
    // Each pass removes the box during a different report, and so at a different depth of the
    // box's own code: on opening, on a key and on closing.
    for (const char* when : {"began", "changed:x", "ended:x"}) {
        bool gone = false;
        EditBox* box = makeBox();
        box->setInputMode(EditBox::InputMode::SINGLE_LINE);
        auto* sentinel = new Sentinel();
        sentinel->gone = &gone;
        box->addChild(sentinel);
        // The box now holds the only reference to the sentinel, so the sentinel dies with it and
        // sets the flag.
        sentinel->release();
        recorder.events.clear();
        recorder.then = [&, when](EditBox* b, const std::string& event) {
            if (event != when)
                return;
            b->removeFromParent();
            // With the scene's and the pool's references gone, only what the box holds on itself
            // during the report keeps it alive. The flag must therefore still be unset here and
            // set once the keys have been handled.
            drainPool();
            EXPECT_FALSE(gone) << when << ": still held during its report";
        };
        tap();
        type("x");
        type("\n");
        EXPECT_TRUE(gone) << when;
        EXPECT_FALSE(IMEDispatcher::instance()->isAnyDelegateAttachedWithIME()) << when;
        type("y"); // nobody left to type into
        // The hook refers to variables of this pass, so it must be cleared before they go out of
        // scope.
        recorder.then = nullptr;
        drainPool();
    }
}

TEST_F(EditBoxTest, LeavingTheSceneClosesTheKeyboard)
{
    EditBox* box = makeBox();
    // Keeps the box alive after it leaves the scene, so that its state and text can still be read.
    box->retain();
    tap();
    type("q");
    box->removeFromParent();
    EXPECT_EQ(recorder.events, (Events{"began", "changed:q", "ended:q", "return"}));
    EXPECT_FALSE(box->isEditing());
    EXPECT_STREQ(box->getText(), "q");
    box->release();
}

// However the player or the game leaves a box that edits, its editing ends
// with its reports and later keys (a Return, then the game's own keys) no
// longer go into it. A touch or click on the box itself keeps it editing.
TEST_F(EditBoxTest, EditingEndsWhenThePlayerOrTheGameLeavesTheBox)
{
    using Phase = host::EGLSurfaceContext::PointerPhase;
    // Window points, top left origin: (30, 60) lies below the box.
    auto click = [this](int button) {
        view()->pointerEvent(button, Phase::kPressed, 30, 60);
        view()->pointerEvent(button, Phase::kReleased, 30, 60);
    };
    struct Case {
        const char* how;
        std::function<void(EditBox* box)> leave;
    };
    // Ways to leave the box, by the player and by the game. Hiding the parent matters because the
    // box's own visible flag does not change then.
    const Case cases[] = {
        {"a touch outside",
         [](EditBox*) {
             TouchSender touch;
             touch.began(kX + kW / 2, kY - 10);
             touch.ended(kX + kW / 2, kY - 10);
         }},
        {"a left click outside", [&](EditBox*) { click(1); }},
        {"a middle click outside", [&](EditBox*) { click(2); }},
        {"hidden", [](EditBox* box) { box->setVisible(false); }},
        {"its parent hidden", [](EditBox* box) { box->getParent()->setVisible(false); }},
        {"removed", [](EditBox* box) { box->removeFromParent(); }},
        {"its scene replaced", // last: the fixture's scene is gone after it
         [this](EditBox*) {
             director->replaceScene(Scene::create());
             frame();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        EditBox* box = makeBox();
        // Several cases take the box out of its parent or scene, and the checks afterwards still
        // read it.
        box->retain();
        // The box moves under a panel of its own, so that one case can hide the parent without
        // touching the scene.
        Node* panel = Node::create();
        scene->addChild(panel);
        box->removeFromParent();
        panel->addChild(box);
        // Drops whatever earlier passes and the move to the panel have recorded.
        recorder.events.clear();
        tap();
        type("ada");
        tap(); // on the box: it goes on editing
        c.leave(box);
        // If the box still had the keyboard, this multi-line box would take the break and the
        // letters, and both the events and the text below would show it.
        type("\nbo4");
        EXPECT_EQ(recorder.events, (Events{"began", "changed:ada", "ended:ada", "return"}));
        EXPECT_FALSE(box->isEditing());
        EXPECT_STREQ(box->getText(), "ada");
        EXPECT_FALSE(IMEDispatcher::instance()->isAnyDelegateAttachedWithIME());
        panel->removeFromParent();
        box->release();
        drainPool();
    }
}

// A new box is multi-line: Return types a line break and editing goes on.
TEST_F(EditBoxTest, ANewBoxTakesLineBreaks)
{
    EditBox* box = makeBox();
    tap();
    // A single insertion with the break in the middle: both lines must arrive, where a single-line
    // box would stop at the break.
    type("ada\nbo");
    EXPECT_TRUE(box->isEditing());
    EXPECT_STREQ(box->getText(), "ada\nbo");
}

TEST_F(EditBoxTest, InvisibleBoxHidesLabelsAndControl)
{
    EditBox* box = makeBox();
    box->setPlaceHolder("p");
    auto* impl = static_cast<EditBoxImplHost*>(box->getImpl());
    box->setVisible(false);
    EXPECT_FALSE(textLabel(box)->isVisible());
    EXPECT_FALSE(placeholderLabel(box)->isVisible());
    EXPECT_TRUE(impl->getHost()->control().hidden);
    box->setVisible(true);
    EXPECT_TRUE(placeholderLabel(box)->isVisible()) << "the idle labels are back";
    // Becoming visible again does not switch on both labels: with no text only the placeholder
    // shows, and once there is text only the text label does.
    EXPECT_FALSE(textLabel(box)->isVisible());
    box->setText("t");
    EXPECT_TRUE(textLabel(box)->isVisible());
    EXPECT_FALSE(placeholderLabel(box)->isVisible());
}

TEST_F(EditBoxTest, RemovingAllChildrenKeepsTheIdleLabelsUsable)
{
    // Scripts see the labels as ordinary children and may empty the box;
    // its later changes still write into the labels, which must live on.
    EditBox* box = makeBox();
    // The handles are tested for null after the removal and before any use, so a destroyed label
    // fails the test instead of crashing it.
    const WeakHandle<Label> text = textLabel(box);
    const WeakHandle<Label> placeholder = placeholderLabel(box);
    box->removeAllChildren();
    drainPool();
    EXPECT_EQ(box->getChildrenCount(), 0u);
    ASSERT_NE(text.get(), nullptr);
    ASSERT_NE(placeholder.get(), nullptr);
    box->setText("hello");
    box->setPlaceHolder("name");
    // Hiding, showing and resizing also work on the labels, even though they are no longer
    // children of the box.
    box->setVisible(false);
    box->setVisible(true);
    box->setContentSize(Size(kW, kH + 4));
    EXPECT_EQ(text->getString(), "hello");
    EXPECT_EQ(placeholder->getString(), "name");
}

TEST_F(EditBoxTest, KeyboardCoveringTheBoxMovesTheViewAndHidingMovesItBack)
{
    EditBox* box = makeBox();
    box->setPosition(Vec2(2, 10));
    frame();
    GLView* glview = director->getOpenGLView();
    // The view's frame is measured with y pointing down, so moving the view up makes this value
    // smaller.
    const float top = view()->frame().origin.y;
    auto keyboard = [&](GLView::KeyboardNotification kind, float height) {
        // Window pixels, origin top left: a keyboard along the bottom edge.
        const Rect frame(0, 64 - height, 64, height);
        glview->handleKeyboardNotification(kind, frame, frame, 0.25f);
    };
    // The box now covers y 10 to 40, so the usual tap point still hits it.
    tap();
    // 4 points of allowance: the box's bottom (10) counts as 6.
    keyboard(GLView::KeyboardNotification::WILL_SHOW, 5);
    EXPECT_FLOAT_EQ(view()->frame().origin.y, top) << "a keyboard below the allowance moves nothing";
    keyboard(GLView::KeyboardNotification::WILL_SHOW, 12);
    // The view moves only as far as the overlap: a height of 12 less the box's bottom of 6 gives
    // 6. At height 5 there was no overlap.
    EXPECT_FLOAT_EQ(view()->frame().origin.y, top - 6);
    keyboard(GLView::KeyboardNotification::WILL_HIDE, 12);
    EXPECT_FLOAT_EQ(view()->frame().origin.y, top);
    (void)box;
}

TEST_F(EditBoxTest, BackgroundAndControlFrameFollowTheBox)
{
    EditBox* box = makeBox();
    // A reference to the live control, so the checks below see its values as they are after the
    // changes.
    const EditBoxHost::Control& control = static_cast<EditBoxImplHost*>(box->getImpl())->getHost()->control();
    box->setContentSize(Size(40, 24));
    box->setPosition(Vec2(10, 30));
    frame();
    EXPECT_EQ(box->getBackground()->getContentSize(), Size(40, 24));
    // The background is centred in the box: half of 40 x 24 is (20, 12).
    EXPECT_EQ(box->getBackground()->getPosition(), Vec2(20, 12));
    // Screen rectangle, y down from the top of the 64-pixel view.
    EXPECT_EQ(control.frame.origin, Vec2(10, 64 - 30 - 24));
    EXPECT_EQ(control.frame.size, Size(40, 24));
    EXPECT_EQ(textLabel(box)->getPosition(), Vec2(5, 12)) << "the labels sit 5 in, halfway up";
}

TEST_F(EditBoxTest, SettingsReachTheLabelsAndTheControl)
{
    EditBox* box = makeBox();
    const EditBoxHost::Control& control = static_cast<EditBoxImplHost*>(box->getImpl())->getHost()->control();
    // The box is 30 high, and two thirds of that is 20.
    EXPECT_FLOAT_EQ(textLabel(box)->getSystemFontSize(), 20) << "two thirds of the height at first";
    box->setFont("DejaVu Sans", 18);
    box->setFontSize(16); // keeps the name
    box->setPlaceholderFont("DejaVu Serif", 10);
    box->setPlaceholderFontName("DejaVu Sans Mono"); // keeps the size
    box->setFontColor(Color4B(1, 2, 3, 255));
    box->setPlaceholderFontColor(Color3B(4, 5, 6));
    EXPECT_EQ(textLabel(box)->getSystemFontName(), "DejaVu Sans");
    EXPECT_FLOAT_EQ(textLabel(box)->getSystemFontSize(), 16);
    EXPECT_EQ(placeholderLabel(box)->getSystemFontName(), "DejaVu Sans Mono");
    EXPECT_FLOAT_EQ(placeholderLabel(box)->getSystemFontSize(), 10);
    EXPECT_EQ(textLabel(box)->getTextColor(), Color4B(1, 2, 3, 255));
    // A colour without alpha is taken as opaque, so 255 is filled in.
    EXPECT_EQ(placeholderLabel(box)->getTextColor(), Color4B(4, 5, 6, 255));
    // The control takes the size and colour of the text label, not those of the placeholder.
    EXPECT_EQ(control.fontSize, 16);
    EXPECT_EQ(control.textColor, Color4B(1, 2, 3, 255));

    const struct {
        EditBox::KeyboardReturnType type;
        EditBoxHost::ReturnKey key;
    } returns[] = {{EditBox::KeyboardReturnType::DONE, EditBoxHost::ReturnKey::DONE},
                   {EditBox::KeyboardReturnType::SEND, EditBoxHost::ReturnKey::SEND},
                   {EditBox::KeyboardReturnType::SEARCH, EditBoxHost::ReturnKey::SEARCH},
                   {EditBox::KeyboardReturnType::GO, EditBoxHost::ReturnKey::GO},
                   {EditBox::KeyboardReturnType::DEFAULT, EditBoxHost::ReturnKey::DEFAULT}};
    // Each type must reach the control as its own key. DEFAULT comes last, when another key is
    // already set, so it has to be written too.
    for (const auto& r : returns) {
        box->setReturnType(r.type);
        EXPECT_EQ(control.returnKey, r.key) << static_cast<int>(r.type);
    }
    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    EXPECT_TRUE(control.secureTextEntry);
    // Neither text was set before, so both must still read as empty and not as null.
    box->setText(nullptr);
    box->setPlaceHolder(nullptr);
    EXPECT_STREQ(box->getText(), "") << "null texts are ignored";
    EXPECT_STREQ(box->getPlaceHolder(), "");
}

TEST_F(EditBoxTest, CloneIsAPlainWidget)
{
    EditBox* box = makeBox();
    box->setText("kept?");
    Widget* copy = box->clone();
    ASSERT_NE(copy, nullptr);
    // Cloning gives a bare Widget, so code that casts a clone back to EditBox gets null and has to
    // check for it.
    EXPECT_EQ(dynamic_cast<EditBox*>(copy), nullptr);
    EXPECT_EQ(copy->getDescription(), "Widget");
}

TEST_F(EditBoxTest, MissingBackgroundFailsWithALogLine)
{
    LogCapture logs;
    // Creation gives null instead of a box without background. The three calls cover a file that
    // does not exist, an unknown frame name and a null sprite; the log is checked for the missing
    // file.
    EXPECT_EQ(EditBox::create(Size(kW, kH), missing()), nullptr);
    EXPECT_TRUE(logs.contains("missing.png"));
    EXPECT_EQ(EditBox::create(Size(kW, kH), "no-such-frame", Widget::TextureResType::PLIST), nullptr);
    EXPECT_EQ(EditBox::create(Size(kW, kH), static_cast<Scale9Sprite*>(nullptr)), nullptr);
}

} // namespace
