/*
 * Shows a percentage by drawing part of one bar image. Loading a texture records its uncut size
 * and the length that stands for 100 percent; updateProgressBar then crops the sprite or, when
 * sliced, sets the renderer's preferred width. A size change just marks the layout dirty, and
 * adaptRenderers recomputes length, scale and position later. The loading and setter methods use
 * the renderer from initRenderer without a null check, so it has to exist before they run.
 */
#include "engine/widgets/LoadingBar.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/SetterRange.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/UIHelper.h"

namespace ge {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_loadingBarType("LoadingBar", &LoadingBar::createInstance);

constexpr int kRendererZ = -1;
constexpr int kRendererTag = -1;

// The anchor sits on the edge the fill starts from, so that edge stays in place while the
// renderer's width changes.
Vec2 anchorFor(LoadingBar::Direction direction)
{
    return direction == LoadingBar::Direction::LEFT ? Vec2(0.0f, 0.5f) : Vec2(1.0f, 0.5f);
}

} // namespace

LoadingBar::LoadingBar() = default;
LoadingBar::~LoadingBar() = default;

LoadingBar* LoadingBar::create()
{
    return initAndAutorelease(new (std::nothrow) LoadingBar(), [](LoadingBar* b) { return b->init(); });
}

LoadingBar* LoadingBar::create(const std::string& textureName, float percentage)
{
    return create(textureName, TextureResType::LOCAL, percentage);
}

LoadingBar* LoadingBar::create(const std::string& textureName, TextureResType texType, float percentage)
{
    return initAndAutorelease(new (std::nothrow) LoadingBar(), [&](LoadingBar* b) {
        if (!b->init())
            return false;
        // The texture goes first because setPercent redraws just when _totalLength is above zero,
        // and loading is what can give it a length.
        b->loadTexture(textureName, texType);
        b->setPercent(percentage);
        return true;
    });
}

Ref* LoadingBar::createInstance()
{
    return create();
}

void LoadingBar::initRenderer()
{
    _barRenderer = Scale9Sprite::create();
    _barRenderer->setScale9Enabled(false);
    addProtectedChild(_barRenderer, kRendererZ, kRendererTag);
    _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
}

void LoadingBar::setDirection(Direction direction)
{
    if (_direction == direction)
        return;
    _direction = direction;
    switch (_direction) {
    case Direction::LEFT:
        _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
        _barRenderer->setPosition(Vec2(0.0f, _contentSize.height * 0.5f));
        break;
    case Direction::RIGHT:
        _barRenderer->setAnchorPoint(Vec2(1.0f, 0.5f));
        // A right-anchored renderer stands at the far end of the full length: with _totalLength
        // 200 its right edge is at x 200 and the fill grows leftward.
        _barRenderer->setPosition(Vec2(_totalLength, _contentSize.height * 0.5f));
        break;
    }
    updateFlippedX();
}

// Cropping keeps the left part of the image, so a bar filling from the right mirrors the sprite to
// put that part at its right edge. A sliced bar is resized rather than cropped and is left alone.
void LoadingBar::updateFlippedX()
{
    if (_scale9Enabled)
        return;
    if (Sprite* sprite = _barRenderer->getSprite())
        sprite->setFlippedX(_direction != Direction::LEFT);
}

void LoadingBar::loadTexture(const std::string& texture, TextureResType texType)
{
    // An empty name keeps the current texture and the file name reported by getRenderFile.
    if (texture.empty())
        return;
    _textureFile = texture;
    _renderBarTexType = texType;
    loadRendererTexture(_barRenderer, texture, texType);
    adoptFirstTextureSize(_barRenderer->getContentSize());
    setupTexture();
}

void LoadingBar::setupTexture()
{
    // Taken before updateProgressBar crops the sprite, since each crop is a share of this full
    // width. Measuring afterwards would shrink the bar again on each update.
    _barRendererTextureSize = _barRenderer->getContentSize();
    _barRenderer->setAnchorPoint(anchorFor(_direction));
    updateFlippedX();
    _barRenderer->setCapInsets(_capInsets);
    refreshDisplayedColor();
    barRendererScaleChangedWithSize();
    fitContentSizeToRenderer(_barRendererTextureSize);
    // Runs after the length and the content size are settled, because the sliced width comes from
    // _totalLength and its height from _contentSize.
    updateProgressBar();
    _barRendererAdaptDirty = true;
}

