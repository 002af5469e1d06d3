// The rebuild, layout, letters, effects and drawing of a label.
#include "engine/text/Label.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFNT.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ge {

namespace {

float contentScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

} // namespace

// ---------------------------------------------------------------- letters

LabelLetter* LabelLetter::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    auto* letter = new (std::nothrow) LabelLetter();
    if (letter && letter->initWithTexture(texture, rect, rotated)) {
        // The qualified call marks the sprite itself invisible and bypasses the override below, so
        // _letterVisible is untouched. The letter shows through its quad in the label's atlas
        // instead, which updateTransform and updateColor edit.
        letter->Sprite::setVisible(false);
        letter->autorelease();
        return letter;
    }
    delete letter;
    return nullptr;
}

LabelLetter* LabelLetter::create()
{
    auto* letter = new (std::nothrow) LabelLetter();
    if (letter && letter->init()) {
        letter->Sprite::setVisible(false);
        letter->autorelease();
        return letter;
    }
    delete letter;
    return nullptr;
}

// Hides or shows the letter through the alpha of its quad. The quad stays in the atlas, so the
// indices of the other letters do not shift.
void LabelLetter::setVisible(bool visible)
{
    _letterVisible = visible;
    updateColor();
}

// Writes the letter's corners, moved by its own transform, straight into the label's atlas. The
// quads are therefore in the label's space, and the label's transform is applied when they are
// drawn. If the index is out of range the dirty flag stays set, so the letter is written once it
// has a valid quad again.
void LabelLetter::updateTransform()
{
    if (isDirty() && _textureAtlas && _atlasIndex >= 0 && _atlasIndex < _textureAtlas->getTotalQuads()) {
        const Mat4& m = getNodeToParentTransform();
        float x1 = 0, x2 = _rect.size.width, y1 = 0, y2 = _rect.size.height;
        if (isFlippedX())
            std::swap(x1, x2);
        if (isFlippedY())
            std::swap(y1, y2);
        // Applies the column-major matrix in two dimensions: m[12] and m[13] are the translation.
        // With a scale of 2, a translation of (10, 5) and an 8 by 12 rect, the top right corner
        // lands at (26, 29).
        auto corner = [&](float px, float py) {
            return Vec3(px * m.m[0] + py * m.m[4] + m.m[12], px * m.m[1] + py * m.m[5] + m.m[13], _positionZ);
        };
        // Starts from a copy of the stored quad, so its colours and texture coordinates survive
        // the update.
        V3F_C4B_T2F_Quad quad = _textureAtlas->getQuads()[_atlasIndex];
        quad.bl.vertices = corner(x1, y1);
        quad.br.vertices = corner(x2, y1);
        quad.tl.vertices = corner(x1, y2);
        quad.tr.vertices = corner(x2, y2);
        _textureAtlas->updateQuad(quad, _atlasIndex);
        setDirty(false);
    }
    Node::updateTransform();
}

// Gives the letter's quad its own colour, with alpha 0 while it is hidden. Label::updateColor
// calls this after painting all quads alike, which is how a letter keeps a look of its own.
void LabelLetter::updateColor()
{
    if (!_textureAtlas || _atlasIndex < 0 || _atlasIndex >= _textureAtlas->getTotalQuads())
        return;
    const std::uint8_t alpha = _letterVisible ? _displayedOpacity : 0;
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, alpha);
    // With premultiplied colours a hidden letter becomes 0 in every channel, not just in alpha, so
    // it adds nothing when blended.
    if (isOpacityModifyRGB()) {
        color.r = static_cast<std::uint8_t>(color.r * alpha / 255);
        color.g = static_cast<std::uint8_t>(color.g * alpha / 255);
        color.b = static_cast<std::uint8_t>(color.b * alpha / 255);
    }
    V3F_C4B_T2F_Quad quad = _textureAtlas->getQuads()[_atlasIndex];
    quad.tl.colors = quad.bl.colors = quad.tr.colors = quad.br.colors = color;
    _textureAtlas->updateQuad(quad, _atlasIndex);
}

// ---------------------------------------------------------------- font sizes

float Label::currentFontSize() const
{
    // Each kind of label keeps its size in a different field. Kinds without a size of their own
    // report the line height, so the shrink checks still have a number to compare.
    switch (_currentLabelType) {
    case LabelKind::TTF: return _fontConfig.fontSize;
    case LabelKind::PLATFORM_TEXT: return _systemFontSize;
    case LabelKind::BITMAP_FONT: return _bmFontSize;
    default: return getLineHeight();
    }
}

// Sets a new size in the field that belongs to the label's kind and then rebuilds. layoutLetters
// calls it in the middle of a rebuild, so updateContent can be entered again from inside itself;
// its callers there only do so for a size below the current one, which is what ends the nesting.
void Label::applyShrunkFontSize(float size)
{
    switch (_currentLabelType) {
    case LabelKind::PLATFORM_TEXT: setSystemFontSize(size); break;
    case LabelKind::BITMAP_FONT:
        if (std::fabs(size) < FLT_EPSILON) {
            setBMFontFilePath(_bmFontPath, Vec2::ZERO, 0.1f);
            _contentDirty = true;
            return;
        }
        setBMFontFilePath(_bmFontPath, Vec2::ZERO, size);
        _contentDirty = true;
        break;
    case LabelKind::TTF: {
        TTFConfig config = _fontConfig;
        config.fontSize = size;
        applyTTFConfig(config);
        break;
    }
    default: break;
    }
    updateContent();
}

// Puts the original size back but, unlike applyShrunkFontSize, does not call updateContent itself.
void Label::restoreOriginalFontSize()
{
    switch (_currentLabelType) {
    case LabelKind::PLATFORM_TEXT: setSystemFontSize(_originalFontSize); break;
    case LabelKind::BITMAP_FONT:
        setBMFontFilePath(_bmFontPath, Vec2::ZERO, _originalFontSize);
        _contentDirty = true;
        break;
    case LabelKind::TTF: {
        TTFConfig config = _fontConfig;
        config.fontSize = _originalFontSize;
        applyTTFConfig(config);
        break;
    }
    default: break;
    }
}

