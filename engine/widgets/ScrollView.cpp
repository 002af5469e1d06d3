/*
 * Shows a container at least as large as the view through the view's window, and moves it by
 * drags, flings, bounces and program calls. Children and layout type are forwarded to that
 * container. Drags, jumps and auto-scroll steps end in moveContainerBy(), which shifts it, informs
 * the bars and may start a bounce back. startAutoScroll() sets up the state that update() advances
 * each frame, and a new press cancels it. Listeners run in the middle of these moves and may drop
 * the view, so the methods hold it with KeepAlive while they still need it.
 */
#include "engine/widgets/ScrollView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/SetterRange.h"
#include "engine/foundation/Touch.h"
#include "engine/platform/Device.h"
#include "engine/platform/GLView.h"
#include "engine/scene/CreateNode.h"
#include "engine/widgets/ScrollViewBar.h"

namespace ge {
namespace ui {

namespace {

// Constructed during static initialization, it pairs the type name with the function that makes an
// instance.
const ObjectFactory::TypeEntry s_scrollViewType("ScrollView", &ScrollView::createInstance);

// The bars have a higher z order than the container, so they are drawn over the content.
constexpr int kInnerContainerZ = 1;
constexpr int kInnerContainerTag = 1;
constexpr int kScrollBarZ = 2;
// The release speed is an average over this many of the latest moves, so the early part of a long
// drag has no influence on it.
constexpr std::size_t kMaxMoveSamples = 5;
// Gaps up to this size count as none; otherwise float rounding left at an edge would start bounce
// after bounce.
constexpr float kOverscrollEpsilon = 0.0001f;
// Used twice in stepAutoScroll(): time is divided by it, so it runs 20 times as fast, and the
// distance past the braking start is multiplied by it, leaving a twentieth.
constexpr float kBrakingFactor = 0.05f;
constexpr float kBounceBackSeconds = 1.0f;

// Drag samples are timed by the frame clock: stepped frames give the same
// release speed on every run.
std::int64_t frameClockMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Director::getInstance()->now().time_since_epoch())
        .count();
}

// One clock for all scroll views, called through a pointer so that setMoveSampleClock() can
// replace it. It must return milliseconds, since recordMoveSample() divides by 1000.
std::int64_t (*s_sampleClock)() = &frameClockMilliseconds;

// Turns a distance in points into inches on the screen: the view scale gives pixels, the dpi gives
// inches. With scale 2 and 160 dpi, 32 points are 64 pixels or 0.4 inch. Without a GL view the
// scale is taken as 1, and the dpi is held at 1 or more so that the division is defined.
float pointsToInches(const Vec2& points)
{
    GLView* view = Director::getInstance()->getOpenGLView();
    const float scaleX = view ? view->getScaleX() : 1.0f;
    const float scaleY = view ? view->getScaleY() : 1.0f;
    const float dpi = static_cast<float>(std::max(1, Device::getDPI()));
    return Vec2(points.x * scaleX / dpi, points.y * scaleY / dpi).length();
}

} // namespace

// Null brings back the frame clock, so s_sampleClock can be called without a check. The change
// reaches every scroll view, including one in mid drag, whose next time difference would then mix
// two clocks.
void ScrollView::setMoveSampleClock(std::int64_t (*clock)())
{
    s_sampleClock = clock ? clock : &frameClockMilliseconds;
}

ScrollView* ScrollView::create()
{
    return initAndAutorelease(new (std::nothrow) ScrollView(), [](ScrollView* v) { return v->init(); });
}

Ref* ScrollView::createInstance()
{
    return create();
}

ScrollView::ScrollView() = default;
ScrollView::~ScrollView() = default;

// Layout::init() has to succeed before the container is touched: _innerContainer is created in
// initRenderer(), not here.
bool ScrollView::init()
{
    setTouchEnabled(true);
    setPropagateTouchEvents(false);
    if (!Layout::init())
        return false;
    setClippingEnabled(true);
    // The container lies under the whole content; with touch on, it would compete with the view
    // for the touches that drag it.
    _innerContainer->setTouchEnabled(false);
    if (_scrollBarEnabled)
        createScrollBars();
    return true;
}

// The container is added as a protected child because the public child methods are redirected to
// it. Added with addChild(), it would be sent into itself.
void ScrollView::initRenderer()
{
    Layout::initRenderer();
    _innerContainer = Layout::create();
    _innerContainer->setColor(Color3B(255, 255, 255));
    _innerContainer->setOpacity(255);
    // Colour and opacity pass from parent to child only where cascading is on; the container sits
    // between the view and the content and has to hand them on.
    _innerContainer->setCascadeColorEnabled(true);
    _innerContainer->setCascadeOpacityEnabled(true);
    addProtectedChild(_innerContainer, kInnerContainerZ, kInnerContainerTag);
}

void ScrollView::onEnter()
{
    Layout::onEnter();
    // update() runs only while it is scheduled, and it is what advances auto-scroll; without this
    // line flings and bounces would start but never move.
    scheduleUpdate();
}

void ScrollView::update(float dt)
{
    if (_autoScrolling)
        stepAutoScroll(dt);
}

void ScrollView::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    // While the view clips, children wholly outside it are not visited.
    _innerContainer->setChildrenClip(
        _clippingEnabled ? std::optional<Rect>(Rect(0, 0, _contentSize.width, _contentSize.height)) : std::nullopt);
    Layout::visit(renderer, parentTransform, parentFlags);
}

// ---------------------------------------------------------------- children

void ScrollView::addChild(Node* child)
{
    // Null is dropped here because the full call reads the child's own z order and tag. The
    // three-argument forms do no such check and hand the pointer straight to the container.
    if (child)
        addChild(child, child->getLocalZOrder(), child->getTag());
}

void ScrollView::addChild(Node* child, int localZOrder)
{
    if (child)
        addChild(child, localZOrder, child->getTag());
}

