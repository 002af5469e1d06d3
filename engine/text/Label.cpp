/*
 * Builds text labels and keeps their font, text, box and colour settings in step with the atlas
 * and sprites that show them. A font setter asks the atlas cache for an atlas and passes it to
 * setFontAtlas, which takes over that one reference and raises _contentDirty when the atlas is a
 * new one. Text and box setters store their value and raise the same flag, and getContentSize and
 * getStringNumLines call updateContent before they answer. A purge event makes a TrueType label
 * give its atlas back, and the matching reset event makes it load another from the stored
 * configuration.
 */
#include "engine/text/Label.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFNT.h"

#include <cfloat>
#include <cmath>

namespace ge {

namespace {

// Takes a label made by Label's own factories (the constructor is theirs):
// made as a Label itself, it reaches scripts under its own type.
template <typename Init>
Label* makeLabel(Label* label, Init init)
{
    // The label is not autoreleased until init succeeds, so a failed one has no other owner and is
    // deleted outright. A null label from the nothrow new skips init, and deleting null does
    // nothing.
    if (label && init(label)) {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

// Every font a label loads is a file but for char maps made from a texture.
// A missing one is said here, once, with the name looked for; the font
// readers below report what is wrong with files that exist.
bool fontFileFound(const std::string& file)
{
    if (FileUtils::getInstance()->isFileExist(file))
        return true;
    log("Label: font file not found: %s", file.c_str());
    return false;
}

} // namespace

// ---------------------------------------------------------------- creation

Label* Label::create()
{
    return makeLabel(new (std::nothrow) Label(TextHAlignment::ALIGN_LEFT, TextVAlignment::ALIGN_TOP),
                     [](Label*) { return true; });
}

// The setters run on a label that already holds the reset values, so Helvetica at 12 raises no
// font flag; a text that is not empty still raises _contentDirty.
Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return makeLabel(new (std::nothrow) Label(hAlignment, vAlignment), [&](Label* label) {
        label->setSystemFontName(font);
        label->setSystemFontSize(fontSize);
        label->setDimensions(dimensions.width, dimensions.height);
        label->setString(text);
        return true;
    });
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return makeLabel(new (std::nothrow) Label(hAlignment, vAlignment), [&](Label* label) {
        return label->initWithTTF(text, fontFilePath, fontSize, dimensions, hAlignment, vAlignment);
    });
}

Label* Label::createWithTTF(const TTFConfig& ttfConfig, const std::string& text, TextHAlignment hAlignment,
                            int maxLineWidth)
{
    return makeLabel(new (std::nothrow) Label(hAlignment, TextVAlignment::ALIGN_TOP), [&](Label* label) {
        if (!label->setTTFConfig(ttfConfig))
            return false;
        label->setMaxLineWidth(static_cast<float>(maxLineWidth));
        label->setString(text);
        return true;
    });
}

Label* Label::createWithBMFont(const std::string& bmfontPath, const std::string& text, TextHAlignment hAlignment,
                               int maxLineWidth, const Vec2& imageOffset)
{
    return makeLabel(new (std::nothrow) Label(hAlignment, TextVAlignment::ALIGN_TOP), [&](Label* label) {
        if (!label->setBMFontFilePath(bmfontPath, imageOffset, 0))
            return false;
        label->setMaxLineWidth(static_cast<float>(maxLineWidth));
        label->setString(text);
        return true;
    });
}

Label* Label::createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap)
{
    return makeLabel(new (std::nothrow) Label(TextHAlignment::ALIGN_LEFT, TextVAlignment::ALIGN_TOP),
                     [&](Label* label) { return label->setCharMap(charMapFile, itemWidth, itemHeight, startCharMap); });
}

Label* Label::createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    return makeLabel(new (std::nothrow) Label(TextHAlignment::ALIGN_LEFT, TextVAlignment::ALIGN_TOP),
                     [&](Label* label) { return label->setCharMap(texture, itemWidth, itemHeight, startCharMap); });
}

