/*
 * Opens fonts through FreeType and turns characters into coverage bitmaps, outlined two-channel
 * images or distance fields for the pages of a FontAtlas. Fonts of the same name share one cached
 * copy of the file's bytes, counted by reference, and they share one FreeType library that starts
 * on first use. create refuses impossible sizes and then loads the face; createAtlas passes
 * ownership of the font to its atlas. For each character, glyphBitmap loads, measures and renders,
 * and renderGlyphAt copies the result into a page. A shutdown requested while fonts are alive
 * waits for the last destructor, because faces depend on both the library and the cached bytes.
 */
#include "engine/text/FontFreeType.h"

#include "engine/foundation/Data.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/DistanceTransform.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/text/FontAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace ge {

namespace {

// The bytes of one font file and the number of fonts holding them. FreeType reads a memory face
// straight from these bytes, so the entry must outlive each face opened on it.
struct FontData {
    Data bytes;
    int references = 0;
};

// Process-wide, main thread only.
FT_Library s_library = nullptr;
// Set when a shutdown was requested while fonts were alive; the destructor that brings s_liveFonts
// to 0 then carries it out.
bool s_shutdownPending = false;
// Counts constructed objects, including those whose loadFace fails, so the constructor and
// destructor must stay in step.
int s_liveFonts = 0;
std::unordered_map<std::string, FontData>& fontDataCache()
{
    static std::unordered_map<std::string, FontData> cache;
    return cache;
}

// Starts FreeType on first use. After a failure the handle stays null, so the next call tries
// again; callers must check for null.
FT_Library library()
{
    if (!s_library && FT_Init_FreeType(&s_library) != 0) {
        log("FontFreeType: FreeType could not be initialised");
        s_library = nullptr;
    }
    return s_library;
}

// Must run with no font alive: FT_Done_FreeType also destroys the faces still open on the library,
// and clearing the cache frees the bytes they read. A later library() call starts FreeType afresh.
void endLibrary()
{
    if (s_library) {
        FT_Done_FreeType(s_library);
        s_library = nullptr;
    }
    fontDataCache().clear();
    s_shutdownPending = false;
}

// FreeType keeps pixel sizes in 16 bits; larger (or NaN) sizes and outlines
// are refused before they are converted.
constexpr float kLargestPixels = 65535;

float contentScale()
{
    Director* director = Director::getInstance();
    return director ? director->getContentScaleFactor() : 1.0f;
}

// The characters a glyph set renders when the atlas is created.
std::string glyphSetText(GlyphSet set, const std::string& custom)
{
    std::u32string chars;
    switch (set) {
    case GlyphSet::GLYPHS_PRINTABLE:
        // Gives 95 characters: the 94 from 0x21 to 0x7E, then the space.
        for (char32_t c = 0x21; c <= 0x7E; ++c)
            chars += c;
        chars += U' ';
        break;
    // Gives 189 characters: the quote and exclamation mark, 92 from 0x23 to 0x7E, 94 from 0xA1 to
    // 0xFE, and the space. 0xA0 and 0xFF are not among them.
    case GlyphSet::GLYPHS_LATIN1:
        chars += U'"';
        chars += U'!';
        for (char32_t c = 0x23; c <= 0x7E; ++c)
            chars += c;
        for (char32_t c = 0xA1; c <= 0xFE; ++c)
            chars += c;
        chars += U' ';
        break;
    // Custom text is already UTF-8 and skips the conversion below.
    case GlyphSet::GLYPHS_CUSTOM: return custom;
    case GlyphSet::GLYPHS_DYNAMIC: return std::string();
    }
    std::string utf8;
    StringUtils::UTF32ToUTF8(chars, utf8);
    return utf8;
}

// The pixels a glyph cell takes beyond its bitmap on each axis: the
// distance field's spread on both sides.
int fieldPadding(bool distanceField)
{
    return distanceField ? 2 * FontFreeType::DISTANCE_MAP_SPREAD : 0;
}

// %g drops trailing zeros, so 24 reads "24" and 1.5 reads "1.5".
std::string sizeText(float pixels)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(pixels));
    return text;
}