void ScrollView::addChild(Node* child, int localZOrder, int tag)
{
    // Content lives in the container, so moving that one node scrolls all of it. A child added to
    // the view itself would stand still.
    _innerContainer->addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name)
{
    _innerContainer->addChild(child, localZOrder, name);
}

Node* ScrollView::getChildByTag(int tag) const
{
    return _innerContainer->getChildByTag(tag);
}

Node* ScrollView::getChildByName(const std::string& name) const
{
    return _innerContainer->getChildByName(name);
}

Vector<Node*>& ScrollView::getChildren()
{
    return _innerContainer->getChildren();
}

const Vector<Node*>& ScrollView::getChildren() const
{
    // The cast to const selects the const overload; the container pointer itself gives access to a
    // non-const Layout even inside a const method.
    return static_cast<const Layout*>(_innerContainer)->getChildren();
}

std::size_t ScrollView::getChildrenCount() const
{
    return _innerContainer->getChildrenCount();
}

void ScrollView::doRemoveChild(Node* child, bool cleanup)
{
    // Removal has to go where addChild() put the child; the view's own list does not contain it.
    _innerContainer->removeChild(child, cleanup);
}

void ScrollView::doRemoveAllChildren(bool cleanup)
{
    _innerContainer->removeAllChildrenWithCleanup(cleanup);
}

void ScrollView::setLayoutType(Type type)
{
    // The container arranges the content, so the layout type belongs to it and getLayoutType()
    // reads it back from there.
    _innerContainer->setLayoutType(type);
}

Layout::Type ScrollView::getLayoutType() const
{
    return _innerContainer->getLayoutType();
}

void ScrollView::doLayout()
{
    // The view arranges nothing itself; clearing the flag marks the request as handled and leaves
    // the container's own layout to place the content.
    _doLayoutDirty = false;
}

// ---------------------------------------------------------------- container geometry

void ScrollView::onSizeChanged()
{
    Layout::onSizeChanged();
    // The boundaries are the view's edges, against which getOverscroll() compares the container's
    // edges. Only top and right depend on the size, so left and bottom are left alone.
    _topBoundary = _contentSize.height;
    _rightBoundary = _contentSize.width;
    const Size inner = _innerContainer->getContentSize();
    _innerContainer->setContentSize(
        Size(std::max(inner.width, _contentSize.width), std::max(inner.height, _contentSize.height)));
    // Resizing the view returns the content to its top left corner. With a view 200 high and a
    // container 500 high, y becomes 200 - 500 = -300, which puts the container's top edge at 200.
    setInnerContainerPosition(Vec2(0, _contentSize.height - _innerContainer->getContentSize().height));
    const Vec2 overscroll = getOverscroll(Vec2::ZERO);
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar})
        if (bar)
            bar->onContentMoved(overscroll);
}

void ScrollView::setInnerContainerSize(const Size& size)
{
    // Never smaller than the view: a shorter request is raised silently.
    const Size adjusted(std::max(size.width, _contentSize.width), std::max(size.height, _contentSize.height));
    _innerContainer->setContentSize(adjusted);
    // The content stays pinned to the view's top left corner.
    Vec2 pos = innerPosition();
    const Vec2& anchor = _innerContainer->getAnchorPoint();
    // The edges are read after the resize, so an axis is moved only if the new size pulled its
    // edge off the corner. The anchor enters because the position is that of the anchor point: for
    // width 300 and anchor 0.5, x = 150 puts the left edge at 0; for height 500, anchor 0 and a
    // view 200 high, y = 200 - 500 = -300 puts the top edge at 200.
    if (_innerContainer->getLeftBoundary() != 0.0f)
        pos.x = anchor.x * adjusted.width;
    if (_innerContainer->getTopBoundary() != _contentSize.height)
        pos.y = _contentSize.height - (1.0f - anchor.y) * adjusted.height;
    setInnerContainerPosition(pos);
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar})
        if (bar)
            bar->onContentMoved(Vec2::ZERO);
}

const Size& ScrollView::getInnerContainerSize() const
{
    return _innerContainer->getContentSize();
}

const Vec2& ScrollView::getInnerContainerPosition() const
{
    return _innerContainer->getPosition();
}

Vec2 ScrollView::innerPosition() const
{
    // A script may have placed the inner container at no number: moves
    // start from 0 on that axis instead of staying there.
    const Vec2& at = _innerContainer->getPosition();
    return Vec2(std::isfinite(at.x) ? at.x : 0.0f, std::isfinite(at.y) ? at.y : 0.0f);
}

void ScrollView::setInnerContainerPosition(const Vec2& requested)
{
    // An axis asked to go to no number stays where it is.
    const Vec2 current = innerPosition();
    const Vec2 position(std::isfinite(requested.x) ? requested.x : current.x,
                        std::isfinite(requested.y) ? requested.y : current.y);
    // The comparison uses the container's raw position, not the repaired one: NaN equals nothing,
    // so a container placed at no number is moved to a finite place here. An unchanged position
    // returns early and sends no events.
    if (position == _innerContainer->getPosition())
        return;
    _innerContainer->setPosition(position);
    // Has to be set before the loop below, since isOverscrolled() reads the cached overscroll and
    // would otherwise judge the old position.
    _outOfBoundaryAmountDirty = true;
    // The listener may remove or release the view: keep it to the end.
    const KeepAlive keep(this);
    if (_bounceEnabled) {
        // Sides are tested one by one because content dragged past a corner lies beyond two of
        // them, and each sends its event. POSITION_CHANGED follows after these.
        for (Side side : {Side::TOP, Side::BOTTOM, Side::LEFT, Side::RIGHT})
            if (isOverscrolled(side))
                dispatchSideEvent(side, true);
    }
    dispatchScrollEvent(EventType::POSITION_CHANGED);
}

