/*
 * Runs a button as three Scale9Sprite renderers plus a label that is made on first use. An image
 * request passes through loadLook, which fills a renderer, and applyLookTexture, which records its
 * size and marks it; adaptRenderers then gives the marked renderers the content size. The state
 * methods show, grey or zoom those renderers according to the loaded flags. Content size follows
 * the image, the title or both, depending on _unifySize, _ignoreSize and slicing, with
 * refreshContentSize as the common step after title changes. initRenderer must have run before any
 * image is loaded.
 */
#include "engine/widgets/Button.h"

#include <algorithm>

#include "engine/actions/ActionTransform.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/CreateNode.h"
#include "engine/text/Label.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/UIHelper.h"
#include "engine/foundation/WholeNumber.h"

namespace ge {
namespace ui {

namespace {

// Constructed during static initialisation, which hands the factory the type name and the function
// that makes a button.
const ObjectFactory::TypeEntry s_buttonType("Button", &Button::createInstance);

constexpr int kImageZ = -2;
// One step above the images, so the title is drawn over them.
constexpr int kTitleZ = -1;
constexpr int kRendererTag = -1;
constexpr float kZoomDuration = 0.05f;

} // namespace

Button::Button() = default;

Button* Button::create()
{
    // The nothrow form yields null instead of throwing, and that pointer goes on to
    // initAndAutorelease as it is.
    return initAndAutorelease(new (std::nothrow) Button(), [](Button* b) { return b->init(); });
}

Button* Button::create(const std::string& normalImage, const std::string& pressedImage,
                       const std::string& disabledImage, TextureResType texType)
{
    return initAndAutorelease(new (std::nothrow) Button(),
                              [&](Button* b) { return b->init(normalImage, pressedImage, disabledImage, texType); });
}

Ref* Button::createInstance()
{
    return create();
}

bool Button::init()
{
    setTouchEnabled(true);
    return Widget::init();
}

bool Button::init(const std::string& normalImage, const std::string& pressedImage, const std::string& disabledImage,
                  TextureResType texType)
{
    // Loading needs the renderers, so a failed init stops here before any image is touched.
    if (!init())
        return false;
    loadTextures(normalImage, pressedImage, disabledImage, texType);
    return true;
}

void Button::initRenderer()
{
    for (LookState& look : _looks) {
        look.renderer = Scale9Sprite::create();
        // Must agree with _scale9Enabled starting as false, because setScale9Enabled returns early
        // when asked for the mode already recorded.
        look.renderer->setRenderingType(Scale9Sprite::RenderingType::QUAD);
        addProtectedChild(look.renderer, kImageZ, kRendererTag);
    }
}

// The title setters call this first, so a button without a title carries no label. Repeated calls
// keep the existing label.
void Button::createTitleLabel()
{
    if (_titleRenderer)
        return;
    _titleRenderer = Label::create();
    _titleRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    addProtectedChild(_titleRenderer, kTitleZ, kRendererTag);
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType texType)
{
    loadTextureNormal(normal, texType);
    loadTexturePressed(pressed, texType);
    loadTextureDisabled(disabled, texType);
}

void Button::loadTextureNormal(const std::string& file, TextureResType texType)
{
    loadLook(NORMAL, file, texType);
}

void Button::loadTexturePressed(const std::string& file, TextureResType texType)
{
    loadLook(PRESSED, file, texType);
}

void Button::loadTextureDisabled(const std::string& file, TextureResType texType)
{
    loadLook(DISABLED, file, texType);
}

void Button::loadLook(Look which, const std::string& file, TextureResType texType)
{
    LookState& look = _looks[which];
    look.file = file;
    look.texType = texType;
    bool loaded = false;
    if (file.empty()) {
        // An empty name clears the renderer on purpose, unlike a name that cannot be found.
        look.renderer->resetRender();
    } else if (texType == TextureResType::PLIST) {
        loaded = look.renderer->initWithSpriteFrameName(file);
    } else if (texType == TextureResType::LOCAL) {
        // The renderer takes a missing file as an empty image and says yes.
        Sprite* sprite = Sprite::create(file);
        loaded = sprite && look.renderer->init(sprite, Rect::ZERO, Rect::ZERO);
    }
    // A missing image keeps what the renderer showed; it does not count as
    // loaded, so the state falls back to the normal image's looks.
    if (which == NORMAL)
        adoptFirstTextureSize(look.renderer->getContentSize());
    applyLookTexture(which, loaded);
}

// Shared by loading and cloning. The size is read back from the renderer, so it must already hold
// the new image.
void Button::applyLookTexture(Look which, bool loaded)
{
    LookState& look = _looks[which];
    look.textureSize = look.renderer->getContentSize();
    refreshDisplayedColor();
    if (which == NORMAL) {
        // Without _unifySize the image alone sets the size. With it, the larger of title and image
        // counts, except for a sliced button, whose size is left untouched here.
        if (!_unifySize)
            fitContentSizeToRenderer(look.textureSize);
        else if (!_scale9Enabled)
            fitContentSizeToRenderer(getNormalStateSize());
    }
    look.loaded = loaded;
    look.adaptDirty = true;
}

void Button::resetNormalRender()
{
    resetLook(NORMAL);
}

void Button::resetPressedRender()
{
    resetLook(PRESSED);
}

void Button::resetDisabledRender()
{
    resetLook(DISABLED);
}

// Forgets the image but keeps the cap insets, and leaves the content size as it was.
void Button::resetLook(Look which)
{
    LookState& look = _looks[which];
    look.file.clear();
    look.texType = TextureResType::LOCAL;
    look.textureSize = Size::ZERO;
    look.loaded = false;
    // An emptied renderer needs no fitting until a new image or a size change marks it again.
    look.adaptDirty = false;
    look.renderer->resetRender();
}

RenderFile Button::renderFile(Look which) const
{
    RenderFile file;
    file.type = static_cast<std::int32_t>(_looks[which].texType);
    file.file = _looks[which].file;
    return file;
}

void Button::setCapInsets(const Rect& capInsets)
{
    for (int look = NORMAL; look < LOOK_COUNT; ++look)
        setLookCapInsets(static_cast<Look>(look), capInsets);
}

void Button::setLookCapInsets(Look which, const Rect& capInsets)
{
    LookState& look = _looks[which];
    // The insets are limited to the recorded texture size, so the image has to be loaded before
    // its insets are set. They are stored in either mode, and a plain button passes them on once
    // slicing is enabled.
    look.capInsets = Helper::restrictCapInsetRect(capInsets, look.textureSize);
    if (_scale9Enabled)
        look.renderer->setCapInsets(look.capInsets);
}

void Button::setScale9Enabled(bool enabled)
{
    if (_scale9Enabled == enabled)
        return;
    // Has to change before the calls below: ignoreContentAdaptWithSize refuses true while this
    // flag is set, which would block restoring the old value when slicing ends.
    _scale9Enabled = enabled;
    for (LookState& look : _looks)
        look.renderer->setRenderingType(enabled ? Scale9Sprite::RenderingType::NINE_SLICE
                                                : Scale9Sprite::RenderingType::QUAD);
    if (enabled) {
        // ignoreContentAdaptWithSize may overwrite _prevIgnoreSize with false, so the earlier
        // value is saved and put back. A button that had true gets false while sliced and true
        // again afterwards.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // Hands the stored insets to the renderers when slicing was just turned on, limiting them
    // again to the current texture sizes.
    for (int look = NORMAL; look < LOOK_COUNT; ++look)
        setLookCapInsets(static_cast<Look>(look), _looks[look].capInsets);
    // With the style at NONE, setBright cannot find the style it is about to enter already
    // recorded.
    _brightStyle = BrightStyle::NONE;
    setBright(_bright);
    for (LookState& look : _looks)
        look.adaptDirty = true;
}

void Button::ignoreContentAdaptWithSize(bool ignore)
{
    // Under _unifySize the argument is not stored; the call just recomputes the size.
    if (_unifySize) {
        refreshContentSize();
        return;
    }
    if (_scale9Enabled && ignore)
        return; // a sliced button keeps its custom size
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

void Button::refreshContentSize()
{
    if (_unifySize) {
        // The qualified call bypasses any override of setContentSize, so onSizeChanged is called
        // by hand to centre the title and mark the images.
        Node::setContentSize(_scale9Enabled ? _customSize : getNormalStateSize());
        onSizeChanged();
        return;
    }
    if (_ignoreSize)
        setContentSize(getVirtualRendererSize());
}

Size Button::getNormalStateSize() const
{
    const Size title = _titleRenderer ? _titleRenderer->getContentSize() : Size::ZERO;
    const Size image = _looks[NORMAL].renderer->getContentSize();
    // Each axis is taken separately: a 120 x 20 title on an 80 x 40 image gives 120 x 40.
    return Size(std::max(title.width, image.width), std::max(title.height, image.height));
}

Size Button::getVirtualRendererSize() const
{
    if (_unifySize)
        return getNormalStateSize();
    // The title decides the size only when no normal image is loaded and there is text to measure;
    // an empty label would shrink the button to nothing useful.
    if (_titleRenderer && !_looks[NORMAL].loaded && !_titleRenderer->getString().empty())
        return _titleRenderer->getContentSize();
    return _looks[NORMAL].textureSize;
}

// Returns null when the button is bright but its style is neither NORMAL nor HIGHLIGHT, so callers
// must check. A button that is not bright yields the disabled renderer even if no image was loaded
// into it.
Node* Button::getVirtualRenderer()
{
    if (!_bright)
        return _looks[DISABLED].renderer;
    switch (_brightStyle) {
    case BrightStyle::NORMAL: return _looks[NORMAL].renderer;
    case BrightStyle::HIGHLIGHT: return _looks[PRESSED].renderer;
    default: return nullptr;
    }
}

void Button::onSizeChanged()
{
    Widget::onSizeChanged();
    // The title is moved at once, while the images wait for adaptRenderers.
    if (_titleRenderer)
        _titleRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
    for (LookState& look : _looks)
        look.adaptDirty = true;
}

void Button::adaptRenderers()
{
    for (LookState& look : _looks) {
        if (!look.adaptDirty)
            continue;
        // Fitting uses the preferred size rather than the node scale, which leaves the scale free
        // for the press zoom.
        look.renderer->setPreferredSize(_contentSize);
        look.renderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
        look.adaptDirty = false;
    }
}

void Button::onNormalStateEntered()
{
    Scale9Sprite* normal = _looks[NORMAL].renderer;
    Scale9Sprite* pressed = _looks[PRESSED].renderer;
    normal->setVisible(true);
    pressed->setVisible(false);
    _looks[DISABLED].renderer->setVisible(false);
    normal->setState(Scale9Sprite::State::NORMAL);
    if (_looks[PRESSED].loaded) {
        // With a pressed image and the press action off, pressing does not zoom, so there is no
        // scale to undo.
        if (!_pressedActionEnabled)
            return;
        // Actions are stopped before the scale is set; a ScaleTo still running would overwrite it
        // on its next step.
        normal->stopAllActions();
        pressed->stopAllActions();
        normal->setScale(1.0f);
        pressed->setScale(1.0f);
        if (_titleRenderer) {
            _titleRenderer->stopAllActions();
            if (_unifySize)
                _titleRenderer->runAction(ScaleTo::create(kZoomDuration, 1.0f, 1.0f));
            else
                _titleRenderer->setScale(1.0f, 1.0f);
        }
        return;
    }
    // Without a pressed image the press zooms whatever _pressedActionEnabled says, so it is undone
    // here without asking.
    normal->stopAllActions();
    normal->setScale(1.0f);
    if (_titleRenderer) {
        _titleRenderer->stopAllActions();
        _titleRenderer->setScale(1.0f, 1.0f);
    }
}

void Button::onPressedStateEntered()
{
    Scale9Sprite* normal = _looks[NORMAL].renderer;
    Scale9Sprite* pressed = _looks[PRESSED].renderer;
    // A zoom of 0.1 gives 1.1; a negative one shrinks the button, as -0.1 gives 0.9.
    const float zoomed = 1.0f + _zoomScale;
    normal->setState(Scale9Sprite::State::NORMAL);
    if (_looks[PRESSED].loaded) {
        normal->setVisible(false);
        pressed->setVisible(true);
        _looks[DISABLED].renderer->setVisible(false);
        if (!_pressedActionEnabled)
            return;
        normal->stopAllActions();
        pressed->stopAllActions();
        // The visible pressed image grows gradually, while the hidden normal one jumps straight to
        // the zoomed scale.
        pressed->runAction(ScaleTo::create(kZoomDuration, zoomed, zoomed));
        normal->setScale(zoomed, zoomed);
        if (_titleRenderer) {
            _titleRenderer->stopAllActions();
            _titleRenderer->runAction(ScaleTo::create(kZoomDuration, zoomed, zoomed));
        }
        return;
    }
    normal->setVisible(true);
    pressed->setVisible(true);
    _looks[DISABLED].renderer->setVisible(false);
    normal->stopAllActions();
    normal->setScale(zoomed, zoomed);
    if (_titleRenderer) {
        _titleRenderer->stopAllActions();
        _titleRenderer->setScale(zoomed, zoomed);
    }
}

void Button::onDisabledStateEntered()
{
    Scale9Sprite* normal = _looks[NORMAL].renderer;
    if (_looks[DISABLED].loaded) {
        normal->setVisible(false);
        _looks[DISABLED].renderer->setVisible(true);
    } else if (_looks[NORMAL].loaded) {
        // Greying replaces a missing disabled image. Both other state methods set the renderer
        // back to NORMAL.
        normal->setState(Scale9Sprite::State::GRAY);
    }
    _looks[PRESSED].renderer->setVisible(false);
    normal->setScale(1.0f);
    _looks[PRESSED].renderer->setScale(1.0f);
}

std::string Button::getTitleText() const
{
    return _titleRenderer ? _titleRenderer->getString() : std::string();
}

void Button::setTitleText(const std::string& text)
{
    // An untitled button reads as empty text, so setting an empty title on it returns here without
    // making a label.
    if (text == getTitleText())
        return;
    createTitleLabel();
    _titleRenderer->setString(text);
    // Brings the stored size to a label that may be new. It refreshes the content size only if the
    // font call reports true, hence the separate refresh below.
    setTitleFontSize(static_cast<float>(_fontSize));
    refreshContentSize();
    _titleRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void Button::setTitleColor(const Color3B& color)
{
    createTitleLabel();
    // Alpha is fixed at full, since Color3B carries none.
    _titleRenderer->setTextColor(Color4B(color, 255));
}

Color3B Button::getTitleColor() const
{
    if (!_titleRenderer)
        return Color3B::WHITE;
    return Color3B(_titleRenderer->getTextColor());
}

void Button::setTitleFontSize(float size)
{
    createTitleLabel();
    // Kept as an int, so getTitleFontSize returns a whole value.
    _fontSize = wholeNumber(size, _fontSize);
    if (applyTitleFontSize(_titleRenderer, static_cast<float>(_fontSize), _fontKind, _fontName))
        refreshContentSize();
}

void Button::setTitleFontName(const std::string& fontName)
{
    createTitleLabel();
    // The returned kind is stored because later size changes and name queries depend on it.
    _fontKind = applyTitleFontName(_titleRenderer, fontName, static_cast<float>(_fontSize), _fontKind);
    _fontName = fontName;
    refreshContentSize();
}

std::string Button::getTitleFontName() const
{
    return _titleRenderer ? titleFontName(_titleRenderer, _fontKind) : _fontName;
}

void Button::setTitleAlignment(TextHAlignment hAlignment)
{
    createTitleLabel();
    _titleRenderer->setAlignment(hAlignment);
}

void Button::setTitleAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    createTitleLabel();
    _titleRenderer->setAlignment(hAlignment, vAlignment);
}

Widget* Button::createCloneInstance()
{
    return create();
}

void Button::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<Button*>(widget);
    if (!model)
        return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    // The mode comes before the images because applyLookTexture consults it when sizing the
    // button.
    setScale9Enabled(model->_scale9Enabled);
    for (int i = NORMAL; i < LOOK_COUNT; ++i) {
        Sprite* sprite = model->_looks[i].renderer->getSprite();
        if (!sprite)
            continue;
        const bool loaded = _looks[i].renderer->initWithSpriteFrame(sprite->getSpriteFrame());
        // A look counts as loaded only if it also did in the model, so a renderer still showing an
        // older image after a failed load keeps its fallback.
        applyLookTexture(static_cast<Look>(i), loaded && model->_looks[i].loaded);
    }
    // Runs after the images, since the insets are limited by the texture sizes just recorded.
    for (int i = NORMAL; i < LOOK_COUNT; ++i)
        setLookCapInsets(static_cast<Look>(i), model->_looks[i].capInsets);
    if (Label* title = model->_titleRenderer) {
        // An empty model title makes no label here, but the setters that follow do.
        setTitleText(title->getString());
        setTitleFontName(model->getTitleFontName());
        setTitleFontSize(model->getTitleFontSize());
        setTitleColor(model->getTitleColor());
    }
    _pressedActionEnabled = model->_pressedActionEnabled;
    _zoomScale = model->_zoomScale;
}

} // namespace ui
} // namespace ge