// Takes sizes before content scaling. The outline clause appears only for a positive outline.
std::string describeFont(const std::string& fontName, float fontSize, float outlineSize)
{
    return fontName + " at " + sizeText(fontSize) + " px" +
           (outlineSize > 0 ? ", outlined by " + sizeText(outlineSize) : std::string());
}

// A character as a refusal names it: its code point, and itself when printable.
std::string characterText(std::uint32_t code)
{
    // Room for the widest 32-bit value: "U+FFFFFFFF" and its terminator take 11 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    std::string named = text;
    // Control codes below 0x20, DEL, surrogates and values past 0x10FFFF are named by number
    // alone; the surrogates and the values past the end have no valid UTF-8 form.
    if (code >= 0x20 && code != 0x7F && code < 0x110000 && !(code >= 0xD800 && code < 0xE000)) {
        std::string utf8;
        if (StringUtils::UTF32ToUTF8(std::u32string(1, static_cast<char32_t>(code)), utf8))
            named += " '" + utf8 + "'";
    }
    return named;
}

// A refusal of the load in progress (one of its own outside any).
void refuseText(const std::string& line)
{
    LoadBudget::Use load;
    load->refuseOutright(line);
}

} // namespace

// Either handle can be null: the face until loadFace has opened it, the stroker when there is no
// outline or it could not be made.
struct FontFreeType::FaceHandles {
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
};

FontFreeType::FontFreeType(bool distanceField, float outlineSize) : _ft(new FaceHandles), _distanceField(distanceField)
{
    ++s_liveFonts;
    if (outlineSize > 0) {
        // Stored in scaled pixels, unlike _fontSize, which stays as the caller gave it. NaN fails
        // the test above and leaves the font without an outline.
        _outlineSize = outlineSize * contentScale();
        if (FT_Library lib = library()) {
            if (FT_Stroker_New(lib, &_ft->stroker) == 0) {
                // The stroker takes its radius in 1/64 pixel: an outline of 1.5 at scale 2 is 3
                // pixels, passed as 192.
                FT_Stroker_Set(_ft->stroker, static_cast<FT_Fixed>(_outlineSize * 64), FT_STROKER_LINECAP_ROUND,
                               FT_STROKER_LINEJOIN_ROUND, 0);
            } else {
                _ft->stroker = nullptr;
            }
        }
    }
}

// The order matters: the stroker and face go first, then this font's claim on the bytes the face
// was reading, and last the library if a shutdown is waiting.
FontFreeType::~FontFreeType()
{
    if (_ft->stroker)
        FT_Stroker_Done(_ft->stroker);
    if (_ft->face)
        FT_Done_Face(_ft->face);
    // Set only once loadFace has counted this font, so a font that failed earlier does not give
    // back a reference it never took.
    if (_holdsFontData) {
        auto& cache = fontDataCache();
        auto it = cache.find(_fontName);
        if (it != cache.end() && --it->second.references <= 0)
            cache.erase(it);
    }
    if (--s_liveFonts == 0 && s_shutdownPending)
        endLibrary();
}

