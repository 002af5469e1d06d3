/*
 * Keeps an ordered list of items beside the children of the scroll view's inner container, and
 * keeps the two in step as items come and go. Additions go to the container first and are listed
 * once it has taken them; removals by the list leave the list first. Changes mostly just set a
 * dirty flag, and doLayout later gives the items their parameters, sizes the container and lays it
 * out. Calls that take an index check and log it, then hand over to a silent variant ending in At,
 * which the list's own code uses directly. Dragging and flinging end through the magnetic code,
 * which picks the nearest item and moves the container to it. Many steps run callbacks that may
 * change or drop the list, hence the KeepAlive guards.
 */
#include "engine/widgets/ListView.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"
#include "engine/widgets/LayoutParameter.h"

namespace ge {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_listViewType("ListView", &ListView::createInstance);

using LinearGravity = LinearLayoutParameter::LinearGravity;

} // namespace

ListView* ListView::create()
{
    return initAndAutorelease(new (std::nothrow) ListView(), [](ListView* v) { return v->init(); });
}

Ref* ListView::createInstance()
{
    return create();
}

ListView::ListView() = default;

ListView::~ListView()
{
    // The template is held by a plain pointer with its own retain, so it has to be given back by
    // hand.
    if (_model)
        _model->release();
}

bool ListView::init()
{
    if (!ScrollView::init())
        return false;
    // Goes through the override below, so the layout type is set together with the scroll
    // direction.
    setDirection(Direction::VERTICAL);
    return true;
}

void ListView::setDirection(Direction direction)
{
    // NONE and BOTH reach the scroll view but leave the layout type as it was, since neither names
    // a single line. A value outside the enum changes nothing at all.
    switch (direction) {
    case Direction::VERTICAL: setLayoutType(Type::VERTICAL); break;
    case Direction::HORIZONTAL: setLayoutType(Type::HORIZONTAL); break;
    case Direction::NONE:
    case Direction::BOTH: break;
    default: return;
    }
    ScrollView::setDirection(direction);
}

// ---------------------------------------------------------------- items

void ListView::setItemModel(Widget* model)
{
    // Null is ignored, so a template once set can be replaced but not cleared this way.
    if (!model)
        return;
    // Retained before the old one is released: setting the same template again could otherwise
    // destroy it in between.
    model->retain();
    if (_model)
        _model->release();
    _model = model;
}

void ListView::pushBackDefaultItem()
{
    if (!_model)
        return;
    Widget* item = _model->clone();
    if (!item)
        return;
    // The copy is not listed yet, so it does not count as the first item and gets the margin even
    // in an empty list. The layout pass applies the parameters again and takes the margin off item
    // 0.
    applyItemLayoutParameter(item);
    addChild(item);
    requestDoLayout();
}

void ListView::insertDefaultItem(std::int64_t index)
{
    // Checked before cloning, so a bad index costs no copy and is logged under this call's name
    // rather than insertCustomItem's.
    if (!_model || !isIndexIn(ListIndexCall::INSERT_DEFAULT_ITEM, index))
        return;
    if (Widget* item = _model->clone())
        insertCustomItem(item, index);
}

std::string ListView::describe() const
{
    return getDescription() + (getName().empty() ? " (no name)" : " '" + getName() + "'");
}

bool ListView::isFreeToAdd(Node* item, const char* call) const
{
    // The item must not be null; the callers test that first.
    if (!item->getParent())
        return true;
    const std::string list = describe();
    logOnce("%s: %s: item '%s' %s; left where it is", list.c_str(), call, item->getName().c_str(),
            item->getParent() == _innerContainer ? "is already in this list (added twice)"
                                                 : "already has a parent (remove it from there first)");
    return false;
}

void ListView::pushBackCustomItem(Widget* item)
{
    if (!item || !isFreeToAdd(item, "pushBackCustomItem"))
        return;
    applyItemLayoutParameter(item);
    addChild(item);
    requestDoLayout();
}

