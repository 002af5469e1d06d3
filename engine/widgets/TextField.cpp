/*
 * Lets the user type into a label and tells listeners what happened. UIGETextField talks to the
 * input method: as its own delegate it raises flags, and it also enforces the length limit and
 * draws the password mask. TextField wraps it as a widget and polls those flags in update,
 * refitting itself and calling the listeners there, so they do not run inside the input method's
 * callbacks. A touch that hits the widget attaches the input method, and one that misses detaches
 * it.
 */
#include "engine/widgets/TextField.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/CreateNode.h"
#include "engine/widgets/UIHelper.h"

namespace ge {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_textFieldType("TextField", &TextField::createInstance);

constexpr int kRendererZ = -1;
constexpr int kRendererTag = -1;

// Counts characters, not bytes, so an accented letter stored in two bytes uses up one place of a
// length limit.
std::size_t charCount(const std::string& text)
{
    return StringUtils::getUTF8CharCount(text);
}

} // namespace

UIGETextField* UIGETextField::create(const std::string& placeholder, const std::string& fontName, float fontSize)
{
    UIGETextField* field = initAndAutorelease(new (std::nothrow) UIGETextField(), [&](UIGETextField* f) {
        return f->initWithPlaceHolder("", fontName, fontSize);
    });
    if (field && !placeholder.empty())
        field->setPlaceHolder(placeholder);
    return field;
}

void UIGETextField::onEnter()
{
    TextFieldTTF::onEnter();
    // Makes the field its own delegate, so that the onTextField functions below are called on it.
    setDelegate(this);
}

bool UIGETextField::onTextFieldAttachWithIME(TextFieldTTF*)
{
    // Only a note for TextField::update, which reports and clears it. Returning false lets the
    // attachment go ahead.
    _attachWithIME = true;
    return false;
}

bool UIGETextField::onTextFieldDetachWithIME(TextFieldTTF*)
{
    _detachWithIME = true;
    return false;
}

bool UIGETextField::onTextFieldInsertText(TextFieldTTF*, const char* text, std::size_t length)
{
    // A lone line break is let through without being noted as inserted text.
    if (length == 1 && text[0] == '\n')
        return false;
    _insertText = true;
    // True refuses the text. What comes through insertText has already been cut to fit the limit.
    return _maxLengthEnabled && static_cast<int>(getCharCount()) >= _maxLength;
}

bool UIGETextField::onTextFieldDeleteBackward(TextFieldTTF*, const char*, std::size_t)
{
    _deleteBackward = true;
    return false;
}

void UIGETextField::insertText(const char* text, std::size_t length)
{
    if (!text)
        return;
    std::string input(text, length);
    // A line break is exempt from the limit, so the return key still reaches the base class when
    // the field is full.
    if (input != "\n" && _maxLengthEnabled) {
        const std::size_t have = charCount(getString());
        // A negative limit counts as 0; converted to an unsigned type directly, it would turn into
        // a huge one.
        const std::size_t max = static_cast<std::size_t>(std::max(_maxLength, 0));
        if (have >= max) {
            if (isPasswordEnabled())
                showPasswordMask(getString());
            return;
        }
        // Keeps only the characters that still fit: with a limit of 5 and 3 present, 4 typed
        // characters are cut to the first 2. The subtraction cannot wrap, because a full field has
        // returned above.
        if (have + charCount(input) > max)
            input = Helper::getSubStringOfUTF8String(input, 0, max - have);
    }
    TextFieldTTF::insertText(input.data(), input.size());
    // The mask is drawn after the base class has handled the real text. An empty field is skipped,
    // so what the base class displays for it stays visible.
    if (isPasswordEnabled() && getCharCount() > 0)
        showPasswordMask(getString());
}

void UIGETextField::deleteBackward()
{
    TextFieldTTF::deleteBackward();
    if (getCharCount() > 0 && isPasswordEnabled())
        showPasswordMask(getString());
}

// Repeats the style text once per character, so four characters with the style "*" show as "****".
void UIGETextField::showPasswordMask(const std::string& text)
{
    std::size_t n = charCount(text);
    if (_maxLengthEnabled && n > static_cast<std::size_t>(std::max(_maxLength, 0)))
        n = static_cast<std::size_t>(_maxLength);
    std::string mask;
    for (std::size_t i = 0; i < n; ++i)
        mask += getPasswordStyleText();
    // The qualified call changes only what the label displays; the typed text held by the text
    // field base stays as it was.
    Label::setString(mask);
}

TextField* TextField::create()
{
    return initAndAutorelease(new (std::nothrow) TextField(), [](TextField* t) { return t->init(); });
}

