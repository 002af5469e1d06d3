/*
 * Keeps a UI element's look, size, position, flips, layout parameters and clones consistent. Size
 * and position each have an absolute and a percent form: setters store one and derive the other
 * against the parent, and updateSizeAndPosition redoes this when the widget enters a parent or the
 * parent's size changes. A size change travels down the tree, since setContentSize calls
 * onSizeChanged, which refits child widgets, which call setContentSize in turn. Once a layout
 * component is in use, the percent setters and getters go to it and that downward pass stops.
 * Subclasses plug in through hooks for renderers, states and own properties, so init must run
 * before the widget is used.
 */
#include "engine/widgets/Widget.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/Scale9Sprite.h"

namespace ge {
namespace ui {

namespace {

// The event is sent just for the two-way script type; for others the check stops first and answers
// false. True tells onEnter and onExit to skip their native work.
bool handledByScript(Node* node, int scriptType, int code)
{
    return scriptType == kScriptEngineTwoWay && ScriptEngineRegistry::sendNodeEventUnlessFromScript(node, code);
}

Vec2 percentOf(const Vec2& value, const Size& reference)
{
    // One flat side zeroes both parts, which avoids dividing by zero. Otherwise (50, 20) in a 200
    // by 100 parent gives (0.25, 0.2).
    if (reference.width <= 0.0f || reference.height <= 0.0f)
        return Vec2::ZERO;
    return Vec2(value.x / reference.width, value.y / reference.height);
}

} // namespace

Widget* Widget::create()
{
    return initAndAutorelease(new (std::nothrow) Widget(), [](Widget* w) { return w->init(); });
}

Widget::Widget() = default;

Widget::~Widget()
{
    releaseTouchAndFocusState();
    // The map holds raw pointers that setLayoutParameter retained, so each needs its matching
    // release here.
    for (auto& entry : _layoutParameterDictionary)
        entry.second->release();
}

bool Widget::init()
{
    if (!ProtectedNode::init())
        return false;
    // The renderers must exist before the lines below: setBright runs the normal-state hook, and
    // ignoreContentAdaptWithSize asks for the renderer's size. This is a virtual hook, so it runs
    // from init, where the subclass's override is reached, and not from the constructor.
    initRenderer();
    setBright(true);
    onFocusChanged = [this](Widget* lost, Widget* gained) { onFocusChange(lost, gained); };
    onNextFocusedWidget = nullptr;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    ignoreContentAdaptWithSize(true);
    return true;
}

void Widget::onEnter()
{
    if (handledByScript(this, _scriptType, kNodeOnEnter))
        return;
    // Percentages set while the widget was not running were only stored, as there was no settled
    // parent size to apply them to. This is where they become a real size and position.
    if (!_usingLayoutComponent && _parent)
        updateSizeAndPosition(_parent->getContentSize());
    ProtectedNode::onEnter();
}

void Widget::onExit()
{
    if (handledByScript(this, _scriptType, kNodeOnExit))
        return;
    unscheduleUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    // Renderers are refitted just before drawing, so several size changes between two frames cost
    // one refit. A hidden widget returns above and is refitted when next shown.
    adaptRenderers();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

Widget* Widget::getParentWidget() const
{
    return dynamic_cast<Widget*>(_parent);
}

// ---------------------------------------------------------------- state

void Widget::setEnabled(bool enabled)
{
    // Brightness follows enabling, so enabling a widget also undoes an earlier setBright(false).
    _enabled = enabled;
    setBright(enabled);
}

void Widget::setBright(bool bright)
{
    _bright = bright;
    if (_bright) {
        // Clearing the style first makes setBrightStyle see a change. Without it, a widget dimmed
        // while in NORMAL would return early there and keep its disabled look.
        _brightStyle = BrightStyle::NONE;
        setBrightStyle(BrightStyle::NORMAL);
    } else {
        onDisabledStateEntered();
    }
}

void Widget::setBrightStyle(BrightStyle style)
{
    if (_brightStyle == style)
        return;
    _brightStyle = style;
    switch (_brightStyle) {
    case BrightStyle::NORMAL: onNormalStateEntered(); break;
    case BrightStyle::HIGHLIGHT: onPressedStateEntered(); break;
    default: break;
    }
}

void Widget::setHighlighted(bool highlighted)
{
    if (highlighted == _highlight)
        return;
    _highlight = highlighted;
    // While not bright, the highlight flag is stored but the look stays disabled.
    if (_bright)
        setBrightStyle(_highlight ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL);
    else
        onDisabledStateEntered();
}

// ---------------------------------------------------------------- size and position

Size Widget::referenceSize() const
{
    return _parent ? _parent->getContentSize() : Size::ZERO;
}

LayoutComponent* Widget::ensureLayoutComponent()
{
    return LayoutComponent::bindLayoutComponent(this);
}

void Widget::setContentSize(const Size& size)
{
    // The comparison is with the effective size, not _customSize. An equal size leaves the custom
    // size and percent as they were and does not refit children.
    if (_contentSize.equals(size))
        return;
    ProtectedNode::setContentSize(size);
    _customSize = size;
    // Calls the base setter so that _customSize keeps the size asked for. With ignore-size on,
    // asking for 100 by 50 with a 64 by 64 renderer gives a content size of 64 by 64 and a custom
    // size of 100 by 50.
    if (!_unifySize && _ignoreSize)
        ProtectedNode::setContentSize(getVirtualRendererSize());
    if (!_usingLayoutComponent && _running) {
        const Size reference = referenceSize();
        // The percent comes from the custom size, one axis at a time: 50 by 50 in a 200 by 100
        // parent gives (0.25, 0.5). A flat axis gives 0 and the other is still computed.
        _sizePercent.x = reference.width > 0.0f ? _customSize.width / reference.width : 0.0f;
        _sizePercent.y = reference.height > 0.0f ? _customSize.height / reference.height : 0.0f;
    }
    onSizeChanged();
}

void Widget::onSizeChanged()
{
    if (_usingLayoutComponent)
        return;
    // A child's re-fit may call out (listeners of its size): walk a copy.
    const Vector<Node*> children = _children;
    for (Node* child : children) {
        // The parent check skips children that an earlier child's callback has moved elsewhere
        // since the copy was taken.
        if (auto* widget = dynamic_cast<Widget*>(child); widget && widget->_parent == this)
            widget->updateSizeAndPosition(_contentSize);
    }
}

void Widget::ignoreContentAdaptWithSize(bool ignore)
{
    // In unify mode the argument is not stored; the call just reapplies the custom size.
    if (_unifySize) {
        setContentSize(_customSize);
        return;
    }
    if (_ignoreSize == ignore)
        return;
    // The flag must change before setContentSize, which reads it to choose between the renderer's
    // size and the given one.
    _ignoreSize = ignore;
    setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
}

void Widget::fitContentSizeToRenderer(const Size& rendererSize)
{
    setContentSize(_unifySize || _ignoreSize ? rendererSize : _customSize);
}

void Widget::adoptFirstTextureSize(const Size& textureSize)
{
    // Only the custom size changes here; the content size follows at the next fit, such as
    // fitContentSizeToRenderer.
    if (!_ignoreSize && _customSize.equals(Size::ZERO))
        _customSize = textureSize;
}

void Widget::loadRendererTexture(Scale9Sprite* renderer, const std::string& file, TextureResType type)
{
    if (file.empty()) {
        renderer->resetRender();
        return;
    }
    switch (type) {
    case TextureResType::PLIST: renderer->initWithSpriteFrameName(file); break;
    case TextureResType::LOCAL: renderer->initWithFile(file); break;
    default: break;
    }
}

bool Widget::copyRendererFrame(Scale9Sprite* renderer, const Scale9Sprite* model)
{
    Sprite* sprite = model->getSprite();
    if (!sprite)
        return false;
    renderer->initWithSpriteFrame(sprite->getSpriteFrame());
    return true;
}

void Widget::setSizePercent(const Vec2& percent)
{
    // With a component the percent lives there and _sizePercent is not written; getSizePercent
    // copies it back when asked.
    if (_usingLayoutComponent) {
        LayoutComponent* component = ensureLayoutComponent();
        component->setUsingPercentContentSize(true);
        component->setPercentContentSize(percent);
        component->refreshLayout();
        return;
    }
    _sizePercent = percent;
    Size candidate = _customSize;
    // While running, (0.5, 0.25) in a 200 by 100 parent gives 100 by 25. Otherwise the current
    // custom size stands in until onEnter does the sum, provided the size type is PERCENT.
    if (_running) {
        const Size reference = referenceSize();
        candidate = Size(reference.width * percent.x, reference.height * percent.y);
    }
    setContentSize(_ignoreSize ? getVirtualRendererSize() : candidate);
    // setContentSize stores its argument as the custom size, which under ignore-size is the
    // renderer's. This puts the wanted size back.
    _customSize = candidate;
}

const Vec2& Widget::getSizePercent()
{
    if (_usingLayoutComponent)
        _sizePercent = ensureLayoutComponent()->getPercentContentSize();
    return _sizePercent;
}

void Widget::setSizeType(SizeType type)
{
    _sizeType = type;
    if (_usingLayoutComponent)
        ensureLayoutComponent()->setUsingPercentContentSize(type == SizeType::PERCENT);
}

void Widget::updateSizeAndPosition()
{
    if (_parent)
        updateSizeAndPosition(_parent->getContentSize());
}

void Widget::updateSizeAndPosition(const Size& parentSize)
{
    // ABSOLUTE keeps the size and recomputes the percent; PERCENT does the reverse. At 0.5 of the
    // width, a parent growing from 200 to 400 takes the child from 100 to 200.
    switch (_sizeType) {
    case SizeType::ABSOLUTE:
        setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
        _sizePercent.x = parentSize.width > 0.0f ? _customSize.width / parentSize.width : 0.0f;
        _sizePercent.y = parentSize.height > 0.0f ? _customSize.height / parentSize.height : 0.0f;
        break;
    case SizeType::PERCENT: {
        const Size candidate(parentSize.width * _sizePercent.x, parentSize.height * _sizePercent.y);
        setContentSize(_ignoreSize ? getVirtualRendererSize() : candidate);
        _customSize = candidate;
        break;
    }
    default: break;
    }
    Vec2 position = getPosition();
    switch (_positionType) {
    // The same split for position: an absolute one refreshes its percent, a percent one is
    // recomputed from the parent's size.
    case PositionType::ABSOLUTE: _positionPercent = percentOf(position, parentSize); break;
    case PositionType::PERCENT:
        position = Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y);
        break;
    default: break;
    }
    setPosition(position);
}

void Widget::setPosition(const Vec2& position)
{
    if (!_usingLayoutComponent && _running) {
        // The percent is refreshed here only under a parent that is a widget; under a plain node,
        // updateSizeAndPosition does it.
        if (Widget* parent = getParentWidget())
            _positionPercent = percentOf(position, parent->getContentSize());
    }
    ProtectedNode::setPosition(position);
}

void Widget::setPositionPercent(const Vec2& percent)
{
    if (_usingLayoutComponent) {
        LayoutComponent* component = ensureLayoutComponent();
        component->setPositionPercentX(percent.x);
        component->setPositionPercentY(percent.y);
        component->refreshLayout();
        return;
    }
    _positionPercent = percent;
    // Before the widget runs, the percent is just stored. On entry it is applied if the position
    // type is PERCENT; with ABSOLUTE it is overwritten from the position.
    if (_running) {
        if (Widget* parent = getParentWidget()) {
            const Size& size = parent->getContentSize();
            setPosition(Vec2(size.width * percent.x, size.height * percent.y));
        }
    }
}

const Vec2& Widget::getPositionPercent()
{
    if (_usingLayoutComponent) {
        LayoutComponent* component = ensureLayoutComponent();
        _positionPercent = Vec2(component->getPositionPercentX(), component->getPositionPercentY());
    }
    return _positionPercent;
}

void Widget::setPositionType(PositionType type)
{
    _positionType = type;
    if (_usingLayoutComponent) {
        LayoutComponent* component = ensureLayoutComponent();
        component->setPositionPercentXEnabled(type != PositionType::ABSOLUTE);
        component->setPositionPercentYEnabled(type != PositionType::ABSOLUTE);
    }
}

float Widget::getLeftBoundary() const
{
    // Measured in the parent's space without scale: x 100, anchor 0.5 and width 40 give a left
    // edge of 80, and getRightBoundary adds the width to reach 120.
    return getPosition().x - getAnchorPoint().x * _contentSize.width;
}

float Widget::getBottomBoundary() const
{
    return getPosition().y - getAnchorPoint().y * _contentSize.height;
}

Vec2 Widget::getWorldPosition() const
{
    return convertToWorldSpace(Vec2(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height));
}

// ---------------------------------------------------------------- flipping and scale

void Widget::setFlippedX(bool flipped)
{
    // Read the scale before changing the flag, because getScaleX uses the flag to undo the sign.
    // Flipping at scale 2 reads 2 and stores -2, and getScaleX still answers 2. Read afterwards,
    // it would give -2, and the two signs would cancel the flip.
    const float scale = getScaleX();
    _flippedX = flipped;
    setScaleX(scale);
}

void Widget::setFlippedY(bool flipped)
{
    const float scale = getScaleY();
    _flippedY = flipped;
    setScaleY(scale);
}

void Widget::setScaleX(float scaleX)
{
    ProtectedNode::setScaleX(_flippedX ? -scaleX : scaleX);
}

float Widget::getScaleX() const
{
    const float stored = ProtectedNode::getScaleX();
    return _flippedX ? -stored : stored;
}

void Widget::setScaleY(float scaleY)
{
    ProtectedNode::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Widget::getScaleY() const
{
    const float stored = ProtectedNode::getScaleY();
    return _flippedY ? -stored : stored;
}

void Widget::setScale(float scale)
{
    // Goes through the overridden setters so that a flip's sign survives; the z axis has no flip.
    setScaleX(scale);
    setScaleY(scale);
    setScaleZ(scale);
}

void Widget::setScale(float scaleX, float scaleY)
{
    setScaleX(scaleX);
    setScaleY(scaleY);
}

// ---------------------------------------------------------------- layout parameters

void Widget::setLayoutParameter(LayoutParameter* parameter)
{
    if (!parameter)
        return;
    const int type = static_cast<int>(parameter->getLayoutType());
    // Retain before the release below: if the same object is set again, the map may hold its last
    // reference.
    parameter->retain();
    auto it = _layoutParameterDictionary.find(type);
    if (it != _layoutParameterDictionary.end()) {
        it->second->release();
        it->second = parameter;
    } else {
        _layoutParameterDictionary.emplace(type, parameter);
    }
    _layoutParameterType = type;
}

LayoutParameter* Widget::getLayoutParameter() const
{
    // Null when nothing has been stored under the current kind, as on a new widget.
    auto it = _layoutParameterDictionary.find(_layoutParameterType);
    return it == _layoutParameterDictionary.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- clone

Widget* Widget::createCloneInstance()
{
    return create();
}

Widget* Widget::clone()
{
    // The virtual factory gives the copy its subclass type; copyProperties and cloneChildrenFrom
    // then fill it in that order.
    Widget* copy = createCloneInstance();
    if (!copy)
        return nullptr;
    copy->copyProperties(this);
    copy->cloneChildrenFrom(this);
    return copy;
}

void Widget::cloneChildrenFrom(Widget* model)
{
    const Vector<Node*> children = model->getChildren();
    for (Node* child : children) {
        auto* widget = dynamic_cast<Widget*>(child);
        // Children that are not widgets are left out of the clone.
        if (!widget)
            continue;
        Widget* copy = widget->createCloneInstance();
        if (!copy)
            continue;
        copy->copyProperties(widget);
        copy->cloneChildrenFrom(widget);
        addChild(copy);
    }
}

void Widget::copyProperties(Widget* model)
{
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    // Must follow setEnabled, which sets brightness too; a model that is enabled but dimmed would
    // otherwise be copied as bright.
    setBright(model->isBright());
    setTouchEnabled(model->isTouchEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    setActionTag(model->getActionTag());
    _ignoreSize = model->_ignoreSize;
    setContentSize(model->_contentSize);
    // Assigned after setContentSize, which overwrites the custom size with the effective one.
    _customSize = model->_customSize;
    _sizeType = model->_sizeType;
    _sizePercent = model->_sizePercent;
    _positionType = model->_positionType;
    _positionPercent = model->_positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    // getScaleX answers without the flip's sign, so the copy first stores the plain scale and the
    // flip then negates it: 2 becomes -2, as in the model.
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    setCascadeColorEnabled(model->isCascadeColorEnabled());
    setCascadeOpacityEnabled(model->isCascadeOpacityEnabled());
    _touchEventCallback = model->_touchEventCallback;
    _clickEventListener = model->_clickEventListener;
    _focused = model->_focused;
    _focusEnabled = model->_focusEnabled;
    _propagateTouchEvents = model->_propagateTouchEvents;
    copyOwnProperties(model);
    // Parameters are cloned so that later edits to the copy's do not reach the model's.
    for (auto& entry : model->_layoutParameterDictionary)
        setLayoutParameter(entry.second->clone());
}

// ---------------------------------------------------------------- renderer helpers

void Widget::refreshDisplayedColor()
{
    // The values stay the same; the point is to run the setters' effects again.
    setColor(getColor());
    setOpacity(getOpacity());
}

namespace {

Texture2D* rendererTexture(Node* renderer)
{
    if (auto* sprite = dynamic_cast<Sprite*>(renderer))
        return sprite->getTexture();
    if (auto* protocol = dynamic_cast<TextureProtocol*>(renderer))
        return protocol->getTexture();
    // Renderers that are neither a sprite nor a texture holder give null, and the program state is
    // then requested without a texture.
    return nullptr;
}

} // namespace

GLProgramState* Widget::getNormalProgramState() const
{
    // The cast is needed because getVirtualRenderer is not const.
    Texture2D* texture = rendererTexture(const_cast<Widget*>(this)->getVirtualRenderer());
    return GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP", texture);
}

GLProgramState* Widget::getGrayProgramState() const
{
    Texture2D* texture = rendererTexture(const_cast<Widget*>(this)->getVirtualRenderer());
    return GLProgramState::getOrCreateWithGLProgramName("ShaderUIGrayScale", texture);
}

} // namespace ui
} // namespace ge
