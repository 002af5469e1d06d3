#include "engine/widgets/EditBoxImplHost.h"

#include <cstdint>
#include <limits>
#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Retained.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/Touch.h"
#include "engine/platform/GLView.h"
#include "engine/platform/host/native-widgets/EditBoxHost.h"
#include "engine/platform/IMEDispatcher.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/EditBox.h"

namespace ge {
namespace ui {

using host::EditBoxHost;

namespace {

bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || (c < 0x10000 && StringUtils::isUnicodeSpace(c));
}

bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// What the control's keyboard can type at all.
bool keyboardHasKey(EditBoxHost::KeyboardType keyboard, char32_t c)
{
    switch (keyboard) {
    case EditBoxHost::KeyboardType::DECIMAL_PAD: return isDigit(c) || c == U'.';
    case EditBoxHost::KeyboardType::PHONE_PAD: return isDigit(c) || c == U'+' || c == U'*' || c == U'#';
    case EditBoxHost::KeyboardType::EMAIL_ADDRESS: return !isBlank(c);
    default: return true;
    }
}

// Whether a letter typed after `before` starts a word or a sentence.
bool startsUnit(const std::u32string& before, EditBoxHost::Autocapitalization caps)
{
    using Caps = EditBoxHost::Autocapitalization;
    if (caps == Caps::ALL_CHARACTERS)
        return true;
    if (caps == Caps::NONE)
        return false;
    std::size_t end = before.size();
    if (caps == Caps::WORDS)
        return end == 0 || isBlank(before[end - 1]);
    // A sentence starts at the beginning or after ".", "!" or "?" and a blank.
    while (end > 0 && isBlank(before[end - 1]))
        --end;
    if (end == 0)
        return true;
    const char32_t last = before[end - 1];
    return end < before.size() && (last == U'.' || last == U'!' || last == U'?');
}

// The typed text as the control takes it: keys its keyboard lacks and
// control characters dropped, letters capitalised.
std::string filterTyped(const std::string& typed, const std::string& current, const EditBoxHost::Control& control)
{
    std::u32string before, in, out;
    StringUtils::UTF8ToUTF32(current, before);
    if (!StringUtils::UTF8ToUTF32(typed, in))
        return std::string();
    for (char32_t c : in) {
        if (c < 0x20 || c == 0x7F || !keyboardHasKey(control.keyboardType, c))
            continue;
        if (c >= U'a' && c <= U'z' && startsUnit(before, control.autocapitalization))
            c = c - U'a' + U'A';
        before.push_back(c);
        out.push_back(c);
    }
    std::string result;
    StringUtils::UTF32ToUTF8(out, result);
    return result;
}

GLView* glView()
{
    return Director::hasInstance() ? Director::getInstance()->getOpenGLView() : nullptr;
}

// Whether a point of the screen lands on the box through a camera that draws it.
bool landsOn(const EditBox* box, const Vec2& point)
{
    Scene* scene = box->getScene();
    if (!scene)
        return false;
    for (const Camera* camera : scene->getCameras())
        if ((box->getCameraMask() & static_cast<unsigned short>(camera->getCameraFlag())) &&
            box->hitTest(point, camera, nullptr))
            return true;
    return false;
}

// A box hidden itself, under a hidden parent or out of the running scene takes no keys.
bool isShown(const Node* node)
{
    if (!node->isRunning())
        return false;
    for (; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    return true;
}

} // namespace

// Holds the input-method keyboard while the control edits, and ends editing
// when a touch or click lands outside the box, as a tap beside a device's
// text control does.
class EditBoxImplHost::Typing : public IMEDelegate {
public:
    explicit Typing(EditBoxImplHost* owner) : _owner(owner) {}
    ~Typing() override { unwatchPointer(); }

    bool start()
    {
        if (!attachWithIME())
            return false;
        if (GLView* view = glView())
            view->setIMEKeyboardState(true);
        watchPointer();
        return true;
    }

    // Quietly: the control's own end of editing follows or has happened.
    void stop()
    {
        unwatchPointer();
        if (IMEDispatcher::instance()->getAttachedDelegate() != this)
            return;
        _stopping = true;
        detachWithIME();
        _stopping = false;
        if (GLView* view = glView())
            view->setIMEKeyboardState(false);
    }

protected:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    // Another text input took the keyboard: this control stops editing.
    void didDetachWithIME() override
    {
        if (!_stopping)
            _owner->nativeCloseKeyboard();
    }
    void insertText(const char* text, std::size_t length) override { _owner->type(std::string(text, length)); }
    void deleteBackward() override { _owner->deleteBackward(); }
    const std::string& getContentText() override
    {
        _owner->getText();
        return _owner->_nativeText;
    }

private:
    // Ahead of every other listener, so that editing has ended before a
    // button hit by the same touch reads the box. Neither claims the event.
    static constexpr std::int32_t kFirst = std::numeric_limits<std::int32_t>::min();

    void watchPointer()
    {
        unwatchPointer();
        EditBox* box = _owner->_editBox;
        _dispatcher = box->getEventDispatcher();
        if (!_dispatcher)
            return;
        _touch = EventListenerTouchOneByOne::create();
        _touch->touchBegan = [this](Touch* touch, Event*) {
            pointerAt(touch->getLocation());
            return false;
        };
        _mouse = EventListenerMouse::create();
        _mouse->mouseDown = [this](EventMouse* event) { pointerAt(event->getLocation()); };
        _dispatcher->addEventListenerWithFixedPriority(_touch, kFirst);
        _dispatcher->addEventListenerWithFixedPriority(_mouse, kFirst);
    }

    void unwatchPointer()
    {
        if (_dispatcher) {
            _dispatcher->removeEventListener(_touch);
            _dispatcher->removeEventListener(_mouse);
        }
        _touch = nullptr;
        _mouse = nullptr;
        _dispatcher = nullptr;
    }