// Gives a shrunken label a chance to grow again. It goes back to the original size and rebuilds,
// and that rebuild may shrink it once more. Differences below one unit are ignored: from an
// original 24, a current 20 is reset while 23.5 is left alone.
void Label::refitToOriginalFontSize()
{
    if (_originalFontSize - currentFontSize() >= 1)
        applyShrunkFontSize(_originalFontSize);
}

// ---------------------------------------------------------------- layout

LabelTextLayout::Params Label::layoutParams() const
{
    // Takes a snapshot of the label's settings for one layout run. _bmfontScale has to be up to
    // date before this is called, so layoutLetters works the scale out first.
    LabelTextLayout::Params p;
    p.contentScale = contentScale();
    p.fontScale = _bmfontScale;
    p.lineHeight = _lineHeight;
    p.lineSpacing = _lineSpacing;
    p.additionalKerning = _additionalKerning;
    p.maxLineWidth = _maxLineWidth;
    p.boxWidth = _labelWidth;
    p.boxHeight = _labelHeight;
    p.wrapEnabled = _enableWrap;
    p.breakWithoutSpaces = _lineBreakWithoutSpaces;
    p.hAlignment = _hAlignment;
    p.vAlignment = _vAlignment;
    return p;
}

// Must run for the current text before layoutLetters, which passes _kerning on to the layout.
// Without a font the list is empty.
void Label::computeKernings()
{
    _kerning = _fontAtlas && _fontAtlas->font() ? _fontAtlas->font()->kerningForText(_utf16Text) : std::vector<int>();
}

// Bitmap letters with a positive size take the scale worked out in layoutLetters. Otherwise a
// _bmFontSize of zero shrinks the sprite to nothing, and any other value shows it at its natural
// size.
void Label::scaleLetterSprite(Sprite* sprite) const
{
    if (_currentLabelType == LabelKind::BITMAP_FONT && _bmFontSize > 0)
        sprite->setScale(_bmfontScale);
    else
        sprite->setScale(std::fabs(_bmFontSize) < FLT_EPSILON ? 0.0f : 1.0f);
}

// Lays out the text, fills the page batches with quads and, in shrink mode, lowers the font size
// until the text fits. The result tells updateContent whether it may clear _contentDirty.
bool Label::layoutLetters()
{
    // The batches keep their old quads here. The zero counts are what stop draw and
    // drawDecorations from showing anything of the former text.
    if (!_fontAtlas || _utf16Text.empty()) {
        setContentSize(Size::ZERO);
        _layout.letterCount = 0;
        _layout.lineCount = 0;
        return true;
    }
    // Runs before the pages are counted, because preparing new letters can add pages to the atlas.
    _fontAtlas->prepareLetters(_utf16Text);
    const int pages = static_cast<int>(_fontAtlas->pages().size());
    // Existing batches are kept and only new pages get one. A batch's position in _batchNodes
    // equals its page number, and later code relies on this when it looks up
    // _batchNodes[def.page].
    for (int page = static_cast<int>(_batchNodes.size()); page < pages; ++page) {
        Texture2D* texture = _fontAtlas->pageTexture(page);
        if (!texture)
            break; // pages are numbered without gaps; stop at a missing one
        SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 29);
        if (!batch)
            break;
        _isOpacityModifyRGB = texture->hasPremultipliedAlpha();
        _blendFunc = batch->getBlendFunc();
        batch->setAnchorPoint(Vec2(0, 1));
        batch->setPosition(Vec2::ZERO);
        // The batch is not added as a child here, so the label holds a reference of its own for as
        // long as it sits in the list.
        batch->retain();
        _batchNodes.push_back(batch);
    }
    if (_batchNodes.empty())
        return true;
    _reusedLetter->setBatchNode(_batchNodes[0]);

    if (_currentLabelType == LabelKind::BITMAP_FONT) {
        auto* fnt = dynamic_cast<FontFNT*>(_fontAtlas->font());
        const int design = fnt ? fnt->designFontSize() : 0;
        // Scales from the size the font was designed at: size 24 with content scale 2 and design
        // size 32 gives 1.5. An unknown design size falls back to 1 and avoids dividing by zero.
        _bmfontScale = design > 0 ? _bmFontSize * contentScale() / design : 1.0f;
    } else {
        _bmfontScale = 1.0f;
    }
    const LabelTextLayout::Params params = layoutParams();
    _layout.layout(_utf16Text, *_fontAtlas, _kerning, params);
    setContentSize(_layout.contentSize);

    // Height is checked first, straight from the layout. Width is checked later, because
    // buildLetterQuads is what finds out whether a letter sticks out sideways.
    if (_overflow == OverflowMode::OVERFLOW_SHRINK_FONT) {
        const float size = currentFontSize();
        if (size > 0 && _layout.exceedsHeight()) {
            const float smaller = _layout.shrunkFontSize(_utf16Text, *_fontAtlas, _kerning, params, size,
                                                         [](const LabelTextLayout& l) { return l.exceedsHeight(); });
            // Only a real decrease starts a nested rebuild; without this test a size that cannot
            // go lower would recurse forever.
            if (smaller < size) {
                applyShrunkFontSize(smaller);
                return true; // the nested rebuild laid the label out at the new size
            }
        }
    }
    // Failure means that a letter crossed the side of the box in shrink mode. A smaller size is
    // then searched for with the width test, and applying it rebuilds the label from within.
    if (!buildLetterQuads()) {
        if (_overflow == OverflowMode::OVERFLOW_SHRINK_FONT) {
            const float size = currentFontSize();
            const LabelTextLayout::Params shrinking = layoutParams();
            const float smaller = _layout.shrunkFontSize(
                _utf16Text, *_fontAtlas, _kerning, shrinking, size,
                [this, shrinking](const LabelTextLayout& l) { return l.exceedsWidth(*_fontAtlas, shrinking); });
            if (smaller < size)
                applyShrunkFontSize(smaller);
        }
        // The outer rebuild does not clear _contentDirty in this case. A nested rebuild that
        // finished has already cleared it.
        return false;
    }
    // The order matters: the sprites first learn their new quad indices, then updateColor paints
    // the fresh quads and lets each handed-out letter write its colour at the right index.
    refreshLetterSprites();
    updateColor();
    return true;
}

