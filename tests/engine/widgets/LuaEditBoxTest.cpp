/*
 * Opens an edit box with a touch, types into the host's view and compares what the script's
 * handlers logged. SetUp stores the background image and then calls makeBox, which one test calls
 * again after its handler has removed the box. A tap has to come before typing, because typed text
 * reaches the box only while it is being edited. The tab control and rich text tests share the
 * fixture, and the box stays in their scene too.
 */
#include <gtest/gtest.h>

#include <string>

#include "ImageFiles.h"
#include "LuaWidgetFixture.h"
#include "engine/platform/host/display/EGLView.h"
#include "engine/platform/IMEDispatcher.h"

using namespace ge;

namespace {

// Scripts that own an edit box, a tab control or a rich text with links,
// driven by touches and typing the way a player reaches them.
class LuaEditBoxTest : public LuaWidgetFixture<ImageFileFixture> {
protected:
    void SetUp() override
    {
        LuaWidgetFixture<ImageFileFixture>::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The path is kept in a member because makeBox reads it, both here and whenever a test
        // builds another box.
        background = image(8, 8, 0, 0, 96, "field.png");
        makeBox();
    }
    // A single-line box in the scene as the global "box".
    void makeBox()
    {
        // With its anchor at the corner, the box covers x 2 to 62 and y 20 to 50. Mode 6 makes
        // Return end the editing instead of adding a line break.
        run("box = geui.EditBox:create({width = 60, height = 30}, '" + background +
            "') box:setAnchorPoint({x = 0, y = 0}) box:setPosition({x = 2, y = 20}) "
            "box:setInputMode(6) scene:addChild(box)");
        frame();
    }
    // The point (30, 35) lies inside the box that makeBox places.
    void tap()
    {
        TouchSender touch;
        touch.began(30, 35);
        touch.ended(30, 35);
    }
    void type(const std::string& text)
    {
        // Text enters through the host's view, as keys from a real window do, and not by a direct
        // call to the IME dispatcher. The cast relies on the director's view being a GLViewImpl.
        static_cast<GLViewImpl*>(director->getOpenGLView())->getHostView()->insertText(text);
    }

