// The mistakes a new script author makes get a word instead of silence: a
// callback that is not a function, an unknown handler type, an argument of
// the wrong kind or out of an enumeration, a wrong count, a loader given a
// file it cannot use. Also the classes objects made natively reach Lua as.
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Event.h"
#include "engine/platform/Image.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Touch.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "engine/foundation/Log.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>
#include <tolua++.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The scripts run by the tests go through eval() of the base fixture, which gives back one string:
// the value the body returned, "nil" when it returned nothing, or a text starting with "error: "
// when it raised. The helpers here and the loops in the tests tell acceptance from refusal by that
// string alone. Globals a script sets, such as listener or cache, stay in the Lua state between
// eval() calls of one test, and several tests build on that.
class LuaScriptMistakes : public LuaHost {
protected:
    void SetUp() override
    {
        // The base goes first because the registration on the next line works on L, the Lua state
        // the base class holds. With the two swapped, the modules would be registered into a state
        // that is not set up yet.
        LuaHost::SetUp();
        lua_register_engine_modules(L);
    }
    void TearDown() override
    {
        // The reader is a process-wide singleton which the widgetFromJsonFile() cases bring to
        // life, so it is dropped here and the next test begins with a new one.
        ge::studio::GUIReader::destroyInstance();
        // Objects the scripts create without keeping them are held by the current autorelease
        // pool. Clearing it lets go of them between tests; some tests below do the same halfway
        // through, to get a freed object on purpose.
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // The value the body returns and what the engine logged meanwhile.
    std::pair<std::string, std::string> evalLogged(const std::string& body)
    {
        // GoogleTest allows one stdout capture at a time, so evalLogged() must not be called while
        // a test holds a capture of its own. Such a test calls eval() and reads the capture
        // itself.
        testing::internal::CaptureStdout();
        // The value is kept in a local so that the script has finished before the capture is read.
        // GetCapturedStdout() ends the capture, and lines written after that would be lost to the
        // caller.
        std::string result = eval(body);
        return {result, testing::internal::GetCapturedStdout()};
    }

    // Errors are compared by their end because the front varies: "error: ", the script's position
    // and often "invalid arguments in function '...': " come before the part a case is about. The
    // length test must come first. With a text of 3 characters and an end of 4, the unsigned 3 - 4
    // would wrap to a huge position and compare() would throw. An empty end matches any text.
    static bool endsWith(const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
    // A body and what it gives: the value it returns, or the end of its error.
    struct Result {
        const char* body;
        // There is no flag for which of the two is meant. expectResults() decides from what eval()
        // gave, so an entry reads the same for a value and for an error.
        const char* result;
    };
    // Runs each body once and picks the comparison from the outcome: an error needs to end with
    // the given text, a value has to equal it whole. A case written for an error therefore fails
    // when the call is accepted, since "nil" or a number does not equal the message. The checks
    // are EXPECT ones, so a failing case does not hide those after it.
    void expectResults(const std::vector<Result>& cases)
    {
        for (const Result& c : cases) {
            const std::string result = eval(c.body);
            // Calling rfind() with position 0 tests the start alone and does not search the rest
            // of the string, so a value that merely contains "error: " further on is still
            // compared as a value.
            if (result.rfind("error: ", 0) == 0)
                EXPECT_TRUE(endsWith(result, c.result)) << c.body << "\n" << result;
            else
                EXPECT_EQ(result, c.result) << c.body;
        }
    }
};

} // namespace

// The function named in a message is the one whose binding refused the call, which can belong to a
// base class: a Button's listener is reported under geui.Widget, a TableView's handler under
// ge.ScrollView and a ControlButton's under ge.Control. The table has to follow the class that
// holds the binding, not the class the script created.
TEST_F(LuaScriptMistakes, WrongCallbacksRaiseAnErrorNamingTheFunctionAndTheArgument)
{
    struct Case {
        const char* body;
        const char* error; // the end of the message, or "" when the call is accepted
    };
    // Two kinds of refusal are mixed here. A callback of the wrong type is reported by its Lua
    // type, and a handler type outside the known set is reported as 'number' together with what is
    // accepted: 99 fails for a touch listener where 40 to 43 are listed, 12 fails where 0 to 8
    // are, and an event mask of 0 fails because it has none of the bits 0 to 8 set.
    const Case cases[] = {
        {"geui.Button:create():addClickEventListener(nil)",
         "geui.Widget:addClickEventListener: argument #1 is 'nil'; function expected"},
        {"geui.Button:create():addClickEventListener('onClick')",
         "geui.Widget:addClickEventListener: argument #1 is 'string'; function expected"},
        {"geui.Button:create():addTouchEventListener(nil)",
         "geui.Widget:addTouchEventListener: argument #1 is 'nil'; function expected"},
        {"geui.Slider:create():addEventListener({})",
         "geui.Slider:addEventListener: argument #1 is 'table'; function expected"},
        {"geui.ListView:create():addEventListener(nil)",
         "geui.ListView:addEventListener: argument #1 is 'nil'; function expected"},
        {"ge.EventListenerTouchOneByOne:create():registerScriptHandler(nil, 40)",
         "ge.EventListenerTouchOneByOne:registerScriptHandler: argument #1 is 'nil'; function expected"},
        {"ge.EventListenerTouchOneByOne:create():registerScriptHandler(function() end, 99)",
         "ge.EventListenerTouchOneByOne:registerScriptHandler: argument #2 is 'number'; handler type (40, 41, 42, "
         "43) expected"},
        {"ge.Director:getInstance():getScheduler():scheduleScriptFunc(nil, 0, false)",
         "ge.Scheduler:scheduleScriptFunc: argument #1 is 'nil'; function expected"},
        {"ge.CallFunc:create(nil)", "ge.CallFunc:create: argument #1 is 'nil'; function expected"},
        {"ge.Node:create():registerScriptHandler(42)",
         "ge.Node:registerScriptHandler: argument #1 is 'number'; function expected"},
        {"ge.TableView:create({width = 10, height = 10}):registerScriptHandler(function() end, 12)",
         "ge.ScrollView:registerScriptHandler: argument #2 is 'number'; handler type (0 to 8) expected"},
        {"ge.TableView:create({width = 10, height = 10}):registerScriptHandler(true, 1)",
         "ge.ScrollView:registerScriptHandler: argument #1 is 'boolean'; function expected"},
        {"ge.ControlButton:create('Go', 'Arial', 20):registerControlEventHandler(function() end, 0)",
         "ge.Control:registerControlEventHandler: argument #2 is 'number'; event mask (bits 0 to 8) expected"},
        {"ScriptHandlerMgr:getInstance():registerScriptHandler(ge.Node:create(), function() end, 99)",
         "ScriptHandlerMgr:registerScriptHandler: argument #3 is 'number'; handler type expected"},
        // nil clears where the function says so; anything else is still refused there.
        {"ges.SceneReader:getInstance():setTarget(nil)", ""},
        {"ges.SceneReader:getInstance():setTarget('x')",
         "ges.SceneReader:setTarget: argument #1 is 'string'; function or nil expected"},
        {"geui.RichText:createWithXML('<font>a</font>', {}, nil)", ""},
        // Functions are taken as before.
        {"geui.Button:create():addClickEventListener(function() end)", ""},
        {"ge.EventListenerTouchOneByOne:create():registerScriptHandler(function() end, 40)", ""},
    };
    for (const Case& c : cases) {
        // The appended return runs only if the call before it did not raise, so "ok" proves
        // acceptance. The bodies can be bare calls for this reason; a body with a return of its
        // own would not parse with a second one after it.
        const std::string result = eval(std::string(c.body) + " return 'ok'");
        // An empty text marks a call that must be accepted. It needs its own branch because
        // endsWith() is true for an empty end and would let an unwanted error pass.
        if (*c.error) {
            EXPECT_TRUE(result.rfind("error: ", 0) == 0 && endsWith(result, c.error)) << c.body << "\n" << result;
        } else {
            EXPECT_EQ(result, "ok") << c.body;
        }
    }
}

// A began handler claims its touch by returning true (or a number not 0).
// What claims nothing by mistake (nothing, the string "true", a table, an
// object) is said once for each kind, however many touches it loses.
TEST_F(LuaScriptMistakes, ATouchBeganHandlerThatClaimsNothingByMistakeIsToldOnce)
{
    struct Case {
        const char* returned; // the handler's body
        bool claimed;
        // A null pointer means the engine must stay silent, which is expected for a deliberate
        // answer such as false or 0 as well as for a claimed touch.
        const char* line; // said once, or nothing
    };
    // The tail all four warnings share. It is a std::string so that the const char* of a case can
    // be joined to it with + further down.
    const std::string lost = ": the touch is not claimed, and its moved and ended handlers are not called (return "
                             "true to claim it)";
    // Lua itself counts 0, the string 'true' and an empty table as true, but the claim does not
    // follow that rule: here 1 claims, 0 declines, and a string, a table or an object claims
    // nothing and draws a warning. The empty body stands for a handler whose author forgot the
    // return.
    const Case cases[] = {
        {"return true", true, nullptr},
        {"return 1", true, nullptr},
        {"return false", false, nullptr},
        {"return 0", false, nullptr},
        {"", false, "A touch listener's began handler returned nothing"},
        {"return 'true'", false, "A touch listener's began handler returned a string, not true or false"},
        {"return {}", false, "A touch listener's began handler returned a table, not true or false"},
        {"return ge.Node:create()", false, "A touch listener's began handler returned a userdata, not true or false"},
    };
    // The touch and the event are plain native objects shared by the cases. The listener's
    // callback is called directly with them, so no dispatcher, scene or running director takes
    // part.
    ge::Touch touch;
    touch.setTouchInfo(0, 10, 20);
    ge::EventTouch event;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.returned);
        // The case's text becomes the body of the handler, registered under type 40, the began
        // type. The listener is stored in a Lua global because the native code below has to fetch
        // the same object once eval() has returned.
        ASSERT_EQ(eval(std::string("listener = ge.EventListenerTouchOneByOne:create() "
                                   "listener:registerScriptHandler(function() ") +
                       c.returned + " end, 40) return 'ok'"),
                  "ok");
        // Pushes the global, reads the native pointer out of it and pops it again, which leaves
        // the Lua stack at the same height for the next case. The pointer stays usable after the
        // pop because the autorelease pool is not cleared before TearDown().
        lua_getglobal(L, "listener");
        auto* listener = static_cast<ge::EventListenerTouchOneByOne*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        // This is an ASSERT because the loop below calls through both the pointer and its
        // callback. It also proves that registering type 40 filled in touchBegan.
        ASSERT_TRUE(listener && listener->touchBegan);
        // The capture starts after the listener has been set up, so what it holds comes from the
        // touches alone.
        LogCapture log;
        // Three touches with the same answer are what separates "said once" from "said for each
        // touch": the claim is checked on each round, the log after the last.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(listener->touchBegan(&touch, &event), c.claimed);
        // Comparing whole vectors checks the number of lines and their text together. A warning
        // repeated on the second touch, or a stray line in a silent case, makes the vectors
        // differ.
        EXPECT_EQ(log.lines(), c.line ? std::vector<std::string>{c.line + lost} : std::vector<std::string>{});
    }
}