bool ListView::insertCustomItem(Widget* item, std::int64_t index)
{
    // The order of the tests decides what is logged: a null item is refused silently, a bad index
    // is reported next, and the item's parent is looked at last.
    return item && isIndexIn(ListIndexCall::INSERT_CUSTOM_ITEM, index) && insertItemAt(item, index);
}

bool ListView::insertItemAt(Widget* item, std::int64_t index)
{
    if (!isFreeToAdd(item, "insertCustomItem"))
        return false;
    const KeepAlive keep(this); // the item's enter handlers run scripts
    ScrollView::addChild(item, item->getLocalZOrder(), item->getName());
    // Listed only if taken: an item that holds this list is refused, and an
    // enter handler may take it away again (or change the list).
    if (item->getParent() != _innerContainer)
        return false;
    // The index was checked before the enter handlers ran. If they removed items it may now lie
    // past the end, so it is pulled back to an append.
    index = std::min(index, static_cast<std::int64_t>(_items.size()));
    // Keeps the selection on the same item: with item 2 selected, an insert at 1 or 2 makes it 3,
    // while an insert at 3 leaves it at 2.
    if (_curSelectedIndex != -1 && index <= _curSelectedIndex)
        ++_curSelectedIndex;
    _items.insert(static_cast<std::size_t>(index), item);
    onItemsChanged();
    // Done after the item is listed, because the margin depends on its index: an item put at 0
    // gets none. The item it pushed back gets its margin in the requested layout.
    applyItemLayoutParameter(item);
    requestDoLayout();
    return true;
}

void ListView::addChild(Node* child)
{
    if (child)
        addChild(child, child->getLocalZOrder(), child->getName());
}

void ListView::addChild(Node* child, int localZOrder)
{
    if (child)
        addChild(child, localZOrder, child->getName());
}

void ListView::addChild(Node* child, int localZOrder, int tag)
{
    // A null child skips the parent check and goes on to the scroll view; appendItem then ignores
    // it, as the cast of null gives null.
    if (child && !isFreeToAdd(child, "addChild"))
        return;
    ScrollView::addChild(child, localZOrder, tag);
    appendItem(child);
}

void ListView::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (child && !isFreeToAdd(child, "addChild"))
        return;
    ScrollView::addChild(child, localZOrder, name);
    appendItem(child);
}

void ListView::appendItem(Node* child)
{
    // Only a widget the container took: one refused (it had a parent) or
    // already listed is no new item.
    auto* widget = dynamic_cast<Widget*>(child);
    // A child that is not a widget stays in the container but never becomes an item, so indexes do
    // not count it.
    if (!widget || widget->getParent() != _innerContainer || _items.contains(widget))
        return;
    _items.pushBack(widget);
    onItemsChanged();
}

void ListView::doRemoveChild(Node* child, bool cleanup)
{
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        // Keep the widget for the container's removal below.
        const KeepAlive keep(widget);
        // The item leaves the list before the container lets it go, so code run by the removal
        // already sees the shorter list.
        forgetItem(widget);
        ScrollView::doRemoveChild(child, cleanup);
        return;
    }
    ScrollView::doRemoveChild(child, cleanup);
}

void ListView::forgetItem(Widget* item)
{
    if (_curSelectedIndex != -1) {
        // The index has to be read before the item is erased. With item 3 selected, forgetting
        // item 1 moves the selection to 2, forgetting item 3 clears it to -1, and forgetting item
        // 4 leaves it.
        const std::int64_t index = getIndex(item);
        if (_curSelectedIndex > index)
            --_curSelectedIndex;
        else if (_curSelectedIndex == index)
            _curSelectedIndex = -1;
    }
    _items.eraseObject(item);
    onItemsChanged();
}

void ListView::doRemoveAllChildren(bool cleanup)
{
    ScrollView::doRemoveAllChildren(cleanup);
    // The items are dropped together rather than one by one through forgetItem, so the selection
    // is reset here.
    _curSelectedIndex = -1;
    _items.clear();
    onItemsChanged();
    // The container shrinks back to the view.
    requestDoLayout();
}

void ListView::removeItem(std::int64_t index)
{
    if (isIndexIn(ListIndexCall::REMOVE_ITEM, index))
        removeItemAt(index);
}