    std::string background;
};

TEST_F(LuaEditBoxTest, HandlerHearsBeganChangedEndedThenReturnWithTheBox)
{
    run("box:registerScriptEditBoxHandler(function(name, sender) "
        "note(name, sender == box, tolua.type(sender), sender:getText()) end)");
    tap();
    type("ok\n");
    // The text is still empty at "began", which leaves the space before the first semicolon. The
    // line break ends the editing and is not part of the text, so "changed" comes once, with "ok".
    EXPECT_EQ(log(), "began true geui.EditBox ;changed true geui.EditBox ok;ended true geui.EditBox ok;"
                     "return true geui.EditBox ok");

    // Only the handler goes away. The box still takes input, so "x" is added to the "ok" typed
    // before.
    run("log = {} box:unregisterScriptEditBoxHandler()");
    tap();
    type("x\n");
    EXPECT_EQ(log(), "") << "an unregistered handler hears nothing";
    EXPECT_EQ(eval("return box:getText()"), "okx");
}

// As the README shows: a new box takes line breaks; a one-line field ends
// editing on Return, and a tap beside a box ends it too.
TEST_F(LuaEditBoxTest, ANewBoxIsMultiLineAndAOneLineFieldEndsOnReturn)
{
    // In this mode a line break is kept as text. One insertion of "ada\nbo" is reported in three
    // steps, "ada", "ada\n" and "ada\nbo", so a handler sees the break arrive as a change of its
    // own.
    run("box:registerScriptEditBoxHandler(function(name, sender) note(name, sender:getText()) end) "
        "box:setInputMode(geui.EditBox.InputMode.ANY)");
    tap();
    type("ada\nbo");
    // At y 5 the touch is below the box, whose lower edge is at 20.
    TouchSender beside;
    beside.began(30, 5);
    beside.ended(30, 5);
    EXPECT_EQ(log(), "began ;changed ada;changed ada\n;changed ada\nbo;ended ada\nbo;return ada\nbo");

    // The log is emptied before setText, and the expected log starts with "began", so text set by
    // the script is not reported as a change.
    run("log = {} box:setText('') box:setInputMode(geui.EditBox.InputMode.SINGLE_LINE)");
    tap();
    // The line break ends the editing at "ada", and the "bo4" after it is dropped.
    type("ada\nbo4");
    EXPECT_EQ(log(), "began ;changed ada;ended ada;return ada");
    EXPECT_EQ(eval("return box:getText()"), "ada");
}

TEST_F(LuaEditBoxTest, HandlerThatRemovesTheBoxMidEditIsSafe)
{
    // Counts the scene's children without the box. Each round must come back to this number, which
    // shows that the box was removed and nothing else was.
    const std::string others = eval("return tostring(scene:getChildrenCount() - 1)");
    for (const char* when : {"began", "changed", "ended", "return"}) {
        // Each round removes the box from inside a different callback, so the edit box code has to
        // get through the rest of that step, and any later ones, after losing its parent.
        run(std::string("log = {} box:registerScriptEditBoxHandler(function(name, sender) note(name) "
                        "if name == '") +
            when + "' then sender:removeFromParent() end end)");
        tap();
        type("a");
        type("\n");
        drainPool();
        run("collectgarbage()");
        type("b"); // the box is gone: nobody takes it
        EXPECT_FALSE(IMEDispatcher::instance()->isAnyDelegateAttachedWithIME()) << when;
        EXPECT_EQ(eval("return tostring(scene:getChildrenCount())"), others) << when;
        makeBox(); // for the next round
    }
}

TEST_F(LuaEditBoxTest, HandlerMisuseIsALuaError)
{
    // The two spaces after "EditBox" belong to the message, which is compared in full.
    EXPECT_EQ(errorOf("box:registerScriptEditBoxHandler()"),
              "geui.EditBox:registerScriptEditBoxHandler takes (function) -> nil, not (): "
              "geui.EditBox:registerScriptEditBoxHandler function of EditBox  has wrong number of arguments: 0, "
              "was expecting 1\n");
    EXPECT_EQ(errorOf("box:unregisterScriptEditBoxHandler(1)"),
              "geui.EditBox:unregisterScriptEditBoxHandler takes () -> nil, not (number): "
              "geui.EditBox:unregisterScriptEditBoxHandler function of EditBox  has wrong number of arguments: 1, "
              "was expecting 0\n");
    EXPECT_NE(errorOf("geui.EditBox.registerScriptEditBoxHandler(geui.Button:create(), print)").find("invalid 'self'"),
              std::string::npos);
    // A background image that cannot be found makes create return nil, not raise an error.
    EXPECT_EQ(eval("return tostring(geui.EditBox:create({width = 10, height = 10}, 'no-such.png'))"), "nil");
}

TEST_F(LuaEditBoxTest, TabChangedListenerGetsTheIndexAndEvent)
{
    // The listener is set after the tabs are inserted, so only the two explicit selections are
    // logged. The control has no parent here, since setSelectTab reports without a touch.
    run("tabs = geui.TabControl:create() for i = 0, 2 do "
        "tabs:insertTab(i, geui.TabHeader:create(), geui.Layout:create()) end "
        "tabs:setTabChangedEventListener(function(index, event) note(index, event) end) "
        "tabs:setSelectTab(2) tabs:setSelectTab(0)");
    EXPECT_EQ(log(), "2 0;0 0");
    EXPECT_EQ(
        errorOf("tabs:setTabChangedEventListener()"),
        "geui.TabControl:setTabChangedEventListener takes (handler: function) -> nil, not (): "
        "'setTabChangedEventListener' function of TabControl has wrong number of arguments: 0, was expecting 1\n");
    // A listener that takes the control away while it reports.
    run("log = {} scene:addChild(tabs) tabs:setTabChangedEventListener(function(index) "
        "note(index) tabs:removeFromParent() tabs = nil end) ");
    // The listener removes the control from the scene and clears the global that names it while
    // setSelectTab is still running, so the control has to last until that call returns.
    eval("tabs:setSelectTab(1)");
    drainPool();
    run("collectgarbage()");
    EXPECT_EQ(log(), "1");
}

TEST_F(LuaEditBoxTest, RichTextLinksGoToTheScriptsFunction)
{
    // The text is anchored at the scene's origin, so the tap at (2, 2) lands on the link.
    run("rich = geui.RichText:createWithXML('<a href=\"game://mail/3\">mail</a>', {}, "
        "function(url) note('open', url) end) rich:setAnchorPoint({x = 0, y = 0}) scene:addChild(rich)");
    frame();
    TouchSender touch;
    touch.began(2, 2);
    touch.ended(2, 2);
    EXPECT_EQ(log(), "open game://mail/3") << "a tap on the link reaches the function, whatever its scheme";

    EXPECT_EQ(eval("return tostring(geui.RichText:createWithXML('<b>x</b>') ~= nil)"), "true");
    // A dot call passes no class table, so the string is the first argument. That form works as
    // well, and explicit nils count as omitted arguments.
    EXPECT_EQ(eval("return tostring(geui.RichText.createWithXML('<b>x</b>', nil, nil) ~= nil)"), "true");
    // Markup with an unclosed tag gives nil, while the wrong argument types and counts below raise
    // errors.
    EXPECT_EQ(eval("return tostring(geui.RichText:createWithXML('<b>open', {}, print))"), "nil");
    EXPECT_NE(errorOf("geui.RichText:createWithXML('<b>x</b>', {}, 5)").find("invalid arguments"), std::string::npos);
    EXPECT_NE(errorOf("geui.RichText:createWithXML()").find("wrong number of arguments: 0"), std::string::npos);
}

} // namespace
