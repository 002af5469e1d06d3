/*
 * Adds hand-written Lua methods to the widget classes and the focus listener, and wraps some that
 * are already registered. A listener binding checks the argument count, turns the Lua function
 * into a handler and gives the widget a native callback, which later pushes its arguments and
 * calls the function. Functions are held in two ways: as shared handlers owned by the callbacks,
 * or as integer ids handed to a widget or tied to an object through ScriptHandlerMgr.
 * lua_register_ui_module registers the classes first, then stores and wraps methods on top of
 * them.
 */
#include "engine/scripting/lua-bindings/manual/widgets/LuaUIBindings.h"

#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/widgets/LuaWebVideoBindings.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/RadioButton.h"
#include "engine/widgets/RichText.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/TextField.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/TabControl.h"

#include <lua.hpp>
#include <tolua++.h>

namespace {

using ge::ui::Widget;

int argumentCount(lua_State* L)
{
    // Index 1 holds self, so the first argument is at index 2: for parameter:setMargin(t) the top
    // is 2 and the count is 1.
    return lua_gettop(L) - 1;
}

// "'<method>' function of <Class> has wrong number of arguments: n, was expecting m\n"
int wrongCount(lua_State* L, const char* method, const char* className, int argc, int expected)
{
    // luaL_error does not come back: it leaves the binding by a Lua error. The return just lets
    // callers write the check as one statement.
    return luaL_error(L, "'%s' function of %s has wrong number of arguments: %d, was expecting %d\n", method, className,
                      argc, expected);
}

// A listener's function, owned by the callbacks made for it rather than by
// the widget: a clone copies the callbacks and shares the function, which
// lives until the last callback holding it goes.
using Handler = std::shared_ptr<ge::lua::LuaHandler>;

// Runs a handler with the sender and, when given, an event number. The
// handler comes by value: the call may replace the callback that holds it.
void runHandler(Handler handler, ge::Ref* sender, const char* senderType, const int* event)
{
    // Both checks come before the first push, so a call that cannot run leaves the stack as it
    // was.
    if (!handler)
        return;
    ge::LuaStack* stack = handler->stack();
    if (!stack)
        return;
    stack->pushObject(sender, senderType);
    // A null pointer, not a special number, means "no event", so that any number, 0 included, can
    // be passed on as an event.
    if (event)
        stack->pushInt(*event);
    // The count has to equal the values pushed above: sender and event make 2, the sender alone
    // makes 1.
    stack->executeFunctionByHandler(handler->handler(), event ? 2 : 1);
    stack->clean();
}

// The function at index 2 as the listener's handler. Anything but a function
// raises the binding's argument error.
Handler handlerFor(lua_State* L, const char* binding, const char* luaClass, const char* method)
{
    // The full name is for the error text: "geui.Slider" and "addEventListener" give
    // "geui.Slider:addEventListener". The function sits at stack index 2 but is argument 1 to the
    // script, hence the two numbers in the call below.
    const std::string luaName = std::string(luaClass) + ":" + method;
    return ge::lua::handlerArgument(L, 2, binding, luaName.c_str(), 1);
}

// One listener binding: a method of W that takes a callback (sender, event).
template <class W, class Event>
int addEventListener(lua_State* L, const char* luaClass, const char* className, const char* method, const char* binding,
                     void (W::*setter)(const std::function<void(ge::Ref*, Event)>&))
{
    // luaClass is the class self is checked against, W the C++ type whose setter is called. They
    // may differ, but W has to be the named class or a base of it: the list view's scroll binding
    // passes "geui.ListView" with ScrollView as W.
    auto* widget = ge::lua::self<W>(L, luaClass, binding);
    const int argc = argumentCount(L);
    if (argc != 1)
        return wrongCount(L, method, className, argc, 1);
    // A wrong argument raises its error here, before the setter runs, so the widget keeps the
    // callback it had.
    Handler handler = handlerFor(L, binding, luaClass, method);
    (widget->*setter)([handler](ge::Ref* sender, Event event) {
        // Lua gets the enum as its plain number. The local is needed because runHandler takes an
        // address, which it reads only during the call.
        const int code = static_cast<int>(event);
        runHandler(handler, sender, "ge.Ref", &code);
    });
    return 0;
}

int widgetAddTouchEventListener(lua_State* L)
{
    return addEventListener<Widget, Widget::TouchEventType>(L, "geui.Widget", "Widget", "addTouchEventListener",
                                                            "lua_ge_Widget_addTouchEventListener",
                                                            &Widget::addTouchEventListener);
}

int widgetAddClickEventListener(lua_State* L)
{
    auto* widget = ge::lua::self<Widget>(L, "geui.Widget", "lua_ge_Widget_addClickEventListener");
    const int argc = argumentCount(L);
    if (argc != 1)
        return wrongCount(L, "addClickEventListener", "Widget", argc, 1);
    Handler handler = handlerFor(L, "lua_ge_Widget_addClickEventListener", "geui.Widget", "addClickEventListener");
    // A click has no event kind, so the null pointer makes runHandler call the function with the
    // sender alone.
    widget->addClickEventListener([handler](ge::Ref* sender) { runHandler(handler, sender, "ge.Ref", nullptr); });
    return 0;
}

int scrollViewAddEventListener(lua_State* L)
{
    using ge::ui::ScrollView;
    return addEventListener<ScrollView, ScrollView::EventType>(
        L, "geui.ScrollView", "ScrollView", "addEventListener", "lua_ge_ScrollView_addEventListener",
        static_cast<void (ScrollView::*)(const ScrollView::ScrollCallback&)>(&ScrollView::addEventListener));
}

int listViewAddEventListener(lua_State* L)
{
    using ge::ui::ListView;
    return addEventListener<ListView, ListView::EventType>(
        L, "geui.ListView", "ListView", "addEventListener", "lua_ge_ListView_addEventListener",
        static_cast<void (ListView::*)(const ListView::ListViewCallback&)>(&ListView::addEventListener));
}

int listViewAddScrollViewEventListener(lua_State* L)
{
    using ge::ui::ScrollView;
    // This goes through ScrollView's own setter, so the function receives ScrollView event
    // numbers, while listViewAddEventListener delivers ListView ones. The Lua class stays
    // geui.ListView because that is the self scripts pass.
    return addEventListener<ScrollView, ScrollView::EventType>(
        L, "geui.ListView", "ListView", "addScrollViewEventListener", "lua_ge_ListView_addScrollViewEventListener",
        static_cast<void (ScrollView::*)(const ScrollView::ScrollCallback&)>(&ScrollView::addEventListener));
}

int pageViewAddEventListener(lua_State* L)
{
    using ge::ui::PageView;
    return addEventListener<PageView, PageView::EventType>(
        L, "geui.PageView", "PageView", "addEventListener", "lua_ge_PageView_addEventListener",
        static_cast<void (PageView::*)(const PageView::PageViewCallback&)>(&PageView::addEventListener));
}

int textFieldAddEventListener(lua_State* L)
{
    using ge::ui::TextField;
    return addEventListener<TextField, TextField::EventType>(L, "geui.TextField", "TextField", "addEventListener",
                                                             "lua_ge_TextField_addEventListener",
                                                             &TextField::addEventListener);
}

int checkBoxAddEventListener(lua_State* L)
{
    using ge::ui::CheckBox;
    return addEventListener<CheckBox, CheckBox::EventType>(L, "geui.CheckBox", "CheckBox", "addEventListener",
                                                           "lua_ge_CheckBox_addEventListener",
                                                           &CheckBox::addEventListener);
}

int sliderAddEventListener(lua_State* L)
{
    using ge::ui::Slider;
    return addEventListener<Slider, Slider::EventType>(L, "geui.Slider", "Slider", "addEventListener",
                                                       "lua_ge_Slider_addEventListener", &Slider::addEventListener);
}

int radioButtonAddEventListener(lua_State* L)
{
    using ge::ui::RadioButton;
    auto* button = ge::lua::self<RadioButton>(L, "geui.RadioButton", "lua_ge_RadioButton_addEventListener");
    const int argc = argumentCount(L);
    if (argc != 1)
        return wrongCount(L, "addEventListener", "RadioButton", argc, 1);
    Handler handler = handlerFor(L, "lua_ge_RadioButton_addEventListener", "geui.RadioButton", "addEventListener");
    // The template does not fit here, since this callback gets a RadioButton pointer, not a Ref.
    // The sender is therefore pushed as geui.RadioButton, where the template's listeners push
    // ge.Ref.
    button->addEventListener([handler](RadioButton* sender, RadioButton::EventType event) {
        const int code = static_cast<int>(event);
        runHandler(handler, sender, "geui.RadioButton", &code);
    });
    return 0;
}

int radioButtonGroupAddEventListener(lua_State* L)
{
    using ge::ui::RadioButton;
    using ge::ui::RadioButtonGroup;
    auto* group =
        ge::lua::self<RadioButtonGroup>(L, "geui.RadioButtonGroup", "lua_ge_RadioButtonGroup_addEventListener");
    const int argc = argumentCount(L);
    if (argc != 1)
        return wrongCount(L, "addEventListener", "RadioButtonGroup", argc, 1);
    Handler handler =
        handlerFor(L, "lua_ge_RadioButtonGroup_addEventListener", "geui.RadioButtonGroup", "addEventListener");
    // runHandler cannot serve this callback, which passes three values: button, index and event.
    // The steps are otherwise the same, including the early returns before anything is pushed.
    group->addEventListener([handler](RadioButton* selected, int index, RadioButtonGroup::EventType event) {
        const Handler running = handler; // the call may replace this callback
        if (!running)
            return;
        ge::LuaStack* stack = running->stack();
        if (!stack)
            return;
        // With no button selected a nil is pushed in its place, so index and event stay the second
        // and third arguments of the Lua function.
        if (selected)
            stack->pushObject(selected, "geui.RadioButton");
        else
            stack->pushNil();
        stack->pushInt(index);
        stack->pushInt(static_cast<int>(event));
        stack->executeFunctionByHandler(running->handler(), 3);
        stack->clean();
    });
    return 0;
}

int tabControlSetTabChangedEventListener(lua_State* L)
{
    using ge::ui::TabControl;
    auto* tabs = ge::lua::self<TabControl>(L, "geui.TabControl", "lua_ge_TabControl_setTabChangedEventListener");
    const int argc = argumentCount(L);
    if (argc != 1)
        return wrongCount(L, "setTabChangedEventListener", "TabControl", argc, 1);
    Handler handler =
        handlerFor(L, "lua_ge_TabControl_setTabChangedEventListener", "geui.TabControl", "setTabChangedEventListener");
    // The function gets the tab index and the event, but no sender. A script that needs the tab
    // control has to capture it in the function.
    tabs->setTabChangedEventListener([handler](int index, TabControl::EventType event) {
        const Handler running = handler; // the call may replace this callback
        if (!running)
            return;
        ge::LuaStack* stack = running->stack();
        if (!stack)
            return;
        stack->pushInt(index);
        stack->pushInt(static_cast<int>(event));
        stack->executeFunctionByHandler(running->handler(), 2);
        stack->clean();
    });
    return 0;
}

// ---- rich text from markup, with a Lua function for its links

int richTextCreateWithXML(lua_State* L)
{
    using ge::ui::RichText;
    constexpr const char* kLuaName = "geui.RichText:createWithXML";
    constexpr const char* kBinding = "lua_ge_RichText_createWithXML";
    // The count starts at the first real argument, so anything firstArgument steps over is left
    // out: with first at 2 and a top of 4, argc is 4 - 2 + 1 = 3.
    const int first = ge::lua::firstArgument(L, "geui.RichText");
    const int argc = lua_gettop(L) - first + 1;
    if (argc < 1 || argc > 3)
        return ge::lua::noOverload(L, kLuaName, argc, {1, 2, 3}, kBinding);
    // A nil in second place counts as left out, so defaults stays empty and a script can still
    // pass a link function third. Any other value that cannot be read as a map is refused.
    std::string xml;
    ge::ValueMap defaults;
    if (!ge::lua::read(L, first, &xml) ||
        (argc >= 2 && !lua_isnil(L, first + 1) && !ge::lua::read(L, first + 1, &defaults)))
        return ge::lua::invalidArguments(L, kBinding);
    // Without a function (or with nil) links are not opened.
    const int handler =
        argc == 3 ? ge::lua::functionArgument(L, first + 2, kBinding, kLuaName, 3, ge::lua::Nil::Clears) : 0;
    // Stays empty when the handler id is 0, so createWithXML is then given no function for links.
    // Otherwise the lambda carries just the id, and the function is looked up by it when a link is
    // opened.
    RichText::OpenUrlHandler open;
    if (handler)
        open = [handler](const std::string& url) {
            ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
            stack->pushString(url.c_str());
            stack->executeFunctionByHandler(handler, 1);
            stack->clean();
        };
    // The images and fonts the markup names are read in the call's load: a
    // limit that cut it raises its line (the file and the limit).
    const ge::lua::LoadWatch watch;
    RichText* text = RichText::createWithXML(xml, defaults, open);
    // Without a widget nothing would own the function, so its id is released here. Left alone, the
    // entry would stay in the function table and keep the Lua function from being collected.
    if (!text) {
        if (handler)
            toluafix_remove_function_by_refid(L, handler);
        lua_pushnil(L);
        return 1;
    }
    // The function lives as long as the widget.
    if (handler)
        ge::ScriptHandlerMgr::getInstance()->addCustomHandler(text, handler);
    // This check may leave by a Lua error, so it comes after the handler was tied to the widget.
    // Raised earlier, it would skip that step and leave the id with no owner.
    watch.raiseIfCut(L);
    push_object_to_lua(L, "geui.RichText", text);
    return 1;
}

// ---- the edit box's own script handler

int editBoxWrongCount(lua_State* L, const char* name, int argc, int expected)
{
    // Unlike wrongCount, this text puts no quotes around the name, and its callers pass the name
    // with the Lua class in front.
    return luaL_error(L, "%s function of EditBox  has wrong number of arguments: %d, was expecting %d\n", name, argc,
                      expected);
}

int editBoxRegisterScriptEditBoxHandler(lua_State* L)
{
    using ge::ui::EditBox;
    auto* box = ge::lua::self<EditBox>(L, "geui.EditBox", "lua_ge_EditBox_registerScriptEditBoxHandler");
    const int argc = argumentCount(L);
    if (argc != 1)
        return editBoxWrongCount(L, "geui.EditBox:registerScriptEditBoxHandler", argc, 1);
    // Only the integer id goes to the box, with no native callback around it as in the listener
    // bindings above. Unregistering needs no id for that reason: the box is asked to drop its own.
    box->registerScriptEditBoxHandler(ge::lua::functionArgument(L, 2, "lua_ge_EditBox_registerScriptEditBoxHandler",
                                                                "geui.EditBox:registerScriptEditBoxHandler", 1));
    return 0;
}

int editBoxUnregisterScriptEditBoxHandler(lua_State* L)
{
    using ge::ui::EditBox;
    auto* box = ge::lua::self<EditBox>(L, "geui.EditBox", "lua_ge_EditBox_unregisterScriptEditBoxHandler");
    const int argc = argumentCount(L);
    if (argc != 0)
        return editBoxWrongCount(L, "geui.EditBox:unregisterScriptEditBoxHandler", argc, 0);
    box->unregisterScriptEditBoxHandler();
    return 0;
}

// ---- margins as tables {left, top, right, bottom}

constexpr const char* kMarginKeys[4] = {"left", "top", "right", "bottom"};

int layoutParameterSetMargin(lua_State* L)
{
    auto* parameter =
        ge::lua::self<ge::ui::LayoutParameter>(L, "geui.LayoutParameter", "lua_ge_LayoutParameter_setMargin");
    const int argc = argumentCount(L);
    if (argc != 1)
        return wrongCount(L, "setMargin", "LayoutParameter", argc, 1);
    if (!lua_istable(L, 2))
        return ge::lua::invalidArguments(L, "lua_ge_LayoutParameter_setMargin");
    // Sides missing from the table count as 0: {left = 5, top = 3} gives Margin(5, 3, 0, 0). A
    // string that reads as a number is converted by lua_tonumber, and any other value that is not
    // a number also becomes 0.
    float values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        lua_pushstring(L, kMarginKeys[i]);
        // Replaces the key on top with its value, so the single pop below restores the stack for
        // the next side. Unlike a raw get, this also follows a metatable's __index, so a margin
        // may inherit its sides.
        lua_gettable(L, 2);
        values[i] = lua_isnil(L, -1) ? 0.0f : static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    parameter->setMargin(ge::ui::Margin(values[0], values[1], values[2], values[3]));
    return 0;
}

int layoutParameterGetMargin(lua_State* L)
{
    auto* parameter =
        ge::lua::self<ge::ui::LayoutParameter>(L, "geui.LayoutParameter", "lua_ge_LayoutParameter_getMargin");
    const int argc = argumentCount(L);
    if (argc != 0)
        return wrongCount(L, "getMargin", "LayoutParameter", argc, 0);
    const ge::ui::Margin& margin = parameter->getMargin();
    // The order has to match kMarginKeys, here and in setMargin's call to the Margin constructor.
    // The Lua table is a copy: changing a side in it has no effect on the parameter until the
    // table is passed to setMargin.
    const float values[4] = {margin.left, margin.top, margin.right, margin.bottom};
    lua_newtable(L);
    for (int i = 0; i < 4; ++i) {
        lua_pushstring(L, kMarginKeys[i]);
        lua_pushnumber(L, values[i]);
        lua_rawset(L, -3);
    }
    return 1;
}

// ---- the focus listener's script handler (kind EVENT_FOCUS)

void pushWidgetOrNil(ge::LuaStack* stack, Widget* widget)
{
    // A null widget is pushed as nil and not skipped, so the gained widget is always the second
    // argument, even when nothing had the focus before.
    if (widget)
        stack->pushObject(widget, "geui.Widget");
    else
        stack->pushNil();
}

void setFocusHandler(ge::EventListenerFocus* listener, int handler)
{
    // The same id goes to two places. The manager's record is where focusListenerClone finds it
    // again, and the lambda below uses it to make the call. Assigning focusChanged replaces the
    // lambda of an earlier registration.
    ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(listener, handler,
                                                               ge::ScriptHandlerMgr::HandlerType::EVENT_FOCUS);
    listener->focusChanged = [handler](Widget* lost, Widget* gained) {
        ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
        pushWidgetOrNil(stack, lost);
        pushWidgetOrNil(stack, gained);
        stack->executeFunctionByHandler(handler, 2);
        stack->clean();
    };
}

int focusListenerCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.EventListenerFocus:create", argc, 0, ge::lua::kCountFormD);
    ge::EventListenerFocus* listener = ge::EventListenerFocus::create();
    if (!listener)
        return 0;
    push_object_to_lua(L, "ge.EventListenerFocus", listener);
    return 1;
}

