/*
 * Shows a string through a single Label child and keeps the widget's size and the label's scale in
 * step. Setters for the text, font and area change the label at once and then call refit, which
 * offers the new label size to the base widget and raises a dirty flag. The scaling waits until
 * adaptRenderers finds that flag and lowers it. The scale found there is stored, because the
 * pressed and normal touch states start from it.
 */
#include "engine/widgets/Text.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/CreateNode.h"

namespace ge {
namespace ui {

namespace {

// Its constructor runs during static initialisation and ties the type name to createInstance.
const ObjectFactory::TypeEntry s_textType("Text", &Text::createInstance);

constexpr int kRendererZ = -1;
constexpr int kRendererTag = -1;

Color4B toColor4B(const Color4F& c)
{
    return Color4B(static_cast<std::uint8_t>(c.r * 255), static_cast<std::uint8_t>(c.g * 255),
                   static_cast<std::uint8_t>(c.b * 255), static_cast<std::uint8_t>(c.a * 255));
}

} // namespace

bool scaleLabelToWidget(Label* label, const Size& contentSize, bool ignoreSize, Vec2* scaleOut)
{
    Vec2 scale(1.0f, 1.0f);
    // With the size ignored the scale stays 1 on both axes and no measuring is needed, so even an
    // empty label is centred and true is returned.
    if (!ignoreSize) {
        const Size textureSize = label->getContentSize();
        // Guards the division below. On this path scaleOut is left as the caller had it.
        if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
            label->setScale(1.0f);
            return false;
        }
        // The axes scale independently, so the text may be stretched: a 100 by 20 label in a 200
        // by 30 widget gets scales 2 and 1.5.
        scale = Vec2(contentSize.width / textureSize.width, contentSize.height / textureSize.height);
    }
    label->setScaleX(scale.x);
    label->setScaleY(scale.y);
    label->setPosition(Vec2(contentSize.width / 2, contentSize.height / 2));
    if (scaleOut)
        *scaleOut = scale;
    return true;
}

Text* Text::create()
{
    return initAndAutorelease(new (std::nothrow) Text(), [](Text* t) { return t->init(); });
}

Text* Text::create(const std::string& textContent, const std::string& fontName, float fontSize)
{
    return initAndAutorelease(new (std::nothrow) Text(),
                              [&](Text* t) { return t->init(textContent, fontName, fontSize); });
}

Ref* Text::createInstance()
{
    return create();
}

bool Text::init(const std::string& textContent, const std::string& fontName, float fontSize)
{
    // Has to come first, since the setters below use the label that initRenderer creates.
    if (!Widget::init())
        return false;
    // Font and size precede the string so that the text is measured in its final font. On a fresh
    // widget a font file is first loaded at the default size 10 and then resized.
    setFontName(fontName);
    setFontSize(fontSize);
    setString(textContent);
    return true;
}

void Text::initRenderer()
{
    _labelRenderer = Label::create();
    addProtectedChild(_labelRenderer, kRendererZ, kRendererTag);
}

void Text::refit()
{
    fitContentSizeToRenderer(_labelRenderer->getContentSize());
    // Raised even if the widget's size did not change, because the label's own size is the divisor
    // of the scale.
    _labelRendererAdaptDirty = true;
}

void Text::setString(const std::string& text)
{
    if (text == _labelRenderer->getString())
        return;
    _labelRenderer->setString(text);
    refit();
}

void Text::setFontName(const std::string& name)
{
    // A name that exists as a file is loaded as a TrueType font; any other name is taken as a
    // platform font.
    if (FileUtils::getInstance()->isFileExist(name)) {
        // Starting from the current configuration keeps its settings other than path and size.
        TTFConfig config = _labelRenderer->getTTFConfig();
        config.fontFilePath = name;
        config.fontSize = _fontSize;
        _labelRenderer->setTTFConfig(config);
        _type = Type::TTF;
    } else {
        _labelRenderer->setSystemFontName(name);
        // _type still tells the previous kind here, so this test must stay above the assignment.
        // The refresh is requested only when the label leaves a TrueType font.
        if (_type == Type::TTF)
            _labelRenderer->requestSystemFontRefresh();
        _type = Type::SYSTEM;
    }
    _fontName = name;
    refit();
}

void Text::setFontSize(float size)
{
    if (_type == Type::TTF) {
        TTFConfig config = _labelRenderer->getTTFConfig();
        config.fontSize = size;
        _labelRenderer->setTTFConfig(config);
    } else {
        _labelRenderer->setSystemFontSize(size);
    }
    _fontSize = size;
    refit();
}

void Text::setTextAreaSize(const Size& size)
{
    _labelRenderer->setDimensions(size.width, size.height);
    // A widget with a size of its own takes the area as its custom size; one that ignores its size
    // only changes the label's box.
    if (!_ignoreSize)
        _customSize = size;
    refit();
}

void Text::setTextHorizontalAlignment(TextHAlignment alignment)
{
    // The label takes both alignments together, so the other axis is read back and passed on
    // unchanged.
    _labelRenderer->setAlignment(alignment, _labelRenderer->getVerticalAlignment());
}

void Text::setTextVerticalAlignment(TextVAlignment alignment)
{
    _labelRenderer->setAlignment(_labelRenderer->getHorizontalAlignment(), alignment);
}

void Text::enableShadow(const Color4B& shadowColor, const Size& offset, int blurRadius)
{
    _labelRenderer->enableShadow(shadowColor, offset, blurRadius);
}

void Text::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    _labelRenderer->enableOutline(outlineColor, outlineSize);
    refit();
}

