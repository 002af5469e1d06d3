/*
 * Computes child positions for layouts whose y axis points up, so "top" is the larger y. A
 * position is where the child's anchor point goes, which is why each formula combines an edge with
 * the anchor and the child's size. The linear managers walk the children once and carry a running
 * edge from one to the next. The relative manager repeats its walk, as a widget may depend on a
 * sibling that comes later. Its two calculation steps share _widget and the _finalPosition fields,
 * so they must run in order for one widget before the next is begun.
 */
#include "engine/widgets/LayoutManager.h"

#include <new>

#include "engine/widgets/Layout.h"
#include "engine/widgets/LayoutParameter.h"

namespace ge {
namespace ui {

namespace {

// Null from a failed nothrow allocation passes through, so a create() built on this can return
// null. Otherwise the caller gets an object it must retain to keep.
template <class T>
T* autoreleased(T* object)
{
    if (object)
        object->autorelease();
    return object;
}

using Gravity = LinearLayoutParameter::LinearGravity;
using Align = RelativeLayoutParameter::RelativeAlign;

// Walks a retained copy of the elements, giving each widget that has a linear
// parameter to `place` in order.
template <class Place>
void forEachLinearChild(LayoutProtocol* layout, Place place)
{
    // Iterating over a copy keeps the loop valid if placing a child changes the layout's own list.
    const Vector<Node*> children = layout->getLayoutElements();
    for (Node* node : children) {
        auto* child = dynamic_cast<Widget*>(node);
        if (!child)
            continue;
        // Children without a linear parameter are left where they are and take up no room in the
        // flow.
        if (auto* parameter = dynamic_cast<LinearLayoutParameter*>(child->getLayoutParameter()))
            place(child, parameter);
    }
}

// Across the flow, gravity puts the child's start, centre or end at the
// layout's: the point at that fraction of the child meets the same fraction
// of the layout.
constexpr float kCrossStart = 0.0f;
constexpr float kCrossCentre = 0.5f;
constexpr float kCrossEnd = 1.0f;

// With a layout length of 100, a child of 20 and anchor 0.5, fraction 0 gives 10, 0.5 gives 50 and
// 1 gives 100 - 0.5 * 20 = 90. The child then covers 0 to 20, 40 to 60 or 80 to 100.
float acrossTheFlow(float layoutLength, float anchor, float childLength, float fraction)
{
    return fraction * layoutLength - (fraction - anchor) * childLength;
}

} // namespace

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create()
{
    return autoreleased(new (std::nothrow) LinearHorizontalLayoutManager());
}

void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout)
{
    const Size layoutSize = layout->getLayoutContentSize();
    // The x where the next child may begin. A child 40 wide with anchor 0.5 and left margin 5 is
    // put at 0 + 20 + 5 = 25 and covers 5 to 45; with a right margin of 10 the next one starts at
    // 55.
    float left = 0.0f;
    forEachLinearChild(layout, [&](Widget* child, const LinearLayoutParameter* parameter) {
        const Vec2 ap = child->getAnchorPoint();
        const Size cs = child->getContentSize();
        float x = left + ap.x * cs.width;
        const Gravity gravity = parameter->getGravity();
        // Any gravity other than these two, including one meant for the vertical flow, places the
        // child at the top.
        const float across = gravity == Gravity::BOTTOM            ? kCrossStart
                             : gravity == Gravity::CENTER_VERTICAL ? kCrossCentre
                                                                   : kCrossEnd;
        float y = acrossTheFlow(layoutSize.height, ap.y, cs.height, across);
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        // The top margin pushes down whatever the gravity; the bottom margin plays no part in a
        // horizontal flow.
        y -= margin.top;
        child->setPosition(Vec2(x, y));
        // Read after setPosition(), because the boundary has to include the new place and its left
        // margin.
        left = child->getRightBoundary() + margin.right;
    });
}

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create()
{
    return autoreleased(new (std::nothrow) LinearVerticalLayoutManager());
}

void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout)
{
    const Size layoutSize = layout->getLayoutContentSize();
    // Runs downward from the layout's upper edge, so each child lowers it.
    float top = layoutSize.height;
    forEachLinearChild(layout, [&](Widget* child, const LinearLayoutParameter* parameter) {
        const Vec2 ap = child->getAnchorPoint();
        const Size cs = child->getContentSize();
        const Gravity gravity = parameter->getGravity();
        // Anything that is neither RIGHT nor CENTER_HORIZONTAL goes to the left.
        const float across = gravity == Gravity::RIGHT               ? kCrossEnd
                             : gravity == Gravity::CENTER_HORIZONTAL ? kCrossCentre
                                                                     : kCrossStart;
        float x = acrossTheFlow(layoutSize.width, ap.x, cs.width, across);
        // From top 200, a child 50 high with anchor 0.5 gets 200 - 25 = 175, and a top margin of
        // 10 makes it 165. It covers 140 to 190.
        float y = top - (1.0f - ap.y) * cs.height;
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        child->setPosition(x, y);
        // Works back from the anchor to the child's lower edge: 165 - 25 = 140, less a bottom
        // margin of 5, starts the next child at 135.
        top = child->getPositionY() - ap.y * cs.height - margin.bottom;
    });
}