void ListView::removeItemAt(std::int64_t index)
{
    Widget* item = itemAt(index);
    if (!item)
        return;
    const KeepAlive keep(this); // exit handlers of what goes may drop this node
    removeChild(item, true);
    requestDoLayout();
}

void ListView::removeLastItem()
{
    removeItemAt(itemCount() - 1); // an empty list has nothing to remove
}

void ListView::removeAllItems()
{
    removeAllChildren();
}

Widget* ListView::getItem(std::int64_t index) const
{
    return isIndexIn(ListIndexCall::GET_ITEM, index) ? itemAt(index) : nullptr;
}

Widget* ListView::itemAt(std::int64_t index) const
{
    // Tested while the index is still signed: cast to an unsigned size, -1 would turn into a huge
    // position.
    if (index < 0 || index >= itemCount())
        return nullptr;
    return _items.at(static_cast<std::size_t>(index));
}

bool ListView::isIndexIn(ListIndexCall call, std::int64_t index) const
{
    // With three items an insert may name 0 to 3 and the other calls 0 to 2. With none, an insert
    // may still name 0, while for the others the last index is -1 and no index passes.
    const std::int64_t last = listIndexCall(call).inserts ? itemCount() : itemCount() - 1;
    if (index >= 0 && index <= last)
        return true;
    sayIndexOutside(call, std::to_string(index), index < 0 ? " below" : " past");
    return false;
}

void ListView::refuseScriptIndex(ListIndexCall call, double index) const
{
    // Has to come first: comparisons with NaN are false, so the test below would report it as past
    // the end.
    if (std::isnan(index)) {
        sayIndexOutside(call, "nan", " NaN"); // whatever its sign bit
        return;
    }
    // The shortest form of a double that reads back exactly takes at most 24 characters, so 32 are
    // enough. to_chars writes no terminator, which is why the string is built from the end
    // pointer.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, index);
    sayIndexOutside(call, std::string(text, written.ptr), index < 0 ? " below" : " past");
}

void ListView::sayIndexOutside(ListIndexCall indexCall, const std::string& index, const char* side) const
{
    const ListIndexCallInfo& known = listIndexCall(indexCall);
    const char* call = known.name;
    const std::int64_t last = known.inserts ? itemCount() : itemCount() - 1;
    const std::string list = describe();
    // One line for each side of the range (and one for NaN), whatever the
    // index: a script that walks past the end every frame says it once.
    const std::string cause = list + ":" + call + side;
    const long long count = static_cast<long long>(itemCount());
    // Reached by calls that need an existing item when the list is empty. An insert into an empty
    // list has 0 as its last index and takes the other branch, reading "outside 0 to 0".
    if (last < 0)
        logOnceFor(cause, "%s: %s: index %s, but it holds no items; %s", list.c_str(), call, index.c_str(),
                   known.outcome);
    else
        logOnceFor(cause, "%s: %s: index %s is outside 0 to %lld (it holds %lld item%s); %s", list.c_str(), call,
                   index.c_str(), static_cast<long long>(last), count, count == 1 ? "" : "s", known.outcome);
}

std::int64_t ListView::getIndex(Widget* item) const
{
    if (!item)
        return -1;
    return static_cast<std::int64_t>(_items.getIndex(item));
}

void ListView::onItemsChanged()
{
    // The cached overscroll depends on the sizes of the first and last item, so it goes stale when
    // either may have changed.
    _outOfBoundaryAmountDirty = true;
}

