#pragma once
// A window of a given size onto a larger container node: dragging with
// momentum and rubber-band edges, two-finger zoom, clipping to the window,
// and a delegate told of every scroll and zoom.
#include <string>
#include <vector>

#include "engine/actions/ActionTween.h"
#include "engine/foundation/Retained.h"
#include "engine/foundation/Touch.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/scene/Layer.h"

namespace ge {
class Action;
class EventListenerTouchOneByOne;
} // namespace ge

namespace ge::extension {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) {}
    virtual void scrollViewDidZoom(ScrollView* view) {}
};

class ScrollView : public Layer, public ActionTweenDelegate {
public:
    enum class Direction : std::int32_t {
        HORIZONTAL = 0,
        VERTICAL = 1,
        BOTH = 2,
    };
    static constexpr float kBounceDuration = 0.15f;
    static constexpr float kInsetRatio = 0.2f;
    static constexpr float kDeceleration = 0.95f;
    static constexpr float kRubberBand = 0.35f;

    static ScrollView* create(Size size, Node* container = nullptr);
    static ScrollView* create();

    bool init() override;
    virtual bool initWithViewSize(Size size, Node* container = nullptr);

    void setContentOffset(Vec2 offset, bool animated = false);
    Vec2 getContentOffset();
    void setContentOffsetInDuration(Vec2 offset, float duration);
    void stopAnimatedContentOffset();
    void setZoomScale(float scale);
    void setZoomScale(float scale, bool animated);
    float getZoomScale();
    void setZoomScaleInDuration(float scale, float duration);
    void setMinScale(float scale) { _minScale = scale; }
    void setMaxScale(float scale) { _maxScale = scale; }
    Vec2 minContainerOffset();
    Vec2 maxContainerOffset();
    // Whether the view shows the node of its container (false for none).
    bool isNodeVisible(Node* node);
    void pause(Ref* sender);
    void resume(Ref* sender);
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _scrollListener != nullptr; }
    bool isDragging() const { return _dragging; }
    bool isTouchMoved() const { return _touchMoved; }
    bool isBounceable() const { return _bounceable; }
    void setBounceable(bool bounceable) { _bounceable = bounceable; }
    Size getViewSize() const { return _viewSize; }
    void setViewSize(Size size);
    Node* getContainer() { return _container; }
    void setContainer(Node* container);
    Direction getDirection() const { return _direction; }
    virtual void setDirection(Direction direction) { _direction = direction; }
    // Keeps the object that implements a delegate (or a table's data source)
    // alive as long as the view; the view does not own its delegate.
    void setDelegateOwner(Ref* owner);
    Ref* getDelegateOwner() const { return _delegateOwner; }
    ScrollViewDelegate* getDelegate() { return _delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { _delegate = delegate; }
    void updateInset();
    bool isClippingToBounds() const { return _clippingToBounds; }
    void setClippingToBounds(bool clipping) { _clippingToBounds = clipping; }
    bool hasVisibleParents() const;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    void setVisible(bool visible) override;
    void onExit() override;
    void setContentSize(const Size& size) override;
    const Size& getContentSize() const override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    using Node::addChild;
    void addChild(Node* child, int zOrder, int tag) override;
    void addChild(Node* child, int zOrder, const std::string& name) override;
    // Any key: the only tweened value is the zoom.
    void applyTweenValue(float value, const std::string& key) override;

    // The distance a finger must travel before a drag scrolls, in inches.
    static constexpr float kMoveInch = 7.0f / 160.0f;

    ScrollView();
    ~ScrollView() override;

protected:
    void doRemoveAllChildren(bool cleanup) override;
    void doRemoveChild(Node* child, bool cleanup) override;
    void doCleanup() override;
    // Adds the node as the view's child and makes it the container; false,
    // with nothing changed, when the view cannot take it.
    bool takeContainer(Node* container);
    // The view's rectangle in world space.
    Rect getViewRect();
    void relocateContainer(bool animated);
    void deaccelerateScrolling(float dt);
    void performedAnimatedScroll(float dt);
    void stoppedAnimatedScroll(Node* node);
    // Tells the delegate the view scrolled or zoomed. The view is held until
    // the frame ends: a script's handler may take it away while the methods
    // that moved it are still on the stack.
    void notifyDelegate(bool zoomed);
    void onBeforeDraw();
    void onAfterDraw();
    // Lets the container leave out the children outside the view, when it can.
    void clipContainerChildren(bool clip);
    void forgetTouches();

    ScrollViewDelegate* _delegate = nullptr;
    Direction _direction = Direction::BOTH;
    bool _dragging = false;
    Vec2 _contentOffset;
    Retained<Node> _container; // also a child, but kept while scripts remove children
    bool _touchMoved = false;
    Vec2 _maxInset;
    Vec2 _minInset;
    bool _bounceable = false;
    bool _clippingToBounds = false;
    Vec2 _scrollDistance;
    Vec2 _touchPoint;
    float _touchLength = 0;
    std::vector<Retained<Touch>> _touches; // the view forgets them when hidden or taken out
    Size _viewSize;
    float _minScale = 0;
    float _maxScale = 0;
    Rect _parentScissorRect;
    bool _scissorRestored = false;
    EventListenerTouchOneByOne* _scrollListener = nullptr; // held by the dispatcher
    CustomCommand _beforeDrawCommand;
    CustomCommand _afterDrawCommand;
    Action* _animatedScroll = nullptr; // runs on the container
    Ref* _delegateOwner = nullptr; // retained
};

} // namespace ge::extension
