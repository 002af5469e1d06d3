/*
 * Keeps a fixed table that gives, for a call that takes an index, the texts its refusal is logged
 * with and whether it accepts one index more. The table is read by position, so its rows and the
 * enumerators must stay in step.
 */
#include "engine/widgets/ListIndexCall.h"

#include <cstddef>
#include <iterator>

namespace ge {
namespace ui {

namespace {

// In the order of ListIndexCall.
constexpr ListIndexCallInfo kCalls[] = {
    {"insertDefaultItem", "no item is added", true},       {"insertCustomItem", "the item is not added", true},
    {"removeItem", "nothing is removed", false},           {"getItem", "nil is returned", false},
    {"setCurSelectedIndex", "the selection stays", false}, {"jumpToItem", "the view does not move", false},
    {"scrollToItem", "the view does not move", false},     {"insertPage", "the page is not added", true},
    {"removePageAtIndex", "nothing is removed", false},    {"setCurrentPageIndex", "the view does not move", false},
    {"scrollToPage", "the view does not move", false},
};
// Catches a row left out or a call added after the last one, not two rows swapped.
static_assert(std::size(kCalls) == static_cast<std::size_t>(ListIndexCall::SCROLL_TO_PAGE) + 1,
              "one entry for each call");

} // namespace

const ListIndexCallInfo& listIndexCall(ListIndexCall call)
{
    // The value is used as a position without a range check, so it must be a declared enumerator.
    return kCalls[static_cast<std::size_t>(call)];
}

} // namespace ui
} // namespace ge