FontFreeType* FontFreeType::create(const std::string& fontName, float fontSize, GlyphSet glyphs,
                                   const char* customGlyphs, bool distanceField, float outlineSize)
{
    DirectorHooks::add(DirectorHooks::Phase::RESET, DirectorHooks::FONT_LIBRARY, "font library",
                       &FontFreeType::shutdownLibrary);
    // Keeps the constructor's conversion of the outline to 1/64 pixels within range. A NaN passes
    // here and is treated as no outline.
    if (outlineSize * contentScale() > kLargestPixels) {
        log("FontFreeType: %s cannot be outlined by %g", fontName.c_str(), outlineSize);
        return nullptr;
    }
    // A size whose em square, with its outline and spread, no atlas page can
    // hold is refused before the file is read: none of its glyphs would fit.
    const float outline = outlineSize > 0 ? outlineSize : 0; // NaN and negatives draw none
    // For size 20 and outline 1.5 at scale 2 without a distance field, the cell is 40 + 2 * 3 + 0
    // = 46 pixels. A NaN or negative font size counts as 0 here and is refused later by loadFace.
    const float cell = std::ceil((fontSize > 0 ? fontSize : 0) * contentScale()) +
                       2 * std::ceil(outline * contentScale()) + fieldPadding(distanceField && outline <= 0);
    // Written as a negated comparison so that a NaN cell is refused too. It comes first because
    // the casts to int need a value known to be in range.
    if (!(cell <= FontAtlas::PAGE_HEIGHT) || !FontAtlas::fitsAPage(static_cast<int>(cell), static_cast<int>(cell))) {
        refuseText(describeFont(fontName, fontSize, outline) + ": its glyphs would pass the " +
                   std::to_string(FontAtlas::PAGE_WIDTH) + " x " + std::to_string(FontAtlas::PAGE_HEIGHT) +
                   " pixels of a glyph page; the text keeps its font");
        return nullptr;
    }
    auto* font = new (std::nothrow) FontFreeType(distanceField, outlineSize);
    if (!font)
        return nullptr;
    font->_glyphSet = glyphs;
    if (glyphs == GlyphSet::GLYPHS_CUSTOM && customGlyphs)
        font->_customGlyphs = customGlyphs;
    // On failure the destructor undoes whatever part of the load was done, including the reference
    // on the font bytes.
    if (!font->loadFace(fontName, fontSize)) {
        delete font;
        return nullptr;
    }
    return font;
}

void FontFreeType::shutdownLibrary()
{
    // A face lives on the library and on the shared bytes: while a font is
    // alive both stay, and the last font's destructor ends them.
    if (s_liveFonts > 0)
        s_shutdownPending = true;
    else
        endLibrary();
}

std::size_t FontFreeType::cachedFontDataCount()
{
    return fontDataCache().size();
}

// Divides the content scale back out of the outline, so the text shows the size the caller asked
// for: at scale 2 an outline of 2 is stored as 4 and described as 2.
std::string FontFreeType::describe() const
{
    return describeFont(_fontName, _fontSize, _outlineSize / contentScale());
}

// Finds or reads the file's bytes, opens a face on them, picks a character map and sets the size.
// Returning false can leave the font partly set up; create then deletes it.
bool FontFreeType::loadFace(const std::string& fontName, float fontSize)
{
    _fontName = fontName;
    _fontSize = fontSize;
    auto& cache = fontDataCache();
    auto it = cache.find(fontName);
    if (it == cache.end()) {
        // Read in a load of its own: a font file brings no room for what its
        // glyphs make (a few hundred bytes of outline draw a page at large
        // sizes). Its bytes count against the load that asked for it.
        Data bytes;
        {
            LoadBudget::Use own(std::make_shared<LoadBudget>());
            bytes = FileUtils::getInstance()->getDataFromFile(fontName);
        }
        if (bytes.isNull()) {
            log("FontFreeType: cannot read font file %s", fontName.c_str());
            return false;
        }
        LoadBudget::Use load;
        // The budget is asked before the bytes enter the cache, so a refused file leaves no entry
        // behind.
        if (!load->take(LoadBudget::Kind::Bytes, static_cast<std::uint64_t>(bytes.getSize()), fontName))
            return false;
        // Elements of an unordered_map keep their address when it grows, so adding a font does not
        // disturb entries that other faces depend on.
        it = cache.emplace(fontName, FontData{std::move(bytes), 0}).first;
    }
    // Count and flag change together, before the steps that can still fail, so that the destructor
    // gives the reference back after any later failure.
    ++it->second.references;
    _holdsFontData = true;

    FT_Library lib = library();
    if (!lib)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, it->second.bytes.getBytes(), static_cast<FT_Long>(it->second.bytes.getSize()), 0,
                           &face) != 0) {
        log("FontFreeType: %s is not a font FreeType can read", fontName.c_str());
        return false;
    }
    _ft->face = face;
    // Without a Unicode map, the first map with a known encoding is used, and _encoding records
    // which. Character codes are then looked up in that encoding.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        FT_CharMap found = nullptr;
        for (int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding != FT_ENCODING_NONE) {
                found = face->charmaps[i];
                break;
            }
        }
        if (!found || FT_Select_Charmap(face, found->encoding) != 0) {
            log("FontFreeType: %s has no usable character map", fontName.c_str());
            return false;
        }
        _encoding = found->encoding;
    }
    const float pixels = fontSize * contentScale();
    // Converts to 1/64 pixel: size 24 at scale 2 is 48 pixels, or 3072. NaN, non-positive and too
    // large sizes become 0, as does anything under 1/64 pixel, and all of them fail the next test.
    const FT_F26Dot6 size = pixels > 0 && pixels <= kLargestPixels ? static_cast<FT_F26Dot6>(pixels * 64.0f) : 0;
    // At 72 dots per inch one point is one pixel, so the size can be given in pixels.
    if (size <= 0 || FT_Set_Char_Size(face, size, size, 72, 72) != 0) {
        log("FontFreeType: %s cannot be sized to %g", fontName.c_str(), fontSize);
        return false;
    }
    _lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    return true;
}