int focusListenerRegisterScriptHandler(lua_State* L)
{
    auto* listener = ge::lua::self<ge::EventListenerFocus>(L, "ge.EventListenerFocus",
                                                           "tolua_ge_EventListenerFocus_registerScriptHandler");
    const int argc = argumentCount(L);
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.EventListenerFocus:registerScriptHandler", argc, 1,
                                           ge::lua::kCountFormD);
    setFocusHandler(listener, ge::lua::functionArgument(L, 2, "tolua_ge_EventListenerFocus_registerScriptHandler",
                                                        "ge.EventListenerFocus:registerScriptHandler", 1));
    return 0;
}

int focusListenerClone(lua_State* L)
{
    auto* source =
        ge::lua::self<ge::EventListenerFocus>(L, "ge.EventListenerFocus", "tolua_ge_EventListenerFocus_clone");
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.EventListenerFocus:clone", argc, 0, ge::lua::kCountFormD);
    ge::EventListenerFocus* copy = ge::EventListenerFocus::create();
    if (!copy)
        return 0;
    // The source's lambda is not copied, as it is bound to the source's id. The copy is set up
    // around the id that reallocateScriptHandler returns, with its own record and lambda. A source
    // without a handler gives 0, and the copy then has none either.
    const int handler =
        ge::ScriptHandlerMgr::getInstance()->getObjectHandler(source, ge::ScriptHandlerMgr::HandlerType::EVENT_FOCUS);
    if (handler)
        setFocusHandler(copy, ge::LuaEngine::getInstance()->reallocateScriptHandler(handler));
    push_object_to_lua(L, "ge.EventListenerFocus", copy);
    return 1;
}

