/*
 * Turns keyboard events into an edited UTF-8 string and builds what the label shows for it.
 * Typing, backspacing and control keys adjust the character count and cursor, then call setString,
 * where the placeholder, mask or cursor character is worked in. The real text stays in _inputText,
 * so it can differ from the label's own string. Counts and cursor positions are in characters, not
 * bytes, and must be updated before setString, which otherwise sends the cursor to the end. The
 * delegate is consulted before attaching, detaching, typing, backspacing and drawing.
 */
#include "engine/text/TextFieldTTF.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Camera.h"

#include <algorithm>

namespace ge {

namespace {

// UTF-8 characters counted at every byte that does not continue one.
std::size_t characterCount(const char* bytes, std::size_t length)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Bytes from 0x80 to 0xBF add nothing. The two bytes C3 A9 form one character: C3 counts 1
        // and A9 counts 0.
        n += c < 0x80 || c >= 0xC0;
    }
    return n;
}

std::size_t characterCount(const std::string& text)
{
    return characterCount(text.data(), text.size());
}

// The label refuses text that is not UTF-8, so the field refuses it first:
// what it holds and what it shows must not part.
bool isUTF8(const std::string& text, const char* what)
{
    std::u16string units;
    // The converted units are thrown away; only the success of the conversion matters.
    if (StringUtils::UTF8ToUTF16(text, units))
        return true;
    log("TextFieldTTF: %s is not valid UTF-8 and is ignored", what);
    return false;
}

bool isLowSurrogate(char16_t unit)
{
    // This is the second half of a surrogate pair, so a count that leaves it out sees the pair as
    // one character.
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A delegate may let go of the field it is told about: the field keeps
// itself alive until the step that called it is over.
class HoldSelf {
public:
    // The destructor gives the reference back on every way out, early returns included. The field
    // may be destroyed at that moment, so it must not be used after the holder's scope ends.
    explicit HoldSelf(Ref* self) : _self(self) { _self->retain(); }
    ~HoldSelf() { _self->release(); }
    // A copy would release the field a second time without having retained it.
    HoldSelf(const HoldSelf&) = delete;
    HoldSelf& operator=(const HoldSelf&) = delete;

private:
    Ref* _self;
};

} // namespace

TextFieldTTF::TextFieldTTF() : Label(TextHAlignment::ALIGN_LEFT, TextVAlignment::ALIGN_TOP) {}

TextFieldTTF::~TextFieldTTF() = default;

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                     float fontSize)
{
    auto* field = new (std::nothrow) TextFieldTTF();
    if (field && field->initWithPlaceHolder(placeholder, fontName, fontSize)) {
        field->autorelease();
        return field;
    }
    delete field;
    return nullptr;
}

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                     TextHAlignment alignment, const std::string& fontName,
                                                     float fontSize)
{
    TextFieldTTF* field = textFieldWithPlaceHolder(placeholder, fontName, fontSize);
    if (field) {
        field->setDimensions(dimensions.width, dimensions.height);
        field->setAlignment(alignment, TextVAlignment::ALIGN_MIDDLE);
    }
    return field;
}

bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize)
{
    _placeHolder = placeholder;
    bool ttf = false;
    // The name may be a font file or a system font. A file that exists but cannot be used as TTF
    // also falls back to the system font path. The choice matters later, because setCursorEnabled
    // works only on TTF labels.
    if (FileUtils::getInstance()->isFileExist(fontName)) {
        TTFConfig config(fontName, fontSize, GlyphSet::GLYPHS_DYNAMIC);
        ttf = setTTFConfig(config);
    }
    if (!ttf) {
        setSystemFontName(fontName);
        setSystemFontSize(fontSize);
    }
    // The calls are qualified to bypass this class's overrides: its own setString would store the
    // placeholder as if it were typed input.
    Label::setTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
    return true;
}

bool TextFieldTTF::attachWithIME()
{
    // The on-screen keyboard is requested only after the base class has accepted the attach.
    // Without a view that step is skipped and the result is still true.
    const bool ok = IMEDelegate::attachWithIME();
    if (ok) {
        if (GLView* view = Director::getInstance()->getOpenGLView())
            view->setIMEKeyboardState(true);
    }
    return ok;
}

bool TextFieldTTF::detachWithIME()
{
    const bool ok = IMEDelegate::detachWithIME();
    if (ok) {
        if (GLView* view = Director::getInstance()->getOpenGLView())
            view->setIMEKeyboardState(false);
    }
    return ok;
}

