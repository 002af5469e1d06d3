#pragma once
// The native half of the edit box on this host. No native text control
// exists, so the control is a headless record that tests (or a host tool)
// drive through the same delegate steps a device control goes through:
// begin editing, change characters, return, end editing.

#include "engine/foundation/Color.h"
#include "engine/foundation/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace ge {
namespace host {

class EGLView;

class EditBoxHost {
public:
    enum class ControlKind {
        SINGLE_LINE,
        MULTI_LINE
    };
    enum class KeyboardType {
        DEFAULT,
        EMAIL_ADDRESS,
        DECIMAL_PAD,
        PHONE_PAD,
        URL
    };
    enum class Autocapitalization {
        NONE,
        WORDS,
        SENTENCES,
        ALL_CHARACTERS
    };
    enum class ReturnKey {
        DEFAULT,
        DONE,
        SEND,
        SEARCH,
        GO
    };

    // What the edit box widget hears back; maxLength < 0 allows any length.
    struct Delegate {
        std::function<void()> editingDidBegin;
        std::function<void(const std::string& text)> textChanged;
        std::function<void(const std::string& text)> editingDidEnd;
        std::function<void()> returned;
        std::function<int()> maxLength;
    };

    // The native control's state, as a device control would hold it.
    struct Control {
        ControlKind kind = ControlKind::MULTI_LINE;
        std::u16string text;
        std::u16string markedText; // being composed by the input method
        std::string placeholder;
        Color4B textColor = Color4B(255, 255, 255, 255);
        std::string fontName;
        int fontSize = 0;
        bool secureTextEntry = false;
        bool autocorrectionOff = false;
        Autocapitalization autocapitalization = Autocapitalization::SENTENCES;
        KeyboardType keyboardType = KeyboardType::DEFAULT;
        ReturnKey returnKey = ReturnKey::DEFAULT;
        bool hidden = true;
        bool onView = false;
        bool firstResponder = false;
        Rect frame;
        float placeholderAlpha = 0.0f; // multi-line only: the placeholder label
    };

    // The frame is in view points; the new control is multi-line, input
    // flag 5 (lower case) and return type 0.
    EditBoxHost(const Rect& frame, Delegate delegate);
    ~EditBoxHost();

    // ---- the implementation's native operations
    // Size in node units scaled by the GL view and the content scale.
    static Rect nativeFrameForSize(const Size& size);
    bool isEditing() const { return _editState; }
    // The text without object replacement characters (U+FFFC).
    std::string getText() const;
    void setNativeFont(const std::string& fontName, int fontSize);
    void setNativeFontColor(const Color4B& color);
    void setNativeInputMode(int mode);
    void setNativeInputFlag(int flag);
    void setNativeReturnType(int returnType);
    // Only touches the control when the text differs.
    void setNativeText(const std::string& text);
    void setNativePlaceHolder(const std::string& text);
    void setNativeVisible(bool visible) { _control.hidden = !visible; }
    // The rectangle is in GL-view pixels.
    void updateNativeFrame(const Rect& rect);
    std::string getNativeDefaultFontName() const { return _control.fontName; }
    void nativeOpenKeyboard();
    void nativeCloseKeyboard();
    void doAnimationWhenKeyboardMove(float duration, float distance);

    // ---- what the user does to the control (test driver)
    // Replaces the UTF-16 range [location, location + length) when the
    // maximum length allows it; false when refused.
    bool replaceCharacters(std::size_t location, std::size_t length, const std::string& replacement);
    void setMarkedText(const std::string& text);
    void commitMarkedText();
    // The return key: ends editing on a single-line field; never inserts a newline.
    bool pressReturn();

    const Control& control() const { return _control; }
    int textSetCount() const { return _textSetCount; }
    int dataInputMode() const { return _dataInputMode; }

private:
    void setControlKind(ControlKind kind);
    void applyInputFlag(int flag);
    void applyReturnType(int returnType);
    bool shouldBeginEditing();
    void resignFirstResponder();
    bool shouldEndEditing();
    void textDidChange();
    int maxLength() const;
    float fontSizeFor(int size) const;
    static EGLView* eaglView();

    Control _control;
    Delegate _delegate;
    bool _editState = false;
    int _dataInputMode = 5;
    int _keyboardReturnType = 0;
    int _textSetCount = 0;
    Rect _frameRect;
    // Expires with this host: a report handler may destroy it.
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};

} // namespace host
} // namespace ge
