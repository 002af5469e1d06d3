/*
 * Shows an edit box's text through two labels while it is idle and hands over to a native control
 * for typing. Setters keep the value where it is needed later and pass it to hooks that a platform
 * subclass supplies. Opening hides the labels and shows the control; the control's reports then
 * update the stored text and notify the delegate before the script handler. The end report hides
 * the control and brings back the label that fits the text. initWithSize() must run before the
 * setters that use the labels, because it creates them.
 */
#include "engine/widgets/EditBoxImplCommon.h"

#include "engine/foundation/ScriptEngine.h"
#include "engine/text/Label.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/UIHelper.h"
#include "engine/foundation/WholeNumber.h"

namespace ge {
namespace ui {

namespace {

// Puts the labels above ordinary children of the box that have a smaller order.
constexpr int kLabelZOrder = 9999;
constexpr float kLabelInset = 5.0f;
constexpr const char* kPasswordMark = "\xe2\x97\x8f"; // U+25CF, one per byte of the text
constexpr int kPasswordFlag = static_cast<int>(EditBox::InputFlag::PASSWORD);

} // namespace

EditBoxImplCommon::EditBoxImplCommon(EditBox* editBox) : _editBox(editBox) {}

EditBoxImplCommon::~EditBoxImplCommon() = default;

bool EditBoxImplCommon::initWithSize(const Size& size)
{
    // The control comes first, since the font setters below already call its hooks.
    createNativeControl(Rect(0, 0, size.width, size.height));
    const std::string fontName = getNativeDefaultFontName();
    // Two thirds of the height: a box 60 high starts with a font size of 40.
    const int fontSize = wholeNumber(size.height * 2 / 3, 0);
    // Colours as text colours, so that a later font colour replaces them.
    auto makeLabel = [this](const Color4B& color, bool visible) {
        Label* label = Label::create();
        label->setAnchorPoint(Vec2(0, 0.5f));
        label->setTextColor(color);
        label->setVisible(visible);
        _editBox->addChild(label, kLabelZOrder);
        return label;
    };
    _label = makeLabel(Color4B(255, 255, 255, 255), false);
    // The placeholder starts visible and the text label hidden, which matches a box that has no
    // text yet.
    _labelPlaceHolder = makeLabel(Color4B(166, 166, 166, 255), true);
    setFont(fontName.c_str(), fontSize);
    setPlaceholderFont(fontName.c_str(), fontSize);
    setContentSize(size);
    return true;
}

namespace {

void applyFont(Label* label, const char* fontName, int fontSize)
{
    // An empty name, or a size of zero or less, leaves that part of the label's font alone, so
    // either can be changed without the other.
    if (fontName && *fontName)
        label->setSystemFontName(fontName);
    if (fontSize > 0)
        label->setSystemFontSize(static_cast<float>(fontSize));
}

// The size in screen units for the native control.
int nativeSize(Label* label, int fontSize)
{
    // Without rotation, the matrix entry is the label's horizontal scale including its parents':
    // size 20 at scale 1.5 becomes 30. It is read at the time of the call, so a later change of
    // scale does not reach the native font until a font is set again.
    return wholeNumber(static_cast<float>(fontSize) * label->getNodeToWorldAffineTransform().a, fontSize);
}

} // namespace

void EditBoxImplCommon::setFont(const char* fontName, int fontSize)
{
    setNativeFont(fontName, nativeSize(_label, fontSize));
    applyFont(_label, fontName, fontSize);
}

void EditBoxImplCommon::setPlaceholderFont(const char* fontName, int fontSize)
{
    setNativePlaceholderFont(fontName, nativeSize(_labelPlaceHolder, fontSize));
    applyFont(_labelPlaceHolder, fontName, fontSize);
}

void EditBoxImplCommon::setFontColor(const Color4B& color)
{
    setNativeFontColor(color);
    _label->setTextColor(color);
}

void EditBoxImplCommon::setPlaceholderFontColor(const Color4B& color)
{
    setNativePlaceholderFontColor(color);
    _labelPlaceHolder->setTextColor(color);
}

void EditBoxImplCommon::setInputMode(int inputMode)
{
    _inputMode = inputMode;
    setNativeInputMode(inputMode);
}

void EditBoxImplCommon::setInputFlag(int inputFlag)
{
    _inputFlag = inputFlag;
    setNativeInputFlag(inputFlag);
}

void EditBoxImplCommon::setReturnType(int returnType)
{
    _returnType = returnType;
    setNativeReturnType(returnType);
}

void EditBoxImplCommon::setMaxLength(int maxLength)
{
    _maxLength = maxLength;
    setNativeMaxLength(maxLength);
}

void EditBoxImplCommon::setText(const char* text)
{
    if (!text)
        return;
    setNativeText(text);
    _text = text;
    // Also picks which label shows: empty text brings the placeholder back.
    refreshInactiveText();
}

void EditBoxImplCommon::setPlaceHolder(const char* text)
{
    if (!text)
        return;
    _placeHolder = text;
    _labelPlaceHolder->setString(_placeHolder);
    setNativePlaceHolder(text);
}

void EditBoxImplCommon::openKeyboard()
{
    // Both labels are hidden before the control appears, so the text is not drawn twice.
    _label->setVisible(false);
    _labelPlaceHolder->setVisible(false);
    setNativeVisible(true);
    nativeOpenKeyboard();
}

void EditBoxImplCommon::closeKeyboard()
{
    // Only asks the control to close. The labels return when its end report reaches
    // editBoxEditingDidEnd().
    nativeCloseKeyboard();
}

void EditBoxImplCommon::setVisible(bool visible)
{
    // Showing the box brings back an idle label and not the native control, which appears through
    // openKeyboard().
    if (visible) {
        refreshInactiveText();
        return;
    }
    setNativeVisible(false);
    _label->setVisible(false);
    _labelPlaceHolder->setVisible(false);
}

void EditBoxImplCommon::setContentSize(const Size& size)
{
    _contentSize = size;
    // The labels are anchored at their left middle, so a box 60 high puts them at (5, 30), centred
    // in height.
    _label->setPosition(Vec2(kLabelInset, size.height / 2));
    _labelPlaceHolder->setPosition(Vec2(kLabelInset, size.height / 2));
}

void EditBoxImplCommon::draw(Renderer*, const Mat4&, std::uint32_t flags)
{
    // The control's frame is in screen coordinates, so it has to be worked out again when the box
    // moves; with no flags set the conversion is skipped.
    if (flags)
        updateNativeFrame(Helper::convertBoundingBoxToScreen(_editBox));
}

void EditBoxImplCommon::onEnter()
{
    if (const char* text = getText())
        setInactiveText(text);
}

void EditBoxImplCommon::refreshInactiveText()
{
    setInactiveText(_text.c_str());
    _label->setVisible(!_text.empty());
    _labelPlaceHolder->setVisible(_text.empty());
}

void EditBoxImplCommon::setInactiveText(const char* text)
{
    if (_inputFlag == kPasswordFlag) {
        std::string masked;
        // Counts bytes and not characters: a letter stored as two UTF-8 bytes shows as two marks.
        for (const char* c = text; *c; ++c)
            masked += kPasswordMark;
        _label->setString(masked);
    } else {
        _label->setString(text);
    }
    const Size labelSize = _label->getContentSize();
    const Size& boxSize = _editBox->getContentSize();
    // Text too large in either direction gets the box's size as its fixed area: a label 250 wide
    // in a box 200 wide is held to 200.
    if (labelSize.width > boxSize.width || labelSize.height > boxSize.height)
        _label->setDimensions(boxSize.width, boxSize.height);
}

// The argument is not needed here, as the end report has already stored the text that the labels
// are refreshed from.
void EditBoxImplCommon::onEndEditing(const char*)
{
    setNativeVisible(false);
    refreshInactiveText();
}

void EditBoxImplCommon::sendScriptEvent(const char* name)
{
    // Read at each send, so a handler the delegate has just removed is not called; 0 means there
    // is none.
    const int handler = _editBox->getScriptEditBoxHandler();
    ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine();
    if (!handler || !engine)
        return;
    CommonScriptData data(handler, name, _editBox);
    ScriptEvent event{kCommonEvent, &data};
    engine->sendScriptEvent(&event);
}

// Each report holds the box (and so this half) until it is done: a delegate
// or script may take the box out of the scene, and the pool may drain, while
// it runs. The delegate is looked up again before each call.
void EditBoxImplCommon::editBoxEditingDidBegin()
{
    EditBox* box = _editBox;
    const KeepAlive keepBox(box);
    if (EditBoxDelegate* delegate = box->getDelegate())
        delegate->editBoxEditingDidBegin(box);
    sendScriptEvent("began");
}

void EditBoxImplCommon::editBoxEditingChanged(const std::string& text)
{
    EditBox* box = _editBox;
    const KeepAlive keepBox(box);
    // Stored before the callbacks, so getText() called from one of them gives the new text.
    _text = text;
    if (EditBoxDelegate* delegate = box->getDelegate())
        delegate->editBoxTextChanged(box, text);
    sendScriptEvent("changed");
}

void EditBoxImplCommon::editBoxEditingDidEnd(const std::string& text)
{
    EditBox* box = _editBox;
    const KeepAlive keepBox(box);
    _text = text;
    if (EditBoxDelegate* delegate = box->getDelegate())
        delegate->editBoxEditingDidEnd(box);
    if (EditBoxDelegate* delegate = box->getDelegate())
        delegate->editBoxReturn(box);
    // Sent after both delegate calls, and also when no delegate is set.
    sendScriptEvent("ended");
    sendScriptEvent("return");
    // Taken after the callbacks, so it includes text that one of them set through setText(). Being
    // a copy, it stays valid if an override of onEndEditing() changes _text.
    const std::string ended = _text;
    onEndEditing(ended.c_str());
}

} // namespace ui
} // namespace ge
