/*
 * Binds a rich text widget and the elements it is filled with to Lua. A script makes elements,
 * either complete with create or empty with new, and adds them to a RichTextEx, which also takes
 * spacing, formatting and removal calls. The elements share one argument layout: tag, colour and
 * opacity at stack indices 2 to 4, then the kind's own values from 5 on, so create and init of a
 * kind can use the same reader. Widget methods that change the text return the receiver, while
 * init returns a boolean.
 */
#include "game/modules/LuaRichTextEx.h"

#include "engine/foundation/WholeNumber.h"
#include "engine/scene/Node.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "game/modules/GameLuaClass.h"
#include "game/modules/RichElementEx.h"
#include "game/modules/RichTextEx.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <typeinfo>

namespace {

// Names the common base: registration passes it as the parent of the four kinds, and the widget
// methods use it to accept an element of whichever kind.
constexpr const char* kElement = "RichElementEx";

int argumentCount(lua_State* L)
{
    // Index 1 is the receiver, so element:init(tag, colour, opacity) has a top of 4 and gives 3.
    return lua_gettop(L) - 1;
}

// Tag, colour and opacity from index lo on: the start of every element's
// arguments.
struct Common {
    int tag = 0;
    ge::Color3B color;
    std::uint8_t opacity = 0;
};

bool readCommon(lua_State* L, int lo, Common* out)
{
    // Opacity is read as a double and not straight into the byte, so that the clamp sees the
    // script's real value: 300 becomes 255 and -5 becomes 0, where plain narrowing would turn 300
    // into 44.
    double opacity = 0;
    // Reading stops at the first failure, which can leave out partly filled; the callers then
    // raise an error and do not use it.
    if (!ge::lua::read(L, lo, &out->tag) || !ge::lua::read(L, lo + 1, &out->color) ||
        !lua_to_number(L, lo + 2, &opacity))
        return false;
    // NaN reads 0; values past a byte stop at its ends.
    out->opacity = static_cast<std::uint8_t>(std::clamp(ge::wholeNumber(opacity, 0), 0, 255));
    return true;
}

// A node or element argument: nil is refused, the layout has no use for it.
template <class T>
bool readPresent(lua_State* L, int lo, T** out, const char* type)
{
    // A successful readObject can still leave a null pointer, hence the second test; the pointer
    // is looked at only after the read succeeded.
    return ge::lua::readObject(L, lo, out, type) && *out;
}

// An element argument (at 2) that is none of this module's elements: said by
// name, since the engine's own rich text elements look alike.
int elementError(lua_State* L, const char* bindingName, const char* luaName)
{
    // The 1 is the argument's number as the script counts it and the 2 its stack index, one higher
    // because of the receiver.
    return ge::lua::argumentError(L, bindingName, luaName, 1, 2,
                                  "RichElementEx (RichElementTextEx, RichElementImageEx, RichElementCustomNodeEx or "
                                  "RichElementNewLineEx; not an element of geui.RichText)");
}

// "new" of every class: no arguments, an object not yet initialised.
template <class T>
int newObject(lua_State* L, const char* type, const char* luaName)
{
    // type must be the script name that T is registered under, since nothing here compares the two
    // before the object is pushed as that type.
    const int argc = classFunctionArguments(L, type, "new");
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, luaName, argc, 0);
    // A failed allocation gives a null pointer here, not an exception. Only the default
    // constructor has run, so an element made this way holds no values from the script yet.
    ge::lua::pushNew(L, type, new (std::nothrow) T());
    return 1;
}

// ---------------------------------------------------------------- elements

int elementNew(lua_State* L)
{
    return newObject<RichElementEx>(L, kElement, "RichElementEx:RichElementEx");
}

int elementInit(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 3)
        return ge::lua::wrongArgumentCount(L, "RichElementEx:init", argc, 3);
    auto* element = ge::lua::self<RichElementEx>(L, kElement, "lua_richtextex_RichElementEx_init");
    Common common;
    if (!readCommon(L, 2, &common))
        return ge::lua::invalidArguments(L, "lua_richtextex_RichElementEx_init");
    // A false from init goes to the script as the result; it raises no error here.
    lua_pushboolean(L, element->init(common.tag, common.color, common.opacity));
    return 1;
}

