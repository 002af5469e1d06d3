#pragma once
// The platform-independent half of an edit box: the two idle labels the game
// draws while nobody types, the stored settings, and the reports from the
// native control turned into delegate calls and script events.
#include <string>

#include "engine/foundation/Retained.h"
#include "engine/text/Label.h"
#include "engine/widgets/EditBoxImpl.h"

namespace ge {
namespace ui {

class EditBoxImplCommon : public EditBoxImpl {
public:
    explicit EditBoxImplCommon(EditBox* editBox);
    ~EditBoxImplCommon() override;

    bool initWithSize(const Size& size) override;
    void setFont(const char* fontName, int fontSize) override;
    void setFontColor(const Color4B& color) override;
    void setPlaceholderFont(const char* fontName, int fontSize) override;
    void setPlaceholderFontColor(const Color4B& color) override;
    void setInputMode(int inputMode) override;
    void setInputFlag(int inputFlag) override;
    void setMaxLength(int maxLength) override;
    int getMaxLength() override { return _maxLength; }
    void setReturnType(int returnType) override;
    void setText(const char* text) override;
    const char* getText() override { return _text.c_str(); }
    void setPlaceHolder(const char* text) override;
    void doAnimationWhenKeyboardMove(float, float) override {}
    void openKeyboard() override;
    void closeKeyboard() override;
    void setPosition(const Vec2&) override {}
    void setVisible(bool visible) override;
    void setContentSize(const Size& size) override;
    void setAnchorPoint(const Vec2&) override {}
    void updatePosition(float) override {}
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void onEnter() override;
    void refreshInactiveText() override;
    void onEndEditing(const char* text) override;

    // ---- reports of the native control
    void editBoxEditingDidBegin();
    void editBoxEditingChanged(const std::string& text);
    void editBoxEditingDidEnd(const std::string& text);

    Label* getTextLabel() const { return _label; }
    Label* getPlaceholderLabel() const { return _labelPlaceHolder; }

protected:
    // ---- the native control
    virtual void createNativeControl(const Rect& frame) = 0;
    virtual void setNativeFont(const char* fontName, int fontSize) = 0;
    virtual void setNativeFontColor(const Color4B& color) = 0;
    virtual void setNativePlaceholderFont(const char* fontName, int fontSize) = 0;
    virtual void setNativePlaceholderFontColor(const Color4B& color) = 0;
    virtual void setNativeInputMode(int inputMode) = 0;
    virtual void setNativeInputFlag(int inputFlag) = 0;
    virtual void setNativeReturnType(int returnType) = 0;
    virtual void setNativeText(const char* text) = 0;
    virtual void setNativePlaceHolder(const char* text) = 0;
    virtual void setNativeVisible(bool visible) = 0;
    virtual void updateNativeFrame(const Rect& rect) = 0;
    virtual const char* getNativeDefaultFontName() = 0;
    virtual void nativeOpenKeyboard() = 0;
    virtual void nativeCloseKeyboard() = 0;
    virtual void setNativeMaxLength(int) {}

    // Sends a script event to the box's handler, when it has one.
    void sendScriptEvent(const char* name);
    void setInactiveText(const char* text);

    EditBox* _editBox; // the box owns this implementation and outlives it
    // Ordinary children of the box, which scripts can remove; held here too
    // so that the box's later text and font changes never reach freed labels.
    Retained<Label> _label;
    Retained<Label> _labelPlaceHolder;
    int _inputMode = 6;
    int _inputFlag = 4;
    int _returnType = 0;
    std::string _text;
    std::string _placeHolder;
    int _maxLength = -1;
    Size _contentSize;
};

} // namespace ui
} // namespace ge
