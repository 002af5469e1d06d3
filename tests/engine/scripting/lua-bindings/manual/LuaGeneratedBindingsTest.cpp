// The generated bindings as scripts meet them: what the generator keeps out
// of Lua stays out, misuse raises a Lua error, signatures it used to drop are
// callable, and the API reference lists every function a script can reach.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "tests/support/GeneratedFile.h"
#include "tests/support/LuaEval.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Runs short Lua scripts against the process-wide Lua engine and compares the string each returns
// with an expected one, so a wrong value and a raised error both show up as text. A second group
// of checks reads two files written by the build, lua-api.md and bindings.excluded, and holds them
// against the class tables, namespaces and enumerations a script can reach. Tests that walk those
// tables first call lua_register_engine_modules, then hand their text to Lua through setGlobal.
// Nothing resets Lua globals between tests, so a name set by one script stays visible to the next
// until it is overwritten or set to nil.
class LuaGeneratedBindings : public ::testing::Test {
protected:
    // Runs once after the last test of the suite, not after each one, so the tests work on one
    // engine and the pool is cleared by TearDown before the engine goes.
    static void TearDownTestSuite() { ge::ScriptEngineRegistry::destroyInstance(); }

    // gtest builds a new fixture object for each test, so the engine is installed and both
    // pointers are fetched again every time.
    void SetUp() override
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        L = stack->getLuaState();
    }
    // Objects that scripts make with create() sit in the autorelease pool, and most tests here run
    // no frame that would empty it. Clearing it here keeps one test's objects from living on into
    // the next.
    void TearDown() override { ge::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Runs the body as a function under pcall; the value it returns, or
    // "error: <message>".
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    // The length is passed along, so text with a zero byte arrives whole, and Lua takes its own
    // copy, so the caller's string may be a temporary. lua_setglobal pops the value, which leaves
    // the Lua stack as it was.
    void setGlobal(const char* name, const std::string& text)
    {
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, name);
    }

    // The scripts walk the class tables that tolua++ keeps in the registry.
    std::string evalWithRegistry(const std::string& body)
    {
        // LUA_REGISTRYINDEX is a pseudo-index that Lua code cannot name, so the table itself is
        // pushed and bound to a global for the time of the script.
        lua_pushvalue(L, LUA_REGISTRYINDEX);
        lua_setglobal(L, "registry");
        std::string result = eval(body);
        // eval turns a Lua error into a returned string instead of unwinding, so this line is
        // reached even when the script fails, and the registry does not stay exposed to later
        // scripts.
        lua_pushnil(L);
        lua_setglobal(L, "registry");
        return result;
    }

    // Both pointers belong to the engine; the fixture frees neither.
    ge::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};

// The reference says how the engine calls a script back: the handler's
// arguments and, where a number selects the event, the numbers; and it lists
// enumerations with their values and names parameters.
TEST_F(LuaGeneratedBindings, ReferenceSaysHowHandlersAreCalledAndWhatNumbersMean)
{
    const std::string reference = ge::test::generatedBindingsFile("lua-api.md");
    // Each entry is a fragment searched for verbatim. Where a fragment holds a line break before "
    // - handler:", the description must stand directly under its function; where it ends in a line
    // break, nothing more may follow on that line. Fragments that stop in mid-line leave the rest
    // of the wording free.
    const char* expected[] = {
        "- `geui.Widget:addTouchEventListener(handler: function) -> nil` (hand-written)\n"
        "  - handler: function(sender: geui.Widget, event: number); event 0 began, 1 moved, 2 ended, 3 canceled\n",
        "  - handler: function(touch: ge.Touch, event: ge.Event); type 40 began (return true to claim the touch",
        "- `ge.Node:registerScriptHandler(handler: function) -> nil` (hand-written)\n  - handler: function(event: "
        "string), event one of \"enter\"",
        "- `ge.TableView:registerScriptHandler(handler: function, type: number) -> nil` (hand-written)\n"
        "  - handler: type 0 scrolled: function(view); 1 zoomed",
        "8 number of cells: function(view) -> number",
        "  - handler: function(sender: geui.Slider, event: number); event 0 percentage changed, 1 ball pressed",
        "  - handler: function(sender: geui.ListView, event: number); event 0 selection began, 1 selection ended",
        "Enumeration `geui.Widget.TouchEventType`: BEGAN = 0, MOVED = 1, ENDED = 2, CANCELED = 3\n",
        "Enumeration `geui.Slider.EventType`: ON_PERCENTAGE_CHANGED = 0,",
        "- `ge.Node:setPosition(x: number, y: number) -> nil`\n",
        "- `ge.Sprite:createWithSpriteFrameName(spriteFrameName: string) -> ge.Sprite` (class function)\n",
        "- `ge.TableView:create(size: Size) -> ge.TableView` (class function, hand-written)\n",
    };
    for (const char* text : expected)
        EXPECT_NE(reference.find(text), std::string::npos) << text;
}