void Text::enableGlow(const Color4B& glowColor)
{
    // With a platform font the request is dropped silently.
    if (_type == Type::TTF)
        _labelRenderer->enableGlow(glowColor);
}

void Text::disableEffect()
{
    _labelRenderer->disableEffect();
    refit();
}

void Text::disableEffect(Label::TextEffect effect)
{
    _labelRenderer->disableEffect(effect);
    // Of the single effects, only the outline is treated as changing the label's size.
    if (effect == Label::TextEffect::EFFECT_OUTLINE)
        refit();
}

Color4B Text::getShadowColor() const
{
    return toColor4B(_labelRenderer->getShadowColor());
}

Color4B Text::getEffectColor() const
{
    return toColor4B(_labelRenderer->getEffectColor());
}

Size Text::getAutoRenderSize()
{
    if (_ignoreSize)
        return _labelRenderer->getContentSize();
    // Lifts the box for a moment to measure the text unconstrained, then sets it to the content
    // size, the same value adaptRenderers uses.
    _labelRenderer->setDimensions(0, 0);
    const Size size = _labelRenderer->getContentSize();
    _labelRenderer->setDimensions(_contentSize.width, _contentSize.height);
    return size;
}

void Text::onSizeChanged()
{
    Widget::onSizeChanged();
    _labelRendererAdaptDirty = true;
}

void Text::adaptRenderers()
{
    if (!_labelRendererAdaptDirty)
        return;
    // Must precede the scaling, which measures the label after it has been laid out in the box.
    if (!_ignoreSize)
        _labelRenderer->setDimensions(_contentSize.width, _contentSize.height);
    Vec2 scale;
    // An empty label yields no scale, so the touch states keep the last one found.
    if (scaleLabelToWidget(_labelRenderer, _contentSize, _ignoreSize, &scale)) {
        _normalScaleValueX = scale.x;
        _normalScaleValueY = scale.y;
    }
    _labelRendererAdaptDirty = false;
}

void Text::onNormalStateEntered()
{
    if (!_touchScaleChangeEnabled)
        return;
    _labelRenderer->setScaleX(_normalScaleValueX);
    _labelRenderer->setScaleY(_normalScaleValueY);
}

void Text::onPressedStateEntered()
{
    if (!_touchScaleChangeEnabled)
        return;
    // The offset is added, not multiplied: with the default 0.5 a scale of 1 grows to 1.5 and a
    // scale of 0.8 to 1.3.
    _labelRenderer->setScaleX(_normalScaleValueX + _onSelectedScaleOffset);
    _labelRenderer->setScaleY(_normalScaleValueY + _onSelectedScaleOffset);
}

Widget* Text::createCloneInstance()
{
    return create();
}

void Text::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<Text*>(widget);
    if (!model)
        return;
    Label* source = model->_labelRenderer;
    // The name goes first because it settles _type, by which setFontSize chooses the setting to
    // change.
    setFontName(model->_fontName);
    setFontSize(model->_fontSize);
    _labelRenderer->setTextColor(source->getTextColor());
    setString(source->getString());
    setTouchScaleChangeEnabled(model->_touchScaleChangeEnabled);
    setTextHorizontalAlignment(source->getHorizontalAlignment());
    setTextVerticalAlignment(source->getVerticalAlignment());
    setTextAreaSize(source->getDimensions());
    // Comes after setTextAreaSize, whose refit may have changed the content size.
    setContentSize(model->getContentSize());
    switch (source->getLabelEffectType()) {
    case Label::TextEffect::EFFECT_OUTLINE: enableOutline(model->getEffectColor(), model->getOutlineSize()); break;
    case Label::TextEffect::EFFECT_GLOW: enableGlow(model->getEffectColor()); break;
    default: break;
    }
    // The shadow is tested apart from the switch, so it is copied alongside an outline or a glow.
    if (source->isShadowEnabled())
        enableShadow(model->getShadowColor(), source->getShadowOffset(),
                     static_cast<int>(source->getShadowBlurRadius()));
}

} // namespace ui
} // namespace ge
