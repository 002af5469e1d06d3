/*
 * Exercises the host's Lua stack wrapper from C++: values pushed into Lua, functions called by
 * handler id, results turned into ints, errors, and the copying and reference counting of
 * LuaValue. The stack tests take their stack from the LuaEngine singleton, so each defines the
 * global functions it needs before using them. Handler tests run a chunk that defines such a
 * function, turn it into an id with refGlobal, call it by that id and read back what it stored in
 * a global with globalString. Several then check that the Lua stack is empty, because leftovers
 * would pile up over calls.
 */
#include "engine/foundation/Ref.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/LuaValue.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <climits>
#include <string>

namespace {

using ge::LuaValue;

// Registers the global function `name` as a handler id, as a binding does.
int refGlobal(ge::LuaStack* stack, const char* name)
{
    lua_State* L = stack->getLuaState();
    lua_getglobal(L, name);
    // The id is made from the value at the given stack index, here the top. The value itself stays
    // on the stack, so it is popped afterwards to leave the stack as it was found.
    int id = toluafix_ref_function(L, lua_gettop(L), 0);
    lua_pop(L, 1);
    return id;
}

std::string globalString(ge::LuaStack* stack, const char* name)
{
    lua_State* L = stack->getLuaState();
    lua_getglobal(L, name);
    // lua_isstring also accepts numbers, which is why a counter such as `calls` reads as "1". The
    // text is copied before the pop, since Lua's pointer is only good while the value is still
    // reachable.
    std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
    lua_pop(L, 1);
    return text;
}

class Counted : public ge::Ref {};

} // namespace

