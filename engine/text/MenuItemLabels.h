#pragma once
// Gives the menu's font items their labels: platform-text labels for font
// items, character-map labels for atlas-font items.

namespace ge {

void installMenuItemLabelFactories();

} // namespace ge
