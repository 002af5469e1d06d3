#pragma once
// Reads a check box: its five textures and, from binary layouts, its
// selected and display states.
#include "engine/editor-support/studio/WidgetReader.h"

namespace ge::studio {

class CheckBoxReader : public WidgetReader {
    GE_STUDIO_WIDGET_READER(CheckBoxReader);
};

} // namespace ge::studio
