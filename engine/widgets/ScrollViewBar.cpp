/*
 * Draws a scroll indicator from a stretchable body sprite and two end caps, and keeps it in step
 * with a scroll view's inner container. Each content move recomputes the bar's length and place
 * from the container's size and position, and with auto-hide on it also restarts a countdown that
 * the per-frame update turns into a fade. A press holds that countdown still until it ends. The
 * geometry code needs the sprites, so init creates them before the first layout.
 */
#include "engine/widgets/ScrollViewBar.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/scene/CreateNode.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/BuiltinImages.h"
#include "engine/widgets/ScrollView.h"

namespace ge {
namespace ui {

namespace {

// Equals ScrollView::Direction::VERTICAL; any other direction value is laid out as horizontal.
constexpr std::int32_t kVertical = 1;

} // namespace

ScrollViewBar* ScrollViewBar::create(ScrollView* parent, std::int32_t direction)
{
    return initAndAutorelease(new (std::nothrow) ScrollViewBar(parent, direction),
                              [](ScrollViewBar* bar) { return bar->init(); });
}

ScrollViewBar::ScrollViewBar(ScrollView* parent, std::int32_t direction) : _parentScroll(parent), _direction(direction)
{
    // Cascading lets one colour or opacity set on the bar reach the body and both caps.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
}

bool ScrollViewBar::init()
{
    if (!ProtectedNode::init())
        return false;
    _upperHalfCircle = createBuiltinSprite(BuiltinImage::HalfCircle);
    _body = createBuiltinSprite(BuiltinImage::Body);
    if (!_upperHalfCircle || !_body)
        return false;
    _upperHalfCircle->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_upperHalfCircle);

    _lowerHalfCircle = Sprite::createWithTexture(_upperHalfCircle->getTexture(), _upperHalfCircle->getTextureRect(),
                                                 _upperHalfCircle->isTextureRectRotated());
    if (!_lowerHalfCircle)
        return false;
    // The lower cap reuses the upper cap's texture region, flipped to point downwards from the
    // bar's origin.
    _lowerHalfCircle->setScaleY(-1.0f);
    _lowerHalfCircle->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_lowerHalfCircle);

    _body->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_body);

    setColor(Color3B(52, 65, 87));
    onContentMoved(Vec2::ZERO);
    // The layout call above may have shown the bar and started its countdown, so both are reset
    // here and the bar starts out hidden.
    ProtectedNode::setOpacity(0);
    _autoHideRemainingTime = 0;
    // A horizontal bar is the upright one turned a quarter, which is why updateLength works on y
    // for both directions.
    if (_direction != kVertical)
        setRotation(90);
    return true;
}

void ScrollViewBar::onEnter()
{
    ProtectedNode::onEnter();
    scheduleUpdate();
}

// Only stores the margins; the bar takes them up at the next onContentMoved.
void ScrollViewBar::setPositionFromCorner(const Vec2& positionFromCorner)
{
    if (_direction == kVertical) {
        _marginFromBoundary = positionFromCorner.x;
        _marginForLength = positionFromCorner.y;
    } else {
        _marginForLength = positionFromCorner.x;
        _marginFromBoundary = positionFromCorner.y;
    }
}

Vec2 ScrollViewBar::getPositionFromCorner() const
{
    return _direction == kVertical ? Vec2(_marginFromBoundary, _marginForLength)
                                   : Vec2(_marginForLength, _marginFromBoundary);
}

void ScrollViewBar::setWidth(float width)
{
    const float scale = width / _body->getContentSize().width;
    _body->setScaleX(scale);
    _upperHalfCircle->setScale(scale);
    // The negative scale keeps the lower cap flipped; a positive one would undo the flip made in
    // init.
    _lowerHalfCircle->setScale(-scale);
}

float ScrollViewBar::getWidth() const
{
    return _body->getBoundingBox().size.width;
}

void ScrollViewBar::showAtShownOpacity()
{
    // The base-class call changes the drawn opacity and leaves _opacity, the full value that fades
    // are scaled from, untouched.
    ProtectedNode::setOpacity(_opacity);
}

