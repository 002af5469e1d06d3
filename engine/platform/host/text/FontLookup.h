#pragma once
// Font lookup of this host (fontconfig), shared by the text renderer and the
// native text controls.

#include <string>

namespace ge {
namespace host {

// True when the system has a font family of exactly this name.
bool hasFontFamily(const std::string& family);
// The family name a font file name stands for: its last path component
// without extension ("res/UI/msyh.ttf" gives "msyh").
std::string fontFamilyOf(const std::string& fontName);
// The family of the system font.
const char* systemFontFamily();

} // namespace host
} // namespace ge