// A touch listener tied to a node made in the call: the node goes when the
// frame's objects are let go of, and the listener with it, unheard. That is
// said once.
TEST_F(LuaScriptMistakes, AListenerOnANodeMadeInTheCallIsSaidOnceAsItGoes)
{
    // Lines that are said once are remembered beyond a single script. Forgetting them here keeps
    // this test independent of tests that ran earlier in the same process and may have drawn the
    // same line.
    ge::forgetLoggedOnce();
    // The capture is opened by hand around both rounds instead of using evalLogged(), because the
    // line is written when the pool is cleared, after the script has already returned.
    testing::internal::CaptureStdout();
    // The second round repeats the same mistake with a new node and a new listener. The single
    // line expected at the end shows that the memory of what was said is not tied to one listener.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(eval("local touch = ge.EventListenerTouchOneByOne:create() "
                       "touch:registerScriptHandler(function() return true end, 40) "
                       "ge.Director:getInstance():getEventDispatcher()"
                       ":addEventListenerWithSceneGraphPriority(touch, ge.Node:create()) return 'ok'"),
                  "ok");
        // Stands in for the end of a frame. Nothing retains the node, so clearing the pool frees
        // it before it was ever part of a running scene, and that is the moment the listener is
        // dropped.
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // The whole output is compared, so a second copy of the line from the second round would fail
    // the test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "EventDispatcher: an EventListenerTouchOneByOne added with scene-graph priority heard nothing and is "
              "gone: its node was freed before it entered a running scene (keep the node in the running scene, or "
              "give the listener a fixed priority)\n");
}

// Most entries give just the end of the message, while the first spells out the full text to pin
// the older opening that existing scripts may match on. When the wording changes, that entry shows
// whether the opening survived.
TEST_F(LuaScriptMistakes, ArgumentErrorsSayWhichArgumentAndWhatWasExpected)
{
    // An enumeration and a plain number treat a bad value differently. setOverflow() refuses 7,
    // -1, 1.5 and NaN and takes 3, while setScale(1e300) is pulled to the largest float,
    // 3.4028234663852886e38, and setTag(1e30) to the largest 32-bit int, 2147483647. NaN has no
    // nearest end of the range, so setTag(0/0) gives 0.
    const std::vector<Result> cases = {
        // The old text stays the start, so scripts that match it still do.
        {"ge.Node:create():setScale('big')",
         "invalid arguments in function 'lua_ge_Node_setScale': ge.Node:setScale: argument #1 is 'string'; number "
         "expected"},
        {"ge.Node:create():addChild(ge.Node:create(), 1, {})",
         "ge.Node:addChild: argument #3 is 'table'; number expected"},
        {"ge.Sprite:createWithSpriteFrameName({})",
         "ge.Sprite:createWithSpriteFrameName: argument #1 is 'table'; string expected"},
        // Enumerations take only their values.
        {"ge.Label:create():setOverflow(7)", "ge.Label:setOverflow: argument #1 is 'number'; ge.Label.OverflowMode "
                                             "expected"},
        {"ge.Label:create():setOverflow(-1)", "argument #1 is 'number'; ge.Label.OverflowMode expected"},
        {"ge.Label:create():setOverflow(1.5)", "argument #1 is 'number'; ge.Label.OverflowMode expected"},
        {"ge.Label:create():setOverflow(0/0)", "argument #1 is 'number'; ge.Label.OverflowMode expected"},
        {"geui.RelativeLayoutParameter:create():setAlign(-1)", "argument #1 is 'number'; "
                                                               "geui.RelativeLayoutParameter.RelativeAlign expected"},
        {"local l = ge.Label:create() l:setOverflow(3) return l:getOverflow()", "3"},
        // Numbers beyond what the parameter holds are kept within its range.
        {"local n = ge.Node:create() n:setScale(1e300) return n:getScale() == 3.4028234663852886e38", "true"},
        {"local n = ge.Node:create() n:setScale(-1e300) return n:getScale() == -3.4028234663852886e38", "true"},
        {"local n = ge.Node:create() n:setTag(1e30) return n:getTag()", "2147483647"},
        {"local n = ge.Node:create() n:setTag(0/0) return n:getTag()", "0"},
        {"ge.Director:getInstance():getScheduler():unscheduleScriptEntry(1e300) return 'ok'", "ok"},
    };
    expectResults(cases);
}

// A name an enumeration does not have raises, naming the enumeration and its
// closest names, instead of handing the script nil; rawget still sees nil.
TEST_F(LuaScriptMistakes, AMissingEnumerationNameRaisesWithTheNearestNames)
{
    // The walking case packs two checks into one number: pairs() adds 1 for each of the three
    // alignments and ipairs() would add 100 for each entry it found. The result 3 means three
    // names, no numbered entries, and that ipairs() ended at the missing [1] without setting off
    // the error. A key that is not a string is shown without quotes, as 1 or as "a table".
    const std::vector<Result> cases = {
        {"return ge.EventKeyboard.KeyCode.KEY_SPCAE",
         "ge.EventKeyboard.KeyCode has no value 'KEY_SPCAE'; nearest: KEY_SPACE"},
        {"return ge.TextHAlignment.ALIGN_CENTRE",
         "ge.TextHAlignment has no value 'ALIGN_CENTRE'; nearest: ALIGN_CENTER"},
        {"return geui.Widget.TouchEventType.END", "geui.Widget.TouchEventType has no value 'END'; nearest: ENDED"},
        {"return ge.Label.OverflowMode[1]", "ge.Label.OverflowMode has no value 1"},
        {"return ge.Label.OverflowMode[ge.Label]", "ge.Label.OverflowMode has no value a table"},
        {"return tostring(rawget(ge.EventKeyboard.KeyCode, 'KEY_SPCAE'))", "nil"},
        {"return ge.EventKeyboard.KeyCode.KEY_SPACE .. ' ' .. ge.TextHAlignment.ALIGN_CENTER", "59 1"},
        // Walking an enumeration reads it raw, as before.
        {"local n = 0 for _ in pairs(ge.TextHAlignment) do n = n + 1 end"
         " for _ in ipairs(ge.TextHAlignment) do n = n + 100 end return n",
         "3"},
        // A class that also names an enumeration keeps its own lookup.
        {"return tostring(ge.Label.create ~= nil) .. ' ' .. tostring(ge.Label.nothingHere)", "true nil"},
    };
    expectResults(cases);
    // The error points at the script's line.
    EXPECT_NE(eval("\n\nreturn ge.TextHAlignment.LEFT").find(":3: ge.TextHAlignment has no value 'LEFT'"),
              std::string::npos)
        << eval("\n\nreturn ge.TextHAlignment.LEFT");
}