// Creates the atlas once; later calls return the same one. This matters for ownership too, since
// autorelease must give up the creator's reference a single time.
FontAtlas* FontFreeType::createAtlas()
{
    if (_atlas)
        return _atlas;
    _atlas = new (std::nothrow) FontAtlas(this);
    if (!_atlas)
        return nullptr;
    // A dynamic set starts with no prepared letters; the other sets are handed to the atlas up
    // front.
    if (_glyphSet != GlyphSet::GLYPHS_DYNAMIC) {
        std::u16string utf16;
        if (StringUtils::UTF8ToUTF16(glyphSetText(_glyphSet, _customGlyphs), utf16))
            _atlas->prepareLetters(utf16);
    }
    // The atlas retained this font; it becomes the only owner.
    autorelease();
    return _atlas;
}

int FontFreeType::ascender() const
{
    return _ft->face ? static_cast<int>(_ft->face->size->metrics.ascender >> 6) : 0;
}

// Needs a loaded face, which kerningForText checks before calling. Pairs with a character the face
// lacks give 0. The result is cut to whole pixels, rounding down: -128 in 1/64 units gives -2, and
// -100 also gives -2.
int FontFreeType::kerningForPair(char16_t first, char16_t second) const
{
    FT_Face face = _ft->face;
    const FT_UInt a = FT_Get_Char_Index(face, first);
    const FT_UInt b = FT_Get_Char_Index(face, second);
    if (!a || !b)
        return 0;
    FT_Vector kerning;
    if (FT_Get_Kerning(face, a, b, FT_KERNING_DEFAULT, &kerning) != 0)
        return 0;
    return static_cast<int>(kerning.x >> 6);
}

std::vector<int> FontFreeType::kerningForText(const std::u16string& text) const
{
    if (!_ft->face || text.empty())
        return {};
    // Entry i is the adjustment between characters i - 1 and i, so entry 0 stays 0. For "AVA",
    // entry 1 belongs to "AV" and entry 2 to "VA".
    std::vector<int> table(text.size(), 0);
    if (FT_HAS_KERNING(_ft->face)) {
        for (std::size_t i = 1; i < text.size(); ++i)
            table[i] = kerningForPair(text[i - 1], text[i]);
    }
    return table;
}