Label* Label::createWithCharMap(const std::string& plistFile)
{
    return makeLabel(new (std::nothrow) Label(TextHAlignment::ALIGN_LEFT, TextVAlignment::ALIGN_TOP),
                     [&](Label* label) { return label->setCharMap(plistFile); });
}

bool Label::initWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                        const Size& dimensions, TextHAlignment, TextVAlignment)
{
    // A font that is missing or does not load leaves an empty label and says so.
    if (!setTTFConfig(TTFConfig(fontFilePath, fontSize, GlyphSet::GLYPHS_DYNAMIC)))
        return false;
    // The font is tried first, so on failure neither the box nor the text from the arguments is
    // applied.
    setDimensions(dimensions.width, dimensions.height);
    setString(text);
    return true;
}

Label::Label(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // The alignments are stored after this call because reset puts both back to left and top.
    reset();
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    // Both callbacks capture this, so the listeners must leave the dispatcher before the label is
    // gone; the destructor sees to that.
    _purgeTextureListener = EventListenerCustom::create(FontAtlas::CMD_PURGE_FONTATLAS, [this](EventCustom* event) {
        onPurge(static_cast<FontAtlas*>(event->getUserData()));
    });
    _resetTextureListener = EventListenerCustom::create(FontAtlas::CMD_RESET_FONTATLAS, [this](EventCustom* event) {
        onReset(static_cast<FontAtlas*>(event->getUserData()));
    });
    if (_eventDispatcher) {
        _eventDispatcher->addEventListenerWithFixedPriority(_purgeTextureListener, 1);
        _eventDispatcher->addEventListenerWithFixedPriority(_resetTextureListener, 2);
    }
    // The label's own references keep both pointers usable until the destructor has removed and
    // released them, even when there is no dispatcher to hold them.
    _purgeTextureListener->retain();
    _resetTextureListener->retain();
}

Label::~Label()
{
    // Handed-out letters keep their quads in the batch atlases, so they are removed while the
    // batch nodes still exist.
    if (_fontAtlas)
        removeAllChildrenAsNode(true);
    if (_reusedLetter)
        _reusedLetter->release();
    releaseBatchNodes();
    releaseAtlas();
    if (_eventDispatcher) {
        _eventDispatcher->removeEventListener(_purgeTextureListener);
        _eventDispatcher->removeEventListener(_resetTextureListener);
    }
    _purgeTextureListener->release();
    _resetTextureListener->release();
    if (_textSprite)
        _textSprite->release();
    if (_shadowNode)
        _shadowNode->release();
}

void Label::releaseBatchNodes()
{
    for (SpriteBatchNode* batch : _batchNodes)
        batch->release();
    _batchNodes.clear();
}

void Label::releaseAtlas()
{
    if (_fontAtlas) {
        // The member is cleared before the cache runs, so code reached from the release sees a
        // label without an atlas, and a second call does nothing.
        FontAtlas* atlas = _fontAtlas;
        _fontAtlas = nullptr;
        FontAtlasCache::releaseAtlas(atlas);
    }
}