void ListView::applyItemLayoutParameter(Widget* item)
{
    // A linear parameter the item already has is changed in place; a new one is made for an item
    // with none or with another kind.
    LayoutParameter* current = item->getLayoutParameter();
    // A list places items by line: any other kind of parameter is replaced.
    auto* parameter = dynamic_cast<LinearLayoutParameter*>(current);
    const bool fresh = parameter == nullptr;
    if (fresh)
        parameter = LinearLayoutParameter::create();
    // The margin goes in front of each item but the first, above it in a vertical list and to its
    // left in a horizontal one. Three items with a margin of 10 get 0, 10 and 10, the same 20 that
    // doLayout adds to the length.
    const bool first = getIndex(item) == 0;
    switch (_direction) {
    case Direction::VERTICAL:
        // A gravity meant for the other direction is skipped, leaving the parameter's own as it
        // is. The default CENTER_VERTICAL thus has no effect in a vertical list.
        switch (_gravity) {
        case Gravity::LEFT: parameter->setGravity(LinearGravity::LEFT); break;
        case Gravity::RIGHT: parameter->setGravity(LinearGravity::RIGHT); break;
        case Gravity::CENTER_HORIZONTAL: parameter->setGravity(LinearGravity::CENTER_HORIZONTAL); break;
        default: break;
        }
        parameter->setMargin(first ? Margin() : Margin(0, _itemsMargin, 0, 0));
        break;
    case Direction::HORIZONTAL:
        switch (_gravity) {
        case Gravity::TOP: parameter->setGravity(LinearGravity::TOP); break;
        case Gravity::BOTTOM: parameter->setGravity(LinearGravity::BOTTOM); break;
        case Gravity::CENTER_VERTICAL: parameter->setGravity(LinearGravity::CENTER_VERTICAL); break;
        default: break;
        }
        parameter->setMargin(first ? Margin() : Margin(_itemsMargin, 0, 0, 0));
        break;
    default: break;
    }
    // Attached once its gravity and margin are filled in.
    if (fresh)
        item->setLayoutParameter(parameter);
}

void ListView::setGravity(Gravity gravity)
{
    if (_gravity == gravity)
        return;
    _gravity = gravity;
    requestDoLayout();
}

void ListView::setItemsMargin(float margin)
{
    if (_itemsMargin == margin)
        return;
    _itemsMargin = margin;
    requestDoLayout();
}

void ListView::setMagneticType(MagneticType type)
{
    _magneticType = type;
    // No item changed, but the allowed overscroll also depends on the magnetic type, so its cached
    // value must be dropped before the list settles.
    onItemsChanged();
    settleMagnetically();
}

void ListView::setScrollDuration(float seconds)
{
    // A negative duration, or NaN, keeps the previous one.
    if (seconds >= 0)
        _scrollTime = seconds;
}

void ListView::setCurSelectedIndex(std::int64_t index)
{
    if (!isIndexIn(ListIndexCall::SET_CUR_SELECTED_INDEX, index))
        return;
    _curSelectedIndex = index;
    // Listeners are told of the end of a selection here too, even if the index is the one already
    // selected.
    selectedItemEvent(TouchEventType::ENDED);
}

// ---------------------------------------------------------------- layout

void ListView::requestDoLayout()
{
    // Sets a flag and nothing more, so a run of changes costs one pass at the next doLayout.
    _refreshViewDirty = true;
}

void ListView::onSizeChanged()
{
    ScrollView::onSizeChanged();
    // The container takes its size across the line from the view, so a resized view needs a new
    // pass even with the same items.
    requestDoLayout();
}

void ListView::doLayout()
{
    // An item that left through its own removeFromParent is no longer shown.
    for (std::size_t i = _items.size(); i-- > 0;) {
        Widget* item = _items.at(i);
        if (item->getParent() != _innerContainer) {
            forgetItem(item);
            _refreshViewDirty = true;
        }
    }
    if (!_refreshViewDirty)
        return;
    const KeepAlive keep(this); // resizing the container calls the scroll listener
    // Cleared first: items the listener adds or removes during the pass ask
    // for the next one.
    _refreshViewDirty = false;
    const Vector<Widget*> items = _items; // held for the pass
    const std::size_t n = items.size();
    float length = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Widget* item = items.at(i);
        // The place in the list replaces whatever z order the item was added with.
        item->setLocalZOrder(static_cast<int>(i));
        applyItemLayoutParameter(item);
        length += _direction == Direction::HORIZONTAL ? item->getContentSize().width : item->getContentSize().height;
    }
    // The guard matters because n is unsigned: n - 1 for an empty list would wrap to a huge
    // number.
    if (n > 0)
        length += static_cast<float>(n - 1) * _itemsMargin;
    // Three items 40 high with a margin of 10 ask for 3 * 40 + 2 * 10 = 140 in a vertical list.
    // The other side follows the view.
    switch (_direction) {
    case Direction::VERTICAL: setInnerContainerSize(Size(_contentSize.width, length)); break;
    case Direction::HORIZONTAL: setInnerContainerSize(Size(length, _contentSize.height)); break;
    default: break;
    }
    _innerContainer->forceDoLayout();
    // The container has just been laid out, so the inherited flag is cleared as well.
    // _refreshViewDirty is left alone here, because the scroll listener may have set it again
    // during the pass.
    _doLayoutDirty = false;
}

