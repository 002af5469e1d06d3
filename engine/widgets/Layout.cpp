/*
 * Arranges child widgets in a row, in a column or by relative rules, paints an optional colour,
 * gradient or image behind them, and can clip them to its bounds. Changes to children, size or
 * layout type set _doLayoutDirty, and the arranging waits for doLayout, which visit calls before
 * drawing. Clipping uses either a stencil rectangle or the scissor box from getClippingRect,
 * cached under _clippingRectDirty. Both queue callbacks that the renderer runs later, so the
 * layout and its command members must outlive that rendering. Background settings live in fields
 * and are applied when a renderer exists.
 */
#include "engine/widgets/Layout.h"

#include <GLES2/gl2.h>
#include <algorithm>

#include "engine/foundation/Director.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/widgets/LayoutManager.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/Scale9Sprite.h"

namespace ge {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_layoutType("Layout", &Layout::createInstance);

constexpr int kBackGroundColorZ = -2;
constexpr int kBackGroundImageZ = -1;
constexpr int kBackGroundTag = -1;

template <class T>
void dropRenderer(ProtectedNode* owner, Retained<T>& renderer)
{
    if (!renderer)
        return;
    owner->removeProtectedChild(renderer, true);
    renderer = nullptr;
}

} // namespace

Layout* Layout::create()
{
    return initAndAutorelease(new (std::nothrow) Layout(), [](Layout* l) { return l->init(); });
}

Ref* Layout::createInstance()
{
    return create();
}

Layout::Layout() : _stencilStateManager(std::make_unique<StencilStateManager>()) {}

Layout::~Layout()
{
    // Pairs with the retain in setClippingEnabled when the layout goes away with stencil clipping
    // still on.
    if (_clippingStencil)
        _clippingStencil->release();
}

bool Layout::init()
{
    if (!Widget::init())
        return false;
    ignoreContentAdaptWithSize(false);
    setContentSize(Size::ZERO);
    setAnchorPoint(Vec2::ZERO);
    onPassFocusToChild = [this](FocusDirection d, Widget* w) { return nearestFocusableChildIndex(d, w); };
    return true;
}

void Layout::onEnter()
{
    Widget::onEnter();
    // The stencil node is held outside the child lists, so entering, leaving and camera masks must
    // be passed to it by hand.
    if (_clippingStencil)
        _clippingStencil->onEnter();
    // Ancestors and transforms may have changed while the layout was out of the scene, so neither
    // cached result is reused.
    _doLayoutDirty = true;
    _clippingRectDirty = true;
}

void Layout::onExit()
{
    Widget::onExit();
    if (_clippingStencil)
        _clippingStencil->onExit();
}

void Layout::setCameraMask(unsigned short mask, bool applyChildren)
{
    Widget::setCameraMask(mask, applyChildren);
    if (_clippingStencil)
        _clippingStencil->setCameraMask(mask, applyChildren);
}

// ---------------------------------------------------------------- children

void Layout::addChild(Node* child)
{
    if (child)
        addChild(child, child->getLocalZOrder(), child->getTag());
}

void Layout::addChild(Node* child, int localZOrder)
{
    if (child)
        addChild(child, localZOrder, child->getTag());
}

void Layout::addChild(Node* child, int localZOrder, int tag)
{
    if (auto* widget = dynamic_cast<Widget*>(child))
        supplyLayoutParameter(widget);
    Widget::addChild(child, localZOrder, tag);
    _doLayoutDirty = true;
}

void Layout::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (auto* widget = dynamic_cast<Widget*>(child))
        supplyLayoutParameter(widget);
    Widget::addChild(child, localZOrder, name);
    _doLayoutDirty = true;
}

void Layout::doRemoveChild(Node* child, bool cleanup)
{
    Widget::doRemoveChild(child, cleanup);
    _doLayoutDirty = true;
}

void Layout::doRemoveAllChildren(bool cleanup)
{
    Widget::doRemoveAllChildren(cleanup);
    _doLayoutDirty = true;
}

