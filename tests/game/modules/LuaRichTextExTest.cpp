// The scripts' rich text classes: what each call builds, and the exact
// errors of wrong counts, failed conversions and foreign receivers.
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "game/modules/RichElementEx.h"
#include "game/modules/RichTextEx.h"
#include "tests/game/modules/BindingError.h"
#include "tests/game/modules/SceneLuaFixture.h"

namespace {

// Lets a test build objects in a script and then check them as C++ objects. Scripts call retain on
// what they hand over this way, and the test gives that reference back with release.
class LuaRichText : public SceneLuaFixture {
protected:
    // The cast is not checked: T must be the class of the object the script stored under that
    // name. The value is popped again, and the pointer carries no reference of its own.
    template <class T>
    T* global(const char* name)
    {
        lua_getglobal(L, name);
        T* object = static_cast<T*>(lua_to_native_object(L, -1));
        lua_pop(L, 1);
        return object;
    }
};

// The space and line break at the end belong to the message. countError("RichTextEx:create", 1, 0)
// gives "error: RichTextEx:create has wrong number of arguments: 1, was expecting 0 \n".
std::string countError(const std::string& name, int argc, int expected)
{
    return "error: " + name + " has wrong number of arguments: " + std::to_string(argc) + ", was expecting " +
           std::to_string(expected) + " \n";
}

// Takes the name of the binding's C function, not the name that scripts call.
std::string conversionError(const std::string& binding)
{
    return "error: invalid arguments in function '" + binding + "'";
}

} // namespace