// Each jump lays out first: the scroll view works from the container's size, which is out of date
// while item changes are pending.
#define GE_LIST_JUMP(Name)                                                                                             \
    void ListView::Name()                                                                                              \
    {                                                                                                                  \
        doLayout();                                                                                                    \
        ScrollView::Name();                                                                                            \
    }
GE_LIST_JUMP(jumpToBottom)
GE_LIST_JUMP(jumpToTop)
GE_LIST_JUMP(jumpToLeft)
GE_LIST_JUMP(jumpToRight)
GE_LIST_JUMP(jumpToTopLeft)
GE_LIST_JUMP(jumpToTopRight)
GE_LIST_JUMP(jumpToBottomLeft)
GE_LIST_JUMP(jumpToBottomRight)
#undef GE_LIST_JUMP

void ListView::jumpToPercentVertical(float percent)
{
    // A percentage is taken of the container's scrollable length, so pending items have to be laid
    // out before it means anything.
    doLayout();
    ScrollView::jumpToPercentVertical(percent);
}

void ListView::jumpToPercentHorizontal(float percent)
{
    doLayout();
    ScrollView::jumpToPercentHorizontal(percent);
}

void ListView::jumpToPercentBothDirection(const Vec2& percent)
{
    doLayout();
    ScrollView::jumpToPercentBothDirection(percent);
}

// ---------------------------------------------------------------- nearest items and destinations

Vec2 ListView::anchorPointOfMagneticType(MagneticType type)
{
    // The y axis points up, so 1 is the top. ENDS gives the top left corner, which serves as the
    // leading end in both directions; startFling picks the nearer end itself.
    switch (type) {
    case MagneticType::CENTER: return Vec2(0.5f, 0.5f);
    case MagneticType::ENDS: return Vec2(0, 1);
    case MagneticType::LEFT: return Vec2(0, 0.5f);
    case MagneticType::RIGHT: return Vec2(1, 0.5f);
    case MagneticType::TOP: return Vec2(0.5f, 1);
    case MagneticType::BOTTOM: return Vec2(0.5f, 0);
    default: return Vec2::ZERO;
    }
}

Vec2 ListView::itemAnchorPosition(Widget* item, const Vec2& anchor) const
{
    // The result is in the inner container's coordinates. An item with its left at 100 and its
    // bottom at 40, sized 60 by 20, has its centre at (130, 50).
    const Size& size = item->getContentSize();
    return Vec2(item->getLeftBoundary() + size.width * anchor.x, item->getBottomBoundary() + size.height * anchor.y);
}

Vec2 ListView::itemDestination(const Vec2& positionRatioInView, Widget* item, const Vec2& anchor) const
{
    // This is the container position that puts the item's anchor on the given point of the view.
    // In a view 200 wide, ratio 0.5 is 100; an anchor at 130 gives -30, and 130 - 30 lands on 100.
    return Vec2(_contentSize.width * positionRatioInView.x, _contentSize.height * positionRatioInView.y) -
           itemAnchorPosition(item, anchor);
}