// The widget setters that show a text. Scripts often hand them a value from
// a language table, and a key missing there gives nil, which reads as "".
struct TextSetter {
    const char* luaClass;
    const char* method;
    const char* call; // as the log names it
};
// Registration passes the address of each entry to wrapMethod, so the entries have to live as long
// as the wrapped methods can be called; a static table does. A further setter needs only a line
// here.
constexpr TextSetter kTextSetters[] = {
    {"geui.Text", "setString", "Text:setString"},
    {"geui.TextBMFont", "setString", "TextBMFont:setString"},
    {"geui.TextAtlas", "setString", "TextAtlas:setString"},
    {"geui.TextField", "setString", "TextField:setString"},
    {"geui.TextField", "setPlaceHolder", "TextField:setPlaceHolder"},
    {"geui.Button", "setTitleText", "Button:setTitleText"},
    {"geui.TabHeader", "setTitleText", "TabHeader:setTitleText"},
    {"geui.EditBox", "setText", "EditBox:setText"},
    {"geui.EditBox", "setPlaceHolder", "EditBox:setPlaceHolder"},
};

// Runs the setter; nil given as the text is said once for each place in the
// scripts that gives it.
int textSetterTakingNil(lua_State* L)
{
    // Read before the wrapped call, which may change the stack. A top of 2 means self and exactly
    // one argument, so setString() with nothing given is not taken for a nil text.
    const bool nilText = lua_gettop(L) == 2 && lua_isnil(L, 2);
    const int results = ge::lua::callWrapped(L);
    if (nilText) {
        // The second upvalue is the table entry handed to wrapMethod at registration. It tells
        // this one function which setter it stands in for.
        const auto* setter = static_cast<const TextSetter*>(lua_touserdata(L, lua_upvalueindex(2)));
        // "src/menu.lua:12: " when a script called, "" otherwise.
        luaL_where(L, 1);
        // The text is copied before the pop, since Lua may free the string once it is off the
        // stack. The pop also puts the wrapped call's results back on top, where Lua expects them
        // on return.
        const std::string place = lua_tostring(L, -1);
        lua_pop(L, 1);
        // Cuts the trailing colon and space: "src/menu.lua:12: " has 17 characters, the first 15
        // are kept, and the log reads " at src/menu.lua:12". The size test matters for an empty
        // place, where size() - 2 would wrap round to a huge length.
        const std::string where = place.size() > 2 ? " at " + place.substr(0, place.size() - 2) : "";
        ge::logOnce("%s(nil)%s: nil is no text, so \"\" is shown (a key missing from a language table gives nil)",
                    setter->call, where.c_str());
    }
    return results;
}