// The wrong-count texts are not uniform: they differ in wording, in spacing and in what follows
// the last number (a space and a newline, a newline and a space, a newline alone, or nothing).
// Scripts may match these texts, so each is pinned as it is; a shared formatter for the bindings
// would break this test unless it kept the differences.
TEST_F(LuaScriptMistakes, EachBindingRaisesItsOwnWrongCountText)
{
    // The reported count leaves out the object before the colon: setScale(1, 2, 3) is reported as
    // 3, and load() without arguments as 0. The trailing blanks and newlines are part of the
    // comparison because the match is made at the end of the text, so an editor that trims them
    // breaks the cases.
    const std::pair<const char*, const char*> cases[] = {
        {"ge.Node:create():setScale(1, 2, 3)", "ge.Node:setScale has wrong number of arguments: 3, was expecting 1 \n"},
        {"ges.ActionTimelineCache:getInstance(1)",
         "ges.ActionTimelineCache:getInstance has wrong number of arguments: 1, was expecting 0\n "},
        {"ge.Sprite3D:createAsync('x')", "ge.Sprite3D:createAsync has wrong number of arguments: 1, was expecting 3"},
        {"ge.BuilderProxy:create():createBuilderReader():load()",
         "ge.BuilderReader:load has wrong number of arguments: 0, was expecting 1\n"},
        {"ge.BuilderProxy:create():createBuilderReader():getAnimationManager():setCallFuncForLuaCallbackNamed()",
         "ge.BuilderAnimationManager:setCallFuncForLuaCallbackNamed has wrong number of arguments: 0, was "
         "expecting 2\n"},
        {"geexp.AudioEngine:setFinishCallback(1)",
         "geexp.AudioEngine:setFinishCallback has wrong number of arguments: 1, was expecting 2\n "},
        {"ge.TableView:create()", "'create' function of TableView wrong number of arguments: 0, was expecting 1\n"},
        {"ge.TableView:create({width = 1, height = 1}):setDataSource(1)",
         "'setDataSource' function of TableView wrong number of arguments: 1, was expecting 0\n"},
        {"ge.ControlButton:create('Go', 'Arial', 20):registerControlEventHandler()",
         "ge.Control:registerControlEventHandler function of Control has wrong number of arguments: 0, was "
         "expecting 2\n"},
        {"ge.ControlButton:create('Go', 'Arial', 20):unregisterControlEventHandler()",
         "ge.Control:unregisterControlEventHandler function of Control  has wrong number of arguments: 0, was "
         "expecting 1\n"},
    };
    for (const auto& [body, text] : cases) {
        // If a binding took the wrong count without complaint, the result would be "accepted",
        // which ends with none of the texts in the table, so the case would fail.
        const std::string result = eval(std::string(body) + " return 'accepted'");
        EXPECT_TRUE(endsWith(result, text)) << body << "\n" << result;
    }
}

// The class name Lua sees decides which methods a script can call. If a native subclass without a
// binding came through under a less specific name, getString() would be missing on it. The child
// is therefore read back from getChildren(), and the cast must give an object equal to the one
// read.
TEST_F(LuaScriptMistakes, NativelyMadeObjectsReachLuaAsTheirNearestBoundClass)
{
    // Labels are made as subclasses that only the text module knows.
    EXPECT_EQ(eval(R"(
        local parent = ge.Node:create()
        parent:addChild(ge.Label:createWithSystemFont("a", "Arial", 12))
        local child = parent:getChildren()[1]
        local cast = tolua.cast(child, "ge.Label")
        return tolua.type(child) .. " " .. tostring(cast == child) .. " " .. cast:getString())"),
              "ge.Label true a");
    // Here the label is made inside the button by native code and the script never creates one, so
    // its class has to be worked out when the getter hands it over.
    EXPECT_EQ(eval("return tolua.type(ge.ControlButton:create('Go', 'Arial', 20):getTitleLabel())"), "ge.Label");
}

// A loader that fails gives the script nil and does not raise, so the log line is the one place
// where the reason can be read. The cases cover four reasons: not found, not parsed, no file name
// given and not readable.
TEST_F(LuaScriptMistakes, EveryLoaderNamesTheFileItCannotUseAndWhy)
{
    // The file has to exist with content that is no layout. Without it, the second case would stop
    // at "not found" and the "not parsed" reason would go untested.
    write("bad.csb", "not a layout");
    struct Case {
        const char* call;
        const char* logged;
    };
    const Case cases[] = {
        {"ge.StudioLoader:createNode('missing.csb')", "StudioLoader: cannot load 'missing.csb': not found"},
        {"ge.StudioLoader:createNode('bad.csb')", "StudioLoader: cannot load 'bad.csb': not parsed"},
        {"ge.Sprite3D:create('missing.c3b')", "Sprite3D: cannot load 'missing.c3b': not found"},
        {"ges.GUIReader:getInstance():widgetFromJsonFile('missing.json')",
         "GUIReader: cannot load 'missing.json': not found"},
        {"ge.PUParticleSystem3D:create('')", "PUParticleSystem3D: cannot load '': no file name given"},
        {"ge.PUParticleSystem3D:create('missing.pu')", "PUParticleSystem3D: cannot load 'missing.pu': not found"},
        {"ge.TMXTiledMap:create('')", "TMXTiledMap: cannot load '': no file name given"},
        {"ge.TMXTiledMap:create('pkg')", "TMXTiledMap: cannot load 'pkg': not readable"},
    };
    for (const Case& c : cases) {
        // tostring() turns the loader's result into text inside the script, so a loader that did
        // return an object would show up as something other than "nil".
        const auto [result, logged] = evalLogged("return tostring(" + std::string(c.call) + ")");
        EXPECT_EQ(result, "nil") << c.call;
        // The text is searched for and not compared whole, which leaves room for other lines a
        // loader may write on its way to the failure.
        EXPECT_NE(logged.find(c.logged), std::string::npos) << c.call << "\n" << logged;
    }
}

// A name from outside goes into its line with its control bytes escaped, on
// the plain lines as on those said once: a file, an animation or a pattern a
// script names, a name read from a map, a URL the HTTP client refuses. A line
// feed in it forges no second line and an escape does not reach the terminal.
TEST_F(LuaScriptMistakes, NamesFromOutsideAreWrittenEscapedOnOneLine)
{
    // The control bytes are written as character references, so they become a real line feed and a
    // real escape byte once the XML is parsed. The width of -1 is what makes the layer unusable
    // and so gets its name into a log line.
    write("named.tmx", "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"2\" "
                       "height=\"2\" tilewidth=\"8\" tileheight=\"8\">"
                       "<layer name=\"w&#10;forged&#x1b;[2J\" width=\"-1\" height=\"2\"/></map>");
    // What the log should show for the name in N: the line feed becomes the two characters \n and
    // the escape byte the four characters \x1b. The raw name has 12 characters (1 + 1 + 6 + 1 +
    // 3), which the script setting N confirms, and the escaped one has 16.
    const std::string n = "n\\nforged\\x1b[2J";
    struct Case {
        const char* body;
        // A std::string and not a pointer, since the expected lines are joined from the escaped
        // name at run time.
        std::string line;
        // Names a Lua global that the script's own callback sets to true. The HTTP request is the
        // one case that needs it, because send() returns before the failure is known; the other
        // lines are there when eval() returns.
        const char* done = nullptr; // what the test waits for, when the line comes later
    };
    // The name is placed at the start, in the middle and at the end of what each call reports, in
    // quotes and without them, since the calls build their lines in separate places. The request
    // goes to the local machine, so the case needs no outside network.
    const Case cases[] = {
        {"ge.Label:createWithTTF('hi', N .. '.ttf', 12)", "Label: font file not found: " + n + ".ttf"},
        {"ge.Sprite:create(N .. '.png')", "file not found: " + n + ".png (looked for "},
        {"ge.MotionStreak:create(1, 1, 4, {r = 255, g = 255, b = 255}, N .. '.png')",
         "MotionStreak: no texture from \"" + n + ".png\"; the streak draws nothing"},
        {"ge.StudioLoader:createNode(N .. '.csb')", "StudioLoader: cannot load '" + n + ".csb': not found"},
        {"ges.GUIReader:getInstance():widgetFromJsonFile(N .. '.json')",
         "GUIReader: cannot load '" + n + ".json': not found"},
        {"ge.ParticleSystemQuad:create(N .. '.plist')",
         "ParticleSystem: cannot read particle definition " + n + ".plist"},
        {"ge.AnimationCache:getInstance():addAnimationsWithFile(N .. '.plist')",
         "AnimationCache::addAnimationsWithFile error:" + n + ".plist not exist!"},
        {"ges.ArmatureDataManager:getInstance():addArmatureFileInfo(N .. '.dat')",
         "armature file " + n + ".dat: unknown suffix, nothing read"},
        {"ge.Sprite:create():setDisplayFrameWithAnimationName(N, 0)", "Sprite: no animation named '" + n + "'"},
        {"ge.Node:create():enumerateChildren(N .. '[', function() end)",
         "Node::enumerateChildren: invalid name pattern '" + n + "['"},
        {"ge.UserDefault:getInstance():setStringForKey(N, nil)", "UserDefault:setStringForKey('" + n + "', nil)"},
        {"ge.TMXTiledMap:create('named.tmx')",
         "TMX map: layer w\\nforged\\x1b[2J has an unusable size -1 x 2 or offset 0, 0"},
        {"x = ge.XMLHttpRequest:new() x:registerScriptHandler(function() answered = true end) "
         "x:open('GET', 'http://127.0.0.1:1/' .. N) x:send()",
         "XMLHttpRequest: GET http://127.0.0.1:1/" + n + " failed: ", "answered"},
    };
    // The director's console takes the log's lines when it is made: it is made first.
    ASSERT_EQ(eval("ge.Director:getInstance() N = 'n\\nforged\\27[2J' return #N"), "12");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A new capture for each case keeps a line written by an earlier one from satisfying a
        // later check.
        LogCapture log;
        // These bodies return nothing, which eval() reports as "nil". A raised error would give a
        // text starting with "error: ", so this also checks that the mistake is logged and not
        // thrown.
        ASSERT_EQ(eval(c.body), "nil");
        // Keeps the main thread's work going until the request's handler has run. Without this
        // wait the lines would be read before the failure was logged. The ASSERT ends the test if
        // the answer does not come.
        if (c.done)
            ASSERT_TRUE(ge::test::pumpUntil([&] { return eval(std::string("return ") + c.done) == "true"; }));
        const std::vector<std::string> lines = log.lines();
        std::string all;
        // The lines are checked one by one for raw bytes and joined at the same time. An unescaped
        // line feed could split the message or sit inside one of the lines, and the joined text
        // below must still hold the expected line unbroken.
        for (const std::string& line : lines) {
            all += line + "\n";
            EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
        }
        EXPECT_NE(all.find(c.line), std::string::npos) << all;
    }
}