// Returns the label to the state of a fresh one: text, box, alignment, colours and effects go
// along with the font, and so do child nodes a caller added. The font setters call it when their
// file is missing, so everything must be set again after such a failure. The listeners stay
// registered.
void Label::reset()
{
    if (_textSprite)
        _textSprite->release();
    _textSprite = nullptr;
    if (_shadowNode)
        _shadowNode->release();
    _shadowNode = nullptr;
    if (_reusedLetter)
        _reusedLetter->release();
    _reusedLetter = nullptr;
    // As in the destructor, the children have to go before the batch nodes.
    removeAllChildrenAsNode(true);
    _letters.clear();
    releaseBatchNodes();
    _layout = LabelTextLayout();
    releaseAtlas();
    _underlineNode = nullptr;

    _currentLabelType = LabelKind::PLATFORM_TEXT;
    _currLabelEffect = TextEffect::EFFECT_NONE;
    _contentDirty = false;
    _utf16Text.clear();
    _utf8Text.clear();
    _fontConfig = TTFConfig();
    _outlineSize = 0;
    _bmFontPath.clear();
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12;
    _lineHeight = 0;
    _lineSpacing = 0;
    _additionalKerning = 0;
    _kerning.clear();
    _lineBreakWithoutSpaces = false;
    _maxLineWidth = 0;
    _labelDimensions = Size::ZERO;
    _labelWidth = _labelHeight = 0;
    _hAlignment = TextHAlignment::ALIGN_LEFT;
    _vAlignment = TextVAlignment::ALIGN_TOP;
    _effectColorF = Color4F(0, 0, 0, 1);
    _textColor = Color4B(255, 255, 255, 255);
    _textColorF = Color4F(1, 1, 1, 1);
    setColor(Color3B(255, 255, 255));
    _shadowDirty = false;
    _shadowEnabled = false;
    _shadowOffset = Size::ZERO;
    _shadowColor4F = Color4F();
    _shadowColor3B = Color3B();
    _shadowOpacity = 0;
    _clipEnabled = false;
    _blendFuncDirty = false;
    _blendFunc = BlendFunc{1, 0x303};
    _isOpacityModifyRGB = false;
    _insideBounds = true;
    _enableWrap = true;
    _bmFontSize = -1;
    _bmfontScale = 1;
    _overflow = OverflowMode::OVERFLOW_NONE;
    // Zero means no size has been recorded; setDimensions then does not try to restore one.
    _originalFontSize = 0;
    _boldEnabled = false;
    _strikethroughEnabled = false;
    _useDistanceField = false;
    _useA8Shader = false;
    setRotationSkewX(0);
}

// ---------------------------------------------------------------- fonts

bool Label::setTTFConfig(const TTFConfig& ttfConfig)
{
    // The two failures differ: a missing file empties the label, while a file that exists but
    // yields no atlas leaves it as it was.
    if (!fontFileFound(ttfConfig.fontFilePath)) {
        reset();
        return false;
    }
    if (!applyTTFConfig(ttfConfig))
        return false;
    // The size is recorded here and not in applyTTFConfig, so the rebuild in onReset, which goes
    // straight to applyTTFConfig, does not overwrite it.
    _originalFontSize = ttfConfig.fontSize;
    return true;
}

bool Label::applyTTFConfig(const TTFConfig& ttfConfig)
{
    // A font that cannot be made at this size (0, say) changes nothing: the
    // label keeps its text and font, and a later valid size applies.
    FontAtlas* atlas = FontAtlasCache::atlasForTrueType(ttfConfig);
    if (!atlas)
        return false;
    // The kind is set first because setFontAtlas reads it: for another kind it would clear the
    // effect and update the shader program itself.
    _currentLabelType = LabelKind::TTF;
    setFontAtlas(atlas, ttfConfig.distanceFieldEnabled, true);
    // onReset passes _fontConfig itself, so this can be a self-assignment, and the change to
    // distanceFieldEnabled below then shows through ttfConfig. The read of that flag has to stay
    // above.
    _fontConfig = ttfConfig;
    // Outline and distance field exclude each other, and the outline wins. setFontAtlas has just
    // stored both drawing flags from its arguments, so they are switched off again here.
    if (_fontConfig.outlineSize > 0) {
        _fontConfig.distanceFieldEnabled = false;
        _useDistanceField = false;
        _useA8Shader = false;
        _currLabelEffect = TextEffect::EFFECT_OUTLINE;
    } else {
        _currLabelEffect = TextEffect::EFFECT_NONE;
    }
    // Runs once the effect and both drawing flags are settled, so the program is chosen from their
    // final values.
    updateShaderProgram();
    // The flags only turn effects on; a false one leaves an effect already enabled as it is.
    if (ttfConfig.italics)
        enableItalics();
    if (ttfConfig.bold)
        enableBold();
    if (ttfConfig.underline)
        enableUnderline();
    if (ttfConfig.strikethrough)
        enableStrikethrough();
    return true;
}

