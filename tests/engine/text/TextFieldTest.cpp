/*
 * Drives a TTF text field as the platform keyboard does, through the IME dispatcher, and also by
 * direct calls, then compares the text the field stores with the text its label shows. The two
 * differ for placeholders, passwords and the cursor mark, so most checks look at both. Fields come
 * from the autorelease pool: a test that drains the pool midway must first give the field another
 * owner. The last two tests destroy an attached field and check that the dispatcher keeps no
 * pointer to it.
 */
#include "TextTestSupport.h"

#include "engine/text/FontAtlasCache.h"
#include "engine/text/TextFieldTTF.h"
#include "tests/engine/renderer/RendererFixture.h"

#include <string>
#include <vector>

namespace ge {
namespace test {

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Logs each request before answering it, so a vetoed call is recorded as well. Returning true
// refuses the change and false lets it go ahead.
struct Recorder : TextFieldDelegate {
    std::vector<std::string> calls;
    bool vetoInsert = false;
    bool vetoDelete = false;
    bool onTextFieldInsertText(TextFieldTTF*, const char* text, std::size_t n) override
    {
        // Takes exactly n bytes, so the text need not end in a null at that point.
        calls.push_back("insert:" + std::string(text, n));
        return vetoInsert;
    }
    bool onTextFieldDeleteBackward(TextFieldTTF*, const char* text, std::size_t n) override
    {
        calls.push_back("delete:" + std::string(text, n));
        return vetoDelete;
    }
};

class TextFieldTest : public RendererFixture {
protected:
    // The first drain frees the fields a test left in the pool, so the atlas cache is purged after
    // its users are gone. The second frees whatever the purge itself handed to the pool, still
    // ahead of the base fixture's teardown.
    void TearDown() override
    {
        drainPool();
        FontAtlasCache::purgeCachedData();
        drainPool();
        RendererFixture::TearDown();
    }
    // The result belongs to the pool, so it lasts until the next drain unless it is retained or
    // given a parent. EXPECT_NE is used because the ASSERT macros only compile in functions that
    // return void.
    TextFieldTTF* field(bool cursor = false)
    {
        TextFieldTTF* f = TextFieldTTF::textFieldWithPlaceHolder("name", kSans, 16);
        EXPECT_NE(f, nullptr);
        if (cursor)
            f->setCursorEnabled(true);
        return f;
    }
    // The qualified call reads the label's own string, which is what gets drawn: placeholder,
    // bullets or cursor mark included.
    static std::string shown(TextFieldTTF* f) { return f->Label::getString(); }
};

} // namespace

TEST_F(TextFieldTest, PlaceholderPasswordAndNewline)
{
    TextFieldTTF* f = field();
    EXPECT_EQ(f->getLabelKind(), Label::LabelKind::TTF);
    EXPECT_EQ(shown(f), "name");
    // Grey marks the placeholder; real text turns the label white, as checked below.
    EXPECT_EQ(f->Label::getTextColor(), Color4B(127, 127, 127, 255));
    ASSERT_TRUE(f->attachWithIME());
    // The GL view's text entry reaches the field through the dispatcher.
    IMEDispatcher::instance()->dispatchInsertText("ab\ncd", 5);
    EXPECT_EQ(f->getString(), "ab");
    EXPECT_FALSE(f->isAttachedWithIME()); // the newline detached it; "cd" is lost
    f->setPasswordEnabled(true);
    f->setString("abc");
    // One three-byte UTF-8 bullet for each of the three characters.
    EXPECT_EQ(shown(f), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_EQ(f->Label::getTextColor(), Color4B(255, 255, 255, 255));
    // A new password style redraws the text already there, without another setString.
    f->setPasswordStyleText("*");
    EXPECT_EQ(shown(f), "***");
    // Empty text brings the placeholder back unmasked, although password mode is still on.
    f->setString("");
    EXPECT_EQ(shown(f), "name");
    EXPECT_EQ(f->getCharCount(), 0u);
}

TEST_F(TextFieldTest, CursorEditingAndBlinking)
{
    TextFieldTTF* f = field(true);
    ASSERT_TRUE(f->attachWithIME());
    // Attached with the cursor on: an empty text shows only the cursor.
    EXPECT_EQ(shown(f), "\b|");
    // The accented letter takes two bytes, so these six bytes count as five characters; cursor
    // positions count characters too.
    f->typeText("h\xC3\xA9llo");
    EXPECT_EQ(f->getCharCount(), 5u);
    EXPECT_EQ(f->getCursorPosition(), 5u);
    EXPECT_EQ(shown(f), "h\xC3\xA9llo\b|");
    f->setCursorPosition(1);
    // Moving the cursor restarts the blink time at one second, which the blinking checks below
    // rely on.
    EXPECT_FLOAT_EQ(f->getCursorBlinkTime(), 1.0f);
    // The cursor stands after "h", so that letter goes and the position drops from 1 to 0.
    f->deleteBackward();
    EXPECT_EQ(f->getString(), "\xC3\xA9llo");
    EXPECT_EQ(f->getCursorPosition(), 0u);
    f->deleteBackward(); // at position 0 nothing goes
    EXPECT_EQ(f->getString(), "\xC3\xA9llo");
    f->typeText("H");
    EXPECT_EQ(f->getString(), "H\xC3\xA9llo");
    f->controlKey(24); // end
    EXPECT_EQ(f->getCursorPosition(), 5u);
    // Left moves from 5 to 4, so deleting forward takes the "o" at index 4.
    f->controlKey(26); // left
    f->controlKey(46); // delete forward
    EXPECT_EQ(f->getString(), "H\xC3\xA9ll");
    // A text of another length puts the cursor at its end; the same length keeps it.
    f->setCursorPosition(2);
    f->setString("abcdefg");
    EXPECT_EQ(f->getCursorPosition(), 7u);
    f->setCursorPosition(2);
    f->setString("gfedcba");
    EXPECT_EQ(f->getCursorPosition(), 2u);

    // Blinking: visible for a second after an edit, then half a second each way.
    f->getContentSize();
    // With the cursor at 2 the label holds "gf\b|edcba": the backspace is index 2 and the bar
    // index 3.
    Sprite* cursor = f->getLetter(3);
    ASSERT_NE(cursor, nullptr);
    f->update(0.5f);
    EXPECT_EQ(cursor->getOpacity(), 255);
    // 1.1 seconds have now passed since the cursor was moved, which is beyond the visible second.
    f->update(0.6f);
    EXPECT_EQ(cursor->getOpacity(), 0);
    f->update(0.5f);
    EXPECT_EQ(cursor->getOpacity(), 255);
    EXPECT_TRUE(f->detachWithIME());
    EXPECT_EQ(shown(f), "gfedcba");
}

TEST_F(TextFieldTest, DelegateVetoesAndSeesTheLastCharacter)
{
    TextFieldTTF* f = field(true);
    Recorder recorder;
    f->setDelegate(&recorder);
    f->setString("xy\xC3\xA9");
    ASSERT_TRUE(f->attachWithIME());
    f->setCursorPosition(0);
    f->deleteBackward();
    // The delegate is asked even though the cursor at 0 leaves nothing to delete, and it gets both
    // bytes of the character.
    EXPECT_EQ(recorder.calls.back(), "delete:\xC3\xA9"); // asked about the last character
    EXPECT_EQ(f->getString(), "xy\xC3\xA9");
    recorder.vetoInsert = true;
    f->typeText("zz\n");
    EXPECT_EQ(f->getString(), "xy\xC3\xA9");
    EXPECT_TRUE(f->isAttachedWithIME()); // the veto dropped the newline too
    recorder.vetoInsert = false;
    recorder.vetoDelete = true;
    // Behind the last character a deletion would succeed, so only the veto can explain the
    // unchanged text.
    f->setCursorPosition(3);
    f->deleteBackward();
    EXPECT_EQ(f->getString(), "xy\xC3\xA9");
    // The field stays in the pool until TearDown, longer than the recorder on this stack, so the
    // pointer is cleared first.
    f->setDelegate(nullptr);
}

TEST_F(TextFieldTest, ADelegateMayRemoveTheFieldWhileItTypes)
{
    // Returning false lets the insertion continue, so the field still has work to do after its
    // owner has dropped it.
    struct Remover : TextFieldDelegate {
        bool onTextFieldInsertText(TextFieldTTF* sender, const char*, std::size_t) override
        {
            sender->removeFromParent(); // the parent held the last reference
            return false;
        }
    } remover;
    Node* parent = Node::create();
    // Keeps the parent through the drain below, which leaves the field owned by its parent alone.
    parent->retain();
    TextFieldTTF* f = field();
    parent->addChild(f);
    drainPool();
    f->setDelegate(&remover);
    ASSERT_TRUE(f->attachWithIME());
    // The newline makes the field both insert and detach after the callback has removed it.
    IMEDispatcher::instance()->dispatchInsertText("x\n", 2);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_FALSE(IMEDispatcher::instance()->isAnyDelegateAttachedWithIME());
    parent->release();
}

TEST_F(TextFieldTest, AFieldDestroyedWhileTypingLetsGoOfTheKeyboard)
{
    TextFieldTTF* f = field();
    // This reference outlives the drain, so the release below is what destroys the field while it
    // is still attached.
    f->retain();
    ASSERT_TRUE(f->attachWithIME());
    drainPool();
    f->release();
    EXPECT_FALSE(IMEDispatcher::instance()->isAnyDelegateAttachedWithIME());
    // With nothing attached the text must go nowhere; a pointer left in the dispatcher would reach
    // a freed field here.
    IMEDispatcher::instance()->dispatchInsertText("late", 4);
}

} // namespace test
} // namespace ge