// Returns the move that would bring the content back over the view, as if it had first been
// shifted by addition. With the top boundary at 200 and the container's top edge at 180, y is +20:
// moving up by 20 closes the gap. Zero on an axis means no gap there.
Vec2 ScrollView::getOverscroll(const Vec2& addition)
{
    const bool zeroAddition = addition == Vec2::ZERO;
    // Only the answer for the present position is cached; a trial move is worked out each time and
    // leaves the cache untouched.
    if (zeroAddition && !_outOfBoundaryAmountDirty)
        return _outOfBoundaryAmount;
    Vec2 result;
    const float left = _innerContainer->getLeftBoundary() + addition.x;
    const float right = _innerContainer->getRightBoundary() + addition.x;
    if (_leftBoundary < left)
        result.x = _leftBoundary - left;
    else if (_rightBoundary > right)
        result.x = _rightBoundary - right;
    const float top = _innerContainer->getTopBoundary() + addition.y;
    const float bottom = _innerContainer->getBottomBoundary() + addition.y;
    if (_topBoundary > top)
        result.y = _topBoundary - top;
    else if (_bottomBoundary < bottom)
        result.y = _bottomBoundary - bottom;
    if (zeroAddition) {
        _outOfBoundaryAmount = result;
        _outOfBoundaryAmountDirty = false;
    }
    return result;
}

bool ScrollView::isZeroOverscroll(const Vec2& v)
{
    // Both axes must be within the tolerance. isOverscrolled() uses no tolerance, so a tiny gap
    // can still send a side event without starting a bounce.
    return std::fabs(v.x) <= kOverscrollEpsilon && std::fabs(v.y) <= kOverscrollEpsilon;
}

bool ScrollView::isOverscrolled(Side side)
{
    // The sign names the side, since the vector points the way the content must go back: up (y >
    // 0) for a gap at the top, left (x < 0) for a gap at the left.
    const Vec2 o = getOverscroll(Vec2::ZERO);
    switch (side) {
    case Side::TOP: return o.y > 0;
    case Side::BOTTOM: return o.y < 0;
    case Side::LEFT: return o.x < 0;
    case Side::RIGHT: return o.x > 0;
    }
    return false;
}

void ScrollView::dispatchScrollEvent(EventType type)
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (_eventCallback) {
        // The callback is copied before the call because the listener may set or clear
        // _eventCallback while it runs, which would destroy the function being executed.
        const ScrollCallback callback = _eventCallback;
        callback(this, type);
    }
    if (_ccEventCallback) {
        const StudioEventCallback callback = _ccEventCallback;
        callback(this, static_cast<int>(type));
    }
}

void ScrollView::dispatchSideEvent(Side side, bool overscroll)
{
    // The sum relies on the numbering of EventType: the plain edge events start at 0, the
    // overscroll events at TOP_OVERSCROLL, and both runs follow the order of Side. Reordering one
    // enum alone would send wrong events.
    const int base = overscroll ? static_cast<int>(EventType::TOP_OVERSCROLL) : 0;
    dispatchScrollEvent(static_cast<EventType>(base + static_cast<int>(side)));
}

Vec2 ScrollView::flattenByDirection(const Vec2& vector) const
{
    // Drops the axis the view does not scroll along. BOTH, and also NONE, take the default branch
    // and keep the vector whole.
    switch (_direction) {
    case Direction::VERTICAL: return Vec2(0, vector.y);
    case Direction::HORIZONTAL: return Vec2(vector.x, 0);
    default: return vector;
    }
}

// The common step of drags, jumps and auto-scroll. The overscroll is read after the move so that
// the bars get the new gap. Dragging passes allowBounceBack false, as the content must stay with
// the finger until release.
void ScrollView::moveContainerBy(const Vec2& delta, bool allowBounceBack)
{
    const KeepAlive keep(this); // a position listener may drop the view
    setInnerContainerPosition(innerPosition() + flattenByDirection(delta));
    const Vec2 overscroll = getOverscroll(Vec2::ZERO);
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar})
        if (bar)
            bar->onContentMoved(overscroll);
    if (_bounceEnabled && allowBounceBack)
        startBounceBack();
}

// ---------------------------------------------------------------- automatic scroll

float ScrollView::getAutoScrollStopEpsilon() const
{
    // Progress has to be within about a ten-millionth of 1 before stepAutoScroll() treats the
    // scroll as finished.
    return 1.1920929e-07f;
}

void ScrollView::stopAutoScroll()
{
    // Clearing this flag is what ends the motion, as update() tests nothing else. The other fields
    // may stay as they are, since startAutoScroll() sets them anew.
    _autoScrolling = false;
    _autoScrollAttenuate = true;
    _autoScrollTotalTime = 0;
}

// Records a motion by its start, its total delta and its duration. Each step is computed from
// these and not from the step before, so rounding does not add up over frames.
void ScrollView::startAutoScroll(const Vec2& delta, float seconds, bool attenuated)
{
    const Vec2 d = flattenByDirection(delta);
    _autoScrolling = true;
    _autoScrollTargetDelta = d;
    _autoScrollAttenuate = attenuated;
    _autoScrollStartPosition = innerPosition();
    _autoScrollTotalTime = seconds;
    _autoScrollAccumulatedTime = 0;
    _autoScrollBraking = false;
    _autoScrollBrakingStartPosition = Vec2::ZERO;
    const Vec2 current = getOverscroll(Vec2::ZERO);
    if (!isZeroOverscroll(current)) {
        // Noting that the motion begins outside keeps needsBraking() from taking the first step of
        // a bounce back for a fresh crossing of the edge and braking it.
        _autoScrollCurrentlyOutOfBoundary = true;
        const Vec2 after = getOverscroll(d);
        // A positive product means the end lies beyond the same edge as the start. With a gap of
        // -20 now and -50 at the end the product is 1000 and braking is on; a bounce back ends
        // with a gap of 0, so the product is 0 and it runs at normal speed.
        if (current.x * after.x > 0 || current.y * after.y > 0)
            _autoScrollBraking = true;
    }
}

void ScrollView::autoScrollTo(const Vec2& destination, float seconds, bool attenuated)
{
    // Destinations become deltas here, and startAutoScroll() drops the part along an axis the view
    // does not scroll.
    startAutoScroll(destination - innerPosition(), seconds, attenuated);
}