// Gives a widget the kind of parameter the current layout type reads. One of the right kind is
// kept with its settings; a missing or different one is replaced, since dynamic_cast gives null
// for both. A widget with a linear parameter thus gets a new relative one when the type becomes
// RELATIVE.
void Layout::supplyLayoutParameter(Widget* widget)
{
    LayoutParameter* current = widget->getLayoutParameter();
    switch (_layoutType) {
    case Type::HORIZONTAL:
    case Type::VERTICAL:
        if (!dynamic_cast<LinearLayoutParameter*>(current))
            widget->setLayoutParameter(LinearLayoutParameter::create());
        break;
    case Type::RELATIVE:
        if (!dynamic_cast<RelativeLayoutParameter*>(current))
            widget->setLayoutParameter(RelativeLayoutParameter::create());
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- layout pass

void Layout::setLayoutType(Type type)
{
    // Set before the loop, because supplyLayoutParameter reads _layoutType to choose the kind.
    _layoutType = type;
    for (Node* child : _children) {
        if (auto* widget = dynamic_cast<Widget*>(child))
            supplyLayoutParameter(widget);
    }
    _doLayoutDirty = true;
}

void Layout::forceDoLayout()
{
    requestDoLayout();
    doLayout();
}

LayoutManager* Layout::createLayoutManager()
{
    switch (_layoutType) {
    case Type::VERTICAL: return LinearVerticalLayoutManager::create();
    case Type::HORIZONTAL: return LinearHorizontalLayoutManager::create();
    case Type::RELATIVE: return RelativeLayoutManager::create();
    default: return nullptr;
    }
}

void Layout::doLayout()
{
    if (!_doLayoutDirty)
        return;
    // Children are put in order before the manager reads them. Types without a manager leave the
    // children where they were placed.
    sortAllChildren();
    if (LayoutManager* manager = createLayoutManager())
        manager->doLayout(this);
    // Cleared last, so size changes during the pass that mark the layout dirty again do not cost a
    // second pass.
    _doLayoutDirty = false;
}

void Layout::onSizeChanged()
{
    Widget::onSizeChanged();
    drawStencil();
    _doLayoutDirty = true;
    _clippingRectDirty = true;
    if (_backGroundImage) {
        // A plain image keeps its texture size, a nine-slice one fills the layout. In a 400 by 300
        // layout a 100 by 50 texture is placed at (200, 150) and measures 100 by 50 plain, 400 by
        // 300 sliced.
        _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
        _backGroundImage->setPreferredSize(_backGroundScale9Enabled ? _contentSize : _backGroundImageTextureSize);
    }
    if (_colorRender)
        _colorRender->setContentSize(_contentSize);
    if (_gradientRender)
        _gradientRender->setContentSize(_contentSize);
}

// ---------------------------------------------------------------- visit and clipping

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    adaptRenderers();
    doLayout();
    if (!_clippingEnabled) {
        Widget::visit(renderer, parentTransform, parentFlags);
        return;
    }
    if (_clippingType == ClippingType::STENCIL)
        stencilClippingVisit(renderer, parentTransform, parentFlags);
    else
        scissorClippingVisit(renderer, parentTransform, parentFlags);
}

void Layout::setClippingEnabled(bool enabled)
{
    if (enabled == _clippingEnabled)
        return;
    _clippingEnabled = enabled;
    if (_clippingType != ClippingType::STENCIL)
        return;
    if (enabled) {
        _clippingStencil = DrawNode::create();
        if (!_clippingStencil)
            return;
        if (_running)
            _clippingStencil->onEnter();
        // This reference is given back when clipping is switched off or in the destructor.
        _clippingStencil->retain();
        drawStencil();
    } else if (_clippingStencil) {
        if (_running)
            _clippingStencil->onExit();
        _clippingStencil->release();
        _clippingStencil = nullptr;
    }
}

void Layout::setClippingType(ClippingType type)
{
    if (type == _clippingType)
        return;
    // Clipping is switched off under the old type and back on under the new one, so the stencil
    // node is released or created as needed. Going from STENCIL to SCISSOR, the first call frees
    // the node and the second only sets the flag. If clipping was off, both calls return at once.
    const bool enabled = _clippingEnabled;
    setClippingEnabled(false);
    _clippingType = type;
    setClippingEnabled(enabled);
}

void Layout::drawStencil()
{
    if (!_clippingEnabled || _clippingType != ClippingType::STENCIL || !_clippingStencil)
        return;
    // Shapes add up in a DrawNode, so the rectangle for the old size has to go first.
    _clippingStencil->clear();
    const Vec2 rect[4] = {Vec2::ZERO, Vec2(_contentSize.width, 0), Vec2(_contentSize.width, _contentSize.height),
                          Vec2(0, _contentSize.height)};
    const Color4F green(0, 1, 0, 1);
    _clippingStencil->drawPolygon(rect, 4, green, 0, green);
}

void Layout::stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    // The group gives the stencil steps and the content a render queue of their own, so commands
    // of other nodes do not land between them. From here to popGroup and popMatrix there must be
    // no early return, or the group and matrix stacks stay unbalanced.
    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand, this);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beforeVisitCmdStencil.init(_globalZOrder);
    _beforeVisitCmdStencil.func = [this] { _stencilStateManager->beginStencilLayer(); };
    renderer->addCommand(&_beforeVisitCmdStencil, this);

    if (_clippingStencil)
        _clippingStencil->visit(renderer, _modelViewTransform, flags);

    // Queued between the stencil shape and the content: the callback runs after the shape is drawn
    // and before the children that it masks.
    _afterDrawStencilCmd.init(_globalZOrder);
    _afterDrawStencilCmd.func = [this] { _stencilStateManager->useStencilLayer(); };
    renderer->addCommand(&_afterDrawStencilCmd, this);

    visitBothLists(renderer, flags);

    _afterVisitCmdStencil.init(_globalZOrder);
    _afterVisitCmdStencil.func = [this] { _stencilStateManager->endStencilLayer(); };
    renderer->addCommand(&_afterVisitCmdStencil, this);

    renderer->popGroup();
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void Layout::scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    // A moved or scaled ancestor changes the world rectangle even when this layout's own size
    // stays the same.
    if (parentFlags & DirtyMask)
        _clippingRectDirty = true;
    _beforeVisitCmdScissor.init(_globalZOrder);
    _beforeVisitCmdScissor.func = [this] { onBeforeVisitScissor(); };
    renderer->addCommand(&_beforeVisitCmdScissor, this);

    ProtectedNode::visit(renderer, parentTransform, parentFlags);

    _afterVisitCmdScissor.init(_globalZOrder);
    _afterVisitCmdScissor.func = [this] { onAfterVisitScissor(); };
    renderer->addCommand(&_afterVisitCmdScissor, this);
}