// A sheet, a frame name, markup, a read, a write or a setting the script
// gets wrong is said in one line naming it and why, however often the script
// repeats it; what the call gives is what it gave before. Widgets take frame
// names with texture type 1. The process runs in a folder of its own, where
// a relative write lands.
TEST_F(LuaScriptMistakes, FileAndNameMistakesAreSaidOnceNamingThemAndWhy)
{
    // One valid image is needed as the good half of several cases: a sprite that must keep its
    // known frame when a bad name is set, and a check box that has one good and one bad texture.
    ge::test::writeSolidPng((s_dir / "known.png").string(), 8, 8, ge::Color4B::RED);
    // The globals cache and folder are used by the scripts in the table below. The frame is
    // registered under the same name as its file, so 'known.png' works where a frame name is
    // wanted.
    ASSERT_EQ(eval("cache = ge.SpriteFrameCache:getInstance() "
                   "cache:addSpriteFrame(ge.SpriteFrame:create('known.png', {x = 0, y = 0, width = 8, height = 8}), "
                   "'known.png') folder = '" +
                   s_dir.string() + "' return 'ok'"),
              "ok");
    const std::string folder = s_dir.string();
    // The working folder belongs to the whole process, so it is recorded before being changed. The
    // switch lets the relative write of quick.json land inside the test's own directory.
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::create_directories(s_dir / "cwd");
    std::filesystem::current_path(s_dir / "cwd");
    // A shared pointer runs its deleter even when the pointer it holds is null, so this is a scope
    // guard: the old working folder comes back when the test ends, also when an ASSERT below
    // returns early.
    const std::shared_ptr<void> back(nullptr, [&](void*) { std::filesystem::current_path(started); });
    // canonical() resolves symbolic links, so the expected message holds the real path of the
    // folder even where the test directory is reached through a link.
    const std::string cwd = std::filesystem::canonical(s_dir / "cwd").string();
    const std::string writable = ge::FileUtils::getInstance()->getWritablePath();
    struct Case {
        const char* body;
        const char* result;
        // Built at run time, because several of the messages contain the test's folder, the
        // working folder or the writable path.
        std::string line;
    };
    // Each entry pins the fallback together with the message: a widget whose frame is missing
    // exists with a width of 0, a sprite keeps its former frame, and a failed read gives an empty
    // string or an empty map. The quick.json write does succeed and returns true; it is reported
    // because later reads do not look in the folder it went to.
    const Case cases[] = {
        {"cache:addSpriteFramesWithFile('res/atlas.plst') "
         "return tostring(cache:isSpriteFramesWithFileLoaded('res/atlas.plst'))",
         "false", "file not found: res/atlas.plst (looked for " + folder + "/res/atlas.plst"},
        {"return tostring(ge.Sprite:createWithSpriteFrameName('hero_down.png'))", "nil",
         "SpriteFrameCache: no sprite frame named hero_down.png"},
        {"local s = ge.Sprite:createWithSpriteFrameName('known.png') s:setSpriteFrame('hero_up.png') "
         "return tostring(s:getSpriteFrame() == cache:getSpriteFrameByName('known.png'))",
         "true", "SpriteFrameCache: no sprite frame named hero_up.png"},
        {"return geui.ImageView:create('icon.png', 1):getVirtualRendererSize().width", "0",
         "SpriteFrameCache: no sprite frame named icon.png"},
        {"return geui.Button:create('button.png', '', '', 1):getVirtualRendererSize().width", "0",
         "SpriteFrameCache: no sprite frame named button.png"},
        {"return geui.LoadingBar:create('bar.png', 1, 0):getVirtualRendererSize().width", "0",
         "SpriteFrameCache: no sprite frame named bar.png"},
        {"return tostring(geui.CheckBox:create('box.png', 'known.png', 1) ~= nil)", "true",
         "SpriteFrameCache: no sprite frame named box.png"},
        {"local s = geui.Slider:create() s:loadSlidBallTextureNormal('ball.png', 1) return tostring(s ~= nil)", "true",
         "SpriteFrameCache: no sprite frame named ball.png"},
        {"local l = geui.Layout:create() l:setBackGroundImage('panel.png', 1) "
         "return l:getBackGroundImageTextureSize().width",
         "0", "SpriteFrameCache: no sprite frame named panel.png"},
        {"return tostring(geui.RichText:createWithXML('first line\\n<b>second'))", "nil",
         "RichText: the markup does not parse: XML_ERROR_MISMATCHED_ELEMENT (XMLElement name=b) at line 2: "
         "\"<b>second\""},
        {"return tostring(geui.RichText:createWithXML('<colour value=\"red\">hi</colour>') ~= nil)", "true",
         "RichText: unknown tag <colour> left out"},
        {"return tostring(ge.FileUtils:getInstance():writeStringToFile('x', folder .. '/no/such/f.txt'))", "false",
         "FileUtils: cannot write " + folder + "/no/such/f.txt: No such file or directory"},
        {"return '[' .. ge.FileUtils:getInstance():getStringFromFile('slot-3.json') .. ']'", "[]",
         "file not found: slot-3.json (looked for " + folder + "/slot-3.json"},
        {"return '[' .. ge.FileUtils:getInstance():getStringFromFile(folder .. '/slot-4.json') .. ']'", "[]",
         "file not found: " + folder + "/slot-4.json"},
        {"return tostring(next(ge.FileUtils:getInstance():getValueMapFromFile('levels.plist')))", "nil",
         "file not found: levels.plist (looked for " + folder + "/levels.plist"},
        {"return tostring(ge.FileUtils:getInstance():writeStringToFile('{}', 'quick.json'))", "true",
         "FileUtils: quick.json is a relative path: it was written to " + cwd +
             "/quick.json, the process's working folder, where reads do not look; getWritablePath() .. "
             "\"quick.json\" is " +
             writable + "quick.json"},
        {"local u = ge.UserDefault:getInstance() u:setStringForKey('rpg.name', nil) "
         "return '[' .. u:getStringForKey('rpg.name', 'x') .. ']'",
         "[]",
         "UserDefault:setStringForKey('rpg.name', nil): nil is no string, so \"\" is stored; "
         "deleteValueForKey('rpg.name') removes a key"},
    };
    // Done after the setup and before the first case, so that neither the setup nor an earlier
    // test can have used up a line which is expected here.
    ge::forgetLoggedOnce();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The same body runs twice with separate captures. The first run has to produce the line,
        // and the second must give the same value with no output at all.
        const auto [first, loggedFirst] = evalLogged(c.body);
        const auto [again, loggedAgain] = evalLogged(c.body);
        EXPECT_EQ(first, c.result);
        EXPECT_EQ(again, c.result);
        const std::string logged = loggedFirst + loggedAgain;
        // This must be an ASSERT: if the line were missing, both find() and rfind() on the next
        // check would give npos, and that comparison would pass for a line that was never written.
        ASSERT_NE(logged.find(c.line), std::string::npos) << logged;
        // The first and the last position of a text agree when it occurs once, so equality means
        // one occurrence over both runs.
        EXPECT_EQ(logged.find(c.line), logged.rfind(c.line)) << "said more than once: " << logged;
        EXPECT_EQ(loggedAgain, "") << "the repeat is silent";
    }
    // The frame cache is shared by the process, so the frame added at the start is taken out again
    // and later tests do not find 'known.png' in it.
    eval("cache:removeSpriteFrames()");
}

