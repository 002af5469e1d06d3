/*
 * Keeps a node placed and sized in relation to its parent. The setters move or resize the owner
 * and record the result as margins and as fractions of the parent's size; refreshLayout goes the
 * other way and works out position and size from those records and the parent's present size. Both
 * axes share one set of routines through Axis, which bundles one axis's fields. Relations can be
 * recorded only while the owner has a parent, so setters called earlier store less. A refresh ends
 * by passing the layout on to the owner's children.
 */
#include "engine/widgets/LayoutComponent.h"

#include <algorithm>
#include <typeinfo>

#include "engine/scene/CreateNode.h"
#include "engine/scene/Node.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/UIHelper.h"

namespace ge {
namespace ui {

LayoutComponent* LayoutComponent::create()
{
    // With nothrow a failed allocation yields null instead of an exception, so the helper may be
    // handed a null pointer.
    return initAndAutorelease(new (std::nothrow) LayoutComponent(), [](LayoutComponent* c) { return c->init(); });
}

bool LayoutComponent::init()
{
    if (!Component::init())
        return false;
    // Must be the same key that bindLayoutComponent searches for, or a second bind would not find
    // the first component.
    _name = NAME;
    return true;
}

// Returns the component already on the node if there is one, so repeated calls share the same
// settings. The result is null for a null node, or when creating or attaching the component fails.
LayoutComponent* LayoutComponent::bindLayoutComponent(Node* node)
{
    if (!node)
        return nullptr;
    // The cast also turns down a component of another type that is registered under this name.
    if (auto* existing = dynamic_cast<LayoutComponent*>(node->getComponent(NAME)))
        return existing;
    LayoutComponent* component = create();
    if (component && node->addComponent(component))
        return component;
    return nullptr;
}

namespace {

// Edge codes shared by both axes.
constexpr int kEdgeNone = 0;
constexpr int kEdgeNear = 1; // left or bottom
constexpr int kEdgeFar = 2; // right or top
constexpr int kEdgeCenter = 3;
// Axis carries the edge as a plain int, so a renumbered enum must stop the build here and not swap
// sides at run time.
static_assert(static_cast<int>(LayoutComponent::HorizontalEdge::Left) == kEdgeNear &&
                  static_cast<int>(LayoutComponent::VerticalEdge::Bottom) == kEdgeNear &&
                  static_cast<int>(LayoutComponent::HorizontalEdge::Right) == kEdgeFar &&
                  static_cast<int>(LayoutComponent::VerticalEdge::Top) == kEdgeFar &&
                  static_cast<int>(LayoutComponent::HorizontalEdge::Center) == kEdgeCenter &&
                  static_cast<int>(LayoutComponent::VerticalEdge::Center) == kEdgeCenter,
              "both edge enums use the same codes");

// Keeps `length` as a fraction of the parent's; an empty parent gives 0 and,
// where `collapse`, a zero length too.
void storeFraction(float& length, float parentLength, float& fraction, bool collapse)
{
    // Guards the division. A length of 50 in a parent of 200 is stored as 0.25.
    if (parentLength != 0.0f) {
        fraction = length / parentLength;
        return;
    }
    // No fraction of an empty parent can describe the length. Where the fraction drives the
    // layout, the length drops to 0 as well, which is what a refresh would compute.
    fraction = 0.0f;
    if (collapse)
        length = 0.0f;
}

} // namespace

// The references lead into the component's own fields, so writing through even a const Axis
// changes the component, and an Axis must not outlive it. The edge is a copy, so an Axis built
// before an edge change still holds the old one.
struct LayoutComponent::Axis {
    float Vec2::*coord;
    float Size::*length;
    int edge;
    float& nearMargin;
    float& farMargin;
    bool& usingStretch;
    float& percentSize;
    bool& usingPercentSize;
    float& positionPercent;
    bool& usingPositionPercent;
};

LayoutComponent::Axis LayoutComponent::horizontalAxis()
{
    return {&Vec2::x,
            &Size::width,
            static_cast<int>(_horizontalEdge),
            _leftMargin,
            _rightMargin,
            _usingStretchWidth,
            _percentWidth,
            _usingPercentWidth,
            _positionPercentX,
            _usingPositionPercentX};
}

LayoutComponent::Axis LayoutComponent::verticalAxis()
{
    // Bottom is the near margin because y grows upwards. The initialisers follow the member order
    // of Axis, and swapping two floats here would still compile.
    return {&Vec2::y,
            &Size::height,
            static_cast<int>(_verticalEdge),
            _bottomMargin,
            _topMargin,
            _usingStretchHeight,
            _percentHeight,
            _usingPercentHeight,
            _positionPercentY,
            _usingPositionPercentY};
}

// A non-null result also proves that _owner is set, and callers use _owner on the strength of
// that.
Node* LayoutComponent::ownerParent() const
{
    return _owner ? _owner->getParent() : nullptr;
}

// Measures the gaps between the owner's sides and the parent's. With a parent length of 200,
// position 80, anchor 0.5 and length 60, the near margin is 50 and the far one 90. It reads the
// owner's current state, so it must run after the position or size has been applied. Without a
// parent the old margins stay.
void LayoutComponent::refreshMargins(const Axis& axis)
{
    Node* parent = ownerParent();
    if (!parent)
        return;
    const float pos = _owner->getPosition().*axis.coord;
    const float anchor = _owner->getAnchorPoint().*axis.coord;
    const float length = _owner->getContentSize().*axis.length;
    axis.nearMargin = pos - anchor * length;
    axis.farMargin = parent->getContentSize().*axis.length - (pos + (1.0f - anchor) * length);
}

// Pinning to an edge and placing by percentage exclude each other, so choosing an edge switches
// the percentage off. The margins are taken from where the owner stands now, so the pin itself
// moves nothing.
void LayoutComponent::setHorizontalEdge(HorizontalEdge edge)
{
    _horizontalEdge = edge;
    if (edge != HorizontalEdge::None)
        _usingPositionPercentX = false;
    refreshMargins(horizontalAxis());
}

void LayoutComponent::setVerticalEdge(VerticalEdge edge)
{
    _verticalEdge = edge;
    if (edge != VerticalEdge::None)
        _usingPositionPercentY = false;
    refreshMargins(verticalAxis());
}

// The reverse of choosing an edge: enabling this drops the edge. The owner moves only at the next
// refresh or position change.
void LayoutComponent::setPositionPercentXEnabled(bool enabled)
{
    _usingPositionPercentX = enabled;
    if (enabled)
        _horizontalEdge = HorizontalEdge::None;
}

void LayoutComponent::setPositionPercentYEnabled(bool enabled)
{
    _usingPositionPercentY = enabled;
    if (enabled)
        _verticalEdge = VerticalEdge::None;
}

// The fraction is stored in any case but applied at once only where it drives the axis, which
// includes the centre edge. In a parent 400 wide, 0.25 puts the owner at 100.
void LayoutComponent::setPositionPercentOn(const Axis& axis, float percent)
{
    axis.positionPercent = percent;
    Node* parent = ownerParent();
    if (parent && (axis.usingPositionPercent || axis.edge == kEdgeCenter)) {
        Vec2 pos = _owner->getPosition();
        pos.*axis.coord = parent->getContentSize().*axis.length * percent;
        _owner->setPosition(pos);
        refreshMargins(axis);
    }
}

void LayoutComponent::setPositionPercentX(float percent)
{
    setPositionPercentOn(horizontalAxis(), percent);
}

void LayoutComponent::setPositionPercentY(float percent)
{
    setPositionPercentOn(verticalAxis(), percent);
}

const Vec2& LayoutComponent::getPosition() const
{
    return _owner ? _owner->getPosition() : Vec2::ZERO;
}

void LayoutComponent::setPosition(const Vec2& position)
{
    if (!_owner)
        return;
    Node* parent = ownerParent();
    if (!parent) {
        _owner->setPosition(position);
        return;
    }
    // A copy, because storeFraction may set a coordinate to 0 when the parent is empty.
    Vec2 pos = position;
    const Size& parentSize = parent->getContentSize();
    const Axis axes[] = {horizontalAxis(), verticalAxis()};
    for (const Axis& a : axes)
        storeFraction(pos.*a.coord, parentSize.*a.length, a.positionPercent,
                      a.usingPositionPercent || a.edge == kEdgeCenter);
    // Applied before the margins are refreshed, since those are read back from the owner.
    _owner->setPosition(pos);
    for (const Axis& a : axes)
        refreshMargins(a);
}

const Vec2& LayoutComponent::getAnchorPosition() const
{
    return _owner ? _owner->getAnchorPoint() : Vec2::ZERO;
}

// Changes the anchor without moving the owner visibly. If the new anchor shifts the bounding box
// 100 to the left, 100 is added to the position. Going through setPosition keeps fractions and
// margins in step.
void LayoutComponent::setAnchorPosition(const Vec2& anchor)
{
    if (!_owner)
        return;
    const Rect before = _owner->getBoundingBox();
    _owner->setAnchorPoint(anchor);
    const Rect after = _owner->getBoundingBox();
    const Vec2 shift(before.origin.x - after.origin.x, before.origin.y - after.origin.y);
    setPosition(_owner->getPosition() + shift);
}

const Size& LayoutComponent::getSize() const
{
    return _owner ? _owner->getContentSize() : Size::ZERO;
}

void LayoutComponent::setSize(const Size& size)
{
    if (!_owner)
        return;
    Node* parent = ownerParent();
    if (!parent) {
        _owner->setContentSize(size);
        return;
    }
    Size s = size;
    const Size& parentSize = parent->getContentSize();
    const Axis axes[] = {horizontalAxis(), verticalAxis()};
    // Stretch counts here except with the centre edge, because a centred stretch takes its length
    // from the margins and not from the stored fraction.
    for (const Axis& a : axes)
        storeFraction(s.*a.length, parentSize.*a.length, a.percentSize,
                      a.usingPercentSize || (a.edge != kEdgeCenter && a.usingStretch));
    _owner->setContentSize(s);
    for (const Axis& a : axes)
        refreshMargins(a);
}

// Changes one axis and leaves the other length alone. Without a parent the length is still
// applied, but the fraction and margins keep their old values.
void LayoutComponent::setSizeOn(const Axis& axis, float length)
{
    if (!_owner)
        return;
    Size s = _owner->getContentSize();
    s.*axis.length = length;
    if (Node* parent = ownerParent())
        storeFraction(s.*axis.length, parent->getContentSize().*axis.length, axis.percentSize, axis.usingPercentSize);
    _owner->setContentSize(s);
    refreshMargins(axis);
}

void LayoutComponent::setSizeWidth(float width)
{
    setSizeOn(horizontalAxis(), width);
}

void LayoutComponent::setSizeHeight(float height)
{
    setSizeOn(verticalAxis(), height);
}

void LayoutComponent::setUsingPercentContentSize(bool enabled)
{
    _usingPercentWidth = _usingPercentHeight = enabled;
}

void LayoutComponent::setPercentContentSize(const Vec2& percent)
{
    setPercentWidth(percent.x);
    setPercentHeight(percent.y);
}

// Stored even while percentage sizing is off, so it can take effect later. When on, 0.5 of a
// parent of 300 gives 150; the position stays, so the margins change around the anchor.
void LayoutComponent::setPercentOn(const Axis& axis, float percent)
{
    axis.percentSize = percent;
    Node* parent = ownerParent();
    if (parent && axis.usingPercentSize) {
        Size s = _owner->getContentSize();
        s.*axis.length = parent->getContentSize().*axis.length * percent;
        _owner->setContentSize(s);
        refreshMargins(axis);
    }
}

void LayoutComponent::setPercentWidth(float percent)
{
    setPercentOn(horizontalAxis(), percent);
}

void LayoutComponent::setPercentHeight(float percent)
{
    setPercentOn(verticalAxis(), percent);
}

// Percentage and stretch are two rules for the same length, so enabling one turns the other off.
// Disabling one does not bring the other back.
void LayoutComponent::setPercentWidthEnabled(bool enabled)
{
    _usingPercentWidth = enabled;
    if (enabled)
        _usingStretchWidth = false;
}

void LayoutComponent::setPercentHeightEnabled(bool enabled)
{
    _usingPercentHeight = enabled;
    if (enabled)
        _usingStretchHeight = false;
}

void LayoutComponent::setStretchWidthEnabled(bool enabled)
{
    _usingStretchWidth = enabled;
    if (enabled)
        _usingPercentWidth = false;
}

void LayoutComponent::setStretchHeightEnabled(bool enabled)
{
    _usingStretchHeight = enabled;
    if (enabled)
        _usingPercentHeight = false;
}

// Does nothing while the component is inactive or the owner has no parent.
void LayoutComponent::refreshLayout()
{
    Node* parent = ownerParent();
    if (!_actived || !parent)
        return;
    const Size& parentSize = parent->getContentSize();
    const Vec2& anchor = _owner->getAnchorPoint();
    // Working copies: both axes are computed in full before the owner is touched.
    Size size = _owner->getContentSize();
    Vec2 pos = _owner->getPosition();

    const Axis axes[] = {horizontalAxis(), verticalAxis()};
    for (const Axis& a : axes) {
        const float parentLength = parentSize.*a.length;
        const float anchorAt = anchor.*a.coord;
        float& length = size.*a.length;
        float& position = pos.*a.coord;
        switch (a.edge) {
        case kEdgeNone:
            // With no edge, a stretched axis scales its length but keeps the near margin.
            // Otherwise position and length follow their fractions independently, and whichever is
            // not enabled stays as it is.
            if (a.usingStretch && !_isPercentOnly) {
                length = parentLength * a.percentSize;
                position = a.nearMargin + anchorAt * length;
            } else {
                if (a.usingPositionPercent)
                    position = parentLength * a.positionPercent;
                if (a.usingPercentSize)
                    length = parentLength * a.percentSize;
            }
            break;
        case kEdgeNear:
        case kEdgeFar:
            // Pinned axes depend on margins, so percent-only mode leaves them untouched.
            if (_isPercentOnly)
                break;
            if (a.usingPercentSize || a.usingStretch)
                length = parentLength * a.percentSize;
            // The length is settled first because the anchor offset depends on it. For the far
            // edge, a parent of 500, a margin of 20, an anchor of 0.5 and a length of 100 give
            // 430, which leaves the far side at 480.
            if (a.edge == kEdgeNear)
                position = a.nearMargin + anchorAt * length;
            else
                position = parentLength - (a.farMargin + (1.0f - anchorAt) * length);
            break;
        case kEdgeCenter:
            if (_isPercentOnly)
                break;
            if (a.usingStretch) {
                // Both margins are kept and the length takes up the rest: 500 less 30 and 50 gives
                // 420. The clamp prevents a negative length when the margins exceed the parent.
                length = std::max(0.0f, parentLength - a.nearMargin - a.farMargin);
                position = a.nearMargin + anchorAt * length;
            } else {
                if (a.usingPercentSize)
                    length = parentLength * a.percentSize;
                // The stored fraction decides the place, so the owner sits in the middle only when
                // it is 0.5.
                position = parentLength * a.positionPercent;
            }
            break;
        default: break;
        }
    }
    // The margins are not refreshed here, because they are the input. Measuring them again after a
    // clamp to zero would replace the wanted distances with squeezed ones.
    _owner->setPosition(pos);
    _owner->setContentSize(size);

    // A page view lays its pages out itself; its pages' own components follow.
    if (typeid(*_owner) == typeid(PageView)) {
        // The typeid test matches PageView exactly, which makes this cast valid; a class derived
        // from it takes the other branch.
        auto* pageView = static_cast<PageView*>(_owner);
        pageView->forceDoLayout();
        // A copy of the list, so changes to the page view's items during the loop do not disturb
        // it.
        const Vector<Widget*> pages = pageView->getItems();
        for (Widget* page : pages)
            Helper::doLayout(page);
    } else {
        Helper::doLayout(_owner);
    }
}

} // namespace ui
} // namespace ge
