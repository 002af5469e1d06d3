// Hand-written functions of menus and actions: tap handlers, the creators
// that take variable argument lists, Lua callbacks or point lists.
#include "engine/actions/ActionCamera.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionSpline.h"
#include "engine/actions/ActionTransform.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scripting/lua-bindings/manual/core/LuaActionMenuBindings.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/core/LuaCallFunc.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"

#include <lua.hpp>
#include <tolua++.h>

#include <memory>
#include <typeinfo>

namespace {

using Kind = ge::ScriptHandlerMgr::HandlerType;

// Index 1 holds the class or object before the colon and is not counted: Sequence:create(a, b) has
// a stack top of 3 and gives 2. A call with nothing at all on the stack gives -1.
int argumentCount(lua_State* L)
{
    return lua_gettop(L) - 1;
}

// luaL_error does not return to its caller; the int result just lets a binding end with "return
// errorD(...)".
int errorD(lua_State* L, const char* name, int argc, int expected)
{
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n", name, argc, expected);
}

// An argument that is an engine object of the class (or derived), else null.
template <class T>
T* objectAt(lua_State* L, int index, const char* type)
{
    // A relative index would point at another value once something is pushed. With five values on
    // the stack, -1 becomes 5.
    tolua_Error error;
    // tolua++ pushes while it tests: it needs an absolute index.
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    // tolua++ accepts nil for any user type, so the userdata test comes first to turn nil away.
    if (!lua_isuserdata(L, index) || !tolua_isusertype(L, index, type, 0, &error))
        return nullptr;
    return static_cast<T*>(tolua_tousertype(L, index, nullptr));
}

// A value of an argument list that is an engine object of the class; any
// other value is left out, and the script's author told so once.
template <class T>
T* listedObject(lua_State* L, int index, const char* type, const char* luaName, const char* place, int number)
{
    T* object = objectAt<T>(L, index, type);
    if (!object)
        ge::lua::logLeftOut(L, luaName, place, number, index, type);
    return object;
}

// The objects given as arguments, or as one array of them; values of
// another type are left out.
template <class T>
ge::Vector<T*> objectsFrom(lua_State* L, const char* type, const char* luaName)
{
    ge::Vector<T*> objects;
    const int argc = argumentCount(L);
    // One table is read as the list itself. An engine object is a userdata, not a table, so a
    // single object takes the other branch.
    if (argc == 1 && lua_istable(L, 2)) {
        const size_t length = lua_objlen(L, 2);
        for (size_t i = 1; i <= length; ++i) {
            lua_pushinteger(L, static_cast<lua_Integer>(i));
            lua_gettable(L, 2);
            if (auto* object = listedObject<T>(L, lua_gettop(L), type, luaName, "entry", static_cast<int>(i)))
                objects.pushBack(object);
            // Each entry is popped before the next is fetched, so a long array does not grow the
            // Lua stack. An entry that was left out is popped as well.
            lua_pop(L, 1);
        }
    } else {
        // Arguments start at stack index 2, so index i is argument i - 1; with three arguments the
        // loop covers indices 2 to 4.
        for (int i = 2; i <= argc + 1; ++i)
            if (auto* object = listedObject<T>(L, i, type, luaName, "argument", i - 1))
                objects.pushBack(object);
    }
    return objects;
}

// Only finite-time actions reach a sequence or a spawn.
ge::Vector<ge::FiniteTimeAction*> actionsFrom(lua_State* L, const char* luaName)
{
    return objectsFrom<ge::FiniteTimeAction>(L, "ge.FiniteTimeAction", luaName);
}

// ---- menus

int registerScriptTapHandler(lua_State* L)
{
    auto* item = ge::lua::self<ge::MenuItem>(L, "ge.MenuItem", "lua_ge_MenuItem_registerScriptTapHandler");
    const int argc = argumentCount(L);
    // The count is checked before the function is referenced, so a wrong call leaves nothing to
    // release.
    if (argc != 1)
        return errorD(L, "ge.MenuItem:registerScriptTapHandler", argc, 1);
    const int handler = ge::lua::functionArgument(L, 2, "lua_ge_MenuItem_registerScriptTapHandler",
                                                  "ge.MenuItem:registerScriptTapHandler", 1);
    // The handler is filed under the item's address and the click kind; unregisterScriptTapHandler
    // has to name the same pair to find it.
    ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(item, handler, Kind::MENU_CLICKED);
    return 0;
}

int unregisterScriptTapHandler(lua_State* L)
{
    auto* item = ge::lua::self<ge::MenuItem>(L, "ge.MenuItem", "lua_ge_MenuItem_unregisterScriptTapHandler");
    const int argc = argumentCount(L);
    if (argc != 0)
        return errorD(L, "ge.MenuItem:unregisterScriptTapHandler", argc, 0);
    ge::ScriptHandlerMgr::getInstance()->unregisterScriptHandler(item, Kind::MENU_CLICKED);
    return 0;
}

// The result of the conversion is not checked: a value it cannot read does not stop the caller,
// which gets the text as the conversion left it.
std::string textAt(lua_State* L, int index)
{
    std::string text;
    lua_to_std_string(L, index, &text);
    return text;
}

int menuItemImageCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    ge::MenuItemImage* item = nullptr;
    // Takes no images, or a normal and a selected one, or these two and a disabled one. A single
    // argument is refused like four or more.
    if (argc == 0)
        item = ge::MenuItemImage::create();
    else if (argc == 2)
        item = ge::MenuItemImage::create(textAt(L, 2), textAt(L, 3));
    else if (argc == 3)
        item = ge::MenuItemImage::create(textAt(L, 2), textAt(L, 3), textAt(L, 4));
    else
        return errorD(L, "ge.MenuItemImage:create", argc, 0);
    push_object_to_lua(L, "ge.MenuItemImage", item);
    return 1;
}

int menuItemLabelCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 1)
        return errorD(L, "ge.MenuItemLabel:create", argc, 1);
    auto* label = objectAt<ge::Node>(L, 2, "ge.Node");
    // An argument that is not a node creates no item; a null pointer is pushed in its place, and
    // the call still reports one result.
    push_object_to_lua(L, "ge.MenuItemLabel", label ? ge::MenuItemLabel::create(label) : nullptr);
    return 1;
}

int menuItemSpriteCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 2 && argc != 3)
        return errorD(L, "ge.MenuItemSprite:create", argc, 3);
    // The normal node is required for an item to be made. The selected and disabled ones may be
    // null, either because the argument had another type or, for the disabled one, because it was
    // not given.
    auto* normal = objectAt<ge::Node>(L, 2, "ge.Node");
    auto* selected = objectAt<ge::Node>(L, 3, "ge.Node");
    auto* disabled = argc == 3 ? objectAt<ge::Node>(L, 4, "ge.Node") : nullptr;
    push_object_to_lua(L, "ge.MenuItemSprite",
                       normal ? ge::MenuItemSprite::create(normal, selected, disabled) : nullptr);
    return 1;
}

int menuItemToggleCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc < 1)
        return errorD(L, "ge.MenuItemToggle:create", argc, 1);
    ge::MenuItemToggle* toggle = ge::MenuItemToggle::create();
    if (!toggle)
        return 0;
    // A value that is not a menu item is not a sub-item.
    for (int i = 2; i <= argc + 1; ++i)
        if (auto* item = listedObject<ge::MenuItem>(L, i, "ge.MenuItem", "ge.MenuItemToggle:create", "argument", i - 1))
            toggle->addSubItem(item);
    // Selection waits until the sub-items are in, so that index 0 means the first one kept. For
    // create(nil, b) that is b.
    toggle->setSelectedIndex(0);
    push_object_to_lua(L, "ge.MenuItemToggle", toggle);
    return 1;
}

int menuCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    // A negative count means the function was called without even the class before it, as in
    // ge.Menu.create().
    if (argc < 0)
        return luaL_error(L, "create wrong number of arguments: %d, was expecting %d\n", argc, 0);
    const ge::Vector<ge::MenuItem*> items = objectsFrom<ge::MenuItem>(L, "ge.MenuItem", "ge.Menu:create");
    // The choice depends on the number of arguments, not on how many were usable: if every value
    // was left out, createWithArray still runs, with an empty list.
    push_object_to_lua(L, "ge.Menu", argc == 0 ? ge::Menu::create() : ge::Menu::createWithArray(items));
    return 1;
}

