/*
 * Gives the menu item classes two functions that build their labels, and must run before items
 * that depend on them are created.
 */
#include "engine/text/MenuItemLabels.h"

#include "engine/scene/MenuItem.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"

namespace ge {

void installMenuItemLabelFactories()
{
    MenuItemFont::setLabelFactory([](const std::string& text, const std::string& fontName, float fontSize) -> Node* {
        return Label::createWithSystemFont(text, fontName, fontSize);
    });
    MenuItemAtlasFont::setLabelFactory([](const std::string& text, const std::string& charMapFile, int itemWidth,
                                          int itemHeight, char startCharMap) -> Node* {
        // Plain char may be signed, so a byte of 0xE0 could widen to -32; the cast keeps it at
        // 224.
        return LabelAtlas::create(text, charMapFile, itemWidth, itemHeight, static_cast<unsigned char>(startCharMap));
    });
}

} // namespace ge