// Returns an empty glyph when the character is missing or fails to load or render. Without an
// outline, the bitmap points into the face's glyph slot and lasts only until the next load on this
// face, so it must be used before another character is requested. With an outline, the glyph owns
// its pixels.
FontFreeType::Glyph FontFreeType::glyphBitmap(std::uint32_t code) const
{
    Glyph glyph;
    FT_Face face = _ft->face;
    if (!face)
        return glyph;
    // A character outside the face would load the face's placeholder box.
    if (FT_Get_Char_Index(face, code) == 0)
        return glyph;
    FT_Int32 flags = FT_LOAD_NO_AUTOHINT;
    // Hinting would snap the shape to the pixel grid of this one size; a distance field is built
    // from the unsnapped shape.
    if (_distanceField)
        flags |= FT_LOAD_NO_HINTING;
    if (FT_Load_Char(face, code, flags) != 0)
        return glyph;
    const FT_GlyphSlot slot = face->glyph;
    // Checked between loading and rendering, so an oversized glyph never gets a bitmap. Its
    // advance is kept, and the text after it stays in place.
    if (!measuredGlyphFits(code)) {
        glyph.advance = static_cast<int>(slot->metrics.horiAdvance >> 6);
        return glyph;
    }
    // A glyph that came as an embedded bitmap is already rendered.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return glyph;
    // FreeType measures upward from the baseline while the rect runs downward, hence the sign
    // change: a top bearing of 1280, or 20 pixels, gives y = -20.
    glyph.rect = Rect(static_cast<float>(slot->metrics.horiBearingX >> 6),
                      static_cast<float>(-(slot->metrics.horiBearingY >> 6)),
                      static_cast<float>(slot->metrics.width >> 6), static_cast<float>(slot->metrics.height >> 6));
    glyph.advance = static_cast<int>(slot->metrics.horiAdvance >> 6);
    glyph.width = static_cast<int>(slot->bitmap.width);
    glyph.height = static_cast<int>(slot->bitmap.rows);
    glyph.bitmap = slot->bitmap.buffer;
    // Only tightly packed 8-bit coverage is used as it is.
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || slot->bitmap.pitch != static_cast<int>(slot->bitmap.width)) {
        glyph.bitmap = nullptr;
        glyph.width = glyph.height = 0;
    }
    if (_outlineSize <= 0 || !_ft->stroker)
        return glyph;

    // Outline road: the stroked border and the glyph blended into one image
    // of two-byte pixels (outline coverage, glyph coverage).
    std::vector<unsigned char> copy(glyph.bitmap, glyph.bitmap + glyph.width * glyph.height);
    const int glyphW = glyph.width;
    const int glyphH = glyph.height;
    long box[4];
    // A glyph with nothing to stroke (a space) still moves the pen.
    Glyph bare;
    bare.advance = glyph.advance;
    // This loads the character again into the same slot, replacing the bitmap that glyph.bitmap
    // points to. The coverage must therefore be copied beforehand.
    std::unique_ptr<unsigned char[]> outline = outlineBitmap(code, box);
    if (!outline)
        return bare;
    // Back to upward coordinates, to match the stroker's box: with y = -20 and 24 rows, the glyph
    // spans from -4 to 20.
    const long glyphMinX = static_cast<long>(glyph.rect.origin.x);
    const long glyphMaxY = static_cast<long>(-glyph.rect.origin.y);
    const long glyphMaxX = glyphMinX + glyphW;
    const long glyphMinY = -glyphH - static_cast<long>(glyph.rect.origin.y);
    const long outMinX = box[0] >> 6, outMinY = box[1] >> 6, outMaxX = box[2] >> 6, outMaxY = box[3] >> 6;
    const long outW = outMaxX - outMinX, outH = outMaxY - outMinY;

    // The blended image covers the union of both boxes. A glyph from x = 1 to 11 and a border from
    // -1 to 13 give minX = -1 and a width of 14.
    const long minX = std::min(glyphMinX, outMinX);
    const long maxY = std::max(glyphMaxY, outMaxY);
    const long blendW = std::max(glyphMaxX, outMaxX) - minX;
    const long blendH = maxY - std::min(glyphMinY, outMinY);
    if (blendW <= 0 || blendH <= 0 || blendW > 4096 || blendH > 4096)
        return bare;
    // The trailing parentheses zero the buffer, so pixels that neither image covers stay empty in
    // both channels.
    std::unique_ptr<unsigned char[]> blended(new (std::nothrow) unsigned char[blendW * blendH * 2]());
    if (!blended)
        return bare;
    // Rows run from the top down, so vertical offsets are measured from maxY: a border top at 22
    // and a glyph top at 20 start the glyph at row 2.
    const long px = outMinX - minX, py = maxY - outMaxY;
    for (long y = 0; y < outH; ++y)
        for (long x = 0; x < outW; ++x)
            blended[((py + y) * blendW + px + x) * 2] = outline[y * outW + x];
    const long gx = glyphMinX - minX, gy = maxY - glyphMaxY;
    for (long y = 0; y < glyphH; ++y)
        for (long x = 0; x < glyphW; ++x)
            blended[((gy + y) * blendW + gx + x) * 2 + 1] = copy[y * glyphW + x];

    glyph.rect.origin.x = static_cast<float>(minX);
    // The cell is moved down by the outline size: with maxY = 22 and an outline of 2, y is -20,
    // the top of the glyph without its border. The x origin gets no such shift.
    glyph.rect.origin.y = static_cast<float>(-maxY) + _outlineSize;
    glyph.rect.size = Size(static_cast<float>(blendW), static_cast<float>(blendH));
    glyph.width = static_cast<int>(blendW);
    glyph.height = static_cast<int>(blendH);
    glyph.owned = std::move(blended);
    // Taken after the move, since blended no longer holds the buffer. The glyph now owns its
    // pixels and does not depend on the slot.
    glyph.bitmap = glyph.owned.get();
    return glyph;
}