// Turns the laid-out letters into quads, one batch per page, clipped to the label's box. It
// returns false only in shrink mode, when a letter lies outside the width and a smaller font could
// help; the batches are then only partly filled.
bool Label::buildLetterQuads()
{
    // All quads are dropped first, so the indices handed out below start again from zero on each
    // page.
    for (SpriteBatchNode* batch : _batchNodes)
        batch->getTextureAtlas()->removeAllQuads();
    const LabelTextLayout::Params params = layoutParams();
    const Size& content = _layout.contentSize;
    for (int i = 0; i < _layout.letterCount && i < static_cast<int>(_layout.letters.size()); ++i) {
        LaidOutLetter& letter = _layout.letters[i];
        LetterDefinition def;
        if (!letter.valid || !_fontAtlas->findLetterDefinition(letter.unit, def))
            continue;
        // A letter whose page has no batch is skipped, since indexing _batchNodes with it would
        // run past the end.
        if (def.page < 0 || def.page >= static_cast<int>(_batchNodes.size()))
            continue;
        _reusedRect = Rect(def.u, def.v, def.width, def.height);
        float py = letter.penY + _layout.letterOffsetY;
        if (_labelHeight > 0) {
            // py is the top edge of the letter. With a scale of 1, py 110 and clipTop 100, the cut
            // is 10: the rect starts 10 lower in the texture, loses 10 of its height, and the
            // letter is placed at 100.
            if (py > _layout.clipTop) {
                const float cut = py - _layout.clipTop;
                _reusedRect.origin.y += cut;
                _reusedRect.size.height -= cut;
                py = _layout.clipTop;
            }
            // A letter reaching below the box keeps only the part above clipBottom: with py 12,
            // height 20 and clipBottom 0, 12 remain. If even its top is below the edge, the height
            // becomes 0 and no quad is made.
            if (py - def.height * _bmfontScale < _layout.clipBottom)
                _reusedRect.size.height = py < _layout.clipBottom ? 0 : py - _layout.clipBottom;
        }
        const float lineOffset =
            letter.line < static_cast<int>(_layout.lineOffsetsX.size()) ? _layout.lineOffsetsX[letter.line] : 0;
        // The horizontal test uses the middle of the letter, not its left edge.
        const float px = letter.penX + def.width / 2 * _bmfontScale + lineOffset;
        if (_labelWidth > 0 && _layout.isHorizontallyOut(px, letter.line, params)) {
            if (_overflow == OverflowMode::OVERFLOW_CLIP) {
                // Sideways a letter is dropped whole rather than cut, unlike the vertical clipping
                // above.
                _reusedRect.size.width = 0;
            } else if (_overflow == OverflowMode::OVERFLOW_SHRINK_FONT) {
                // While the text is wider than this one letter, the caller is asked for a smaller
                // font. A letter that is as wide as the whole text is dropped instead.
                if (content.width > def.width)
                    return false;
                _reusedRect.size.width = 0;
            }
        }
        if (_reusedRect.size.width > 0 && _reusedRect.size.height > 0) {
            SpriteBatchNode* batch = _batchNodes[def.page];
            _reusedLetter->setBatchNode(batch);
            _reusedLetter->setTextureRect(_reusedRect, false, _reusedRect.size);
            // One shared sprite stands in for each letter in turn. It is placed by the letter's
            // left edge and top, whereas handed-out letters are placed by their centres.
            _reusedLetter->setPosition(letter.penX + lineOffset, py);
            // The quad is appended at the end of its page, and the index is remembered so that a
            // handed-out letter can find and edit the same quad.
            letter.quadIndex = static_cast<int>(batch->getTextureAtlas()->getTotalQuads());
            scaleLetterSprite(_reusedLetter);
            batch->insertQuadFromSprite(_reusedLetter, letter.quadIndex);
        }
    }
    return true;
}

// Ties the sprites given out by getLetter to the new layout. Quad indices and positions change
// with each rebuild, so a sprite left as it was would write over some other letter's quad.
void Label::refreshLetterSprites()
{
    // Indices are collected first and removed after the loop, because erasing from _letters while
    // walking it would invalidate the iterator.
    std::vector<int> gone;
    for (auto& entry : _letters) {
        const int index = entry.first;
        Sprite* sprite = entry.second;
        if (index >= _layout.letterCount || index >= static_cast<int>(_layout.letters.size())) {
            gone.push_back(index);
            continue;
        }
        const LaidOutLetter& letter = _layout.letters[index];
        LetterDefinition def;
        if (!_fontAtlas || !_fontAtlas->findLetterDefinition(letter.unit, def) || def.page < 0 ||
            def.page >= static_cast<int>(_batchNodes.size())) {
            // Without an atlas, the letter's updateTransform and updateColor leave all quads
            // alone.
            sprite->setTextureAtlas(nullptr);
            continue;
        }
        SpriteBatchNode* batch = _batchNodes[def.page];
        // The page can differ from before when the letter at this index has changed, so atlas,
        // texture and rect are all set anew.
        sprite->setTextureAtlas(batch->getTextureAtlas());
        sprite->setTexture(batch->getTexture());
        if (def.width > 0 && def.height > 0) {
            sprite->setTextureRect(Rect(def.u, def.v, def.width, def.height), false, Size(def.width, def.height));
            // An index below zero is tolerated: the letter's update methods check the range before
            // they touch a quad.
            sprite->setAtlasIndex(letter.quadIndex);
        } else {
            sprite->setTextureAtlas(nullptr);
        }
        const float lineOffset =
            letter.line < static_cast<int>(_layout.lineOffsetsX.size()) ? _layout.lineOffsetsX[letter.line] : 0;
        // penX and penY mark the left and top of the letter, so half the width is added and half
        // the height taken off to reach its centre.
        sprite->setPosition(letter.penX + def.width * 0.5f + lineOffset,
                            _layout.letterOffsetY + letter.penY - def.height * 0.5f);
        scaleLetterSprite(sprite);
    }
    for (int index : gone) {
        Sprite* sprite = _letters[index];
        // Erased before the removal, so _letters does not keep a pointer to a sprite that the
        // removal may free.
        _letters.erase(index);
        removeChildAsNode(sprite, true);
    }
}

