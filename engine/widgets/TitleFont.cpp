/*
 * Switches a label between platform, TrueType and bitmap fonts and reads the font back. The label
 * does not record the kind here: the caller keeps the returned value and passes it to the later
 * calls, so a stale kind would address the wrong font settings.
 */
#include "engine/widgets/TitleFont.h"

#include <algorithm>
#include <cctype>

#include "engine/foundation/FileUtils.h"
#include "engine/text/Label.h"

namespace ge {
namespace ui {

TitleFontKind applyTitleFontName(Label* label, const std::string& name, float size, TitleFontKind current)
{
    if (FileUtils::getInstance()->isFileExist(name)) {
        std::string lower = name;
        // Only the copy is lowered, so "Title.FNT" is recognised as a bitmap font while the label
        // still gets the name as written, which matters on case-sensitive file systems.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find(".fnt") != std::string::npos) {
            label->setBMFontFilePath(name, Vec2::ZERO);
            return TitleFontKind::BITMAP_FONT;
        }
        // Starting from the label's present config keeps its other settings; only path and size
        // change.
        TTFConfig config = label->getTTFConfig();
        config.fontFilePath = name;
        config.fontSize = size;
        label->setTTFConfig(config);
        return TitleFontKind::TTF_FILE;
    }
    label->setSystemFontName(name);
    if (current == TitleFontKind::TTF_FILE)
        label->requestSystemFontRefresh();
    label->setSystemFontSize(size);
    return TitleFontKind::SYSTEM_FONT;
}

bool applyTitleFontSize(Label* label, float size, TitleFontKind kind, const std::string& fontName)
{
    switch (kind) {
    case TitleFontKind::TTF_FILE: {
        TTFConfig config = label->getTTFConfig();
        // An empty name leaves the path already in the config.
        if (!fontName.empty())
            config.fontFilePath = fontName;
        config.fontSize = size;
        label->setTTFConfig(config);
        return true;
    }
    case TitleFontKind::SYSTEM_FONT: label->setSystemFontSize(size); return true;
    case TitleFontKind::BITMAP_FONT: return false;
    }
    // Reached only by a value outside the enum.
    return false;
}

std::string titleFontName(const Label* label, TitleFontKind kind)
{
    switch (kind) {
    case TitleFontKind::SYSTEM_FONT: return label->getSystemFontName();
    case TitleFontKind::TTF_FILE: return label->getTTFConfig().fontFilePath;
    case TitleFontKind::BITMAP_FONT: return label->getBMFontFilePath();
    }
    return std::string();
}

} // namespace ui
} // namespace ge