// The list and page view calls that take an index (each named by its
// call): where it sits among the arguments, the counts they take, and what a
// refused call answers.
struct IndexCall {
    const char* luaClass;
    // Also gives the Lua method's name at registration, through listIndexCall, so the name is not
    // repeated in the table.
    ge::ui::ListIndexCall call;
    const char* binding; // as an invalid 'self' names it
    // Counted from 1 without self. insertCustomItem has its index second, so the value 2 leads
    // indexChecked to stack index 3.
    int argument;
    int fewest, most;
    int answers; // 0 nothing, 1 nil, 2 false
};
using ge::ui::ListIndexCall;
// The class is part of what tells entries apart: SCROLL_TO_ITEM stands here twice, with 3 or 4
// arguments for the list view but exactly 1 for the page view. Entries are passed to Lua by
// address, so the table has to be static.
constexpr IndexCall kIndexCalls[] = {
    {"geui.ListView", ListIndexCall::INSERT_DEFAULT_ITEM, "lua_ge_ListView_insertDefaultItem", 1, 1, 1, 0},
    {"geui.ListView", ListIndexCall::INSERT_CUSTOM_ITEM, "lua_ge_ListView_insertCustomItem", 2, 2, 2, 2},
    {"geui.ListView", ListIndexCall::REMOVE_ITEM, "lua_ge_ListView_removeItem", 1, 1, 1, 0},
    {"geui.ListView", ListIndexCall::GET_ITEM, "lua_ge_ListView_getItem", 1, 1, 1, 1},
    {"geui.ListView", ListIndexCall::SET_CUR_SELECTED_INDEX, "lua_ge_ListView_setCurSelectedIndex", 1, 1, 1, 0},
    {"geui.ListView", ListIndexCall::JUMP_TO_ITEM, "lua_ge_ListView_jumpToItem", 1, 3, 3, 0},
    {"geui.ListView", ListIndexCall::SCROLL_TO_ITEM, "lua_ge_ListView_scrollToItem", 1, 3, 4, 0},
    {"geui.PageView", ListIndexCall::INSERT_PAGE, "lua_ge_PageView_insertPage", 2, 2, 2, 0},
    {"geui.PageView", ListIndexCall::REMOVE_PAGE_AT_INDEX, "lua_ge_PageView_removePageAtIndex", 1, 1, 1, 0},
    {"geui.PageView", ListIndexCall::SET_CURRENT_PAGE_INDEX, "lua_ge_PageView_setCurrentPageIndex", 1, 1, 1, 0},
    {"geui.PageView", ListIndexCall::SCROLL_TO_PAGE, "lua_ge_PageView_scrollToPage", 1, 1, 1, 0},
    {"geui.PageView", ListIndexCall::SCROLL_TO_ITEM, "lua_ge_PageView_scrollToItem", 1, 1, 1, 0},
};