// The overscroll is already the move that closes the gap, so it serves as the delta unchanged. The
// result tells endPress() whether a bounce took over, in which case no fling may start.
bool ScrollView::startBounceBack()
{
    if (!_bounceEnabled)
        return false;
    const Vec2 overscroll = getOverscroll(Vec2::ZERO);
    if (isZeroOverscroll(overscroll))
        return false;
    startAutoScroll(overscroll, kBounceBackSeconds, true);
    return true;
}

// The duration is the fourth root of a fifth of the speed, so it grows slowly: a speed of 80 gives
// 80 / 5 = 16 and 2 seconds, and 16 times that speed gives only 4 seconds.
void ScrollView::startFling(const Vec2& delta, const Vec2& initialVelocity)
{
    startAutoScroll(delta, std::sqrt(std::sqrt(initialVelocity.length() / 5)), true);
}

bool ScrollView::needsBraking()
{
    if (_autoScrollBraking)
        return true;
    if (!isZeroOverscroll(getOverscroll(Vec2::ZERO))) {
        // Inside this branch the content is past an edge. If the last step was still inside, the
        // edge has just been crossed: the place is remembered and braking stays on until the next
        // startAutoScroll(). If it was outside already, this is a motion such as a bounce back,
        // which is not braked.
        if (!_autoScrollCurrentlyOutOfBoundary) {
            _autoScrollCurrentlyOutOfBoundary = true;
            _autoScrollBraking = true;
            _autoScrollBrakingStartPosition = innerPosition();
            return true;
        }
        return false;
    }
    _autoScrollCurrentlyOutOfBoundary = false;
    return false;
}

void ScrollView::stepAutoScroll(float dt)
{
    const float brakingFactor = needsBraking() ? kBrakingFactor : 1.0f;
    // While braking, a frame of 0.016 s counts as 0.016 / 0.05 = 0.32 s, so the overshoot ends
    // soon and the bounce back can begin.
    _autoScrollAccumulatedTime += dt / brakingFactor;
    // A total time of zero or less finishes on the first step and avoids dividing by it.
    float percentage =
        _autoScrollTotalTime > 0 ? std::min(1.0f, _autoScrollAccumulatedTime / _autoScrollTotalTime) : 1.0f;
    // Fast at first, then slowing: at half the time the term is (-0.5)^5 + 1 = 0.96875, so about
    // 97 percent of the way is already done.
    if (_autoScrollAttenuate)
        percentage = std::pow(percentage - 1, 5.0f) + 1;
    bool reached = std::fabs(percentage - 1) <= getAutoScrollStopEpsilon();
    // The last step uses the full delta without the factor, so the motion ends exactly on its
    // target.
    Vec2 next = reached ? _autoScrollStartPosition + _autoScrollTargetDelta
                        : _autoScrollStartPosition + _autoScrollTargetDelta * percentage;
    if (_bounceEnabled) {
        // Without braking the factor is 1 and the braking start cancels out, leaving next as it
        // was. After a crossing, only a twentieth of the distance beyond the braking start is
        // kept.
        next = _autoScrollBrakingStartPosition + (next - _autoScrollBrakingStartPosition) * brakingFactor;
    } else {
        // Without bounce the content may not pass an edge: the move is tried first, the gap it
        // would leave is added back, and the scroll ends there.
        const Vec2 overscroll = getOverscroll(next - innerPosition());
        if (!isZeroOverscroll(overscroll)) {
            next += overscroll;
            reached = true;
        }
    }
    const KeepAlive keep(this); // the finishing listener may drop the view
    if (reached) {
        // Cleared before the listener is called, so that a scroll the listener starts is not
        // switched off by this line afterwards.
        _autoScrolling = false;
        dispatchScrollEvent(EventType::AUTO_SCROLL_FINISHED);
    }
    // A bounce back is allowed only on the last step. During the motion it would replace the
    // running scroll as soon as the content passed the edge.
    moveContainerBy(next - innerPosition(), reached);
}

// ---------------------------------------------------------------- programmatic scrolling

void ScrollView::jumpTo(const Vec2& destination)
{
    // A scroll still running would compute its next step from its own start and pull the content
    // away from the place jumped to.
    stopAutoScroll();
    moveContainerBy(destination - innerPosition(), true);
}