// Every form of a function that takes a handler is followed by what the
// handler gets: a line "  - handler: ...", so no form reads undescribed.
TEST_F(LuaGeneratedBindings, ReferenceDescribesEveryFunctionThatTakesAHandler)
{
    const std::string reference = ge::test::generatedBindingsFile("lua-api.md");
    ASSERT_FALSE(reference.empty());
    // Captures owner, name and parameter list up to the first closing parenthesis. From "-
    // `ge.Node:registerScriptHandler(handler: function) -> nil`" it takes
    // "ge.Node:registerScriptHandler(handler: function)", without the return type.
    static const std::regex form(R"(^- `([\w.]+[:.]\w+\([^)]*\)))");
    // Matches the word "function" at the start or after an opening parenthesis, comma or colon, as
    // in "handler: function". The closing word boundary keeps out longer words such as
    // "functionName".
    static const std::regex takesFunction(R"((^|[(,:]\s*)function\b)");
    // The first set holds names without parameters, so overloads count once; the second holds
    // whole forms, so a failure shows which overload lacks its description.
    std::set<std::string> taking, undescribedForms;
    std::string pending; // a handler-taking form not yet followed by its description
    std::istringstream lines(reference);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 is a starts-with test. The pending form is judged against the very
        // next line and then cleared, so a description further down does not count for it.
        if (!pending.empty() && line.rfind("  - handler: ", 0) != 0)
            undescribedForms.insert(pending);
        pending.clear();
        std::smatch match;
        if (std::regex_search(line, match, form) && std::regex_search(match[1].str(), takesFunction)) {
            // Cuts the form at its opening parenthesis: "ge.Node:registerScriptHandler(handler:
            // function)" is counted as "ge.Node:registerScriptHandler".
            taking.insert(match[1].str().substr(0, match[1].str().find('(')));
            pending = match[1];
        }
    }
    // Joined into one string so that a single failure prints the whole list of forms.
    std::string undescribed;
    for (const std::string& name : undescribedForms)
        undescribed += " " + name;
    // If the reference changed its layout and the patterns matched nothing, the list of
    // undescribed forms would be empty too; the minimum count makes that case fail.
    EXPECT_GT(taking.size(), 60u);
    EXPECT_EQ(undescribed, "");

    // The contact listener's events, what its handlers return, and what a body needs to be heard.
    for (const char* text : {"type 53 contact begin: function(contact: ge.PhysicsContact) -> bool, true lets the two "
                             "bodies collide, false or nothing lets them pass through",
                             "54 pre-solve: function(contact: ge.PhysicsContact, solve: ge.PhysicsContactPreSolve)",
                             "55 post-solve:", "56 separate: function(contact: ge.PhysicsContact), result ignored",
                             "set a contact test bitmask on both bodies",
                             "Enumeration `ge.EventKeyboard.KeyCode`: KEY_NONE = 0, KEY_PAUSE = 1,",
                             "KEY_ESCAPE = 6, KEY_BACK = 6,", "KEY_A = 124,", "KEY_F12 = 58,", "KEY_DPAD_LEFT = 159,"})
        EXPECT_NE(reference.find(text), std::string::npos) << text;
}

