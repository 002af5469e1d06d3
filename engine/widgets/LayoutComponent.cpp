#include "engine/widgets/LayoutComponent.h"

#include <algorithm>
#include <typeinfo>

#include "engine/scene/CreateNode.h"
#include "engine/scene/Node.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/UIHelper.h"

namespace ge {
namespace ui {

LayoutComponent* LayoutComponent::create()
{
    return initAndAutorelease(new (std::nothrow) LayoutComponent(), [](LayoutComponent* c) { return c->init(); });
}

bool LayoutComponent::init()
{
    if (!Component::init())
        return false;
    _name = NAME;
    return true;
}

LayoutComponent* LayoutComponent::bindLayoutComponent(Node* node)
{
    if (!node)
        return nullptr;
    if (auto* existing = dynamic_cast<LayoutComponent*>(node->getComponent(NAME)))
        return existing;
    LayoutComponent* component = create();
    if (component && node->addComponent(component))
        return component;
    return nullptr;
}

Node* LayoutComponent::ownerParent() const
{
    return _owner ? _owner->getParent() : nullptr;
}

void LayoutComponent::refreshHorizontalMargin()
{
    Node* parent = ownerParent();
    if (!parent)
        return;
    const Vec2& pos = _owner->getPosition();
    const Vec2& anchor = _owner->getAnchorPoint();
    const Size& size = _owner->getContentSize();
    _leftMargin = pos.x - anchor.x * size.width;
    _rightMargin = parent->getContentSize().width - (pos.x + (1.0f - anchor.x) * size.width);
}

void LayoutComponent::refreshVerticalMargin()
{
    Node* parent = ownerParent();
    if (!parent)
        return;
    const Vec2& pos = _owner->getPosition();
    const Vec2& anchor = _owner->getAnchorPoint();
    const Size& size = _owner->getContentSize();
    _bottomMargin = pos.y - anchor.y * size.height;
    _topMargin = parent->getContentSize().height - (pos.y + (1.0f - anchor.y) * size.height);
}

void LayoutComponent::setHorizontalEdge(HorizontalEdge edge)
{
    _horizontalEdge = edge;
    if (edge != HorizontalEdge::None)
        _usingPositionPercentX = false;
    refreshHorizontalMargin();
}

void LayoutComponent::setVerticalEdge(VerticalEdge edge)
{
    _verticalEdge = edge;
    if (edge != VerticalEdge::None)
        _usingPositionPercentY = false;
    refreshVerticalMargin();
}

void LayoutComponent::setPositionPercentXEnabled(bool enabled)
{
    _usingPositionPercentX = enabled;
    if (enabled)
        _horizontalEdge = HorizontalEdge::None;
}

void LayoutComponent::setPositionPercentYEnabled(bool enabled)
{
    _usingPositionPercentY = enabled;
    if (enabled)
        _verticalEdge = VerticalEdge::None;
}

void LayoutComponent::setPositionPercentX(float percent)
{
    _positionPercentX = percent;
    Node* parent = ownerParent();
    if (parent && (_usingPositionPercentX || _horizontalEdge == HorizontalEdge::Center)) {
        _owner->setPositionX(parent->getContentSize().width * percent);
        refreshHorizontalMargin();
    }
}

void LayoutComponent::setPositionPercentY(float percent)
{
    _positionPercentY = percent;
    Node* parent = ownerParent();
    if (parent && (_usingPositionPercentY || _verticalEdge == VerticalEdge::Center)) {
        _owner->setPositionY(parent->getContentSize().height * percent);
        refreshVerticalMargin();
    }
}

const Vec2& LayoutComponent::getPosition() const
{
    return _owner ? _owner->getPosition() : Vec2::ZERO;
}

void LayoutComponent::setPosition(const Vec2& position)
{
    if (!_owner)
        return;
    Node* parent = ownerParent();
    if (!parent) {
        _owner->setPosition(position);
        return;
    }
    Vec2 pos = position;
    const Size& parentSize = parent->getContentSize();
    if (parentSize.width != 0.0f) {
        _positionPercentX = pos.x / parentSize.width;
    } else {
        _positionPercentX = 0.0f;
        if (_usingPositionPercentX || _horizontalEdge == HorizontalEdge::Center)
            pos.x = 0.0f;
    }
    if (parentSize.height != 0.0f) {
        _positionPercentY = pos.y / parentSize.height;
    } else {
        _positionPercentY = 0.0f;
        if (_usingPositionPercentY || _verticalEdge == VerticalEdge::Center)
            pos.y = 0.0f;
    }
    _owner->setPosition(pos);
    refreshHorizontalMargin();
    refreshVerticalMargin();
}

const Vec2& LayoutComponent::getAnchorPosition() const
{
    return _owner ? _owner->getAnchorPoint() : Vec2::ZERO;
}

void LayoutComponent::setAnchorPosition(const Vec2& anchor)
{
    if (!_owner)
        return;
    const Rect before = _owner->getBoundingBox();
    _owner->setAnchorPoint(anchor);
    const Rect after = _owner->getBoundingBox();
    const Vec2 shift(before.origin.x - after.origin.x, before.origin.y - after.origin.y);
    setPosition(_owner->getPosition() + shift);
}

const Size& LayoutComponent::getSize() const
{
    return _owner ? _owner->getContentSize() : Size::ZERO;
}

void LayoutComponent::setSize(const Size& size)
{
    if (!_owner)
        return;
    Node* parent = ownerParent();
    if (!parent) {
        _owner->setContentSize(size);
        return;
    }
    Size s = size;
    const Size& parentSize = parent->getContentSize();
    if (parentSize.width != 0.0f) {
        _percentWidth = s.width / parentSize.width;
    } else {
        _percentWidth = 0.0f;
        if (_usingPercentWidth || (_horizontalEdge != HorizontalEdge::Center && _usingStretchWidth))
            s.width = 0.0f;
    }
    if (parentSize.height != 0.0f) {
        _percentHeight = s.height / parentSize.height;
    } else {
        _percentHeight = 0.0f;
        if (_usingPercentHeight || (_verticalEdge != VerticalEdge::Center && _usingStretchHeight))
            s.height = 0.0f;
    }
    _owner->setContentSize(s);
    refreshHorizontalMargin();
    refreshVerticalMargin();
}

void LayoutComponent::setSizeWidth(float width)
{
    if (!_owner)
        return;
    Size s = _owner->getContentSize();
    s.width = width;
    if (Node* parent = ownerParent()) {
        const float parentWidth = parent->getContentSize().width;
        if (parentWidth != 0.0f) {
            _percentWidth = width / parentWidth;
        } else {
            _percentWidth = 0.0f;
            if (_usingPercentWidth)
                s.width = 0.0f;
        }
    }
    _owner->setContentSize(s);
    refreshHorizontalMargin();
}

void LayoutComponent::setSizeHeight(float height)
{
    if (!_owner)
        return;
    Size s = _owner->getContentSize();
    s.height = height;
    if (Node* parent = ownerParent()) {
        const float parentHeight = parent->getContentSize().height;
        if (parentHeight != 0.0f) {
            _percentHeight = height / parentHeight;
        } else {
            _percentHeight = 0.0f;
            if (_usingPercentHeight)
                s.height = 0.0f;
        }
    }
    _owner->setContentSize(s);
    refreshVerticalMargin();
}

void LayoutComponent::setUsingPercentContentSize(bool enabled)
{
    _usingPercentWidth = _usingPercentHeight = enabled;
}

void LayoutComponent::setPercentContentSize(const Vec2& percent)
{
    setPercentWidth(percent.x);
    setPercentHeight(percent.y);
}

void LayoutComponent::setPercentWidth(float percent)
{
    _percentWidth = percent;
    Node* parent = ownerParent();
    if (parent && _usingPercentWidth) {
        Size s = _owner->getContentSize();
        s.width = parent->getContentSize().width * percent;
        _owner->setContentSize(s);
        refreshHorizontalMargin();
    }
}

void LayoutComponent::setPercentHeight(float percent)
{
    _percentHeight = percent;
    Node* parent = ownerParent();
    if (parent && _usingPercentHeight) {
        Size s = _owner->getContentSize();
        s.height = parent->getContentSize().height * percent;
        _owner->setContentSize(s);
        refreshVerticalMargin();
    }
}

void LayoutComponent::setPercentWidthEnabled(bool enabled)
{
    _usingPercentWidth = enabled;
    if (enabled)
        _usingStretchWidth = false;
}

void LayoutComponent::setPercentHeightEnabled(bool enabled)
{
    _usingPercentHeight = enabled;
    if (enabled)
        _usingStretchHeight = false;
}

void LayoutComponent::setStretchWidthEnabled(bool enabled)
{
    _usingStretchWidth = enabled;
    if (enabled)
        _usingPercentWidth = false;
}

void LayoutComponent::setStretchHeightEnabled(bool enabled)
{
    _usingStretchHeight = enabled;
    if (enabled)
        _usingPercentHeight = false;
}

void LayoutComponent::refreshLayout()
{
    Node* parent = ownerParent();
    if (!_actived || !parent)
        return;
    const Size& parentSize = parent->getContentSize();
    const Vec2& anchor = _owner->getAnchorPoint();
    Size size = _owner->getContentSize();
    Vec2 pos = _owner->getPosition();

    // One axis at a time: the same rules with the axis' own fields.
    struct Axis {
        int edge;
        float parentLength;
        float anchor;
        float& length;
        float& position;
        float nearMargin, farMargin;
        bool stretch, usePercentSize, usePercentPosition;
        float percentSize, percentPosition;
    };
    Axis axes[2] = {
        {static_cast<int>(_horizontalEdge), parentSize.width, anchor.x, size.width, pos.x, _leftMargin, _rightMargin,
         _usingStretchWidth, _usingPercentWidth, _usingPositionPercentX, _percentWidth, _positionPercentX},
        {static_cast<int>(_verticalEdge), parentSize.height, anchor.y, size.height, pos.y, _bottomMargin, _topMargin,
         _usingStretchHeight, _usingPercentHeight, _usingPositionPercentY, _percentHeight, _positionPercentY},
    };
    // Edge codes shared by both axes: 0 none, 1 near (left/bottom), 2 far, 3 centre.
    for (Axis& a : axes) {
        switch (a.edge) {
        case 0:
            if (a.stretch && !_isPercentOnly) {
                a.length = a.parentLength * a.percentSize;
                a.position = a.nearMargin + a.anchor * a.length;
            } else {
                if (a.usePercentPosition)
                    a.position = a.parentLength * a.percentPosition;
                if (a.usePercentSize)
                    a.length = a.parentLength * a.percentSize;
            }
            break;
        case 1:
        case 2:
            if (_isPercentOnly)
                break;
            if (a.usePercentSize || a.stretch)
                a.length = a.parentLength * a.percentSize;
            if (a.edge == 1)
                a.position = a.nearMargin + a.anchor * a.length;
            else
                a.position = a.parentLength - (a.farMargin + (1.0f - a.anchor) * a.length);
            break;
        case 3:
            if (_isPercentOnly)
                break;
            if (a.stretch) {
                a.length = std::max(0.0f, a.parentLength - a.nearMargin - a.farMargin);
                a.position = a.nearMargin + a.anchor * a.length;
            } else {
                if (a.usePercentSize)
                    a.length = a.parentLength * a.percentSize;
                a.position = a.parentLength * a.percentPosition;
            }
            break;
        default: break;
        }
    }
    _owner->setPosition(pos);
    _owner->setContentSize(size);

    // A page view lays its pages out itself; its pages' own components follow.
    if (typeid(*_owner) == typeid(PageView)) {
        auto* pageView = static_cast<PageView*>(_owner);
        pageView->forceDoLayout();
        const Vector<Widget*> pages = pageView->getItems();
        for (Widget* page : pages)
            Helper::doLayout(page);
    } else {
        Helper::doLayout(_owner);
    }
}

} // namespace ui
} // namespace ge
