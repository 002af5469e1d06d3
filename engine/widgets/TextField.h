/*
 * Splits a text input into two layers. The inner label edits the text, answers its own delegate
 * calls and holds four public flags for attach, detach, insert and delete. The outer widget owns
 * that label through a retained pointer, forwards text, colour, password and cursor settings to
 * it, and exposes the same flags through getters and setters. Font name, font size, touch area and
 * the listener stay in the widget itself. The inline forwarders use the label without a null test,
 * so the renderer must exist before they are called.
 */
#pragma once
// A text the player types into inside the widget tree: the field takes the
// keyboard on a touch, loses it on a touch elsewhere, and reports what
// happened to its callbacks in the next frame.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/text/TextFieldTTF.h"
#include "engine/widgets/Widget.h"

namespace ge {
namespace ui {

// The editable label: its own veto delegate, with a maximum length and a
// password display.
class UIGETextField : public TextFieldTTF, public TextFieldDelegate {
public:
    static UIGETextField* create(const std::string& placeholder, const std::string& fontName, float fontSize);

    void onEnter() override;
    void insertText(const char* text, std::size_t length) override;
    void deleteBackward() override;
    // Shows the style text once per character, up to the max length.
    void showPasswordMask(const std::string& text);

    void setMaxLengthEnabled(bool enabled) { _maxLengthEnabled = enabled; }
    bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
    // Stores the number alone. The limit is switched separately, and since the length starts at 0,
    // enabling it before a length is set leaves a maximum of 0.
    void setMaxLength(int length) { _maxLength = length; }
    int getMaxLength() const { return _maxLength; }

    // These flags are public so that the owning widget can read and clear them. Each records that
    // something happened, not how often: three inserts before a clear still read as a single true.
    bool _attachWithIME = false;
    bool _detachWithIME = false;
    bool _insertText = false;
    bool _deleteBackward = false;

protected:
    bool onTextFieldAttachWithIME(TextFieldTTF*) override;
    bool onTextFieldDetachWithIME(TextFieldTTF*) override;
    bool onTextFieldInsertText(TextFieldTTF*, const char* text, std::size_t length) override;
    bool onTextFieldDeleteBackward(TextFieldTTF*, const char*, std::size_t) override;

private:
    // Private, so instances come from create().
    UIGETextField() = default;

    bool _maxLengthEnabled = false;
    int _maxLength = 0;
};

// Being a Widget, it takes part in layout, touch and cloning through the overrides below, while
// the label it holds does the drawing and editing.
class TextField : public Widget {
public:
    // The values are written out, so reordering the names does not change the numbers a listener
    // may have stored or passed on.
    enum class EventType : std::int32_t {
        ATTACH_WITH_IME = 0,
        DETACH_WITH_IME = 1,
        INSERT_TEXT = 2,
        DELETE_BACKWARD = 3
    };
    using TextFieldCallback = std::function<void(Ref*, EventType)>;

    static TextField* create();
    static TextField* create(const std::string& placeholder, const std::string& fontName, int fontSize);
    static Ref* createInstance();

    std::string getDescription() const override { return "TextField"; }
    bool init() override;
    void onEnter() override;
    void update(float delta) override;

    virtual void didNotSelectSelf();
    virtual Size getAutoRenderSize();

