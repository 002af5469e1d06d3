// How a layout moves keyboard focus: along its axis among its children, round
// in a loop, out to an enclosing layout, or into the child nearest to (or
// farthest from) the widget that had focus.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/widgets/Layout.h"
#include "engine/widgets/LayoutParameter.h"

namespace ge {
namespace ui {

namespace {

// Start value of the nearest search, and negated that of the farthest. It also serves as the
// answer of a layout with nothing to focus, which then loses every strict comparison.
constexpr float kFloatMax = std::numeric_limits<float>::max();

// A null node gives null, so a missing parent and a parent that is no layout look the same to
// callers.
Layout* asLayout(Node* node)
{
    return dynamic_cast<Layout*>(node);
}

// Truncates toward zero; values beyond the int range stay at their extreme
// instead of overflowing.
float truncatedDistance(float value)
{
    // The int maximum becomes 2147483648 as a float, one more than an int can hold, so equality
    // has to take this exit too. kFloatMax and its negative pass through here unchanged.
    if (value >= static_cast<float>(std::numeric_limits<int>::max()) ||
        value <= static_cast<float>(std::numeric_limits<int>::min()))
        return value;
    // 12.9 becomes 12, so distances that differ by less than a unit can tie.
    return static_cast<float>(static_cast<int>(value));
}

} // namespace

// Works in two modes. A layout that has focus, or was marked by _isFocusPassing, passes the search
// down to a child or up to its parent. Otherwise the search comes from current, and the layout
// type decides whether the direction steps among the children or leaves across the axis.
Widget* Layout::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    if (_isFocusPassing || isFocused()) {
        // The mark is good for one call. Whoever passes the search sets it just before calling,
        // and clearing it first keeps it from steering a later search.
        _isFocusPassing = false;
        // A child layout with nothing to focus hands the search back up, and
        // this layout would hand it down to the same child again: asked a
        // second time within one search, it ends there and focus stays.
        if (_handingFocusDown)
            return getCurrentFocusedWidget();
        // Focus listeners run inside the search and may free this layout.
        const KeepAlive keep(this);
        if (_passFocusToChild) {
            _handingFocusDown = true;
            Widget* w = handFocusToChild(direction, current);
            // Written after listeners may have run, which is why the layout has to be kept alive
            // until here. Left set, it would end the next search at once.
            _handingFocusDown = false;
            if (!w)
                return nullptr;
            Layout* parent = asLayout(_parent);
            // A layout as the result means that the search found no plain widget to stop at, for
            // example when handFocusToChild() returned this layout itself. The parent then goes
            // on; with no parent, the layout is the answer.
            if (asLayout(w) && parent) {
                parent->_isFocusPassing = true;
                return parent->findNextFocusedWidget(direction, this);
            }
            return w;
        }
        // With passing to children switched off, the search goes straight up with this layout as
        // current, and a layout without a layout parent returns itself.
        Layout* parent = asLayout(_parent);
        if (!parent)
            return this;
        parent->_isFocusPassing = true;
        return parent->findNextFocusedWidget(direction, this);
    }
    // Scripts may pass no current widget.
    if (!current)
        return nullptr;
    // A plain widget without focus is returned unchanged, so no focus moves on its behalf.
    if (!(current->isFocused() || asLayout(current)))
        return current;

