/*
 * Shows a movable container node through a fixed view rectangle: children added to the view are
 * handed to the container, and scrolling means changing the container's position. Touches drag the
 * container with one finger or scale it with two, and lifting a dragging finger starts a glide
 * that runs on the scheduler and ends by easing the container back within its limits. Offset and
 * zoom changes are reported to the delegate, whose handlers may remove the view, so methods that
 * go on after such a call keep the view alive first. Drawing is bracketed by two render commands
 * that set and restore the scissor rectangle. One of the init methods must succeed before use, as
 * scrolling and zooming reach for the container unchecked.
 */
#include "engine/extensions/ScrollView.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionTransform.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/Touch.h"
#include "engine/platform/Device.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/ProtectedNode.h"

namespace ge::extension {

namespace {
// Capacity reserved up front so that the touch list need not grow; it is no limit, which
// onTouchBegan sets for itself.
constexpr int kReservedTouches = 15;
}

// The view comes back autoreleased, so a caller that keeps it must retain it or add it to a
// parent. A null container makes the view build its own; a refused container or a failed layer
// setup gives null.
ScrollView* ScrollView::create(Size size, Node* container)
{
    auto* view = new (std::nothrow) ScrollView();
    if (view && view->initWithViewSize(size, container)) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

ScrollView* ScrollView::create()
{
    auto* view = new (std::nothrow) ScrollView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

ScrollView::ScrollView() = default;

// Gives back the two references retained by hand: the delegate's owner and a scroll action that
// had not finished.
ScrollView::~ScrollView()
{
    if (_delegateOwner)
        _delegateOwner->release();
    if (_animatedScroll)
        _animatedScroll->release();
}

void ScrollView::setDelegateOwner(Ref* owner)
{
    // Retained before the old owner is released, so that setting the same owner again cannot free
    // it in between.
    if (owner)
        owner->retain();
    if (_delegateOwner)
        _delegateOwner->release();
    _delegateOwner = owner;
}

bool ScrollView::init()
{
    return initWithViewSize(Size(200, 200), nullptr);
}

bool ScrollView::initWithViewSize(Size size, Node* container)
{
    if (!Layer::init())
        return false;
    if (!container) {
        // A container that can leave out the children the view does not show.
        container = ProtectedNode::create();
        // The content starts at window size, until setContentSize gives the container another.
        container->setContentSize(Director::getInstance()->getWinSize());
        container->setIgnoreAnchorPointForPosition(false);
        container->setAnchorPoint(Vec2::ZERO);
    }
    if (!takeContainer(container))
        return false;
    setViewSize(size);
    setTouchEnabled(true);
    _touches.reserve(kReservedTouches);
    _delegate = nullptr;
    _bounceable = true;
    _clippingToBounds = true;
    _direction = Direction::BOTH;
    _container->setPosition(Vec2::ZERO);
    _touchLength = 0;
    // With both limits at 1, setZoomScale clamps a request for 2.0 back to 1.0, so zooming has no
    // effect until the limits are moved apart.
    _minScale = _maxScale = 1.0f;
    return true;
}

void ScrollView::setViewSize(Size size)
{
    _viewSize = size;
    // Calls the Node version by name, because this class's own setContentSize resizes the
    // container and not the view.
    Node::setContentSize(size);
}

bool ScrollView::takeContainer(Node* container)
{
    // Goes past this class's addChild, which would hand the new container to the current one as a
    // child.
    Layer::addChild(container, 0, container->getTag());
    // Refused when it has a parent or holds the view (the view itself, or a
    // node above it); an enter handler may also have taken it away again.
    if (container->getParent() != this) {
        log("ScrollView: a container the view cannot take as its child is refused");
        return false;
    }
    // Assigned only after the check, so a refusal leaves the previous container in use.
    _container = container;
    return true;
}

void ScrollView::setContainer(Node* container)
{
    if (!container || container == _container)
        return;
    const KeepAlive keep(this); // the exit handlers of what goes run scripts
    // Holds the old container once takeContainer has put the new one in _container, so that its
    // children can still be removed below.
    const Retained<Node> old = _container;
    clipContainerChildren(false); // the old container's, set again at the next visit
    if (!takeContainer(container))
        return;
    container->setIgnoreAnchorPointForPosition(false);
    container->setAnchorPoint(Vec2::ZERO);
    // The old container, its children and whatever else the view held go.
    if (old)
        old->removeAllChildrenWithCleanup(true);
    // Loops over a copy, since each removal changes _children. The old container is still in this
    // list and leaves the view here.
    const Vector<Node*> children = _children;
    for (Node* child : children)
        if (child != _container)
            Layer::doRemoveChild(child, true);
    setViewSize(_viewSize);
}

void ScrollView::setTouchEnabled(bool enabled)
{
    // Removing the present listener first keeps enabling twice from leaving two listeners that
    // both move the container.
    _eventDispatcher->removeEventListener(_scrollListener);
    _scrollListener = nullptr;
    if (enabled) {
        _scrollListener = EventListenerTouchOneByOne::create();
        // A touch that onTouchBegan accepts goes no further, so nodes beneath the view do not
        // react to the same finger.
        _scrollListener->setSwallowTouches(true);
        _scrollListener->touchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        _scrollListener->touchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        _scrollListener->touchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        _scrollListener->touchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        _eventDispatcher->addNodeOwnListener(_scrollListener, this);
    } else {
        // Without a listener the end of a current touch is not heard, so its state has to be
        // dropped now.
        forgetTouches();
    }
}

// Clears the flags and the list together. A leftover touch would count as one of the two fingers
// of a zoom, and a leftover _touchMoved would make onTouchBegan refuse new touches.
void ScrollView::forgetTouches()
{
    _dragging = false;
    _touchMoved = false;
    _touches.clear();
}

// A hidden or removed view hears no more of its touches, not even their end.
void ScrollView::setVisible(bool visible)
{
    Layer::setVisible(visible);
    if (!visible)
        forgetTouches();
}

void ScrollView::onExit()
{
    Layer::onExit();
    forgetTouches();
}

void ScrollView::doCleanup()
{
    Layer::doCleanup();
    forgetTouches();
}

// Maps the view rectangle into the container's coordinates and tests the node's bounding box
// there, so the node should be a direct child of the container. With offset -100, scale 2 and a
// view 200 wide, the visible span is x 50 to 150.
bool ScrollView::isNodeVisible(Node* node)
{
    if (!node)
        return false;
    const Vec2 offset = getContentOffset();
    const Size size = getViewSize();
    const float scale = getZoomScale();
    const Rect viewRect(-offset.x / scale, -offset.y / scale, size.width / scale, size.height / scale);
    return viewRect.intersectsRect(node->getBoundingBox());
}

void ScrollView::pause(Ref*)
{
    _container->pause();
    for (Node* child : _container->getChildren())
        child->pause();
}

void ScrollView::resume(Ref*)
{
    for (Node* child : _container->getChildren())
        child->resume();
    _container->resume();
}

// Looks at the ancestors only; a node's own flag stays true under a hidden parent, so onTouchBegan
// asks for both.
bool ScrollView::hasVisibleParents() const
{
    for (const Node* parent = getParent(); parent; parent = parent->getParent())
        if (!parent->isVisible())
            return false;
    return true;
}

void ScrollView::setContentOffset(Vec2 offset, bool animated)
{
    if (animated) {
        setContentOffsetInDuration(offset, kBounceDuration);
        return;
    }
    // With bouncing on, the offset is taken as given, which lets a drag pull the content past its
    // limits; relocateContainer brings it back later.
    if (!_bounceable) {
        const Vec2 minOffset = minContainerOffset();
        const Vec2 maxOffset = maxContainerOffset();
        offset.x = std::max(minOffset.x, std::min(maxOffset.x, offset.x));
        offset.y = std::max(minOffset.y, std::min(maxOffset.y, offset.y));
    }
    _container->setPosition(offset);
    notifyDelegate(false);
}

Vec2 ScrollView::getContentOffset()
{
    return _container->getPosition();
}

void ScrollView::setContentOffsetInDuration(Vec2 offset, float duration)
{
    // Ends a running animation first, so that _animatedScroll holds one action and one reference
    // at a time.
    stopAnimatedContentOffset();
    FiniteTimeAction* move = MoveTo::create(duration, offset);
    FiniteTimeAction* done = CallFuncN::create([this](Node* node) { stoppedAnimatedScroll(node); });
    _animatedScroll = Sequence::createWithTwoActions(move, done);
    // Kept for stopAnimatedContentOffset, which needs a valid pointer to stop the action early.
    // The reference is given back there or in stoppedAnimatedScroll, whichever comes first.
    _animatedScroll->retain();
    _container->runAction(_animatedScroll);
    // The move action sets the container's position without going through setContentOffset, so a
    // scheduled callback reports the progress to the delegate.
    schedule(static_cast<SEL_SCHEDULE>(&ScrollView::performedAnimatedScroll));
}

void ScrollView::stopAnimatedContentOffset()
{
    // A stopped sequence does not reach its closing callback, so the release and unscheduling that
    // callback would do are done here. With no animation running, nothing happens and the delegate
    // hears nothing.
    if (_animatedScroll) {
        _container->stopAction(_animatedScroll);
        _animatedScroll->release();
        _animatedScroll = nullptr;
        unschedule(static_cast<SEL_SCHEDULE>(&ScrollView::performedAnimatedScroll));
        notifyDelegate(false);
    }
}

void ScrollView::performedAnimatedScroll(float)
{
    // A drag reports its own moves through setContentOffset, so the progress reports stop.
    if (_dragging) {
        unschedule(static_cast<SEL_SCHEDULE>(&ScrollView::performedAnimatedScroll));
        return;
    }
    notifyDelegate(false);
}

void ScrollView::stoppedAnimatedScroll(Node*)
{
    unschedule(static_cast<SEL_SCHEDULE>(&ScrollView::performedAnimatedScroll));
    // The field is cleared before the delegate is told, so a handler that starts another animated
    // scroll finds no old one to stop.
    if (_animatedScroll) {
        _animatedScroll->release();
        _animatedScroll = nullptr;
    }
    notifyDelegate(false);
}

void ScrollView::notifyDelegate(bool zoomed)
{
    if (!_delegate)
        return;
    // The handler may drop the last reference to the view while callers further up the stack still
    // use it; this holds it until the frame is over.
    KeepAlive::untilFrameEnd(this);
    if (zoomed)
        _delegate->scrollViewDidZoom(this);
    else
        _delegate->scrollViewDidScroll(this);
}

float ScrollView::getZoomScale()
{
    return _container->getScale();
}

void ScrollView::setZoomScale(float scale)
{
    // Compared after clamping: a scale outside the limits that lands on the
    // current one is no zoom.
    scale = std::max(_minScale, std::min(_maxScale, scale));
    if (_container->getScale() == scale)
        return;
    const KeepAlive keep(this); // the zoom handler may take this view away
    Vec2 centre;
    // A zero _touchLength means no pinch has set a centre, so the zoom is about the middle of the
    // view.
    if (_touchLength == 0.0f)
        centre = convertToWorldSpace(Vec2(_viewSize.width * 0.5f, _viewSize.height * 0.5f));
    else
        centre = _touchPoint;
    // Finds which content point lies under the centre, scales, then measures how far that point
    // has moved. With view and container at the world origin, anchor zero and centre x 100, going
    // from scale 1 to 2 puts the point at 200; the offset is -100 and the container moves to x
    // -100.
    const Vec2 oldCentre = _container->convertToNodeSpace(centre);
    _container->setScale(scale);
    const Vec2 newCentre = _container->convertToWorldSpace(oldCentre);
    const Vec2 offset = centre - newCentre;
    // A zoom step tells the delegate twice: of the zoom here, before the position is corrected,
    // and of the scroll from setContentOffset.
    notifyDelegate(true);
    setContentOffset(_container->getPosition() + offset);
}

void ScrollView::setZoomScale(float scale, bool animated)
{
    if (animated)
        setZoomScaleInDuration(scale, kBounceDuration);
    else
        setZoomScale(scale);
}

void ScrollView::setZoomScaleInDuration(float scale, float duration)
{
    if (duration <= 0) {
        setZoomScale(scale);
        return;
    }
    // The tween passes its values to applyTweenValue; a scale equal to the current one starts no
    // action.
    if (scale != getZoomScale())
        runAction(ActionTween::create(duration, "zoomScale", getZoomScale(), scale));
}

// Ignores the key and sends each tween value through setZoomScale, so an animated zoom gets the
// same clamping, centring and delegate calls as a direct one.
void ScrollView::applyTweenValue(float value, const std::string&)
{
    setZoomScale(value);
}

// The position at which the content's left and bottom edges meet those of the view. The anchor
// shifts it: a scaled width of 400 with anchor 0.5 gives x 200, with anchor 0 it gives 0.
Vec2 ScrollView::maxContainerOffset()
{
    const Vec2 anchor = _container->isIgnoreAnchorPointForPosition() ? Vec2::ZERO : _container->getAnchorPoint();
    const float w = _container->getContentSize().width * _container->getScaleX();
    const float h = _container->getContentSize().height * _container->getScaleY();
    return Vec2(anchor.x * w, anchor.y * h);
}

// The position at which the content's right and top edges meet those of the view. A view 200 wide
// over content 500 wide gives x -300 with anchor 0, and -50 with anchor 0.5.
Vec2 ScrollView::minContainerOffset()
{
    const Vec2 anchor = _container->isIgnoreAnchorPointForPosition() ? Vec2::ZERO : _container->getAnchorPoint();
    const float w = _container->getContentSize().width * _container->getScaleX();
    const float h = _container->getContentSize().height * _container->getScaleY();
    return Vec2(_viewSize.width - (1 - anchor.x) * w, _viewSize.height - (1 - anchor.y) * h);
}

// Widens the offset limits by a share of the view size on each side. The glide uses these wider
// limits while bouncing is on, so it can overshoot before it is pulled back.
void ScrollView::updateInset()
{
    if (!_container)
        return;
    _maxInset = maxContainerOffset();
    _maxInset = Vec2(_maxInset.x + _viewSize.width * kInsetRatio, _maxInset.y + _viewSize.height * kInsetRatio);
    _minInset = minContainerOffset();
    _minInset = Vec2(_minInset.x - _viewSize.width * kInsetRatio, _minInset.y - _viewSize.height * kInsetRatio);
}

void ScrollView::relocateContainer(bool animated)
{
    const Vec2 oldPoint = _container->getPosition();
    const Vec2 minOffset = minContainerOffset();
    const Vec2 maxOffset = maxContainerOffset();
    Vec2 point = oldPoint;
    // An axis the view does not scroll keeps its position. The maximum is applied last and wins
    // when the content is smaller than the view: view 200 and content 100 give minimum 100 and
    // maximum 0, so x becomes 0.
    if (_direction != Direction::VERTICAL)
        point.x = std::min(std::max(point.x, minOffset.x), maxOffset.x);
    if (_direction != Direction::HORIZONTAL)
        point.y = std::min(std::max(point.y, minOffset.y), maxOffset.y);
    // A container already within its limits starts no animation and causes no delegate call.
    if (point.y != oldPoint.y || point.x != oldPoint.x)
        setContentOffset(point, animated);
}

void ScrollView::deaccelerateScrolling(float)
{
    // A new finger on the view takes over from the glide.
    if (_dragging) {
        unschedule(static_cast<SEL_SCHEDULE>(&ScrollView::deaccelerateScrolling));
        return;
    }
    const KeepAlive keep(this); // the scroll handler may take this view away
    _container->setPosition(_container->getPosition() + _scrollDistance);
    const Vec2 maxLimit = _bounceable ? _maxInset : maxContainerOffset();
    const Vec2 minLimit = _bounceable ? _minInset : minContainerOffset();
    _scrollDistance = _scrollDistance * kDeceleration;
    // Sets the position just reached once more, this time through the path that clamps it when
    // bouncing is off and tells the delegate.
    setContentOffset(_container->getPosition());

    // Read again, because clamping or the scroll handler may have moved the container.
    const Vec2 at = _container->getPosition();
    // The glide counts as over once the step is at most one point on both axes; as the step only
    // shrinks towards zero, waiting for an exact stop would drag on.
    const bool slow = std::fabs(_scrollDistance.x) <= 1 && std::fabs(_scrollDistance.y) <= 1;
    const bool pastY = _direction != Direction::HORIZONTAL && (at.y >= maxLimit.y || at.y <= minLimit.y);
    const bool pastX = _direction != Direction::VERTICAL && (at.x >= maxLimit.x || at.x <= minLimit.x);
    if (slow || pastY || pastX) {
        unschedule(static_cast<SEL_SCHEDULE>(&ScrollView::deaccelerateScrolling));
        relocateContainer(true);
    }
}

// The view's rectangle in world coordinates, used for touch tests and the scissor. The size comes
// from multiplying the scales up the parent chain, so rotation plays no part in it.
Rect ScrollView::getViewRect()
{
    Vec2 origin = convertToWorldSpace(Vec2::ZERO);
    float scaleX = getScaleX();
    float scaleY = getScaleY();
    for (Node* parent = _parent; parent; parent = parent->getParent()) {
        scaleX *= parent->getScaleX();
        scaleY *= parent->getScaleY();
    }
    // Under a negative scale the origin is the right edge, so it is moved to the left one and the
    // width made positive. Origin 300, width 200 and scale -1 give a rectangle from 100 to 300.
    if (scaleX < 0) {
        origin.x += _viewSize.width * scaleX;
        scaleX = -scaleX;
    }
    if (scaleY < 0) {
        origin.y += _viewSize.height * scaleY;
        scaleY = -scaleY;
    }
    return Rect(origin.x, origin.y, _viewSize.width * scaleX, _viewSize.height * scaleY);
}

bool ScrollView::onTouchBegan(Touch* touch, Event*)
{
    if (!touch || !isVisible() || !hasVisibleParents())
        return false;
    const Rect frame = getViewRect();
    // Once a drag has passed its threshold, further fingers are turned away, so a scroll does not
    // change into a zoom halfway.
    if (_touches.size() > 2 || _touchMoved || !frame.containsPoint(touch->getLocation()))
        return false;
    if (std::find(_touches.begin(), _touches.end(), touch) == _touches.end())
        _touches.push_back(touch);
    if (_touches.size() == 1) {
        _touchPoint = convertTouchToNodeSpace(touch);
        _touchMoved = false;
        _dragging = true;
        // Clears the speed left from an earlier glide, so that a tap does not send the content off
        // again.
        _scrollDistance = Vec2::ZERO;
        _touchLength = 0;
    } else if (_touches.size() == 2) {
        _touchPoint = (convertTouchToNodeSpace(_touches[0]) + convertTouchToNodeSpace(_touches[1])) * 0.5f;
        // Measured in the container's coordinates, as onTouchMoved does, so the two lengths can be
        // compared. Clearing _dragging below switches from scrolling to zooming.
        _touchLength =
            _container->convertTouchToNodeSpace(_touches[0]).distance(_container->convertTouchToNodeSpace(_touches[1]));
        _dragging = false;
    }
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*)
{
    if (!isVisible() || std::find(_touches.begin(), _touches.end(), touch) == _touches.end())
        return;
    if (_touches.size() == 1 && _dragging) {
        const Vec2 newPoint = convertTouchToNodeSpace(_touches[0]);
        Vec2 move = newPoint - _touchPoint;
        const Vec2 at = _container->getPosition();
        const Vec2 minOffset = minContainerOffset();
        const Vec2 maxOffset = maxContainerOffset();
        const bool outsideX = at.x < minOffset.x || at.x > maxOffset.x;
        const bool outsideY = at.y < minOffset.y || at.y > maxOffset.y;
        // Serves the start threshold alone: the movement along the scrolling axis, or its full
        // length when both axes scroll.
        float distance = 0;
        switch (_direction) {
        case Direction::VERTICAL: distance = move.y; break;
        case Direction::HORIZONTAL: distance = move.x; break;
        default: distance = std::sqrt(move.x * move.x + move.y * move.y); break;
        }
        // Content already past a limit follows the finger by a fraction of its movement, which is
        // felt as resistance.
        if (_direction != Direction::VERTICAL && outsideX)
            move.x *= kRubberBand;
        if (_direction != Direction::HORIZONTAL && outsideY)
            move.y *= kRubberBand;

        if (!_touchMoved) {
            GLView* view = Director::getInstance()->getOpenGLView();
            const float viewScale = view ? (view->getScaleX() + view->getScaleY()) / 2 : 1.0f;
            const int dpi = Device::getDPI();
            // Converts points to pixels and then to inches, so the threshold is the same finger
            // travel on any screen: 10 points at view scale 2 on 160 dpi make 0.125 inch. Without
            // a usable dpi the movement counts as one inch.
            const float inches = dpi > 0 ? std::fabs(distance * viewScale / static_cast<float>(dpi)) : 1.0f;
            // _touchPoint stays at the start, so slow small movements add up until they pass the
            // threshold.
            if (inches < kMoveInch)
                return;
            // The step that passes the threshold only starts the drag.
            move = Vec2::ZERO;
        }
        _touchPoint = newPoint;
        _touchMoved = true;
        if (_dragging) {
            if (_direction == Direction::VERTICAL)
                move.x = 0;
            else if (_direction == Direction::HORIZONTAL)
                move.y = 0;
            // Stored as the first step of the glide should the finger lift now.
            _scrollDistance = move;
            setContentOffset(_container->getPosition() + move);
        }
    } else if (_touches.size() == 2 && !_dragging && _touchLength != 0.0f) {
        const float length =
            _container->convertTouchToNodeSpace(_touches[0]).distance(_container->convertTouchToNodeSpace(_touches[1]));
        // The starting length stays fixed and the current one shrinks as the container grows, so
        // the result settles. Fingers going from 100 to 200 apart at scale 1 ask for 1 * 200 / 100
        // = 2; at scale 2 the same fingers measure 100, and 2 * 100 / 100 is still 2.
        setZoomScale(getZoomScale() * length / _touchLength);
    }
}

void ScrollView::onTouchEnded(Touch* touch, Event*)
{
    // An ended touch is forgotten even by a view hidden through a parent.
    auto it = std::find(_touches.begin(), _touches.end(), touch);
    if (it == _touches.end())
        return;
    // Tested before the touch is erased, so a size of 1 means the last finger is lifting; the
    // glide then continues with _scrollDistance.
    if (_touches.size() == 1 && _touchMoved && isVisible())
        schedule(static_cast<SEL_SCHEDULE>(&ScrollView::deaccelerateScrolling));
    _touches.erase(it);
    if (_touches.empty()) {
        _dragging = false;
        _touchMoved = false;
    }
}

// Forgets the touch as an ended one, but starts no glide.
void ScrollView::onTouchCancelled(Touch* touch, Event*)
{
    auto it = std::find(_touches.begin(), _touches.end(), touch);
    if (it != _touches.end())
        _touches.erase(it);
    if (_touches.empty()) {
        _dragging = false;
        _touchMoved = false;
    }
}

// Sizes the content, not the view, which setViewSize handles. The insets depend on the content
// size and are worked out again; before a container exists the call does nothing.
void ScrollView::setContentSize(const Size& size)
{
    if (_container) {
        _container->setContentSize(size);
        updateInset();
    }
}

const Size& ScrollView::getContentSize() const
{
    // Until the container is set, the view's own size stands in.
    return _container ? _container->getContentSize() : Node::getContentSize();
}

// Children go into the container so that they scroll with it. The container itself is the
// exception, as it would otherwise be added to itself.
void ScrollView::addChild(Node* child, int zOrder, int tag)
{
    if (_container != child)
        _container->addChild(child, zOrder, tag);
    else
        Layer::addChild(child, zOrder, tag);
}

void ScrollView::addChild(Node* child, int zOrder, const std::string& name)
{
    if (_container != child)
        _container->addChild(child, zOrder, name);
    else
        Layer::addChild(child, zOrder, name);
}

void ScrollView::doRemoveAllChildren(bool cleanup)
{
    // Everything goes but the container, which the view goes on using.
    if (_container)
        _container->removeAllChildrenWithCleanup(cleanup);
    // A copy, because removal changes _children during the loop.
    const Vector<Node*> children = _children;
    for (Node* child : children)
        if (child != _container)
            Layer::doRemoveChild(child, cleanup);
}

// The counterpart of addChild: the container is removed from the view, anything else is looked for
// inside the container.
void ScrollView::doRemoveChild(Node* child, bool cleanup)
{
    if (!_container)
        return;
    if (_container == child)
        Layer::doRemoveChild(child, cleanup);
    else
        _container->removeChild(child, cleanup);
}

void ScrollView::clipContainerChildren(bool clip)
{
    // Only a ProtectedNode can skip children outside the view; with another container they are all
    // visited and the scissor alone cuts them off.
    if (auto* container = dynamic_cast<ProtectedNode*>(_container.get()))
        container->setChildrenClip(clip ? std::optional<Rect>(Rect(0, 0, _viewSize.width, _viewSize.height))
                                        : std::nullopt);
}

// Runs when the renderer reaches the command, not during visit, so the scissor state read here is
// the one in force at drawing time.
void ScrollView::onBeforeDraw()
{
    if (!_clippingToBounds)
        return;
    _scissorRestored = false;
    const Rect frame = getViewRect();
    GLView* view = Director::getInstance()->getOpenGLView();
    if (!view || view->getVR())
        return;
    if (view->isScissorEnabled()) {
        _scissorRestored = true;
        _parentScissorRect = view->getScissorRect();
        // Inside another clipping view, only the overlap may be drawn: an outer span of 0 to 200
        // and a view span of 100 to 300 leave 100 to 200. The outer rectangle was saved for
        // onAfterDraw.
        if (frame.intersectsRect(_parentScissorRect)) {
            const float x = std::max(frame.getMinX(), _parentScissorRect.getMinX());
            const float y = std::max(frame.getMinY(), _parentScissorRect.getMinY());
            const float xx = std::min(frame.getMaxX(), _parentScissorRect.getMaxX());
            const float yy = std::min(frame.getMaxY(), _parentScissorRect.getMaxY());
            view->setScissorInPoints(x, y, xx - x, yy - y);
        }
    } else {
        glEnable(GL_SCISSOR_TEST);
        view->setScissorInPoints(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    }
}

// Must leave early under the same conditions as onBeforeDraw, or it would undo a scissor that was
// not set. An outer clip gets its rectangle back; otherwise the test is switched off.
void ScrollView::onAfterDraw()
{
    if (!_clippingToBounds)
        return;
    GLView* view = Director::getInstance()->getOpenGLView();
    if (!view || view->getVR())
        return;
    if (_scissorRestored)
        view->setScissorInPoints(_parentScissorRect.origin.x, _parentScissorRect.origin.y,
                                 _parentScissorRect.size.width, _parentScissorRect.size.height);
    else
        glDisable(GL_SCISSOR_TEST);
}

void ScrollView::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!isVisible())
        return;
    clipContainerChildren(_clippingToBounds);
    // The commands are members because the renderer is given their addresses and runs them after
    // visit has returned. They go in before and after the children's commands, so the scissor is
    // set before those draw and restored afterwards.
    _beforeDrawCommand.init(_globalZOrder);
    _beforeDrawCommand.func = [this] { onBeforeDraw(); };
    renderer->addCommand(&_beforeDrawCommand, this);
    Layer::visit(renderer, parentTransform, parentFlags);
    _afterDrawCommand.init(_globalZOrder);
    _afterDrawCommand.func = [this] { onAfterDraw(); };
    renderer->addCommand(&_afterDrawCommand, this);
}

} // namespace ge::extension
