/*
 * Passes an edit box's settings, geometry and scene events to a platform implementation, and keeps
 * copies of many settings in the box itself. Creation makes the background, then the
 * implementation, and only then applies size and position, since those setters reach the
 * implementation too. A finished tap leads to openKeyboard(); hiding the box while it is edited,
 * or taking it out of the scene, leads to closeKeyboard().
 */
#include "engine/widgets/EditBox.h"

#include <new>

#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/Scheduler.h"
#include "engine/widgets/EditBoxImpl.h"
#include "engine/widgets/Scale9Sprite.h"

namespace ge {
namespace ui {

namespace {

// The interval given to schedule() for updatePosition(), which runs between onEnter() and
// onExit().
constexpr float kPositionUpdateInterval = 0.1f;
// The box counts as this much lower when deciding whether the keyboard covers it.
constexpr float kKeyboardAllowance = 4.0f;

} // namespace

EditBox::EditBox() = default;

// The implementation goes first because it points back to the box, whose other members still exist
// at this moment. The script handler is released after it.
EditBox::~EditBox()
{
    _editBoxImpl.reset();
    unregisterScriptEditBoxHandler();
}

// Shared by both create functions. A box is handed out only after its init succeeded, already
// autoreleased, so a caller who wants to keep it must retain it or add it to a parent. A failed
// init deletes the box and gives null; after a failed allocation the delete does nothing and the
// result is null as well.
template <class Init>
EditBox* EditBox::make(Init init)
{
    auto* box = new (std::nothrow) EditBox();
    if (box && init(box)) {
        box->autorelease();
        return box;
    }
    delete box;
    return nullptr;
}

EditBox* EditBox::create(const Size& size, const std::string& normalImage, TextureResType texType)
{
    return make([&](EditBox* box) { return box->initWithSizeAndBackgroundSprite(size, normalImage, texType); });
}

EditBox* EditBox::create(const Size& size, Scale9Sprite* normalSprite, Scale9Sprite*, Scale9Sprite*)
{
    return make([&](EditBox* box) { return box->initWithSizeAndBackgroundSprite(size, normalSprite); });
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, const std::string& normalImage, TextureResType texType)
{
    if (!Widget::init())
        return false;
    // The background is made first so that a missing image leaves no half-built box.
    Scale9Sprite* background = texType == TextureResType::PLIST ? Scale9Sprite::createWithSpriteFrameName(normalImage)
                                                                : Scale9Sprite::create(normalImage);
    return background && setUp(size, background);
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normalSprite)
{
    // Evaluated left to right, so a null sprite fails before the widget is initialised.
    return normalSprite && Widget::init() && setUp(size, normalSprite);
}

bool EditBox::setUp(const Size& size, Scale9Sprite* background)
{
    // Must exist before the size and position are applied below: those setters skip a missing
    // implementation, and the values would not reach it.
    _editBoxImpl.reset(createPlatformEditBoxImpl(this));
    if (!_editBoxImpl)
        return false;
    _editBoxImpl->initWithSize(size);
    _editBoxImpl->setInputMode(static_cast<int>(InputMode::ANY));
    _backgroundSprite = background;
    setContentSize(size);
    setPosition(Vec2::ZERO);
    // Placed at the middle of the box: a size of 200 by 60 gives (100, 30). adaptRenderers()
    // repeats this after later size changes.
    _backgroundSprite->setPosition(Vec2(size.width / 2, size.height / 2));
    _backgroundSprite->setContentSize(size);
    addProtectedChild(_backgroundSprite);
    setTouchEnabled(true);
    addTouchEventListener([this](Ref* sender, TouchEventType type) { touchDownAction(sender, type); });
    return true;
}

void EditBox::touchDownAction(Ref*, TouchEventType type)
{
    // Other touch phases are ignored, so pressing or dragging alone does not open the keyboard.
    if (type == TouchEventType::ENDED && _editBoxImpl)
        _editBoxImpl->openKeyboard();
}

void EditBox::registerScriptEditBoxHandler(int handler)
{
    // The previous handler is given up first, so the box owns at most one.
    unregisterScriptEditBoxHandler();
    _scriptEditBoxHandler = handler;
}

void EditBox::unregisterScriptEditBoxHandler()
{
    if (!_scriptEditBoxHandler)
        return;
    const int handler = _scriptEditBoxHandler;
    // Cleared before the engine is called, so a repeated call, such as the destructor's, finds 0
    // and releases nothing twice.
    _scriptEditBoxHandler = 0;
    if (ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine())
        engine->releaseHandler(handler);
}

void EditBox::setText(const char* text)
{
    // Null leaves the current text alone; an empty string clears it.
    if (!text)
        return;
    _text = text;
    if (_editBoxImpl)
        _editBoxImpl->setText(text);
}

// Asks the implementation because _text holds only what setText() was given, not what the player
// typed. The result is never null. It is borrowed from the implementation, so copy it if it must
// outlast a change of the text.
const char* EditBox::getText() const
{
    const char* text = _editBoxImpl ? _editBoxImpl->getText() : nullptr;
    return text ? text : "";
}

void EditBox::setFont(const std::string& fontName, int fontSize)
{
    _fontName = fontName;
    _fontSize = fontSize;
    if (_editBoxImpl)
        _editBoxImpl->setFont(_fontName.c_str(), fontSize);
}

void EditBox::setFontName(const char* fontName)
{
    // Reuses the stored size, which is -1 until one is set. The common implementation applies only
    // sizes above zero to its label, so the label then keeps the size it has.
    if (fontName)
        setFont(fontName, _fontSize);
}

void EditBox::setFontSize(int fontSize)
{
    setFont(_fontName, fontSize);
}

void EditBox::setFontColor(const Color3B& color)
{
    // A colour without alpha is made fully opaque.
    setFontColor(Color4B(color, 255));
}

void EditBox::setFontColor(const Color4B& color)
{
    _colText = color;
    if (_editBoxImpl)
        _editBoxImpl->setFontColor(color);
}

void EditBox::setPlaceholderFont(const std::string& fontName, int fontSize)
{
    _placeholderFontName = fontName;
    _placeholderFontSize = fontSize;
    if (_editBoxImpl)
        _editBoxImpl->setPlaceholderFont(_placeholderFontName.c_str(), fontSize);
}

void EditBox::setPlaceholderFontName(const char* fontName)
{
    if (fontName)
        setPlaceholderFont(fontName, _placeholderFontSize);
}

void EditBox::setPlaceholderFontSize(int fontSize)
{
    setPlaceholderFont(_placeholderFontName, fontSize);
}

void EditBox::setPlaceholderFontColor(const Color3B& color)
{
    setPlaceholderFontColor(Color4B(color, 255));
}

void EditBox::setPlaceholderFontColor(const Color4B& color)
{
    _colPlaceHolder = color;
    if (_editBoxImpl)
        _editBoxImpl->setPlaceholderFontColor(color);
}

void EditBox::setPlaceHolder(const char* placeholder)
{
    if (!placeholder)
        return;
    _placeHolder = placeholder;
    if (_editBoxImpl)
        _editBoxImpl->setPlaceHolder(placeholder);
}

void EditBox::setInputMode(InputMode inputMode)
{
    _editBoxInputMode = inputMode;
    if (_editBoxImpl)
        _editBoxImpl->setInputMode(static_cast<int>(inputMode));
}

void EditBox::setInputFlag(InputFlag inputFlag)
{
    _editBoxInputFlag = inputFlag;
    if (_editBoxImpl)
        _editBoxImpl->setInputFlag(static_cast<int>(inputFlag));
}

void EditBox::setMaxLength(int maxLength)
{
    _maxLength = maxLength;
    if (_editBoxImpl)
        _editBoxImpl->setMaxLength(maxLength);
}

void EditBox::setReturnType(KeyboardReturnType returnType)
{
    // The box keeps no copy of this setting; it lives in the implementation alone.
    if (_editBoxImpl)
        _editBoxImpl->setReturnType(static_cast<int>(returnType));
}

bool EditBox::isEditing() const
{
    return _editBoxImpl && _editBoxImpl->isEditing();
}

void EditBox::setPosition(const Vec2& position)
{
    Widget::setPosition(position);
    // The common implementation ignores this value and takes the control's place from the box's
    // screen bounds in draw().
    if (_editBoxImpl)
        _editBoxImpl->setPosition(position);
}

void EditBox::setAnchorPoint(const Vec2& anchorPoint)
{
    Widget::setAnchorPoint(anchorPoint);
    if (_editBoxImpl)
        _editBoxImpl->setAnchorPoint(anchorPoint);
}

void EditBox::setContentSize(const Size& size)
{
    Widget::setContentSize(size);
    if (_editBoxImpl)
        _editBoxImpl->setContentSize(size);
}

void EditBox::setVisible(bool visible)
{
    // A hidden box takes no more keys: its editing ends, with its reports, first.
    const KeepAlive keep(this);
    if (!visible && isEditing())
        _editBoxImpl->closeKeyboard();
    Widget::setVisible(visible);
    // Comes last because an end report sent during the close makes an idle label visible again,
    // and this call has to hide it.
    if (_editBoxImpl)
        _editBoxImpl->setVisible(visible);
}

void EditBox::onEnter()
{
    Widget::onEnter();
    if (_editBoxImpl)
        _editBoxImpl->onEnter();
    schedule(static_cast<SEL_SCHEDULE>(&EditBox::updatePosition), kPositionUpdateInterval);
}

void EditBox::onExit()
{
    Widget::onExit();
    // Must name the same selector as onEnter(), or the timer would stay scheduled.
    unschedule(static_cast<SEL_SCHEDULE>(&EditBox::updatePosition));
    if (_editBoxImpl)
        _editBoxImpl->closeKeyboard();
}

void EditBox::updatePosition(float dt)
{
    if (_editBoxImpl)
        _editBoxImpl->updatePosition(dt);
}

void EditBox::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    // Only the transform bit is let through. The common implementation tests for nonzero flags, so
    // it moves the native control only when the box's transform has changed.
    if (_editBoxImpl)
        _editBoxImpl->draw(renderer, transform, flags & TransformDirtyFlag);
}

void EditBox::adaptRenderers()
{
    // There is nothing to fit while the size is unchanged or before setUp() has stored a
    // background.
    if (!_contentSizeDirty || !_backgroundSprite)
        return;
    _backgroundSprite->setContentSize(_contentSize);
    _backgroundSprite->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
}

// Compares the box's world rectangle with the keyboard's final one and works out how far the box
// must rise. With the keyboard's top at 300 and the box's bottom at 104, the allowance lowers the
// bottom to 100 and the distance is 200. Without an overlap no animation is asked for.
void EditBox::keyboardWillShow(KeyboardNotificationInfo& info)
{
    Rect rect = RectApplyTransform(Rect(0, 0, _contentSize.width, _contentSize.height), getNodeToWorldTransform());
    rect.origin.y -= kKeyboardAllowance;
    if (!rect.intersectsRect(info.end))
        return;
    _adjustHeight = info.end.getMaxY() - rect.getMinY();
    // The common implementation leaves this animation empty, so a platform that moves its control
    // has to override it.
    if (_editBoxImpl)
        _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, _adjustHeight);
}

void EditBox::keyboardWillHide(KeyboardNotificationInfo& info)
{
    // The same distance with its sign turned: a rise of 200 is answered by -200.
    if (_editBoxImpl)
        _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, -_adjustHeight);
}

} // namespace ui
} // namespace ge
