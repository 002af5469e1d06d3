/*
 * Drives the IME dispatcher through scripted delegates and checks who holds the keyboard after
 * each attach, detach or destruction. The delegates and the tests share one call log, so a test
 * compares the exact order in which the dispatcher asked and told its delegates. The fixture
 * empties that log before each test, and tests empty it again midway to look at a single step.
 * Hooks in the delegates let a test destroy one in the middle of a dispatcher call. The last test
 * goes through a view without a window, to cover the path from platform input to delegate.
 */
#include "tests/engine/text/TextTestSupport.h"

#include "engine/platform/GLView.h"
#include "engine/platform/IMEDispatcher.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ge {
namespace test {

namespace {

// Entries have the form name.event, in call order. The tests compare the whole vector, so an extra
// call fails them just as a missing one does.
std::vector<std::string> g_calls;

// A delegate whose answers are fixed at construction and which logs most of what it is asked or
// told. Inserted and deleted text is not logged; it shows only in the text member.
class Delegate : public IMEDelegate {
public:
    explicit Delegate(std::string name, bool mayAttach = true, bool mayDetach = true)
        : _name(std::move(name)), _mayAttach(mayAttach), _mayDetach(mayDetach)
    {}
    std::string text;
    std::function<void()> onDidDetach;
    // Run last in the answer: they may destroy this delegate.
    std::function<void()> onCanAttach;
    std::function<void()> onCanDetach;

protected:
    bool canAttachWithIME() override
    {
        g_calls.push_back(_name + ".canAttach");
        // The answer is copied before the hook runs, because the hook may destroy this object and
        // a member read after that would touch freed memory.
        const bool may = _mayAttach;
        if (onCanAttach)
            onCanAttach();
        return may;
    }
    bool canDetachWithIME() override
    {
        g_calls.push_back(_name + ".canDetach");
        const bool may = _mayDetach;
        // Nothing after this call may use a member, for the same reason as in canAttachWithIME.
        if (onCanDetach)
            onCanDetach();
        return may;
    }
    void didAttachWithIME() override { g_calls.push_back(_name + ".didAttach"); }
    void didDetachWithIME() override
    {
        g_calls.push_back(_name + ".didDetach");
        if (onDidDetach)
            onDidDetach();
    }
    void insertText(const char* bytes, std::size_t length) override { text.append(bytes, length); }
    void deleteBackward() override
    {
        // Calling pop_back on an empty string is undefined, hence the test. One call removes one
        // byte, not one character.
        if (!text.empty())
            text.pop_back();
    }
    const std::string& getContentText() override { return text; }
    void keyboardWillShow(KeyboardNotificationInfo& info) override
    {
        g_calls.push_back(_name + ".willShow");
        // Copied, so that a test can look at the values once the notification is over.
        lastInfo = info;
    }
    void keyboardDidHide(KeyboardNotificationInfo&) override { g_calls.push_back(_name + ".didHide"); }

public:
    KeyboardNotificationInfo lastInfo;

private:
    std::string _name;
    bool _mayAttach;
    bool _mayDetach;
};

// A view with no window behind it. The frame is twice the design size on both axes (200 to 100,
// 100 to 50), so two window pixels make one design point.
class HeadlessView : public GLView {
public:
    HeadlessView()
    {
        setFrameSize(200, 100);
        setDesignResolutionSize(100, 50, ResolutionPolicy::EXACT_FIT);
    }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

class IMEDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    // One instance serves all the tests, so a delegate still attached at the end of one test would
    // be seen by the next. The delegates here leave the dispatcher when they are destroyed.
    IMEDispatcher* ime = IMEDispatcher::instance();
};

} // namespace

TEST_F(IMEDispatcherTest, AttachAsksTheHolderThenTheNewcomerAndTellsTheOldHolderLast)
{
    Delegate a("a"), b("b");
    EXPECT_TRUE(a.attachWithIME());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.canAttach", "a.didAttach"}));
    g_calls.clear();
    // The holder again: true, nothing asked.
    EXPECT_TRUE(a.attachWithIME());
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(b.attachWithIME());
    // Both questions come before either notice, so a refusal can still stop the change without
    // anyone having been told of it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.canDetach", "b.canAttach", "a.didDetach", "b.didAttach"}));
    EXPECT_EQ(ime->getAttachedDelegate(), &b);
    EXPECT_FALSE(a.detachWithIME()); // not the holder
    EXPECT_TRUE(b.detachWithIME());
    EXPECT_FALSE(ime->isAnyDelegateAttachedWithIME());
}

TEST_F(IMEDispatcherTest, RefusalsChangeNothing)
{
    // On the heap because the test destroys it while it holds the keyboard, the one way to take it
    // from a delegate that refuses to detach.
    auto stubborn = std::make_unique<Delegate>("s", true, false);
    Delegate shy("y", false), other("o");
    ASSERT_TRUE(stubborn->attachWithIME());
    g_calls.clear();
    EXPECT_FALSE(other.attachWithIME());
    // The newcomer is not asked when the holder may not leave.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"s.canDetach"}));
    EXPECT_FALSE(stubborn->detachWithIME());
    EXPECT_EQ(ime->getAttachedDelegate(), stubborn.get());

    Delegate holder("h");
    stubborn.reset(); // leaves the list silently while holding
    EXPECT_FALSE(ime->isAnyDelegateAttachedWithIME());
    ASSERT_TRUE(holder.attachWithIME());
    g_calls.clear();
    // Here the holder agrees and the newcomer declines. Neither didDetach nor didAttach may be
    // logged, since the holder keeps its place.
    EXPECT_FALSE(shy.attachWithIME());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"h.canDetach", "y.canAttach"}));
    EXPECT_EQ(ime->getAttachedDelegate(), &holder);
}