// Measures whatever the slot holds, so the character must have been loaded just before; code
// serves only to name it in the refusal.
bool FontFreeType::measuredGlyphFits(std::uint32_t code) const
{
    const FT_GlyphSlot slot = _ft->face->glyph;
    long width = 0, rows = 0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The renderer covers the control box out to whole pixels.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Rounds the right edge up and the left edge down: from -10 to 650 in 1/64 pixel gives 11
        // - (-1) = 12 pixels.
        width = ((box.xMax + 63) >> 6) - (box.xMin >> 6);
        rows = ((box.yMax + 63) >> 6) - (box.yMin >> 6);
    } else {
        width = static_cast<long>(slot->bitmap.width);
        rows = static_cast<long>(slot->bitmap.rows);
    }
    if (_outlineSize > 0) {
        // Both sides of the border plus two spare pixels: an outline of 1.5 adds 2 * 2 + 2 = 6.
        const long border = 2 * static_cast<long>(std::ceil(_outlineSize)) + 2;
        width += border;
        rows += border;
    }
    const long padding = fieldPadding(_distanceField);
    // The comparisons in long come first, so the casts to int see only values no larger than a
    // page.
    if (width + padding <= FontAtlas::PAGE_WIDTH && rows + padding <= FontAtlas::PAGE_HEIGHT &&
        FontAtlas::fitsAPage(static_cast<int>(width + padding), static_cast<int>(rows + padding)))
        return true;
    refuseText(describe() + ": the glyph of " + characterText(code) + " is " + std::to_string(width) + " x " +
               std::to_string(rows) + " pixels, more than a " + std::to_string(FontAtlas::PAGE_WIDTH) + " x " +
               std::to_string(FontAtlas::PAGE_HEIGHT) + " glyph page holds; it is left out");
    return false;
}

// Renders the stroked shape as tightly packed 8-bit coverage, top row first. The box is in 1/64
// pixel as xMin, yMin, xMax, yMax, and is filled only when a bitmap is returned.
std::unique_ptr<unsigned char[]> FontFreeType::outlineBitmap(std::uint32_t code, long box[4]) const
{
    FT_Face face = _ft->face;
    // Embedded bitmaps are turned off because only an outline can be stroked.
    if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        return nullptr;
    std::unique_ptr<unsigned char[]> result;
    // The 0 selects the outer border and the 1 frees the unstroked copy, which is why the pointer
    // is passed by address. Filled, this border is the letter grown outward, not a thin ring.
    FT_Glyph_StrokeBorder(&glyph, _ft->stroker, 0, 1);
    if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
        FT_BBox bbox;
        // The box is rounded out to whole pixels, so the shifts below lose nothing.
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &bbox);
        const long width = (bbox.xMax - bbox.xMin) >> 6;
        const long rows = (bbox.yMax - bbox.yMin) >> 6;
        if (width > 0 && rows > 0 && width <= 4096 && rows <= 4096) {
            result.reset(new (std::nothrow) unsigned char[width * rows]());
            if (result) {
                FT_Bitmap bmp;
                FT_Bitmap_Init(&bmp);
                bmp.buffer = result.get();
                bmp.width = static_cast<unsigned>(width);
                bmp.rows = static_cast<unsigned>(rows);
                // A positive pitch means the buffer starts with the top row, the order in which
                // glyphBitmap reads it.
                bmp.pitch = static_cast<int>(width);
                bmp.pixel_mode = FT_PIXEL_MODE_GRAY;
                bmp.num_grays = 256;
                FT_Raster_Params params;
                std::memset(&params, 0, sizeof(params));
                params.source = outline;
                params.target = &bmp;
                params.flags = FT_RASTER_FLAG_AA;
                // The raster draws from the bitmap's origin, so the shape's lower left corner is
                // moved there. The box keeps the original position for the caller.
                FT_Outline_Translate(outline, -bbox.xMin, -bbox.yMin);
                FT_Outline_Render(s_library, outline, &params);
                box[0] = bbox.xMin;
                box[1] = bbox.yMin;
                box[2] = bbox.xMax;
                box[3] = bbox.yMax;
            }
        }
    }
    // FT_Get_Glyph made a separate copy that this function owns, so it is released whether or not
    // a bitmap was made.
    FT_Done_Glyph(glyph);
    return result;
}

