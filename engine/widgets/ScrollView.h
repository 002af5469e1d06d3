#pragma once
// A clipping layout showing a window onto a larger inner container that the
// player drags, flings with inertia and pulls past its edges (it springs
// back), and that code scrolls. Children go into the inner container. A
// child's press becomes a drag once the finger has moved a small physical
// distance along the scroll axis.
#include <cstdint>
#include <deque>
#include <functional>

#include "engine/widgets/Layout.h"

namespace ge {
namespace ui {

class ScrollViewBar;

class ScrollView : public Layout {
public:
    enum class Direction : std::int32_t {
        NONE = 0,
        VERTICAL = 1,
        HORIZONTAL = 2,
        BOTH = 3
    };
    enum class EventType : std::int32_t {
        TOP_REACHED = 0,
        BOTTOM_REACHED = 1,
        LEFT_REACHED = 2,
        RIGHT_REACHED = 3,
        DRAG_MOVED = 4,
        TOP_OVERSCROLL = 5,
        BOTTOM_OVERSCROLL = 6,
        LEFT_OVERSCROLL = 7,
        RIGHT_OVERSCROLL = 8,
        POSITION_CHANGED = 9,
        AUTO_SCROLL_FINISHED = 10
    };
    using ScrollCallback = std::function<void(Ref*, EventType)>;

    static ScrollView* create();
    static Ref* createInstance();
    ~ScrollView() override;

    std::string getDescription() const override { return "ScrollView"; }

    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    Layout* getInnerContainer() const { return _innerContainer; }
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;

    virtual void stopAutoScroll();
    virtual void scrollToBottom(float seconds, bool attenuated);
    virtual void scrollToTop(float seconds, bool attenuated);
    virtual void scrollToLeft(float seconds, bool attenuated);
    virtual void scrollToRight(float seconds, bool attenuated);
    virtual void scrollToTopLeft(float seconds, bool attenuated);
    virtual void scrollToTopRight(float seconds, bool attenuated);
    virtual void scrollToBottomLeft(float seconds, bool attenuated);
    virtual void scrollToBottomRight(float seconds, bool attenuated);
    // Percent 0 shows the top (or left) edge, 100 the bottom (or right) edge.
    // A percent outside 0 to 100 is said once for each end; with bounce on it
    // carries the content past that edge, from where it springs back, and
    // without it is brought to the nearer end (NaN, on either: 0).
    virtual void scrollToPercentVertical(float percent, float seconds, bool attenuated);
    virtual void scrollToPercentHorizontal(float percent, float seconds, bool attenuated);
    virtual void scrollToPercentBothDirection(const Vec2& percent, float seconds, bool attenuated);
    virtual void jumpToBottom();
    virtual void jumpToTop();
    virtual void jumpToLeft();
    virtual void jumpToRight();
    virtual void jumpToTopLeft();
    virtual void jumpToTopRight();
    virtual void jumpToBottomLeft();
    virtual void jumpToBottomRight();
    virtual void jumpToPercentVertical(float percent);
    virtual void jumpToPercentHorizontal(float percent);
    virtual void jumpToPercentBothDirection(const Vec2& percent);
    virtual void addEventListener(const ScrollCallback& callback) { _eventCallback = callback; }
    bool isAutoScrolling() const { return _autoScrolling; }