// A value is taken in every form the reference lists for it, or refused with
// an error: points as {x = , y = } or {1, 2}, the number forms a base class
// binds by hand reach its subclasses, and a missing child is an error.
TEST_F(LuaScriptMistakes, ValuesAreTakenInTheirListedFormsOrRefused)
{
    // Results are read back through getters so that a form which is accepted but misread fails
    // too. A key left out of a point counts as 0, so {y = 4} gives "0 4". The fractions 0.25 and
    // 0.75 are exact in binary and print unchanged after being stored as a float, which a value
    // such as 0.1 would not.
    const std::vector<Result> cases = {
        {"local n = ge.Node:create() n:setPosition({10, 20}) local x, y = n:getPosition() return x .. ' ' .. y",
         "10 20"},
        {"local n = ge.Node:create() n:setPosition({x = 3, y = 4}) local x, y = n:getPosition() return x .. ' ' .. y",
         "3 4"},
        {"local n = ge.Node:create() n:setPosition({y = 4}) local x, y = n:getPosition() return x .. ' ' .. y", "0 4"},
        {"local s = ge.Sprite:create() s:setPosition({5, 6}) local x, y = s:getPosition() return x .. ' ' .. y", "5 6"},
        {"local s = ge.Sprite:create() s:setAnchorPoint(0, 1) local p = s:getAnchorPoint() return p.x .. ' ' .. p.y",
         "0 1"},
        {"local s = ge.Sprite:create() s:setAnchorPoint({0.25, 0.75}) local p = s:getAnchorPoint()"
         " return p.x .. ' ' .. p.y",
         "0.25 0.75"},
        {"local s = ge.Sprite:create() s:setContentSize(30, 40) local z = s:getContentSize()"
         " return z.width .. ' ' .. z.height",
         "30 40"},
        {"local b = geui.Button:create() b:setAnchorPoint(1, 0) local p = b:getAnchorPoint() return p.x .. ' ' .. p.y",
         "1 0"},
        {"ge.Sprite:create():setAnchorPoint('a', 0)",
         "ge.Node:setAnchorPoint: argument #1 is 'string'; number expected"},
        {"ge.Node:create():addChild(nil)", "ge.Node:addChild: argument #1 is 'nil'; ge.Node (not nil) expected"},
        {"ge.Sprite:create():addChild(nil, 1)", "ge.Sprite:addChild: argument #1 is 'nil'; ge.Node (not nil) expected"},
        {"geui.Layout:create():addChild(nil, 1, 'name')",
         "geui.Layout:addChild: argument #1 is 'nil'; ge.Node (not nil) expected"},
        {"local n = ge.Node:create() n:addChild(ge.Node:create(), 1) return n:getChildrenCount()", "1"},
    };
    expectResults(cases);
}

// Every value type the reference writes with fields also takes an array in
// field order; an array of the wrong length, an entry that is no number or
// a fraction in a 0..255 colour is an argument error naming the form.
TEST_F(LuaScriptMistakes, ValueTypesTakeTheirArrayFormInFieldOrder)
{
    // The buffer holds 64 x 32 pixels of 4 bytes, 8192 bytes in all, each 255. The sheet is real
    // so that the rectangle {32, 0, 16, 8} lies inside it: 32 + 16 is 48 of 64 across, and 8 of 32
    // down.
    std::vector<unsigned char> pixels(64 * 32 * 4, 255);
    auto* image = new ge::Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), pixels.size(), 64, 32, 8) &&
                image->saveToFile((s_dir / "sheet.png").string(), false));
    // The image was created with new and is owned by this test. It is needed just for writing the
    // file, which the scripts load again by name.
    image->release();
    // This text stops at "expected" because a plain number has no array to describe. When a table
    // has the wrong shape, the message goes on after a colon with the number of entries or the
    // entry at fault.
    const char* const sizeForm = "Size {width, height} (keys, or an array in that order) expected";
    const char* const colourRange = "colour components are whole numbers from 0 to 255 (a 0..1 colour times 255)";
    // Distinct numbers in each position show that entries land in the right fields; {1, 2, 3, 4}
    // read back in another order would differ. Left-out alpha becomes 255 for a Color4B, while
    // Color4F wants all four and takes fractions. For byte colours 0 and 255 are taken and -1, 256
    // and infinity are refused. {1, 0, 0, 1, 5, 6} is an identity transform moved by 5 and 6, so
    // just tx and ty need reading.
    const std::vector<Result> cases = {
        {"local n = ge.Node:create() n:setContentSize({100, 50}) local z = n:getContentSize()"
         " return z.width .. ' ' .. z.height",
         "100 50"},
        {"local n = ge.Node:create() n:setContentSize({width = 7, height = 8}) local z = n:getContentSize()"
         " return z.width .. ' ' .. z.height",
         "7 8"},
        {"ge.Node:create():setContentSize({100})", "argument #1 is 'table'; Size {width, height} (keys, or an array "
                                                   "in that order) expected: the array has 1 entries"},
        {"ge.Node:create():setContentSize({100, 50, 1})", "the array has 3 entries"},
        {"ge.Node:create():setContentSize({100, 'wide'})", "entry 2 (height) is a string"},
        {"ge.Node:create():setContentSize(5)", sizeForm},
        {"local s = ge.Sprite:create('sheet.png', {32, 0, 16, 8}) local r = s:getTextureRect()"
         " return r.x .. ' ' .. r.y .. ' ' .. r.width .. ' ' .. r.height",
         "32 0 16 8"},
        {"ge.Sprite:create('sheet.png', {32, 0})",
         "ge.Sprite:create: argument #2 is 'table'; Rect {x, y, width, height} (keys, or an array in that order) "
         "expected: the array has 2 entries"},
        {"local s = ge.Sprite:create() s:setTextureRect({1, 2, 3, 4}) local r = s:getTextureRect()"
         " return r.x .. ' ' .. r.y .. ' ' .. r.width .. ' ' .. r.height",
         "1 2 3 4"},
        {"local l = ge.Label:create() l:setTextColor({255, 0, 0, 255}) local c = l:getTextColor()"
         " return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a",
         "255 0 0 255"},
        {"local l = ge.Label:create() l:setTextColor({10, 20, 30}) local c = l:getTextColor()"
         " return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a",
         "10 20 30 255"},
        // Whole numbers stay whole-number colours, written as keys or not.
        {"local l = ge.Label:create() l:setTextColor({r = 1, g = 1, b = 0}) local c = l:getTextColor()"
         " return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a",
         "1 1 0 255"},
        {"ge.Label:create():setTextColor({r = 1, g = 1, b = 0.2})",
         "Color4B {r, g, b[, a]} (keys, or an array in that order; whole numbers 0 to 255) expected: Color4B field b "
         "is 0.2: colour components are whole numbers from 0 to 255 (a 0..1 colour times 255)"},
        {"ge.Label:create():setTextColor({1, 0.5, 0})", colourRange},
        {"ge.Label:create():setTextColor({1, 2})", "the array has 2 entries"},
        {"local n = ge.Node:create() n:setColor({10, 20, 30}) local c = n:getColor()"
         " return c.r .. ' ' .. c.g .. ' ' .. c.b",
         "10 20 30"},
        {"ge.Node:create():setColor({10, 20, 30, 40})",
         "Color3B {r, g, b} (keys, or an array in that order; whole numbers 0 to 255) expected: the array has 4 "
         "entries"},
        {"ge.Node:create():setColor({r = 0.5, g = 0, b = 0})", colourRange},
        // Past a byte is refused as a fraction is, not wrapped (300 would be 44).
        {"ge.Node:create():setColor({300, 0, 0})", "Color3B field r is 300: colour components are whole numbers "
                                                   "from 0 to 255"},
        {"ge.Node:create():setColor({r = 300, g = 0, b = 0})", "Color3B field r is 300: colour components are "
                                                               "whole numbers from 0 to 255"},
        {"ge.Node:create():setColor({0, -1, 0})", "Color3B field g is -1: colour components are whole numbers from "
                                                  "0 to 255"},
        {"ge.Label:create():setTextColor({0, 0, 0, 256})", "Color4B field a is 256: colour components are whole "
                                                           "numbers from 0 to 255"},
        {"ge.Label:create():setTextColor({b = -0.5, r = 0, g = 0})", "Color4B field b is -0.5: colour components "
                                                                     "are whole numbers from 0 to 255"},
        {"ge.Node:create():setColor({0, 0, math.huge})", "Color3B field b is inf: colour components are whole "
                                                         "numbers from 0 to 255"},
        {"local n = ge.Node:create() n:setColor({255, 0, 255}) local c = n:getColor()"
         " return c.r .. ' ' .. c.g .. ' ' .. c.b",
         "255 0 255"},
        {"local d = ge.DrawNode:create() d:drawDot({1, 2}, 3, {1, 0, 0.5, 1}) return 'drawn'", "drawn"},
        {"ge.DrawNode:create():drawDot({1, 2}, 3, {1, 0, 0})",
         "argument #3 is 'table'; Color4F {r, g, b, a} (keys, or an array in that order) expected: the array has 3 "
         "entries"},
        {"local n = ge.Node:create() n:setPosition3D({1, 2, 3}) local p = n:getPosition3D()"
         " return p.x .. ' ' .. p.y .. ' ' .. p.z",
         "1 2 3"},
        {"ge.Node:create():setPosition3D({1, 2})", "Vec3 {x, y, z} (keys, or an array in that order) expected: the "
                                                   "array has 2 entries"},
        {"local n = ge.Node:create() n:setRotationQuat({0, 0, 1, 0}) local q = n:getRotationQuat()"
         " return q.x .. ' ' .. q.y .. ' ' .. q.z .. ' ' .. q.w",
         "0 0 1 0"},
        {"local s = ge.Sprite:create() s:setBlendFunc({1, 0}) local b = s:getBlendFunc() return b.src .. ' ' .. b.dst",
         "1 0"},
        {"local n = ge.Node:create() n:setAdditionalTransform({1, 0, 0, 1, 5, 6})"
         " local t = n:getNodeToParentAffineTransform() return t.tx .. ' ' .. t.ty",
         "5 6"},
        {"ge.Node:create():setAdditionalTransform({a = 1, b = 0, c = 0, d = 1, tx = 5})",
         "argument #1 is 'table'; AffineTransform {a, b, c, d, tx, ty} or Mat4 (16 numbers) expected: "
         "AffineTransform needs the key ty"},
        {"local b = ge.PhysicsBody:createCircle(10, {2, 0.5, 0.25}) local s = b:getShapes()[1]"
         " return s:getDensity() .. ' ' .. s:getRestitution() .. ' ' .. s:getFriction()",
         "2 0.5 0.25"},
        {"ge.PhysicsBody:createCircle(10, {2, 0.5})",
         "invalid arguments in function "
         "'lua_ge_physics_PhysicsBody_createCircle': the array has 2 entries"},
    };
    expectResults(cases);
}