RelativeLayoutManager* RelativeLayoutManager::create()
{
    return autoreleased(new (std::nothrow) RelativeLayoutManager());
}

void RelativeLayoutManager::doLayout(LayoutProtocol* layout)
{
    const Vector<Node*> children = layout->getLayoutElements();
    _widgetChildrenCount = 0;
    _widgetChildren.clear();
    for (Node* node : children) {
        auto* widget = dynamic_cast<Widget*>(node);
        if (!widget)
            continue;
        // All marks are cleared before any widget is placed. One left from an earlier layout would
        // let a sibling be placed against an outdated position.
        if (auto* parameter = dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter()))
            parameter->_put = false;
        // Widgets without a relative parameter are counted too, which merely allows extra passes.
        ++_widgetChildrenCount;
        _widgetChildren.pushBack(widget);
    }
    // One pass per widget: a widget placed against a sibling placed in pass k
    // is placed in pass k or k + 1.
    while (_widgetChildrenCount > 0) {
        // If C refers to B and B to A, and they are stored as C, B, A, the first pass places A,
        // the second B and the third C. Widgets that refer to each other in a circle are not
        // placed and keep their position; the falling count still ends the loop.
        for (Widget* child : _widgetChildren) {
            _widget = child;
            auto* parameter = dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter());
            // Also guarantees the parameter type that both calculation steps assume in their
            // static_cast.
            if (!parameter || parameter->_put)
                continue;
            if (!calculateFinalPositionWithRelativeWidget(layout))
                continue;
            // Margins shift the position just computed, so this has to come second.
            calculateFinalPositionWithRelativeAlign();
            child->setPosition(Vec2(_finalPositionX, _finalPositionY));
            // Set after the move, since siblings that see the mark go on to read this widget's
            // boundaries.
            parameter->_put = true;
        }
        --_widgetChildrenCount;
    }
    // Lets go of the widgets and of the raw pointers into them once the layout is done.
    _widgetChildren.clear();
    _widget = nullptr;
    _relativeWidgetLP = nullptr;
}

