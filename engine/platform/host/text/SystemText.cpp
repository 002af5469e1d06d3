// The system-font text renderer behind Device::getTextureDataForText: faces
// found through fontconfig, line layout with wrapping and shrink-to-fit, and
// drawing with FreeType into an RGBA bitmap.
#include "engine/platform/Device.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/platform/FontDefinition.h"
#include "engine/platform/host/text/FontLookup.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace ge {

namespace {

struct FontFile {
    std::string path;
    int index = 0;
};

// FreeType faces found through fontconfig, opened once per process.
class FontLibrary {
public:
    static FontLibrary& instance()
    {
        static FontLibrary library;
        return library;
    }
    std::mutex& mutex() { return _mutex; }

    // The face of the family the system knows by exactly that name, or null.
    FT_Face faceForFamily(const std::string& family)
    {
        if (family.empty())
            return nullptr;
        auto cached = _families.find(family);
        if (cached != _families.end())
            return cached->second;
        FontFile file;
        FT_Face face = nullptr;
        if (match(family.c_str(), nullptr, true, &file))
            face = open(file);
        _families[family] = face;
        return face;
    }

    // The system font: a sans-serif face that also covers Chinese.
    FT_Face systemFace()
    {
        if (!_systemFace) {
            FontFile file;
            if (match("sans-serif", "zh-cn", false, &file))
                _systemFace = open(file);
        }
        return _systemFace;
    }

private:
    FontLibrary()
    {
        if (FT_Init_FreeType(&_library) != 0)
            _library = nullptr;
    }

    static bool match(const char* family, const char* lang, bool exactFamily, FontFile* out)
    {
        if (!FcInit())
            return false;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        if (lang)
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!found)
            return false;
        bool ok = !exactFamily;
        FcChar8* name = nullptr;
        for (int i = 0; exactFamily && FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0)
                ok = true;
        FcChar8* path = nullptr;
        int index = 0;
        if (ok && FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch) {
            FcPatternGetInteger(found, FC_INDEX, 0, &index);
            out->path = reinterpret_cast<const char*>(path);
            out->index = index;
        } else {
            ok = false;
        }
        FcPatternDestroy(found);
        return ok;
    }

    FT_Face open(const FontFile& file)
    {
        const std::string key = file.path + "#" + std::to_string(file.index);
        auto it = _faces.find(key);
        if (it != _faces.end())
            return it->second;
        FT_Face face = nullptr;
        if (!_library || FT_New_Face(_library, file.path.c_str(), file.index, &face) != 0)
            face = nullptr;
        _faces[key] = face;
        return face;
    }

    std::mutex _mutex;
    FT_Library _library = nullptr;
    std::map<std::string, FT_Face> _faces;
    std::map<std::string, FT_Face> _families;
    FT_Face _systemFace = nullptr;
};

bool decodeUtf8(const char* text, std::u32string* out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        char32_t cp;
        int extra;
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            return false;
        }
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (*p & 0x3F);
        }
        out->push_back(cp);
    }
    return true;
}

bool isWide(char32_t cp)
{
    return cp >= 0x2E80;
}

struct Glyph {
    FT_Face face;
    FT_UInt index;
    float advance;
    char32_t cp;
};

struct Line {
    std::vector<Glyph> glyphs;
    float width = 0; // trailing spaces excluded where the line wraps
};

struct Layout {
    std::vector<Line> lines;
    int width = 0;
    int height = 0;
    float ascender = 0;
    float lineHeight = 0;
};

// The primary face and the system face behind it for missing glyphs.
struct FontChain {
    FT_Face primary;
    FT_Face fallback;