TextField* TextField::create(const std::string& placeholder, const std::string& fontName, int fontSize)
{
    return initAndAutorelease(new (std::nothrow) TextField(), [&](TextField* t) {
        if (!t->init())
            return false;
        // The name settles the kind of font first, and the size then goes to the matching setting.
        t->setFontName(fontName);
        t->setFontSize(fontSize);
        t->_textFieldRenderer->setPlaceHolder(placeholder);
        t->refit();
        return true;
    });
}

Ref* TextField::createInstance()
{
    return create();
}

bool TextField::init()
{
    if (!Widget::init())
        return false;
    // Without touch the widget could not be tapped to attach the input method.
    setTouchEnabled(true);
    return true;
}

void TextField::initRenderer()
{
    _textFieldRenderer = UIGETextField::create("input words here", "Thonburi", 20);
    addProtectedChild(_textFieldRenderer, kRendererZ, kRendererTag);
}

void TextField::onEnter()
{
    Widget::onEnter();
    // Events are delivered from update, so without this the listeners would hear nothing.
    scheduleUpdate();
}

void TextField::refit()
{
    _textFieldRendererAdaptDirty = true;
    fitContentSizeToRenderer(_textFieldRenderer->getContentSize());
}

void TextField::setTouchSize(const Size& size)
{
    // Used by hitTest only while _useTouchArea is set.
    _touchWidth = size.width;
    _touchHeight = size.height;
}

void TextField::setPlaceHolder(const std::string& value)
{
    _textFieldRenderer->setPlaceHolder(value);
    refit();
}

void TextField::setFontSize(int size)
{
    // 1 stands for a TrueType file and 0 for a platform font; setFontName sets it.
    if (_fontType == 1) {
        TTFConfig config = _textFieldRenderer->getTTFConfig();
        config.fontSize = static_cast<float>(size);
        _textFieldRenderer->setTTFConfig(config);
    } else {
        _textFieldRenderer->setSystemFontSize(static_cast<float>(size));
    }
    _fontSize = size;
    refit();
}

void TextField::setFontName(const std::string& name)
{
    if (FileUtils::getInstance()->isFileExist(name)) {
        TTFConfig config = _textFieldRenderer->getTTFConfig();
        config.fontFilePath = name;
        config.fontSize = static_cast<float>(_fontSize);
        _textFieldRenderer->setTTFConfig(config);
        _fontType = 1;
    } else {
        _textFieldRenderer->setSystemFontName(name);
        // Reads the previous kind, so it has to stay above the assignment that follows.
        if (_fontType == 1)
            _textFieldRenderer->requestSystemFontRefresh();
        _fontType = 0;
    }
    _fontName = name;
    refit();
}

void TextField::setString(const std::string& text)
{
    // A copy keeps the text whole while the field is cleared below, even when the argument comes
    // from the field itself, as in setMaxLength.
    std::string value = text;
    if (isMaxLengthEnabled()) {
        const std::size_t max = static_cast<std::size_t>(std::max(getMaxLength(), 0));
        if (charCount(value) > max)
            value = Helper::getSubStringOfUTF8String(value, 0, max);
    }
    if (isPasswordEnabled()) {
        _textFieldRenderer->showPasswordMask(value);
        // insertText appends, so the old text has to go first. Taking that route stores the real
        // text and then draws the mask over it.
        _textFieldRenderer->setString("");
        _textFieldRenderer->insertText(value.data(), value.size());
    } else {
        _textFieldRenderer->setString(value);
    }
    refit();
}

int TextField::getStringLength() const
{
    return _textFieldRenderer->getStringLength();
}

void TextField::setMaxLength(int length)
{
    _textFieldRenderer->setMaxLength(length);
    // Setting the text again applies the new limit at once: with the limit enabled, five
    // characters under a limit of 3 are cut to three.
    setString(getString());
}

void TextField::setPasswordStyleText(const char* styleText)
{
    // Null is taken as an empty style. The text is then set again so that a visible mask is
    // rebuilt in the new style.
    _textFieldRenderer->setPasswordStyleText(styleText ? styleText : "");
    setString(getString());
}

void TextField::setTextHorizontalAlignment(TextHAlignment alignment)
{
    _textFieldRenderer->setAlignment(alignment, _textFieldRenderer->getVerticalAlignment());
}

void TextField::setTextVerticalAlignment(TextVAlignment alignment)
{
    _textFieldRenderer->setAlignment(_textFieldRenderer->getHorizontalAlignment(), alignment);
}

void TextField::didNotSelectSelf()
{
    _textFieldRenderer->detachWithIME();
}

Size TextField::getAutoRenderSize()
{
    if (_ignoreSize)
        return _textFieldRenderer->getContentSize();
    // Measures the text without a box, then gives the label the content size as its box, as
    // adaptRenderers does.
    _textFieldRenderer->setDimensions(0, 0);
    const Size size = _textFieldRenderer->getContentSize();
    _textFieldRenderer->setDimensions(_contentSize.width, _contentSize.height);
    return size;
}