// Holds what readText gathers for both init and create. underline keeps its default of false when
// the caller did not ask for it.
struct TextArguments {
    Common common;
    std::string text, fontName;
    double fontSize = 0;
    bool underline = false;
};

// Reads text at 5, font name at 6, font size at 7 and, on request, underline at 8. With
// withUnderline false, index 8 is not touched, so a create with six arguments passes. The handler
// at 9 is left to the caller, since init and create read it differently.
bool readText(lua_State* L, TextArguments* out, bool withUnderline)
{
    return readCommon(L, 2, &out->common) && ge::lua::read(L, 5, &out->text) && ge::lua::read(L, 6, &out->fontName) &&
           lua_to_number(L, 7, &out->fontSize) && (!withUnderline || ge::lua::read(L, 8, &out->underline));
}

int textNew(lua_State* L)
{
    return newObject<RichElementTextEx>(L, "RichElementTextEx", "RichElementTextEx:RichElementTextEx");
}

int textInit(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 8)
        return ge::lua::wrongArgumentCount(L, "RichElementTextEx:init", argc, 8);
    auto* element = ge::lua::self<RichElementTextEx>(L, "RichElementTextEx", "lua_richtextex_RichElementTextEx_init");
    TextArguments a;
    // init takes the handler as an integer id the script already has, whereas create takes the Lua
    // function itself and makes the id.
    int handler = 0;
    if (!readText(L, &a, true) || !ge::lua::read(L, 9, &handler))
        return ge::lua::invalidArguments(L, "lua_richtextex_RichElementTextEx_init");
    lua_pushboolean(L, element->init(a.common.tag, a.common.color, a.common.opacity, a.text, a.fontName,
                                     float(a.fontSize), a.underline, handler));
    return 1;
}

int textCreate(lua_State* L)
{
    const int argc = classFunctionArguments(L, "RichElementTextEx", "create");
    // Six arguments end with the font size, the seventh adds underline and the eighth the handler:
    // with 6 the last index read is 7, with 8 it is 9. The error for other counts names 6, the
    // smallest that works.
    if (argc < 6 || argc > 8)
        return ge::lua::wrongArgumentCount(L, "RichElementTextEx:create", argc, 6);
    TextArguments a;
    if (!readText(L, &a, argc >= 7))
        return ge::lua::invalidArguments(L, "lua_richtextex_RichElementTextEx_create");
    // Stored only once the call is sure to succeed: a failed call holds no id.
    const int handler = argc == 8 ? toluafix_ref_function(L, 9, 0) : RichElementTextEx::NO_HANDLER;
    push_object_to_lua(L, "RichElementTextEx",
                       RichElementTextEx::create(a.common.tag, a.common.color, a.common.opacity, a.text, a.fontName,
                                                 float(a.fontSize), a.underline, handler));
    return 1;
}

int imageNew(lua_State* L)
{
    return newObject<RichElementImageEx>(L, "RichElementImageEx", "RichElementImageEx:RichElementImageEx");
}

bool readImage(lua_State* L, Common* common, std::string* path)
{
    // Shared by init and create, so both take the path at 5.
    return readCommon(L, 2, common) && ge::lua::read(L, 5, path);
}

int imageInit(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 4)
        return ge::lua::wrongArgumentCount(L, "RichElementImageEx:init", argc, 4);
    auto* element =
        ge::lua::self<RichElementImageEx>(L, "RichElementImageEx", "lua_richtextex_RichElementImageEx_init");
    Common common;
    std::string path;
    if (!readImage(L, &common, &path))
        return ge::lua::invalidArguments(L, "lua_richtextex_RichElementImageEx_init");
    lua_pushboolean(L, element->init(common.tag, common.color, common.opacity, path));
    return 1;
}

int imageCreate(lua_State* L)
{
    const int argc = classFunctionArguments(L, "RichElementImageEx", "create");
    if (argc != 4)
        return ge::lua::wrongArgumentCount(L, "RichElementImageEx:create", argc, 4);
    Common common;
    std::string path;
    if (!readImage(L, &common, &path))
        return ge::lua::invalidArguments(L, "lua_richtextex_RichElementImageEx_create");
    push_object_to_lua(L, "RichElementImageEx",
                       RichElementImageEx::create(common.tag, common.color, common.opacity, path));
    return 1;
}