namespace {

// Destinations of the edge and corner operations, from the view and container sizes.
enum class Edge {
    Bottom,
    Top,
    Left,
    Right,
    // The corners must stay together at the end, beginning with this one, because isCorner()
    // compares against it. A new single edge belongs before it.
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

Vec2 edgeDestination(Edge edge, const Size& view, const Size& inner, const Vec2& position)
{
    // These are the container positions that show the far ends. With a view 200 high and content
    // 500 high, the top is shown at y = -300 and the bottom at y = 0. Single edges keep the other
    // coordinate.
    const float top = view.height - inner.height, right = view.width - inner.width;
    switch (edge) {
    case Edge::Bottom: return Vec2(position.x, 0);
    case Edge::Top: return Vec2(position.x, top);
    case Edge::Left: return Vec2(0, position.y);
    case Edge::Right: return Vec2(right, position.y);
    case Edge::TopLeft: return Vec2(0, top);
    case Edge::TopRight: return Vec2(right, top);
    case Edge::BottomLeft: return Vec2(0, 0);
    case Edge::BottomRight: return Vec2(right, 0);
    }
    return position;
}

bool isCorner(Edge edge)
{
    return edge >= Edge::TopLeft;
}

} // namespace

// Produces a scrollTo and a jumpTo method for each edge. Corners need movement along both axes, so
// in any direction but BOTH their methods do nothing.
#define GE_SCROLL_EDGE(Name, EdgeValue)                                                                                \
    void ScrollView::scrollTo##Name(float seconds, bool attenuated)                                                    \
    {                                                                                                                  \
        if (isCorner(EdgeValue) && _direction != Direction::BOTH)                                                      \
            return;                                                                                                    \
        autoScrollTo(edgeDestination(EdgeValue, _contentSize, _innerContainer->getContentSize(), innerPosition()),     \
                     seconds, attenuated);                                                                             \
    }                                                                                                                  \
    void ScrollView::jumpTo##Name()                                                                                    \
    {                                                                                                                  \
        if (isCorner(EdgeValue) && _direction != Direction::BOTH)                                                      \
            return;                                                                                                    \
        jumpTo(edgeDestination(EdgeValue, _contentSize, _innerContainer->getContentSize(), innerPosition()));          \
    }

GE_SCROLL_EDGE(Bottom, Edge::Bottom)
GE_SCROLL_EDGE(Top, Edge::Top)
GE_SCROLL_EDGE(Left, Edge::Left)
GE_SCROLL_EDGE(Right, Edge::Right)
GE_SCROLL_EDGE(TopLeft, Edge::TopLeft)
GE_SCROLL_EDGE(TopRight, Edge::TopRight)
GE_SCROLL_EDGE(BottomLeft, Edge::BottomLeft)
GE_SCROLL_EDGE(BottomRight, Edge::BottomRight)

#undef GE_SCROLL_EDGE

namespace {

constexpr float kFarthestPercent = 1e6f;

float verticalPercentY(float percent, const Size& view, const Size& inner)
{
    // Zero percent shows the top of the content and 100 the bottom. For a view of 200 and content
    // of 500, y is -300 at 0, -150 at 50 and 0 at 100. Content as high as the view gives 0
    // throughout.
    const float minY = view.height - inner.height;
    return minY + (-minY) * percent / 100.0f;
}

float horizontalPercentX(float percent, const Size& view, const Size& inner)
{
    // Runs the other way from the vertical case: zero percent is x = 0, and the position falls
    // from there. For a view of 100 and content of 300, 25 percent is x = -50 and 100 percent is x
    // = -200.
    return -(inner.width - view.width) * percent / 100.0f;
}

} // namespace

float ScrollView::percentWithin(const char* operation, const char* axis, float percent) const
{
    // NaN fails both comparisons and so does not slip through here as a valid percent. The text
    // for the log is built only after this test, which keeps ordinary calls cheap.
    if (percent >= 0.0f && percent <= 100.0f)
        return percent;
    const std::string call = getDescription() + ":" + operation + axis;
    // With bounce on, the content may go past its edge and springs back, as
    // after a drag; without, a jump would leave it there, blank, until the
    // player drags. NaN and an infinite percent name no place at all.
    // The bounce's causes are their own: the same call clamped (given NaN or
    // an infinity) is another outcome, said too. Past a million percent the
    // content is far past its edge either way, and a place computed from more
    // would leave the float range.
    if (_bounceEnabled && std::isfinite(percent)) {
        logOnceFor(call + (percent > 100.0f ? " above, bouncing" : " below, bouncing"),
                   "%s(%.9g): it takes a number from 0 to 100; with bounce on, the content goes past its edge and "
                   "springs back",
                   call.c_str(), percent);
        return std::clamp(percent, -kFarthestPercent, kFarthestPercent);
    }
    return static_cast<float>(clampedToSetterRange(call.c_str(), percent, kPercentRange));
}

Vec2 ScrollView::percentsWithin(const char* operation, const Vec2& percent) const
{
    // The axis suffix becomes part of the text that identifies the call, so a bad x and a bad y
    // are reported separately.
    return Vec2(percentWithin(operation, " x", percent.x), percentWithin(operation, " y", percent.y));
}

void ScrollView::scrollToPercentVertical(float percent, float seconds, bool attenuated)
{
    percent = percentWithin("scrollToPercentVertical", "", percent);
    // The other coordinate is the present one, so the scroll leaves that axis where it is.
    const Vec2 pos = innerPosition();
    autoScrollTo(Vec2(pos.x, verticalPercentY(percent, _contentSize, _innerContainer->getContentSize())), seconds,
                 attenuated);
}

void ScrollView::scrollToPercentHorizontal(float percent, float seconds, bool attenuated)
{
    percent = percentWithin("scrollToPercentHorizontal", "", percent);
    const Vec2 pos = innerPosition();
    autoScrollTo(Vec2(horizontalPercentX(percent, _contentSize, _innerContainer->getContentSize()), pos.y), seconds,
                 attenuated);
}

void ScrollView::scrollToPercentBothDirection(const Vec2& asked, float seconds, bool attenuated)
{
    // Tested before the percents are checked, so a call in another direction neither moves
    // anything nor logs a bad value.
    if (_direction != Direction::BOTH)
        return;
    const Vec2 percent = percentsWithin("scrollToPercentBothDirection", asked);
    const Size& inner = _innerContainer->getContentSize();
    autoScrollTo(
        Vec2(horizontalPercentX(percent.x, _contentSize, inner), verticalPercentY(percent.y, _contentSize, inner)),
        seconds, attenuated);
}

void ScrollView::jumpToPercentVertical(float percent)
{
    // Checked before use because a NaN would otherwise be ignored by setInnerContainerPosition(),
    // and the jump would do nothing without a word.
    percent = percentWithin("jumpToPercentVertical", "", percent);
    const Vec2 pos = innerPosition();
    jumpTo(Vec2(pos.x, verticalPercentY(percent, _contentSize, _innerContainer->getContentSize())));
}

void ScrollView::jumpToPercentHorizontal(float percent)
{
    percent = percentWithin("jumpToPercentHorizontal", "", percent);
    const Vec2 pos = innerPosition();
    jumpTo(Vec2(horizontalPercentX(percent, _contentSize, _innerContainer->getContentSize()), pos.y));
}

void ScrollView::jumpToPercentBothDirection(const Vec2& asked)
{
    if (_direction != Direction::BOTH)
        return;
    const Vec2 percent = percentsWithin("jumpToPercentBothDirection", asked);
    const Size& inner = _innerContainer->getContentSize();
    jumpTo(Vec2(horizontalPercentX(percent.x, _contentSize, inner), verticalPercentY(percent.y, _contentSize, inner)));
}

// ---------------------------------------------------------------- dragging

void ScrollView::dragBy(const Vec2& delta)
{
    Vec2 r = delta;
    const Vec2 current = getOverscroll(Vec2::ZERO);
    if (_bounceEnabled) {
        // Past an edge the content follows the finger at half speed.
        if (current.x != 0)
            r.x /= 2;
        if (current.y != 0)
            r.y /= 2;
    } else {
        // Cuts the move off at the edge. If the left edge can still go 10 points and the finger
        // moved 30, the overscroll after the move would be -20, and r becomes 10.
        r += getOverscroll(r);
    }
    // Worked out before the move, because the tests add r to the container's present edges;
    // afterwards r would be counted twice. Only the side the content moves towards is tested, so
    // dragging away from an edge does not report it.
    bool bottom = false, top = false, left = false, right = false;
    if (r.y > 0)
        bottom = _innerContainer->getBottomBoundary() + r.y >= _bottomBoundary;
    else if (r.y < 0)
        top = _innerContainer->getTopBoundary() + r.y <= _topBoundary;
    if (r.x < 0)
        right = _innerContainer->getRightBoundary() + r.x <= _rightBoundary;
    else if (r.x > 0)
        left = _innerContainer->getLeftBoundary() + r.x >= _leftBoundary;

    const KeepAlive keep(this);
    // No bounce back while the finger is down; endPress() starts it on release.
    moveContainerBy(r, false);
    // A drag that moves nothing, for example one held fully at an edge with bounce off, sends no
    // DRAG_MOVED. The edge events come after it, once the content has moved.
    if (r != Vec2::ZERO)
        dispatchScrollEvent(EventType::DRAG_MOVED);
    if (bottom)
        dispatchSideEvent(Side::BOTTOM, false);
    if (top)
        dispatchSideEvent(Side::TOP, false);
    if (left)
        dispatchSideEvent(Side::LEFT, false);
    if (right)
        dispatchSideEvent(Side::RIGHT, false);
}

// Puts the present and the previous touch point through the same hit test with the camera that
// found the view, so their difference is in one coordinate system. It returns false if either
// point misses, and then leaves *delta unwritten.
bool ScrollView::sampleTouch(Touch* touch, Vec2* delta)
{
    if (!_hittedByCamera)
        return false;
    Vec3 current, previous;
    if (!hitTest(touch->getLocation(), _hittedByCamera, &current) ||
        !hitTest(touch->getPreviousLocation(), _hittedByCamera, &previous))
        return false;
    *delta = Vec2(current.x - previous.x, current.y - previous.y);
    return true;
}

void ScrollView::recordMoveSample(const Vec2& delta)
{
    // Both queues are trimmed and filled together, since releaseVelocity() divides the sum of one
    // by the sum of the other.
    while (_touchMoveDisplacements.size() >= kMaxMoveSamples) {
        _touchMoveDisplacements.pop_front();
        _touchMoveTimeDeltas.pop_front();
    }
    const std::int64_t now = s_sampleClock();
    _touchMoveDisplacements.push_back(delta);
    // The difference needs the old timestamp, so it is taken before the update two lines down.
    // beginPress() sets the first one. A gap of 16 ms is stored as 0.016 s.
    _touchMoveTimeDeltas.push_back(static_cast<float>(now - _touchMovePreviousTimestamp) / 1000.0f);
    _touchMovePreviousTimestamp = now;
}

Vec2 ScrollView::releaseVelocity() const
{
    float total = 0;
    for (float t : _touchMoveTimeDeltas)
        total += t;
    // A zero total, as when the samples share one clock tick or there are none, would divide by
    // zero. A total at or over the threshold means the finger was slow or rested before release,
    // so there is no fling. Otherwise five moves of 10 points in 0.02 s each give 50 / 0.1 = 500
    // points a second.
    if (total == 0 || total >= _touchTotalTimeThreshold)
        return Vec2::ZERO;
    Vec2 sum;
    for (const Vec2& d : _touchMoveDisplacements)
        sum += d;
    return sum / total;
}

void ScrollView::beginPress(Touch* touch)
{
    _pressed = true;
    // Touching the content stops a fling or bounce where it is. Old samples are cleared as well,
    // so that the previous drag does not add to the next release speed.
    _autoScrolling = false;
    _touchMovePreviousTimestamp = s_sampleClock();
    _touchMoveDisplacements.clear();
    _touchMoveTimeDeltas.clear();
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar})
        if (bar)
            bar->onPressBegan();
}

