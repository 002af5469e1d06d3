// The game modules as the Lua API reference shows them: every function they
// register is listed, and each mistake a script makes with them is said in
// one error or log line that names the call, the argument and what was
// expected, before the binding's own text.
#include "game/app/CrashReporterBindings.h"
#include "game/modules/SDKManagerT.h"
#include "tests/game/modules/BindingError.h"
#include "tests/game/modules/SceneLuaFixture.h"
#include "tests/support/GeneratedFile.h"
#include "tests/support/LogCapture.h"

#include <algorithm>

namespace {

// Adds the crash reporter's functions to what the scene fixture sets up, so CrashReporter can be
// checked beside the other names in kGlobals. The two tests of the reference hand its text to the
// Lua state as a global, let a script do the comparing there, and check the one string that eval
// returns; that string names what failed, so a failure can be read without running the script by
// hand.
class GameModuleBindings : public SceneLuaFixture {
protected:
    void SetUp() override
    {
        SceneLuaFixture::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so it has to be asked
        // for here before L is used.
        if (IsSkipped())
            return;
        registerCrashReporterFunctions(L);
    }
};

// The globals the game's modules make.
const char* const kGlobals = "xml Shake LuaObjcBridge IrregularButton RichTextEx RichElementEx RichElementTextEx "
                             "RichElementImageEx RichElementCustomNodeEx RichElementNewLineEx PlayVoice LuaNetWork "
                             "CheckAssetsManager CrashReporter WebSocketClient";

} // namespace