// Hands out a sprite for one letter so that callers can move, colour or hide it alone. The sprite
// is made on first request, kept in _letters under its index, and edits the quad that
// buildLetterQuads made. Platform text is a single image without separate letters, so it yields
// null.
Sprite* Label::getLetter(int letterIndex)
{
    if (_systemFontDirty || _currentLabelType == LabelKind::PLATFORM_TEXT)
        return nullptr;
    // Pending changes are applied first, since both the index and the quad numbers refer to the
    // finished layout.
    if (_contentDirty)
        updateContent();
    if (_textSprite || letterIndex < 0 || letterIndex >= _layout.letterCount ||
        letterIndex >= static_cast<int>(_layout.letters.size()))
        return nullptr;
    const LaidOutLetter& letter = _layout.letters[letterIndex];
    if (!letter.valid)
        return nullptr;
    // Asking twice for the same index gives the same sprite, so two sprites never compete for one
    // quad.
    auto found = _letters.find(letterIndex);
    if (found != _letters.end())
        return found->second;
    LetterDefinition def;
    if (!_fontAtlas || !_fontAtlas->findLetterDefinition(letter.unit, def) || def.page < 0 ||
        def.page >= static_cast<int>(_batchNodes.size()))
        return nullptr;
    LabelLetter* sprite;
    // A glyph without any area has no quad to edit, so its letter is made without a texture, atlas
    // or index.
    if (def.width <= 0 || def.height <= 0) {
        sprite = LabelLetter::create();
    } else {
        SpriteBatchNode* batch = _batchNodes[def.page];
        sprite = LabelLetter::createWithTexture(batch->getTexture(), Rect(def.u, def.v, def.width, def.height));
        if (!sprite)
            return nullptr;
        sprite->setTextureAtlas(batch->getTextureAtlas());
        sprite->setAtlasIndex(letter.quadIndex);
        const float lineOffset =
            letter.line < static_cast<int>(_layout.lineOffsetsX.size()) ? _layout.lineOffsetsX[letter.line] : 0;
        sprite->setPosition(letter.penX + def.width / 2 + lineOffset,
                            letter.penY - def.height / 2 + _layout.letterOffsetY);
        sprite->setOpacity(_realOpacity);
    }
    addChild(sprite);
    _letters[letterIndex] = sprite;
    return sprite;
}

// ---------------------------------------------------------------- rebuild

void Label::updateContent()
{
    // The atlas is in use while it is laid out: a page it takes may purge
    // other atlases, never this one, and their listeners hear of it after
    // the layout.
    const FontAtlas::Use use(_fontAtlas);
    // A changed system font moves the label over to platform text: with the atlas released, the
    // branch further down builds a text sprite instead of letters.
    if (_systemFontDirty) {
        if (_fontAtlas) {
            releaseBatchNodes();
            releaseAtlas();
        }
        _systemFontDirty = false;
    }
    // The release gives back the reference taken by the retain in createSystemFontSprite. The
    // sprite is always rebuilt, since its text is baked into the texture.
    if (_textSprite) {
        removeChildAsNode(_textSprite, true);
        _textSprite->release();
        _textSprite = nullptr;
    }
    if (_shadowNode) {
        removeChildAsNode(_shadowNode, true);
        _shadowNode->release();
        _shadowNode = nullptr;
    }
    bool finished = true;
    if (_fontAtlas) {
        // Kerning depends on the current text and has to be ready before the letters are laid out.
        computeKernings();
        finished = layoutLetters();
    } else {
        const FontDefinition definition = makeFontDefinition();
        // Comes before the shadow, which needs the finished text sprite and returns at once
        // without it.
        createSystemFontSprite(definition);
        if (_shadowEnabled)
            createSystemFontShadowSprite(definition);
    }
    // Runs after the layout because the lines are placed from its line widths, offsets and text
    // height, or from the size of the text sprite.
    drawDecorations();
    if (finished)
        _contentDirty = false;
    // The listeners about to hear of a purge may take this label out of
    // the tree: its callers (a size asked for, the visit) go on with it.
    if (FontAtlas::HeldEvents::waiting())
        KeepAlive::untilFrameEnd(this);
}

// Redraws the underline or strikethrough from the latest layout. Both use the same node, and the
// strikethrough flag only moves the line up by half a line height. Without that node there is
// nothing to do.
void Label::drawDecorations()
{
    auto* lines = static_cast<DrawNode*>(_underlineNode);
    if (!lines)
        return;
    lines->clear();
    const Color4F color(Color4B(_displayedColor.r, _displayedColor.g, _displayedColor.b, 255));
    if (_layout.lineCount > 0 && !_textSprite) {
        // Every line is given the same height. For a text height of 60 over two lines, h is 30,
        // the stroke width 5 and the underlines sit at y = 30 and y = 0; strikethrough moves them
        // to 45 and 15.
        const float h = _layout.textHeight / _layout.lineCount;
        const int width = wholeNumber(h / 6, 0);
        for (int i = 0; i < _layout.lineCount; ++i) {
            float y = h * (_layout.lineCount - i - 1);
            if (_strikethroughEnabled)
                y += h / 2;
            // Lines the layout holds no offset or width for fall back to 0 instead of reading past
            // the end of the list.
            const float x = i < static_cast<int>(_layout.lineOffsetsX.size()) ? _layout.lineOffsetsX[i] : 0;
            const float w = i < static_cast<int>(_layout.lineWidths.size()) ? _layout.lineWidths[i] : 0;
            lines->setLineWidth(width);
            lines->drawLine(Vec2(x, y), Vec2(x + w, y), color);
        }
    } else if (_textSprite) {
        // Platform text is one image whose line breaks are not known here, so it gets a single
        // stroke across its full width.
        const float h = _textSprite->getContentSize().height;
        const int width = wholeNumber(h / 6, 0);
        const float y = _strikethroughEnabled ? h / 2 : 0;
        const Color3B& c = _textSprite->getDisplayedColor();
        lines->setLineWidth(width);
        lines->drawLine(Vec2(0, y), Vec2(_textSprite->getContentSize().width, y), Color4F(Color4B(c.r, c.g, c.b, 255)));
    }
}