    // A direction across this layout's axis cannot step among its children. It leaves the layout
    // if an enclosing one still has room that way or loops. For RIGHT in a vertical layout at
    // index 0 of 3 in a horizontal one, 0 differs from the last index 2, so the search climbs.
    auto crossAxis = [&]() -> Widget* {
        if (!isAtContainerEdge(this, direction) || ancestorLoopsFocus(current, direction))
            return Widget::findNextFocusedWidget(direction, this);
        return current;
    };
    switch (_layoutType) {
    case Type::HORIZONTAL:
        switch (direction) {
        case FocusDirection::LEFT: return focusPreviousChild(direction, current);
        case FocusDirection::RIGHT: return focusNextChild(direction, current);
        case FocusDirection::UP:
        case FocusDirection::DOWN: return crossAxis();
        default: return current;
        }
    case Type::VERTICAL:
        switch (direction) {
        case FocusDirection::UP: return focusPreviousChild(direction, current);
        case FocusDirection::DOWN: return focusNextChild(direction, current);
        case FocusDirection::LEFT:
        case FocusDirection::RIGHT: return crossAxis();
        default: return current;
        }
    // Other layout types give their children no order to step along, so focus stays.
    default: return current;
    }
}

// Returns this layout when no child takes focus, which the caller reads as a reason to go up, and
// null when there is no widget child at all.
Widget* Layout::handFocusToChild(FocusDirection direction, Widget* current)
{
    if (!hasFocusableChild())
        return this;
    Widget* previous = getCurrentFocusedWidget();
    // Must run before the callback is used, because it may replace it.
    chooseFocusSearch(direction, previous);
    // The index is a starting point: widgetChildFrom() moves on from it if that child is no
    // widget. With no callback the search starts at the first child.
    const int index = onPassFocusToChild ? onPassFocusToChild(direction, previous) : 0;
    Widget* w = widgetChildFrom(index);
    if (!w)
        return nullptr;
    if (Layout* layout = asLayout(w)) {
        // Without the mark an unfocused child layout would treat this as a step from current and
        // not pass focus down.
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    return moveFocusForSearch(current, w);
}

// Compares the widget that had focus with the first plain widget inside. Coming from the side the
// direction leads away from, the nearest child is wanted; otherwise the farthest. For RIGHT, a
// base at x 50 and a first widget at 200 give nearest, while a base at 300 gives farthest. The
// choice replaces whatever onPassFocusToChild held.
void Layout::chooseFocusSearch(FocusDirection direction, Widget* base)
{
    if (!base)
        return;
    Widget* first = firstPlainWidgetInside();
    if (!first)
        return; // only layouts inside: keep the last search
    const Vec2 b = worldCentreOf(base), f = worldCentreOf(first);
    // World y grows upward, so UP picks the nearest child when the base lies below. With equal
    // centres RIGHT takes the nearest child and the other three directions the farthest.
    bool nearest;
    switch (direction) {
    case FocusDirection::LEFT: nearest = b.x > f.x; break;
    case FocusDirection::RIGHT: nearest = !(b.x > f.x); break;
    case FocusDirection::UP: nearest = b.y < f.y; break;
    case FocusDirection::DOWN: nearest = b.y > f.y; break;
    default: return;
    }
    // The function captures this layout without retaining it, so a copy must not be called after
    // the layout is gone.
    if (nearest)
        onPassFocusToChild = [this](FocusDirection d, Widget* w) { return nearestFocusableChildIndex(d, w); };
    else
        onPassFocusToChild = [this](FocusDirection d, Widget* w) { return farthestFocusableChildIndex(d, w); };
}

// Estimates the area the children cover: a sum along the axis, an average across it. Widgets of
// 40x20 and 60x40 without margins in a horizontal layout sum to 100x60, and 60 - 1 * (60 / 2)
// leaves 100x30.
Size Layout::accumulatedChildrenSize()
{
    Size sum;
    int count = 0;
    for (Node* child : _children) {
        if (Layout* layout = asLayout(child)) {
            const Size inner = layout->accumulatedChildrenSize();
            sum.width += inner.width;
            sum.height += inner.height;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            ++count;
            Size size = widget->getContentSize();
            // A widget without a parameter adds no margin.
            if (LayoutParameter* parameter = widget->getLayoutParameter()) {
                // Half of each margin pair counts: left 10 and right 6 add 8 to the width.
                const Margin& m = parameter->getMargin();
                size.width += (m.left + m.right) * 0.5f;
                size.height += (m.top + m.bottom) * 0.5f;
            }
            sum.width += size.width;
            sum.height += size.height;
        }
    }
    // The cross-axis extent becomes the average; with no widget it stays as summed.
    if (count > 0) {
        if (_layoutType == Type::HORIZONTAL)
            sum.height -= (count - 1) * (sum.height / count);
        else if (_layoutType == Type::VERTICAL)
            sum.width -= (count - 1) * (sum.width / count);
    }
    return sum;
}

// A layout is measured by what its children cover, since its own size may be far larger. The
// centre is taken from the local origin: children covering 100x30 give the local point (50, 15).
Vec2 Layout::worldCentreOf(Widget* widget)
{
    Size size = widget->getContentSize();
    if (Layout* layout = asLayout(widget))
        size = layout->accumulatedChildrenSize();
    return widget->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

// Looks at each child at most once, from index to the end and then round from the start: with 5
// children and index 3 the order is 3, 4, 0, 1, 2. A negative index starts at 0, and one past the
// end leaves all the work to the second loop. Focus is not tested, so callers that care must do
// so.
Widget* Layout::widgetChildFrom(int index)
{
    const int count = static_cast<int>(_children.size());
    for (int i = std::max(index, 0); i < count; ++i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i)))
            return widget;
    }
    for (int i = 0; i < std::min(index, count); ++i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i)))
            return widget;
    }
    return nullptr;
}