// Compares in one direction: a function found in a module's table must have an entry in the
// reference. An entry with no function behind it is not looked for here; for the forms that the
// next test calls, it would show up there as a refused call.
TEST_F(GameModuleBindings, TheReferenceListsEveryFunctionOfTheModules)
{
    const std::string reference = ge::test::generatedBindingsFile("lua-api.md");
    // Ends the test on an empty text, which would otherwise come back as a long list of missing
    // entries.
    ASSERT_FALSE(reference.empty());
    // Pushed with its length, so a zero byte in the text would not cut it short. lua_setglobal
    // pops the value again, which leaves the Lua stack as it was.
    lua_pushlstring(L, reference.data(), reference.size());
    lua_setglobal(L, "reference");
    // The names travel as one string, which the script splits at white space; a name added to
    // kGlobals is therefore checked by both reference tests without a change to the scripts.
    lua_pushstring(L, kGlobals);
    lua_setglobal(L, "globals");
    // An entry line that starts with "- `Shake:create(" is stored as "Shake.create", whichever
    // separator it uses, so it can be compared with table key names. Keys that begin with a dot or
    // an underscore, such as __index, are passed over. The count guards against an empty pass:
    // with 49 functions seen the result starts "too few: 49" and cannot equal "missing: ". The
    // list is sorted because pairs has no fixed order.
    EXPECT_EQ(eval(R"lua(
        local listed = {}
        for owner, name in reference:gmatch("\n%- `([%w_.]+)[:.]([%w_]+)%(") do listed[owner .. "." .. name] = true end
        local missing, seen = {}, 0
        for global in globals:gmatch("%S+") do
          local t = _G[global]
          if type(t) ~= "table" then missing[#missing + 1] = global .. " (not registered)" end
          if not reference:find("\n## " .. global .. "\n", 1, true) then missing[#missing + 1] = global .. " (no section)" end
          for key, value in pairs(type(t) == "table" and t or {}) do
            if type(key) == "string" and type(value) == "function" and not key:find("^[._]") then
              seen = seen + 1
              if not listed[global .. "." .. key] then missing[#missing + 1] = global .. "." .. key end
            end
          end
        end
        table.sort(missing)
        return (seen >= 50 and "" or "too few: " .. seen) .. "missing: " .. table.concat(missing, " "))lua"),
              "missing: ");
    // What the bridge's codes mean, beside its forms.
    for (const char* text :
         {"-1 the call is not exactly", "-2 no class of that name is registered", "-5 the class has no such operation"})
        EXPECT_NE(reference.find(text), std::string::npos) << text;
    // And each of the game's operations it reaches, in a section of their own.
    const size_t start = reference.find("\n## SDKManagerT\n");
    // Must hold before the next line: substr throws when it is given npos as its start.
    ASSERT_NE(start, std::string::npos);
    // The search for the next heading starts one past this heading's own newline, or it would find
    // the same heading again. With start at 1000 and the next heading at 1400, 400 characters are
    // taken. If this is the last section, find gives npos and the length runs past the end, which
    // substr cuts to the rest of the text. The names are then looked for with their backquotes, so
    // a name that is part of a longer one does not pass for it.
    const std::string section = reference.substr(start, reference.find("\n## ", start + 1) - start);
    for (const std::string& name : SDKManagerT::operationNames())
        EXPECT_NE(section.find("`" + name + "`"), std::string::npos) << name;
}

// Every form the reference declares for the modules, called with sample
// values, is taken: the binding takes what the reference says it takes.
// Calls that reach the network or the update folder, the game socket's and
// the voice player's, are called in each form by their own suites, against a
// local server.
TEST_F(GameModuleBindings, EveryDeclaredFormIsTaken)
{
    const std::string reference = ge::test::generatedBindingsFile("lua-api.md");
    // An empty text would give no calls at all, so the test ends here with a clearer failure than
    // "too few: 0".
    ASSERT_FALSE(reference.empty());
    lua_pushlstring(L, reference.data(), reference.size());
    lua_setglobal(L, "reference");
    // Here the names become a set, isGame, which keeps the engine's own classes in the same
    // reference out of the calls.
    lua_pushstring(L, kGlobals);
    lua_setglobal(L, "globals");
    // Parses each entry marked hand-written and calls it with one fresh sample for each argument.
    // "noHandler: nil" is cut down to "nil", whose sample is nil, so the argument count is kept in
    // n: unpack(values, 1, 3) still passes three arguments when the third is nil. An object method
    // gets a new receiver, a class function gets the class table, and a form with a dot gets no
    // receiver. A type without a sample stops the script through assert, so a new type in the
    // reference needs a line in samples. Only refusal counts; what a call returns is ignored.
    EXPECT_EQ(eval(R"lua(
        local elsewhere = {["CheckAssetsManager:checkVersion"] = true, ["CheckAssetsManager:download"] = true,
                           ["CheckAssetsManager:cleanDownLoadRes"] = true, ["PlayVoice:getInstance"] = true,
                           ["PlayVoice:downFile"] = true,
                           ["LuaNetWork:sendGameData"] = true, ["LuaNetWork:sendJsonData"] = true}
        local white = {r = 255, g = 255, b = 255}
        local receivers = {
          Shake = function() return Shake:create(1, 1) end,
          IrregularButton = function() return IrregularButton:new() end,
          RichElementEx = function() return RichElementEx:new() end,
          RichElementTextEx = function() return RichElementTextEx:new() end,
          RichElementImageEx = function() return RichElementImageEx:new() end,
          RichElementCustomNodeEx = function() return RichElementCustomNodeEx:new() end,
          RichTextEx = function() return RichTextEx:create() end,
          CheckAssetsManager = function() return CheckAssetsManager:getInstance() end,
        }
        local samples = {
          number = function() return 1 end, string = function() return "sample" end,
          bool = function() return true end, ["function"] = function() return function() end end,
          ["nil"] = function() return nil end, table = function() return {} end,
          Color3B = function() return white end,
          RichElementEx = function() return RichElementNewLineEx:create(0, white, 255) end,
          ["ge.Node"] = function() return ge.Node:create() end,
          ["ge.Sprite"] = function() return ge.Sprite:create() end,
        }
        local isGame = {}
        for global in globals:gmatch("%S+") do isGame[global] = true end
        local refused, calls = {}, 0
        for line in reference:gmatch("[^\n]+") do
          local owner, sep, name, args = line:match("^%- `([%w_]+)([:.])([%w_]+)%(([^)]*)%) %->.-` %(.*hand%-written%)$")
          -- The bridge's forms are the engine's; the game socket has a suite of its own.
          local skipped = owner == "LuaObjcBridge" or owner == "WebSocketClient"
          if owner and isGame[owner] and not skipped and not elsewhere[owner .. ":" .. name] then
            local values, n = {}, 0
            for arg in args:gmatch("[^,]+") do
              local form = arg:gsub("^%s*[%w_]+: ", ""):gsub("^%s+", ""):gsub("%s+$", "")
              n = n + 1
              values[n] = assert(samples[form], "no sample of " .. form)()
            end
            local target = _G[owner]
            if sep == ":" and not line:find("class function", 1, true) then target = receivers[owner]() end
            calls = calls + 1
            local ok, message
            if sep == "." then ok, message = pcall(target[name], unpack(values, 1, n))
            else ok, message = pcall(target[name], target, unpack(values, 1, n)) end
            if not ok then refused[#refused + 1] = line .. ": " .. tostring(message) end
          end
        end
        return (calls >= 30 and "" or "too few: " .. calls) .. "refused: " .. table.concat(refused, "\n"))lua"),
              "refused: ");
}

// A class function called on a script table deriving from the class (a
// script's subclass) takes that table as its receiver, as the declared-forms
// check does; a table that does not lead to the class is still an argument.
// With it, the values the functions take: nil for no handler, a duration
// below 0 taken as 0, a number read as XML text, a NaN opacity.
TEST_F(GameModuleBindings, ClassFunctionsTakeAScriptSubclassAndTheValuesTheyTook)
{
    // Both are globals because each eval is a chunk of its own, and a local would be gone by the
    // next one. sub returns an empty table that finds its functions through __index, so in
    // sub(Shake):create(1, 5) the function comes from Shake but the receiver passed is the new
    // table. sub(sub(Shake)) makes that a chain of two steps.
    run("white = {r = 255, g = 255, b = 255} function sub(class) return setmetatable({}, {__index = class}) end");
    // Shared by the forms with one strength and with two, which must give the same words for the
    // same duration.
    const std::string shakeLine = "Shake:create: argument #1 (duration) is -1; a duration below 0 is taken as 0, an "
                                  "instant shake";
    // One script body with the text it must return. A result that starts with "error: " marks a
    // call that must raise.
    struct Call {
        const char* body;
        std::string result;
        std::string logs; // the one line it logs, or "" for none
    };
    const Call calls[] = {
        {"return tolua.type(sub(Shake):create(1, 5))", "Shake", ""},
        {"return tolua.type(sub(sub(Shake)):create(1, 5, 2))", "Shake", ""},
        {"return tolua.type(sub(Shake):new())", "Shake", ""},
        {"return sub(Shake):create(-1, 5):getDuration() < 1e-6", "true", shakeLine},
        {"return Shake:create(-1, 5, 5):getDuration() < 1e-6", "true", shakeLine},
        {"local s = Shake:new() return tostring(s:initWithDuration(-0.5, 1, 1)) .. ' ' .. tostring(s:getDuration() < "
         "1e-6)",
         "true true",
         "Shake:initWithDuration: argument #1 (duration) is -0.5; a duration below 0 is taken as 0, an instant shake"},
        {"return tolua.type(sub(IrregularButton):new())", "IrregularButton", ""},
        {"return tolua.type(sub(RichTextEx):create()) .. ' ' .. tolua.type(sub(RichTextEx):new())",
         "RichTextEx RichTextEx", ""},
        {"return tolua.type(sub(RichElementEx):new())", "RichElementEx", ""},
        {"return tolua.type(sub(RichElementTextEx):create(0, white, 255, 'a', 'Arial', 12))", "RichElementTextEx", ""},
        {"return tolua.type(sub(RichElementCustomNodeEx):create(0, white, 255, ge.Node:create()))",
         "RichElementCustomNodeEx", ""},
        {"return tolua.type(sub(RichElementNewLineEx):create(0, white, 0/0))", "RichElementNewLineEx", ""},
        {"return tolua.type(sub(CheckAssetsManager):getInstance())", "CheckAssetsManager", ""},
        {"sub(LuaNetWork):clearPacketList() return 'goes on'", "goes on", ""},
        // Counted without the receiver: none of these reaches the network.
        {"sub(LuaNetWork):sendJsonData()",
         "error: LuaNetWork:sendJsonData has wrong number of arguments: 0, was expecting 4 \n", ""},
        {"sub(PlayVoice):getInstance(1)",
         "error: PlayVoice:getInstance has wrong number of arguments: 1, was expecting 0\n ", ""},
        {"sub(WebSocketClient):getInstance(1)",
         "error: WebSocketClient:getInstance has wrong number of arguments: 1, was expecting 0 \n", ""},
        {"Shake.create({}, 1, 5)", "error: Shake:create has wrong number of arguments: 3, was expecting 2 \n", ""},
        {"return select('#', xml.eval(123))", "0",
         "xml.eval: there is no element at line 1, column 1; read as far as it goes"},
    };
    for (const Call& c : calls) {
        // Made anew for each case, so that lines logged by one case are not counted for the next.
        LogCapture log;
        // rfind with position 0 can match at the very start only, which makes it a test for a
        // prefix. Expected errors are judged by saysBindingText, while other results must be equal
        // in full.
        if (c.result.rfind("error: ", 0) == 0)
            EXPECT_TRUE(saysBindingText(eval(c.body), c.result)) << c.body;
        else
            EXPECT_EQ(eval(c.body), c.result) << c.body;
        const auto lines = log.lines();
        // Counts lines by their beginning, so text that follows the expected words does not
        // matter. Each line begins with the empty string, which is why the count is used only
        // where a log line is expected.
        const auto said = std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& line) { return line.rfind(c.logs, 0) == 0; });
        if (!c.logs.empty())
            EXPECT_EQ(said, 1) << c.body << " logged " << lines.size() << " lines";
    }
    // Said once, however often the script makes the mistake.
    LogCapture log;
    // The durations are -1, -2 and -3, so the three messages would differ in their number, yet one
    // line is expected. It is expected even though cases above have already reported a duration of
    // -1 for the same function: those reports must not silence this script.
    EXPECT_EQ(eval("for i = 1, 3 do Shake:create(-i, 1) end return 'goes on'"), "goes on");
    EXPECT_EQ(log.lines().size(), 1u);
}

// Each mistake a script makes with the modules, as it meets it: the error it
// raises (the call's forms first where the call is in none of them, then the
// binding's own text), or the one log line it gives.
TEST_F(GameModuleBindings, EachMistakeIsSaidWithWhatWasExpected)
{
    // Lua reads this global when the rich text case runs; without it that call would fail on its
    // colour before reaching pushBackElement.
    run("red = {r = 255, g = 0, b = 0}");
    // Unlike the table of the test above, both texts count when empty: an empty raises demands
    // that the script goes on, and an empty logs demands that nothing is logged.
    struct Mistake {
        const char* call;
        std::string raises; // the whole error, or "" for a call that goes on
        std::string logs; // the one line it logs, or ""
    };
    // The shape of an error for a call that fits no form: the name, the declared forms joined by
    // "or", the types that were given, a colon, and then the binding's own text. The forms come
    // from the declarations, so renaming a parameter there changes this text too.
    const std::string irregularCreate = "IrregularButton:create takes (normal: string, pressed: string, handler: "
                                        "function) -> IrregularButton or (normal: string, pressed: string, "
                                        "noHandler: nil) -> IrregularButton, not (string, string, string): ";
    // Stops before "not (...)", so that the case adds the types it passed.
    const std::string shakeForms = "Shake:create takes (duration: number, strength: number) -> Shake or (duration: "
                                   "number, strengthX: number, strengthY: number) -> Shake, ";
    const Mistake mistakes[] = {
        // A third image where the handler goes: the button would never answer a tap.
        {"IrregularButton:create('n.png', 'p.png', 'third.png')",
         irregularCreate + "invalid arguments in function 'lua_IrregularButton_IrregularButton_create': "
                           "IrregularButton:create: argument #3 is 'string'; function or nil expected",
         ""},
        {"IrregularButton:new():init('n.png', 'p.png', 7)",
         "IrregularButton:init takes (normal: string, pressed: string, handler: function) -> bool or (normal: "
         "string, pressed: string, noHandler: nil) -> bool, not (string, string, number): invalid arguments in "
         "function 'lua_IrregularButton_IrregularButton_init': IrregularButton:init: argument #3 is 'number'; "
         "function or nil expected",
         ""},
        {"xml.eval({})",
         "xml.eval takes (text: string) -> table, not (table): xml.eval: argument #1 is a table; XML text (a string) "
         "expected",
         ""},
        {"xml.eval('<a><b></a>')", "",
         "xml.eval: the closing tag </a> does not match <b> at line 1, column 7; read as far as it goes"},
        {"xml.eval('<a>\\n  <b x=1/></a>')", "",
         "xml.eval: the value of attribute x is not quoted at line 2, column 6; read as far as it goes"},
        {"xml.eval('<a><b>text')", "",
         "xml.eval: the element <b> is not closed at line 1, column 4; read as far as it goes"},
        {"xml.eval('<a><!-- never closed </a>')", "",
         "xml.eval: a comment is not closed (\"-->\") at line 1, column 4; read as far as it goes"},
        {"xml.eval('just text')", "", "xml.eval: there is no element at line 1, column 1; read as far as it goes"},
        {"xml.load('missing.xml')", "", "file not found: missing.xml (looked for "},
        {"Shake:create('a', 'b', 'c')",
         shakeForms + "not (string, string, string): Shake:create has wrong number of arguments: 3, was expecting 2 \n",
         ""},
        {"Shake:create(0/0, 5)", "Shake:create: argument #1 (duration) is nan; a finite number expected", ""},
        {"Shake:create(1, 0/0)", "Shake:create: argument #2 (strength) is nan; a finite number expected", ""},
        {"Shake:create(1, 2, 0/0)", "Shake:create: argument #3 (strengthY) is nan; a finite number expected", ""},
        {"Shake:create(1, 1 / 0, 2)", "Shake:create: argument #2 (strengthX) is inf; a finite number expected", ""},
        {"Shake:new():initWithDuration(-1 / 0, 1, 1)",
         "Shake:initWithDuration: argument #1 (duration) is -inf; a finite number expected", ""},
        // Called with '.', a class function counts its arguments as with ':'.
        {"LuaNetWork.sendJsonData()", "LuaNetWork:sendJsonData has wrong number of arguments: 0, was expecting 4 \n",
         ""},
        {"LuaNetWork:sendJsonData('{}', 'http://127.0.0.1:9/', print, print)",
         "LuaNetWork:sendJsonData takes (json: string, url: string, onSuccessId: number, onFailureId: number) -> "
         "LuaNetWork, not (string, string, function, function): invalid arguments in function "
         "'lua_luanetwork_LuaNetWork_sendJsonData'",
         ""},
        {"RichTextEx:create():pushBackElement(geui.RichElementText:create(0, red, 255, 'a', 'Arial', 12))",
         "RichTextEx:pushBackElement takes (element: RichElementEx) -> RichTextEx, not (geui.RichElementText): "
         "invalid arguments in function 'lua_richtextex_RichTextEx_pushBackElement': RichTextEx:pushBackElement: "
         "argument #1 is 'geui.RichElementText'; RichElementEx (RichElementTextEx, RichElementImageEx, "
         "RichElementCustomNodeEx or RichElementNewLineEx; not an element of geui.RichText) expected",
         ""},
        {"CrashReporter.setSceneTag({})",
         "CrashReporter.setSceneTag takes (tag: number) -> nil, not (table): CrashReporter.setSceneTag: argument #1 "
         "is a table; a number expected",
         ""},
        {"LuaObjcBridge.callStaticMethod('SDKManagerT')", "",
         "LuaObjcBridge.callStaticMethod: -1: takes exactly (className, methodName, arguments table or nil)"},
        {"LuaObjcBridge.callStaticMethod('NoSuchClass', 'x', {})", "",
         "LuaObjcBridge.callStaticMethod: -2: no class \"NoSuchClass\" is registered"},
        {"LuaObjcBridge.callStaticMethod('SDKManagerT', 'missing', {})", "",
         "LuaObjcBridge.callStaticMethod: -5: class \"SDKManagerT\" has no method \"missing:\""},
    };
    for (const Mistake& m : mistakes) {
        LogCapture log;
        // The added return is reached only if the call does not raise, so "goes on" proves that
        // the script survived the mistake.
        const std::string result = eval(std::string(m.call) + " return 'goes on'");
        // Compared in full, with the forms and the trailing spaces or line breaks, so a change of
        // wording in a binding has to be made here as well.
        EXPECT_EQ(result, m.raises.empty() ? "goes on" : "error: " + m.raises) << m.call;
        const auto lines = log.lines();
        // Without an expected line the log must stay empty; with one, exactly one line may begin
        // with it. The text for missing.xml stops after "looked for ", so the places named after
        // it are not compared.
        if (m.logs.empty())
            EXPECT_EQ(lines.size(), 0u) << m.call << ": " << (lines.empty() ? "" : lines[0]);
        else
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.rfind(m.logs, 0) == 0; }),
                      1)
                << m.call << " logged " << lines.size() << " lines, the first: " << (lines.empty() ? "" : lines[0]);
    }
    // The bridge's answers stay the codes the reference explains.
    EXPECT_EQ(eval("return table.concat({tostring(select(1, LuaObjcBridge.callStaticMethod('NoSuchClass', 'x', {}))), "
                   "select(2, LuaObjcBridge.callStaticMethod('NoSuchClass', 'x', {}))}, ' ')"),
              "false -2");
}