// Numbers are read as 32-bit integers, NaN as 0 and the rest at the range's
// ends: an index that rule would change is no item's, and is refused here,
// named as the script gave it.
int indexChecked(lua_State* L)
{
    const auto* call = static_cast<const IndexCall*>(lua_touserdata(L, lua_upvalueindex(2)));
    const int argc = argumentCount(L);
    const int lo = 1 + call->argument;
    // Only a call with a fitting count and a number in the index place is judged here. Everything
    // else goes on to the wrapped method, which deals with wrong arguments in its own way.
    if (argc >= call->fewest && argc <= call->most && lua_isnumber(L, lo)) {
        const double index = lua_tonumber(L, lo);
        // The bounds lie one outside the 32-bit range and are themselves excluded, so a fraction
        // that truncates into the range passes: 2147483647.5 is let through, 2147483648 is
        // refused. The test is written as a negation because every comparison with NaN is false,
        // which makes NaN refused too.
        if (!(index > -2147483649.0 && index < 2147483648.0)) {
            // Page views come through here as well, checked against their own Lua class but used
            // as a ListView. The index is handed over as a double, since an int could not hold it.
            ge::lua::self<ge::ui::ListView>(L, call->luaClass, call->binding)->refuseScriptIndex(call->call, index);
            // A refused call has to return what its scripts can handle: removeItem returns
            // nothing, getItem returns nil and insertCustomItem returns false. The wrapped method
            // is not run in any of these cases.
            if (call->answers == 0)
                return 0;
            if (call->answers == 1)
                lua_pushnil(L);
            else
                lua_pushboolean(L, 0);
            return 1;
        }
    }
    return ge::lua::callWrapped(L);
}

} // namespace