// A size of 0, the default, takes the font's own design size, a positive one is used as given, and
// a negative one leaves _bmFontSize alone.
bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset, float fontSize)
{
    FontAtlas* atlas =
        fontFileFound(bmfontFilePath) ? FontAtlasCache::atlasForBitmapFont(bmfontFilePath, imageOffset) : nullptr;
    if (!atlas) {
        // setBMFontSize passes _bmFontPath itself, which reset clears, so the path argument must
        // not be read after this call.
        reset();
        return false;
    }
    // The design size is divided by the content scale factor: 32 at a factor of 2 gives a
    // _bmFontSize of 16. If the font is not a FontFNT, the old value stays.
    if (std::fabs(fontSize) < FLT_EPSILON) {
        if (auto* fnt = dynamic_cast<FontFNT*>(atlas->font()))
            _bmFontSize = fnt->designFontSize() / Director::getInstance()->getContentScaleFactor();
    }
    if (fontSize > 0)
        _bmFontSize = fontSize;
    _bmFontPath = bmfontFilePath;
    _currentLabelType = LabelKind::BITMAP_FONT;
    setFontAtlas(atlas);
    return true;
}

// Shared end of the setCharMap overloads: it takes over the atlas reference, or resets the label
// and returns false on null.
bool Label::useCharMapAtlas(FontAtlas* atlas)
{
    if (!atlas) {
        reset();
        return false;
    }
    _currentLabelType = LabelKind::CHAR_MAP;
    setFontAtlas(atlas);
    return true;
}

bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap)
{
    // The cache is asked only for a file that exists; a missing one becomes the null that makes
    // useCharMapAtlas reset the label.
    return useCharMapAtlas(fontFileFound(charMapFile)
                               ? FontAtlasCache::atlasForCharMap(charMapFile, itemWidth, itemHeight, startCharMap)
                               : nullptr);
}

bool Label::setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    return useCharMapAtlas(FontAtlasCache::atlasForCharMap(texture, itemWidth, itemHeight, startCharMap));
}

bool Label::setCharMap(const std::string& plistFile)
{
    return useCharMapAtlas(fontFileFound(plistFile) ? FontAtlasCache::atlasForCharMap(plistFile) : nullptr);
}

// Takes over one atlas reference from the caller, who must not release it afterwards. The two
// drawing flags are stored even when the atlas is unchanged, so the way of drawing can change
// without a new layout.
void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader)
{
    if (atlas)
        _systemFontDirty = false;
    if (atlas == _fontAtlas) {
        // The cache handed out one more reference to the atlas already held.
        FontAtlasCache::releaseAtlas(atlas);
    } else {
        // The batches show pages of the old atlas, so they are dropped before its reference is
        // given back.
        releaseBatchNodes();
        releaseAtlas();
        _fontAtlas = atlas;
        // Made once and kept across atlas changes; the anchor (0, 1) places it by its top left
        // corner.
        if (!_reusedLetter) {
            _reusedLetter = Sprite::create();
            _reusedLetter->setOpacityModifyRGB(_isOpacityModifyRGB);
            _reusedLetter->retain();
            _reusedLetter->setAnchorPoint(Vec2(0, 1));
        }
        if (_fontAtlas) {
            // The new font's line height replaces one given to setLineHeight, so a custom height
            // has to be set after the font.
            _lineHeight = _fontAtlas->atlasLineHeight();
            _contentDirty = true;
        }
    }
    _useDistanceField = distanceFieldEnabled;
    _useA8Shader = useA8Shader;
    // TrueType labels get their effect and program from applyTTFConfig once this returns; for the
    // other kinds both are settled here.
    if (_currentLabelType != LabelKind::TTF) {
        _currLabelEffect = TextEffect::EFFECT_NONE;
        updateShaderProgram();
    }
}