bool TextFieldTTF::canAttachWithIME()
{
    // The delegate answers true to refuse, hence the negation. With no delegate, attaching is
    // allowed.
    return !_delegate || !_delegate->onTextFieldAttachWithIME(this);
}

bool TextFieldTTF::canDetachWithIME()
{
    return !_delegate || !_delegate->onTextFieldDetachWithIME(this);
}

void TextFieldTTF::didAttachWithIME()
{
    // A repeated notification must not throw the cursor back to the end. On a real attach the flag
    // is raised before display, because setString adds the cursor only while the field is
    // attached.
    if (_isAttachWithIME)
        return;
    _isAttachWithIME = true;
    if (_cursorEnabled) {
        _cursorPosition = _charCount;
        _cursorShowingTime = 1.0f;
    }
    display();
}

void TextFieldTTF::didDetachWithIME()
{
    if (!_isAttachWithIME)
        return;
    // Lowered before display, so the rebuilt text leaves out the cursor and an empty field shows
    // its placeholder again.
    _isAttachWithIME = false;
    display();
}

void TextFieldTTF::display()
{
    // setString takes a reference and writes to _inputText, so it is given a copy and its source
    // and target stay apart.
    const std::string text = _inputText;
    setString(text);
}

void TextFieldTTF::moveCursor(std::size_t position)
{
    // The range is not checked here, so callers must pass a position from 0 to _charCount. The
    // timer restarts so that the cursor is visible right after it moves.
    _cursorPosition = position;
    _cursorShowingTime = 1.0f;
}

void TextFieldTTF::insertText(const char* text, std::size_t length)
{
    if (!text)
        return;
    HoldSelf hold(this);
    std::string insert(text, length);
    bool newline = false;
    // Only the part before the first line feed is inserted: "ab\ncd" adds "ab", drops "cd" and
    // then ends the entry.
    const std::size_t lineFeed = insert.find('\n');
    if (lineFeed != std::string::npos) {
        insert.resize(lineFeed);
        newline = true;
    }
    if (!insert.empty() && isUTF8(insert, "typed text")) {
        // The delegate is asked before anything changes. If it answers true, a line feed that came
        // with the text is not acted on either.
        if (_delegate && _delegate->onTextFieldInsertText(this, insert.data(), insert.size()))
            return;
        const std::size_t added = characterCount(insert);
        const std::size_t count = _charCount + added;
        _charCount = count; // counted first, so the display keeps the cursor where it is put
        if (_cursorEnabled) {
            StringUTF8 edited(_inputText);
            // With "abc", the cursor at 1 and "xy" typed, the text becomes "axybc", the count 5
            // and the cursor 3. setString then finds the count it expects and leaves the cursor at
            // 3.
            edited.insert(std::min(_cursorPosition, edited.length()), insert);
            if (_cursorPosition + added <= count)
                moveCursor(_cursorPosition + added);
            setString(edited.getAsCharSequence());
        } else {
            setString(_inputText + insert);
        }
    }
    if (!newline)
        return;
    // The line feed is offered on its own, after the text has been stored. Unless the delegate
    // answers true, the field lets go of the keyboard.
    if (_delegate && _delegate->onTextFieldInsertText(this, "\n", 1))
        return;
    detachWithIME();
}

void TextFieldTTF::deleteBackward()
{
    if (_inputText.empty())
        return;
    HoldSelf hold(this);
    std::size_t k = 1;
    // Steps back over continuation bytes to the start of the last character. For text ending in C3
    // A9, A9 continues a character and C3 does not, so k becomes 2.
    while (k < _inputText.size() && (static_cast<unsigned char>(_inputText[_inputText.size() - k]) & 0xC0) == 0x80)
        ++k;
    if (_delegate && _delegate->onTextFieldDeleteBackward(this, _inputText.data() + _inputText.size() - k, k))
        return;
    if (k >= _inputText.size()) {
        _charCount = 0;
        if (_cursorEnabled)
            moveCursor(0);
        setString("");
        return;
    }
    if (!_cursorEnabled) {
        setString(_inputText.substr(0, _inputText.size() - k));
        return;
    }
    if (_cursorPosition == 0)
        return;
    // The character before the cursor is removed: "abcd" with the cursor at 2 moves it to 1, drops
    // "b" and sets the count to 3. Setting the count before setString keeps the cursor at 1.
    StringUTF8 edited(_inputText);
    moveCursor(_cursorPosition - 1);
    edited.deleteChar(_cursorPosition);
    _charCount = edited.length();
    setString(edited.getAsCharSequence());
}

