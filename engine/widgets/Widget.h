#pragma once
// The base of every UI element: a node with protected children (its
// renderers) that adds enabled/bright/highlighted states, a size model that
// may follow the parent (percent), the renderer (ignore-size) or a layout
// component, flipping, per-kind layout parameters, touch handling with
// hand-up to ancestors, keyboard focus and cloning.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/foundation/Retained.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/scene/ProtectedNode.h"

namespace ge {

class Camera;
class EventListenerTouchOneByOne;
class Event;
class GLProgramState;
class Touch;

namespace ui {

class LayoutComponent;
class LayoutParameter;
class Scale9Sprite;

// What the image widgets' file getters answer.
struct RenderFile {
    std::int32_t type = 0;
    std::string file;
    std::string plist;
};

// What a layout manager asks of a child.
class LayoutParameterProtocol {
public:
    virtual ~LayoutParameterProtocol() = default;
    virtual LayoutParameter* getLayoutParameter() const = 0;
};

class Widget : public ProtectedNode, public LayoutParameterProtocol {
public:
    enum class FocusDirection : std::int32_t {
        LEFT = 0,
        RIGHT = 1,
        UP = 2,
        DOWN = 3
    };
    enum class PositionType : std::int32_t {
        ABSOLUTE = 0,
        PERCENT = 1
    };
    enum class SizeType : std::int32_t {
        ABSOLUTE = 0,
        PERCENT = 1
    };
    enum class TouchEventType : std::int32_t {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELED = 3
    };
    enum class TextureResType : std::int32_t {
        LOCAL = 0,
        PLIST = 1
    };
    enum class BrightStyle : std::int32_t {
        NONE = -1,
        NORMAL = 0,
        HIGHLIGHT = 1
    };

    using TouchCallback = std::function<void(Ref*, TouchEventType)>;
    using ClickCallback = std::function<void(Ref*)>;
    using StudioEventCallback = std::function<void(Ref*, int)>;
    using FocusChangedCallback = std::function<void(Widget*, Widget*)>;
    using NextFocusCallback = std::function<Widget*(FocusDirection)>;

    static Widget* create();
    ~Widget() override;

    std::string getDescription() const override { return "Widget"; }

    // --- state
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    void setBright(bool bright);
    bool isBright() const { return _bright; }
    void setBrightStyle(BrightStyle style);
    BrightStyle getBrightStyle() const { return _brightStyle; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlight; }

    // --- touch
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }
    void addTouchEventListener(const TouchCallback& callback) { _touchEventCallback = callback; }
    void addClickEventListener(const ClickCallback& callback) { _clickEventListener = callback; }
    virtual void addStudioEventListener(const StudioEventCallback& callback) { _ccEventCallback = callback; }
    virtual bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const;
    bool isClippingParentContainsPoint(const Vec2& point);
    bool isAffectedByClipping() const { return _affectByClipping; }
    void propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    // --- flipping and scale (a flip is the sign of the node's scale)
    virtual void setFlippedX(bool flipped);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flipped);
    virtual bool isFlippedY() const { return _flippedY; }
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    float getScale() const override { return getScaleX(); }

    // --- size and position
    void setContentSize(const Size& size) override;
    virtual void setSize(const Size& size) { setContentSize(size); }
    virtual void setSizePercent(const Vec2& percent);
    const Vec2& getSizePercent();
    void setSizeType(SizeType type);
    SizeType getSizeType() const { return _sizeType; }
    const Size& getCustomSize() const { return _customSize; }
    virtual Size getLayoutSize() const { return _contentSize; }
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    using ProtectedNode::setPosition;
    void setPosition(const Vec2& position) override;
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent();
    void setPositionType(PositionType type);
    PositionType getPositionType() const { return _positionType; }
    void updateSizeAndPosition();
    void updateSizeAndPosition(const Size& parentSize);
    void setUnifySizeEnabled(bool enabled) { _unifySize = enabled; }
    bool isUnifySizeEnabled() const { return _unifySize; }
    void setLayoutComponentEnabled(bool enabled) { _usingLayoutComponent = enabled; }
    bool isLayoutComponentEnabled() const { return _usingLayoutComponent; }
    virtual Node* getVirtualRenderer() { return this; }
    virtual Size getVirtualRendererSize() const { return _contentSize; }

    float getLeftBoundary() const;
    float getBottomBoundary() const;
    float getRightBoundary() const { return getLeftBoundary() + _contentSize.width; }
    float getTopBoundary() const { return getBottomBoundary() + _contentSize.height; }
    Vec2 getWorldPosition() const;

    // --- layout parameters: one per kind, the last set is the current one
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter() const override;

