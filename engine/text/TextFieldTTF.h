/*
 * Ties together a label, the receiving side of the keyboard and a delegate that can refuse steps.
 * A caller sets a delegate if it wants one and calls attachWithIME; input then arrives through the
 * overridden keyboard methods. getString returns the real input even while the label shows a mask,
 * a placeholder or a cursor.
 */
#pragma once
// A label the player types into while it holds the keyboard: placeholder,
// password mode and an optional blinking cursor.
#include "engine/platform/IMEDispatcher.h"
#include "engine/text/Label.h"

#include <cstdint>
#include <string>

namespace ge {

class Camera;
class TextFieldTTF;

// May veto each step: a true answer stops it.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool onTextFieldAttachWithIME(TextFieldTTF*) { return false; }
    virtual bool onTextFieldDetachWithIME(TextFieldTTF*) { return false; }
    // The bytes belong to the field and hold only during the call. Typed text comes without a line
    // feed; a line feed arrives as a separate call of length 1.
    virtual bool onTextFieldInsertText(TextFieldTTF*, const char*, std::size_t) { return false; }
    // The pointer leads into the field's own string, so it goes stale if the delegate changes the
    // text during the call.
    virtual bool onTextFieldDeleteBackward(TextFieldTTF*, const char*, std::size_t) { return false; }
    virtual bool onVisit(TextFieldTTF*, Renderer*, const Mat4&, std::uint32_t) { return false; }
};

class TextFieldTTF : public Label, public IMEDelegate {
public:
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                  float fontSize);
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                  TextHAlignment alignment, const std::string& fontName,
                                                  float fontSize);
    ~TextFieldTTF() override;

    bool initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize);

    // The delegate is not owned or kept alive, so it must be reset to null before the delegate is
    // destroyed.
    void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }
    TextFieldDelegate* getDelegate() const { return _delegate; }
    std::size_t getCharCount() const { return _charCount; }

    bool attachWithIME() override;
    bool detachWithIME() override;
    bool isAttachedWithIME() const { return _isAttachWithIME; }

    const Color4B& getPlaceHolderColor() const { return _colorSpaceHolder; }
    void setPlaceHolderColor(const Color3B& color);
    void setPlaceHolderColor(const Color4B& color);
    void setTextColor(const Color4B& textColor) override;
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _inputText; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return _placeHolder; }
    void setPasswordEnabled(bool value);
    bool isPasswordEnabled() const { return _secureTextEntry; }
    void setPasswordStyleText(const std::string& text);
    std::string getPasswordStyleText() const { return _passwordStyleText; }
    // Takes the same route as keyboard input: the delegate may refuse the text, and a line feed
    // can detach the field.
    void typeText(const std::string& text) { insertText(text.data(), text.size()); }

    void setCursorEnabled(bool enabled);
    void setCursorChar(char cursor);
    void setCursorPosition(std::size_t position);
    std::size_t getCursorPosition() const { return _cursorPosition; }
    void setCursorFromPoint(const Vec2& point, const Camera* camera);
    float getCursorBlinkTime() const { return _cursorShowingTime; }

    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    void update(float delta) override;

    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    void didAttachWithIME() override;
    void didDetachWithIME() override;
    void insertText(const char* text, std::size_t length) override;
    void deleteBackward() override;
    const std::string& getContentText() override { return _inputText; }
    void controlKey(int keyCode) override;

protected:
    TextFieldTTF();
    void display(); // setString with the input text
    void moveCursor(std::size_t position);
    // The input character shown by a letter of the label (a UTF-16 index).
    std::size_t characterAtLetter(int letterIndex) const;

    TextFieldDelegate* _delegate = nullptr;
    // Characters in _inputText, not bytes. setString compares it with the new count to decide
    // whether to move the cursor.
    std::size_t _charCount = 0;
    // Written only by setString, which lets nothing but valid UTF-8 through.
    std::string _inputText;
    std::string _placeHolder;
    Color4B _colorSpaceHolder{127, 127, 127, 255};
    Color4B _colorText{255, 255, 255, 255};
    bool _secureTextEntry = false;
    std::string _passwordStyleText = "\xE2\x80\xA2";
    bool _cursorEnabled = false;
    // A gap between characters, from 0 before the first to _charCount after the last.
    std::size_t _cursorPosition = 0;
    int _cursorLetter = 0; // the label's letter index of the cursor character
    // Kept below 0x80, so it takes one byte and one letter, which the substitution in setString
    // and _cursorLetter depend on.
    char _cursorChar = '|';
    // The cursor is visible at zero and above, and hidden below.
    float _cursorShowingTime = 0;
    // Follows the attach and detach notifications; setCursorFromPoint also lowers it briefly to
    // get a display without the cursor.
    bool _isAttachWithIME = false;
};

} // namespace ge
