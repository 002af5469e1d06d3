/*
 * Lets Lua scripts build and drive IrregularButton objects. Registration hands a table of C
 * functions to registerGameLuaClass under the name in kClass, with geui.Layout as the base. Each
 * function checks its argument count first, then reads its values from stack index 2 on, calls the
 * C++ class and leaves one result. Functions that act on an existing button fetch it from the
 * receiver with ge::lua::self before they convert anything else.
 */
#include "game/modules/LuaIrregularButton.h"

#include "engine/scene/Sprite.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "game/modules/GameLuaClass.h"
#include "game/modules/IrregularButton.h"

#include <new>
#include <typeinfo>

namespace {

constexpr const char* kClass = "IrregularButton";

int argumentCount(lua_State* L)
{
    // The receiver sits at index 1 and is not counted: button:init(a, b, h) has a top of 4 and
    // gives 3. An empty stack gives -1, which fails the count checks below.
    return lua_gettop(L) - 1;
}

// The two image names at 2 and 3; for create and init the handler at 4 is
// stored only once the names converted, so a failed call holds no handler.
bool readImages(lua_State* L, std::string* normal, std::string* pressed)
{
    // Stops at the first value that does not convert, so pressed may be untouched when this
    // returns false.
    return ge::lua::read(L, 2, normal) && ge::lua::read(L, 3, pressed);
}

int buttonNew(lua_State* L)
{
    const int argc = classFunctionArguments(L, kClass, "new");
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "IrregularButton:IrregularButton", argc, 0);
    // With std::nothrow a failed allocation reaches pushNew as a null pointer instead of a C++
    // exception passing through Lua's frames.
    ge::lua::pushNew(L, kClass, new (std::nothrow) IrregularButton());
    return 1;
}

int buttonCreate(lua_State* L)
{
    const int argc = classFunctionArguments(L, kClass, "create");
    if (argc != 3)
        return ge::lua::wrongArgumentCount(L, "IrregularButton:create", argc, 3);
    std::string normal, pressed;
    if (!readImages(L, &normal, &pressed))
        return ge::lua::invalidArguments(L, "lua_IrregularButton_IrregularButton_create");
    // Nil is no handler; anything else that is not a function (a third image
    // name, say) is a mistake the button would keep silent about.
    const int handler = ge::lua::functionArgument(L, 4, "lua_IrregularButton_IrregularButton_create",
                                                  "IrregularButton:create", 3, ge::lua::Nil::Clears);
    push_object_to_lua(L, kClass, IrregularButton::create(normal, pressed, handler));
    return 1;
}

int buttonInit(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 3)
        return ge::lua::wrongArgumentCount(L, "IrregularButton:init", argc, 3);
    auto* button = ge::lua::self<IrregularButton>(L, kClass, "lua_IrregularButton_IrregularButton_init");
    std::string normal, pressed;
    if (!readImages(L, &normal, &pressed))
        return ge::lua::invalidArguments(L, "lua_IrregularButton_IrregularButton_init");
    // functionArgument runs inside the call, after readImages has succeeded; moved further up, it
    // would store a handler for a call that then fails. The script gets init's own result as a
    // boolean.
    lua_pushboolean(L, button->init(normal, pressed,
                                    ge::lua::functionArgument(L, 4, "lua_IrregularButton_IrregularButton_init",
                                                              "IrregularButton:init", 3, ge::lua::Nil::Clears)));
    return 1;
}

int setButtonImage(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "IrregularButton:setButtonImage", argc, 2);
    auto* button = ge::lua::self<IrregularButton>(L, kClass, "lua_IrregularButton_IrregularButton_setButtonImage");
    std::string normal, pressed;
    if (!readImages(L, &normal, &pressed))
        return ge::lua::invalidArguments(L, "lua_IrregularButton_IrregularButton_setButtonImage");
    button->setButtonImage(normal, pressed);
    // Cutting the stack down to the receiver makes it the return value, so scripts can chain
    // calls.
    lua_settop(L, 1);
    return 1;
}

int setShapeBtn(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "IrregularButton:setShapeBtn", argc, 1);
    auto* button = ge::lua::self<IrregularButton>(L, kClass, "lua_IrregularButton_IrregularButton_setShapeBtn");
    ge::Sprite* sprite = nullptr;
    if (!ge::lua::readObject(L, 2, &sprite, "ge.Sprite"))
        return ge::lua::invalidArguments(L, "lua_IrregularButton_IrregularButton_setShapeBtn");
    button->setShapeBtn(sprite);
    lua_settop(L, 1);
    return 1;
}

int getShapeBtn(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "IrregularButton:getShapeBtn", argc, 0);
    auto* button = ge::lua::self<IrregularButton>(L, kClass, "lua_IrregularButton_IrregularButton_getShapeBtn");
    // Pushed as ge.Sprite, the type setShapeBtn asks for, so the shape of one button can be given
    // to another.
    push_object_to_lua(L, "ge.Sprite", button->getShapeBtn());
    return 1;
}

} // namespace

int lua_IrregularButton_register(lua_State* L)
{
    // The empty last entry ends the table, as luaL_Reg lists require; new functions go before it.
    static const luaL_Reg functions[] = {{"new", buttonNew},
                                         {"create", buttonCreate},
                                         {"init", buttonInit},
                                         {"setButtonImage", setButtonImage},
                                         {"setShapeBtn", setShapeBtn},
                                         {"getShapeBtn", getShapeBtn},
                                         {}};
    registerGameLuaClass(L, kClass, "geui.Layout", functions, typeid(IrregularButton).name());
    return 1;
}