// ---------------------------------------------------------------- platform text

FontDefinition Label::makeFontDefinition() const
{
    FontDefinition d;
    d._fontName = _systemFont;
    d._fontSize = wholeNumber(_systemFontSize, 0);
    d._alignment = static_cast<std::int32_t>(_hAlignment);
    d._vertAlignment = static_cast<std::int32_t>(_vAlignment);
    d._dimensions = Size(_labelWidth, _labelHeight);
    d._fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
    d._fontAlpha = _textColor.a;
    // The shadow is a sprite of its own, made by createSystemFontShadowSprite, so it must not be
    // drawn into the text image as well.
    d._shadow._shadowEnabled = false;
    d._enableWrap = _enableWrap;
    d._overflow = static_cast<std::int32_t>(_overflow);
    // The outline is part of the rendered image. Changing its size or colour therefore calls for a
    // new texture, which is why enableOutline marks the content dirty.
    if (_currLabelEffect == TextEffect::EFFECT_OUTLINE && _outlineSize > 0) {
        d._stroke._strokeEnabled = true;
        d._stroke._strokeSize = _outlineSize;
        d._stroke._strokeColor = Color3B(clampedColorByte(_effectColorF.r), clampedColorByte(_effectColorF.g),
                                         clampedColorByte(_effectColorF.b));
        d._stroke._strokeAlpha = clampedColorByte(_effectColorF.a);
    }
    return d;
}

// Renders the whole text into one texture and wraps it in a sprite that visit draws by hand. Empty
// text or a failed rendering leaves _textSprite null and the label with zero size.
void Label::createSystemFontSprite(const FontDefinition& definition)
{
    _currentLabelType = LabelKind::PLATFORM_TEXT;
    auto* texture = new Texture2D();
    if (_utf8Text.empty() || !texture->initWithString(_utf8Text.c_str(), definition)) {
        texture->release();
        setContentSize(Size::ZERO);
        return;
    }
    _textSprite = Sprite::createWithTexture(texture);
    // Drops the reference from new; from here on the sprite keeps the texture alive.
    texture->release();
    if (!_textSprite)
        return;
    // The sprite is not added as a child here, so camera mask, draw order, colour and opacity are
    // copied over by hand.
    _textSprite->setCameraMask(getCameraMask());
    _textSprite->setGlobalZOrder(getGlobalZOrder());
    _textSprite->setAnchorPoint(Vec2::ZERO);
    setContentSize(_textSprite->getContentSize());
    if (_blendFuncDirty)
        _textSprite->setBlendFunc(_blendFunc);
    // Keeps the sprite beyond the autorelease pool; updateContent gives this reference back before
    // it builds another.
    _textSprite->retain();
    _textSprite->updateDisplayedColor(_displayedColor);
    _textSprite->updateDisplayedOpacity(_displayedOpacity);
}

// Needs the finished text sprite. The shadow sprite sits at the shadow offset in the label's
// space, and visit draws it before the text so that it lies behind.
void Label::createSystemFontShadowSprite(const FontDefinition& definition)
{
    if (!_textSprite)
        return;
    // When there is no stroke and the shadow has the text's own colour and opacity, the shadow
    // would be the very same image, so the existing texture is shared.
    const bool sameLook = !definition._stroke._strokeEnabled && definition._fontFillColor == _shadowColor3B &&
                          definition._fontAlpha == _shadowOpacity;
    if (sameLook) {
        _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
    } else {
        // The texts differ only in colour here: fill and stroke both take the shadow's colour and
        // opacity, so the outlined shape is kept in one tone.
        FontDefinition shadow = definition;
        shadow._fontFillColor = _shadowColor3B;
        shadow._fontAlpha = _shadowOpacity;
        shadow._stroke._strokeColor = _shadowColor3B;
        shadow._stroke._strokeAlpha = _shadowOpacity;
        auto* texture = new Texture2D();
        if (texture->initWithString(_utf8Text.c_str(), shadow))
            _shadowNode = Sprite::createWithTexture(texture);
        // Released whether or not the rendering worked; on success the sprite holds its own
        // reference.
        texture->release();
    }
    if (!_shadowNode)
        return;
    if (_blendFuncDirty)
        _shadowNode->setBlendFunc(_blendFunc);
    _shadowNode->setCameraMask(getCameraMask());
    _shadowNode->setGlobalZOrder(getGlobalZOrder());
    _shadowNode->setAnchorPoint(Vec2::ZERO);
    _shadowNode->setPosition(Vec2(_shadowOffset.width, _shadowOffset.height));
    _shadowNode->retain();
    _shadowNode->updateDisplayedColor(_displayedColor);
    _shadowNode->updateDisplayedOpacity(_displayedOpacity);
}

// Spreads a definition over the label's ordinary setters, so each one applies its own checks and
// dirty flags. A stroke or shadow is switched on when the definition has one; otherwise the
// current effect is left as it is.
void Label::setFontDefinition(const FontDefinition& textDefinition)
{
    setSystemFontName(textDefinition._fontName);
    setSystemFontSize(static_cast<float>(textDefinition._fontSize));
    setAlignment(static_cast<TextHAlignment>(textDefinition._alignment),
                 static_cast<TextVAlignment>(textDefinition._vertAlignment));
    setDimensions(textDefinition._dimensions.width, textDefinition._dimensions.height);
    const Color3B& fill = textDefinition._fontFillColor;
    setTextColor(Color4B(fill.r, fill.g, fill.b, textDefinition._fontAlpha));
    const FontStroke& stroke = textDefinition._stroke;
    if (stroke._strokeEnabled && stroke._strokeSize > 0)
        enableOutline(Color4B(stroke._strokeColor.r, stroke._strokeColor.g, stroke._strokeColor.b, stroke._strokeAlpha),
                      wholeNumber(stroke._strokeSize, 0));
    const FontShadow& shadow = textDefinition._shadow;
    // The shadow is black, and only its opacity, offset and blur are taken from the definition.
    if (shadow._shadowEnabled)
        enableShadow(Color4B(0, 0, 0, clampedColorByte(shadow._shadowOpacity)), shadow._shadowOffset,
                     wholeNumber(shadow._shadowBlur, 0));
}

