/*
 * Connects Lua functions to control events, scroll view callbacks and the questions a table view
 * asks its data source. Registering stores a function in ScriptHandlerMgr under an object and a
 * kind; when the native side calls a delegate, the handler is looked up by the same pair and run
 * with the view as its argument. A table view uses one bridge object as delegate and data source,
 * and answers from Lua are read off the stack by small callbacks. Registered view handlers have no
 * effect until setDelegate, setDataSource or the table's create has attached such an object.
 */
#include "engine/scripting/lua-bindings/manual/extensions/LuaControlBindings.h"

#include "engine/extensions/Control.h"
#include "engine/extensions/TableView.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>

#include <cstdint>
#include <new>

namespace {

using ge::ScriptHandlerMgr;
using ge::extension::Control;
using ge::extension::ScrollView;
using ge::extension::TableView;
using ge::extension::TableViewCell;
using Kind = ScriptHandlerMgr::HandlerType;

// The wrong-count texts of this file's functions.
constexpr const char* kControlCount = "%s function of Control has wrong number of arguments: %d, was expecting %d\n";
// Differs from the text above by a second space after "Control"; the unregister binding uses this
// one, so the two cannot be merged without changing a message.
constexpr const char* kControlCount2 = "%s function of Control  has wrong number of arguments: %d, was expecting %d\n";
// Every one of these formats takes the function name, the count received and the count expected,
// in that order.
constexpr const char* kScrollViewCount =
    "%s function of ScrollView has wrong number of arguments: %d, was expecting %d\n";
constexpr const char* kScrollViewCount2 =
    "%s function of ScrollView  has wrong number of arguments: %d, was expecting %d\n";
// The "Fixed" texts lack the word "has" and go with the functions that pass a quoted short name,
// such as 'setDelegate'.
constexpr const char* kScrollViewFixedCount =
    "%s function of ScrollView wrong number of arguments: %d, was expecting %d\n";
constexpr const char* kTableViewFixedCount =
    "%s function of TableView wrong number of arguments: %d, was expecting %d\n";
// The view handler types: scroll, zoom, then the table view's seven.
constexpr int kViewHandlerTypes = 9;

// Bit 0 gives CONTROL_EVENT_BEGIN, bit 1 the kind after it, and so on, so the control kinds must
// stay consecutive and in the order of the event bits.
Kind kindOfBit(int bit)
{
    return static_cast<Kind>(static_cast<int>(Kind::CONTROL_EVENT_BEGIN) + bit);
}

// Expects the control in slot 1, the function in slot 2 and the event mask in slot 3. One function
// can serve several events.
int registerControlEventHandler(lua_State* L)
{
    auto* control = ge::lua::self<Control>(L, "ge.Control", "lua_ge_Control_registerControlEventHandler");
    // The control itself sits in slot 1 and is not counted as an argument.
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "ge.Control:registerControlEventHandler", argc, 2, kControlCount);
    constexpr const char* kBinding = "lua_ge_Control_registerControlEventHandler";
    constexpr const char* kLuaName = "ge.Control:registerControlEventHandler";
    // Both arguments are tested before a reference is taken, so a refused call leaves nothing
    // registered. The numbers 1 and 2 are the argument's position and its stack slot.
    if (!lua_isfunction(L, 2))
        return ge::lua::argumentError(L, kBinding, kLuaName, 1, 2, "function");
    // With nine events the largest accepted mask is 511. A mask of 5 has bits 0 and 2 set, so the
    // loop registers the function twice, under the first and the third control kind.
    int mask = 0;
    // A mask that names no event, or an event the controls do not have, would keep a handler nothing calls.
    if (!ge::lua::read(L, 3, &mask) || mask <= 0 || mask >= (1 << Control::kEventCount))
        return ge::lua::argumentError(L, kBinding, kLuaName, 2, 3, "event mask (bits 0 to 8)");
    // Each bit owns its own reference, released when that kind is replaced,
    // unregistered or dropped with the control.
    for (int bit = 0; bit < Control::kEventCount; ++bit)
        if (mask & (1 << bit))
            ScriptHandlerMgr::getInstance()->registerScriptHandler(control, toluafix_ref_function(L, 2, 0),
                                                                   kindOfBit(bit));
    return 0;
}

// Takes the same kind of mask as registering and clears the handler of each bit that is set,
// whichever call set it.
int unregisterControlEventHandler(lua_State* L)
{
    auto* control = ge::lua::self<Control>(L, "ge.Control", "lua_ge_Control_unregisterControlEventHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.Control:unregisterControlEventHandler", argc, 1, kControlCount2);
    // There is no range test here: a mask of 0 does nothing, bits past the last event are ignored
    // by the loop, and -1 clears all events.
    int mask = 0;
    if (!ge::lua::read(L, 2, &mask))
        return ge::lua::invalidArguments(L, "lua_ge_Control_unregisterControlEventHandler");
    for (int bit = 0; bit < Control::kEventCount; ++bit)
        if (mask & (1 << bit))
            ScriptHandlerMgr::getInstance()->unregisterScriptHandler(control, kindOfBit(bit));
    return 0;
}