    bool setSize(int size) const
    {
        if (size <= 0)
            return false;
        bool ok = FT_Set_Pixel_Sizes(primary, 0, static_cast<FT_UInt>(size)) == 0;
        if (fallback && fallback != primary)
            ok = FT_Set_Pixel_Sizes(fallback, 0, static_cast<FT_UInt>(size)) == 0 && ok;
        return ok;
    }
    Glyph glyph(char32_t cp) const
    {
        FT_Face face = primary;
        FT_UInt index = FT_Get_Char_Index(primary, cp);
        if (!index && fallback) {
            const FT_UInt other = FT_Get_Char_Index(fallback, cp);
            if (other) {
                face = fallback;
                index = other;
            }
        }
        float advance = 0;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0)
            advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
        return {face, index, advance, cp};
    }
};

// A line that ends the text or a paragraph keeps its trailing spaces in its
// width (text set piece by piece, as rich text is, depends on them); one
// broken by wrapping does not, so wrapped lines align on their last word.
void finishLine(Line& line, bool wrapped)
{
    float width = 0, full = 0;
    for (const Glyph& g : line.glyphs) {
        full += g.advance;
        if (g.cp != ' ' || !wrapped)
            width = full;
    }
    line.width = width;
}

// Lines of the text at the size; maxWidth <= 0 means no wrapping. Breaks
// fall after spaces and around wide (CJK) characters; a word wider than the
// line is broken between characters.
Layout layoutText(const std::u32string& text, const FontChain& fonts, int size, float maxWidth)
{
    Layout layout;
    if (!fonts.setSize(size))
        return layout;
    const FT_Size_Metrics& m = fonts.primary->size->metrics;
    layout.ascender = std::ceil(static_cast<float>(m.ascender) / 64.0f);
    const float descender = std::floor(static_cast<float>(m.descender) / 64.0f);
    layout.lineHeight = std::max(std::ceil(static_cast<float>(m.height) / 64.0f), layout.ascender - descender);

    // Tokens: a run of narrow non-space characters, one space, one wide character, or a newline.
    std::vector<std::vector<Glyph>> tokens;
    for (char32_t cp : text) {
        if (cp == '\n' || cp == ' ' || isWide(cp) || tokens.empty() || tokens.back().empty() ||
            tokens.back().back().cp == ' ' || tokens.back().back().cp == '\n' || isWide(tokens.back().back().cp))
            tokens.emplace_back();
        tokens.back().push_back(cp == '\n' ? Glyph{nullptr, 0, 0, cp} : fonts.glyph(cp));
    }

    layout.lines.emplace_back();
    float lineWidth = 0;
    auto newLine = [&](bool wrapped) {
        finishLine(layout.lines.back(), wrapped);
        layout.lines.emplace_back();
        lineWidth = 0;
    };
    for (const auto& token : tokens) {
        if (token[0].cp == '\n') {
            newLine(false);
            continue;
        }
        float tokenWidth = 0;
        for (const Glyph& g : token)
            tokenWidth += g.advance;
        const bool wraps = maxWidth > 0;
        if (wraps && token[0].cp == ' ' && !layout.lines.back().glyphs.empty() && lineWidth + tokenWidth > maxWidth)
            continue; // a space at a wrap point disappears
        if (wraps && !layout.lines.back().glyphs.empty() && lineWidth + tokenWidth > maxWidth)
            newLine(true);
        for (const Glyph& g : token) {
            if (wraps && !layout.lines.back().glyphs.empty() && lineWidth + g.advance > maxWidth)
                newLine(true);
            layout.lines.back().glyphs.push_back(g);
            lineWidth += g.advance;
        }
    }
    finishLine(layout.lines.back(), false);

    float width = 0;
    for (const Line& line : layout.lines)
        width = std::max(width, line.width);
    layout.width = wholeNumber(std::ceil(width), 0);
    layout.height = wholeNumber(std::ceil(layout.lineHeight * static_cast<float>(layout.lines.size())), 0);
    return layout;
}

// A text bitmap beyond this side could not be made a texture; it is refused
// before its buffer is allocated.
constexpr int kLargestSide = 8192;

// A dimension truncated to a whole number of pixels; 0 (not given) for
// negative and NaN, and just past the largest side for what is beyond it.
float bitmapSide(float dimension)
{
    if (!(dimension > 0))
        return 0;
    return std::min(std::trunc(dimension), static_cast<float>(kLargestSide + 1));
}