TEST(LuaStack, CallsHandlersWithAPushedTable)
{
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    ASSERT_NE(stack, nullptr);
    // The keys are sorted because pairs visits them in no fixed order. The description goes out
    // through the global `seen`, leaving the return value free to check the int result, 7.
    stack->executeString(R"(
        function describe(t)
          local keys = {}
          for k in pairs(t) do keys[#keys + 1] = k end
          table.sort(keys)
          seen = table.concat(keys, ",") .. "|" .. tostring(t.data) .. "|" .. tostring(t.list and #t.list)
            .. "|" .. tostring(t.list and t.list[2]["5001"]) .. "|" .. tostring(t.flag)
          return 7
        end)");
    const int handler = refGlobal(stack, "describe");
    ASSERT_GT(handler, 0);

    ge::LuaValueDict inner;
    inner["5001"] = LuaValue::stringValue("{\"a\":1}\n");
    // C++ index 1 becomes Lua index 2, so the script reads the inner dictionary as t.list[2]. Its
    // key "5001" must arrive as a string, not as the number 5001.
    ge::LuaValueArray list{LuaValue::intValue(1), LuaValue::dictValue(inner)};
    ge::LuaValueDict dict;
    dict["data"] = LuaValue::intValue(8000);
    dict["list"] = LuaValue::arrayValue(list);
    dict["flag"] = LuaValue::booleanValue(true);
    // Dropping whatever was on the stack makes the final count of 0 a statement about this call
    // alone.
    stack->clean();
    stack->pushValueDict(dict);
    EXPECT_EQ(stack->executeFunctionByHandler(handler, 1), 7);
    EXPECT_EQ(lua_gettop(stack->getLuaState()), 0);
    EXPECT_EQ(globalString(stack, "seen"), "data,flag,list|8000|2|{\"a\":1}\n|true");
}

TEST(LuaStack, HandlerIdsGrowAndReleasedOnesCallNothing)
{
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    lua_State* L = stack->getLuaState();
    stack->executeString("calls = 0 function bump() calls = calls + 1 end");
    // An id of 0 stands for "no handler", which is why a valid id is expected to be above 0.
    lua_pushnumber(L, 3);
    EXPECT_EQ(toluafix_ref_function(L, lua_gettop(L), 0), 0) << "a number is not a handler";
    lua_pop(L, 1);

    const int first = refGlobal(stack, "bump");
    // Registering the same function twice gives two separate ids, so releasing the first leaves
    // the second callable.
    const int second = refGlobal(stack, "bump");
    EXPECT_EQ(second, first + 1);
    stack->releaseHandler(first);
    EXPECT_EQ(refGlobal(stack, "bump"), second + 1) << "ids are never reused";

    stack->pushInt(1);
    EXPECT_EQ(stack->executeFunctionByHandler(first, 1), 0);
    EXPECT_EQ(lua_gettop(L), 0) << "arguments never survive the call";
    // This is the one call that reaches bump, so the counter ends at 1: neither the released id
    // nor id 0 runs anything.
    stack->executeFunctionByHandler(second, 0);
    stack->executeFunctionByHandler(0, 0);
    stack->releaseHandler(12345); // unknown ids are ignored
    EXPECT_EQ(globalString(stack, "calls"), "1");
}

TEST(LuaStack, ErrorsAndResultsOfCalls)
{
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    // Fractions are cut towards zero (2.9 gives 2, -2.9 gives -2) and numeric strings are
    // converted. Chunks that raise or do not compile also give 0, so a 0 alone does not tell
    // failure from a real result.
    const std::pair<const char*, int> cases[] = {
        {"return true", 1},
        {"return 2.9", 2},
        {"return -2.9", -2},
        {"return '12'", 12},
        {"return 'x'", 0},
        {"error('boom')", 0},
        {"this is not lua", 0},
        // Numbers no int holds saturate; NaN reads 0.
        {"return 0/0", 0},
        {"return 1e30", INT_MAX},
        {"return -1/0", INT_MIN},
        {"return 2147483647.5", INT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stack->executeString(c.first), c.second) << c.first;
        EXPECT_EQ(lua_gettop(stack->getLuaState()), 0) << c.first;
    }
}

TEST(LuaStack, TracebackHandlerSeesErrorsOfHandlers)
{
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    stack->executeString("function fails() error('bad handler') end");
    const int handler = refGlobal(stack, "fails");
    EXPECT_EQ(stack->executeFunctionByHandler(handler, 0), 0);
    // The handler is looked up when an error happens, so defining it after the function was
    // registered is enough. error() puts the position before the message, hence the search for a
    // part of the text.
    stack->executeString("function __G__TRACKBACK__(m) caught = m end");
    EXPECT_EQ(stack->executeFunctionByHandler(handler, 0), 0);
    EXPECT_NE(globalString(stack, "caught").find("bad handler"), std::string::npos);
    EXPECT_EQ(lua_gettop(stack->getLuaState()), 0);
    // The global would otherwise stay in the Lua state and receive errors from later tests.
    stack->executeString("__G__TRACKBACK__ = nil");
}

TEST(LuaValue, CopiesDeeplyAndRetainsObjects)
{
    ge::LuaValueDict leaf{{"k", LuaValue::intValue(1)}};
    ge::LuaValueDict source{{"a", LuaValue::arrayValue({LuaValue::dictValue(leaf)})}};
    LuaValue original = LuaValue::dictValue(source);
    LuaValue copy = original;
    // The accessor returns a const reference, so the cast is what lets the test change the copy in
    // place. If both values shared storage, the original would lose its one entry too.
    const_cast<ge::LuaValueDict&>(copy.dictValue()).clear();
    EXPECT_EQ(original.dictValue().size(), 1u);

    Counted* object = new Counted();
    {
        LuaValue held = LuaValue::objectValue(object, "ge.Ref");
        EXPECT_EQ(object->getReferenceCount(), 2u);
        LuaValue again = held;
        EXPECT_EQ(object->getReferenceCount(), 3u);
        // Overwriting `again` gives up its hold on the object, taking the count from 3 to 2, and a
        // null C string is stored as an empty one.
        again = LuaValue::stringValue(static_cast<const char*>(nullptr));
        EXPECT_EQ(again.stringValue(), "");
        EXPECT_EQ(object->getReferenceCount(), 2u);
    }
    // Both values are gone with the block, leaving the reference from `new`, which the test
    // releases itself.
    EXPECT_EQ(object->getReferenceCount(), 1u);
    object->release();
}
