/*
 * Gives a layout manager a narrow view of the container, its size, child list and a request for a
 * new pass, while the rest of the class holds the state for clipping, background and focus.
 * Accessors defined here only read or write fields, and the work that touches nodes or the
 * renderer is defined out of line. A dirty flag joins the two halves: it starts raised,
 * requestDoLayout raises it again, and isLayoutDirty reports it. The focus helpers pass child
 * indices among themselves, so such an index holds good only while the child list is unchanged.
 */
#pragma once
// The container widget: places its widget children through a layout manager
// chosen by its type, clips them to its rectangle (stencil or scissor),
// paints a background (colour, gradient, nine-slice image) and steers
// keyboard focus among its children. Layout passes run lazily before drawing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/widgets/Widget.h"

namespace ge {

class DrawNode;
class LayerColor;
class LayerGradient;
class StencilStateManager;

namespace ui {

class LayoutManager;
class Scale9Sprite;

// How a layout manager sees the layout it places.
class LayoutProtocol {
public:
    // Virtual so that an implementer can be destroyed through a pointer to this interface.
    virtual ~LayoutProtocol() = default;
    virtual LayoutManager* createLayoutManager() = 0;
    virtual Size getLayoutContentSize() const = 0;
    // The elements are plain nodes, so a manager has to check which of them are widgets before
    // using widget features.
    virtual const Vector<Node*>& getLayoutElements() const = 0;
    virtual void doLayout() = 0;
};

class Layout : public Widget, public LayoutProtocol {
public:
    // The numbers are spelled out, so inserting or reordering entries does not silently change the
    // meaning of a value kept as an integer.
    enum class Type : std::int32_t {
        ABSOLUTE = 0,
        VERTICAL = 1,
        HORIZONTAL = 2,
        RELATIVE = 3
    };
    enum class ClippingType : std::int32_t {
        STENCIL = 0,
        SCISSOR = 1
    };
    enum class BackGroundColorType : std::int32_t {
        NONE = 0,
        SOLID = 1,
        GRADIENT = 2
    };

    static Layout* create();
    static Ref* createInstance();
    // Defined out of line because _stencilStateManager points to a type that is only declared in
    // this header, and unique_ptr needs the complete type to delete it.
    ~Layout() override;

    std::string getDescription() const override { return "Layout"; }

    // --- children (every change marks the layout dirty)
    using Widget::addChild;
    // The using line above keeps the base class overloads reachable; without it these overrides
    // would hide every addChild they do not redeclare.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;

    // --- clipping
    virtual void setClippingEnabled(bool enabled);
    virtual bool isClippingEnabled() const { return _clippingEnabled; }
    void setClippingType(ClippingType type);
    ClippingType getClippingType() const { return _clippingType; }

    // --- layout
    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return _layoutType; }
    virtual void forceDoLayout();
    // Only raises the flag and moves nothing, so several requests in a row cost no more than one.
    // Callers that need positions at once must not rely on this call alone.
    virtual void requestDoLayout() { _doLayoutDirty = true; }
    bool isLayoutDirty() const { return _doLayoutDirty; }
    void doLayout() override;
    LayoutManager* createLayoutManager() override;
    Size getLayoutContentSize() const override { return _contentSize; }
    // Hands out the live child list, not a copy. Adding or removing children while walking it can
    // invalidate the walk.
    const Vector<Node*>& getLayoutElements() const override { return _children; }

    // --- background colour
    void setBackGroundColorType(BackGroundColorType type);
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color);
    // The gradient's two ends are stored apart from the solid colour, so each getter answers for
    // its own mode whichever type is active.
    void setBackGroundColor(const Color3B& startColor, const Color3B& endColor);
    const Color3B& getBackGroundColor() const { return _cColor; }
    const Color3B& getBackGroundStartColor() const { return _gStartColor; }
    const Color3B& getBackGroundEndColor() const { return _gEndColor; }
    void setBackGroundColorOpacity(std::uint8_t opacity);
    std::uint8_t getBackGroundColorOpacity() const { return _cOpacity; }
    void setBackGroundColorVector(const Vec2& vector);
    const Vec2& getBackGroundColorVector() const { return _alongVector; }

    // --- background image
    void setBackGroundImage(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void removeBackGroundImage();
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return _backGroundScale9Enabled; }
    void setBackGroundImageCapInsets(const Rect& capInsets);
    const Rect& getBackGroundImageCapInsets() const { return _backGroundImageCapInsets; }
    void setBackGroundImageColor(const Color3B& color);
    const Color3B& getBackGroundImageColor() const { return _backGroundImageColor; }
    void setBackGroundImageOpacity(std::uint8_t opacity);
    std::uint8_t getBackGroundImageOpacity() const { return _backGroundImageOpacity; }
    const Size& getBackGroundImageTextureSize() const { return _backGroundImageTextureSize; }
    RenderFile getRenderFile() const;