// The largest side of a text bitmap: the driver's largest texture, once
// known, within kLargestSide.
int driverLargestSide()
{
    const int driver = Configuration::getInstance()->getMaxTextureSize();
    return driver > 0 ? std::min(driver, kLargestSide) : kLargestSide;
}

struct Fit {
    Layout layout;
    int fontSize;
};

// Shrinks the size until the text fits the limits; a zero limit is taken
// from the first size that measures.
Fit shrinkToFit(const std::u32string& text, const FontChain& fonts, int fontSize, bool wrap, float limitWidth,
                float limitHeight)
{
    Fit fit{Layout(), fontSize};
    int current = fontSize + 1;
    float measuredW = limitWidth + 1, measuredH = limitHeight + 1;
    while (measuredW > limitWidth || measuredH > limitHeight) {
        const int next = current - 1;
        if (next < 0)
            break;
        Layout layout = layoutText(text, fonts, next, wrap ? limitWidth : 0);
        current = next;
        if (layout.width > 0 && layout.height > 0) {
            measuredW = static_cast<float>(layout.width);
            measuredH = static_cast<float>(layout.height);
            fit.layout = std::move(layout);
            fit.fontSize = current;
            if (limitWidth == 0)
                limitWidth = measuredW;
            if (limitHeight == 0)
                limitHeight = measuredH;
        }
        if (next == 0)
            break;
    }
    return fit;
}

struct Colour {
    float r, g, b, a; // 0..1, not premultiplied
};

struct Canvas {
    unsigned char* pixels;
    int width, height;
    int clipX0, clipY0, clipX1, clipY1; // the text rectangle

    // Fills a glyph's outline, its origin at penX on the baseline, into the
    // text rectangle. Only the part inside the rectangle is rasterized: a
    // glyph stroked far wider than the text (an outline of any width) costs
    // no more memory than the rectangle already charged.
    void fill(FT_Outline& outline, float penX, int baseline, const Colour& c, FT_Library library)
    {
        FT_BBox box;
        FT_Outline_Get_CBox(&outline, &box);
        // Clamped as floats first: a stroked box may pass what an int holds.
        const auto within = [](float v, int lo, int hi) {
            return static_cast<int>(std::clamp(v, static_cast<float>(lo), static_cast<float>(hi)));
        };
        const auto base = static_cast<float>(baseline);
        const int x0 = within(std::floor(penX + box.xMin / 64.0f), clipX0, clipX1);
        const int x1 = within(std::ceil(penX + box.xMax / 64.0f), clipX0, clipX1);
        const int y0 = within(base - std::ceil(box.yMax / 64.0f), clipY0, clipY1);
        const int y1 = within(base - std::floor(box.yMin / 64.0f), clipY0, clipY1);
        if (x0 >= x1 || y0 >= y1)
            return;
        const auto w = static_cast<unsigned>(x1 - x0), h = static_cast<unsigned>(y1 - y0);
        std::vector<unsigned char> coverage(static_cast<std::size_t>(w) * h);
        FT_Bitmap target{};
        target.width = w;
        target.rows = h;
        target.pitch = static_cast<int>(w);
        target.buffer = coverage.data();
        target.num_grays = 256;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        // The target's bottom-left corner becomes the outline's origin (its
        // rows run downwards, the outline's y upwards).
        FT_Outline_Translate(&outline, static_cast<FT_Pos>(std::lround((penX - static_cast<float>(x0)) * 64.0f)),
                             static_cast<FT_Pos>(y1 - baseline) * 64);
        if (FT_Outline_Get_Bitmap(library, &outline, &target) != 0)
            return;
        blend(coverage, w, h, x0, y0, c);
    }

private:
    void blend(const std::vector<unsigned char>& coverage, unsigned w, unsigned h, int left, int top, const Colour& c)
    {
        for (unsigned row = 0; row < h; ++row) {
            for (unsigned col = 0; col < w; ++col) {
                const float cover = coverage[static_cast<std::size_t>(row) * w + col] / 255.0f;
                if (cover <= 0)
                    continue;
                const float sa = c.a * cover;
                unsigned char* px =
                    pixels + (static_cast<std::size_t>(top + static_cast<int>(row)) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(left + static_cast<int>(col))) *
                                 4;
                const float keep = 1.0f - sa;
                px[0] = static_cast<unsigned char>(std::lround(c.r * sa * 255.0f + px[0] * keep));
                px[1] = static_cast<unsigned char>(std::lround(c.g * sa * 255.0f + px[1] * keep));
                px[2] = static_cast<unsigned char>(std::lround(c.b * sa * 255.0f + px[2] * keep));
                px[3] = static_cast<unsigned char>(std::lround(sa * 255.0f + px[3] * keep));
            }
        }
    }
};