// A new name switches the kind at once but does not release an atlas held from before; the flag
// leaves the rest to the next rebuild.
void Label::setSystemFontName(const std::string& systemFont)
{
    if (systemFont != _systemFont) {
        _systemFont = systemFont;
        _currentLabelType = LabelKind::PLATFORM_TEXT;
        _systemFontDirty = true;
    }
}

// The check is written as a negated comparison so that NaN, for which every ordering test is
// false, is reported along with sizes below 1.
void Label::setSystemFontSize(float fontSize)
{
    // Kept as given, as a TTF label keeps its size: nothing is drawn at it.
    if (!(fontSize >= 1))
        logOnce("Label: the system font '%s' cannot be sized to %g; the text is not drawn (a size is 1 or more)",
                _systemFont.c_str(), fontSize);
    if (_systemFontSize != fontSize) {
        _systemFontSize = fontSize;
        _originalFontSize = fontSize;
        _currentLabelType = LabelKind::PLATFORM_TEXT;
        _systemFontDirty = true;
    }
}

// A bitmap font is loaded again from its stored path at the new size, and 0 brings back the design
// size.
void Label::setBMFontSize(float fontSize)
{
    if (_currentLabelType == LabelKind::BITMAP_FONT) {
        setBMFontFilePath(_bmFontPath, Vec2::ZERO, fontSize);
        // The reload can return the atlas already held, for which setFontAtlas raises no flag, so
        // the new size raises its own.
        _contentDirty = true;
    }
    _originalFontSize = fontSize;
}

// ---------------------------------------------------------------- text and box

void Label::setString(const std::string& text)
{
    if (text == _utf8Text)
        return;
    std::u16string utf16;
    // Text that is not UTF-8 is refused whole, so what is stored and what is
    // shown never disagree.
    if (!StringUtils::UTF8ToUTF16(text, utf16)) {
        log("Label::setString: the text is not valid UTF-8");
        return;
    }
    // Both forms change together, after the conversion has succeeded; a refused text leaves the
    // old one in both.
    _utf8Text = text;
    _utf16Text = std::move(utf16);
    _contentDirty = true;
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (hAlignment != _hAlignment || vAlignment != _vAlignment) {
        _hAlignment = hAlignment;
        _vAlignment = vAlignment;
        _contentDirty = true;
    }
}

// The width is also the line limit: a box of 200 by 50 makes _maxLineWidth 200 and replaces a
// limit given to setMaxLineWidth.
void Label::setDimensions(float width, float height)
{
    // The height is dropped before the comparison, so in this mode a call that changes only the
    // height does nothing.
    if (_overflow == OverflowMode::OVERFLOW_GROW_HEIGHT)
        height = 0;
    if (height != _labelHeight || width != _labelWidth) {
        _labelWidth = width;
        _labelHeight = height;
        _labelDimensions = Size(width, height);
        _maxLineWidth = width;
        _contentDirty = true;
        // A new box may have room for a larger size than the last one, so shrinking starts over
        // from the original size.
        if (_overflow == OverflowMode::OVERFLOW_SHRINK_FONT && _originalFontSize > 0)
            restoreOriginalFontSize();
    }
}

// While the box has a width, _maxLineWidth belongs to setDimensions and this call is ignored.
void Label::setMaxLineWidth(float maxLineWidth)
{
    if (_labelWidth == 0 && _maxLineWidth != maxLineWidth) {
        _maxLineWidth = maxLineWidth;
        _contentDirty = true;
    }
}

void Label::setLineBreakWithoutSpace(bool breakWithoutSpace)
{
    if (breakWithoutSpace != _lineBreakWithoutSpaces) {
        _lineBreakWithoutSpaces = breakWithoutSpace;
        _contentDirty = true;
    }
}