TEST_F(IMEDispatcherTest, AnAnswerThatDestroysADelegateLeavesTheKeyboardWithOneThatLives)
{
    enum Who {
        HOLDER,
        NEWCOMER
    };
    // One row for each pairing of who is asked and who is destroyed by the answer.
    struct Case {
        const char* what;
        Who asked; // the holder is asked canDetach, the newcomer canAttach
        Who destroyed;
        bool attached; // what the newcomer's attach returns
        bool holderKeepsIt;
    };
    const Case cases[] = {
        {"the holder destroys itself", HOLDER, HOLDER, true, false},
        {"the holder destroys the newcomer", HOLDER, NEWCOMER, false, true},
        {"the newcomer destroys the holder", NEWCOMER, HOLDER, true, false},
        {"the newcomer destroys itself", NEWCOMER, NEWCOMER, false, false},
    };
    for (const Case& c : cases) {
        auto holder = std::make_unique<Delegate>("h");
        auto newcomer = std::make_unique<Delegate>("n");
        ASSERT_TRUE(holder->attachWithIME());
        // A reference to the owning pointer, not to the delegate: the hook resets the owner
        // itself, so holder or newcomer reads as null afterwards.
        std::unique_ptr<Delegate>& doomed = c.destroyed == HOLDER ? holder : newcomer;
        if (c.asked == HOLDER)
            holder->onCanDetach = [&doomed] { doomed.reset(); };
        else
            newcomer->onCanAttach = [&doomed] { doomed.reset(); };
        // Taken before the call, since newcomer may be null once it returns. The address is
        // compared below only in rows where the newcomer lives.
        Delegate* n = newcomer.get();
        EXPECT_EQ(n->attachWithIME(), c.attached) << c.what;
        // Worked out after the attach, when holder.get() already reflects what the hook did.
        IMEDelegate* expected = c.attached ? n : c.holderKeepsIt ? holder.get() : nullptr;
        EXPECT_EQ(ime->getAttachedDelegate(), expected) << c.what;
    }

    // Detaching: the holder destroyed by its own answer is not told it left.
    auto holder = std::make_unique<Delegate>("h");
    ASSERT_TRUE(holder->attachWithIME());
    holder->onCanDetach = [&holder] { holder.reset(); };
    g_calls.clear();
    EXPECT_FALSE(holder->detachWithIME());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"h.canDetach"}));
    EXPECT_FALSE(ime->isAnyDelegateAttachedWithIME());
}