// Maps the script's type number to a kind by offset: 0 is scroll, 1 is zoom and 2 to 8 are the
// table kinds. The enumerators must therefore stay consecutive, and callers must check the range
// first.
Kind viewKind(int type)
{
    return static_cast<Kind>(static_cast<int>(Kind::SCROLLVIEW_SCROLL) + type);
}

// The lookup goes by address, so the pointer must be the one used for registering. Both sides pass
// the view as a ScrollView pointer, for tables too.
int handlerOf(void* view, Kind kind)
{
    return ScriptHandlerMgr::getInstance()->getObjectHandler(view, kind);
}

// Calls the view's handler of the kind with the view (and a cell) when one is set.
void callView(ScrollView* view, Kind kind, const char* type, TableViewCell* cell = nullptr)
{
    // Zero means that no function is registered, and then nothing is pushed at all.
    const int handler = handlerOf(view, kind);
    if (!handler)
        return;
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    // The order of the pushes is the order of the Lua parameters: the view first, then the cell.
    stack->pushObject(view, type);
    if (cell)
        stack->pushObject(cell, "ge.TableViewCell");
    // The count must match what was pushed above, or the call would take the wrong stack values as
    // function and arguments.
    stack->executeFunctionByHandler(handler, cell ? 2 : 1);
    stack->clean();
}

// A plain scroll view's delegate: kinds 21 (scrolled) and 22 (zoomed).
class LuaScrollViewDelegate : public ge::Ref, public ge::extension::ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView* view) override { callView(view, Kind::SCROLLVIEW_SCROLL, "ge.ScrollView"); }
    void scrollViewDidZoom(ScrollView* view) override { callView(view, Kind::SCROLLVIEW_ZOOM, "ge.ScrollView"); }
};

// A table view's delegate and data source in one, kept as its user object;
// each operation asks the handler the script registered on the table.
class LuaTableViewBridge : public ge::Ref,
                           public ge::extension::TableViewDelegate,
                           public ge::extension::TableViewDataSource {
public:
    // The kinds are those of a plain scroll view, but the view is pushed as ge.TableView so that
    // the script's function can use the table's own methods on it.
    void scrollViewDidScroll(ScrollView* view) override { callView(view, Kind::SCROLLVIEW_SCROLL, "ge.TableView"); }
    void scrollViewDidZoom(ScrollView* view) override { callView(view, Kind::SCROLLVIEW_ZOOM, "ge.TableView"); }
    // Tapped, pressed, released and recycling map to the touched, highlight, unhighlight and
    // will-recycle kinds, each with the table and the cell as arguments.
    void tableCellTapped(TableView* table, TableViewCell* cell) override
    {
        cellEvent(table, Kind::TABLECELL_TOUCHED, cell);
    }
    void tableCellPressed(TableView* table, TableViewCell* cell) override
    {
        cellEvent(table, Kind::TABLECELL_HIGHLIGHT, cell);
    }
    void tableCellReleased(TableView* table, TableViewCell* cell) override
    {
        cellEvent(table, Kind::TABLECELL_UNHIGHLIGHT, cell);
    }
    void tableCellRecycling(TableView* table, TableViewCell* cell) override
    {
        cellEvent(table, Kind::TABLECELL_WILL_RECYCLE, cell);
    }

    ge::Size tableCellSizeForIndex(TableView* table, std::int64_t idx) override
    {
        // Keeps its default value when the reader below is not run.
        ge::Size size;
        // Two results are asked for, and the last one lies on top. A function that returns 80, 60
        // gives width 80 at -2 and height 60 at -1. A value that is not a number reads as 0.
        ask(table, Kind::TABLECELL_SIZE_FOR_INDEX, idx, 2, [&](lua_State* L, int) {
            size.width = static_cast<float>(lua_tonumber(L, -2));
            size.height = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 2);
        });
        return size;
    }
    TableViewCell* tableCellAtIndex(TableView* table, std::int64_t idx) override
    {
        // Null is the answer for a nil result as well as for a value of the wrong type.
        TableViewCell* cell = nullptr;
        // The reader takes off exactly the one result that was requested, which keeps the Lua
        // stack balanced.
        ask(table, Kind::TABLECELL_AT_INDEX, idx, 1, [&](lua_State* L, int) {
            // Anything but a cell is no cell.
            if (!lua_isnil(L, -1) && !lua_to_object(L, -1, "ge.TableViewCell", &cell))
                cell = nullptr;
            lua_pop(L, 1);
        });
        return cell;
    }
    std::int64_t numberOfCellsInTableView(TableView* table) override
    {
        std::int64_t count = 0;
        // This question has no index, so 0 only fills the place.
        ask(table, Kind::TABLEVIEW_NUMBER_OF_CELLS, 0, 1, [&](lua_State* L, int) {
            // 12.7 becomes 12 and -1 becomes 0. NaN fails both comparisons and also gives 0, and
            // the upper bound keeps the conversion within 64 bits.
            const lua_Number n = lua_tonumber(L, -1);
            // A negative or non-numeric count is an empty table.
            count = n > 0 && n < 9.0e15 ? static_cast<std::int64_t>(n) : 0;
            lua_pop(L, 1);
        });
        return count;
    }

