/*
 * Places a string's units line by line and derives line widths, text height, content size and
 * alignment offsets from them. layout runs wrapText and then computeLineOffsets, which needs the
 * widths and sizes wrapText leaves behind; the clamp tests read the same fields and so need a
 * finished layout. The pen moves in pixels and is divided by the content scale when a position is
 * stored. shrunkFontSize repeats the wrapping on a copy of the layout while it rescales the
 * caller's atlas.
 */
#include "engine/text/LabelTextLayout.h"

#include "engine/foundation/StringUtils.h"
#include "engine/text/FontAtlas.h"

#include <algorithm>
#include <cmath>

namespace ge {

namespace {

constexpr char16_t LINE_FEED = 10;
constexpr char16_t BACKSPACE = 8;
constexpr char16_t CARRIAGE_RETURN = 13;

} // namespace

LaidOutLetter& LabelTextLayout::recordAt(int index)
{
    // The vector grows but does not shrink, so after a shorter text old records remain past
    // letterCount. Growth may move the storage, so a returned reference must not be kept across
    // calls.
    if (index >= static_cast<int>(letters.size()))
        letters.resize(index + 1);
    return letters[index];
}

void LabelTextLayout::recordPlaceholder(int index, char16_t unit)
{
    // Position and line keep whatever an earlier layout stored here; readers must check valid
    // first.
    LaidOutLetter& letter = recordAt(index);
    letter.unit = unit;
    letter.valid = false;
}

void LabelTextLayout::recordLetter(int index, char16_t unit, bool valid, float x, float y, int line)
{
    LaidOutLetter& letter = recordAt(index);
    letter.unit = unit;
    letter.valid = valid;
    letter.penX = x;
    letter.penY = y;
    letter.line = line;
}

int LabelTextLayout::firstWordTokenLength(const std::u16string& text, int start, const FontAtlas& atlas,
                                          const Params& p) const
{
    const int n = static_cast<int>(text.size());
    const char16_t first = text[start];
    if (StringUtils::isCJKCharacter(first) || first == LINE_FEED || StringUtils::isUnicodeSpace(first))
        return 1;
    int length = 1;
    // The first unit's advance is left out, so each measured position lags by one unit, and the
    // cut at length - 1 makes up for it. With advance and width 10, a limit of 35 and scales of 1,
    // the fifth unit measures 40 and the token is cut to three units, 30 wide. Requiring length >=
    // 2 keeps the result at 1 or more, without which wrapText would not move on.
    int nextX = 0;
    for (int j = start + 1; j < n; ++j) {
        const char16_t c = text[j];
        const LetterDefinition* found = atlas.letterDefinition(c);
        if (!found)
            break;
        const LetterDefinition& def = *found;
        if (p.maxLineWidth > 0 &&
            p.maxLineWidth < def.width * p.fontScale + (nextX + def.offsetX * p.fontScale) / p.contentScale &&
            !StringUtils::isUnicodeSpace(c) && length >= 2)
            return length - 1;
        if (c == LINE_FEED || StringUtils::isUnicodeSpace(c))
            break;
        nextX = static_cast<int>(nextX + def.advance * p.fontScale + p.additionalKerning);
        // A CJK unit ends the word before being counted, so it becomes a token of its own and a
        // line may break in front of it.
        if (StringUtils::isCJKCharacter(c))
            break;
        ++length;
    }
    return length;
}

void LabelTextLayout::wrapText(const std::u16string& text, const FontAtlas& atlas, const std::vector<int>& kerning,
                               const Params& p, bool byWord)
{
    const int n = static_cast<int>(text.size());
    letterCount = n;
    lineWidths.clear();
    const float csf = p.contentScale;
    const float s = p.fontScale;
    int line = 0;
    float penX = 0;
    float penY = 0;
    float lineRight = 0;
    float longestLine = 0;
    float highestY = 0;
    float lowestY = 0;
    bool advanceNext = true;
    const float lineStep = p.lineSpacing * csf + p.lineHeight * s;
    const bool hasKerning = !kerning.empty();

    int index = 0;
    while (index < n) {
        bool ended = false;
        // Each line feed closes a line, so "a" plus a feed gives two lines, the second of width 0.
        while (text[index] == LINE_FEED) {
            lineWidths.push_back(lineRight);
            lineRight = 0;
            recordPlaceholder(index, LINE_FEED);
            penY -= lineStep;
            ++index;
            penX = 0;
            ++line;
            if (index >= n) {
                ended = true;
                break;
            }
        }
        if (ended)
            break;

        const int length = byWord ? firstWordTokenLength(text, index, atlas, p) : 1;
        const float tokenStartX = penX;
        // The token's extents stay in locals until it is fully placed, so a token moved to the
        // next line adds nothing to the line it left.
        float tokenRight = lineRight;
        float tokenHigh = highestY;
        float tokenLow = lowestY;
        bool restart = false;
        for (int i = index; i < index + length && i < n; ++i) {
            const char16_t c = text[i];
            LetterDefinition def;
            if (c == BACKSPACE) {
                recordPlaceholder(i, c);
                // The next placed letter leaves the pen where it is, so the letter after it lands
                // on the same spot; that next letter is also exempt from wrapping.
                advanceNext = false;
                continue;
            }
            if (c == CARRIAGE_RETURN || !atlas.findLetterDefinition(c, def)) {
                recordPlaceholder(i, c);
                continue;
            }
            const float x = (penX + def.offsetX * s) / csf;
            // With advance and width 10, scales of 1 and a limit of 45, "ab cd" first puts c at
            // 30; d would reach 50, so the line closes at width 30 and both are placed again at 0
            // and 10 below. A token that starts at pen 0 is not moved, which keeps the restart
            // from looping forever on one wider than the limit.
            if (p.wrapEnabled && tokenStartX > 0 && p.maxLineWidth > 0 && p.maxLineWidth < x + def.width * s &&
                !StringUtils::isUnicodeSpace(c) && advanceNext) {
                lineWidths.push_back(lineRight);
                lineRight = 0;
                penY -= lineStep;
                penX = 0;
                ++line;
                restart = true;
                break;
            }
            const float y = (penY - def.offsetY * s) / csf;
            recordLetter(i, c, def.valid, x, y, line);
            if (advanceNext) {
                if (hasKerning && i < n - 1 && i + 1 < static_cast<int>(kerning.size()))
                    penX += kerning[i + 1];
                penX += def.advance * s + p.additionalKerning;
                tokenRight = penX / csf;
            }
            tokenHigh = std::max(tokenHigh, y);
            tokenLow = std::min(tokenLow, y - def.height * s);
            advanceNext = true;
        }
        if (restart)
            continue;
        highestY = std::max(highestY, tokenHigh);
        lowestY = std::min(lowestY, tokenLow);
        longestLine = std::max(longestLine, tokenRight);
        lineRight = tokenRight;
        index += length;
    }
    // The last line has no break to close it. Every other push goes with a line increment, so
    // lineWidths holds lineCount entries; empty text gives one line of width 0.
    lineWidths.push_back(lineRight);
    lineCount = line + 1;
    textHeight = lineCount * p.lineHeight * s / csf;
    if (line > 0)
        textHeight += line * p.lineSpacing;
    contentSize = Size(p.boxWidth > 0 ? p.boxWidth : longestLine, p.boxHeight > 0 ? p.boxHeight : textHeight);
    clipTop = contentSize.height + (highestY > 0 ? highestY : 0);
    // Nonzero when a glyph hangs below the text block: a lowest edge of -44 under a height of 40
    // gives -4.
    clipBottom = lowestY < -textHeight ? textHeight + lowestY : 0;
}

void LabelTextLayout::computeLineOffsets(const Params& p)
{
    lineOffsetsX.clear();
    for (int i = 0; i < lineCount; ++i) {
        const float w = i < static_cast<int>(lineWidths.size()) ? lineWidths[i] : 0;
        switch (p.hAlignment) {
        case TextHAlignment::ALIGN_LEFT: lineOffsetsX.push_back(0); break;
        // A line wider than the content gets a negative offset: 120 in 100 starts at -10 centred,
        // or -20 when right-aligned.
        case TextHAlignment::ALIGN_CENTER: lineOffsetsX.push_back((contentSize.width - w) / 2); break;
        case TextHAlignment::ALIGN_RIGHT: lineOffsetsX.push_back(contentSize.width - w); break;
        }
    }
    // The height of the first line's top above the content's bottom edge. For content 100 high and
    // text 40 high it is 100, 70 or 40.
    switch (p.vAlignment) {
    case TextVAlignment::ALIGN_TOP: letterOffsetY = contentSize.height; break;
    case TextVAlignment::ALIGN_MIDDLE: letterOffsetY = (contentSize.height + textHeight) / 2; break;
    case TextVAlignment::ALIGN_BOTTOM: letterOffsetY = textHeight; break;
    }
}

void LabelTextLayout::layout(const std::u16string& text, const FontAtlas& atlas, const std::vector<int>& kerning,
                             const Params& p)
{
    letterCount = 0;
    textHeight = 0;
    lineWidths.clear();
    // With no wrap width the text goes unit by unit, and only line feeds break lines.
    wrapText(text, atlas, kerning, p, p.maxLineWidth > 0 && !p.breakWithoutSpaces);
    computeLineOffsets(p);
}

bool LabelTextLayout::isHorizontallyOut(float x, int line, const Params& p) const
{
    if (x <= contentSize.width && x >= 0)
        return false;
    if (!p.wrapEnabled)
        return true;
    // While wrapping, a position outside the content counts only if its whole line is too wide:
    // with content 100, x = 104 is out on a line of 110 but not on one of 98.
    return line >= 0 && line < static_cast<int>(lineWidths.size()) && lineWidths[line] > contentSize.width;
}

bool LabelTextLayout::exceedsWidth(const FontAtlas& atlas, const Params& p) const
{
    if (p.boxWidth <= 0)
        return false;
    for (int i = 0; i < letterCount && i < static_cast<int>(letters.size()); ++i) {
        const LaidOutLetter& letter = letters[i];
        LetterDefinition def;
        if (!letter.valid || !atlas.findLetterDefinition(letter.unit, def))
            continue;
        // A letter counts as outside once its centre passes the edge: one 10 wide at 96 has its
        // centre at 101 and exceeds a width of 100. Alignment offsets are not included.
        const float px = letter.penX + def.width * 0.5f * p.fontScale;
        if (px > contentSize.width) {
            if (!p.wrapEnabled)
                return true;
            if (letter.line < static_cast<int>(lineWidths.size()) && contentSize.width < lineWidths[letter.line])
                return true;
        }
    }
    return false;
}

float LabelTextLayout::shrunkFontSize(const std::u16string& text, FontAtlas& atlas, const std::vector<int>& kerning,
                                      const Params& params, float fontSize, const FitTest& exceeds) const
{
    // The first test judges the layout as it stands, so the text must already be laid out. Trials
    // change this copy, not the object itself.
    LabelTextLayout trial = *this;
    // Sizes are whole points below fontSize and never below 1: a size of 0
    // cannot be rendered. A size with no room below it stays.
    if (!exceeds(trial) || !(fontSize >= 2))
        return fontSize;
    // Above the largest size the search starts at the largest, so that every
    // candidate is a float of its own and a few trials cover the range.
    const float top = std::min(fontSize, LARGEST_SHRINK_SIZE);
    const FontAtlas::LetterMap originals = atlas.letterDefinitions();
    const float lineHeight = atlas.atlasLineHeight();
    auto fitsAfter = [&](int steps) {
        const float q = (top - static_cast<float>(steps)) / fontSize;
        // Every trial scales from the saved definitions; otherwise the ratios of successive trials
        // would multiply.
        atlas.letterDefinitions() = originals;
        atlas.scaleLetterDefinitions(q);
        Params scaled = params;
        scaled.lineHeight = lineHeight * q;
        trial.wrapText(text, atlas, kerning, scaled, params.maxLineWidth > 0 && !params.breakWithoutSpaces);
        trial.computeLineOffsets(scaled);
        return !exceeds(trial);
    };
    // The fewest whole steps down after which the text fits, by bisection;
    // stepping one point at a time took as many layouts as the size has points.
    int low = top < fontSize ? 0 : 1;
    int high = static_cast<int>(top - 1);
    // The search relies on smaller sizes fitting once one fits, and high stays a step count that
    // fits. From size 12 with 9 the largest that fits, it tries 11, 6, 3 and 2 steps and ends at
    // 3. If even the smallest candidate fails, high is unchanged and that size is returned.
    if (fitsAfter(high)) {
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (fitsAfter(middle))
                high = middle;
            else
                low = middle + 1;
        }
    }
    atlas.letterDefinitions() = originals;
    atlas.setAtlasLineHeight(lineHeight);
    return top - static_cast<float>(high);
}

} // namespace ge