// Runs when the renderer reaches the command. The previous scissor state is saved in this layout,
// so nested layouts restore one another like a stack: a child clipped to 50 by 50 inside a 400 by
// 300 parent saves the parent's box, sets its own and puts the parent's back after its children.
void Layout::onBeforeVisitScissor()
{
    GLView* view = Director::getInstance()->getOpenGLView();
    _scissorOldState = view ? view->isScissorEnabled() : glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
    if (!_scissorOldState)
        glEnable(GL_SCISSOR_TEST);
    const Rect clip = getClippingRect();
    if (!view)
        return;
    _clippingOldRect = view->getScissorRect();
    if (!_clippingOldRect.equals(clip))
        view->setScissorInPoints(clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
}

void Layout::onAfterVisitScissor()
{
    if (_scissorOldState) {
        GLView* view = Director::getInstance()->getOpenGLView();
        if (view && !_clippingOldRect.equals(_clippingRect))
            view->setScissorInPoints(_clippingOldRect.origin.x, _clippingOldRect.origin.y, _clippingOldRect.size.width,
                                     _clippingOldRect.size.height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

const Rect& Layout::getClippingRect()
{
    if (!_clippingRectDirty)
        return _clippingRect;
    const Vec2 world = convertToWorldSpace(Vec2::ZERO);
    const AffineTransform t = getNodeToWorldAffineTransform();
    // Only the a and d terms of the transform are used, as a scissor box is parallel to the screen
    // axes. An unrotated 100 by 50 layout at world scale 2 gives 200 by 100.
    const float scissorWidth = _contentSize.width * t.a;
    const float scissorHeight = _contentSize.height * t.d;
    // Found anew each time: a layout moved out from under its clipping
    // parent must not stay clipped by it.
    _clippingParent = nullptr;
    // The walk ends at the first ancestor that is not a Layout, so a clipping layout above a plain
    // node is not found.
    for (Node* p = _parent; p; p = p->getParent()) {
        auto* layout = dynamic_cast<Layout*>(p);
        if (!layout)
            break;
        if (layout->isClippingEnabled()) {
            _clippingParent = layout;
            break;
        }
    }
    if (!_clippingParent) {
        _clippingRect = Rect(world.x - scissorWidth * _anchorPoint.x, world.y - scissorHeight * _anchorPoint.y,
                             scissorWidth, scissorHeight);
    } else {
        // The parent's rectangle is already cut to its own clipping parent, so limits from further
        // out arrive through this call. With anchor (0, 0), a layout at world (-20, 10) sized 100
        // by 120 inside a parent rectangle of (0, 0, 200, 100) loses 20 on the left and 30 at the
        // top and ends as (0, 10, 80, 90).
        const Rect parentRect = _clippingParent->getClippingRect();
        float x, y, width = scissorWidth, height = scissorHeight;
        if (world.x < parentRect.origin.x) {
            x = parentRect.origin.x;
            width += world.x - parentRect.origin.x;
        } else {
            x = world.x - scissorWidth * _anchorPoint.x;
        }
        if (world.y < parentRect.origin.y) {
            y = parentRect.origin.y;
            height += world.y - parentRect.origin.y;
        } else {
            y = world.y - scissorHeight * _anchorPoint.y;
        }
        // Measured from the uncut size, so the left cut is not counted twice: from -20 with width
        // 300 in a parent 200 wide starting at 0, the width becomes 280 and then 200.
        const float rightOverflow = (world.x + scissorWidth) - (parentRect.origin.x + parentRect.size.width);
        if (rightOverflow > 0)
            width -= rightOverflow;
        const float topOverflow = (world.y + scissorHeight) - (parentRect.origin.y + parentRect.size.height);
        if (topOverflow > 0)
            height -= topOverflow;
        // A layout wholly outside its parent comes out negative and is held at zero: at 250 with
        // width 100 in that parent, 100 less 150 gives -50.
        _clippingRect = Rect(x, y, std::max(0.0f, width), std::max(0.0f, height));
    }
    _clippingRectDirty = false;
    return _clippingRect;
}

// ---------------------------------------------------------------- background colour

void Layout::setBackGroundColorType(BackGroundColorType type)
{
    if (type == _colorType)
        return;
    // The switch reads the old type, so the old renderer goes before _colorType is overwritten.
    switch (_colorType) {
    case BackGroundColorType::NONE:
        dropRenderer(this, _colorRender);
        dropRenderer(this, _gradientRender);
        break;
    case BackGroundColorType::SOLID: dropRenderer(this, _colorRender); break;
    case BackGroundColorType::GRADIENT: dropRenderer(this, _gradientRender); break;
    default: break;
    }
    _colorType = type;
    switch (_colorType) {
    case BackGroundColorType::SOLID:
        // A new renderer starts from the stored values, so colour and opacity set while it did not
        // exist take effect now.
        _colorRender = LayerColor::create();
        _colorRender->setContentSize(_contentSize);
        _colorRender->setOpacity(_cOpacity);
        _colorRender->setColor(_cColor);
        addProtectedChild(_colorRender, kBackGroundColorZ, kBackGroundTag);
        break;
    case BackGroundColorType::GRADIENT:
        _gradientRender = LayerGradient::create();
        _gradientRender->setContentSize(_contentSize);
        _gradientRender->setOpacity(_cOpacity);
        _gradientRender->setStartColor(_gStartColor);
        _gradientRender->setEndColor(_gEndColor);
        _gradientRender->setVector(_alongVector);
        addProtectedChild(_gradientRender, kBackGroundColorZ, kBackGroundTag);
        break;
    default: break;
    }
}

void Layout::setBackGroundColor(const Color3B& color)
{
    _cColor = color;
    if (_colorRender)
        _colorRender->setColor(color);
}

void Layout::setBackGroundColor(const Color3B& startColor, const Color3B& endColor)
{
    _gStartColor = startColor;
    if (_gradientRender)
        _gradientRender->setStartColor(startColor);
    _gEndColor = endColor;
    if (_gradientRender)
        _gradientRender->setEndColor(endColor);
}

void Layout::setBackGroundColorOpacity(std::uint8_t opacity)
{
    _cOpacity = opacity;
    if (_colorType == BackGroundColorType::GRADIENT && _gradientRender)
        _gradientRender->setOpacity(opacity);
    else if (_colorType == BackGroundColorType::SOLID && _colorRender)
        _colorRender->setOpacity(opacity);
}

void Layout::setBackGroundColorVector(const Vec2& vector)
{
    _alongVector = vector;
    if (_gradientRender)
        _gradientRender->setVector(vector);
}

// ---------------------------------------------------------------- background image

void Layout::addBackGroundImage()
{
    _backGroundImage = Scale9Sprite::create();
    _backGroundImage->setRenderingType(Scale9Sprite::RenderingType::QUAD);
    addProtectedChild(_backGroundImage, kBackGroundImageZ, kBackGroundTag);
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
}

void Layout::setBackGroundImage(const std::string& fileName, TextureResType texType)
{
    // An empty name keeps the present image; removeBackGroundImage is the way to take it off.
    if (fileName.empty())
        return;
    if (!_backGroundImage) {
        addBackGroundImage();
        _backGroundImage->setRenderingType(_backGroundScale9Enabled ? Scale9Sprite::RenderingType::NINE_SLICE
                                                                    : Scale9Sprite::RenderingType::QUAD);
    }
    _backGroundImageFileName = fileName;
    _bgImageTexType = texType;
    loadRendererTexture(_backGroundImage, fileName, _bgImageTexType);
    // Read between the load and setPreferredSize, which in nine-slice mode asks for the layout's
    // size instead of the texture's.
    _backGroundImageTextureSize = _backGroundImage->getContentSize();
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    _backGroundImage->setPreferredSize(_backGroundScale9Enabled ? _contentSize : _backGroundImageTextureSize);
    _backGroundImage->setColor(_backGroundImageColor);
    _backGroundImage->setOpacity(_backGroundImageOpacity);
}

void Layout::removeBackGroundImage()
{
    if (!_backGroundImage)
        return;
    const KeepAlive keep(this); // exit handlers of what goes may drop this node
    removeProtectedChild(_backGroundImage, true);
    _backGroundImage = nullptr;
    _backGroundImageFileName.clear();
    _backGroundImageTextureSize = Size::ZERO;
}

void Layout::setBackGroundImageScale9Enabled(bool enabled)
{
    if (enabled == _backGroundScale9Enabled)
        return;
    _backGroundScale9Enabled = enabled;
    // With no image yet, a renderer is made even if the file name is empty, and the lines below
    // rely on it. setBackGroundImage then finds it in place and leaves the rendering type to be
    // set here.
    if (!_backGroundImage) {
        addBackGroundImage();
        setBackGroundImage(_backGroundImageFileName, _bgImageTexType);
    }
    _backGroundImage->setRenderingType(enabled ? Scale9Sprite::RenderingType::NINE_SLICE
                                               : Scale9Sprite::RenderingType::QUAD);
    _backGroundImage->setPreferredSize(enabled ? _contentSize : _backGroundImageTextureSize);
    setBackGroundImageCapInsets(_backGroundImageCapInsets);
}

void Layout::setBackGroundImageCapInsets(const Rect& capInsets)
{
    _backGroundImageCapInsets = capInsets;
    if (_backGroundScale9Enabled && _backGroundImage)
        _backGroundImage->setCapInsets(capInsets);
}

void Layout::setBackGroundImageColor(const Color3B& color)
{
    _backGroundImageColor = color;
    if (_backGroundImage)
        _backGroundImage->setColor(color);
}

void Layout::setBackGroundImageOpacity(std::uint8_t opacity)
{
    _backGroundImageOpacity = opacity;
    if (_backGroundImage)
        _backGroundImage->setOpacity(opacity);
}

RenderFile Layout::getRenderFile() const
{
    RenderFile file;
    file.type = static_cast<std::int32_t>(_bgImageTexType);
    file.file = _backGroundImageFileName;
    return file;
}

// ---------------------------------------------------------------- clone

Widget* Layout::createCloneInstance()
{
    return create();
}

void Layout::copyOwnProperties(Widget* model)
{
    auto* layout = dynamic_cast<Layout*>(model);
    if (!layout)
        return;
    // The nine-slice setting goes first so that setBackGroundImage sizes the image for the right
    // mode. A model without a file name leaves the image alone, as that call ignores empty names.
    setBackGroundImageScale9Enabled(layout->_backGroundScale9Enabled);
    setBackGroundImage(layout->_backGroundImageFileName, layout->_bgImageTexType);
    setBackGroundImageCapInsets(layout->_backGroundImageCapInsets);
    // A renderer created here starts with this layout's old values, and the setters that follow
    // update it to the model's.
    setBackGroundColorType(layout->_colorType);
    setBackGroundColor(layout->_cColor);
    setBackGroundColor(layout->_gStartColor, layout->_gEndColor);
    setBackGroundColorOpacity(layout->_cOpacity);
    setBackGroundColorVector(layout->_alongVector);
    setLayoutType(layout->_layoutType);
    setClippingEnabled(layout->_clippingEnabled);
    // setClippingType turns clipping off and on around the change, so the flag copied just before
    // survives it.
    setClippingType(layout->_clippingType);
    _loopFocus = layout->_loopFocus;
    _passFocusToChild = layout->_passFocusToChild;
    _isInterceptTouch = layout->_isInterceptTouch;
}

} // namespace ui
} // namespace ge
