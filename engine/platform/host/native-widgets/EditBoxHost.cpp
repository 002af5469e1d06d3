/*
 * Plays the part of a native text field: it keeps the control's state in memory and runs its
 * editing session, reporting to the widget through the delegate. Opening the keyboard makes the
 * field first responder and begins editing. Input goes through replaceCharacters() or the marked
 * text to textDidChange(), which cuts to the maximum length and reports the text; resigning ends
 * editing and reports the final text. A report may destroy the host, so code that runs after one
 * works on copies and locals.
 */
#include "engine/platform/host/native-widgets/EditBoxHost.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/platform/GLView.h"
#include "engine/platform/host/display/EGLView.h"
#include "engine/platform/host/text/FontLookup.h"

#include <algorithm>

namespace ge {
namespace host {

namespace {

constexpr char16_t kObjectReplacement = 0xFFFC;

std::u16string toUtf16(const std::string& text)
{
    std::u16string out;
    StringUtils::UTF8ToUTF16(text, out);
    return out;
}

std::string toUtf8(const std::u16string& text)
{
    std::u32string wide;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. A surrogate without its partner is passed on as it is.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        wide.push_back(c);
    }
    std::string out;
    StringUtils::UTF32ToUTF8(wide, out);
    return out;
}

GLView* glView()
{
    // Null when there is no director; the callers then reckon with a scale of 1.
    return Director::hasInstance() ? Director::getInstance()->getOpenGLView() : nullptr;
}

} // namespace

EditBoxHost::EditBoxHost(const Rect& frame, Delegate delegate) : _delegate(std::move(delegate)), _frameRect(frame)
{
    _control.kind = ControlKind::SINGLE_LINE; // so that the multi-line control is made fresh
    setControlKind(ControlKind::MULTI_LINE);
}

EditBoxHost::~EditBoxHost()
{
    // The handler holds this host's address and must not outlive it. A host that is not first
    // responder leaves the handler alone, as it may be another field's.
    if (_control.firstResponder)
        if (EGLView* view = eaglView())
            view->setTouchWhileKeyboardShownHandler(nullptr);
}

EGLView* EditBoxHost::eaglView()
{
    GLView* glview = glView();
    return glview ? static_cast<EGLView*>(glview->getEAGLView()) : nullptr;
}

Rect EditBoxHost::nativeFrameForSize(const Size& size)
{
    GLView* glview = glView();
    const float scaleX = glview ? glview->getScaleX() : 1.0f;
    const float scaleY = glview ? glview->getScaleY() : 1.0f;
    const float content = Director::hasInstance() ? Director::getInstance()->getContentScaleFactor() : 1.0f;
    // Scales design units to the view and divides by the content scale: a width of 200 at scale
    // 1.5 and content scale 2 gives 150.
    return Rect(0, 0, size.width * scaleX / content, size.height * scaleY / content);
}

// A control of the other kind takes over text, placeholder, colour and
// font, then gets the stored input flag and return type again.
void EditBoxHost::setControlKind(ControlKind kind)
{
    if (_control.kind == kind)
        return;
    // What is not copied below, such as marked text and the keyboard type, starts afresh. The new
    // control is hidden and takes the stored frame, not one set later by updateNativeFrame().
    Control next;
    next.kind = kind;
    next.frame = _frameRect;
    next.hidden = true;
    next.textColor = _control.textColor;
    next.text = _control.text;
    next.placeholder = _control.placeholder;
    next.fontName = _control.fontName.empty() ? systemFontFamily() : _control.fontName;
    // A size of 0 counts as not set and becomes two thirds of the frame's height, 20 for a height
    // of 30.
    next.fontSize = _control.fontSize ? _control.fontSize : wholeNumber(_frameRect.size.height * 2.0f / 3.0f, 0);
    next.placeholderAlpha = _control.placeholderAlpha;
    _control = next;
    applyInputFlag(_dataInputMode);
    applyReturnType(_keyboardReturnType);
}

std::string EditBoxHost::getText() const
{
    std::u16string text = _control.text;
    // Works on a copy: the control's own text keeps its object replacement characters.
    text.erase(std::remove(text.begin(), text.end(), kObjectReplacement), text.end());
    return toUtf8(text);
}

float EditBoxHost::fontSizeFor(int size) const
{
    // -1 asks for the default, two thirds of the frame's height. Other sizes are scaled: 24 at
    // scale 1.5 and content scale 2 gives 18.
    if (size == -1)
        return _frameRect.size.height * 2.0f / 3.0f;
    GLView* glview = glView();
    EGLView* view = eaglView();
    const float scaleX = glview ? glview->getScaleX() : 1.0f;
    const float content = view ? view->contentScaleFactor() : 1.0f;
    return static_cast<float>(size) * scaleX / content;
}

void EditBoxHost::setNativeFont(const std::string& fontName, int fontSize)
{
    const std::string family = fontFamilyOf(fontName);
    _control.fontSize = wholeNumber(fontSizeFor(fontSize), 0);
    // The system font steps in when the name yields no family or the family is not found.
    _control.fontName = !family.empty() && hasFontFamily(family) ? family : systemFontFamily();
}

void EditBoxHost::setNativeFontColor(const Color4B& color)
{
    _control.textColor = color;
}

void EditBoxHost::setNativeInputMode(int mode)
{
    // Must come before the switch: a change of kind replaces the whole control, and a keyboard
    // type set earlier would be lost.
    setControlKind(mode == 0 ? ControlKind::MULTI_LINE : ControlKind::SINGLE_LINE);
    switch (mode) {
    case 1: _control.keyboardType = KeyboardType::EMAIL_ADDRESS; break;
    case 2:
    case 5: _control.keyboardType = KeyboardType::DECIMAL_PAD; break;
    case 3: _control.keyboardType = KeyboardType::PHONE_PAD; break;
    case 4: _control.keyboardType = KeyboardType::URL; break;
    default: _control.keyboardType = KeyboardType::DEFAULT; break;
    }
}

void EditBoxHost::setNativeInputFlag(int flag)
{
    // Remembered so that setControlKind() can apply it to a new control.
    _dataInputMode = flag;
    applyInputFlag(flag);
}

void EditBoxHost::applyInputFlag(int flag)
{
    // Each flag sets one property and clears no other, so flags given in turn add up: 1 and then 3
    // leaves autocorrection off and sentences capitalised. A control of the other kind gets only
    // the last one. Unknown flags change nothing.
    switch (flag) {
    case 0: _control.secureTextEntry = true; break;
    case 1: _control.autocorrectionOff = true; break;
    case 2: _control.autocapitalization = Autocapitalization::WORDS; break;
    case 3: _control.autocapitalization = Autocapitalization::SENTENCES; break;
    case 4: _control.autocapitalization = Autocapitalization::ALL_CHARACTERS; break;
    case 5: _control.autocapitalization = Autocapitalization::NONE; break;
    default: break;
    }
}

void EditBoxHost::setNativeReturnType(int returnType)
{
    _keyboardReturnType = returnType;
    applyReturnType(returnType);
}

void EditBoxHost::applyReturnType(int returnType)
{
    static const ReturnKey keys[] = {ReturnKey::DEFAULT, ReturnKey::DONE, ReturnKey::SEND, ReturnKey::SEARCH,
                                     ReturnKey::GO};
    // A type outside 0 to 4 gets the default key instead of indexing past the table.
    _control.returnKey = returnType >= 0 && returnType <= 4 ? keys[returnType] : ReturnKey::DEFAULT;
}

void EditBoxHost::setNativeText(const std::string& text)
{
    const std::u16string next = toUtf16(text);
    // Setting the same text again does not raise the count. Text set here is not reported through
    // textChanged either, since textDidChange() is not called.
    if (next == _control.text)
        return;
    _control.text = next;
    ++_textSetCount;
    if (_control.kind == ControlKind::MULTI_LINE && !_control.placeholder.empty())
        _control.placeholderAlpha = _control.text.empty() ? 1.0f : 0.0f;
}

void EditBoxHost::setNativePlaceHolder(const std::string& text)
{
    _control.placeholder = text;
    // The placeholder shows only when it has text itself and the field is empty.
    if (_control.kind == ControlKind::MULTI_LINE)
        _control.placeholderAlpha = !text.empty() && _control.text.empty() ? 1.0f : 0.0f;
}

void EditBoxHost::updateNativeFrame(const Rect& rect)
{
    EGLView* view = eaglView();
    const float content = view ? view->contentScaleFactor() : 1.0f;
    // Divides by the view's content scale: a width of 300 at factor 2 becomes 150.
    _control.frame =
        Rect(rect.origin.x / content, rect.origin.y / content, rect.size.width / content, rect.size.height / content);
}

void EditBoxHost::nativeOpenKeyboard()
{
    setNativeVisible(true);
    _control.onView = true;
    // A touch on the view while the keyboard is up makes this field resign.
    if (EGLView* view = eaglView())
        view->setTouchWhileKeyboardShownHandler([this] { resignFirstResponder(); });
    // Opening again while already editing shows the field and sets the handler anew, but sends no
    // second begin report.
    if (_control.firstResponder)
        return;
    _control.firstResponder = true;
    shouldBeginEditing(); // last: the widget may destroy this host when told
}

void EditBoxHost::resignFirstResponder()
{
    if (!_control.firstResponder)
        return;
    // Cleared before the report, so a handler that resigns again returns at once and the end is
    // reported once.
    _control.firstResponder = false;
    if (EGLView* view = eaglView())
        view->setTouchWhileKeyboardShownHandler(nullptr);
    shouldEndEditing();
}

void EditBoxHost::nativeCloseKeyboard()
{
    // Set first, because the host may be gone once resignFirstResponder() returns.
    _control.onView = false;
    resignFirstResponder();
}

void EditBoxHost::doAnimationWhenKeyboardMove(float duration, float distance)
{
    // A field that is not being edited passes on only moves with a negative distance.
    if (!_editState && distance >= 0)
        return;
    if (EGLView* view = eaglView())
        view->doAnimationWhenKeyboardMove(duration, distance);
}

bool EditBoxHost::shouldBeginEditing()
{
    _editState = true;
    EGLView* view = eaglView();
    // Read before the report, as the handler may change the keyboard's state or destroy this host.
    const bool keyboardUp = view && view->isKeyboardShown();
    // Copies: the widget may destroy this host (and its delegate) in its handler.
    if (const auto began = _delegate.editingDidBegin)
        began();
    // With the keyboard already up, its information is sent again so the
    // view moves for this field (after the began report, as a deferred call would).
    if (keyboardUp)
        view->doAnimationWhenAnotherEditBeClicked();
    return true;
}

bool EditBoxHost::shouldEndEditing()
{
    // Cleared before the handlers run, so replaceCharacters() refuses edits made from them.
    _editState = false;
    const std::string text = getText();
    // Copies, and the return report only while this host lives: the widget
    // may destroy it in its "ended" handler.
    const auto ended = _delegate.editingDidEnd;
    const auto returned = _delegate.returned;
    const std::weak_ptr<const bool> alive = _alive;
    if (ended)
        ended(text);
    if (returned && !alive.expired())
        returned();
    return true;
}

int EditBoxHost::maxLength() const
{
    // -1, given when no delegate function is set, means no limit.
    return _delegate.maxLength ? _delegate.maxLength() : -1;
}

bool EditBoxHost::replaceCharacters(std::size_t location, std::size_t length, const std::string& replacement)
{
    if (!_editState)
        return false;
    const std::u16string insert = toUtf16(replacement);
    const int max = maxLength();
    // Compared by subtraction, because location + length could wrap around for huge values.
    if (location > _control.text.size() || length > _control.text.size() - location)
        return false;
    // Input that would exceed the limit is refused whole, not cut: with a maximum of 10 and 8
    // units of text, replacing 2 by 5 would give 11. Lengths count UTF-16 units, so a character
    // outside the basic plane takes two.
    if (max >= 0 && _control.text.size() - length + insert.size() > static_cast<std::size_t>(max))
        return false;
    _control.text.replace(location, length, insert);
    textDidChange();
    return true;
}

void EditBoxHost::setMarkedText(const std::string& text)
{
    // Kept apart from the text until committed. An empty string ends composing, and the text is
    // then reported unchanged.
    _control.markedText = toUtf16(text);
    textDidChange(); // ignored while composing
}

void EditBoxHost::commitMarkedText()
{
    _control.text += _control.markedText;
    // Cleared before textDidChange(), which returns without a report while marked text is left.
    _control.markedText.clear();
    textDidChange();
}

// A negative maximum, compared unsigned, never cuts.
void EditBoxHost::textDidChange()
{
    if (!_control.markedText.empty())
        return;
    const auto max = static_cast<std::size_t>(static_cast<unsigned int>(maxLength()));
    if (max < _control.text.size())
        _control.text.resize(max);
    if (_control.kind == ControlKind::MULTI_LINE && !_control.placeholder.empty())
        _control.placeholderAlpha = _control.text.empty() ? 1.0f : 0.0f;
    if (const auto changed = _delegate.textChanged)
        changed(getText()); // a copy: the handler may destroy this host
}

bool EditBoxHost::pressReturn()
{
    // The line break passes the same editing and length checks as typed text, and the result says
    // whether it went in. A single-line field ends editing instead and inserts nothing, hence
    // false.
    if (_control.kind == ControlKind::MULTI_LINE)
        return replaceCharacters(_control.text.size(), 0, "\n");
    resignFirstResponder();
    return false;
}

} // namespace host
} // namespace ge
