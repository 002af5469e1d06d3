/*
 * Keeps the three images in one array indexed by Look, so the public calls for each image merely
 * pass an index to a shared private method. What was requested, what was found and what still
 * needs fitting are recorded separately in LookState, and the state methods read the loaded flags
 * to choose between an image and its fallback. Title settings live partly in the label and partly
 * in members, which lets size and font name be read before a label exists.
 */
#pragma once
// A push button: normal, pressed and disabled images (each stretched or
// sliced) and an optional title label, following the widget's bright state.
#include <string>

#include "engine/widgets/TitleFont.h"
#include "engine/widgets/Widget.h"

namespace ge {

class Label;
// The fixed underlying type allows this declaration without the enumerators; the full definition
// has to name the same type.
enum class TextHAlignment : int;
enum class TextVAlignment : int;

namespace ui {

class Scale9Sprite;

class Button : public Widget {
public:
    using TitleFontKind = ui::TitleFontKind;

    static Button* create();
    static Button* create(const std::string& normalImage, const std::string& pressedImage = "",
                          const std::string& disabledImage = "", TextureResType texType = TextureResType::LOCAL);
    // Returns the base type Ref so that it can serve as the factory's creation function.
    static Ref* createInstance();

    std::string getDescription() const override { return "Button"; }

    bool init() override;
    virtual bool init(const std::string& normalImage, const std::string& pressedImage, const std::string& disabledImage,
                      TextureResType texType = TextureResType::LOCAL);

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& file, TextureResType texType = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& file, TextureResType texType = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& file, TextureResType texType = TextureResType::LOCAL);
    void resetNormalRender();
    void resetPressedRender();
    void resetDisabledRender();
    // These report the name and type last requested, even if that image was not found; after a
    // reset the name is empty and the type LOCAL.
    RenderFile getNormalFile() const { return renderFile(NORMAL); }
    RenderFile getPressedFile() const { return renderFile(PRESSED); }
    RenderFile getDisabledFile() const { return renderFile(DISABLED); }
    virtual Size getNormalTextureSize() const { return _looks[NORMAL].textureSize; }
    Scale9Sprite* getRendererNormal() const { return _looks[NORMAL].renderer; }
    Scale9Sprite* getRendererClicked() const { return _looks[PRESSED].renderer; }
    Scale9Sprite* getRendererDisabled() const { return _looks[DISABLED].renderer; }

    virtual void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsNormalRenderer(const Rect& capInsets) { setLookCapInsets(NORMAL, capInsets); }
    void setCapInsetsPressedRenderer(const Rect& capInsets) { setLookCapInsets(PRESSED, capInsets); }
    void setCapInsetsDisabledRenderer(const Rect& capInsets) { setLookCapInsets(DISABLED, capInsets); }
    // Returns the insets after limiting, which may be smaller than those passed in. The reference
    // points into the button and lasts no longer than it does.
    const Rect& getCapInsetsNormalRenderer() const { return _looks[NORMAL].capInsets; }
    const Rect& getCapInsetsPressedRenderer() const { return _looks[PRESSED].capInsets; }
    const Rect& getCapInsetsDisabledRenderer() const { return _looks[DISABLED].capInsets; }

    // Matters only with a pressed image loaded; without one a press zooms regardless.
    void setPressedActionEnabled(bool enabled) { _pressedActionEnabled = enabled; }
    // Added to a scale of 1 when the pressed state is next entered; a press already showing is not
    // updated.
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return static_cast<float>(_fontSize); }
    void setTitleFontName(const std::string& fontName);
    std::string getTitleFontName() const;
    void setTitleAlignment(TextHAlignment hAlignment);
    void setTitleAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    // Null until a title setter has created the label.
    Label* getTitleRenderer() const { return _titleRenderer; }

    virtual Size getNormalStateSize() const;
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    Button();

    void onSizeChanged() override;
    void initRenderer() override;
    void onNormalStateEntered() override;
    void onPressedStateEntered() override;
    void onDisabledStateEntered() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    // The values index _looks and loops run from NORMAL up to LOOK_COUNT, so NORMAL stays first
    // and LOOK_COUNT last.
    enum Look {
        NORMAL,
        PRESSED,
        DISABLED,
        LOOK_COUNT
    };
    // One image of the button and what was loaded into it.
    struct LookState {
        // Filled by initRenderer; the loading, reset and state methods use it without a null
        // check.
        Retained<Scale9Sprite> renderer;
        Rect capInsets;
        // The renderer's size right after the last load, zero after a reset. It bounds the cap
        // insets.
        Size textureSize;
        // False for an empty or missing image, even if the renderer still shows an earlier one.
        bool loaded = false;
        // Set when the image or the content size changes, cleared once adaptRenderers has fitted
        // the renderer.
        bool adaptDirty = true;
        std::string file;
        TextureResType texType = TextureResType::LOCAL;
    };

    void loadLook(Look look, const std::string& file, TextureResType texType);
    // Sizes and flags after the renderer of a look took a new image.
    void applyLookTexture(Look look, bool loaded);
    void resetLook(Look look);
    void setLookCapInsets(Look look, const Rect& capInsets);
    RenderFile renderFile(Look look) const;
    void createTitleLabel();
    void refreshContentSize();

    LookState _looks[LOOK_COUNT];
    Retained<Label> _titleRenderer;
    float _zoomScale = 0.1f;
    // The ignore-size setting to return to when slicing is turned off.
    bool _prevIgnoreSize = true;
    bool _scale9Enabled = false;
    bool _pressedActionEnabled = false;
    int _fontSize = 10;
    // Updated from the result of applying a font name, and passed along whenever the size is
    // applied.
    TitleFontKind _fontKind = TitleFontKind::SYSTEM_FONT;
    // Holds the name as requested, and answers getTitleFontName while there is no label.
    std::string _fontName;
};

} // namespace ui
} // namespace ge