void TextFieldTTF::controlKey(int keyCode)
{
    if (!_cursorEnabled)
        return;
    switch (keyCode) {
    case 6: detachWithIME(); break;
    case 21:
    case 36:
        moveCursor(0);
        display();
        break;
    case 24:
        moveCursor(_charCount);
        display();
        break;
    case 26:
        if (_cursorPosition > 0) {
            moveCursor(_cursorPosition - 1);
            display();
        }
        break;
    case 27:
        if (_cursorPosition < _charCount) {
            moveCursor(_cursorPosition + 1);
            display();
        }
        break;
    case 23:
    case 46:
        // Removes the character after the cursor, which stays where it is: "abc" with the cursor
        // at 1 becomes "ac". At the end of the text there is nothing to remove.
        if (_cursorPosition < _charCount) {
            StringUTF8 edited(_inputText);
            edited.deleteChar(_cursorPosition);
            _cursorShowingTime = 1.0f;
            _charCount = edited.length();
            setString(edited.getAsCharSequence());
        }
        break;
    default: break;
    }
}

void TextFieldTTF::setString(const std::string& text)
{
    // Refused text leaves the stored string, the count and the display as they were.
    if (!isUTF8(text, "the text"))
        return;
    std::string display;
    std::size_t count = 0;
    if (text.empty()) {
        _inputText.clear();
    } else {
        _inputText = text;
        display = text;
        count = characterCount(text);
        // The style text is repeated per character, not per byte. With "ab" as style text, three
        // characters show as "ababab".
        if (_secureTextEntry) {
            display.clear();
            for (std::size_t i = 0; i < count; ++i)
                display += _passwordStyleText;
        }
    }
    if (_cursorEnabled) {
        // A differing count means the caller did not place the cursor itself, so it goes to the
        // end. A replacement with the same number of characters leaves the cursor where it was.
        if (count != _charCount)
            _cursorPosition = count;
        // The letters are rebuilt from scratch.
        removeAllChildrenAsNode(false);
        // The letters and the underline were children that have just been removed, so the pointers
        // to them must go at the same time.
        _letters.clear();
        _underlineNode = nullptr;
    }
    // An empty field with an active cursor takes the other branch, so the cursor shows instead of
    // the placeholder.
    if (_inputText.empty() && !(_cursorEnabled && _isAttachWithIME)) {
        Label::setTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    } else {
        if (_cursorEnabled && _isAttachWithIME) {
            const StringUTF8 shown(display);
            std::string before;
            for (std::size_t i = 0; i < std::min(_cursorPosition, shown.length()); ++i)
                before += shown.getCharacters()[i];
            // The label's letters are UTF-16 units, and a character past
            // U+FFFF takes two: the cursor is found by units, not characters.
            std::u16string units;
            StringUtils::UTF8ToUTF16(before, units);
            // With "a" and one character past U+FFFF before the cursor, units holds 3. The
            // backspace mark then takes index 3 and the cursor index 4.
            _cursorLetter = static_cast<int>(units.size()) + 1;
            // before is a byte-for-byte prefix of display, so its size is exactly where the rest
            // of the text begins.
            display = before + '\b' + _cursorChar + display.substr(before.size());
        }
        Label::setTextColor(_colorText);
        Label::setString(display);
    }
    // Stored last, because the cursor test above needs the previous count.
    _charCount = count;
}

void TextFieldTTF::setTextColor(const Color4B& textColor)
{
    _colorText = textColor;
    // While the field is empty the placeholder keeps its own colour; setString applies the new one
    // once there is text.
    if (!_inputText.empty())
        Label::setTextColor(_colorText);
}

void TextFieldTTF::setPlaceHolderColor(const Color3B& color)
{
    setPlaceHolderColor(Color4B(color.r, color.g, color.b, 255));
}

void TextFieldTTF::setPlaceHolderColor(const Color4B& color)
{
    _colorSpaceHolder = color;
    if (_inputText.empty())
        Label::setTextColor(_colorSpaceHolder);
}

void TextFieldTTF::setPlaceHolder(const std::string& text)
{
    _placeHolder = text;
    // This must match the condition in setString, or a new placeholder could replace a visible
    // cursor.
    if (_inputText.empty() && !(_cursorEnabled && _isAttachWithIME)) {
        Label::setTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    }
}

void TextFieldTTF::setPasswordEnabled(bool value)
{
    if (_secureTextEntry != value) {
        _secureTextEntry = value;
        display();
    }
}