void ScrollView::continuePress(Touch* touch)
{
    Vec2 delta;
    if (!sampleTouch(touch, &delta))
        return;
    dragBy(delta);
    // Records the finger's own movement and not the halved or shortened one that dragBy() applied,
    // so the release speed is that of the finger.
    recordMoveSample(delta);
}

void ScrollView::endPress(Touch* touch)
{
    Vec2 delta;
    if (sampleTouch(touch, &delta))
        recordMoveSample(delta);
    _pressed = false;
    const KeepAlive keep(this);
    // Content past an edge bounces back, and only content within its edges may fling. A fling
    // would otherwise overwrite the scroll state that the bounce has just set up.
    if (!startBounceBack() && _inertiaScrollEnabled) {
        const Vec2 velocity = releaseVelocity();
        if (velocity != Vec2::ZERO)
            startFling(velocity * 0.7f, velocity);
    }
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar})
        if (bar)
            bar->onPressEnded();
}

bool ScrollView::onTouchBegan(Touch* touch, Event* event)
{
    const KeepAlive keep(this);
    const bool claimed = Layout::onTouchBegan(touch, event);
    // While _isInterceptTouch is set, the touch reaches the view through a child by
    // interceptTouchEvent(), and handling it here too would process it twice. _hitted is read
    // after the base call, which handles the touch first.
    if (!_isInterceptTouch && _hitted)
        beginPress(touch);
    return claimed;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event)
{
    const KeepAlive keep(this);
    Layout::onTouchMoved(touch, event);
    if (!_isInterceptTouch)
        continuePress(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event)
{
    const KeepAlive keep(this);
    Layout::onTouchEnded(touch, event);
    if (!_isInterceptTouch)
        endPress(touch);
    // Cleared after the test above, so this touch is skipped if a child passed it on, while the
    // next one is handled normally.
    _isInterceptTouch = false;
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event)
{
    const KeepAlive keep(this);
    Layout::onTouchCancelled(touch, event);
    if (!_isInterceptTouch)
        endPress(touch);
    _isInterceptTouch = false;
}

// Receives touches that land on a child widget, so a drag that begins on a button can still
// scroll. With touch disabled they go on to the base class; with direction NONE they are ignored.
void ScrollView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    if (!_touchEnabled) {
        Layout::interceptTouchEvent(event, sender, touch);
        return;
    }
    if (_direction == Direction::NONE)
        return;
    const KeepAlive keep(this);
    const Vec2 location = touch->getLocation();
    switch (event) {
    case TouchEventType::BEGAN:
        // Raised from the start of the press, so that the view's own touch handlers leave this
        // touch alone.
        _isInterceptTouch = true;
        _touchBeganPosition = location;
        beginPress(touch);
        break;
    case TouchEventType::MOVED: {
        _touchMovePosition = location;
        // The distance is measured from where the press on the child began, and only along the
        // scrolling axis, so a sideways slip in a vertical view does not count.
        Vec2 d = sender->getTouchBeganPosition() - location;
        if (_direction == Direction::VERTICAL)
            d = Vec2(0, std::fabs(d.y));
        else if (_direction == Direction::HORIZONTAL)
            d = Vec2(std::fabs(d.x), 0);
        // Until the finger has gone this far the press still belongs to the child. Measuring in
        // inches makes the needed travel the same on screens of different density. Past it the
        // child loses its highlight and the content starts to move.
        if (pointsToInches(d) > _childFocusCancelOffsetInInch) {
            sender->setHighlighted(false);
            continuePress(touch);
        }
        break;
    }
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
        _touchEndPosition = location;
        endPress(touch);
        // A child that swallows touches keeps the end event from the view's own handler, so the
        // flag is cleared here. Otherwise it stays set until onTouchEnded() or onTouchCancelled(),
        // which then skips a second endPress() and clears it.
        if (sender->isSwallowTouches())
            _isInterceptTouch = false;
        break;
    }
}

