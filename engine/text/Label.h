/*
 * Declares a scene node that turns one string into drawn letters, and the sprite type for letters
 * it hands out. The current kind decides which state matters: platform text is shown by retained
 * sprites, while the other kinds hold one atlas reference, a layout and a list of page batches.
 * _contentDirty and _systemFontDirty link the setters to updateContent, which is the one place to
 * go for content that is up to date. Handed-out letters are children of the label and are also
 * indexed in _letters, so the child removal overrides have to keep that map in step.
 */
#pragma once
// The engine's text node: TrueType, bitmap-font, char-map or platform text,
// laid out into lines inside an optional box, with shadow, outline, glow,
// italics, bold, underline and strike-through. Setters only raise flags; the
// content is rebuilt at the next visit, measurement or letter request.
#include "engine/foundation/Color.h"
#include "engine/platform/FontDefinition.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/scene/LabelProtocol.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextureProtocol.h"
#include "engine/text/Font.h"
#include "engine/text/LabelTextLayout.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class EventListenerCustom;
class FontAtlas;
class GLProgram;
class SpriteBatchNode;
class Texture2D;

// One laid-out letter handed out by Label::getLetter: its quad lives in the
// page's batch atlas, so moving, colouring or hiding it rewrites that quad.
class LabelLetter : public Sprite {
public:
    static LabelLetter* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static LabelLetter* create();

    void setVisible(bool visible) override;
    void updateTransform() override;
    void updateColor() override;
    // Does nothing because the quad is drawn with the rest of its page by the batch; drawing here
    // would show the letter twice.
    void draw(Renderer*, const Mat4&, std::uint32_t) override {}

private:
    bool _letterVisible = true;
};