void LoadingBar::setScale9Enabled(bool enabled)
{
    if (_scale9Enabled == enabled)
        return;
    // Set before the ignoreContentAdaptWithSize calls below, which test it: when slicing ends, the
    // old value could not be restored while this was still true.
    _scale9Enabled = enabled;
    _barRenderer->setScale9Enabled(enabled);
    if (enabled) {
        // ignoreContentAdaptWithSize(false) also overwrites _prevIgnoreSize, so the earlier
        // setting is saved around the call. A bar that ignored its size before slicing gets true
        // back when slicing is turned off.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    setCapInsets(_capInsets);
    updateProgressBar();
    _barRendererAdaptDirty = true;
}

void LoadingBar::setCapInsets(const Rect& capInsets)
{
    // The stored insets are already limited to the texture size. Without slicing they are just
    // kept, and setScale9Enabled hands them to the renderer later.
    _capInsets = Helper::restrictCapInsetRect(capInsets, _barRendererTextureSize);
    if (_scale9Enabled)
        _barRenderer->setCapInsets(_capInsets);
}

void LoadingBar::setPercent(float percent)
{
    percent = static_cast<float>(clampedToSetterRange("LoadingBar:setPercent", percent, kPercentRange));
    if (_percent == percent)
        return;
    _percent = percent;
    // With no length yet the value is only stored; setupTexture applies it once a texture is
    // loaded.
    if (_totalLength > 0.0f)
        updateProgressBar();
}

// Applies _percent without changing the scale. At 25 percent a sliced bar of length 200 becomes 50
// wide, while an unsliced 120 wide texture is cropped to 30. If that texture is stretched to a 240
// wide widget, its scale of 2 turns the 30 into 60, again a quarter.
void LoadingBar::updateProgressBar()
{
    if (_scale9Enabled) {
        _barRenderer->setPreferredSize(Size(_percent / 100.0f * _totalLength, _contentSize.height));
        return;
    }
    Sprite* sprite = _barRenderer->getSprite();
    if (!sprite)
        return;
    Rect rect = sprite->getTextureRect();
    rect.size.width = _barRendererTextureSize.width * (_percent / 100.0f);
    sprite->setTextureRect(rect, sprite->isTextureRectRotated(), rect.size);
}

RenderFile LoadingBar::getRenderFile() const
{
    RenderFile file;
    file.type = static_cast<std::int32_t>(_renderBarTexType);
    file.file = _textureFile;
    return file;
}

void LoadingBar::ignoreContentAdaptWithSize(bool ignore)
{
    if (_scale9Enabled && ignore)
        return; // a sliced bar always takes the widget's size
    Widget::ignoreContentAdaptWithSize(ignore);
    // Reached just by accepted calls, so a refused request on a sliced bar does not disturb the
    // value to restore.
    _prevIgnoreSize = ignore;
}

Node* LoadingBar::getVirtualRenderer()
{
    return _barRenderer;
}

// The renderer is not touched here; several size changes before the next adaptRenderers cost one
// recalculation.
void LoadingBar::onSizeChanged()
{
    Widget::onSizeChanged();
    _barRendererAdaptDirty = true;
}

void LoadingBar::adaptRenderers()
{
    if (!_barRendererAdaptDirty)
        return;
    barRendererScaleChangedWithSize();
    _barRendererAdaptDirty = false;
}

// Sets the length for 100 percent and places the renderer to match. An unsliced bar that ignores
// its size uses the texture width at scale 1; otherwise the length is the widget's width, and an
// unsliced image is scaled on each axis, so a 120 by 10 texture in a 240 by 20 widget gets scale 2
// both ways.
void LoadingBar::barRendererScaleChangedWithSize()
{
    if (_unifySize) {
        _totalLength = _contentSize.width;
        setPercent(_percent);
    } else if (_ignoreSize) {
        if (!_scale9Enabled) {
            _totalLength = _barRendererTextureSize.width;
            _barRenderer->setScale(1.0f);
        }
    } else {
        _totalLength = _contentSize.width;
        if (_scale9Enabled) {
            _barRenderer->setPreferredSize(Size(_percent / 100.0f * _totalLength, _contentSize.height));
            _barRenderer->setScale(1.0f);
        } else if (_barRendererTextureSize.width <= 0.0f || _barRendererTextureSize.height <= 0.0f) {
            _barRenderer->setScale(1.0f);
            return; // nothing to fit: leave it where it is
        } else {
            _barRenderer->setScaleX(_contentSize.width / _barRendererTextureSize.width);
            _barRenderer->setScaleY(_contentSize.height / _barRendererTextureSize.height);
        }
    }
    const float x = _direction == Direction::LEFT ? 0.0f : _totalLength;
    _barRenderer->setPosition(Vec2(x, _contentSize.height / 2.0f));
}

Widget* LoadingBar::createCloneInstance()
{
    return create();
}

void LoadingBar::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<LoadingBar*>(widget);
    if (!model)
        return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    if (copyRendererFrame(_barRenderer, model->_barRenderer))
        setupTexture();
    // Comes after setupTexture because the insets are restricted to the texture size recorded
    // there.
    setCapInsets(model->_capInsets);
    setPercent(model->_percent);
    setDirection(model->_direction);
}

} // namespace ui
} // namespace ge