// The result is larger than the input by DISTANCE_MAP_SPREAD on each side, which leaves room for
// the field to fade outside the glyph. Distances to the shape and to its inverse are combined into
// one signed value per pixel.
std::unique_ptr<unsigned char[]> FontFreeType::buildDistanceMap(const unsigned char* bitmap, int width, int height)
{
    const int spread = DISTANCE_MAP_SPREAD;
    const int w = width + 2 * spread;
    const int h = height + 2 * spread;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    std::vector<double> field(n, 0.0), inverse(n), gx(n), gy(n), outside(n), inside(n);
    std::vector<std::int16_t> ox(n), oy(n);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            field[(y + spread) * w + x + spread] = bitmap[y * width + x] / 255.0;
    // The gradient and offset buffers serve both passes, so the gradients are cleared each time.
    // Negative distances are raised to 0.
    auto transform = [&](const std::vector<double>& coverage, std::vector<double>& out) {
        std::fill(gx.begin(), gx.end(), 0.0);
        std::fill(gy.begin(), gy.end(), 0.0);
        computeEdgeGradient(coverage.data(), w, h, gx.data(), gy.data());
        antialiasedDistanceTransform(coverage.data(), gx.data(), gy.data(), w, h, ox.data(), oy.data(), out.data());
        for (double& d : out)
            d = std::max(0.0, d);
    };
    transform(field, outside);
    for (std::size_t i = 0; i < n; ++i)
        inverse[i] = 1.0 - field[i];
    transform(inverse, inside);
    std::unique_ptr<unsigned char[]> map(new unsigned char[n]);
    for (std::size_t i = 0; i < n; ++i) {
        // The edge lies at 128 and each pixel of distance is worth 16 levels: 3 pixels outside
        // gives 80, 4 pixels inside gives 192. From 8 pixels outside the value is 0, and 8 pixels
        // inside is clamped to 255.
        const double value = 128.0 - 16.0 * (outside[i] - inside[i]);
        map[i] = static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
    }
    return map;
}

// Here x, y is the top left corner of the whole cell, and pageWidth counts pixels, not bytes. The
// caller must have placed the cell so that it lies within the page.
void FontFreeType::renderGlyphAt(unsigned char* page, int pageWidth, int x, int y, const Glyph& glyph) const
{
    if (_distanceField) {
        std::unique_ptr<unsigned char[]> map = buildDistanceMap(glyph.bitmap, glyph.width, glyph.height);
        // The cell includes the spread, so the glyph itself begins DISTANCE_MAP_SPREAD pixels
        // right of and below x, y.
        const int w = glyph.width + 2 * DISTANCE_MAP_SPREAD;
        const int h = glyph.height + 2 * DISTANCE_MAP_SPREAD;
        for (int row = 0; row < h; ++row)
            std::memcpy(page + (y + row) * pageWidth + x, map.get() + row * w, w);
    } else if (_outlineSize > 0) {
        // Outlined pages hold two bytes per pixel, so offsets and row lengths are doubled.
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(page + ((y + row) * pageWidth + x) * 2, glyph.bitmap + row * glyph.width * 2, glyph.width * 2);
    } else {
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(page + (y + row) * pageWidth + x, glyph.bitmap + row * glyph.width, glyph.width);
    }
}

} // namespace ge