void Label::setLineHeight(float height)
{
    if (_lineHeight != height) {
        _lineHeight = height;
        _contentDirty = true;
    }
}

float Label::getLineHeight() const
{
    // A line height of 40 pixels at a bitmap scale of 0.5 is reported as 20; a label shown by a
    // platform text sprite reports 0.
    return _textSprite ? 0.0f : _lineHeight * _bmfontScale;
}

void Label::setLineSpacing(float height)
{
    if (_lineSpacing != height) {
        _lineSpacing = height;
        _contentDirty = true;
    }
}

// Platform text ignores the value without storing it, so it has to be set after an atlas font is
// chosen.
void Label::setAdditionalKerning(float space)
{
    if (_currentLabelType != LabelKind::PLATFORM_TEXT && _additionalKerning != space) {
        _additionalKerning = space;
        _contentDirty = true;
    }
}

void Label::enableWrap(bool enable)
{
    if (enable == _enableWrap || _overflow == OverflowMode::OVERFLOW_GROW_HEIGHT)
        return;
    _enableWrap = enable;
    refitToOriginalFontSize();
    _contentDirty = true;
}

void Label::setOverflow(OverflowMode overflow)
{
    if (_overflow == overflow)
        return;
    // A char map refuses shrinking and keeps the mode it had.
    if (_currentLabelType == LabelKind::CHAR_MAP && overflow == OverflowMode::OVERFLOW_SHRINK_FONT)
        return;
    if (overflow == OverflowMode::OVERFLOW_GROW_HEIGHT) {
        // Both calls must run before _overflow changes: enableWrap returns at once in grow-height
        // mode, so wrapping that was off would stay off.
        setDimensions(_labelDimensions.width, 0);
        enableWrap(true);
    }
    _overflow = overflow;
    refitToOriginalFontSize();
    _contentDirty = true;
}

void Label::setTextColor(const Color4B& color)
{
    // Platform text needs a rebuild to show a new colour; the other kinds just store it, as bytes
    // and as floats.
    if (_currentLabelType == LabelKind::PLATFORM_TEXT && _textColor != color)
        _contentDirty = true;
    _textColor = color;
    _textColorF = Color4F(color);
}

void Label::setBlendFunc(const BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
    _blendFuncDirty = true;
    if (_textSprite) {
        _textSprite->setBlendFunc(blendFunc);
        if (_shadowNode)
            _shadowNode->setBlendFunc(blendFunc);
    }
}

void Label::setOpacityModifyRGB(bool isOpacityModifyRGB)
{
    if (isOpacityModifyRGB != _isOpacityModifyRGB) {
        _isOpacityModifyRGB = isOpacityModifyRGB;
        updateColor();
    }
}

int Label::getStringNumLines()
{
    if (_contentDirty)
        updateContent();
    if (_currentLabelType == LabelKind::PLATFORM_TEXT) {
        if (_utf16Text.empty())
            return 0;
        int lines = 1;
        // Counts line feeds except one in the last place: "a\nb" and "a\nb\n" both give 2, and a
        // lone line feed gives 1.
        for (std::size_t i = 0; i + 1 < _utf16Text.size(); ++i)
            lines += _utf16Text[i] == u'\n';
        return lines;
    }
    return _layout.lineCount;
}

// Counts UTF-16 units, not bytes or visible characters: an accented letter of two UTF-8 bytes
// counts 1, and a character stored as a surrogate pair counts 2.
int Label::getStringLength()
{
    return static_cast<int>(_utf16Text.size());
}

std::string Label::getDescription() const
{
    return StringUtils::format("<Label | Tag = %d, Label = >", _tag) + _utf8Text;
}

// A const getter that can rebuild the content, so calling it may change sprites and layout. The
// returned reference is to the member, and a later rebuild shows through it.
const Size& Label::getContentSize() const
{
    if (_systemFontDirty || _contentDirty)
        const_cast<Label*>(this)->updateContent();
    return _contentSize;
}