// Shared body of the two alignment functions. The member function to call is a template argument,
// while the names serve the error and log texts.
template <void (ge::Menu::*Align)(const ge::ValueVector&)>
int menuAlign(lua_State* L, const char* name, const char* luaName, const char* binding)
{
    auto* menu = ge::lua::self<ge::Menu>(L, "ge.Menu", binding);
    const int argc = argumentCount(L);
    if (argc < 1)
        return luaL_error(L, "'%s' has wrong number of arguments in %s: %d, was expecting %d\n", name, binding, argc,
                          1);
    // The value list keeps what it can read as a value (a count, or a text
    // or table it turns into one); nil, a function or an object it leaves out.
    for (int i = 2; i <= argc + 1; ++i)
        if (!lua_istable(L, i) && !lua_isstring(L, i) && !lua_isboolean(L, i))
            ge::lua::logLeftOut(L, luaName, "argument", i - 1, i, "count");
    ge::ValueVector values;
    // The menu is left as it was if the list cannot be read.
    if (lua_variadic_to_value_vector(L, argc, &values))
        (menu->*Align)(values);
    return 0;
}

int alignItemsInRows(lua_State* L)
{
    return menuAlign<&ge::Menu::alignItemsInRowsWithArray>(L, "alignItemsInRows", "ge.Menu:alignItemsInRows",
                                                           "tolua_ge_Menu_alignItemsInRows");
}

int alignItemsInColumns(lua_State* L)
{
    return menuAlign<&ge::Menu::alignItemsInColumnsWithArray>(L, "alignItemsInColumns", "ge.Menu:alignItemsInColumns",
                                                              "tolua_ge_Menu_alignItemsInColumns");
}

// ---- actions

int sequenceCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc < 1)
        return errorD(L, "ge.Sequence:create", argc, 1);
    // The count check above concerns the arguments given. Should none of them be a finite-time
    // action, an empty list reaches the creator.
    push_object_to_lua(L, "ge.Sequence", ge::Sequence::create(actionsFrom(L, "ge.Sequence:create")));
    return 1;
}

int spawnCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc < 1)
        return errorD(L, "ge.Spawn:create", argc, 1);
    push_object_to_lua(L, "ge.Spawn", ge::Spawn::create(actionsFrom(L, "ge.Spawn:create")));
    return 1;
}

// The extra value of a call-function action, kept in the registry while the
// action lives, so every run (also of a repeat) passes it. The reference is
// freed in the state that made it, if that is still there: an action may
// outlive its script engine, and the same number in a later engine's state
// is another action's value. The stack is not kept alive (see LuaHandler).
class ExtraValue {
public:
    ExtraValue(ge::LuaStack* stack, int reference) : _stack(stack), _reference(reference) {}
    ~ExtraValue()
    {
        // The weak handle gives null once its stack is gone. The reference is then dropped without
        // a call, since the registry that held it belonged to that state.
        if (ge::LuaStack* stack = _stack)
            luaL_unref(stack->getLuaState(), LUA_REGISTRYINDEX, _reference);
    }
    // A copy would free the same registry reference twice, so sharing goes through a shared_ptr
    // instead.
    ExtraValue(const ExtraValue&) = delete;
    ExtraValue& operator=(const ExtraValue&) = delete;

    int reference() const { return _reference; }

private:
    ge::WeakHandle<ge::LuaStack> _stack;
    int _reference;
};

int callFuncCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 1 && argc != 2)
        return errorD(L, "ge.CallFunc:create", argc, 1);
    // The function is referenced here, before the action exists, so from this point on a failure
    // has to release the handler.
    const int handler = ge::lua::functionArgument(L, 2, "lua_ge_CallFunc_create", "ge.CallFunc:create", 1);
    std::shared_ptr<ExtraValue> extra;
    // Just a table is kept as the extra value; a second argument of another type is accepted but
    // not passed on.
    if (argc == 2 && lua_istable(L, 3)) {
        // luaL_ref pops what it stores, so a copy is pushed and the argument stays in its place.
        lua_pushvalue(L, 3);
        extra =
            std::make_shared<ExtraValue>(ge::LuaEngine::getInstance()->getLuaStack(), luaL_ref(L, LUA_REGISTRYINDEX));
    }
    // The callback holds a share in the extra value, so the registry entry lives as long as any
    // copy of the callback. The handler id is not captured but looked up at each run, which means
    // a removed handler turns the action into one that does nothing.
    ge::LuaCallFunc* action = ge::LuaCallFunc::create([extra](void* self, ge::Node* target) {
        const int id = ge::ScriptHandlerMgr::getInstance()->getObjectHandler(self, Kind::CALLFUNC);
        if (!id)
            return;
        ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
        lua_State* S = stack->getLuaState();
        // The target comes first even when there is none: nil fills its place, so the extra value
        // stays the second argument of the Lua function.
        if (target)
            stack->pushObject(target, "ge.Node");
        else
            stack->pushNil();
        int count = 1;
        if (extra) {
            // The registry is shared by all coroutines of a state, so a reference made through the
            // creating coroutine can be read here through the stack's main state.
            lua_rawgeti(S, LUA_REGISTRYINDEX, extra->reference());
            ++count;
        }
        stack->executeFunctionByHandler(id, count);
    });
    if (!action) {
        // No action took over the function, so its reference is released here. The extra value
        // frees its own when the last shared_ptr goes.
        toluafix_remove_function_by_refid(L, handler);
        return 0;
    }
    // Registration needs the action's address, so it follows creation. The kind is the one the
    // callback asks for when it runs.
    ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(action, handler, Kind::CALLFUNC);
    push_object_to_lua(L, "ge.CallFunc", action);
    return 1;
}

// The control points of a spline creator: a non-empty array of {x, y}.
ge::PointArray* controlPoints(lua_State* L, int index, bool* readFailed)
{
    ge::Vec2* points = nullptr;
    int count = 0;
    *readFailed = !lua_to_vec2_array(L, index, &points, &count);
    // The conversion hands over an array made with new[]; the unique_ptr takes it at once, so each
    // return below frees it.
    std::unique_ptr<ge::Vec2[]> owned(points);
    // Null has more than one meaning for the caller: readFailed tells an unreadable list from an
    // empty one or from an array that could not be created.
    if (*readFailed || count < 1)
        return nullptr;
    ge::PointArray* array = ge::PointArray::create(count);
    for (int i = 0; array && i < count; ++i)
        array->addControlPoint(owned[static_cast<size_t>(i)]);
    return array;
}

// Lua passes duration, points and, for a spline with tension, the tension at stack indices 2, 3
// and 4. That makes three arguments with tension and two without.
template <class Action>
int splineCreate(lua_State* L, const char* name, const char* type, bool withTension)
{
    const int expected = withTension ? 3 : 2;
    const int argc = argumentCount(L);
    if (argc != expected)
        return errorD(L, name, argc, expected);
    double duration = 0, tension = 0;
    // Without tension, index 4 is not looked at and the value stays 0. A number that cannot be
    // read ends the call with no result rather than with an error of this function.
    if (!lua_to_number(L, 2, &duration) || (withTension && !lua_to_number(L, 4, &tension)))
        return 0;
    bool readFailed = false;
    ge::PointArray* points = controlPoints(L, 3, &readFailed);
    if (readFailed)
        return 0;
    // A list that was readable but gave no points raises an error, unlike an unreadable one, which
    // returns nothing.
    if (!points)
        return errorD(L, name, argc, expected);
    Action* action = nullptr;
    // The choice is made at compile time because the create functions differ in their parameters:
    // the branch with tension would not compile for the Catmull-Rom classes.
    if constexpr (std::is_same_v<Action, ge::CardinalSplineBy>)
        action = Action::create(static_cast<float>(duration), points, static_cast<float>(tension));
    else
        action = Action::create(static_cast<float>(duration), points);
    if (!action)
        return errorD(L, name, argc, expected);
    push_object_to_lua(L, type, action);
    return 1;
}