    // --- focus among the children
    void setLoopFocus(bool loop) { _loopFocus = loop; }
    bool isLoopFocus() const { return _loopFocus; }
    void setPassFocusToChild(bool pass) { _passFocusToChild = pass; }
    bool isPassFocusToChild() const { return _passFocusToChild; }
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
    // Picks the child index that receives focus entering the layout.
    std::function<int(FocusDirection, Widget*)> onPassFocusToChild;

    // --- node overrides
    bool init() override;
    void onEnter() override;
    void onExit() override;
    using Widget::visit;
    // As with addChild, the using line above stops this override from hiding the other visit
    // overloads.
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    // The default for applyChildren is chosen by the static type of the caller's pointer, so it
    // must stay equal to the default in the base class.
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

    // The scissor rectangle in world points, clipped by enclosing clipping layouts.
    const Rect& getClippingRect();

protected:
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;
    // Protected, so outside code obtains a layout through the static creators while derived
    // classes can still construct their base.
    Layout();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

    void supplyLayoutParameter(Widget* widget);

    // --- focus search (LayoutFocus.cpp)
    Widget* handFocusToChild(FocusDirection direction, Widget* current);
    void chooseFocusSearch(FocusDirection direction, Widget* base);
    // Returns an index into the children, which widgetChildFrom takes to get back to a widget.
    int nearestFocusableChildIndex(FocusDirection direction, Widget* base);
    int farthestFocusableChildIndex(FocusDirection direction, Widget* base);
    float nearestFocusableDistance(Widget* base);
    float farthestFocusableDistance(Widget* base);
    Size accumulatedChildrenSize();
    static Vec2 worldCentreOf(Widget* widget);
    Widget* widgetChildFrom(int index);
    int firstFocusableChildIndex();
    Widget* firstPlainWidgetInside();
    bool hasFocusableChild();
    Widget* focusPreviousChild(FocusDirection direction, Widget* current);
    Widget* focusNextChild(FocusDirection direction, Widget* current);
    Widget* focusStepTo(FocusDirection direction, Widget* current, bool forward);
    static bool isAtContainerEdge(Widget* widget, FocusDirection direction);
    static bool ancestorLoopsFocus(Widget* widget, FocusDirection direction);

    bool _backGroundScale9Enabled = false;
    Retained<Scale9Sprite> _backGroundImage;
    std::string _backGroundImageFileName;
    Rect _backGroundImageCapInsets;
    BackGroundColorType _colorType = BackGroundColorType::NONE;
    TextureResType _bgImageTexType = TextureResType::LOCAL;
    Size _backGroundImageTextureSize;
    Color3B _backGroundImageColor{255, 255, 255};
    std::uint8_t _backGroundImageOpacity = 255;
    Retained<LayerColor> _colorRender;
    Retained<LayerGradient> _gradientRender;
    Color3B _cColor{255, 255, 255};
    Color3B _gStartColor{255, 255, 255};
    Color3B _gEndColor{255, 255, 255};
    // Points straight down, since y grows upwards in this coordinate system.
    Vec2 _alongVector{0.0f, -1.0f};
    std::uint8_t _cOpacity = 255;
    bool _clippingEnabled = false;
    Type _layoutType = Type::ABSOLUTE;
    ClippingType _clippingType = ClippingType::STENCIL;
    // A raw pointer, unlike the Retained members above, so each retain needs its release written
    // by hand.
    DrawNode* _clippingStencil = nullptr; // retained while stencil clipping is on
    // These slots belong to the single layout, so nested clipping layouts do not overwrite each
    // other's saved values.
    bool _scissorOldState = false;
    Rect _clippingOldRect;
    Rect _clippingRect;
    // A weak handle does not keep the enclosing layout alive, so it has to be checked before each
    // use.
    WeakHandle<Layout> _clippingParent;
    // Starts true because _clippingRect holds nothing useful until it has been worked out once.
    bool _clippingRectDirty = true;
    std::unique_ptr<StencilStateManager> _stencilStateManager;
    // The commands are members and not locals, so they live as long as the layout and can outlast
    // the visit that fills them.
    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCmdStencil;
    CustomCommand _afterDrawStencilCmd;
    CustomCommand _afterVisitCmdStencil;
    CustomCommand _beforeVisitCmdScissor;
    CustomCommand _afterVisitCmdScissor;
    // Starts true, so a new layout counts as unplaced even before its first child arrives.
    bool _doLayoutDirty = true;
    bool _isInterceptTouch = false;
    bool _loopFocus = false;
    bool _passFocusToChild = true;
    bool _isFocusPassing = false;
    bool _handingFocusDown = false; // set while this layout hands a focus search to a child

private:
    void drawStencil();
    // Both clipping visits take the same arguments as visit, so it can pass its own on unchanged.
    void stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags);
    void scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags);
    void onBeforeVisitScissor();
    void onAfterVisitScissor();
    void addBackGroundImage();
};

} // namespace ui
} // namespace ge