// ---------------------------------------------------------------- effects

void Label::updateShaderProgram()
{
    // Picks the shader from the effect and the kind of glyph texture. It has to be called again
    // after any of the fields it reads has changed, as the effect methods below do.
    const char* name = nullptr;
    switch (_currLabelEffect) {
    case TextEffect::EFFECT_NONE:
        if (_useDistanceField)
            name = "ShaderLabelDFNormal";
        else if (_useA8Shader)
            name = "ShaderLabelNormal";
        else
            name = _shadowEnabled ? "ShaderPositionTextureColor" : "ShaderPositionTextureColor_noMVP";
        break;
    case TextEffect::EFFECT_OUTLINE: name = "ShaderLabelOutline"; break;
    case TextEffect::EFFECT_GLOW:
        // Glow exists only for distance-field glyphs; otherwise the current shader stays in place.
        if (!_useDistanceField)
            return;
        name = "ShaderLabelDFGlow";
        break;
    default: return;
    }
    Texture2D* firstPage = _fontAtlas ? _fontAtlas->pageTexture(0) : nullptr;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(name, firstPage));
    // Uniform locations belong to one linked program, so they are looked up again after each
    // switch. drawCustom and drawShadowPass write colours through them.
    if (GLProgram* program = getGLProgram()) {
        _uniformTextColor = program->getUniformLocation("u_textColor");
        _uniformEffectColor = program->getUniformLocation("u_effectColor");
    }
}

void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int)
{
    _shadowEnabled = true;
    // Makes the next visit work out _shadowTransform again, even if the label itself has not
    // moved.
    _shadowDirty = true;
    _shadowOffset = offset;
    _shadowColor3B = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a;
    // A platform text that is already built only needs a new shadow sprite. If a rebuild is
    // pending, updateContent will create the shadow anyway.
    if (!_systemFontDirty && !_contentDirty && _textSprite) {
        const FontDefinition definition = makeFontDefinition();
        if (_shadowNode) {
            removeChildAsNode(_shadowNode, true);
            _shadowNode->release();
            _shadowNode = nullptr;
        }
        createSystemFontShadowSprite(definition);
    }
    _shadowColor4F = Color4F(shadowColor);
    // These labels may so far have used the quick path in draw. With a shadow they go through
    // drawCustom, so their shader is switched at once.
    if (_currentLabelType == LabelKind::BITMAP_FONT || _currentLabelType == LabelKind::CHAR_MAP) {
        Texture2D* firstPage = _fontAtlas ? _fontAtlas->pageTexture(0) : nullptr;
        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor", firstPage));
    }
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    // A size of zero is let through only while an outline is already active.
    if (outlineSize <= 0 && _currLabelEffect != TextEffect::EFFECT_OUTLINE)
        return;
    if (_currentLabelType == LabelKind::TTF) {
        _effectColorF = Color4F(outlineColor);
        // The config is applied again only when the size really changes; a new colour alone is
        // just a uniform that drawCustom reads on each frame.
        if (outlineSize > 0 && _fontConfig.outlineSize != outlineSize) {
            TTFConfig config = _fontConfig;
            config.outlineSize = outlineSize;
            setTTFConfig(config);
        }
    } else if (Color4F(outlineColor) != _effectColorF || outlineSize != _outlineSize) {
        _effectColorF = Color4F(outlineColor);
        _currLabelEffect = TextEffect::EFFECT_OUTLINE;
        _contentDirty = true;
    }
    _outlineSize = static_cast<float>(outlineSize);
}

void Label::enableGlow(const Color4B& glowColor)
{
    if (_currentLabelType != LabelKind::TTF)
        return;
    // Glow is computed from a distance field, so the font is switched over to one first, with its
    // outline size set to 0.
    if (!_fontConfig.distanceFieldEnabled) {
        TTFConfig config = _fontConfig;
        config.outlineSize = 0;
        config.distanceFieldEnabled = true;
        setTTFConfig(config);
        _contentDirty = true;
    }
    // Set before updateShaderProgram, which chooses the glow shader from this field.
    _currLabelEffect = TextEffect::EFFECT_GLOW;
    _effectColorF = Color4F(glowColor);
    updateShaderProgram();
}

// Slants the node itself by 12 degrees. The glyphs and the layout do not change, so no rebuild is
// needed.
void Label::enableItalics()
{
    setRotationSkewX(12);
}

void Label::enableBold()
{
    if (_boldEnabled)
        return;
    // Bold is a second copy of the text, shifted by 0.9. The white given here is not used by
    // drawCustom, which draws the copy in the text colour while _boldEnabled is set.
    enableShadow(Color4B(255, 255, 255, 255), Size(0.9f, 0), 0);
    if (_currentLabelType != LabelKind::PLATFORM_TEXT) {
        // Makes room for the wider strokes. The early return above keeps a second call from adding
        // the space twice.
        _additionalKerning += 1;
        _contentDirty = true;
    }
    _boldEnabled = true;
}

void Label::enableUnderline()
{
    if (_underlineNode)
        return;
    DrawNode* lines = DrawNode::create(2);
    // The high local order places the lines behind no ordinary child: visit draws children from
    // order 0 upwards after the text, in sorted order, so the lines cover the letters.
    addChild(lines, 100000);
    _underlineNode = lines;
    // The new node is still empty; the next updateContent draws the lines into it.
    _contentDirty = true;
}