// Draws the laid-out lines into the text rectangle at (x0, y0) of the
// given size; strokeWidth > 0 draws outlines of that width instead of fills.
void drawLayout(Canvas& canvas, const Layout& layout, const FontChain& fonts, int fontSize, int halign, float x0,
                float y0, float textWidth, const Colour& colour, float strokeWidth, FT_Library library)
{
    if (!fonts.setSize(fontSize))
        return;
    FT_Stroker stroker = nullptr;
    if (strokeWidth > 0) {
        if (FT_Stroker_New(library, &stroker) != 0)
            return;
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(strokeWidth * 0.5f * 64.0f), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    }
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const Line& line = layout.lines[i];
        float pen = x0;
        if (halign == 2)
            pen += textWidth - line.width;
        else if (halign == 3)
            pen += (textWidth - line.width) * 0.5f;
        const int baseline =
            static_cast<int>(std::lround(y0 + layout.ascender + layout.lineHeight * static_cast<float>(i)));
        for (const Glyph& g : line.glyphs) {
            FT_Glyph glyph = nullptr;
            if (g.cp != ' ' && FT_Load_Glyph(g.face, g.index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0 &&
                FT_Get_Glyph(g.face->glyph, &glyph) == 0) {
                if (stroker)
                    FT_Glyph_Stroke(&glyph, stroker, 1);
                if (glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                    canvas.fill(reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, pen, baseline, colour, library);
                FT_Done_Glyph(glyph);
            }
            pen += g.advance;
        }
    }
    if (stroker)
        FT_Stroker_Done(stroker);
}

FT_Library freetypeOf(FT_Face face)
{
    return face->glyph->library;
}

} // namespace