    // Keeps a touch area that is separate from the content size. Setting the size and switching
    // the area on are two calls, and the area starts switched off.
    void setTouchSize(const Size& size);
    Size getTouchSize() const { return Size(_touchWidth, _touchHeight); }
    void setTouchAreaEnabled(bool enabled) { _useTouchArea = enabled; }
    void setPlaceHolder(const std::string& value);
    const std::string& getPlaceHolder() const { return _textFieldRenderer->getPlaceHolder(); }
    const Color4B& getPlaceHolderColor() const { return _textFieldRenderer->getPlaceHolderColor(); }
    void setPlaceHolderColor(const Color3B& color) { _textFieldRenderer->setPlaceHolderColor(color); }
    void setPlaceHolderColor(const Color4B& color) { _textFieldRenderer->setPlaceHolderColor(color); }
    // The Label:: qualifier fixes the call to Label's own getter, so an override or a hiding
    // function in a class derived from it is not used.
    const Color4B& getTextColor() const { return _textFieldRenderer->Label::getTextColor(); }
    void setTextColor(const Color4B& color) { _textFieldRenderer->setTextColor(color); }
    void setFontSize(int size);
    int getFontSize() const { return _fontSize; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    void setString(const std::string& text);
    const std::string& getString() const { return _textFieldRenderer->getString(); }
    int getStringLength() const;
    void setMaxLengthEnabled(bool enabled) { _textFieldRenderer->setMaxLengthEnabled(enabled); }
    bool isMaxLengthEnabled() const { return _textFieldRenderer->isMaxLengthEnabled(); }
    void setMaxLength(int length);
    int getMaxLength() const { return _textFieldRenderer->getMaxLength(); }
    void setPasswordEnabled(bool enabled) { _textFieldRenderer->setPasswordEnabled(enabled); }
    bool isPasswordEnabled() const { return _textFieldRenderer->isPasswordEnabled(); }
    void setPasswordStyleText(const char* styleText);
    std::string getPasswordStyleText() const { return _textFieldRenderer->getPasswordStyleText(); }
    // Asks the label to take the keyboard. This differs from setAttachWithIME(), which only writes
    // the flag and leaves the keyboard alone.
    void attachWithIME() { _textFieldRenderer->attachWithIME(); }
    bool getAttachWithIME() const { return _textFieldRenderer->_attachWithIME; }
    // The four flag setters write straight into the label, so clearing a flag here discards a
    // notice that has not been read yet.
    void setAttachWithIME(bool value) { _textFieldRenderer->_attachWithIME = value; }
    bool getDetachWithIME() const { return _textFieldRenderer->_detachWithIME; }
    void setDetachWithIME(bool value) { _textFieldRenderer->_detachWithIME = value; }
    bool getInsertText() const { return _textFieldRenderer->_insertText; }
    void setInsertText(bool value) { _textFieldRenderer->_insertText = value; }
    bool getDeleteBackward() const { return _textFieldRenderer->_deleteBackward; }
    void setDeleteBackward(bool value) { _textFieldRenderer->_deleteBackward = value; }
    // Holds one listener: a second call replaces the first, and an empty function removes it.
    void addEventListener(const TextFieldCallback& callback) { _eventCallback = callback; }
    // The text area has no storage of its own; it is the widget's content size, so this also
    // changes what layout and hit tests based on that size see.
    void setTextAreaSize(const Size& size) { setContentSize(size); }
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const { return _textFieldRenderer->getHorizontalAlignment(); }
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const { return _textFieldRenderer->getVerticalAlignment(); }
    void setCursorEnabled(bool enabled) { _textFieldRenderer->setCursorEnabled(enabled); }
    void setCursorChar(char cursor) { _textFieldRenderer->setCursorChar(cursor); }
    void setCursorPosition(std::size_t position) { _textFieldRenderer->setCursorPosition(position); }
    void setCursorFromPoint(const Vec2& point, const Camera* camera)
    {
        _textFieldRenderer->setCursorFromPoint(point, camera);
    }

    bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    Node* getVirtualRenderer() override { return _textFieldRenderer; }
    Size getVirtualRendererSize() const override { return _textFieldRenderer->getContentSize(); }

protected:
    TextField() = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    void refit();
    void dispatchEvent(EventType type);

    // Holds a reference to the label, so the raw pointer given out by getVirtualRenderer() is good
    // only while this widget keeps it.
    Retained<UIGETextField> _textFieldRenderer;
    float _touchWidth = 0;
    float _touchHeight = 0;
    bool _useTouchArea = false;
    TextFieldCallback _eventCallback;
    // Starts true so that a renderer which has never been fitted already counts as out of date.
    bool _textFieldRendererAdaptDirty = true;
    std::string _fontName = "Thonburi";
    int _fontSize = 10;
    int _fontType = 0;
};

} // namespace ui
} // namespace ge