private:
    // Drops events without a cell. callView() would otherwise take the null as an event that has
    // no cell and call the function with the table alone.
    static void cellEvent(TableView* table, Kind kind, TableViewCell* cell)
    {
        if (cell)
            callView(table, kind, "ge.TableView", cell);
    }
    // Sends one question to the script and lets read collect the given number of results. The
    // caller sets its default answer beforehand, since read may not run.
    template <class Read>
    static void ask(TableView* table, Kind kind, std::int64_t idx, int results, Read read)
    {
        // The event data carries a pointer to a pointer to the index, so both have to be named
        // variables. They live on this stack frame, and the data must not be kept after
        // handleEvent returns.
        std::int64_t index = idx;
        std::int64_t* indexPointer = &index;
        ge::ObjectScriptData data{table, &indexPointer};
        ge::LuaEngine::getInstance()->handleEvent(kind, &data, results, read);
    }
};

// The table's bridge, made on first need and held by the table itself, out
// of reach of scripts that replace the user object.
LuaTableViewBridge* bridgeOf(TableView* table)
{
    // Returns the existing bridge, so setDelegate and setDataSource share one object. An owner of
    // another type does not match and is replaced below.
    if (auto* bridge = dynamic_cast<LuaTableViewBridge*>(table->getDelegateOwner()))
        return bridge;
    // When memory runs out this gives null, and the callers then leave the table as it was.
    auto* bridge = new (std::nothrow) LuaTableViewBridge();
    if (!bridge)
        return nullptr;
    table->setDelegateOwner(bridge);
    // Gives up the reference that came with new and leaves the table's own. Released before
    // setDelegateOwner, the bridge would be gone before the table could hold it.
    bridge->release();
    return bridge;
}

// Serves both ge.ScrollView and ge.TableView. The object's real class, not the Lua name it was
// called through, decides which message and which delegate it gets.
int scrollViewSetDelegate(lua_State* L)
{
    auto* view = ge::lua::self<ScrollView>(L, "ge.ScrollView", "lua_ge_ScrollView_setDelegate");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(
            L, "'setDelegate'", argc, 0, dynamic_cast<TableView*>(view) ? kTableViewFixedCount : kScrollViewFixedCount);
    if (auto* table = dynamic_cast<TableView*>(view)) {
        if (LuaTableViewBridge* bridge = bridgeOf(table))
            table->setDelegate(bridge);
        return 0;
    }
    // A plain scroll view gets a new delegate on each call, in contrast to the table's bridge,
    // which is reused.
    auto* delegate = new (std::nothrow) LuaScrollViewDelegate();
    if (!delegate)
        return 0;
    view->setDelegateOwner(delegate);
    view->setDelegate(delegate);
    // The view holds the delegate through setDelegateOwner by now, so the creating reference can
    // go.
    delegate->release();
    return 0;
}

// Attaches the same bridge that setDelegate uses. It does not call reloadData itself, as create
// does.
int tableViewSetDataSource(lua_State* L)
{
    auto* table = ge::lua::self<TableView>(L, "ge.TableView", "lua_ge_TableView_setDataSource");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "'setDataSource'", argc, 0, kTableViewFixedCount);
    if (LuaTableViewBridge* bridge = bridgeOf(table))
        table->setDataSource(bridge);
    return 0;
}

int tableViewCreate(lua_State* L)
{
    // The position of the first real argument is looked up, and the count follows from it: with
    // first at 2 and three values on the stack, argc is 2.
    const int first = ge::lua::firstArgument(L, "ge.TableView");
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 1 && argc != 2)
        return ge::lua::wrongArgumentCount(L, "'create'", argc, 1, kTableViewFixedCount);
    // A size that is not a table makes a view of no size.
    ge::Size size;
    // Only a table is read as a size, and one that cannot be read is an error.
    if (lua_istable(L, first) && !ge::lua::read(L, first, &size))
        return ge::lua::invalidArguments(L, "lua_ge_TableView_create");
    // Stays null when no container was given, and is passed on like that.
    ge::Node* container = nullptr;
    if (argc == 2 && !lua_to_object(L, first + 1, "ge.Node", &container))
        return ge::lua::invalidArguments(L, "lua_ge_TableView_create");
    // The data source is null at first because the bridge is held by the table and so cannot exist
    // before it.
    TableView* table = TableView::create(nullptr, size, container);
    if (!table)
        return 0;
    // The reload happens before the script has received the table, so the script has had no chance
    // to register handlers on it yet.
    if (LuaTableViewBridge* bridge = bridgeOf(table)) {
        table->setDataSource(bridge);
        table->reloadData();
    }
    push_object_to_lua(L, "ge.TableView", table);
    return 1;
}