Widget* ScrollView::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    // In a linear layout the content is laid out by the container, so the search for the next
    // widget has to start from there.
    if (getLayoutType() == Type::VERTICAL || getLayoutType() == Type::HORIZONTAL)
        return _innerContainer->findNextFocusedWidget(direction, current);
    return Widget::findNextFocusedWidget(direction, current);
}

// ---------------------------------------------------------------- scroll bars

void ScrollView::setDirection(Direction direction)
{
    _direction = direction;
    // Which bars exist depends on the direction, so they are made anew. Width, colour and other
    // settings of the old bars are not carried over; set them after the direction.
    if (_scrollBarEnabled) {
        removeScrollBars();
        createScrollBars();
    }
}

void ScrollView::createScrollBars()
{
    // A bar that already exists is kept, which makes repeated calls harmless. BOTH, and NONE too,
    // get two bars. If a bar cannot be made its pointer stays null, and the code that uses bars
    // tests for that.
    if (_direction != Direction::HORIZONTAL && !_verticalScrollBar) {
        _verticalScrollBar = ScrollViewBar::create(this, static_cast<std::int32_t>(Direction::VERTICAL));
        if (_verticalScrollBar)
            addProtectedChild(_verticalScrollBar, kScrollBarZ);
    }
    if (_direction != Direction::VERTICAL && !_horizontalScrollBar) {
        _horizontalScrollBar = ScrollViewBar::create(this, static_cast<std::int32_t>(Direction::HORIZONTAL));
        if (_horizontalScrollBar)
            addProtectedChild(_horizontalScrollBar, kScrollBarZ);
    }
}

void ScrollView::removeScrollBars()
{
    const KeepAlive keep(this); // exit handlers of what goes may drop this node
    // The loop runs over the addresses of the members, since clearing a copy would leave the
    // member set and createScrollBars() would then make no new bar.
    for (Retained<ScrollViewBar>* bar : {&_verticalScrollBar, &_horizontalScrollBar}) {
        if (*bar) {
            removeProtectedChild(*bar, true);
            *bar = nullptr;
        }
    }
}

void ScrollView::setScrollBarEnabled(bool enabled)
{
    // Returning on an unchanged value also preserves the settings of the existing bars, which a
    // rebuild would lose.
    if (_scrollBarEnabled == enabled)
        return;
    if (_scrollBarEnabled)
        removeScrollBars();
    _scrollBarEnabled = enabled;
    if (_scrollBarEnabled)
        createScrollBars();
}

void ScrollView::setScrollBarPositionFromCorner(const Vec2& positionFromCorner)
{
    // The vertical bar is skipped only for a purely horizontal view and the reverse below,
    // matching the choice in createScrollBars().
    if (_direction != Direction::HORIZONTAL)
        setScrollBarPositionFromCornerForVertical(positionFromCorner);
    if (_direction != Direction::VERTICAL)
        setScrollBarPositionFromCornerForHorizontal(positionFromCorner);
}

void ScrollView::setScrollBarPositionFromCornerForVertical(const Vec2& positionFromCorner)
{
    if (_verticalScrollBar)
        _verticalScrollBar->setPositionFromCorner(positionFromCorner);
}

Vec2 ScrollView::getScrollBarPositionFromCornerForVertical() const
{
    return _verticalScrollBar ? _verticalScrollBar->getPositionFromCorner() : Vec2::ZERO;
}