int customNew(lua_State* L)
{
    return newObject<RichElementCustomNodeEx>(L, "RichElementCustomNodeEx",
                                              "RichElementCustomNodeEx:RichElementCustomNodeEx");
}

bool readCustom(lua_State* L, Common* common, ge::Node** node)
{
    // The node goes through readPresent, so nil fails the read and neither init nor create is
    // called with a null node.
    return readCommon(L, 2, common) && readPresent(L, 5, node, "ge.Node");
}

int customInit(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 4)
        return ge::lua::wrongArgumentCount(L, "RichElementCustomNodeEx:init", argc, 4);
    auto* element = ge::lua::self<RichElementCustomNodeEx>(L, "RichElementCustomNodeEx",
                                                           "lua_richtextex_RichElementCustomNodeEx_init");
    Common common;
    ge::Node* node = nullptr;
    if (!readCustom(L, &common, &node))
        return ge::lua::invalidArguments(L, "lua_richtextex_RichElementCustomNodeEx_init");
    lua_pushboolean(L, element->init(common.tag, common.color, common.opacity, node));
    return 1;
}

int customCreate(lua_State* L)
{
    const int argc = classFunctionArguments(L, "RichElementCustomNodeEx", "create");
    if (argc != 4)
        return ge::lua::wrongArgumentCount(L, "RichElementCustomNodeEx:create", argc, 4);
    Common common;
    ge::Node* node = nullptr;
    if (!readCustom(L, &common, &node))
        return ge::lua::invalidArguments(L, "lua_richtextex_RichElementCustomNodeEx_create");
    push_object_to_lua(L, "RichElementCustomNodeEx",
                       RichElementCustomNodeEx::create(common.tag, common.color, common.opacity, node));
    return 1;
}

int newLineNew(lua_State* L)
{
    return newObject<RichElementNewLineEx>(L, "RichElementNewLineEx", "RichElementNewLineEx:RichElementNewLineEx");
}

int newLineCreate(lua_State* L)
{
    const int argc = classFunctionArguments(L, "RichElementNewLineEx", "create");
    // A line break still takes tag, colour and opacity, but nothing from index 5 on.
    if (argc != 3)
        return ge::lua::wrongArgumentCount(L, "RichElementNewLineEx:create", argc, 3);
    Common common;
    if (!readCommon(L, 2, &common))
        return ge::lua::invalidArguments(L, "lua_richtextex_RichElementNewLineEx_create");
    push_object_to_lua(L, "RichElementNewLineEx",
                       RichElementNewLineEx::create(common.tag, common.color, common.opacity));
    return 1;
}

// ---------------------------------------------------------------- rich text

RichTextEx* richText(lua_State* L, const char* bindingName)
{
    // Keeps the type name in one place for the widget methods below, each of which passes its own
    // binding name.
    return ge::lua::self<RichTextEx>(L, "RichTextEx", bindingName);
}

int richTextNew(lua_State* L)
{
    return newObject<RichTextEx>(L, "RichTextEx", "RichTextEx:RichTextEx");
}

int richTextCreate(lua_State* L)
{
    const int argc = classFunctionArguments(L, "RichTextEx", "create");
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "RichTextEx:create", argc, 0);
    push_object_to_lua(L, "RichTextEx", RichTextEx::create());
    return 1;
}

int insertElement(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "RichTextEx:insertElement", argc, 2);
    RichTextEx* widget = richText(L, "lua_richtextex_RichTextEx_insertElement");
    RichElementEx* element = nullptr;
    int index = 0;
    // The two arguments fail with separate messages, element first, so a script that has both
    // wrong hears about the element.
    if (!readPresent(L, 2, &element, kElement))
        return elementError(L, "lua_richtextex_RichTextEx_insertElement", "RichTextEx:insertElement");
    if (!ge::lua::read(L, 3, &index))
        return ge::lua::argumentError(L, "lua_richtextex_RichTextEx_insertElement", "RichTextEx:insertElement", 2, 3,
                                      "number");
    // The index is passed on as the script gave it: no range check and no shift from Lua's usual
    // counting from 1 takes place here.
    widget->insertElement(element, index);
    lua_settop(L, 1);
    return 1;
}

