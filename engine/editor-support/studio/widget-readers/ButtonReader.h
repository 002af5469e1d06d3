#pragma once
// Reads a button: its three state textures, nine-slicing and its title.
#include "engine/editor-support/studio/common/ReaderFields.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/widgets/Button.h"

namespace ge::studio {

class ButtonReader : public FieldWidgetReader<ui::Button, csb::ButtonOptions> {
    GE_STUDIO_FIELD_READER(ButtonReader);
};

} // namespace ge::studio