Rect Label::getBoundingBox() const
{
    // Called for its side effect: it brings _contentSize up to date before Node computes the box
    // from it.
    getContentSize();
    return Node::getBoundingBox();
}

void Label::setGlobalZOrder(float globalZOrder)
{
    Node::setGlobalZOrder(globalZOrder);
    if (_textSprite) {
        _textSprite->setGlobalZOrder(globalZOrder);
        if (_shadowNode)
            _shadowNode->setGlobalZOrder(globalZOrder);
    }
}

void Label::setCameraMask(unsigned short mask, bool applyChildren)
{
    Node::setCameraMask(mask, applyChildren);
    if (_textSprite)
        _textSprite->setCameraMask(mask, applyChildren);
    if (_shadowNode)
        _shadowNode->setCameraMask(mask, applyChildren);
}

// The child may already be destroyed when Node's version returns, so from there on its pointer is
// only compared, never followed.
void Label::doRemoveChild(Node* child, bool cleanup)
{
    Node::doRemoveChild(child, cleanup);
    for (auto it = _letters.begin(); it != _letters.end(); ++it) {
        if (it->second == child) {
            _letters.erase(it);
            // The erase has invalidated the iterator, so the loop has to stop here.
            break;
        }
    }
    if (child == _underlineNode)
        _underlineNode = nullptr;
}

void Label::doRemoveAllChildren(bool cleanup)
{
    Node::doRemoveAllChildren(cleanup);
    _letters.clear();
    _underlineNode = nullptr;
}

// Node's version runs first because it works out _displayedColor, which the sprites and letters
// then take as their parent colour.
void Label::updateDisplayedColor(const Color3B& parentColor)
{
    Node::updateDisplayedColor(parentColor);
    if (_textSprite) {
        _textSprite->updateDisplayedColor(_displayedColor);
        if (_shadowNode)
            _shadowNode->updateDisplayedColor(_displayedColor);
    }
    for (auto& entry : _letters)
        entry.second->updateDisplayedColor(_displayedColor);
    // An underline takes the new colour only when the content is rebuilt.
    if (_underlineNode)
        _contentDirty = true;
}

void Label::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    Node::updateDisplayedOpacity(parentOpacity);
    if (_textSprite) {
        _textSprite->updateDisplayedOpacity(_displayedOpacity);
        if (_shadowNode)
            _shadowNode->updateDisplayedOpacity(_displayedOpacity);
    }
    for (auto& entry : _letters)
        entry.second->updateDisplayedOpacity(_displayedOpacity);
}

// ---------------------------------------------------------------- purge and reset

void Label::onPurge(FontAtlas* atlas)
{
    // The event is heard by labels of every kind and for any atlas, so one that does not show this
    // atlas as TrueType ignores it.
    if (!_fontAtlas || _currentLabelType != LabelKind::TTF || atlas != _fontAtlas)
        return;
    // The letters stay alive and in the map, but their pointers into the batch atlases must be
    // cleared before the batches are released.
    for (auto& entry : _letters)
        entry.second->setTextureAtlas(nullptr);
    releaseBatchNodes();
    releaseAtlas();
    // The address is kept after the reference is gone so that onReset can tell this atlas's event
    // from another's.
    _purgedAtlas = atlas;
}

void Label::onReset(FontAtlas* atlas)
{
    // The purge gave the atlas back; the label builds a new one from its
    // configuration rather than showing nothing. It is laid out (its handed
    // out letters with it) at its next draw, not here: a purge may run while
    // another atlas places a glyph, and a layout here could purge that one.
    if (_purgedAtlas != atlas || _currentLabelType != LabelKind::TTF)
        return;
    // Cleared before the rebuild, so a further reset event for the same address does not load the
    // font a second time.
    _purgedAtlas = nullptr;
    if (!_fontConfig.fontFilePath.empty()) {
        applyTTFConfig(_fontConfig);
        _contentDirty = true;
    }
}

} // namespace ge