int pushBackElement(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "RichTextEx:pushBackElement", argc, 1);
    RichTextEx* widget = richText(L, "lua_richtextex_RichTextEx_pushBackElement");
    RichElementEx* element = nullptr;
    // Nil is refused like a value of a foreign type and ends in the same message.
    if (!readPresent(L, 2, &element, kElement))
        return elementError(L, "lua_richtextex_RichTextEx_pushBackElement", "RichTextEx:pushBackElement");
    widget->pushBackElement(element);
    lua_settop(L, 1);
    return 1;
}

int setVerticalSpace(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "RichTextEx:setVerticalSpace", argc, 1);
    RichTextEx* widget = richText(L, "lua_richtextex_RichTextEx_setVerticalSpace");
    double space = 0;
    if (!lua_to_number(L, 2, &space))
        return ge::lua::invalidArguments(L, "lua_richtextex_RichTextEx_setVerticalSpace");
    // The number is read as a double, Lua's own number type, and narrowed to float for the widget.
    widget->setVerticalSpace(float(space));
    lua_settop(L, 1);
    return 1;
}

int formatText(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "RichTextEx:formatText", argc, 0);
    richText(L, "lua_richtextex_RichTextEx_formatText")->formatText();
    lua_settop(L, 1);
    return 1;
}

int removeElement(lua_State* L)
{
    const int argc = argumentCount(L);
    // One script name serves two C++ overloads, and the value at 2 picks one: an element is tried
    // first, then an index. What matches neither falls out of the block into the same error as a
    // wrong count.
    if (argc == 1) {
        RichTextEx* widget = richText(L, "lua_richtextex_RichTextEx_removeElement");
        RichElementEx* element = nullptr;
        int index = 0;
        if (ge::lua::readObject(L, 2, &element, kElement)) {
            widget->removeElement(element);
            lua_settop(L, 1);
            return 1;
        }
        // Lua converts numeric strings to numbers on request, so the type is tested first: the
        // string "2" is refused and not taken as index 2.
        if (lua_type(L, 2) == LUA_TNUMBER && ge::lua::read(L, 2, &index)) {
            widget->removeElement(index);
            lua_settop(L, 1);
            return 1;
        }
    }
    return ge::lua::wrongArgumentCount(L, "RichTextEx:removeElement", argc, 1);
}

} // namespace

int lua_richtextex_register(lua_State* L)
{
    static const luaL_Reg element[] = {{"new", elementNew}, {"init", elementInit}, {}};
    static const luaL_Reg custom[] = {{"new", customNew}, {"init", customInit}, {"create", customCreate}, {}};
    static const luaL_Reg text[] = {{"new", textNew}, {"init", textInit}, {"create", textCreate}, {}};
    static const luaL_Reg image[] = {{"new", imageNew}, {"init", imageInit}, {"create", imageCreate}, {}};
    // There is no init entry of its own here; the base RichElementEx has one that takes the same
    // three values.
    static const luaL_Reg newLine[] = {{"new", newLineNew}, {"create", newLineCreate}, {}};
    static const luaL_Reg widget[] = {{"new", richTextNew},
                                      {"insertElement", insertElement},
                                      {"pushBackElement", pushBackElement},
                                      {"setVerticalSpace", setVerticalSpace},
                                      {"formatText", formatText},
                                      {"removeElement", removeElement},
                                      {"create", richTextCreate},
                                      {}};
    // The base element is registered before the four kinds that name it as their parent.
    registerGameLuaClass(L, "RichElementEx", "ge.Ref", element, typeid(RichElementEx).name());
    registerGameLuaClass(L, "RichElementCustomNodeEx", kElement, custom, typeid(RichElementCustomNodeEx).name());
    registerGameLuaClass(L, "RichTextEx", "geui.Widget", widget, typeid(RichTextEx).name());
    registerGameLuaClass(L, "RichElementTextEx", kElement, text, typeid(RichElementTextEx).name());
    registerGameLuaClass(L, "RichElementImageEx", kElement, image, typeid(RichElementImageEx).name());
    registerGameLuaClass(L, "RichElementNewLineEx", kElement, newLine, typeid(RichElementNewLineEx).name());
    return 1;
}