Widget* ListView::getClosestItemToPosition(const Vec2& targetPosition, const Vec2& itemAnchorPoint) const
{
    if (_items.empty())
        return nullptr;
    // The search halves the range instead of measuring each item, which relies on the items lying
    // along the line in list order.
    auto distance = [&](std::size_t i) {
        return targetPosition.distance(itemAnchorPosition(_items.at(i), itemAnchorPoint));
    };
    std::size_t first = 0, last = _items.size() - 1;
    float firstDistance = distance(first), lastDistance = distance(last);
    for (;;) {
        if (first == last)
            return _items.at(first);
        // Two neighbours have to be settled here: their middle would be the first again, and the
        // loop might never end. A tie goes to the earlier item.
        if (last - first == 1)
            return _items.at(firstDistance <= lastDistance ? first : last);
        const std::size_t middle = (first + last) / 2;
        const float middleDistance = distance(middle);
        // The half at the nearer end is kept. With anchors at 0, 10, 20, 30, 40 and a target of
        // 28, the last is nearer (12 against 28), so 20 to 40 remain; then 20 is nearer (8 against
        // 12), leaving 20 and 30, and 30 wins.
        if (firstDistance <= lastDistance) {
            last = middle;
            lastDistance = middleDistance;
        } else {
            first = middle;
            firstDistance = middleDistance;
        }
    }
}

Widget* ListView::getClosestItemToPositionInCurrentView(const Vec2& positionRatioInView,
                                                        const Vec2& itemAnchorPoint) const
{
    const Vec2& position = _innerContainer->getPosition();
    // Subtracting the container's position turns a point of the view into one of the container:
    // with the container at -30, the view's 100 is 130 inside it.
    const Vec2 target(_contentSize.width * positionRatioInView.x - position.x,
                      _contentSize.height * positionRatioInView.y - position.y);
    return getClosestItemToPosition(target, itemAnchorPoint);
}