int Layout::firstFocusableChildIndex()
{
    // Counts nodes that are no widgets as well, because the result indexes _children. The result 0
    // can also mean that nothing was found.
    int index = 0;
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled())
            return index;
        ++index;
    }
    return 0;
}

// Searches depth first in child order and ignores whether the widget takes focus, as it is wanted
// for its place alone.
Widget* Layout::firstPlainWidgetInside()
{
    for (Node* child : _children) {
        if (Layout* layout = asLayout(child)) {
            if (Widget* found = layout->firstPlainWidgetInside())
                return found;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            return widget;
        }
    }
    return nullptr;
}

// A child layout counts by its own focus flag, not by what it contains.
bool Layout::hasFocusableChild()
{
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled())
            return true;
    }
    return false;
}

// The direction matters only for the range check; the choice is by straight-line distance from
// base. Without a base, or with this layout as base, there is nothing to measure from and the
// first focusable child is taken.
int Layout::nearestFocusableChildIndex(FocusDirection direction, Widget* base)
{
    if (!base || base == this)
        return firstFocusableChildIndex();
    if (static_cast<int>(direction) > 3)
        return 0;
    const Vec2 p = worldCentreOf(base);
    float best = kFloatMax;
    int found = 0;
    int index = 0;
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled()) {
            // A child layout competes with its closest widget inside, not with its own centre. If
            // it has none it reports kFloatMax, which is not below best, so it is not picked.
            const float distance = asLayout(widget) ? asLayout(widget)->nearestFocusableDistance(base)
                                                    : (worldCentreOf(widget) - p).length();
            // Strict, so on a tie the earlier child stays chosen.
            if (distance < best) {
                best = distance;
                found = index;
            }
        }
        ++index;
    }
    return found;
}

// Mirror of nearestFocusableChildIndex(): best starts at the lowest finite float and a layout
// competes with its farthest widget inside.
int Layout::farthestFocusableChildIndex(FocusDirection direction, Widget* base)
{
    if (!base || base == this)
        return firstFocusableChildIndex();
    if (static_cast<int>(direction) > 3)
        return 0;
    const Vec2 p = worldCentreOf(base);
    float best = -kFloatMax;
    int found = 0;
    int index = 0;
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled()) {
            const float distance = asLayout(widget) ? asLayout(widget)->farthestFocusableDistance(base)
                                                    : (worldCentreOf(widget) - p).length();
            if (distance > best) {
                best = distance;
                found = index;
            }
        }
        ++index;
    }
    return found;
}

// Recurses through nested layouts without looking at their own focus flag; just plain widgets are
// tested. Returns kFloatMax when there is none to measure.
float Layout::nearestFocusableDistance(Widget* base)
{
    const Vec2 p = worldCentreOf(base);
    float best = kFloatMax;
    for (Node* child : _children) {
        float distance;
        if (Layout* layout = asLayout(child)) {
            distance = layout->nearestFocusableDistance(base);
        } else {
            auto* widget = dynamic_cast<Widget*>(child);
            if (!widget || !widget->isFocusEnabled())
                continue;
            distance = (worldCentreOf(widget) - p).length();
        }
        best = std::min(best, truncatedDistance(distance));
    }
    return best;
}

// Returns -kFloatMax when there is no focusable widget inside, so the caller's strict test passes
// over such a layout.
float Layout::farthestFocusableDistance(Widget* base)
{
    const Vec2 p = worldCentreOf(base);
    float best = -kFloatMax;
    for (Node* child : _children) {
        float distance;
        if (Layout* layout = asLayout(child)) {
            distance = layout->farthestFocusableDistance(base);
        } else {
            auto* widget = dynamic_cast<Widget*>(child);
            if (!widget || !widget->isFocusEnabled())
                continue;
            distance = (worldCentreOf(widget) - p).length();
        }
        best = std::max(best, truncatedDistance(distance));
    }
    return best;
}

Widget* Layout::focusPreviousChild(FocusDirection direction, Widget* current)
{
    return focusStepTo(direction, current, false);
}