namespace host {

bool hasFontFamily(const std::string& family)
{
    FontLibrary& library = FontLibrary::instance();
    std::lock_guard<std::mutex> lock(library.mutex());
    return library.faceForFamily(family) != nullptr;
}

std::string fontFamilyOf(const std::string& fontName)
{
    const std::size_t slash = fontName.find_last_of("/\\");
    std::string name = slash == std::string::npos ? fontName : fontName.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

const char* systemFontFamily()
{
    return "sans-serif";
}

} // namespace host

Data Device::getTextureDataForText(const char* text, const FontDefinition& def, TextAlign align, int& width,
                                   int& height, bool& hasPremultipliedAlpha)
{
    Data result;
    if (!text)
        return result;
    std::u32string codepoints;
    if (!decodeUtf8(text, &codepoints))
        return result;

    FontLibrary& library = FontLibrary::instance();
    std::lock_guard<std::mutex> lock(library.mutex());
    FT_Face system = library.systemFace();
    FT_Face primary = library.faceForFamily(host::fontFamilyOf(def._fontName));
    if (!primary)
        primary = system;
    if (!primary)
        return result;
    const FontChain fonts{primary, system};

    const int halign = static_cast<int>(align) & 0x0F;
    const int valign = (static_cast<int>(align) >> 4) & 0x0F;
    const float dimW = bitmapSide(def._dimensions.width);
    const float dimH = bitmapSide(def._dimensions.height);

    // A font larger than the largest bitmap has lines too tall for it.
    int fontSize = def._fontSize;
    if (fontSize > kLargestSide)
        return result;
    Layout layout;
    if (def._overflow == FontDefinition::OVERFLOW_SHRINK) {
        Fit fit = shrinkToFit(codepoints, fonts, fontSize, def._enableWrap, dimW, dimH);
        layout = std::move(fit.layout);
        fontSize = fit.fontSize;
    } else {
        float constraintW = dimW;
        if (def._overflow == FontDefinition::OVERFLOW_CLAMP && !def._enableWrap)
            constraintW = 0;
        layout = layoutText(codepoints, fonts, fontSize, constraintW);
    }
    if (layout.width <= 0 || layout.height <= 0)
        return result;

    const int bitmapW = dimW > 0 ? static_cast<int>(dimW) : layout.width;
    const int bitmapH = dimH > 0 ? static_cast<int>(dimH) : layout.height;
    // The area is measured before it is drawn: it must make one texture the
    // driver takes, and it belongs to the load in progress (a layout's
    // label) or to one of its own, with its texture copy.
    const std::string label = "the system font label '" + def._fontName + "' at " + std::to_string(fontSize) +
                              " px of " + std::to_string(bitmapW) + " x " + std::to_string(bitmapH) + " pixels";
    LoadBudget::Use load;
    const int largest = driverLargestSide();
    if (bitmapW > largest || bitmapH > largest) {
        load->refuseOutright(label + " passes the largest texture side of " + std::to_string(largest) +
                             "; it is not drawn");
        return result;
    }
    if (!load->take(LoadBudget::Kind::Bytes, 2 * std::uint64_t(bitmapW) * std::uint64_t(bitmapH) * 4, label))
        return result;
    const float textW = static_cast<float>(layout.width);
    const float textH = static_cast<float>(layout.height);
    float startY = 0;
    if (valign == 3)
        startY = (static_cast<float>(bitmapH) - textH) * 0.5f;
    else if (valign == 2)
        startY = static_cast<float>(bitmapH) - textH;
    float startX = 0;
    if (halign == 2)
        startX = static_cast<float>(bitmapW) - textW;
    else if (halign == 3)
        startX = (static_cast<float>(bitmapW) - textW) * 0.5f;

    const std::size_t bytes = static_cast<std::size_t>(bitmapW) * static_cast<std::size_t>(bitmapH) * 4;
    auto* pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (!pixels)
        return result;
    Canvas canvas{pixels,
                  bitmapW,
                  bitmapH,
                  std::max(0, static_cast<int>(std::floor(startX))),
                  std::max(0, static_cast<int>(std::floor(startY))),
                  std::min(bitmapW, static_cast<int>(std::ceil(startX + textW))),
                  std::min(bitmapH, static_cast<int>(std::ceil(startY + textH)))};

    if (def._stroke._strokeEnabled && def._stroke._strokeSize > 0) {
        const Colour stroke{def._stroke._strokeColor.r / 255.0f, def._stroke._strokeColor.g / 255.0f,
                            def._stroke._strokeColor.b / 255.0f, def._stroke._strokeAlpha / 255.0f};
        drawLayout(canvas, layout, fonts, fontSize, halign, startX, startY, textW, stroke, def._stroke._strokeSize,
                   freetypeOf(primary));
    }
    const Colour fill{def._fontFillColor.r / 255.0f, def._fontFillColor.g / 255.0f, def._fontFillColor.b / 255.0f,
                      def._fontAlpha / 255.0f};
    drawLayout(canvas, layout, fonts, fontSize, halign, startX, startY, textW, fill, 0, freetypeOf(primary));

    result.adoptBuffer(pixels, static_cast<std::int64_t>(bytes));
    width = bitmapW;
    height = bitmapH;
    hasPremultipliedAlpha = true;
    return result;
}

} // namespace ge