    void setBounceEnabled(bool enabled) { _bounceEnabled = enabled; }
    bool isBounceEnabled() const { return _bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { _inertiaScrollEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return _inertiaScrollEnabled; }
    void setTouchTotalTimeThreshold(float seconds) { _touchTotalTimeThreshold = seconds; }
    float getTouchTotalTimeThreshold() const { return _touchTotalTimeThreshold; }

    // --- scroll bars
    void setScrollBarEnabled(bool enabled);
    bool isScrollBarEnabled() const { return _scrollBarEnabled; }
    void setScrollBarPositionFromCorner(const Vec2& positionFromCorner);
    void setScrollBarPositionFromCornerForVertical(const Vec2& positionFromCorner);
    Vec2 getScrollBarPositionFromCornerForVertical() const;
    void setScrollBarPositionFromCornerForHorizontal(const Vec2& positionFromCorner);
    Vec2 getScrollBarPositionFromCornerForHorizontal() const;
    void setScrollBarWidth(float width);
    float getScrollBarWidth() const;
    void setScrollBarColor(const Color3B& color);
    Color3B getScrollBarColor() const;
    void setScrollBarOpacity(std::uint8_t opacity);
    std::uint8_t getScrollBarOpacity() const;
    void setScrollBarAutoHideEnabled(bool enabled);
    bool isScrollBarAutoHideEnabled() const;
    void setScrollBarAutoHideTime(float seconds);
    float getScrollBarAutoHideTime() const;
    ScrollViewBar* getVerticalScrollBar() const { return _verticalScrollBar; }
    ScrollViewBar* getHorizontalScrollBar() const { return _horizontalScrollBar; }

    // --- children live in the inner container
    using Layout::addChild;
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    Node* getChildByTag(int tag) const override;
    Node* getChildByName(const std::string& name) const override;
    Vector<Node*>& getChildren() override;
    const Vector<Node*>& getChildren() const override;
    std::size_t getChildrenCount() const override;
    void setLayoutType(Type type) override;
    Type getLayoutType() const override;
    void doLayout() override;

    bool init() override;
    void onEnter() override;
    void update(float dt) override;
    using Layout::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;

    // The distance past an edge of the container moved by addition; (0, 0) inside.
    virtual Vec2 getOverscroll(const Vec2& addition);
    // The clock that times drag samples (milliseconds); null restores the
    // director's frame clock. Tests step it to give releases an exact speed.
    static void setMoveSampleClock(std::int64_t (*clock)());

    // Inches a finger must travel before a child's press becomes a scroll.
    void setChildFocusCancelOffsetInInch(float inches) { _childFocusCancelOffsetInInch = inches; }

protected:
    // The inner container's position, a non-finite axis read as 0.
    Vec2 innerPosition() const;
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;
    ScrollView();

    void initRenderer() override;
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

    virtual void createScrollBars();
    virtual void removeScrollBars();
    virtual void moveContainerBy(const Vec2& delta, bool allowBounceBack);
    virtual void startFling(const Vec2& delta, const Vec2& initialVelocity);
    virtual void dragBy(const Vec2& delta);
    virtual void beginPress(Touch* touch);
    virtual void continuePress(Touch* touch);
    virtual void endPress(Touch* touch);
    virtual float getAutoScrollStopEpsilon() const;

    enum class Side {
        TOP,
        BOTTOM,
        LEFT,
        RIGHT
    };
    bool isOverscrolled(Side side);
    void dispatchScrollEvent(EventType type);
    void dispatchSideEvent(Side side, bool overscroll);
    Vec2 flattenByDirection(const Vec2& vector) const;
    void startAutoScroll(const Vec2& delta, float seconds, bool attenuated);
    void autoScrollTo(const Vec2& destination, float seconds, bool attenuated);
    bool startBounceBack();
    void stepAutoScroll(float dt);
    bool needsBraking();
    bool sampleTouch(Touch* touch, Vec2* delta);
    void recordMoveSample(const Vec2& delta);
    Vec2 releaseVelocity() const;
    void jumpTo(const Vec2& destination);
    // The percent the operation uses (see above); a percent outside 0 to 100
    // is said once, naming the operation and the axis (" x", " y" or "").
    float percentWithin(const char* operation, const char* axis, float percent) const;
    Vec2 percentsWithin(const char* operation, const Vec2& percent) const;
    static bool isZeroOverscroll(const Vec2& v);

    Retained<Layout> _innerContainer;
    Direction _direction = Direction::VERTICAL;
    float _topBoundary = 0.0f;
    float _bottomBoundary = 0.0f;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    bool _pressed = false;
    float _childFocusCancelOffsetInInch = 0.04375f;
    std::deque<Vec2> _touchMoveDisplacements;
    std::deque<float> _touchMoveTimeDeltas;
    std::int64_t _touchMovePreviousTimestamp = 0;
    float _touchTotalTimeThreshold = 0.5f;
    bool _autoScrolling = false;
    bool _autoScrollAttenuate = true;
    Vec2 _autoScrollStartPosition;
    Vec2 _autoScrollTargetDelta;
    float _autoScrollTotalTime = 0.0f;
    float _autoScrollAccumulatedTime = 0.0f;
    bool _autoScrollCurrentlyOutOfBoundary = false;
    bool _autoScrollBraking = false;
    Vec2 _autoScrollBrakingStartPosition;
    bool _inertiaScrollEnabled = true;
    bool _bounceEnabled = false;
    Vec2 _outOfBoundaryAmount;
    bool _outOfBoundaryAmountDirty = true;
    bool _scrollBarEnabled = true;
    Retained<ScrollViewBar> _verticalScrollBar;
    Retained<ScrollViewBar> _horizontalScrollBar;
    ScrollCallback _eventCallback;
};

} // namespace ui
} // namespace ge