Widget* Layout::focusNextChild(FocusDirection direction, Widget* current)
{
    return focusStepTo(direction, current, true);
}

// One step along the axis, skipping widgets that do not take focus. The walk
// is bounded by one pass over the children: a candidate that wraps back to
// itself (a non-widget node in the way) would otherwise never end.
Widget* Layout::focusStepTo(FocusDirection direction, Widget* current, bool forward)
{
    // current moves along with the walk, so the origin is kept for the case where every candidate
    // is skipped.
    Widget* const start = current;
    const int count = static_cast<int>(_children.size());
    for (int steps = 0; steps <= count; ++steps) {
        const int i = static_cast<int>(_children.getIndex(current));
        int candidate = forward ? i + 1 : i - 1;
        // Going back from index 0, or forward from the last child, leaves the range; the children
        // between are plain steps.
        const bool inside = forward ? candidate < count : i >= 1;
        if (!inside) {
            if (!_loopFocus) {
                // The first test starts at current, so it covers this layout and those around it;
                // the second starts above this layout, whose own looping is already known to be
                // off. If neither offers a way on, focus stays.
                if (!isAtContainerEdge(current, direction) || ancestorLoopsFocus(this, direction))
                    return Widget::findNextFocusedWidget(direction, this);
                return asLayout(current) ? current : getCurrentFocusedWidget();
            }
            // Checked before wrapping, since going round children that all refuse focus would lead
            // nowhere.
            if (!hasFocusableChild())
                return asLayout(current) ? current : getCurrentFocusedWidget();
            // With 4 children, forward from 3 goes to 0 and back from 0 goes to 3.
            candidate = forward ? 0 : count - 1;
        }
        Widget* w = widgetChildFrom(candidate);
        if (!w)
            return current;
        if (w->isFocusEnabled()) {
            if (Layout* layout = asLayout(w)) {
                // A layout in the way is entered, not focused: the mark makes it choose one of its
                // own children.
                layout->_isFocusPassing = true;
                return layout->findNextFocusedWidget(direction, layout);
            }
            return moveFocusForSearch(current, w);
        }
        // This widget takes no focus, so the next step counts from it.
        current = w;
    }
    return start;
}

// True when the widget, and each layout around it, sits at the end of its row or column in this
// direction. For RIGHT, a widget last in its row passes, but if that row is index 0 of 2 in
// another horizontal layout the answer is false. The climb ends at the first parent that is no
// layout.
bool Layout::isAtContainerEdge(Widget* widget, FocusDirection direction)
{
    for (Widget* w = widget;;) {
        Layout* parent = asLayout(w->getParent());
        if (!parent)
            return true;
        const auto& siblings = parent->getChildren();
        const long idx = static_cast<long>(siblings.getIndex(w));
        const long last = static_cast<long>(siblings.size()) - 1;
        if (static_cast<int>(direction) < 0 || static_cast<int>(direction) > 3)
            return false;
        // A parent running across the direction neither helps nor hinders, so the climb goes on.
        // Types without an order answer false, which sends callers upward.
        switch (parent->getLayoutType()) {
        case Type::HORIZONTAL:
            if ((direction == FocusDirection::LEFT && idx != 0) || (direction == FocusDirection::RIGHT && idx != last))
                return false;
            break;
        case Type::VERTICAL:
            if ((direction == FocusDirection::UP && idx != 0) || (direction == FocusDirection::DOWN && idx != last))
                return false;
            break;
        default: return false;
        }
        w = parent;
    }
}

// Starts at the parent, so the widget's own loop flag does not count. Layouts that do not loop, or
// loop along the other axis, are passed over; a looping layout without an axis, or a parent that
// is no layout, ends the search with false.
bool Layout::ancestorLoopsFocus(Widget* widget, FocusDirection direction)
{
    for (Node* p = widget->getParent(); p; p = p->getParent()) {
        Layout* layout = asLayout(p);
        if (!layout)
            return false;
        if (!layout->isLoopFocus())
            continue;
        switch (layout->getLayoutType()) {
        case Type::VERTICAL:
            if (direction == FocusDirection::UP || direction == FocusDirection::DOWN)
                return true;
            break;
        case Type::HORIZONTAL:
            if (direction == FocusDirection::LEFT || direction == FocusDirection::RIGHT)
                return true;
            break;
        default: return false;
        }
    }
    return false;
}

} // namespace ui
} // namespace ge