// "invalid 'self'" stays the start of the text and says which case it is:
// a method called with '.', an object of another class, a freed object, a
// userdata of no engine class.
TEST_F(LuaScriptMistakes, InvalidSelfSaysWhichCaseItIs)
{
    write("self.txt", "a file, whose closed handle holds a null first word");
    // Nothing but Lua globals refers to the two nodes. A global keeps the Lua value alive but does
    // not retain the engine object, which is the state these cases need.
    ASSERT_EQ(eval("gone = ge.Node:create() glGone = ge.GLNode:create() path = '" + (s_dir / "self.txt").string() +
                   "' return 'made'"),
              "made");
    // Frees both nodes while the globals still hold their userdata, so the calls below reach a
    // binding with an object that has gone. This must happen before the cases that use gone and
    // glGone.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    // Calling with '.' shifts the arguments: n.getTag() passes nothing, so the text says
    // "nothing", and in n.setTag(5) the 5 arrives where the object belongs, so it says "number".
    // The foreign userdata cover different contents: newproxy() has no content at all, a closed
    // file holds a null pointer and an open one a pointer that is not an engine object. The open
    // file is closed before error(e, 0) passes the message on without adding a position.
    const char* const cases[][2] = {
        {"local n = ge.Node:create() n.getTag()",
         "invalid 'self' in function 'lua_ge_Node_getTag': no ge.Node object but nothing; call it with ':' "
         "(object:getTag(...)), not '.'"},
        {"local n = ge.Node:create() n.setTag(5)",
         "invalid 'self' in function 'lua_ge_Node_setTag': no ge.Node object but number; call it with ':' "
         "(object:setTag(...)), not '.'"},
        {"ge.Label.getString(ge.Sprite:create())", "invalid 'self' in function 'lua_ge_Label_getString': an object of "
                                                   "class ge.Sprite where ge.Label was wanted; call it "
                                                   "with ':' (object:getString(...)), not '.'"},
        {"gone:getTag()",
         "invalid 'self' in function 'lua_ge_Node_getTag': this ge.Node has already been freed (released or removed "
         "and not retained)"},
        // Only an engine object's empty block is a freed one.
        {"ge.Node.getTag(newproxy())",
         "invalid 'self' in function 'lua_ge_Node_getTag': a userdata that is not a ge object where ge.Node was "
         "wanted"},
        {"local f = io.open(path) f:close() ge.Node.getTag(f)",
         "invalid 'self' in function 'lua_ge_Node_getTag': a userdata that is not a ge object where ge.Node was "
         "wanted"},
        {"local f = io.open(path) local ok, e = pcall(ge.Node.getTag, f) f:close() error(e, 0)",
         "invalid 'self' in function 'lua_ge_Node_getTag': a userdata that is not a ge object where ge.Node was "
         "wanted"},
        {"ge.Node.getTag(newproxy(true))",
         "invalid 'self' in function 'lua_ge_Node_getTag': a userdata that is not a ge object where ge.Node was "
         "wanted"},
        // Hand-written bindings share the text.
        {"gone:setContentSize(1, 2)", "invalid 'self' in function 'lua_ge_Node_setContentSize': this ge.Node has "
                                      "already been freed (released or removed and not retained)"},
        {"glGone:registerScriptDrawHandler(function() end)",
         "invalid 'self' in function 'registerScriptDrawHandler': this ge.GLNode has already been freed"},
    };
    for (const auto& c : cases) {
        const std::string result = eval(c[0]);
        // The text is searched for anywhere, since some entries give a part of the message and
        // leave out its end, such as the one for glGone.
        EXPECT_NE(result.find(c[1]), std::string::npos) << c[0] << "\n" << result;
    }
    // Drops the references to the freed nodes once they have served, and the value checks that the
    // script ran to its end.
    EXPECT_EQ(eval("gone = nil glGone = nil path = nil return 'done'"), "done");
}

// A scene (or child) freed before the director or a node is given it raises
// the error a freed object raises as self, and nil raises too: the call
// changes nothing.
TEST_F(LuaScriptMistakes, AFreedOrMissingSceneRaisesAnErrorNamingIt)
{
    // As with the freed nodes in the self test, the scene and the node are kept by globals alone,
    // and the pool clear on the next line frees them.
    ASSERT_EQ(eval("gone = ge.Scene:create() goneNode = ge.Node:create() return 'made'"), "made");
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    const std::string freed = "this ge.Scene has already been freed (released or removed and not retained)";
    // A freed scene is still reported with its own class, 'ge.Scene', because the Lua value keeps
    // its type after the object is gone. The reason follows after a colon, while for nil there is
    // no reason to add and the text ends at "expected".
    const std::string cases[][2] = {
        {"runWithScene(gone)",
         "ge.Director:runWithScene: argument #1 is 'ge.Scene'; ge.Scene (not nil) expected: " + freed},
        {"pushScene(gone)", "ge.Director:pushScene: argument #1 is 'ge.Scene'; ge.Scene (not nil) expected: " + freed},
        {"replaceScene(gone)",
         "ge.Director:replaceScene: argument #1 is 'ge.Scene'; ge.Scene (not nil) expected: " + freed},
        {"replaceScene(nil)", "ge.Director:replaceScene: argument #1 is 'nil'; ge.Scene (not nil) expected"},
    };
    for (const auto& c : cases) {
        const std::string result = eval("ge.Director:getInstance():" + c[0]);
        EXPECT_TRUE(endsWith(result, c[1])) << c[0] << "\n" << result;
    }
    // Shows that the refusals came before any change: had one of the pushes or replacements gone
    // through, the director would count a scene.
    EXPECT_EQ(eval("return ge.Director:getInstance():getSceneCount()"), "0");
    // The same rule for a child handed to a node, with the class named in the text being that of
    // the freed argument.
    EXPECT_TRUE(endsWith(eval("ge.Node:create():addChild(goneNode)"),
                         "argument #1 is 'ge.Node'; ge.Node (not nil) expected: this ge.Node has already been freed "
                         "(released or removed and not retained)"));
    EXPECT_EQ(eval("gone = nil goneNode = nil return 'done'"), "done");
}

// A value of a list a call takes whole that is not what the list holds (a
// misspelt local is nil) is left out, as such lists always were, and said
// once: which call, which argument or entry, and what it was.
TEST_F(LuaScriptMistakes, ListValuesLeftOutAreSaidOnce)
{
    struct Case {
        const char* body;
        const char* result;
        const char* line;
    };
    // The results show that the good values around the bad one were kept. A sequence adds up, 1 +
    // 2 = 3, and a spawn lasts as long as its longest action, 2. A multiplex has one child because
    // it shows one of its two layers at a time. A nil in last place is still counted, as argument
    // #3 of the spawn, and values inside a table are called entries, not arguments.
    const Case cases[] = {
        {"return ge.Sequence:create(ge.DelayTime:create(1), nil, ge.DelayTime:create(2)):getDuration()", "3",
         "ge.Sequence:create: argument #2 is 'nil'; ge.FiniteTimeAction expected, so it is left out"},
        {"return ge.Sequence:create({ge.DelayTime:create(1), 5, ge.DelayTime:create(2)}):getDuration()", "3",
         "ge.Sequence:create: entry #2 is 'number'; ge.FiniteTimeAction expected, so it is left out"},
        {"return ge.Spawn:create(ge.DelayTime:create(1), ge.DelayTime:create(2), nil):getDuration()", "2",
         "ge.Spawn:create: argument #3 is 'nil'; ge.FiniteTimeAction expected, so it is left out"},
        {"return ge.Spawn:create(ge.Node:create(), ge.DelayTime:create(2)):getDuration()", "2",
         "ge.Spawn:create: argument #1 is 'ge.Node'; ge.FiniteTimeAction expected, so it is left out"},
        {"return ge.Menu:create(ge.MenuItem:create(), nil, ge.MenuItem:create()):getChildrenCount()", "2",
         "ge.Menu:create: argument #2 is 'nil'; ge.MenuItem expected, so it is left out"},
        {"return #ge.MenuItemToggle:create(ge.MenuItem:create(), 'on', ge.MenuItem:create()):getSubItems()", "2",
         "ge.MenuItemToggle:create: argument #2 is 'string'; ge.MenuItem expected, so it is left out"},
        {"local m = ge.Menu:create(ge.MenuItem:create(), ge.MenuItem:create()) m:alignItemsInColumns(1, nil, 1) "
         "return m:getChildrenCount()",
         "2", "ge.Menu:alignItemsInColumns: argument #2 is 'nil'; count expected, so it is left out"},
        {"return ge.LayerMultiplex:create(ge.Layer:create(), nil, ge.Layer:create()):getChildrenCount()", "1",
         "ge.LayerMultiplex:create: argument #2 is 'nil'; ge.Layer expected, so it is left out"},
    };
    // Without this, a line already said in an earlier test would be missing from the first run of
    // its case, and the exact comparison would fail.
    ge::forgetLoggedOnce();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto [first, loggedFirst] = evalLogged(c.body);
        const auto [again, loggedAgain] = evalLogged(c.body);
        EXPECT_EQ(first, c.result);
        EXPECT_EQ(again, c.result);
        // Compared whole with its newline, so the first run may write this one line and nothing
        // else. Leaving out a value must not set off a second message from further down.
        EXPECT_EQ(loggedFirst, std::string(c.line) + "\n");
        EXPECT_EQ(loggedAgain, "") << "the repeat is silent";
    }
    // Lists of what they hold say nothing.
    EXPECT_EQ(evalLogged("return ge.Sequence:create(ge.DelayTime:create(1), ge.DelayTime:create(2)):getDuration()"),
              std::make_pair(std::string("3"), std::string()));
}