Widget* ListView::getCenterItemInCurrentView() const
{
    return getClosestItemToPositionInCurrentView(Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
}

Widget* ListView::getLeftmostItemInCurrentView() const
{
    // Compares item centres with the view's left edge, so the item found may be partly cut off. A
    // list that is not horizontal has no leftmost item and gives null.
    return _direction == Direction::HORIZONTAL ? getClosestItemToPositionInCurrentView(Vec2(0, 0.5f), Vec2(0.5f, 0.5f))
                                               : nullptr;
}

Widget* ListView::getRightmostItemInCurrentView() const
{
    return _direction == Direction::HORIZONTAL ? getClosestItemToPositionInCurrentView(Vec2(1, 0.5f), Vec2(0.5f, 0.5f))
                                               : nullptr;
}

Widget* ListView::getTopmostItemInCurrentView() const
{
    return _direction == Direction::VERTICAL ? getClosestItemToPositionInCurrentView(Vec2(0.5f, 1), Vec2(0.5f, 0.5f))
                                             : nullptr;
}

Widget* ListView::getBottommostItemInCurrentView() const
{
    return _direction == Direction::VERTICAL ? getClosestItemToPositionInCurrentView(Vec2(0.5f, 0), Vec2(0.5f, 0.5f))
                                             : nullptr;
}

void ListView::jumpToItem(std::int64_t index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint)
{
    if (isIndexIn(ListIndexCall::JUMP_TO_ITEM, index))
        jumpToItemAt(index, positionRatioInView, itemAnchorPoint);
}

void ListView::jumpToItemAt(std::int64_t index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint)
{
    // The layout moves the inner container, which the scroll listener hears
    // of; a script there may remove items or the list itself.
    const KeepAlive keep(this);
    doLayout();
    // Looked up after the layout: the index was checked earlier, but the pass may have dropped
    // items since.
    Widget* item = itemAt(index);
    if (!item)
        return;
    Vec2 destination = itemDestination(positionRatioInView, item, itemAnchorPoint);
    // getOverscroll takes a move, not a position, so the current position is subtracted. What it
    // returns is the way back to the edge, and adding it keeps the jump within bounds when the
    // list does not bounce.
    if (!_bounceEnabled)
        destination += getOverscroll(destination - _innerContainer->getPosition());
    jumpTo(destination);
}

void ListView::scrollToItem(std::int64_t index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint)
{
    scrollToItem(index, positionRatioInView, itemAnchorPoint, _scrollTime);
}

void ListView::scrollToItem(std::int64_t index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                            float seconds)
{
    if (isIndexIn(ListIndexCall::SCROLL_TO_ITEM, index))
        scrollToItemAt(index, positionRatioInView, itemAnchorPoint, seconds);
}

void ListView::scrollToItemAt(std::int64_t index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                              float seconds)
{
    // No layout is run here, unlike in jumpToItemAt: the destination comes from where the items
    // stand now.
    Widget* item = itemAt(index);
    if (!item)
        return;
    autoScrollTo(itemDestination(positionRatioInView, item, itemAnchorPoint), seconds, true);
}

// ---------------------------------------------------------------- magnetic settling

void ListView::settleMagnetically()
{
    // An empty list has to stop here, as there would be no nearest item to scroll to.
    if (_items.empty() || _magneticType == MagneticType::NONE)
        return;
    // One anchor serves both the view and the item, so RIGHT brings the item's right edge to the
    // view's right edge.
    const Vec2 anchor = anchorPointOfMagneticType(_magneticType);
    const Vec2& position = _innerContainer->getPosition();
    const Vec2 target(_contentSize.width * anchor.x - position.x, _contentSize.height * anchor.y - position.y);
    Widget* item = getClosestItemToPosition(target, anchor);
    scrollToItemAt(getIndex(item), anchor, anchor, _scrollTime);
}

void ListView::startFling(const Vec2& delta, const Vec2& initialVelocity)
{
    Vec2 adjusted = delta;
    if (!_items.empty() && _magneticType != MagneticType::NONE) {
        adjusted = flattenByDirection(delta);
        // An end point past an edge is left to the bounce-back.
        if (getOverscroll(adjusted) == Vec2::ZERO) {
            MagneticType type = _magneticType;
            // ENDS follows the fling: content moving right uncovers items on the left, so one of
            // those is lined up with the left edge. Vertically, content moving up is lined up at
            // the bottom.
            if (type == MagneticType::ENDS) {
                if (_direction == Direction::HORIZONTAL)
                    type = adjusted.x > 0 ? MagneticType::LEFT : MagneticType::RIGHT;
                else if (_direction == Direction::VERTICAL)
                    type = adjusted.y > 0 ? MagneticType::BOTTOM : MagneticType::TOP;
            }
            const Vec2 anchor = anchorPointOfMagneticType(type);
            const Vec2& position = _innerContainer->getPosition();
            const Vec2 magneticPosition(_contentSize.width * anchor.x - position.x,
                                        _contentSize.height * anchor.y - position.y);
            // Looks for the item where the fling would stop, then changes the distance to end on
            // it. With the view's left edge at 100 in the container and a move of -50, the search
            // is at 150; an item edge at 160 makes the move 100 - 160 = -60.
            Widget* item = getClosestItemToPosition(magneticPosition - adjusted, anchor);
            adjusted = magneticPosition - itemAnchorPosition(item, anchor);
        }
    }
    ScrollView::startFling(adjusted, initialVelocity);
}

void ListView::endPress(Touch* touch)
{
    const KeepAlive keep(this);
    ScrollView::endPress(touch);
    // A fling started by the release already aims at an item, and settling now would replace it.
    if (!_autoScrolling)
        settleMagnetically();
}

Vec2 ListView::getOverscroll(const Vec2& addition)
{
    if (!_magneticAllowedOutOfBoundary || _items.empty() || _magneticType == MagneticType::NONE ||
        _magneticType == MagneticType::ENDS)
        return ScrollView::getOverscroll(addition);
    const bool zeroAddition = addition == Vec2::ZERO;
    // Without an addition the answer can be reused until an item or type change marks it stale.
    if (zeroAddition && !_outOfBoundaryAmountDirty)
        return _outOfBoundaryAmount;

    const Size& first = _items.front()->getContentSize();
    const Size& last = _items.back()->getContentSize();
    // F is the extra room allowed before the first item and L the room after the last, so that
    // these two can also reach the magnetic point. With CENTER, a view 200 high and a first item
    // 40 high, F.y is (200 - 40) / 2 = 80.
    Vec2 F, L;
    switch (_magneticType) {
    case MagneticType::CENTER:
        F = Vec2((_contentSize.width - first.width) / 2, (_contentSize.height - first.height) / 2);
        L = Vec2((_contentSize.width - last.width) / 2, (_contentSize.height - last.height) / 2);
        break;
    case MagneticType::LEFT:
    case MagneticType::TOP: L = Vec2(_contentSize.width - last.width, _contentSize.height - last.height); break;
    case MagneticType::RIGHT:
    case MagneticType::BOTTOM: F = Vec2(_contentSize.width - first.width, _contentSize.height - first.height); break;
    default: break;
    }
    // The room moves the limits inward. If the top boundary is 200 and F.y is 80, the container's
    // top may rest at 120; at 110 the result is 10, the distance to move back.
    const float leftEdge = _leftBoundary + F.x, rightEdge = _rightBoundary - L.x;
    const float topEdge = _topBoundary - F.y, bottomEdge = _bottomBoundary + L.y;
    Vec2 result;
    const float left = _innerContainer->getLeftBoundary() + addition.x;
    const float right = _innerContainer->getRightBoundary() + addition.x;
    if (leftEdge < left)
        result.x = leftEdge - left;
    else if (rightEdge > right)
        result.x = rightEdge - right;
    const float top = _innerContainer->getTopBoundary() + addition.y;
    const float bottom = _innerContainer->getBottomBoundary() + addition.y;
    if (topEdge > top)
        result.y = topEdge - top;
    else if (bottomEdge < bottom)
        result.y = bottomEdge - bottom;
    // A result for a planned move is not stored, since it holds for that addition alone.
    if (zeroAddition) {
        _outOfBoundaryAmount = result;
        _outOfBoundaryAmountDirty = false;
    }
    return result;
}

// ---------------------------------------------------------------- selection

void ListView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    const KeepAlive keep(this), keepSender(sender);
    ScrollView::interceptTouchEvent(event, sender, touch);
    // Moving the finger neither changes the selection nor reports one.
    if (_touchEnabled && event != TouchEventType::MOVED) {
        // The touched widget may lie deep inside an item, such as a button in a row, so the walk
        // goes up to the widget that sits directly in the container.
        for (Widget* w = sender; w; w = w->getParentWidget()) {
            if (w->getParent() == _innerContainer) {
                _curSelectedIndex = getIndex(w);
                break;
            }
        }
        if (sender->isHighlighted())
            selectedItemEvent(event);
    }
}

