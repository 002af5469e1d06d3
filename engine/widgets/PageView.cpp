/*
 * Turns list scrolling into page turning. beginPress remembers the page a gesture starts on,
 * moveContainerBy keeps the current page in step with the centre of the view, and endPress chooses
 * between a magnetic settle and a scroll to a neighbouring page. When the automatic scroll
 * finishes, the listener installed by addEventListener compares the two indexes and sendPageTurned
 * reports a difference. The optional indicator follows along: item changes set its number of dots,
 * while moves and layouts shift its highlight.
 */
#include "engine/widgets/PageView.h"

#include <algorithm>

#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"
#include "engine/widgets/PageViewIndicator.h"

namespace ge {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_pageViewType("PageView", &PageView::createInstance);

constexpr int kIndicatorZ = 10000;
constexpr float kFlickSpeed = 500.0f; // points per second
// A page's centre on the view's centre.
const Vec2 kCentre(0.5f, 0.5f);

} // namespace

PageView* PageView::create()
{
    return initAndAutorelease(new (std::nothrow) PageView(), [](PageView* v) { return v->init(); });
}

Ref* PageView::createInstance()
{
    return create();
}

bool PageView::init()
{
    if (!ListView::init())
        return false;
    // These calls need an initialized list, so they follow the base init. setDirection also resets
    // the indicator anchor.
    setDirection(Direction::HORIZONTAL);
    setMagneticType(MagneticType::CENTER);
    setScrollBarEnabled(false);
    return true;
}

std::int64_t PageView::centreItemIndex() const
{
    return getIndex(getCenterItemInCurrentView());
}

void PageView::insertPage(Widget* page, std::int64_t index)
{
    if (page && isIndexIn(ListIndexCall::INSERT_PAGE, index))
        insertItemAt(page, index);
}

void PageView::removePage(Widget* page)
{
    removeItemAt(getIndex(page)); // a widget that is no page: nothing to remove
}

void PageView::removePageAtIndex(std::int64_t index)
{
    if (isIndexIn(ListIndexCall::REMOVE_PAGE_AT_INDEX, index))
        removeItemAt(index);
}

// Jumps without animation. _currentPageIndex is not written here; moveContainerBy takes it from
// the page at the centre.
void PageView::setCurrentPageIndex(std::int64_t index)
{
    if (isIndexIn(ListIndexCall::SET_CURRENT_PAGE_INDEX, index))
        jumpToItemAt(index, kCentre, kCentre);
}

void PageView::scrollToPage(std::int64_t index)
{
    if (isIndexIn(ListIndexCall::SCROLL_TO_PAGE, index))
        scrollToItemAt(index, kCentre, kCentre, _scrollTime);
}

void PageView::scrollToItem(std::int64_t index)
{
    if (isIndexIn(ListIndexCall::SCROLL_TO_ITEM, index))
        scrollToItemAt(index, kCentre, kCentre, _scrollTime);
}

// The event is derived from the end of scrolling. A gesture that starts on page 1 and comes to
// rest on page 2 sends TURNING; one that falls back to page 1 sends nothing.
void PageView::addEventListener(const PageViewCallback& callback)
{
    _pageViewEventCallback = callback;
    ScrollView::addEventListener([this](Ref*, ScrollView::EventType type) {
        if (type == ScrollView::EventType::AUTO_SCROLL_FINISHED && _previousPageIndex != _currentPageIndex)
            sendPageTurned();
    });
}

void PageView::sendPageTurned()
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (_pageViewEventCallback) {
        // Called through a copy, because the callback may install another listener and so destroy
        // the function object that is still running.
        const PageViewCallback callback = _pageViewEventCallback;
        callback(this, EventType::TURNING);
    }
    if (_ccEventCallback) {
        const StudioEventCallback callback = _ccEventCallback;
        callback(this, static_cast<int>(EventType::TURNING));
    }
    // Lets the next press record a new starting page.
    _isTouchBegin = false;
}

// Replaces an anchor chosen earlier with the default for the direction: near the left edge for
// vertical pages, near the bottom for horizontal ones. Other directions keep the current anchor.
void PageView::setDirection(Direction direction)
{
    ListView::setDirection(direction);
    if (direction == Direction::VERTICAL)
        _indicatorPositionAsAnchorPoint = Vec2(0.1f, 0.5f);
    else if (direction == Direction::HORIZONTAL)
        _indicatorPositionAsAnchorPoint = Vec2(0.5f, 0.1f);
    if (_indicator) {
        _indicator->setDirection(direction);
        refreshIndicatorPosition();
    }
}