int lua_register_ui_module(lua_State* L)
{
    // Has to come first: the stores below add to the classes registered here, and the wraps at the
    // end need the methods to be there already.
    register_all_ge_ui(L);
    lua_register_video_manual(L);
    lua_register_webview_manual(L);
    ge::lua::store(L, "geui.Widget",
                   {{"addTouchEventListener", widgetAddTouchEventListener},
                    {"addClickEventListener", widgetAddClickEventListener}});
    ge::lua::store(L, "geui.TextField", "addEventListener", textFieldAddEventListener);
    ge::lua::store(L, "geui.CheckBox", "addEventListener", checkBoxAddEventListener);
    ge::lua::store(L, "geui.RadioButton", "addEventListener", radioButtonAddEventListener);
    ge::lua::store(L, "geui.RadioButtonGroup", "addEventListener", radioButtonGroupAddEventListener);
    ge::lua::store(L, "geui.Slider", "addEventListener", sliderAddEventListener);
    ge::lua::store(L, "geui.PageView", "addEventListener", pageViewAddEventListener);
    ge::lua::store(L, "geui.ScrollView", "addEventListener", scrollViewAddEventListener);
    ge::lua::store(L, "geui.ListView",
                   {{"addEventListener", listViewAddEventListener},
                    {"addScrollViewEventListener", listViewAddScrollViewEventListener}});
    ge::lua::store(L, "geui.LayoutParameter",
                   {{"setMargin", layoutParameterSetMargin}, {"getMargin", layoutParameterGetMargin}});
    ge::lua::store(L, "geui.TabControl", "setTabChangedEventListener", tabControlSetTabChangedEventListener);
    ge::lua::store(L, "geui.RichText", "createWithXML", richTextCreateWithXML);
    ge::lua::store(L, "geui.EditBox",
                   {{"registerScriptEditBoxHandler", editBoxRegisterScriptEditBoxHandler},
                    {"unregisterScriptEditBoxHandler", editBoxUnregisterScriptEditBoxHandler}});
    ge::lua::store(L, "ge.EventListenerFocus",
                   {{"create", focusListenerCreate},
                    {"registerScriptHandler", focusListenerRegisterScriptHandler},
                    {"clone", focusListenerClone}});
    // The loop variable has to be a reference. With a copy, &setter would point to a local that is
    // gone after the loop, while the wrapped method reads it on later calls.
    for (const TextSetter& setter : kTextSetters)
        ge::lua::wrapMethod(L, setter.luaClass, setter.method, textSetterTakingNil, &setter);
    // One native function serves all the index calls, and the entry's address tells it which one
    // is running. It is found again as the second upvalue, as with the text setters.
    for (const IndexCall& call : kIndexCalls)
        ge::lua::wrapMethod(L, call.luaClass, ge::ui::listIndexCall(call.call).name, indexChecked, &call);
    return 1;
}
