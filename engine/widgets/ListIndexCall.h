#pragma once
// The list and page view calls that take an index, each listed once here:
// the views name the call and what it does instead when they refuse an index
// with no item, and the Lua bindings refuse, for the same calls, a number no
// index holds.
namespace ge {
namespace ui {

enum class ListIndexCall {
    INSERT_DEFAULT_ITEM,
    INSERT_CUSTOM_ITEM,
    REMOVE_ITEM,
    GET_ITEM,
    SET_CUR_SELECTED_INDEX,
    JUMP_TO_ITEM,
    SCROLL_TO_ITEM,
    INSERT_PAGE,
    REMOVE_PAGE_AT_INDEX,
    SET_CURRENT_PAGE_INDEX,
    SCROLL_TO_PAGE,
};

struct ListIndexCallInfo {
    const char* name; // the method's, as scripts call it
    const char* outcome; // what a refused index leaves
    bool inserts; // whether the index may also be the item count (an insert at the end)
};

const ListIndexCallInfo& listIndexCall(ListIndexCall call);

} // namespace ui
} // namespace ge