TEST_F(IMEDispatcherTest, TextGoesToTheHolderOnlyAndDiesWithIt)
{
    auto typist = std::make_unique<Delegate>("t");
    Delegate bystander("b");
    ime->dispatchInsertText("lost", 4); // nobody holds the keyboard
    ASSERT_TRUE(typist->attachWithIME());
    ime->dispatchInsertText("hey", 3);
    // Neither the zero length nor the null pointer on the next line may add text. The null must be
    // stopped before it reaches the delegate, whose append would read five bytes from it. "hey"
    // then loses one byte and leaves "he".
    ime->dispatchInsertText("x", 0);
    ime->dispatchInsertText(nullptr, 5);
    ime->dispatchDeleteBackward();
    EXPECT_EQ(typist->text, "he");
    EXPECT_EQ(ime->getContentText(), "he");
    EXPECT_TRUE(bystander.text.empty());
    // Destruction releases the keyboard without passing it on, so the text sent below must not
    // land in the bystander.
    typist.reset();
    EXPECT_FALSE(ime->isAnyDelegateAttachedWithIME());
    ime->dispatchInsertText("after", 5);
    ime->dispatchDeleteBackward();
    EXPECT_TRUE(bystander.text.empty());
}

TEST_F(IMEDispatcherTest, KeyboardNotificationsReachEveryDelegateNewestFirst)
{
    Delegate first("first");
    Delegate second("second");
    // A delegate that destroys another during the walk does not break it.
    auto doomed = std::make_unique<Delegate>("doomed");
    KeyboardNotificationInfo info;
    info.duration = 0.25f;
    ime->dispatchKeyboardWillShow(info);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"doomed.willShow", "second.willShow", "first.willShow"}));
    g_calls.clear();
    ASSERT_TRUE(first.attachWithIME());
    // Runs inside second.attachWithIME(), when first is told it has left. By then doomed is gone,
    // and the next notification must skip it.
    first.onDidDetach = [&] { doomed.reset(); };
    g_calls.clear();
    EXPECT_TRUE(second.attachWithIME());
    EXPECT_EQ(doomed, nullptr);
    g_calls.clear();
    ime->dispatchKeyboardDidHide(info);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"second.didHide", "first.didHide"}));
}

TEST_F(IMEDispatcherTest, TheGLViewFeedsTheDispatcher)
{
    // Reference counted, so it is given up with release() at the end and not deleted.
    auto* view = new HeadlessView();
    Delegate field("field");
    ASSERT_TRUE(field.attachWithIME());
    // The letter h and one accented letter that takes two bytes in UTF-8. A single deletion takes
    // off only the last byte, as the delegate works on bytes.
    const std::string typed = "h\xC3\xA9";
    view->handleInsertText(typed.data(), typed.size());
    view->handleDeleteBackward();
    EXPECT_EQ(field.text, "h\xC3");
    // A keyboard 200 x 40 window pixels at the bottom: 100 x 20 design points at y 0.
    view->handleKeyboardNotification(GLView::KeyboardNotification::WILL_SHOW, Rect(0, 100, 200, 40),
                                     Rect(0, 60, 200, 40), 0.3f);
    // Window y grows downwards and design y upwards. The end rectangle reaches down to 60 + 40 =
    // 100, the bottom of the frame, which is design y 0.
    EXPECT_FLOAT_EQ(field.lastInfo.end.origin.y, 0);
    EXPECT_FLOAT_EQ(field.lastInfo.end.size.width, 100);
    EXPECT_FLOAT_EQ(field.lastInfo.end.size.height, 20);
    // The start rectangle reaches down to 140, 40 pixels below the frame, which at two pixels a
    // point gives -20.
    EXPECT_FLOAT_EQ(field.lastInfo.begin.origin.y, -20);
    EXPECT_FLOAT_EQ(field.lastInfo.duration, 0.3f);
    view->release();
}

} // namespace test
} // namespace ge