// The wrong-count messages of a view class's handler bindings.
struct ViewHandlerNames {
    // Each format is used together with the name that follows it, one pair for registering and one
    // for unregistering.
    const char* registerFormat;
    const char* registerName;
    const char* unregisterFormat;
    const char* unregisterName;
};
// These objects have static storage, which lets the templates below take them as reference
// parameters.
constexpr ViewHandlerNames kScrollViewHandlers{kScrollViewCount, "ge.ScrollView:registerScriptHandler",
                                               kScrollViewCount2, "ge.ScrollView:unregisterScriptHandler"};
constexpr ViewHandlerNames kTableViewHandlers{ge::lua::kCountFormD, "ge.TableView:registerScriptHandler",
                                              ge::lua::kCountFormD, "ge.TableView:unregisterScriptHandler"};

// A lua_CFunction cannot carry data of its own, so the texts come in as a template argument and
// each class gets its own function from the same code.
template <const ViewHandlerNames& names>
int viewRegisterScriptHandler(lua_State* L)
{
    auto* view = ge::lua::self<ScrollView>(L, "ge.ScrollView", "lua_ge_ScrollView_registerScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, names.registerName, argc, 2, names.registerFormat);
    constexpr const char* kBinding = "lua_ge_ScrollView_registerScriptHandler";
    // Argument errors name the binding both classes share.
    constexpr const char* kLuaName = "ge.ScrollView:registerScriptHandler";
    // Types 2 to 8 are accepted for a plain scroll view too, although its delegate looks up only
    // scroll and zoom.
    int type = 0;
    if (!ge::lua::read(L, 3, &type) || type < 0 || type >= kViewHandlerTypes)
        return ge::lua::argumentError(L, kBinding, kLuaName, 2, 3, "handler type (0 to 8)");
    // The function in slot 2 is turned into a handler only here, once the type has been accepted.
    ScriptHandlerMgr::getInstance()->registerScriptHandler(view, ge::lua::functionArgument(L, 2, kBinding, kLuaName, 1),
                                                           viewKind(type));
    return 0;
}

// Clears one handler type per call and leaves the delegate or bridge attached; later callbacks of
// that type then find no handler.
template <const ViewHandlerNames& names>
int viewUnregisterScriptHandler(lua_State* L)
{
    auto* view = ge::lua::self<ScrollView>(L, "ge.ScrollView", "lua_ge_ScrollView_unregisterScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, names.unregisterName, argc, 1, names.unregisterFormat);
    // A type outside 0 to 8 is an error here, whereas the control version passes over unknown
    // bits.
    int type = 0;
    if (!ge::lua::read(L, 2, &type) || type < 0 || type >= kViewHandlerTypes)
        return ge::lua::invalidArguments(L, "lua_ge_ScrollView_unregisterScriptHandler");
    ScriptHandlerMgr::getInstance()->unregisterScriptHandler(view, viewKind(type));
    return 0;
}

} // namespace

// Adds the functions to the three classes by name; the scripts reach everything above through
// these entries.
int lua_register_control_manual(lua_State* L)
{
    ge::lua::store(L, "ge.Control",
                   {{"registerControlEventHandler", registerControlEventHandler},
                    {"unregisterControlEventHandler", unregisterControlEventHandler}});
    ge::lua::store(L, "ge.ScrollView",
                   {{"setDelegate", scrollViewSetDelegate},
                    {"registerScriptHandler", viewRegisterScriptHandler<kScrollViewHandlers>},
                    {"unregisterScriptHandler", viewUnregisterScriptHandler<kScrollViewHandlers>}});
    // The handler functions are listed again for the table class, so that a wrong argument count
    // is reported under the ge.TableView name.
    ge::lua::store(L, "ge.TableView",
                   {{"setDelegate", scrollViewSetDelegate},
                    {"setDataSource", tableViewSetDataSource},
                    {"create", tableViewCreate},
                    {"registerScriptHandler", viewRegisterScriptHandler<kTableViewHandlers>},
                    {"unregisterScriptHandler", viewUnregisterScriptHandler<kTableViewHandlers>}});
    return 0;
}