// A number a call cannot use raises before the call runs, naming the call,
// the argument, its value and what would be accepted; the object it was
// called on stays as it was. Values on the edge of the rule are taken.
TEST_F(LuaScriptMistakes, NumbersACallCannotUseAreRefusedNamingTheRule)
{
    // Both sides of each limit appear: a near plane of 0 is refused and 0.1 taken, a far plane
    // equal to the near one is refused, and a light range of 0 is allowed where -1 is not. NaN
    // needs a rule that asks for "above 0 and below 180", because a test for "0 or less, or 180 or
    // more" is false for NaN and would let it in. The pcall() cases swallow the error so that the
    // getters can show the old values, 1 and 500, or 20.
    const std::vector<Result> cases = {
        {"ge.Camera:createPerspective(60, 1.5, 0, 1000)",
         "ge.Camera:createPerspective: argument #3 (nearPlane) is 0; a number above 0 expected"},
        {"ge.Camera:createPerspective(60, 1.5, -1, 1000)",
         "ge.Camera:createPerspective: argument #3 (nearPlane) is -1; a number above 0 expected"},
        {"ge.Camera:createPerspective(60, 1.5, 10, 10)",
         "ge.Camera:createPerspective: argument #4 (farPlane) is 10; a number above argument #3 (nearPlane = 10) "
         "expected"},
        {"ge.Camera:createPerspective(180, 1.5, 1, 100)",
         "ge.Camera:createPerspective: argument #1 (fieldOfView) is 180; an angle in degrees above 0 and below 180 "
         "expected"},
        {"ge.Camera:createPerspective(0, 1.5, 1, 100)",
         "argument #1 (fieldOfView) is 0; an angle in degrees above 0 and below 180 expected"},
        {"ge.Camera:createPerspective(0/0, 1.5, 1, 100)",
         "argument #1 (fieldOfView) is nan; an angle in degrees above 0 and below 180 expected"},
        {"ge.Camera:createPerspective(60, 0, 1, 100)",
         "ge.Camera:createPerspective: argument #2 (aspectRatio) is 0; a number above 0 expected"},
        {"ge.Camera.createPerspective(60, -2, 1, 100)", "argument #2 (aspectRatio) is -2; a number above 0 expected"},
        {"ge.Camera:createOrthographic(640, 480, 100, -100)",
         "ge.Camera:createOrthographic: argument #4 (farPlane) is -100; a number above argument #3 (nearPlane = "
         "100) expected"},
        {"ge.Camera:create():initPerspective(60, 1, 0, 100)",
         "ge.Camera:initPerspective: argument #3 (nearPlane) is 0; a number above 0 expected"},
        {"local c = ge.Camera:createPerspective(60, 2, 1, 500) pcall(c.initPerspective, c, 60, 2, 0.5, 0.25)"
         " return c:getNearPlane() .. ' ' .. c:getFarPlane()",
         "1 500"},
        // An orthographic camera may start behind the eye.
        {"return ge.Camera:createOrthographic(640, 480, -1024, 1024):getNearPlane()", "-1024"},
        {"return ge.Camera:createPerspective(60, 1.5, 0.1, 1000):getFarPlane()", "1000"},
        {"ge.PointLight:create({0, 0, 0}, {255, 255, 255}, -14)",
         "ge.PointLight:create: argument #3 (range) is -14; a number of 0 or above expected"},
        {"local l = ge.PointLight:create({0, 0, 0}, {255, 255, 255}, 20) pcall(l.setRange, l, -1) return l:getRange()",
         "20"},
        {"ge.PointLight:create({0, 0, 0}, {255, 255, 255}, 20):setRange(-1)",
         "ge.PointLight:setRange: argument #1 (range) is -1; a number of 0 or above expected"},
        {"ge.SpotLight:create({0, -1, 0}, {0, 9, 0}, {255, 255, 255}, 0.2, 0.4, -3)",
         "ge.SpotLight:create: argument #6 (range) is -3; a number of 0 or above expected"},
        {"return ge.PointLight:create({0, 0, 0}, {255, 255, 255}, 0):getRange()", "0"},
        {"ge.Physics3DShape:createBox({x = 2, y = -2, z = 2})",
         "ge.Physics3DShape:createBox: argument #1 (extent) is {x = 2, y = -2, z = 2}; each of x, y, z above 0 "
         "expected"},
        {"ge.Physics3DShape:createSphere(0)",
         "ge.Physics3DShape:createSphere: argument #1 (radius) is 0; a number above 0 expected"},
        {"ge.Physics3DShape:createCapsule(1, -2)",
         "ge.Physics3DShape:createCapsule: argument #2 (height) is -2; a number above 0 expected"},
        {"ge.Physics3DShape:createCylinder(-1, 2)",
         "ge.Physics3DShape:createCylinder: argument #1 (radius) is -1; a number above 0 expected"},
        {"return tostring(ge.Physics3DShape:createBox({1, 1, 1}) ~= nil)", "true"},
        // A value of another kind is still the binding's own argument error.
        {"ge.Physics3DShape:createSphere('big')", "argument #1 is 'string'; number expected"},
    };
    expectResults(cases);
}

// The binding takes a numeric string as its number, so the rules do too: each
// value refused as a number is refused as a string, with the same text, and
// one on the edge is taken either way.
TEST_F(LuaScriptMistakes, NumericStringsMeetTheRulesTheirNumbersMeet)
{
    struct Case {
        // Used as a printf format, so it has to hold one %s and no other percent sign.
        const char* call; // %s is the value, once as a number, once quoted
        const char* value;
        // Holds the number as the rule prints it after conversion, which need not be the text the
        // script wrote: the string '0x0' is reported as 0.
        const char* refusal; // the end of the error, or "" when the call is taken
    };
    // The near and far planes are checked as a pair, so the string is tried on either side. A near
    // plane of 10 is fine by itself, yet with a far plane of 5 the refusal names argument #4 and
    // quotes the 10. The last two entries are taken and guard against rules that refuse strings
    // outright.
    const Case cases[] = {
        {"ge.Camera:createPerspective(%s, 1.5, 1, 100)", "0",
         "argument #1 (fieldOfView) is 0; an angle in degrees above 0 and below 180 expected"},
        {"ge.Camera:createPerspective(60, %s, 1, 100)", "0",
         "argument #2 (aspectRatio) is 0; a number above 0 expected"},
        {"ge.Camera:createPerspective(60, 1.5, %s, 1000)", "-1",
         "argument #3 (nearPlane) is -1; a number above 0 expected"},
        {"ge.Camera:createPerspective(60, 1.5, 10, %s)", "5",
         "argument #4 (farPlane) is 5; a number above argument #3 (nearPlane = 10) expected"},
        {"ge.Camera:createPerspective(60, 1.5, %s, 5)", "10",
         "argument #4 (farPlane) is 5; a number above argument #3 (nearPlane = 10) expected"},
        {"ge.Camera:createOrthographic(640, 480, 100, %s)", "-100",
         "argument #4 (farPlane) is -100; a number above argument #3 (nearPlane = 100) expected"},
        {"ge.Camera:create():initPerspective(60, 1, %s, 100)", "0",
         "ge.Camera:initPerspective: argument #3 (nearPlane) is 0; a number above 0 expected"},
        {"ge.PointLight:create({0, 0, 0}, {255, 255, 255}, %s)", "-3",
         "ge.PointLight:create: argument #3 (range) is -3; a number of 0 or above expected"},
        {"ge.PointLight:create({0, 0, 0}, {255, 255, 255}, 20):setRange(%s)", "-3",
         "ge.PointLight:setRange: argument #1 (range) is -3; a number of 0 or above expected"},
        {"ge.SpotLight:create({0, -1, 0}, {0, 9, 0}, {255, 255, 255}, 0.2, 0.4, %s)", "-3",
         "ge.SpotLight:create: argument #6 (range) is -3; a number of 0 or above expected"},
        {"ge.Physics3DShape:createSphere(%s)", "-2",
         "ge.Physics3DShape:createSphere: argument #1 (radius) is -2; a number above 0 expected"},
        {"ge.Physics3DShape:createCylinder(%s, 2)", "-2",
         "ge.Physics3DShape:createCylinder: argument #1 (radius) is -2; a number above 0 expected"},
        {"ge.Physics3DShape:createCapsule(%s, 2)", "-2",
         "ge.Physics3DShape:createCapsule: argument #1 (radius) is -2; a number above 0 expected"},
        {"ge.Physics3DShape:createCapsule(1, %s)", "0x0",
         "ge.Physics3DShape:createCapsule: argument #2 (height) is 0; a number above 0 expected"},
        {"return ge.PointLight:create({0, 0, 0}, {255, 255, 255}, %s):getRange()", "0", ""},
        {"return ge.Camera:createPerspective(60, 1.5, %s, 1000):getNearPlane()", "0.5", ""},
    };
    for (const Case& c : cases) {
        // Gives the value twice, first bare as a Lua number and then in single quotes as a Lua
        // string. Both must end in the same refusal text, so a rule that checked numbers alone
        // would fail on the second round.
        for (const std::string& value : {std::string(c.value), "'" + std::string(c.value) + "'"}) {
            char body[256];
            // snprintf() cuts the script off at 255 characters instead of overrunning the buffer.
            // The calls in the table are far shorter; a longer one would arrive cut and fail as a
            // syntax error, so the buffer has to grow with it.
            std::snprintf(body, sizeof body, c.call, value.c_str());
            const std::string result = eval(body);
            // An accepted call is checked for the absence of an error alone, as the values
            // returned by the two entries differ and are not what the test is about.
            if (*c.refusal)
                EXPECT_TRUE(endsWith(result, c.refusal)) << body << "\n" << result;
            else
                EXPECT_EQ(result.rfind("error: ", 0), std::string::npos) << body << "\n" << result;
        }
    }
}