bool RelativeLayoutManager::calculateFinalPositionWithRelativeWidget(LayoutProtocol* layout)
{
    const Vec2 ap = _widget->getAnchorPoint();
    const Size cs = _widget->getContentSize();
    // The result that remains when the align code is out of range or the named sibling is not
    // found; both cases still count as placed.
    _finalPositionX = 0.0f;
    _finalPositionY = 0.0f;

    auto* parameter = static_cast<RelativeLayoutParameter*>(_widget->getLayoutParameter());
    const Align align = parameter->getAlign();
    const std::string& relativeName = parameter->getRelativeToWidgetName();
    Widget* relative = nullptr;
    _relativeWidgetLP = nullptr;
    if (!relativeName.empty()) {
        // The first sibling with a matching name wins. The widget itself is in the list, so one
        // aligned to its own name waits for its own mark and is not placed.
        for (Widget* sibling : _widgetChildren) {
            auto* siblingParameter = dynamic_cast<RelativeLayoutParameter*>(sibling->getLayoutParameter());
            if (siblingParameter && siblingParameter->getRelativeName() == relativeName) {
                relative = sibling;
                _relativeWidgetLP = siblingParameter;
                break;
            }
        }
    }

    const Size layoutSize = layout->getLayoutContentSize();
    const float W = layoutSize.width, H = layoutSize.height;
    const int code = static_cast<int>(align);
    // Codes outside the table (scripts and files may give any number) place nothing.
    if (code < 0 || code > static_cast<int>(Align::LOCATION_BELOW_RIGHTALIGN))
        return true;
    if (code <= static_cast<int>(Align::PARENT_RIGHT_BOTTOM)) {
        // Inside the parent: columns left/centre/right, rows top/centre/bottom.
        const int index = code == 0 ? 0 : code - 1;
        const int column = index % 3, row = index / 3;
        // For a parent 100 wide and a child 20 wide, anchor 0 gives 0, 40 and 80, and anchor 0.5
        // gives 10, 50 and 90; the child covers the same space either way.
        const float xs[3] = {ap.x * cs.width, W / 2.0f - (0.5f - ap.x) * cs.width, W - (1.0f - ap.x) * cs.width};
        const float ys[3] = {H - (1.0f - ap.y) * cs.height, H / 2.0f - (0.5f - ap.y) * cs.height, ap.y * cs.height};
        _finalPositionX = xs[column];
        _finalPositionY = ys[row];
        return true;
    }
    if (!relative)
        return true;
    // The sibling's boundaries are not final yet, so the widget is left for a later pass.
    if (!_relativeWidgetLP->_put)
        return false;
    // The sibling has already been moved by its margins, so those are part of these edges.
    const float RL = relative->getLeftBoundary(), RR = relative->getRightBoundary();
    const float RT = relative->getTopBoundary(), RB = relative->getBottomBoundary();
    const Size rs = relative->getContentSize();
    // Adding ap * size puts the child's left or lower edge on a line; subtracting (1 - ap) * size
    // puts its right or upper edge there. With RR at 80, a width of 20 and anchor 0.5, "right of"
    // gives 90, covering 80 to 100, and right-aligned gives 70, covering 60 to 80.
    switch (align) {
    case Align::LOCATION_ABOVE_LEFTALIGN:
        _finalPositionX = RL + ap.x * cs.width;
        _finalPositionY = RT + ap.y * cs.height;
        break;
    case Align::LOCATION_ABOVE_CENTER:
        // Centres match: RL 10, sibling width 40, child width 20 and anchor 0.5 give 10 + 20 + 10
        // - 10 = 30, and the child covers 20 to 40 within 10 to 50.
        _finalPositionX = RL + rs.width / 2.0f + ap.x * cs.width - cs.width / 2.0f;
        _finalPositionY = RT + ap.y * cs.height;
        break;
    case Align::LOCATION_ABOVE_RIGHTALIGN:
        _finalPositionX = RR - (1.0f - ap.x) * cs.width;
        _finalPositionY = RT + ap.y * cs.height;
        break;
    case Align::LOCATION_LEFT_OF_TOPALIGN:
        _finalPositionX = RL - (1.0f - ap.x) * cs.width;
        _finalPositionY = RT - (1.0f - ap.y) * cs.height;
        break;
    case Align::LOCATION_LEFT_OF_CENTER:
        _finalPositionX = RL - (1.0f - ap.x) * cs.width;
        _finalPositionY = RB + rs.height / 2.0f + ap.y * cs.height - cs.height / 2.0f;
        break;
    case Align::LOCATION_LEFT_OF_BOTTOMALIGN:
        _finalPositionX = RL - (1.0f - ap.x) * cs.width;
        _finalPositionY = RB + ap.y * cs.height;
        break;
    case Align::LOCATION_RIGHT_OF_TOPALIGN:
        _finalPositionX = RR + ap.x * cs.width;
        _finalPositionY = RT - (1.0f - ap.y) * cs.height;
        break;
    case Align::LOCATION_RIGHT_OF_CENTER:
        _finalPositionX = RR + ap.x * cs.width;
        _finalPositionY = RB + rs.height / 2.0f + ap.y * cs.height - cs.height / 2.0f;
        break;
    case Align::LOCATION_RIGHT_OF_BOTTOMALIGN:
        _finalPositionX = RR + ap.x * cs.width;
        _finalPositionY = RB + ap.y * cs.height;
        break;
    case Align::LOCATION_BELOW_LEFTALIGN:
        _finalPositionX = RL + ap.x * cs.width;
        _finalPositionY = RB - (1.0f - ap.y) * cs.height;
        break;
    case Align::LOCATION_BELOW_CENTER:
        _finalPositionX = RL + rs.width / 2.0f + ap.x * cs.width - cs.width / 2.0f;
        _finalPositionY = RB - (1.0f - ap.y) * cs.height;
        break;
    case Align::LOCATION_BELOW_RIGHTALIGN:
        _finalPositionX = RR - (1.0f - ap.x) * cs.width;
        _finalPositionY = RB - (1.0f - ap.y) * cs.height;
        break;
    default: break;
    }
    return true;
}