// Shares the underline's node, so a label shows either an underline or a strikethrough, not both.
void Label::enableStrikethrough()
{
    if (_strikethroughEnabled)
        return;
    enableUnderline();
    _strikethroughEnabled = true;
    _contentDirty = true; // an existing underline moves up
}

void Label::disableEffect(TextEffect effect)
{
    switch (effect) {
    case TextEffect::EFFECT_OUTLINE:
        if (_currLabelEffect == TextEffect::EFFECT_OUTLINE) {
            if (_currentLabelType == LabelKind::TTF) {
                TTFConfig config = _fontConfig;
                config.outlineSize = 0;
                setTTFConfig(config);
            }
            // The effect is cleared before the next rebuild, so makeFontDefinition no longer asks
            // for a stroke.
            _currLabelEffect = TextEffect::EFFECT_NONE;
            _contentDirty = true;
        }
        break;
    case TextEffect::EFFECT_SHADOW:
        if (_shadowEnabled) {
            _shadowEnabled = false;
            if (_shadowNode) {
                removeChildAsNode(_shadowNode, true);
                _shadowNode->release();
                _shadowNode = nullptr;
            }
            // The choice of shader depends on _shadowEnabled, so it is made again.
            updateShaderProgram();
        }
        break;
    case TextEffect::EFFECT_GLOW:
        if (_currLabelEffect == TextEffect::EFFECT_GLOW) {
            _currLabelEffect = TextEffect::EFFECT_NONE;
            updateShaderProgram();
        }
        break;
    case TextEffect::EFFECT_ITALICS: setRotationSkewX(0); break;
    case TextEffect::EFFECT_BOLD:
        if (_boldEnabled) {
            _boldEnabled = false;
            _additionalKerning -= 1;
            // Bold and shadow share one shadow, so leaving bold also removes a shadow that was
            // switched on separately.
            disableEffect(TextEffect::EFFECT_SHADOW);
        }
        break;
    case TextEffect::EFFECT_UNDERLINE:
        if (_underlineNode) {
            Node* node = _underlineNode;
            // The pointer is cleared before the node is removed, so drawDecorations cannot reach a
            // node that may be freed.
            _underlineNode = nullptr;
            removeChildAsNode(node, true);
        }
        break;
    case TextEffect::EFFECT_STRIKETHROUGH:
        _strikethroughEnabled = false;
        // The shared node goes too, and with it any underline that was there before the
        // strikethrough.
        disableEffect(TextEffect::EFFECT_UNDERLINE);
        break;
    case TextEffect::EFFECT_ALL:
        // Overlaps in this list do no harm: bold calls for the shadow's removal and strikethrough
        // for the underline's, and both cases do nothing when the effect is already gone.
        for (TextEffect each : {TextEffect::EFFECT_SHADOW, TextEffect::EFFECT_GLOW, TextEffect::EFFECT_OUTLINE,
                                TextEffect::EFFECT_ITALICS, TextEffect::EFFECT_BOLD, TextEffect::EFFECT_UNDERLINE,
                                TextEffect::EFFECT_STRIKETHROUGH})
            disableEffect(each);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- drawing

void Label::updateColor()
{
    if (_batchNodes.empty())
        return;
    // Paints every quad, those of handed-out letters included, so it must come before the loop
    // that lets these letters write their own colours back.
    paintQuads(_displayedColor, _displayedOpacity);
    // Handed-out letters keep their own colour and visibility.
    for (auto& entry : _letters)
        static_cast<LabelLetter*>(entry.second)->updateColor();
}

// Writes one colour into all quads on all pages and leaves the node's own colour alone, which lets
// drawShadowPass borrow the quads for a moment.
void Label::paintQuads(const Color3B& rgb, std::uint8_t opacity)
{
    Color4B color(rgb, opacity);
    // For premultiplied textures the colour is scaled by the opacity: (255, 128, 0) at 128 becomes
    // (128, 64, 0).
    if (_isOpacityModifyRGB) {
        color.r = static_cast<std::uint8_t>(color.r * opacity / 255);
        color.g = static_cast<std::uint8_t>(color.g * opacity / 255);
        color.b = static_cast<std::uint8_t>(color.b * opacity / 255);
    }
    for (SpriteBatchNode* batch : _batchNodes) {
        TextureAtlas* atlas = batch->getTextureAtlas();
        V3F_C4B_T2F_Quad* quads = atlas->getQuads();
        for (std::int64_t i = 0; i < atlas->getTotalQuads(); ++i)
            quads[i].tl.colors = quads[i].bl.colors = quads[i].tr.colors = quads[i].br.colors = color;
    }
}

bool Label::hasContentToShow() const
{
    // A label with empty text is still visited when it has children, since they are drawn by the
    // same pass.
    return !_utf8Text.empty() || !_children.empty();
}

// Brings the label up to date, works out its transforms and then draws children of negative order,
// the label itself and the remaining children, in that order.
void Label::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible || !hasContentToShow())
        return;
    // Setters only mark the label dirty, so several changes between two frames cost one layout
    // here.
    if (_systemFontDirty || _contentDirty)
        updateContent();
    if (_fontAtlas)
        _fontAtlas->noteShown();
    std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // The shadow's transform is found by moving the label to the shadow's place for a moment,
    // reading its transform and moving it back. The result is kept until the label or the shadow
    // changes.
    if (!_utf8Text.empty() && _shadowEnabled && (_shadowDirty || (flags & DirtyMask))) {
        _position.x += _shadowOffset.width;
        _position.y += _shadowOffset.height;
        // The position is changed directly, without a setter, so the cached transform must be
        // declared stale by hand, both here and after moving back.
        markTransformChanged();
        _shadowTransform = parentTransform * getNodeToParentTransform();
        _position.x -= _shadowOffset.width;
        _position.y -= _shadowOffset.height;
        markTransformChanged();
        _modelViewTransform = parentTransform * getNodeToParentTransform();
        _shadowDirty = false;
    }
    const bool seen = isVisibleToVisitingCamera();
    // The camera test covers the label's own letters only. Children and the text sprite may reach
    // beyond them, so they are still visited. Returning before the push keeps the matrix stack
    // balanced.
    if (_children.empty() && !_textSprite && !seen)
        return;
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    auto drawSelf = [&] {
        if (_textSprite) {
            if (_shadowNode)
                _shadowNode->visit(renderer, _modelViewTransform, flags);
            _textSprite->visit(renderer, _modelViewTransform, flags);
        } else if (seen && !_utf8Text.empty()) {
            draw(renderer, _modelViewTransform, flags);
        }
    };
    // Sorting first lets the first loop stop at the first child of order 0 or higher; the second
    // loop goes on from the same index, so no child is drawn twice.
    if (!_children.empty()) {
        sortAllChildren();
        std::size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (!child || child->getLocalZOrder() >= 0)
                break;
            child->visit(renderer, _modelViewTransform, flags);
        }
        drawSelf();
        for (; i < _children.size(); ++i)
            if (Node* child = _children.at(i))
                child->visit(renderer, _modelViewTransform, flags);
    } else {
        drawSelf();
    }
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