void ScrollView::setScrollBarPositionFromCornerForHorizontal(const Vec2& positionFromCorner)
{
    if (_horizontalScrollBar)
        _horizontalScrollBar->setPositionFromCorner(positionFromCorner);
}

Vec2 ScrollView::getScrollBarPositionFromCornerForHorizontal() const
{
    return _horizontalScrollBar ? _horizontalScrollBar->getPositionFromCorner() : Vec2::ZERO;
}

namespace {

// The bar the getters read: the vertical one, else the horizontal one.
template <class T, class Get>
T readBar(ScrollViewBar* vertical, ScrollViewBar* horizontal, T fallback, Get get)
{
    // The setters below write to both bars, so with two present the vertical one can answer for
    // both.
    if (vertical)
        return get(vertical);
    if (horizontal)
        return get(horizontal);
    return fallback;
}

} // namespace

void ScrollView::setScrollBarWidth(float width)
{
    // The value is stored in the bars alone. With no bar it is lost, and the getter then returns
    // its fallback.
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar})
        if (bar)
            bar->setWidth(width);
}

float ScrollView::getScrollBarWidth() const
{
    return readBar(_verticalScrollBar, _horizontalScrollBar, 0.0f, [](ScrollViewBar* b) { return b->getWidth(); });
}

void ScrollView::setScrollBarColor(const Color3B& color)
{
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar})
        if (bar)
            bar->setColor(color);
}

Color3B ScrollView::getScrollBarColor() const
{
    return readBar(_verticalScrollBar, _horizontalScrollBar, Color3B::WHITE,
                   [](ScrollViewBar* b) { return b->getColor(); });
}

void ScrollView::setScrollBarOpacity(std::uint8_t opacity)
{
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar})
        if (bar)
            bar->setOpacity(opacity);
}

std::uint8_t ScrollView::getScrollBarOpacity() const
{
    return readBar(_verticalScrollBar, _horizontalScrollBar, static_cast<std::uint8_t>(255),
                   [](ScrollViewBar* b) { return b->getOpacity(); });
}

void ScrollView::setScrollBarAutoHideEnabled(bool enabled)
{
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar})
        if (bar)
            bar->setAutoHideEnabled(enabled);
}

bool ScrollView::isScrollBarAutoHideEnabled() const
{
    return readBar(_verticalScrollBar, _horizontalScrollBar, false,
                   [](ScrollViewBar* b) { return b->isAutoHideEnabled(); });
}

void ScrollView::setScrollBarAutoHideTime(float seconds)
{
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar})
        if (bar)
            bar->setAutoHideTime(seconds);
}

float ScrollView::getScrollBarAutoHideTime() const
{
    return readBar(_verticalScrollBar, _horizontalScrollBar, 0.0f,
                   [](ScrollViewBar* b) { return b->getAutoHideTime(); });
}

// ---------------------------------------------------------------- clone

Widget* ScrollView::createCloneInstance()
{
    return create();
}

void ScrollView::copyOwnProperties(Widget* widget)
{
    // A model of another type is ignored entirely, before even the Layout properties are copied.
    auto* model = dynamic_cast<ScrollView*>(widget);
    if (!model)
        return;
    Layout::copyOwnProperties(widget);
    setDirection(model->_direction);
    setInnerContainerPosition(model->getInnerContainerPosition());
    setInnerContainerSize(model->getInnerContainerSize());
    // Taken from the model after the size and position calls above, so these values replace what
    // onSizeChanged() has set.
    _topBoundary = model->_topBoundary;
    _bottomBoundary = model->_bottomBoundary;
    _leftBoundary = model->_leftBoundary;
    _rightBoundary = model->_rightBoundary;
    _pressed = model->_pressed;
    _childFocusCancelOffsetInInch = model->_childFocusCancelOffsetInInch;
    _touchMoveDisplacements = model->_touchMoveDisplacements;
    _touchMoveTimeDeltas = model->_touchMoveTimeDeltas;
    _touchMovePreviousTimestamp = model->_touchMovePreviousTimestamp;
    // The motion is copied with its timing, so a clone made in the middle of a scroll carries on
    // from the same point once it is updated.
    _autoScrolling = model->_autoScrolling;
    _autoScrollAttenuate = model->_autoScrollAttenuate;
    _autoScrollStartPosition = model->_autoScrollStartPosition;
    _autoScrollTargetDelta = model->_autoScrollTargetDelta;
    _autoScrollTotalTime = model->_autoScrollTotalTime;
    _autoScrollAccumulatedTime = model->_autoScrollAccumulatedTime;
    _autoScrollCurrentlyOutOfBoundary = model->_autoScrollCurrentlyOutOfBoundary;
    _autoScrollBraking = model->_autoScrollBraking;
    _autoScrollBrakingStartPosition = model->_autoScrollBrakingStartPosition;
    setInertiaScrollEnabled(model->_inertiaScrollEnabled);
    setBounceEnabled(model->_bounceEnabled);
    // The clone shares the model's listeners, but they are called with the clone as sender.
    _eventCallback = model->_eventCallback;
    _ccEventCallback = model->_ccEventCallback;
    // Has to come before the bar settings below: their setters skip bars that do not exist, so
    // values set earlier would be lost.
    setScrollBarEnabled(model->_scrollBarEnabled);
    if (!_scrollBarEnabled)
        return;
    if (_direction != Direction::HORIZONTAL)
        setScrollBarPositionFromCornerForVertical(model->getScrollBarPositionFromCornerForVertical());
    if (_direction != Direction::VERTICAL)
        setScrollBarPositionFromCornerForHorizontal(model->getScrollBarPositionFromCornerForHorizontal());
    setScrollBarWidth(model->getScrollBarWidth());
    setScrollBarColor(model->getScrollBarColor());
    setScrollBarAutoHideEnabled(model->isScrollBarAutoHideEnabled());
    setScrollBarAutoHideTime(model->getScrollBarAutoHideTime());
}

} // namespace ui
} // namespace ge