    // Last: the ended report may destroy the box, and this with it.
    void pointerAt(const Vec2& point)
    {
        if (_owner->isEditing() && !landsOn(_owner->_editBox, point))
            _owner->nativeCloseKeyboard();
    }

    EditBoxImplHost* _owner; // the implementation owns this and outlives it
    bool _stopping = false;
    Retained<EventDispatcher> _dispatcher;
    Retained<EventListenerTouchOneByOne> _touch;
    Retained<EventListenerMouse> _mouse;
};

EditBoxImplHost::EditBoxImplHost(EditBox* editBox) : EditBoxImplCommon(editBox) {}

EditBoxImplHost::~EditBoxImplHost()
{
    if (_typing)
        _typing->stop();
}

EditBoxImpl* createPlatformEditBoxImpl(EditBox* editBox)
{
    return new (std::nothrow) EditBoxImplHost(editBox);
}

void EditBoxImplHost::createNativeControl(const Rect& frame)
{
    EditBoxHost::Delegate delegate;
    delegate.editingDidBegin = [this] { editBoxEditingDidBegin(); };
    delegate.textChanged = [this](const std::string& text) {
        const std::weak_ptr<const bool> alive = _alive;
        editBoxEditingChanged(text);
        if (!alive.expired())
            refreshInactiveText();
    };
    delegate.editingDidEnd = [this](const std::string& text) {
        stopTyping();
        editBoxEditingDidEnd(text);
    };
    delegate.maxLength = [this] { return getMaxLength(); };
    _host = std::make_unique<EditBoxHost>(EditBoxHost::nativeFrameForSize(frame.size), std::move(delegate));
    _typing = std::make_unique<Typing>(this);
}

bool EditBoxImplHost::isEditing()
{
    return _host && _host->isEditing();
}

const char* EditBoxImplHost::getText()
{
    _nativeText = _host ? _host->getText() : std::string();
    return _nativeText.c_str();
}

void EditBoxImplHost::doAnimationWhenKeyboardMove(float duration, float distance)
{
    if (_host)
        _host->doAnimationWhenKeyboardMove(duration, distance);
}

void EditBoxImplHost::setNativeFont(const char* fontName, int fontSize)
{
    _host->setNativeFont(fontName ? fontName : "", fontSize);
}

void EditBoxImplHost::setNativeFontColor(const Color4B& color)
{
    _host->setNativeFontColor(color);
}

void EditBoxImplHost::setNativeInputMode(int inputMode)
{
    _host->setNativeInputMode(inputMode);
}

void EditBoxImplHost::setNativeInputFlag(int inputFlag)
{
    _host->setNativeInputFlag(inputFlag);
}

void EditBoxImplHost::setNativeReturnType(int returnType)
{
    _host->setNativeReturnType(returnType);
}

void EditBoxImplHost::setNativeText(const char* text)
{
    _host->setNativeText(text);
}

void EditBoxImplHost::setNativePlaceHolder(const char* text)
{
    _host->setNativePlaceHolder(text);
}

void EditBoxImplHost::setNativeVisible(bool visible)
{
    _host->setNativeVisible(visible);
}

void EditBoxImplHost::updateNativeFrame(const Rect& rect)
{
    _host->updateNativeFrame(rect);
}

const char* EditBoxImplHost::getNativeDefaultFontName()
{
    _defaultFontName = _host->getNativeDefaultFontName();
    return _defaultFontName.c_str();
}

void EditBoxImplHost::nativeOpenKeyboard()
{
    refreshInactiveText(); // the labels stand in for the control nothing draws
    if (_host->isEditing() || !_typing->start())
        return;
    _host->nativeOpenKeyboard(); // last: the began report may destroy the box
}

void EditBoxImplHost::nativeCloseKeyboard()
{
    stopTyping();
    _host->nativeCloseKeyboard(); // last: the ended report may destroy the box
}

void EditBoxImplHost::stopTyping()
{
    _typing->stop();
}

// A key for a box no longer shown (its parent hidden since it began) ends
// editing instead of going into it.
bool EditBoxImplHost::endEditingUnlessShown()
{
    if (isShown(_editBox))
        return false;
    nativeCloseKeyboard();
    return true;
}

// A line break is the return key: a new line in the multi-line control, the
// end of editing in a single-line one.
void EditBoxImplHost::type(const std::string& typed)
{
    if (endEditingUnlessShown())
        return;
    const std::weak_ptr<const bool> alive = _alive;
    std::size_t from = 0;
    while (from <= typed.size() && !alive.expired() && _host->isEditing()) {
        const std::size_t lineBreak = typed.find_first_of("\r\n", from);
        const std::string piece =
            typed.substr(from, lineBreak == std::string::npos ? std::string::npos : lineBreak - from);
        const std::string accepted = filterTyped(piece, _host->getText(), _host->control());
        if (!accepted.empty())
            _host->replaceCharacters(_host->control().text.size(), 0, accepted);
        if (lineBreak == std::string::npos || alive.expired() || !_host->isEditing())
            return;
        _host->pressReturn();
        from = lineBreak + (typed.compare(lineBreak, 2, "\r\n") == 0 ? 2 : 1);
    }
}

void EditBoxImplHost::deleteBackward()
{
    if (endEditingUnlessShown())
        return;
    const std::u16string& text = _host->control().text;
    if (!_host->isEditing() || text.empty())
        return;
    const char16_t last = text.back();
    const std::size_t count = last >= 0xDC00 && last < 0xE000 && text.size() >= 2 ? 2 : 1;
    _host->replaceCharacters(text.size() - count, count, "");
}

} // namespace ui
} // namespace ge
