/*
 * Declares the text widget, whose state is divided between itself and its label. The string,
 * alignment, box, colours and effects live in the label and are read back from it, while the
 * font's name, size and kind and the scale bookkeeping are kept in the widget. Many inline getters
 * go straight through _labelRenderer, so the widget must be initialised before they are called.
 * The fitting function at the end stands outside the class so that other label-based widgets can
 * share it.
 */
#pragma once
// A string in the widget tree, drawn by one label with a TrueType file or a
// platform font; the label is scaled to the widget's custom size.
#include <cstdint>
#include <string>

#include "engine/text/Label.h"
#include "engine/widgets/Widget.h"

namespace ge {
namespace ui {

class Text : public Widget {
public:
    enum class Type : std::int32_t {
        SYSTEM = 0,
        TTF = 1
    };

    static Text* create();
    static Text* create(const std::string& textContent, const std::string& fontName, float fontSize);
    static Ref* createInstance();

    // Differs from the name "Text" under which the factory knows the class, so one cannot stand in
    // for the other.
    std::string getDescription() const override { return "Label"; }

    using Widget::init;
    virtual Size getAutoRenderSize();
    // This overload would hide the init() without arguments, which create() calls, if the
    // using-declaration above did not bring it back.
    virtual bool init(const std::string& textContent, const std::string& fontName, float fontSize);

    void setString(const std::string& text);
    const std::string& getString() const { return _labelRenderer->getString(); }
    int getStringLength() { return _labelRenderer->getStringLength(); }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    Type getType() const { return _type; }
    void setTextAreaSize(const Size& size);
    // Reports the label's box, which adaptRenderers overwrites with the content size unless the
    // size is ignored.
    const Size& getTextAreaSize() const { return _labelRenderer->getDimensions(); }
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const { return _labelRenderer->getHorizontalAlignment(); }
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const { return _labelRenderer->getVerticalAlignment(); }
    void setTextColor(const Color4B& color) { _labelRenderer->setTextColor(color); }
    const Color4B& getTextColor() const { return _labelRenderer->getTextColor(); }
    // Stores the choice only; the label's scale is next touched when a state is entered.
    void setTouchScaleChangeEnabled(bool enabled) { _touchScaleChangeEnabled = enabled; }
    bool isTouchScaleChangeEnabled() const { return _touchScaleChangeEnabled; }

    void enableShadow(const Color4B& shadowColor = Color4B(0, 0, 0, 255), const Size& offset = Size(2, -2),
                      int blurRadius = 0);
    void enableOutline(const Color4B& outlineColor, int outlineSize = 1);
    void enableGlow(const Color4B& glowColor);
    void disableEffect();
    void disableEffect(Label::TextEffect effect);
    bool isShadowEnabled() const { return _labelRenderer->isShadowEnabled(); }
    Size getShadowOffset() const { return _labelRenderer->getShadowOffset(); }
    float getShadowBlurRadius() const { return _labelRenderer->getShadowBlurRadius(); }
    Color4B getShadowColor() const;
    // Drops any fraction of the label's value, so 1.5 reads as 1.
    int getOutlineSize() const { return static_cast<int>(_labelRenderer->getOutlineSize()); }
    Label::TextEffect getLabelEffectType() const { return _labelRenderer->getLabelEffectType(); }
    Color4B getEffectColor() const;

    Node* getVirtualRenderer() override { return _labelRenderer; }
    Size getVirtualRendererSize() const override { return _labelRenderer->getContentSize(); }

protected:
    Text() = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void onNormalStateEntered() override;
    void onPressedStateEntered() override;
    // Left empty, so disabling the widget does not change the label's scale.
    void onDisabledStateEntered() override {}
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    // After anything that changes the label's size.
    void refit();

    bool _touchScaleChangeEnabled = false;
    // The scale of the last successful fit, which the normal state restores and the pressed state
    // enlarges.
    float _normalScaleValueX = 1.0f;
    float _normalScaleValueY = 1.0f;
    // A record for getFontName and cloning: initRenderer does not pass this default to the label.
    std::string _fontName = "Thonburi";
    float _fontSize = 10.0f;
    float _onSelectedScaleOffset = 0.5f;
    Retained<Label> _labelRenderer;
    // Starts true so that the first adaptRenderers does a fit.
    bool _labelRendererAdaptDirty = true;
    // Has to match the font the label really uses, since setFontSize chooses by it between the
    // TrueType configuration and the platform size.
    Type _type = Type::SYSTEM;
};

// Fits a label to a widget's content size by scaling it, centred. An empty
// label keeps scale 1 and its place, and false is answered.
bool scaleLabelToWidget(Label* label, const Size& contentSize, bool ignoreSize, Vec2* scaleOut = nullptr);

} // namespace ui
} // namespace ge
