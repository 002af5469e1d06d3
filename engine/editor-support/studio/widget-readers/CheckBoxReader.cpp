#include "engine/editor-support/studio/widget-readers/CheckBoxReader.h"

#include "engine/foundation/ObjectFactory.h"

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(CheckBoxReader)

namespace {

using Box = ui::AbstractCheckButton;
using O = csb::CheckBoxOptions;

// The enabled look follows the display state.
void applyDisplayState(Box& box, const FieldValue& value)
{
    box.setBright(value.flag);
    box.setEnabled(value.flag);
}

const Field<Box> Fields[] = {
    // kind, old roads' key, XML, table field, flags, defaults: JSON, XML, table
    {{FieldKind::Texture, "backGroundBoxData", "NormalBackFileData", O::VT_BACKGROUNDBOXDATA},
     &loadTextureField<Box, &Box::loadTextureBackGround>},
    {{FieldKind::Texture, "backGroundBoxSelectedData", "PressedBackFileData", O::VT_BACKGROUNDBOXSELECTEDDATA},
     &loadTextureField<Box, &Box::loadTextureBackGroundSelected>},
    {{FieldKind::Texture, "frontCrossData", "NodeNormalFileData", O::VT_FRONTCROSSDATA},
     &loadTextureField<Box, &Box::loadTextureFrontCross>},
    {{FieldKind::Texture, "backGroundBoxDisabledData", "DisableBackFileData", O::VT_BACKGROUNDBOXDISABLEDDATA},
     &loadTextureField<Box, &Box::loadTextureBackGroundDisabled>},
    {{FieldKind::Texture, "frontCrossDisabledData", "NodeDisableFileData", O::VT_FRONTCROSSDISABLEDDATA},
     &loadTextureField<Box, &Box::loadTextureFrontCrossDisabled>},
    // The editor leaves the attribute out when unchecked; an absent table
    // field reads as checked.
    {{FieldKind::Bool, nullptr, "CheckedState", O::VT_SELECTEDSTATE, 0, 0, 0, 1},
     [](Box& box, const FieldValue& value) { box.setSelected(value.flag); }},
    {{FieldKind::Bool, nullptr, "DisplayState", O::VT_DISPLAYSTATE, 0, 0, 1, 1}, &applyDisplayState},
};

} // namespace

CheckBoxReader::CheckBoxReader() : FieldWidgetReader(Fields) {}

} // namespace ge::studio