// Labels come from the factories, which return them autoreleased, or null when allocation or the
// font fails. The last successful font setter decides the kind, and a label can move between kinds
// during its life. Code that keeps a label must retain it.
class Label : public Node, public LabelProtocol, public BlendProtocol {
public:
    // The kind is set before the atlas is installed, because setFontAtlas treats TrueType
    // differently from the others.
    enum class LabelKind : int {
        TTF = 0,
        BITMAP_FONT = 1,
        CHAR_MAP = 2,
        // The kind of a fresh label, and the one a label falls back to when a font file is
        // missing.
        PLATFORM_TEXT = 3,
    };
    enum class OverflowMode : int {
        OVERFLOW_NONE = 0,
        OVERFLOW_CLIP = 1,
        // Starts again from the original font size when the box changes. Char maps do not accept
        // this mode.
        OVERFLOW_SHRINK_FONT = 2,
        // The box height is held at 0 and wrapping is switched on; enableWrap has no effect until
        // another mode is set.
        OVERFLOW_GROW_HEIGHT = 3,
    };
    // Only EFFECT_NONE, EFFECT_OUTLINE and EFFECT_GLOW are ever current; the
    // others name what disableEffect turns off.
    enum class TextEffect : int {
        EFFECT_NONE = 0,
        EFFECT_OUTLINE = 1,
        EFFECT_SHADOW = 2,
        EFFECT_GLOW = 3,
        EFFECT_ITALICS = 4,
        EFFECT_BOLD = 5,
        EFFECT_UNDERLINE = 6,
        EFFECT_STRIKETHROUGH = 7,
        EFFECT_ALL = 8,
    };

    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::ALIGN_LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::ALIGN_TOP);
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::ALIGN_LEFT,
                                TextVAlignment vAlignment = TextVAlignment::ALIGN_TOP);
    // The line limit is applied only after the configuration loads, and it counts because no box
    // width has been set at that point.
    static Label* createWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::ALIGN_LEFT, int maxLineWidth = 0);
    static Label* createWithBMFont(const std::string& bmfontPath, const std::string& text,
                                   TextHAlignment hAlignment = TextHAlignment::ALIGN_LEFT, int maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2::ZERO);
    static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    static Label* createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static Label* createWithCharMap(const std::string& plistFile);

    ~Label() override;

    // Returns false without applying the box or text when the font fails. A missing file also
    // resets a label that was in use before.
    bool initWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                     const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::ALIGN_LEFT,
                     TextVAlignment vAlignment = TextVAlignment::ALIGN_TOP);

    // Font selection.
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    virtual const TTFConfig& getTTFConfig() const { return _fontConfig; }
    // A fontSize of 0 means the font's design size divided by the content scale factor. On failure
    // the label is reset, text included.
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset = Vec2::ZERO,
                                   float fontSize = 0);
    const std::string& getBMFontFilePath() const { return _bmFontPath; }
    virtual bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(const std::string& plistFile);
    virtual void setSystemFontName(const std::string& systemFont);
    virtual const std::string& getSystemFontName() const { return _systemFont; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return _systemFontSize; }
    // Asks for the platform text to be made again although neither name nor size changed, as when
    // the font behind the name is different now.
    virtual void requestSystemFontRefresh() { _systemFontDirty = true; }
    void setBMFontSize(float fontSize);
    // Negative until a bitmap font has supplied or been given a size.
    float getBMFontSize() const { return _bmFontSize; }
    LabelKind getLabelKind() const { return _currentLabelType; }
    // Borrowed: the label keeps the reference. Null before an atlas font is chosen and between a
    // purge and the reset that follows it, so it should not be stored across frames.
    FontAtlas* getFontAtlas() const { return _fontAtlas; }

    // Text and layout.
    void setString(const std::string& text) override;
    // The last text that was accepted; a text refused as invalid UTF-8 does not appear here.
    const std::string& getString() const override { return _utf8Text; }
    // Not a plain getter: it rebuilds pending content first. Platform text is counted by its line
    // feeds alone, so lines wrapped by the box are not included; the other kinds report the
    // layout's count.
    int getStringNumLines();
    int getStringLength();
    void setAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    TextHAlignment getTextAlignment() const { return _hAlignment; }
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(_hAlignment, vAlignment); }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    void setLineBreakWithoutSpace(bool breakWithoutSpace);
    // Has no effect while the box has a width. Setting the box width to 0 also sets this limit to
    // 0, so a limit without a box has to be given after that.
    void setMaxLineWidth(float maxLineWidth);
    float getMaxLineWidth() const { return _maxLineWidth; }
    // Goes through setDimensions with the stored height, so the line limit follows the width.
    void setWidth(float width) { setDimensions(width, _labelHeight); }
    float getWidth() const { return _labelWidth; }
    // In grow-height mode the value is dropped and the height stays 0.
    void setHeight(float height) { setDimensions(_labelWidth, height); }
    float getHeight() const { return _labelHeight; }
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _labelDimensions; }
    // In font pixels, before the bitmap scale that getLineHeight applies, so the getter can return
    // a different number from the one set here.
    void setLineHeight(float height);
    float getLineHeight() const;
    void setLineSpacing(float height);
    float getLineSpacing() const { return _lineSpacing; }
    void setAdditionalKerning(float space);
    float getAdditionalKerning() const { return _additionalKerning; }
    void enableWrap(bool enable);
    bool isWrapEnabled() const { return _enableWrap; }
    void setOverflow(OverflowMode overflow);
    OverflowMode getOverflow() const { return _overflow; }
    // Raises no rebuild flag, since it leaves text and layout alone.
    void setClipMarginEnabled(bool enabled) { _clipEnabled = enabled; }
    bool isClipMarginEnabled() const { return _clipEnabled; }

    // Colours and effects.
    virtual void setTextColor(const Color4B& color);
    // The colour set for the text itself, separate from the node colour that updateDisplayedColor
    // passes on.
    const Color4B& getTextColor() const { return _textColor; }
    virtual void enableShadow(const Color4B& shadowColor = Color4B(0, 0, 0, 255), const Size& offset = Size(2, -2),
                              int blurRadius = 0);
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    virtual void enableGlow(const Color4B& glowColor);
    void enableItalics();
    void enableBold();
    void enableUnderline();
    void enableStrikethrough();
    virtual void disableEffect() { disableEffect(TextEffect::EFFECT_ALL); }
    virtual void disableEffect(TextEffect effect);
    TextEffect getLabelEffectType() const { return _currLabelEffect; }
    Color4F getEffectColor() const { return _effectColorF; }
    Color4F getShadowColor() const { return _shadowColor4F; }
    Size getShadowOffset() const { return _shadowOffset; }
    float getShadowBlurRadius() const { return 0; }
    float getOutlineSize() const { return _outlineSize; }
    bool isShadowEnabled() const { return _shadowEnabled; }
    bool isBold() const { return _boldEnabled; }

    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // A sprite for one letter (null for platform text, line feeds and
    // letters the font lacks); the same sprite on every call.
    virtual Sprite* getLetter(int letterIndex);
    // The platform-text parameters this label renders with.
    FontDefinition _getFontDefinition() const { return makeFontDefinition(); }
    virtual void setFontDefinition(const FontDefinition& textDefinition);
    FontDefinition getFontDefinition() const { return makeFontDefinition(); }

    // Brings the layout and sprites up to date. The measuring getters call it when a flag is
    // raised, so code inside it that asks for the content size must not do so while the flag would
    // start it again.
    virtual void updateContent();

    // Node.
    std::string getDescription() const override;
    void setGlobalZOrder(float globalZOrder) override;
    // Rebuilds pending content although it is const, so measuring right after setString gives the
    // size of the new text.
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

    // The layout of the last rebuild (tests and widgets).
    const LabelTextLayout& layoutResult() const { return _layout; }