template <class Action>
int bezierCreate(lua_State* L, const char* name, const char* type)
{
    const int argc = argumentCount(L);
    if (argc != 2)
        return errorD(L, name, argc, 2);
    double duration = 0;
    ge::Vec2* points = nullptr;
    int count = 0;
    if (!lua_to_number(L, 2, &duration) || !lua_to_vec2_array(L, 3, &points, &count))
        return 0;
    // The array is owned before the length test, so a list that is too short is freed too.
    std::unique_ptr<ge::Vec2[]> owned(points);
    // A curve takes exactly three points. With two the script gets no result; with five the last
    // two are ignored.
    if (count < 3)
        return 0;
    const ge::BezierPoints config{owned[0], owned[1], owned[2]};
    Action* action = Action::create(static_cast<float>(duration), config);
    if (!action)
        return errorD(L, name, argc, 2);
    push_object_to_lua(L, type, action);
    return 1;
}

int orbitCameraSphericalRadius(lua_State* L)
{
    auto* camera = ge::lua::self<ge::OrbitCamera>(L, "ge.OrbitCamera", "lua_ge_OrbitCamera_sphericalRadius");
    const int argc = argumentCount(L);
    if (argc != 3)
        return ge::lua::wrongArgumentCount(L, "ge.OrbitCamera:sphericalRadius", argc, 3);
    // The values passed in are overwritten; only their count matters.
    float radius = 0, zenith = 0, azimuth = 0;
    // The camera writes its values through the three pointers, and they go back to Lua as three
    // results in the order radius, zenith, azimuth.
    camera->sphericalRadius(&radius, &zenith, &azimuth);
    lua_pushnumber(L, radius);
    lua_pushnumber(L, zenith);
    lua_pushnumber(L, azimuth);
    return 3;
}

using ge::lua::store;

} // namespace

// Attaches the functions above to their Lua classes by name. The spline and Bezier creators are
// templates, so small lambdas fix the action class and its names; they capture nothing, which lets
// them serve as plain C functions.
void register_action_menu_bindings(lua_State* L)
{
    store(L, "ge.MenuItem",
          {{"registerScriptTapHandler", registerScriptTapHandler},
           {"unregisterScriptTapHandler", unregisterScriptTapHandler}});
    store(L, "ge.MenuItemImage", {{"create", menuItemImageCreate}});
    store(L, "ge.MenuItemLabel", {{"create", menuItemLabelCreate}});
    store(L, "ge.MenuItemSprite", {{"create", menuItemSpriteCreate}});
    store(L, "ge.MenuItemToggle", {{"create", menuItemToggleCreate}});
    store(
        L, "ge.Menu",
        {{"create", menuCreate}, {"alignItemsInRows", alignItemsInRows}, {"alignItemsInColumns", alignItemsInColumns}});
    store(L, "ge.Sequence", {{"create", sequenceCreate}});
    store(L, "ge.CallFunc", {{"create", callFuncCreate}});
    // Scripts made it as a CallFunc: that is the class they get it back as.
    lua_type_by_type_id[typeid(ge::LuaCallFunc).name()] = "ge.CallFunc";
    store(L, "ge.Spawn", {{"create", spawnCreate}});
    store(L, "ge.OrbitCamera", {{"sphericalRadius", orbitCameraSphericalRadius}});
    // The final true asks for the tension as third argument; the two Catmull-Rom creators below
    // pass false and take duration and points.
    store(L, "ge.CardinalSplineBy", {{"create", [](lua_State* S) {
                                          return splineCreate<ge::CardinalSplineBy>(S, "ge.CardinalSplineBy:create",
                                                                                    "ge.CardinalSplineBy", true);
                                      }}});
    store(L, "ge.CatmullRomBy", {{"create", [](lua_State* S) {
                                      return splineCreate<ge::CatmullRomBy>(S, "ge.CatmullRomBy:create",
                                                                            "ge.CatmullRomBy", false);
                                  }}});
    store(L, "ge.CatmullRomTo", {{"create", [](lua_State* S) {
                                      return splineCreate<ge::CatmullRomTo>(S, "ge.CatmullRomTo:create",
                                                                            "ge.CatmullRomTo", false);
                                  }}});
    store(L, "ge.BezierBy", {{"create", [](lua_State* S) {
                                  return bezierCreate<ge::BezierBy>(S, "ge.BezierBy:create", "ge.BezierBy");
                              }}});
    store(L, "ge.BezierTo", {{"create", [](lua_State* S) {
                                  return bezierCreate<ge::BezierTo>(S, "ge.BezierTo:create", "ge.BezierTo");
                              }}});
}
