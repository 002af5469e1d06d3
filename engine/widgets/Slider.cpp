/*
 * Turns touches and setter calls into an integer percent and draws it as a ball on a bar with a
 * progress image behind it. The touch handlers take a screen point through percentFromTouch to
 * showPercent, which stores the percent and moves ball and progress, and then tell the listeners
 * through percentChangedEvent. Texture loads and size changes do not fit the bar images at once:
 * they raise two dirty flags, and adaptRenderers later does the fitting and shows the percent
 * again. That pass also sets _barLength, which both paths depend on: while it is 0, touches give
 * percent 0 and the ball stays at the start.
 */
#include "engine/widgets/Slider.h"

#include <cmath>

#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/SetterRange.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/UIHelper.h"

namespace ge {
namespace ui {

namespace {

// Constructed during static initialisation, so createInstance is handed over under the name
// "Slider" without a call from elsewhere.
const ObjectFactory::TypeEntry s_sliderType("Slider", &Slider::createInstance);

// Both bars share one z and the ball's lies above it, so the ball is drawn over them whatever the
// order in which they are added.
constexpr int kBarZ = -2;
constexpr int kBallZ = -1;
constexpr int kRendererTag = -1;

// Keeps the sprite's texture rectangle but cuts its width.
void cutTextureWidth(Sprite* sprite, float width)
{
    if (!sprite)
        return;
    // The width is set outright and not multiplied, so repeated cuts do not add up and a later,
    // larger percent can widen the rectangle again.
    Rect rect = sprite->getTextureRect();
    rect.size.width = width;
    sprite->setTextureRect(rect, sprite->isTextureRectRotated(), rect.size);
}

} // namespace

Slider::Slider() = default;
Slider::~Slider() = default;

Slider* Slider::create()
{
    return initAndAutorelease(new (std::nothrow) Slider(), [](Slider* s) { return s->init(); });
}

Slider* Slider::create(const std::string& barTextureName, const std::string& normalBallTextureName,
                       TextureResType resType)
{
    return initAndAutorelease(new (std::nothrow) Slider(), [&](Slider* s) {
        // The load calls below write to renderers, so a failed init has to leave before them.
        if (!s->init())
            return false;
        s->loadBarTexture(barTextureName, resType);
        s->loadSlidBallTextureNormal(normalBallTextureName, resType);
        return true;
    });
}

Ref* Slider::createInstance()
{
    return create();
}

bool Slider::init()
{
    setTouchEnabled(true);
    return Widget::init();
}

void Slider::initRenderer()
{
    _barRenderer = Scale9Sprite::create();
    _progressBarRenderer = Scale9Sprite::create();
    _barRenderer->setScale9Enabled(false);
    _progressBarRenderer->setScale9Enabled(false);
    // Anchored at the middle of its left edge, the progress image keeps its start in place and
    // grows to the right as the percent rises.
    _progressBarRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    addProtectedChild(_barRenderer, kBarZ, kRendererTag);
    addProtectedChild(_progressBarRenderer, kBarZ, kRendererTag);

    _slidBallNormalRenderer = Sprite::create();
    _slidBallPressedRenderer = Sprite::create();
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer = Sprite::create();
    _slidBallDisabledRenderer->setVisible(false);
    // One plain node carries the three ball sprites, so showPercent moves a single position and
    // the state handlers just switch which sprite is visible. The cascade flags pass the colour
    // and opacity of that node on to the sprites.
    _slidBallRenderer = Node::create();
    _slidBallRenderer->addChild(_slidBallNormalRenderer);
    _slidBallRenderer->addChild(_slidBallPressedRenderer);
    _slidBallRenderer->addChild(_slidBallDisabledRenderer);
    _slidBallRenderer->setCascadeColorEnabled(true);
    _slidBallRenderer->setCascadeOpacityEnabled(true);
    addProtectedChild(_slidBallRenderer, kBallZ, kRendererTag);
}

RenderFile Slider::renderFile(Image which) const
{
    RenderFile file;
    file.type = static_cast<std::int32_t>(_texTypes[which]);
    file.file = _files[which];
    return file;
}

void Slider::loadBarTexture(const std::string& fileName, TextureResType resType)
{
    _files[BAR] = fileName;
    _texTypes[BAR] = resType;
    // The texture has to be in the renderer before the two calls below, since both work from the
    // renderer's content size.
    loadRendererTexture(_barRenderer, fileName, resType);
    adoptFirstTextureSize(_barRenderer->getContentSize());
    setupBarTexture();
}

void Slider::setupBarTexture()
{
    refreshDisplayedColor();
    _barRendererAdaptDirty = true;
    // The progress image is scaled to the same widget size as the bar, and that size may change in
    // the next call, so a new bar image makes both fits stale.
    _progressBarRendererDirty = true;
    fitContentSizeToRenderer(_barRenderer->getContentSize());
    // Kept as the divisor for the scale factors in barRendererScaleChangedWithSize.
    _barTextureSize = _barRenderer->getContentSize();
}

void Slider::loadProgressBarTexture(const std::string& fileName, TextureResType resType)
{
    _files[PROGRESS] = fileName;
    _texTypes[PROGRESS] = resType;
    loadRendererTexture(_progressBarRenderer, fileName, resType);
    setupProgressBarTexture();
}

void Slider::setupProgressBarTexture()
{
    refreshDisplayedColor();
    _progressBarRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    // The full size of the image is recorded, because showPercent takes its share of this width
    // and not of the rectangle it has already cut.
    _progressBarTextureSize = _progressBarRenderer->getContentSize();
    _progressBarRendererDirty = true;
}

void Slider::loadSlidBallTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                                  TextureResType texType)
{
    loadSlidBallTextureNormal(normal, texType);
    loadSlidBallTexturePressed(pressed, texType);
    loadSlidBallTextureDisabled(disabled, texType);
}

void Slider::loadSlidBallTextureNormal(const std::string& normal, TextureResType resType)
{
    loadBallImage(BALL_NORMAL, _slidBallNormalRenderer, normal, resType);
}

void Slider::loadSlidBallTexturePressed(const std::string& pressed, TextureResType resType)
{
    // The flag decides how a press looks: with a picture onPressedStateEntered swaps the sprites,
    // with an empty name it enlarges the normal ball instead.
    _isSliderBallPressedTextureLoaded = !pressed.empty();
    loadBallImage(BALL_PRESSED, _slidBallPressedRenderer, pressed, resType);
}

void Slider::loadSlidBallTextureDisabled(const std::string& disabled, TextureResType resType)
{
    // Without a picture of its own the disabled state falls back to the normal ball in grey.
    _isSliderBallDisabledTexturedLoaded = !disabled.empty();
    loadBallImage(BALL_DISABLED, _slidBallDisabledRenderer, disabled, resType);
}

void Slider::loadBallImage(Image which, Sprite* sprite, const std::string& file, TextureResType type)
{
    // Name and type are recorded before the sprite is touched, so renderFile reports what was
    // asked for, an empty name included.
    _files[which] = file;
    _texTypes[which] = type;
    if (file.empty())
        sprite->init();
    else if (type == TextureResType::PLIST)
        sprite->setSpriteFrame(file);
    else if (type == TextureResType::LOCAL)
        sprite->setTexture(file);
    refreshDisplayedColor();
}

void Slider::setPercent(int percent)
{
    // A maximum below 0 leaves only 0, as the clamp of showPercent does.
    const SetterRange range{0.0, static_cast<double>(std::max(_maxPercent, 0))};
    // With a maximum of 100, a percent of 150 becomes 100 and -5 becomes 0 here, so the silent
    // clamp in showPercent finds nothing left to correct.
    showPercent(static_cast<int>(clampedToSetterRange("Slider:setPercent", percent, range)));
}

void Slider::showPercent(int percent)
{
    // The outer max wins over a negative maximum: with _maxPercent at -10 the inner min gives -10
    // at most and the result is 0.
    percent = std::max(0, std::min(percent, _maxPercent));
    _percent = percent;
    // A maximum of zero or less leaves nothing to divide: the ball rests at the start.
    const float ratio = _maxPercent > 0 ? static_cast<float>(static_cast<double>(percent) / _maxPercent) : 0.0f;
    // Worked example: a bar 200 long at 25 of 100 gives ratio 0.25 and distance 50. Unsliced, a
    // progress texture 80 wide is cut to 20, and the scale of 200 / 80 = 2.5 set by the fitting
    // pass stretches those 20 to the same 50, so the progress ends at the ball's position.
    const float distance = _barLength * ratio;
    _slidBallRenderer->setPosition(Vec2(distance, _contentSize.height * 0.5f));
    if (_scale9Enabled)
        _progressBarRenderer->setPreferredSize(Size(distance, _contentSize.height));
    else
        cutTextureWidth(_progressBarRenderer->getSprite(), ratio * _progressBarTextureSize.width);
}

int Slider::percentFromTouch(const Vec2& location) const
{
    // The plane of the slider, whatever its size, gives the point in node space.
    const Rect plane(0, 0, std::max(_contentSize.width, 1.0f), std::max(_contentSize.height, 1.0f));
    Vec3 local;
    // The result of the test is not used, since a drag may run beside the bar; what counts is the
    // point it writes to local.
    screenPointHitsRect(location, _hittedByCamera, getWorldToNodeTransform(), plane, &local);
    if (_barLength <= 0.0f || _maxPercent <= 0)
        return 0; // an unfitted bar or an empty range gives no fraction
    // On a bar 200 long with a maximum of 100, a touch at x = 51 gives 25.5, which the cast at the
    // end cuts to 25. Negative x is a touch left of the bar and ends as 0.
    const double percent = static_cast<double>(local.x) / _barLength * _maxPercent;
    // A NaN would fail both comparisons below and reach the cast to int, where its result is
    // undefined.
    if (!std::isfinite(percent))
        return 0;
    // Beyond the int range the clamp in showPercent decides anyway.
    if (percent >= _maxPercent)
        return _maxPercent;
    if (percent <= 0.0)
        return 0;
    return static_cast<int>(percent);
}

bool Slider::hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const
{
    // The ball is tested as well as the bar because it can stick out: at percent 0 it is placed on
    // the very start of the bar. The normal sprite stands for the ball in every state, even while
    // another sprite is shown.
    const Rect ball(Vec2::ZERO, _slidBallNormalRenderer->getContentSize());
    if (screenPointHitsRect(point, camera, _slidBallNormalRenderer->getWorldToNodeTransform(), ball, hitPoint))
        return true;
    const Rect bar(Vec2::ZERO, _barRenderer->getContentSize());
    return screenPointHitsRect(point, camera, _barRenderer->getWorldToNodeTransform(), bar, hitPoint);
}

bool Slider::onTouchBegan(Touch* touch, Event* event)
{
    // Listeners run inside this call and may drop the last reference to the slider; keep holds it
    // until the method returns.
    const KeepAlive keep(this);
    const bool pass = Widget::onTouchBegan(touch, event);
    if (_hitted) {
        // The ball jumps to the touched place before the event goes out, so a listener that calls
        // getPercent already reads the new value.
        showPercent(percentFromTouch(_touchBeganPosition));
        percentChangedEvent(EventType::ON_SLIDEBALL_DOWN);
    }
    return pass;
}

// Follows the finger wherever it goes, on the bar or off it, as showPercent limits the result to
// the two ends. The event is sent for each move, also when the integer percent has stayed the
// same.
void Slider::onTouchMoved(Touch* touch, Event* event)
{
    const KeepAlive keep(this);
    _touchMovePosition = touch->getLocation();
    showPercent(percentFromTouch(_touchMovePosition));
    percentChangedEvent(EventType::ON_PERCENTAGE_CHANGED);
}

void Slider::onTouchEnded(Touch* touch, Event* event)
{
    const KeepAlive keep(this);
    Widget::onTouchEnded(touch, event);
    // A normal release sends two events, first the percent and then the ball going up. The percent
    // is the one the last move or the first touch left; it is not worked out again here.
    percentChangedEvent(EventType::ON_PERCENTAGE_CHANGED);
    percentChangedEvent(EventType::ON_SLIDEBALL_UP);
}

void Slider::onTouchCancelled(Touch* touch, Event* event)
{
    const KeepAlive keep(this);
    Widget::onTouchCancelled(touch, event);
    // A cancelled touch does not bring back the percent from before the drag; the listener just
    // learns that the drag was cut short.
    percentChangedEvent(EventType::ON_SLIDEBALL_CANCEL);
}

void Slider::percentChangedEvent(EventType event)
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (_eventCallback) {
        // Assigning a new listener from inside the running one would destroy the function object
        // being executed, so a local copy is called.
        const SliderCallback callback = _eventCallback; // it may replace itself
        callback(this, event);
    }
    if (_ccEventCallback) {
        const StudioEventCallback callback = _ccEventCallback;
        callback(this, static_cast<int>(EventType::ON_PERCENTAGE_CHANGED));
    }
}