protected:
    // Both removal hooks drop the label's own pointers to children, so letters or the underline
    // removed from outside leave nothing dangling.
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;
    Label(TextHAlignment hAlignment = TextHAlignment::ALIGN_LEFT,
          TextVAlignment vAlignment = TextVAlignment::ALIGN_TOP);

    // Clears the label to its defaults and releases the font, but keeps the event listeners, so
    // the label can be given a new font at once.
    void reset();
    // Installs a font without touching _originalFontSize. Returns false with the label unchanged
    // when no atlas can be made.
    bool applyTTFConfig(const TTFConfig& ttfConfig);
    // Consumes one reference to atlas, also when it is the atlas already held. _currentLabelType
    // must be set before the call.
    void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    // Shows a char-map atlas, or clears the label when there is none.
    bool useCharMapAtlas(FontAtlas* atlas);
    bool layoutLetters();
    bool buildLetterQuads();
    void computeKernings();
    void updateShaderProgram();
    void updateColor() override;
    void paintQuads(const Color3B& rgb, std::uint8_t opacity);
    LabelTextLayout::Params layoutParams() const;
    float currentFontSize() const;
    void applyShrunkFontSize(float size);
    void restoreOriginalFontSize();
    void refitToOriginalFontSize();
    void scaleLetterSprite(Sprite* sprite) const;
    void refreshLetterSprites();
    // Releases the page batches only. Letters still pointing into them must be removed or detached
    // first.
    void releaseBatchNodes();
    void releaseAtlas();
    FontDefinition makeFontDefinition() const;
    void createSystemFontSprite(const FontDefinition& definition);
    void createSystemFontShadowSprite(const FontDefinition& definition);
    void drawDecorations();
    void drawCustom(const Mat4& transform, bool transformUpdated);
    void drawShadowPass(GLProgram* program, const Color4F& color);
    void drawPages();
    void updateLetterTransforms();
    // These two work as a pair: onPurge gives the atlas back and remembers its address, and
    // onReset acts only if its event names that address.
    void onPurge(FontAtlas* atlas);
    void onReset(FontAtlas* atlas);
    bool hasContentToShow() const;

    LabelKind _currentLabelType = LabelKind::PLATFORM_TEXT;
    // Raised by changes to text, box, spacing and alignment; several changes in a row cost one
    // rebuild.
    bool _contentDirty = false;
    // The text as the layout uses it; setString writes it together with _utf8Text, so an index
    // into one does not fit the other once the text goes beyond ASCII.
    std::u16string _utf16Text;
    std::string _utf8Text;
    std::string _bmFontPath;
    // Kept after a purge so that onReset can load the same font again; its distance field flag is
    // cleared when an outline is set.
    TTFConfig _fontConfig;
    float _outlineSize = 0;
    // Separate from _contentDirty because it concerns only the platform font; installing an atlas
    // clears it.
    bool _systemFontDirty = false;
    std::string _systemFont = "Helvetica";
    float _systemFontSize = 12;
    Sprite* _textSprite = nullptr; // retained
    Sprite* _shadowNode = nullptr; // retained
    FontAtlas* _fontAtlas = nullptr; // one reference, given back through the cache
    std::vector<SpriteBatchNode*> _batchNodes; // retained
    LabelTextLayout _layout;
    Sprite* _reusedLetter = nullptr; // retained
    Rect _reusedRect;
    // Taken from the atlas whenever a different one is installed, which replaces a value from
    // setLineHeight.
    float _lineHeight = 0; // pixels
    float _lineSpacing = 0;
    float _additionalKerning = 0;
    std::vector<int> _kerning;
    bool _lineBreakWithoutSpaces = false;
    // Equal to the box width after setDimensions changes the box, otherwise the value from
    // setMaxLineWidth.
    float _maxLineWidth = 0;
    // The same numbers as _labelWidth and _labelHeight, held as a Size so that getDimensions can
    // return a reference. The three must be changed together.
    Size _labelDimensions;
    float _labelWidth = 0;
    float _labelHeight = 0;
    TextHAlignment _hAlignment = TextHAlignment::ALIGN_LEFT;
    TextVAlignment _vAlignment = TextVAlignment::ALIGN_TOP;
    TextEffect _currLabelEffect = TextEffect::EFFECT_NONE;
    Color4F _effectColorF{0, 0, 0, 1};
    // The same colour as _textColorF, in bytes; setTextColor and reset write both.
    Color4B _textColor{255, 255, 255, 255};
    Color4F _textColorF{1, 1, 1, 1};
    QuadCommand _quadCommand;
    CustomCommand _customCommand;
    Mat4 _shadowTransform;
    bool _useDistanceField = false;
    bool _useA8Shader = false;
    bool _shadowDirty = false;
    bool _shadowEnabled = false;
    Size _shadowOffset;
    Color4F _shadowColor4F;
    Color3B _shadowColor3B;
    std::uint8_t _shadowOpacity = 0;
    bool _clipEnabled = false;
    bool _blendFuncDirty = false;
    BlendFunc _blendFunc{1, 0x303};
    bool _insideBounds = true;
    bool _isOpacityModifyRGB = false;
    // Keyed by letter index. The map owns nothing: the child list keeps the sprites alive, so an
    // entry must go when its child does.
    std::unordered_map<int, Sprite*> _letters; // handed-out letters, children of the label
    // Both listeners hold callbacks that capture the label, and the label retains them until its
    // destructor takes them off the dispatcher.
    EventListenerCustom* _purgeTextureListener = nullptr;
    EventListenerCustom* _resetTextureListener = nullptr;
    bool _enableWrap = true;
    float _bmFontSize = -1;
    float _bmfontScale = 1;
    OverflowMode _overflow = OverflowMode::OVERFLOW_NONE;
    // The size last asked for, which shrinking returns to; 0 means none is recorded.
    float _originalFontSize = 0;
    bool _boldEnabled = false;
    Node* _underlineNode = nullptr; // a child
    bool _strikethroughEnabled = false;
    const FontAtlas* _purgedAtlas = nullptr; // compared only, never used
    int _uniformEffectColor = -1;
    int _uniformTextColor = -1;
};

} // namespace ge