void TextFieldTTF::setPasswordStyleText(const std::string& text)
{
    // An empty style text would make a password show nothing at all, so the old one is kept.
    if (text.empty() || text == _passwordStyleText || !isUTF8(text, "the password style text"))
        return;
    _passwordStyleText = text;
    display();
}

void TextFieldTTF::setCursorEnabled(bool enabled)
{
    // Returning on an unchanged value keeps scheduling and unscheduling paired, and leaves the
    // cursor's position alone.
    if (_currentLabelType != LabelKind::TTF || _cursorEnabled == enabled)
        return;
    _cursorEnabled = enabled;
    if (enabled) {
        _cursorPosition = _charCount;
        scheduleUpdate();
    } else {
        _cursorPosition = 0;
        unscheduleUpdate();
    }
}

void TextFieldTTF::setCursorChar(char cursor)
{
    // A byte above 0x7F is no character on its own.
    if (_cursorChar != cursor && static_cast<unsigned char>(cursor) < 0x80) {
        _cursorChar = cursor;
        display();
    }
}

void TextFieldTTF::setCursorPosition(std::size_t position)
{
    // _charCount itself is allowed and means after the last character. Larger values are ignored,
    // not clamped.
    if (_cursorEnabled && position <= _charCount)
        moveCursor(position);
}

void TextFieldTTF::setCursorFromPoint(const Vec2& point, const Camera* camera)
{
    if (!_cursorEnabled)
        return;
    // The flag is lowered so that display leaves out the backspace mark and the cursor; otherwise
    // the letters after them would not line up with the input. It is restored and the text rebuilt
    // at the end, hit or not.
    const bool attached = _isAttachWithIME;
    _isAttachWithIME = false;
    display();
    if (Node::screenPointHitsRect(point, camera, getWorldToNodeTransform(), Rect(Vec2::ZERO, getContentSize()),
                                  nullptr)) {
        const int letters = _layout.letterCount;
        int hit = -1;
        for (int i = 0; i < letters; ++i) {
            if (i >= static_cast<int>(_layout.letters.size()) || !_layout.letters[i].valid)
                continue;
            Sprite* letter = getLetter(i);
            if (letter && Node::screenPointHitsRect(point, camera, letter->getWorldToNodeTransform(),
                                                    Rect(Vec2::ZERO, letter->getContentSize()), nullptr)) {
                hit = i;
                break;
            }
        }
        // A point inside the field but on no letter uses the letter count as its index, which puts
        // the cursor at the end.
        const std::size_t position = characterAtLetter(hit >= 0 ? hit : letters);
        // An empty field shows its placeholder here, and a hit on one of those letters can give a
        // position beyond the input, which is ignored.
        if (position <= _charCount)
            moveCursor(position);
    }
    _isAttachWithIME = attached;
    display();
}

void TextFieldTTF::update(float delta)
{
    if (!_cursorEnabled || !_isAttachWithIME)
        return;
    // After a move the cursor stays visible for the full 1.0. Then it is hidden from 0 down to
    // -0.5, jumps to 0.5 and repeats, half a second shown and half hidden.
    _cursorShowingTime -= delta;
    if (_cursorShowingTime < -0.5f)
        _cursorShowingTime = 0.5f;
    // The cursor is the character after the backspace mark.
    if (Sprite* cursor = getLetter(_cursorLetter)) {
        cursor->setOpacity(_cursorShowingTime >= 0 ? 255 : 0);
        cursor->setDirty(true);
    }
}

std::size_t TextFieldTTF::characterAtLetter(int letterIndex) const
{
    // Counts the characters before the letter, a surrogate pair once: for "a", a pair and "b",
    // index 3 gives 2. In password mode with "ab" as style text, index 5 gives 5 / 2, so input
    // character 2.
    std::size_t shown = 0;
    for (int i = 0; i < letterIndex && i < static_cast<int>(_utf16Text.size()); ++i)
        shown += !isLowSurrogate(_utf16Text[i]);
    // Each input character shows as the whole style text in password mode.
    if (_secureTextEntry)
        shown /= std::max<std::size_t>(1, characterCount(_passwordStyleText));
    return shown;
}

void TextFieldTTF::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    HoldSelf hold(this);
    // A true answer replaces the label's own visit, so its letters are not drawn in this pass.
    if (_delegate && _delegate->onVisit(this, renderer, parentTransform, parentFlags))
        return;
    Label::visit(renderer, parentTransform, parentFlags);
}

} // namespace ge