void Slider::setScale9Enabled(bool enabled)
{
    if (_scale9Enabled == enabled)
        return;
    // Must change before ignoreContentAdaptWithSize is called below: while it is still true, that
    // method refuses to turn ignoring back on.
    _scale9Enabled = enabled;
    _barRenderer->setScale9Enabled(enabled);
    _progressBarRenderer->setScale9Enabled(enabled);
    if (enabled) {
        // ignoreContentAdaptWithSize overwrites _prevIgnoreSize with its argument, so the earlier
        // setting is saved and put back. A slider that ignored its size goes true, false, true
        // here, and switching slicing off later restores true.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // Insets set while slicing was off were stored but not passed on; setting them again hands
    // them to the renderers now, limited to the current image sizes.
    setCapInsetsBarRenderer(_capInsetsBarRenderer);
    setCapInsetProgressBarRenderer(_capInsetsProgressBarRenderer);
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
}

void Slider::ignoreContentAdaptWithSize(bool ignore)
{
    if (_scale9Enabled && ignore)
        return; // a sliced bar always takes the widget's size
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

void Slider::setCapInsets(const Rect& capInsets)
{
    setCapInsetsBarRenderer(capInsets);
    setCapInsetProgressBarRenderer(capInsets);
}

void Slider::setCapInsetsBarRenderer(const Rect& capInsets)
{
    // The limited rectangle is what gets stored, so the getter may return smaller insets than were
    // passed in. It is kept even while slicing is off, ready for setScale9Enabled.
    _capInsetsBarRenderer = Helper::restrictCapInsetRect(capInsets, _barRenderer->getContentSize());
    if (_scale9Enabled)
        _barRenderer->setCapInsets(_capInsetsBarRenderer);
}

void Slider::setCapInsetProgressBarRenderer(const Rect& capInsets)
{
    _capInsetsProgressBarRenderer = Helper::restrictCapInsetRect(capInsets, _progressBarRenderer->getContentSize());
    if (_scale9Enabled)
        _progressBarRenderer->setCapInsets(_capInsetsProgressBarRenderer);
}

Node* Slider::getVirtualRenderer()
{
    return _barRenderer;
}

Size Slider::getVirtualRendererSize() const
{
    return _barRenderer->getContentSize();
}

void Slider::onSizeChanged()
{
    Widget::onSizeChanged();
    // Nothing is fitted here, so several size changes before the next adaptRenderers cost one fit.
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
}

void Slider::adaptRenderers()
{
    // The bar goes first because its pass sets _barLength, which the progress pass needs when it
    // calls showPercent.
    if (_barRendererAdaptDirty) {
        barRendererScaleChangedWithSize();
        _barRendererAdaptDirty = false;
    }
    if (_progressBarRendererDirty) {
        progressBarRendererScaleChangedWithSize();
        _progressBarRendererDirty = false;
    }
}

void Slider::barRendererScaleChangedWithSize()
{
    _barLength = _contentSize.width;
    if (_unifySize) {
        _barRenderer->setPreferredSize(_contentSize);
    } else if (_ignoreSize) {
        _barRenderer->setScale(1.0f);
    } else if (_scale9Enabled) {
        _barRenderer->setPreferredSize(_contentSize);
        _barRenderer->setScale(1.0f);
    } else if (_barTextureSize.width <= 0.0f || _barTextureSize.height <= 0.0f) {
        // An empty image would mean a division by zero below, so it stays unscaled.
        _barRenderer->setScale(1.0f);
    } else {
        // A 100 by 20 image in a widget of 200 by 30 gets the scales 2 and 1.5.
        _barRenderer->setScaleX(_contentSize.width / _barTextureSize.width);
        _barRenderer->setScaleY(_contentSize.height / _barTextureSize.height);
    }
    _barRenderer->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    // The ball's place is a share of _barLength, which has just changed, so the same percent has
    // to be laid out again. This also limits the percent to the present maximum.
    showPercent(_percent);
}

void Slider::progressBarRendererScaleChangedWithSize()
{
    const bool emptyTexture = _progressBarTextureSize.width <= 0.0f || _progressBarTextureSize.height <= 0.0f;
    if (_unifySize) {
        _progressBarRenderer->setPreferredSize(_contentSize);
    } else if (_ignoreSize) {
        // An empty progress image has no size to scale from: it stays unscaled.
        if (!_scale9Enabled && emptyTexture) {
            _progressBarRenderer->setScale(1.0f);
        } else if (!_scale9Enabled) {
            // Even when the widget takes its size from the bar image, the progress image may have
            // another size, so it is stretched to the widget: 50 wide in a widget of 200 gives a
            // scale of 4.
            _progressBarRenderer->setScaleX(_contentSize.width / _progressBarTextureSize.width);
            _progressBarRenderer->setScaleY(_contentSize.height / _progressBarTextureSize.height);
        }
    } else if (_scale9Enabled) {
        _progressBarRenderer->setPreferredSize(_contentSize);
        _progressBarRenderer->setScale(1.0f);
    } else if (emptyTexture) {
        _progressBarRenderer->setScale(1.0f);
        return;
    } else {
        _progressBarRenderer->setScaleX(_contentSize.width / _progressBarTextureSize.width);
        _progressBarRenderer->setScaleY(_contentSize.height / _progressBarTextureSize.height);
    }
    _progressBarRenderer->setPosition(Vec2(0.0f, _contentSize.height / 2));
    showPercent(_percent);
}

void Slider::onNormalStateEntered()
{
    _slidBallNormalRenderer->setVisible(true);
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer->setVisible(false);
    // Undoes what the other two states may have left on the normal ball: the grey program of the
    // disabled state and the enlarged scale of the pressed one.
    _slidBallNormalRenderer->setGLProgramState(getNormalProgramState());
    _slidBallNormalRenderer->setScale(_sliderBallNormalTextureScaleX, _sliderBallNormalTextureScaleY);
}

void Slider::onPressedStateEntered()
{
    _slidBallNormalRenderer->setGLProgramState(getNormalProgramState());
    if (!_isSliderBallPressedTextureLoaded) {
        // _zoomScale is added to the scale, not multiplied with it: 1.0 and the default 0.1 give
        // 1.1.
        _slidBallNormalRenderer->setScale(_sliderBallNormalTextureScaleX + _zoomScale,
                                          _sliderBallNormalTextureScaleY + _zoomScale);
    } else {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallPressedRenderer->setVisible(true);
        _slidBallDisabledRenderer->setVisible(false);
    }
}

void Slider::onDisabledStateEntered()
{
    if (!_isSliderBallDisabledTexturedLoaded) {
        _slidBallNormalRenderer->setGLProgramState(getGrayProgramState());
    } else {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallDisabledRenderer->setVisible(true);
    }
    _slidBallNormalRenderer->setScale(_sliderBallNormalTextureScaleX, _sliderBallNormalTextureScaleY);
    _slidBallPressedRenderer->setVisible(false);
}

Widget* Slider::createCloneInstance()
{
    return create();
}

void Slider::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<Slider*>(widget);
    if (!model)
        return;
    // Taken over first, because setScale9Enabled reads it when it switches slicing off.
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    // The setup runs when a frame was really copied, so the recorded texture size goes with the
    // new image.
    if (copyRendererFrame(_barRenderer, model->_barRenderer))
        setupBarTexture();
    if (copyRendererFrame(_progressBarRenderer, model->_progressBarRenderer))
        setupProgressBarTexture();
    _slidBallNormalRenderer->setSpriteFrame(model->_slidBallNormalRenderer->getSpriteFrame());
    refreshDisplayedColor();
    _slidBallPressedRenderer->setSpriteFrame(model->_slidBallPressedRenderer->getSpriteFrame());
    refreshDisplayedColor();
    _slidBallDisabledRenderer->setSpriteFrame(model->_slidBallDisabledRenderer->getSpriteFrame());
    refreshDisplayedColor();
    showPercent(model->_percent);
    _maxPercent = model->_maxPercent;
    _isSliderBallPressedTextureLoaded = model->_isSliderBallPressedTextureLoaded;
    _isSliderBallDisabledTexturedLoaded = model->_isSliderBallDisabledTexturedLoaded;
    _eventCallback = model->_eventCallback;
    _ccEventCallback = model->_ccEventCallback;
}

} // namespace ui
} // namespace ge