// Every exclusion of the class list names a registered class, and neither
// that class nor any class derived from it answers to the method.
TEST_F(LuaGeneratedBindings, NoExcludedInternalIsReachable)
{
    // Has to come before the lookups below, which need the bound classes to be known by name and
    // their tables to be in the registry.
    lua_register_engine_modules(L);
    std::istringstream lines(ge::test::generatedBindingsFile("bindings.excluded"));
    std::string line, pairs;
    int count = 0;
    while (std::getline(lines, line)) {
        // The first word of a line is the qualified method; a line without a space is taken whole.
        // For "ge::Node::setParent" the last "::" splits off "setParent", and the class is then
        // looked up as "Node", without its namespace.
        const std::string name = line.substr(0, line.find(' '));
        const auto split = name.rfind("::");
        const std::string cls = name.substr(0, split), method = name.substr(split + 2);
        const auto found = lua_type_by_class_name.find(cls.substr(cls.rfind("::") + 2));
        // Stops the test here, because the next statement dereferences the iterator. It also
        // catches an exclusion whose class was renamed or dropped, which would otherwise check
        // nothing.
        ASSERT_NE(found, lua_type_by_class_name.end()) << "not a bound class: " << cls;
        // Lua keywords get a suffix ("end" is "endToLua").
        pairs += found->second + " " + (method == "end" ? "endToLua" : method) + "\n";
        ++count;
    }
    // An empty or cut-off list would give the script nothing to look for and let it succeed, so a
    // minimum number of exclusions is required.
    ASSERT_GT(count, 20);
    setGlobal("excluded", pairs);
    // In tolua++ a class table's metatable is the table of its base class, so both helpers climb
    // by getmetatable; derives starts at the class itself, which therefore counts as its own
    // descendant. rawget looks at one level at a time without triggering __index. The registry
    // maps a class name to its table and the table back to the name, and the test registry[t] ==
    // name uses this to pick out class tables from other entries. A Lua error comes back as
    // "error: ..." and so cannot pass for the bare "reached: ".
    EXPECT_EQ(evalWithRegistry(R"(
        local function lookup(t, key)
          while t do
            local v = rawget(t, key)
            if v ~= nil then return v end
            t = getmetatable(t)
          end
        end
        local function derives(t, base)
          while t do
            if t == base then return true end
            t = getmetatable(t)
          end
        end
        local reached = {}
        for cls, method in excluded:gmatch("(%S+) (%S+)\n") do
          local base = registry[cls]
          for name, t in pairs(registry) do
            if type(name) == "string" and type(t) == "table" and registry[t] == name and derives(t, base)
               and lookup(t, method) ~= nil then
              reached[#reached + 1] = name .. ":" .. method
            end
          end
        end
        table.sort(reached)
        return "reached: " .. table.concat(reached, " "))"),
              "reached: ");
}

// Every function registered under the namespaces and in the class tables
// appears in the reference the build writes.
TEST_F(LuaGeneratedBindings, ReferenceListsEveryRegisteredFunction)
{
    lua_register_engine_modules(L);
    const std::string reference = ge::test::generatedBindingsFile("lua-api.md");
    ASSERT_FALSE(reference.empty());
    setGlobal("reference", reference);
    // Entries are stored with a dot whichever separator the reference uses:
    // "geui.Widget:addTouchEventListener(" becomes "geui.Widget.addTouchEventListener". Keys that
    // start with a dot or an underscore are skipped, which leaves out metamethods such as __index.
    // Class tables are checked through the registry first; the walk over the globals then takes
    // functions directly in a namespace and in subtables the registry does not know, so classes
    // are not checked twice. With 1000 functions or fewer seen, "too few" is put in front of the
    // result and the comparison fails.
    EXPECT_EQ(evalWithRegistry(R"(
        local listed = {}
        for owner, name in reference:gmatch("\n%- `([%w_.]+)[:.]([%w_]+)%(") do listed[owner .. "." .. name] = true end
        local missing, seen = {}, 0
        local function check(owner, t)
          for key, value in pairs(t) do
            if type(key) == "string" and type(value) == "function" and not key:find("^[._]") then
              seen = seen + 1
              if not listed[owner .. "." .. key] then missing[#missing + 1] = owner .. "." .. key end
            end
          end
        end
        for name, t in pairs(registry) do
          if type(name) == "string" and type(t) == "table" and registry[t] == name then check(name, t) end
        end
        for ns, t in pairs(_G) do
          if type(t) == "table" and (ns:find("^ge") or ns == "sk") then
            check(ns, t)
            for key, sub in pairs(t) do
              if type(key) == "string" and type(sub) == "table" and registry[sub] == nil then check(ns .. "." .. key, sub) end
            end
          end
        end
        table.sort(missing)
        return (seen > 1000 and "" or "too few: " .. seen) .. "missing: " .. table.concat(missing, " "))"),
              "missing: ");
}

// Every enumeration the reference lists is a table of its values in Lua,
// under the name the reference gives it.
TEST_F(LuaGeneratedBindings, EveryEnumerationOfTheReferenceIsATableOfItsValues)
{
    lua_register_engine_modules(L);
    const std::string reference = ge::test::generatedBindingsFile("lua-api.md");
    ASSERT_FALSE(reference.empty());
    setGlobal("reference", reference);
    // The raw string needs its own delimiter, since the pattern for the values contains a
    // parenthesis followed by a quote, which would end a plain one early. A dotted name is
    // followed from _G one part at a time, for example geui, then Widget, then TouchEventType;
    // once a part is missing, t stays nil and the whole enumeration is reported. rawget keeps an
    // inherited or computed field from standing in for a table that is not there. Each listed
    // value is compared as a number, negative ones included.
    EXPECT_EQ(eval(R"lua(
        local wrong, enumerations, values = {}, 0, 0
        for form, list in reference:gmatch("\nEnumeration `([%w_.]+)`[^:\n]*:([^\n]*)") do
          enumerations = enumerations + 1
          local t = _G
          for part in form:gmatch("[^.]+") do t = type(t) == "table" and rawget(t, part) or nil end
          if type(t) ~= "table" then
            wrong[#wrong + 1] = form
          else
            for name, value in list:gmatch("([%w_]+) = (%-?%d+)") do
              values = values + 1
              if t[name] ~= tonumber(value) then wrong[#wrong + 1] = form .. "." .. name end
            end
          end
        end
        return (enumerations > 100 and values > 600 and "" or "too few: " .. enumerations .. " " .. values)
               .. "wrong: " .. table.concat(wrong, " "))lua"),
              "wrong: ");
    // The script above compares the reference with Lua, so an error common to both would go
    // unnoticed; these three values are written out by hand. Lua's concatenation turns the numbers
    // into text, giving "124 2 2".
    EXPECT_EQ(eval("return ge.EventKeyboard.KeyCode.KEY_A .. ' ' .. ge.TextHAlignment.ALIGN_RIGHT .. ' ' .. "
                   "geui.Widget.TouchEventType.ENDED"),
              "124 2 2");
}

// The reference's rich-text note lists the markup's tags and the defaults'
// keys: each tag it names parses, and each key it names is one the text
// keeps.
TEST_F(LuaGeneratedBindings, TheRichTextNoteNamesTheTagsAndKeysTheTextReads)
{
    lua_register_engine_modules(L);
    const std::string reference = ge::test::generatedBindingsFile("lua-api.md");
    ASSERT_FALSE(reference.empty());
    setGlobal("reference", reference);
    // The note is the rest of the line from "createWithXML(markup" on. img and br are written as
    // empty elements, while the other tags wrap an "x" and carry a size and a colour. A key counts
    // as read when the defaults passed in give it back through getDefaults(), and the made-up
    // KEY_NOT_READ must come back as nil, which shows that the table is not simply echoed. The
    // counts 13 and 17 are occurrences in the note, so a tag or key added there, or named twice,
    // changes the expected string.
    EXPECT_EQ(eval(R"lua(
        local note = reference:match("createWithXML%(markup[^\n]*")
        if not note then return "no note" end
        local wrong, tags, keys = {}, 0, 0
        for tag in note:gmatch("`<(%w+)") do
          tags = tags + 1
          local markup = (tag == "img" and "x<img src='a.png' width='3' height='3'/>") or
                         (tag == "br" and "x<br/>y") or ("<" .. tag .. " size='20' color='#ff0000'>x</" .. tag .. ">")
          if not geui.RichText:createWithXML(markup) then wrong[#wrong + 1] = tag end
        end
        for key in note:gmatch("KEY_[%u_]+") do
          keys = keys + 1
          local t = geui.RichText:createWithXML("x", {[key] = "3"})
          if not t or t:getDefaults()[key] == nil then wrong[#wrong + 1] = key end
        end
        local unknown = geui.RichText:createWithXML("x", {KEY_NOT_READ = "3"}):getDefaults().KEY_NOT_READ
        return tags .. " tags " .. keys .. " keys; wrong: " .. table.concat(wrong, " ") .. "; " .. tostring(unknown))lua"),
              "13 tags 17 keys; wrong: ; nil");
}

// A text and its length are one Lua string: the length comes from the
// string, so a script cannot make the engine read past it.
TEST_F(LuaGeneratedBindings, TextWithALengthTakesTheLengthFromTheString)
{
    // The second insertion carries a zero byte in its middle: A, B, C, zero, D make five bytes,
    // and the first three are "ABC". A length found by searching for the terminator would have
    // stopped after C and given 3.
    EXPECT_EQ(eval("local t = ge.TextFieldTTF:textFieldWithPlaceHolder('', 'DejaVu Sans', 20)"
                   " t:insertText('AB') t:insertText('C\\0D') return #t:getString() .. t:getString():sub(1, 3)"),
              "5ABC");
    // Each row holds a call and the part of the error it must raise. The object before the colon
    // is not counted, so insertText('A', 64) has two arguments where one is expected, and the call
    // is turned down for its count whatever the number says, be it 64 or ten million.
    const char* const misuses[][2] = {
        {"ge.TextFieldTTF:textFieldWithPlaceHolder('', 'DejaVu Sans', 20):insertText('A', 64)",
         "ge.TextFieldTTF:insertText has wrong number of arguments: 2, was expecting 1"},
        {"ge.TextFieldTTF:textFieldWithPlaceHolder('', 'DejaVu Sans', 20):insertText('A', 1e7)",
         "ge.TextFieldTTF:insertText has wrong number of arguments: 2, was expecting 1"},
        {"ge.Director:getInstance():getConsole():sendToConnectedClient(0, 'x', 64)",
         "ge.Console:sendToConnectedClient has wrong number of arguments: 3, was expecting 2"},
    };
    // The message is searched for rather than compared whole, because eval puts "error: " in front
    // of it.
    for (const auto& misuse : misuses)
        EXPECT_NE(eval(misuse[0]).find(misuse[1]), std::string::npos) << misuse[0];
    // Only the console's own clients are written to.
    EXPECT_EQ(eval("return ge.Director:getInstance():getConsole():sendToConnectedClient(1, 'x')"), "false");
}

// The view's text entry follows the same rule as the text field: one string, with no separate
// length beside it.
TEST_F(LuaGeneratedBindings, GLViewInsertTextTakesOneString)
{
    auto* view = ge::GLViewImpl::createWithRect("insert text", ge::Rect(0, 0, 16, 16));
    if (!view)
        GTEST_SKIP() << "no EGL display";
    // The cast gives the pointer the static type that the Lua type name beside it states.
    push_object_to_lua(L, "ge.GLView", static_cast<ge::GLView*>(view));
    lua_setglobal(L, "view");
    EXPECT_EQ(eval("view:handleInsertText('abc') return 'ok'"), "ok");
    EXPECT_NE(eval("view:handleInsertText('abc', 1e7)")
                  .find("ge.GLView:handleInsertText has wrong number of arguments: 2, was expecting 1"),
              std::string::npos);
    // The Lua state outlives this test, so the global is dropped to keep later scripts from
    // reaching this view.
    eval("view = nil return 0");
}

// The effects declared through class templates (a wave count and an
// amplitude over either grid kind) are actions a node grid runs, with the
// functions of every class above them.
TEST_F(LuaGeneratedBindings, EffectsDeclaredThroughClassTemplatesAreActions)
{
    // Closes a director left over from an earlier test, so this one starts with its own view and
    // scene. hasInstance() is asked first so that none is created merely to be ended, and the
    // pointer used below is fetched only afterwards.
    if (ge::Director::hasInstance()) {
        ge::Director::getInstance()->end();
        ge::Director::getInstance()->mainLoop();
    }
    auto* director = ge::Director::getInstance();
    auto* view = ge::GLViewImpl::createWithRect("grid effects", ge::Rect(0, 0, 64, 64));
    if (!view)
        GTEST_SKIP() << "no EGL display";
    director->setOpenGLView(view);
    // The scene is a global because each eval body is a function of its own, and a local would be
    // gone by the next call.
    EXPECT_EQ(eval("scene = ge.Scene:create() ge.Director:getInstance():runWithScene(scene) return 'ready'"), "ready");
    // The first argument is the duration, 2 in each row, which the loop reads back; the grid of 15
    // by 10 is also the same throughout.
    const char* const effects[] = {
        "ge.Waves3D:create(2, {width = 15, height = 10}, 5, 40)",
        "ge.Waves:create(2, {width = 15, height = 10}, 5, 40, true, false)",
        "ge.Liquid:create(2, {width = 15, height = 10}, 5, 40)",
        "ge.Ripple3D:create(2, {width = 15, height = 10}, {x = 32, y = 32}, 30, 4, 40)",
        "ge.Twirl:create(2, {width = 15, height = 10}, {x = 32, y = 32}, 2, 40)",
        "ge.WavesTiles3D:create(2, {width = 15, height = 10}, 5, 40)",
        "ge.JumpTiles3D:create(2, {width = 15, height = 10}, 5, 40)",
    };
    for (const char* effect : effects) {
        // Traced for one effect: runAction returns the action it was given, so the first word is
        // "true"; the duration is 2; the amplitude rate reads back as 0.5, which a float holds
        // exactly; no frame has run yet, so isDone is false; and a sequence of the clone and a
        // half-second delay lasts 2 + 0.5 = 2.5. The clone is used there because the original is
        // already running on the grid.
        EXPECT_EQ(eval(std::string("local grid = ge.NodeGrid:create() scene:addChild(grid)"
                                   " grid:addChild(ge.LayerColor:create({r = 255, g = 0, b = 0, a = 255}, 64, 64))"
                                   " local effect = ") +
                       effect +
                       " local running = grid:runAction(effect) == effect"
                       " effect:setAmplitudeRate(0.5)"
                       " local again = ge.Sequence:create(effect:clone(), ge.DelayTime:create(0.5))"
                       " return tostring(running) .. ' ' .. effect:getDuration() .. ' ' .. effect:getAmplitudeRate()"
                       " .. ' ' .. tostring(effect:isDone()) .. ' ' .. again:getDuration()"),
                  "true 2 0.5 false 2.5")
            << effect;
    }
    // Two whole frames step and draw the effects. They last two seconds each, so afterwards the
    // seven grids should still have one running action apiece, and the sum is 7.
    director->mainLoop();
    director->mainLoop();
    EXPECT_EQ(eval("local n = 0 for _, grid in ipairs(scene:getChildren()) do"
                   " n = n + grid:getNumberOfRunningActions() end scene = nil return n"),
              "7");
    // The same pair of calls as at the start, so the next test does not inherit this director with
    // its view and scene.
    director->end();
    director->mainLoop();
}

// Misuse of what stays bound gets a refusal or a Lua error; the host lives on.
TEST_F(LuaGeneratedBindings, UnsafeCallsAreRefused)
{
    // Results are joined without separators. A node added to itself keeps 0 children and a nil
    // parent: "0nil". With a holding b and b holding c, adding a to c would close a ring, so a
    // stays without parent and c without children: "nil0". In the action case four steps of 0.15
    // outlast the delay of 0.1, yet the callback runs once, because it removes the repeat it
    // belongs to; one call and no action left read "10". The node is in no tree, so the script
    // retains it until the count is taken.
    const char* const calls[][2] = {
        // Loops in the tree.
        {"local n = ge.Node:create() n:addChild(n) return n:getChildrenCount() .. tostring(n:getParent())", "0nil"},
        {"local a, b, c = ge.Node:create(), ge.Node:create(), ge.Node:create() a:addChild(b) b:addChild(c)"
         " c:addChild(a) return tostring(a:getParent()) .. c:getChildrenCount()",
         "nil0"},
        {"local p = ge.ProtectedNode:create() p:addProtectedChild(p) return tostring(p:getParent())", "nil"},
        // Removing every action from a callback in a repeat, and stepping
        // the manager from inside its own step.
        {"local n = ge.Node:create() n:retain() calls = 0"
         " local m = ge.Director:getInstance():getActionManager()"
         " m:addAction(ge.RepeatForever:create(ge.Sequence:create(ge.DelayTime:create(0.1),"
         " ge.CallFunc:create(function() calls = calls + 1 m:update(0) m:removeAllActions() end))), n, false)"
         " for i = 1, 4 do m:update(0.15) end"
         " local left = m:getNumberOfRunningActionsInTarget(n) n:release() return calls .. left",
         "10"},
        // Singletons and handles that would dangle.
        {"return tostring(ge.UserDefault.destroyInstance) .. tostring(ge.FileUtils.destroyInstance)", "nilnil"},
        {"return tostring(ge.Node.setParent) .. tostring(ge.Sprite.setScheduler) .. tostring(ge.Director.init)",
         "nilnilnil"},
    };
    // For the last two rows the expected "nil" strings mean that the functions do not exist in Lua
    // at all, not that calling them fails.
    for (const auto& call : calls)
        EXPECT_EQ(eval(call[0]), call[1]) << call[0];
}

// Class functions count their arguments the same with a colon or a dot.
TEST_F(LuaGeneratedBindings, ClassFunctionsCalledWithADotCountTheirArguments)
{
    // A colon passes the class table as a hidden first argument and a dot does not, so the binding
    // has to tell the two apart before it counts.
    EXPECT_EQ(eval("return tolua.type(ge.Director.getInstance()) .. tolua.type(ge.Director:getInstance())"),
              "ge.Directorge.Director");
    // The second half calls the class function with a dot through an instance instead of the class
    // table, again with no argument at all.
    EXPECT_EQ(eval("return tolua.type(ge.Scene.create()) .. tolua.type(ge.Director:getInstance().getInstance())"),
              "ge.Scenege.Director");
    // With a dot the lone 1 is a real argument and must not be taken for the hidden one; the error
    // counts 1 here, and 2 for the colon call below.
    EXPECT_NE(eval("ge.Node.create(1)").find("ge.Node:create has wrong number of arguments: 1, was expecting 0"),
              std::string::npos);
    EXPECT_NE(eval("ge.Node:create(1, 2)").find("ge.Node:create has wrong number of arguments: 2, was expecting 0"),
              std::string::npos);
}

// Signatures the generator once dropped: defaulted and hidden overloads,
// converted types, constructors, arrays of objects.
TEST_F(LuaGeneratedBindings, SignaturesOnceDroppedAreBound)
{
    // Joined results again: in the first row c has z-order 3 and s has two children, hence "32".
    // In the event row the listener hears the event object and the event sent by name, hence
    // "pingping"; the dispatcher belongs to the director, so its enabled flag is put back
    // afterwards. The polygon row forces a collection once the handle is dropped, so its finalizer
    // runs within the test. In the GLNode row a plain node is the wrong type and raises an error,
    // which pcall turns into false, while the method itself exists as a function.
    const char* const calls[][2] = {
        {"local s, c, d = ge.Sprite:create(), ge.Sprite:create(), ge.Node:create() s:addChild(c, 3) s:addChild(d)"
         " return c:getLocalZOrder() .. s:getChildrenCount()",
         "32"},
        {"got = '' local d = ge.Director:getInstance():getEventDispatcher() local enabled = d:isEnabled()"
         " d:setEnabled(true)"
         " local l = ge.EventListenerCustom:create('ping', function(e) got = got .. e:getEventName() end)"
         " d:addEventListenerWithFixedPriority(l, 1) d:dispatchEvent(ge.EventCustom:new('ping'))"
         " d:dispatchCustomEvent('ping') d:removeEventListener(l) d:setEnabled(enabled) return got",
         "pingping"},
        {"local s = ge.Scene:create() s:onEnter() local cams = s:getCameras() s:onExit()"
         " return #cams .. tolua.type(cams[1])",
         "1ge.Camera"},
        {"local p = ge.Sprite:create():getPolygonInfo() local t = tolua.type(p) p = nil collectgarbage()"
         " return t",
         "ge.PolygonInfo"},
        {"return type(ge.Label:create():getTTFConfig())", "table"},
        {"local l = ge.LabelTTF:new() l:setTextDefinition({fontName = 'DejaVu Sans', fontSize = 17})"
         " return tolua.type(l) .. l:getTextDefinition().fontSize",
         "ge.LabelTTF17"},
        {"local l = ge.LabelTTF:createWithFontDefinition('x', {fontName = 'DejaVu Sans', fontSize = 9})"
         " return l:getFontSize()",
         "9"},
        {"return tolua.type(ge.Director:getInstance():getRenderer())", "ge.Renderer"},
        {"local ok = pcall(function() ge.GLNode:create():setShaderProgram(ge.Node:create()) end)"
         " return tostring(ok) .. type(ge.GLNode.setShaderProgram)",
         "falsefunction"},
        {"local f = ge.FileUtils:getInstance() local paths = f:getSearchPaths() f:setSearchPaths(paths)"
         " return type(paths)",
         "table"},
    };
    for (const auto& call : calls)
        EXPECT_EQ(eval(call[0]), call[1]) << call[0];
}

} // namespace