void PageView::applyItemLayoutParameter(Widget* item)
{
    // The page takes the view's size before the list lays it out, so one page fills the view
    // whatever size it had.
    item->setContentSize(_contentSize);
    ListView::applyItemLayoutParameter(item);
}

void PageView::onItemsChanged()
{
    ListView::onItemsChanged();
    if (_indicator)
        _indicator->setDotCount(_items.size());
}

void PageView::onSizeChanged()
{
    ListView::onSizeChanged();
    refreshIndicatorPosition();
}

void PageView::doLayout()
{
    // Without this test the highlight would be looked up again on calls where no layout is due.
    if (!_refreshViewDirty)
        return;
    ListView::doLayout();
    // Follows the layout because the page at the centre depends on the new item positions.
    if (_indicator)
        _indicator->highlight(centreItemIndex());
}

void PageView::moveContainerBy(const Vec2& delta, bool allowBounceBack)
{
    // The base move may run handlers that release this view, and members are still used after it.
    const KeepAlive keep(this);
    ListView::moveContainerBy(delta, allowBounceBack);
    _currentPageIndex = centreItemIndex();
    if (_indicator)
        _indicator->highlight(_currentPageIndex);
}

void PageView::beginPress(Touch* touch)
{
    ListView::beginPress(touch);
    // The flag stays set until a turn is reported, so a second touch during a settle keeps the
    // page the first touch began on.
    if (_isTouchBegin)
        return;
    _currentPageIndex = centreItemIndex();
    _previousPageIndex = _currentPageIndex;
    _isTouchBegin = true;
}

// Decides where a released drag comes to rest. Below kFlickSpeed the magnet picks the page; a
// faster release moves on by one page unless it is already carrying the current page to the
// centre.
void PageView::endPress(Touch* touch)
{
    const KeepAlive keep(this);
    ScrollView::endPress(touch);
    if (_items.empty())
        return;
    const Vec2 velocity = flattenByDirection(releaseVelocity());
    if (velocity.length() < kFlickSpeed) {
        settleMagnetically();
    } else {
        Widget* current = itemAt(_currentPageIndex);
        // Distance the container still has to travel to centre the current page; zero if there is
        // no such page, which leads to the stepping branch.
        const Vec2 toCurrent =
            current ? flattenByDirection(itemDestination(kCentre, current, kCentre) - _innerContainer->getPosition())
                    : Vec2::ZERO;
        // Matching signs mean the flick already heads for the current page. With 400 wide pages
        // and page 1 centred at x -400, a drag to -450 leaves +50 to go, so a flick at -900 steps
        // to page 2. A drag to -650 has already made page 2 current with -150 to go, so the same
        // flick just settles there.
        if (velocity.x * toCurrent.x > 0 || velocity.y * toCurrent.y > 0) {
            settleMagnetically();
        } else {
            if (velocity.y > 0 || velocity.x < 0)
                ++_currentPageIndex;
            else
                --_currentPageIndex;
            // Keeps the step inside the list: with 4 pages, a flick past the last gives 4 and is
            // cut to 3. The list is not empty here, so the upper bound is at least 0.
            _currentPageIndex = std::min<std::int64_t>(_currentPageIndex, static_cast<std::int64_t>(_items.size()) - 1);
            _currentPageIndex = std::max<std::int64_t>(_currentPageIndex, 0);
            scrollToItemAt(_currentPageIndex, kCentre, kCentre, _scrollTime);
        }
    }
}

// ---------------------------------------------------------------- indicator

void PageView::refreshIndicatorPosition()
{
    // The anchor is a share of the view's size: (0.5, 0.1) in a 400 by 300 view puts the dots at
    // (200, 30).
    if (_indicator)
        _indicator->setPosition(Vec2(_contentSize.width * _indicatorPositionAsAnchorPoint.x,
                                     _contentSize.height * _indicatorPositionAsAnchorPoint.y));
}