// Adjusts the shared position in place, so a second call for the same widget would add the margins
// twice.
void RelativeLayoutManager::calculateFinalPositionWithRelativeAlign()
{
    auto* parameter = static_cast<RelativeLayoutParameter*>(_widget->getLayoutParameter());
    const Margin& m = parameter->getMargin();
    // Per align code, the sign each margin moves the position by:
    // {left, right, top, bottom}; x += left - right, y += bottom - top.
    struct Signs {
        bool left, right, top, bottom;
    };
    // Rows are indexed by the align code, so they must stay in the order of the enumerators. A
    // margin applies where it holds the widget off the line it is aligned to: above a sibling the
    // bottom one, left of it the right one. Code 13 with right 5 and top 3 moves x by -5 and y by
    // -3.
    static const Signs table[22] = {
        {true, false, true, false}, // 0: as 1
        {true, false, true, false}, // 1: top left
        {false, false, true, false}, // 2: top centre
        {false, true, true, false}, // 3: top right
        {true, false, false, false}, // 4: left centre
        {false, false, false, false}, // 5: centre
        {false, true, false, false}, // 6: right centre
        {true, false, false, true}, // 7: bottom left
        {false, false, false, true}, // 8: bottom centre
        {false, true, false, true}, // 9: bottom right
        {true, false, false, true}, // 10: above, left edges
        {false, false, false, true}, // 11: above, centred
        {false, true, false, true}, // 12: above, right edges
        {false, true, true, false}, // 13: left of, top edges
        {false, true, false, false}, // 14: left of, centred
        {false, true, false, true}, // 15: left of, bottom edges
        {true, false, true, false}, // 16: right of, top edges
        {true, false, false, false}, // 17: right of, centred
        {true, false, false, true}, // 18: right of, bottom edges
        {true, false, true, false}, // 19: below, left edges
        {false, false, true, false}, // 20: below, centred
        {false, true, true, false}, // 21: below, right edges
    };
    const int code = static_cast<int>(parameter->getAlign());
    // Keeps the index within the 22 rows; for other codes the position stays at zero without
    // margins.
    if (code < 0 || code > 21)
        return;
    const Signs& s = table[code];
    if (s.left)
        _finalPositionX += m.left;
    if (s.right)
        _finalPositionX -= m.right;
    if (s.top)
        _finalPositionY -= m.top;
    if (s.bottom)
        _finalPositionY += m.bottom;
}

} // namespace ui
} // namespace ge