    // --- tags and names
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }
    void setCallbackName(const std::string& name) { _callbackName = name; }
    const std::string& getCallbackName() const { return _callbackName; }
    void setCallbackType(const std::string& type) { _callbackType = type; }
    const std::string& getCallbackType() const { return _callbackType; }

    // --- focus
    bool isFocused() const { return _focused; }
    void setFocused(bool focused);
    bool isFocusEnabled() const { return _focusEnabled; }
    void setFocusEnabled(bool enabled) { _focusEnabled = enabled; }
    void requestFocus();
    static Widget* getCurrentFocusedWidget();
    static void enableDpadNavigation(bool enable);
    // Whether arrow keys move focus now (a controller exists and is on).
    static bool isDpadNavigationEnabled();
    void dispatchFocusEvent(Widget* widgetLoseFocus, Widget* widgetGetFocus);
    void onFocusChange(Widget* widgetLostFocus, Widget* widgetGetFocus);
    virtual Widget* findNextFocusedWidget(FocusDirection direction, Widget* current);
    FocusChangedCallback onFocusChanged;
    NextFocusCallback onNextFocusedWidget;

    // --- clone
    Widget* clone();

    // --- node overrides
    bool init() override;
    void onEnter() override;
    void onExit() override;
    using ProtectedNode::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

    // The parent when it is a widget.
    Widget* getParentWidget() const;

    // The directional key codes the controller turns into focus moves.
    static constexpr int KEY_DPAD_LEFT = 159;
    static constexpr int KEY_DPAD_RIGHT = 160;
    static constexpr int KEY_DPAD_UP = 161;
    static constexpr int KEY_DPAD_DOWN = 162;

protected:
    Widget();

    virtual void onSizeChanged();
    virtual void initRenderer() {}
    virtual void onNormalStateEntered() {}
    virtual void onPressedStateEntered() {}
    virtual void onDisabledStateEntered() {}
    virtual void fireReleaseEvent();
    virtual void fireCancelEvent();
    void firePressEvent();
    void fireMoveEvent();
    virtual void adaptRenderers() {}
    virtual Widget* createCloneInstance();
    virtual void copyOwnProperties(Widget* model) {}
    virtual void cloneChildrenFrom(Widget* model);
    void copyProperties(Widget* model);
    // A focus search that moves focus to `gaining` raises the focus event
    // through this and answers what it returns: `gaining`, or null when the
    // listeners took it out of its tree (one may hand focus on and remove
    // it). The search's answer is stored and handed to scripts after it.
    Widget* moveFocusForSearch(Widget* losing, Widget* gaining);

    void fitContentSizeToRenderer(const Size& rendererSize);
    // The first texture loaded gives the custom size while none is set.
    void adoptFirstTextureSize(const Size& textureSize);
    // Loads a sprite frame name or an image file into a nine-slice renderer;
    // an empty name clears it.
    static void loadRendererTexture(Scale9Sprite* renderer, const std::string& file, TextureResType type);
    // Shows the model renderer's frame, when it has a sprite; says whether it did.
    static bool copyRendererFrame(Scale9Sprite* renderer, const Scale9Sprite* model);
    void refreshDisplayedColor();
    GLProgramState* getNormalProgramState() const;
    GLProgramState* getGrayProgramState() const;
    // The size percents refer to: the parent widget's size, else the parent node's.
    Size referenceSize() const;
    LayoutComponent* ensureLayoutComponent();

    bool _usingLayoutComponent = false;
    bool _unifySize = false;
    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlight = false;
    bool _affectByClipping = false;
    bool _ignoreSize = false;
    bool _propagateTouchEvents = true;
    BrightStyle _brightStyle = BrightStyle::NONE;
    SizeType _sizeType = SizeType::ABSOLUTE;
    PositionType _positionType = PositionType::ABSOLUTE;
    int _actionTag = 0;
    Size _customSize;
    Vec2 _sizePercent;
    Vec2 _positionPercent;
    bool _hitted = false;
    Retained<Camera> _hittedByCamera;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    bool _flippedX = false;
    bool _flippedY = false;
    std::map<int, LayoutParameter*> _layoutParameterDictionary; // retained
    int _layoutParameterType = 0;
    bool _focused = false;
    bool _focusEnabled = true;
    TouchCallback _touchEventCallback;
    ClickCallback _clickEventListener;
    StudioEventCallback _ccEventCallback;
    std::string _callbackType;
    std::string _callbackName;

private:
    class FocusNavigationController;
    void releaseTouchAndFocusState();
    // Every widget ancestor enabled and every ancestor node visible.
    bool ancestorsAllowPress() const;
};

} // namespace ui
} // namespace ge