// The indicator exists just while enabled. Its colours, spacing, scale and texture go with it, and
// their setters do nothing without it, so set them after enabling. The anchor belongs to the view
// and survives.
void PageView::setIndicatorEnabled(bool enabled)
{
    if (enabled == (_indicator != nullptr))
        return;
    if (enabled) {
        _indicator = PageViewIndicator::create();
        if (!_indicator)
            return;
        _indicator->setDirection(_direction);
        addProtectedChild(_indicator, kIndicatorZ);
        setIndicatorSelectedIndexColor(Color3B(100, 100, 255));
        // Pages may have been added before the indicator existed, so the dots are brought up to
        // the present count.
        _indicator->setDotCount(_items.size());
        refreshIndicatorPosition();
    } else {
        const KeepAlive keep(this); // exit handlers of what goes may drop this node
        removeProtectedChild(_indicator, true);
        _indicator = nullptr;
    }
}

void PageView::setIndicatorPositionAsAnchorPoint(const Vec2& anchor)
{
    _indicatorPositionAsAnchorPoint = anchor;
    refreshIndicatorPosition();
}

void PageView::setIndicatorPosition(const Vec2& position)
{
    if (!_indicator)
        return;
    // Stored as a share so the dots keep their relative place on a resize: (100, 60) in a 400 by
    // 300 view becomes (0.25, 0.2). A zero side gives 0 instead of a division by zero.
    _indicatorPositionAsAnchorPoint = Vec2(_contentSize.width > 0 ? position.x / _contentSize.width : 0.0f,
                                           _contentSize.height > 0 ? position.y / _contentSize.height : 0.0f);
    _indicator->setPosition(position);
}

Vec2 PageView::getIndicatorPosition() const
{
    return _indicator ? _indicator->getPosition() : Vec2::ZERO;
}

void PageView::setIndicatorSpaceBetweenIndexNodes(float space)
{
    if (_indicator)
        _indicator->setSpaceBetweenIndexNodes(space);
}

float PageView::getIndicatorSpaceBetweenIndexNodes() const
{
    return _indicator ? _indicator->getSpaceBetweenIndexNodes() : 0.0f;
}

void PageView::setIndicatorSelectedIndexColor(const Color3B& color)
{
    if (_indicator)
        _indicator->setSelectedIndexColor(color);
}

Color3B PageView::getIndicatorSelectedIndexColor() const
{
    return _indicator ? _indicator->getSelectedIndexColor() : Color3B::WHITE;
}

void PageView::setIndicatorIndexNodesColor(const Color3B& color)
{
    if (_indicator)
        _indicator->setIndexNodesColor(color);
}

Color3B PageView::getIndicatorIndexNodesColor() const
{
    return _indicator ? _indicator->getIndexNodesColor() : Color3B::WHITE;
}

void PageView::setIndicatorIndexNodesScale(float scale)
{
    if (!_indicator)
        return;
    _indicator->setIndexNodesScale(scale);
    // Rescaling lays the dots out again, so the highlight is put back on its dot.
    _indicator->highlight(_currentPageIndex);
}

float PageView::getIndicatorIndexNodesScale() const
{
    return _indicator ? _indicator->getIndexNodesScale() : 1.0f;
}

void PageView::setIndicatorIndexNodesTexture(const std::string& name, TextureResType type)
{
    if (!_indicator)
        return;
    _indicator->setIndexNodesTexture(name, static_cast<std::int32_t>(type));
    // The new image may change the dot spacing, which moves the dot under the highlight.
    _indicator->highlight(_currentPageIndex);
}

// ---------------------------------------------------------------- clone

Widget* PageView::createCloneInstance()
{
    return create();
}

void PageView::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<PageView*>(widget);
    if (!model)
        return;
    ListView::copyOwnProperties(widget);
    // The copied scroll listener still speaks for the model: install our own.
    if (model->_pageViewEventCallback)
        addEventListener(model->_pageViewEventCallback);
    _ccEventCallback = model->_ccEventCallback;
    // Assigned after the base copy, so the model's indexes replace values recorded by moves during
    // that copy.
    _currentPageIndex = model->_currentPageIndex;
    _previousPageIndex = model->_previousPageIndex;
    _autoScrollStopEpsilon = model->_autoScrollStopEpsilon;
    _indicatorPositionAsAnchorPoint = model->_indicatorPositionAsAnchorPoint;
    _isTouchBegin = model->_isTouchBegin;
}

} // namespace ui
} // namespace ge