// Writes handed-out letters that have moved into their quads. This has to happen before the quads
// are drawn, or a moved letter would appear in its old place.
void Label::updateLetterTransforms()
{
    for (auto& entry : _letters)
        entry.second->updateTransform();
}

// Queues the label with the renderer. Bitmap and character-map labels without a shadow need a
// single pass and no uniforms of their own, so a plain quad command will do. The others need GL
// calls of their own and get a custom command that runs drawCustom later.
void Label::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    if (_batchNodes.empty() || _layout.letterCount < 1)
        return;
    _insideBounds = renderer->checkVisibility(transform, _contentSize);
    if (!_insideBounds)
        return;
    if (!_shadowEnabled && (_currentLabelType == LabelKind::BITMAP_FONT || _currentLabelType == LabelKind::CHAR_MAP)) {
        updateLetterTransforms();
        TextureAtlas* atlas = _batchNodes[0]->getTextureAtlas();
        // The command is a member because the renderer is given its address, which must stay valid
        // after this function returns.
        _quadCommand.init(_globalZOrder, atlas->getTexture(), _glProgramState, _blendFunc, atlas->getQuads(),
                          static_cast<long>(atlas->getTotalQuads()), transform, flags);
        renderer->addCommand(&_quadCommand, this);
        return;
    }
    _customCommand.init(_globalZOrder, transform, flags);
    // The callback runs after this call has ended, so the matrix is captured by value rather than
    // by reference.
    const Mat4 captured = transform;
    const bool transformUpdated = (flags & TransformDirtyFlag) != 0;
    _customCommand.func = [this, captured, transformUpdated] { drawCustom(captured, transformUpdated); };
    renderer->addCommand(&_customCommand, this);
}

void Label::drawPages()
{
    for (SpriteBatchNode* batch : _batchNodes)
        batch->getTextureAtlas()->drawQuads();
}

// Draws the letters once at the shadow's place. TTF glyphs take their colour from uniforms, so
// their quads stay as they are; other labels carry colour in the quads, which are repainted for
// this pass and restored afterwards.
void Label::drawShadowPass(GLProgram* program, const Color4F& color)
{
    if (_currentLabelType == LabelKind::TTF) {
        program->setUniformLocationWith4f(_uniformTextColor, color.r, color.g, color.b, color.a);
        // An outline or glow is drawn in the shadow colour too, so the shadow has a single tone.
        if (_currLabelEffect == TextEffect::EFFECT_OUTLINE || _currLabelEffect == TextEffect::EFFECT_GLOW)
            program->setUniformLocationWith4f(_uniformEffectColor, color.r, color.g, color.b, color.a);
        program->setUniformsForBuiltins(_shadowTransform);
        updateLetterTransforms();
        drawPages();
        return;
    }
    // The shadow colour goes into the quads directly: going through the
    // node's colour would tell the decorations to redraw, and so lay the
    // label out again every frame.
    paintQuads(Color3B(clampedColorByte(color.r), clampedColorByte(color.g), clampedColorByte(color.b)),
               clampedColorByte(color.a));
    program->setUniformsForBuiltins(_shadowTransform);
    updateLetterTransforms();
    drawPages();
    // Puts the real colours back before drawCustom draws the text itself, including the colours of
    // handed-out letters.
    updateColor();
}

// Runs when the renderer reaches the command: the shadow goes first and the text is drawn over it.
void Label::drawCustom(const Mat4& transform, bool)
{
    GLProgram* program = getGLProgram();
    if (!program)
        return;
    program->use();
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    if (_shadowEnabled)
        drawShadowPass(program, _boldEnabled ? _textColorF : _shadowColor4F);
    // Set again after the shadow pass, which left the shadow's transform in the program.
    program->setUniformsForBuiltins(transform);
    updateLetterTransforms();
    if (_currentLabelType == LabelKind::TTF) {
        const Color4F& t = _textColorF;
        const Color4F& e = _effectColorF;
        switch (_currLabelEffect) {
        // The outline takes two passes over the same quads: the first, here, with the effect
        // colour, the second through the shared drawPages call at the end.
        case TextEffect::EFFECT_OUTLINE:
            program->setUniformLocationWith4f(_uniformTextColor, t.r, t.g, t.b, t.a);
            program->setUniformLocationWith4f(_uniformEffectColor, e.r, e.g, e.b, e.a);
            drawPages();
            // The second pass lays the glyphs without outline over the first.
            program->setUniformLocationWith4f(_uniformEffectColor, e.r, e.g, e.b, 0);
            break;
        case TextEffect::EFFECT_GLOW:
            program->setUniformLocationWith4f(_uniformEffectColor, e.r, e.g, e.b, e.a);
            program->setUniformLocationWith4f(_uniformTextColor, t.r, t.g, t.b, t.a);
            break;
        default: program->setUniformLocationWith4f(_uniformTextColor, t.r, t.g, t.b, t.a); break;
        }
    }
    // For the outline this is the second pass, for every other case the only one. Labels that are
    // not TTF set no colour uniform, as their colour is in the quads.
    drawPages();
}

} // namespace ge