// An action wrapper given nil (a misspelt local) or its arguments in the
// wrong order names the call and the argument, as every generated binding
// does; the eases are declared once, as data, and share the text.
TEST_F(LuaScriptMistakes, ActionWrappersGivenNilOrTheWrongOrderNameTheArgument)
{
    // With the arguments swapped, as in EaseOut:create(2, action), the first one is checked first
    // and the message names the number in place #1. The accepted cases show that an ease lasts as
    // long as the action inside it: a delay of 2 eased with a rate of 3 still takes 2. EaseOut
    // works with '.' as well as ':'.
    const std::vector<Result> cases = {
        {"ge.EaseBackOut:create(nil)",
         "ge.EaseBackOut:create: argument #1 is 'nil'; ge.ActionInterval (not nil) expected"},
        {"ge.EaseOut:create(nil, 2)", "ge.EaseOut:create: argument #1 is 'nil'; ge.ActionInterval (not nil) expected"},
        {"ge.EaseOut:create(2, ge.MoveTo:create(1, {x = 0, y = 0}))",
         "ge.EaseOut:create: argument #1 is 'number'; ge.ActionInterval (not nil) expected"},
        {"ge.EaseElasticOut:create(ge.DelayTime:create(1), 'slow')",
         "ge.EaseElasticOut:create: argument #2 is 'string'; number expected"},
        {"ge.MoveTo:create({x = 0, y = 0}, 1)", "ge.MoveTo:create: argument #1 is 'table'; number expected"},
        {"ge.Node:create():runAction(nil)", "ge.Node:runAction: argument #1 is 'nil'; ge.Action (not nil) expected"},
        {"ge.Sprite:create():runAction(nil)", ":runAction: argument #1 is 'nil'; ge.Action (not nil) expected"},
        {"ge.RepeatForever:create(nil)",
         "ge.RepeatForever:create: argument #1 is 'nil'; ge.ActionInterval (not nil) expected"},
        {"ge.Speed:create(nil, 2)", "ge.Speed:create: argument #1 is 'nil'; ge.ActionInterval (not nil) expected"},
        {"ge.Repeat:create(nil, 3)", "ge.Repeat:create: argument #1 is 'nil'; ge.FiniteTimeAction (not nil) expected"},
        {"return ge.EaseOut:create(ge.DelayTime:create(2), 3):getDuration()", "2"},
        {"return ge.EaseBackOut:create(ge.DelayTime:create(1)):getDuration()", "1"},
        {"return ge.EaseOut.create(ge.DelayTime:create(4), 2):getDuration()", "4"},
    };
    expectResults(cases);
}

// A key read with a getter of another kind gives what it gave before and
// is said once, naming the key, the kind it holds and the getter.
TEST_F(LuaScriptMistakes, UserDefaultKeysReadAsAnotherKindAreSaidOnce)
{
    // One key of each stored kind is written through its own setter, because the kind a key holds
    // is what the reads below are compared with. The store is kept in a global for all the scripts
    // of this test.
    ASSERT_EQ(eval("store = ge.UserDefault:getInstance() store:setStringForKey('mistakes.loud', 'loud')"
                   " store:setBoolForKey('mistakes.sound', true) store:setIntegerForKey('mistakes.count', 42)"
                   " store:setFloatForKey('mistakes.volume', 0.5) return 'set'"),
              "set");
    struct Case {
        const char* body;
        const char* result;
        const char* line; // "" when the read is the key's own kind
    };
    // The values show the silent conversions that make the message useful: 'loud' read as a float
    // is 0, true read as an integer is 1, 0.5 as an integer is 0 and 42 as a string is empty.
    // Reading an integer as a double loses nothing here and is not reported, and a key that does
    // not exist gives the default, 7, without a word.
    const Case cases[] = {
        {"return store:getFloatForKey('mistakes.loud')", "0",
         "UserDefault: key 'mistakes.loud' holds a string value, read with getFloatForKey (which reads: integer "
         "float double)"},
        {"return store:getIntegerForKey('mistakes.sound')", "1",
         "UserDefault: key 'mistakes.sound' holds a boolean value, read with getIntegerForKey (which reads: "
         "integer)"},
        {"return '[' .. store:getStringForKey('mistakes.count') .. ']'", "[]",
         "UserDefault: key 'mistakes.count' holds an integer value, read with getStringForKey (which reads: string)"},
        {"return store:getIntegerForKey('mistakes.volume')", "0",
         "UserDefault: key 'mistakes.volume' holds a float value, read with getIntegerForKey"},
        {"return store:getDoubleForKey('mistakes.count')", "42", ""},
        {"return store:getFloatForKey('mistakes.volume')", "0.5", ""},
        {"return tostring(store:getBoolForKey('mistakes.sound'))", "true", ""},
        {"return store:getIntegerForKey('mistakes.absent', 7)", "7", ""},
    };
    // Comes after the keys are written, so the first read of each case starts with nothing
    // remembered.
    ge::forgetLoggedOnce();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto [first, loggedFirst] = evalLogged(c.body);
        const auto [again, loggedAgain] = evalLogged(c.body);
        EXPECT_EQ(first, c.result);
        EXPECT_EQ(again, c.result);
        EXPECT_EQ(loggedAgain, "") << "the repeat is silent";
        // The first run's output is searched for the line, which lets an entry stop before the end
        // of the message, as the one for 'mistakes.volume' does. A read of the proper kind must
        // write nothing.
        if (*c.line)
            EXPECT_NE(loggedFirst.find(c.line), std::string::npos) << loggedFirst;
        else
            EXPECT_EQ(loggedFirst, "");
    }
    // The keys are removed from the store so that they do not stay behind for other tests, and the
    // global goes with them.
    eval("for _, k in ipairs({'loud', 'sound', 'count', 'volume'}) do store:deleteValueForKey('mistakes.' .. k) end"
         " store = nil");
}

// An item added to a list twice stays once, said once naming the list and
// the call, however often the script repeats it.
TEST_F(LuaScriptMistakes, AListItemAddedTwiceIsSaidOnceNamingTheListAndTheCall)
{
    ge::forgetLoggedOnce();
    // The card is added once and then 100 times more through the same call, which may give one
    // line. insertCustomItem() and addChild() are other calls on the same list and get a line
    // each, and the second list refuses for another reason, as the card already has a parent. The
    // names are set because the messages quote them. The counts at the end, "1 0", show that no
    // refusal moved or doubled the card.
    const auto [result, logged] = evalLogged(R"(
        local list = geui.ListView:create() list:setName('hand')
        local card = geui.Button:create() card:setName('card')
        list:pushBackCustomItem(card)
        for frame = 1, 100 do list:pushBackCustomItem(card) end
        list:insertCustomItem(card, 0)
        list:addChild(card)
        local other = geui.ListView:create() other:setName('pile')
        other:pushBackCustomItem(card)
        return #list:getItems() .. ' ' .. #other:getItems())");
    EXPECT_EQ(result, "1 0");
    // Listed in the order the script makes the calls, because the output is compared as one text.
    // Reordering the calls in the script means reordering these lines too.
    const std::vector<std::string> lines = {
        "ListView 'hand': pushBackCustomItem: item 'card' is already in this list (added twice); left where it is\n",
        "ListView 'hand': insertCustomItem: item 'card' is already in this list (added twice); left where it is\n",
        "ListView 'hand': addChild: item 'card' is already in this list (added twice); left where it is\n",
        "ListView 'pile': pushBackCustomItem: item 'card' already has a parent (remove it from there first); left "
        "where it is\n",
    };
    std::string expected;
    for (const std::string& line : lines)
        expected += line;
    // Whole equality leaves no room for repeats: if the loop's later rounds were reported as well,
    // the output would be longer than these four lines.
    EXPECT_EQ(logged, expected);
}