bool TextField::hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const
{
    if (!_useTouchArea)
        return Widget::hitTest(point, camera, hitPoint);
    // The anchor decides how the difference in size is shared out. With content 100 by 40, a touch
    // size of 200 by 80 and a centred anchor, the rectangle starts at (-50, -20) and reaches 50
    // beyond the content at left and right and 20 at top and bottom.
    const Rect rect((_contentSize.width - _touchWidth) * _anchorPoint.x,
                    (_contentSize.height - _touchHeight) * _anchorPoint.y, _touchWidth, _touchHeight);
    return screenPointHitsRect(point, camera, getWorldToNodeTransform(), rect, hitPoint);
}

bool TextField::onTouchBegan(Touch* touch, Event* event)
{
    // The base class runs first, because _hitted is read right after it.
    const bool result = Widget::onTouchBegan(touch, event);
    if (_hitted) {
        if (isFocusEnabled())
            requestFocus();
        _textFieldRenderer->attachWithIME();
    } else {
        didNotSelectSelf();
    }
    return result;
}

void TextField::dispatchEvent(EventType type)
{
    // A callback may remove or destroy this widget, or replace itself: the
    // copies it runs in stay whole.
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (_eventCallback) {
        const TextFieldCallback callback = _eventCallback;
        callback(this, type);
    }
    // Runs even if the first callback removed the widget, which the keep-alive above holds until
    // the frame ends.
    if (_ccEventCallback) {
        const StudioEventCallback callback = _ccEventCallback;
        callback(this, static_cast<int>(type));
    }
}

void TextField::update(float)
{
    // What the input field noted since the last frame, in delivery order.
    struct Pending {
        bool UIGETextField::*flag;
        EventType type;
        // Set for the events that change the text, since only those alter the label's size.
        bool refit;
    };
    static constexpr Pending kPending[] = {
        {&UIGETextField::_detachWithIME, EventType::DETACH_WITH_IME, false},
        {&UIGETextField::_attachWithIME, EventType::ATTACH_WITH_IME, false},
        {&UIGETextField::_deleteBackward, EventType::DELETE_BACKWARD, true},
        {&UIGETextField::_insertText, EventType::INSERT_TEXT, true},
    };
    // The scheduler does not hold the field; a listener that removes it from
    // its parent may free it, and a removed field reports no more.
    const KeepAlive keep(this);
    for (const Pending& pending : kPending) {
        if (!(_textFieldRenderer->*pending.flag))
            continue;
        // Cleared before the listeners run, so an event that a listener itself causes is noted
        // anew and reported later in this pass or in the next frame.
        _textFieldRenderer->*pending.flag = false;
        // Done ahead of the dispatch so that listeners already see the new size.
        if (pending.refit)
            refit();
        dispatchEvent(pending.type);
        if (!_parent)
            return;
    }
}

void TextField::onSizeChanged()
{
    Widget::onSizeChanged();
    _textFieldRendererAdaptDirty = true;
}

void TextField::adaptRenderers()
{
    if (!_textFieldRendererAdaptDirty)
        return;
    // Unlike Text, the field is not scaled to the widget: the label gets the widget's size as its
    // box and is centred in it.
    if (!_ignoreSize)
        _textFieldRenderer->setDimensions(_contentSize.width, _contentSize.height);
    _textFieldRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
    _textFieldRendererAdaptDirty = false;
}

Widget* TextField::createCloneInstance()
{
    return create();
}

void TextField::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<TextField*>(widget);
    if (!model)
        return;
    // The text is copied before the limit and the mask are known; the setters for those apply it
    // again further down.
    setString(model->getString());
    setPlaceHolder(model->getPlaceHolder());
    // The size precedes the name here because setFontName loads a font file at the stored
    // _fontSize.
    setFontSize(model->_fontSize);
    setFontName(model->_fontName);
    setMaxLengthEnabled(model->isMaxLengthEnabled());
    // Sets the text again, so the limit switched on in the line before takes effect on it.
    setMaxLength(model->getMaxLength());
    setPasswordEnabled(model->isPasswordEnabled());
    // Comes after password mode is switched on, so that setting the text again inside it draws the
    // mask.
    setPasswordStyleText(model->getPasswordStyleText().c_str());
    // The pending flags are copied last, because the text setters above can raise the insert flag
    // on their own.
    setAttachWithIME(model->getAttachWithIME());
    setDetachWithIME(model->getDetachWithIME());
    setInsertText(model->getInsertText());
    setDeleteBackward(model->getDeleteBackward());
    // The clone shares the model's listeners, which receive the clone as sender when it reports an
    // event.
    _eventCallback = model->_eventCallback;
    _ccEventCallback = model->_ccEventCallback;
}

} // namespace ui
} // namespace ge