void ListView::selectedItemEvent(TouchEventType event)
{
    // Anything but BEGAN counts as the end of the selection.
    const EventType type = event == TouchEventType::BEGAN ? EventType::SELECTION_BEGAN : EventType::SELECTION_ENDED;
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (_listViewCallback) {
        // Called through a copy, because the callback may set another listener and so destroy the
        // function while it runs.
        const ListViewCallback callback = _listViewCallback;
        callback(this, type);
    }
    if (_ccEventCallback) {
        const StudioEventCallback callback = _ccEventCallback;
        callback(this, static_cast<int>(type));
    }
}

// ---------------------------------------------------------------- clone

Widget* ListView::createCloneInstance()
{
    return create();
}

void ListView::cloneChildrenFrom(Widget* model)
{
    auto* list = dynamic_cast<ListView*>(model);
    if (!list)
        return;
    // Copied so that the items stay held and the loop stays valid while cloning runs.
    const Vector<Widget*> items = list->getItems();
    for (Widget* item : items)
        if (Widget* copy = item->clone())
            pushBackCustomItem(copy);
}

void ListView::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<ListView*>(widget);
    if (!model)
        return;
    ScrollView::copyOwnProperties(widget);
    // The template is shared with the source list and retained by both, not cloned. A source
    // without one leaves this list's template as it is.
    setItemModel(model->_model);
    setItemsMargin(model->_itemsMargin);
    setGravity(model->_gravity);
    _listViewCallback = model->_listViewCallback;
}

} // namespace ui
} // namespace ge
