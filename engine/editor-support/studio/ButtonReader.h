#pragma once
// Reads a button: its three state textures, nine-slicing and its title.
#include "engine/editor-support/studio/WidgetReader.h"

namespace ge::studio {

class ButtonReader : public WidgetReader {
    GE_STUDIO_WIDGET_READER(ButtonReader);
};

} // namespace ge::studio