TEST_F(LuaRichText, CallsReportTheirExactErrors)
{
    // These globals serve as arguments and receivers in the cases, so that each call has just the
    // one mistake under test.
    run("red = {r = 255, g = 0, b = 0} rich = RichTextEx:create() el = RichElementNewLineEx:create(0, red, 255)");
    struct Case {
        const char* call;
        std::string error;
    };
    // Counts leave out the receiver. Where arguments are optional the smallest count is named:
    // RichElementTextEx:create with 9 reports an expected 6, though 7 and 8 are taken too.
    // removeElement('x') gets a count error that says 1 given and 1 expected, because a value of
    // the wrong type is reported in the same way there. init takes a handler number such as -1, so
    // passing print to it is a failed conversion.
    const Case cases[] = {
        {"RichElementTextEx:create(0, red, 255, 'a', 'f')", countError("RichElementTextEx:create", 5, 6)},
        {"RichElementTextEx:create(0, red, 255, 'a', 'f', 12, true, print, 1)",
         countError("RichElementTextEx:create", 9, 6)},
        {"RichElementTextEx:create(0, red, 255, 'a', 'f', 'big')",
         conversionError("lua_richtextex_RichElementTextEx_create")},
        {"RichElementTextEx:new():init(0, red, 255, 'a', 'f', 12, false, print)",
         conversionError("lua_richtextex_RichElementTextEx_init")},
        {"RichElementEx:new(1)", countError("RichElementEx:RichElementEx", 1, 0)},
        {"RichTextEx:new(1)", countError("RichTextEx:RichTextEx", 1, 0)},
        {"RichElementEx:new():init(0, 'red', 255)", conversionError("lua_richtextex_RichElementEx_init")},
        {"RichElementImageEx:create(0, red, 255)", countError("RichElementImageEx:create", 3, 4)},
        {"RichElementImageEx:create(0, red, 255, {})", conversionError("lua_richtextex_RichElementImageEx_create")},
        {"RichElementCustomNodeEx:create(0, red, 255, nil)",
         conversionError("lua_richtextex_RichElementCustomNodeEx_create")},
        {"RichElementCustomNodeEx:create(0, red, 255, el)",
         conversionError("lua_richtextex_RichElementCustomNodeEx_create")},
        {"RichElementNewLineEx:create(0, red)", countError("RichElementNewLineEx:create", 2, 3)},
        {"rich:insertElement(el)", countError("RichTextEx:insertElement", 1, 2)},
        {"rich:insertElement(nil, 0)", conversionError("lua_richtextex_RichTextEx_insertElement")},
        {"rich:insertElement(el, 'first')", conversionError("lua_richtextex_RichTextEx_insertElement")},
        {"rich:pushBackElement(rich)", conversionError("lua_richtextex_RichTextEx_pushBackElement")},
        {"rich:setVerticalSpace('wide')", conversionError("lua_richtextex_RichTextEx_setVerticalSpace")},
        {"rich:removeElement('x')", countError("RichTextEx:removeElement", 1, 1)},
        {"rich:removeElement()", countError("RichTextEx:removeElement", 0, 1)},
        {"rich:formatText(1)", countError("RichTextEx:formatText", 1, 0)},
        {"RichTextEx:create(1)", countError("RichTextEx:create", 1, 0)},
        // A receiver of another class is refused, not reinterpreted.
        {"RichTextEx.formatText(el)",
         "error: invalid 'self' in function 'lua_richtextex_RichTextEx_formatText': an object of class "
         "RichElementNewLineEx where RichTextEx was wanted; call it with ':' (object:formatText(...)), not '.'"},
        {"RichElementTextEx.init(rich, 0, red, 255, 'a', 'f', 12, false, -1)",
         "error: invalid 'self' in function 'lua_richtextex_RichElementTextEx_init': an object of class RichTextEx "
         "where RichElementTextEx was wanted; call it with ':' (object:init(...)), not '.'"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(saysBindingText(eval(c.call), c.error)) << c.call;
}

TEST_F(LuaRichText, CreateTakesOptionalUnderlineAndHandler)
{
    // The retain calls keep the three elements alive after the script that made them has ended,
    // until the loop at the end releases them.
    run("red = {r = 255, g = 0, b = 0} "
        "six = RichElementTextEx:create(3, red, 200, 'a', 'f', 12) "
        "seven = RichElementTextEx:create(0, red, 255, 'a', 'f', 12, true) "
        "eight = RichElementTextEx:create(0, red, 255, 'a', 'f', 12, false, function() end) "
        "six:retain() seven:retain() eight:retain()");
    auto* six = global<RichElementTextEx>("six");
    auto* seven = global<RichElementTextEx>("seven");
    auto* eight = global<RichElementTextEx>("eight");
    EXPECT_FALSE(six->isUnderline());
    // Here -1 stands for no handler, both with the underline left out and with it given; a stored
    // function has a number above 0.
    EXPECT_EQ(six->getHandler(), -1);
    EXPECT_EQ(six->getTag(), 3);
    EXPECT_EQ(six->getOpacity(), 200);
    EXPECT_EQ(six->getColor(), ge::Color3B(255, 0, 0));
    EXPECT_TRUE(seven->isUnderline());
    EXPECT_EQ(seven->getHandler(), -1);
    EXPECT_GT(eight->getHandler(), 0);
    for (RichElementTextEx* element : {six, seven, eight})
        element->release();
}

TEST_F(LuaRichText, ScriptsBuildAndEditARichText)
{
    // The list grows to a, then custom and a, then custom, a and the new line. Removing index 2
    // drops the new line and removing a leaves the custom node alone. The second removal of a, the
    // nil and the index 7 must pass without an error and change nothing.
    run("red = {r = 255, g = 0, b = 0} "
        "rich = RichTextEx:create() "
        "a = RichElementTextEx:create(0, red, 255, 'a', 'f', 12) "
        "node = ge.Node:create() "
        "assert(rich:pushBackElement(a) == rich) "
        "rich:insertElement(RichElementCustomNodeEx:create(0, red, 255, node), 0) "
        "rich:pushBackElement(RichElementNewLineEx:create(0, red, 255)) "
        "rich:removeElement(2) rich:removeElement(a) rich:removeElement(a) rich:removeElement(nil) "
        "rich:removeElement(7) "
        "assert(rich:setVerticalSpace(3):formatText() == rich) "
        "rich:retain()");
    auto* rich = global<RichTextEx>("rich");
    EXPECT_TRUE(rich->isIgnoreContentAdaptWithSize()) << "a created rich text is in single-line mode";
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(rich->getElements().size(), 1u);
    EXPECT_EQ(rich->getElements()[0]->getKind(), RichElementEx::CUSTOM);
    EXPECT_EQ(rich->getVerticalSpace(), 3.0f);
    // formatText has run in the script, and the one remaining element must have given one
    // renderer.
    EXPECT_EQ(rich->getRenderers().size(), 1u);
    rich->release();
}

// Uses the handler numbers as a counter: they go up by one for each stored function, so a function
// kept by the failed call would leave a gap between first and second.
TEST_F(LuaRichText, AFailedCreateHoldsNoHandler)
{
    run("red = {r = 255, g = 0, b = 0} "
        "first = RichElementTextEx:create(0, red, 255, 'a', 'f', 12, false, function() end) first:retain()");
    // The size 'big' cannot be converted while the function after it is valid, so the call fails
    // with a handler in hand.
    EXPECT_NE(eval("RichElementTextEx:create(0, red, 255, 'a', 'f', 'big', false, function() end)"), "ok");
    run("second = RichElementTextEx:create(0, red, 255, 'a', 'f', 12, false, function() end) second:retain()");
    auto* first = global<RichElementTextEx>("first");
    auto* second = global<RichElementTextEx>("second");
    EXPECT_EQ(second->getHandler(), first->getHandler() + 1) << "the failed call stored no function";
    first->release();
    second->release();
}

// The opacity is a whole number from 0 to 255 whatever number the script
// gives: past either end it stops there, NaN reads 0.
TEST_F(LuaRichText, OpacityIsAByteWhateverTheNumber)
{
    // The numbers are Lua expressions in text form, so the script itself works out NaN from 0/0
    // and the infinities from 1/0 and -1/0. 127.9 is cut to 127, not rounded up, and 1e300 is
    // finite but far beyond what a float can hold.
    const std::pair<const char*, int> cases[] = {
        {"0/0", 0}, {"-5", 0}, {"-1/0", 0}, {"127.9", 127}, {"300", 255}, {"1e300", 255}, {"1/0", 255},
    };
    for (const auto& [number, opacity] : cases) {
        // The same global is used on each pass; the retain here is matched by the release below
        // before the next pass replaces it.
        run(std::string("line = RichElementNewLineEx:create(0, {r = 50, g = 214, b = 72}, ") + number +
            ") line:retain()");
        auto* line = global<RichElementNewLineEx>("line");
        EXPECT_EQ(line->getOpacity(), opacity) << number;
        line->release();
    }
}