void ScrollViewBar::setAutoHideEnabled(bool enabled)
{
    _autoHideEnabled = enabled;
    if (!_autoHideEnabled && !_touching && _autoHideRemainingTime <= 0)
        showAtShownOpacity();
    else
        ProtectedNode::setOpacity(0);
}

void ScrollViewBar::update(float deltaTime)
{
    if (!_autoHideEnabled || _autoHideRemainingTime <= 0 || _touching)
        return;
    _autoHideRemainingTime -= deltaTime;
    if (_autoHideRemainingTime <= _autoHideTime) {
        _autoHideRemainingTime = std::max(0.0f, _autoHideRemainingTime);
        // An endless time never fades (inf / inf would be NaN).
        float ratio = 1.0f;
        if (std::isfinite(_autoHideTime))
            ratio = _autoHideTime > 0 ? std::clamp(_autoHideRemainingTime / _autoHideTime, 0.0f, 1.0f) : 0.0f;
        // With _opacity 100, a hide time of 2 and 0.5 seconds left, the ratio is 0.25 and the bar
        // is drawn at 25.
        ProtectedNode::setOpacity(static_cast<std::uint8_t>(_opacity * ratio));
    }
}

void ScrollViewBar::onPressBegan()
{
    if (_autoHideEnabled)
        _touching = true;
}

void ScrollViewBar::onPressEnded()
{
    if (!_autoHideEnabled)
        return;
    _touching = false;
    // Restarts the full countdown only if the bar was still showing, so a press that moved nothing
    // leaves a hidden bar hidden.
    if (_autoHideRemainingTime > 0)
        _autoHideRemainingTime = _autoHideTime;
}

void ScrollViewBar::onContentMoved(const Vec2& outOfBoundary)
{
    if (!_parentScroll)
        return;
    if (_autoHideEnabled) {
        _autoHideRemainingTime = _autoHideTime;
        showAtShownOpacity();
    }
    Layout* inner = _parentScroll->getInnerContainer();
    if (!inner)
        return;
    const bool vertical = _direction == kVertical;
    const float containerLength = vertical ? inner->getContentSize().height : inner->getContentSize().width;
    const float viewLength = vertical ? _parentScroll->getContentSize().height : _parentScroll->getContentSize().width;
    const float overscroll = vertical ? outOfBoundary.y : outOfBoundary.x;
    // The container's coordinate falls as the view moves up or right over it, so negating it gives
    // a distance that grows from the bottom or left edge.
    const float position = -(vertical ? inner->getPositionY() : inner->getPositionX());

    float denominator = containerLength;
    // Overscroll counts twentyfold, so the bar shrinks visibly on a small pull: with view 100,
    // container 400 and length margin 10 it is 20 long, and a pull of 20 makes it 10.
    if (overscroll != 0)
        denominator += std::fabs(overscroll) * 20;
    const float length = denominator > 0 ? viewLength / denominator * std::fabs(viewLength - 2 * _marginForLength) : 0;
    updateLength(length);

    float travel = containerLength - viewLength;
    if (overscroll != 0)
        travel += std::fabs(overscroll);
    // Content that exactly fits has no travel, and the zero case avoids dividing by it. With view
    // 100, container 400, margin 10 and the container at -150, the ratio is 0.5 and the bar starts
    // at 40.
    const float ratio = travel == 0 ? 0.0f : std::clamp(position / travel, 0.0f, 1.0f);
    const float along = (viewLength - length - 2 * _marginForLength) * ratio + _marginForLength;
    if (vertical)
        setPosition(_parentScroll->getContentSize().width - _marginFromBoundary, along);
    else
        setPosition(along, _marginFromBoundary);
}

void ScrollViewBar::updateLength(float length)
{
    const float ratio = length / _body->getTextureRect().size.height;
    _body->setScaleY(ratio);
    // The body grows upwards from its bottom anchor, so only the upper cap has to move; the caps
    // lie outside the given length.
    _upperHalfCircle->setPositionY(_body->getPositionY() + length);
}

} // namespace ui
} // namespace ge
