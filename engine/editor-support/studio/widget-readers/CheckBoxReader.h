#pragma once
// Reads a check box: its five textures, the checked state and whether it is
// shown as enabled.
#include "engine/editor-support/studio/common/ReaderFields.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/widgets/CheckBox.h"

namespace ge::studio {

class CheckBoxReader : public FieldWidgetReader<ui::AbstractCheckButton, csb::CheckBoxOptions, ui::CheckBox> {
    GE_STUDIO_FIELD_READER(CheckBoxReader);
};

} // namespace ge::studio
