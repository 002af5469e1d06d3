#pragma once
// The font of a widget's title label: a platform font, a TrueType file or a
// bitmap font, chosen by whether the name is a file and what it ends in.
#include <cstdint>
#include <string>

namespace ge {

class Label;

namespace ui {

enum class TitleFontKind : std::int32_t {
    SYSTEM_FONT = 0,
    TTF_FILE = 1,
    BITMAP_FONT = 2
};

// Gives the label the named font at the size; the kind it now uses.
TitleFontKind applyTitleFontName(Label* label, const std::string& name, float size, TitleFontKind current);
// Gives the label's current font the size; false for a bitmap font, which keeps its own.
// A TrueType font is the named one, which a size the font refused never took.
bool applyTitleFontSize(Label* label, float size, TitleFontKind kind, const std::string& fontName);
std::string titleFontName(const Label* label, TitleFontKind kind);

} // namespace ui
} // namespace ge
